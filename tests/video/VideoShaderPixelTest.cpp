// The colour maths of the pixel programs, read back by pixels: each program renders
// a row of input texels offscreen on the session's real device into an FP16 target,
// which is copied to a staging texture and compared with the formulas computed here.
#include "VideoTestPlatform.h"

#include "video/D3D11VideoOutput.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

using Rgba = std::array<float, 4>;

// --- The formulas, in double precision -------------------------------------------

double SrgbToLinear(double v) { return v < 0.04045 ? v / 12.92 : std::pow(std::max((v + 0.055) / 1.055, 0.0), 2.4); }
double LinearToSrgb(double s) { return s < 0.0031308 ? 12.92 * s : 1.055 * std::pow(s, 1 / 2.4) - 0.055; }
const double kM1 = 2610.0 / 16384, kM2 = 2523.0 / 32, kC1 = 3424.0 / 4096, kC2 = 2413.0 / 128, kC3 = 2392.0 / 128;
double PqDecode(double e) {
    const double p = std::pow(std::clamp(e, 0.0, 1.0), 1 / kM2);
    return std::pow(std::max(p - kC1, 0.0) / std::max(kC2 - kC3 * p, 0.00001), 1 / kM1) * 125;
}
double PqEncode(double c) {
    const double l = std::pow(std::clamp(c * 0.008, 0.0, 1.0), kM1);
    return std::pow((kC1 + kC2 * l) / (1 + kC3 * l), kM2);
}
double HlgSceneGrey(double e) {  // grey input: R = G = B, so Y is the scene value itself
    e = std::clamp(e, 0.0, 1.0);
    const double scene = e <= 0.5 ? e * e / 3 : (std::exp((e - 0.55991073) / 0.17883277) + 0.28466892) / 12;
    return scene * std::pow(std::max(scene, 0.000001), 0.2) * 12.5;
}
double Backdrop(double c) {
    const double x = std::max(c, 0.0);
    return LinearToSrgb(std::clamp(x / (1 + x / 3), 0.0, 1.0));
}
Rgba Mul(const double m[3][3], const Rgba& c) {
    Rgba out = c;
    for (int row = 0; row < 3; ++row) {
        out[row] = static_cast<float>(m[row][0] * c[0] + m[row][1] * c[1] + m[row][2] * c[2]);
    }
    return out;
}
const double k709To2020[3][3] = {{0.627404, 0.329283, 0.043313}, {0.069097, 0.919540, 0.011362},
                                 {0.016391, 0.088013, 0.895595}};
const double k2020To709[3][3] = {{1.660491, -0.587641, -0.072850}, {-0.124550, 1.132899, -0.008349},
                                 {-0.018151, -0.100579, 1.118730}};
Rgba PerChannel(const Rgba& c, double (*f)(double), float alpha) {
    return {static_cast<float>(f(c[0])), static_cast<float>(f(c[1])), static_cast<float>(f(c[2])), alpha};
}

// --- Rendering one row ------------------------------------------------------------

float HalfToFloat(std::uint16_t half) {
    const int exponent = (half >> 10) & 0x1F;
    const int mantissa = half & 0x3FF;
    const float sign = (half & 0x8000) ? -1.0f : 1.0f;
    if (exponent == 0) return sign * std::ldexp(static_cast<float>(mantissa), -24);
    if (exponent == 31) return sign * INFINITY;
    return sign * std::ldexp(static_cast<float>(mantissa | 0x400), exponent - 25);
}

// Coverage of a rounded rectangle for the pixels of the top row of a 16-pixel target.
std::vector<float> Coverages(const Rgba& region, float radius) {
    std::vector<float> coverage;
    for (int x = 0; x < 16; ++x) {
        const double px = x + 0.5, py = 0.5;
        const double hx = (region[2] - region[0]) / 2.0, hy = (region[3] - region[1]) / 2.0;
        const double qx = std::fabs(px - (region[0] + region[2]) / 2.0) - (hx - radius);
        const double qy = std::fabs(py - (region[1] + region[3]) / 2.0) - (hy - radius);
        const double distance = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) -
                                radius;
        coverage.push_back(static_cast<float>(std::clamp(0.5 - distance, 0.0, 1.0)));
    }
    return coverage;
}

class ShaderPixels : public ::testing::Test {
protected:
    void SetUp() override {
        std::wstring error;
        ASSERT_TRUE(output.Initialize(window.Surface(), error)) << error;
    }

