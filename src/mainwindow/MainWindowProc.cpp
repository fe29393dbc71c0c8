/*
 * Runs the main window's life from WM_CREATE to WM_DESTROY and routes its messages. OnCreate
 * builds the PlayerHostWindow and stores it in the window's user data, where HostOf finds it for
 * each later message. DispatchHostMessage hands a message to its handler or on to DefWindowProcW,
 * and timers pass a gate first. Closing takes two stages: OnClose starts the engine's asynchronous
 * release, and a poll timer destroys the window once that is done. OnDestroy tears the parts down
 * in order but only marks the object, which the outermost procedure frame then deletes.
 */
#include "mainwindow/MainWindowProc.h"

#include "common/AppMessageIds.h"
#include "common/EnvironmentSwitches.h"
#include "common/MainWindowTimerIds.h"
#include "common/WindowClassRegistration.h"
#include "diagnostics/DiagnosticNames.h"
#include "engine/AudioOutputPlugins.h"
#include "engine/VlcLogCallback.h"
#include "mainwindow/CommandIds.h"
#include "chrome/DarkMenu.h"
#include "mainwindow/LaunchPaths.h"
#include "mainwindow/ProcessStartTick.h"
#include "mainwindow/SettingsBackdropWindow.h"
#include "mainwindow/UiPollRules.h"
#include "mainwindow/VideoSurfaceWindow.h"
#include "mainwindow/WelcomeArt.h"
#include "mainwindow/WindowClassNames.h"
#include "mainwindow/WindowProperties.h"

#include <commctrl.h>
#include <dwmapi.h>

#include <memory>
#include <new>
#include <string>

namespace {

constexpr int kIconResourceId = 101;
constexpr DWORD kImmersiveDarkModeAttribute = 20;
constexpr wchar_t kClosingTitle[] = L"Z9 Izeva Vuvida \u2014 Closing media engine\u2026";
constexpr wchar_t kShutdownPromptCaption[] =
    L"Z9 Izeva Vuvida \u2014 \u043c\u0435\u0434\u0438\u0430\u0434\u0432\u0438\u0436\u043e\u043a "
    L"\u043d\u0435 \u0437\u0430\u0432\u0435\u0440\u0448\u0438\u043b\u0441\u044f";
constexpr wchar_t kFileOperationCloseText[] =
    L"A Gallery file operation is still running. Wait for the Windows Shell operation to finish before closing "
    L"Z9 Izeva Vuvida.";
constexpr wchar_t kShutdownPromptText[] =
    L"libVLC \u0432\u0441\u0451 \u0435\u0449\u0451 \u043e\u0441\u0432\u043e\u0431\u043e\u0436\u0434"
    L"\u0430\u0435\u0442 \u043c\u0435\u0434\u0438\u0430\u043f\u043e\u0442\u043e\u043a. \u041f\u043e"
    L"\u0441\u043b\u0435\u0434\u043d\u044f\u044f \u0437\u0430\u043f\u0438\u0441\u044c \u043f\u0440"
    L"\u043e\u0433\u0440\u0435\u0441\u0441\u0430 \u043c\u043e\u0436\u0435\u0442 \u0431\u044b\u0442"
    L"\u044c \u043d\u0435 \u0437\u0430\u0432\u0435\u0440\u0448\u0435\u043d\u0430.\n\n\u041f\u0440"
    L"\u0438\u043d\u0443\u0434\u0438\u0442\u0435\u043b\u044c\u043d\u043e \u0437\u0430\u0432\u0435"
    L"\u0440\u0448\u0438\u0442\u044c \u043f\u0440\u043e\u0446\u0435\u0441\u0441?";

// Names a mode for the log only; a value outside the two named kinds reads as auto.
const wchar_t* AudioModeName(AudioOutputKind mode) {
    switch (mode) {
        case AudioOutputKind::Wasapi:
            return L"mmdevice_wasapi";
        case AudioOutputKind::WaveOut:
            return L"waveout";
        default:
            return L"auto";
    }
}

}  // namespace

// Settles which audio output to use from the stored choice and the plugins found. The result
// replaces the setting and goes to the engine, so the two agree from the start. The log gives
// fallback=1 exactly when the stored choice was changed, and calls the actual output unverified
// because nothing has been opened yet.
void PlayerHostWindow::ChooseDefaultAudioOutput() {
    const bool waveOut = HasWaveOutAudioPlugin();
    const bool wasapi = HasWasapiAudioPlugins();
    const AudioOutputKind stored = Settings.AudioOutputMode;
    const auto effective =
        static_cast<AudioOutputKind>(DefaultAudioOutput(static_cast<AudioOutputChoice>(stored), waveOut, wasapi));
    Settings.AudioOutputMode = effective;
    Engine.StoreAudioModes(static_cast<std::int32_t>(effective), 0);
    Diagnostics.LogOrBuffer(std::wstring(L"AUDIO_OUTPUT_DEFAULT | preferred=mmdevice_wasapi | requested=") +
                            AudioModeName(effective) + L" | fallback=" + (effective != stored ? L"1" : L"0") +
                            L" | actual=unverified | waveout_plugin=" + (waveOut ? L"present" : L"missing") +
                            L" | wasapi_modules=" + (wasapi ? L"present" : L"missing") +
                            L" | clock=vlc4_default | wasapi_format=unverified");
}

