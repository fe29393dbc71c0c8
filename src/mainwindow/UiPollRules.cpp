/*
 * Turns values handed in by the caller into verdicts: whether a timer tick runs, whether the
 * output is due for another probe, what became of a fallback, whether HDR reaches the screen and
 * how long a retired engine has been blocking. The functions hold no state and do not call one
 * another, so each answer depends only on its arguments. Within a function the order of the tests
 * is the rule: the first match wins, and moving a line changes the result. Ticks and durations are
 * unsigned milliseconds, so differences are taken only after the order of the two ticks is
 * checked.
 */
#include "mainwindow/UiPollRules.h"

namespace {

constexpr std::uint64_t kPeriodicProbeMs = 5000;
constexpr std::uint64_t kUrgentTimeoutMs = 10000;
constexpr std::uint64_t kStillBlockedMs = 15000;

constexpr std::uint32_t kTransferPq = 2;
constexpr std::uint32_t kTransferHlg = 3;
constexpr std::uint32_t kTransferLinear = 4;
constexpr std::uint32_t kSurfaceRgb10A2 = 2;
constexpr std::uint32_t kSurfaceFp16 = 3;

bool IsHdrTransfer(std::uint32_t transfer) { return transfer == kTransferPq || transfer == kTransferHlg; }

}  // namespace

// Closing outranks retiring, and retiring outranks sizing. With RetireState 1 and a resize
// pending, for example, TIMER_UI_POLL still yields RetiredWatch, because the sizing test is not
// reached.
TimerGate DecideTimerGate(const TimerGateInputs& state, UINT_PTR timer) {
    if (state.Closing) return timer == TIMER_ENGINE_SHUTDOWN_POLL ? TimerGate::Serve : TimerGate::Ignore;
    if (state.RetireState == 1) {
        // A fullscreen transition keeps its ticks, else its region and its lock on F11 would
        // wait for the release: one running at the start ends at the next tick (the player's
        // generation changed), one begun meanwhile runs as usual.
        if (timer == TIMER_APPEARANCE_SAVE || timer == TIMER_FULLSCREEN_TRANSITION) return TimerGate::Serve;
        return timer == TIMER_UI_POLL ? TimerGate::RetiredWatch : TimerGate::Ignore;
    }
    // These timers are settled before the sizing test, so a pending resize cannot hold back the
    // TIMER_RESIZE_COMMIT tick.
    switch (timer) {
        case TIMER_SETTINGS_STACK_SNAPSHOT:
        case TIMER_SUBTITLE_OVERLAY:
        case TIMER_FULLSCREEN_TRANSITION:
        case TIMER_RESIZE_COMMIT:
            return TimerGate::Serve;
        case TIMER_NEVER_SET:
            return TimerGate::Ignore;
        default:
            break;
    }
    const bool sizing = state.InSizeMoveLoop || state.ResizeCommitPending;
    if (sizing && (timer == TIMER_UI_POLL || timer == TIMER_CHROME_AUTOHIDE || timer == TIMER_DISPLAY_RECONFIGURE)) {
        return TimerGate::Ignore;
    }
    if (timer != TIMER_UI_POLL) return TimerGate::Serve;
    // RetireState 2 holds back the poll alone; other timers that got this far were served one line
    // earlier.
    return state.RetireState == 2 ? TimerGate::Ignore : TimerGate::Pass;
}

bool IsPeriodicCheckDue(std::uint64_t now, std::uint64_t lastResizeTick, bool engineReady, bool nativeOutput,
                        bool hasPlayer, bool minimized) {
    if (!engineReady || nativeOutput || !hasPlayer || minimized) return false;
    // A tick of 0 means no resize was asked yet, so the check is due at once. A last tick later
    // than now gives false instead of wrapping to a huge age. With the last at 7000, the check
    // becomes due at 12000.
    return lastResizeTick == 0 || (now >= lastResizeTick && now - lastResizeTick >= kPeriodicProbeMs);
}

UrgentOutcome ClassifyOutputSnapshotChange(bool enabled, const OutputSnapshot& stored, const OutputSnapshot& current,
                                           bool notFailed, bool ready, std::uint64_t elapsedMs) {
    if (!enabled) return UrgentOutcome::None;
    // Identity comes before readiness: a result prepared for another player, output or media must
    // not be committed, and a zero in the stored snapshot counts as no match.
    if (stored.PlayerSessionId == 0 || stored.OutputEpoch == 0 || stored.MediaToken == 0 ||
        stored.PlayerSessionId != current.PlayerSessionId || stored.OutputEpoch != current.OutputEpoch ||
        stored.MediaToken != current.MediaToken) {
        return UrgentOutcome::Stale;
    }
    // Ready is tested before the timeout, so a preparation that completes at 10200 ms is still
    // committed. A failed one reports Failed up to 9999 ms and TimedOut from 10000 ms on.
    if (notFailed && ready) return UrgentOutcome::Ready;
    if (elapsedMs >= kUrgentTimeoutMs) return UrgentOutcome::TimedOut;
    return notFailed ? UrgentOutcome::Preparing : UrgentOutcome::Failed;
}

const wchar_t* TransferName(std::uint32_t transfer) {
    switch (transfer) {
        case 1:
            return L"sRGB";
        case kTransferPq:
            return L"PQ_ST2084";
        case kTransferHlg:
            return L"HLG";
        case kTransferLinear:
            return L"linear";
        case 5:
            return L"other";
        default:
            return L"unknown";
    }
}

const wchar_t* SurfaceFormatName(std::uint32_t format) {
    switch (format) {
        case 1:
            return L"RGBA8";
        case kSurfaceRgb10A2:
            return L"RGB10A2";
        case kSurfaceFp16:
            return L"FP16";
        default:
            return L"unknown";
    }
}

int IsOutputModeMismatch(bool displayHdrEligible, bool suppressed, bool enabled, bool alreadyHandled,
                         bool hdrColorSpaceActive, std::uint32_t sourceTransfer, std::uint32_t callbackTransfer,
                         std::uint32_t surfaceFormat) {
    if (!displayHdrEligible || suppressed || !enabled || alreadyHandled || !IsHdrTransfer(sourceTransfer)) return 0;
    if (!hdrColorSpaceActive) return 1;
    // Two pairings count as HDR once the colour space is active: PQ or HLG in RGB10A2, and linear
    // in FP16. PQ in FP16 therefore returns 1.
    if (IsHdrTransfer(callbackTransfer) && surfaceFormat == kSurfaceRgb10A2) return 0;
    if (callbackTransfer == kTransferLinear && surfaceFormat == kSurfaceFp16) return 0;
    return 1;
}

RetiredEngineWait ClassifyRetiredEngineWait(std::int32_t retireState, bool releaseDone, std::uint64_t now,
                                            std::uint64_t retireStartTick, bool stillBlockedReported) {
    if (retireState != 1) return RetiredEngineWait::Wait;
    if (releaseDone) return RetiredEngineWait::ReleaseReturned;
    // The caller passes back whether it has reported the block, so StillBlocked comes up once per
    // retirement; a start tick of 0 disables it.
    if (!stillBlockedReported && retireStartTick != 0 && now >= retireStartTick &&
        now - retireStartTick >= kStillBlockedMs) {
        return RetiredEngineWait::StillBlocked;
    }
    return RetiredEngineWait::Wait;
}
