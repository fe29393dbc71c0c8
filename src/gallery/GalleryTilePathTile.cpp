/*
 * Paints one list tile in layers: the card, then the folder glyph or picture, then the caption and
 * the selection mark. The Direct2D painter is asked first and its answer decides what GDI still
 * has to do: after a success only the glyph or picture is added, because the painter was already
 * given the caption and the selection state. The clip to the tile covers both routes and ends on
 * every return after it is set. The text colour, background mode and clip of the borrowed DC are
 * put back.
 */
#include "gallery/GalleryTilePath.h"

#include "common/ScopedGdiSelection.h"
#include "common/UniqueGdiObject.h"
#include "gallery/GalleryBreadcrumb.h"
#include "gallery/GalleryGeometry.h"

#include <algorithm>

// The tile alone reaches the painter's passes, so the other pieces of the path link without
// the Direct2D painter.

namespace {

struct TileColours {
    COLORREF Fill, Outline;
};

// Selection wins over hover, and hover over focus. Focus changes only the outline of an otherwise
// plain card, so a selected tile looks the same with or without it.
TileColours CardColours(bool selected, bool hovered, bool focused, bool modern) {
    if (selected) return {modern ? RGB(0x31, 0x53, 0x77) : RGB(0x42, 0x51, 0x63), RGB(0x6E, 0xB6, 0xF0)};
    if (hovered) return {modern ? RGB(0x2B, 0x44, 0x5B) : RGB(0x3B, 0x41, 0x4B), RGB(0x7A, 0xA4, 0xC7)};
    return {modern ? RGB(0x1D, 0x28, 0x37) : RGB(0x31, 0x34, 0x3A),
            focused ? RGB(0x65, 0x89, 0xAD) : RGB(0x2F, 0x40, 0x53)};
}

void Caption(HDC dc, const RECT& box, const std::wstring& caption, const std::wstring& progressText, bool folder,
             std::int32_t dpi) {
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColour = SetTextColor(dc, folder ? RGB(0xD0, 0xE7, 0xFB) : RGB(0xE8, 0xEF, 0xF9));
    // DT_NOPREFIX shows an ampersand in a file name as it is, instead of underlining the next
    // letter.
    constexpr UINT kLine = DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
    if (progressText.empty()) {
        RECT text = box;
        DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &text, kLine | DT_CENTER | DT_END_ELLIPSIS);
    } else {
        SIZE extent{};
        GetTextExtentPoint32W(dc, progressText.c_str(), static_cast<int>(progressText.size()), &extent);
        const int gap = std::max(MulDiv(7, std::clamp(dpi, 96, 384), 96), 5);
        // The progress text keeps its full width at the right and the label gets the rest. In a
        // box from 0 to 140 with a 30-pixel progress text at 96 dpi, progress starts at 109 and
        // the label ends at 102. If progress is wider than the box, both edges stop at box.left.
        const LONG progressLeft = std::max(box.right - extent.cx - 1, box.left);
        const LONG labelRight = std::max(progressLeft - gap, box.left);
        const std::wstring label =
            ElideTextMiddleOnDc(caption, static_cast<float>(std::max<LONG>(labelRight - box.left, 1)), dc);
        RECT labelBox{box.left, box.top, labelRight, box.bottom};
        DrawTextW(dc, label.c_str(), static_cast<int>(label.size()), &labelBox, kLine | DT_CENTER | DT_END_ELLIPSIS);
        RECT progressBox{progressLeft, box.top, box.right, box.bottom};
        DrawTextW(dc, progressText.c_str(), static_cast<int>(progressText.size()), &progressBox, kLine | DT_RIGHT);
    }
    SetTextColor(dc, oldColour);
    SetBkMode(dc, oldMode);
}

// Clips the DC to the tile until the scope ends.
class ClipToTile {
public:
    ClipToTile(HDC dc, const RECT& tile) : Dc(dc), Saved(SaveDC(dc)) {
        // This can only narrow a clip the DC already has. The state is saved before it, so
        // RestoreDC brings the old clip back.
        IntersectClipRect(dc, tile.left, tile.top, tile.right, tile.bottom);
    }
    ~ClipToTile() {
        // SaveDC answers 0 on failure, and then there is no saved state to return to.
        if (Saved) RestoreDC(Dc, Saved);
    }
    ClipToTile(const ClipToTile&) = delete;
    ClipToTile& operator=(const ClipToTile&) = delete;

private:
    HDC Dc;
    int Saved;
};

}  // namespace

void DrawGalleryTile(HDC dc, const RECT& tile, HIMAGELIST images, std::int32_t slot, const std::wstring& caption,
                     const std::wstring& progressText, bool folder, bool selected, bool focused, bool hovered,
                     bool modern, std::int32_t thumbnailPixelWidth, const AppearanceSettings& appearance,
                     COLORREF background, GalleryPainter& painter, std::int32_t dpi) {
    if (!dc) return;
    // The margins take 7 pixels from each direction, so a tile of 7 or less has no card and draws
    // nothing.
    const RECT card{tile.left + 3, tile.top + 3, tile.right - 4, tile.bottom - 4};
    if (card.right <= card.left || card.bottom <= card.top) return;
    // The picture and the mark of a tile smaller than they are would fall outside it.
    const ClipToTile clip(dc, tile);
    const bool drawn = painter.DrawTile(dc, card, appearance, modern, selected, focused, hovered, caption, progressText,
                                        folder, background, dpi, true);
    if (!drawn) {
        const TileColours colours = CardColours(selected, hovered, focused, modern);
        const UniqueGdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, colours.Outline));
        const UniqueGdiObject<HBRUSH> brush(CreateSolidBrush(colours.Fill));
        const ScopedGdiSelection outline(dc, pen.Get());
        const ScopedGdiSelection fill(dc, brush.Get());
        // RoundRect takes the diameter of the corner, so 16 means a radius of 8.
        const int corner = modern ? 16 : 7;
        RoundRect(dc, card.left, card.top, card.right, card.bottom, corner, corner);
    }
    const RECT p = ComputeTileImageRect(tile, thumbnailPixelWidth, dpi);
    // Only folders ask for the glyph. If the painter cannot draw it, the image-list picture at
    // slot takes its place, and a negative slot leaves the area empty.
    const bool glyph = folder && painter.DrawGlyphs(dc, tile, appearance, modern, hovered, dpi);
    if (!glyph && images && slot >= 0 && p.right > p.left && p.bottom > p.top) {
        ImageList_DrawEx(images, slot, dc, p.left, p.top, p.right - p.left, p.bottom - p.top, CLR_NONE, CLR_NONE,
                         ILD_TRANSPARENT);
    }
    if (drawn) return;
    // Below the picture and above the card's bottom 5 pixels are kept free; with no row left
    // between them the caption is dropped.
    if (p.bottom + 5 < card.bottom - 5) {
        Caption(dc, RECT{card.left + 7, p.bottom + 5, card.right - 7, card.bottom - 5}, caption, progressText, folder,
                dpi);
    }
    if (selected) {
        const UniqueGdiObject<HBRUSH> mark(CreateSolidBrush(RGB(0x7B, 0xC4, 0xFB)));
        // A 7 x 7 mark near the card's top left corner, painted last so that it lies over the
        // picture.
        const RECT square{card.left + 9, card.top + 9, card.left + 16, card.top + 16};
        if (mark) FillRect(dc, &square, mark.Get());
    }
}
