// The main window's own frame and size: the custom non-client area of the player's title
// bar, painting, the fullscreen cursor, the minimum size, the 16:9 sizing without video,
// and the resize protocol: moves, sizes, display and DPI changes only arm the one-shot
// resize commit while the output is held, so a drag never resizes the swap chain.
#include "mainwindow/PlayerHostWindow.h"
#include "common/MainWindowTimerIds.h"
#include "chrome/ChromeMetrics.h"
#include "chrome/ThemeColors.h"
#include "mainwindow/ProcessStartTick.h"
#include "mainwindow/VideoSurfaceWindow.h"
#include "mainwindow/WelcomeArt.h"
#include "mainwindow/WindowAspectFit.h"
#include "mainwindow/WindowProperties.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace {

// Frame messages enter through HandleFrameMessage, which answers painting, hit tests and size
// limits at once and passes moves and sizes to methods that mostly just note state. Frame holds
// that state: whether a drag runs, whether a commit is pending or running, and the rectangles to
// restore or save. Entering a drag holds the video output. Leaving it updates the rectangles and
// arms the timer whose handler, OnResizeCommitTimer, lays out the children, saves settings and
// releases the hold. OnSize reads the same flags to choose between a full layout and a light
// follow-up, so the order in which they are set and cleared matters.
constexpr std::uint64_t kPresentGraceMs = 1500;
// Scaled by dpi / 96 in HitTest: 7 pixels at 96 dpi, 11 at 144 (10.5 rounded up). The floor of 5
// has no effect from 96 dpi upwards.
constexpr int kResizeBorderDip = 7;
constexpr int kMinimumResizeBorder = 5;
// Height of the draggable strip, measured from the window's top edge: 47 pixels at 96 dpi, 94 at
// 192.
constexpr int kCaptionBandDip = 47;
constexpr int kLowWindowMinimumDip = 440;
constexpr double kLowWindowAspect = 2.25;
// The commit delays share one timer, so the latest arming replaces the earlier deadline as well as
// its delay.
constexpr UINT kMinimizedCommitMs = 200;
constexpr UINT kMoveCommitMs = 250;
constexpr UINT kDisplayCommitMs = 350;
constexpr UINT kLoopEndCommitMs = 100;

int Width(const RECT& rect) { return rect.right - rect.left; }
int Height(const RECT& rect) { return rect.bottom - rect.top; }

std::wstring Decimal(HMONITOR monitor) { return std::to_wstring(reinterpret_cast<std::uintptr_t>(monitor)); }

// Resize commit pending and TIMER_RESIZE_COMMIT armed; false (and nothing pending) when
// the timer cannot be set.
}  // namespace

// SetTimer with the same window and id restarts the running timer, so a burst of messages ends in
// one commit, counted from the last of them. The flag has to fall again on failure: with no timer
// to clear it, OnSize would keep putting off the layout.
bool PlayerHostWindow::ArmResizeCommit(UINT delayMs) {
    Frame.ResizeCommitPending = true;
    if (SetTimer(MainWindow, TIMER_RESIZE_COMMIT, delayMs, nullptr)) return true;
    Frame.ResizeCommitPending = false;
    return false;
}

bool PlayerHostWindow::HasMedia() const { return Engine.HasCurrentMedia(); }

// The line is already built when this test runs. A caller that wants to spare the string work
// tests Diagnostics itself, as OnExitSizeMove does.
void PlayerHostWindow::LogIfOn(const std::wstring& line) {
    if (Diagnostics.IsEnabled()) Diagnostics.Log(line);
}

namespace {

// The work area size of the window's monitor, each side at least 1; 960 x 640 unread.
SIZE WorkAreaSize(HWND window, const DisplayMonitors& monitors) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (!monitors.Describe(monitors.NearestToWindow(window), info)) return {960, 640};
    return {std::max<LONG>(Width(info.rcWork), 1), std::max<LONG>(Height(info.rcWork), 1)};
}

