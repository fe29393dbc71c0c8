// The interface colour of the appearance settings (UiColorPosition 0..1000 with saturation
// and dark mode) as Direct2D colours, for the gallery painter and the settings painters.
// Pure functions, no state and no failure; any thread.
#pragma once

#include <d2d1.h>

#include <cstdint>

// The palette colour at a slider position (clamped to 0..1000), alpha 1.
D2D1_COLOR_F InterfaceColorPalette(std::int32_t colorPosition);
// The opaque colour as the settings show it: magenta for 1..166, desaturated toward its
// luminance by the saturation (clamped to 10..100 %).
D2D1_COLOR_F InterfaceColorFromSetting(std::int32_t colorPosition, std::int32_t saturationPercent);
// A translucent fill for glass at the caller's base alpha: grey in dark mode, transparent
// at position 0, else the setting's colour fading in over the first sixth of the slider.
D2D1_COLOR_F InterfaceAccentFill(std::int32_t colorPosition, std::int32_t saturationPercent,
                                 std::int32_t darkModePercent, float alpha);

// The appearance settings an accent blend reads, in this order.
struct AccentRecord {
    std::int32_t ColorPosition = 0;      // UiColorPosition
    std::int32_t SaturationPercent = 0;  // UiSaturationPercent
    std::int32_t DarkModePercent = 0;    // UiDarkModePercent
    std::int32_t OpacityPercent = 0;     // UiOpacityPercent
};
// A base alpha scaled by the opacity setting (clamped to 5..228 %) unless unscaled, in 0..1.
float AccentBlendFactor(float base, const AccentRecord& accent, bool unscaled);
// The folder glyph's fill: the setting's colour over a neutral blue-grey in light mode with a
// position above 0, the neutral alone otherwise; more opaque when hot.
D2D1_COLOR_F AccentBlendColor(bool hot, const AccentRecord& accent);
