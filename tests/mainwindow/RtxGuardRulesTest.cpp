// The guard's luminance mode, the SDR reference's intake and freshness, and the
// playback sample's backward-jump and pacing causes, as tables on explicit ticks.
#include "mainwindow/RtxGuardRules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The latch stops only the path where libVLC generates HDR. A host HDR request still yields
// RtxSampling with the latch set, and even with the last two inputs false, which the other modes
// need true.
TEST(RtxGuardRules, TheLuminanceModeByRequestOutputAndSwapChain) {
    using M = LuminanceMode;
    // Rows fill the inputs by position and every value is a bool, so reordering the fields of
    // LuminanceModeInputs would still compile while quietly changing what each row tests.
    struct Case {
        const char* Name;
        LuminanceModeInputs In;
        LuminanceMode Expected;
    } cases[] = {
        {"host HDR requested", {true, true, true, true, false, false, false, false}, M::RtxSampling},
        {"host HDR requested, latch set", {true, true, true, true, false, true, false, false}, M::RtxSampling},
        {"libVLC generates HDR", {true, true, true, false, true, false, true, true}, M::RtxSampling},
        {"libVLC generates HDR, latch set", {true, true, true, false, true, true, true, true}, M::None},
        {"RTX HDR not requested: SDR reference", {false, true, true, false, false, false, true, true}, M::SdrReference},
        {"requested but nothing generates: SDR reference",
         {true, true, true, false, false, false, true, true},
         M::SdrReference},
        {"SDR swap chain: nothing", {true, true, true, false, false, false, false, true}, M::None},
        {"no frame yet", {false, true, true, false, false, false, true, false}, M::None},
        {"native output", {true, false, true, true, true, false, true, true}, M::None},
        {"no player", {true, true, false, true, true, false, true, true}, M::None},
        {"generate active without the request", {false, true, true, false, true, false, true, true}, M::None},
    };
    for (const Case& c : cases) EXPECT_EQ(ChooseLuminanceMode(c.In), c.Expected) << c.Name;
}

// Only the sample count varies, because the intake accepts or refuses a frame by it; the two luma
// values stay fixed.
FrameLumaStats Stats(std::uint64_t samples) { return {200, 120, samples}; }

// A reference of three frames at ticks 1000..1600, media 10 s, open 5, seek 2.
SdrReference ThreeFrameReference() {
    SdrReference reference;
    for (std::uint64_t i = 0; i < 3; ++i) {
        // The braces hold, in order, the restore flag, the seek serial, the media time in
        // microseconds, the open serial and the tick. Frame sequences run 10, 11, 12.
        EXPECT_TRUE(TakeSdrReference(reference, Stats(400), 10 + i, {false, 2, 10000000, 5, 1000 + 300 * i}));
    }
    return reference;
}

TEST(RtxGuardRules, TheReferenceTakesOnlyFullFramesAndRestartsAfterASeek) {
    SdrReference reference = ThreeFrameReference();
    EXPECT_EQ(reference.Count, 3u);
    // The reference keeps the sequence and tick of its newest frame: 10 + 2 = 12 and 1000 + 2 *
    // 300 = 1600.
    EXPECT_EQ(reference.FrameSequence, 12u);
    EXPECT_EQ(reference.CaptureTick, 1600u);
    // 63 samples is one below the minimum; the next call has enough samples but is refused because
    // a restore is pending. Neither changes the count.
    EXPECT_FALSE(TakeSdrReference(reference, Stats(63), 13, {false, 2, 10000000, 5, 1900}));
    EXPECT_FALSE(TakeSdrReference(reference, Stats(400), 13, {true, 2, 10000000, 5, 1900}));
    EXPECT_EQ(reference.Count, 3u);
    // 64 samples is the smallest frame accepted.
    EXPECT_TRUE(TakeSdrReference(reference, Stats(64), 13, {false, 3, 12000000, 5, 1900}));
    EXPECT_EQ(reference.Count, 1u);  // a new seek serial starts the count again
    // The count saturates: 1 + 150 accepted frames would be 151, but it stops at 100. The frame
    // sequence stays 14 throughout, so the intake does not filter out repeats by itself.
    for (int i = 0; i < 150; ++i) TakeSdrReference(reference, Stats(400), 14, {false, 3, 12000000, 5, 2000});
    EXPECT_EQ(reference.Count, 100u);
}

