/*
 * Paints the three chrome bars with GDI+, in layers from back to front. PaintBarContents first
 * lays the glass body, then hands over to the painter for the chosen bar, which splits the width
 * into cells or slots and calls the shared text, label, slider and glyph helpers. The layout comes
 * from the state and the bar size alone, and the shared state is only read. Helpers that change
 * the graphics transform restore it, so the calls can follow each other freely. The gear outline
 * and the timeline texts are computed apart from the drawing, so another renderer can use the same
 * values.
 */
#include "chrome/BarPainting.h"

#include "chrome/ChromeBarGeometry.h"
#include "chrome/GlassDrawing.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr float kPi = 3.14159265358979f;
// Icon and glyph colour when the modern theme is off; the modern theme uses opaque white instead.
constexpr Gdiplus::ARGB kIconClassic = 0xFFF2F4F5;

// Clamps before the cast, because a bare narrowing would wrap: 300 becomes 255 here, not 44.
BYTE NearestByte(double value) { return static_cast<BYTE>(std::clamp(RoundHalfAway(value), 0, 255)); }

// Takes the colour as 0xRRGGBB and lets the casts drop the higher bits: 0xCFDCF1 gives red 0xCF,
// green 0xDC and blue 0xF1.
Gdiplus::Color WithAlpha(BYTE alpha, std::uint32_t rgb) {
    return Gdiplus::Color(alpha, static_cast<BYTE>(rgb >> 16), static_cast<BYTE>(rgb >> 8), static_cast<BYTE>(rgb));
}

void FillPath(Gdiplus::Graphics& graphics, Gdiplus::GraphicsPath& path, Gdiplus::Color colour) {
    Gdiplus::SolidBrush brush(colour);
    graphics.FillPath(&brush, &path);
}

// Takes the centre of the circle, whereas StrokeEllipse takes the top-left corner of its box.
void FillEllipse(Gdiplus::Graphics& graphics, float cx, float cy, float diameter, Gdiplus::ARGB colour) {
    // The braces matter: with parentheses this line would declare a function named brush.
    Gdiplus::SolidBrush brush{Gdiplus::Color(colour)};
    graphics.FillEllipse(&brush, cx - diameter / 2.0f, cy - diameter / 2.0f, diameter, diameter);
}

void StrokeEllipse(Gdiplus::Graphics& graphics, float x, float y, float diameter, float width, Gdiplus::ARGB colour) {
    Gdiplus::Pen pen(Gdiplus::Color(colour), width);
    graphics.DrawEllipse(&pen, x, y, diameter, diameter);
}

void FillTriangle(Gdiplus::Graphics& graphics, Gdiplus::PointF a, Gdiplus::PointF b, Gdiplus::PointF c,
                  Gdiplus::Color colour) {
    const Gdiplus::PointF points[3] = {a, b, c};
    Gdiplus::SolidBrush brush(colour);
    graphics.FillPolygon(&brush, points, 3);
}

// Turns the matte percentage into 0 to 1, so 40 gives 0.4. The classic theme ignores the setting
// and counts as fully matte.
float GlassMatte(const ViewerChromeState& state) {
    return state.ModernTheme ? std::clamp(static_cast<float>(state.MatteGlass) / 100.0f, 0.0f, 1.0f) : 1.0f;
}

// Splits the bar into six equal cells: four icons, then Fit and Fill. View mode 0 highlights Fit,
// 1 highlights Fill, and another value highlights neither.
void PaintCommandBar(Gdiplus::Graphics& graphics, const ViewerChromeState& state, float w, float h) {
    const float cell = w / 6.0f;
    static constexpr BarIcon kIcons[4] = {BarIcon::Folder, BarIcon::Gear, BarIcon::Display, BarIcon::Grid};
    for (int i = 0; i < 6; ++i) {
        const float x = static_cast<float>(i) * cell;
        const bool highlighted = (i == 4 && state.ViewMode == 0) || (i == 5 && state.ViewMode == 1);
        const wchar_t* label = i == 4 ? L"Fit" : i == 5 ? L"Fill" : L"";
        if (highlighted) {
            // The inset of 3 on both sides narrows the pill that DrawBarLabel draws, yet leaves
            // the text centred where the plain label has it. The first four cells pass an empty
            // label, for which nothing is drawn.
            DrawBarLabel(graphics, label, x + 3.0f, 5.0f, cell - 6.0f, h - 10.0f, true);
        } else {
            DrawBarLabel(graphics, label, x, 5.0f, cell, h - 10.0f, false);
        }
        if (i < 4) DrawBarIcon(graphics, kIcons[i], x, 0.0f, cell, h, state.ModernTheme);
    }
    for (int i = 1; i < 6; ++i) {
        const float x = static_cast<float>(i) * cell;
        DrawBarDivider(graphics, x, 15.0f, x, h - 15.0f, 40);
    }
}

