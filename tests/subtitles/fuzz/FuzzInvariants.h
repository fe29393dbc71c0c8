// The invariants every cue list of the subtitle parser keeps, checked by the harnesses on
// every output; a breach aborts so that libFuzzer keeps the input.
#pragma once

#include "subtitles/SubtitleParsing.h"

#include <cstdlib>

inline void Require(bool holds) {
    if (!holds) std::abort();
}

inline bool IsTrimmedText(const std::wstring& text) { return TrimWhitespace(text).size() == text.size(); }

inline void CheckCues(const std::vector<SubtitleCue>& cues) {
    Require(cues.size() <= kSubtitleMaxCues);
    for (std::size_t i = 0; i < cues.size(); ++i) {
        const SubtitleCue& cue = cues[i];
        Require(cue.StartUs >= 0 && cue.EndUs > cue.StartUs && cue.EndUs - cue.StartUs <= kSubtitleMaxCueDurationUs);
        Require(!cue.Text.empty() && cue.Text.size() <= kSubtitleMaxCueChars && IsTrimmedText(cue.Text));
        if (i > 0) Require(cues[i - 1].StartUs <= cue.StartUs);
    }
}