namespace {

// The hidden legacy seek and volume track bars, which still report to WM_HSCROLL.
}  // namespace

// Transport.Volume must be set before this runs, because the volume bar takes its position from
// it. The seek bar counts in thousandths, so 500 is the middle, and the volume bar runs from 0 to
// 100. For a child window the menu argument carries the control identifier.
void PlayerHostWindow::CreateTrackBars() {
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(MainWindow, GWLP_HINSTANCE));
    const auto make = [&](int width, int height, WORD identifier) {
        return CreateWindowExW(0, TRACKBAR_CLASSW, L"", WS_CHILD | WS_VISIBLE | TBS_NOTICKS, 0, 0, width, height,
                               MainWindow, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(identifier)), instance,
                               nullptr);
    };
    SeekSlider = make(400, 32, IDC_SEEK_SLIDER);
    if (SeekSlider) SendMessageW(SeekSlider, TBM_SETRANGE, TRUE, MAKELPARAM(0, 1000));
    VolumeSlider = make(145, 30, IDC_VOLUME_SLIDER);
    if (VolumeSlider) {
        SendMessageW(VolumeSlider, TBM_SETRANGE, TRUE, MAKELPARAM(0, 100));
        SendMessageW(VolumeSlider, TBM_SETPOS, TRUE, Transport.Volume);
    }
}

// Ends in one of three ways: no title bar object, which is silent; an object whose creation
// failed, which leaves a notice and the native caption; or an active bar, after which the
// compositor choice is made. Since that choice is made only with an active bar, the other two
// leave the DComp request as it was.
void PlayerHostWindow::CreateTitlebar() {
    if (Environment.MakeTitlebar) Titlebar = Environment.MakeTitlebar();
    View.TitlebarActive = Titlebar && Titlebar->Create(MainWindow);
    Diagnostics.LogOrBuffer(std::wstring(L"UI_TITLEBAR_CREATE | result=") +
                            (View.TitlebarActive ? L"active" : L"failed"));
    // Without a title bar object the program makes none, and that is not a failure worth a notice.
    if (Titlebar && !View.TitlebarActive) {
        Status.LastNotice = L"Custom Q9 titlebar unavailable; using native Windows caption";
        return;
    }
    if (!View.TitlebarActive) return;
    // The composed bars start only once a frame shows: the layered ones carry the first paint.
    const bool deferred = Settings.SmoothFullscreenTransitions && Chrome && Chrome->IsCompositionAllowed();
    // Both flags get the same value: the first records that composition is wanted, the second that
    // the switch to it is still owed after the first frame.
    View.DCompHudRequested = deferred;
    View.CompositorSwitchAfterFirstFrame = deferred;
    Diagnostics.LogOrBuffer(deferred ? L"UI_COMPOSITOR_DEFERRED | experimental DComp HUD after first frame"
                            : Settings.SmoothFullscreenTransitions
                                ? L"UI_COMPOSITOR_LAYERED | smooth fullscreen + alpha-preserving HUD + GPU matte"
                                : L"UI_COMPOSITOR_LAYERED | selected fast path");
}

// Has to follow CreateTitlebar, which sets DCompHudRequested. The log keeps the requested and the
// active compositor apart, because a deferred request still shows layered_hwnd as active here.
void PlayerHostWindow::LogInitialCompositor() {
    Poll.KnownCompositorComposited = ChromeComposited();
    Diagnostics.LogOrBuffer(std::wstring(L"UI_COMPOSITOR_INITIAL | requested=") +
                            (View.DCompHudRequested                 ? L"experimental_dcomp_hud"
                             : Settings.SmoothFullscreenTransitions ? L"smooth_fullscreen_layered_hud"
                                                                    : L"layered_hwnd") +
                            L" | active=" + (ChromeComposited() ? L"dcomp" : L"layered_hwnd") + L" | forced_layered=" +
                            (Chrome && Chrome->IsLayeredForced() ? L"1" : L"0") + L" | smooth_hud_layered_bridge=" +
                            (View.DCompHudRequested ? L"0" : L"1") + L" | failure=" +
                            (Chrome ? Chrome->LastCompositionFailure() : std::wstring()));
}

