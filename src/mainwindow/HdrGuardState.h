// The poll's HDR and RTX guard: the near-black detector (it sets the RTX HDR failure
// latch), the SDR reference it compares with, the preview line's rate limit and the last
// reported first-present pair. A part of PlayerHostWindow; UI thread only.
#pragma once

#include "engine/PlaybackHealthDetectors.h"
#include "mainwindow/RtxGuardRules.h"

#include <cstdint>

struct HdrGuardState {
    HdrBlackOutputDetector BlackDetector;
    SdrReference Reference;
    std::uint64_t LastPreviewTick = 0;
    std::uint64_t LastPreviewSequence = 0;
    std::uint64_t FirstPresentSessionId = 0;
    std::uint64_t FirstPresentEpoch = 0;
};
