// The main window's own frame and size: the custom non-client area of the player's title
// bar, painting, the fullscreen cursor, the minimum size, the 16:9 sizing without video,
// and the resize protocol: moves, sizes, display and DPI changes only arm the one-shot
// resize commit while the output is held, so a drag never resizes the swap chain.
#include "chrome/ChromeMetrics.h"
#include "mainwindow/MainWindowMessages.h"
#include "mainwindow/MainWindowProc.h"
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

constexpr std::uint64_t kPresentGraceMs = 1500;
constexpr int kResizeBorderDip = 7;
constexpr int kMinimumResizeBorder = 5;
constexpr int kCaptionBandDip = 47;
constexpr int kLowWindowMinimumDip = 440;
constexpr double kLowWindowAspect = 2.25;
constexpr UINT kMinimizedCommitMs = 200;
constexpr UINT kMoveCommitMs = 250;
constexpr UINT kDisplayCommitMs = 350;
constexpr UINT kLoopEndCommitMs = 100;

int Width(const RECT& rect) { return rect.right - rect.left; }
int Height(const RECT& rect) { return rect.bottom - rect.top; }

std::wstring Decimal(HMONITOR monitor) { return std::to_wstring(reinterpret_cast<std::uintptr_t>(monitor)); }

// Resize commit pending and TIMER_RESIZE_COMMIT armed; false (and nothing pending) when
// the timer cannot be set.
bool ArmResizeCommit(PlayerHostWindow& host, UINT delayMs) {
    host.ResizeCommitPending = true;
    if (SetTimer(host.MainWindow, TIMER_RESIZE_COMMIT, delayMs, nullptr)) return true;
    host.ResizeCommitPending = false;
    return false;
}

bool HasMedia(const PlayerHostWindow& host) { return host.Engine.HasCurrentMedia(); }

void LogIfOn(PlayerHostWindow& host, const std::wstring& line) {
    if (host.Diagnostics.IsEnabled()) host.Diagnostics.Log(line);
}

// The work area size of the window's monitor, each side at least 1; 960 x 640 unread.
SIZE WorkAreaSize(HWND window, const DisplayMonitors& monitors) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (!monitors.Describe(monitors.NearestToWindow(window), info)) return {960, 640};
    return {std::max<LONG>(Width(info.rcWork), 1), std::max<LONG>(Height(info.rcWork), 1)};
}

LRESULT HitTest(HWND window, LPARAM lParam) {
    const int x = static_cast<short>(LOWORD(lParam));
    const int y = static_cast<short>(HIWORD(lParam));
    RECT r{};
    GetWindowRect(window, &r);
    const int dpi = static_cast<int>(GetDpiForWindow(window));
    if (!IsZoomed(window)) {
        const int b = std::max(MulDiv(kResizeBorderDip, dpi, 96), kMinimumResizeBorder);
        const bool left = x < r.left + b;
        const bool right = x >= r.right - b;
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
    return y >= r.top && y < r.top + MulDiv(kCaptionBandDip, dpi, 96) ? HTCAPTION : HTCLIENT;
}

// The client of a maximized window is the work area, so the taskbar stays visible.
LRESULT CalcSize(HWND window, WPARAM wParam, LPARAM lParam) {
    if (wParam && lParam && IsZoomed(window)) {
        MONITORINFO info{};
        info.cbSize = sizeof(info);
        if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info)) {
            reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0] = info.rcWork;
        }
    }
    return 0;
}

void Paint(HWND window, PlayerHostWindow* host) {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(window, &paint);
    if (host && dc) {
        RECT client{};
        GetClientRect(window, &client);
        HBRUSH fill = CreateSolidBrush(ThemeBackgroundColor(host->Settings.Modern));
        FillRect(dc, &client, fill);
        DeleteObject(fill);
        if (host->Settings.Explorer) {  // the gallery's strip on the left
            RECT strip = {0, 0, std::min<LONG>(client.right / 3, 292), client.bottom};
            HBRUSH background = CreateSolidBrush(host->ComputeBackgroundColor());
            FillRect(dc, &strip, background);
            DeleteObject(background);
        }
    }
    EndPaint(window, &paint);
    if (host && !host->FirstPaintLogged) {
        host->FirstPaintLogged = true;
        host->Diagnostics.LogOrBuffer(L"FIRST_PAINT | uptime_ms=" + std::to_wstring(MillisecondsSinceProcessStart()));
    }
}