// Places the play or pause button in a circle at the middle, with Previous and Next in the gaps
// beside it.
void PaintTransportBar(Gdiplus::Graphics& graphics, const ViewerChromeState& state, float w, float h) {
    const float cell = w / 3.0f;
    const float cx = 1.5f * cell;
    const float cy = 0.5f * h;
    // The tighter dimension sets the radius. At 240 by 60 a cell is 80 wide, and the smaller of
    // 17.1 and 23.2 gives 17.1.
    const float r = std::min(0.285f * h, 0.29f * cell);
    // The pen straddles its path, so this ring covers the radii from r + 1 to r + 3 and stays
    // clear of the disc.
    StrokeEllipse(graphics, cx - r - 2.0f, cy - r - 2.0f, 2.0f * r + 4.0f, 2.0f, 0x166CB5FA);
    FillEllipse(graphics, cx, cy, 2.0f * r, 0x254176C3);
    StrokeEllipse(graphics, cx - r, cy - r, 2.0f * r, 1.0f, 0x898BC5FC);
    // Centres the glyph between the bar's left edge and the circle. With w = 240 and r = 17.1 the
    // centre is 51.45; half a cell is taken off because DrawTransportGlyph adds it back. Next
    // mirrors this at 188.55.
    DrawTransportGlyph(graphics, TransportGlyph::Previous, (w / 2.0f - r) / 2.0f - cell / 2.0f, 8.0f, cell, h - 16.0f,
                       state.ModernTheme);
    if (state.Playing) {
        DrawTransportGlyph(graphics, TransportGlyph::Pause, w / 2.0f - cell / 2.0f, 8.0f, cell, h - 16.0f,
                           state.ModernTheme);
    } else {
        // The triangle reaches 6 to the left and 11 to the right, which puts its centroid within a
        // third of a unit of the circle's centre.
        FillTriangle(graphics, {cx - 6.0f, cy - 9.5f}, {cx + 11.0f, cy}, {cx - 6.0f, cy + 9.5f},
                     Gdiplus::Color(0xF6EEF7FF));
    }
    DrawTransportGlyph(graphics, TransportGlyph::Next, (w / 2.0f + r + w) / 2.0f - cell / 2.0f, 8.0f, cell, h - 16.0f,
                       state.ModernTheme);
}

