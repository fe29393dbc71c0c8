// The settings panel's messages to the main window: a control's command applied to the
// settings record, the panel opening or closing, the opaque backdrop behind it and the log
// of the window stack it leaves.
#include "mainwindow/PlayerHostWindow.h"
#include "common/ChromeCommandIds.h"
#include "common/MainWindowTimerIds.h"
#include "gallery/ThumbnailCache.h"
#include "mainwindow/CommandIds.h"
#include "mainwindow/SettingsBackdropWindow.h"
#include "mainwindow/WindowProperties.h"

#include <dwmapi.h>

#include <algorithm>

namespace {

// SetTimer with an id already running replaces that timer, so opening the panel again within 350
// ms starts the wait over instead of adding a second snapshot.
constexpr UINT kSettingsStackSnapshotMs = 350;
// LogSettingsStack numbers children from 0, so it logs at most 0 to 23. A GetWindow walk can
// circle if siblings are reordered meanwhile, and the cap makes sure that it ends.
constexpr int kStackChildLimit = 24;

const wchar_t* Flag(bool value) { return value ? L"1" : L"0"; }

// The capacity counts the terminating null, so 97 yields at most 96 characters, and a capacity
// above 128 is cut to the buffer. GetClassNameW returns 0 for a window that has gone, which gives
// an empty string.
std::wstring ClassOf(HWND window, int capacity) {
    wchar_t name[128] = {};
    const int length = GetClassNameW(window, name, std::min(capacity, 128));
    return std::wstring(name, static_cast<std::size_t>(std::max(length, 0)));
}

}  // namespace

// Each case either changes the record directly or forwards to the command or method that owns the
// change. SendMessageW returns after the command has been handled, so the tail then saves and
// shows the resulting state. A case that breaks goes through the tail; a case that returns has
// nothing left to save.
void PlayerHostWindow::OnSettingsCommand(WPARAM type, LPARAM value) {
    // Any sender may send any value: only the low 32 bits count, and each field clamps.
    const auto position = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<ULONG_PTR>(value)));
    const auto clamped = [position](int low, int high) { return std::clamp(position, low, high); };
    switch (type) {
        // Types 1 and 2 name the wanted theme, while the button command carries no target.
        // Comparing with the record first means that a repeated message sends no second command.
        case 1:
            if (!Settings.Modern) SendMessageW(MainWindow, WM_COMMAND, IDC_THEME_BUTTON, 0);
            break;
        case 2:
            if (Settings.Modern) SendMessageW(MainWindow, WM_COMMAND, IDC_THEME_BUTTON, 0);
            break;
        case 3:
            Settings.UiOpacityPercent = clamped(20, 100);
            break;
        case 4:
            Settings.UiSaturationPercent = clamped(10, 100);
            break;
        case 5:
            Settings.UiColorPosition = clamped(0, 1000);
            break;
        case 6:
            Settings.UiHaloPercent = clamped(0, 100);
            break;
        case 7:
            Settings.UiMatteGlassPercent = clamped(0, 100);
            break;
        case 8:
            Settings.UiDarkModePercent = clamped(0, 100);
            break;
        case 9:
            Settings.UiScalePercent = clamped(70, 107);
            break;
        case 10:
            // Types 10, 13 and 30 flip the stored flag and ignore the value, so the same message
            // sent twice restores the old state.
            Settings.AutoHideWindowedUi = !Settings.AutoHideWindowedUi;
            OnUserActivity();
            break;
        case 11:
            break;  // the tooltips flag: the record keeps none (ShowTooltips is always saved as 0)
        case 12:
            SwitchChromeCompositor();
            break;
        case 13:
            Settings.RememberCleanView = !Settings.RememberCleanView;
            break;
        case 14:
            SendMessageW(MainWindow, WM_COMMAND, IDC_VSR_BUTTON, 0);
            break;
        case 15:
            SendMessageW(MainWindow, WM_COMMAND, IDC_HDR_BUTTON, 0);
            break;
        case 16:
        case 17:
        case 18:
            // Types 16, 17 and 18 become the indices 0, 1 and 2.
            SwitchGpu(static_cast<int>(type) - 16);
            break;
        case 19:
            SendMessageW(MainWindow, WM_COMMAND, IDM_VIEW_FIT, 0);
            break;
        case 20:
            SendMessageW(MainWindow, WM_COMMAND, IDM_VIEW_FILL, 0);
            break;
        case 27:
            SendMessageW(MainWindow, WM_COMMAND, IDM_VIEW_ORIGINAL, 0);
            break;
        case 26:
            // Showing file information changes no setting, so this case leaves without the save
            // and refresh.
            ShowFileInfo();
            return;
        case 30:
            Settings.AdaptiveInterface = !Settings.AdaptiveInterface;
            break;
        case 32:
            AskThumbnailCacheClear();
            return;
        case 33:
        case 34:
            // Type 33 asks for mode 1 and type 34 for mode 2. After a refusal the record is
            // unchanged and SwitchAudioOutput has already refreshed the panel, so the tail is
            // skipped.
            if (!SwitchAudioOutput(type == 33 ? 1 : 2)) return;
            break;
        default:
            break;  // the panel's own controls and unknown types: the tail only
    }
    SettingsCommandTail(type);
}

