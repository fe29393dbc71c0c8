/*
 * Paints rounded shapes, lines and text through GDI+ for a settings card and computes the colours
 * of a slider track. Each drawing method builds its own path, brush, pen or font, makes one
 * drawing call on the caller's Graphics and hands the results to Keep, so later calls still run
 * after a failure and the caller can read LastStatus once at the end. Hairlines and text sizes are
 * worked out from the world transform in force at the call, so the transform has to be set before
 * drawing. The free functions layer their shapes on top of these methods.
 */
#include "settings/SettingsCanvas.h"

#include "chrome/GlassDrawing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace {

constexpr wchar_t kFontFamily[] = L"Segoe UI";

// The colour slider's six stops, interpolated per byte.
constexpr std::array<std::array<int, 4>, 6> kColorStops{{{155, 240, 247, 254},
                                                         {165, 167, 100, 202},
                                                         {165, 124, 142, 211},
                                                         {165, 91, 186, 196},
                                                         {165, 220, 199, 133},
                                                         {165, 209, 104, 119}}};

}  // namespace

void SettingsCanvas::FillRoundedRect(float x, float y, float w, float h, float radius, Gdiplus::ARGB colour) {
    if (!Paints) return;
    std::unique_ptr<Gdiplus::GraphicsPath> path(AddRoundedRectPathAnyRadius(x, y, w, h, radius));
    // A null path has no GDI+ status to read, so OutOfMemory is recorded in its place.
    if (!path) return Keep(Gdiplus::OutOfMemory);
    Gdiplus::SolidBrush brush{Gdiplus::Color(colour)};
    // Keeping the path's status before the fill records an error from building the path as itself,
    // ahead of whatever FillPath then reports.
    Keep(path->GetLastStatus());
    Keep(Graphics.FillPath(&brush, path.get()));
}

void SettingsCanvas::StrokeRoundedRect(float x, float y, float w, float h, float radius, Gdiplus::ARGB colour,
                                       float penWidth) {
    if (!Paints) return;
    std::unique_ptr<Gdiplus::GraphicsPath> path(AddRoundedRectPathAnyRadius(x, y, w, h, radius));
    if (!path) return Keep(Gdiplus::OutOfMemory);
    Gdiplus::Pen pen{Gdiplus::Color(colour), penWidth};
    Keep(path->GetLastStatus());
    Keep(Graphics.DrawPath(&pen, path.get()));
}

void SettingsCanvas::FillRect(float x, float y, float w, float h, Gdiplus::ARGB colour) {
    if (!Paints) return;
    Gdiplus::SolidBrush brush{Gdiplus::Color(colour)};
    Keep(Graphics.FillRectangle(&brush, x, y, w, h));
}

void SettingsCanvas::Line(float x1, float y1, float x2, float y2, Gdiplus::ARGB colour, float penWidth) {
    if (!Paints) return;
    Gdiplus::Pen pen{Gdiplus::Color(colour), penWidth};
    Keep(Graphics.DrawLine(&pen, x1, y1, x2, y2));
}

void SettingsCanvas::FillEllipse(float x, float y, float w, float h, Gdiplus::ARGB colour) {
    if (!Paints) return;
    Gdiplus::SolidBrush brush{Gdiplus::Color(colour)};
    Keep(Graphics.FillEllipse(&brush, x, y, w, h));
}

// Inverts the horizontal scale m11 of the world transform: at m11 = 2 the width is 0.5 units,
// which the transform turns back into one pixel. The vertical scale and any rotation are not
// considered. The 0.01 floor avoids a division by zero and caps the result at 100 units.
float SettingsCanvas::HairlineWidth() {
    Gdiplus::Matrix matrix;
    Keep(Graphics.GetTransform(&matrix));
    // Preset to the identity, so a failed GetElements yields a width of 1.
    Gdiplus::REAL elements[6]{1, 0, 0, 1, 0, 0};
    Keep(matrix.GetElements(elements));
    return 1.0f / std::max(std::fabs(elements[0]), 0.01f);
}

// Enlarges small text so that it covers at least 10.4 device pixels: at m11 = 0.5 the minimum is
// 20.8 units, so a size of 14 becomes 20.8, while at m11 = 1 it stays 14. Below m11 = 0.2 the
// minimum stops growing at 52 units.
float SettingsCanvas::TextSize(float size) {
    const float unit = HairlineWidth();  // 1 / |m11|, with m11 floored at 0.01
    const float m11 = 1.0f / unit;
    return std::max(10.4f / std::max(m11, 0.2f), size);
}