// Works in screen coordinates against the whole window rectangle, since the client area covers the
// frame too. Resize borders come first and the caption band last, so the top pixels of a window
// that is not maximized resize it rather than drag it.
LRESULT HitTest(HWND window, LPARAM lParam) {
    // The cast to short keeps the sign. On a monitor left of the primary one x may be -10, which
    // LOWORD alone would return as 65526.
    const int x = static_cast<short>(LOWORD(lParam));
    const int y = static_cast<short>(HIWORD(lParam));
    RECT r{};
    GetWindowRect(window, &r);
    const int dpi = static_cast<int>(GetDpiForWindow(window));
    // A maximized window has no resize borders, so its caption band reaches up to the very top
    // edge.
    if (!IsZoomed(window)) {
        const int b = std::max(MulDiv(kResizeBorderDip, dpi, 96), kMinimumResizeBorder);
        const bool left = x < r.left + b;
        const bool right = x >= r.right - b;
        // Corners are tested before plain edges because a corner point lies in two borders at
        // once. A top or bottom point that is in neither corner falls through to the edge tests
        // below.
        if (y < r.top + b) {
            if (left) return HTTOPLEFT;
            if (right) return HTTOPRIGHT;
        } else if (y >= r.bottom - b) {
            if (left) return HTBOTTOMLEFT;
            if (right) return HTBOTTOMRIGHT;
        }
        if (left) return HTLEFT;
        if (right) return HTRIGHT;
        if (y < r.top + b) return HTTOP;
        if (y >= r.bottom - b) return HTBOTTOM;
    }
    // At 96 dpi the caption is rows 0 to 46 of a maximized window, and rows 7 to 46 of another
    // one, where the border has taken the first seven.
    return y >= r.top && y < r.top + MulDiv(kCaptionBandDip, dpi, 96) ? HTCAPTION : HTCLIENT;
}

// The client of a maximized window is the work area, so the taskbar stays visible.
LRESULT CalcSize(HWND window, WPARAM wParam, LPARAM lParam) {
    // lParam points to NCCALCSIZE_PARAMS only when wParam is nonzero; otherwise it is a plain RECT
    // and is left alone.
    if (wParam && lParam && IsZoomed(window)) {
        MONITORINFO info{};
        info.cbSize = sizeof(info);
        if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info)) {
            reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0] = info.rcWork;
        }
    }
    // Returning 0 with the proposed rectangle untouched makes the whole window client area, which
    // is what removes the system frame.
    return 0;
}

}  // namespace

// host may be null. BeginPaint and EndPaint still run then, because an update region that is not
// validated would bring WM_PAINT back again and again.
void PlayerHostWindow::Paint(HWND window, PlayerHostWindow* host) {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(window, &paint);
    if (host && dc) {
        RECT client{};
        GetClientRect(window, &client);
        HBRUSH fill = CreateSolidBrush(ThemeBackgroundColor(host->Settings.Modern));
        FillRect(dc, &client, fill);
        DeleteObject(fill);
        if (host->GalleryShown()) {  // the gallery's strip on the left
            // A third of the client width, capped at 292 pixels: 200 for a client 600 wide, 292
            // for one 900 wide.
            RECT strip = {0, 0, std::min<LONG>(client.right / 3, 292), client.bottom};
            HBRUSH background = CreateSolidBrush(host->ComputeBackgroundColor());
            FillRect(dc, &strip, background);
            DeleteObject(background);
        }
    }
    EndPaint(window, &paint);
    // Logged once per host, after EndPaint; a paint without a host does not count as the first.
    if (host && !host->Frame.FirstPaintLogged) {
        host->Frame.FirstPaintLogged = true;
        host->Diagnostics.LogOrBuffer(L"FIRST_PAINT | uptime_ms=" + std::to_wstring(MillisecondsSinceProcessStart()));
    }
}

