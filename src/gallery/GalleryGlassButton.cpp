/*
 * Paints a button slab as a stack of Direct2D layers, from the drop shadow at the bottom to the
 * focus ring on top. DrawGlassButtonBody reduces the settings to a matte share, an opacity and a
 * size factor, and each layer multiplies its own alpha by that opacity. One solid brush is
 * recoloured for every layer, so its colour must be set before each draw. The layer order matters
 * because later layers cover or tint earlier ones. The sheen arcs come from the painter, while
 * BuildSheenArc and DrawSheenArc make and stroke a single arc.
 */
#include "gallery/GalleryGlassButton.h"

#include "chrome/GlassDrawing.h"
#include "chrome/GlassGrain.h"
#include "gallery/InterfaceColors.h"

#include <wrl/client.h>

#include <algorithm>
#include <cmath>

using Microsoft::WRL::ComPtr;

namespace {

// NaN fails both comparisons and lands on the low bound; a high below the low gives the low.
float Clamp(float value, float low, float high) { return value > low ? (value < high ? value : high) : low; }
float Clamp01(float value) { return Clamp(value, 0.0f, 1.0f); }
// max(value, 0), NaN giving 0.
float NonNegative(float value) { return value > 0.0f ? value : 0.0f; }
float Width(const D2D1_RECT_F& r) { return r.right - r.left; }
float Height(const D2D1_RECT_F& r) { return r.bottom - r.top; }
// Written as positive comparisons, so a rectangle with a NaN side counts as empty.
bool HasArea(const D2D1_RECT_F& r) { return Width(r) > 0.0f && Height(r) > 0.0f; }

// Direct2D never sees a negative or oversized corner: at most half the smaller side.
D2D1_ROUNDED_RECT Rounded(const D2D1_RECT_F& r, float radius) {
    const float limit = std::min(Width(r), Height(r)) / 2.0f;
    const float safe = std::min(NonNegative(radius), NonNegative(limit));
    return D2D1::RoundedRect(r, safe, safe);
}
D2D1_RECT_F Inset(const D2D1_RECT_F& r, float by) {
    return D2D1::RectF(r.left + by, r.top + by, r.right - by, r.bottom - by);
}
// Puts the edges on pixel centres, so a stroke 1 wide fills whole pixels instead of smearing over
// two. A rectangle from 10 to 50 becomes 10.5 to 49.5, and the stroke covers 10 to 11 and 49 to
// 50.
D2D1_RECT_F PixelSnapped(const D2D1_RECT_F& r) {
    return D2D1::RectF(std::floor(r.left) + 0.5f, std::floor(r.top) + 0.5f, std::floor(r.right) - 0.5f,
                       std::floor(r.bottom) - 0.5f);
}
D2D1_COLOR_F Colour(float red, float green, float blue, float alpha) { return D2D1::ColorF(red, green, blue, alpha); }
D2D1_COLOR_F FromColorRef(COLORREF c) {
    return D2D1::ColorF(GetRValue(c) / 255.0f, GetGValue(c) / 255.0f, GetBValue(c) / 255.0f, 1.0f);
}

}  // namespace

void FillRoundedSafe(ID2D1RenderTarget* target, ID2D1SolidColorBrush* brush, const D2D1_RECT_F& r, float radius,
                     const D2D1_COLOR_F& colour) {
    if (!HasArea(r)) return;
    brush->SetColor(colour);
    target->FillRoundedRectangle(Rounded(r, radius), brush);
}
void StrokeRoundedSafe(ID2D1RenderTarget* target, ID2D1SolidColorBrush* brush, const D2D1_RECT_F& r, float radius,
                       float width, const D2D1_COLOR_F& colour) {
    if (!HasArea(r)) return;
    brush->SetColor(colour);
    target->DrawRoundedRectangle(Rounded(r, radius), brush, width);
}

ButtonShapeMetrics ButtonShape(float width, float height, float scale, float textScaleFactor, bool modern) {
    const float w = std::max(width, 1.0f), h = std::max(height, 1.0f), m = std::min(w, h);
    const float k = Clamp(textScaleFactor, 0.7f, 1.07f) * Clamp(scale, 1.0f, 1.5f);
    // A 50 x 34 button is a pill, since 1.58 * 34 = 53.7 is at least 50, and gets radius 17. At
    // 200 x 34 with k = 1 it gets 16 when modern and 7 when classic.
    const float r0 = 1.58f * h >= w ? h / 2.0f : (modern ? 16.0f : 7.0f) * k;
    ButtonShapeMetrics shape;
    // Large scales could push the fixed radius past half the smaller side, so it is cut back
    // there.
    shape.Radius = Clamp(r0, 0.0f, m / 2.0f);
    // Small text can bring k down to 0.7, but the stroke never gets thinner than 0.8.
    shape.StrokeWidth = std::max(0.8f * k, 0.8f);
    shape.GlyphMetricA = 0.19f * m;
    shape.GlyphMetricB = 0.18f * m;
    shape.Inset = std::min(0.4f * m, std::max(3.0f * k, 0.25f));
    return shape;
}