// Creates the video surface, the welcome overlay above it and the settings backdrop, all at a
// placeholder size of 300 by 300 that the first layout pass replaces. Each window may fail on its
// own, so every later use tests its handle. Only a missing backdrop leaves a notice.
void PlayerHostWindow::CreateSurfaces() {
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(MainWindow, GWLP_HINSTANCE));
    VideoSurface =
        CreateWindowExW(0, kVideoSurfaceClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0,
                        300, 300, MainWindow, nullptr, instance, nullptr);
    if (VideoSurface) {
        DragAcceptFiles(VideoSurface, TRUE);
        // The value 1 is just a marker: GetPropW answers null for a missing property, so any
        // nonzero value reads as set.
        SetPropW(VideoSurface, kPropFirstLaunchWelcome, reinterpret_cast<HANDLE>(1));
    }
    // Created without WS_VISIBLE so that its properties are in place before it first shows.
    // WS_EX_TRANSPARENT and WS_EX_NOACTIVATE keep it from taking clicks or the focus.
    WelcomeOverlay =
        CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TRANSPARENT, kVideoSurfaceClass, L"",
                        WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 300, 300, MainWindow, nullptr, instance, nullptr);
    if (WelcomeOverlay) {
        SetPropW(WelcomeOverlay, kPropIsWelcomeOverlay, reinterpret_cast<HANDLE>(1));
        SetPropW(WelcomeOverlay, kPropFirstLaunchWelcome, reinterpret_cast<HANDLE>(1));
        SetTimer(WelcomeOverlay, TIMER_WELCOME_REPAINT, kWelcomeRepaintMs, nullptr);
        SetWindowPos(WelcomeOverlay, nullptr, 0, 0, 0, 0,
                     SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
    }
    if (VideoSurface) {
        // Links the surface to its overlay, so this has to wait until the overlay has been
        // created.
        SetPropW(VideoSurface, kPropWelcomeOverlay, WelcomeOverlay);
        SetTimer(VideoSurface, TIMER_WELCOME_REPAINT, kWelcomeRepaintMs, nullptr);
    }
    // If the layered picture cannot be made now, the overlay paints through WM_PAINT instead.
    if (WelcomeOverlay && !RenderWelcomeLayered(WelcomeOverlay)) {
        InvalidateRect(WelcomeOverlay, nullptr, FALSE);
    }
    SettingsBackdrop = CreateWindowExW(WS_EX_NOACTIVATE, kSettingsBackdropClass, L"", WS_CHILD | WS_CLIPSIBLINGS, 0, 0,
                                       300, 300, MainWindow, nullptr, instance, nullptr);
    if (!SettingsBackdrop) Status.LastNotice = L"Settings background initialization failed";
}

namespace {

// One control to create: the identifier its commands arrive under and its first caption. The
// tables are constant, so the text pointers stay valid for the whole run.
struct LegacyControl {
    WORD Id;
    const wchar_t* Text;
};
constexpr LegacyControl kLegacyButtons[] = {
    {IDC_OPEN_BUTTON, L"Open"},   {IDC_EXPLORER_BUTTON, L"Explorer"},     {IDC_THEME_BUTTON, L"Modern"},
    {IDC_VSR_BUTTON, L"VSR OFF"}, {IDC_HDR_BUTTON, L"RTX HDR OFF"},       {IDC_SETTINGS_BUTTON, L"Settings"},
    {IDC_ABOUT_BUTTON, L"About"}, {IDC_FULLSCREEN_BUTTON, L"Fullscreen"}, {IDC_PLAY_BUTTON, L"Play"}};
constexpr LegacyControl kLegacyLabels[] = {{IDC_TIME_LABEL, L"00:00 / --:--"},
                                           {IDC_STATUS_LABEL, L"RTX enhancements off"}};

constexpr LegacyControl kWaitBadges[] = {{IDC_VSR_WAIT_BADGE, L"VSR WAIT"}, {IDC_HDR_WAIT_BADGE, L"HDR WAIT"}};
// 240 of 255, so the badges are about 94 percent opaque.
constexpr BYTE kWaitBadgeAlpha = 240;

// The hidden legacy controls: some commands still arrive under their identifiers, and a
// few retirement notices are set on the status label.
}  // namespace

// Creates the buttons, labels and wait badges as children of MainWindow. UiFont has to exist by
// now, because WM_SETFONT passes on only its handle, and a null one would select the system font.
void PlayerHostWindow::CreateLegacyControls() {
    for (const LegacyControl& button : kLegacyButtons) CreateChromeButton(MainWindow, button.Id, button.Text);
    for (const LegacyControl& label : kLegacyLabels) CreateChromeLabel(MainWindow, label.Id, label.Text);
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(MainWindow, GWLP_HINSTANCE));
    for (const LegacyControl& badge : kWaitBadges) {
        HWND control = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TRANSPARENT, L"BUTTON", badge.Text,
                                       WS_CHILD | BS_OWNERDRAW, 0, 0, 100, 26, MainWindow,
                                       reinterpret_cast<HMENU>(static_cast<UINT_PTR>(badge.Id)), instance, nullptr);
        // A badge that could not be created is skipped, and the others are still made.
        if (!control) continue;
        // Disabled, so a badge shows its state but cannot be pressed or take the keyboard focus.
        EnableWindow(control, FALSE);
        SetLayeredWindowAttributes(control, 0, kWaitBadgeAlpha, LWA_ALPHA);
    }
    for (const LegacyControl& label : kLegacyLabels) {
        SendMessageW(GetDlgItem(MainWindow, label.Id), WM_SETFONT, reinterpret_cast<WPARAM>(UiFont.Get()), TRUE);
    }
}

namespace {

// WM_DRAWITEM: a menu item of the shown menu is painted; the legacy controls stay hidden,
// so a control item is answered without drawing.
}  // namespace

// True makes the caller answer TRUE, which ends the message. False, possible only for a menu item
// the painter did not take, sends it on to DefWindowProcW.
bool PlayerHostWindow::OnDrawItem(HWND window, const DRAWITEMSTRUCT& item) {
    if (item.CtlType != ODT_MENU) return true;
    return PaintPillButton(item, GetDpiForWindow(window), ShownPopupMenu);
}

