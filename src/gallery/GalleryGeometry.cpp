/*
 * Turns DPI, text scale and client sizes into integer or float boxes, working from the arguments
 * alone apart from one DPI query. ComputeTileSpacing runs the grid computation first and derives
 * the list's cell from its tile width, and ComputeTileImageRect runs the caption computation first
 * so that the picture ends above the text. Sizes are clamped on the way in and results are mostly
 * held at 1 or more, so degenerate windows still give usable numbers. The glyph and star functions
 * only produce points, which the caller joins into lines.
 */
#include "gallery/GalleryGeometry.h"

#include <algorithm>
#include <cmath>

int NearestInt(double value) { return static_cast<int>(std::lround(value)); }

int ClampGalleryDpi(int dpi) { return std::clamp(dpi, 96, 144); }

int GalleryWindowDpi(HWND window) {
    if (window == nullptr) return 96;
    return ClampGalleryDpi(static_cast<int>(GetDpiForWindow(window)));
}

// The divisor 9600 is 96 times 100, so DPI and text percent are applied with a single rounding. 34
// at 144 DPI and 107 percent gives 4896 * 107 / 9600 = 54.57, hence 55. MulDiv's -1 for an
// overflow also ends up as 1.
int ScaleForText(int valueDip, int dpi, int textScalePercent) {
    return std::max(1, MulDiv(valueDip * dpi, textScalePercent, 9600));
}

int ClampTextScale(int percent) { return std::clamp(percent, 70, 107); }

int ModeTabColumns(int width, int margin, int gap, int tabWidth) {
    // With width 300, margin 12, gap 1 and tabs of 112 the room is 276 and two tabs need 225, so
    // the answer is 2.
    const int room = std::max(0, width - 2 * std::max(0, margin));
    return room >= 2 * std::max(1, tabWidth) + std::max(0, gap) ? 2 : 1;
}

GalleryGridLayout ComputeGalleryGridLayout(const GalleryRectF& area, float tileSizeDip, float scale) {
    const float inset = 12 * scale;
    const float gap = 8 * scale;
    const float availableWidth = std::max(1.0f, (area.Right - area.Left) - 2 * inset);
    // Only one inset comes off the height, because the first row starts directly at the area's
    // top.
    const float availableHeight = std::max(1.0f, (area.Bottom - area.Top) - inset);
    const float tile = std::min(scale * std::clamp(tileSizeDip, 88.0f, 2400.0f), availableWidth);

    GalleryGridLayout grid;
    // n tiles need n * tile + (n - 1) * gap, which solves to this quotient. At scale 1, an area
    // 1000 wide with tiles of 184 leaves 976, and 984 / 192 = 5.1 gives 5 columns.
    grid.Columns = std::max(1, static_cast<int>(std::floor((availableWidth + gap) / (tile + gap))));
    grid.TileWidth = std::max(1.0f, tile);
    grid.TileHeight = std::max(0.655f * grid.TileWidth, 62 * scale);
    // All the room the tiles leave is shared among the columns' gaps and both ends: (976 - 920) /
    // 6 = 9.3 in the same example. The gap used for counting is not added again, so the result can
    // be smaller than it.
    grid.Spacing = std::max(0.0f, availableWidth - grid.Columns * grid.TileWidth) / (grid.Columns + 1);
    grid.FirstX = area.Left + inset + grid.Spacing;
    grid.FirstY = area.Top;
    grid.RowGap = gap;
    grid.Rows = std::max(1, static_cast<int>(std::floor((availableHeight + gap) / (grid.TileHeight + gap))));
    // The product is formed in 64 bits so that it cannot overflow before the limit of 240 applies.
    grid.Tiles = static_cast<int>(std::clamp<long long>(static_cast<long long>(grid.Columns) * grid.Rows, 1, 240));
    return grid;
}

