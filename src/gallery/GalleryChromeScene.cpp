/*
 * Paints the gallery's fixed frame from back to front: background, header band and line, search
 * box, path bar with its segments, then the status bar. It works in pixels relative to the client
 * rect, with sizes multiplied by one scale made from DPI and text size. A single brush is
 * recoloured before each shape, so its colour on return is whatever came last. Beginning and
 * ending the drawing and presenting the result are left to the caller.
 */
#include "gallery/GalleryChromeScene.h"

#include "chrome/GlassDrawing.h"
#include "gallery/GalleryPainter.h"

#include <algorithm>

namespace {

float Clamp01(float value) { return std::clamp(value, 0.0f, 1.0f); }
bool IsEmptyRect(const RECT& rect) { return rect.left >= rect.right || rect.top >= rect.bottom; }

void Fill(ID2D1RenderTarget* target, ID2D1SolidColorBrush* brush, const D2D1_RECT_F& rect, D2D1_COLOR_F color) {
    brush->SetColor(color);
    target->FillRectangle(rect, brush);
}

void DrawLabel(ID2D1RenderTarget* target, ID2D1SolidColorBrush* brush, IDWriteTextFormat* format,
               const std::wstring& text, const D2D1_RECT_F& rect, D2D1_COLOR_F color) {
    brush->SetColor(color);
    target->DrawText(text.c_str(), static_cast<UINT32>(text.size()), format, rect, brush, D2D1_DRAW_TEXT_OPTIONS_CLIP,
                     DWRITE_MEASURING_MODE_NATURAL);
}

}  // namespace

