// The pure decisions of the UI poll: the timer gate, the urgent fallback's outcome, HDR
// presentation integrity, the periodic re-probe and the retired engine's wait.
#include "common/EnvironmentSwitches.h"
#include "common/MainWindowTimerIds.h"
#include "mainwindow/MainWindowProc.h"
#include "mainwindow/UiPollRules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Tables for the decision functions behind the UI poll, which get state and times as arguments, so
// no window, engine or clock is needed. Each row names its situation, and the name is printed when
// the row fails. Many rows set several conditions at once, because what is tested is mostly which
// rule wins. The time limits are checked on both sides, one millisecond apart. The last test is
// the exception in touching process state: it sets an environment variable and removes it again.
struct GateCase {
    const char* Name;
    TimerGateInputs State;
    UINT_PTR Timer;
    TimerGate Expected;
};

TEST(UiPollRules, TimerGateDecidesEveryTimerInRuleOrder) {
    // The four inputs are, in order: closing, the retirement state, inside a size-move loop, and a
    // resize commit pending. State 1 is an engine retiring and 2 its replacement starting.
    const TimerGateInputs idle{};
    const TimerGateInputs closing{true, 0, false, false};
    const TimerGateInputs closingRetiring{true, 1, true, true};
    const TimerGateInputs retiring{false, 1, false, false};
    const TimerGateInputs retiringSizing{false, 1, true, false};
    const TimerGateInputs starting{false, 2, false, false};
    const TimerGateInputs sizing{false, 0, true, false};
    const TimerGateInputs commit{false, 0, false, true};
    // Closing is decided first, then retiring, then sizing or a pending commit. With everything
    // set, the poll is ignored, though retiring alone would run the watch. Retiring while sizing
    // still runs the watch, though sizing alone would ignore the poll, so a window drag does not
    // stop the wait for the old engine.
    const GateCase cases[] = {
        {"idle poll runs a pass", idle, TIMER_UI_POLL, TimerGate::Pass},
        {"idle other timer is served", idle, TIMER_SEEK_SETTLE, TimerGate::Serve},
        {"timer 12 is never served", idle, TIMER_NEVER_SET, TimerGate::Ignore},
        {"closing serves only the shutdown poll", closing, TIMER_ENGINE_SHUTDOWN_POLL, TimerGate::Serve},
        {"closing ignores the poll", closing, TIMER_UI_POLL, TimerGate::Ignore},
        {"closing ignores the settings save", closing, TIMER_APPEARANCE_SAVE, TimerGate::Ignore},
        {"closing wins over retiring", closingRetiring, TIMER_UI_POLL, TimerGate::Ignore},
        {"retiring saves the settings", retiring, TIMER_APPEARANCE_SAVE, TimerGate::Serve},
        {"retiring poll runs only the watch", retiring, TIMER_UI_POLL, TimerGate::RetiredWatch},
        {"retiring watch runs inside a size-move loop", retiringSizing, TIMER_UI_POLL, TimerGate::RetiredWatch},
        {"retiring ignores the resize commit", retiring, TIMER_RESIZE_COMMIT, TimerGate::Ignore},
        {"retiring serves the fullscreen transition", retiring, TIMER_FULLSCREEN_TRANSITION, TimerGate::Serve},
        {"retiring ignores the subtitle overlay", retiring, TIMER_SUBTITLE_OVERLAY, TimerGate::Ignore},
        {"retiring ignores the shutdown poll", retiring, TIMER_ENGINE_SHUTDOWN_POLL, TimerGate::Ignore},
        {"size-move ignores the poll", sizing, TIMER_UI_POLL, TimerGate::Ignore},
        {"size-move ignores the auto-hide", sizing, TIMER_CHROME_AUTOHIDE, TimerGate::Ignore},
        {"size-move ignores the display reconfigure", sizing, TIMER_DISPLAY_RECONFIGURE, TimerGate::Ignore},
        {"size-move serves the resize commit", sizing, TIMER_RESIZE_COMMIT, TimerGate::Serve},
        {"size-move serves the fullscreen transition", sizing, TIMER_FULLSCREEN_TRANSITION, TimerGate::Serve},
        {"size-move serves the seek settle", sizing, TIMER_SEEK_SETTLE, TimerGate::Serve},
        {"commit pending ignores the poll", commit, TIMER_UI_POLL, TimerGate::Ignore},
        {"commit pending serves the subtitle overlay", commit, TIMER_SUBTITLE_OVERLAY, TimerGate::Serve},
        {"replacement starting: no pass", starting, TIMER_UI_POLL, TimerGate::Ignore},
        {"replacement starting serves the others", starting, TIMER_APPEARANCE_SAVE, TimerGate::Serve},
        {"replacement starting serves the snapshot", starting, TIMER_SETTINGS_STACK_SNAPSHOT, TimerGate::Serve},
    };
    for (const GateCase& c : cases) EXPECT_EQ(DecideTimerGate(c.State, c.Timer), c.Expected) << c.Name;
}

