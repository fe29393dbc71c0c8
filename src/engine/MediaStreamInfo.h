// What VlcBackend::CollectMediaInfo tells about the playing streams: the chosen video and
// audio track and the track counts, for the file information dialog and the overlay.
#pragma once

#include <cstdint>
#include <string>

struct MediaStreamInfo {
    std::wstring VideoCodec;
    std::wstring AudioCodec;
    std::wstring VideoSize;      // "W x H"
    std::wstring FrameRateText;  // "%.3f fps"
    std::wstring SampleAspect;   // "N:D"
    std::wstring AudioFormat;    // rate text and channel text joined by " · "
    std::uint32_t VideoTrackCount = 0;
    std::uint32_t AudioTrackCount = 0;
    std::uint32_t TextTrackCount = 0;
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    std::uint32_t VideoBitrate = 0;  // bits per second
    std::uint32_t AudioBitrate = 0;
    std::uint32_t SampleRate = 0;  // Hz
    std::uint32_t Channels = 0;
    std::uint32_t SampleAspectNum = 0;
    std::uint32_t SampleAspectDen = 0;
    double FrameRate = 0.0;  // 0 when the track gives none
};
