/*
 * Draws the gallery's buttons on a Direct2D target in two passes: a body with its border and
 * rings, then a glyph or a centred text in the foreground colour the body pass answers. Modern
 * bodies are handed to the glass button code, classic ones are drawn here. One brush serves both
 * passes and is recoloured along the way, so the order of calls matters. Drawing starts at the
 * target's origin and no BeginDraw or EndDraw is called, so the caller opens the drawing and sets
 * any transform. A false answer comes before the first drawing call and leaves the target as it
 * was.
 */
#include "gallery/GalleryToolbarButtons.h"

#include "gallery/GalleryGeometry.h"
#include "gallery/GalleryGlassButton.h"
#include "gallery/GalleryRenderFeed.h"
#include "gallery/GallerySortPopup.h"

#include <wrl/client.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cwchar>
#include <numbers>

using Microsoft::WRL::ComPtr;

namespace {

// Written so that a NaN fails the first comparison and becomes low.
float Clamp(float value, float low, float high) { return value > low ? (value < high ? value : high) : low; }
// 96 dpi gives 1 and 144 gives 1.5; values outside 96 to 384 count as the nearer limit.
float DpiScale(std::int32_t dpi) { return Clamp(static_cast<float>(dpi), 96.0f, 384.0f) / 96.0f; }
D2D1_COLOR_F Rgb(int red, int green, int blue, float alpha = 1.0f) {
    return D2D1::ColorF(red / 255.0f, green / 255.0f, blue / 255.0f, alpha);
}
const D2D1_COLOR_F kClassicForeground = Rgb(242, 244, 245);
const D2D1_COLOR_F kActiveRing = D2D1::ColorF(0.53f, 0.76f, 0.97f, 0.95f);
const D2D1_COLOR_F kFocusRing = D2D1::ColorF(0.75f, 0.91f, 1.0f, 0.82f);

struct ButtonBody {
    ButtonShapeMetrics Shape;
    D2D1_COLOR_F Foreground{};
};

// Text buttons have no disabled look, while toolbar buttons do.
enum class BodyKind { Text, Toolbar };

// The common body of both button routines; answers the shape and the foreground colour.
ButtonBody DrawButtonBody(GalleryPainter& painter, ID2D1RenderTarget* target, ID2D1SolidColorBrush* brush,
                          ID2D1LinearGradientBrush* sheenBrush, float width, float height, BodyKind kind, bool active,
                          bool hover, bool pressed, bool enabled, bool focused, const AppearanceSettings& appearance,
                          bool modern, COLORREF background, std::int32_t dpi, std::int32_t textScalePercent,
                          bool glass) {
    ButtonBody body;
    body.Shape = ButtonShape(width, height, DpiScale(dpi), textScalePercent / 100.0f, modern);
    const ButtonShapeMetrics& shape = body.Shape;
    // A one-pixel stroke is centred on its edge, so the half-pixel inset lets it cover whole
    // pixels and stay inside the button.
    const D2D1_RECT_F rect = D2D1::RectF(0.5f, 0.5f, width - 0.5f, height - 0.5f);
    const D2D1_RECT_F focusRect = D2D1::RectF(2.0f, 2.0f, width - 2.0f, height - 2.0f);
    if (modern) {
        // The glass body receives the active, hover, pressed and focus states itself, so no ring
        // is added here. A text button is passed as enabled whatever the argument says.
        DrawGlassButtonBody(painter, target, brush, sheenBrush, rect, shape.Radius, active, hover, pressed,
                            kind == BodyKind::Text || enabled, focused, appearance, background, dpi, textScalePercent,
                            glass);
        body.Foreground = D2D1::ColorF(1.0f, 1.0f, 1.0f, 1.0f);
        return body;
    }
    if (kind == BodyKind::Text) {
        FillRoundedSafe(target, brush, rect, shape.Radius, Rgb(29, 32, 36));
        StrokeRoundedSafe(target, brush, rect, shape.Radius, shape.StrokeWidth,
                          hover ? Rgb(80, 88, 96) : Rgb(57, 64, 71));
        if (active) {
            // The ring moves inwards by i and its radius shrinks by the same amount, which keeps
            // both curves parallel: radius 8 with i = 1.25 gives 6.75. The floor of 0 serves
            // corners smaller than the inset.
            const float i = std::max(shape.Inset, 1.25f);
            StrokeRoundedSafe(target, brush, D2D1::RectF(i, i, width - i, height - i), std::max(shape.Radius - i, 0.0f),
                              shape.StrokeWidth, kActiveRing);
        }
        if (focused) StrokeRoundedSafe(target, brush, focusRect, std::max(shape.Radius - 2.0f, 0.0f), 1.0f, kFocusRing);
        body.Foreground = kClassicForeground;
        return body;
    }
    // An enabled button gets 29, 32, 36, the same fill as a text button; a disabled one is
    // slightly darker at 27, 30, 34.
    const int e = enabled ? 2 : 0;
    FillRoundedSafe(target, brush, rect, shape.Radius, Rgb(27 + e, 30 + e, 34 + e));
    // Disabled is tested first, so hovering over a disabled button does not brighten its border.
    const D2D1_COLOR_F border = !enabled ? Rgb(48, 54, 60) : hover ? Rgb(80, 88, 96) : Rgb(57, 64, 71);
    StrokeRoundedSafe(target, brush, rect, shape.Radius, shape.StrokeWidth, border);
    if (active && enabled) {
        const float i = shape.Inset;
        StrokeRoundedSafe(target, brush, D2D1::RectF(i, i, width - i, height - i), std::max(shape.Radius - i, 0.0f),
                          shape.StrokeWidth, kActiveRing);
    }
    // Focus is drawn last, over the active ring, and unlike that ring it also shows on a disabled
    // button.
    if (focused)
        StrokeRoundedSafe(target, brush, focusRect, std::max(shape.Radius - 2.0f, 0.0f),
                          std::max(shape.StrokeWidth, 1.0f), kFocusRing);
    body.Foreground = enabled ? kClassicForeground : Rgb(154, 162, 170, 0.82f);
    return body;
}

// One closed figure through `points`; filled or stroked. A failed path omits the glyph.
template <std::size_t N>
void DrawPolygon(ID2D1Factory* factory, ID2D1RenderTarget* target, ID2D1SolidColorBrush* brush,
                 const std::array<D2D1_POINT_2F, N>& points, bool filled, float lineWidth) {
    ComPtr<ID2D1PathGeometry> path;
    if (FAILED(factory->CreatePathGeometry(&path))) return;
    ComPtr<ID2D1GeometrySink> sink;
    if (FAILED(path->Open(&sink))) return;
    sink->BeginFigure(points[0], filled ? D2D1_FIGURE_BEGIN_FILLED : D2D1_FIGURE_BEGIN_HOLLOW);
    // BeginFigure already took the first point, so a triangle adds two more and the closed end
    // supplies the third side.
    sink->AddLines(points.data() + 1, static_cast<UINT32>(N - 1));
    sink->EndFigure(D2D1_FIGURE_END_CLOSED);
    // The sink's drawing methods return nothing; their errors come out of Close. The path also
    // cannot be drawn until its sink is closed.
    if (FAILED(sink->Close())) return;
    if (filled) target->FillGeometry(path.Get(), brush);
    else target->DrawGeometry(path.Get(), brush, lineWidth);
}

void DrawGlyph(ID2D1Factory* factory, ID2D1RenderTarget* target, ID2D1SolidColorBrush* brush, float width, float height,
               std::int32_t kind, bool active) {
    // Sizes are fractions of the shorter side, so a wide button does not stretch its glyph. The
    // line is 1.88 thick at m = 40 and never thinner than 1. The brush must already hold the
    // foreground colour.
    const float m = std::min(width, height), t = std::max(0.047f * m, 1.0f);
    const float cx = width / 2.0f, cy = height / 2.0f;
    const auto line = [&](float x1, float y1, float x2, float y2) {
        target->DrawLine(D2D1::Point2F(x1, y1), D2D1::Point2F(x2, y2), brush, t);
    };
    switch (kind) {
        case kChromeButtonBack:
        case kChromeButtonForward: {
            const bool back = kind == kChromeButtonBack;
            const float a = 0.17f * m, b = 0.95f * a;
            // Shifting the middle by b / 3 towards the tip centres the triangle's mass on cx. For
            // Back at m = 40, b is 6.46, the tip lies 8.61 left of cx and the base 4.31 right of
            // it.
            const float x0 = back ? cx - b / 3.0f : cx + b / 3.0f;
            const float tip = back ? x0 - b : x0 + b, base = back ? x0 + b : x0 - b;
            DrawPolygon<3>(factory, target, brush,
                           {D2D1::Point2F(tip, cy), D2D1::Point2F(base, cy - a), D2D1::Point2F(base, cy + a)}, true, t);
            break;
        }
        case kChromeButtonUp:
        case kChromeButtonClose:
        case kChromeButtonPlaces: {
            // The GDI toolbar glyphs use the same segment function, so both drawing routes share
            // these shapes.
            const ToolbarGlyphSegments glyph = ComputeToolbarGlyphSegments(kind, cx, cy, m);
            for (std::uint32_t i = 0; i < glyph.Count; ++i) {
                const auto& segment = glyph.Segments[i];
                line(segment[0], segment[1], segment[2], segment[3]);
            }
            break;
        }
        case kChromeButtonFavorites: {
            // The upper point reaches r but the lower ones only 0.809 r, so the centre drops by
            // half the difference. At m = 40, r is 10.4, inner 4.68 and the drop about 1.
            const float r = 0.26f * m, inner = 0.45f * r, sy = cy + 0.0955f * r;
            std::array<D2D1_POINT_2F, 10> points{};
            for (std::size_t i = 0; i < points.size(); ++i) {
                const float angle =
                    static_cast<float>(i) * std::numbers::pi_v<float> / 5.0f - std::numbers::pi_v<float> / 2.0f;
                const float radius = (i % 2 == 0) ? r : inner;
                points[i] = D2D1::Point2F(cx + radius * std::cos(angle), sy + radius * std::sin(angle));
            }
            // The active state fills the star; otherwise only its outline is drawn.
            DrawPolygon(factory, target, brush, points, active, t);
            break;
        }
        case kChromeButtonSidebar: {
            const D2D1_RECT_F frame = D2D1::RectF(cx - 0.25f * m, cy - 0.18f * m, cx + 0.25f * m, cy + 0.18f * m);
            target->DrawRoundedRectangle(D2D1::RoundedRect(frame, 0.055f * m, 0.055f * m), brush, t);
            // The divider stands a sixth of m inside the left edge: at m = 48 the frame is 24 wide
            // and the divider 8 in.
            const float x = cx - 0.25f * m + m / 6.0f;
            line(x, cy - 0.18f * m, x, cy + 0.18f * m);
            break;
        }
        case kChromeButtonRecent: {
            const float r = 0.23f * m;
            target->DrawEllipse(D2D1::Ellipse(D2D1::Point2F(cx, cy), r, r), brush, t);
            // Both hands start at the centre. At m = 40, r is 9.2, so one goes 5.06 up and the
            // other 4.42 right and 2.39 down.
            line(cx, cy, cx, cy - 0.55f * r);
            line(cx, cy, cx + 0.48f * r, cy + 0.26f * r);
            break;
        }
        case kChromeButtonSelectAll:
            // Two separate strokes share the low point, left of centre, where the check mark turns
            // upwards.
            line(cx - 0.18f * m, cy, cx - 0.04f * m, cy + 0.15f * m);
            line(cx - 0.04f * m, cy + 0.15f * m, cx + 0.22f * m, cy - 0.18f * m);
            break;
        default:  // the sort button's label is DrawSortLabel's; other kinds have no glyph
            break;
    }
}

// Centred text in `rect`, clipped, the format set back to leading alignment.
void DrawCentredText(ID2D1RenderTarget* target, ID2D1SolidColorBrush* brush, IDWriteTextFormat* format,
                     const wchar_t* text, std::size_t length, const D2D1_RECT_F& rect, const D2D1_COLOR_F& colour) {
    // The negated comparisons also turn away a NaN edge, which a plain less-or-equal test would
    // let through.
    if (!(rect.right > rect.left) || !(rect.bottom > rect.top) || length == 0) return;
    // The format comes from the painter and is not released here. Its alignment is changed for
    // this one text only, so other text drawn with the same format is not centred by accident.
    format->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_CENTER);
    brush->SetColor(colour);
    // Wine draws past the layout box despite the clip option: the clip is pushed too.
    target->PushAxisAlignedClip(rect, D2D1_ANTIALIAS_MODE_ALIASED);
    // The cap keeps a huge length from being cut to a wrong number by the conversion to 32 bits.
    target->DrawText(text, static_cast<UINT32>(std::min<std::size_t>(length, 0x7FFFFFFF)), format, rect, brush,
                     D2D1_DRAW_TEXT_OPTIONS_CLIP, DWRITE_MEASURING_MODE_NATURAL);
    target->PopAxisAlignedClip();
    format->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_LEADING);
}