    // Renders the program over a row of texels; each output pixel samples its own texel.
    std::vector<Rgba> Render(ID3D11PixelShader* shader, const std::vector<Rgba>& texels, const Rgba& display,
                             const std::array<Rgba, 3>* glass = nullptr) {
        ID3D11Device* device = output.hostDevice.Get();
        ID3D11DeviceContext* context = output.hostContext.Get();
        const UINT width = static_cast<UINT>(texels.size());
        D3D11_TEXTURE2D_DESC desc = {};
        desc.Width = width;
        desc.Height = 1;
        desc.MipLevels = 1;
        desc.ArraySize = 1;
        desc.Format = DXGI_FORMAT_R32G32B32A32_FLOAT;
        desc.SampleDesc.Count = 1;
        desc.Usage = D3D11_USAGE_DEFAULT;
        desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
        const D3D11_SUBRESOURCE_DATA data = {texels.data(), width * 16, 0};
        ComPtr<ID3D11Texture2D> input;
        ComPtr<ID3D11ShaderResourceView> inputView;
        EXPECT_HRESULT_SUCCEEDED(device->CreateTexture2D(&desc, &data, &input));
        EXPECT_HRESULT_SUCCEEDED(device->CreateShaderResourceView(input.Get(), nullptr, &inputView));

        desc.Format = DXGI_FORMAT_R16G16B16A16_FLOAT;
        desc.BindFlags = D3D11_BIND_RENDER_TARGET;
        ComPtr<ID3D11Texture2D> target;
        ComPtr<ID3D11RenderTargetView> targetView;
        EXPECT_HRESULT_SUCCEEDED(device->CreateTexture2D(&desc, nullptr, &target));
        EXPECT_HRESULT_SUCCEEDED(device->CreateRenderTargetView(target.Get(), nullptr, &targetView));
        desc.BindFlags = 0;
        desc.Usage = D3D11_USAGE_STAGING;
        desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        ComPtr<ID3D11Texture2D> staging;
        EXPECT_HRESULT_SUCCEEDED(device->CreateTexture2D(&desc, nullptr, &staging));

        const Rgba crop[2] = {{1, 1, 0, 0}, display};
        context->UpdateSubresource(output.cropConstants.Get(), 0, nullptr, crop, 0, 0);
        ID3D11Buffer* buffers[2] = {output.cropConstants.Get(), output.glassConstants.Get()};
        if (glass != nullptr) context->UpdateSubresource(output.glassConstants.Get(), 0, nullptr, glass->data(), 0, 0);
        context->ClearState();
        ID3D11RenderTargetView* targets[1] = {targetView.Get()};
        context->OMSetRenderTargets(1, targets, nullptr);
        const D3D11_VIEWPORT viewport = {0, 0, static_cast<float>(width), 1, 0, 1};
        context->RSSetViewports(1, &viewport);
        context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        context->VSSetShader(output.videoVertexShader.Get(), nullptr, 0);
        context->VSSetConstantBuffers(0, 1, buffers);
        context->PSSetShader(shader, nullptr, 0);
        context->PSSetConstantBuffers(0, 2, buffers);
        ID3D11ShaderResourceView* views[1] = {inputView.Get()};
        context->PSSetShaderResources(0, 1, views);
        ID3D11SamplerState* samplers[1] = {output.linearClampSampler.Get()};
        context->PSSetSamplers(0, 1, samplers);
        context->Draw(3, 0);
        context->CopyResource(staging.Get(), target.Get());

        std::vector<Rgba> pixels(width);
        D3D11_MAPPED_SUBRESOURCE mapped = {};
        EXPECT_HRESULT_SUCCEEDED(context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped));
        if (mapped.pData == nullptr) return pixels;
        const auto* halves = static_cast<const std::uint16_t*>(mapped.pData);
        for (UINT x = 0; x < width; ++x) {
            for (int channel = 0; channel < 4; ++channel) pixels[x][channel] = HalfToFloat(halves[x * 4 + channel]);
        }
        context->Unmap(staging.Get(), 0);
        context->ClearState();
        return pixels;
    }

    // One table per program: input texel, constants, expected output.
    struct Row {
        Rgba input;
        Rgba display;
        Rgba expected;
    };
    void ExpectTable(ID3D11PixelShader* shader, const std::vector<Row>& rows) {
        ASSERT_NE(shader, nullptr);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const std::vector<Rgba> got = Render(shader, {rows[i].input}, rows[i].display);
            for (int channel = 0; channel < 4; ++channel) {
                const double expected = rows[i].expected[channel];
                // FP16 keeps 11 significant bits; the GPU's pow and exp add a little.
                const double tolerance = 2e-3 * std::fabs(expected) + 1e-3;
                EXPECT_NEAR(got[0][channel], expected, tolerance) << "row " << i << " channel " << channel;
            }
        }
    }

    z9test::VideoTestPlatform platform;
    z9test::SurfaceWindow window;
    D3D11VideoOutput output{platform};
};

