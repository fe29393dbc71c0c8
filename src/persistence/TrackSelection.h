// A file's audio and subtitle track choice: saved with its resume state, carried by the
// progress writer and the end-of-file journal, restored by the media engine. A plain
// value copied whole; the stores keep its fields unchanged.
#pragma once

#include <cstdint>
#include <string>

struct TrackSelection {
    std::wstring AudioTrackKey;
    std::wstring SubtitleTrackKey;
    std::wstring AudioTrackLabel;
    std::wstring SubtitleTrackLabel;
    std::wstring ExternalSubtitlePath;  // empty when none is attached
    int64_t AudioTrackIndex = 0;
    int64_t SubtitleTrackIndex = 0;
    bool SelectedAudio = false;
    bool SelectedSubtitle = false;
    bool SubtitlesDisabled = false;

    bool operator==(const TrackSelection&) const = default;
};