TEST(UiPollRules, UrgentFallbackOutcomes) {
    // Both snapshots must agree in all three numbers and none may be 0; two equal snapshots
    // holding a 0 are still stale.
    const OutputSnapshot stored{5, 7, 9};
    // The checks run in order: disabled, stale, ready, timed out, failed, preparing. Ready
    // therefore wins even at 20000 ms, but only if nothing failed. From 10000 ms on the time-out
    // wins over a failure, which ends the retries; at 9999 ms an output still preparing may go on.
    struct Case {
        const char* Name;
        bool Enabled;
        OutputSnapshot Stored;
        OutputSnapshot Current;
        bool NotFailed;
        bool Ready;
        std::uint64_t Elapsed;
        UrgentOutcome Expected;
    } cases[] = {
        {"disabled", false, stored, stored, true, true, 0, UrgentOutcome::None},
        {"zero session", true, {0, 7, 9}, {0, 7, 9}, true, true, 0, UrgentOutcome::Stale},
        {"zero epoch", true, {5, 0, 9}, {5, 0, 9}, true, true, 0, UrgentOutcome::Stale},
        {"zero token", true, {5, 7, 0}, {5, 7, 0}, true, true, 0, UrgentOutcome::Stale},
        {"new player", true, stored, {6, 7, 9}, true, true, 0, UrgentOutcome::Stale},
        {"new output", true, stored, {5, 8, 9}, true, true, 0, UrgentOutcome::Stale},
        {"new media", true, stored, {5, 7, 10}, true, true, 0, UrgentOutcome::Stale},
        {"ready even late", true, stored, stored, true, true, 20000, UrgentOutcome::Ready},
        {"ready but failed is a retry", true, stored, stored, false, true, 100, UrgentOutcome::Failed},
        {"preparing at 9999 ms", true, stored, stored, true, false, 9999, UrgentOutcome::Preparing},
        {"time-out at 10000 ms", true, stored, stored, true, false, 10000, UrgentOutcome::TimedOut},
        {"failed then time-out", true, stored, stored, false, false, 10000, UrgentOutcome::TimedOut},
        {"failed retries", true, stored, stored, false, false, 0, UrgentOutcome::Failed},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClassifyOutputSnapshotChange(c.Enabled, c.Stored, c.Current, c.NotFailed, c.Ready, c.Elapsed),
                  c.Expected)
            << c.Name;
    }
}

TEST(UiPollRules, HdrSourcesMustBePresentedAsHdr) {
    // The code 0, used in the unknown row, is no known transfer or format.
    constexpr std::uint32_t srgb = 1, pq = 2, hlg = 3, linear = 4;
    constexpr std::uint32_t rgba8 = 1, rgb10 = 2, fp16 = 3;
    // Expected is 1 for a mismatch. One is possible only when the display is eligible, output is
    // enabled and not suppressed, this media was not handled before, and the source is PQ or HLG.
    // It is then avoided by an HDR colour space together with either RGB10 carrying PQ or HLG, or
    // FP16 carrying linear light. PQ values in an FP16 surface are a mismatch even though both
    // look like HDR.
    struct Case {
        const char* Name;
        bool Eligible, Suppressed, Enabled, Handled, HdrSpace;
        std::uint32_t Source, Callback, Surface;
        int Expected;
    } cases[] = {
        {"PQ through an RGB10A2 PQ chain", true, false, true, false, true, pq, pq, rgb10, 0},
        {"HLG through RGB10A2", true, false, true, false, true, hlg, hlg, rgb10, 0},
        {"PQ through FP16 scRGB", true, false, true, false, true, pq, linear, fp16, 0},
        {"PQ without an HDR colour space", true, false, true, false, false, pq, pq, rgb10, 1},
        {"PQ flattened to sRGB 8-bit", true, false, true, false, true, pq, srgb, rgba8, 1},
        {"PQ into FP16 but not linear", true, false, true, false, true, pq, pq, fp16, 1},
        {"SDR source", true, false, true, false, false, srgb, srgb, rgba8, 0},
        {"unknown source", true, false, true, false, false, 0, 0, 0, 0},
        {"SDR display", false, false, true, false, false, pq, srgb, rgba8, 0},
        {"suppressed", true, true, true, false, false, pq, srgb, rgba8, 0},
        {"not enabled", true, false, false, false, false, pq, srgb, rgba8, 0},
        {"already handled for this media", true, false, true, true, false, pq, srgb, rgba8, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsOutputModeMismatch(c.Eligible, c.Suppressed, c.Enabled, c.Handled, c.HdrSpace, c.Source, c.Callback,
                                       c.Surface),
                  c.Expected)
            << c.Name;
    }
    EXPECT_EQ(std::wstring(TransferName(2)), L"PQ_ST2084");
    // A code outside the known ones yields a name rather than a null pointer, so the string can be
    // built from it.
    EXPECT_EQ(std::wstring(TransferName(6)), L"unknown");
    EXPECT_EQ(std::wstring(SurfaceFormatName(3)), L"FP16");
    EXPECT_EQ(std::wstring(SurfaceFormatName(0)), L"unknown");
}