// Chooses one of three layouts: compact, modern or classic. The height is ignored because the
// vertical positions are fixed numbers in each layout, so a change of bar height means changing
// them by hand.
void PaintTimelineBar(Gdiplus::Graphics& graphics, const ViewerChromeState& state, float w, float) {
    const bool modern = state.ModernTheme;
    const std::wstring title = TimelineTitleText(state);
    const float position = ClampFraction(state.Progress);
    if (IsCompactTimeline(w, modern)) {
        const SeekTrack track = ComputeCompactSeekTrack(w);
        DrawBarText(graphics, title, 12, 4, std::max(w - 24, 1.0f), 28, 12, true, BarTextAlignment::Near);
        if (!state.StreamLine.empty()) {
            DrawBarText(graphics, state.StreamLine, 12, 28, std::max(w - 24, 1.0f), 17, 10, false,
                        BarTextAlignment::Near);
        }
        DrawBarDivider(graphics, 12, 49, w - 12, 49, 48);
        // The text starts at 10, so a width of Start - 14 ends it 4 before the track. The floor of
        // 50 takes over when the track starts further left than 64.
        DrawBarText(graphics, state.TimeText, 10, 50, std::max(track.Start - 14, 50.0f), 28, 10, false,
                    BarTextAlignment::Near);
        DrawBarSlider(graphics, track.Start, 66, track.Length, position);
        return;
    }
    const TimelineBarSlots slots = ComputeTimelineBarSlots(w, modern);
    const float volume = ClampFraction(static_cast<double>(state.Volume) / 100.0);
    const std::wstring rate = FormatRateLabel(state.PlaybackRate, modern);
    const std::wstring gpu = TimelineGpuText(state);
    if (modern) {
        // Width share of the GPU text, 43% of the bar held between 135 and 450. At w = 1000 it is
        // 430: the title runs from 34 to 526 and the GPU text from 540 to 954, leaving a gap of
        // 14.
        const float t = std::min(std::max(0.43f * w, 135.0f), 450.0f);
        DrawBarText(graphics, title, 34, 5, w - t - 78, 34, 15.5f, true, BarTextAlignment::Near);
        DrawBarText(graphics, gpu, w - t - 30, 5, t - 16, 34, 13, false, BarTextAlignment::Far);
        DrawBarText(graphics, state.StreamLine, 34, 31, std::max(w - 71, 1.0f), 18, 11.5f, false,
                    BarTextAlignment::Near);
        DrawBarText(graphics, state.TimeText, 34, 54, 149, 34, 14.4f, false, BarTextAlignment::Near);
        DrawBarSlider(graphics, slots.SeekStart, 71, slots.SeekLength, position);
        // Chosen to centre the glyph on the slider at 71: its middle lies at 17 before scaling,
        // and 53.75 + 4 + 17 * 0.78 is about 71. The classic layout's 41.75 meets its slider at 59
        // in the same way.
        DrawVolumeGlyph(graphics, slots.VolumeGlyph, 53.75f);
        DrawBarSlider(graphics, slots.VolumeStart, 71, 72, volume);
        DrawBarLabel(graphics, L"Audio \x25BE", slots.AudioStart, 50, 80, 44, false);
        DrawBarLabel(graphics, L"CC \x25BE", slots.SubtitleStart, 50, 67, 44, false);
        DrawBarLabel(graphics, rate, slots.SpeedStart, 50, slots.SpeedWidth, 44, false);
        return;
    }
    // Here the share is the title's width. At w = 600 it is 258, so the title spans 12 to 270 and
    // the GPU text 270 to 592.
    const float t = std::max(0.43f * w, 80.0f);
    DrawBarText(graphics, title, 12, 2, t, 26, 12, true, BarTextAlignment::Near);
    DrawBarText(graphics, gpu, t + 12, 2, std::max(w - t - 20, 60.0f), 26, 10, false, BarTextAlignment::Far);
    DrawBarText(graphics, state.StreamLine, 12, 22, std::max(w - 24, 1.0f), 19, 10, false, BarTextAlignment::Near);
    DrawBarText(graphics, state.TimeText, 13, 43, 129, 30, 13.2f, false, BarTextAlignment::Near);
    DrawBarSlider(graphics, slots.SeekStart, 59, slots.SeekLength, position);
    DrawVolumeGlyph(graphics, slots.VolumeGlyph, 41.75f);
    DrawBarSlider(graphics, slots.VolumeStart, 59, 72, volume);
    DrawBarLabel(graphics, L"Audio", slots.AudioStart, 37, 80, 37, false);
    DrawBarLabel(graphics, L"CC", slots.SubtitleStart, 37, 67, 37, false);
    DrawBarLabel(graphics, rate, slots.SpeedStart, 37, slots.SpeedWidth, 37, false);
}

// A rounded-corner Bézier of the folder: from `from` round `corner` to `to`.
void AddCorner(Gdiplus::GraphicsPath& path, Gdiplus::PointF from, Gdiplus::PointF corner, Gdiplus::PointF to) {
    // The ratio is 0.42. A quarter circle would need about 0.448, so these corners are slightly
    // squarer than circular ones.
    constexpr float kControl = 1.1560024f / 2.7523868f;  // control points 1.156 from the corner
    const Gdiplus::PointF c1(corner.X + (from.X - corner.X) * kControl, corner.Y + (from.Y - corner.Y) * kControl);
    const Gdiplus::PointF c2(corner.X + (to.X - corner.X) * kControl, corner.Y + (to.Y - corner.Y) * kControl);
    path.AddBezier(from, c1, c2, to);
}

