/*
 * Holds the shader programs as raw text and joins them into the named sources that Product hands
 * out. The colour macros and VSOut go in front of the video, HDR10 and caption texts, so a change
 * to them reaches all three; the glass text stands alone. Light is passed on in units where 1.0 is
 * 80 cd/m2: PQ scales by 125 because its peak is 10000, HLG by 12.5 for 1000. Choices are made
 * with a lerp whose weight is 0 or 1, so both sides are computed and the max guards must keep pow
 * away from negative bases.
 */
#include "video/VideoShaderSources.h"

namespace {

// The colour functions are macros rather than HLSL functions: the HLSL compiler of
// Wine does not call user-defined functions. Shared by the frame and caption programs.
const char kColourFunctions[] = R"HLSL(
// No macro here calls another function-like macro: Wine's preprocessor does not
// expand arguments of nested ones. PQ constants: m1 = 2610/16384, m2 = 2523/32,
// c1 = 3424/4096, c2 = 2413/128, c3 = 2392/128.
#define SRGB_TO_LINEAR(v) lerp(pow(max(((v) + 0.055) / 1.055, 0.0), 2.4), (v) / 12.92, (float3)((v) < 0.04045))
#define LINEAR_TO_SRGB(s) lerp(1.055 * pow(max((s), 0.0), 1.0 / 2.4) - 0.055, 12.92 * (s), (float3)((s) < 0.0031308))

#define BT709_TO_BT2020(c) mul(float3x3(0.627404, 0.329283, 0.043313, \
                                        0.069097, 0.919540, 0.011362, \
                                        0.016391, 0.088013, 0.895595), (c))
#define BT2020_TO_BT709(c) mul(float3x3(1.660491, -0.587641, -0.072850, \
                                        -0.124550, 1.132899, -0.008349, \
                                        -0.018151, -0.100579, 1.118730), (c))

// PQ code values to light in scRGB units (1.0 = 80 cd/m2).
#define PQ_TO_LINEAR(e) (pow(max(pow(saturate(e), 1.0 / 78.84375) - 0.8359375, 0.0) / \
                             max(18.8515625 - 18.6875 * pow(saturate(e), 1.0 / 78.84375), 0.00001), \
                             1.0 / 0.1593017578125) * 125.0)
#define LINEAR_TO_PQ(c) pow((0.8359375 + 18.8515625 * pow(saturate((c) * 0.008), 0.1593017578125)) / \
                            (1.0 + 18.6875 * pow(saturate((c) * 0.008), 0.1593017578125)), 78.84375)

// HLG signal to the light of a 1000 cd/m2 reference display in scRGB units, still in
// BT.2020 primaries; declares result.
#define HLG_TO_LINEAR(result, signal) \
    float3 hlgSignal = saturate(signal); \
    float3 hlgScene = lerp((pow(2.718281828, (hlgSignal - 0.55991073) / 0.17883277) + 0.28466892) / 12.0, \
                           hlgSignal * hlgSignal / 3.0, (float3)(hlgSignal <= 0.5)); \
    float hlgY = max(dot(hlgScene, float3(0.2627, 0.6780, 0.0593)), 0.0); \
    float3 result = hlgScene * pow(max(hlgY, 0.000001), 0.2) * 12.5;

// The backdrop's SDR picture of linear light; declares result.
#define BACKDROP_TONE_MAP(result, c) \
    float3 toneInput = max((c), 0.0); \
    float3 toneMapped = saturate(toneInput / (1.0 + toneInput / 3.0)); \
    float3 result = lerp(1.055 * pow(toneMapped, 1.0 / 2.4) - 0.055, 12.92 * toneMapped, \
                         (float3)(toneMapped < 0.0031308));

struct VSOut
{
    float4 position : SV_POSITION;
    float2 uv : TEXCOORD0;
};
)HLSL";

// VSMain needs no vertex buffer: ids 0, 1 and 2 give (0,0), (2,0) and (0,2), so the corners
// (-1,1), (3,1) and (-1,-3) form one triangle that covers the viewport. A uvTransform of scale
// 0.75 and offset 0.125 then samples 0.125 to 0.875. displayParameters.y asks the scRGB programs
// for BT.2020 primaries, while PSMain reads z for that choice. The backdrop programs end in a
// curve that takes light 1.0 to 0.75 and reaches full white at 1.5. The HLG and tone-map macros
// declare fixed local names, so a scope can use each of them once.
const char kVideoOutput[] = R"HLSL(
cbuffer CropParameters : register(b0)
{
    float4 uvTransform;
    float4 displayParameters;
};

Texture2D videoTexture : register(t0);
SamplerState videoSampler : register(s0);

