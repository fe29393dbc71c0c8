// The chrome luminance sampler: the five transfer helpers and the band measurement as one
// table of known values (mode 4, which has no carrier here, among them), then the sampler on
// real frames of the stand-in on the SDR, FP16 and PQ10 carriers, checked against the
// presented back buffer's pixels, with the copy spacing, the busy and failed read-backs
// (through the read-back seam) and their back-off, and switching sampling off.
#include "PlayingOutput.h"

#include "video/LuminanceMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

TEST(LuminanceMath, HelpersGiveTheirKnownValues) {
    struct Row {
        const char* name;
        float got;
        float want;
    };
    const Row rows[] = {
        {"sRGB 0", SrgbToLinear(0.0f), 0.0f},
        {"sRGB linear segment", SrgbToLinear(0.04045f), 0.04045f / 12.92f},
        {"sRGB 0.5", SrgbToLinear(0.5f), 0.21404114f},
        {"sRGB above 1 clamps", SrgbToLinear(2.0f), 1.0f},
        {"sRGB below 0 clamps", SrgbToLinear(-1.0f), 0.0f},
        {"half 1.0", DecodeHalfFloat(0x3C00), 1.0f},
        {"half -2.0", DecodeHalfFloat(0xC000), -2.0f},
        {"half 0.25", DecodeHalfFloat(0x3400), 0.25f},
        {"half smallest subnormal", DecodeHalfFloat(0x0001), 5.9604645e-8f},
        {"half infinity", DecodeHalfFloat(0x7C00), 0.0f},
        {"half NaN", DecodeHalfFloat(0x7E00), 0.0f},
        {"PQ 0", PqEotf(0.0f), 0.0f},
        {"PQ 1 is 10000 nits", PqEotf(1.0f), 1.0f},
        {"PQ 0.508 is about 100 nits", PqEotf(0.50807f), 0.01f},
        {"PQ NaN", PqEotf(kNaN), 0.0f},
        {"HLG 0.5", HlgInverseOetf(0.5f), 0.25f / 3.0f},
        {"HLG 1", HlgInverseOetf(1.0f), 1.0f},
        {"HLG above 1 clamps", HlgInverseOetf(3.0f), 1.0f},
        {"smooth first reading", SmoothLuminance(-1.0f, 0.6f), 0.6f},
        {"smooth 45 percent", SmoothLuminance(0.2f, 0.6f), 0.38f},
        {"smooth NaN keeps old", SmoothLuminance(0.3f, kNaN), 0.3f},
        {"smooth infinity keeps old", SmoothLuminance(0.3f, kInfinity), 0.3f},
        {"smooth clamps new", SmoothLuminance(-1.0f, 4.0f), 1.0f},
        {"smooth NaN old takes new", SmoothLuminance(kNaN, 0.5f), 0.5f},
    };
    for (const Row& row : rows) EXPECT_NEAR(row.got, row.want, 2e-4f) << row.name;
}

// Sixteen pixels of one value per band, in a 4 x 4 block with the given row pitch.
std::vector<std::uint8_t> Block(std::size_t bytesPerPixel, std::size_t pitch, const void* top, const void* bottom) {
    std::vector<std::uint8_t> data(pitch * 4, 0xEE);
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            std::memcpy(&data[row * pitch + column * bytesPerPixel], row < 2 ? top : bottom, bytesPerPixel);
        }
    }
    return data;
}

