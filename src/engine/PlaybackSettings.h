// The playback settings every new player gets (volume, rate, subtitle scale, view mode)
// and the audio requests for the next libVLC start. User-interface thread; kept for
// the engine's life.
#pragma once

#include "engine/EngineCodes.h"

#include <atomic>
#include <cstdint>

struct PlaybackSettings {
    std::int32_t Volume = 75;         // percent, 0..100
    float RateFactor = 1.0f;          // 0.25..4
    float SubtitleTextScale = 0.85f;  // 0.65..1.15
    VideoViewMode ViewMode = VideoViewMode::Fit;
    float AppliedVideoScale = -1.0f;  // the scale last given to libVLC; -1 while display fit is in force
    // Written with atomic exchanges, read when the argument list is built.
    std::atomic<AudioOutputChoice> AudioOutputRequest{AudioOutputChoice::Automatic};
    std::atomic<AudioClockChoice> AudioClockRequest{AudioClockChoice::Default};
};
