// The brightness arithmetic of the chrome luminance sampler: the transfer decoders of the
// carriers, the smoothing of successive readings and the measurement of the 4 x 4 staging
// pixels. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

// Decode modes of the sampled target.
enum class LuminanceDecodeMode : std::int32_t {
    None = 0,
    Srgb8 = 1,       // R8G8B8A8
    LinearFp16 = 2,  // R16G16B16A16_FLOAT, scRGB
    Pq10 = 3,        // R10G10B10A2, PQ
    Hlg10 = 4,       // R10G10B10A2, HLG
};

float SrgbToLinear(float value);
float DecodeHalfFloat(std::uint16_t bits);
float PqEotf(float value);  // 1.0 = 10000 cd/m2
float HlgInverseOetf(float value);
// Moves old 45 % of the way to next; the first reading (old negative) is taken as it is.
float SmoothLuminance(float old, float next);

struct RegionLuminance {
    bool Valid = false;
    float Top = 0.0f;  // relative luminance, 203 cd/m2 = 1.0, clamped to 0..1
    float Bottom = 0.0f;
};

// Rows 0 and 1 of the mapped 4 x 4 staging texture are the top band, rows 2 and 3 the
// bottom band; rowPitch in bytes.
RegionLuminance MeasureRegionLuminance(const void* data, std::size_t rowPitch, LuminanceDecodeMode mode);
