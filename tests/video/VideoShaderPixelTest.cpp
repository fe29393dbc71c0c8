// The colour maths of the pixel programs and the vertex program's placement, read
// back by pixels: the output's program parts are built on a session's real device, each
// program renders input texels offscreen into an FP16 target, which is copied to a
// staging texture and compared with the formulas computed here.
#include "VideoTestPlatform.h"

#include "video/BackdropCapture.h"
#include "video/CaptionPlane.h"
#include "video/FramePrograms.h"
#include "video/GlassPasses.h"
#include "video/VideoOutputDevices.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

using Rgba = std::array<float, 4>;

// --- The formulas, in double precision -------------------------------------------

double SrgbToLinear(double v) { return v < 0.04045 ? v / 12.92 : std::pow(std::max((v + 0.055) / 1.055, 0.0), 2.4); }
// Below the threshold the curve is a straight line, which also takes negative input, so pow is not
// given a negative base. 0.5 encodes to about 0.735.
double LinearToSrgb(double s) { return s < 0.0031308 ? 12.92 * s : 1.055 * std::pow(s, 1 / 2.4) - 0.055; }
// The constants of the PQ curve (SMPTE ST 2084). kC1 + kC2 equals 1 + kC3, which makes full light
// encode to exactly 1.
const double kM1 = 2610.0 / 16384, kM2 = 2523.0 / 32, kC1 = 3424.0 / 4096, kC2 = 2413.0 / 128, kC3 = 2392.0 / 128;
// PQ code to scene light, where 1.0 is 80 nits: the curve's peak of 10000 nits becomes 10000 / 80
// = 125. Code 0 gives 0 because the numerator is held at 0, and code 0.5 gives about 1.15.
double PqDecode(double e) {
    const double p = std::pow(std::clamp(e, 0.0, 1.0), 1 / kM2);
    return std::pow(std::max(p - kC1, 0.0) / std::max(kC2 - kC3 * p, 0.00001), 1 / kM1) * 125;
}
// The inverse of PqDecode; 0.008 is 1 / 125. Light above 125 clamps to code 1 and negative light
// to black, so 200 and 125 encode alike.
double PqEncode(double c) {
    const double l = std::pow(std::clamp(c * 0.008, 0.0, 1.0), kM1);
    return std::pow((kC1 + kC2 * l) / (1 + kC3 * l), kM2);
}
// HLG needs all three channels at once: the signal becomes scene light per channel, then one gain
// taken from the luminance makes it display light. White decodes to scene light 1 and comes out as
// 12.5, which is 1000 nits; a grey of 0.5 comes out at about 0.63.
Rgba HlgDecode(const Rgba& signal) {
    double scene[3];
    for (int i = 0; i < 3; ++i) {
        const double e = std::clamp(static_cast<double>(signal[i]), 0.0, 1.0);
        // The square and the exponential piece meet at 0.5, where both give 1/12, so it does not
        // matter which one takes the boundary.
        scene[i] = e <= 0.5 ? e * e / 3 : (std::exp((e - 0.55991073) / 0.17883277) + 0.28466892) / 12;
    }
    // These are the BT.2020 luminance weights, so a conversion to BT.709 has to come after this
    // function, not before it.
    const double luminance = std::max(0.2627 * scene[0] + 0.6780 * scene[1] + 0.0593 * scene[2], 0.0);
    // Luminance to the power 0.2 times the light itself gives HLG's system gamma of 1.2. Sharing
    // one gain keeps the ratio of the channels. The floor changes the gain near black only; scene
    // light 0 still gives 0.
    const double gain = std::pow(std::max(luminance, 0.000001), 0.2) * 12.5;
    return {static_cast<float>(scene[0] * gain), static_cast<float>(scene[1] * gain),
            static_cast<float>(scene[2] * gain), signal[3]};
}
// Compresses highlights before the sRGB encoding: 1 becomes 0.75 and then about 0.88, and light
// from 1.5 upwards is white. Negative light, which a change of primaries can produce, counts as 0.
double Backdrop(double c) {
    const double x = std::max(c, 0.0);
    return LinearToSrgb(std::clamp(x / (1 + x / 3), 0.0, 1.0));
}
// Matrix times column vector. Starting from a copy carries the alpha through, and the sums read c,
// not out, so a channel already written does not leak into the next.
Rgba Mul(const double m[3][3], const Rgba& c) {
    Rgba out = c;
    for (int row = 0; row < 3; ++row) {
        out[row] = static_cast<float>(m[row][0] * c[0] + m[row][1] * c[1] + m[row][2] * c[2]);
    }
    return out;
}
// The rows sum to 1 up to rounding, so white and greys keep their value.
const double k709To2020[3][3] = {
    {0.627404, 0.329283, 0.043313}, {0.069097, 0.919540, 0.011362}, {0.016391, 0.088013, 0.895595}};