// Strokes a folder of fixed size around (cx, cy), whatever the bar's height. The outline runs
// clockwise from the left side: tab, slope down to the shoulder, then the body.
void DrawFolder(Gdiplus::Graphics& graphics, float cx, float cy, Gdiplus::Color colour) {
    constexpr float r = 2.7523868f;
    const float left = cx - 13.92512f, right = cx + 13.92512f;
    const float top = cy - 11.009547f, bottom = cy + 11.009547f, shoulder = cy - 7.486492f;
    const float span = right - left;
    Gdiplus::GraphicsPath path;
    AddCorner(path, {left, top + r}, {left, top}, {left + r, top});
    path.AddLine(Gdiplus::PointF(left + r, top), Gdiplus::PointF(left + 11.975604f, top));
    // Both control points lie level with their own end of the curve, so the slope leaves the tab
    // and joins the shoulder horizontally, without a kink.
    path.AddBezier(Gdiplus::PointF(left + 11.975604f, top), Gdiplus::PointF(left + 11.975604f + 0.025f * span, top),
                   Gdiplus::PointF(left + 11.975604f + 0.018f * span, shoulder),
                   Gdiplus::PointF(left + 14.760627f, shoulder));
    path.AddLine(Gdiplus::PointF(left + 14.760627f, shoulder), Gdiplus::PointF(right - r, shoulder));
    AddCorner(path, {right - r, shoulder}, {right, shoulder}, {right, shoulder + r});
    path.AddLine(Gdiplus::PointF(right, shoulder + r), Gdiplus::PointF(right, bottom - r));
    AddCorner(path, {right, bottom - r}, {right, bottom}, {right - r, bottom});
    path.AddLine(Gdiplus::PointF(right - r, bottom), Gdiplus::PointF(left + r, bottom));
    AddCorner(path, {left + r, bottom}, {left, bottom}, {left, bottom - r});
    // Closing the figure draws the left side, which no AddLine covers.
    path.CloseFigure();
    Gdiplus::Pen pen(colour, 1.55f);
    graphics.DrawPath(&pen, &path);
}

// Scales about the origin first and moves afterwards, so a unit outline ends up centred on (cx,
// cy).
Gdiplus::PointF Scaled(Gdiplus::PointF p, float s, float cx, float cy) { return {p.X * s + cx, p.Y * s + cy}; }

// Fills the unit outline scaled by s, with each corner rounded and a round hole in the middle.
void DrawGear(Gdiplus::Graphics& graphics, float cx, float cy, float s, Gdiplus::Color colour) {
    const std::array<Gdiplus::PointF, 40> outline = ComputeGearOutline();
    Gdiplus::GraphicsPath path(Gdiplus::FillModeAlternate);
    // Starts on the edge between the last and the first point, just before corner 0. The final
    // pass of the loop ends at this same point, so the outline closes without a gap.
    Gdiplus::PointF current = PointToward(outline[0], outline[39], 0.065f);
    for (std::size_t i = 0; i < outline.size(); ++i) {
        const Gdiplus::PointF corner = outline[i];
        const Gdiplus::PointF next = outline[(i + 1) % outline.size()];
        const Gdiplus::PointF end = PointToward(corner, next, 0.065f);
        // Control points two thirds of the way to the corner turn a quadratic curve with its
        // control at the corner into the cubic form that AddBezier needs. From 0 towards a corner
        // at 3, the control lies at 2.
        const Gdiplus::PointF c1(current.X + (corner.X - current.X) * 2.0f / 3.0f,
                                 current.Y + (corner.Y - current.Y) * 2.0f / 3.0f);
        const Gdiplus::PointF c2(end.X + (corner.X - end.X) * 2.0f / 3.0f, end.Y + (corner.Y - end.Y) * 2.0f / 3.0f);
        path.AddBezier(Scaled(current, s, cx, cy), Scaled(c1, s, cx, cy), Scaled(c2, s, cx, cy),
                       Scaled(end, s, cx, cy));
        const Gdiplus::PointF lineEnd = PointToward(next, corner, 0.065f);
        path.AddLine(Scaled(end, s, cx, cy), Scaled(lineEnd, s, cx, cy));
        current = lineEnd;
    }
    path.CloseFigure();
    const float hole = 0.377f * s;
    // With the alternate fill mode, a second figure inside the outline is left unfilled, which
    // makes the hole.
    path.AddEllipse(cx - hole, cy - hole, 2.0f * hole, 2.0f * hole);
    Gdiplus::SolidBrush brush(colour);
    graphics.FillPath(&brush, &path);
}

}  // namespace

