/*
 * Computes the shapes and colours of the glass look and draws its corner highlights with GDI+.
 * Highlight points are computed first and stroked by a separate call, and the two share a fixed
 * point order and the width of the widest stroke. The remaining functions stand alone: rounded
 * paths, a walk along an outline, a tint blended from colour stops, and a step along a segment.
 * Nothing is kept between calls.
 */
#include "chrome/GlassDrawing.h"

#include "chrome/ThemeColors.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979f;

float Channel(const RampColor& colour, int c) { return c == 0 ? colour.Red : c == 1 ? colour.Green : colour.Blue; }

// The diameter is capped by both sides: 100 x 20 with radius 15 gives min(30, 100, 20) = 20, so
// the ends become half circles. GDI+ joins successive arcs with straight lines, which supplies the
// edges.
Gdiplus::GraphicsPath* RoundedRectPath(float x, float y, float width, float height, float radius, float plainAtMost) {
    auto* path = new Gdiplus::GraphicsPath();
    const float d = std::min({2.0f * radius, width, height});
    if (!(d > plainAtMost)) {
        path->AddRectangle(Gdiplus::RectF(x, y, width, height));
        return path;
    }
    path->AddArc(x, y, d, d, 180.0f, 90.0f);
    path->AddArc(x + width - d, y, d, d, 270.0f, 90.0f);
    path->AddArc(x + width - d, y + height - d, d, d, 0.0f, 90.0f);
    path->AddArc(x, y + height - d, d, d, 90.0f, 90.0f);
    path->CloseFigure();
    return path;
}

// Since y points down, angles grow clockwise on screen: 0 is right, 90 is bottom, 180 is left.
Gdiplus::PointF OnArc(float cx, float cy, float radius, float degrees) {
    const float a = degrees * kPi / 180.0f;
    return {cx + std::cos(a) * radius, cy + std::sin(a) * radius};
}

// round(scale * fraction), half away from zero.
BYTE BlendAlpha(float scale, float fraction) {
    return static_cast<BYTE>(std::clamp(std::round(scale * fraction), 0.0f, 255.0f));
}

}  // namespace

Gdiplus::GraphicsPath* AddRoundedRectPath(float x, float y, float width, float height, float radius) {
    return RoundedRectPath(x, y, width, height, radius, 1.0f);
}

// With radius 0.4 the diameter is 0.8: this version still draws arcs, while AddRoundedRectPath
// falls back to a rectangle.
Gdiplus::GraphicsPath* AddRoundedRectPathAnyRadius(float x, float y, float width, float height, float radius) {
    return RoundedRectPath(x, y, width, height, radius, 0.0f);
}

GlassCornerHighlights ComputeGlassCornerHighlights(float x, float y, float width, float height, float radius,
                                                   float unit) {
    GlassCornerHighlights result;
    if (!(width > 6.0f) || !(height > 6.0f) || !(unit > 0.0f)) return result;
    // Half of the widest stroke (2.2 units, as in StrokeGlassCornerHighlight) plus a sliver, so
    // the glow stays inside the rectangle. Change both widths together.
    const float inset = unit * 2.2f * 0.5f + unit * 0.08f;
    const float left = x + inset, top = y + inset, right = x + width - inset, bottom = y + height - inset;
    const float iw = right - left, ih = bottom - top;
    if (!(iw > 4.0f) || !(ih > 4.0f)) return result;
    const float r = std::min(std::min(iw, ih) * 0.5f, std::max(radius - inset, 0.0f));
    if (!(r >= 0.5f)) return result;
    // Limits the straight tails beside the curve. For 100 x 40, radius 10 and unit 1, the inset is
    // 1.18, r is 8.82, and both tails are max(3.88, 4.8) = 4.8 long.
    const float cap = std::max(r * 0.44f, unit * 4.8f);
    const float lx = std::min(std::max(iw - 2.0f * r, 0.0f), cap);
    const float ly = std::min(std::max(ih - 2.0f * r, 0.0f), cap);
    // The usual factor for approximating a quarter circle with one cubic Bezier.
    const float k = r * 0.5522848f;
    result.TopLeft = {{{left + r + lx, top},
                       {left + r, top},
                       {left + r - k, top},
                       {left, top + r - k},
                       {left, top + r},
                       {left, top + r + ly}}};
    result.BottomRight = {{{right, bottom - r - ly},
                           {right, bottom - r},
                           {right, bottom - r + k},
                           {right - r + k, bottom},
                           {right - r, bottom},
                           {right - r - lx, bottom}}};
    result.Valid = true;
    return result;
}

