/*
 * Draws gallery tiles, folder glyphs and navigator rows with Direct2D, in pixels scaled from the
 * dpi each call is given. A tile goes from card fill through rim and selection marker to the
 * caption, whose title gets the width its progress text leaves over. A folder tile's glyph takes
 * two steps: the layout is computed from the tile size, then the unit shapes are scaled into it.
 * All drawing shares the caller's one brush, so each step sets its colour first and leaves it
 * changed. Clips and transforms set here are undone before the function returns.
 */
#include "gallery/GalleryTileDrawing.h"

#include "chrome/FolderGlyphShape.h"
#include "chrome/GlassDrawing.h"
#include "gallery/GalleryGeometry.h"
#include "gallery/InterfaceColors.h"

#include <algorithm>

namespace {

float Clamp01(float value) { return std::clamp(value, 0.0f, 1.0f); }

// Leaves the brush at `colour`. A caller that still needs the earlier colour must save it first,
// as DrawNavigatorRow does around the favourite box.
void Fill(ID2D1RenderTarget* target, ID2D1SolidColorBrush* brush, const D2D1_RECT_F& rect, float radius,
          const D2D1_COLOR_F& colour) {
    brush->SetColor(colour);
    target->FillRoundedRectangle(D2D1::RoundedRect(rect, radius, radius), brush);
}

void Stroke(ID2D1RenderTarget* target, ID2D1SolidColorBrush* brush, const D2D1_RECT_F& rect, float radius, float width,
            const D2D1_COLOR_F& colour) {
    brush->SetColor(colour);
    target->DrawRoundedRectangle(D2D1::RoundedRect(rect, radius, radius), brush, width);
}

D2D1_COLOR_F Grey(float alpha) {
    constexpr float g = 208.0f / 255.0f;
    return D2D1::ColorF(g, g, g, alpha);
}

// Progress text takes its measured width first and the title is shortened into the rest. With 100
// px available, s = 1 and a 30 px progress text, the gap is 7 and the title gets 63. A 120 px
// progress text takes all 100, the gap drops to 0 and the title is fitted to the minimum of 1 px.
void DrawCaption(ID2D1RenderTarget* target, ID2D1SolidColorBrush* brush, const TextMeasureContext& caption, float width,
                 float height, const TileTextMetrics& metrics, float s, const std::wstring& captionText,
                 const std::wstring& progressText, bool folder) {
    const float left = metrics.Inset, right = metrics.Right, bottom = metrics.Bottom, top = metrics.TextTop;
    const float available = std::max(right - left, 0.0f);
    float p = 0.0f, g = 0.0f;
    if (!progressText.empty()) {
        p = MeasureLayoutWidth(caption, progressText);
        g = std::max(7.0f * s, 5.0f);
    }
    const float shownProgress = std::min(std::max(p, 0.0f), available);
    const float shownGap = std::min(g, std::max(available - shownProgress, 0.0f));
    const float titleWidth = std::max(available - shownProgress - shownGap, 1.0f);
    const std::wstring title = folder ? FitTextWithEllipsis(captionText, titleWidth, caption)
                                      : FitTextMiddleEllipsis(captionText, titleWidth, caption);
    // An empty title ends the whole caption, progress text included. This return must stay ahead
    // of the clip push, or the push would have no matching pop.
    if (title.empty() || right <= left || bottom <= top) return;
    const float l = std::max(left, 0.0f), r = std::min(right, width), t = std::max(top, 0.0f),
                b = std::min(bottom, height);
    // Uses the full measured width `p`, not the shortened one, so the progress text starts at the
    // left edge at the earliest; the title then ends one gap before it.
    const float progressLeft = std::max(r - p, l);
    const float titleRight = progressText.empty() ? r : std::max(progressLeft - g, l);
    brush->SetColor(folder ? D2D1::ColorF(0.83f, 0.92f, 1.0f, 1.0f) : D2D1::ColorF(0.91f, 0.95f, 0.99f, 1.0f));
    target->PushAxisAlignedClip(D2D1::RectF(l, t, r, b), D2D1_ANTIALIAS_MODE_ALIASED);
    target->DrawText(title.c_str(), static_cast<UINT32>(title.size()), caption.Format, D2D1::RectF(l, t, titleRight, b),
                     brush, D2D1_DRAW_TEXT_OPTIONS_CLIP, DWRITE_MEASURING_MODE_NATURAL);
    if (!progressText.empty()) {
        // The format is the caller's object, so the trailing alignment would carry over into later
        // captions. It is set to centred afterwards, not to the value it had before; the caller's
        // format is therefore expected to be centred.
        caption.Format->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_TRAILING);
        target->DrawText(progressText.c_str(), static_cast<UINT32>(progressText.size()), caption.Format,
                         D2D1::RectF(progressLeft, t, r, b), brush, D2D1_DRAW_TEXT_OPTIONS_CLIP,
                         DWRITE_MEASURING_MODE_NATURAL);
        caption.Format->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_CENTER);
    }
    target->PopAxisAlignedClip();
}

}  // namespace

