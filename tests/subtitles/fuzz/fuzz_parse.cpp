// Fuzzes the whole road of a subtitle file's bytes: DecodeSubtitleBytes, then
// ParseSubtitleText in each of the three formats.
#include "FuzzInvariants.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::wstring text = DecodeSubtitleBytes(std::string_view(reinterpret_cast<const char*>(data), size));
    Require(text.size() <= size);
    if (text.empty()) return 0;
    for (const SubtitleFormat format : {SubtitleFormat::Srt, SubtitleFormat::WebVtt, SubtitleFormat::Ass}) {
        const std::vector<SubtitleCue> cues = ParseSubtitleText(text, format);
        CheckCues(cues);
        // Stable: parsing the same text again gives the same list.
        const std::vector<SubtitleCue> again = ParseSubtitleText(text, format);
        Require(again.size() == cues.size());
        for (std::size_t i = 0; i < cues.size(); ++i) Require(again[i].Text == cues[i].Text);
    }
    return 0;
}
