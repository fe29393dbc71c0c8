/*
 * Scales the picture to the target, then splits the result into a centred viewport and the centred
 * share of the texture that shows in it. Zero sizes count as 1, so no division meets a zero.
 */
#include "video/VideoViewportFit.h"

#include <algorithm>
#include <cmath>

VideoViewport ComputeVideoViewportFit(std::uint32_t targetWidth, std::uint32_t targetHeight,
                                      std::uint32_t pictureWidth, std::uint32_t pictureHeight,
                                      std::int32_t viewMode, float aspectOverride) {
    const float w = static_cast<float>(std::max<std::uint32_t>(1, targetWidth));
    const float h = static_cast<float>(std::max<std::uint32_t>(1, targetHeight));
    const float ph = static_cast<float>(std::max<std::uint32_t>(1, pictureHeight));
    // The height is kept and the width derived: 1080 rows at aspect 2.0 count as 2160 wide. NaN,
    // infinity and values up to 0.01 are ignored.
    const float pw = (std::isfinite(aspectOverride) && aspectOverride > 0.01f)
                         ? ph * aspectOverride
                         : static_cast<float>(std::max<std::uint32_t>(1, pictureWidth));

    VideoViewport viewport;
    if (viewMode == 1) {
        viewport.Width = w;
        viewport.Height = h;
        // The larger ratio covers the target: 2560x1080 in 1920x1080 gives cover 1, u 0.75 and
        // UOffset 0.125.
        const float cover = std::max(h / ph, w / pw);
        const float u = std::clamp(w / (cover * pw), 0.0f, 1.0f);
        const float v = std::clamp(h / (cover * ph), 0.0f, 1.0f);
        viewport.UScale = u;
        viewport.UOffset = (1.0f - u) * 0.5f;
        viewport.VScale = v;
        viewport.VOffset = (1.0f - v) * 0.5f;
        return viewport;
    }

    // The smaller ratio shows the whole picture: the same sizes give 0.75, drawn 1920x810 at Y
    // 135.
    const float scale = viewMode == 2 ? 1.0f : std::min(h / ph, w / pw);
    const float drawnWidth = scale * pw;
    const float drawnHeight = scale * ph;
    viewport.Width = std::min(drawnWidth, w);
    viewport.Height = std::min(drawnHeight, h);
    viewport.X = (w - viewport.Width) * 0.5f;
    viewport.Y = (h - viewport.Height) * 0.5f;
    if (drawnWidth > w) {
        viewport.UScale = w / drawnWidth;
        viewport.UOffset = (1.0f - viewport.UScale) * 0.5f;
    }
    if (drawnHeight > h) {
        viewport.VScale = h / drawnHeight;
        viewport.VOffset = (1.0f - viewport.VScale) * 0.5f;
    }
    return viewport;
}