LRESULT MinMaxInfo(HWND window, const PlayerHostWindow* host, LPARAM lParam) {
    auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
    if (!info) return 0;
    const int dpi = static_cast<int>(GetDpiForWindow(window));
    // The fit's own smaller minimum holds for every placement of a fitted window (the
    // fit's move, a drag, a restore, a fullscreen exit): the default size would undo it.
    if (host && host->AspectFitInForce()) {
        const AspectMinimumSize minimum = AspectFitMinimumSize(static_cast<std::uint32_t>(std::max(96, dpi)));
        info->ptMinTrackSize = {minimum.Width, minimum.Height};
        return 0;
    }
    const SIZE work = WorkAreaSize(window, host ? *host->Environment.Monitors : SystemMonitors());
    WindowSize size = ComputeDefaultWindowSize(dpi, work.cx, work.cy, host ? host->Settings.Modern : true);
    if (host && host->Settings.Modern && host->Settings.VideoViewMode == VideoScaling::Fit &&
        !host->Settings.Explorer && std::isfinite(host->AppliedAspect) && host->AppliedAspect >= kLowWindowAspect) {
        size.Height = std::min(
            {size.Height, static_cast<int>(ScaleForDpi(kLowWindowMinimumDip, dpi)), static_cast<int>(work.cy)});
    }
    info->ptMinTrackSize = {size.Width, size.Height};
    return 0;
}