bool DrawableSize(ID2D1RenderTarget* target, ID2D1SolidColorBrush* brush, float width, float height) {
    // Bodies are inset by half a pixel on each side, so a side of 1 would leave nothing to draw.
    return target && brush && width > 1.0f && height > 1.0f;
}

}  // namespace

bool DrawToolbarButton(GalleryPainter& painter, ID2D1RenderTarget* target, ID2D1SolidColorBrush* brush,
                       ID2D1LinearGradientBrush* sheenBrush, float width, float height, std::int32_t kind, bool active,
                       bool hover, bool pressed, bool enabled, bool focused, const AppearanceSettings& appearance,
                       bool modern, COLORREF background, std::int32_t dpi, std::int32_t textScalePercent, bool glass) {
    if (!DrawableSize(target, brush, width, height)) return false;
    ComPtr<ID2D1Factory> factory;
    // GetFactory adds a reference, which the ComPtr releases on every return. The glyph's path
    // geometry has to come from the target's own factory.
    target->GetFactory(&factory);
    if (!factory) return false;
    const ButtonBody body =
        DrawButtonBody(painter, target, brush, sheenBrush, width, height, BodyKind::Toolbar, active, hover, pressed,
                       enabled, focused, appearance, modern, background, dpi, textScalePercent, glass);
    // The body pass leaves the brush in the colour it used last, so the foreground must be set
    // after it.
    brush->SetColor(body.Foreground);
    DrawGlyph(factory.Get(), target, brush, width, height, kind, active);
    // True means that the calls were issued; Direct2D reports a drawing error later, from EndDraw.
    return true;
}

