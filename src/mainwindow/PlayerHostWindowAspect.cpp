// The window aspect fit: a request armed for one media path is decided on the next
// chance (the poll, the resize commit, a fullscreen exit, a command) by keeping the window,
// or reshaping it so the video area takes the video's display aspect without cropping
// and without growing beyond the size the user gave the window.
#include "mainwindow/PlayerHostWindow.h"

#include "mainwindow/WindowAspectFit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Upper bound on the fit loop. If the chrome height never settles, the loop ends anyway and the
// fit of the last pass is used.
constexpr int kFitPasses = 12;

std::wstring Decimal(double value) {
    wchar_t text[64];
    std::swprintf(text, 64, L"%f", value);
    return text;
}
std::wstring SizeText(std::int64_t width, std::int64_t height) {
    return std::to_wstring(width) + L"x" + std::to_wstring(height);
}
const wchar_t* Flag(bool value) { return value ? L"1" : L"0"; }

}  // namespace

// Does nothing unless a reset was deferred. Dropping MatteTolerated makes the next tolerance check
// start without the earlier acceptance of a matte.
void PlayerHostWindow::ResetTemporaryAspectFill() {
    if (!Aspect.TemporaryFillResetDeferred) return;
    Aspect.TemporaryFillResetDeferred = false;
    Aspect.MatteTolerated = false;
    LogLine(L"WINDOW_ASPECT_TEMPORARY_FILL_RESET | stage=post_modal");
}

// Takes the size as arguments instead of reading the window, because the fit loop asks for the
// chrome of candidate sizes the window does not have yet.
std::int32_t PlayerHostWindow::ComputeChromeHeight(std::int32_t width, std::int32_t height) const {
    if (Settings.Modern || Frame.Fullscreen) return 0;  // the bars float over the video; no DPI read
    return ChromeHeightFor(GetDpiForWindow(MainWindow), width, height, Settings.UiScalePercent, false, false,
                           View.TitlebarActive);
}

// True while a request for the current media is waiting and also after it was decided, since
// DisarmAspectRequest copies the pending path to AppliedMediaPath. It turns false once another
// path plays, unless a request is armed for that one.
bool PlayerHostWindow::AspectFitInForce() const {
    if (!View.TitlebarActive || Settings.VideoViewMode != VideoScaling::Fit || GalleryShown()) return false;
    const std::wstring path = Engine.CurrentMediaPath();
    return !path.empty() && ((Aspect.Armed && Aspect.PendingMediaPath == path) || Aspect.AppliedMediaPath == path);
}

// Closes a request once its outcome is known, whether the window was kept or reshaped.
// PendingMediaPath keeps its value; the cleared Armed flag is what stops another attempt.
void PlayerHostWindow::DisarmAspectRequest(double aspect) {
    Engine.SetViewMode(0);
    Aspect.Armed = false;
    Aspect.AppliedMediaPath = Aspect.PendingMediaPath;
    Aspect.Applied = aspect;
}

