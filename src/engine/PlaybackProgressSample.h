// One look at the playing media (intent, clock and libVLC's counters), taken by
// VlcBackend::SnapshotPlaybackProgress for the restore gates. A plain value.
#pragma once

#include <cstdint>

struct PlaybackProgressSample {
    std::uint64_t Tick = 0;  // milliseconds of the engine's clock
    std::uint64_t MediaToken = 0;
    bool Playing = false;
    bool Paused = false;
    bool StatsValid = false;
    std::int64_t TimeUs = -1;  // -1 without a player
    std::uint64_t ReadBytes = 0;
    std::uint64_t DemuxReadBytes = 0;
    std::uint64_t DecodedVideo = 0;
    std::uint64_t DecodedAudio = 0;
    std::uint64_t DisplayedPictures = 0;
    std::uint64_t PlayedAudioBuffers = 0;
};
