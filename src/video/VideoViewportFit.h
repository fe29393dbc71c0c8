// Where a video picture goes in a target surface for the three view modes (0 fit,
// 1 fill, 2 original size; any other value fits), and which part of the texture is
// sampled. Pure; any thread.
#pragma once

#include <cstdint>

struct VideoViewport {
    float X = 0;         // top-left of the viewport in target pixels
    float Y = 0;
    float Width = 0;
    float Height = 0;
    float UScale = 1;    // share of the texture sampled (1 = all)
    float VScale = 1;
    float UOffset = 0;   // where that share starts in texture coordinates
    float VOffset = 0;
};

// aspectOverride is the picture's display aspect (width over height); 0 means none.
VideoViewport ComputeVideoViewportFit(std::uint32_t targetWidth, std::uint32_t targetHeight,
                                      std::uint32_t pictureWidth, std::uint32_t pictureHeight,
                                      std::int32_t viewMode, float aspectOverride);
