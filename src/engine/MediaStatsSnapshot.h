// libVLC's running statistics of the playing media, copied by VlcBackend::GetMediaStats.
// Every field is 0 when Valid is false.
#pragma once

#include <cstdint>

struct MediaStatsSnapshot {
    bool Valid = false;
    std::uint64_t DecodedVideoBlocks = 0;
    std::uint64_t DisplayedPictures = 0;
    std::uint64_t LatePictures = 0;
    std::uint64_t LostPictures = 0;
    std::uint64_t DecodedAudioBlocks = 0;
    std::uint64_t PlayedAudioBuffers = 0;
    std::uint64_t LostAudioBuffers = 0;
    std::uint64_t DemuxDiscontinuities = 0;
    std::uint64_t InputBytesRead = 0;
    std::uint64_t DemuxBytesRead = 0;
    double InputBitrate = 0.0;
    double DemuxBitrate = 0.0;
};
