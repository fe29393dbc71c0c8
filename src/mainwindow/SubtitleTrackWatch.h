// The main window's watch on libVLC's own subtitle track during the first seconds after
// external cues were installed: libVLC may select a track by itself, and the watch turns
// it off again. Set and read by the subtitle result and timer, zeroed by every open; UI
// thread only.
#pragma once

#include <cstdint>

inline constexpr std::uint64_t kSubtitleTrackWatchMs = 5000;
inline constexpr std::uint64_t kSubtitleTrackCheckMs = 500;

struct SubtitleTrackWatch {
    std::uint64_t Deadline = 0;   // clock milliseconds; 0 when inactive
    std::uint64_t LastCheck = 0;  // of the last track listing; 0 before the first
};
