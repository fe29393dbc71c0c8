// The fullscreen placement record and the on-screen helpers: with lists of monitors
// handed in (Wine shows one), at the edges of the 32-bit range, with no readable
// monitor, and one round trip on Wine's real screen.
#include "FakeMonitors.h"
#include "mainwindow/WindowPlacement.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// 1920 x 1080 with a 40-pixel task bar; a second one to the right, 1280 x 1024.
const FakeMonitor kLeft{1, {0, 0, 1920, 1080}, {0, 0, 1920, 1040}};
// Its work area is the whole monitor. It starts at the x where the left one ends, so there is
// neither gap nor overlap, but it is 56 pixels shorter: below y = 1024 there is no monitor on this
// side.
const FakeMonitor kRight{2, {1920, 0, 3200, 1024}, {1920, 0, 3200, 1024}};

bool Same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Shared edges count as inside, so a rectangle that fills the work area passes. An empty one can
// pass too, which is why a caller that needs a real area checks the size separately.
bool Inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// For failure messages, since RECT has no readable output of its own: left, top, right, bottom.
std::string Text(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// A real top-level window that the record moves.
class PlacedWindow {
public:
    // Takes screen edges and turns them into the position and size that CreateWindowExW wants. The
    // window is not shown, and Handle is null if creation failed, so tests assert it before they
    // rely on the window.
    explicit PlacedWindow(const RECT& rect)
        : Handle(CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, rect.left, rect.top, rect.right - rect.left,
                                 rect.bottom - rect.top, nullptr, nullptr, nullptr, nullptr)) {}
    ~PlacedWindow() {
        if (Handle) DestroyWindow(Handle);
    }
    // The object owns the window; a copy would destroy the same handle a second time.
    PlacedWindow(const PlacedWindow&) = delete;
    PlacedWindow& operator=(const PlacedWindow&) = delete;
    RECT Rect() const {
        RECT rect{};
        GetWindowRect(Handle, &rect);
        return rect;
    }
    const HWND Handle;
};

TEST(WindowPlacement, HelpersWithMonitorLists) {
    FakeMonitors monitors;
    monitors.List = {kLeft, kRight};
    const struct {
        const char* Name;
        RECT Rect;
        bool Fit;  // FitRectToWorkArea, else ClampRectToMonitors(64)
        RECT Expected;
    } cases[] = {
        {"64 visible pixels on the right monitor", {3136, 100, 4136, 700}, false, {3136, 100, 4136, 700}},
        {"40 visible pixels: moved into the right work area", {3160, 100, 4160, 700}, false, {2200, 100, 3200, 700}},
        {"40 visible pixels below the task bar line", {100, 1000, 1100, 1600}, false, {100, 440, 1100, 1040}},
        {"30 x 30 wholly on a monitor", {1890, 1000, 1920, 1030}, false, {1890, 1000, 1920, 1030}},
        {"30 x 30 half under the task bar", {500, 1025, 530, 1055}, false, {500, 1010, 530, 1040}},
        {"between the monitors counts on either", {1800, 100, 2800, 700}, false, {1800, 100, 2800, 700}},
        {"larger than the work area", {-500, -500, 2500, 1500}, true, {0, 0, 1920, 1040}},
        {"empty", {5, 5, 5, 5}, false, {5, 5, 5, 5}},
    };
    for (const auto& c : cases) {
        // The clamp moves a rectangle only when too little of it shows. At x = 3136, 3200 - 3136 =
        // 64 pixels are visible and it stays; at 3160 only 40 are, so its right edge goes to 3200
        // and its left to 2200, with the width of 1000 kept. A side shorter than 64 has to show in
        // full: the 30 x 30 square with 15 rows under the task bar moves up by 15. The fit, by
        // contrast, also shrinks what is too large.
        const RECT got = c.Fit ? FitRectToWorkArea(c.Rect, monitors) : ClampRectToMonitors(c.Rect, 64, monitors);
        EXPECT_TRUE(Same(got, c.Expected)) << c.Name << ": " << Text(got);
    }
}

TEST(WindowPlacement, ExtremeRectanglesLandInsideAWorkArea) {
    FakeMonitors monitors;
    monitors.List = {kLeft, kRight};
    const RECT cases[] = {
        {INT_MIN, INT_MIN, INT_MAX, INT_MAX},
        {INT_MAX - 10, INT_MAX - 10, INT_MAX, INT_MAX},
        {INT_MIN, INT_MIN, INT_MIN + 10, INT_MIN + 10},
        {INT_MIN, 0, INT_MAX, 10},
        {3199, INT_MIN, 3200, INT_MAX},
    };
    // The widest of these spans INT_MAX - INT_MIN, which a 32-bit signed width cannot hold, so the
    // helpers have to do their arithmetic without wrapping.
    for (const RECT& rect : cases) {
        for (const RECT& got : {FitRectToWorkArea(rect, monitors), ClampRectToMonitors(rect, 64, monitors)}) {
            const bool inside = Inside(got, kLeft.Work) || Inside(got, kRight.Work);
            // A rectangle that shows enough of itself stays as it is.
            EXPECT_TRUE(inside || Same(got, rect)) << Text(rect) << " gave " << Text(got);
        }
        // The fit has no "stays as it is" way out, so it is checked again without that
        // alternative.
        const RECT fitted = FitRectToWorkArea(rect, monitors);
        EXPECT_TRUE(Inside(fitted, kLeft.Work) || Inside(fitted, kRight.Work)) << Text(fitted);
        // An empty or inverted rectangle could satisfy Inside, so a positive size is required as
        // well.
        EXPECT_GT(fitted.right, fitted.left);
        EXPECT_GT(fitted.bottom, fitted.top);
    }
}

