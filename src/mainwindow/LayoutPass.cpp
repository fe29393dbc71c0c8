/*
 * Arranges the main window's children for its current client size. A pass reads its inputs once,
 * decides whether it is logged, then runs its steps through the timing wrapper: first the video
 * child, then the engine's output, the components, the HUD, the overlays and the glass regions.
 * After the steps it restores the stacking order of the backdrop or the welcome overlay. A logged
 * pass stores its inputs in View.LastLoggedLayout, which the next pass is compared with.
 */
#include "mainwindow/LayoutPass.h"

#include "diagnostics/DiagnosticsSession.h"
#include "chrome/ChromeMetrics.h"
#include "mainwindow/PlayerHostWindow.h"
#include "mainwindow/VideoSurfaceWindow.h"
#include "mainwindow/WelcomeArt.h"
#include "mainwindow/WindowProperties.h"

#include <algorithm>
#include <new>
#include <string>

namespace layout_step_detail {

// With no buffer the call returns the size it needs, terminator included, so a variable set to an
// empty value still counts as existing.
bool VerboseStagesRequested() { return GetEnvironmentVariableW(L"Q9_VIDEO_VERBOSE_STAGES", nullptr, 0) != 0; }

void WriteStepBegin(const LayoutStepContext& context, const wchar_t* stage) noexcept {
    try {
        context.Diagnostics->Log(L"UI_LAYOUT_STEP_BEGIN | serial=" + std::to_wstring(context.Serial) + L" | stage=" +
                                 stage + L" | thread=" + std::to_wstring(context.ThreadId));
    } catch (const std::bad_alloc&) {
        // The line is dropped; the step runs all the same.
    }
}

void WriteStepEnd(const LayoutStepContext& context, const wchar_t* stage, std::uint64_t elapsedMs) noexcept {
    try {
        context.Diagnostics->Log(L"UI_LAYOUT_STEP_END | serial=" + std::to_wstring(context.Serial) + L" | stage=" +
                                 stage + L" | elapsed_ms=" + std::to_wstring(elapsedMs));
    } catch (const std::bad_alloc&) {
        // As above: only this line is lost.
    }
}

}  // namespace layout_step_detail

// Passes run with diagnostics off leave lastLogged alone, so the first pass after switching them
// on is compared with an older logged pass or with the defaults. With 1280x720 logged, an
// identical pass stays silent and one at 1281x720 is logged.
bool IsLayoutPassLogged(bool diagnosticsOn, const LayoutInputs& current, const LayoutInputs& lastLogged) {
    return diagnosticsOn && (current.Monitor != lastLogged.Monitor || current.Dpi != lastLogged.Dpi ||
                             current.Width != lastLogged.Width || current.Height != lastLogged.Height ||
                             (current.ResizePending && !lastLogged.ResizePending));
}

namespace {

const wchar_t* Flag(bool value) { return value ? L"1" : L"0"; }

// The opaque static settings backdrop is up.
bool IsStaticBackdropUp(HWND backdrop) {
    // The window existing is not enough: without the property the backdrop is in another state,
    // and the layout neither resizes nor raises it.
    return backdrop && IsWindow(backdrop) && GetPropW(backdrop, kPropSettingsStaticBackdrop);
}

}  // namespace

// Prints ResizePending from the inputs, so the line shows the value that decided the logging,
// while the media and epoch are asked of the engine now.
void PlayerHostWindow::WriteLayoutBegin(const LayoutStepContext& context, const LayoutInputs& inputs) noexcept {
    try {
        Diagnostics.Log(L"UI_LAYOUT_BEGIN | serial=" + std::to_wstring(context.Serial) + L" | thread=" +
                        std::to_wstring(context.ThreadId) + L" | client=" + std::to_wstring(inputs.Width) + L"x" +
                        std::to_wstring(inputs.Height) + L" | monitor=" +
                        std::to_wstring(reinterpret_cast<std::uintptr_t>(inputs.Monitor)) + L" | dpi=" +
                        std::to_wstring(inputs.Dpi) + L" | media=" + Flag(Engine.HasCurrentMedia()) +
                        L" | output_epoch=" + std::to_wstring(Engine.CustomOutputEpoch()) + L" | settings_visible=" +
                        Flag(SettingsPanelVisible()) + L" | gallery=" + Flag(GalleryShown()) + L" | fullscreen=" +
                        Flag(Frame.Fullscreen) + L" | resize_pending=" + Flag(inputs.ResizePending));
    } catch (const std::bad_alloc&) {
        // The begin line is dropped; the steps run and the inputs are stored as usual.
    }
}

