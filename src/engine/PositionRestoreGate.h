// Decides when a freshly opened media plays steadily enough for the position restore:
// a run of advancing samples over the stable time, or a time-out. Owned by VlcBackend
// and fed by its restore on the UI thread.
#pragma once

#include "engine/PlaybackProgressSample.h"

#include <cstdint>

struct PositionRestoreGate {
    enum class Verdict { Waiting = 0, Stable = 1, TimedOut = 2 };

    // Stable and TimedOut latch.
    Verdict Evaluate(const PlaybackProgressSample& sample, std::uint64_t stableMs, std::uint64_t timeoutMs);
    void Reset() { *this = PositionRestoreGate{}; }

    bool Active = false;
    bool Stable = false;
    bool TimedOut = false;
    bool HaveBaseline = false;  // the counters below are a valid baseline
    std::uint64_t MediaToken = 0;
    std::uint64_t FirstTick = 0;     // start of the observation
    std::uint64_t RunStartTick = 0;  // first sample of the advancing run; 0 when none
    std::uint64_t LastAdvanceTick = 0;
    std::uint64_t LastSampleTick = 0;
    std::uint32_t AdvanceCount = 0;
    std::int64_t LastTimeUs = -1;
    std::uint64_t ReadBytes = 0;
    std::uint64_t DemuxReadBytes = 0;
    std::uint64_t DecodedVideo = 0;
    std::uint64_t DecodedAudio = 0;
    std::uint64_t DisplayedPictures = 0;
    std::uint64_t PlayedAudioBuffers = 0;

private:
    void EndRun();
    void StoreCounters(const PlaybackProgressSample& sample);
};