bool DrawGalleryChrome(GalleryPainter& painter, ID2D1RenderTarget* target, ID2D1SolidColorBrush* brush,
                       const RECT& client, const RECT& pathBar, const RECT& search, bool searchFocused,
                       const std::vector<BreadcrumbSegment>& segments, std::int32_t hoverIndex,
                       const std::wstring& status, const AppearanceSettings& appearance, bool modern,
                       COLORREF background, std::int32_t dpi, std::int32_t textScalePercent) {
    if (!target || !brush || IsEmptyRect(client)) return false;
    // Both inputs are clamped before they are multiplied: 144 DPI at 107 % gives 1.5 * 1.07 =
    // 1.605, and the extremes are 0.7 and 4.28.
    const float s = static_cast<float>(std::clamp(dpi, 96, 384)) / 96.0f *
                    static_cast<float>(std::clamp(textScalePercent, 70, 107)) / 100.0f;
    // Must succeed before BodyFormat is read, and comes before the first drawing call so that a
    // false return leaves the target as it was.
    if (!painter.EnsureBodyFormat(14.0f * s)) return false;
    IDWriteTextFormat* body = painter.BodyFormat();
    const float W = static_cast<float>(client.right - client.left);
    const float H = static_cast<float>(client.bottom - client.top);
    // A window 600 high at scale 1 has its status bar from 572 down; one lower than the bar gives
    // it the whole height instead of a negative top.
    const float statusTop = std::max(H - std::max(28.0f * s, 1.0f), 0.0f);
    const float m = Clamp01(static_cast<float>(appearance.UiMatteGlassPercent) / 100.0f);
    const float backR = static_cast<float>(GetRValue(background));
    const float backG = static_cast<float>(GetGValue(background));
    const float backB = static_cast<float>(GetBValue(background));

    // The target may still carry a transform from an earlier pass, which would shift everything
    // drawn here.
    target->SetTransform(D2D1::Matrix3x2F::Identity());
    target->Clear(D2D1::ColorF(backR / 255.0f, backG / 255.0f, backB / 255.0f, 1.0f));

    if (modern) {
        const InterfaceColor accent = ComputeInterfaceColor(appearance.UiColorPosition, appearance.UiSaturationPercent,
                                                            appearance.UiDarkModePercent);
        // Tints the background with 18 % of the accent, on a 0..255 scale: a background channel of
        // 20 and an accent channel of 200 give 16.4 + 36 = 52.4, or about 0.21.
        const auto mix = [](float back, float tint) { return Clamp01((back * 0.82f + tint * 0.18f) / 255.0f); };
        Fill(target, brush, D2D1::RectF(0, 0, W, std::min(56.0f * s, H)),
             D2D1::ColorF(mix(backR, accent.Red), mix(backG, accent.Green), mix(backB, accent.Blue), 1.0f));
    }

    // The line starts one scaled unit above the band's lower edge, so it has to be drawn after the
    // band. Its thickness stays at 0.8 when the scale drops below 1.
    const float headerY = std::min(55.0f * s, H);
    const float headerLine = std::max(0.8f * s, 0.8f);
    Fill(target, brush, D2D1::RectF(0, headerY, W, std::min(headerY + headerLine, H)),
         modern ? D2D1::ColorF(0.75f, 0.85f, 0.97f, std::max((m * 0.25f + 0.75f) * 0.21f, 0.1f))
                : D2D1::ColorF(0.34f, 0.39f, 0.45f, 0.8f));

    if (!IsEmptyRect(search)) {
        const float l = static_cast<float>(search.left - client.left);
        const float t = static_cast<float>(search.top - client.top);
        const float r = static_cast<float>(search.right - client.left);
        const float b = static_cast<float>(search.bottom - client.top);
        // Capped at half the height, so a low box ends in half circles.
        const float radius = std::min((b - t) / 2.0f, 10.0f * s);
        brush->SetColor(modern ? D2D1::ColorF(0.07f, 0.11f, 0.18f, 0.94f) : D2D1::ColorF(0.13f, 0.15f, 0.18f, 0.97f));
        target->FillRoundedRectangle(
            D2D1::RoundedRect(D2D1::RectF(l + 0.5f, t + 0.5f, r - 0.5f, b - 0.5f), radius, radius), brush);
        if (searchFocused) {
            // The ring lies 2 * s inside the box, so its radius shrinks by as much to keep the two
            // curves parallel, and stops at 0.
            const float inner = std::max(radius - 2.0f * s, 0.0f);
            brush->SetColor(D2D1::ColorF(0.42f, 0.70f, 1.0f, 0.72f));
            target->DrawRoundedRectangle(
                D2D1::RoundedRect(D2D1::RectF(l + 2 * s, t + 2 * s, r - 2 * s, b - 2 * s), inner, inner), brush,
                std::max(s, 1.0f));
        }
    }

    if (!IsEmptyRect(pathBar)) {
        const float pl = static_cast<float>(pathBar.left - client.left);
        const float pt = static_cast<float>(pathBar.top - client.top);
        const float pr = static_cast<float>(pathBar.right - client.left);
        const float pb = static_cast<float>(pathBar.bottom - client.top);
        const D2D1_ROUNDED_RECT bar =
            D2D1::RoundedRect(D2D1::RectF(pl + 0.5f, pt + 0.5f, pr - 0.5f, pb - 0.5f), 9.0f * s, 9.0f * s);
        brush->SetColor(modern ? D2D1::ColorF(0.07f, 0.11f, 0.18f, 0.80f) : D2D1::ColorF(0.13f, 0.15f, 0.18f, 0.95f));
        target->FillRoundedRectangle(bar, brush);
        brush->SetColor(modern ? D2D1::ColorF(0.64f, 0.75f, 0.87f, 0.38f) : D2D1::ColorF(0.40f, 0.49f, 0.57f, 0.68f));
        target->DrawRoundedRectangle(bar, brush, std::max(0.75f * s, 0.85f));

        // Pushed after the outline so that the outline's stroke is not cut, and it keeps segments
        // that run past the bar from painting over the rest. Direct2D needs the matching pop
        // before drawing ends, so no early return may be added in between.
        target->PushAxisAlignedClip(D2D1::RectF(pl, pt, pr, pb), D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
        const float cy = (pt + pb) / 2.0f;
        for (std::size_t i = 0; i < segments.size(); ++i) {
            const BreadcrumbSegment& segment = segments[i];
            // Segments are stored in the window's client pixels, so only the client rect's left
            // edge is taken off.
            const float x = segment.X - static_cast<float>(client.left);
            const float w = segment.Width;
            if (hoverIndex >= 0 && static_cast<std::size_t>(hoverIndex) == i) {
                // Drawn before the label, which would otherwise be tinted by it.
                brush->SetColor(D2D1::ColorF(0.62f, 0.76f, 0.95f, 0.20f));
                target->FillRoundedRectangle(
                    D2D1::RoundedRect(D2D1::RectF(x - 2 * s, pt + 2 * s, x + w + 2 * s, pb - 2 * s), 5 * s, 5 * s),
                    brush);
            }
            DrawLabel(target, brush, body, segment.Label, D2D1::RectF(x, pt, x + w, pb - 2 * s),
                      D2D1::ColorF(0.87f, 0.93f, 0.99f, 1.0f));
            if (i + 1 < segments.size()) {
                // The chevron belongs to the gap after a segment, so the last one has none. At
                // scale 1 it covers 4.2 to 6.8 pixels past the label, inside the 14-pixel gap.
                const float cx = x + w + 5.5f * s;
                const D2D1_POINT_2F tip = D2D1::Point2F(cx + 1.3f * s, cy);
                const float width = std::max(0.9f * s, 1.0f);
                brush->SetColor(D2D1::ColorF(0.48f, 0.61f, 0.74f, 0.95f));
                target->DrawLine(D2D1::Point2F(cx - 1.3f * s, cy - 2.6f * s), tip, brush, width);
                target->DrawLine(tip, D2D1::Point2F(cx - 1.3f * s, cy + 2.6f * s), brush, width);
            }
        }
        target->PopAxisAlignedClip();
    }

    // Drawn last, so in a very low window it covers the header and path bar where they overlap.
    Fill(target, brush, D2D1::RectF(0, statusTop, W, H),
         modern ? D2D1::ColorF(0.075f, 0.12f, 0.18f, 0.97f) : D2D1::ColorF(0.14f, 0.16f, 0.19f, 1.0f));
    Fill(target, brush, D2D1::RectF(0, statusTop, W, statusTop + std::max(0.8f * s, 0.7f)),
         D2D1::ColorF(0.5f, 0.64f, 0.8f, 0.33f));
    // The right edge is held at or beyond the left one, so a window narrower than the margins
    // gives an empty rect and not an inverted one.
    DrawLabel(target, brush, body, status, D2D1::RectF(14 * s, statusTop, std::max(W - 10 * s, 14 * s), H),
              D2D1::ColorF(0.70f, 0.79f, 0.89f, 1.0f));
    return true;
}
