// The pure decisions of the main window's 300 ms poll and its timers: which timer ticks
// are served, when the output is probed again, the fate of an urgent native fallback,
// HDR presentation integrity, and the wait for a retired engine's release. No state, no
// calls; the window procedure and the poll (UI thread) feed them, tests call them.
#pragma once

#include "common/MainWindowTimerIds.h"  // the ids the gate decides on

#include <windows.h>

#include <cstdint>

constexpr UINT kUiPollMs = 300;

// What the window state says about every timer tick.
struct TimerGateInputs {
    bool Closing = false;
    std::int32_t RetireState = 0;  // 0 none, 1 retiring, 2 replacement starting
    bool InSizeMoveLoop = false;
    bool ResizeCommitPending = false;
};

enum class TimerGate {
    Ignore = 0,        // the tick returns 0 and does nothing
    Serve = 1,         // the timer's own case runs
    RetiredWatch = 2,  // TIMER_UI_POLL while retiring: only the retired-engine watch
    Pass = 3,          // TIMER_UI_POLL: one poll pass
};

// The six gating rules, in their order; the first (no state object) is the caller's.
TimerGate DecideTimerGate(const TimerGateInputs& state, UINT_PTR timer);

// Step 16: true when the player's own output plays a media in a visible window and no
// probing resize was asked yet or the last one is at least 5000 ms old.
bool IsPeriodicCheckDue(std::uint64_t now, std::uint64_t lastResizeTick, bool engineReady, bool nativeOutput,
                        bool hasPlayer, bool minimized);

// What an urgent fallback was begun for, and what is current now.
struct OutputSnapshot {
    std::uint64_t PlayerSessionId = 0;
    std::uint64_t OutputEpoch = 0;
    std::uint64_t MediaToken = 0;
};

enum class UrgentOutcome : std::int32_t {
    None = 0,
    Stale = 1,      // the player, output or media changed
    Failed = 2,     // the preparation failed or is missing: retry
    Preparing = 3,  // still preparing
    Ready = 4,      // commit it
    TimedOut = 5,   // not ready within 10000 ms
};

UrgentOutcome ClassifyOutputSnapshotChange(bool enabled, const OutputSnapshot& stored, const OutputSnapshot& current,
                                           bool notFailed, bool ready, std::uint64_t elapsedMs);

// Transfer codes of the renderer statistics (1 sRGB, 2 PQ, 3 HLG, 4 linear, 5 other) and
// surface formats (1 RGBA8, 2 RGB10A2, 3 FP16); other values are unknown.
const wchar_t* TransferName(std::uint32_t transfer);
const wchar_t* SurfaceFormatName(std::uint32_t format);

// 1 when an HDR source on an HDR display is not presented as HDR by the player's own output.
int IsOutputModeMismatch(bool displayHdrEligible, bool suppressed, bool enabled, bool alreadyHandled,
                         bool hdrColorSpaceActive, std::uint32_t sourceTransfer, std::uint32_t callbackTransfer,
                         std::uint32_t surfaceFormat);

enum class RetiredEngineWait : std::int32_t { Wait = 0, ReleaseReturned = 1, StillBlocked = 2 };

RetiredEngineWait ClassifyRetiredEngineWait(std::int32_t retireState, bool releaseDone, std::uint64_t now,
                                            std::uint64_t retireStartTick, bool stillBlockedReported);
