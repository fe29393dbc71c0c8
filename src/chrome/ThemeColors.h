// The colour rules of the main window's classic surfaces and of the gallery's compositor:
// the theme background from the appearance settings and its helpers. Plain functions;
// any thread may call them.
#pragma once

#include "persistence/AppearanceSettings.h"

#include <windows.h>

#include <array>
#include <cstdint>

// Each channel from + (to - from) * t, t clamped to 0..1, rounded half away from zero.
COLORREF LerpColor(COLORREF from, COLORREF to, double t);

struct RampColor {
    float Red = 0.0f;  // 0..255
    float Green = 0.0f;
    float Blue = 0.0f;
};
// The seven stops of the interface colour, evenly spaced over levels 0..1000: white, magenta,
// blue, cyan, green, yellow, red. Every palette of the player reads this one table.
const std::array<RampColor, 7>& InterfaceColorStops();
// The accent ramp over the stops at levels 0..1000.
RampColor ColorRampForLevel(std::int32_t level);

// A glass opacity set of the gallery's compositor.
struct GlassOpacitySet {
    std::array<float, 8> Values{};
    std::uint32_t Flags = 0;
};
// A copy with the first two values scaled by 0.55 + 0.45 f and the third and sixth by
// 0.75 + 0.25 f, f = factor clamped to 0..1.
GlassOpacitySet ScaleColorSet(const GlassOpacitySet& set, float factor);

// The theme background for these settings (PlayerHostWindow::ComputeBackgroundColor).
COLORREF BackgroundColorForSettings(const AppearanceSettings& settings);
// The window's background in the theme, with which the main window fills its client
// area: 0x261711 Modern, 0x2E2723 Classic.
COLORREF ThemeBackgroundColor(bool modern);
