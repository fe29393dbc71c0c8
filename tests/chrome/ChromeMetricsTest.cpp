// The chrome's geometry: metrics of known and unusable windows, the overlay limit, the
// glass conditions and regions, and the DPI helpers.
#include "chrome/ChromeMetrics.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Pins exact pixel geometry of the chrome and the rules around it. Metrics spells out an expected
// layout from thirteen numbers, because the switcher shares the top bar's Y and height and the
// timeline shares the transport's. The tests feed window size, DPI scale, interface percent, theme
// and fullscreen into ComputeChromeMetrics, then pass such metrics on to ComputeGlassRegions or
// compare derived values such as OverlayBottomLimit with them. Two tests create real windows, so
// they need a desktop session and take their expected DPI from the window itself.
ChromeMetrics Metrics(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::int32_t sx, std::int32_t sw,
                      std::int32_t by, std::int32_t tw, std::int32_t bh, std::int32_t lx, std::int32_t lw,
                      std::int32_t px, float scale) {
    return {x, y, w, h, sx, y, sw, h, px, by, tw, bh, lx, by, lw, bh, scale};
}

// The bars can be checked by adding up. In the first case the timeline runs from 276 to 276 + 1628
// = 1904, which leaves 16 of 1920, and the bottom bars end at 970 + 94 = 1064, 16 above 1080. The
// Classic case has no margin: 194 + 1726 = 1920 and 996 + 84 = 1080. In the last case the height
// limits the scale to 720 / 620, about 1.16, although the DPI scale is 1.5.
TEST(ChromeMetrics, ChromeMetricsOfKnownWindows) {
    const struct {
        std::int32_t W, H;
        float Dpi;
        bool Modern, Fullscreen;
        ChromeMetrics Expected;
    } cases[] = {
        {1920, 1080, 1.0f, true, false, Metrics(654, 11, 611, 58, 1272, 112, 970, 248, 94, 276, 1628, 16, 1.0f)},
        {1920, 1080, 1.0f, false, false, Metrics(690, 3, 531, 39, 1228, 112, 996, 194, 84, 194, 1726, 0, 1.0f)},
        {1280, 720, 1.5f, true, true,
         Metrics(285, 13, 710, 67, 1003, 130, 592, 288, 109, 321, 940, 19, 720.0f / 620.0f)},
    };
    for (const auto& c : cases) {
        const ChromeMetrics m = ComputeChromeMetrics(c.W, c.H, c.Dpi, 100, c.Modern, c.Fullscreen);
        EXPECT_EQ(m, c.Expected) << c.W << "x" << c.H << " modern=" << c.Modern << " top=(" << m.TopBarX << ","
                                 << m.TopBarY << "," << m.TopBarWidth << "," << m.TopBarHeight << ") switch=("
                                 << m.SwitcherX << "," << m.SwitcherWidth << ") bottom=(" << m.TransportX << ","
                                 << m.TransportY << "," << m.TransportWidth << "," << m.TransportHeight << ","
                                 << m.TimelineX << "," << m.TimelineWidth << ")";
    }
}

