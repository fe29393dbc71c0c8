// What the presents of a session measured, and the present hold the main window sets
// while the user sizes or moves the window. Written on libVLC's thread under the output's
// RenderMutex (the hold by the user-interface thread) and read by the user-interface
// thread through the output's status, so every value is atomic. The gap measurement
// starts again with every shared frame texture; the counts survive sessions.
#pragma once

#include "video/VideoOutputStatus.h"

#include <windows.h>

#include <atomic>
#include <cstdint>

// The present counts and sizes a fullscreen exit waits on, read once without a lock; the
// values may come from slightly different moments. Sizes are width << 32 | height.
struct PresentCounts {
    std::uint64_t Total = 0;         // every present: libVLC frames, cached-resize presents, redraws
    std::uint64_t Media = 0;         // libVLC frames
    std::uint64_t CachedResize = 0;  // the cached frame presented after a swap-chain resize
    std::uint64_t LastSize = 0;
    std::uint64_t LastMediaSize = 0;
    std::uint64_t LastCachedResizeSize = 0;
};

struct PresentStatistics {
    // Zeroes what measures gaps: the last present's time, the long counts, wait and gap.
    void ResetGaps() {
        LastPresentCounter.store(0);
        LongWaits.store(0);
        LongGaps.store(0);
        LastWaitMs.store(0);
        LastGapMs.store(0);
    }
    // A present of the last frame again (a redraw or the resize guard) that returned S_OK.
    void CountRedraw(std::uint32_t width, std::uint32_t height) {
        LastPresentedSize.store(static_cast<std::uint64_t>(width) << 32 | height);
        Presents.fetch_add(1);
    }
    // The resize guard's present of the cached frame at the resized swap chain's size.
    void CountCachedResize(std::uint32_t width, std::uint32_t height) {
        LastCachedResizeSize.store(static_cast<std::uint64_t>(width) << 32 | height);
        CachedResizePresents.fetch_add(1);
        CountRedraw(width, height);
    }
    // The open session presented a libVLC frame (the counts survive sessions).
    bool SessionPresentedFrame() const { return LastPresentedFrameSize.load() != 0; }
    PresentCounts Counts() const {
        return {Presents.load(),          PresentedFrames.load(),        CachedResizePresents.load(),
                LastPresentedSize.load(), LastPresentedFrameSize.load(), LastCachedResizeSize.load()};
    }
    VideoOutputStatus::PresentTiming Timing() const {
        return {LastWaitMs.load(), LastGapMs.load(),         LongWaits.load(),
                LongGaps.load(),   StillDrawing.load(),      SkippedWhileHeld.load(),
                Presents.load(),   LastPresentedSize.load(), LastPresentedFrameSize.load()};
    }

    std::atomic<std::int64_t> LastPresentCounter{0};  // performance counter at the last successful present
    std::atomic<std::uint64_t> LongWaits{0};
    std::atomic<std::uint64_t> LongGaps{0};
    std::atomic<std::int32_t> LastWaitMs{0};
    std::atomic<std::int32_t> LastGapMs{0};
    std::atomic<std::uint64_t> StillDrawing{0};
    std::atomic<std::uint64_t> SkippedWhileHeld{0};
    std::atomic<std::uint64_t> PresentedFrames{0};  // libVLC frames
    std::atomic<std::uint64_t> Presents{0};         // libVLC frames and redraws
    std::atomic<std::uint64_t> LastPresentedSize{0};
    std::atomic<std::uint64_t> LastPresentedFrameSize{0};  // 0 until the session presented a libVLC frame
    std::atomic<std::uint64_t> CachedResizePresents{0};
    std::atomic<std::uint64_t> LastCachedResizeSize{0};
    std::atomic<HRESULT> LastPresentResult{S_OK};
    std::atomic<HRESULT> DeviceRemovedReason{S_OK};

    // The hold: while suspended no present is made; until the grace deadline (a tick of
    // the output's clock) presents do not wait for the vertical blank.
    std::atomic<bool> Suspended{false};
    std::atomic<std::uint64_t> GraceUntil{0};
};