const Rgba kSdrScene = {2.5f, 0, 0, 0};     // SDR white at 200 nits, BT.709 scene
const Rgba kBt2020Scene = {1, 1, 0, 0};     // BT.2020 scene
const Rgba kPlain = {1, 0, 0, 0};

TEST_F(ShaderPixels, FrameProgramsBringTheFrameIntoTheScene) {
    const Rgba colour = {0.2f, 0.5f, 0.8f, 0.75f};
    const Rgba linearColour = {0.3f, 0.6f, 0.1f, 1};
    ExpectTable(output.videoPixelShader.Get(), {
                                                   {colour, kPlain, colour},
                                                   {linearColour, {1, 1, 1, 0}, Mul(k709To2020, linearColour)},
                                               });
    auto sdr = [](const Rgba& c, double scale) {
        Rgba out = PerChannel(c, SrgbToLinear, c[3]);
        for (int i = 0; i < 3; ++i) out[i] = static_cast<float>(out[i] * scale);
        return out;
    };
    ExpectTable(output.sdrToScRgbShader.Get(),
                {
                    {{0, 0.04f, 0.04045f, 0.5f}, kSdrScene, sdr({0, 0.04f, 0.04045f, 0.5f}, 2.5)},
                    {{1, 0.5f, 0.2f, 1}, kSdrScene, sdr({1, 0.5f, 0.2f, 1}, 2.5)},
                    {{1, 0.5f, 0.2f, 1}, {1, 1, 0, 0}, Mul(k709To2020, sdr({1, 0.5f, 0.2f, 1}, 1))},
                });
    const Rgba pqCodes = {1, 0.5f, 0, 0.25f};
    const Rgba pqLight = PerChannel(pqCodes, PqDecode, 0.25f);
    ExpectTable(output.pqToScRgbShader.Get(), {
                                                  {pqCodes, kBt2020Scene, pqLight},
                                                  {{1, 1, 1, 1}, kBt2020Scene, {125, 125, 125, 1}},
                                                  {pqCodes, kPlain, Mul(k2020To709, pqLight)},
                                              });
    auto hlgGrey = [](float e) {
        const float light = static_cast<float>(HlgSceneGrey(e));
        return Rgba{light, light, light, 1};
    };
    ExpectTable(output.hlgToScRgbShader.Get(), {
                                                   {{0, 0, 0, 1}, kBt2020Scene, hlgGrey(0)},
                                                   {{0.5f, 0.5f, 0.5f, 1}, kBt2020Scene, hlgGrey(0.5f)},
                                                   {{0.75f, 0.75f, 0.75f, 1}, kBt2020Scene, hlgGrey(0.75f)},
                                                   {{1, 1, 1, 1}, kBt2020Scene, hlgGrey(1)},
                                                   {{1, 1, 1, 1}, kPlain, Mul(k2020To709, hlgGrey(1))},
                                               });
}

TEST_F(ShaderPixels, PqEncoderMeetsTheCurveAtItsEnds) {
    // Only an HDR10 session has the encoder: a display and swap chain that take PQ.
    platform.hdrDisplay = true;
    platform.presentableSpaces = std::set<DXGI_COLOR_SPACE_TYPE>{DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020};
    std::wstring error;
    ASSERT_TRUE(output.Initialize(window.Surface(), error)) << error;
    ASSERT_TRUE(output.pqOutput.load());
    auto pq = [](double light) { return static_cast<float>(PqEncode(light)); };
    ExpectTable(output.sceneToPqShader.Get(), {
                                                  {{125, 125, 125, 0.5f}, kPlain, {1, 1, 1, 1}},
                                                  {{0, 0, 0, 0}, kPlain, {pq(0), pq(0), pq(0), 1}},
                                                  {{1, 2.5f, 200, 0}, kPlain, {pq(1), pq(2.5), 1, 1}},
                                                  {{-1, 0.5f, 12.5f, 0}, kPlain, {pq(0), pq(0.5), pq(12.5), 1}},
                                              });
    EXPECT_LT(pq(0), 1e-6f);
}

TEST_F(ShaderPixels, CaptionsAreUnpremultiplied) {
    ExpectTable(output.captionToSdrShader.Get(), {
                                                     {{0, 0, 0, 0}, kPlain, {0, 0, 0, 0}},
                                                     {{0.25f, 0.25f, 0.25f, 0.5f}, kPlain, {0.5f, 0.5f, 0.5f, 0.5f}},
                                                     {{0.4f, 0.2f, 0, 1.5f}, kPlain, {0.4f, 0.2f, 0, 1}},
                                                     {{0.3f, 0, 0, 0.2f}, kPlain, {1, 0, 0, 0.2f}},
                                                 });
    const float half = static_cast<float>(SrgbToLinear(0.5));
    ExpectTable(output.captionToScRgbShader.Get(),
                {
                    {{0.25f, 0.25f, 0.25f, 0.5f}, kSdrScene, {2.5f * half, 2.5f * half, 2.5f * half, 0.5f}},
                    {{0.25f, 0, 0, 0.5f}, {1, 1, 0, 0}, Mul(k709To2020, {half, 0, 0, 0.5f})},
                    {{0, 0, 0, 0}, kSdrScene, {0, 0, 0, 0}},
                });
}