TEST(UiPollRules, PeriodicProbeEveryFiveSecondsOfAVisibleCustomOutput) {
    // A last tick of 0 means that no probe has run yet, so the first is due at once, after only
    // 100 ms.
    EXPECT_TRUE(IsPeriodicCheckDue(100, 0, true, false, true, false));
    // 5999 - 1000 is 4999, one short of the interval; the next line reaches exactly 5000 and is
    // due.
    EXPECT_FALSE(IsPeriodicCheckDue(5999, 1000, true, false, true, false));
    EXPECT_TRUE(IsPeriodicCheckDue(6000, 1000, true, false, true, false));
    // With unsigned times, 500 - 1000 would wrap to a huge age and look overdue, so this order
    // needs a check of its own.
    EXPECT_FALSE(IsPeriodicCheckDue(500, 1000, true, false, true, false)) << "a clock behind the tick waits";
    // From here each line changes one of the four flags, with a time that would otherwise be due,
    // so each flag alone must hold the probe back.
    EXPECT_FALSE(IsPeriodicCheckDue(9000, 0, false, false, true, false));
    EXPECT_FALSE(IsPeriodicCheckDue(9000, 0, true, true, true, false));
    EXPECT_FALSE(IsPeriodicCheckDue(9000, 0, true, false, false, false));
    EXPECT_FALSE(IsPeriodicCheckDue(9000, 0, true, false, true, true));
}

TEST(UiPollRules, RetiredEngineWaitWarnsOnceAfterFifteenSeconds) {
    using W = RetiredEngineWait;
    // A release that has returned ends the wait at once, whatever the times say and whether or not
    // the warning was given.
    EXPECT_EQ(ClassifyRetiredEngineWait(1, true, 0, 0, false), W::ReleaseReturned);
    EXPECT_EQ(ClassifyRetiredEngineWait(1, true, 99999, 1000, true), W::ReleaseReturned);
    // 15999 - 1000 is 14999 and still waits; one millisecond more makes 15000 and reports the
    // block.
    EXPECT_EQ(ClassifyRetiredEngineWait(1, false, 15999, 1000, false), W::Wait);
    EXPECT_EQ(ClassifyRetiredEngineWait(1, false, 16000, 1000, false), W::StillBlocked);
    // The last argument says that the warning was already given, so the same age now only waits.
    EXPECT_EQ(ClassifyRetiredEngineWait(1, false, 16000, 1000, true), W::Wait);
    EXPECT_EQ(ClassifyRetiredEngineWait(1, false, 500, 1000, false), W::Wait) << "a clock going backwards";
    // A start time of 0 means that none was recorded; without this rule the age would come out as
    // 99999 and warn falsely.
    EXPECT_EQ(ClassifyRetiredEngineWait(1, false, 99999, 0, false), W::Wait);
    // Only state 1 is a retirement to wait for. In 0 and 2 even a returned release is not
    // reported.
    EXPECT_EQ(ClassifyRetiredEngineWait(0, true, 99999, 1000, false), W::Wait);
    EXPECT_EQ(ClassifyRetiredEngineWait(2, true, 99999, 1000, false), W::Wait);
}

TEST(UiPollRules, TheRetirementExperimentNeedsExactlyOne) {
    // Blanks on either side and a second digit are refused, so neither trimming, number parsing
    // nor a prefix comparison would pass.
    const struct {
        const wchar_t* Value;
        bool Expected;
    } cases[] = {{L"1", true}, {L"1 ", false}, {L"11", false}, {L"0", false}, {L"", false}, {L" 1", false}};
    for (const auto& c : cases) {
        SetEnvironmentVariableW(L"Q9_TEST_EXACTLY_ONE", c.Value);
        // The quotes make a leading or trailing blank visible in a failure message.
        EXPECT_EQ(EnvValueIsExactlyOne(L"Q9_TEST_EXACTLY_ONE"), c.Expected) << '"' << c.Value << '"';
    }
    // A null value deletes the variable, unlike the empty string in the table, which sets it to
    // nothing. This tests the unset case and leaves the process environment as it was.
    SetEnvironmentVariableW(L"Q9_TEST_EXACTLY_ONE", nullptr);
    EXPECT_FALSE(EnvValueIsExactlyOne(L"Q9_TEST_EXACTLY_ONE"));
}

}  // namespace
