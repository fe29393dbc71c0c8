/*
 * Turns slider settings into colours in steps: InterfaceColorPalette interpolates between seven
 * stops, Desaturated pulls the result toward grey, and the accent functions add opacity or mix in
 * a neutral. Positions 1 to 166 use plain magenta in place of the palette, except in
 * InterfaceColorPalette itself. FirstSixthRamp fades that magenta in for the light-mode accents,
 * so they do not jump when the slider leaves 0.
 */
#include "gallery/InterfaceColors.h"

#include "chrome/ThemeColors.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

float Clamp01(float x) { return std::min(std::max(x, 0.0f), 1.0f); }

float Luminance(const D2D1_COLOR_F& c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

constexpr D2D1_COLOR_F kMagenta{1.0f, 0.0f, 1.0f, 1.0f};

// The fade-in over the first sixth of the slider.
float FirstSixthRamp(std::int32_t colorPosition) {
    // Quintic ease, flat at both ends: 0 at position 0 and below, about 0.5 at 83, and 1 from 167
    // on.
    const float m = Clamp01(static_cast<float>(std::min(colorPosition, 1000)) / 166.66667f);
    return ((6.0f * m - 15.0f) * m + 10.0f) * m * m * m;
}

D2D1_COLOR_F Desaturated(D2D1_COLOR_F base, std::int32_t saturationPercent) {
    const float s = std::clamp(static_cast<float>(std::clamp(saturationPercent, 10, 100)) / 100.0f, 0.1f, 1.0f);
    // Scaling the distance from the luminance keeps that luminance: magenta has 0.2848, so at 50 %
    // red becomes 0.6424 and green 0.1424.
    const float l = Luminance(base);
    return {l + (base.r - l) * s, l + (base.g - l) * s, l + (base.b - l) * s, 1.0f};
}

}  // namespace

D2D1_COLOR_F InterfaceColorPalette(std::int32_t colorPosition) {
    const std::array<RampColor, 7>& stops = InterfaceColorStops();
    const float t = Clamp01(static_cast<float>(std::clamp(colorPosition, 0, 1000)) / 1000.0f) * 6.0f;
    // Index 5 is the last with a stop after it: position 1000 gives t = 6, so i stays 5 and f is
    // 1, which lands on the seventh stop.
    const std::size_t i = std::min(static_cast<std::size_t>(std::floor(t)), std::size_t{5});
    const float f = Clamp01(t - static_cast<float>(i));
    const auto mix = [f](float from, float to) { return (from + (to - from) * f) / 255.0f; };
    const RampColor& a = stops[i];
    const RampColor& b = stops[i + 1];
    return {mix(a.Red, b.Red), mix(a.Green, b.Green), mix(a.Blue, b.Blue), 1.0f};
}

D2D1_COLOR_F InterfaceColorFromSetting(std::int32_t colorPosition, std::int32_t saturationPercent) {
    const D2D1_COLOR_F base =
        colorPosition >= 1 && colorPosition <= 166 ? kMagenta : InterfaceColorPalette(colorPosition);
    return Desaturated(base, saturationPercent);
}

D2D1_COLOR_F InterfaceAccentFill(std::int32_t colorPosition, std::int32_t saturationPercent,
                                 std::int32_t darkModePercent, float alpha) {
    // Dark mode ignores the slider position, even 0. At 50 %, k is 0.5 and grey 0.204; a base
    // alpha of 0.1 gives 0.235 + 0.1 = 0.335.
    if (darkModePercent > 0) {
        const float d = Clamp01(static_cast<float>(darkModePercent) / 100.0f);
        const float k = (3.0f - 2.0f * d) * d * d;
        const float grey = 0.38f - 0.352f * k;
        const float a = std::clamp(alpha * 2.35f, 0.18f, 0.46f);
        return {grey, grey, grey, std::clamp(0.2f * k + a, 0.18f, 0.66f)};
    }
    if (colorPosition <= 0) return {0.0f, 0.0f, 0.0f, 0.0f};
    D2D1_COLOR_F colour =
        Desaturated(colorPosition < 167 ? kMagenta : InterfaceColorPalette(colorPosition), saturationPercent);
    colour.a = Clamp01(FirstSixthRamp(colorPosition) * alpha);
    return colour;
}

float AccentBlendFactor(float base, const AccentRecord& accent, bool unscaled) {
    // Opacity 0 still counts as 5 %, while 228 % turns a base of 0.5 into 1.14, which the return
    // cuts to 1.
    const float m = unscaled ? 1.0f : std::clamp(static_cast<float>(accent.OpacityPercent) / 100.0f, 0.05f, 2.28f);
    return Clamp01(base * m);
}

D2D1_COLOR_F AccentBlendColor(bool hot, const AccentRecord& accent) {
    const float c = hot ? 0.58f : 0.32f;
    const float alpha = (1.0f - c) * (hot ? 0.71f : 0.68f) + c;
    constexpr D2D1_COLOR_F kNeutral{48.0f / 255.0f, 54.0f / 255.0f, 65.0f / 255.0f, 1.0f};
    if (accent.DarkModePercent > 0 || accent.ColorPosition <= 0) return {kNeutral.r, kNeutral.g, kNeutral.b, alpha};
    const D2D1_COLOR_F col = InterfaceColorFromSetting(accent.ColorPosition, accent.SaturationPercent);
    // The cap keeps at least 28 % of the neutral in the mix; the ramp reaches it at about 0.69.
    const float l = std::clamp(FirstSixthRamp(accent.ColorPosition) * 1.044f, 0.0f, 0.72f);
    const auto mix = [l](float colour, float neutral) { return l * colour + (1.0f - l) * neutral; };
    return {mix(col.r, kNeutral.r), mix(col.g, kNeutral.g), mix(col.b, kNeutral.b), alpha};
}
