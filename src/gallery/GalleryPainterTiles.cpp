// The painter's tile passes: a list tile's card and caption, and a folder tile's glyph.
#include "gallery/GalleryPainter.h"

#include "gallery/GalleryGeometry.h"
#include "gallery/GalleryTileDrawing.h"

#include <algorithm>

// Resolves the caption format before the pass starts, so a missing format returns false with the
// tile untouched. Without text no format is requested, and measure stays as constructed.
bool GalleryPainter::DrawTile(HDC dc, const RECT& tile, const AppearanceSettings& appearance, bool modern,
                              bool selected, bool focused, bool hot, const std::wstring& caption,
                              const std::wstring& progressText, bool folder, COLORREF background, std::int32_t dpi,
                              bool showText) {
    if (!dc || tile.left >= tile.right || tile.top >= tile.bottom) return false;
    const float width = static_cast<float>(tile.right - tile.left);
    const float height = static_cast<float>(tile.bottom - tile.top);
    TextMeasureContext measure;
    if (showText) {
        // The limits keep s between 1 and 3: 120 dpi gives 1.25, and 384 dpi is treated as 288.
        const float s = static_cast<float>(std::clamp(dpi, 96, 288)) / 96.0f;
        measure.Format = CaptionFormat(ComputeTileTextMetrics(width, height, s).FontSize);
        if (!measure.Format) return false;
        measure.Factory = TextFactoryRef.Get();
    }
    return RunPass(dc, tile, PaintOperation::Tile, background, [&](ID2D1RenderTarget* target) {
        return DrawTileCard(target, SolidBrushRef.Get(), measure, width, height, appearance, modern, selected, focused,
                            hot, caption, progressText, folder, background, dpi, showText);
    });
}

// The body and tab shapes are kept in members and reused. The build calls receive no tile size;
// what differs from tile to tile reaches the drawing through the layout and the width and height.
bool GalleryPainter::DrawGlyphs(HDC dc, const RECT& tile, const AppearanceSettings& appearance, bool modern, bool hot,
                                std::int32_t dpi) {
    if (!dc || tile.left >= tile.right || tile.top >= tile.bottom) return false;
    if ((!FolderBodyRef || !FolderTabRef) &&
        (!EnsureRenderTarget() || !BuildFolderGeometry(*this, 0, FolderBodyRef.GetAddressOf()) ||
         !BuildFolderGeometry(*this, 1, FolderTabRef.GetAddressOf()))) {
        return false;
    }
    const float width = static_cast<float>(tile.right - tile.left);
    const float height = static_cast<float>(tile.bottom - tile.top);
    const FolderGlyphLayout layout = ComputeFolderGlyphLayout(width, height, dpi);
    // A tile whose layout has nothing to draw returns false before any pass begins, leaving the
    // device context as it was.
    if (!layout.Drawable()) return false;
    return RunPass(dc, tile, PaintOperation::Tile, 0, [&](ID2D1RenderTarget* target) {
        // Works in tile coordinates: the size alone is passed, not the position.
        DrawFolderGlyph(target, SolidBrushRef.Get(), FolderBodyRef.Get(), FolderTabRef.Get(), layout, width, height,
                        appearance, modern, hot);
        return true;
    });
}
