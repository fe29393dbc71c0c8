// The window aspect fit's rules as tables of worked examples: the chrome height, the
// minimum window, the reserve and when a letterbox is tolerated instead of a reshape.
#include "mainwindow/WindowAspectFit.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Feeds plain numbers to the aspect fit's free functions, so no window or message loop is needed
// and the tests share no state. The chrome height is a sum of bars, 52 + 84 + 48 at 96 dpi;
// dropping the title bar takes away the 52 and leaves 132. The tolerance takes its history as an
// argument, so a row can set an earlier decision directly instead of replaying it.
TEST(WindowAspectFit, TheChromeHeightScalesWithTheSmallerWindow) {
    const struct {
        const char* Name;
        std::uint32_t Dpi;
        std::int32_t Width, Height, UiScale;
        bool Modern, Fullscreen, Titlebar;
        std::int32_t Expected;
    } cases[] = {
        {"Classic at 96 dpi, large window", 96, 1280, 800, 100, false, false, true, 52 + 84 + 48},
        {"at 850 x 620 exactly", 96, 850, 620, 100, false, false, true, 184},
        // s = 0.65: effective dpi 62, 34 + 54 + 31.
        {"a 425 x 620 window", 96, 425, 620, 100, false, false, true, 119},
        {"no title bar", 96, 1280, 800, 100, false, false, false, 132},
        {"the toolbar scale is clamped to 107", 96, 1280, 800, 200, false, false, true, 52 + 90 + 51},
        {"144 dpi", 144, 1920, 1200, 100, false, false, true, 78 + 126 + 72},
        {"Modern bars float", 96, 1280, 800, 100, true, false, true, 0},
        {"fullscreen", 96, 1280, 800, 100, false, true, true, 0},
        {"DPI 0 takes the smallest scale", 0, 1280, 800, 100, false, false, true, 119},
    };
    for (const auto& c : cases) {
        // A UiScale of 200 acts as 107 and leaves the title bar's 52 alone: 84 becomes 90 and 48
        // becomes 51.
        EXPECT_EQ(ChromeHeightFor(c.Dpi, c.Width, c.Height, c.UiScale, c.Modern, c.Fullscreen, c.Titlebar), c.Expected)
            << c.Name;
    }
}

TEST(WindowAspectFit, TheMinimumSizeAndTheReserveFollowTheDpi) {
    // The minimum does not double with the DPI: from 96 to 192 it goes from 740 x 400 to 960 x
    // 640.
    EXPECT_EQ(AspectFitMinimumSize(96).Width, 740);
    EXPECT_EQ(AspectFitMinimumSize(96).Height, 400);
    EXPECT_EQ(AspectFitMinimumSize(192).Width, 960);
    EXPECT_EQ(AspectFitMinimumSize(192).Height, 640);
    // The smaller of two limits holds: 24 pixels scaled by the DPI, or a tenth of the work area's
    // height. Here 1040 / 10 = 104, so 24 wins.
    EXPECT_EQ(AspectFitReserve(96, 1040), 24);
    EXPECT_EQ(AspectFitReserve(192, 1040), 48);
    EXPECT_EQ(AspectFitReserve(96, 150), 15);  // a tenth of a low work area
    EXPECT_EQ(AspectFitReserve(96, 50), 5);
}

TEST(WindowAspectFit, ASmallMatteOfTheSameOrientationIsTolerated) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* Name;
        double Aspect;
        std::int32_t Width, Height;
        bool ToleratedBefore;
        bool Keep;
        double Fraction, Threshold;
    } cases[] = {
        // 1280 / (16/9) = 720: 20 pixels of matte in 740.
        {"16:9 in 1280 x 740", 16.0 / 9.0, 1280, 740, false, true, 20.0 / 740.0, 0.16},
        {"an 18 % matte at 0.16", 16.0 / 9.0, 1280, 878, false, false, 158.0 / 878.0, 0.16},
        {"an 18 % matte once tolerated", 16.0 / 9.0, 1280, 878, true, true, 158.0 / 878.0, 0.20},
        {"a pillarbox of 25 %", 4.0 / 3.0, 1280, 720, true, false, 320.0 / 1280.0, 0.20},
        {"9:16 in landscape, however small", 9.0 / 16.0, 1280, 720, true, false, 875.0 / 1280.0, 0.20},
        {"portrait in portrait", 9.0 / 16.0, 405, 730, false, true, 10.0 / 730.0, 0.16},
        {"a one pixel matte is none", 16.0 / 9.0, 1280, 721, false, true, 0.0, 0.16},
        {"aspect 0", 0.0, 1280, 720, false, false, 0.0, 0.0},
        {"aspect NaN", nan, 1280, 720, false, false, 0.0, 0.0},
        {"aspect infinite", inf, 1280, 720, false, false, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        // The limit is 0.16 for a new matte and 0.20 for one already tolerated, so 158 / 878 =
        // 0.18 is refused or kept by history alone. Without that gap, a window near the limit
        // could flip between both answers.
        const AspectTolerance t = EvaluateAspectTolerance(c.Aspect, c.Width, c.Height, c.ToleratedBefore);
        EXPECT_EQ(t.Keep, c.Keep) << c.Name;
        EXPECT_NEAR(t.Fraction, c.Fraction, 1e-9) << c.Name;
        EXPECT_DOUBLE_EQ(t.Threshold, c.Threshold) << c.Name;
    }
}

TEST(WindowAspectFit, AViewportMismatchIsMoreThanOnePointSevenPercent) {
    EXPECT_FALSE(IsViewportMismatch(1280, 720, 16.0 / 9.0));
    EXPECT_FALSE(IsViewportMismatch(1280, 708, 16.0 / 9.0));  // 1.7 % wider
    // 1280 / 700 = 1.829 is 2.9 % above 1.778.
    EXPECT_TRUE(IsViewportMismatch(1280, 700, 16.0 / 9.0));
    EXPECT_TRUE(IsViewportMismatch(1280, 0, 16.0 / 9.0));  // a zero side counts as 1
}

}  // namespace
