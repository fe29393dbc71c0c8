/*
 * Plain arithmetic for what the overlay shows and where. One function picks and joins the cue text
 * for a moment, another fits a box into the client area, and the last fits a number of text lines
 * into that box's height. None of them keeps state.
 */
#include "subtitles/SubtitleOverlayRules.h"

#include <algorithm>

std::wstring FindActiveCueText(const std::vector<SubtitleCue>& cues, std::int64_t timeUs) {
    if (timeUs < 0) return {};
    const auto later = std::upper_bound(cues.begin(), cues.end(), timeUs,
                                        [](std::int64_t time, const SubtitleCue& cue) { return time < cue.StartUs; });
    const SubtitleCue* chosen[kSubtitleMaxActiveCues] = {};
    std::size_t count = 0;
    std::size_t chars = 0;
    for (auto it = later; it != cues.begin();) {
        const SubtitleCue& cue = *--it;
        // Cues are sorted by start and none lasts longer than this, so all earlier ones have ended
        // too.
        if (timeUs - cue.StartUs > kSubtitleMaxCueDurationUs) break;
        if (timeUs >= cue.EndUs || cue.Text.empty()) continue;
        if (std::any_of(chosen, chosen + count, [&](const SubtitleCue* c) { return c->Text == cue.Text; })) continue;
        const std::size_t joined = chars + cue.Text.size() + (count == 0 ? 0 : 1);
        // The latest-starting cues win: a third distinct text, or one that would pass 800
        // characters, ends the search.
        if (count == kSubtitleMaxActiveCues || joined > kSubtitleMaxActiveChars) break;
        chosen[count++] = &cue;
        chars = joined;
    }
    std::wstring text;
    if (count == 0) return text;
    text.reserve(chars);
    // Walked backwards: the earlier-starting cue is the last chosen and goes on top.
    for (std::size_t i = count; i-- > 0;) {
        if (!text.empty()) text.push_back(L'\n');
        text += chosen[i]->Text;
    }
    return text;
}

SubtitleOverlayRect ComputeSubtitleOverlayRect(std::int32_t clientWidth, std::int32_t clientHeight,
                                               std::int32_t bottomLimit, std::int32_t gap) {
    if (clientWidth <= 0 || clientHeight <= 0) return {};
    const std::int64_t w = clientWidth;
    const std::int64_t h = clientHeight;
    const std::int64_t clampedGap = std::clamp<std::int64_t>(gap, 0, std::max<std::int64_t>(h / 8, 0));
    const std::int64_t limit = bottomLimit < 0 ? h : bottomLimit;
    const std::int64_t bottom = std::clamp<std::int64_t>(limit - clampedGap, 0, h);
    const std::int64_t width = std::min(std::clamp<std::int64_t>(w * 88 / 100, 220, 3840), w);
    const std::int64_t height =
        std::min(std::clamp<std::int64_t>(h / 7, 90, 400), std::max<std::int64_t>(bottom - 8, 0));
    if (height == 0) return {};
    const std::int64_t margin = std::clamp<std::int64_t>(h * 12 / 100, 78, 240);
    // For 1280 x 720 with the limit at 600 and a gap of 10, bottom is 590, height 102 and margin
    // 86; the smaller of 488 and 532 gives y 488.
    const std::int64_t y =
        std::min(std::max<std::int64_t>(bottom - height, 0), std::max<std::int64_t>(h - margin - height, 0));
    return {static_cast<std::int32_t>((w - width) / 2), static_cast<std::int32_t>(y), static_cast<std::int32_t>(width),
            static_cast<std::int32_t>(height)};
}

float SubtitleTextSize(std::int32_t height, std::int32_t lines, float scale) {
    const float base = std::clamp(static_cast<float>(height) * 0.32f, 23.0f, 96.0f) * scale;
    // At scale 0.85 a box 102 high has base 27.7; two lines allow 31.1 and keep it, three allow
    // 20.7 and shrink the text.
    const float fit = static_cast<float>(height - 20) / std::max(static_cast<float>(lines) * 1.32f, 1.4f);
    return std::clamp(std::min(base, fit), 14.0f, 96.0f);
}