VSOut VSMain(uint id : SV_VertexID)
{
    VSOut output;
    float u = (float)((id << 1) & 2);
    float v = (float)(id & 2);
    output.position = float4(2.0 * u - 1.0, 1.0 - 2.0 * v, 0.0, 1.0);
    output.uv = float2(u, v) * uvTransform.xy + uvTransform.zw;
    return output;
}

float4 PSMain(VSOut input) : SV_Target
{
    float4 color = videoTexture.Sample(videoSampler, input.uv);
    float3 bt709 = color.rgb;
    color.rgb = lerp(bt709, BT709_TO_BT2020(bt709), (float)(displayParameters.z > 0.5));
    return color;
}

float4 PSSdrToScRgb(VSOut input) : SV_Target
{
    float4 color = videoTexture.Sample(videoSampler, input.uv);
    float3 encoded = color.rgb;
    float3 linearColor = SRGB_TO_LINEAR(encoded) * displayParameters.x;
    float3 bt709Linear = linearColor;
    linearColor = lerp(bt709Linear, BT709_TO_BT2020(bt709Linear), (float)(displayParameters.y > 0.5));
    return float4(linearColor, color.a);
}

float4 PSPqToScRgb(VSOut input) : SV_Target
{
    float4 color = videoTexture.Sample(videoSampler, input.uv);
    float3 code = color.rgb;
    float3 linearColor = PQ_TO_LINEAR(code);
    float3 bt2020Linear = linearColor;
    linearColor = lerp(BT2020_TO_BT709(bt2020Linear), bt2020Linear, (float)(displayParameters.y > 0.5));
    return float4(linearColor, color.a);
}

float4 PSHlgToScRgb(VSOut input) : SV_Target
{
    float4 color = videoTexture.Sample(videoSampler, input.uv);
    HLG_TO_LINEAR(linearColor, color.rgb)
    float3 bt2020Linear = linearColor;
    linearColor = lerp(BT2020_TO_BT709(bt2020Linear), bt2020Linear, (float)(displayParameters.y > 0.5));
    return float4(linearColor, color.a);
}

float4 PSHlgToBackdrop(VSOut input) : SV_Target
{
    float3 code = videoTexture.Sample(videoSampler, input.uv).rgb;
    HLG_TO_LINEAR(linearColor, code)
    float3 bt709 = BT2020_TO_BT709(linearColor);
    BACKDROP_TONE_MAP(picture, bt709)
    return float4(picture, 1.0);
}

float4 PSPqToBackdrop(VSOut input) : SV_Target
{
    float3 code = videoTexture.Sample(videoSampler, input.uv).rgb;
    float3 linearColor = PQ_TO_LINEAR(code);
    float3 bt709 = BT2020_TO_BT709(linearColor);
    BACKDROP_TONE_MAP(picture, bt709)
    return float4(picture, 1.0);
}

float4 PSLinearToBackdrop(VSOut input) : SV_Target
{
    float3 c = videoTexture.Sample(videoSampler, input.uv).rgb;
    BACKDROP_TONE_MAP(picture, c)
    return float4(picture, 1.0);
}
)HLSL";

// The factor 0.008 is 80/10000: scene light 1.0 becomes 0.008 of the PQ peak, and 125 or more
// saturates to code 1.0. No primaries are converted here, so for a BT.2020 target the scene must
// already hold BT.2020 light, which the scRGB programs write when displayParameters.y is above
// 0.5. The text has no vertex program; the one it is paired with must output the VSOut layout.
const char kHdr10Present[] = R"HLSL(
Texture2D scene : register(t0);
SamplerState sceneSampler : register(s0);

float4 PSSceneToPq(VSOut input) : SV_Target
{
    float3 c = scene.Sample(sceneSampler, input.uv).rgb;
    return float4(LINEAR_TO_PQ(c), 1.0);
}
)HLSL";

// The colour is divided by alpha before the sRGB decode because that curve is not linear. A
// premultiplied 0.25 at alpha 0.5 becomes 0.5 again; blended undivided, it would be weighted by
// alpha twice and add 0.125. Where alpha is nearly zero the colour is set to 0, so the clamped
// divisor cannot turn leftovers into bright values. uvTransform is not read here but keeps
// displayParameters at its 16-byte offset, as in kVideoOutput.
const char kCaptionOverlay[] = R"HLSL(
cbuffer CropParameters : register(b0)
{
    float4 uvTransform;
    float4 displayParameters;
};

Texture2D image : register(t0);
SamplerState imageSampler : register(s0);

// libVLC draws captions premultiplied over a transparent target; blending wants
// straight alpha. Declares alpha and straight.
#define UNPREMULTIPLY(c) \
    float alpha = saturate((c).a); \
    float3 straight = saturate((c).rgb / max(alpha, 0.00001)) * (float)(alpha > 0.00001);

