// Confirms that playback really continues at the target after the one restore seek:
// advancing input, output and clock near the target for a while, or failure after
// 8 s. Owned by VlcBackend and fed by its restore on the UI thread.
#pragma once

#include "engine/PlaybackProgressSample.h"

#include <cstdint>

struct TransportProgressGate {
    enum class Verdict { Waiting = 0, Confirmed = 1, Failed = 2 };

    Verdict Evaluate(const PlaybackProgressSample& sample, std::int64_t targetUs);
    void Reset() { *this = TransportProgressGate{}; }

    PlaybackProgressSample LastSample;  // the sample taken just before the seek, at first
    std::uint64_t BaseTick = 0;         // when the seek was issued
    std::uint64_t RunStartTick = 0;
    std::uint64_t LastAdvanceTick = 0;
    std::uint32_t AdvanceCount = 0;
};
