// The poll's watch over the output of the current media and player generation: the
// engine's counters it started from and what it has seen since. A part of
// PlayerHostWindow; UI thread only. Started over whole (ResetOutputWatch) at a player
// generation change and at every fresh open.
#pragma once

#include "engine/EngineStateRecords.h"

#include <cstdint>

struct OutputWatch {
    bool HdrIntegrityMismatchSeen = false;
    std::uint64_t RequestTick = 0;           // start of the generation or of a stall recovery
    std::uint64_t FailureFirstSeenTick = 0;  // 0: no failure classified
    RendererStatsSnapshot StatsBaseline;     // counters at the generation change
    std::uint32_t ConverterRejectionBaseline = 0;
    std::uint64_t CustomOutputEpoch = 0;
    std::uint64_t StartTick = 0;
    std::uint64_t LastNewPresentTick = 0;      // 0: none
    std::int64_t MediaTimeAtLastPresent = -1;  // -1: none
    bool MediaPresented = false;               // a frame of this generation was presented
};