// The inverse of the matrix above. Saturated BT.2020 colours fall outside BT.709 and turn
// negative: pure red becomes about (1.66, -0.12, -0.02).
const double k2020To709[3][3] = {
    {1.660491, -0.587641, -0.072850}, {-0.124550, 1.132899, -0.008349}, {-0.018151, -0.100579, 1.118730}};
// Alpha is passed separately because the transfer curves apply to colour alone.
Rgba PerChannel(const Rgba& c, double (*f)(double), float alpha) {
    return {static_cast<float>(f(c[0])), static_cast<float>(f(c[1])), static_cast<float>(f(c[2])), alpha};
}

// --- Rendering one row ------------------------------------------------------------

float HalfToFloat(std::uint16_t half) {
    // A half has 1 sign bit, 5 exponent bits with a bias of 15, and 10 mantissa bits.
    const int exponent = (half >> 10) & 0x1F;
    const int mantissa = half & 0x3FF;
    const float sign = (half & 0x8000) ? -1.0f : 1.0f;
    // Exponent 0 has no implicit leading bit; the smallest non-zero value is 2^-24.
    if (exponent == 0) return sign * std::ldexp(static_cast<float>(mantissa), -24);
    // NaN patterns come out as infinity too, which still fails a comparison with a finite expected
    // value.
    if (exponent == 31) return sign * INFINITY;
    // 0x400 is the implicit leading bit, and 25 is the bias of 15 plus the 10 mantissa bits.
    // 0x3C00 has exponent 15 and mantissa 0, so it gives 1024 * 2^-10 = 1.
    return sign * std::ldexp(static_cast<float>(mantissa | 0x400), exponent - 25);
}

// Coverage of a rounded rectangle for the pixels of the top row of a 16-pixel target.
std::vector<float> Coverages(const Rgba& region, float radius) {
    std::vector<float> coverage;
    for (int x = 0; x < 16; ++x) {
        const double px = x + 0.5, py = 0.5;
        const double hx = (region[2] - region[0]) / 2.0, hy = (region[3] - region[1]) / 2.0;
        // Distance from the centre less the half size shrunk by the radius: a positive value lies
        // beyond the inner rectangle, and when both are positive the pixel belongs to a corner
        // arc.
        const double qx = std::fabs(px - (region[0] + region[2]) / 2.0) - (hx - radius);
        const double qy = std::fabs(py - (region[1] + region[3]) / 2.0) - (hy - radius);
        const double distance =
            std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - radius;
        // The edge is a ramp one pixel wide around distance 0. For the circle of radius 4 in {0,
        // 0, 8, 8}, the pixel at x = 3 lies 0.46 inside the edge and gets 0.96; the one at x = 1
        // lies 0.30 outside and gets 0.20.
        coverage.push_back(static_cast<float>(std::clamp(0.5 - distance, 0.0, 1.0)));
    }
    return coverage;
}

class ShaderPixels : public ::testing::Test {
protected:
    void SetUp() override {
        std::wstring error;
        ASSERT_TRUE(devices.Create(
            window.Surface(), GpuPreference::Automatic, [] { return false; }, error))
            << error;
        const ShaderCompiler compiler;
        const ProgramBuild build{compiler, devices.HostDevice.Get(), VideoShaderSources::Product()};
        ASSERT_TRUE(frames.Create(build, error)) << error;
        ComPtr<ID3DBlob> messages;
        bool compiled = false;
        ASSERT_HRESULT_SUCCEEDED(frames.CreatePqEncoder(build, messages, compiled));
        // This call and the three CreatePrograms calls report nothing here, so the tests check the
        // shader pointers themselves before drawing.
        frames.CreateHlgProgram(build);
        ASSERT_TRUE(frames.CreateSampler(build.Device, error)) << error;
        backdrop.CreatePrograms(build);
        captions.CreatePrograms(build);
        glassPasses.CreatePrograms(build);
    }