TEST(RtxGuardRules, FreshnessOfTheReference) {
    // Age runs from the newest frame at tick 1600, so 13600 is exactly 12000 ms old and still
    // fresh, while 13601 is not. The media distance is inclusive too, in both directions: 7 s and
    // 13 s both pass against 10 s.
    const SdrReference reference = ThreeFrameReference();
    struct Case {
        const char* Name;
        GuardMoment Moment;
        bool Expected;
    } cases[] = {
        {"fresh", {false, 2, 11000000, 5, 5000}, true},
        {"3 s of media apart", {false, 2, 13000000, 5, 5000}, true},
        {"3 s earlier", {false, 2, 7000000, 5, 5000}, true},
        {"more than 3 s apart", {false, 2, 13000001, 5, 5000}, false},
        {"restore pending", {true, 2, 11000000, 5, 5000}, false},
        {"after a seek", {false, 3, 11000000, 5, 5000}, false},
        {"no media time", {false, 2, -1, 5, 5000}, false},
        {"another open", {false, 2, 11000000, 6, 5000}, false},
        {"open serial 0", {false, 2, 11000000, 0, 5000}, false},
        {"12 s old", {false, 2, 11000000, 5, 13600}, true},
        {"older than 12 s", {false, 2, 11000000, 5, 13601}, false},
        {"taken after now", {false, 2, 11000000, 5, 1599}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsSdrReferenceFresh(reference, c.Moment), c.Expected) << c.Name;

    // Two frames that match in seek, open and media time and are only 700 ms old, so the count
    // alone makes them unusable.
    SdrReference two;
    TakeSdrReference(two, Stats(400), 1, {false, 2, 10000000, 5, 1000});
    TakeSdrReference(two, Stats(400), 2, {false, 2, 10000000, 5, 1300});
    EXPECT_FALSE(IsSdrReferenceFresh(two, {false, 2, 10000000, 5, 2000}));  // fewer than 3
    // An empty reference must not pass merely because the moment is all zeros as well.
    EXPECT_FALSE(IsSdrReferenceFresh(SdrReference{}, {false, 0, 0, 0, 0}));
}

TEST(RtxGuardRules, TheCauseOfABackwardJump) {
    // In order: media token, player session, output epoch, seek serial and restore flag. Several
    // rows set more than one cause at once to pin the precedence: a changed seek serial, then a
    // new generation, then a restore at either sample, then a recent seek.
    const SampleIdentity base{7, 3, 2, 10, false};
    struct Case {
        const char* Name;
        SampleIdentity Current;
        bool PreviousRestore;
        bool RecentSeek;
        const wchar_t* Expected;
    } cases[] = {
        {"user seek wins", {8, 4, 2, 11, true}, true, true, L"user_seek"},
        {"new media token", {8, 3, 2, 10, true}, false, true, L"player_generation_change"},
        {"new player session", {7, 4, 2, 10, false}, false, false, L"player_generation_change"},
        {"new output epoch", {7, 3, 9, 10, false}, false, false, L"player_generation_change"},
        {"restore now", {7, 3, 2, 10, true}, false, true, L"position_restore"},
        {"restore at the previous sample", {7, 3, 2, 10, false}, true, false, L"position_restore"},
        {"recent seek", {7, 3, 2, 10, false}, false, true, L"recent_user_seek"},
        {"nothing known", {7, 3, 2, 10, false}, false, false, L"undetermined"},
    };
    for (const Case& c : cases) {
        // A new copy for each row keeps one row's restore flag from reaching the next.
        SampleIdentity previous = base;
        previous.RestorePending = c.PreviousRestore;
        EXPECT_STREQ(BackwardJumpCause(previous, c.Current, c.RecentSeek), c.Expected) << c.Name;
    }
}

TEST(RtxGuardRules, TheFramePacingCause) {
    // With the interval fixed at 1000 ms, the number of presents equals the measured frame rate
    // and compares directly with the source rate.
    const auto pacing = [](std::uint64_t skips, std::uint64_t drops, std::uint64_t gaps, std::uint64_t presents,
                           double fps, bool resize, bool settings) {
        PacingInputs in;
        in.MoveSkips = skips;
        in.DxgiDrops = drops;
        in.LongGaps = gaps;
        in.Presents = presents;
        in.IntervalMs = 1000;
        in.OwnOutput = true;
        in.SourceFps = fps;
        in.ResizePending = resize;
        in.SettingsVisible = settings;
        const wchar_t* cause = FramePacingCause(in);
        // A null cause means there is nothing to report; it has to be mapped first, since a
        // std::wstring cannot be built from a null pointer.
        return std::wstring(cause ? cause : L"none");
    };
    // Every cause applies here, and the move skip outranks them all.
    EXPECT_EQ(pacing(1, 1, 1, 0, 24, true, true), L"interactive_move_skip");
    EXPECT_EQ(pacing(0, 1, 0, 24, 24, false, false), L"dxgi_backpressure");
    // A pending resize wins over visible settings when both could explain the long gaps.
    EXPECT_EQ(pacing(0, 0, 2, 24, 24, true, true), L"resize_settling");
    EXPECT_EQ(pacing(0, 0, 2, 24, 24, false, true), L"settings_visible");
    // Long gaps are reported even at the full 24 presents; without a known reason they stay
    // unattributed.
    EXPECT_EQ(pacing(0, 0, 2, 24, 24, false, false), L"unattributed");
    EXPECT_EQ(pacing(0, 0, 0, 24, 24, false, false), L"none");
    EXPECT_EQ(pacing(0, 0, 0, 18, 24, false, false), L"none");  // exactly 75 %
    // 17 of 24 is about 71 %, below the 75 % limit, so the low rate alone is enough for a report.
    EXPECT_EQ(pacing(0, 0, 0, 17, 24, false, false), L"unattributed");
    EXPECT_EQ(pacing(0, 0, 0, 0, 0, false, false), L"none");  // source rate unknown
    // A counter that went backwards, here from 9 to 5, gives 0 instead of wrapping to a huge
    // unsigned value.
    EXPECT_EQ(CounterDelta(5, 9), 0u);
    EXPECT_EQ(CounterDelta(9, 5), 4u);
}

}  // namespace
