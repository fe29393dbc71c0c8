// Fuzzes the field functions on their own: the timestamps of the three formats, the
// SRT/WebVTT text line, the WebVTT tag check, the ASS text and the trim. The input's bytes
// are taken as UTF-16 code units (low byte first) so that any unit can reach them.
#include "FuzzInvariants.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::wstring text;
    for (std::size_t i = 0; i + 1 < size; i += 2) text.push_back(static_cast<wchar_t>(data[i] | data[i + 1] << 8));

    constexpr std::int64_t kLargestTime = ((99LL * 3600 + 59 * 60 + 59) * 1000 + 999) * 1000;
    for (const SubtitleFormat format : {SubtitleFormat::Srt, SubtitleFormat::WebVtt}) {
        const std::int64_t us = ParseCueTimestamp(text, format);
        Require(us == -1 || (us >= 0 && us <= kLargestTime && us % 1000 == 0));
    }
    const std::int64_t assUs = ParseAssTimestamp(text);
    Require(assUs == -1 || (assUs >= 0 && assUs <= kLargestTime && assUs % 10000 == 0));

    bool ok = true;
    const std::wstring line = CleanCueText(text, ok);
    Require(line.size() <= kSubtitleMaxLineChars && IsTrimmedText(line));
    Require(ok || line.empty());
    Require(line.find(L'\0') == std::wstring::npos);
    HasOnlyBasicVttTags(text);

    const std::wstring assText = DecodeAssText(text);
    Require(assText.size() <= kSubtitleMaxCueChars && IsTrimmedText(assText));
    Require(assText.find_first_of(L"{}") == std::wstring::npos);

    const std::wstring_view trimmed = TrimWhitespace(text);
    Require(IsTrimmedText(std::wstring(trimmed)) && trimmed.size() <= text.size());
    return 0;
}
