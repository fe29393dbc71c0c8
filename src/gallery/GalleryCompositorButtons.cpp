// The overlay's toolbar buttons and sort popup: each laid over its piece of the chrome copy
// and drawn by the painter's routines on the compositor's context.
#include "gallery/GalleryCompositor.h"

#include "gallery/GalleryRenderFeed.h"
#include "gallery/GalleryToolbarButtons.h"

#include <algorithm>
#include <cstdint>

namespace {

// Client pixels in 64 bits: a rectangle across the whole integer range stays ordered.
float Offset(LONG value, LONG origin) { return static_cast<float>(static_cast<std::int64_t>(value) - origin); }

}  // namespace

// Each button is drawn in its own local space. Clip and chrome piece go down in surface
// coordinates, then a translation moves the origin to the button's top left corner, so the
// painter's routines need only w and h. This runs between the overlay pass's BeginDraw and
// EndDraw, and every button leaves the transform and the clip stack as it found them.
void GalleryCompositor::DrawChromeButtons(GalleryPainter& painter, const GallerySceneInputs& inputs) {
    if (!inputs.Buttons || inputs.Buttons->empty()) return;
    const float surfaceWidth = static_cast<float>(Width), surfaceHeight = static_cast<float>(Height);
    const bool copy = ChromeCopyValid && ChromeCopyBitmap;
    D2D1_MATRIX_3X2_F saved{};
    Context->GetTransform(&saved);
    for (const ChromeButtonItem& item : *inputs.Buttons) {
        const float x = Offset(item.Rect.left, inputs.Client.left), y = Offset(item.Rect.top, inputs.Client.top);
        const float w = Offset(item.Rect.right, item.Rect.left), h = Offset(item.Rect.bottom, item.Rect.top);
        // Slivers under 2 pixels and buttons wholly off the surface are skipped before anything is
        // pushed. With w = 40, x = -40 gives x + w = 0 and is skipped, while x = -39 still shows
        // one column and is drawn.
        if (w < 2 || h < 2 || x + w <= 0 || y + h <= 0 || x >= surfaceWidth || y >= surfaceHeight) continue;
        Context->PushAxisAlignedClip(D2D1::RectF(0, 0, surfaceWidth, surfaceHeight), D2D1_ANTIALIAS_MODE_ALIASED);
        if (copy) {
            // The same rectangle serves as destination and source, so the button gets the chrome
            // from exactly its own place. It is cut to the surface first: x = -5 with w = 30
            // copies columns 0 to 25.
            const D2D1_RECT_F d = D2D1::RectF(std::max(x, 0.0f), std::max(y, 0.0f), std::min(x + w, surfaceWidth),
                                              std::min(y + h, surfaceHeight));
            if (d.right > d.left && d.bottom > d.top)
                Context->DrawBitmap(ChromeCopyBitmap.Get(), d, 1.0f, D2D1_BITMAP_INTERPOLATION_MODE_LINEAR, d);
        }
        // SetTransform replaces the transform instead of adding to it. The clip pushed above stays
        // in surface coordinates because it was set before this move.
        Context->SetTransform(D2D1::Matrix3x2F::Translation(x, y));
        if (item.Kind == kChromeButtonGalleryTab || item.Kind == kChromeButtonLibraryTab) {
            DrawTextButton(painter, Context.Get(), SolidBrush.Get(), SheenBrush.Get(), w, h,
                           item.Kind == kChromeButtonGalleryTab ? L"Gallery" : L"Library", item.Toggled != 0,
                           item.Hovered != 0, item.Pressed != 0, item.Focused != 0, inputs.Appearance, inputs.Modern,
                           inputs.Background, inputs.Dpi, inputs.TextScalePercent, false);
        } else {
            const bool drawn = DrawToolbarButton(painter, Context.Get(), SolidBrush.Get(), SheenBrush.Get(), w, h,
                                                 item.Kind, item.Toggled != 0, item.Hovered != 0, item.Pressed != 0,
                                                 item.Enabled != 0, item.Focused != 0, inputs.Appearance, inputs.Modern,
                                                 inputs.Background, inputs.Dpi, inputs.TextScalePercent, false);
            // The label goes over the button's face, so it is left out when the routine reports
            // that no button was drawn.
            if (drawn && item.Kind == kChromeButtonSort)
                DrawSortLabel(painter, Context.Get(), SolidBrush.Get(), w, h, item.SortMode, inputs.Modern, inputs.Dpi,
                              inputs.TextScalePercent);
        }
        // The next button's clip and chrome piece are again given in surface coordinates, so the
        // translation must not outlive this one.
        Context->SetTransform(saved);
        Context->PopAxisAlignedClip();
    }
}

// The caller checks Present; this step checks only the geometry. It is the last overlay step, so
// the popup covers the buttons and the empty state.
void GalleryCompositor::DrawSortPopupOverlay(GalleryPainter& painter, const GallerySceneInputs& inputs,
                                             bool& copyUsed) {
    const SortPopupOverlay& popup = inputs.SortPopup;
    const float surfaceWidth = static_cast<float>(Width), surfaceHeight = static_cast<float>(Height);
    const float x = Offset(popup.Rect.left, inputs.Client.left), y = Offset(popup.Rect.top, inputs.Client.top);
    const float w = Offset(popup.Rect.right, popup.Rect.left), h = Offset(popup.Rect.bottom, popup.Rect.top);
    if (w <= 1 || h <= 1) return;
    const D2D1_RECT_F d = D2D1::RectF(std::max(x, 0.0f), std::max(y, 0.0f), std::min(x + w, surfaceWidth),
                                      std::min(y + h, surfaceHeight));
    // Both early returns come before the clip is pushed, so neither leaves an unmatched push for
    // EndDraw to fail on.
    if (!(d.right > d.left) || !(d.bottom > d.top)) return;
    Context->PushAxisAlignedClip(D2D1::RectF(0, 0, surfaceWidth, surfaceHeight), D2D1_ANTIALIAS_MODE_ALIASED);
    // Without a valid copy, or in the classic look, no chrome is laid down, and the painter learns
    // of it through its last argument.
    const bool glass = inputs.Modern && ChromeCopyValid && ChromeCopyBitmap;
    if (glass) {
        Context->DrawBitmap(ChromeCopyBitmap.Get(), d, 1.0f, D2D1_BITMAP_INTERPOLATION_MODE_LINEAR, d);
        // The overlay now holds chrome pixels, so the next chrome redraw must also force an
        // overlay redraw, even when the overlay's own inputs are unchanged.
        copyUsed = true;
    }
    D2D1_MATRIX_3X2_F saved{};
    Context->GetTransform(&saved);
    Context->SetTransform(D2D1::Matrix3x2F::Translation(x, y));
    // Truncated to integers, within what a RECT holds.
    const auto extent = [](float size) { return static_cast<LONG>(std::min(size, 2147483520.0f)); };
    // The painter gets a rectangle starting at 0, 0 because the translation already carries the
    // position. The cap in extent is the largest float below 2^31; the next one up would not fit a
    // LONG.
    painter.DrawSortPopup(Context.Get(), SolidBrush.Get(), RECT{0, 0, extent(w), extent(h)}, popup.SortMode,
                          popup.Ascending, popup.HotRow, popup.FocusedRow, inputs.Appearance, inputs.Modern,
                          inputs.Background, inputs.Dpi, inputs.TextScalePercent, glass);
    Context->SetTransform(saved);
    Context->PopAxisAlignedClip();
}