    struct Image {
        UINT width;
        UINT height;
        std::vector<Rgba> texels;  // row by row
    };

    // Renders the program over a row of texels; each output pixel samples its own texel.
    std::vector<Rgba> Render(ID3D11PixelShader* shader, const std::vector<Rgba>& texels, const Rgba& display,
                             const std::array<Rgba, 3>* glass = nullptr) {
        const UINT width = static_cast<UINT>(texels.size());
        // The target has the size of the input, so pixel centres fall on texel centres and the
        // linear sampler returns a texel without mixing in its neighbours.
        return RenderImage(shader, {width, 1, texels}, width, 1, display, glass);
    }

    // Renders the program into a target of the given size over an input image; the
    // vertex program places the input by uvTransform. Pixels come back row by row.
    std::vector<Rgba> RenderImage(ID3D11PixelShader* shader, const Image& image, UINT width, UINT height,
                                  const Rgba& display, const std::array<Rgba, 3>* glass = nullptr,
                                  const Rgba& uvTransform = {1, 1, 0, 0}) {
        ID3D11Device* device = devices.HostDevice.Get();
        ID3D11DeviceContext* context = devices.HostContext.Get();
        D3D11_TEXTURE2D_DESC desc = {};
        desc.Width = image.width;
        desc.Height = image.height;
        desc.MipLevels = 1;
        desc.ArraySize = 1;
        desc.Format = DXGI_FORMAT_R32G32B32A32_FLOAT;
        desc.SampleDesc.Count = 1;
        desc.Usage = D3D11_USAGE_DEFAULT;
        desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
        // A texel is four 32-bit floats, 16 bytes, so 11 texels make a row pitch of 176.
        const D3D11_SUBRESOURCE_DATA data = {image.texels.data(), image.width * 16, 0};
        ComPtr<ID3D11Texture2D> input;
        ComPtr<ID3D11ShaderResourceView> inputView;
        EXPECT_HRESULT_SUCCEEDED(device->CreateTexture2D(&desc, &data, &input));
        EXPECT_HRESULT_SUCCEEDED(device->CreateShaderResourceView(input.Get(), nullptr, &inputView));

        // The description is reused: the mip, array and sample counts stay the same for all three
        // textures.
        desc.Width = width;
        desc.Height = height;
        desc.Format = DXGI_FORMAT_R16G16B16A16_FLOAT;
        desc.BindFlags = D3D11_BIND_RENDER_TARGET;
        ComPtr<ID3D11Texture2D> target;
        ComPtr<ID3D11RenderTargetView> targetView;
        EXPECT_HRESULT_SUCCEEDED(device->CreateTexture2D(&desc, nullptr, &target));
        EXPECT_HRESULT_SUCCEEDED(device->CreateRenderTargetView(target.Get(), nullptr, &targetView));
        // A staging texture may not have bind flags. Size and format stay those of the target, as
        // CopyResource requires.
        desc.BindFlags = 0;
        desc.Usage = D3D11_USAGE_STAGING;
        desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        ComPtr<ID3D11Texture2D> staging;
        EXPECT_HRESULT_SUCCEEDED(device->CreateTexture2D(&desc, nullptr, &staging));

        // The placement comes first and the display constants second; this order is the layout of
        // the constant buffer.
        const Rgba crop[2] = {uvTransform, display};
        context->UpdateSubresource(frames.CropConstants.Get(), 0, nullptr, crop, 0, 0);
        ID3D11Buffer* buffers[2] = {frames.CropConstants.Get(), glassPasses.Constants.Get()};
        // Without glass constants the buffer keeps what an earlier draw left in it, so a test of a
        // glass program has to pass its own.
        if (glass != nullptr) context->UpdateSubresource(glassPasses.Constants.Get(), 0, nullptr, glass->data(), 0, 0);
        // Back to the default state, in which blending is off and no scissor applies, so the
        // target receives the program's colour and alpha unchanged.
        context->ClearState();
        ID3D11RenderTargetView* targets[1] = {targetView.Get()};
        context->OMSetRenderTargets(1, targets, nullptr);
        const D3D11_VIEWPORT viewport = {0, 0, static_cast<float>(width), static_cast<float>(height), 0, 1};
        context->RSSetViewports(1, &viewport);
        context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        context->VSSetShader(frames.VideoVertexShader.Get(), nullptr, 0);
        context->VSSetConstantBuffers(0, 1, buffers);
        context->PSSetShader(shader, nullptr, 0);
        context->PSSetConstantBuffers(0, 2, buffers);
        ID3D11ShaderResourceView* views[1] = {inputView.Get()};
        context->PSSetShaderResources(0, 1, views);
        ID3D11SamplerState* samplers[1] = {frames.LinearClampSampler.Get()};
        context->PSSetSamplers(0, 1, samplers);
        // No vertex buffer or input layout is bound: the vertex program has to derive the three
        // corners from the vertex number alone.
        context->Draw(3, 0);
        context->CopyResource(staging.Get(), target.Get());

        std::vector<Rgba> pixels(width * height);
        D3D11_MAPPED_SUBRESOURCE mapped = {};
        EXPECT_HRESULT_SUCCEEDED(context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped));
        // The EXPECT above records the failure but does not stop, so black pixels are returned
        // instead of reading through a null pointer.
        if (mapped.pData == nullptr) return pixels;
        for (UINT y = 0; y < height; ++y) {
            // The driver may pad rows, so the step is RowPitch and not width * 8.
            const auto* halves = reinterpret_cast<const std::uint16_t*>(static_cast<const std::uint8_t*>(mapped.pData) +
                                                                        y * mapped.RowPitch);
            for (UINT x = 0; x < width; ++x) {
                for (int channel = 0; channel < 4; ++channel) {
                    // Four halves make a pixel: channel 1 of the pixel at x = 2 is halves[9].
                    pixels[y * width + x][channel] = HalfToFloat(halves[x * 4 + channel]);
                }
            }
        }
        context->Unmap(staging.Get(), 0);
        // Unbinds the textures, so that the context holds no reference to them when the ComPtrs
        // let go.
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
        // An ASSERT leaves this helper but not the calling test, which goes on with its next
        // table.
        ASSERT_NE(shader, nullptr);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // A draw of its own for one row, since the constants may differ from row to row.
            const std::vector<Rgba> got = Render(shader, {rows[i].input}, rows[i].display);
            for (int channel = 0; channel < 4; ++channel) {
                const double expected = rows[i].expected[channel];
                // FP16 keeps 11 significant bits; the GPU's pow and exp add a little.
                const double tolerance = 2e-3 * std::fabs(expected) + 1e-3;
                // The tolerance has a relative and a fixed part: an expected 125 may be off by
                // 0.251, an expected 0 by 0.001.
                EXPECT_NEAR(got[0][channel], expected, tolerance) << "row " << i << " channel " << channel;
            }
        }
    }

    z9test::VideoTestPlatform platform;
    z9test::SurfaceWindow window;
    // Stands before the program parts, so these release their Direct3D objects before the devices
    // go.
    VideoOutputDevices devices{platform};
    FramePrograms frames;
    CaptionPlane captions;
    GlassPasses glassPasses;
    BackdropCapture backdrop;
};

