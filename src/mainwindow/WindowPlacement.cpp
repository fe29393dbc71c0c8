/*
 * Remembers where the main window stood before fullscreen and brings it back to a place that is
 * still visible. CaptureWindowRect must come first, since the other steps act on the window it
 * stores. EnterFullscreen then records the rectangles and switches the mode, ApplyRect moves the
 * window while that mode holds, and the exit calls pick a usable rectangle, move the window and
 * switch the mode back. The rectangle helpers underneath ask a DisplayMonitors object for the
 * monitors, compute in 64 bits and saturate the result to 32.
 */
#include "mainwindow/WindowPlacement.h"

#include <algorithm>
#include <climits>

namespace {

// Every caller keeps at least this much of the window on some monitor.
constexpr int kMinimumVisible = 64;
// No WM_WINDOWPOSCHANGING is sent, so the window procedure cannot alter the rectangle on the way.
// Old pixels are dropped and nothing is repainted, which leaves the redraw to the caller.
constexpr UINT kPlaceFlags = SWP_NOSENDCHANGING | SWP_NOOWNERZORDER | SWP_NOCOPYBITS | SWP_NOREDRAW;

// Extents in 64 bits: a rectangle may span the whole 32-bit range.
std::int64_t WidthOf(const RECT& rect) { return std::int64_t{rect.right} - rect.left; }
std::int64_t HeightOf(const RECT& rect) { return std::int64_t{rect.bottom} - rect.top; }

// A zeroed RECT fails this test, so it doubles as the mark for "no rectangle".
bool IsValidRect(const RECT& rect) { return rect.right > rect.left && rect.bottom > rect.top; }

// A rectangle from -1 to 2147483647 is 2147483648 wide, which becomes 2147483647 here instead of
// wrapping to a negative number.
LONG Saturate(std::int64_t value) { return static_cast<LONG>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX)); }

bool MoveWindowTo(HWND window, const RECT& rect) {
    return SetWindowPos(window, nullptr, rect.left, rect.top, Saturate(WidthOf(rect)), Saturate(HeightOf(rect)),
                        kPlaceFlags) != FALSE;
}

class RealMonitors final : public DisplayMonitors {
public:
    void Enumerate(MONITORENUMPROC visit, LPARAM data) const override {
        EnumDisplayMonitors(nullptr, nullptr, visit, data);
    }
    bool Describe(HMONITOR monitor, MONITORINFO& info) const override {
        // GetMonitorInfoW rejects a structure whose cbSize is not set; doing it here lets callers
        // pass a zeroed one.
        info.cbSize = sizeof(info);
        return GetMonitorInfoW(monitor, &info) != FALSE;
    }
    HMONITOR NearestToRect(const RECT& rect) const override { return MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST); }
    HMONITOR NearestToPoint(POINT point) const override { return MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST); }
    HMONITOR NearestToWindow(HWND window) const override { return MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST); }
};

// Lives on ClampRectToMonitors' stack and travels through the LPARAM; this works because the
// enumeration finishes before that function returns.
struct VisibilitySearch {
    const DisplayMonitors* Monitors;
    RECT Rect;
    std::int64_t NeededWidth;
    std::int64_t NeededHeight;
    bool Found = false;
};

BOOL CALLBACK MonitorEnumProc(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
    auto& search = *reinterpret_cast<VisibilitySearch*>(data);
    MONITORINFO info{};
    // An unreadable monitor is skipped and the search goes on with the next one.
    if (!search.Monitors->Describe(monitor, info)) return TRUE;
    const RECT& work = info.rcWork;
    // Negative when the two do not overlap, which can never reach the needed size of at least 1. A
    // window from x 1900 to 2700 on a work area ending at 1920 shows 20 pixels, too few for 64.
    // Both directions must pass on the same monitor; parts on two monitors are not added up.
    const std::int64_t visibleWidth =
        std::int64_t{std::min(search.Rect.right, work.right)} - std::max(search.Rect.left, work.left);
    const std::int64_t visibleHeight =
        std::int64_t{std::min(search.Rect.bottom, work.bottom)} - std::max(search.Rect.top, work.top);
    if (visibleWidth >= search.NeededWidth && visibleHeight >= search.NeededHeight) {
        search.Found = true;
        return FALSE;
    }
    return TRUE;
}