void PaintBarGlass(Gdiplus::Graphics& graphics, float x, float y, float w, float h, const ViewerChromeState& state,
                   float luminance) {
    const bool modern = state.ModernTheme;
    const float m = GlassMatte(state);
    const float o = std::clamp(static_cast<float>(state.Opacity) / 100.0f, 0.0f, 1.0f);
    // Half the height gives the modern bar semicircular ends; the classic bar only has slightly
    // rounded corners.
    const float radius = modern ? h * 0.5f : 4.0f;
    // The unique_ptr takes ownership of the returned path. Without a path, nothing of the glass is
    // drawn.
    const std::unique_ptr<Gdiplus::GraphicsPath> path(AddRoundedRectPath(x, y, w, h, radius));
    if (!path) return;
    // 1. The tinted body.
    const float base = (m * 0.45f + 0.55f) * GlassStyle.Coefficients[0];
    // The classic theme passes fixed values, so the user's colour settings have no effect on it.
    const InterfaceColor tint = modern ? ComputeInterfaceColor(state.ColorPosition, state.Saturation, state.DarkMode)
                                       : ComputeInterfaceColor(0, 100, 0);
    // The modern body is capped at alpha 180 of 255 and so stays translucent even at full opacity;
    // the classic body is opaque.
    const BYTE bodyAlpha =
        modern ? static_cast<BYTE>(std::clamp(RoundHalfAway(base * 255.0f * o), 0, 180)) : static_cast<BYTE>(255);
    FillPath(graphics, *path,
             Gdiplus::Color(bodyAlpha, static_cast<BYTE>(tint.Red), static_cast<BYTE>(tint.Green),
                            static_cast<BYTE>(tint.Blue)));
    // 2. The dark shade.
    if (modern && state.DarkMode > 0) {
        const float d = std::clamp(static_cast<float>(state.DarkMode) / 100.0f, 0.0f, 1.0f);
        // A smoothstep curve, gentle at both ends, scaled to at most 0.66. At DarkMode 50 it gives
        // 0.5 * 0.66 = 0.33 before opacity.
        const float s = (3.0f - 2.0f * d) * d * d * 0.66f * o;
        if (s > 0.001f) FillPath(graphics, *path, Gdiplus::Color(NearestByte(s * 255.0f), 0, 0, 0));
    }
    // 3. The adaptive shade: a brighter video behind darkens the glass.
    if (modern && state.AdaptiveGlass && state.DarkMode <= 0 && std::isfinite(luminance) && luminance >= 0.0f) {
        const float k = state.HdrPresentation ? 0.15f : state.SdrOnHdrDisplay ? 0.098f : 0.066f;
        // Matte yields 0.55 to 1 here, so only the lower bound takes effect, for m below about
        // 0.067.
        const float g = std::clamp(m * 0.45f + 0.55f, 0.58f, 1.08f);
        // For example 0.066 with luminance, matte and opacity all at 1 becomes alpha 17.
        const float a = k * std::clamp(luminance, 0.0f, 1.0f) * g * o;
        if (a > 0.001f) FillPath(graphics, *path, Gdiplus::Color(NearestByte(a * 255.0f), 0, 0, 0));
    }
    // 4. The inner halo.
    if (modern && state.Halo > 0) {
        for (const SoftShadowLayer& layer : SoftShadowLayers) {
            // Insets the ring by half its pen width plus 0.5, so the stroke stays inside the
            // body's edge. A layer 3 wide gets n = 2, and its outer side lies 0.5 within.
            const float n = layer.Width * 0.5f + 0.5f;
            const std::unique_ptr<Gdiplus::GraphicsPath> ring(
                AddRoundedRectPath(x + n, y + n, w - 2 * n, h - 2 * n, std::max(h * 0.5f - n, 1.0f)));
            const int alpha =
                std::clamp(static_cast<int>(layer.Alpha * 255.0f * static_cast<float>(state.Halo) / 100.0f), 0, 255);
            Gdiplus::Pen pen(WithAlpha(static_cast<BYTE>(alpha), 0xDFEFFF), layer.Width);
            if (ring) graphics.DrawPath(&pen, ring.get());
        }
    }
    // 5. The hairline edge, one device pixel wide.
    Gdiplus::Matrix transform;
    graphics.GetTransform(&transform);
    Gdiplus::REAL elements[6] = {};
    transform.GetElements(elements);
    // The pen width is scaled along with the drawing, so dividing by the horizontal scale cancels
    // it: at 1.5 the width is 0.667 and covers one pixel. The floor of 0.01 prevents a division by
    // zero.
    const float unit = 1.0f / std::max(std::fabs(elements[0]), 0.01f);
    Gdiplus::Pen hairline(WithAlpha(NearestByte(GlassStyle.Coefficients[2] * (m * 0.25f + 0.75f) * 255.0f), 0xFFFFFF),
                          unit);
    graphics.DrawPath(&hairline, path.get());
    // 6. The corner highlights.
    if (modern) {
        const GlassCornerHighlights highlights = ComputeGlassCornerHighlights(x, y, w, h, h * 0.5f, unit);
        if (highlights.Valid) {
            StrokeGlassCornerHighlight(highlights.TopLeft, unit, graphics);
            StrokeGlassCornerHighlight(highlights.BottomRight, unit, graphics);
        }
    }
}