bool DrawTextButton(GalleryPainter& painter, ID2D1RenderTarget* target, ID2D1SolidColorBrush* brush,
                    ID2D1LinearGradientBrush* sheenBrush, float width, float height, const wchar_t* text, bool active,
                    bool hover, bool pressed, bool focused, const AppearanceSettings& appearance, bool modern,
                    COLORREF background, std::int32_t dpi, std::int32_t textScalePercent, bool glass) {
    if (!DrawableSize(target, brush, width, height) || !text) return false;
    // The format is fetched before the body is drawn, so a failure cannot leave a button without
    // its label.
    IDWriteTextFormat* format =
        painter.ButtonLabelFormat(ScaledFontSize(modern ? 14.4f : 14.6f, dpi, textScalePercent));
    if (!format) return false;
    const ButtonBody body =
        DrawButtonBody(painter, target, brush, sheenBrush, width, height, BodyKind::Text, active, hover, pressed, true,
                       focused, appearance, modern, background, dpi, textScalePercent, glass);
    // The text keeps 3 units free at each side, and a longer one is clipped there.
    DrawCentredText(target, brush, format, text, std::wcslen(text), D2D1::RectF(3.0f, 0.0f, width - 3.0f, height),
                    body.Foreground);
    return true;
}

// Only the first letter of the mode's name is used: a name such as Date would give Sort D. An
// empty name gives Sort E.
std::wstring SortButtonLabel(std::int32_t sortMode) {
    const std::wstring name = SortModeDisplayName(sortMode);
    return L"Sort " + (name.empty() ? std::wstring(L"E") : name.substr(0, 1));
}

