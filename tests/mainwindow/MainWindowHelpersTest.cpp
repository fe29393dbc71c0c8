// The main window's layout-pass log rule, aspects, window fit, seek step and the renderer
// evidence rules.
#include "mainwindow/LayoutPass.h"
#include "mainwindow/PlayerHostWindow.h"
#include "mainwindow/RendererEvidence.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// The rule is not plain inequality. A pending resize is news only when it starts: false to true is
// logged, while true to false with all else equal is not. Diagnostics being off outweighs every
// difference, which is why that case changes all five inputs and still expects false.
TEST(MainWindowHelpers, LayoutPassIsLoggedOnChangedInputsOnly) {
    // The two handle values need only differ from each other, so that a case can change the
    // monitor while DPI and size stay equal.
    HMONITOR one = reinterpret_cast<HMONITOR>(std::uintptr_t{0x10001});
    HMONITOR two = reinterpret_cast<HMONITOR>(std::uintptr_t{0x10002});
    // The baseline is monitor, DPI, width, height and the pending flag. The "another ..." cases
    // each change one of these, so a field left out of the comparison fails under its own name.
    const LayoutInputs last{one, 96, 800, 500, false};
    const LayoutInputs lastPending{one, 96, 800, 500, true};
    const struct {
        const char* Name;
        bool DiagnosticsOn;
        // A default-constructed Last stands for a log that holds no pass yet, so the first real
        // inputs count as changed.
        LayoutInputs Current, Last;
        bool Logged;
    } cases[] = {
        {"first pass after the log starts", true, last, LayoutInputs{}, true},
        {"the same inputs", true, last, last, false},
        {"diagnostics off", false, LayoutInputs{two, 144, 1, 1, true}, last, false},
        {"another monitor", true, LayoutInputs{two, 96, 800, 500, false}, last, true},
        {"another DPI", true, LayoutInputs{one, 144, 800, 500, false}, last, true},
        {"another width", true, LayoutInputs{one, 96, 801, 500, false}, last, true},
        {"another height", true, LayoutInputs{one, 96, 800, 499, false}, last, true},
        {"a resize became pending", true, lastPending, last, true},
        {"a resize stopped being pending", true, last, lastPending, false},
        {"a resize still pending", true, lastPending, lastPending, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsLayoutPassLogged(c.DiagnosticsOn, c.Current, c.Last), c.Logged) << c.Name;
    }
}

// Times are microseconds and one step is 30 s. From 10 s in a 25 s clip a step forward would reach
// 40 s and is cut to 25 s; from 20 s a step back would reach -10 s and becomes 0.
TEST(MainWindowHelpers, SeekStep) {
    constexpr std::int64_t max = INT64_MAX;
    const struct {
        // A length of zero or below means unknown and sets no upper limit: 45 s with length 0 goes
        // on to 75 s. Near INT64_MAX the sum must saturate at max, since signed overflow would be
        // undefined.
        std::int64_t Position, Length;
        // Just the sign counts: -7 moves back one step, from 45 s to 15 s, and +3 moves forward
        // one.
        std::int32_t Direction;
        // -1 means there is no target, the answer to direction 0 and to a negative position. It
        // stays distinct from 0, which is a real seek to the start.
        std::int64_t Target;
    } cases[] = {{20000000, 0, -1, 0},
                 {10000000, 25000000, +1, 25000000},
                 {100, 0, 0, -1},
                 {-1, 0, +1, -1},
                 {45000000, 600000000, -7, 15000000},
                 {45000000, 600000000, +3, 75000000},
                 {45000000, 0, +1, 75000000},
                 {max, 0, +1, max},
                 {max - 1, -5, +1, max},
                 {max - 30000000, 0, +1, max},
                 {max, 100, +1, 100},
                 {max, 0, -1, max - 30000000},
                 {max, max, +1, max}};
    for (const auto& c : cases)
        EXPECT_EQ(ClampSeekWindow(c.Position, c.Length, c.Direction), c.Target)
            << c.Position << " " << c.Length << " " << c.Direction;
}