void PlayerHostWindow::WriteLayoutEnd(const LayoutStepContext& context, std::uint64_t elapsedMs,
                                      bool resizePending) noexcept {
    try {
        Diagnostics.Log(L"UI_LAYOUT_END | serial=" + std::to_wstring(context.Serial) + L" | elapsed_ms=" +
                        std::to_wstring(elapsedMs) + L" | resize_pending=" + Flag(resizePending) + L" | output_epoch=" +
                        std::to_wstring(Engine.CustomOutputEpoch()));
    } catch (const std::bad_alloc&) {
        // Only the end line is lost.
    }
}

namespace {

// The video surface and the welcome overlay: between the Classic bars in a Classic
// window, under the floating chrome otherwise.
}  // namespace

// Places the video surface and the welcome overlay in the same rectangle. Only a Classic window
// outside fullscreen gives up room for the bars: in a 720 high client with the top bar ending at
// 48 and a transport 96 high, the video starts at 48 and is 576 high. In the other cases it fills
// the client.
void PlayerHostWindow::LayoutVideoChildStep(std::int32_t width, std::int32_t height, std::uint32_t dpi) {
    const bool modern = Settings.Modern;
    const ChromeMetrics metrics = ComputeChromeMetrics(width, height, static_cast<float>(dpi) / 96.0f,
                                                       Settings.UiScalePercent, modern, Frame.Fullscreen);
    std::int64_t top = 0;
    std::int64_t bottomInset = 0;
    if (!modern && !Frame.Fullscreen) {
        // Summed in 64 bits so that large metrics cannot overflow, and capped at the client height
        // so that the video never starts below the window.
        top = std::min<std::int64_t>(std::int64_t{metrics.TopBarY} + metrics.TopBarHeight, height);
        bottomInset = metrics.TransportHeight;
    }
    const int videoTop = static_cast<int>(top);
    // A client shorter than its bars would give a negative height: 100 - 96 - 48 is -44, which
    // becomes 1.
    const int videoHeight = static_cast<int>(std::max<std::int64_t>(height - bottomInset - top, 1));
    MoveWindow(VideoSurface, 0, videoTop, width, videoHeight, TRUE);
    const bool backdropUp = IsStaticBackdropUp(SettingsBackdrop);
    if (WelcomeOverlay && IsWindow(WelcomeOverlay)) {
        MoveWindow(WelcomeOverlay, 0, videoTop, width, videoHeight, TRUE);
        // A false answer means the layered picture was not updated, so the overlay is invalidated
        // to paint through WM_PAINT. Under the settings backdrop neither is done.
        if (IsWelcomeOverlayShowing() && !backdropUp && !RenderWelcomeLayered(WelcomeOverlay)) {
            InvalidateRect(WelcomeOverlay, nullptr, FALSE);
        }
    }
    RECT backdrop{};
    // A backdrop that already has the client size is left alone, which spares a redraw on each
    // pass. Otherwise it moves without repainting and is then erased and painted at once, before
    // the later steps run.
    if (backdropUp && GetClientRect(SettingsBackdrop, &backdrop) &&
        (backdrop.right != width || backdrop.bottom != height)) {
        MoveWindow(SettingsBackdrop, 0, 0, width, height, FALSE);
        RedrawWindow(SettingsBackdrop, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    }
}

// Must run on the window's own thread. It can be called before all children exist, since the steps
// here test their windows first.
void PlayerHostWindow::LayoutChildren() {
    RECT client{};
    GetClientRect(MainWindow, &client);
    // A minimized window has an empty client area; the floor of 1 keeps zero sizes out of the
    // steps.
    const std::int32_t width = std::max<std::int32_t>(client.right - client.left, 1);
    const std::int32_t height = std::max<std::int32_t>(client.bottom - client.top, 1);
    LayoutInputs inputs{MonitorFromWindow(MainWindow, MONITOR_DEFAULTTONEAREST), GetDpiForWindow(MainWindow),
                        static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                        Engine.IsOutputResizePending()};
    LayoutStepContext context{IsLayoutPassLogged(Diagnostics.IsEnabled(), inputs, View.LastLoggedLayout), &Diagnostics,
                              Environment.Time};
    std::uint64_t startTick = 0;
    if (context.Logged) {
        // Only logged passes take a serial, so the serials in the log run without gaps and 0 marks
        // an unlogged pass.
        context.Serial = ++View.LayoutSerial;
        context.ThreadId = GetCurrentThreadId();
        startTick = Environment.Time->Now();
        WriteLayoutBegin(context, inputs);
    }

    if (VideoSurface && IsWindow(VideoSurface)) {
        RunTimedLayoutStep(context, L"video_child_geometry", [&] { LayoutVideoChildStep(width, height, inputs.Dpi); });
    }
    // The output keeps its size while a size-move loop runs, until the resize commit.
    if (VideoSurface && IsWindow(VideoSurface) && Life.Ready && Engine.HasCurrentMedia() && !Frame.InSizeMoveLoop) {
        RunTimedLayoutStep(context, L"backend_video_output_resize", [&] { Engine.ResizeVideoOutput(false); });
    }
    LayOutComponents(context, width, height);
    RunTimedLayoutStep(context, L"diagnostics_layout", [&] {
        Diagnostics.LayoutHud(width, height);
        Diagnostics.SetHudStyle(Settings.Modern, Settings.UiOpacityPercent);
    });
    LayOutOverlays(context, width, height);
    RunTimedLayoutStep(context, L"gpu_glass_regions", [this] { UpdateGpuGlassRegions(); });

    // The backdrop goes to the top before the overlays are raised. In the reverse order it would
    // cover them.
    if (IsStaticBackdropUp(SettingsBackdrop)) {
        SetWindowPos(SettingsBackdrop, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        RaiseOverlays();
    } else if (IsWelcomeOverlayShowing() && WelcomeOverlay && IsWindow(WelcomeOverlay)) {
        PlaceBehind(VideoSurface, WelcomeOverlay);
    }
    HideRtxWaitBadges();

    if (context.Logged) {
        // Read again because the steps may have started or finished a resize. If one became
        // pending during this pass, true is stored, and the next pass does not count it as a new
        // one.
        inputs.ResizePending = Engine.IsOutputResizePending();
        WriteLayoutEnd(context, Environment.Time->Now() - startTick, inputs.ResizePending);
        View.LastLoggedLayout = inputs;
    }
}

// In Modern the bar hides along with the chrome unless the settings panel is open; in Classic
// ChromeHidden has no effect on it. Fullscreen, the gallery and a running transition hide it in
// both.
void PlayerHostWindow::LayoutTitlebarVisibilityStep() {
    if (!Titlebar) return;
    // An open settings panel keeps the title bar up.
    Titlebar->Show(View.TitlebarActive && !Frame.Fullscreen && !GalleryShown() && !FullscreenTransition.Active &&
                   (SettingsPanelVisible() || !View.ChromeHidden || !Settings.Modern));
}

// Collects the conditions for glass, computes the regions when they hold and hands the result to
// the video output. The panel's glass is switched off first, whatever the outcome.
void PlayerHostWindow::UpdateGpuGlassRegions() {
    if (Panel) Panel->SetGlassActive(false);
    GlassConditions conditions;
    conditions.WindowsExist = MainWindow && VideoSurface && IsWindow(MainWindow) && IsWindow(VideoSurface);
    conditions.EngineReady = Life.Ready;
    conditions.HasMediaPath = Engine.HasCurrentMedia();
    conditions.MediaPresented = Watch.MediaPresented;
    conditions.SettingsPanelVisible = SettingsPanelVisible();
    conditions.ChromeHidden = View.ChromeHidden;
    conditions.Modern = Settings.Modern;
    conditions.GalleryShown = GalleryShown();
    conditions.MatteGlassPercent = Settings.UiMatteGlassPercent;
    // The output and player status are asked only once there is a surface, a ready engine and
    // media; until then both fields keep their defaults.
    if (conditions.WindowsExist && conditions.EngineReady && conditions.HasMediaPath) {
        conditions.PresentedFrames = Engine.VideoOutput().Status().PresentedFrames;
        conditions.NativeOutput = Engine.GetPlayerStatus().NativeOutput;
    }
    // Starting from a fresh record leaves no regions of an earlier layout behind when glass is now
    // off.
    View.GpuGlass = ChromeGlass{};
    View.GpuGlass.MatteStrength = Settings.UiMatteGlassPercent;
    if (IsGlassEnabled(conditions)) {
        View.GpuGlass.Regions =
            ComputeWindowGlassRegions(MainWindow, VideoSurface, Settings.UiScalePercent, Frame.Fullscreen);
        View.GpuGlass.Enabled = true;
    }
    // Sent in the disabled case too, since the output would otherwise not learn that its earlier
    // regions have ended.
    Engine.VideoOutput().SetGlassRegions(View.GpuGlass.Regions, View.GpuGlass.Enabled, View.GpuGlass.MatteStrength);
}