// Every kind other than 0 gives the tab line.
bool BuildFolderGeometry(GalleryPainter& painter, int kind, ID2D1PathGeometry** geometry) {
    const FolderShape shape = kind == 0 ? FolderShape::FilledBody : FolderShape::TabLine;
    return SUCCEEDED(BuildFolderShape(painter.GraphicsFactory(), shape, geometry));
}

// The classic style returns one of three fixed colours and ignores background, accent, glass and
// `focused`; selected wins over hot. The modern style blends a tinted accent over the background,
// with the weight `w` set by the strongest state. For red with accent 100, background 30 and no
// glass, the tint is 100 * 0.42 + 70 = 112: an idle card gets 112 * 0.08 + 30 * 0.92 = 36.6, a
// selected one 57.9, both then divided by 255.
TileCardRgb TileCardColor(bool modern, bool selected, bool hot, bool focused, float backgroundRed,
                          float backgroundGreen, float backgroundBlue, float accentRed, float accentGreen,
                          float accentBlue, float glassAlpha, float saturation, float opacity) {
    if (!modern) {
        if (selected) return {67.0f / 255.0f, 83.0f / 255.0f, 101.0f / 255.0f};
        if (hot) return {59.0f / 255.0f, 65.0f / 255.0f, 75.0f / 255.0f};
        return {48.0f / 255.0f, 52.0f / 255.0f, 60.0f / 255.0f};
    }
    const float w = selected ? 0.34f : hot ? 0.21f : focused ? 0.19f : 0.08f;
    // Glass is a small brightening added after the blend, slightly stronger in red. DrawTileCard
    // passes at most 0.06, which adds no more than 18 * 0.06 = 1.08 of 255 to red.
    const float g = std::clamp(glassAlpha, 0.0f, 0.5f) * Clamp01(saturation) * Clamp01(opacity);
    const auto mix = [w](float accent, float base, float background, float glass) {
        return Clamp01(((accent * 0.42f + base) * w + (1.0f - w) * background + glass) / 255.0f);
    };
    return {mix(accentRed, 70.0f, backgroundRed, 18.0f * g), mix(accentGreen, 100.0f, backgroundGreen, 12.0f * g),
            mix(accentBlue, 136.0f, backgroundBlue, 12.0f * g)};
}