// Draws the text alone, without a body, so the button has to be drawn first or the label is
// painted over. With no enabled argument, the label has the same colour in a disabled button.
bool DrawSortLabel(GalleryPainter& painter, ID2D1RenderTarget* target, ID2D1SolidColorBrush* brush, float width,
                   float height, std::int32_t sortMode, bool modern, std::int32_t dpi, std::int32_t textScalePercent) {
    if (!DrawableSize(target, brush, width, height)) return false;
    // Scales only the side margins. At 144 dpi and 100 percent s is 1.5, so 3 units stay free on
    // each side; text scales above 107 percent do not widen the margins further, which leaves the
    // larger label more room.
    const float s = DpiScale(dpi) * Clamp(static_cast<float>(textScalePercent), 70.0f, 107.0f) / 100.0f;
    IDWriteTextFormat* format =
        painter.ButtonLabelFormat(ScaledFontSize(modern ? 14.8f : 15.0f, dpi, textScalePercent));
    if (!format) return false;
    const std::wstring label = SortButtonLabel(sortMode);
    DrawCentredText(target, brush, format, label.c_str(), label.size(),
                    D2D1::RectF(2.0f * s, 0.0f, width - 2.0f * s, height),
                    modern ? D2D1::ColorF(1.0f, 1.0f, 1.0f, 1.0f) : kClassicForeground);
    return true;
}