// Covers sizes of zero or less, a DPI scale that is zero, negative, NaN or infinite, percents far
// outside the range, and sizes where adding to a coordinate could overflow.
TEST(ChromeMetrics, ChromeMetricsOfUnusableInputsStayInsideTheClient) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        std::int32_t W, H;
        float Dpi;
        std::int32_t Percent;
    } cases[] = {{1, 1, 1.0f, 100},       {0, 0, 1.0f, 100},      {-50, -7, 1.0f, 100},
                 {1920, 1080, 0.0f, 100}, {1920, 1080, nan, 100}, {1920, 1080, inf, 100},
                 {1920, 1080, -2.0f, 0},  {640, 360, 1.0f, 5000}, {INT32_MAX, INT32_MAX, 3.0f, 107}};
    for (const auto& c : cases) {
        for (const bool modern : {true, false}) {
            for (const bool fullscreen : {true, false}) {
                const ChromeMetrics m = ComputeChromeMetrics(c.W, c.H, c.Dpi, c.Percent, modern, fullscreen);
                // A width or height below 1 counts as 1, so for a client of -50 x -7 the only
                // allowed origin is (0, 0).
                const std::int32_t w = std::max(c.W, 1);
                const std::int32_t h = std::max(c.H, 1);
                const std::int32_t rects[4][4] = {{m.TopBarX, m.TopBarY, m.TopBarWidth, m.TopBarHeight},
                                                  {m.SwitcherX, m.SwitcherY, m.SwitcherWidth, m.SwitcherHeight},
                                                  {m.TransportX, m.TransportY, m.TransportWidth, m.TransportHeight},
                                                  {m.TimelineX, m.TimelineY, m.TimelineWidth, m.TimelineHeight}};
                for (const auto& r : rects) {
                    // The origin must be a pixel of the client and the size at least 1 x 1. The
                    // far edge is not bounded here, since at the smallest scale a bar is larger
                    // than a tiny client.
                    EXPECT_TRUE(r[0] >= 0 && r[0] <= w - 1 && r[1] >= 0 && r[1] <= h - 1 && r[2] >= 1 && r[3] >= 1)
                        << c.W << "x" << c.H << " dpi=" << c.Dpi << " rect=(" << r[0] << "," << r[1] << "," << r[2]
                        << "," << r[3] << ")";
                }
                // A NaN scale fails too, because both comparisons are false for it.
                EXPECT_TRUE(m.Scale >= 0.65f && m.Scale <= 3.0f) << m.Scale;
            }
        }
    }
    EXPECT_FLOAT_EQ(ComputeChromeMetrics(1, 1, 1.0f, 100, true, false).Scale, 0.65f);
}

TEST(ChromeMetrics, InterfaceScaleIsClampedAndDpiCountsAtLeastHalf) {
    // At 2560 x 1440 the height does not limit the scale for a DPI scale of 1, so the percent
    // shows through unchanged: 70 gives 0.7 and 107 gives 1.07.
    const auto at = [](float dpi, std::int32_t percent) {
        return ComputeChromeMetrics(2560, 1440, dpi, percent, true, false);
    };
    // The percent is held to 70..107. Whole metrics are compared, so the bars must match as well
    // as the scale.
    EXPECT_EQ(at(1.0f, -20), at(1.0f, 70));
    EXPECT_EQ(at(1.0f, 69), at(1.0f, 70));
    EXPECT_EQ(at(1.0f, 108), at(1.0f, 107));
    EXPECT_EQ(at(1.0f, INT32_MAX), at(1.0f, 107));
    EXPECT_FLOAT_EQ(at(1.0f, 70).Scale, 0.7f);
    EXPECT_FLOAT_EQ(at(1.0f, 107).Scale, 1.07f);
    // In the chrome scale a DPI scale below 0.5 counts as 0.5.
    EXPECT_FLOAT_EQ(at(0.0f, 107).Scale, 0.65f);
    // 0.5 * 1.07 is 0.535, which lies under the scale's floor, so both sides read 0.65.
    EXPECT_FLOAT_EQ(at(0.1f, 107).Scale, at(0.5f, 107).Scale);
    EXPECT_FLOAT_EQ(ComputeChromeMetrics(2560, 1440, 0.0f, 100, true, false).Scale,
                    ComputeChromeMetrics(2560, 1440, 0.5f, 100, true, false).Scale);
}