TEST(MainWindowHelpers, AspectFitWindow) {
    const RECT work{0, 0, 1920, 1040};
    const RECT window{100, 100, 1420, 920};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // NaN compares false with everything, so a guard such as aspect <= 0 would let it through, and
    // positive infinity would pass that guard as well.
    for (const double aspect : {0.0, -1.0, nan, inf, -inf})
        EXPECT_FALSE(ComputeAspectFitWindow(window, work, aspect, 80, 740, 400, 24).Valid) << aspect;
    // Empty rectangles are refused on either side: here the window has no width (5 to 5), next the
    // work area has no height (10 to 10).
    EXPECT_FALSE(ComputeAspectFitWindow(RECT{5, 5, 5, 100}, work, 1.5, 80, 740, 400, 24).Valid);
    EXPECT_FALSE(ComputeAspectFitWindow(window, RECT{0, 10, 100, 10}, 1.5, 80, 740, 400, 24).Valid);

    // The chrome height is taken off before the aspect applies. In the first case 820 - 80 leaves
    // 740 for the video, 740 * 16 / 9 rounds to 1316, and half of that either side of the centre
    // 760 gives 102 to 1418. In the last, the minimum width 740 gives a height of 416; centring on
    // (150, 100) would put the corner off the work area, so left moves to 0 and top to the margin,
    // 24.
    const struct {
        RECT Current, Work;
        double Aspect;
        std::int32_t Chrome, MinW, MinH, Margin;
        RECT Expected;
        bool Meets;
    } cases[] = {
        // 16:9 keeps the window's height and centres the new width on it.
        {window, work, 16.0 / 9.0, 80, 740, 400, 24, {102, 100, 1418, 920}, true},
        // Aspect 4 in a work area 1000 wide: at most 1000 x 250, below the minimums.
        {{100, 100, 900, 700}, {0, 0, 1000, 1000}, 4.0, 0, 740, 400, 0, {100, 300, 900, 500}, false},
        // A small window grows to the minimum and stays inside the band below the margin.
        {{0, 0, 300, 200}, work, 16.0 / 9.0, 0, 740, 400, 24, {0, 24, 740, 440}, true},
    };
    for (const auto& c : cases) {
        const AspectFitWindowResult r =
            ComputeAspectFitWindow(c.Current, c.Work, c.Aspect, c.Chrome, c.MinW, c.MinH, c.Margin);
        // Falling short of the minimum does not make a result invalid: the second case still
        // yields a usable 800 x 200 rectangle, with MeetsMinimum false.
        EXPECT_TRUE(r.Valid);
        EXPECT_EQ(r.MeetsMinimum, c.Meets) << c.Aspect;
        EXPECT_TRUE(EqualRect(&r.Rect, &c.Expected))
            << "(" << r.Rect.left << "," << r.Rect.top << "," << r.Rect.right << "," << r.Rect.bottom << ")";
    }

    // Rectangles at the INT32 extremes: the result lies inside the work area.
    const RECT huge{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
    // This work area is 2000 x 1200 and ends at INT32_MAX, so an edge computed beyond it would
    // overflow 32 bits. The width of the huge rectangle, 2^32 - 1, does not fit in an int32
    // either.
    const RECT farWork{INT32_MAX - 2000, INT32_MAX - 1200, INT32_MAX, INT32_MAX};
    for (const auto& [current, area] : {std::pair{huge, work}, std::pair{window, farWork}, std::pair{huge, huge}}) {
        const AspectFitWindowResult r = ComputeAspectFitWindow(current, area, 16.0 / 9.0, 80, 740, 400, 24);
        ASSERT_TRUE(r.Valid);
        EXPECT_TRUE(r.Rect.left >= area.left && r.Rect.right <= area.right && r.Rect.top >= area.top &&
                    r.Rect.bottom <= area.bottom && r.Rect.right > r.Rect.left && r.Rect.bottom > r.Rect.top)
            << "(" << r.Rect.left << "," << r.Rect.top << "," << r.Rect.right << "," << r.Rect.bottom << ")";
    }
}

// The storage aspect is width over height alone, and the display aspect multiplies it by the
// sample aspect: 720 / 576 = 1.25, times 16 / 15 is 1.333. A sample aspect with a zero denominator
// counts as square pixels.
TEST(MainWindowHelpers, EngineAspectsFollowTheSampleAspect) {
    VlcBackend engine;
    const struct {
        std::uint32_t W, H, N, D;
        float Frame, Display;
    } cases[] = {{720, 576, 16, 15, 1.25f, 1.25f * 16.0f / 15.0f},
                 {1920, 1080, 0, 0, 1920.0f / 1080.0f, 1920.0f / 1080.0f},
                 {1920, 1080, 4, 0, 1920.0f / 1080.0f, 1920.0f / 1080.0f},
                 {0, 1080, 1, 1, 0.0f, 0.0f},
                 {1920, 0, 1, 1, 0.0f, 0.0f}};
    // One engine serves all the cases, so the last two also show that a zero dimension overwrites
    // the earlier aspects with 0 instead of leaving them in place.
    for (const auto& c : cases) {
        MediaStreamInfo info;
        info.Width = c.W;
        info.Height = c.H;
        info.SampleAspectNum = c.N;
        info.SampleAspectDen = c.D;
        UpdateDisplayAspect(engine, info);
        const VideoOutputStatus status = engine.VideoOutput().Status();
        EXPECT_FLOAT_EQ(status.StorageAspect, c.Frame) << c.W << "x" << c.H;
        EXPECT_FLOAT_EQ(status.DisplayAspect, c.Display) << c.W << "x" << c.H;
    }
}

// 0.0 means no usable aspect, and ComputeAspectFitWindow refuses that value. It is the answer for
// a missing dimension and also for extreme shapes such as 1 x 200 and 100 x 1, while a zero sample
// denominator merely drops the correction, leaving 1.25.
TEST(MainWindowHelpers, DisplayAspect) {
    const struct {
        std::uint32_t W, H, N, D;
        double Aspect;
    } cases[] = {{1920, 1080, 0, 0, 1920.0 / 1080.0},
                 {720, 576, 16, 15, 720.0 / 576.0 * 16.0 / 15.0},
                 {720, 576, 16, 0, 1.25},
                 {1, 200, 1, 1, 0.0},
                 {200, 1, 1, 1, 0.0},
                 {0, 1080, 1, 1, 0.0},
                 {1920, 0, 1, 1, 0.0},
                 {100, 1, 1, 1, 0.0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(ComputeDisplayAspect(c.W, c.H, c.N, c.D), c.Aspect) << c.W << "x" << c.H;
}

// Equal numbers are not enough: 0 and 0 do not match, because zero is no handle, and 7 and 7 fail
// once the output is native or the player is absent.
TEST(MainWindowHelpers, AnEpochIsTheActiveHandleOnlyOnTheOwnOutputWithAPlayer) {
    const struct {
        std::uint64_t Pending, Active;
        bool Native, Player, Expected;
    } cases[] = {
        {7, 7, false, true, true}, {7, 8, false, true, false},  {0, 0, false, true, false},
        {7, 7, true, true, false}, {7, 7, false, false, false}, {0, 7, false, true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsSameActiveHandle(c.Pending, c.Active, c.Native, c.Player), c.Expected)
            << c.Pending << " " << c.Active << " " << c.Native << " " << c.Player;
    }
}

TEST(MainWindowHelpers, RtxHdrIsConfirmedOnlyWithEveryFlagPqAndRgb10A2) {
    const RtxHdrRuntimeEvidence all{true, true, true, true, true, true, 2, 2};
    EXPECT_TRUE(IsRuntimeRtxHdrConfirmed(all));
    // Each flag alone missing, and the other transfers and formats.
    bool RtxHdrRuntimeEvidence::*flags[] = {
        &RtxHdrRuntimeEvidence::HdrRequested,        &RtxHdrRuntimeEvidence::HdrGenerateActive,
        &RtxHdrRuntimeEvidence::HdrColorSpaceActive, &RtxHdrRuntimeEvidence::TrueHdrPq10Available,
        &RtxHdrRuntimeEvidence::StatusKnown,         &RtxHdrRuntimeEvidence::StatusHdrActive};
    // Each round clears one flag in a fresh copy, so no other condition can cause the refusal. The
    // list is kept by hand: a flag added to the struct is tested here once it is added there too.
    for (auto flag : flags) {
        RtxHdrRuntimeEvidence missing = all;
        missing.*flag = false;
        EXPECT_FALSE(IsRuntimeRtxHdrConfirmed(missing));
    }
    // 2 is left out because it is the one accepted code for both fields. Transfer and format are
    // changed in separate copies, so each must be refused while the other is still right.
    for (std::uint32_t code : {0u, 1u, 3u, 4u, 5u}) {
        RtxHdrRuntimeEvidence transfer = all;
        transfer.CallbackTransfer = code;
        EXPECT_FALSE(IsRuntimeRtxHdrConfirmed(transfer)) << "transfer " << code;
        RtxHdrRuntimeEvidence format = all;
        format.SurfaceFormat = code;
        EXPECT_FALSE(IsRuntimeRtxHdrConfirmed(format)) << "format " << code;
    }
}

}  // namespace
