/*
 * Mixes the window background from the appearance settings. A base colour for the theme is shaded
 * towards a near black or a ramp hue, then blended over the plain theme background by opacity and
 * matte glass. LerpColor does each of these blends on COLORREF values, whose low byte is red:
 * 0x261711 is red 0x11, green 0x17, blue 0x26. The only shared state is a constant table, so calls
 * may come in any order.
 */
#include "chrome/ThemeColors.h"

#include <algorithm>
#include <cmath>

namespace {

int RoundChannel(double value) { return std::clamp(static_cast<int>(std::round(value)), 0, 255); }

double Clamp01(double value) { return std::clamp(value, 0.0, 1.0); }

}  // namespace

COLORREF LerpColor(COLORREF from, COLORREF to, double t) {
    t = Clamp01(t);
    const auto mix = [t](BYTE a, BYTE b) { return RoundChannel(a + (static_cast<double>(b) - a) * t); };
    return RGB(mix(GetRValue(from), GetRValue(to)), mix(GetGValue(from), GetGValue(to)),
               mix(GetBValue(from), GetBValue(to)));
}

const std::array<RampColor, 7>& InterfaceColorStops() {
    static constexpr std::array<RampColor, 7> kStops{
        {{255, 255, 255}, {255, 0, 255}, {48, 75, 255}, {0, 221, 235}, {33, 217, 91}, {255, 227, 74}, {255, 48, 48}}};
    return kStops;
}

RampColor ColorRampForLevel(std::int32_t level) {
    const double x = std::clamp(level, 0, 1000) * 0.006;
    // Capping k at 5 keeps k + 1 inside the seven stops: level 1000 gives x = 6, so k = 5 and f =
    // 1, which is the last stop. Level 250 gives x = 1.5, halfway between magenta and blue.
    const int k = std::min(static_cast<int>(std::floor(x)), 5);
    const double f = x - k;
    const RampColor& a = InterfaceColorStops()[k];
    const RampColor& b = InterfaceColorStops()[k + 1];
    const auto mix = [f](float p, float q) { return static_cast<float>(p + (q - p) * f); };
    return {mix(a.Red, b.Red), mix(a.Green, b.Green), mix(a.Blue, b.Blue)};
}

GlassOpacitySet ScaleColorSet(const GlassOpacitySet& set, float factor) {
    const float f = std::clamp(factor, 0.0f, 1.0f);
    GlassOpacitySet scaled = set;
    scaled.Values[0] *= 0.55f + 0.45f * f;
    scaled.Values[1] *= 0.55f + 0.45f * f;
    scaled.Values[2] *= 0.75f + 0.25f * f;
    scaled.Values[5] *= 0.75f + 0.25f * f;
    return scaled;
}

COLORREF ThemeBackgroundColor(bool modern) { return modern ? 0x261711 : 0x2E2723; }

COLORREF BackgroundColorForSettings(const AppearanceSettings& settings) {
    COLORREF base = settings.Modern ? 0x35271F : 0x433B37;
    if (settings.Modern) {
        const int dark = std::clamp(settings.UiDarkModePercent, 0, 100);
        // Dark mode wins over the interface colour; at 100 the base moves 72% of the way to the
        // dark shade.
        if (dark > 0) {
            base = LerpColor(base, 0x130E0C, dark / 100.0 * 0.72);
        } else if (settings.UiColorPosition > 0) {
            const RampColor ramp = ColorRampForLevel(std::min(settings.UiColorPosition, 1000));
            const COLORREF hue = RGB(RoundChannel(ramp.Red), RoundChannel(ramp.Green), RoundChannel(ramp.Blue));
            const double luma = 0.2126 * GetRValue(hue) + 0.7152 * GetGValue(hue) + 0.0722 * GetBValue(hue);
            const COLORREF grey = LerpColor(RGB(0, 0, 0), RGB(255, 255, 255), luma / 255.0);
            const COLORREF tint = LerpColor(grey, hue, std::clamp(settings.UiSaturationPercent / 100.0, 0.1, 1.0));
            // The tint fades in with the position and reaches its full 18% at 167, so leaving
            // position 0 makes no visible jump.
            base = LerpColor(base, tint, Clamp01(settings.UiColorPosition / 167.0) * 0.18);
        }
    }
    const COLORREF floor = ThemeBackgroundColor(settings.Modern);
    const COLORREF c = LerpColor(floor, base, std::clamp(settings.UiOpacityPercent / 100.0, 0.2, 1.0));
    // Even without matte glass 55% of the colour stays; with opacity at its floor of 0.2 as well,
    // 11% of the base is left over the theme background.
    return LerpColor(floor, c, Clamp01(settings.UiMatteGlassPercent / 100.0) * 0.45 + 0.55);
}
