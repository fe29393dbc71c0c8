// The cues of an external subtitle file and the limits every parse keeps: shared by the
// parser, the sidecar service, the overlay and the main window. Plain data, any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct SubtitleCue {
    std::int64_t StartUs = 0;  // from the start of the media, at least 0
    std::int64_t EndUs = 0;    // after StartUs, at most kSubtitleMaxCueDurationUs after it
    std::wstring Text;         // lines joined by LF; never empty, trimmed
};

enum class SubtitleFormat : std::int32_t { Srt = 0, WebVtt = 1, Ass = 2 };

inline constexpr std::size_t kSubtitleMaxFileBytes = 8388608;  // also the decoder's upper bound
inline constexpr std::size_t kSubtitleMinDecodedBytes = 2;
inline constexpr std::size_t kSubtitleMaxLines = 200000;
inline constexpr std::size_t kSubtitleMaxBlockLines = 12;
inline constexpr std::int64_t kSubtitleMaxCueDurationUs = 90000000;
inline constexpr std::size_t kSubtitleMaxLineChars = 400;  // one cleaned SRT or WebVTT line
inline constexpr std::size_t kSubtitleMaxCueChars = 400;   // line breaks included
inline constexpr std::size_t kSubtitleMaxCues = 10000;
inline constexpr std::size_t kSubtitleMinAssFormatNames = 3;
inline constexpr std::size_t kSubtitleMaxAssFormatNames = 23;
