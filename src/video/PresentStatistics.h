// What the presents of a session measured, written on libVLC's thread under the output's
// RenderMutex and read by the user-interface thread through the output's status. The gap
// measurement starts again with every shared frame texture; the counts survive sessions.
#pragma once

#include <windows.h>

#include <cstdint>

struct PresentStatistics {
    struct GapMeasurement {
        std::int64_t LastPresentCounter = 0;  // performance counter at the last successful present
        std::uint64_t LongWaits = 0;
        std::uint64_t LongGaps = 0;
        std::int32_t LastWaitMs = 0;
        std::int32_t LastGapMs = 0;
    };
    GapMeasurement Gaps;
    std::uint64_t PresentedFrames = 0;
    HRESULT LastPresentResult = S_OK;
};
