// The poll's diagnostics samples: their clocks (0: none taken yet), the record the next
// playback sample compares with, and the lines the diagnostics display shows. A part of
// PlayerHostWindow; UI thread only.
#pragma once

#include "mainwindow/RtxGuardRules.h"

#include <cstdint>
#include <string>

struct DiagnosticsSamples {
    std::wstring ResolutionLine;  // the last resolution sample's display line
    std::wstring ResolutionPath;  // the media it was taken for
    std::uint64_t LastGpuGlassReportTick = 0;
    std::uint64_t LastFiveSecondTick = 0;
    std::uint64_t LastPlaybackSampleTick = 0;
    PlaybackSampleRecord PreviousSample;
    std::wstring FrameRateLine;
};