// Paints the glass first because the contents lie on top of it. Bar 0 uses the top luminance and
// the others the bottom one; an index outside 0 to 2 gets glass alone.
void PaintBarContents(Gdiplus::Graphics& graphics, const ViewerChromeState& state, std::int32_t index, float w,
                      float h) {
    const float luminance = index == 0 ? state.LuminanceTop : state.LuminanceBottom;
    PaintBarGlass(graphics, 1.0f, 1.0f, w - 2.0f, h - 2.0f, state, luminance);
    if (index == 0) PaintCommandBar(graphics, state, w, h);
    if (index == 1) PaintTransportBar(graphics, state, w, h);
    if (index == 2) PaintTimelineBar(graphics, state, w, h);
}

// Draws one line, centred vertically and cut with an ellipsis if too long. The shadow goes first,
// shifted by 0.6 and 1, so that the ink covers it.
void DrawBarText(Gdiplus::Graphics& graphics, const std::wstring& text, float x, float y, float w, float h, float size,
                 bool bold, BarTextAlignment alignment) {
    if (text.empty()) return;
    Gdiplus::FontFamily family(L"Segoe UI");
    // Sizes below 10.4 are raised to it, so callers that ask for 10 get 10.4 pixels.
    Gdiplus::Font font(&family, std::max(size, 10.4f), bold ? Gdiplus::FontStyleBold : Gdiplus::FontStyleRegular,
                       Gdiplus::UnitPixel);
    Gdiplus::StringFormat format;
    format.SetAlignment(alignment == BarTextAlignment::Near     ? Gdiplus::StringAlignmentNear
                        : alignment == BarTextAlignment::Centre ? Gdiplus::StringAlignmentCenter
                                                                : Gdiplus::StringAlignmentFar);
    format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    format.SetTrimming(Gdiplus::StringTrimmingEllipsisCharacter);
    format.SetFormatFlags(Gdiplus::StringFormatFlagsNoWrap);
    const int length = static_cast<int>(std::min<std::size_t>(text.size(), 4096));  // a bar shows a line at most
    Gdiplus::SolidBrush shadow{Gdiplus::Color(0x78040B13)};
    graphics.DrawString(text.c_str(), length, &font, Gdiplus::RectF(x + 0.6f, y + 1.0f, w, h), &format, &shadow);
    Gdiplus::SolidBrush ink{Gdiplus::Color(0xF4F4FAFF)};
    graphics.DrawString(text.c_str(), length, &font, Gdiplus::RectF(x, y, w, h), &format, &ink);
}

// Draws the optional pill before the text so that it lies behind. If no pill path can be made, the
// text still appears.
void DrawBarLabel(Gdiplus::Graphics& graphics, const std::wstring& text, float x, float y, float w, float h,
                  bool highlighted) {
    if (highlighted) {
        const std::unique_ptr<Gdiplus::GraphicsPath> pill(
            AddRoundedRectPath(x + 4, y + 6, w - 8, h - 12, std::max((h - 12) / 2, 3.0f)));
        if (pill) {
            FillPath(graphics, *pill, Gdiplus::Color(0x0ECDE7FF));
            Gdiplus::Pen pen(Gdiplus::Color(0x3FAFDAFF), 0.85f);
            graphics.DrawPath(&pen, pill.get());
        }
    }
    DrawBarText(graphics, text, x, y, w, h, 15, false, BarTextAlignment::Centre);
}

