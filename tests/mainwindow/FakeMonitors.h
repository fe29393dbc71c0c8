// Monitors handed to the placement helpers as a list: Wine shows one monitor only.
#pragma once

#include "mainwindow/WindowPlacement.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <vector>

// Answers the placement helpers' monitor queries from a list the test fills, so a layout can
// change between calls. Each query walks the list in order and casts an Id to the handle it
// reports or compares. A window becomes its rectangle, a rectangle is matched by overlap, and
// without any overlap the distance search decides, which also serves points. An empty list gives a
// null handle.
struct FakeMonitor {
    std::uintptr_t Id;
    RECT Monitor;
    RECT Work;
};

// Monitors as a list; a removed one no longer describes itself. Nearest follows the
// system: the largest overlap, else the shortest distance.
class FakeMonitors final : public DisplayMonitors {
public:
    std::vector<FakeMonitor> List;
    bool DescribeFails = false;

    void Enumerate(MONITORENUMPROC visit, LPARAM data) const override {
        for (const FakeMonitor& m : List) {
            RECT area = m.Monitor;
            if (!visit(Handle(m), nullptr, &area, data)) return;
        }
    }
    bool Describe(HMONITOR monitor, MONITORINFO& info) const override {
        if (DescribeFails) return false;
        for (const FakeMonitor& m : List) {
            if (Handle(m) != monitor) continue;
            info.rcMonitor = m.Monitor;
            info.rcWork = m.Work;
            return true;
        }
        return false;
    }
    HMONITOR NearestToRect(const RECT& rect) const override {
        const FakeMonitor* best = nullptr;
        std::int64_t bestOverlap = 0;
        for (const FakeMonitor& m : List) {
            // Widening before the subtraction keeps far-apart LONG edges from overflowing. A side
            // is negative where the rectangles are apart, and two negative sides would multiply to
            // a positive area, so both signs are tested.
            const std::int64_t w =
                std::int64_t{std::min(rect.right, m.Monitor.right)} - std::max(rect.left, m.Monitor.left);
            const std::int64_t h =
                std::int64_t{std::min(rect.bottom, m.Monitor.bottom)} - std::max(rect.top, m.Monitor.top);
            if (w > 0 && h > 0 && w * h > bestOverlap) {
                bestOverlap = w * h;
                best = &m;
            }
        }
        if (best) return Handle(*best);
        return Closest(rect);
    }
    HMONITOR NearestToPoint(POINT point) const override { return Closest({point.x, point.y, point.x, point.y}); }
    HMONITOR NearestToWindow(HWND window) const override {
        RECT rect{};
        return GetWindowRect(window, &rect) ? NearestToRect(rect) : (List.empty() ? nullptr : Handle(List.front()));
    }

private:
    static HMONITOR Handle(const FakeMonitor& m) { return reinterpret_cast<HMONITOR>(m.Id); }
    // Monitor ends are exclusive: against 0 to 1920, a point at 1919 gives 0 and one at 1920 gives
    // 1.
    static std::int64_t Gap(LONG start, LONG end, LONG areaStart, LONG areaEnd) {
        if (end < areaStart) return std::int64_t{areaStart} - end;
        if (start >= areaEnd) return std::int64_t{start} - areaEnd + 1;
        return 0;
    }
    HMONITOR Closest(const RECT& rect) const {
        const FakeMonitor* best = nullptr;
        double bestDistance = 0;
        for (const FakeMonitor& m : List) {
            const double dx = static_cast<double>(Gap(rect.left, rect.right, m.Monitor.left, m.Monitor.right));
            const double dy = static_cast<double>(Gap(rect.top, rect.bottom, m.Monitor.top, m.Monitor.bottom));
            const double distance = dx * dx + dy * dy;
            // The first entry is taken whatever its distance; a tie keeps the earlier one.
            if (!best || distance < bestDistance) {
                bestDistance = distance;
                best = &m;
            }
        }
        return best ? Handle(*best) : nullptr;
    }
};