float4 PSCaptionToSdr(VSOut input) : SV_Target
{
    float4 c = image.Sample(imageSampler, input.uv);
    UNPREMULTIPLY(c)
    return float4(straight, alpha);
}

float4 PSCaptionToScRgb(VSOut input) : SV_Target
{
    float4 c = image.Sample(imageSampler, input.uv);
    UNPREMULTIPLY(c)
    float3 linearColor = SRGB_TO_LINEAR(straight) * displayParameters.x;
    float3 bt709Linear = linearColor;
    linearColor = lerp(bt709Linear, BT709_TO_BT2020(bt709Linear), (float)(displayParameters.y > 0.5));
    return float4(linearColor, alpha);
}
)HLSL";

const char kGpuGlass[] = R"HLSL(
cbuffer HudGlassParams : register(b1)
{
    float4 texelStep;
    float4 clipRect;
    float4 outputInfo;
};

Texture2D image : register(t0);
SamplerState imageSampler : register(s0);

struct HudVertex
{
    float4 position : SV_POSITION;
    float2 uv : TEXCOORD0;
};

// Eleven taps whatever the strength: the weights change, the spacing does not.
// Declares result.
#define BLUR(result, uv, s) \
    float4 result = image.Sample(imageSampler, uv); \
    result += (image.Sample(imageSampler, uv + s) + image.Sample(imageSampler, uv - s)) * clipRect.x; \
    result += (image.Sample(imageSampler, uv + 2.0 * s) + image.Sample(imageSampler, uv - 2.0 * s)) * clipRect.y; \
    result += (image.Sample(imageSampler, uv + 3.0 * s) + image.Sample(imageSampler, uv - 3.0 * s)) * clipRect.z; \
    result += (image.Sample(imageSampler, uv + 4.0 * s) + image.Sample(imageSampler, uv - 4.0 * s)) * clipRect.w; \
    result += (image.Sample(imageSampler, uv + 5.0 * s) + image.Sample(imageSampler, uv - 5.0 * s)) * outputInfo.x; \
    result *= outputInfo.y;

float4 PSGlassHorizontal(HudVertex input) : SV_Target
{
    float2 stepSize = float2(texelStep.x, 0.0);
    float2 uv = input.uv;
    BLUR(blurred, uv, stepSize)
    return blurred;
}

float4 PSGlassVertical(HudVertex input) : SV_Target
{
    float2 stepSize = float2(0.0, texelStep.y);
    float2 uv = input.uv;
    BLUR(blurred, uv, stepSize)
    return blurred;
}

float4 PSGlassComposite(HudVertex input) : SV_Target
{
    float2 p = input.uv * outputInfo.xy;
    float2 halfSize = float2(clipRect.z - clipRect.x, clipRect.w - clipRect.y) * 0.5;
    float2 centre = float2(clipRect.x + clipRect.z, clipRect.y + clipRect.w) * 0.5;
    float radius = max(0.5, min(outputInfo.z, min(halfSize.x, halfSize.y)));
    float2 q = abs(p - centre) - (halfSize - radius);
    float edgeDistance = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - radius;
    float coverage = saturate(0.5 - edgeDistance);
    // A fixed per-pixel hash, so the dither does not crawl from frame to frame. The
    // sine is a series after reduction to [-pi, pi): Wine's compiler has no sin.
    float hashAngle = dot(floor(p), float2(12.9898, 78.233));
    float turns = hashAngle * 0.15915494309 + 0.5;
    float t = (turns - floor(turns)) * 6.28318530718 - 3.14159265359;
    float t2 = t * t;
    float hashSine = t * (1.0 + t2 * (-1.0 / 6.0 + t2 * (1.0 / 120.0 + t2 * (-1.0 / 5040.0 + t2 * (1.0 / 362880.0 +
                     t2 * (-1.0 / 39916800.0 + t2 * (1.0 / 6227020800.0 + t2 * (-1.0 / 1307674368000.0))))))));
    float hashValue = hashSine * 43758.5453;
    float n = hashValue - floor(hashValue);
    float3 rgb = image.Sample(imageSampler, input.uv).rgb + (n - 0.5) * outputInfo.w / 255.0;
    return float4(rgb, coverage);
}
)HLSL";

}  // namespace

const VideoShaderSources& VideoShaderSources::Product() {
    // Built once, on the first call, and kept until the process exits, so callers may hold the
    // reference. The rows fill the members by position: two swapped rows would still compile and
    // hand out the wrong text.
    static const VideoShaderSources sources{
        {"Q9VideoOutput", std::string(kColourFunctions) + kVideoOutput},
        {"Q9Hdr10Present", std::string(kColourFunctions) + kHdr10Present},
        {"Q9CaptionOverlay", std::string(kColourFunctions) + kCaptionOverlay},
        {"Q9GpuGlass", kGpuGlass},
    };
    return sources;
}
