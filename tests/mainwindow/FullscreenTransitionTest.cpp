// The fullscreen transition's pure steps: the animated region along its curve, the entry's
// wait for a fullscreen-sized present and the exit's present barrier, each driven by
// scripted present counts as the video output would publish them.
#include "mainwindow/FullscreenTransition.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Checks the transition's functions with made-up times and present counts, without a window or a
// video output. Sizes are packed as the counts carry them, width in the high 32 bits and height in
// the low ones. The region and entry checks are tables of independent cases. The exit checks keep
// one transition over several ticks, because each step may record a match that later steps build
// on, and a rebase to the current surface size comes before each scripted step.
constexpr std::uint64_t Size(std::uint32_t width, std::uint32_t height) {
    return static_cast<std::uint64_t>(width) << 32 | height;
}

TEST(FullscreenTransition, TheRegionFollowsTheSmoothstepCurve) {
    const RECT start{100, 80, 900, 580};
    const RECT target{0, 0, 1920, 1080};
    // The curve is e = 3t² - 2t³ with t = elapsed / 240. At 60 ms t is 0.25 and e is 0.1875 -
    // 0.03125 = 0.15625, so left is 100 - 15.625 = 84.375, giving 84, and top is 80 - 12.5 = 67.5,
    // giving 68. Past 240 ms the target holds.
    const struct {
        std::uint64_t ElapsedMs;
        RECT Expected;
        // The linear share of the time, not the eased one: 0.25 at 60 ms.
        float Progress;
    } cases[] = {
        {0, start, 0.0f},
        // t = 0.5: e = 0.5, every edge half way (halves rounded away from zero).
        {120, {50, 40, 1410, 830}, 0.5f},
        // t = 0.25: e = 0.15625.
        {60, {84, 68, 1059, 658}, 0.25f},
        {240, target, 1.0f},
        {10000, target, 1.0f},
    };
    for (const auto& c : cases) {
        // A value outside 0 to 1, so a call that leaves it unwritten fails the check.
        float progress = -1.0f;
        const RECT r = AnimatedTransitionRect(start, target, c.ElapsedMs, progress);
        EXPECT_EQ(r.left, c.Expected.left) << c.ElapsedMs;
        EXPECT_EQ(r.top, c.Expected.top) << c.ElapsedMs;
        EXPECT_EQ(r.right, c.Expected.right) << c.ElapsedMs;
        EXPECT_EQ(r.bottom, c.Expected.bottom) << c.ElapsedMs;
        EXPECT_FLOAT_EQ(progress, c.Progress) << c.ElapsedMs;
    }
    // Halves round away from zero on a shrinking rectangle too.
    float progress = 0.0f;
    const RECT back = AnimatedTransitionRect(target, RECT{101, 81, 901, 581}, 120, progress);
    EXPECT_EQ(back.left, 51);  // 50.5 away from zero
    EXPECT_EQ(back.bottom, 831);
}

