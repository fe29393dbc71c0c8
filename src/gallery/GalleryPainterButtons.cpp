// The painter's button and sort popup members: the sheen arc cache, the popup's rows, and
// the owner-draw passes of the toolbar, text and sort buttons and of the popup window.
#include "gallery/GalleryPainter.h"

#include "gallery/GalleryGlassButton.h"
#include "gallery/GalleryRenderFeed.h"
#include "gallery/GallerySortPopup.h"
#include "gallery/GalleryToolbarButtons.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

namespace {

// A NaN fails the first comparison and comes back as low, so the result stays in range for such
// input too.
float Clamp(float value, float low, float high) { return value > low ? (value < high ? value : high) : low; }

// Exact comparison on purpose: a cached arc fits only the very rectangle it was built for.
bool SameRect(const D2D1_RECT_F& a, const D2D1_RECT_F& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

// Looks for a cached pair first, then picks a slot and builds into it. The returned pointer refers
// into SheenCache: the caller does not own it, and a later call may refill that slot with other
// arcs.
const SheenArcEntry* GalleryPainter::SheenArcs(ID2D1Factory* factory, const D2D1_RECT_F& rect, float radius,
                                               float scale) {
    // Written as negated comparisons so that NaN edges are turned away along with empty and
    // reversed rectangles.
    if (!factory || !(rect.right > rect.left) || !(rect.bottom > rect.top)) return nullptr;
    for (SheenArcEntry& entry : SheenCache) {
        // The factory is part of the key because Direct2D geometry can only be used with resources
        // of the factory that made it.
        if (entry.Factory.Get() == factory && entry.ArcA.Geometry && entry.ArcB.Geometry &&
            SameRect(entry.Rect, rect) && entry.Radius == radius && entry.Scale == scale) {
            // A hit renews the stamp, which keeps entries in current use from being the next ones
            // replaced.
            entry.Stamp = ++SheenUseCounter;
            return &entry;
        }
    }
    // Stamp 0 marks a slot not yet filled, and the first such slot wins. Otherwise the smallest
    // stamp, the least recently used entry, is replaced: of stamps 7, 3 and 9 it is the 3.
    SheenArcEntry* slot = &SheenCache[0];
    for (SheenArcEntry& entry : SheenCache) {
        if (entry.Stamp == 0) {
            slot = &entry;
            break;
        }
        if (entry.Stamp < slot->Stamp) slot = &entry;
    }

    // The arcs run inside the edge. A 100 by 40 rectangle at the origin gives L and T 1.18, R
    // 98.82 and B 38.82.
    const float L = rect.left + 1.18f, T = rect.top + 1.18f, R = rect.right - 1.18f, B = rect.bottom - 1.18f;
    // A side must exceed 3.36 before the inset for an arc to be built. Nothing in the cache has
    // changed yet at this point.
    if (!(R - L > 1.0f) || !(B - T > 1.0f)) return nullptr;
    // The corner radius shrinks with the inset and stops at half the shorter side, so opposite
    // corners cannot overlap. Radius 8 in the 100 by 40 example gives 6.82.
    const float w = std::min({std::max(radius - 1.18f, 0.0f), (B - T) / 2.0f, (R - L) / 2.0f});
    // Length limit of the straight tail at each end of an arc. For w = 6.82 and scale 1, 0.44 * w
    // is about 3, so 4.8 applies.
    const float limit = std::max(0.44f * w, 4.8f * scale);
    // A tail cannot be longer than the straight part of its edge; on a fully rounded side that
    // part is 0 and the tail vanishes.
    const float h = std::min(std::max(R - L - 2.0f * w, 0.0f), limit);
    const float v = std::min(std::max(B - T - 2.0f * w, 0.0f), limit);
    // The usual factor for drawing a quarter circle as one cubic Bezier: the control points lie
    // this far from the ends of the curve.
    const float k = 0.5522848f * w;
    // Built aside and moved in only when both arcs succeed, so a failed build leaves the chosen
    // slot's old entry usable.
    SheenArcEntry built;
    // ArcA goes round the top left corner, from the top edge to the left one; ArcB goes round the
    // bottom right corner, from the right edge to the bottom one.
    const bool made = BuildSheenArc(factory, built.ArcA, D2D1::Point2F(L + w + h, T), D2D1::Point2F(L + w, T),
                                    D2D1::Point2F(L + w - k, T), D2D1::Point2F(L, T + w - k), D2D1::Point2F(L, T + w),
                                    D2D1::Point2F(L, T + w + v)) &&
                      BuildSheenArc(factory, built.ArcB, D2D1::Point2F(R, B - w - v), D2D1::Point2F(R, B - w),
                                    D2D1::Point2F(R, B - w + k), D2D1::Point2F(R - w + k, B), D2D1::Point2F(R - w, B),
                                    D2D1::Point2F(R - w - h, B));
    if (!made) return nullptr;
    built.Factory = factory;
    built.Rect = rect;
    built.Radius = radius;
    built.Scale = scale;
    built.Stamp = ++SheenUseCounter;
    *slot = std::move(built);
    return slot;
}

// Takes only the size from rect and draws from the target's origin. A row index that matches no
// row, such as -1, means no hover or focus. All failing checks come before the first drawing call.
bool GalleryPainter::DrawSortPopup(ID2D1RenderTarget* target, ID2D1SolidColorBrush* brush, const RECT& rect,
                                   std::int32_t sortMode, bool ascending, std::int32_t hoverRow,
                                   std::int32_t focusedRow, const AppearanceSettings& appearance, bool modern,
                                   COLORREF background, std::int32_t dpi, std::int32_t textScalePercent, bool glass) {
    if (!target || !brush || rect.right <= rect.left || rect.bottom <= rect.top) return false;
    // Both factors are limited before they are multiplied: 144 dpi at 100 percent gives 1.5, and
    // at 150 percent 1.5 * 1.07 = 1.605.
    const float s = Clamp(static_cast<float>(dpi), 96.0f, 384.0f) / 96.0f *
                    Clamp(static_cast<float>(textScalePercent), 70.0f, 107.0f) / 100.0f;
    IDWriteTextFormat* format = ButtonLabelFormat(ScaledFontSize(13.0f, dpi, textScalePercent));
    if (!format) return false;
    // In 64 bits: a rectangle spanning the whole integer range must not overflow.
    const float W = static_cast<float>(static_cast<std::int64_t>(rect.right) - rect.left);
    const float H = static_cast<float>(static_cast<std::int64_t>(rect.bottom) - rect.top);
    // The rows share the height between the paddings: H = 160 at s = 1 gives (160 - 10) / 5 = 30.
    // The loop below runs over kSortPopupRows, so the 5 has to follow that table's length.
    const float p = 5.0f * s, rowHeight = std::max((H - 2.0f * p) / 5.0f, 1.0f);
    const float m = Clamp(appearance.UiMatteGlassPercent / 100.0f, 0.0f, 1.0f);

    const D2D1_RECT_F panel = D2D1::RectF(0.0f, 0.0f, W, H);
    const float panelRadius = 11.0f * s;
    D2D1_COLOR_F fill, outline;
    if (modern) {
        // Tints a fixed dark tone with 22 percent of the background's channel: 255 over 17 gives
        // (56.1 + 13.26) / 255, about 0.27.
        const auto mix = [](BYTE channel, float dark) { return (0.22f * channel + 0.78f * dark) / 255.0f; };
        fill = D2D1::ColorF(mix(GetRValue(background), 17.0f), mix(GetGValue(background), 24.0f),
                            mix(GetBValue(background), 32.0f), glass ? 0.9f : 1.0f);
        // As m goes from 0 to 1 the outline's alpha goes from 0.165 to 0.22.
        outline = D2D1::ColorF(0.77f, 0.86f, 0.96f, std::max((m * 0.25f + 0.75f) * 0.22f, 0.1f));
    } else {
        fill = D2D1::ColorF(0.055f, 0.075f, 0.1f, 1.0f);
        outline = D2D1::ColorF(0.48f, 0.55f, 0.63f, 0.82f);
    }
    // Nothing of a tiny popup's rows may land outside it (the compositor draws it in place).
    target->PushAxisAlignedClip(panel, D2D1_ANTIALIAS_MODE_ALIASED);
    FillRoundedSafe(target, brush, panel, panelRadius, fill);
    // Set after the fill, because the same brush was just handed over with the fill colour.
    brush->SetColor(outline);
    // Limits the radius to half the shorter side: a popup 16 high at s = 1 gets 8 instead of 11.
    const float safePanel = Clamp(panelRadius, 0.0f, std::min(W, H) / 2.0f);
    target->DrawRoundedRectangle(D2D1::RoundedRect(panel, safePanel, safePanel), brush, std::max(0.9f * s, 0.85f));

    for (std::int32_t i = 0; i < static_cast<std::int32_t>(kSortPopupRows.size()); ++i) {
        const SortPopupRow& row = kSortPopupRows[static_cast<std::size_t>(i)];
        const float top = p + static_cast<float>(i) * rowHeight, bottom = top + rowHeight;
        const bool active = i == hoverRow || i == focusedRow;
        const bool current = row.Mode == sortMode;
        const D2D1_RECT_F band = D2D1::RectF(p, top, W - p, bottom);
        // The current sort mode keeps its blue band and only grows stronger under hover or focus;
        // another active row gets a faint band, and the rest show the bare panel.
        if (current)
            FillRoundedSafe(target, brush, band, 8.0f * s, D2D1::ColorF(0.24f, 0.43f, 0.64f, active ? 0.52f : 0.38f));
        else if (active) FillRoundedSafe(target, brush, band, 8.0f * s, D2D1::ColorF(0.65f, 0.76f, 0.89f, 0.16f));

        // The right side stays free for the arrow. With W = 200 and s = 1 the label spans 18 to
        // 165; in a very narrow popup the edges cross and the text is skipped.
        const D2D1_RECT_F label = D2D1::RectF(13.0f * s + p, top, W - p - 30.0f * s, bottom);
        if (label.right > label.left) {
            brush->SetColor(D2D1::ColorF(0.94f, 0.96f, 0.98f, 1.0f));
            const std::size_t length = std::char_traits<wchar_t>::length(row.Label);
            // Wine draws past the layout box despite the clip option: the clip is pushed too.
            target->PushAxisAlignedClip(label, D2D1_ANTIALIAS_MODE_ALIASED);
            target->DrawText(row.Label, static_cast<UINT32>(length), format, label, brush, D2D1_DRAW_TEXT_OPTIONS_CLIP,
                             DWRITE_MEASURING_MODE_NATURAL);
            target->PopAxisAlignedClip();
        }

        if (!row.CanFlip) continue;
        const float x = W - 20.0f * s, cy = (top + bottom) / 2.0f, h = 4.0f * s, d = 0.45f * h;
        // Only the current row shows the real direction; other rows that can flip point down.
        const float sign = current && ascending ? -1.0f : 1.0f;  // up: the middle point above the ends
        brush->SetColor(D2D1::ColorF(0.91f, 0.95f, 0.99f, current ? 1.0f : 0.78f));
        // Scales below 1 are possible, and the floor keeps the arrow's lines from getting thinner
        // than one unit.
        const float width = std::max(s, 1.0f);
        const D2D1_POINT_2F middle = D2D1::Point2F(x, cy + sign * d);
        target->DrawLine(D2D1::Point2F(x - h, cy - sign * d), middle, brush, width);
        target->DrawLine(middle, D2D1::Point2F(x + h, cy - sign * d), brush, width);
    }
    // Balances the panel clip. No return may be added between push and pop, as Direct2D requires
    // the clip stack to be balanced when drawing ends.
    target->PopAxisAlignedClip();
    return true;
}

namespace {

// Subtracts in 64 bits: a left edge of -1 with a right edge of LONG_MAX would overflow a LONG.
float RectWidth(const RECT& r) { return static_cast<float>(static_cast<std::int64_t>(r.right) - r.left); }
float RectHeight(const RECT& r) { return static_cast<float>(static_cast<std::int64_t>(r.bottom) - r.top); }

}  // namespace

// The brushes are read from the members when the callback runs, not before RunPass is called. The
// callback's result tells RunPass whether the drawing succeeded.
bool GalleryPainter::PaintTextField(HDC dc, const RECT& rect, const wchar_t* text, bool active, bool hover,
                                    bool pressed, bool focused, const AppearanceSettings& appearance, bool modern,
                                    COLORREF background, std::int32_t dpi, std::int32_t textScalePercent) {
    return RunPass(dc, rect, PaintOperation::TextField, background, [&](ID2D1RenderTarget* target) {
        return DrawTextButton(*this, target, SolidBrushRef.Get(), SheenBrushRef.Get(), RectWidth(rect),
                              RectHeight(rect), text, active, hover, pressed, focused, appearance, modern, background,
                              dpi, textScalePercent, false);
    });
}

bool GalleryPainter::PaintToolbarButton(HDC dc, const RECT& rect, std::int32_t kind, bool active, bool hover,
                                        bool pressed, bool enabled, bool focused, const AppearanceSettings& appearance,
                                        bool modern, COLORREF background, std::int32_t dpi,
                                        std::int32_t textScalePercent, bool glass) {
    return RunPass(dc, rect, PaintOperation::ToolbarButton, background, [&](ID2D1RenderTarget* target) {
        return DrawToolbarButton(*this, target, SolidBrushRef.Get(), SheenBrushRef.Get(), RectWidth(rect),
                                 RectHeight(rect), kind, active, hover, pressed, enabled, focused, appearance, modern,
                                 background, dpi, textScalePercent, glass);
    });
}

// The body is the toolbar button of kind kChromeButtonSort, always enabled and never active. The
// label follows only if the body was drawn, and so lies on top of it.
bool GalleryPainter::PaintSortButton(HDC dc, const RECT& rect, std::int32_t sortMode, bool hover, bool pressed,
                                     bool focused, const AppearanceSettings& appearance, bool modern,
                                     COLORREF background, std::int32_t dpi, std::int32_t textScalePercent) {
    // Body and label in one pass: Wine's DC render target does not read the DC back, so a
    // second pass would wipe the body to black around the label.
    return RunPass(dc, rect, PaintOperation::ToolbarButton, background, [&](ID2D1RenderTarget* target) {
        const float width = RectWidth(rect), height = RectHeight(rect);
        return DrawToolbarButton(*this, target, SolidBrushRef.Get(), SheenBrushRef.Get(), width, height,
                                 kChromeButtonSort, false, hover, pressed, true, focused, appearance, modern,
                                 background, dpi, textScalePercent, false) &&
               DrawSortLabel(*this, target, SolidBrushRef.Get(), width, height, sortMode, modern, dpi,
                             textScalePercent);
    });
}

// Moves the client rectangle to the origin and draws without glass, which makes the modern panel
// opaque.
bool GalleryPainter::PaintSortPopup(HDC dc, const RECT& client, std::int32_t sortMode, bool ascending,
                                    std::int32_t hoverRow, std::int32_t focusedRow,
                                    const AppearanceSettings& appearance, bool modern, COLORREF background,
                                    std::int32_t dpi, std::int32_t textScalePercent) {
    return RunPass(dc, client, PaintOperation::SortPopup, background, [&](ID2D1RenderTarget* target) {
        // The size in 64 bits, limited to what a RECT holds.
        const auto extent = [](LONG low, LONG high) {
            // Edges at LONG_MIN and LONG_MAX are 4294967295 apart, which is cut to 2147483647
            // instead of wrapping to a negative size.
            return static_cast<LONG>(std::min<std::int64_t>(static_cast<std::int64_t>(high) - low, LONG_MAX));
        };
        const RECT origin{0, 0, extent(client.left, client.right), extent(client.top, client.bottom)};
        return DrawSortPopup(target, SolidBrushRef.Get(), origin, sortMode, ascending, hoverRow, focusedRow, appearance,
                             modern, background, dpi, textScalePercent, false);
    });
}
