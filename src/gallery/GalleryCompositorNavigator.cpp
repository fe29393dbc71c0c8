// The overlay's navigator panel: the chrome copy laid back under the tree's clip, then the
// panel and its rows through the settings painter's caption block.
#include "gallery/GalleryCompositor.h"

bool GalleryCompositor::DrawNavigatorPanel(const GallerySceneInputs& inputs, bool attached, bool& copyUsed) {
    const NavigatorFeed* feed = inputs.Navigator;
    if (!attached || !feed || !feed->Visible || !feed->Complete || feed->Rows.empty() || !ChromeCopyValid ||
        !ChromeCopyBitmap || IsRectEmpty(&feed->ClipRect)) {
        return false;
    }
    const D2D1_RECT_F clip =
        D2D1::RectF(static_cast<float>(feed->ClipRect.left), static_cast<float>(feed->ClipRect.top),
                    static_cast<float>(feed->ClipRect.right), static_cast<float>(feed->ClipRect.bottom));
    Context->PushAxisAlignedClip(clip, D2D1_ANTIALIAS_MODE_ALIASED);
    Context->DrawBitmap(ChromeCopyBitmap.Get(), clip, 1.0f, D2D1_BITMAP_INTERPOLATION_MODE_LINEAR, clip);
    Context->PopAxisAlignedClip();
    copyUsed = true;
    const D2D1_COLOR_F panel =
        D2D1::ColorF(GetRValue(inputs.Background) / 255.0f, GetGValue(inputs.Background) / 255.0f,
                     GetBValue(inputs.Background) / 255.0f, 1.0f);
    return Chrome.DrawCaptionBlock(*feed, panel) == S_OK;
}