// The limits 970 and 996 are the bottom bars' Y from the known windows above. A height of zero or
// less gives 0 rather than a negative limit.
TEST(ChromeMetrics, OverlayLimitIsTheBottomBarsEdgeWithinTheHeight) {
    const struct {
        std::int32_t W, H;
        bool Modern;
        std::int32_t Limit;
    } cases[] = {{1920, 1080, true, 970}, {1920, 1080, false, 996}, {1920, 0, true, 0},
                 {1920, -40, true, 0},    {0, 0, false, 0},         {1, 1, true, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(OverlayBottomLimit(c.W, c.H, 1.0f, 100, c.Modern, false), c.Limit) << c.W << "x" << c.H;
    // At scale 0.65 the 94 pixel bar is still about 61 high, taller than the first four clients,
    // so the limit has to be clamped to stay within 0..h.
    for (const std::int32_t h : {1, 2, 5, 30, 100, 700}) {
        const std::int32_t limit = OverlayBottomLimit(400, h, 0.0f, 500, true, true);
        EXPECT_TRUE(limit >= 0 && limit <= h) << h << " -> " << limit;
    }
}

TEST(ChromeMetrics, GlassIsOnOnlyWhenEveryConditionHolds) {
    GlassConditions on;
    on.WindowsExist = on.EngineReady = on.HasMediaPath = on.MediaPresented = on.Modern = true;
    on.PresentedFrames = 1;
    on.MatteGlassPercent = 100;
    // The baseline must have glass on; otherwise the cases below would pass without their one
    // change being the cause.
    ASSERT_TRUE(IsGlassEnabled(on));

    const struct {
        const char* Failing;
        void (*Break)(GlassConditions&);
    } cases[] = {
        {"no windows", [](GlassConditions& c) { c.WindowsExist = false; }},
        {"engine not ready", [](GlassConditions& c) { c.EngineReady = false; }},
        {"no media", [](GlassConditions& c) { c.HasMediaPath = false; }},
        {"before the first presented frame", [](GlassConditions& c) { c.MediaPresented = false; }},
        {"no frame counted", [](GlassConditions& c) { c.PresentedFrames = 0; }},
        {"Classic theme", [](GlassConditions& c) { c.Modern = false; }},
        {"chrome auto-hidden, panel closed", [](GlassConditions& c) { c.ChromeHidden = true; }},
        {"gallery shown", [](GlassConditions& c) { c.GalleryShown = true; }},
        {"native output", [](GlassConditions& c) { c.NativeOutput = true; }},
        {"strength 0", [](GlassConditions& c) { c.MatteGlassPercent = 0; }},
        {"strength negative", [](GlassConditions& c) { c.MatteGlassPercent = -5; }},
    };
    for (const auto& c : cases) {
        // Starts from a fresh copy, so that one case's broken condition does not carry over into
        // the next.
        GlassConditions conditions = on;
        c.Break(conditions);
        EXPECT_FALSE(IsGlassEnabled(conditions)) << c.Failing;
    }
    // The open settings panel keeps glass on over hidden chrome and floors the strength at 35.
    GlassConditions panel = on;
    panel.SettingsPanelVisible = true;
    panel.ChromeHidden = true;
    panel.MatteGlassPercent = 0;
    EXPECT_TRUE(IsGlassEnabled(panel));
    // The open panel overrides hidden chrome and a strength of 0, but not the gallery.
    panel.GalleryShown = true;
    EXPECT_FALSE(IsGlassEnabled(panel));
}

TEST(ChromeMetrics, GlassRegionsAreTheBarsRelativeToTheSurface) {
    const ChromeMetrics m = ComputeChromeMetrics(1920, 1080, 1.0f, 100, true, false);
    // Regions hold edges, not sizes, in the order top bar, switcher, transport, timeline. The top
    // bar's right edge is 654 + 611 = 1265. The switcher is inset by 2 across and 6 down: 1272 + 2
    // = 1274 and 11 + 6 = 17.
    const GlassRegionSet atOrigin = {GlassRegion{654, 11, 1265, 69, 0}, GlassRegion{1274, 17, 1382, 63, 0},
                                     GlassRegion{16, 970, 264, 1064, 0}, GlassRegion{276, 970, 1904, 1064, 0}};
    EXPECT_EQ(ComputeGlassRegions(m, 0, 0), atOrigin);
    // The surface's origin is subtracted, so an origin of (10, -20) moves regions 10 left and 20
    // down.
    const GlassRegionSet shifted = ComputeGlassRegions(m, 10, -20);
    for (std::size_t i = 0; i < shifted.size(); ++i) {
        EXPECT_EQ(shifted[i].Left, atOrigin[i].Left - 10) << i;
        EXPECT_EQ(shifted[i].Bottom, atOrigin[i].Bottom + 20) << i;
    }
    // A wider switcher keeps its inset in proportion: k = 130 / 112.
    const GlassRegion switcher = ComputeGlassRegions(ComputeChromeMetrics(1280, 720, 1.5f, 100, true, true), 0, 0)[1];
    // The insets 2 and 6 grow to about 2.3 and 7.0, rounded to 2 and 7: 1003 + 2 = 1005, 1133 - 2
    // = 1131, 13 + 7 = 20 and 80 - 7 = 73.
    EXPECT_EQ(switcher, (GlassRegion{1005, 20, 1131, 73, 0}));
}

TEST(ChromeMetrics, GlassRegionsOfRealWindowsAreRelativeToTheSurface) {
    // A popup without a frame has a client as large as the window, here 1280 x 720. Its position
    // away from the screen's origin would expose a mix-up of screen and client coordinates.
    HWND main = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 30, 50, 1280, 720, nullptr, nullptr, nullptr,
                                nullptr);
    ASSERT_NE(main, nullptr);
    HWND surface =
        CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 40, 1280, 600, main, nullptr, nullptr, nullptr);
    ASSERT_NE(surface, nullptr);
    const float dpiScale = static_cast<float>(GetDpiForWindow(main)) / 96.0f;
    const GlassRegionSet regions = ComputeWindowGlassRegions(main, surface, 100, false);
    // The surface sits at (0, 40) in the main window's client, and that is the origin expected
    // here, not its place on the screen.
    EXPECT_EQ(regions, ComputeGlassRegions(ComputeChromeMetrics(1280, 720, dpiScale, 100, true, false), 0, 40));
    // The top bar lies above a surface that starts 40 pixels down.
    EXPECT_LT(regions[0].Top, 0);
    DestroyWindow(surface);
    // The handle now names a destroyed window, and the result must be the value-initialized set.
    EXPECT_EQ(ComputeWindowGlassRegions(main, surface, 100, false), GlassRegionSet{});
    DestroyWindow(main);
}