// Windows can ask for the limits while the window is still being created, so a null host is
// answered from the system monitors and the Modern default size. Just the minimum track size is
// changed; the other limits stay as Windows filled them in.
LRESULT PlayerHostWindow::MinMaxInfo(HWND window, const PlayerHostWindow* host, LPARAM lParam) {
    auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
    if (!info) return 0;
    const int dpi = static_cast<int>(GetDpiForWindow(window));
    // The fit's own smaller minimum holds for every placement of a fitted window (the
    // fit's move, a drag, a restore, a fullscreen exit): the default size would undo it.
    if (host && host->AspectFitInForce()) {
        // The dpi is raised to at least 96, so a failed dpi read of 0 cannot produce a tiny
        // minimum.
        const AspectMinimumSize minimum = AspectFitMinimumSize(static_cast<std::uint32_t>(std::max(96, dpi)));
        info->ptMinTrackSize = {minimum.Width, minimum.Height};
        return 0;
    }
    const SIZE work = WorkAreaSize(window, host ? *host->Environment.Monitors : SystemMonitors());
    WindowSize size = ComputeDefaultWindowSize(dpi, work.cx, work.cy, host ? host->Settings.Modern : true);
    // A very wide picture in Fit mode may make the window lower than the default allows: an
    // applied aspect of 2.39 qualifies, 16:9 (about 1.78) does not. The finite test keeps out
    // infinity, which would pass the comparison.
    if (host && host->Settings.Modern && host->Settings.VideoViewMode == VideoScaling::Fit && !host->GalleryShown() &&
        std::isfinite(host->Aspect.Applied) && host->Aspect.Applied >= kLowWindowAspect) {
        // Taking the smallest of the three can lower the default height but not raise it, and the
        // result still fits the work area.
        size.Height = std::min(
            {size.Height, static_cast<int>(ScaleForDpi(kLowWindowMinimumDip, dpi)), static_cast<int>(work.cy)});
    }
    info->ptMinTrackSize = {size.Width, size.Height};
    return 0;
}

namespace {

// Keeps the client at 16:9 while a Modern window without video is sized.
LRESULT SizeSixteenByNine(HWND window, WPARAM edge, LPARAM lParam) {
    auto* proposed = reinterpret_cast<RECT*>(lParam);
    if (!proposed) return TRUE;
    RECT frame{};
    RECT client{};
    GetWindowRect(window, &frame);
    GetClientRect(window, &client);
    // The part of the window outside the client. It is 0 while the custom frame makes the client
    // as large as the window; with a system frame it keeps the ratio on the client alone.
    const int fw = std::max(Width(frame) - Width(client), 0);
    const int fh = std::max(Height(frame) - Height(client), 0);
    int cw = std::max(Width(*proposed) - fw, 1);
    int ch = std::max(Height(*proposed) - fh, 1);
    // A drag on the top or bottom edge lets the height lead: 540 gives a width of 960. The sides
    // and all corners let the width lead: 1000 gives 562.5, rounded to 563.
    if (edge == WMSZ_TOP || edge == WMSZ_BOTTOM) {
        cw = std::max(static_cast<int>(std::lround(ch * 16.0 / 9.0)), 1);
    } else {
        ch = std::max(static_cast<int>(std::lround(cw * 9 * 0.0625)), 1);
    }
    // The edge opposite the dragged one stays put. A drag on the top or bottom edge changes the
    // width too, and there the left edge is the fixed one.
    if (edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT) {
        proposed->left = proposed->right - (cw + fw);
    } else {
        proposed->right = proposed->left + cw + fw;
    }
    if (edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT) {
        proposed->top = proposed->bottom - (ch + fh);
    } else {
        proposed->bottom = proposed->top + ch + fh;
    }
    return TRUE;
}

}  // namespace