TEST(FullscreenTransition, TheEntryWaitsForAPresentAtTheFullscreenSize) {
    FullscreenTransition t;
    // A present counts only when the total has gone above this, so 10 still waits and 11 may end
    // the entry.
    t.StartPresentCount = 10;
    t.ExpectedClientWidth = 1920;
    t.ExpectedClientHeight = 1080;
    // A new present must be within two pixels on both sides: 1918x1082 passes and 1917x1080 does
    // not. Without a ready frame the entry ends at 240 ms; with one it waits for the present up to
    // 489 ms and gives up at 490.
    const struct {
        const char* Name;
        PresentCounts Presents;
        std::uint64_t ElapsedMs;
        bool FrameReady;
        bool Done;
    } cases[] = {
        {"no present since the begin", {10, 5, 0, Size(1920, 1080)}, 250, true, false},
        {"a present of the old size", {11, 6, 0, Size(800, 500)}, 250, true, false},
        {"a present within two pixels", {11, 6, 0, Size(1918, 1082)}, 250, true, true},
        {"three pixels off", {11, 6, 0, Size(1917, 1080)}, 250, true, false},
        {"nothing to wait for", {10, 5, 0, 0}, 240, false, true},
        {"past 489 ms", {10, 5, 0, 0}, 490, true, true},
        {"at 489 ms still waits", {10, 5, 0, 0}, 489, true, false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsEntryDone(t, c.Presents, c.ElapsedMs, c.FrameReady), c.Done) << c.Name;
    FullscreenTransition unknownSize = t;
    // With one side unknown there is no size to compare, so the entry ends at 240 ms even though a
    // frame is ready and nothing new was presented.
    unknownSize.ExpectedClientHeight = 0;
    EXPECT_TRUE(IsEntryDone(unknownSize, {10, 5, 0, 0}, 240, true));
}

// One tick of a script: the counts the output shows, the surface's client size and the
// outcome the barrier must give.
struct BarrierTick {
    std::uint64_t AtMs;  // since the commit
    PresentCounts Presents;
    std::int32_t SurfaceWidth, SurfaceHeight;
    ExitBarrierOutcome Outcome;
};

struct BarrierScript {
    const char* Name;
    // When set, cached-resize presents cannot settle the barrier, whatever their size.
    bool MediaRequired;
    bool FrameReady;
    // In rising time order, since all ticks of a script act on the same transition.
    std::vector<BarrierTick> Ticks;
    bool Settled, TimedOut;  // of the last tick
};

TEST(FullscreenTransition, TheExitBarrierEndsOnAMatchingPresentOrItsTimeOut) {
    using O = ExitBarrierOutcome;
    // Baselines at the commit: 100 presents, 40 media, 7 cached-resize; expected 1280x720.
    const PresentCounts base{100, 40, 7, Size(1920, 1080), Size(1920, 1080), Size(1920, 1080)};
    // n media presents after the commit: the total and the media count rise together and the
    // cached-resize count stays at its baseline.
    auto media = [&](std::uint64_t n, std::uint64_t size) {
        return PresentCounts{base.Total + n, base.Media + n, base.CachedResize, size, size, base.LastCachedResizeSize};
    };
    // The same for cached-resize presents; the last media size stays the old 1920x1080.
    auto cached = [&](std::uint64_t n, std::uint64_t size) {
        return PresentCounts{base.Total + n, base.Media, base.CachedResize + n, size, base.LastMediaSize, size};
    };
    const std::uint64_t right = Size(1280, 720);
    const std::uint64_t wrong = Size(1920, 1080);
    // The first match does not end the barrier. Completion comes with a further matching present
    // 34 ms or more later: 16 to 50, 48 to 82, 80 to 114. A wrong present in between, as at 64,
    // does not restart that time, but a changed surface size does. Without media or a ready frame
    // the barrier completes at once, neither settled nor timed out.
    const BarrierScript scripts[] = {
        {"no media: done on the first tick", false, false, {{16, base, 1280, 720, O::Completed}}, false, false},
        {"paused: a cached-resize present settles",
         false,
         true,
         {{16, cached(1, right), 1280, 720, O::Wait},
          {32, cached(1, right), 1280, 720, O::Wait},
          {50, cached(2, right), 1280, 720, O::Completed}},
         true,
         false},
        {"playing: a cached-resize present does not count",
         true,
         true,
         {{16, cached(1, right), 1280, 720, O::Wait},
          {64, cached(2, right), 1280, 720, O::Wait},
          {80, media(3, right), 1280, 720, O::Wait},
          {120, media(4, right), 1280, 720, O::Completed}},
         true,
         false},
        {"a wrong media present falls through to the cached one",
         false,
         true,
         {{16, PresentCounts{102, 41, 8, right, wrong, right}, 1280, 720, O::Wait},
          {60, PresentCounts{103, 41, 9, right, wrong, right}, 1280, 720, O::Completed}},
         true,
         false},
        {"wrong size, then the right one",
         true,
         true,
         {{16, media(1, wrong), 1280, 720, O::Wait},
          {48, media(2, right), 1280, 720, O::Wait},
          {64, media(3, wrong), 1280, 720, O::Wait},
          {82, media(4, right), 1280, 720, O::Completed}},
         true,
         false},
        {"rebased: only the final size settles",
         true,
         true,
         {{16, media(1, right), 1280, 720, O::Wait},
          {40, media(2, right), 1024, 720, O::Wait},
          {60, media(3, right), 1024, 720, O::Wait},
          {80, media(4, Size(1024, 720)), 1024, 720, O::Wait},
          {114, media(5, Size(1024, 720)), 1024, 720, O::Completed}},
         true,
         false},
        {"never a match: interrupted at 550 ms",
         true,
         true,
         {{16, media(1, wrong), 1280, 720, O::Wait},
          {549, media(30, wrong), 1280, 720, O::Wait},
          {550, media(31, wrong), 1280, 720, O::Interrupted}},
         false,
         true},
    };
    for (const BarrierScript& script : scripts) {
        FullscreenTransition t;
        t.Active = t.Exiting = t.ExitCommitted = true;
        t.CommitTick = 5000;
        // Equal to the generation passed to each step below; a different one would end the barrier
        // as GenerationChanged.
        t.BeginGeneration = t.CommitGeneration = 4;
        t.StartPresentCount = base.Total;
        t.MediaPresentBaseline = base.Media;
        t.CachedResizePresentBaseline = base.CachedResize;
        t.MediaRequired = script.MediaRequired;
        t.ExpectedClientWidth = 1280;
        t.ExpectedClientHeight = 720;
        // Declared outside the loop because the flags of the last tick are checked after it.
        ExitBarrierStep step;
        for (const BarrierTick& tick : script.Ticks) {
            std::int32_t oldWidth = 0, oldHeight = 0;
            // Comes before the step, so presents are compared with the size the surface has now.
            // An unchanged size leaves the recorded match alone.
            RebaseExitBarrier(t, tick.SurfaceWidth, tick.SurfaceHeight, oldWidth, oldHeight);
            step = StepExitBarrier(t, tick.Presents, 4, script.FrameReady, t.CommitTick + tick.AtMs);
            EXPECT_EQ(step.Outcome, tick.Outcome) << script.Name << " at " << tick.AtMs;
        }
        EXPECT_EQ(step.Settled, script.Settled) << script.Name;
        EXPECT_EQ(step.TimedOut, script.TimedOut) << script.Name;
    }
}

TEST(FullscreenTransition, TheBarrierRecordsItsFirstMatchAndStopsOnARebuild) {
    FullscreenTransition t;
    t.ExitCommitted = true;
    t.CommitTick = 1000;
    t.CommitGeneration = 6;
    t.StartPresentCount = 10;
    t.ExpectedClientWidth = 640;
    t.ExpectedClientHeight = 360;
    const PresentCounts match{11, 1, 0, Size(640, 360), Size(640, 360), 0};
    ExitBarrierStep step = StepExitBarrier(t, match, 6, true, 1016);
    EXPECT_TRUE(step.FirstMatch);
    EXPECT_EQ(t.FirstMatchTick, 1016u);
    EXPECT_EQ(t.ReadyPresentCount, 11u);
    // A second match 14 ms later is too early to complete and must not move the recorded count, or
    // the wait would start again with each present.
    step = StepExitBarrier(t, PresentCounts{12, 2, 0, Size(640, 360), Size(640, 360), 0}, 6, true, 1030);
    EXPECT_FALSE(step.FirstMatch);
    EXPECT_EQ(t.ReadyPresentCount, 11u);
    // The changed generation wins although the counts still match.
    EXPECT_EQ(StepExitBarrier(t, match, 8, true, 1040).Outcome, ExitBarrierOutcome::GenerationChanged);

    // The rebase forgets the match; an unreadable (zero) surface changes nothing.
    std::int32_t oldWidth = 0, oldHeight = 0;
    EXPECT_FALSE(RebaseExitBarrier(t, 0, 0, oldWidth, oldHeight));
    EXPECT_FALSE(RebaseExitBarrier(t, 640, 360, oldWidth, oldHeight));
    // Only a real change of size returns true and hands back the old size. Clearing the tick and
    // the count makes the settling time start again from a match at 600x360.
    EXPECT_TRUE(RebaseExitBarrier(t, 600, 360, oldWidth, oldHeight));
    EXPECT_EQ(oldWidth, 640);
    EXPECT_EQ(t.ExpectedClientWidth, 600);
    EXPECT_EQ(t.FirstMatchTick, 0u);
    EXPECT_EQ(t.ReadyPresentCount, 0u);
}

}  // namespace
