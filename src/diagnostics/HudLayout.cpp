/*
 * Computes the display's place, size and text from plain numbers and strings, with no window calls
 * and no state kept. ComputeHudPlacement starts from ComputeHudFrame and shrinks the font until
 * the text fits; BuildHudText composes the text and HudVisibleText cuts it to what an area can
 * hold. Lengths are in pixels, design values being multiplied by the scale.
 */
#include "diagnostics/HudLayout.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::int32_t kCompactLineLimit = 7;
constexpr const wchar_t* kCompactKeys[] = {L"File:", L"Playback:",       L"FPS:", L"Adapter:", L"D3D11",
                                           L"RTX ",  L"Resolution (5s):"};

// Saturates at INT32_MAX, because casting a larger double to a 32-bit integer is undefined.
std::int32_t RoundUp(double value) {
    const double up = std::ceil(value);
    return up >= 2147483647.0 ? INT32_MAX : static_cast<std::int32_t>(up);
}

}  // namespace

// 144 DPI gives 1.5; 288 DPI would give 3.0 and is held at 2.5.
float HudScale(UINT dpi) { return std::clamp(static_cast<float>(dpi) / 96.0f, 0.75f, 2.5f); }

std::int32_t RoundHalfAway(double value) { return static_cast<std::int32_t>(std::lround(value)); }

float HudTextWidth(std::int32_t width, float scale) {
    return std::max(static_cast<float>(width) - 2.0f * 10.0f * scale - 56.0f * scale, 1.0f);
}

// A 1280 x 720 parent at scale 1 gives Left 12, Top 82, Width 1000, TextWidth 924 and Available
// 626. In a tiny parent the corner moves towards 0 and the sizes stay at least 1.
HudFrame ComputeHudFrame(const HudLayoutInput& input) {
    const float s = input.Scale;
    const std::int32_t edge = RoundHalfAway(12.0 * s);
    HudFrame frame;
    frame.Left = std::min(edge, std::max(input.ParentWidth - 48, 0));
    frame.Top = std::min(RoundHalfAway(82.0 * s), std::max(input.ParentHeight - 48, 0));
    frame.Width = std::min(RoundHalfAway(1000.0 * s), std::max(input.ParentWidth - frame.Left - edge, 1));
    frame.TextWidth = HudTextWidth(frame.Width, s);
    frame.Available = std::max(input.ParentHeight - frame.Top - edge, 1);
    return frame;
}

HudPlacement ComputeHudPlacement(const HudLayoutInput& input, const HudTextMeasure* measure) {
    const float s = input.Scale;
    const HudFrame frame = ComputeHudFrame(input);
    const std::int32_t available = frame.Available;
    HudPlacement placement;
    placement.Width = frame.Width;
    float textHeight = 0.0f;
    if (measure) {
        // Takes the largest size from 12 down to 8 whose text plus 18 scaled pixels fits the
        // available height; if none fits, 8 stays.
        for (int size = 12; size >= 8; --size) {
            textHeight = (*measure)(static_cast<float>(size) * s, frame.TextWidth);
            placement.FontSize = static_cast<float>(size);
            if (static_cast<float>(available) >= 18.0f * s + textHeight) break;
        }
    }
    // Also taken for a NaN height. Ten lines at scale 1 count as 160 pixels, giving a Height of
    // 178 if that much is available.
    if (!(textHeight > 0.0f)) textHeight = static_cast<float>(input.LineCount) * 16.0f * s;
    placement.Height = std::min(std::max(RoundUp(18.0 * s + textHeight), RoundHalfAway(48.0 * s)), available);
    // The 64-bit sum keeps a large drag offset from overflowing; an upper bound of at least 0
    // keeps the clamp range valid when the display is wider than its parent.
    placement.X = static_cast<std::int32_t>(
        std::clamp(static_cast<std::int64_t>(frame.Left) + input.DragOffset.x, std::int64_t{0},
                   static_cast<std::int64_t>(std::max(input.ParentWidth - placement.Width, 0))));
    placement.Y = static_cast<std::int32_t>(
        std::clamp(static_cast<std::int64_t>(frame.Top) + input.DragOffset.y, std::int64_t{0},
                   static_cast<std::int64_t>(std::max(input.ParentHeight - placement.Height, 0))));
    return placement;
}

std::wstring HudVisibleText(const std::wstring& text, float width, float height, float scale, bool wrap) {
    // A line is at least one em high, a character at least 0.3 em wide.
    const float em = 8.0f * scale;
    // At scale 1, height 84 gives 10 + 2 = 12 lines and width 250 gives 104 + 1 = 105 columns.
    const std::size_t lineLimit = static_cast<std::size_t>(std::max(height, 0.0f) / em) + 2;
    const std::size_t columnLimit = static_cast<std::size_t>(std::max(width, 0.0f) / (0.3f * em)) + 1;
    std::wstring shown;
    std::size_t lines = 0;
    for (std::size_t start = 0; start < text.size() && lines < lineLimit;) {
        std::size_t end = text.find(L'\n', start);
        end = end == std::wstring::npos ? text.size() : end + 1;
        const std::size_t length = end - start;
        // Rounds up: 250 characters, line feed included, at 105 columns take 3 rows.
        const std::size_t rows = wrap ? std::max<std::size_t>((length + columnLimit - 1) / columnLimit, 1) : 1;
        const std::size_t taken = std::min(rows, lineLimit - lines);
        if (taken < rows || (!wrap && length > columnLimit)) {
            shown.append(text, start, taken * columnLimit);
            // The cut dropped the line feed; without it the next line would run on in this row.
            if (!wrap && end <= text.size() && text[end - 1] == L'\n') shown += L'\n';
        } else {
            shown.append(text, start, length);
        }
        lines += taken;
        start = end;
    }
    return shown;
}

std::int32_t ClampHudOpacity(std::int32_t percent) { return std::clamp(percent, 20, 100); }

std::uint8_t HudPanelAlpha(bool modern, std::int32_t opacityPercent) {
    if (!modern) return 212;
    // 100 percent gives 103, 50 gives 51, and 20 gives 20, raised to 42.
    return static_cast<std::uint8_t>(std::clamp(ClampHudOpacity(opacityPercent) * 103 / 100, 42, 240));
}

std::vector<std::wstring> SplitLines(const std::wstring& text) {
    std::vector<std::wstring> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) end = text.size();
        std::size_t length = end - start;
        // The length is tested first, so an empty line does not look at the character before it.
        if (length > 0 && text[start + length - 1] == L'\r') --length;
        if (length > 0) lines.emplace_back(text, start, length);
        start = end + 1;
    }
    return lines;
}

std::wstring BuildHudText(const std::wstring& hudText, bool compact) {
    if (!compact) return L"Z9 IZEVA VUVIDA   |   DIAGNOSTICS   Ctrl+Shift+I\n" + hudText;
    std::wstring text = L"Z9 IZEVA VUVIDA   |   DIAGNOSTICS\n";
    std::int32_t kept = 0;
    for (const std::wstring& line : SplitLines(hudText)) {
        if (kept == kCompactLineLimit) break;
        // rfind from position 0 can match only at the start of the line, so a key further in does
        // not count.
        const bool key = std::any_of(std::begin(kCompactKeys), std::end(kCompactKeys),
                                     [&](const wchar_t* prefix) { return line.rfind(prefix, 0) == 0; });
        if (key) {
            text += line;
            text += L'\n';
            ++kept;
        }
    }
    return text;
}
