// The Direct2D drawing of a gallery tile (card, rim, selection marker and caption), of a
// folder tile's glyph, and of one navigator row and the tree's caret marker, on any render
// target between its BeginDraw and EndDraw with the caller's solid brush. The painter's tile
// and row passes call them with its DC render target; tests call them on a texture. Gallery
// window thread only.
#pragma once

#include "gallery/GalleryPainter.h"
#include "persistence/AppearanceSettings.h"

#include <windows.h>
#include <d2d1.h>
#include <dwrite.h>

#include <cstdint>
#include <string>

// Kind 0 the folder body, 1 its tab line, as path geometries of the painter's graphics factory.
// On success `geometry` holds the new one (the old one released); false when the factory is
// missing or the geometry cannot be built, the slot left unchanged.
bool BuildFolderGeometry(GalleryPainter& painter, int kind, ID2D1PathGeometry** geometry);

struct TileCardRgb {
    float Red = 0.0f, Green = 0.0f, Blue = 0.0f;  // 0..1
};
// The card's fill: background and accent are 0..255 components, saturation and opacity fractions.
TileCardRgb TileCardColor(bool modern, bool selected, bool hot, bool focused, float backgroundRed,
                          float backgroundGreen, float backgroundBlue, float accentRed, float accentGreen,
                          float accentBlue, float glassAlpha, float saturation, float opacity);

// A tile `width` × `height` px (the inset tile rect) at (0, 0). `caption` measures the caption
// texts; its format may be null when `showText` is false. Always true.
bool DrawTileCard(ID2D1RenderTarget* target, ID2D1SolidColorBrush* brush, const TextMeasureContext& caption,
                  float width, float height, const AppearanceSettings& appearance, bool modern, bool selected,
                  bool focused, bool hot, const std::wstring& captionText, const std::wstring& progressText,
                  bool folder, COLORREF background, std::int32_t dpi, bool showText);

// Where the folder glyph sits in a tile `width` × `height` px.
struct FolderGlyphLayout {
    float Width = 0.0f, Height = 0.0f;  // the unit glyph's scale and its drawn height
    float PictureHeight = 0.0f;
    float Scale = 1.0f;  // dpi / 96 within 0.75..2.5
    D2D1_POINT_2F Centre{};
    bool Drawable() const { return Width > 1.0f && Height > 1.0f && PictureHeight > 0.0f; }
};
FolderGlyphLayout ComputeFolderGlyphLayout(float width, float height, std::int32_t dpi);
// The glyph of `layout` clipped to (0, 0, width, height) with the unit body and tab shapes.
void DrawFolderGlyph(ID2D1RenderTarget* target, ID2D1SolidColorBrush* brush, ID2D1Geometry* body, ID2D1Geometry* tab,
                     const FolderGlyphLayout& layout, float width, float height, const AppearanceSettings& appearance,
                     bool modern, bool hot);

// One navigator row `width` × `height` px at (0, 0) over a cleared target: marks, chevron,
// folder outline (non-root rows), star and favourite box, label in `rowFormat`.
struct NavigatorRowVisual {
    const std::wstring* Text = nullptr;
    bool Root = false, Caret = false, Focused = false, Hot = false;
    bool HasChildren = false, Expanded = false, Favorite = false;
    std::int32_t Depth = 0;
    std::int32_t Dpi = 96;
    std::int32_t TextScalePercent = 100;
    bool Modern = true;
};
void DrawNavigatorRow(ID2D1RenderTarget* target, ID2D1SolidColorBrush* brush, IDWriteTextFormat* rowFormat,
                      ID2D1Geometry* folderOutline, float width, float height, const NavigatorRowVisual& row);
// The caret marker and focus outline over a row the tree drew itself.
void DrawNavigatorRowMarks(ID2D1RenderTarget* target, ID2D1SolidColorBrush* brush, float width, float height,
                           bool caret, bool focused, bool modern, std::int32_t dpi);