TEST(WindowPlacement, NoReadableMonitorLeavesTheRectangle) {
    const RECT offScreen{5000, 5000, 6000, 5600};
    FakeMonitors none;
    FakeMonitors failing;
    failing.List = {kLeft};
    failing.DescribeFails = true;
    // An empty list and a listed monitor that cannot be described must lead to the same result:
    // rectangles come back unchanged, and the window's monitor rectangle is all zeros.
    for (const FakeMonitors* monitors : {&none, &failing}) {
        EXPECT_TRUE(Same(ClampRectToMonitors(offScreen, 64, *monitors), offScreen));
        EXPECT_TRUE(Same(FitRectToWorkArea(offScreen, *monitors), offScreen));
        PlacedWindow window({100, 100, 900, 700});
        ASSERT_NE(window.Handle, nullptr);
        EXPECT_TRUE(Same(MonitorRectForWindow(window.Handle, true, *monitors), RECT{}));
        WindowPlacement placement(*monitors);
        // Capturing needs the window only, so it succeeds even without a monitor. The refused
        // entry below must then leave both the record and the window as they were.
        ASSERT_TRUE(placement.CaptureWindowRect(window.Handle));
        RECT target{};
        EXPECT_FALSE(placement.EnterFullscreen(target));  // no monitor rectangle to go to
        EXPECT_EQ(placement.Record().Mode, PlacementMode::Windowed);
        EXPECT_TRUE(Same(window.Rect(), RECT{100, 100, 900, 700}));
    }
}

TEST(WindowPlacement, FullscreenRoundTrips) {
    enum class Step { Enter, EnterAgain, Exit, ExitAgain, RemoveRight, Maximize };
    const struct {
        const char* Name;
        RECT Start;
        std::vector<Step> Steps;
        std::vector<bool> Results;  // one per Enter/Exit step
        RECT Ends;                  // the window rectangle at the end
        PlacementMode Mode;
    } cases[] = {
        {"windowed on the left",
         {100, 100, 1100, 700},
         {Step::Enter, Step::Exit},
         {true, true},
         {100, 100, 1100, 700},
         PlacementMode::Windowed},
        {"double enter",
         {100, 100, 1100, 700},
         {Step::Enter, Step::EnterAgain, Step::Exit},
         {true, false, true},
         {100, 100, 1100, 700},
         PlacementMode::Windowed},
        {"exit without enter",
         {100, 100, 1100, 700},
         {Step::Exit},
         {false},
         {100, 100, 1100, 700},
         PlacementMode::Windowed},
        {"exit twice",
         {100, 100, 1100, 700},
         {Step::Enter, Step::Exit, Step::ExitAgain},
         {true, true, false},
         {100, 100, 1100, 700},
         PlacementMode::Windowed},
        {"monitor removed during fullscreen",
         {2100, 100, 3100, 700},
         {Step::Enter, Step::RemoveRight, Step::Exit},
         {true, true},
         {920, 100, 1920, 700},
         PlacementMode::Windowed},
        {"maximized before fullscreen",
         {2100, 100, 3100, 700},
         {Step::Maximize, Step::Enter, Step::Exit},
         {true, true},
         kRight.Work,
         PlacementMode::Maximized},
    };
    // Each case gets its own monitors, window and record. The capture comes first because it
    // supplies the window and the rectangle that a later exit returns to.
    for (const auto& c : cases) {
        FakeMonitors monitors;
        monitors.List = {kLeft, kRight};
        PlacedWindow window(c.Start);
        ASSERT_NE(window.Handle, nullptr);
        WindowPlacement placement(monitors);
        ASSERT_TRUE(placement.CaptureWindowRect(window.Handle)) << c.Name;
        std::vector<bool> results;
        for (Step step : c.Steps) {
            RECT target{};
            switch (step) {
                case Step::Enter:
                case Step::EnterAgain:
                    results.push_back(placement.EnterFullscreen(target));
                    // The target is used only after a successful entry. A second entry in a row
                    // returns false and must not disturb the saved rectangle, which the exit
                    // afterwards proves.
                    if (results.back()) {
                        // Fullscreen covers the whole monitor, task bar included, and it is the
                        // monitor the window was on: a start at x = 2100 goes to the right one.
                        EXPECT_TRUE(Same(target, c.Start.left >= 1920 ? kRight.Monitor : kLeft.Monitor)) << c.Name;
                        EXPECT_TRUE(placement.ApplyRect(target)) << c.Name;
                        EXPECT_TRUE(Same(window.Rect(), target)) << c.Name;
                    }
                    break;
                case Step::Exit:
                case Step::ExitAgain:
                    // No ApplyRect follows here: the exit itself puts the window back. It returns
                    // false when there is no fullscreen to leave.
                    results.push_back(placement.ExitFullscreen());
                    break;
                case Step::RemoveRight:
                    // Changes the list the placement was built with, and the exit has to notice.
                    // The window from 2100 to 3100 now lies off screen, so it ends at the left
                    // monitor's edge: 1920 - 1000 = 920.
                    monitors.List = {kLeft};
                    break;
                case Step::Maximize:
                    // Leaving fullscreen from this mode fills the right monitor's work area, while
                    // NormalRect keeps the start rectangle for a later restore.
                    placement.SetMaximized(true);
                    EXPECT_EQ(placement.Record().Mode, PlacementMode::Maximized) << c.Name;
                    break;
            }
        }
        EXPECT_EQ(results, c.Results) << c.Name;
        EXPECT_TRUE(Same(window.Rect(), c.Ends)) << c.Name << ": " << Text(window.Rect());
        EXPECT_EQ(placement.Record().Mode, c.Mode) << c.Name;
        // The pre-fullscreen (and pre-maximize) rectangle, or where a windowed exit put it.
        const RECT normal = c.Mode == PlacementMode::Maximized ? c.Start : c.Ends;
        EXPECT_TRUE(Same(placement.Record().NormalRect, normal))
            << c.Name << ": " << Text(placement.Record().NormalRect);
        EXPECT_FALSE(placement.ApplyRect(kLeft.Monitor)) << c.Name;  // only in fullscreen
    }
}

