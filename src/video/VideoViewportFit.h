// Where a video picture goes in a target surface for the three view modes (0 fit,
// 1 fill, 2 original size; any other value fits), and which part of the texture is
// sampled. Pure; any thread.
#pragma once

#include <cstdint>

struct VideoViewport {
    float x = 0;         // top-left of the viewport in target pixels
    float y = 0;
    float width = 0;
    float height = 0;
    float uScale = 1;    // share of the texture sampled (1 = all)
    float vScale = 1;
    float uOffset = 0;   // where that share starts in texture coordinates
    float vOffset = 0;
};

// aspectOverride is the picture's display aspect (width over height); 0 means none.
VideoViewport ComputeVideoViewportFit(std::uint32_t targetWidth, std::uint32_t targetHeight,
                                      std::uint32_t pictureWidth, std::uint32_t pictureHeight,
                                      std::int32_t viewMode, float aspectOverride);