// Builds the state object and then everything that hangs on it, in dependency order: settings
// copies, the fonts and brushes, child windows, components, title bar, engine options and finally
// the timers and first layout. A null lpCreateParams gives a default environment.
LRESULT PlayerHostWindow::OnCreate(HWND window, const CREATESTRUCTW& create) {
    const auto* given = static_cast<const MainWindowEnvironment*>(create.lpCreateParams);
    std::unique_ptr<PlayerHostWindow> owned;
    try {
        owned = std::make_unique<PlayerHostWindow>(given ? *given : MainWindowEnvironment{});
    } catch (...) {
        return -1;  // no state object: the window is not created and the process exits with 1
    }
    PlayerHostWindow& host = *owned;
    host.MainWindow = window;
    host.Diagnostics.LogOrBuffer(L"WM_CREATE | uptime_ms=" + std::to_wstring(MillisecondsSinceProcessStart()));
    host.Settings.Explorer = false;
    host.Transport.Volume = host.Settings.Volume;
    // The setting is a percentage and the transport wants a factor: 150 becomes 1.5.
    host.Transport.Rate = static_cast<float>(host.Settings.PlaybackRatePercent) / 100.0f;
    host.View.CleanView = false;
    // The remembered clean view is only noted here; the window itself starts with CleanView off.
    // Both the option and the remembered state must be true.
    host.View.CleanViewAtStart = host.Settings.RememberCleanView && host.Settings.RememberedCleanViewState;
    // Ownership passes from the unique_ptr to the window. Creating the children below can send
    // messages back to this window, and from here on they find the object. Until now HostOf
    // answered null.
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owned.release()));
    host.MoveWatchdog.Start(window);

    const BOOL dark = TRUE;
    DwmSetWindowAttribute(window, kImmersiveDarkModeAttribute, &dark, sizeof(dark));
    host.Placement.CaptureWindowRect(window);
    host.RtxRequest.Configure(host.Settings.VSRRequested, host.Settings.RTXHDRRequested);
    host.UiFont.Reset(CreateFontW(-16, 0, 0, 0, FW_MEDIUM, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                  CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, L"Segoe UI"));
    host.ThemeBrush.Reset(CreateSolidBrush(ThemeBackgroundColor(host.Settings.Modern)));
    host.BackgroundBrush.Reset(CreateSolidBrush(host.ComputeBackgroundColor()));
    host.CreateLegacyControls();
    host.CreateTrackBars();
    host.CreateSurfaces();
    host.Diagnostics.LogOrBuffer(L"AUX_IO_ISOLATION | mode=" + std::to_wstring(GetAuxIoIsolationMode()));
    host.Diagnostics.LogOrBuffer(std::wstring(L"RESUME_AB | mode=") + ResumeModeName(GetResumeAbMode()));
    // The track bars are created visible, so hiding comes after all the legacy controls have been
    // made.
    host.HideLegacyControls();
    host.CreateComponents();
    // CreateTitlebar reads Chrome and sets the compositor flags that LogInitialCompositor prints,
    // so these three calls keep their order.
    host.CreateTitlebar();
    host.LogInitialCompositor();
    host.Diagnostics.CreateHudWindow(window);
    host.Frame.WindowRectValid = GetWindowRect(window, &host.Frame.WindowRect) != FALSE;
    // The engine and its output keep working with the host's own Diagnostics, which therefore has
    // to outlast the engine's teardown; OnDestroy closes it after that.
    host.Engine.SetDiagnostics(&host.Diagnostics);
    host.Engine.VideoOutput().SetDiagnostics(&host.Diagnostics);
    host.ChooseDefaultAudioOutput();
    if (!host.ProgressWriter.RequestIntentReplay() && host.Diagnostics.IsEnabled()) {
        host.Diagnostics.Log(L"TERMINAL_STARTUP_RECOVERY_QUEUE_UNAVAILABLE");
    }
    // View mode, subtitle scale and GPU preference are handed over before any media is opened, so
    // the first one already starts with them.
    host.Engine.SetViewMode(static_cast<std::int32_t>(host.Settings.VideoViewMode));
    host.Engine.SetSubtitleScale(static_cast<float>(host.Settings.SubtitleScalePercent) / 100.0f);
    host.Engine.VideoOutput().SetGpuPreference(host.Settings.GPUChoice);
    host.Diagnostics.LogOrBuffer(L"UI_READY | uptime_ms=" + std::to_wstring(MillisecondsSinceProcessStart()) +
                                 L" | video engine deferred until first media");
    host.StartFolderScans();
    if (host.View.TitlebarActive) {
        // SWP_FRAMECHANGED makes Windows send WM_NCCALCSIZE again. The first calculation came
        // before the title bar existed, so without this the native frame would stay until the next
        // frame change.
        SetWindowPos(window, nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
    }
    // Timer messages arrive only once the message loop runs, after this handler has returned, so
    // neither timer sees a half-built host.
    SetTimer(window, TIMER_UI_POLL, kUiPollMs, nullptr);
    SetTimer(window, TIMER_VLC_PREWARM, kVlcPrewarmMs, nullptr);
    host.RefreshChromeCaptions();
    host.LayoutChildren();
    host.OnUserActivity();
    return 0;
}