// Keeps the client at 16:9 while a Modern window without video is sized.
LRESULT SizeSixteenByNine(HWND window, WPARAM edge, LPARAM lParam) {
    auto* proposed = reinterpret_cast<RECT*>(lParam);
    if (!proposed) return TRUE;
    RECT frame{};
    RECT client{};
    GetWindowRect(window, &frame);
    GetClientRect(window, &client);
    const int fw = std::max(Width(frame) - Width(client), 0);
    const int fh = std::max(Height(frame) - Height(client), 0);
    int cw = std::max(Width(*proposed) - fw, 1);
    int ch = std::max(Height(*proposed) - fh, 1);
    if (edge == WMSZ_TOP || edge == WMSZ_BOTTOM) {
        cw = std::max(static_cast<int>(std::lround(ch * 16.0 / 9.0)), 1);
    } else {
        ch = std::max(static_cast<int>(std::lround(cw * 9 * 0.0625)), 1);
    }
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

void OnDpiChanged(PlayerHostWindow& host, LPARAM lParam) {
    if (host.FullscreenTransition.Active) {
        LogIfOn(host, L"FULLSCREEN_DPI_HANDOFF_DEFERRED | no_abort=1 | no_dxgi_resize=1");
        return;
    }
    if (host.Fullscreen) {
        host.LayoutChildren();
        return;
    }
    host.ResizeCommitPending = true;
    if (const auto* suggested = reinterpret_cast<const RECT*>(lParam); suggested && !host.InSizeMoveLoop) {
        SetWindowPos(host.MainWindow, nullptr, suggested->left, suggested->top, Width(*suggested), Height(*suggested),
                     SWP_NOZORDER | SWP_NOACTIVATE);
        host.WindowRect = *suggested;
        host.WindowRectValid = true;
        host.CapacityRect = *suggested;
        host.CapacityRectCaptured = true;
        if (HasMedia(host)) host.RequestViewModeApply(host.Engine.CurrentMediaPath(), false);
    } else if (host.InSizeMoveLoop) {
        host.Diagnostics.LogOrBuffer(L"DPI_DRAG_REENTRANT_SETWINDOWPOS_SKIPPED");
    }
    if (!SetTimer(host.MainWindow, TIMER_RESIZE_COMMIT, kDisplayCommitMs, nullptr)) {
        host.ResizeCommitPending = false;
        host.Diagnostics.LogOrBuffer(L"DPI_SETTLED_RESIZE_TIMER_FAILED");
    }
    host.Diagnostics.LogOrBuffer(L"DPI_CHANGE_DEFERRED | gpu_commit=0");
}

// During a drag without media the welcome picture follows the window without a layout.
void FollowDragWithoutLayout(PlayerHostWindow& host) {
    if (IsIconic(host.MainWindow) || !host.VideoSurface || !IsWindow(host.VideoSurface)) return;
    RECT client{};
    GetClientRect(host.MainWindow, &client);
    const int w = std::max(Width(client), 1);
    const int h = std::max(Height(client), 1);
    MoveWindow(host.VideoSurface, 0, 0, w, h, TRUE);
    if (host.WelcomeOverlay && IsWindow(host.WelcomeOverlay)) {
        MoveWindow(host.WelcomeOverlay, 0, 0, w, h, TRUE);
        if (host.IsWelcomeOverlayShowing()) {
            RenderWelcomeLayered(host.WelcomeOverlay);
            PlaceBehind(host.VideoSurface, host.WelcomeOverlay);
        }
    }
    if (host.SettingsBackdrop && IsWindow(host.SettingsBackdrop) &&
        GetPropW(host.SettingsBackdrop, kPropSettingsStaticBackdrop)) {
        MoveWindow(host.SettingsBackdrop, 0, 0, w, h, FALSE);
        RedrawWindow(host.SettingsBackdrop, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    }
}

void OnSize(PlayerHostWindow& host, WPARAM kind) {
    if (kind == SIZE_MINIMIZED) {
        host.Minimized = true;
        ArmResizeCommit(host, kMinimizedCommitMs);
        return;
    }
    // A restore from the taskbar may come before the minimised window's commit ran.
    const bool fromMinimized = std::exchange(host.Minimized, false);
    if (host.InSizeMoveLoop || host.ResizeCommitPending || host.ResizeCommitRunning) {
        if (!HasMedia(host)) {
            FollowDragWithoutLayout(host);
        } else if (fromMinimized) {
            host.RequestViewModeApply(host.Engine.CurrentMediaPath(), false);
        }
        return;
    }
    host.ResetTemporaryAspectFill();
    const bool media = HasMedia(host);
    if (kind == SIZE_MAXIMIZED) {
        host.Maximized = true;
        host.Placement.SetMaximized(true);
        if (media) host.RequestViewModeApply(host.Engine.CurrentMediaPath(), false);
    } else if (kind == SIZE_RESTORED && !host.Fullscreen) {
        const bool fromMaximized = host.Maximized;
        host.Maximized = false;
        host.Placement.SetMaximized(false);
        if ((fromMaximized || fromMinimized) && media) host.RequestViewModeApply(host.Engine.CurrentMediaPath(), false);
    }
    host.LayoutChildren();
}

void OnEnterSizeMove(PlayerHostWindow& host) {
    if (host.Fullscreen) return;
    KillTimer(host.MainWindow, TIMER_RESIZE_COMMIT);
    host.InSizeMoveLoop = true;
    host.ResizeCommitPending = false;
    HoldOffVideoResize(host.Engine, *host.Environment.Engine.Time, true);
    host.MoveWatchdog.SetModalLoop(true);
    host.StartRectValid = GetWindowRect(host.MainWindow, &host.StartRect) != FALSE;
    // "dcomp" instead of "layered" comes with the chrome's DirectComposition state.
    LogIfOn(host, L"UI_RESIZE_BEGIN | video_resize=deferred | compositor_kept=layered | monitor=" +
                      Decimal(MonitorFromWindow(host.MainWindow, MONITOR_DEFAULTTONEAREST)) + L" | dpi=" +
                      std::to_wstring(GetDpiForWindow(host.MainWindow)) + L" | output_epoch=" +
                      std::to_wstring(host.Engine.CustomOutputEpoch()));
}

// The loop is over; the commit follows 100 ms later. A commit that cannot be armed releases
// the hold at once and names the failure with `failureLine`.
void EndLoopAndArmCommit(PlayerHostWindow& host, const wchar_t* failureLine) {
    host.StartRectValid = false;
    host.InSizeMoveLoop = false;
    if (ArmResizeCommit(host, kLoopEndCommitMs)) return;
    HoldOffVideoResize(host.Engine, *host.Environment.Engine.Time, false);
    LogIfOn(host, failureLine);
}

void OnExitSizeMove(PlayerHostWindow& host) {
    HWND window = host.MainWindow;
    // The modal loop is over for the watchdog now: a stall in the commit is no loop stall.
    host.MoveWatchdog.SetModalLoop(false);
    if (host.Fullscreen || host.Maximized || IsIconic(window)) {
        EndLoopAndArmCommit(host, L"UI_RESIZE_MAXIMIZED_COMMIT_TIMER_FAILED");
        LogIfOn(host, L"UI_RESIZE_END | video_resize=deferred | branch=maximized");
        return;
    }
    if (RECT current{}; GetWindowRect(window, &current)) {
        const bool sizeChanged = host.StartRectValid &&
                                 (Width(current) != Width(host.StartRect) || Height(current) != Height(host.StartRect));
        // The user's size is the fit's capacity; a move takes it along.
        if (sizeChanged) {
            host.CapacityRect = current;
            host.CapacityRectCaptured = true;
        } else if (host.StartRectValid && host.CapacityRectCaptured) {
            OffsetRect(&host.CapacityRect, current.left - host.StartRect.left, current.top - host.StartRect.top);
        }
        if (host.WindowRectValid && !sizeChanged) {
            if (host.StartRectValid) {
                OffsetRect(&host.WindowRect, current.left - host.StartRect.left, current.top - host.StartRect.top);
                host.WindowRect = FitRectToWorkArea(host.WindowRect, *host.Environment.Monitors);
            }
        } else {
            host.WindowRect = current;
            host.WindowRectValid = true;
            if (sizeChanged && HasMedia(host)) host.RequestViewModeApply(host.Engine.CurrentMediaPath(), false);
        }
    }
    EndLoopAndArmCommit(host, L"UI_RESIZE_COMMIT_TIMER_FAILED");
    // The compositor switch after the first frame is decided here, with the chrome's
    // composition state.
    if (host.Diagnostics.IsEnabled()) {
        const VideoOutputStatus output = host.Engine.VideoOutput().Status();
        host.Diagnostics.Log(L"UI_RESIZE_END | video_resize=queued | monitor=" +
                             Decimal(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST)) + L" | dpi=" +
                             std::to_wstring(GetDpiForWindow(window)) + L" | skipped_presents=" +
                             std::to_wstring(output.Timing.SkippedWhileHeld) + L" | backpressure_drops=" +
                             std::to_wstring(output.Timing.StillDrawing));
    }
    RECT saved = host.WindowRect;
    if (host.WindowRectValid || GetWindowRect(window, &saved)) {
        if (Width(saved) > 0 && Height(saved) > 0) {
            host.Settings.WindowX = saved.left;
            host.Settings.WindowY = saved.top;
            host.Settings.WindowWidth = std::max(Width(saved), 400);
            host.Settings.WindowHeight = std::max(Height(saved), 300);
            host.SettingsSavePendingAfterResize = true;
        }
    }
}

// The custom non-client area; false leaves the message to DefWindowProcW.
bool HandleNonClient(HWND window, PlayerHostWindow* host, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (!host || !host->CustomTitlebarActive) return false;
    switch (message) {
        case WM_NCCALCSIZE:
            if (host->Fullscreen && (GetWindowLongPtrW(window, GWL_STYLE) & (WS_BORDER | WS_DLGFRAME)) == 0) {
                return false;
            }
            result = CalcSize(window, wParam, lParam);
            return true;
        case WM_NCHITTEST:
            if (host->Fullscreen) return false;
            result = HitTest(window, lParam);
            return true;
        case WM_NCPAINT:
            result = 0;
            return true;
        case WM_NCACTIVATE:
            result = TRUE;
            return true;
        default:
            return false;
    }
}

}  // namespace