// During a fullscreen transition nothing changes here, and in settled fullscreen the children are
// just laid out again. In the windowed state the suggested rectangle is taken over at once, while
// the layout waits for the commit timer.
void PlayerHostWindow::OnDpiChanged(LPARAM lParam) {
    if (FullscreenTransition.Active) {
        LogIfOn(L"FULLSCREEN_DPI_HANDOFF_DEFERRED | no_abort=1 | no_dxgi_resize=1");
        return;
    }
    if (Frame.Fullscreen) {
        LayoutChildren();
        return;
    }
    // Must be set before SetWindowPos, which sends WM_SIZE before it returns. OnSize then finds a
    // pending commit and does not start a full layout in the middle of the change.
    Frame.ResizeCommitPending = true;
    // Inside a drag the modal loop is moving the window, so the suggested rectangle is not
    // applied. Should the timer below fire during the drag, its handler leaves the commit pending
    // and OnExitSizeMove arms a new one.
    if (const auto* suggested = reinterpret_cast<const RECT*>(lParam); suggested && !Frame.InSizeMoveLoop) {
        SetWindowPos(MainWindow, nullptr, suggested->left, suggested->top, Width(*suggested), Height(*suggested),
                     SWP_NOZORDER | SWP_NOACTIVATE);
        // Both remembered rectangles follow the new dpi. Otherwise a later fit or restore would
        // bring back the size from the old monitor.
        Frame.WindowRect = *suggested;
        Frame.WindowRectValid = true;
        Frame.CapacityRect = *suggested;
        Frame.CapacityRectCaptured = true;
        // The pending flag is set, so this stores the request and does not apply it yet.
        if (HasMedia()) RequestViewModeApply(Engine.CurrentMediaPath(), false);
    } else if (Frame.InSizeMoveLoop) {
        Diagnostics.LogOrBuffer(L"DPI_DRAG_REENTRANT_SETWINDOWPOS_SKIPPED");
    }
    if (!SetTimer(MainWindow, TIMER_RESIZE_COMMIT, kDisplayCommitMs, nullptr)) {
        Frame.ResizeCommitPending = false;
        Diagnostics.LogOrBuffer(L"DPI_SETTLED_RESIZE_TIMER_FAILED");
    }
    Diagnostics.LogOrBuffer(L"DPI_CHANGE_DEFERRED | gpu_commit=0");
}

namespace {

// During a drag without media the welcome picture follows the window without a layout.
}  // namespace

