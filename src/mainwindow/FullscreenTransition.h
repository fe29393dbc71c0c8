// The smooth fullscreen transition's record and the pure steps of its 16 ms tick: the
// animated region, the entry's wait for a fullscreen-sized present and the exit's present
// barrier. PlayerHostWindow owns the one record and runs the steps on the UI thread
// (PlayerHostWindowFullscreen.cpp); the steps touch no window, so tests drive them with
// scripted present counts.
#pragma once

#include "mainwindow/UiPollRules.h"
#include "video/PresentStatistics.h"

#include <windows.h>

#include <cstdint>

constexpr UINT kFullscreenTransitionTickMs = 16;
constexpr std::uint64_t kFullscreenAnimationMs = 240;
// The entry stops waiting for a fullscreen-sized present this long after its begin.
constexpr std::uint64_t kFullscreenEntryWaitLimitMs = 489;
// The exit releases its region at the latest this long after the windowed commit.
constexpr std::uint64_t kFullscreenExitBarrierMs = 550;
// A matching present must have been seen for this long before the exit settles.
constexpr std::uint64_t kFullscreenExitSettleMs = 34;
// The deferred swap-chain resize is retried at most this often during the barrier.
constexpr std::uint64_t kFullscreenResizeRetryMs = 48;
// A present within this many pixels of the expected size matches it.
constexpr std::int32_t kPresentSizeSlack = 2;

// One smooth transition; reset whole (assigning a fresh record) when it ends.
struct FullscreenTransition {
    bool Active = false;   // a smooth transition runs; timer 7 is set
    bool Exiting = false;  // it leaves fullscreen (false: enters it)
    RECT StartRect{};      // screen: the window rectangle at the begin
    RECT TargetRect{};     // screen: the monitor (entry) or the windowed rectangle (exit)
    RECT RegionOrigin{};   // screen: its top-left corner is the origin of region rectangles
    std::uint64_t StartTick = 0;
    std::uint64_t StartPresentCount = 0;  // total presents at the begin; re-taken at the exit commit
    std::uint64_t BeginGeneration = 0;    // the engine's output generation at the begin
    std::uint64_t CommitGeneration = 0;   // ... at the exit commit (0 before)
    bool ExitCommitted = false;           // the exit's windowed endpoint stands; the barrier runs
    std::uint64_t CommitTick = 0;
    std::uint64_t FirstMatchTick = 0;  // the first present at the new size (0: none yet)
    std::uint64_t ReadyPresentCount = 0;
    std::uint64_t MediaPresentBaseline = 0;
    std::uint64_t CachedResizePresentBaseline = 0;
    bool MediaRequired = false;            // the media played at the commit: only a libVLC frame ends the barrier
    std::int32_t ExpectedClientWidth = 0;  // the video surface's client size a present must match
    std::int32_t ExpectedClientHeight = 0;
    std::uint64_t NextOutputResizeTick = 0;
};

std::uint32_t PresentWidth(std::uint64_t size);
std::uint32_t PresentHeight(std::uint64_t size);

// The animated rectangle `elapsedMs` into the 240 ms animation: each edge moved from start
// to target along the smoothstep curve, rounded half away from zero. `progress` gets t.
RECT AnimatedTransitionRect(const RECT& start, const RECT& target, std::uint64_t elapsedMs, float& progress);

// After the entry's animation: true when it finishes (completed), false while it waits
// for a present at the expected fullscreen size.
bool IsEntryDone(const FullscreenTransition& transition, const PresentCounts& presents, std::uint64_t elapsedMs,
                 bool frameReady);

// The barrier's rebase: when the surface's client size (both sides positive) differs from
// the expected one, it becomes the expected size and the first match is forgotten. True
// when it did; `oldWidth`/`oldHeight` get the size replaced.
bool RebaseExitBarrier(FullscreenTransition& transition, std::int32_t surfaceWidth, std::int32_t surfaceHeight,
                       std::int32_t& oldWidth, std::int32_t& oldHeight);

enum class ExitBarrierOutcome : std::uint8_t { Wait, Completed, Interrupted, GenerationChanged };

struct ExitBarrierStep {
    ExitBarrierOutcome Outcome = ExitBarrierOutcome::Wait;
    bool SourceReady = false;
    bool MatchingSurface = false;
    bool FrameReadyNow = false;
    bool FirstMatch = false;  // this tick saw the first matching present
    bool Settled = false;
    bool TimedOut = false;
};

// One tick of the exit barrier after the rebase: records the first matching present in
// the transition and says whether to keep waiting or how to finish.
ExitBarrierStep StepExitBarrier(FullscreenTransition& transition, const PresentCounts& presents,
                                std::uint64_t generation, bool frameReady, std::uint64_t now);
