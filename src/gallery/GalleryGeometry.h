// The gallery's pure geometry: DPI and text scaling, the tile grid and the list's icon
// spacing, the picture and caption boxes inside a tile, the navigator's slide and font size,
// and the line segments of the toolbar glyphs. No state and no window calls besides
// GalleryWindowDpi's GetDpiForWindow; any thread may call them, the gallery calls them on
// its window's thread.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>

// x rounded to the nearest integer, halves away from zero.
int NearestInt(double value);

// The DPI the gallery sizes by: `dpi` clamped to 96..144.
int ClampGalleryDpi(int dpi);
// GetDpiForWindow of `window` clamped to 96..144; 96 for a null handle.
int GalleryWindowDpi(HWND window);
// A length of `valueDip` device-independent pixels at `dpi` and `textScalePercent`, at least 1.
int ScaleForText(int valueDip, int dpi, int textScalePercent);
// The text scale the gallery keeps: `percent` clamped to 70..107.
int ClampTextScale(int percent);

// 2 when two mode tabs of `tabWidth` fit side by side in `width` between the margins, else 1.
int ModeTabColumns(int width, int margin, int gap, int tabWidth);

struct GalleryRectF {
    float Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// The tile grid of an area: how many tiles of which size fit and where the first one sits.
struct GalleryGridLayout {
    float TileWidth = 0, TileHeight = 0;
    float Spacing = 0;  // free room between columns and at both ends
    float RowGap = 0;
    float FirstX = 0, FirstY = 0;
    int Columns = 1, Rows = 1, Tiles = 1;
};
GalleryGridLayout ComputeGalleryGridLayout(const GalleryRectF& area, float tileSizeDip, float scale);

// The navigator sliding in from the area's left edge: `Navigator` is its full rectangle,
// `Clip` the part that has slid in, `Splitter` the 8 DIP grip around the visible edge.
struct NavigatorLayout {
    GalleryRectF Navigator, Clip, Splitter;
    float PixelWidth = 0;  // the navigator's width at full progress
};
NavigatorLayout ComputeNavigatorLayout(const GalleryRectF& area, int navigatorWidthDip, float progress, int dpi);

// The list view's icon spacing (LVM_SETICONSPACING) for a client size and thumbnail size.
struct TileSpacing {
    std::int32_t SpacingX = 1, SpacingY = 1;
    std::uint32_t Columns = 1;
};
TileSpacing ComputeTileSpacing(int clientWidth, int clientHeight, int thumbnailSizeDip, int dpi, int textScalePercent);

// The caption box of a tile of `width` × `height` pixels at `scale` (dpi / 96).
struct TileTextMetrics {
    float Inset = 0, TextTop = 0, Right = 0, Bottom = 0, FontSize = 0;
    float CaptionTop = 0;  // equal to TextTop
};
TileTextMetrics ComputeTileTextMetrics(float width, float height, float scale);

// The picture's rectangle inside `tile` for a thumbnail `thumbnailPixelWidth` wide: centred,
// 11 px below the tile's top, clear of the caption; all zero when the tile is too small.
RECT ComputeTileImageRect(const RECT& tile, int thumbnailPixelWidth, int dpi);

// The navigator font's pixel height (Create and Layout) and the same rule over float scales
// (the navigator panel's painter).
float NavigatorFontPixels(bool large, int dpi, int textScalePercent);
float NavigatorFontSize(bool large, float dpiScale, float textScale);

// The line segments of toolbar glyph `kind` (2 up arrow, 3 close cross, 5 house) of size
// `size` around (centerX, centerY); other kinds have none. Unused segments are zero.
inline constexpr int kGalleryGlyphUp = 2;
inline constexpr int kGalleryGlyphClose = 3;
inline constexpr int kGalleryGlyphHouse = 5;
struct ToolbarGlyphSegments {
    std::array<std::array<float, 4>, 7> Segments{};  // x1, y1, x2, y2
    std::uint32_t Count = 0;
};
ToolbarGlyphSegments ComputeToolbarGlyphSegments(int kind, float centerX, float centerY, float size);

// The favourite star's outline around (x, y) with radius r: 11 points, the inner ones at 0.45 r,
// the last equal to the first (ten lines join consecutive points).
struct GalleryPointF {
    float X = 0, Y = 0;
};
std::array<GalleryPointF, 11> NavigatorStarPoints(float x, float y, float r);