// OnSize calls this in place of LayoutChildren while a drag or a commit is under way and no media
// is loaded. Width and height are kept at 1 or more, and child windows that no longer exist are
// skipped.
void PlayerHostWindow::FollowDragWithoutLayout() {
    if (IsIconic(MainWindow) || !VideoSurface || !IsWindow(VideoSurface)) return;
    RECT client{};
    GetClientRect(MainWindow, &client);
    const int w = std::max(Width(client), 1);
    const int h = std::max(Height(client), 1);
    MoveWindow(VideoSurface, 0, 0, w, h, TRUE);
    if (WelcomeOverlay && IsWindow(WelcomeOverlay)) {
        MoveWindow(WelcomeOverlay, 0, 0, w, h, TRUE);
        if (IsWelcomeOverlayShowing()) {
            RenderWelcomeLayered(WelcomeOverlay);
            PlaceBehind(VideoSurface, WelcomeOverlay);
        }
    }
    // A backdrop without this property is not stretched. The move itself asks for no repaint, so
    // the redraw that follows erases and paints the backdrop before the next size message is
    // handled.
    if (SettingsBackdrop && IsWindow(SettingsBackdrop) && GetPropW(SettingsBackdrop, kPropSettingsStaticBackdrop)) {
        MoveWindow(SettingsBackdrop, 0, 0, w, h, FALSE);
        RedrawWindow(SettingsBackdrop, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    }
}

// A size is handled in one of three ways: minimizing only arms the commit, a size during a drag or
// commit gets the light treatment, and any other size updates the maximized state and lays out the
// children.
void PlayerHostWindow::OnSize(WPARAM kind) {
    if (kind == SIZE_MINIMIZED) {
        Frame.Minimized = true;
        // The commit handler skips the layout for a minimized window but still releases the
        // present hold. If arming fails, no commit is pending and the next size is laid out
        // directly.
        ArmResizeCommit(kMinimizedCommitMs);
        return;
    }
    // A restore from the taskbar may come before the minimised window's commit ran.
    const bool fromMinimized = std::exchange(Frame.Minimized, false);
    // ResizeCommitRunning covers sizes sent from inside the commit itself. Without it the commit's
    // own layout could start a second one before it had finished.
    if (Frame.InSizeMoveLoop || Frame.ResizeCommitPending || Frame.ResizeCommitRunning) {
        if (!HasMedia()) {
            FollowDragWithoutLayout();
        } else if (fromMinimized) {
            RequestViewModeApply(Engine.CurrentMediaPath(), false);
        }
        return;
    }
    // From here on the size is final: no drag, no pending commit, so the layout may run now.
    ResetTemporaryAspectFill();
    const bool media = HasMedia();
    if (kind == SIZE_MAXIMIZED) {
        Frame.Maximized = true;
        Placement.SetMaximized(true);
        if (media) RequestViewModeApply(Engine.CurrentMediaPath(), false);
    } else if (kind == SIZE_RESTORED && !Frame.Fullscreen) {
        // The old state is read before it is overwritten. A return from maximized or minimized
        // asks for the view mode again; a plain size change of a normal window does not. In
        // fullscreen this branch is skipped, so Maximized keeps its value from before.
        const bool fromMaximized = Frame.Maximized;
        Frame.Maximized = false;
        Placement.SetMaximized(false);
        if ((fromMaximized || fromMinimized) && media) RequestViewModeApply(Engine.CurrentMediaPath(), false);
    }
    LayoutChildren();
}

// Starts the held phase that OnExitSizeMove ends. In fullscreen it does nothing.
void PlayerHostWindow::OnEnterSizeMove() {
    if (Frame.Fullscreen) return;
    // A commit armed earlier is dropped, as it would fire inside the drag. Nothing is lost by it,
    // because the end of the drag arms another.
    KillTimer(MainWindow, TIMER_RESIZE_COMMIT);
    Frame.InSizeMoveLoop = true;
    Frame.ResizeCommitPending = false;
    HoldOffVideoResize(Engine, *Environment.Engine.Time, true);
    MoveWatchdog.SetModalLoop(true);
    // OnExitSizeMove compares the final rectangle with this one to tell a move from a resize, so a
    // failed read has to be remembered as well.
    Frame.StartRectValid = GetWindowRect(MainWindow, &Frame.StartRect) != FALSE;
    LogIfOn(std::wstring(L"UI_RESIZE_BEGIN | video_resize=deferred | compositor_kept=") + CompositorName() +
            L" | monitor=" + Decimal(MonitorFromWindow(MainWindow, MONITOR_DEFAULTTONEAREST)) + L" | dpi=" +
            std::to_wstring(GetDpiForWindow(MainWindow)) + L" | output_epoch=" +
            std::to_wstring(Engine.CustomOutputEpoch()));
}

namespace {

// The loop is over; the commit follows 100 ms later. A commit that cannot be armed releases
// the hold at once and names the failure with `failureLine`.
}  // namespace

// Call this after the last use of StartRect, which it invalidates. The loop flag has to be cleared
// too, or the commit handler would take the drag for still running and leave the work undone.
void PlayerHostWindow::EndLoopAndArmCommit(const wchar_t* failureLine) {
    Frame.StartRectValid = false;
    Frame.InSizeMoveLoop = false;
    if (ArmResizeCommit(kLoopEndCommitMs)) return;
    HoldOffVideoResize(Engine, *Environment.Engine.Time, false);
    LogIfOn(failureLine);
}

void PlayerHostWindow::OnExitSizeMove() {
    HWND window = MainWindow;
    // The modal loop is over for the watchdog now: a stall in the commit is no loop stall.
    MoveWatchdog.SetModalLoop(false);
    // The present rectangle is not the user's windowed size in these states, so the remembered
    // rectangles and the saved settings stay untouched.
    if (Frame.Fullscreen || Frame.Maximized || IsIconic(window)) {
        EndLoopAndArmCommit(L"UI_RESIZE_MAXIMIZED_COMMIT_TIMER_FAILED");
        LogIfOn(L"UI_RESIZE_END | video_resize=deferred | branch=maximized");
        return;
    }
    if (RECT current{}; GetWindowRect(window, &current)) {
        // Without a valid start rectangle this is false, and the capacity is then neither replaced
        // nor moved.
        const bool sizeChanged = Frame.StartRectValid && (Width(current) != Width(Frame.StartRect) ||
                                                          Height(current) != Height(Frame.StartRect));
        // The user's size is the fit's capacity; a move takes it along.
        if (sizeChanged) {
            Frame.CapacityRect = current;
            Frame.CapacityRectCaptured = true;
        } else if (Frame.StartRectValid && Frame.CapacityRectCaptured) {
            // The capacity may be larger than the fitted window, so it moves by the drag's
            // distance: from left 100 to left 340 shifts it by 240 and keeps its size.
            OffsetRect(&Frame.CapacityRect, current.left - Frame.StartRect.left, current.top - Frame.StartRect.top);
        }
        // After a pure move the remembered rectangle is shifted and fitted to the work area rather
        // than replaced, because it may differ from the window's present size.
        if (Frame.WindowRectValid && !sizeChanged) {
            if (Frame.StartRectValid) {
                OffsetRect(&Frame.WindowRect, current.left - Frame.StartRect.left, current.top - Frame.StartRect.top);
                Frame.WindowRect = FitRectToWorkArea(Frame.WindowRect, *Environment.Monitors);
            }
        } else {
            Frame.WindowRect = current;
            Frame.WindowRectValid = true;
            // The loop flag is still set here, so the request is stored rather than applied.
            if (sizeChanged && HasMedia()) RequestViewModeApply(Engine.CurrentMediaPath(), false);
        }
    }
    EndLoopAndArmCommit(L"UI_RESIZE_COMMIT_TIMER_FAILED");
    if (Settings.SmoothFullscreenTransitions && Chrome && !Chrome->IsLayeredForced() &&
        Chrome->IsCompositionAllowed() && !ChromeComposited() && !GalleryShown() && HasMedia()) {
        View.CompositorSwitchAfterFirstFrame = true;  // the poll composes the bars again
    }
    if (Diagnostics.IsEnabled()) {
        const VideoOutputStatus output = Engine.VideoOutput().Status();
        Diagnostics.Log(L"UI_RESIZE_END | video_resize=queued | monitor=" +
                        Decimal(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST)) + L" | dpi=" +
                        std::to_wstring(GetDpiForWindow(window)) + L" | skipped_presents=" +
                        std::to_wstring(output.Timing.SkippedWhileHeld) + L" | backpressure_drops=" +
                        std::to_wstring(output.Timing.StillDrawing));
    }
    // A valid WindowRect is used as it is; otherwise the second half of the condition overwrites
    // the copy with the real window rectangle.
    RECT saved = Frame.WindowRect;
    if (Frame.WindowRectValid || GetWindowRect(window, &saved)) {
        if (Width(saved) > 0 && Height(saved) > 0) {
            Settings.WindowX = saved.left;
            Settings.WindowY = saved.top;
            // The stored size is at least 400 x 300. Writing the settings is left to the commit
            // handler, which looks at SettingsSavePendingAfterResize.
            Settings.WindowWidth = std::max(Width(saved), 400);
            Settings.WindowHeight = std::max(Height(saved), 300);
            Frame.SettingsSavePendingAfterResize = true;
        }
    }
}

