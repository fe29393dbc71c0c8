// The painter's navigator passes: whole rows and the caret marker over a row the tree drew.
#include "gallery/GalleryPainter.h"

#include "chrome/FolderGlyphShape.h"
#include "gallery/GalleryGeometry.h"
#include "gallery/GalleryTileDrawing.h"

// The outline belongs to the factory, not to a render target, so one build serves all later rows.
// After a failure the next call tries again, as long as the member is still empty.
bool GalleryPainter::EnsureTreeFolderOutline() {
    if (TreeFolderOutlineRef) return true;
    // Only the factory is needed here; the render target is set up just when there is no factory
    // yet.
    if (!GraphicsFactoryRef && !EnsureRenderTarget()) return false;
    return SUCCEEDED(
        BuildFolderShape(GraphicsFactoryRef.Get(), FolderShape::HollowBody, TreeFolderOutlineRef.GetAddressOf()));
}

bool GalleryPainter::PaintRow(HDC dc, const RECT& row, const std::wstring& text, bool root, bool caret, bool focused,
                              bool hot, bool hasChildren, bool expanded, bool favorite, std::int32_t depth,
                              std::int32_t dpi, std::int32_t textScalePercent, bool modern, COLORREF background) {
    if (!dc || row.left >= row.right || row.top >= row.bottom) return false;
    IDWriteTextFormat* format = RowFormat(root, NavigatorFontPixels(root, dpi, textScalePercent));
    // Root rows do without the folder outline, so its failure cannot stop them. Both resources are
    // settled before the pass, so a failure returns with nothing drawn.
    if (!format || (!root && !EnsureTreeFolderOutline())) return false;
    NavigatorRowVisual visual;
    // Borrowed from the caller, like the lambda's captures: the pass must have run by the time
    // this method returns.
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
    return RunPass(dc, row, PaintOperation::Row, background, [&](ID2D1RenderTarget* target) {
        // Grayscale text on the cleared row; the other passes keep the target's own mode.
        const D2D1_TEXT_ANTIALIAS_MODE textMode = target->GetTextAntialiasMode();
        target->SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE);
        // Only the row's size is passed, since drawing starts at the target's origin.
        DrawNavigatorRow(target, SolidBrushRef.Get(), format, TreeFolderOutlineRef.Get(),
                         static_cast<float>(row.right - row.left), static_cast<float>(row.bottom - row.top), visual);
        // The target is shared with other passes, which would otherwise inherit grayscale text.
        target->SetTextAntialiasMode(textMode);
        return true;
    });
}

bool GalleryPainter::PaintRoundedPanel(HDC dc, const RECT& row, bool caret, bool focused, bool modern,
                                       std::int32_t dpi) {
    // A row with nothing to mark counts as success, so the caller does not take it for a failed
    // paint.
    if (!caret && !focused) return true;
    return RunPass(dc, row, PaintOperation::RoundedPanel, 0, [&](ID2D1RenderTarget* target) {
        DrawNavigatorRowMarks(target, SolidBrushRef.Get(), static_cast<float>(row.right - row.left),
                              static_cast<float>(row.bottom - row.top), caret, focused, modern, dpi);
        return true;
    });
}
