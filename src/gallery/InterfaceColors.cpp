#include "gallery/InterfaceColors.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

float Clamp01(float x) { return std::min(std::max(x, 0.0f), 1.0f); }

float Luminance(const D2D1_COLOR_F& c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

constexpr D2D1_COLOR_F kMagenta{1.0f, 0.0f, 1.0f, 1.0f};

D2D1_COLOR_F Desaturated(D2D1_COLOR_F base, std::int32_t saturationPercent) {
    const float s = std::clamp(static_cast<float>(std::clamp(saturationPercent, 10, 100)) / 100.0f, 0.1f, 1.0f);
    const float l = Luminance(base);
    return {l + (base.r - l) * s, l + (base.g - l) * s, l + (base.b - l) * s, 1.0f};
}

}  // namespace

D2D1_COLOR_F InterfaceColorPalette(std::int32_t colorPosition) {
    static constexpr std::array<std::array<float, 3>, 7> kStops{
        {{255, 255, 255}, {255, 0, 255}, {48, 75, 255}, {0, 221, 235}, {33, 217, 91}, {255, 227, 74}, {255, 48, 48}}};
    const float t = Clamp01(static_cast<float>(std::clamp(colorPosition, 0, 1000)) / 1000.0f) * 6.0f;
    const std::size_t i = std::min(static_cast<std::size_t>(std::floor(t)), std::size_t{5});
    const float f = Clamp01(t - static_cast<float>(i));
    const auto channel = [&](std::size_t k) { return (kStops[i][k] + (kStops[i + 1][k] - kStops[i][k]) * f) / 255.0f; };
    return {channel(0), channel(1), channel(2), 1.0f};
}

D2D1_COLOR_F InterfaceColorFromSetting(std::int32_t colorPosition, std::int32_t saturationPercent) {
    const D2D1_COLOR_F base =
        colorPosition >= 1 && colorPosition <= 166 ? kMagenta : InterfaceColorPalette(colorPosition);
    return Desaturated(base, saturationPercent);
}

D2D1_COLOR_F InterfaceAccentFill(std::int32_t colorPosition, std::int32_t saturationPercent,
                                 std::int32_t darkModePercent, float alpha) {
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
    const float m = Clamp01(static_cast<float>(std::min(colorPosition, 1000)) / 166.66667f);
    const float smoother = ((6.0f * m - 15.0f) * m + 10.0f) * m * m * m;
    colour.a = Clamp01(smoother * alpha);
    return colour;
}