namespace {

// The custom non-client area; false leaves the message to DefWindowProcW.
}  // namespace

// Without an active custom title bar all four messages keep their default handling. `result` is
// meaningful only when this returns true.
bool PlayerHostWindow::HandleNonClient(HWND window, PlayerHostWindow* host, UINT message, WPARAM wParam, LPARAM lParam,
                                       LRESULT& result) {
    if (!host || !host->View.TitlebarActive) return false;
    switch (message) {
        case WM_NCCALCSIZE:
            // Leaving fullscreen puts the framed style back while Fullscreen is still true. The
            // style test catches that moment, so the custom calculation already removes the frame;
            // a borderless fullscreen window goes to the default handler.
            if (host->Frame.Fullscreen && (GetWindowLongPtrW(window, GWL_STYLE) & (WS_BORDER | WS_DLGFRAME)) == 0) {
                return false;
            }
            result = CalcSize(window, wParam, lParam);
            return true;
        case WM_NCHITTEST:
            if (host->Frame.Fullscreen) return false;
            result = HitTest(window, lParam);
            return true;
        // Swallowed so that Windows does not draw its own frame over the custom one.
        case WM_NCPAINT:
            result = 0;
            return true;
        // TRUE lets the activation change go ahead; skipping the default handler avoids its redraw
        // of the standard caption.
        case WM_NCACTIVATE:
            result = TRUE;
            return true;
        default:
            return false;
    }
}