// Starts the close and returns without waiting; the window stays up until PollEngineShutdown
// destroys it. A request is dropped while a close is already running, postponed under a modal
// loop, and refused while the gallery is busy. Without a state object there is nothing to release,
// so the window goes at once.
LRESULT PlayerHostWindow::OnClose(HWND window, PlayerHostWindow* host) {
    if (!host) {
        DestroyWindow(window);
        return 0;
    }
    if (host->Lifetime.Closing) return 0;
    if (host->Lifetime.ModalDepth > 0) {  // a handler's modal loop is on the stack: closed once it returns
        host->Lifetime.CloseDeferred = true;
        return 0;
    }
    if (host->Gallery) {
        // A gallery picker or box runs its own loop under a handler: closing would destroy
        // the gallery beneath it. Refused silently; the user closes again once it is gone.
        if (host->Gallery->IsInModalLoop()) return 0;
        if (host->Gallery->IsFileOperationRunning()) {
            // While the scope lives, ModalDepth is above zero, so another WM_CLOSE that arrives
            // under the box is deferred and does not tear the host down beneath it.
            ModalScope modal(*host);
            host->Environment.Prompt(window, kFileOperationCloseText, L"Z9 Izeva Vuvida", MB_ICONINFORMATION);
            return 0;
        }
    }
    // Progress is queued and the settings are saved before the engine begins its release, while
    // the position can still be asked for.
    host->QueuePlaybackProgress(true);
    host->Settings.Save();
    host->MediaControls.Shutdown();
    host->Engine.BeginAsyncShutdown();
    // From here on further closes do nothing, and hand-offs from second launches are refused.
    host->Lifetime.Closing = true;
    host->Life.Starting = false;
    host->Lifetime.ShutdownStartTick = host->Environment.Time->Now();
    host->Diagnostics.LogOrBuffer(
        L"VLC_ASYNC_SHUTDOWN_REQUESTED | ui_thread_nonblocking=1 | callback_owner_retained=1");
    SetWindowTextW(window, kClosingTitle);
    // This timer is what completes the close: without its polls the finished release would go
    // unnoticed and the window would stay open.
    SetTimer(window, TIMER_ENGINE_SHUTDOWN_POLL, kEngineShutdownPollMs, nullptr);
    return 0;
}

// Each tick either finishes the close, keeps waiting, or asks whether to end the process once the
// release has taken kShutdownPromptIntervalMs. Answering No only starts another interval.
void PlayerHostWindow::PollEngineShutdown(HWND window) {
    // Nothing is destroyed under a modal loop of the window; its prompt included.
    if (Lifetime.ModalDepth > 0) return;
    if (Engine.IsAsyncReleaseDone()) {
        KillTimer(window, TIMER_ENGINE_SHUTDOWN_POLL);
        // The finished release is collected first, because DestroyWindow runs OnDestroy, and with
        // it the engine's teardown, before it returns.
        Engine.ReapAsyncRelease();
        Diagnostics.LogOrBuffer(L"VLC_ASYNC_SHUTDOWN_COMPLETED | release_worker_returned=1 | destroy_window=1");
        DestroyWindow(window);
        return;
    }
    const std::uint64_t now = Environment.Time->Now();
    // The order test guards the unsigned subtraction: with a start of 1000 and a now of 990 the
    // difference would wrap to a huge number and prompt at once.
    if (Lifetime.ShutdownStartTick == 0 || now < Lifetime.ShutdownStartTick ||
        now - Lifetime.ShutdownStartTick < kShutdownPromptIntervalMs) {
        return;
    }
    // Restarted before the prompt opens, so the next interval counts from when this prompt
    // appeared, not from when it was answered.
    Lifetime.ShutdownStartTick = now;
    int answer = IDNO;
    {
        ModalScope modal(*this);
        answer = Environment.Prompt(window, kShutdownPromptText, kShutdownPromptCaption,
                                    MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
    }
    // The release may have finished while the prompt was up. It is asked again so that a late Yes
    // does not kill the process when the next tick can close it normally.
    if (answer == IDYES && !Engine.IsAsyncReleaseDone() && !TerminateProcess(GetCurrentProcess(), 1)) {
        Diagnostics.LogOrBuffer(L"VLC_FORCE_EXIT_FAILED | win32=" + std::to_wstring(GetLastError()));
    }
}

// Copies the window's placement into the settings. In fullscreen nothing changes, the maximized
// flag included, so the monitor-sized rectangle is not remembered. A maximized or minimized window
// updates only the flag and keeps the last normal rectangle. A 350 by 280 window is stored as 400
// by 300.
void PlayerHostWindow::SavePlacement(HWND window) {
    if (Frame.Fullscreen) return;
    Settings.WindowMaximized = IsZoomed(window) != FALSE;
    if (Settings.WindowMaximized || IsIconic(window)) return;
    RECT rect = Frame.WindowRect;
    // The tracked rectangle is preferred; the window is asked only when none has been captured,
    // and if that fails too the stored placement stays.
    if (!Frame.WindowRectValid && !GetWindowRect(window, &rect)) return;
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0) return;
    Settings.WindowX = rect.left;
    Settings.WindowY = rect.top;
    Settings.WindowWidth = std::max(width, 400);
    Settings.WindowHeight = std::max(height, 300);
}

