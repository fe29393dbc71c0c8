// The gallery's GDI tile path: a list tile when the Direct2D painter cannot draw it, the glyph
// of an owner-drawn toolbar button, the image list's two fixed pictures (blank and folder) and
// the caption a list item is inserted with. The drawing runs on the gallery window's thread;
// the two pictures may be made on any thread. Every pen, brush and DC made here is selected
// out and deleted before the call returns.
#pragma once

#include "gallery/GalleryPainter.h"
#include "persistence/AppearanceSettings.h"

#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <string>

// A top-down 32-bit DIB of transparent black; null when it cannot be made.
HBITMAP CreateBlankBitmap32(std::int32_t width, std::int32_t height);
// The folder picture of image-list slot 1: a filled folder outline, opaque where drawn and
// transparent elsewhere; null for an empty size or when the DIB cannot be made.
HBITMAP CreateFolderPlaceholderBitmap(std::int32_t width, std::int32_t height, std::int32_t dpi);
// A list item's text: elided by GDI widths on the DC (the interface font selected), or
// without a DC cut at a count of units from the tile width; never splits a surrogate pair.
std::wstring FitTileCaption(HDC dc, const std::wstring& text, bool folder, std::int32_t tileWidth, std::int32_t dpi);
// The glyph of the toolbar button with this control id; an unknown id draws nothing.
void DrawToolbarGlyph(HDC dc, std::int32_t id, const RECT& rect, COLORREF colour, bool filled);
// One list tile: the painter's card and caption, else a GDI card, caption and selection
// mark; the folder glyph from the painter or the image-list picture.
void DrawGalleryTile(HDC dc, const RECT& tile, HIMAGELIST images, std::int32_t slot, const std::wstring& caption,
                     const std::wstring& progressText, bool folder, bool selected, bool focused, bool hovered,
                     bool modern, std::int32_t thumbnailPixelWidth, const AppearanceSettings& appearance,
                     COLORREF background, GalleryPainter& painter, std::int32_t dpi);