const Rgba kSdrScene = {2.5f, 0, 0, 0};  // SDR white at 200 nits, BT.709 scene
const Rgba kBt2020Scene = {1, 1, 0, 0};  // BT.2020 scene
// With the second value at 0 the scene is BT.709, so PQ and HLG rows that use this constant expect
// the conversion from BT.2020.
const Rgba kPlain = {1, 0, 0, 0};

TEST_F(ShaderPixels, FrameProgramsBringTheFrameIntoTheScene) {
    const Rgba colour = {0.2f, 0.5f, 0.8f, 0.75f};
    const Rgba linearColour = {0.3f, 0.6f, 0.1f, 1};
    // The first row must pass the texel through unchanged. The second changes the primaries
    // without decoding a curve, because its input is already linear.
    ExpectTable(frames.VideoPixelShader.Get(), {
                                                   {colour, kPlain, colour},
                                                   {linearColour, {1, 1, 1, 0}, Mul(k709To2020, linearColour)},
                                               });
    auto sdr = [](const Rgba& c, double scale) {
        // Decoding comes before scaling, because the white level is a factor on linear light.
        // Alpha is kept out of both: white at scale 2.5 becomes 2.5 with its alpha unchanged.
        Rgba out = PerChannel(c, SrgbToLinear, c[3]);
        for (int i = 0; i < 3; ++i) out[i] = static_cast<float>(out[i] * scale);
        return out;
    };
    // 0.04 and 0.04045 check the straight piece of the curve and its boundary with the power. The
    // last row expects the change of primaries on decoded light, since the matrix is valid for
    // linear values only.
    ExpectTable(frames.SdrToScRgbShader.Get(),
                {
                    {{0, 0.04f, 0.04045f, 0.5f}, kSdrScene, sdr({0, 0.04f, 0.04045f, 0.5f}, 2.5)},
                    {{1, 0.5f, 0.2f, 1}, kSdrScene, sdr({1, 0.5f, 0.2f, 1}, 2.5)},
                    {{1, 0.5f, 0.2f, 1}, {1, 1, 0, 0}, Mul(k709To2020, sdr({1, 0.5f, 0.2f, 1}, 1))},
                });
    const Rgba pqCodes = {1, 0.5f, 0, 0.25f};
    const Rgba pqLight = PerChannel(pqCodes, PqDecode, 0.25f);
    ExpectTable(frames.PqToScRgbShader.Get(), {
                                                  {pqCodes, kBt2020Scene, pqLight},
                                                  {{1, 1, 1, 1}, kBt2020Scene, {125, 125, 125, 1}},
                                                  {pqCodes, kPlain, Mul(k2020To709, pqLight)},
                                              });
    // Coloured signals weigh each channel's light into the luminance that sets the gain.
    const Rgba white = {1, 1, 1, 1}, reddish = {0.9f, 0.5f, 0.2f, 0.5f};
    // The greys take in black, the meeting point of the two curve pieces at 0.5, and the
    // exponential piece at 0.75.
    std::vector<Row> hlgRows;
    for (const Rgba& signal : {Rgba{0, 0, 0, 1}, Rgba{0.5f, 0.5f, 0.5f, 1}, Rgba{0.75f, 0.75f, 0.75f, 1}, white,
                               reddish, Rgba{0.2f, 0.9f, 0.4f, 1}, Rgba{0.3f, 0.3f, 0.95f, 1}}) {
        hlgRows.push_back({signal, kBt2020Scene, HlgDecode(signal)});
    }
    // The same signals in a BT.709 scene: the matrix follows the gain, whose luminance is weighed
    // in BT.2020.
    for (const Rgba& signal : {white, reddish}) hlgRows.push_back({signal, kPlain, Mul(k2020To709, HlgDecode(signal))});
    ExpectTable(frames.HlgToScRgbShader.Get(), hlgRows);
}