// Expects the order built above: a tail from 0 to 1, a curve from 1 to 4 with 2 and 3 as control
// points, and a tail from 4 to 5. It does not check Valid, so callers pass points of a valid
// result only.
void StrokeGlassCornerHighlight(const std::array<Gdiplus::PointF, 6>& points, float unit, Gdiplus::Graphics& graphics) {
    Gdiplus::GraphicsPath path;
    path.AddLine(points[0], points[1]);
    path.AddBezier(points[1], points[2], points[3], points[4]);
    path.AddLine(points[4], points[5]);
    static constexpr float kStops[6] = {0.0f, 0.24f, 0.43f, 0.56f, 0.77f, 1.0f};
    static constexpr float kFractions[6] = {0.0f, 0.065f, 0.66f, 0.58f, 0.065f, 0.0f};
    const struct { float Scale, Width; } passes[] = {{0.78f * 255.0f, 2.2f * unit}, {255.0f, 1.3f * unit}};
    for (const auto& pass : passes) {
        Gdiplus::LinearGradientBrush brush(points[0], points[5], Gdiplus::Color(0, 250, 253, 255),
                                           Gdiplus::Color(0, 250, 253, 255));
        brush.SetWrapMode(Gdiplus::WrapModeTile);
        Gdiplus::Color colours[6];
        for (int i = 0; i < 6; ++i) colours[i] = Gdiplus::Color(BlendAlpha(pass.Scale, kFractions[i]), 250, 253, 255);
        // These colours replace the two given to the constructor. GDI+ requires the stops to begin
        // at 0 and end at 1. The zero alphas there fade both tails out; the crisp pass peaks at
        // round(255 * 0.66) = 168.
        brush.SetInterpolationColors(colours, kStops, 6);
        Gdiplus::Pen pen(&brush, pass.Width);
        pen.SetStartCap(Gdiplus::LineCapRound);
        pen.SetEndCap(Gdiplus::LineCapRound);
        graphics.DrawPath(&pen, &path);
    }
}

// Subtracts each edge and corner length in turn until `s` falls inside one. For 100 x 60 with
// radius 10, the top edge is 80 and a corner 15.71 long, so s = 90 lies 10 into the top-right
// corner, at about -32.7 degrees. The radius must not exceed half the shorter side, and `s` is not
// wrapped.
Gdiplus::PointF PointOnRoundedRectPerimeter(float s, float x, float y, float width, float height, float radius) {
    const float a = radius * kPi / 2.0f;
    const float sw = width - 2.0f * radius, sh = height - 2.0f * radius;
    if (sw > s) return {x + radius + s, y};
    s -= sw;
    if (a > s) return OnArc(x + width - radius, y + radius, radius, s / a * 90.0f - 90.0f);
    s -= a;
    if (sh > s) return {x + width, y + radius + s};
    s -= sh;
    if (a > s) return OnArc(x + width - radius, y + height - radius, radius, s / a * 90.0f);
    s -= a;
    if (sw > s) return {x + width - radius - s, y + height};
    s -= sw;
    if (a > s) return OnArc(x + radius, y + height - radius, radius, s / a * 90.0f + 90.0f);
    s -= a;
    if (sh > s) return {x, y + height - radius - s};
    s -= sh;
    // With radius 0 the corner length is 0; the earlier corner tests then fail for s >= 0, and
    // this guard avoids the remaining division.
    const float turn = a > 0.0f ? std::min(s / a, 1.0f) : 1.0f;
    return OnArc(x + radius, y + radius, radius, turn * 90.0f + 180.0f);
}

InterfaceColor ComputeInterfaceColor(std::int32_t colorPosition, std::int32_t saturationPercent,
                                     std::int32_t darkModePercent) {
    const float v = static_cast<float>(std::clamp(colorPosition, 0, 1000));
    const float t = v * 0.006f;
    // Position 1000 gives t = 6; capping the index at 5 makes it the end of the last interval, so
    // stop 6 is the highest one read.
    const int i = std::min(static_cast<int>(t), 5);
    const float f = t - static_cast<float>(i);
    // The tint fades in over roughly the first sixth of the range and never exceeds 28 %. Position
    // 250 at 50 % saturation gives 1 * 0.28 * 0.5 = 0.14; position 0 leaves the pure base colour.
    const float strength = colorPosition <= 0
                               ? 0.0f
                               : std::clamp(static_cast<float>(colorPosition) / 167.0f, 0.0f, 1.0f) * 0.28f *
                                     std::clamp(static_cast<float>(saturationPercent) / 100.0f, 0.1f, 1.0f);
    static constexpr float kBase[3] = {25.0f, 39.0f, 57.0f};
    const float darkness = std::clamp(static_cast<float>(darkModePercent) / 100.0f, 0.0f, 1.0f);
    float out[3];
    for (int c = 0; c < 3; ++c) {
        const float from = Channel(InterfaceColorStops()[i], c);
        const float hue = from + (Channel(InterfaceColorStops()[i + 1], c) - from) * f;
        // Full darkness keeps 35 % of the colour, so the base blue of 57 becomes 19.95.
        out[c] = (kBase[c] + (hue - kBase[c]) * strength) * (1.0f - 0.65f * darkness);
    }
    return {out[0], out[1], out[2]};
}

Gdiplus::PointF PointToward(Gdiplus::PointF a, Gdiplus::PointF b, float d) {
    const float dx = b.X - a.X, dy = b.Y - a.Y;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (!(length > 0.0001f)) return a;
    // On a segment of length 10, d = 3 moves 3 and d = 8 moves 4.5. Points taken from both ends
    // therefore never meet.
    const float k = std::min(d / length, 0.45f);
    return {a.X + dx * k, a.Y + dy * k};
}