void DrawBarDivider(Gdiplus::Graphics& graphics, float x1, float y1, float x2, float y2, BYTE alpha) {
    Gdiplus::Pen pen(WithAlpha(alpha, 0xCFDCF1), 1.0f);
    graphics.DrawLine(&pen, x1, y1, x2, y2);
}

// Draws track, filled part and knob in that order, with y as the common centre line. The knob's
// radius is 6, so it overhangs the track's end by 6 at fractions 0 and 1; leave that room.
void DrawBarSlider(Gdiplus::Graphics& graphics, float x, float y, float width, float fraction) {
    const float p = ClampFraction(fraction);
    Gdiplus::Pen track(Gdiplus::Color(0x82B4CCE2), 4.0f);
    track.SetStartCap(Gdiplus::LineCapRound);
    track.SetEndCap(Gdiplus::LineCapRound);
    graphics.DrawLine(&track, x, y, x + width, y);
    Gdiplus::Pen fill(Gdiplus::Color(0xF454A1F5), 4.0f);
    // Only the start is rounded, since the knob covers the other end.
    fill.SetStartCap(Gdiplus::LineCapRound);
    graphics.DrawLine(&fill, x, y, x + width * p, y);
    FillEllipse(graphics, x + width * p, y, 12.0f, 0xFFF6F9FF);
}

void DrawVolumeGlyph(Gdiplus::Graphics& graphics, float x, float y) {
    // The saved state brings back the caller's transform after the scaling below.
    const Gdiplus::GraphicsState saved = graphics.Save();
    graphics.TranslateTransform(x + 4.0f, y + 4.0f);
    // GDI+ prepends these transforms, so points are scaled first and then moved: (18, 7) lands at
    // about (x + 18.04, y + 9.46).
    graphics.ScaleTransform(0.78f, 0.78f);
    const Gdiplus::PointF speaker[6] = {{4, 13}, {10, 13}, {18, 7}, {18, 27}, {10, 20}, {4, 20}};
    Gdiplus::SolidBrush brush{Gdiplus::Color(0xEBEFF8FF)};
    graphics.FillPolygon(&brush, speaker, 6);
    Gdiplus::Pen pen(Gdiplus::Color(0xEDEEF7FF), 1.8f);
    pen.SetStartCap(Gdiplus::LineCapRound);
    // Both arcs sweep from -58 to 58 degrees, open to the left and centred on y = 17 like the
    // speaker's cone.
    graphics.DrawArc(&pen, 20.0f, 11.0f, 8.0f, 12.0f, -58.0f, 116.0f);
    graphics.DrawArc(&pen, 18.0f, 8.0f, 14.0f, 18.0f, -58.0f, 116.0f);
    graphics.Restore(saved);
}

// Uses the box only for its centre; the glyphs have a fixed size and do not shrink with it.
void DrawTransportGlyph(Gdiplus::Graphics& graphics, TransportGlyph kind, float x, float y, float w, float h,
                        bool modern) {
    const Gdiplus::Color colour(modern ? 0xFFFFFFFF : kIconClassic);
    const float cx = x + w / 2.0f;
    const float cy = y + h / 2.0f;
    if (kind == TransportGlyph::Pause) {
        Gdiplus::SolidBrush brush(colour);
        graphics.FillRectangle(&brush, cx - 7.0f, cy - 9.5f, 4.2f, 19.0f);
        graphics.FillRectangle(&brush, cx + 2.8f, cy - 9.5f, 4.2f, 19.0f);
        return;
    }
    // The sign mirrors the shape. For Next the tip is at cx + 10 and the bar at cx + 12; for
    // Previous they are at cx - 10 and cx - 12.
    const float s = kind == TransportGlyph::Previous ? -1.0f : 1.0f;
    FillTriangle(graphics, {cx + 10 * s, cy}, {cx - 6 * s, cy - 8.5f}, {cx - 6 * s, cy + 8.5f}, colour);
    Gdiplus::Pen pen(colour, 2.1f);
    pen.SetStartCap(Gdiplus::LineCapRound);
    pen.SetEndCap(Gdiplus::LineCapRound);
    graphics.DrawLine(&pen, cx + 12 * s, cy - 9.5f, cx + 12 * s, cy + 9.5f);
}

