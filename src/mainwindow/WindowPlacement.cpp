#include "mainwindow/WindowPlacement.h"

#include <algorithm>

namespace {

bool IsValidRect(const RECT& rect) { return rect.right > rect.left && rect.bottom > rect.top; }

struct VisibilitySearch {
    RECT Rect;
    int NeededWidth;
    int NeededHeight;
    bool Found = false;
};

BOOL CALLBACK MonitorEnumProc(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
    auto& search = *reinterpret_cast<VisibilitySearch*>(data);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (!GetMonitorInfoW(monitor, &info)) return TRUE;
    RECT visible{};
    if (IntersectRect(&visible, &search.Rect, &info.rcWork) && visible.right - visible.left >= search.NeededWidth &&
        visible.bottom - visible.top >= search.NeededHeight) {
        search.Found = true;
        return FALSE;
    }
    return TRUE;
}

// One axis of the move into the work area: the far edge wins when the start lies past it.
int PlaceInto(LONG start, LONG workStart, LONG workEnd, int extent) {
    const LONG high = std::max<LONG>(workStart, workEnd - extent);
    return start > high ? high : std::max(start, workStart);
}

}  // namespace

RECT FitRectToWorkArea(const RECT& rect) {
    if (!IsValidRect(rect)) return rect;
    HMONITOR monitor = MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (!monitor || !GetMonitorInfoW(monitor, &info)) return rect;
    const RECT& work = info.rcWork;
    const int width = std::min(std::max<int>(work.right - work.left, 1), std::max<int>(rect.right - rect.left, 1));
    const int height = std::min(std::max<int>(work.bottom - work.top, 1), std::max<int>(rect.bottom - rect.top, 1));
    const int x = PlaceInto(rect.left, work.left, work.right, width);
    const int y = PlaceInto(rect.top, work.top, work.bottom, height);
    return {x, y, x + width, y + height};
}

RECT ClampRectToMonitors(const RECT& rect, int minimumVisible) {
    if (!IsValidRect(rect)) return rect;
    const int m = std::max(minimumVisible, 1);
    VisibilitySearch search{rect, std::min<int>(std::max<int>(rect.right - rect.left, 1), m),
                            std::min<int>(std::max<int>(rect.bottom - rect.top, 1), m)};
    EnumDisplayMonitors(nullptr, nullptr, MonitorEnumProc, reinterpret_cast<LPARAM>(&search));
    return search.Found ? rect : FitRectToWorkArea(rect);
}
