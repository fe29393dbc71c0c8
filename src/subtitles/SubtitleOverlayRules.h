// The overlay's arithmetic, apart from its window: which cue text shows at a moment, where
// the box goes in the client area and how large its text is drawn. Free of state and of
// the platform (the fuzz harness builds it natively); any thread.
#pragma once

#include "subtitles/SubtitleCue.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr std::size_t kSubtitleMaxActiveCues = 2;
inline constexpr std::size_t kSubtitleMaxActiveChars = 800;  // the joining LF included

struct SubtitleOverlayRect {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
};

// The text of at most two cues active at `timeUs` (sorted `cues`), the later-starting one
// last, joined by LF; empty below time 0 or when none is active.
std::wstring FindActiveCueText(const std::vector<SubtitleCue>& cues, std::int64_t timeUs);
// The overlay's box in client pixels: centred, its bottom on the higher of `gap` above
// `bottomLimit` (the bars' top; below 0 for none) and a margin above the client's bottom.
// All zero when nothing fits.
SubtitleOverlayRect ComputeSubtitleOverlayRect(std::int32_t clientWidth, std::int32_t clientHeight,
                                               std::int32_t bottomLimit, std::int32_t gap);
// The text size in pixels for `lines` lines in a box `height` pixels high at `scale`.
float SubtitleTextSize(std::int32_t height, std::int32_t lines, float scale);