// One axis of the move into the work area: the far edge wins when the start lies past it.
std::int64_t PlaceInto(LONG start, LONG workStart, LONG workEnd, std::int64_t extent) {
    // In a work area 0 to 1920 an extent of 800 gives 1120: start 1500 moves to 1120, start -50 to
    // 0, and 300 stays. An extent larger than the area is pinned to the area's start.
    const std::int64_t high = std::max<std::int64_t>(workStart, workEnd - extent);
    return start > high ? high : std::max<std::int64_t>(start, workStart);
}

// The last choice is returned unchecked, so the result may still be empty. It refers to one of the
// arguments, which must outlive its use.
const RECT& FirstValid(const RECT& first, const RECT& second, const RECT& last) {
    return IsValidRect(first) ? first : IsValidRect(second) ? second : last;
}

}  // namespace

const DisplayMonitors& SystemMonitors() {
    static const RealMonitors monitors;
    return monitors;
}

RECT FitRectToWorkArea(const RECT& rect, const DisplayMonitors& monitors) {
    if (!IsValidRect(rect)) return rect;
    HMONITOR monitor = monitors.NearestToRect(rect);
    MONITORINFO info{};
    if (!monitor || !monitors.Describe(monitor, info)) return rect;
    const RECT& work = info.rcWork;
    // The size is cut to the work area before the position is chosen, so the whole rectangle then
    // fits: 3000 wide on a 1920 area becomes 1920 at the area's left edge.
    const std::int64_t width =
        std::min(std::max<std::int64_t>(WidthOf(work), 1), std::max<std::int64_t>(WidthOf(rect), 1));
    const std::int64_t height =
        std::min(std::max<std::int64_t>(HeightOf(work), 1), std::max<std::int64_t>(HeightOf(rect), 1));
    const std::int64_t x = PlaceInto(rect.left, work.left, work.right, width);
    const std::int64_t y = PlaceInto(rect.top, work.top, work.bottom, height);
    return {Saturate(x), Saturate(y), Saturate(x + width), Saturate(y + height)};
}

RECT ClampRectToMonitors(const RECT& rect, int minimumVisible, const DisplayMonitors& monitors) {
    if (!IsValidRect(rect)) return rect;
    const std::int64_t m = std::max(minimumVisible, 1);
    // A side shorter than the minimum must be visible in full: a window 40 pixels wide needs all
    // 40, not 64.
    VisibilitySearch search{&monitors, rect, std::min<std::int64_t>(std::max<std::int64_t>(WidthOf(rect), 1), m),
                            std::min<std::int64_t>(std::max<std::int64_t>(HeightOf(rect), 1), m)};
    monitors.Enumerate(MonitorEnumProc, reinterpret_cast<LPARAM>(&search));
    return search.Found ? rect : FitRectToWorkArea(rect, monitors);
}

RECT MonitorRectForWindow(HWND window, bool workArea, const DisplayMonitors& monitors) {
    HMONITOR monitor = nullptr;
    RECT rect{};
    // A minimised window's rectangle is parked off screen, so its centre would name the wrong
    // monitor; MonitorFromWindow is asked for it instead.
    if (window && !IsIconic(window) && GetWindowRect(window, &rect) && IsValidRect(rect)) {
        const POINT centre{static_cast<LONG>(rect.left + WidthOf(rect) / 2),
                           static_cast<LONG>(rect.top + HeightOf(rect) / 2)};
        monitor = monitors.NearestToPoint(centre);
    }
    if (!monitor) monitor = monitors.NearestToWindow(window);
    MONITORINFO info{};
    if (!monitor || !monitors.Describe(monitor, info)) return {};
    return workArea ? info.rcWork : info.rcMonitor;
}

