// Fuzzes the overlay's rules: the active text over fuzzed cues and times, and the box over
// fuzzed client sizes, bars and gaps. The input is read as little-endian fields; cues keep
// the parser's invariants (sorted, at most 90 s, texts of 1 to 400 units).
#include "FuzzInvariants.h"

#include "subtitles/SubtitleOverlayRules.h"

#include <cstdint>
#include <cstring>

namespace {

class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : Data(data), Size(size) {}
    bool More() const { return Offset < Size; }
    std::uint32_t Next(std::size_t bytes) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < bytes && Offset < Size; ++i) value |= std::uint32_t{Data[Offset++]} << (8 * i);
        return value;
    }

private:
    const std::uint8_t* Data;
    std::size_t Size;
    std::size_t Offset = 0;
};

bool Active(const SubtitleCue& cue, std::int64_t time) { return cue.StartUs <= time && time < cue.EndUs; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in(data, size);
    const auto width = static_cast<std::int32_t>(in.Next(4));
    const auto height = static_cast<std::int32_t>(in.Next(4));
    const auto limit = static_cast<std::int32_t>(in.Next(4));
    const auto gap = static_cast<std::int32_t>(in.Next(4));
    const SubtitleOverlayRect r = ComputeSubtitleOverlayRect(width, height, limit, gap);
    if (r.Width != 0 || r.Height != 0) {
        Require(width > 0 && height > 0 && r.X >= 0 && r.Y >= 0 && r.Width > 0 && r.Height > 0);
        Require(std::int64_t{r.X} + r.Width <= width && std::int64_t{r.Y} + r.Height <= height);
        Require(r.Width <= 3840 && r.Height <= 400);
    } else {
        Require(r.X == 0 && r.Y == 0);
    }

    std::vector<SubtitleCue> cues;
    std::int64_t start = 0;
    const std::size_t count = in.Next(1) % 40;
    for (std::size_t i = 0; i < count && in.More(); ++i) {
        start += std::int64_t{in.Next(2)} * 1000;
        const std::int64_t length = (std::int64_t{in.Next(3)} % 90000 + 1) * 1000;
        const std::size_t units = in.Next(2) % kSubtitleMaxCueChars + 1;
        std::wstring text(units, static_cast<wchar_t>(L'a' + in.Next(1) % 3));  // few letters: equal texts occur
        cues.push_back({start, start + length, text});
    }
    CheckCues(cues);
    while (in.More()) {
        const std::int64_t time = static_cast<std::int32_t>(in.Next(4)) * std::int64_t{1000};
        const std::wstring text = FindActiveCueText(cues, time);
        Require(text.size() <= kSubtitleMaxActiveChars);
        bool anyActive = false;
        for (const SubtitleCue& cue : cues) anyActive = anyActive || (time >= 0 && Active(cue, time));
        Require(text.empty() == !anyActive);
        if (text.empty()) continue;
        // One active cue's text, or two active texts joined by one LF, the earlier first.
        bool formed = false;
        for (std::size_t i = 0; i < cues.size() && !formed; ++i) {
            if (!Active(cues[i], time)) continue;
            formed = text == cues[i].Text;
            for (std::size_t j = i + 1; j < cues.size() && !formed; ++j) {
                formed = Active(cues[j], time) && cues[i].Text != cues[j].Text &&
                         text == cues[i].Text + L"\n" + cues[j].Text;
            }
        }
        Require(formed);
    }
    return 0;
}
