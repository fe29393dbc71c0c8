#include "chrome/GlassGrain.h"

#include <algorithm>
#include <cmath>

namespace {

// lround that answers 0 where the result would be undefined.
long SafeRound(float value) {
    if (!std::isfinite(value) || std::fabs(value) >= 2147483647.0f) return 0;
    return std::lround(value);
}

}  // namespace

std::uint32_t GrainSeed(float x, float y) {
    return (static_cast<std::uint32_t>(SafeRound(y * 11.0f)) * 2u) ^ static_cast<std::uint32_t>(SafeRound(x * 7.0f)) ^
           0x51394D47u;
}

std::int32_t GrainSpeckCount(float width, float height) {
    // Clamped as a float first: a huge or NaN area must not reach the integer conversion.
    const float count = std::trunc(width * height / 760.0f);
    if (std::isnan(count)) return 10;
    return static_cast<std::int32_t>(std::clamp(count, 10.0f, 42.0f));
}

float GrainSpeckSize(float unit) { return std::clamp(0.55f * unit, 0.35f, 0.9f); }

D2D1_POINT_2F NextGrainSpeck(std::uint32_t& seed) {
    seed = seed * 1664525u + 1013904223u;
    const float x = static_cast<float>((seed >> 8) & 0xFFFFu) / 65535.0f;
    seed = seed * 1664525u + 1013904223u;
    const float y = static_cast<float>((seed >> 8) & 0xFFFFu) / 65535.0f;
    return D2D1::Point2F(x, y);
}