// Each return that skips DisarmAspectRequest leaves the request armed, so a later chance tries
// again. That covers passing states such as a size drag, a minimized window or an open settings
// panel.
void PlayerHostWindow::ApplyWindowAspectEnvelope() {
    if (!Aspect.Armed || !MainWindow || !IsWindow(MainWindow) || Frame.InSizeMoveLoop || Frame.ProgrammaticResize ||
        Frame.Fullscreen || GalleryShown() || SettingsPanelVisible() || IsIconic(MainWindow) || !View.TitlebarActive ||
        Settings.VideoViewMode != VideoScaling::Fit || Aspect.PendingMediaPath.empty() ||
        Aspect.PendingMediaPath != Engine.CurrentMediaPath()) {
        return;
    }
    const MediaStreamInfo info = Engine.CollectMediaInfo();
    UpdateDisplayAspect(Engine, info);
    const double aspect = ComputeDisplayAspect(info.Width, info.Height, info.SampleAspectNum, info.SampleAspectDen);
    // Written as a negated comparison so that NaN is rejected along with zero and negative values.
    if (!(aspect > 0.0)) return;
    RECT window{};
    if (!GetWindowRect(MainWindow, &window)) return;
    // Captured once, so later fits start from this rectangle and not from the previous fit. With
    // no chrome, a 1600x900 window fitted to 4:3 becomes 1200x900; a following 16:9 video can
    // return to 1600x900, where fitting inside 1200x900 would give 1200x675.
    if (!Frame.CapacityRectCaptured) {
        Frame.CapacityRect = window;
        Frame.CapacityRectCaptured = true;
    }
    RECT surface{};
    if (!VideoSurface || !GetClientRect(VideoSurface, &surface)) return;
    const std::int32_t vw = std::max<LONG>(1, surface.right - surface.left);
    const std::int32_t vh = std::max<LONG>(1, surface.bottom - surface.top);

    // A maximized window is not resized, but the request still counts as applied for this path.
    if (IsZoomed(MainWindow)) {
        Aspect.MatteTolerated = false;
        DisarmAspectRequest(aspect);
        LogLine(L"WINDOW_ASPECT_ENVELOPE | action=MAXIMIZED_FIT_PRESERVE_PIXELS | crop=0");
        return;
    }
    if (Aspect.KeepWindowFit) {
        const AspectTolerance tolerance = EvaluateAspectTolerance(aspect, vw, vh, Aspect.MatteTolerated);
        if (tolerance.Keep) {
            // Sticky: once a visible matte was accepted, later checks are told so, even if one in
            // between finds a fraction of zero.
            Aspect.MatteTolerated = Aspect.MatteTolerated || tolerance.Fraction > 0.0;
            DisarmAspectRequest(aspect);
            LogLine(L"WINDOW_ASPECT_TOLERANCE | action=KEEP_WINDOW_FIT | matte_fraction=" +
                    Decimal(tolerance.Fraction) + L" | threshold=" + Decimal(tolerance.Threshold) +
                    L" | crop=0 | policy=PRESERVE_PICTURE");
            return;
        }
    }

    Aspect.MatteTolerated = false;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    // The monitor is looked up from the capacity rectangle, not the current window, so the work
    // area belongs to the rectangle being fitted.
    HMONITOR nearest = Environment.Monitors->NearestToRect(Frame.CapacityRect);
    if (!nearest || !Environment.Monitors->Describe(nearest, monitor)) return;
    const RECT& work = monitor.rcWork;
    // GetDpiForWindow returns 0 for an invalid window; the floor of 96 keeps the sizes derived
    // from it usable.
    const std::uint32_t dpi = std::max(96u, GetDpiForWindow(MainWindow));
    const std::int32_t reserve = AspectFitReserve(dpi, work.bottom - work.top);
    std::int32_t chrome = ComputeChromeHeight(window.right - window.left, window.bottom - window.top);
    const AspectMinimumSize minimum = AspectFitMinimumSize(dpi);
    AspectFitWindowResult fit;
    // The chrome shrinks with the window: fit again until its height settles.
    for (int pass = 0; pass < kFitPasses; ++pass) {
        fit = ComputeAspectFitWindow(Frame.CapacityRect, work, aspect, chrome, minimum.Width, minimum.Height, reserve);
        if (!fit.Valid) return;
        const std::int32_t next =
            std::max(0, ComputeChromeHeight(fit.Rect.right - fit.Rect.left, fit.Rect.bottom - fit.Rect.top));
        // One pixel of difference counts as settled. For example, chrome 80 gives a fit whose
        // chrome is 72; the next pass fits with 72, gets 72 again and stops.
        if (std::abs(next - chrome) <= 1) break;
        chrome = next;
    }
    // A fit below the minimum leaves the window as it stands and closes the request, so it is not
    // computed again at each chance.
    if (!fit.MeetsMinimum) {
        DisarmAspectRequest(aspect);
        LogLine(L"WINDOW_ASPECT_ENVELOPE | action=KEEP_CAPACITY_FIT_PRESERVE_PIXELS | crop=0");
        return;
    }
    const bool moves = !EqualRect(&fit.Rect, &window);
    if (moves) {
        // The WM_SIZE that SetWindowPos sends at once must not enter the fit again.
        Frame.ProgrammaticResize = true;
        const BOOL placed = SetWindowPos(MainWindow, nullptr, fit.Rect.left, fit.Rect.top,
                                         fit.Rect.right - fit.Rect.left, fit.Rect.bottom - fit.Rect.top,
                                         SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS | SWP_NOOWNERZORDER);
        Frame.ProgrammaticResize = false;
        // The request stays armed after a failed move. The flag is already cleared by then,
        // otherwise the guard at the top would block the retry.
        if (!placed) return;
        // During a resize commit the children are laid out here, before the video surface is
        // measured below.
        if (Frame.ResizeCommitRunning) LayoutChildren();
    }
    RECT actual{};
    // Windows may grant another size than requested, so the stored placement and the log use the
    // rectangle read back.
    if (!GetWindowRect(MainWindow, &actual)) actual = fit.Rect;
    if (moves) Placement.StoreClampedRect(actual);
    const std::int32_t actualWidth = std::max<LONG>(1, actual.right - actual.left);
    const std::int32_t actualHeight = std::max<LONG>(1, actual.bottom - actual.top);
    const bool clamped =
        actualWidth != fit.Rect.right - fit.Rect.left || actualHeight != fit.Rect.bottom - fit.Rect.top;
    const std::int32_t reserveActual = ComputeChromeHeight(actualWidth, actualHeight);
    RECT child{};
    std::int32_t childWidth = actualWidth;
    std::int32_t childHeight = std::max(1, actualHeight - reserveActual);
    // The measured video surface takes precedence; the window size less the chrome stands in when
    // the surface is empty or unreadable.
    if (GetClientRect(VideoSurface, &child) && !IsRectEmpty(&child)) {
        childWidth = child.right - child.left;
        childHeight = child.bottom - child.top;
    }
    // Judged on the video area really obtained. A mismatch changes only the logged action; the
    // request is closed either way.
    const bool mismatch = IsViewportMismatch(childWidth, childHeight, aspect);
    DisarmAspectRequest(aspect);
    LogLine(std::wstring(L"WINDOW_ASPECT_ENVELOPE | action=") +
            (mismatch ? L"ACTUAL_VIEWPORT_FIT_MATTE" : L"RESHAPE_NO_FIELD") + L" | aspect=" + Decimal(aspect) +
            L" | requested=" + SizeText(fit.Rect.right - fit.Rect.left, fit.Rect.bottom - fit.Rect.top) +
            L" | actual=" + SizeText(actualWidth, actualHeight) + L" | reserve=" + std::to_wstring(reserveActual) +
            L" | video_child=" + SizeText(childWidth, childHeight) + L" | viewport_mismatch=" + Flag(mismatch) +
            L" | windows_clamped=" + Flag(clamped) + L" | min_met=1 | policy=USER_CAPACITY_FIT_PRESERVE_PIXELS");
}