// Brings the record on disk, the captions, the glass and the panel into line after a command. It
// also runs for types that changed nothing, so its steps must stay harmless when repeated. The
// panel comes last and gets the record as the other steps left it.
void PlayerHostWindow::SettingsCommandTail(WPARAM type) {
    Settings.Save();
    UpdateStatusText();
    UpdateGpuGlassRegions();
    // Type 9 is the interface scale, the one command here whose new value needs the children
    // placed again.
    if (type == 9) LayoutChildren();
    if (Panel) Panel->SetAppearance(Settings);
}

// Flips the stored preference and asks the chrome to follow. The preference and the effective
// compositor can differ: with the setting off and no media loaded, deferred is true, so the chrome
// is asked for false while the setting becomes true, and CompositorSwitchAfterFirstFrame records
// that the real switch is still to come. Switching off is not deferred.
void PlayerHostWindow::SwitchChromeCompositor() {
    const bool old = Settings.SmoothFullscreenTransitions;
    // Switching on with nothing loaded: the layered bars stay until the first frame.
    const bool deferred = !old && !Engine.HasCurrentMedia();
    View.CompositorSwitchAfterFirstFrame = deferred;
    const bool ok = Chrome && Chrome->SetCompositionMode(deferred ? false : !old);
    if (Titlebar) Titlebar->BringToTop();
    // The preference flips whatever SetCompositionMode returned. Code that needs the compositor
    // really in use has to ask ChromeComposited, as the log line below does.
    Settings.SmoothFullscreenTransitions = !old;
    const bool allowed = Chrome && Chrome->IsCompositionAllowed();
    const std::wstring failure = Chrome ? Chrome->LastCompositionFailure() : std::wstring();
    // A deferred switch or a composition that is not allowed is no failure, so neither raises the
    // notice. When the call came through OnSettingsCommand, the tail's UpdateStatusText passes the
    // notice on to the chrome state.
    if (!old && !deferred && allowed && !ChromeComposited()) {
        Status.LastNotice = L"Smooth DComp failed; layered HWND remains active: " + failure;
    }
    LogLine(std::wstring(L"UI_COMPOSITOR_SWITCH | requested=") +
            (old       ? L"hwnd_fast"
             : allowed ? L"experimental_dcomp_hud"
                       : L"smooth_fullscreen_layered_hud") +
            L" | effective=" + (ChromeComposited() ? L"dcomp" : L"layered_hwnd") + L" | preferred_success=" + Flag(ok) +
            L" | failure=" + failure);
}