NavigatorLayout ComputeNavigatorLayout(const GalleryRectF& area, int navigatorWidthDip, float progress, int dpi) {
    const float dpiScale = dpi / 96.0f;
    const float maxWidth = std::max(0.0f, (area.Right - area.Left) / 3);
    const float wanted = navigatorWidthDip * dpiScale;
    // The 200 DIP minimum gives way to the one-third limit: an area 450 wide at 96 DPI yields 150.
    const float minWidth = std::min(maxWidth, 200 * dpiScale);
    const float width = wanted > maxWidth ? maxWidth : wanted < minWidth ? minWidth : wanted;
    const float shown = std::clamp(progress, 0.0f, 1.0f);
    const float edge = area.Left + shown * width;

    NavigatorLayout layout;
    layout.PixelWidth = width;
    // The rectangle keeps its full width and is pushed left by the hidden share. With Left 12,
    // width 300 and progress 0.25 it runs from -213 to 87, and 87 is also the visible edge.
    layout.Navigator = {area.Left - (1 - shown) * width, area.Top, area.Left - (1 - shown) * width + width,
                        area.Bottom};
    layout.Clip = {area.Left, area.Top, edge, area.Bottom};
    layout.Splitter = {edge - 3 * dpiScale, area.Top, edge + 5 * dpiScale, area.Bottom};
    return layout;
}

TileSpacing ComputeTileSpacing(int clientWidth, int clientHeight, int thumbnailSizeDip, int dpi, int textScalePercent) {
    const double scale = std::clamp(dpi, 96, 768) / 96.0;
    const double text = std::clamp(textScalePercent, 70, 107) / 100.0;
    const int width = std::max(clientWidth, 1);
    const int thumb = std::max(1, NearestInt(thumbnailSizeDip * scale));
    const GalleryGridLayout grid =
        ComputeGalleryGridLayout({0, 0, static_cast<float>(width), static_cast<float>(std::max(clientHeight, 1))},
                                 static_cast<float>(thumbnailSizeDip + 24), static_cast<float>(scale));
    // The cell must hold the thumbnail plus 30 DIP even when small text shrinks the second term. A
    // thumbnail of 160 at 96 DPI in a client 1000 wide gives 192 at 100 percent, but 190 at 70
    // percent, where the second term is only 182.
    const int cx = std::max(thumb + NearestInt(30 * scale),
                            NearestInt(grid.TileWidth - 24 * scale) + NearestInt(32 * scale * text));

    TileSpacing spacing;
    spacing.SpacingX = std::min(width, std::max(cx, 1));
    spacing.Columns = static_cast<std::uint32_t>(std::max(1, width / std::max(spacing.SpacingX, 1)));
    // Text below 100 percent does not lower the caption's share of the height. The thumbnail of
    // 160 gives 96 + 60 = 156.
    spacing.SpacingY = std::max(NearestInt(56 * scale), 3 * thumb / 5) + NearestInt(60 * scale * std::max(text, 1.0));
    return spacing;
}

TileTextMetrics ComputeTileTextMetrics(float width, float height, float scale) {
    const float s = std::clamp(scale, 0.4f, 3.0f);
    const float w = std::max(width, 1.0f);
    const float h = std::max(height, 1.0f);
    // A tile of 154 x 101 at scale 1 has fit 1, giving an inset of 7 and a font of 13. The tighter
    // side decides for other sizes.
    const float fit = std::clamp(std::min(w / (154 * s), h / (101 * s)), 0.72f, 1.45f);

    TileTextMetrics metrics;
    metrics.Inset = 7 * s * fit;
    metrics.FontSize = std::clamp(13 * s * fit, 9.5f * s, 16 * s);
    const float line = 1.12f * metrics.FontSize;
    metrics.Bottom = std::max(h - metrics.Inset, 0.0f);
    metrics.Right = std::max(w - metrics.Inset, metrics.Inset);
    metrics.TextTop = std::max(metrics.Bottom - line, 0.0f);
    metrics.CaptionTop = metrics.TextTop;
    return metrics;
}

