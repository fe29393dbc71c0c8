// The gallery's glass button body: the shape every toolbar and text button takes (glass or
// classic) and the glass slab drawn under a Modern button's glyph or label (shadow, body,
// grain, halo, rim, corner sheen, state overlay, accent rim, focus ring), into any Direct2D
// target between the caller's BeginDraw and EndDraw. The painter supplies only the sheen arc
// cache. Gallery window thread only (the painter's and the compositor's passes).
#pragma once

#include "gallery/GalleryPainter.h"
#include "persistence/AppearanceSettings.h"

#include <windows.h>
#include <d2d1.h>

#include <array>
#include <cstdint>

struct ButtonShapeMetrics {
    float Radius = 0.0f;
    float StrokeWidth = 0.0f;
    float GlyphMetricA = 0.0f;
    float GlyphMetricB = 0.0f;
    float Inset = 0.0f;
};
// For a button of width x height at `scale` (the DPI factor) and `textScaleFactor` (the text
// scale / 100); buttons no longer than 1.58 times their height become pills.
ButtonShapeMetrics ButtonShape(float width, float height, float scale, float textScaleFactor, bool modern);

// The matte grain's specks of a slab: a fixed scatter seeded by the rectangle's position, the
// specks outside the rounded corners dropped (Index keeps the speck's place in the scatter,
// its parity choosing the alpha). Empty below 3 x 3.
struct GlassButtonGrain {
    struct Speck {
        D2D1_RECT_F Rect{};
        std::uint32_t Index = 0;
    };
    std::array<Speck, 42> Specks{};
    std::uint32_t Count = 0;  // specks kept
    std::uint32_t Total = 0;  // specks scattered, 10..42
};
GlassButtonGrain ComputeGlassButtonGrain(const D2D1_RECT_F& rect, float radius, float scale);

// `r` filled or stroked in `colour` with its corner kept between 0 and half the smaller side
// (a NaN radius gives 0); nothing for an empty rectangle. The brush keeps the colour.
void FillRoundedSafe(ID2D1RenderTarget* target, ID2D1SolidColorBrush* brush, const D2D1_RECT_F& r, float radius,
                     const D2D1_COLOR_F& colour);
void StrokeRoundedSafe(ID2D1RenderTarget* target, ID2D1SolidColorBrush* brush, const D2D1_RECT_F& r, float radius,
                       float width, const D2D1_COLOR_F& colour);

// The slab in `rect` with corner `radius`. glass: the compositor drew the frame behind, so
// the body may be translucent; otherwise it is filled with `background`. Draws nothing when
// the target or the brush is missing or the rectangle is empty; the sheen brush is optional
// (left at opacity 1).
void DrawGlassButtonBody(GalleryPainter& painter, ID2D1RenderTarget* target, ID2D1SolidColorBrush* brush,
                         ID2D1LinearGradientBrush* sheenBrush, const D2D1_RECT_F& rect, float radius, bool active,
                         bool hover, bool pressed, bool enabled, bool focused, const AppearanceSettings& appearance,
                         COLORREF background, std::int32_t dpi, std::int32_t textScalePercent, bool glass);

// One open hollow figure: start, a line, a cubic Bezier, a line to the final point. The arc
// keeps the path and its two ends; false (the arc untouched) when any step fails.
bool BuildSheenArc(ID2D1Factory* factory, SheenArc& arc, D2D1_POINT_2F start, D2D1_POINT_2F lineEnd,
                   D2D1_POINT_2F control1, D2D1_POINT_2F control2, D2D1_POINT_2F curveEnd, D2D1_POINT_2F finalPoint);
// The sheen gradient laid along the arc, stroked at 2.2 (opacity 0.78 x opacity) and at 1.3
// (opacity); the brush keeps the last opacity.
void DrawSheenArc(ID2D1LinearGradientBrush* sheenBrush, float opacity, ID2D1RenderTarget* target, const SheenArc& arc);