TEST_F(ShaderPixels, VertexProgramPlacesTheSourceRectangle) {
    // An 8 x 2 frame whose texels tell their column and row, drawn into 4 x 1 pixels;
    // each transform lands every pixel on one texel's centre.
    std::vector<Rgba> texels;
    // The values are exact in binary and none is 0: column 0 gives 0.125 and column 7 gives 1, so
    // a wrong texel cannot pass as the right one.
    auto texel = [](int column, int row) { return Rgba{(column + 1) / 8.0f, (row + 1) / 2.0f, 0.25f, 1}; };
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 8; ++column) texels.push_back(texel(column, row));
    }
    struct Case {
        const char* name;
        Rgba uvTransform;
        int firstColumn;
        int columnStep;
        int row;
    };
    // A transform is scale x, scale y, offset x, offset y. In the first case pixel 0 has u = 0.125
    // * 0.5 + 0.25 = 0.3125, which is 2.5 of 8 texels, the centre of column 2. In the mirrored
    // case u = 0.125 * -0.5 + 0.5 = 0.4375, the centre of column 3, and the columns then run down.
    const Case cases[] = {
        {"middle of the top row", {0.5f, 0.5f, 0.25f, 0}, 2, 1, 0},
        {"right half of the bottom row", {0.5f, 0.5f, 0.5f, 0.5f}, 4, 1, 1},
        {"left half mirrored", {-0.5f, -0.5f, 0.5f, 0.5f}, 3, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Rgba> got =
            RenderImage(frames.VideoPixelShader.Get(), {8, 2, texels}, 4, 1, kPlain, nullptr, c.uvTransform);
        for (int x = 0; x < 4; ++x) {
            const Rgba expected = texel(c.firstColumn + c.columnStep * x, c.row);
            for (int channel = 0; channel < 4; ++channel) {
                EXPECT_NEAR(got[x][channel], expected[channel], 1e-3) << "x " << x << " channel " << channel;
            }
        }
    }
}