TEST(LuminanceMath, BandsOfEveryDecodeMode) {
    const std::uint8_t white[4] = {255, 255, 255, 255};
    const std::uint8_t black[4] = {0, 0, 0, 255};
    const std::uint16_t scRgbReference[4] = {0x4113, 0x4113, 0x4113, 0x3C00};  // 2.5371, 203 nits
    const std::uint16_t negative[4] = {0xBC00, 0xBC00, 0xBC00, 0x3C00};
    const std::uint32_t pqFull = 1023u | 1023u << 10 | 1023u << 20;
    const std::uint32_t hlgHalf = 512u | 512u << 10 | 512u << 20;
    struct Row {
        const char* name;
        LuminanceDecodeMode mode;
        std::vector<std::uint8_t> data;
        std::size_t pitch;
        bool valid;
        float top;
        float bottom;
    };
    const float hlgHalfNits = std::pow(HlgInverseOetf(512.0f / 1023.0f), 1.2f) * 4.9261084f;
    const Row rows[] = {
        {"sRGB white over black", LuminanceDecodeMode::Srgb8, Block(4, 16, white, black), 16, true, 1.0f, 0.0f},
        {"FP16 reference white", LuminanceDecodeMode::LinearFp16, Block(8, 40, scRgbReference, negative), 40, true,
         0.99984f, 0.0f},
        {"PQ full scale clamps", LuminanceDecodeMode::Pq10, Block(4, 20, &pqFull, &pqFull), 20, true, 1.0f, 1.0f},
        {"HLG half signal", LuminanceDecodeMode::Hlg10, Block(4, 16, &hlgHalf, &hlgHalf), 16, true, hlgHalfNits,
         hlgHalfNits},
        {"pitch below four pixels", LuminanceDecodeMode::Srgb8, Block(4, 16, white, white), 15, false, 0, 0},
        {"no decode mode", LuminanceDecodeMode::None, Block(4, 16, white, white), 16, false, 0, 0},
    };
    for (const Row& row : rows) {
        const RegionLuminance bands = MeasureRegionLuminance(row.data.data(), row.pitch, row.mode);
        EXPECT_EQ(bands.Valid, row.valid) << row.name;
        if (!row.valid) continue;
        EXPECT_NEAR(bands.Top, row.top, 1e-3f) << row.name;
        EXPECT_NEAR(bands.Bottom, row.bottom, 1e-3f) << row.name;
    }
    EXPECT_FALSE(MeasureRegionLuminance(nullptr, 16, LuminanceDecodeMode::Srgb8).Valid);

    // One bright pixel in a dark band: 80 % of the mean and 20 % of the maximum.
    std::vector<std::uint8_t> spot = Block(4, 16, black, black);
    std::memcpy(&spot[0], white, 4);
    EXPECT_NEAR(MeasureRegionLuminance(spot.data(), 16, LuminanceDecodeMode::Srgb8).Top, 0.8f / 8.0f + 0.2f, 1e-5f);
}

// The bands the sampler must find in a presented back buffer: its sixteen sample points
// decoded in the carrier's mode.
RegionLuminance ExpectedBands(const z9test::VideoTestPlatform::PresentCall& present, LuminanceDecodeMode mode) {
    const std::size_t bytes = mode == LuminanceDecodeMode::LinearFp16 ? 8 : 4;
    std::vector<std::uint8_t> block(16 * bytes);
    const UINT w = present.Width;
    const UINT h = present.Height;
    for (UINT i = 0; i < 4; ++i) {
        const UINT m = i < 2 ? i : i - 2;
        const UINT k = std::min(((2 * m + 1) * h) / 40, h - 1);
        const UINT y = i < 2 ? k : h - 1 - k;
        for (UINT j = 0; j < 4; ++j) {
            const UINT x = std::min(((2 * j + 1) * w) / 8, w - 1);
            std::memcpy(&block[(i * 4 + j) * bytes], &present.Pixels[(static_cast<std::size_t>(y) * w + x) * bytes],
                        bytes);
        }
    }
    return MeasureRegionLuminance(block.data(), 4 * bytes, mode);
}