bool HandleFrameMessage(HWND window, PlayerHostWindow* host, UINT message, WPARAM wParam, LPARAM lParam,
                        LRESULT& result) {
    result = 0;
    switch (message) {
        case WM_NCCALCSIZE:
        case WM_NCHITTEST:
        case WM_NCPAINT:
        case WM_NCACTIVATE:
            return HandleNonClient(window, host, message, wParam, lParam, result);
        case WM_ERASEBKGND:
            result = 1;
            return true;
        case WM_PAINT:
            Paint(window, host);
            return true;
        case WM_SETCURSOR:
            if (!host || !host->Fullscreen || LOWORD(lParam) != HTCLIENT) return false;
            SetCursor(host->CursorShown ? LoadCursorW(nullptr, IDC_ARROW) : nullptr);
            result = TRUE;
            return true;
        case WM_GETMINMAXINFO:
            result = MinMaxInfo(window, host, lParam);
            return true;
        case WM_SIZING:
            if (!host || !host->Settings.Modern || HasMedia(*host) || host->Fullscreen || host->Maximized) return false;
            result = SizeSixteenByNine(window, wParam, lParam);
            return true;
        case WM_DPICHANGED:
            if (!host) return false;
            OnDpiChanged(*host, lParam);
            return true;
        default:
            break;
    }
    if (!host) {
        return message == WM_MOVE || message == WM_SIZE || message == WM_DISPLAYCHANGE || message == WM_ENTERSIZEMOVE ||
               message == WM_EXITSIZEMOVE;
    }
    switch (message) {
        case WM_MOVE:
            if (!host->InSizeMoveLoop && !host->Fullscreen && !host->FullscreenTransition.Active && !IsIconic(window) &&
                host->EngineReady && HasMedia(*host)) {
                ArmResizeCommit(*host, kMoveCommitMs);
            }
            return true;
        case WM_DISPLAYCHANGE:
            if (host->EngineReady && HasMedia(*host) && !host->InSizeMoveLoop && !host->Fullscreen) {
                ArmResizeCommit(*host, kDisplayCommitMs);
            } else if (!HasMedia(*host) && host->VideoSurface && IsWindow(host->VideoSurface)) {
                InvalidateRect(host->VideoSurface, nullptr, FALSE);
            }
            return true;
        case WM_SIZE:
            OnSize(*host, wParam);
            return true;
        case WM_ENTERSIZEMOVE:
            OnEnterSizeMove(*host);
            return true;
        case WM_EXITSIZEMOVE:
            OnExitSizeMove(*host);
            return true;
        default:
            return false;
    }
}

