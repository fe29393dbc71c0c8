// The painter's navigator passes: whole rows and the caret marker over a row the tree drew.
#include "gallery/GalleryPainter.h"

#include "chrome/FolderGlyphShape.h"
#include "gallery/GalleryGeometry.h"
#include "gallery/GalleryTileDrawing.h"

#include <algorithm>

bool GalleryPainter::EnsureTreeFolderOutline() {
    if (TreeFolderOutlineRef) return true;
    if (!GraphicsFactoryRef && !EnsureRenderTarget()) return false;
    return SUCCEEDED(
        BuildFolderShape(GraphicsFactoryRef.Get(), FolderShape::HollowBody, TreeFolderOutlineRef.GetAddressOf()));
}

bool GalleryPainter::PaintRow(HDC dc, const RECT& row, const std::wstring& text, bool root, bool caret, bool focused,
                              bool hot, bool hasChildren, bool expanded, bool favorite, std::int32_t depth,
                              std::int32_t dpi, std::int32_t textScalePercent, bool modern, COLORREF background) {
    if (!dc || row.left >= row.right || row.top >= row.bottom || !EnsureRenderTarget()) return false;
    IDWriteTextFormat* format = RowFormat(root, NavigatorFontPixels(root, dpi, textScalePercent));
    if (!format || (!root && !EnsureTreeFolderOutline())) return false;
    if (FAILED(RenderTargetRef->BindDC(dc, &row))) {
        SolidBrushRef.Reset();
        RenderTargetRef.Reset();
        return false;
    }
    const D2D1_TEXT_ANTIALIAS_MODE textMode = RenderTargetRef->GetTextAntialiasMode();
    RenderTargetRef->SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE);
    RenderTargetRef->BeginDraw();
    RenderTargetRef->SetTransform(D2D1::Matrix3x2F::Identity());
    RenderTargetRef->Clear(D2D1::ColorF(GetRValue(background) / 255.0f, GetGValue(background) / 255.0f,
                                        GetBValue(background) / 255.0f, 1.0f));
    NavigatorRowVisual visual;
    visual.Text = &text;
    visual.Root = root;
    visual.Caret = caret;
    visual.Focused = focused;
    visual.Hot = hot;
    visual.HasChildren = hasChildren;
    visual.Expanded = expanded;
    visual.Favorite = favorite;
    visual.Depth = depth;
    visual.Dpi = dpi;
    visual.TextScalePercent = textScalePercent;
    visual.Modern = modern;
    DrawNavigatorRow(RenderTargetRef.Get(), SolidBrushRef.Get(), format, TreeFolderOutlineRef.Get(),
                     static_cast<float>(row.right - row.left), static_cast<float>(row.bottom - row.top), visual);
    const HRESULT ended = RenderTargetRef->EndDraw();
    RenderTargetRef->SetTextAntialiasMode(textMode);
    if (FAILED(ended)) {
        const HBRUSH fill = CreateSolidBrush(background);
        if (fill) {
            FillRect(dc, &row, fill);
            DeleteObject(fill);
        }
        SolidBrushRef.Reset();
        RenderTargetRef.Reset();
        TreeFolderOutlineRef.Reset();
        return false;
    }
    return true;
}

bool GalleryPainter::PaintRoundedPanel(HDC dc, const RECT& row, bool caret, bool focused, bool modern,
                                       std::int32_t dpi) {
    if (!caret && !focused) return true;
    if (!dc || row.left >= row.right || row.top >= row.bottom || !EnsureRenderTarget()) return false;
    if (FAILED(RenderTargetRef->BindDC(dc, &row))) return false;
    RenderTargetRef->BeginDraw();
    RenderTargetRef->SetTransform(D2D1::Matrix3x2F::Identity());
    DrawNavigatorRowMarks(RenderTargetRef.Get(), SolidBrushRef.Get(), static_cast<float>(row.right - row.left),
                          static_cast<float>(row.bottom - row.top), caret, focused, modern, dpi);
    const HRESULT ended = RenderTargetRef->EndDraw();
    if (ended == D2DERR_RECREATE_TARGET) {
        SolidBrushRef.Reset();
        RenderTargetRef.Reset();
    }
    return SUCCEEDED(ended);
}