GlassButtonGrain ComputeGlassButtonGrain(const D2D1_RECT_F& rect, float radius, float scale) {
    GlassButtonGrain grain;
    const float width = Width(rect), height = Height(rect);
    // The negated comparisons also turn away NaN sizes, leaving the grain empty.
    if (!(width >= 3.0f) || !(height >= 3.0f)) return grain;
    std::uint32_t seed = GrainSeed(rect.left, rect.top);
    grain.Total = static_cast<std::uint32_t>(GrainSpeckCount(width, height));
    const float dot = GrainSpeckSize(scale), margin = std::max(2.0f * scale, 1.5f);
    const float areaWidth = std::max(width - 2.0f * margin, 0.0f), areaHeight = std::max(height - 2.0f * margin, 0.0f);
    const float r = NonNegative(radius);
    for (std::uint32_t i = 0; i < grain.Total; ++i) {
        const D2D1_POINT_2F at = NextGrainSpeck(seed);
        const float px = rect.left + margin + at.x * areaWidth, py = rect.top + margin + at.y * areaHeight;
        // Finds the closest point inside the rectangle spanned by the four corner centres. The
        // inner maximum keeps the range valid when the radius exceeds half a side.
        const float qx = Clamp(px, rect.left + r, std::max(rect.right - r, rect.left + r));
        const float qy = Clamp(py, rect.top + r, std::max(rect.bottom - r, rect.top + r));
        // A speck farther than r from that point lies outside a rounded corner. For 100 x 40 with
        // r = 20 at the origin, (3, 3) has squared distance 578 from (20, 20), above 400, and is
        // dropped; (3, 20) has 289 and stays.
        if ((px - qx) * (px - qx) + (py - qy) * (py - qy) > r * r) continue;
        // Specks holds 42 entries and Count can reach Total, so GrainSpeckCount must not return
        // more than 42.
        grain.Specks[grain.Count++] = GlassButtonGrain::Speck{D2D1::RectF(px, py, px + dot, py + dot), i};
    }
    return grain;
}

