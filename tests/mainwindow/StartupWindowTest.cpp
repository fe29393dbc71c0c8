// Where the first main window opens: the default size, the 16:9 fit, the on-screen
// helpers and the initial rectangle from saved settings, on the prefix's one monitor.
#include "FakeMonitors.h"
#include "chrome/ChromeMetrics.h"
#include "mainwindow/StartupWindow.h"
#include "mainwindow/WindowPlacement.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <climits>

namespace {

// SPI_GETWORKAREA gives the primary monitor's desktop without the taskbar, in virtual screen
// coordinates, so left and top need not be 0 and the tests build their rectangles from its edges.
// The rectangle stays all zero if the call fails.
RECT WorkArea() {
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    return work;
}

bool Same(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != FALSE; }

// Shared edges count as inside, so a rectangle that fills the work area exactly passes.
bool Inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

TEST(StartupWindow, DefaultSizeAndSixteenByNine) {
    EXPECT_EQ(ComputeDefaultWindowSize(96, 1920, 1040, false), (WindowSize{1162, 775}));
    EXPECT_EQ(ComputeDefaultWindowSize(96, 1920, 1040, true), (WindowSize{1089, 678}));
    // The width follows a wide work area while the height stays at 678. 1650 is 55 percent of
    // 3000; the same share of 1920 is 1056, below the 1089 expected above.
    EXPECT_EQ(ComputeDefaultWindowSize(96, 3000, 1040, true), (WindowSize{1650, 678}));  // half the work width
    EXPECT_EQ(ComputeDefaultWindowSize(144, 1280, 720, true), (WindowSize{1280, 720}));  // at most the work area
    // Even an empty work area yields a size of at least one pixel each way, never zero.
    EXPECT_EQ(ComputeDefaultWindowSize(10, 0, 0, true), (WindowSize{1, 1}));
    // The width 1000 is below the minimum 1089, whose 16:9 height of 613 is below the minimum 678.
    // The height therefore decides: 678 * 16 / 9 gives 1205.
    EXPECT_EQ(FitSixteenByNine(1000, 900, 1089, 678, 1920, 1040), (WindowSize{1205, 678}));
    // Here the upper limit decides: 1920 wide would need 1080 of height, more than 1040, so the
    // width becomes 1040 * 16 / 9, rounded to 1849.
    EXPECT_EQ(FitSixteenByNine(3000, 900, 1089, 678, 1920, 1040), (WindowSize{1849, 1040}));
    // With no work width there is nothing to fit into, and the size comes back unchanged, not even
    // made 16:9.
    EXPECT_EQ(FitSixteenByNine(7, 9, 1, 1, 0, 100), (WindowSize{7, 9}));
}

TEST(StartupWindow, OnScreenHelpers) {
    const RECT work = WorkArea();
    const RECT visible{work.left + 10, work.top + 10, work.left + 1010, work.top + 610};
    EXPECT_TRUE(Same(visible, ClampRectToMonitors(visible, 64)));
    // Only 40 pixels on the monitor: moved fully into the work area.
    const RECT mostlyOff{work.right - 40, work.top + 10, work.right + 960, work.top + 610};
    const RECT moved = ClampRectToMonitors(mostlyOff, 64);
    EXPECT_TRUE(Inside(moved, work));
    // Moving must keep the size, which holds only where the work area is at least 1000 wide.
    EXPECT_EQ(moved.right - moved.left, 1000);
    // Larger than the work area: shrunk to it, at its left and top edges.
    const RECT huge{work.left - 500, work.top - 500, work.right + 500, work.bottom + 500};
    const RECT fitted = FitRectToWorkArea(huge);
    EXPECT_TRUE(Same(fitted, work));
    // An empty rectangle is returned untouched rather than moved or given a size.
    const RECT empty{5, 5, 5, 5};
    EXPECT_TRUE(Same(empty, ClampRectToMonitors(empty, 64)));
}

TEST(StartupWindow, InitialRectangleStaysInTheWorkArea) {
    const RECT work = WorkArea();
    // The last two cases sit at the ends of the int range, where adding 10000 to X or Y in 32 bits
    // would overflow.
    const struct {
        const char* Name;
        int X, Y, Width, Height;
        bool Modern;
    } cases[] = {
        {"saved on screen", 70, 70, 1320, 820, true},
        {"a removed monitor far right", 5000, 300, 1200, 700, false},
        {"near INT32_MAX", INT_MAX - 10, INT_MAX - 10, 10000, 10000, true},
        {"near INT32_MIN", INT_MIN, INT_MIN, 400, 300, false},
    };
    for (const auto& c : cases) {
        AppearanceSettings settings;
        settings.WindowX = c.X;
        settings.WindowY = c.Y;
        settings.WindowWidth = c.Width;
        settings.WindowHeight = c.Height;
        settings.Modern = c.Modern;
        const RECT rect = ComputeInitialWindowRect(settings);
        EXPECT_TRUE(Inside(rect, work)) << c.Name << ": " << rect.left << "," << rect.top << "," << rect.right << ","
                                        << rect.bottom;
        // The default size also serves as the lower bound for a saved size: 400 by 300 on a 1920
        // by 1040 work area must grow to at least 1162 by 775.
        const WindowSize fallback =
            ComputeDefaultWindowSize(96, work.right - work.left, work.bottom - work.top, c.Modern);
        EXPECT_GE(rect.right - rect.left, fallback.Width) << c.Name;
        EXPECT_GE(rect.bottom - rect.top, std::min<int>(fallback.Height, work.bottom - work.top)) << c.Name;
    }
}

TEST(StartupWindow, InitialRectangleFollowsTheMonitors) {
    const FakeMonitor left{1, {0, 0, 1920, 1080}, {0, 0, 1920, 1040}};
    // The second monitor adjoins the first at x = 1920, so the saved span from 2000 to 3200 lies
    // on it and ends exactly at its right edge.
    const FakeMonitor right{2, {1920, 0, 3200, 1024}, {1920, 0, 3200, 1024}};
    AppearanceSettings settings;
    settings.WindowX = 2000;
    settings.WindowY = 100;
    settings.WindowWidth = 1200;
    settings.WindowHeight = 700;
    settings.Modern = false;
    FakeMonitors monitors;
    monitors.List = {left, right};
    const RECT onSecond = ComputeInitialWindowRect(settings, monitors);
    EXPECT_TRUE(Inside(onSecond, right.Work)) << onSecond.left << "," << onSecond.top;
    EXPECT_EQ(onSecond.left, 2000);
    monitors.List = {left};  // the second monitor was unplugged since the last run
    EXPECT_TRUE(Inside(ComputeInitialWindowRect(settings, monitors), left.Work));
    monitors.List.clear();  // no monitor to ask: the saved rectangle as it is
    const RECT unasked = ComputeInitialWindowRect(settings, monitors);
    // Right and bottom are the saved position plus size: 2000 + 1200 and 100 + 700.
    EXPECT_TRUE(Same(unasked, RECT{2000, 100, 3200, 800}));
}

TEST(StartupWindow, ShowCommand) {
    AppearanceSettings settings;
    settings.WindowMaximized = true;
    EXPECT_EQ(ChooseShowCommand(settings, SW_SHOWNORMAL), SW_SHOWMAXIMIZED);
    // A saved maximized state replaces a normal show only; a request to start minimized wins over
    // it.
    EXPECT_EQ(ChooseShowCommand(settings, SW_SHOWMINNOACTIVE), SW_SHOWMINNOACTIVE);
    EXPECT_EQ(ChooseShowCommand(settings, SW_SHOWMINIMIZED), SW_SHOWMINIMIZED);
    settings.WindowMaximized = false;
    EXPECT_EQ(ChooseShowCommand(settings, SW_SHOWNORMAL), SW_SHOWNORMAL);
}

TEST(StartupWindow, ClientFitIsSixteenByNine) {
    // STATIC is a system class, so no registration is needed, and without WS_VISIBLE the window
    // stays hidden.
    HWND window =
        CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 50, 50, 900, 800, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    FitClientToSixteenByNine(window);
    RECT client{};
    GetClientRect(window, &client);
    // A client rectangle starts at 0,0, so right and bottom are its width and height. Whole pixels
    // rarely hit 16:9 exactly, hence the tolerance of one.
    EXPECT_NEAR(client.right * 9.0 / 16.0, client.bottom, 1.0);
    DestroyWindow(window);
}

}  // namespace
