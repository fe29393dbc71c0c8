/*
 * Measures how bright a 4 by 4 pixel block is, giving one value for its upper two rows and one for
 * its lower two. Each pixel is decoded from its format to linear light and weighted into a
 * luminance between 0 and 1, where 1 in the HDR formats stands for 203 nits or more. Non-finite
 * results become 0, so one bad pixel cannot spoil a sum. SmoothLuminance then blends a new
 * measurement into an older one.
 */
#include "video/LuminanceMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

float Clamp01(float value) { return std::clamp(value, 0.0f, 1.0f); }

float FiniteOrZero(float value) { return std::isfinite(value) ? value : 0.0f; }

// Copying avoids an unaligned read, since a byte pointer promises no alignment.
std::uint32_t ReadU32(const std::uint8_t* pixel) {
    std::uint32_t value = 0;
    std::memcpy(&value, pixel, sizeof(value));
    return value;
}

std::uint16_t ReadU16(const std::uint8_t* pixel) {
    std::uint16_t value = 0;
    std::memcpy(&value, pixel, sizeof(value));
    return value;
}

float PixelLuminance(const std::uint8_t* pixel, LuminanceDecodeMode mode) {
    switch (mode) {
        case LuminanceDecodeMode::Srgb8: {
            const float r = SrgbToLinear(pixel[0] / 255.0f);
            const float g = SrgbToLinear(pixel[1] / 255.0f);
            const float b = SrgbToLinear(pixel[2] / 255.0f);
            return Clamp01(FiniteOrZero(0.2126f * r + 0.7152f * g + 0.0722f * b));
        }
        case LuminanceDecodeMode::LinearFp16: {
            // scRGB allows negative components for colours outside its primaries; they count as 0
            // here.
            const float r = std::max(0.0f, DecodeHalfFloat(ReadU16(pixel)));
            const float g = std::max(0.0f, DecodeHalfFloat(ReadU16(pixel + 2)));
            const float b = std::max(0.0f, DecodeHalfFloat(ReadU16(pixel + 4)));
            // scRGB 2.5375 is a 203-nit reference white.
            return Clamp01(FiniteOrZero((0.2126f * r + 0.7152f * g + 0.0722f * b) / 2.5375f));
        }
        case LuminanceDecodeMode::Pq10:
        case LuminanceDecodeMode::Hlg10: {
            const std::uint32_t word = ReadU32(pixel);
            const bool pq = mode == LuminanceDecodeMode::Pq10;
            // Each channel takes 10 bits, red lowest, then green and blue; the top two bits are
            // not used. The weights below are those of BT.2020.
            auto channel = [&](int shift) {
                const float v = static_cast<float>((word >> shift) & 0x3FFu) / 1023.0f;
                return pq ? PqEotf(v) : HlgInverseOetf(v);
            };
            const float y = 0.2627f * channel(0) + 0.678f * channel(10) + 0.0593f * channel(20);
            // PQ's 1.0 is 10000 nits, so the factor makes 203 nits come out as 1 and clamps what
            // is brighter.
            if (pq) return Clamp01(FiniteOrZero(y * 49.261086f));  // 10000 / 203
            if (!std::isfinite(y) || !(y > 0.0f)) return 0.0f;
            // HLG decodes to scene light; the power of 1.2 is the system gamma that turns it into
            // display light for a 1000-nit peak.
            return Clamp01(FiniteOrZero(std::pow(y, 1.2f) * 4.9261084f));  // 1000 / 203
        }
        default:
            return 0.0f;
    }
}

}  // namespace

float SrgbToLinear(float value) {
    const float v = Clamp01(value);
    return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

float DecodeHalfFloat(std::uint16_t bits) {
    const int exponent = (bits >> 10) & 0x1F;
    const int mantissa = bits & 0x3FF;
    float value = 0.0f;
    if (exponent == 31) return 0.0f;  // infinity and NaN
    if (exponent == 0) {
        // Subnormal values have no implicit leading one, so the mantissa counts steps of 2 to the
        // power -24; this covers zero too.
        value = std::ldexp(static_cast<float>(mantissa), -24);
    } else {
        // For 0x4100 the exponent is 16 and the mantissa 256, giving 1.25 times 2, or 2.5.
        value = std::ldexp(1.0f + mantissa / 1024.0f, exponent - 15);
    }
    return (bits & 0x8000) != 0 ? -value : value;
}

float PqEotf(float value) {
    const float p = std::pow(Clamp01(value), 0.012683313f);  // 32 / 2523
    const float numerator = std::max(p - 0.8359375f, 0.0f);
    // The floor keeps the divisor above zero. At an input of 1 both numerator and denominator are
    // 0.1640625, so the result is 1.
    const float denominator = std::max(18.8515625f - 18.6875f * p, 0.000001f);
    const float result = std::pow(numerator / denominator, 6.277395f);  // 16384 / 2610
    if (std::isnan(result)) return 0.0f;
    return Clamp01(result);
}

float HlgInverseOetf(float value) {
    const float v = Clamp01(value);
    // The square and the exponential part meet at 0.5, where both give about 1/12.
    if (v <= 0.5f) return v * v / 3.0f;
    return (std::exp((v - 0.55991073f) / 0.17883277f) + 0.28466892f) / 12.0f;
}

// A negative or non-finite old value means there is no history, so the new one is taken as it is.
// Otherwise 0.2 followed by 0.8 gives 0.36 + 0.11 = 0.47, which damps flicker.
float SmoothLuminance(float old, float next) {
    if (!std::isfinite(next)) return old;
    const float clamped = Clamp01(next);
    if (old < 0.0f || !std::isfinite(old)) return clamped;
    return Clamp01(0.45f * clamped + 0.55f * old);
}

// The caller's data must hold four rows at rowPitch, the last with at least four pixels. Valid
// stays false for an unknown mode, null data or a pitch too short for four pixels.
RegionLuminance MeasureRegionLuminance(const void* data, std::size_t rowPitch, LuminanceDecodeMode mode) {
    RegionLuminance result;
    std::size_t bytesPerPixel = 0;
    switch (mode) {
        case LuminanceDecodeMode::LinearFp16:
            bytesPerPixel = 8;
            break;
        case LuminanceDecodeMode::Srgb8:
        case LuminanceDecodeMode::Pq10:
        case LuminanceDecodeMode::Hlg10:
            bytesPerPixel = 4;
            break;
        default:
            return result;
    }
    if (data == nullptr || rowPitch < 4 * bytesPerPixel) return result;

    float sums[2] = {};
    float maxima[2] = {};
    const auto* rows = static_cast<const std::uint8_t*>(data);
    for (int row = 0; row < 4; ++row) {
        const int band = row < 2 ? 0 : 1;
        for (int column = 0; column < 4; ++column) {
            const float h = PixelLuminance(rows + row * rowPitch + column * bytesPerPixel, mode);
            sums[band] += h;
            maxima[band] = std::max(maxima[band], h);
        }
    }
    result.Valid = true;
    // Eight pixels make a band. The share of the maximum lets a small highlight count: one pixel
    // at 1 among seven at 0 gives 0.1 + 0.2 = 0.3, not the plain mean of 0.125.
    result.Top = Clamp01(0.8f * sums[0] / 8.0f + 0.2f * maxima[0]);
    result.Bottom = Clamp01(0.8f * sums[1] / 8.0f + 0.2f * maxima[1]);
    return result;
}