TEST(LuminanceSampling, MeasuresTheComposedFrameOnEveryCarrier) {
    const std::tuple<OutputCarrier, LuminanceDecodeMode, DXGI_FORMAT> carriers[] = {
        {OutputCarrier::Sdr, LuminanceDecodeMode::Srgb8, DXGI_FORMAT_R8G8B8A8_UNORM},
        {OutputCarrier::ScRgb, LuminanceDecodeMode::LinearFp16, DXGI_FORMAT_R16G16B16A16_FLOAT},
        {OutputCarrier::Pq, LuminanceDecodeMode::Pq10, DXGI_FORMAT_R10G10B10A2_TYPELESS},
    };
    for (const auto& [carrier, mode, stagingFormat] : carriers) {
        SCOPED_TRACE(static_cast<int>(carrier));
        // Letterboxed 4:1 video: the bars at the top and bottom are black, the bands read
        // the video between them only when it reaches them.
        z9test::PlayingOutput session(160, 120, carrier);
        ASSERT_TRUE(session.Open("width=64\nheight=64\nfps=50\nduration=60000"));
        ASSERT_EQ(session.Output.Status().Carrier, carrier);
        session.Output.SetLuminanceSampling(true);
        EXPECT_EQ(session.Output.Status().Luminance.State, LuminanceState::AwaitingOutput);
        ASSERT_TRUE(session.NextFrame());  // copies issued
        EXPECT_EQ(session.Output.Status().Luminance.State, LuminanceState::MapPending);
        const auto copied = session.Display.PresentsSoFar().back();
        ASSERT_TRUE(session.NextFrame());  // read back, no new copy within 150 ms

        const VideoOutputStatus::LuminanceStatus got = session.Output.Status().Luminance;
        const RegionLuminance want = ExpectedBands(copied, mode);
        ASSERT_TRUE(want.Valid);
        EXPECT_EQ(got.State, LuminanceState::Ready);
        EXPECT_EQ(got.DecodeMode, mode);
        EXPECT_EQ(got.StagingFormat, stagingFormat);
        EXPECT_EQ(got.Samples, 1u);
        EXPECT_TRUE(got.Measured);
        EXPECT_NEAR(got.Top, want.Top, 1e-4f);
        EXPECT_NEAR(got.Bottom, want.Bottom, 1e-4f);
        EXPECT_GT(got.Top, 0.0f);  // the stand-in's frames are never black
        EXPECT_EQ(got.PqOutput, carrier == OutputCarrier::Pq);
    }
}

TEST(LuminanceSampling, BusyAndFailedReadBacksAndSwitchingOff) {
    z9test::PlayingOutput session;
    ASSERT_TRUE(session.Open("width=64\nheight=32\nfps=50\nduration=60000"));
    D3D11VideoOutput& output = session.Output;
    HRESULT mapAnswer = S_OK;
    session.Display.MapAnswer = [&] { return mapAnswer; };
    output.SetLuminanceSampling(true);
    ASSERT_TRUE(session.NextFrame());

    mapAnswer = DXGI_ERROR_WAS_STILL_DRAWING;  // the copy stays pending
    ASSERT_TRUE(session.NextFrame());
    VideoOutputStatus::LuminanceStatus got = output.Status().Luminance;
    EXPECT_EQ(got.State, LuminanceState::MapPending);
    EXPECT_EQ(got.BusyCount, 1u);
    EXPECT_EQ(got.LastResult, DXGI_ERROR_WAS_STILL_DRAWING);

    mapAnswer = E_FAIL;  // fails: a pause of 1000 ms
    ASSERT_TRUE(session.NextFrame());
    got = output.Status().Luminance;
    EXPECT_EQ(got.State, LuminanceState::MapFailed);
    EXPECT_EQ(got.Failures, 1u);
    EXPECT_EQ(got.LastResult, E_FAIL);
    mapAnswer = S_OK;
    session.Clock.Advance(999);
    ASSERT_TRUE(session.NextFrame());
    EXPECT_EQ(output.Status().Luminance.State, LuminanceState::MapFailed);  // still paused
    session.Clock.Advance(1);
    ASSERT_TRUE(session.NextFrame());
    EXPECT_EQ(output.Status().Luminance.State, LuminanceState::MapPending);
    ASSERT_TRUE(session.NextFrame());
    got = output.Status().Luminance;
    EXPECT_EQ(got.State, LuminanceState::Ready);
    EXPECT_EQ(got.Samples, 1u);

    // The next copies wait 150 ms; then they are issued and read.
    session.Clock.Advance(149);
    ASSERT_TRUE(session.NextFrame());
    EXPECT_EQ(output.Status().Luminance.State, LuminanceState::Ready);
    session.Clock.Advance(1);
    ASSERT_TRUE(session.NextFrame());
    EXPECT_EQ(output.Status().Luminance.State, LuminanceState::MapPending);

    // Off while a copy is pending: the readings go at once, the copy with the next frame.
    output.SetLuminanceSampling(false);
    got = output.Status().Luminance;
    EXPECT_EQ(got.State, LuminanceState::Disabled);
    EXPECT_FALSE(got.Measured);
    EXPECT_EQ(got.Top, -1.0f);
    EXPECT_EQ(got.DecodeMode, LuminanceDecodeMode::None);
    ASSERT_TRUE(session.NextFrame());
    got = output.Status().Luminance;
    EXPECT_EQ(got.State, LuminanceState::Disabled);
    EXPECT_EQ(got.Samples, 1u);  // the counters stay
    EXPECT_EQ(got.BusyCount, 1u);
}

}  // namespace