TEST_F(ShaderPixels, PqEncoderMeetsTheCurveAtItsEnds) {
    auto pq = [](double light) { return static_cast<float>(PqEncode(light)); };
    // The input alpha has no effect, the result is always opaque. 200 lies above the peak of 125
    // and must give 1 like the peak itself; -1 must give the same code as black.
    ExpectTable(frames.SceneToPqShader.Get(), {
                                                  {{125, 125, 125, 0.5f}, kPlain, {1, 1, 1, 1}},
                                                  {{0, 0, 0, 0}, kPlain, {pq(0), pq(0), pq(0), 1}},
                                                  {{1, 2.5f, 200, 0}, kPlain, {pq(1), pq(2.5), 1, 1}},
                                                  {{-1, 0.5f, 12.5f, 0}, kPlain, {pq(0), pq(0.5), pq(12.5), 1}},
                                              });
    // The curve does not reach 0 at black: kC1 to the power kM2 leaves about 7e-7, which is why
    // the rows above compare with pq(0).
    EXPECT_LT(pq(0), 1e-6f);
}

TEST_F(ShaderPixels, CaptionsAreUnpremultiplied) {
    // Colour is divided by alpha. Alpha 0 must give 0 instead of a division by zero; 1.5 is
    // limited to 1 before the division, so 0.4 stays 0.4; and 0.3 / 0.2 = 1.5 is limited to 1.
    ExpectTable(captions.ToSdrShader.Get(), {
                                                {{0, 0, 0, 0}, kPlain, {0, 0, 0, 0}},
                                                {{0.25f, 0.25f, 0.25f, 0.5f}, kPlain, {0.5f, 0.5f, 0.5f, 0.5f}},
                                                {{0.4f, 0.2f, 0, 1.5f}, kPlain, {0.4f, 0.2f, 0, 1}},
                                                {{0.3f, 0, 0, 0.2f}, kPlain, {1, 0, 0, 0.2f}},
                                            });
    const float half = static_cast<float>(SrgbToLinear(0.5));
    // The division has to precede the sRGB decoding: 0.25 / 0.5 = 0.5 decodes to about 0.214,
    // times 2.5 gives 0.535. Decoding 0.25 first would give another colour. The result stays
    // unpremultiplied.
    ExpectTable(captions.ToScRgbShader.Get(),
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
    // Input alpha is 0 throughout and the result must be opaque. 0.001 falls on the straight piece
    // of the sRGB curve, and 1000 checks that the compressed highlight is limited to 1.
    ExpectTable(backdrop.LinearToBackdropShader.Get(), {
                                                           {{0, 0, 0, 0}, kPlain, grey(0)},
                                                           {{0.001f, 0.001f, 0.001f, 0}, kPlain, grey(Backdrop(0.001))},
                                                           {{1, 1, 1, 0}, kPlain, grey(Backdrop(1))},
                                                           {{1000, 1000, 1000, 0}, kPlain, grey(1)},
                                                           {{-1, -1, -1, 0}, kPlain, grey(0)},
                                                       });
    // Grey stays grey through BT.2020 to BT.709 (each row of the matrix sums to 1).
    ExpectTable(backdrop.PqToBackdropShader.Get(), {
                                                       {{0.5f, 0.5f, 0.5f, 0}, kPlain, grey(Backdrop(PqDecode(0.5)))},
                                                       {{1, 1, 1, 0}, kPlain, grey(1)},
                                                   });
    const Rgba hlgColour = {0.6f, 0.8f, 0.3f, 0};
    // The coloured row fixes the order: HLG decoding, then the matrix on linear light, then the
    // tone curve per channel. The grey row may take channel 0 for all three, since equal signals
    // decode equally.
    ExpectTable(backdrop.HlgToBackdropShader.Get(),
                {
                    {{0.5f, 0.5f, 0.5f, 0}, kPlain, grey(Backdrop(HlgDecode({0.5f, 0.5f, 0.5f, 0})[0]))},
                    {{0, 0, 0, 0}, kPlain, grey(0)},
                    {hlgColour, kPlain, PerChannel(Mul(k2020To709, HlgDecode(hlgColour)), Backdrop, 1)},
                });
}

TEST_F(ShaderPixels, GlassBlursElevenTapsAndCoversARoundedRegion) {
    // An impulse in the middle of 11 x 11 texels spreads by the tap weights along the
    // pass's own axis only.
    std::vector<Rgba> impulse(121, Rgba{0, 0, 0, 0});
    impulse[5 * 11 + 5] = {1, 1, 1, 1};
    // Powers of two are exact in FP16 and differ from tap to tap, so a swapped or missing tap
    // shows. They do not add up to 1, which shows that the program does not normalize them itself.
    const float weights[6] = {1, 0.5f, 0.25f, 0.125f, 0.0625f, 0.03125f};
    // Texel size first, then the five outer weights, then a factor of 0.5 on the sum. The centre
    // weight is not passed; the expected 0.5 in the middle means it counts as 1.
    const std::array<Rgba, 3> blur = {Rgba{1.0f / 11, 1.0f / 11, 0, 0},
                                      Rgba{weights[1], weights[2], weights[3], weights[4]},
                                      Rgba{weights[5], 0.5f, 0, 0}};
    struct Pass {
        const char* name;
        ID3D11PixelShader* shader;
        bool vertical;
    };
    const Pass passes[] = {{"horizontal", glassPasses.HorizontalShader.Get(), false},
                           {"vertical", glassPasses.VerticalShader.Get(), true}};
    for (const Pass& pass : passes) {
        SCOPED_TRACE(pass.name);
        ASSERT_NE(pass.shader, nullptr);
        const std::vector<Rgba> blurred = RenderImage(pass.shader, {11, 11, impulse}, 11, 11, kPlain, &blur);
        for (int y = 0; y < 11; ++y) {
            for (int x = 0; x < 11; ++x) {
                const int along = pass.vertical ? y : x;
                const int across = pass.vertical ? x : y;
                // Three texels from the impulse along the axis the result is 0.125 * 0.5 = 0.0625;
                // off its row or column it is 0. Five taps to either side reach exactly the border
                // of the 11 texels.
                const float expected = across == 5 ? weights[std::abs(along - 5)] * 0.5f : 0.0f;
                for (int channel = 0; channel < 4; ++channel) {
                    EXPECT_NEAR(blurred[y * 11 + x][channel], expected, 1e-3) << "x " << x << " y " << y;
                }
            }
        }
    }

    // Coverage along a row of 16 pixels: inside 1, outside 0, on the edge 0.5.
    const std::vector<Rgba> grey(16, Rgba{0.5f, 0.5f, 0.5f, 1});
    struct Case {
        const char* name;
        Rgba region;  // left, top, right, bottom in pixels
        float radius;
        std::vector<float> coverage;  // per pixel, -1 = not checked
    };
    // In the first case the centre of pixel 4 is 4.5, right on the edge, hence 0.5; top and bottom
    // lie far away so that they do not count. The last case expects the coverage of radius 0.5 for
    // a given 0.1: the radius has a lower limit of half a pixel.
    const Case cases[] = {
        {"edges through pixel centres",
         {4.5f, -100, 11.5f, 100},
         0.0f,
         {0, 0, 0, 0, 0.5f, 1, 1, 1, 1, 1, 1, 0.5f, 0, 0, 0, 0}},
        // A radius beyond the half side is the half side: a circle of radius 4 around
        // (4, 4), whose top row is covered only near the middle.
        {"radius clamped to the half side", {0, 0, 8, 8}, 100.0f, Coverages({0, 0, 8, 8}, 4)},
        {"radius below half a pixel", {2, -4, 10, 4}, 0.1f, Coverages({2, -4, 10, 4}, 0.5f)},
    };
    ASSERT_NE(glassPasses.CompositeShader, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first group is zero here; the last one holds the target's width and height, the
        // radius and the dither strength, with 0 for none.
        const std::array<Rgba, 3> composite = {Rgba{0, 0, 0, 0}, c.region, Rgba{16, 1, c.radius, 0}};
        const std::vector<Rgba> got = Render(glassPasses.CompositeShader.Get(), grey, kPlain, &composite);
        for (int x = 0; x < 16; ++x) {
            if (c.coverage[x] < 0) continue;
            // Coverage goes into alpha alone. The colour stays 0.5 even where the coverage is 0,
            // so it is not premultiplied.
            EXPECT_NEAR(got[x][3], c.coverage[x], 2e-3) << "x " << x;
            EXPECT_NEAR(got[x][0], 0.5f, 1e-3) << "x " << x;  // no dither asked for
        }
    }
}

TEST_F(ShaderPixels, GlassDitherIsAFixedPerPixelOffsetOfAtMostHalfAStep) {
    // The region covers every pixel of 32 x 8; the offset is read at three strengths:
    // 255 steps shows the hash itself (n - 0.5), 1 step is the product's dither.
    constexpr UINT kWidth = 32, kHeight = 8;
    // The region reaches at least 10 pixels past the target on all sides, so no edge lowers the
    // alpha. The strength counts in steps of 1/255.
    auto render = [&](float grey, float steps) {
        const std::array<Rgba, 3> composite = {Rgba{0, 0, 0, 0}, Rgba{-10, -10, 50, 50},
                                               Rgba{kWidth, kHeight, 0, steps}};
        const std::vector<Rgba> image(kWidth * kHeight, Rgba{grey, grey, grey, 1});
        return RenderImage(glassPasses.CompositeShader.Get(), {kWidth, kHeight, image}, kWidth, kHeight, kPlain,
                           &composite);
    };
    // Checked before the first render, because the lambda would draw with a null shader.
    ASSERT_NE(glassPasses.CompositeShader, nullptr);
    const std::vector<Rgba> hash = render(0.5f, 255);
    const std::vector<Rgba> hashOverDark = render(0.25f, 255);
    // FP16 is finer near 1/16 than near 0.5, fine enough for a fraction of one step.
    const std::vector<Rgba> dithered = render(0.0625f, 1);
    const std::vector<Rgba> plain = render(0.0625f, 0);
    float lowest = 1, highest = -1;
    std::set<int> distinct;
    for (UINT i = 0; i < kWidth * kHeight; ++i) {
        SCOPED_TRACE(::testing::Message() << "x " << i % kWidth << " y " << i / kWidth);
        const float offset = hash[i][0] - 0.5f;
        EXPECT_GE(offset, -0.5f - 1e-3f);
        EXPECT_LE(offset, 0.5f + 1e-3f);
        lowest = std::min(lowest, offset);
        highest = std::max(highest, offset);
        // Offsets are counted in bins of 0.01, so 0.237 falls into bin 24 and the range from -0.5
        // to 0.5 has about 100 of them.
        distinct.insert(static_cast<int>(std::lround(offset * 100)));
        for (int channel = 0; channel < 3; ++channel) {
            EXPECT_NEAR(hash[i][channel], hash[i][0], 1e-6) << "one offset for the three channels";
            EXPECT_NEAR(hashOverDark[i][channel] - 0.25f, offset, 1e-3) << "the offset depends on the pixel only";
            // Half a step is 0.5 / 255 = 0.00196, so a tolerance of 1e-4 still tells the dither
            // apart from none.
            EXPECT_NEAR(dithered[i][channel] - 0.0625f, offset / 255, 1e-4);
            EXPECT_NEAR(plain[i][channel], 0.0625f, 1e-5);
        }
        // The dither must leave alpha exactly 1, so this comparison has no tolerance.
        for (const auto* pixels : {&hash, &hashOverDark, &dithered, &plain}) EXPECT_EQ((*pixels)[i][3], 1.0f);
    }
    // A hash spreads over the whole range; a constant or a row pattern would not.
    EXPECT_LT(lowest, -0.4f);
    EXPECT_GT(highest, 0.4f);
    // 256 evenly spread offsets would fill about 92 of the 100 bins; 60 leaves room for chance but
    // not for a pattern of a few repeated values.
    EXPECT_GT(distinct.size(), 60u);
}

}  // namespace