// Asks first, with No as the default button, so pressing Enter by reflex keeps the cache. The
// return value of the start says whether the clear began, not whether it finished, and a second
// prompt appears when it could not begin.
void PlayerHostWindow::AskThumbnailCacheClear() {
    int answer = IDNO;
    {
        // The inner braces end this scope as soon as the answer is in, so the clear starts outside
        // it. The failure prompt opens a scope of its own.
        const ModalScope modal(*this);
        answer = Environment.Prompt(MainWindow,
                                    L"Clear Z9 Izeva Vuvida's saved video thumbnails?\n"
                                    L"Video files and playback history are not affected.",
                                    L"Clear thumbnail cache", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    }
    if (answer != IDYES) return;
    // A gallery waits for the clear's end itself and makes its pictures again.
    const bool started = Gallery ? Gallery->StartThumbnailCacheClear()
                                 : StartThumbnailCacheClear(nullptr, Environment.ThumbnailCacheClearStart);
    if (started) return;
    const ModalScope modal(*this);
    Environment.Prompt(MainWindow, L"Could not start thumbnail cache cleanup.", L"Z9 Izeva Vuvida", MB_ICONWARNING);
}

// The engine decides first and the record follows when it accepts, so a rejected mode never
// reaches the settings. Nothing is saved here: the caller must do that, as OnSettingsCommand does
// through its tail.
bool PlayerHostWindow::SwitchAudioOutput(std::int32_t mode) {
    std::wstring reason;
    if (!Engine.SetAudioOutput(mode, reason)) {
        LogLine(L"AUDIO_OUTPUT_SWITCH | result=rejected | reason=" + reason);
        {
            const ModalScope modal(*this);
            Environment.Prompt(MainWindow, reason.c_str(), L"Audio output unavailable", MB_ICONWARNING);
        }
        if (Panel) Panel->SetAppearance(Settings);  // the panel's switch goes back to the kept output
        return false;
    }
    Settings.AudioOutputMode = static_cast<AudioOutputKind>(mode);
    return true;
}

// Makes the window stack match a panel that has already changed its state. Opening retires the
// gallery, raises the backdrop and then puts the panel above it; closing hides the backdrop and
// drops the canvas state. Both paths then recompute the visibility of the chrome, the switcher and
// the title bar. The order of the window calls decides what is seen in between.
void PlayerHostWindow::OnSettingsVisibility(bool opened) {
    // Only the panel's own state change counts: a message that disagrees with it is stale or forged.
    if (!Panel || Panel->IsVisible() != opened) return;
    HWND panel = Panel->PanelWindow();
    HWND gallery = Gallery ? Gallery->GalleryWindow() : nullptr;
    const bool galleryWindow = gallery && IsWindow(gallery);
    if (opened) {
        // Records the output epoch, the presented frame count and the media token as they stand
        // before the windows change, and starts the tries from zero, so that nothing from an
        // earlier opening carries over.
        Canvas.RetainedPresentEpoch = Engine.CustomOutputEpoch();
        Canvas.PresentCount = Engine.VideoOutput().Status().PresentedFrames;
        Canvas.MediaToken = Engine.CurrentMediaToken();
        Canvas.Tries = 0;
        Canvas.RetainedPresentPending = false;
        // Must be read before the lines below clear Explorer and hide the gallery. The setting,
        // the gallery's own state and the real window are all asked, and one of them is enough to
        // count as visible.
        const bool galleryWasVisible =
            Settings.Explorer || (Gallery && Gallery->IsVisible()) || (galleryWindow && IsWindowVisible(gallery));
        if (galleryWasVisible) Canvas.CanvasHandoff = true;
        Settings.Explorer = false;
        if (Gallery) Gallery->Hide();
        Panel->SetGlassActive(false);
        Panel->InvalidateScene();
        // The backdrop is raised and painted before the gallery window is sent to the bottom, so
        // that step happens behind an opaque surface.
        UpdateSettingsBackdrop(true);
        if (galleryWindow) {
            SetWindowPos(gallery, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_HIDEWINDOW);
        }
        Panel->InvalidateScene();
        // DwmFlush waits for the desktop composition to take up the queued changes, so the
        // gallery's removal is presented before the panel is raised. With no gallery on show there
        // is nothing to wait for.
        if (galleryWasVisible) DwmFlush();
        // UpdateSettingsBackdrop has just put the backdrop at the top of the siblings, so without
        // this the panel would stay behind it.
        if (panel && IsWindow(panel))
            SetWindowPos(panel, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
        // If Explorer was set, galleryWasVisible is true, so clearing it above is never left
        // unsaved.
        if (galleryWasVisible) Settings.Save();
        LogLine(std::wstring(L"PANEL_EXCLUSIVE | gallery_was_visible=") + Flag(galleryWasVisible) +
                L" | gallery_hwnd_visible_after=" + Flag(galleryWindow && IsWindowVisible(gallery)) +
                L" | video_hwnd_visible=" + Flag(VideoSurface && IsWindowVisible(VideoSurface)) +
                L" | dcomp_frame_visibility=unverified");
    }
    LogLine(std::wstring(L"SETTINGS_GLASS | mode=") + (opened ? L"static_welcome_full_video_canvas" : L"off"));
    // Dropping the pending flag and the handoff here keeps them from outliving the panel they were
    // set for.
    if (!opened) {
        UpdateSettingsBackdrop(false);
        Canvas.RetainedPresentPending = false;
        Canvas.CanvasHandoff = false;
        Panel->InvalidateScene();
        if (Gallery) Gallery->ApplyThumbnailCacheCleared();  // a clear that ended while the panel was open
    }
    // An open panel overrides hidden chrome: with ChromeHidden set, this is true while the panel
    // is open and false once it closes. A shown gallery makes it false either way.
    const bool visible = !GalleryShown() && (opened || !View.ChromeHidden);
    if (Chrome) {
        Chrome->InvalidateAndRepaint();
        Chrome->SetVisible(visible);
    }
    if (Switcher) Switcher->Show(visible);
    RECT client{};
    GetClientRect(MainWindow, &client);
    // A minimised window has an empty client area, so both sides are kept at 1 or more. Opening
    // takes the LayoutChildren path further down instead.
    if (!opened && Chrome) Chrome->Layout(std::max<LONG>(client.right, 1), std::max<LONG>(client.bottom, 1));
    if (Titlebar) {
        // Differs from the chrome's rule in two ways: full screen removes the title bar even with
        // the panel open, and the non-modern theme keeps it when the chrome is hidden.
        Titlebar->Show(View.TitlebarActive && !Frame.Fullscreen && !GalleryShown() &&
                       (opened || !View.ChromeHidden || !Settings.Modern));
    }
    if (opened) {
        LayoutChildren();
        LogLine(L"SETTINGS_STATIC_BACKDROP_STACK_COMMITTED | gallery_retired=1 | stage=before_settings_capture");
        LogLine(
            L"SETTINGS_PLAYER_HUD_RETAINED | chrome_visible=1 | titlebar_visible=1 | gpu_switch_visible=1 | "
            L"gallery_retired=1 | wallpaper=full_host");
        LogSettingsStack(L"pre_show");
        if (Diagnostics.IsEnabled() && SettingsBackdrop && IsWindow(SettingsBackdrop)) {
            // GW_HWNDPREV gives the sibling just above in the z-order. The log says "direct" when
            // the backdrop lies immediately over the video and "stacked" when something is between
            // them or there is no video window.
            HWND front = GetWindow(SettingsBackdrop, GW_HWNDPREV);
            const bool direct = VideoSurface && GetWindow(VideoSurface, GW_HWNDPREV) == SettingsBackdrop;
            Diagnostics.Log(L"SETTINGS_BACKDROP_Z | sibling_in_front=" + (front ? ClassOf(front, 97) : L"none") +
                            L" | above_video=" + (direct ? L"direct" : L"stacked") + L" | image_ready=" +
                            Flag(GetPropW(SettingsBackdrop, kPropSettingsArtworkReady) != nullptr));
        }
        SetTimer(MainWindow, TIMER_SETTINGS_STACK_SNAPSHOT, kSettingsStackSnapshotMs, nullptr);
        // Repeated after the chrome, switcher, title bar and layout calls, so that the panel is
        // back in front whatever those did to the order.
        if (panel && IsWindow(panel))
            SetWindowPos(panel, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
    }
    HideRtxWaitBadges();
    UpdateGpuGlassRegions();
}

// The answer comes from the property that UpdateSettingsBackdrop sets and removes, not from the
// window's visibility, so it is already true while the backdrop is being shown and painted.
bool PlayerHostWindow::HasStaticSettingsBackdrop() const {
    return SettingsBackdrop && IsWindow(SettingsBackdrop) && GetPropW(SettingsBackdrop, kPropSettingsStaticBackdrop);
}

// Shows or hides the backdrop together with its marker property. Calling it twice with the same
// value is harmless, and without a live backdrop window it does nothing.
void PlayerHostWindow::UpdateSettingsBackdrop(bool show) {
    if (!SettingsBackdrop || !IsWindow(SettingsBackdrop)) return;
    if (!show) {
        ShowWindow(SettingsBackdrop, SW_HIDE);
        RemovePropW(SettingsBackdrop, kPropSettingsStaticBackdrop);
        return;
    }
    // The mark is set before the window is shown, so a paint triggered by the calls below can
    // already find it. The value 1 merely has to be non-null, since GetPropW returns null for a
    // missing property.
    SetPropW(SettingsBackdrop, kPropSettingsStaticBackdrop, reinterpret_cast<HANDLE>(1));
    RECT client{};
    GetClientRect(MainWindow, &client);
    // HWND_TOP places the backdrop over its siblings, the panel included, so a caller that opens
    // the panel must raise it afterwards.
    const bool positioned = SetWindowPos(SettingsBackdrop, HWND_TOP, 0, 0, std::max<LONG>(client.right, 1),
                                         std::max<LONG>(client.bottom, 1), SWP_SHOWWINDOW | SWP_NOACTIVATE) != FALSE;
    // RDW_UPDATENOW paints before the call returns, so the backdrop has its picture before
    // OnSettingsVisibility goes on to hide the gallery window.
    const bool painted =
        RedrawWindow(SettingsBackdrop, nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE) != FALSE;
    const bool assetReady = GetPropW(SettingsBackdrop, kPropSettingsArtworkReady) != nullptr;
    if (!Diagnostics.IsEnabled()) return;
    RECT backdrop{};
    GetClientRect(SettingsBackdrop, &backdrop);
    Diagnostics.Log(std::wstring(L"SETTINGS_OPAQUE_BACKDROP | positioned=") + Flag(positioned) + L" | painted=" +
                    Flag(painted) + L" | asset_ready=" + Flag(assetReady) + L" | visible=" +
                    Flag(IsWindowVisible(SettingsBackdrop) != FALSE) + L" | class=" + kSettingsBackdropClass +
                    L" | width=" + std::to_wstring(backdrop.right) + L" | height=" + std::to_wstring(backdrop.bottom));
}

// Writes the gallery's own idea of its state and then the real child windows, so the two can be
// compared. GW_CHILD starts at the front of the z-order, which makes order 0 the topmost child.
void PlayerHostWindow::LogSettingsStack(const wchar_t* stage) {
    if (!Diagnostics.IsEnabled() || !MainWindow || !IsWindow(MainWindow)) return;
    const bool galleryShown = Gallery && Gallery->IsVisible();
    const bool composed = Gallery && Gallery->CompositorActive();
    const bool retained = Gallery && Gallery->CompositorRetained();
    Diagnostics.Log(std::wstring(L"SETTINGS_STACK_SNAPSHOT | stage=") + stage + L" | gallery_model_visible=" +
                    Flag(galleryShown) + L" | gallery_dcomp_active=" + Flag(composed) + L" | gallery_retained=" +
                    Flag(retained));
    int order = 0;
    for (HWND child = GetWindow(MainWindow, GW_CHILD); child && order < kStackChildLimit;
         child = GetWindow(child, GW_HWNDNEXT), ++order) {
        const LONG_PTR exStyle = GetWindowLongPtrW(child, GWL_EXSTYLE);
        DWORD cloaked = 0;
        // A failed query is logged as "unknown", because the initial 0 would read as a window that
        // is not cloaked.
        const bool cloakKnown = SUCCEEDED(DwmGetWindowAttribute(child, DWMWA_CLOAKED, &cloaked, sizeof(cloaked)));
        RECT rect{};
        // These are screen coordinates, unlike the video rectangle in LogSettingsVideoUnderlay,
        // which is converted to the client area.
        GetWindowRect(child, &rect);
        Diagnostics.Log(std::wstring(L"SETTINGS_STACK_CHILD | stage=") + stage + L" | order=" + std::to_wstring(order) +
                        L" | class=" + ClassOf(child, 128) + L" | visible=" + Flag(IsWindowVisible(child) != FALSE) +
                        L" | layered=" + Flag((exStyle & WS_EX_LAYERED) != 0) + L" | no_redirection=" +
                        Flag((exStyle & WS_EX_NOREDIRECTIONBITMAP) != 0) + L" | cloaked=" +
                        (cloakKnown ? std::to_wstring(cloaked) : std::wstring(L"unknown")) + L" | rect=" +
                        std::to_wstring(rect.left) + L"," + std::to_wstring(rect.top) + L"," +
                        std::to_wstring(rect.right) + L"," + std::to_wstring(rect.bottom));
    }
}

void PlayerHostWindow::LogSettingsVideoUnderlay() {
    RECT video{};
    // A RECT is four LONGs in a row, so it can be read as two POINTs: corners[0] is left and top,
    // corners[1] is right and bottom.
    auto* corners = reinterpret_cast<POINT*>(&video);
    // The chain stops at the first failure. Without a video window the rectangle stays zero, and
    // after a failed conversion it may still hold screen coordinates, so video_rect means
    // something only when video_bounds_known is 1.
    const bool known = VideoSurface && GetWindowRect(VideoSurface, &video) && ScreenToClient(MainWindow, &corners[0]) &&
                       ScreenToClient(MainWindow, &corners[1]);
    RECT client{};
    GetClientRect(MainWindow, &client);
    HWND panel = Panel ? Panel->PanelWindow() : nullptr;
    HWND gallery = Gallery ? Gallery->GalleryWindow() : nullptr;
    Diagnostics.Log(std::wstring(L"SETTINGS_VIDEO_UNDERLAY | video_visible=") +
                    Flag(VideoSurface && IsWindowVisible(VideoSurface)) + L" | video_rect=" +
                    std::to_wstring(video.left) + L"," + std::to_wstring(video.top) + L"," +
                    std::to_wstring(video.right) + L"," + std::to_wstring(video.bottom) + L" | video_bounds_known=" +
                    Flag(known) + L" | host=" + std::to_wstring(client.right) + L"x" + std::to_wstring(client.bottom) +
                    L" | settings_hwnd_visible=" + Flag(panel && IsWindowVisible(panel)) + L" | gallery_hwnd_visible=" +
                    Flag(gallery && IsWindowVisible(gallery)) + L" | dcomp_settings=" +
                    Flag(Panel && Panel->IsCompositionActive()) + L" | actual_dwm_pixels=unverified");
}
