// The glass slabs' pure rules shared by the settings panel's painter and the gallery's
// buttons: the three drop-shadow layers and the matte grain (its seed, speck count, speck
// size and generator), so that both draw the same pattern for the same rectangle.
// No state; any thread.
#pragma once

#include <d2d1.h>

#include <array>
#include <cstdint>

struct GlassDropShadowLayer {
    float Spread = 0.0f;  // grown on every side, times the scale
    float Drop = 0.0f;    // moved down, times the scale
    float Alpha = 0.0f;   // times the caller's base alpha
};
inline constexpr std::array<GlassDropShadowLayer, 3> GlassDropShadowLayers{
    {{0.7f, 1.35f, 0.066f}, {1.55f, 1.75f, 0.041f}, {2.65f, 2.1f, 0.022f}}};

// (lround(11 y) x 2) XOR lround(7 x) XOR 0x51394D47; a non-finite or out-of-range lround
// counts as 0.
std::uint32_t GrainSeed(float x, float y);
// clamp(trunc(width x height / 760), 10, 42); NaN and huge areas give 10 or 42.
std::int32_t GrainSpeckCount(float width, float height);
float GrainSpeckSize(float unit);
// Steps the generator twice; the speck's position as fractions 0..1 of the area.
D2D1_POINT_2F NextGrainSpeck(std::uint32_t& seed);