// A DPI of zero or less counts as 96, and one above 768 as 768: 10 at 1000 gives 80, not 104.
// Results round to the nearest, so 1.25 becomes 1 and 3.75 becomes 4, and a product too large for
// 32 bits stops at INT32_MAX.
TEST(ChromeMetrics, DpiHelpers) {
    const struct {
        std::int32_t Value, Dpi, Scaled;
    } cases[] = {{10, 96, 10},   {10, 0, 10}, {10, -300, 10}, {10, 144, 15},
                 {10, 1000, 80}, {1, 120, 1}, {3, 120, 4},    {INT32_MAX, 768, INT32_MAX}};
    for (const auto& c : cases) EXPECT_EQ(ScaleForDpi(c.Value, c.Dpi), c.Scaled) << c.Value << "@" << c.Dpi;

    EXPECT_EQ(DpiScaledGap(nullptr), 6);  // no window: DPI 0
    HWND window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    // The gap is 12 pixels at 96 DPI and never under 6, the floor that the call without a window
    // reaches.
    EXPECT_EQ(DpiScaledGap(window), std::max(MulDiv(12, static_cast<int>(GetDpiForWindow(window)), 96), 6));
    EXPECT_GE(DpiScaledGap(window), 12);
    DestroyWindow(window);
}

}  // namespace