// Returns true when `result` is the final answer and false when the default handler should run.
// The first switch copes with a null host, the second needs a real one.
bool PlayerHostWindow::HandleFrameMessage(HWND window, PlayerHostWindow* host, UINT message, WPARAM wParam,
                                          LPARAM lParam, LRESULT& result) {
    result = 0;
    switch (message) {
        case WM_NCCALCSIZE:
        case WM_NCHITTEST:
        case WM_NCPAINT:
        case WM_NCACTIVATE:
            return HandleNonClient(window, host, message, wParam, lParam, result);
        case WM_ERASEBKGND:
            // Reports the background as erased although nothing was drawn. Paint fills the whole
            // client itself, so a separate erase would only flicker.
            result = 1;
            return true;
        case WM_PAINT:
            Paint(window, host);
            return true;
        case WM_SETCURSOR:
            // The low word of lParam is the hit-test code, so outside the client area the default
            // cursors remain.
            if (!host || !host->Frame.Fullscreen || LOWORD(lParam) != HTCLIENT) return false;
            SetCursor(host->View.CursorShown ? LoadCursorW(nullptr, IDC_ARROW) : nullptr);
            result = TRUE;
            return true;
        case WM_GETMINMAXINFO:
            result = MinMaxInfo(window, host, lParam);
            return true;
        case WM_SIZING:
            // With media loaded the sizing is left to the default handling; the 16:9 rule is for
            // the empty Modern window.
            if (!host || !host->Settings.Modern || host->HasMedia() || host->Frame.Fullscreen || host->Frame.Maximized)
                return false;
            result = SizeSixteenByNine(window, wParam, lParam);
            return true;
        case WM_DPICHANGED:
            if (!host) return false;
            host->OnDpiChanged(lParam);
            return true;
        default:
            break;
    }
    // Without a host these five messages are swallowed with result 0; any other goes to the
    // default handler.
    if (!host) {
        return message == WM_MOVE || message == WM_SIZE || message == WM_DISPLAYCHANGE || message == WM_ENTERSIZEMOVE ||
               message == WM_EXITSIZEMOVE;
    }
    switch (message) {
        case WM_MOVE:
            // For moves that do not come from a drag, such as one made by a program. During a
            // drag, OnExitSizeMove arms the commit instead.
            if (!host->Frame.InSizeMoveLoop && !host->Frame.Fullscreen && !host->FullscreenTransition.Active &&
                !IsIconic(window) && host->Life.Ready && host->HasMedia()) {
                host->ArmResizeCommit(kMoveCommitMs);
            }
            return true;
        case WM_DISPLAYCHANGE:
            if (host->Life.Ready && host->HasMedia() && !host->Frame.InSizeMoveLoop && !host->Frame.Fullscreen) {
                host->ArmResizeCommit(kDisplayCommitMs);
            } else if (!host->HasMedia() && host->VideoSurface && IsWindow(host->VideoSurface)) {
                InvalidateRect(host->VideoSurface, nullptr, FALSE);
            }
            return true;
        case WM_SIZE:
            host->OnSize(wParam);
            return true;
        case WM_ENTERSIZEMOVE:
            host->OnEnterSizeMove();
            return true;
        case WM_EXITSIZEMOVE:
            host->OnExitSizeMove();
            return true;
        default:
            return false;
    }
}