// Takes the host apart while its window handle is still valid. State is saved first, then the
// timers stop so that none fires into a released part, then the engine goes, and after it the
// diagnostics, components and drawing objects. Without a host only the quit message is posted.
LRESULT PlayerHostWindow::OnDestroy(HWND window, PlayerHostWindow* host) {
    if (host) {
        // Placement goes into the settings before the save below, which writes it out.
        host->SavePlacement(window);
        host->QueuePlaybackProgress(true);
        host->MediaControls.Shutdown();
        host->StopFolderScans(window);
        host->Settings.Save();
        for (UINT_PTR timer :
             {TIMER_UI_POLL, TIMER_CHROME_AUTOHIDE, TIMER_DISPLAY_RECONFIGURE, TIMER_SUBTITLE_OVERLAY}) {
            KillTimer(window, timer);
        }
        host->Sidecar.Shutdown();
        if (host->Subtitles) host->Subtitles->Destroy();  // its timer is gone; the other components go last
        for (UINT_PTR timer :
             {TIMER_RESIZE_COMMIT, TIMER_FULLSCREEN_TRANSITION, TIMER_TIMELINE_PREVIEW, TIMER_SEEK_SETTLE}) {
            KillTimer(window, timer);
        }
        // A transition cut short can leave its animated region on the window, so the region is
        // removed here.
        if (host->FullscreenTransition.Active) SetWindowRgn(window, nullptr, FALSE);
        for (UINT_PTR timer : {TIMER_APPEARANCE_SAVE, TIMER_VLC_PREWARM, TIMER_ENGINE_SHUTDOWN_POLL}) {
            KillTimer(window, timer);
        }
        host->Engine.Teardown();
        // Preview results still queued: each id is claimed and its result dropped.
        for (MSG queued;
             PeekMessageW(&queued, window, WM_APP_TIMELINE_PREVIEW_READY, WM_APP_TIMELINE_PREVIEW_READY, PM_REMOVE);) {
            TimelinePreviewResult dropped;
            host->Engine.ClaimTimelinePreviewResult(static_cast<std::uint64_t>(queued.lParam), dropped);
        }
        host->MoveWatchdog.Stop();
        // The engine was given a pointer to Diagnostics, so the log closes only after Teardown has
        // returned.
        host->Diagnostics.Close();
        // The components go before the font and brushes, so nothing released below is still in use
        // by them.
        host->DestroyComponents();
        host->UiFont.Reset();
        host->ThemeBrush.Reset();
        host->BackgroundBrush.Reset();
        // Messages that follow WM_DESTROY, such as WM_NCDESTROY, now find no host and take the
        // stateless path.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        host->Lifetime.Destroyed = true;  // deleted by the outermost frame of the window procedure
    }
    // Ends the message loop, with or without a state object.
    PostQuitMessage(0);
    return 0;
}

// WM_COPYDATA is sent, not posted, so the answer goes straight back to the other process: 1 when
// the path was queued, otherwise 0. The record is valid only during this call, which is why the
// queue makes its own copy of the path.
LRESULT PlayerHostWindow::OnCopyData(HWND window, PlayerHostWindow* host, LPARAM lParam) {
    if (!host || host->Lifetime.Closing) return 0;
    return host->HandedOffPaths.Accept(window, reinterpret_cast<const COPYDATASTRUCT*>(lParam));
}

// Called for one queued message and takes one path. Accept checked only the name, so the file
// itself is tested here, just before opening; it may also have been moved or deleted since it was
// queued.
void PlayerHostWindow::OpenQueuedPath() {
    std::wstring path;
    HandedOffPaths.TakeOldest(path);
    if (!IsRegularVideoFile(path)) {
        if (Diagnostics.IsEnabled()) Diagnostics.Log(L"SECOND_INSTANCE_OPEN_REJECTED | not_regular_video=1");
        return;
    }
    OpenWithNotice(path, L"MEDIA_OPEN_FAILED | second Explorer launch");
}

// The gate decides first, from the closing state, the retired engine, the size-move loop and a
// pending resize commit. It can drop the tick, turn it into a check on the retired engine, or run
// the UI poll. Only the remaining answer reaches the switch below.
void PlayerHostWindow::OnTimer(HWND window, UINT_PTR timer) {
    const TimerGateInputs state{Lifetime.Closing, Life.RetireState, Frame.InSizeMoveLoop, Frame.ResizeCommitPending};
    switch (DecideTimerGate(state, timer)) {
        case TimerGate::Ignore:
            return;
        case TimerGate::RetiredWatch:
            WatchRetiredEngine();
            return;
        case TimerGate::Pass:
            RunUiPoll();
            return;
        default:
            break;
    }
    switch (timer) {
        case TIMER_ENGINE_SHUTDOWN_POLL:
            // This may destroy the window before it returns. The host survives until the
            // procedure's outermost frame, so returning through this method is still valid.
            PollEngineShutdown(window);
            break;
        case TIMER_CHROME_AUTOHIDE:
            OnChromeAutoHideTimer();
            break;
        case TIMER_DISPLAY_RECONFIGURE:
            OnDisplayReconfigureTimer();
            break;
        case TIMER_RESIZE_COMMIT:
            OnResizeCommitTimer();
            break;
        case TIMER_FULLSCREEN_TRANSITION:
            OnFullscreenTransitionTick();
            break;
        case TIMER_TIMELINE_PREVIEW:
            OnTimelinePreviewTimer();
            break;
        case TIMER_SETTINGS_STACK_SNAPSHOT:
            OnSettingsStackTimer();
            break;
        case TIMER_SUBTITLE_OVERLAY:
            OnSubtitleOverlayTimer();
            break;
        case TIMER_APPEARANCE_SAVE:
            OnAppearanceSaveTimer();
            break;
        case TIMER_VLC_PREWARM:
            OnPrewarmTimer();
            break;
        case TIMER_SEEK_SETTLE:
            OnSeekSettleTimer();
            break;
        default:
            break;
    }
}

