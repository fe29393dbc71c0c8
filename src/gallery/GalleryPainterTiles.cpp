// The painter's tile passes: a list tile's card and caption, and a folder tile's glyph.
#include "gallery/GalleryPainter.h"

#include "gallery/GalleryGeometry.h"
#include "gallery/GalleryTileDrawing.h"

#include <algorithm>

bool GalleryPainter::DrawTile(HDC dc, const RECT& tile, const AppearanceSettings& appearance, bool modern,
                              bool selected, bool focused, bool hot, const std::wstring& caption,
                              const std::wstring& progressText, bool folder, COLORREF background, std::int32_t dpi,
                              bool showText) {
    if (!dc || tile.left >= tile.right || tile.top >= tile.bottom || !EnsureRenderTarget()) return false;
    const float width = static_cast<float>(tile.right - tile.left);
    const float height = static_cast<float>(tile.bottom - tile.top);
    TextMeasureContext measure;
    if (showText) {
        const float s = static_cast<float>(std::clamp(dpi, 96, 288)) / 96.0f;
        measure.Format = CaptionFormat(ComputeTileTextMetrics(width, height, s).FontSize);
        if (!measure.Format) return false;
        measure.Factory = TextFactoryRef.Get();
    }
    if (FAILED(RenderTargetRef->BindDC(dc, &tile))) return false;
    RenderTargetRef->BeginDraw();
    RenderTargetRef->SetTransform(D2D1::Matrix3x2F::Identity());
    DrawTileCard(RenderTargetRef.Get(), SolidBrushRef.Get(), measure, width, height, appearance, modern, selected,
                 focused, hot, caption, progressText, folder, background, dpi, showText);
    if (FAILED(RenderTargetRef->EndDraw())) {
        SolidBrushRef.Reset();
        RenderTargetRef.Reset();
        return false;
    }
    return true;
}

bool GalleryPainter::DrawGlyphs(HDC dc, const RECT& tile, const AppearanceSettings& appearance, bool modern, bool hot,
                                std::int32_t dpi) {
    if (!dc || tile.left >= tile.right || tile.top >= tile.bottom || !EnsureRenderTarget()) return false;
    if ((!FolderBodyRef || !FolderTabRef) &&
        (!BuildFolderGeometry(*this, 0, FolderBodyRef.GetAddressOf()) ||
         !BuildFolderGeometry(*this, 1, FolderTabRef.GetAddressOf()))) {
        return false;
    }
    const float width = static_cast<float>(tile.right - tile.left);
    const float height = static_cast<float>(tile.bottom - tile.top);
    const FolderGlyphLayout layout = ComputeFolderGlyphLayout(width, height, dpi);
    if (!layout.Drawable()) return false;
    if (FAILED(RenderTargetRef->BindDC(dc, &tile))) return false;
    RenderTargetRef->BeginDraw();
    RenderTargetRef->SetTransform(D2D1::Matrix3x2F::Identity());
    DrawFolderGlyph(RenderTargetRef.Get(), SolidBrushRef.Get(), FolderBodyRef.Get(), FolderTabRef.Get(), layout, width,
                    height, appearance, modern, hot);
    if (FAILED(RenderTargetRef->EndDraw())) {
        SolidBrushRef.Reset();
        RenderTargetRef.Reset();
        return false;
    }
    return true;
}