TEST_F(ShaderPixels, BackdropIsASmallSdrPicture) {
    auto grey = [](double v) {
        const float c = static_cast<float>(v);
        return Rgba{c, c, c, 1};
    };
    ExpectTable(output.linearToBackdropShader.Get(), {
                                                         {{0, 0, 0, 0}, kPlain, grey(0)},
                                                         {{0.001f, 0.001f, 0.001f, 0}, kPlain, grey(Backdrop(0.001))},
                                                         {{1, 1, 1, 0}, kPlain, grey(Backdrop(1))},
                                                         {{1000, 1000, 1000, 0}, kPlain, grey(1)},
                                                         {{-1, -1, -1, 0}, kPlain, grey(0)},
                                                     });
    // Grey stays grey through BT.2020 to BT.709 (each row of the matrix sums to 1).
    ExpectTable(output.pqToBackdropShader.Get(), {
                                                     {{0.5f, 0.5f, 0.5f, 0}, kPlain, grey(Backdrop(PqDecode(0.5)))},
                                                     {{1, 1, 1, 0}, kPlain, grey(1)},
                                                 });
    ExpectTable(output.hlgToBackdropShader.Get(), {
                                                      {{0.5f, 0.5f, 0.5f, 0}, kPlain, grey(Backdrop(HlgSceneGrey(0.5)))},
                                                      {{0, 0, 0, 0}, kPlain, grey(0)},
                                                  });
}

TEST_F(ShaderPixels, GlassBlursElevenTapsAndCoversARoundedRegion) {
    // An impulse in the middle of eleven texels spreads by the tap weights.
    std::vector<Rgba> impulse(11, Rgba{0, 0, 0, 0});
    impulse[5] = {1, 1, 1, 1};
    const float weights[6] = {1, 0.5f, 0.25f, 0.125f, 0.0625f, 0.03125f};
    const std::array<Rgba, 3> blur = {Rgba{1.0f / 11, 0, 0, 0},
                                      Rgba{weights[1], weights[2], weights[3], weights[4]},
                                      Rgba{weights[5], 0.5f, 0, 0}};
    ASSERT_NE(output.glassHorizontalShader, nullptr);
    const std::vector<Rgba> blurred = Render(output.glassHorizontalShader.Get(), impulse, kPlain, &blur);
    for (int x = 0; x < 11; ++x) {
        EXPECT_NEAR(blurred[x][0], weights[std::abs(x - 5)] * 0.5f, 1e-3) << "x " << x;
        EXPECT_NEAR(blurred[x][3], weights[std::abs(x - 5)] * 0.5f, 1e-3) << "x " << x;
    }

    // Coverage along a row of 16 pixels: inside 1, outside 0, on the edge 0.5.
    const std::vector<Rgba> grey(16, Rgba{0.5f, 0.5f, 0.5f, 1});
    struct Case {
        const char* name;
        Rgba region;  // left, top, right, bottom in pixels
        float radius;
        std::vector<float> coverage;  // per pixel, -1 = not checked
    };
    const Case cases[] = {
        {"edges through pixel centres", {4.5f, -100, 11.5f, 100}, 0.0f,
         {0, 0, 0, 0, 0.5f, 1, 1, 1, 1, 1, 1, 0.5f, 0, 0, 0, 0}},
        // A radius beyond the half side is the half side: a circle of radius 4 around
        // (4, 4), whose top row is covered only near the middle.
        {"radius clamped to the half side", {0, 0, 8, 8}, 100.0f, Coverages({0, 0, 8, 8}, 4)},
        {"radius below half a pixel", {2, -4, 10, 4}, 0.1f, Coverages({2, -4, 10, 4}, 0.5f)},
    };
    ASSERT_NE(output.glassCompositeShader, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::array<Rgba, 3> composite = {Rgba{0, 0, 0, 0}, c.region, Rgba{16, 1, c.radius, 0}};
        const std::vector<Rgba> got = Render(output.glassCompositeShader.Get(), grey, kPlain, &composite);
        for (int x = 0; x < 16; ++x) {
            if (c.coverage[x] < 0) continue;
            EXPECT_NEAR(got[x][3], c.coverage[x], 2e-3) << "x " << x;
            EXPECT_NEAR(got[x][0], 0.5f, 1e-3) << "x " << x;  // no dither asked for
        }
    }
}

}  // namespace