void DrawGlassButtonBody(GalleryPainter& painter, ID2D1RenderTarget* target, ID2D1SolidColorBrush* brush,
                         ID2D1LinearGradientBrush* sheenBrush, const D2D1_RECT_F& rect, float radius, bool active,
                         bool hover, bool pressed, bool enabled, bool focused, const AppearanceSettings& appearance,
                         COLORREF background, std::int32_t dpi, std::int32_t textScalePercent, bool glass) {
    if (!target || !brush || !HasArea(rect)) return;
    ComPtr<ID2D1Factory> factory;
    // Direct2D geometry can only be drawn by a target of the same factory, so the sheen arcs are
    // requested with the target's own.
    target->GetFactory(&factory);

    const float m = Clamp01(appearance.UiMatteGlassPercent / 100.0f);
    // The lower bound keeps a fifth of each layer's strength even when the opacity setting is 0.
    const float o = Clamp(appearance.UiOpacityPercent / 100.0f, 0.2f, 1.0f);
    const float s = Clamp(static_cast<float>(dpi), 96.0f, 384.0f) / 96.0f *
                    Clamp(static_cast<float>(textScalePercent), 70.0f, 107.0f) / 100.0f;
    const float W = Width(rect), H = Height(rect);
    const float r = NonNegative(radius);

    // The shadow goes first so that the body lies over it. Pressed and disabled buttons get none,
    // which makes them look flat.
    if (enabled && !pressed) {
        for (const GlassDropShadowLayer& layer : GlassDropShadowLayers) {
            const float d = s * layer.Spread, y = s * layer.Drop;
            // Each layer grows by d on all sides and moves down by y; adding d to the radius keeps
            // its corners concentric with the slab's.
            FillRoundedSafe(target, brush,
                            D2D1::RectF(rect.left - d, rect.top + y - d, rect.right + d, rect.bottom + y + d), r + d,
                            Colour(0.0f, 0.0f, 0.0f, 0.354f * o * layer.Alpha));
        }
    }

    if (glass) {
        // Before opacity, the tint's alpha runs from 0.087 with no matte to 0.158 at full matte.
        const D2D1_COLOR_F tint = InterfaceAccentFill(appearance.UiColorPosition, appearance.UiSaturationPercent,
                                                      appearance.UiDarkModePercent, (m * 0.45f + 0.55f) * 0.158f * o);
        if (tint.a > 0.0001f) FillRoundedSafe(target, brush, rect, r, tint);
    } else {
        FillRoundedSafe(target, brush, rect, r, FromColorRef(background));
    }

    if (enabled && m > 0.0001f) {
        const GlassButtonGrain grain = ComputeGlassButtonGrain(rect, r, s);
        for (std::uint32_t i = 0; i < grain.Count; ++i) {
            const GlassButtonGrain::Speck& speck = grain.Specks[i];
            brush->SetColor(Colour(0.98f, 0.99f, 1.0f, ((speck.Index & 1u) ? 0.0065f : 0.004f) * m * o));
            target->FillRectangle(speck.Rect, brush);
        }
    }

    const float halo = Clamp(appearance.UiHaloPercent / 100.0f * 1.625f, 0.0f, 1.625f);
    if (enabled && halo > 0.0001f) {
        // Rings are limited to 0.276 of the smaller side, about 9.4 for a button 34 high, so that
        // they do not fill a small button.
        const float widest = std::max(0.46f * 0.6f * std::min(W, H), 0.75f);
        for (const SoftShadowLayer& ring : SoftShadowLayers) {
            const float w = std::min(widest, std::max(0.6f * s * ring.Width, 0.75f));
            // A stroke is centred on its path. Moving the path in by half the width puts the
            // ring's outer edge on the slab's edge, and the radius shrinks by the same amount.
            StrokeRoundedSafe(target, brush, Inset(rect, w / 2.0f), std::max(r - w / 2.0f, 0.0f), w,
                              Colour(0.98f, 0.99f, 1.0f, halo * ring.Alpha * o));
        }
    }

    const D2D1_RECT_F rim = PixelSnapped(rect);
    // An enabled rim runs from 0.1575 without matte to 0.21 at full matte, hover lifts it to 0.27,
    // and a disabled one stays at 0.14.
    const float rimAlpha = enabled ? (hover ? 0.27f : (m * 0.25f + 0.75f) * 0.21f) : 0.14f;
    StrokeRoundedSafe(target, brush, rim, r, 1.0f, Colour(0.96f, 0.98f, 1.0f, rimAlpha * o));

    if (enabled && sheenBrush) {
        // A null result from the cache just leaves the sheen out; the opacity reset below runs
        // either way.
        if (const SheenArcEntry* arcs = painter.SheenArcs(factory.Get(), rect, r, s)) {
            DrawSheenArc(sheenBrush, o, target, arcs->ArcA);
            DrawSheenArc(sheenBrush, o, target, arcs->ArcB);
        }
        sheenBrush->SetOpacity(1.0f);
    }

    float overlay = pressed ? 0.045f : (hover ? 0.02f : 0.0f);
    // An active button's 0.055 already exceeds the hover value of 0.02, so hovering does not
    // change its overlay. Pressing raises it to 0.09.
    if (active) overlay = std::max(pressed ? 0.09f : 0.055f, overlay);
    if (overlay > 0.0001f) {
        const D2D1_COLOR_F tone =
            active ? Colour(75 / 255.0f, 155 / 255.0f, 1.0f, overlay * o) : Colour(1.0f, 1.0f, 1.0f, overlay * o);
        FillRoundedSafe(target, brush, rect, r, tone);
    }

    // Uses the same path as the neutral rim and comes after the overlay, so the accent covers the
    // rim and is not tinted itself.
    if (active) StrokeRoundedSafe(target, brush, rim, r, 1.0f, Colour(0.29f, 0.61f, 1.0f, 0.58f * o));

    if (focused) {
        const float f = 2.0f * s;
        StrokeRoundedSafe(target, brush, Inset(rect, f), std::max(r - f, 0.0f), std::max(s, 1.0f),
                          Colour(0.75f, 0.91f, 1.0f, 0.72f * o));
    }
}

bool BuildSheenArc(ID2D1Factory* factory, SheenArc& arc, D2D1_POINT_2F start, D2D1_POINT_2F lineEnd,
                   D2D1_POINT_2F control1, D2D1_POINT_2F control2, D2D1_POINT_2F curveEnd, D2D1_POINT_2F finalPoint) {
    if (!factory) return false;
    ComPtr<ID2D1PathGeometry> path;
    if (FAILED(factory->CreatePathGeometry(&path))) return false;
    ComPtr<ID2D1GeometrySink> sink;
    if (FAILED(path->Open(&sink))) return false;
    sink->BeginFigure(start, D2D1_FIGURE_BEGIN_HOLLOW);
    sink->AddLine(lineEnd);
    sink->AddBezier(D2D1::BezierSegment(control1, control2, curveEnd));
    sink->AddLine(finalPoint);
    sink->EndFigure(D2D1_FIGURE_END_OPEN);
    // The sink's Begin, Add and End calls return nothing; an error in any of them is reported by
    // Close. The arc is therefore written only after this check.
    if (FAILED(sink->Close())) return false;
    arc.Geometry = std::move(path);
    arc.Start = start;
    arc.End = finalPoint;
    return true;
}

void DrawSheenArc(ID2D1LinearGradientBrush* sheenBrush, float opacity, ID2D1RenderTarget* target, const SheenArc& arc) {
    if (!sheenBrush || !target || !arc.Geometry) return;
    sheenBrush->SetStartPoint(arc.Start);
    sheenBrush->SetEndPoint(arc.End);
    sheenBrush->SetOpacity(0.78f * opacity);
    // The wider, fainter stroke goes first and the narrow one on top, giving a bright core with a
    // soft border.
    target->DrawGeometry(arc.Geometry.Get(), sheenBrush, 2.2f);
    sheenBrush->SetOpacity(opacity);
    target->DrawGeometry(arc.Geometry.Get(), sheenBrush, 1.3f);
}