bool WindowPlacement::CaptureWindowRect(HWND window) {
    // Stored before the check, so a failed capture still replaces the window but leaves the
    // rectangles as they were.
    Saved.Window = window;
    RECT rect{};
    if (!window || !GetWindowRect(window, &rect)) return false;
    Saved.NormalRect = rect;
    Saved.LastRect = rect;
    Saved.RestoreRect = rect;
    return true;
}

bool WindowPlacement::EnterFullscreen(RECT& target) {
    RECT rect{};
    if (!Saved.Window || Saved.Mode == PlacementMode::Fullscreen || !GetWindowRect(Saved.Window, &rect)) return false;
    Saved.WasMaximized = Saved.Mode == PlacementMode::Maximized;
    Saved.LastRect = rect;
    // A maximised rectangle must not replace the normal one, or the windowed size would be lost.
    if (!Saved.WasMaximized) Saved.NormalRect = rect;
    Saved.RestoreRect = IsValidRect(Saved.NormalRect) ? Saved.NormalRect : rect;
    Saved.Monitor = Monitors->NearestToRect(rect);
    // GetDpiForWindow returns 0 for an invalid window; the lower bound keeps the record at 96 or
    // more.
    Saved.Dpi = std::max(96u, GetDpiForWindow(Saved.Window));
    target = MonitorRectForWindow(Saved.Window, false, *Monitors);
    if (!IsValidRect(target)) return false;
    // Set last, so an unreadable monitor leaves the mode unchanged. The window has not moved yet:
    // the caller passes the target to ApplyRect, which refuses any other mode.
    Saved.Mode = PlacementMode::Fullscreen;
    return true;
}

bool WindowPlacement::ApplyRect(const RECT& rect) {
    return Saved.Mode == PlacementMode::Fullscreen && IsValidRect(rect) && MoveWindowTo(Saved.Window, rect);
}

bool WindowPlacement::ExitFullscreen() { return ExitFullscreenTo(GetTargetRect()); }

bool WindowPlacement::ExitFullscreenTo(const RECT& target) {
    if (!Saved.Window || Saved.Mode != PlacementMode::Fullscreen) return false;
    const auto workArea = [this] { return MonitorRectForWindow(Saved.Window, true, *Monitors); };
    // After a maximised entry the target is ignored in favour of the current work area. The
    // fallbacks are tested again because clamping returns an empty rectangle unchanged.
    RECT placed = Saved.WasMaximized ? workArea() : ClampOnScreen(target);
    if (!IsValidRect(placed)) placed = Saved.WasMaximized ? workArea() : ClampOnScreen(Saved.RestoreRect);
    if (!IsValidRect(placed)) placed = Saved.LastRect;
    // If the move fails the mode stays Fullscreen, so the exit can be tried again.
    if (!IsValidRect(placed) || !MoveWindowTo(Saved.Window, placed)) return false;
    Saved.Mode = Saved.WasMaximized ? PlacementMode::Maximized : PlacementMode::Windowed;
    if (!Saved.WasMaximized) Saved.NormalRect = placed;
    return true;
}

RECT WindowPlacement::GetTargetRect() const {
    if (!Saved.Window) return Saved.LastRect;
    if (Saved.WasMaximized) return MonitorRectForWindow(Saved.Window, true, *Monitors);
    return ClampOnScreen(FirstValid(Saved.RestoreRect, Saved.NormalRect, Saved.LastRect));
}

void WindowPlacement::SetMaximized(bool maximized) {
    // In fullscreen the earlier state is held by WasMaximized, and changing the mode here would
    // make the exit calls refuse.
    if (!Saved.Window || Saved.Mode == PlacementMode::Fullscreen) return;
    if (maximized) {
        Saved.Mode = PlacementMode::Maximized;
    } else if (Saved.Mode == PlacementMode::Maximized) {
        Saved.Mode = PlacementMode::Windowed;
    }
}

void WindowPlacement::StoreClampedRect(const RECT& rect) {
    // An empty rectangle is ignored; the last and restore rectangles are not touched.
    if (IsValidRect(rect)) Saved.NormalRect = ClampOnScreen(rect);
}

RECT WindowPlacement::ClampOnScreen(const RECT& rect) const {
    return ClampRectToMonitors(rect, kMinimumVisible, *Monitors);
}