RECT ComputeTileImageRect(const RECT& tile, int thumbnailPixelWidth, int dpi) {
    const int left = tile.left + 3, top = tile.top + 3, right = tile.right - 4, bottom = tile.bottom - 4;
    if (right <= left || bottom <= top) return RECT{};
    const int innerWidth = right - left;
    const int innerHeight = bottom - top;
    const TileTextMetrics metrics = ComputeTileTextMetrics(
        static_cast<float>(innerWidth), static_cast<float>(innerHeight), std::clamp(dpi, 96, 384) / 96.0f);
    const int nominalWidth = std::max(thumbnailPixelWidth, 1);
    const int nominalHeight = std::max(56, 3 * thumbnailPixelWidth / 5);
    // The picture is only ever shrunk, never enlarged. CaptionTop counts from the inner top and
    // the picture starts 8 px below that, so taking off 12 leaves at least 4 px above the caption
    // whenever there is room.
    const double fit =
        std::min({1.0, std::max(innerWidth - 14, 1) / static_cast<double>(nominalWidth),
                  std::max(static_cast<int>(metrics.CaptionTop) - 12, 1) / static_cast<double>(nominalHeight)});
    const int width = std::max(1, NearestInt(fit * nominalWidth));
    const int height = std::max(1, NearestInt(fit * nominalHeight));
    const int x = left + std::max((right - width - left) / 2, 0);
    const int y = static_cast<int>(tile.top) + 11;
    return RECT{x, y, x + width, y + height};
}

// The 14.2 floor takes over below about 91 percent for the normal font and 89 percent for the
// large one. DPI is accepted up to 384 here, not just up to 144.
float NavigatorFontPixels(bool large, int dpi, int textScalePercent) {
    return std::max(14.2f, (large ? 16.0f : 15.6f) * std::clamp(textScalePercent, 70, 107) / 100.0f) *
           std::clamp(dpi, 96, 384) / 96.0f;
}

float NavigatorFontSize(bool large, float dpiScale, float textScale) {
    return std::max(14.2f, (large ? 16.0f : 15.6f) * std::clamp(textScale, 0.7f, 1.07f)) *
           std::clamp(dpiScale, 1.0f, 4.0f);
}

ToolbarGlyphSegments ComputeToolbarGlyphSegments(int kind, float centerX, float centerY, float size) {
    ToolbarGlyphSegments glyph;
    // Segments beyond the array's capacity are dropped, so Count never passes its size.
    const auto add = [&glyph](float x1, float y1, float x2, float y2) {
        if (glyph.Count < glyph.Segments.size()) glyph.Segments[glyph.Count++] = {x1, y1, x2, y2};
    };
    const float cx = centerX, cy = centerY;
    if (kind == kGalleryGlyphUp) {
        const float e = 0.19f * size;
        add(cx, cy + e, cx, cy - e);
        add(cx, cy - e, cx - e, cy);
        add(cx, cy - e, cx + e, cy);
    } else if (kind == kGalleryGlyphClose) {
        const float e = 0.19f * size;
        add(cx - e, cy - e, cx + e, cy + e);
        add(cx + e, cy - e, cx - e, cy + e);
    } else if (kind == kGalleryGlyphHouse) {
        const float l = 0.25f * size, h = 0.23f * size, wall = 0.7f * l;
        add(cx - l, cy, cx, cy - h);
        add(cx, cy - h, cx + l, cy);
        add(cx - wall, cy, cx - wall, cy + h);
        add(cx + wall, cy, cx + wall, cy + h);
        add(cx - wall, cy + h, cx + wall, cy + h);
    }
    return glyph;
}

std::array<GalleryPointF, 11> NavigatorStarPoints(float x, float y, float r) {
    std::array<GalleryPointF, 11> points{};
    for (int i = 0; i <= 10; ++i) {
        // Steps of 36 degrees starting at -90 put the first tip straight up, as y grows downwards.
        // The modulo makes point 10 use the very same angle as point 0, so the outline closes
        // without a rounding gap.
        const float angle = static_cast<float>(i % 10) * 0.62831855f - 1.5707964f;
        const float radius = (i % 2 == 0) ? r : 0.45f * r;
        points[static_cast<std::size_t>(i)] = {x + radius * std::cos(angle), y + radius * std::sin(angle)};
    }
    return points;
}