// Card, rim and marker are drawn under one clip, which is popped before the caption because
// DrawCaption pushes its own. The dpi is held to 96..288, so every measure here scales by 1 to 3.
bool DrawTileCard(ID2D1RenderTarget* target, ID2D1SolidColorBrush* brush, const TextMeasureContext& caption,
                  float width, float height, const AppearanceSettings& appearance, bool modern, bool selected,
                  bool focused, bool hot, const std::wstring& captionText, const std::wstring& progressText,
                  bool folder, COLORREF background, std::int32_t dpi, bool showText) {
    const float s = static_cast<float>(std::clamp(dpi, 96, 288)) / 96.0f;
    // The half-unit inset keeps the rim inside the tile: a stroke is centred on its path, and half
    // of 0.9 * s is less than s / 2.
    const D2D1_RECT_F card = D2D1::RectF(s / 2, s / 2, width - s / 2, height - s / 2);
    const float radius = s * (modern ? 11.0f : 5.5f);
    const float strokeWidth = std::max(0.9f * s, 0.8f);
    // A tile smaller than the marker or the rim's radius draws nothing beyond its rectangle.
    target->PushAxisAlignedClip(D2D1::RectF(0, 0, std::max(width, 0.0f), std::max(height, 0.0f)),
                                D2D1_ANTIALIAS_MODE_ALIASED);
    const float backRed = GetRValue(background), backGreen = GetGValue(background), backBlue = GetBValue(background);
    if (modern) {
        const float m = Clamp01(static_cast<float>(appearance.UiMatteGlassPercent) / 100.0f);
        const InterfaceColor accent = ComputeInterfaceColor(appearance.UiColorPosition, appearance.UiSaturationPercent,
                                                            appearance.UiDarkModePercent);
        const TileCardRgb fill = TileCardColor(true, selected, hot, focused, backRed, backGreen, backBlue, accent.Red,
                                               accent.Green, accent.Blue, (m * 0.45f + 0.55f) * 0.06f,
                                               static_cast<float>(appearance.UiSaturationPercent) / 100.0f,
                                               static_cast<float>(appearance.UiOpacityPercent) / 100.0f);
        Fill(target, brush, card, radius, D2D1::ColorF(fill.Red, fill.Green, fill.Blue, 1.0f));
        // Same order of states as in TileCardColor, so fill and rim agree. An idle rim stays
        // faint, from 0.09 at no matte glass to 0.12 at full.
        const float rim = selected ? 0.82f : hot ? 0.68f : focused ? 0.48f : (m * 0.25f + 0.75f) * 0.12f;
        Stroke(target, brush, card, radius, strokeWidth, D2D1::ColorF(0.79f, 0.89f, 0.99f, rim));
        // The marker bar exists in the modern style only; the classic style shows selection by
        // fill and rim colour. At 96 dpi it is 4 px wide and 17 px high.
        if (selected)
            Fill(target, brush, D2D1::RectF(8 * s, 8 * s, 12 * s, 25 * s), 2 * s,
                 D2D1::ColorF(0.48f, 0.77f, 1.0f, 0.97f));
    } else {
        // The zeros are never read, since the classic path returns before it uses accent, glass,
        // saturation or opacity.
        const TileCardRgb fill =
            TileCardColor(false, selected, hot, focused, backRed, backGreen, backBlue, 0, 0, 0, 0, 0, 0);
        Fill(target, brush, card, radius, D2D1::ColorF(fill.Red, fill.Green, fill.Blue, 1.0f));
        const D2D1_COLOR_F rim = selected  ? D2D1::ColorF(118.0f / 255, 181.0f / 255, 236.0f / 255, 0.94f)
                                 : hot     ? D2D1::ColorF(122.0f / 255, 164.0f / 255, 199.0f / 255, 0.94f)
                                 : focused ? D2D1::ColorF(111.0f / 255, 146.0f / 255, 181.0f / 255, 0.94f)
                                           : D2D1::ColorF(72.0f / 255, 79.0f / 255, 90.0f / 255, 0.94f);
        Stroke(target, brush, card, radius, strokeWidth, rim);
    }
    target->PopAxisAlignedClip();
    if (showText && caption.Format) {
        DrawCaption(target, brush, caption, width, height, ComputeTileTextMetrics(width, height, s), s, captionText,
                    progressText, folder);
    }
    return true;
}

// Sizes the glyph from the space left above a strip at the tile's bottom. For 154 × 101 px at 96
// dpi: k = 1, v = 13, PictureHeight = 101 - 7 - 15.6 = 78.4, size = 78.4 * 0.64 * 0.95 = 47.7,
// which gives a glyph about 65.1 wide and 51.5 high.
FolderGlyphLayout ComputeFolderGlyphLayout(float width, float height, std::int32_t dpi) {
    const float s = std::clamp(static_cast<float>(dpi) / 96.0f, 0.75f, 2.5f);
    // The tighter dimension decides: a tile twice as wide but equally high keeps the same k.
    const float k = std::clamp(
        std::min(std::max(height, 0.0f) / std::max(101 * s, 1.0f), std::max(width, 0.0f) / std::max(154 * s, 1.0f)),
        0.72f, 1.45f);
    const float v = std::clamp(13 * s * k, 9.5f * s, 16 * s);
    FolderGlyphLayout layout;
    // Never negative: a tile lower than the strip gets 0, and Drawable() then reports false.
    layout.PictureHeight = std::max(height - 7 * s * k - 1.2f * v, 0.0f);
    const float size =
        std::clamp(std::min(std::max(layout.PictureHeight, 25 * s) * 0.64f, std::max(width, 0.0f) * 0.36f), 25 * s,
                   55 * s) *
        0.95f;
    layout.Scale = s;
    layout.Width = size * 0.64f * 0.86f * 2.4805f;
    layout.Height = size * 0.506f * 0.86f * 2.4805f;
    // The centre sits 4.5 % of the picture height below the middle, at y = 42.7 in the example
    // above.
    layout.Centre = D2D1::Point2F(width / 2, layout.PictureHeight / 2 + 0.045f * layout.PictureHeight);
    return layout;
}