// The one place where the deferred work is done. It lays out the children for the final size,
// writes the settings if a drag changed them, and lets the video output present again.
void PlayerHostWindow::OnResizeCommitTimer() {
    // A window timer repeats until it is killed, so this is what makes the commit happen once.
    KillTimer(MainWindow, TIMER_RESIZE_COMMIT);
    if (Frame.InSizeMoveLoop) {
        Frame.ResizeCommitPending = true;
        LogIfOn(L"UI_RESIZE_TIMER_MODAL_SKIP | pending=1 | gpu_commit=0");
        return;
    }
    // Cleared before the layout, so that the test near the end can tell whether the work below
    // armed a new commit.
    Frame.ResizeCommitPending = false;
    // In fullscreen or while minimized the layout and the save are skipped, but the hold is still
    // released below.
    if (!Frame.Fullscreen && !IsIconic(MainWindow)) {
        ResetTemporaryAspectFill();
        // Asked from the window itself, since OnSize does not record the maximized state while a
        // commit is pending.
        Frame.Maximized = IsZoomed(MainWindow) != FALSE;
        Placement.SetMaximized(Frame.Maximized);
        Frame.ResizeCommitRunning = true;
        LayoutChildren();
        ApplyWindowAspectEnvelope();
        Frame.ResizeCommitRunning = false;
        if (Frame.SettingsSavePendingAfterResize) {
            Frame.SettingsSavePendingAfterResize = false;
            Settings.Save();
        }
        LogIfOn(std::wstring(L"UI_RESIZE_COMMITTED | modal_loop_exited=1 | compositor_kept=") + CompositorName());
    }
    // If the layout led to another commit, the output stays held and that later commit releases
    // it.
    if (!Frame.ResizeCommitPending) {
        ++Frame.ResizeCommitCount;
        HoldOffVideoResize(Engine, *Environment.Engine.Time, false);
        MoveWatchdog.SetModalLoop(false);
    }
}

// Stores which media the view mode is wanted for; an empty path disarms the request. A deferred
// request stops there. Any other is applied at once when the window is at rest, or marked for
// later during a drag or a commit.
void PlayerHostWindow::RequestViewModeApply(const std::wstring& path, bool deferred) {
    Aspect.Armed = !path.empty();
    Aspect.PendingMediaPath = path;
    Aspect.KeepWindowFit = deferred;
    if (deferred) return;
    if (!Frame.InSizeMoveLoop && !Frame.ResizeCommitPending && !Frame.ResizeCommitRunning) {
        Aspect.TemporaryFillResetDeferred = false;
        ApplyPendingViewMode();
    } else {
        Aspect.TemporaryFillResetDeferred = true;
    }
}

void PlayerHostWindow::ApplyPendingViewMode() { Aspect.MatteTolerated = false; }

// A release passes a deadline 1500 ms ahead of the clock, so at 10000 it hands over 11500; a hold
// passes 0.
void HoldOffVideoResize(VlcBackend& engine, const Clock& clock, bool hold) {
    engine.VideoOutput().SetPresentHold(hold, hold ? 0 : clock.Now() + kPresentGraceMs);
}