// Walks one record through its modes in order. SetMaximized has no effect before a window is
// captured and none on the mode during fullscreen; in between it switches the mode both ways.
TEST(WindowPlacement, ModeFollowsMaximizeOutsideFullscreen) {
    FakeMonitors monitors;
    monitors.List = {kLeft};
    WindowPlacement placement(monitors);
    placement.SetMaximized(true);
    EXPECT_EQ(placement.Record().Mode, PlacementMode::Windowed);  // no window yet
    PlacedWindow window({100, 100, 900, 700});
    placement.CaptureWindowRect(window.Handle);
    placement.SetMaximized(true);
    EXPECT_EQ(placement.Record().Mode, PlacementMode::Maximized);
    placement.SetMaximized(false);
    EXPECT_EQ(placement.Record().Mode, PlacementMode::Windowed);
    RECT target{};
    ASSERT_TRUE(placement.EnterFullscreen(target));
    placement.SetMaximized(true);
    EXPECT_EQ(placement.Record().Mode, PlacementMode::Fullscreen);
    // Off screen to the right, so it is stored moved to the work area's edge, 1920 - 1000 = 920,
    // even while fullscreen is on.
    placement.StoreClampedRect({5000, 100, 6000, 700});
    EXPECT_TRUE(Same(placement.Record().NormalRect, RECT{920, 100, 1920, 700}));
    // Fullscreen returns to the rectangle of its entry, not to the one stored since.
    EXPECT_TRUE(Same(placement.GetTargetRect(), RECT{100, 100, 900, 700}));
}

TEST(WindowPlacement, RoundTripOnTheRealScreen) {
    PlacedWindow window({60, 50, 860, 650});
    ASSERT_NE(window.Handle, nullptr);
    ShowWindow(window.Handle, SW_SHOWNORMAL);
    // Read back instead of reusing the numbers above, so the comparison at the end holds against
    // what the system really gave the window.
    const RECT before = window.Rect();
    MONITORINFO info{};
    // GetMonitorInfoW fails unless the size is filled in first.
    info.cbSize = sizeof(info);
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(window.Handle, MONITOR_DEFAULTTONEAREST), &info));
    // Without a monitor list handed in, the placement reads the system's real monitors.
    WindowPlacement placement;
    ASSERT_TRUE(placement.CaptureWindowRect(window.Handle));
    RECT target{};
    ASSERT_TRUE(placement.EnterFullscreen(target));
    EXPECT_TRUE(Same(target, info.rcMonitor)) << Text(target);
    EXPECT_GE(placement.Record().Dpi, 96u);
    EXPECT_NE(placement.Record().Monitor, nullptr);
    ASSERT_TRUE(placement.ApplyRect(target));
    EXPECT_TRUE(Same(window.Rect(), info.rcMonitor)) << Text(window.Rect());
    ASSERT_TRUE(placement.ExitFullscreen());
    EXPECT_TRUE(Same(window.Rect(), before)) << Text(window.Rect());
    // With true the helper gives the work area, not the full monitor rectangle that fullscreen
    // used as its target.
    EXPECT_TRUE(Same(MonitorRectForWindow(window.Handle, true), info.rcWork));
}

}  // namespace