void SettingsCanvas::DrawWrappedText(std::wstring_view text, float x, float y, float w, float h, float size,
                                     bool muted) {
    if (!Paints) return;
    // GDI+ takes a zero width or height as no limit, so an empty box has to be turned away here or
    // its text would spill out.
    if (text.empty() || w <= 0.0f || h <= 0.0f) return;
    Gdiplus::FontFamily family(kFontFamily);
    // UnitPixel keeps the font size independent of the target's DPI, so only the world transform
    // scales it, along with the box.
    Gdiplus::Font font(&family, TextSize(size), Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
    Keep(font.GetLastStatus());
    Gdiplus::StringFormat format;
    format.SetAlignment(Gdiplus::StringAlignmentNear);
    format.SetLineAlignment(Gdiplus::StringAlignmentNear);
    format.SetTrimming(Gdiplus::StringTrimmingWord);
    Gdiplus::SolidBrush brush{muted ? Gdiplus::Color(230, 185, 204, 221) : Gdiplus::Color(245, 231, 240, 250)};
    const Gdiplus::RectF box(x, y, w, h);
    // The length is passed explicitly because a string_view need not end in a null character.
    Keep(Graphics.DrawString(text.data(), static_cast<INT>(text.size()), &font, box, &format, &brush));
}

void SettingsCanvas::DrawLabel(std::wstring_view text, float x, float y, float w, float h, float size, bool bold,
                               int alignment, Gdiplus::ARGB colour) {
    if (!Paints) return;
    if (text.empty() || w <= 0.0f || h <= 0.0f) return;
    Gdiplus::FontFamily family(kFontFamily);
    Gdiplus::Font font(&family, TextSize(size), bold ? Gdiplus::FontStyleBold : Gdiplus::FontStyleRegular,
                       Gdiplus::UnitPixel);
    Keep(font.GetLastStatus());
    Gdiplus::StringFormat format(Gdiplus::StringFormatFlagsNoWrap);
    // Any value other than 1 or 2 falls back to near.
    format.SetAlignment(alignment == 1   ? Gdiplus::StringAlignmentCenter
                        : alignment == 2 ? Gdiplus::StringAlignmentFar
                                         : Gdiplus::StringAlignmentNear);
    format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    format.SetTrimming(Gdiplus::StringTrimmingEllipsisCharacter);
    Gdiplus::SolidBrush brush{Gdiplus::Color(colour)};
    const Gdiplus::RectF box(x, y, w, h);
    Keep(Graphics.DrawString(text.data(), static_cast<INT>(text.size()), &font, box, &format, &brush));
}

void StrokeSettingsGlassHighlights(SettingsCanvas& canvas, float x, float y, float w, float h, float radius) {
    // The strokes below bypass the canvas's own methods and with them their check of Paints.
    if (!canvas.Painting()) return;
    const float unit = canvas.HairlineWidth();
    const GlassCornerHighlights highlights = ComputeGlassCornerHighlights(x, y, w, h, radius, unit);
    if (!highlights.Valid) return;
    StrokeGlassCornerHighlight(highlights.TopLeft, unit, canvas.Target());
    StrokeGlassCornerHighlight(highlights.BottomRight, unit, canvas.Target());
}

// The fill comes first so that the translucent outline and highlights blend over it. Checking the
// pill changes only the fill's alpha, from 57 to 102.
void PaintGlassPill(SettingsCanvas& canvas, float x, float y, float w, float h, float radius, bool checked) {
    canvas.FillRoundedRect(
        x, y, w, h, radius,
        checked ? Gdiplus::Color::MakeARGB(102, 185, 203, 215) : Gdiplus::Color::MakeARGB(57, 185, 203, 215));
    canvas.StrokeRoundedRect(x, y, w, h, radius, Gdiplus::Color::MakeARGB(54, 255, 255, 255), canvas.HairlineWidth());
    StrokeSettingsGlassHighlights(canvas, x, y, w, h, radius);
}

// Spreads 50 columns over the five gaps between stops, whose bytes are alpha, red, green, blue.
// Column 24 gives p = 2.449, so it lies 0.449 of the way from stop 2 to stop 3 and becomes (165,
// 109, 162, 204). Columns out of range take the colour of the nearer end.
Gdiplus::ARGB SettingsColorSliderColumn(std::int32_t column) {
    column = std::clamp(column, 0, 49);
    const double p = 5.0 * static_cast<double>(column) / 49.0;
    // Column 49 gives p = 5; capping k at 4 makes t = 1, which lands on the last stop and keeps k
    // + 1 inside the array.
    const int k = std::min(static_cast<int>(std::floor(p)), 4);
    const double t = p - k;
    std::array<BYTE, 4> v{};
    for (std::size_t i = 0; i < 4; ++i) {
        const double a = kColorStops[k][i], b = kColorStops[k + 1][i];
        v[i] = static_cast<BYTE>(std::clamp(std::lround(a + (b - a) * t), 0L, 255L));
    }
    return Gdiplus::Color::MakeARGB(v[0], v[1], v[2], v[3]);
}