void OnResizeCommitTimer(PlayerHostWindow& host) {
    KillTimer(host.MainWindow, TIMER_RESIZE_COMMIT);
    if (host.InSizeMoveLoop) {
        host.ResizeCommitPending = true;
        LogIfOn(host, L"UI_RESIZE_TIMER_MODAL_SKIP | pending=1 | gpu_commit=0");
        return;
    }
    host.ResizeCommitPending = false;
    if (!host.Fullscreen && !IsIconic(host.MainWindow)) {
        host.ResetTemporaryAspectFill();
        host.Maximized = IsZoomed(host.MainWindow) != FALSE;
        host.Placement.SetMaximized(host.Maximized);
        host.ResizeCommitRunning = true;
        host.LayoutChildren();
        host.ApplyWindowAspectEnvelope();
        host.ResizeCommitRunning = false;
        if (host.SettingsSavePendingAfterResize) {
            host.SettingsSavePendingAfterResize = false;
            host.Settings.Save();
        }
        LogIfOn(host, L"UI_RESIZE_COMMITTED | modal_loop_exited=1 | compositor_kept=layered");
    }
    if (!host.ResizeCommitPending) {
        ++host.ResizeCommitCount;
        HoldOffVideoResize(host.Engine, *host.Environment.Engine.Time, false);
        host.MoveWatchdog.SetModalLoop(false);
    }
}

void PlayerHostWindow::RequestViewModeApply(const std::wstring& path, bool deferred) {
    AspectEnvelopeArmed = !path.empty();
    PendingAspectMediaPath = path;
    KeepWindowFit = deferred;
    if (deferred) return;
    if (!InSizeMoveLoop && !ResizeCommitPending && !ResizeCommitRunning) {
        TemporaryFillResetDeferred = false;
        ApplyPendingViewMode();
    } else {
        TemporaryFillResetDeferred = true;
    }
}

void PlayerHostWindow::ApplyPendingViewMode() { MatteTolerated = false; }

void HoldOffVideoResize(VlcBackend& engine, const Clock& clock, bool hold) {
    engine.VideoOutput().SetPresentHold(hold, hold ? 0 : clock.Now() + kPresentGraceMs);
}
