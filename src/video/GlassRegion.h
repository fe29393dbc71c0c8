// One chrome region behind which the video output frosts the video, relative to the video
// surface (its back buffer), and the set of four the main window computes: top bar, GPU
// switcher, transport bar, timeline bar. Plain values; any thread.
#pragma once

#include <array>
#include <cstdint>

struct GlassRegion {
    std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    std::int32_t Radius = 0;  // corner radius; 0 or too large draws a full capsule end
    bool operator==(const GlassRegion&) const = default;
};
using GlassRegionSet = std::array<GlassRegion, 4>;
