/*
 * Chains read, decode and parse, stopping at the first stage that yields nothing; emptiness is the
 * only failure signal passed between them.
 */
#include "subtitles/SubtitleFile.h"

#include "subtitles/SubtitleParsing.h"

#include "common/SmallTextFile.h"

bool LoadSubtitleFile(const std::wstring& path, SubtitleFormat format, std::vector<SubtitleCue>& cues) {
    cues.clear();
    const std::string bytes = ReadSmallTextFile(path, kSubtitleMaxFileBytes);
    if (bytes.empty()) return false;
    const std::wstring text = DecodeSubtitleBytes(bytes);
    if (text.empty()) return false;
    cues = ParseSubtitleText(text, format);
    return !cues.empty();
}