// The modern style fills the body, outlines it and adds the tab line; the classic style draws the
// body's outline alone, so `tab` is not used there.
void DrawFolderGlyph(ID2D1RenderTarget* target, ID2D1SolidColorBrush* brush, ID2D1Geometry* body, ID2D1Geometry* tab,
                     const FolderGlyphLayout& layout, float width, float height, const AppearanceSettings& appearance,
                     bool modern, bool hot) {
    const float s = layout.Scale;
    // The floor of 1 keeps the divisions below finite for a layout whose Width is 0.
    const float unit = std::max(layout.Width, 1.0f);  // the transform scales strokes too
    D2D1_MATRIX_3X2_F previous{};
    target->GetTransform(&previous);
    // Pushed before the scale is set, because Direct2D applies the current transform to a clip
    // rectangle when it is pushed.
    target->PushAxisAlignedClip(D2D1::RectF(0, 0, width, height), D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
    // Scale comes first, then the move; the other way round the centre would be scaled too. Width
    // serves both axes because the unit shape already carries its own proportions.
    target->SetTransform(D2D1::Matrix3x2F::Scale(layout.Width, layout.Width) *
                         D2D1::Matrix3x2F::Translation(layout.Centre.x, layout.Centre.y));
    const AccentRecord record{appearance.UiColorPosition, appearance.UiSaturationPercent, appearance.UiDarkModePercent,
                              appearance.UiOpacityPercent};
    if (modern) {
        brush->SetColor(AccentBlendColor(hot, record));
        target->FillGeometry(body, brush);
    }
    brush->SetColor(D2D1::ColorF(1.0f, 1.0f, 1.0f, AccentBlendFactor(0.92f, record, modern)));
    // Dividing by `unit` turns pixels into unit-shape lengths. At s = 1 the stroke is 1.012 - 0.55
    // = 0.462 px, whatever the glyph's size.
    target->DrawGeometry(body, brush, std::max(1.1f * 0.92f * s - 0.55f, 0.42f) / unit);
    if (modern) {
        brush->SetColor(D2D1::ColorF(1.0f, 1.0f, 1.0f, 0.17f));
        target->DrawGeometry(tab, brush, std::max(0.85f * s, 0.5f) / unit);
    }
    target->SetTransform(previous);
    target->PopAxisAlignedClip();
}

// Marks go down first so that chevron, outline, star and label lie on top of them. The text colour
// set after the marks serves all of those, so a Fill in between has to put it back.
void DrawNavigatorRow(ID2D1RenderTarget* target, ID2D1SolidColorBrush* brush, IDWriteTextFormat* rowFormat,
                      ID2D1Geometry* folderOutline, float width, float height, const NavigatorRowVisual& row) {
    const float textScale = static_cast<float>(std::clamp(row.TextScalePercent, 70, 107)) / 100.0f;
    const float s = static_cast<float>(std::clamp(row.Dpi, 96, 384)) / 96.0f * textScale;
    // These limits match what `s` can reach, from 1 * 0.70 to 4 * 1.07, so positions and marks
    // scale alike.
    const float a = std::clamp(s, 0.7f, 4.28f);
    const float indent = static_cast<float>(std::clamp(row.Depth, 0, 128)) * 14 * a;
    const float chevronX = 9 * a + indent, glyphX = 27 * a + indent;
    // A root row has no folder outline, so its label starts further left. Only the left side moves
    // with depth; the right 24 units stay reserved for the star. At scale 1 and depth 2 the
    // chevron is at 37, the outline at 55 and the label at 68.
    const float labelLeft = (row.Root ? 18 : 40) * a + indent, labelRight = std::max(width - 24 * a, 0.0f);
    const float cy = height / 2;
    const bool modern = row.Modern;
    if (row.Hot) Fill(target, brush, D2D1::RectF(s, s, width - s, height - s), 4 * s, Grey(modern ? 0.14f : 0.10f));
    if (row.Caret) {
        Fill(target, brush, D2D1::RectF(2 * s, cy - 7 * s, 4.5f * s, cy + 7 * s), 2 * s, Grey(modern ? 0.65f : 0.75f));
    }
    if (row.Focused) {
        Stroke(target, brush, D2D1::RectF(0.8f * s, 0.8f * s, width - 0.8f * s, height - 0.8f * s), 4 * s,
               std::max(0.8f * s, 1.0f), Grey(modern ? 0.45f : 0.65f));
    }
    brush->SetColor(modern ? D2D1::ColorF(0.91f, 0.95f, 1.0f, 1.0f) : D2D1::ColorF(0.87f, 0.90f, 0.94f, 1.0f));
    if (row.HasChildren) {
        const float l = 2.7f * s, h = l / 2, lineWidth = std::max(s, 1.0f);
        const float x = chevronX;
        // Three points form the chevron: pointing down when expanded, right when collapsed.
        const D2D1_POINT_2F a0 = row.Expanded ? D2D1::Point2F(x - l, cy - h) : D2D1::Point2F(x - h, cy - l);
        const D2D1_POINT_2F a1 = row.Expanded ? D2D1::Point2F(x, cy + h) : D2D1::Point2F(x + h, cy);
        const D2D1_POINT_2F a2 = row.Expanded ? D2D1::Point2F(x + l, cy - h) : D2D1::Point2F(x - h, cy + l);
        target->DrawLine(a0, a1, brush, lineWidth);
        target->DrawLine(a1, a2, brush, lineWidth);
    }
    if (!row.Root) {
        const float g = 24 * s;
        // 0.790625 is 0.506 / 0.64, so `gh` comes out equal to `gw` and the outline keeps its
        // proportions. At scale 1 both are about 11.9 px.
        const float gw = 0.64f * 0.86f * 0.9f * g, gh = 0.506f * 0.86f * 0.9f * g / 0.790625f;
        D2D1_MATRIX_3X2_F previous{};
        target->GetTransform(&previous);
        target->SetTransform(D2D1::Matrix3x2F::Scale(gw, gh) * D2D1::Matrix3x2F::Translation(glyphX, cy));
        target->DrawGeometry(folderOutline, brush,
                             std::max(std::max(1.1f * 0.9f * s, 1.0f) - 1.0f, 0.25f) / std::max(gw, 1.0f));
        target->SetTransform(previous);
        if (row.Hot || row.Favorite) {
            const float z = std::max(std::min(height - 6 * s, 24 * s), 1.0f);
            const float starX = (std::max(width, 0.0f) + labelRight) / 2;
            if (row.Favorite) {
                // Fill recolours the shared brush; without this copy the star and the label would
                // be drawn in the box's faint colour.
                const D2D1_COLOR_F text = brush->GetColor();
                Fill(target, brush,
                     D2D1::RectF(labelRight, 3 * a, std::max(width, 0.0f), std::max(height - 3 * a, 3 * a)), 4 * s,
                     D2D1::ColorF(0.75f, 0.80f, 0.88f, 0.20f));
                brush->SetColor(text);
            }
            const float r = 0.26f * z;
            // A five-pointed star standing point up reaches r above its centre but about 0.809 * r
            // below it. Moving it down by half the difference, 0.0955 * r, centres it on the row.
            const auto points = NavigatorStarPoints(starX, cy + 0.0955f * r, r);
            // Joins neighbouring points and adds no closing line, so the outline closes only if
            // the last point repeats the first.
            for (std::size_t i = 0; i + 1 < points.size(); ++i) {
                target->DrawLine(D2D1::Point2F(points[i].X, points[i].Y),
                                 D2D1::Point2F(points[i + 1].X, points[i + 1].Y), brush, std::max(0.047f * z, 1.0f));
            }
        }
    }
    // Deep rows can run out of room: at width 200 and scale 1 the label ends at 176, but at depth
    // 10 it would start at 180, so none is drawn.
    if (labelRight > labelLeft && row.Text) {
        const D2D1_RECT_F box = D2D1::RectF(labelLeft, 0, labelRight, height);
        target->PushAxisAlignedClip(box, D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
        target->DrawText(row.Text->c_str(), static_cast<UINT32>(row.Text->size()), rowFormat, box, brush,
                         D2D1_DRAW_TEXT_OPTIONS_CLIP, DWRITE_MEASURING_MODE_NATURAL);
        target->PopAxisAlignedClip();
    }
}

// Scales by dpi alone, within 1..3, without the text scale that DrawNavigatorRow applies. In a 20
// px row at 96 dpi the caret bar runs from y = 3 to 17.
void DrawNavigatorRowMarks(ID2D1RenderTarget* target, ID2D1SolidColorBrush* brush, float width, float height,
                           bool caret, bool focused, bool modern, std::int32_t dpi) {
    const float s = std::clamp(static_cast<float>(dpi) / 96.0f, 1.0f, 3.0f);
    if (caret) {
        const D2D1_COLOR_F colour =
            modern ? Grey(0.65f) : D2D1::ColorF(188.0f / 255, 212.0f / 255, 234.0f / 255, 0.75f);
        Fill(target, brush, D2D1::RectF(2 * s, height / 2 - 7 * s, 4.5f * s, height / 2 + 7 * s), 2 * s, colour);
    }
    if (focused) {
        Stroke(target, brush, D2D1::RectF(s, s, width - s, height - s), 4 * s, std::max(0.8f * s, 1.0f),
               Grey(modern ? 0.45f : 0.65f));
    }
}