// Centres the icon in its cell. Apart from the folder, the icons grow with the cell, and the
// display and grid do so only within limits.
void DrawBarIcon(Gdiplus::Graphics& graphics, BarIcon kind, float x, float y, float w, float h, bool modern) {
    const Gdiplus::Color colour(modern ? 0xFFFFFFFF : kIconClassic);
    const float cx = x + w / 2.0f;
    const float cy = y + h / 2.0f;
    switch (kind) {
        case BarIcon::Folder:
            DrawFolder(graphics, cx, cy, colour);
            return;
        case BarIcon::Gear:
            DrawGear(graphics, cx, cy, std::min(w, h) * 0.245f, colour);
            return;
        case BarIcon::Display: {
            // At h = 60 the value 26.4 is cut to 24.32. The proportions below follow from d, while
            // the corner radius and the stand's height stay fixed.
            const float d = std::clamp(0.44f * h, 15.2f, 24.32f);
            Gdiplus::Pen pen(colour, 1.748f);
            if (const std::unique_ptr<Gdiplus::GraphicsPath> screen(
                    AddRoundedRectPath(cx - d / 2, cy - 0.3968f * d, d, 0.62f * d, 2.128f));
                screen) {
                graphics.DrawPath(&pen, screen.get());
            }
            // The screen ends at cy + 0.2232 * d, since 0.62 - 0.3968 = 0.2232, so the stand
            // begins 1.52 below it.
            const float standTop = cy + 0.2232f * d + 1.52f;
            const float standBottom = standTop + 4.864f;
            graphics.DrawLine(&pen, cx, standTop, cx, standBottom);
            const float f = std::clamp(0.24f * d, 4.256f, 7.296f);
            graphics.DrawLine(&pen, cx - f, standBottom, cx + f, standBottom);
            return;
        }
        case BarIcon::Grid: {
            // In a cell 80 wide, e is cut from 12.8 to 8.208 and g from 4.76 to 4.256. The offset
            // is then 6.232, and the squares span 2.128 to 10.336 from the centre.
            const float e = std::clamp(0.16f * w, 4.864f, 8.208f);
            const float g = std::clamp(0.58f * e, 2.28f, 4.256f);
            const float offset = (e + g) / 2.0f;
            for (const float sx : {-1.0f, 1.0f}) {
                for (const float sy : {-1.0f, 1.0f}) {
                    const std::unique_ptr<Gdiplus::GraphicsPath> square(
                        AddRoundedRectPath(cx + sx * offset - e / 2, cy + sy * offset - e / 2, e, e, 1.216f));
                    if (square) FillPath(graphics, *square, colour);
                }
            }
            return;
        }
    }
}

std::array<Gdiplus::PointF, 40> ComputeGearOutline() {
    std::array<Gdiplus::PointF, 40> points{};
    // Five angles per tooth: the valley before it, the foot of the rising flank, the two ends of
    // the crest and the foot of the falling flank. The valley after a tooth is the first point of
    // the next one.
    static constexpr float kOffsets[5] = {-kPi / 8.0f, -0.245f, -0.165f, 0.165f, 0.245f};
    static constexpr float kRadii[5] = {0.693f, 0.735f, 1.0f, 1.0f, 0.735f};
    for (int tooth = 0; tooth < 8; ++tooth) {
        // Subtracting a quarter turn puts tooth 0 at the top, as y grows downwards. Its first
        // crest point is about (-0.164, -0.986).
        const float a = static_cast<float>(tooth) * 2.0f * kPi / 8.0f - kPi / 2.0f;
        for (int k = 0; k < 5; ++k) {
            const float angle = a + kOffsets[k];
            points[static_cast<std::size_t>(tooth * 5 + k)] = {kRadii[k] * std::cos(angle),
                                                               kRadii[k] * std::sin(angle)};
        }
    }
    return points;
}

// A notice takes precedence over the title, and a fixed text stands in when both are empty.
std::wstring TimelineTitleText(const ViewerChromeState& state) {
    if (!state.Notice.empty()) return state.Notice;
    return state.Title.empty() ? L"No video selected" : state.Title;
}

// Shows the output's label once there is one; until then the classic theme gets a shorter waiting
// text.
std::wstring TimelineGpuText(const ViewerChromeState& state) {
    if (!state.OutputLabel.empty()) return L"GPU: " + state.OutputLabel;
    return state.ModernTheme ? L"GPU: waiting for video output" : L"GPU: waiting";
}
