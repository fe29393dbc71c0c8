// The shared "glass" look of the title bar, the GPU switcher, the control bars, the
// preview popup, the settings panel and the gallery: rounded-rectangle paths, the two
// corner highlights, a point walking round a rounded rectangle, the interface tint (its
// one definition in the program), the soft-shadow table and the glass coefficients.
// Pure computations, or drawing into a GDI+ graphics the caller hands in; no state.
// Any thread that owns the graphics it draws into.
#pragma once

#include <windows.h>
#include <gdiplus.h>

#include <array>
#include <cstdint>

// A new path the caller owns (delete it); a failing GDI+ call stays as its last status.
// A plain rectangle when the corner diameter min(2 radius, width, height) is 1 or less.
Gdiplus::GraphicsPath* AddRoundedRectPath(float x, float y, float width, float height, float radius);
// The same, plain only when the diameter is 0 or less: sub-pixel radii still round.
Gdiplus::GraphicsPath* AddRoundedRectPathAnyRadius(float x, float y, float width, float height, float radius);

// The top-left and bottom-right highlight polylines; every point zero when not Valid.
struct GlassCornerHighlights {
    std::array<Gdiplus::PointF, 6> TopLeft{};
    std::array<Gdiplus::PointF, 6> BottomRight{};
    bool Valid = false;
};
// `unit` is one device pixel in world units (the caller's hairline width).
GlassCornerHighlights ComputeGlassCornerHighlights(float x, float y, float width, float height, float radius,
                                                   float unit);
// A soft glow and then a crisp line along one of the two polylines.
void StrokeGlassCornerHighlight(const std::array<Gdiplus::PointF, 6>& points, float unit, Gdiplus::Graphics& graphics);

// The point at arc length `s` clockwise from (x + radius, y); past the outline, that start.
Gdiplus::PointF PointOnRoundedRectPerimeter(float s, float x, float y, float width, float height, float radius);

struct InterfaceColor {
    float Red = 0.0f;  // 0..255, not rounded: callers truncate to bytes
    float Green = 0.0f;
    float Blue = 0.0f;
};
// From the settings UiColorPosition (0..1000), UiSaturationPercent and UiDarkModePercent.
InterfaceColor ComputeInterfaceColor(std::int32_t colorPosition, std::int32_t saturationPercent,
                                     std::int32_t darkModePercent);

// From a toward b by d, never more than 45 % of the segment; a itself when a = b.
Gdiplus::PointF PointToward(Gdiplus::PointF a, Gdiplus::PointF b, float d);

struct SoftShadowLayer {
    float Alpha = 0.0f;  // 0..1
    float Width = 0.0f;  // stroke width in world units
};
// Applied from the first row to the last; each user states its own inset and colour.
inline constexpr std::array<SoftShadowLayer, 12> SoftShadowLayers{{{0.0125f, 2.0f},
                                                                   {0.0118f, 3.5f},
                                                                   {0.0108f, 5.2f},
                                                                   {0.0095f, 7.2f},
                                                                   {0.0080f, 9.5f},
                                                                   {0.0065f, 12.2f},
                                                                   {0.0051f, 15.2f},
                                                                   {0.0039f, 18.6f},
                                                                   {0.0028f, 22.4f},
                                                                   {0.0019f, 26.5f},
                                                                   {0.0012f, 30.8f},
                                                                   {0.0007f, 35.5f}}};

// The glass coefficients of both themes; users scale some by UiMatteGlassPercent (the
// switcher reads 0, 2 and 5: fill alpha, hairline alpha, highlight gate).
struct GlassStyleValues {
    std::array<float, 8> Coefficients{};
    std::array<std::uint8_t, 3> Flags{};
};
inline constexpr GlassStyleValues GlassStyle{{0.158f, 0.095f, 0.21f, 0.27f, 0.14f, 0.06f, 0.0f, 1.18f}, {0, 1, 1}};
