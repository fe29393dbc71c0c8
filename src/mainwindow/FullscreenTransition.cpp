/*
 * Computes the window rectangle of a fullscreen animation and decides when entering or leaving is
 * finished. The caller supplies clocks and present counts; the waiting state lives in
 * FullscreenTransition. Entry needs one new present of about the expected size. Exit is polled
 * through StepExitBarrier, which also wants the match to settle, and RebaseExitBarrier restarts
 * that settling when the surface size changes.
 */
#include "mainwindow/FullscreenTransition.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// The difference is taken in double, so distant LONG values cannot overflow. Halfway from -1920 to
// 0 gives -960.
LONG Interpolate(LONG start, LONG target, float eased) {
    const double value = static_cast<double>(start) + (static_cast<double>(target) - start) * eased;
    return static_cast<LONG>(std::lround(value));
}

bool Within(std::uint64_t size, std::int32_t width, std::int32_t height) {
    // Widening to signed 64 bits first keeps a smaller present from wrapping around to a huge
    // difference.
    return std::abs(static_cast<std::int64_t>(PresentWidth(size)) - width) <= kPresentSizeSlack &&
           std::abs(static_cast<std::int64_t>(PresentHeight(size)) - height) <= kPresentSizeSlack;
}

}  // namespace

// A size packs the width in the upper 32 bits and the height in the lower 32.
std::uint32_t PresentWidth(std::uint64_t size) { return static_cast<std::uint32_t>(size >> 32); }
std::uint32_t PresentHeight(std::uint64_t size) { return static_cast<std::uint32_t>(size & 0xFFFFFFFFu); }

// The edges follow a smooth curve while progress reports plain time: a quarter of the way through,
// progress is 0.25 but the edges have moved only 0.156.
RECT AnimatedTransitionRect(const RECT& start, const RECT& target, std::uint64_t elapsedMs, float& progress) {
    const float t = std::clamp(static_cast<float>(elapsedMs) / static_cast<float>(kFullscreenAnimationMs), 0.0f, 1.0f);
    const float eased = t * t * (3.0f - 2.0f * t);
    progress = t;
    return {Interpolate(start.left, target.left, eased), Interpolate(start.top, target.top, eased),
            Interpolate(start.right, target.right, eased), Interpolate(start.bottom, target.bottom, eased)};
}

// True also means giving up: past the time limit, without a ready frame or without an expected
// size there is nothing to wait for.
bool IsEntryDone(const FullscreenTransition& transition, const PresentCounts& presents, std::uint64_t elapsedMs,
                 bool frameReady) {
    if (elapsedMs > kFullscreenEntryWaitLimitMs || !frameReady || transition.ExpectedClientWidth == 0 ||
        transition.ExpectedClientHeight == 0) {
        return true;
    }
    return presents.Total > transition.StartPresentCount &&
           Within(presents.LastSize, transition.ExpectedClientWidth, transition.ExpectedClientHeight);
}

// The old size is written only when the result is true. CommitTick stays, so a rebase does not
// extend the timeout.
bool RebaseExitBarrier(FullscreenTransition& transition, std::int32_t surfaceWidth, std::int32_t surfaceHeight,
                       std::int32_t& oldWidth, std::int32_t& oldHeight) {
    if (surfaceWidth <= 0 || surfaceHeight <= 0 ||
        (surfaceWidth == transition.ExpectedClientWidth && surfaceHeight == transition.ExpectedClientHeight)) {
        return false;
    }
    oldWidth = transition.ExpectedClientWidth;
    oldHeight = transition.ExpectedClientHeight;
    transition.ExpectedClientWidth = surfaceWidth;
    transition.ExpectedClientHeight = surfaceHeight;
    transition.FirstMatchTick = 0;
    transition.ReadyPresentCount = 0;
    return true;
}

ExitBarrierStep StepExitBarrier(FullscreenTransition& transition, const PresentCounts& presents,
                                std::uint64_t generation, bool frameReady, std::uint64_t now) {
    ExitBarrierStep step;
    const bool newMedia = presents.Media > transition.MediaPresentBaseline;
    const bool newCached = !transition.MediaRequired && presents.CachedResize > transition.CachedResizePresentBaseline;
    step.SourceReady = newMedia || newCached;
    const std::int32_t width = transition.ExpectedClientWidth;
    const std::int32_t height = transition.ExpectedClientHeight;
    // A media present of the wrong size falls through to the cached-resize present.
    step.MatchingSurface = width != 0 && height != 0 &&
                           ((newMedia && Within(presents.LastMediaSize, width, height)) ||
                            (newCached && Within(presents.LastCachedResizeSize, width, height)));
    // This return comes before any write to the transition, so a stale generation cannot start the
    // settling time.
    if (generation != transition.CommitGeneration) {
        step.Outcome = ExitBarrierOutcome::GenerationChanged;
        return step;
    }
    step.FrameReadyNow = frameReady && step.MatchingSurface && presents.Total > transition.StartPresentCount;
    // Only the first match sets the tick; 0 stands for none yet.
    if (step.FrameReadyNow && transition.FirstMatchTick == 0) {
        transition.FirstMatchTick = now;
        transition.ReadyPresentCount = presents.Total;
        step.FirstMatch = true;
    }
    step.Settled = step.FrameReadyNow && transition.FirstMatchTick != 0 && now >= transition.FirstMatchTick &&
                   now - transition.FirstMatchTick >= kFullscreenExitSettleMs;
    // A clock reading before the commit counts as 0 instead of wrapping into an instant timeout.
    const std::uint64_t sinceCommit = now >= transition.CommitTick ? now - transition.CommitTick : 0;
    step.TimedOut = sinceCommit >= kFullscreenExitBarrierMs;
    // Waiting goes on only while a frame is ready and time remains. With no ready frame the exit
    // completes at once; a timeout interrupts it unless it has just settled.
    if (!step.Settled && frameReady && !step.TimedOut) return step;
    step.Outcome = !step.TimedOut || step.Settled ? ExitBarrierOutcome::Completed : ExitBarrierOutcome::Interrupted;
    return step;
}