void PlayerHostWindow::OnVideoClick(WPARAM clickTick, LPARAM clickWait) {
    if (Diagnostics.IsEnabled()) {
        const std::uint64_t now = GetTickCount64();
        // The click's time travels in wParam and has to come from GetTickCount64 for the
        // difference to mean anything. Sent at 5000 and handled at 5510, it logs 510; a tick later
        // than now logs 0 and does not wrap.
        const std::uint64_t tick = static_cast<std::uint64_t>(clickTick);
        Diagnostics.Log(L"VIDEO_SINGLE_CLICK_TRANSPORT | click_to_dispatch_ms=" +
                        std::to_wstring(now >= tick ? now - tick : 0) + L" | double_click_wait_ms=" +
                        std::to_wstring(clickWait));
    }
    TogglePlayPause();
    RefreshChromeCaptions();
}

// Makes Windows recompute the non-client area without moving, resizing or activating the window.
// It does nothing while the native caption is in use.
void ApplyCustomFrame(HWND window) {
    const PlayerHostWindow* host = HostOf(window);
    if (!host || !host->CustomTitlebarActive()) return;
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Null before OnCreate has stored the object and again after OnDestroy has cleared it. The cast is
// valid only for the main window, since other windows may keep something else in their user data.
PlayerHostWindow* HostOf(HWND window) {
    return reinterpret_cast<PlayerHostWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// Static, so it also serves the window while no host exists. In the switch, break leads to
// DefWindowProcW and return ends the message. A new case has to test host itself before using it.
LRESULT PlayerHostWindow::DispatchHostMessage(HWND window, PlayerHostWindow* host, UINT message, WPARAM wParam,
                                              LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            return OnCreate(window, *reinterpret_cast<const CREATESTRUCTW*>(lParam));
        case WM_CLOSE:
            return OnClose(window, host);
        case WM_TIMER:
            if (!host) break;
            host->OnTimer(window, wParam);
            return 0;
        case WM_DESTROY:
            return OnDestroy(window, host);
        case WM_COMMAND:
            if (!host) break;
            return host->OnCommand(wParam, lParam);
        case WM_KEYDOWN:
        case WM_CONTEXTMENU:
        case WM_LBUTTONDBLCLK:
        case WM_MOUSEWHEEL:
        case WM_DROPFILES:
        case WM_APPCOMMAND:
        case WM_HSCROLL:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORSTATIC:
            // The handler fills result only as its answer; false falls through to the default
            // processing.
            if (LRESULT result = 0; host && host->HandleInputMessage(message, wParam, lParam, result)) return result;
            break;
        case WM_MOVE:
        case WM_SIZE:
        case WM_PAINT:
        case WM_ERASEBKGND:
        case WM_SETCURSOR:
        case WM_GETMINMAXINFO:
        case WM_DISPLAYCHANGE:
        case WM_NCCALCSIZE:
        case WM_NCHITTEST:
        case WM_NCPAINT:
        case WM_NCACTIVATE:
        case WM_SIZING:
        case WM_ENTERSIZEMOVE:
        case WM_EXITSIZEMOVE:
        case WM_DPICHANGED:
            // Host may be null here: several of these messages arrive while the window is still
            // being created, and the handler answers them for a bare window.
            if (LRESULT result = 0; HandleFrameMessage(window, host, message, wParam, lParam, result)) return result;
            break;
        case WM_COPYDATA:
            return OnCopyData(window, host, lParam);
        case WM_APP_OPEN_QUEUED_PATH:
            // An empty queue means the message has no path to go with, so it is treated as
            // unknown. While closing, a queued path is left where it is, but the message still
            // counts as handled.
            if (!host || host->HandedOffPaths.Empty()) break;
            if (!host->Lifetime.Closing) host->OpenQueuedPath();
            return 0;
        case WM_APP_VLC_STATE:
            if (host) host->OnPlayerStateMessage(wParam, lParam);
            return 0;
        case WM_APP_VLC_ERROR:
            if (host) host->OnPlayerErrorMessage(wParam, lParam);
            return 0;
        case WM_APP_RTX_STATUS:
            if (host) host->OnRtxStatusMessage(wParam, lParam);
            return 0;
        case WM_APP_VIDEO_OUTPUT_FAULT:
            if (host) host->OnVideoOutputFault(wParam);
            return 0;
        case WM_APP_DISPLAY_RECONFIGURE:
            if (host) host->OnDisplayReconfigureMessage(wParam);
            return 0;
        case WM_APP_HDR_FAILURE:
            if (host) host->OnHdrFailure(static_cast<std::uint64_t>(lParam), static_cast<int>(wParam), false);
            return 0;
        case WM_APP_HISTORY_CLEAR_FAILED:
            if (!host) break;
            host->ShowHistoryClearFailure();
            return 0;
        case WM_APP_VLC_STARTUP_DONE:
            if (host) host->OnEngineStartupDone(wParam);
            return 0;
        case WM_APP_SW420_VSR_FAILURE:
            if (host) host->OnSw420VsrFailure(static_cast<std::uint64_t>(lParam), false);
            return 0;
        case WM_APP_TIMELINE_PREVIEW_READY:
            if (host) host->OnTimelinePreviewReady(lParam);
            return 0;
        case WM_APP_VLC_END_OF_STREAM:
            if (host) host->OnEndOfStreamMessage(wParam, lParam);
            return 0;
        case WM_APP_VLC_MEDIA_CHANGED:
            if (host) host->OnMediaChangedMessage(wParam, lParam);
            return 0;
        case WM_APP_FOLDER_SCAN_RESULT:
            if (host) host->OnFolderScanResult(lParam);  // an id: nothing to free without a state
            return 0;
        case WM_APP_SUBTITLE_READY:
            if (host) host->OnSubtitleReady(wParam);
            return 0;
        // The gallery's requests: without a state, 0 and nothing read (a payload is an id).
        case WM_APP_GALLERY_ACTIVATE_ENTRY:
            if (host) host->OnGalleryActivateEntry(wParam);
            return 0;
        case WM_APP_GALLERY_SCAN_PARENT:
            if (host) host->ScanListingParent();
            return 0;
        case WM_APP_GALLERY_CLOSE:
            if (host) host->OnGalleryClose();
            return 0;
        case WM_APP_GALLERY_NAVIGATE:
        case WM_APP_GALLERY_RESCAN:
            // The handler's answer goes back to the sender, unlike the cases that answer 0
            // whatever happened.
            return host ? host->OnGalleryNavigate(message, wParam, lParam) : 0;
        case WM_APP_GALLERY_OPEN_REQUEST:
            if (host) host->OnGalleryOpenRequest(lParam);
            return 0;
        case WM_APP_GALLERY_STOP_RECURSIVE_SCAN:
            if (host) host->OnGalleryStopRecursiveScan();
            return 0;
        case WM_APP_GALLERY_CLEAR_HISTORY:
            if (host) host->OnGalleryClearHistory();
            return 0;
        case WM_APP_GALLERY_HISTORY_MUTATION:
            return host ? host->OnGalleryHistoryMutation(lParam) : 0;
        case WM_APP_GALLERY_CANCEL_FOLDER_SCAN:
            return host ? host->OnGalleryCancelFolderScan() : 0;
        case WM_APP_FIRST_FRAME_PRESENTED:
            if (!host) break;
            host->OnFirstFrameMessage();
            return 0;
        case WM_APP_MEDIA_BUTTON:
            if (!host) break;
            // Only actions 1 to 8 are passed on, and only with a current media path; other values
            // are swallowed with 0.
            if (wParam >= 1 && wParam <= 8 && !host->Engine.CurrentMediaPath().empty()) {
                host->DispatchTransportAction(static_cast<int>(wParam), kTransportSourceMediaButton);
            }
            return 0;
        case WM_MEASUREITEM:
            // A zero lParam would be dereferenced as a null structure, so it is tested before the
            // cast.
            if (host && lParam &&
                MeasurePillButton(*reinterpret_cast<MEASUREITEMSTRUCT*>(lParam), GetDpiForWindow(window),
                                  host->ShownPopupMenu)) {
                return TRUE;
            }
            break;
        case WM_DRAWITEM:
            if (host && lParam && host->OnDrawItem(window, *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)))
                return TRUE;
            break;
        case WM_APP_VIDEO_CLICK:
            if (!host) break;
            host->OnVideoClick(wParam, lParam);
            return 0;
        case WM_APP_SETTINGS_COMMAND:
            if (!host) break;
            host->OnSettingsCommand(wParam, lParam);
            return 0;
        case WM_APP_SETTINGS_VISIBILITY:
            if (!host) break;
            host->OnSettingsVisibility(wParam != 0);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Counts how deeply calls for this window are nested, so the host is deleted only when no handler
// is still using it. If a handler at depth 1 calls DestroyWindow, WM_DESTROY runs at depth 2 and
// marks the host destroyed. Going back to 1 deletes nothing; the outer frame reaches 0 and deletes
// it.
LRESULT CALLBACK PlayerHostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    PlayerHostWindow* host = HostOf(window);
    // Without a host there is nothing to count or delete. This covers WM_CREATE itself and
    // messages that arrive after the user data was cleared.
    if (!host) return PlayerHostWindow::DispatchHostMessage(window, nullptr, message, wParam, lParam);
    host->MoveWatchdog.NoteMessage(message);
    // A WM_DESTROY nested in a handler leaves the object to the frame that brings this to 0.
    ++host->Lifetime.ProcedureDepth;
    const LRESULT result = PlayerHostWindow::DispatchHostMessage(window, host, message, wParam, lParam);
    // The local pointer is used because HostOf already answers null by now. The decrement comes
    // first in the condition so that it happens on every return, destroyed or not.
    if (--host->Lifetime.ProcedureDepth == 0 && host->Lifetime.Destroyed) delete host;
    return result;
}

// Registers the class the main window is created from, and has to succeed before that window can
// be created. A class that is already registered counts as a failure.
bool RegisterMainWindowClass(HINSTANCE instance) {
    WNDCLASSEXW windowClass = WindowClassRecord(kMainWindowClass, PlayerHostWindowProc, instance);
    // Without CS_DBLCLKS Windows sends no WM_LBUTTONDBLCLK, and the double-click case above would
    // never run.
    windowClass.style = CS_DBLCLKS;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kIconResourceId));
    // Loaded at the system's small icon size, so a matching image is used instead of a scaled
    // large one. LR_SHARED leaves the handle to the system, so nobody here destroys it.
    windowClass.hIconSm =
        static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconResourceId), IMAGE_ICON,
                                      GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    return RegisterWindowClass(windowClass, AlreadyRegistered::Fails);
}
