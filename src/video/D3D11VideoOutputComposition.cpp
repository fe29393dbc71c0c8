// Frame composition: the video placed, cropped and brought into the carrier's colour
// space, the glass behind the chrome, libVLC's caption plane and the PQ encoding pass.
// Runs under RenderMutex, on libVLC's thread for new frames and on the user-interface
// thread for redraws.
#include "video/D3D11VideoOutput.h"

#include <algorithm>
#include <cmath>

using Microsoft::WRL::ComPtr;

namespace {

// Largest width or height for a blur target. DrawGlassRegions picks its reduction factor so that
// neither side passes this: a 7680 wide output gets ceil(3.75) = 4 and a 1920 wide target.
constexpr std::int32_t kMaxGlassSize = 2048;

// Constant buffer for slot 0. UvTransform holds the scale in its first two values and the offset
// in the last two; DisplayParameters holds the SDR white scale and two flags. Constant buffers are
// sized in 16-byte steps, so fields must be added as whole groups of four floats and the shaders
// changed to match.
struct CropParameters {
    float UvTransform[4];
    float DisplayParameters[4];
};

// Constant buffer for slot 1, filled in two ways by DrawGlassRegions. For the blur passes ClipRect
// and OutputInfo carry the kernel weights; for the composite they carry the region in pixels, the
// output size, the corner radius and the dither flag.
struct HudGlassParams {
    float TexelStep[4];
    float ClipRect[4];
    float OutputInfo[4];
};

// The limit itself counts as within, and a NaN ratio gives false.
bool WithinTwoPercent(float ratio) { return std::fabs(ratio - 1.0f) <= 0.02f; }

// Maps an output rectangle to blur texels and widens it by margin. Truncation drops the partly
// covered last texel, so the exclusive right and bottom edges get one more. With a 1920 wide
// output, dw 960 and margin 6, edges 101 and 301 become 50 - 6 = 44 and 150 + 7 = 157. The result
// stays inside the target but can be empty, which the caller has to check.
D3D11_RECT ScissorInBlur(const RECT& region, std::int32_t dw, std::int32_t dh, std::uint32_t width,
                         std::uint32_t height, std::int32_t margin) {
    const auto scaled = [](LONG value, std::int32_t blur, std::uint32_t full) {
        // The double keeps the product from overflowing and the division from being an integer
        // one.
        return static_cast<LONG>(std::trunc(static_cast<double>(value) * blur / full));
    };
    D3D11_RECT rect;
    rect.left = std::max<LONG>(0, scaled(region.left, dw, width) - margin);
    rect.top = std::max<LONG>(0, scaled(region.top, dh, height) - margin);
    rect.right = std::min<LONG>(dw, scaled(region.right, dw, width) + margin + 1);
    rect.bottom = std::min<LONG>(dh, scaled(region.bottom, dh, height) + margin + 1);
    return rect;
}

}  // namespace

void D3D11VideoOutput::SetGlassRegions(const GlassRegionSet& regions, bool enabled, std::int32_t strength) {
    Glass.SetRequest(regions, enabled, strength);
}

// Every pass shares this one buffer, so each must write its own values before it draws; draws
// already issued keep the values they were issued with. CropConstants is not checked here:
// RenderFrame returns before its first use when it is null, and that also covers DrawGlassRegions.
void D3D11VideoOutput::WriteCropParameters(const float uvTransform[4], const float displayParameters[4]) {
    CropParameters crop;
    std::copy(uvTransform, uvTransform + 4, crop.UvTransform);
    std::copy(displayParameters, displayParameters + 4, crop.DisplayParameters);
    ID3D11DeviceContext* context = Devices.HostContext.Get();
    context->UpdateSubresource(Frames.CropConstants.Get(), 0, nullptr, &crop, 0, 0);
    ID3D11Buffer* buffer = Frames.CropConstants.Get();
    context->VSSetConstantBuffers(0, 1, &buffer);
    context->PSSetConstantBuffers(0, 1, &buffer);
}

// Returns the viewport for the video and the part of the frame's texture to show in it. The height
// must not be zero, which RenderFrame makes sure of. A frame without a size leaves f at 0 and
// scaledByLibVlc false, so the divisions by f below are not reached.
VideoViewport D3D11VideoOutput::PlaceVideo(std::uint32_t width, std::uint32_t height) const {
    const std::uint32_t vw = Current.FrameWidth;
    const std::uint32_t vh = Current.FrameHeight;
    const std::int32_t mode = Configured.ViewMode.load();
    const float d = Configured.DisplayAspect.load();
    const float f = vh != 0 ? static_cast<float>(vw) / static_cast<float>(vh) : 0.0f;
    const float window = static_cast<float>(width) / static_cast<float>(height);
    // libVLC has already scaled the frame to the window, in its storage aspect.
    const bool scaledByLibVlc = vw != 0 && vh != 0 && std::isfinite(d) && d > 0.01f && WithinTwoPercent(f / window) &&
                                std::fabs(f / d - 1.0f) >= 0.02f;
    if (mode == 0 && d > 0.0f) {
        if (!scaledByLibVlc) return ComputeVideoViewportFit(width, height, vw, vh, 0, 0.0f);
        // The frame fills the window's shape, but its picture has aspect d, so the viewport takes
        // d and the texture is cropped around its centre. With f = 1.778 and d = 2.35, UScale is
        // 1, VScale is 1.778 / 2.35 = 0.757 and VOffset is 0.122.
        VideoViewport placement = ComputeVideoViewportFit(width, height, vw, vh, 0, d);
        placement.UScale = std::min(d / f, 1.0f);
        placement.VScale = std::min(f / d, 1.0f);
        placement.UOffset = (1.0f - placement.UScale) * 0.5f;
        placement.VOffset = (1.0f - placement.VScale) * 0.5f;
        return placement;
    }
    if (mode == 1 && d > 0.0f) {
        VideoViewport placement = ComputeVideoViewportFit(width, height, vw, vh, 1, 0.0f);
        if (!scaledByLibVlc) return placement;
        // Two crops multiplied: one cuts the frame to the picture of aspect d, the other cuts that
        // picture to the window's shape. With f and window both 1.778 and d = 2.35, U is 1 * 0.757
        // and V is 0.757 * 1, so both axes shrink alike and the picture keeps its proportions.
        placement.UScale = std::min(d / f, 1.0f) * std::min(window / d, 1.0f);
        placement.VScale = std::min(d / window, 1.0f) * std::min(f / d, 1.0f);
        placement.UOffset = (1.0f - placement.UScale) * 0.5f;
        placement.VOffset = (1.0f - placement.VScale) * 0.5f;
        return placement;
    }
    // Reached by the other view modes, and by modes 0 and 1 while no positive display aspect is
    // known.
    return ComputeVideoViewportFit(width, height, vw, vh, mode, 0.0f);
}

// Draws one complete frame into the current targets; a redraw passes false and reuses the last
// video. The order matters: video, glass over it, captions over both, then the PQ encoding of the
// finished scene. The early returns after ClearTargets leave a black picture rather than an old
// one.
void D3D11VideoOutput::RenderFrame(bool newFrame) {
    // Reset before any early return, so a new frame that cannot be drawn does not keep the
    // generation of the one before it.
    if (newFrame) HostHdr.FrameGeneration = 0;
    ID3D11DeviceContext* context = Devices.HostContext.Get();
    if (context == nullptr || Devices.CompositionTarget == nullptr) return;
    Devices.ClearTargets();
    ID3D11ShaderResourceView* source = Shared.View.Get();
    if (source == nullptr || Frames.VideoVertexShader == nullptr || Frames.VideoPixelShader == nullptr ||
        Frames.LinearClampSampler == nullptr) {
        return;
    }
    const std::uint64_t generation = HostHdr.RequestGeneration.load();  // read once per frame
    if (newFrame) {
        // The processor's output holds the last frame: a new one that it did not process
        // is never shown through it.
        HostHdr.ProcessedGeneration = 0;
        // An odd generation asks for the processor and an even one means it is not wanted, so it
        // is released on the next new frame.
        if ((generation & 1) == 0 && HostHdr.VideoProcessor != nullptr) ReleaseHostHdrProcessor();
        if (RunHostHdr(generation)) HostHdr.ProcessedGeneration = generation;
    }
    // Redraws reuse the processed output while the generation holds.
    const bool hostHdrFrame = (generation & 1) != 0 && HostHdr.ProcessedGeneration == generation &&
                              HostHdr.OutputSrv != nullptr && Frames.PqToScRgbShader != nullptr &&
                              Devices.HdrColorSpaceApplied.load() && Display.ProbeFresh.load() &&
                              Display.DisplayHdr.load() && HostHdr.RequestGeneration.load() == generation;
    // From here on the processed picture replaces the shared one for the video, the glass and the
    // backdrop alike.
    if (hostHdrFrame) source = HostHdr.OutputSrv.Get();
    // Only a new frame is published by the swap as presented through the processor.
    if (hostHdrFrame && newFrame) HostHdr.FrameGeneration = generation;

    const std::uint32_t width = Devices.BackBufferWidth;
    const std::uint32_t height = Devices.BackBufferHeight;
    if (width == 0 || height == 0) return;
    ID3D11RenderTargetView* composition = Devices.CompositionTarget.Get();
    // The context keeps its state between frames and passes, so target, blending and rasterizer
    // are set anew. The null rasterizer state also turns scissoring off.
    context->OMSetRenderTargets(1, &composition, nullptr);
    context->OMSetBlendState(nullptr, nullptr, 0xFFFFFFFF);
    context->RSSetState(nullptr);

    const VideoViewport placement = PlaceVideo(width, height);
    const D3D11_VIEWPORT viewport = {placement.X, placement.Y, placement.Width, placement.Height, 0.0f, 1.0f};
    context->RSSetViewports(1, &viewport);
    if (Frames.CropConstants == nullptr) return;
    const bool pq = Devices.IsPq();
    const float uv[4] = {placement.UScale, placement.VScale, placement.UOffset, placement.VOffset};
    // The last flag is set only when a floating-point source meets the PQ carrier; the plain PQ
    // flag is set for any source on that carrier.
    const float display[4] = {Display.SdrWhiteScale.load(), pq ? 1.0f : 0.0f,
                              pq && Shared.Format == DXGI_FORMAT_R16G16B16A16_FLOAT ? 1.0f : 0.0f, 0.0f};
    WriteCropParameters(uv, display);
    // No vertex buffer or layout is used. The vertex shader builds its triangle from the vertex
    // index alone, which is why every pass here is a Draw of three vertices that reuses this
    // shader.
    context->IASetInputLayout(nullptr);
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    context->VSSetShader(Frames.VideoVertexShader.Get(), nullptr, 0);

    // The transfer code sits in bits 8 to 15 of ContentFormat: 0x1234 would give 0x12.
    const auto outputTransfer = static_cast<TransferCode>((Callbacks.ContentFormat.load() >> 8) & 0xFF);
    ID3D11PixelShader* shader = Frames.VideoPixelShader.Get();
    // Only an HDR carrier needs a conversion chosen by the shared format: 10-bit video is HLG or
    // PQ, 8-bit video is SDR. Other formats, and a conversion shader that is missing, use the
    // plain video shader.
    if (Devices.HdrColorSpaceApplied.load()) {
        if (Shared.Format == DXGI_FORMAT_R10G10B10A2_UNORM) {
            shader = outputTransfer == TransferCode::Hlg ? Frames.HlgToScRgbShader.Get() : Frames.PqToScRgbShader.Get();
        } else if (Shared.Format == DXGI_FORMAT_R8G8B8A8_UNORM) {
            shader = Frames.SdrToScRgbShader.Get();
        }
        if (shader == nullptr) shader = Frames.VideoPixelShader.Get();
    }
    // The processor's output is PQ whatever the shared texture holds, so this overrides the choice
    // made from Shared.Format. hostHdrFrame already implies that the shader exists.
    if (hostHdrFrame) shader = Frames.PqToScRgbShader.Get();
    // One set of glass regions for the whole frame.
    const GlassRequest glass = Glass.Request();
    // The short path needs PQ on both ends, the same 10-bit format and nothing to blend on top.
    // One requested glass region or a ready caption plane sends the frame through the linear scene
    // instead.
    const bool direct = pq && Devices.BackBufferTarget != nullptr && !hostHdrFrame &&
                        Shared.Format == DXGI_FORMAT_R10G10B10A2_UNORM && outputTransfer == TransferCode::Pq &&
                        !glass.Requested && !Captions.Ready;
    if (direct) {
        // Nothing lies over PQ video: it goes into the back buffer as it is.
        shader = Frames.VideoPixelShader.Get();
        ID3D11RenderTargetView* backBuffer = Devices.BackBufferTarget.Get();
        // The viewport set above stays valid, because the scene texture is created with the size
        // of the back buffer.
        context->OMSetRenderTargets(1, &backBuffer, nullptr);
    }
    ID3D11SamplerState* sampler = Frames.LinearClampSampler.Get();
    context->PSSetShader(shader, nullptr, 0);
    context->PSSetShaderResources(0, 1, &source);
    context->PSSetSamplers(0, 1, &sampler);
    context->Draw(3, 0);
    if (!direct) {
        // The glass has to come before the captions. Its first pass redraws the video with the
        // crop constants still in slot 0, and DrawCaptionPlane overwrites those. It also keeps
        // caption text sharp, above the blur.
        DrawGlassRegions(glass, shader, source, viewport, width, height);
        DrawCaptionPlane(viewport);
    }
    ID3D11ShaderResourceView* none = nullptr;
    // Frees slot 0 so that the texture does not stay bound as an input when something later writes
    // to it.
    context->PSSetShaderResources(0, 1, &none);
    if (pq && !direct) PresentPqScene();
    SampleFrameLuminance();
    ApplyHdr10Metadata(hostHdrFrame);
    CaptureBackdrop(source, hostHdrFrame);
}

// Blurs a reduced copy of the video and draws it back inside each region. The copy goes into
// target 0, the horizontal pass writes target 1, the vertical pass returns to target 0, and the
// composite reads that. The shader, source and viewport must be those RenderFrame just drew with,
// and its vertex shader, sampler and crop constants must still be bound.
void D3D11VideoOutput::DrawGlassRegions(const GlassRequest& request, ID3D11PixelShader* videoShader,
                                        ID3D11ShaderResourceView* source, const D3D11_VIEWPORT& videoViewport,
                                        std::uint32_t width, std::uint32_t height) {
    ID3D11DeviceContext* context = Devices.HostContext.Get();
    if (!request.Requested || !Glass.ShadersReady || context == nullptr || source == nullptr ||
        Glass.Constants == nullptr || Glass.BlendState == nullptr || Glass.ScissorRasterizerState == nullptr ||
        width == 0 || height == 0 || Devices.CompositionTarget == nullptr) {
        return;
    }
    struct Clipped {
        RECT Rect;
        std::int32_t Radius;
    };
    // Four slots, so a request may carry at most four regions that survive the clipping.
    Clipped regions[4];
    int count = 0;
    for (const GlassRegion& region : request.Regions) {
        const RECT rect = {std::max<LONG>(0, region.Left), std::max<LONG>(0, region.Top),
                           std::min<LONG>(static_cast<LONG>(width), region.Right),
                           std::min<LONG>(static_cast<LONG>(height), region.Bottom)};
        // Regions wholly outside the output or with no area are dropped. The radius stays as
        // requested, and is limited later against the clipped size.
        if (rect.right > rect.left && rect.bottom > rect.top) regions[count++] = {rect, region.Radius};
    }
    if (count == 0) return;

    // At least half resolution, and more reduction once a side passes 4096. For 3840x2160,
    // ceil(1.875) = 2 gives 1920x1080; for 7680x4320, factor 4 gives the same size.
    const std::int32_t factor =
        std::max<std::int32_t>(2, static_cast<std::int32_t>(std::ceil(std::max(width, height) / 2048.0)));
    // Rounded up so that a leftover column or row is still covered: 1921 / 2 becomes 961.
    const std::int32_t dw = std::max<std::int32_t>(1, static_cast<std::int32_t>(std::ceil(width / double(factor))));
    const std::int32_t dh = std::max<std::int32_t>(1, static_cast<std::int32_t>(std::ceil(height / double(factor))));
    if (!EnsureGlassTargets(dw, dh)) return;

    // The composed video at the blur resolution, into A.
    static constexpr float kClear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    ID3D11ShaderResourceView* none = nullptr;
    context->OMSetRenderTargets(1, Glass.BlurTargets[0].GetAddressOf(), nullptr);
    context->ClearRenderTargetView(Glass.BlurTargets[0].Get(), kClear);
    context->OMSetBlendState(nullptr, nullptr, 0xFFFFFFFF);
    context->RSSetState(nullptr);
    // Taken from the rounded size rather than from 1 / factor, so the video lines up with the
    // texels that ScissorInBlur computes.
    const float sx = static_cast<float>(dw) / width;
    const float sy = static_cast<float>(dh) / height;
    const D3D11_VIEWPORT small = {videoViewport.TopLeftX * sx,
                                  videoViewport.TopLeftY * sy,
                                  std::max(0.25f, videoViewport.Width * sx),
                                  std::max(0.25f, videoViewport.Height * sy),
                                  0.0f,
                                  1.0f};
    context->RSSetViewports(1, &small);
    context->PSSetShader(videoShader, nullptr, 0);
    context->PSSetShaderResources(0, 1, &source);
    context->Draw(3, 0);
    context->PSSetShaderResources(0, 1, &none);

    const D3D11_VIEWPORT blurViewport = {0.0f, 0.0f, static_cast<float>(dw), static_cast<float>(dh), 0.0f, 1.0f};
    context->RSSetViewports(1, &blurViewport);
    static constexpr float kWhole[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    static constexpr float kPlain[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    // Only now may the crop be replaced: the draw above needed the video's own, while the blur
    // passes read their whole input.
    WriteCropParameters(kWhole, kPlain);
    const float s = static_cast<float>(std::clamp(request.Strength, 0, 100));
    // Strength 0 gives a sigma of 1.15 texels, 50 gives 2.025 and 100 gives 2.9.
    const float sigma = s / 100.0f * 1.75f + 1.15f;
    float weights[5];
    float sum = 0.0f;
    for (int k = 1; k <= 5; ++k) {
        // Gaussian weights for the five steps away from the centre, whose own weight is 1 and is
        // not stored.
        weights[k - 1] = std::exp(-(k * k) / (2.0f * sigma * sigma));
        sum += weights[k - 1];
    }
    // Each stored weight counts on both sides of the centre. At sigma 1.15 the sum is about 0.941,
    // the total 2.883 and the factor passed on 0.347, which keeps the blur from brightening or
    // darkening the video.
    const float normalization = 1.0f + 2.0f * sum;
    HudGlassParams params = {{1.0f / dw, 1.0f / dh, 0.0f, 0.0f},
                             {weights[0], weights[1], weights[2], weights[3]},
                             {weights[4], 1.0f / normalization, 0.0f, 0.0f}};
    context->UpdateSubresource(Glass.Constants.Get(), 0, nullptr, &params, 0, 0);
    context->PSSetConstantBuffers(1, 1, Glass.Constants.GetAddressOf());
    // The default rasterizer state ignores scissor rectangles, so without this one every pass
    // would cover its whole target.
    context->RSSetState(Glass.ScissorRasterizerState.Get());

    // One blur direction, limited to the regions. from and to must differ, since a texture cannot
    // be read and written in the same draw, and the input is unbound at the end because the next
    // pass writes to it. Overlapping regions are only drawn twice with equal results, as blending
    // is off.
    auto blurPass = [&](int from, int to, ID3D11PixelShader* pass, std::int32_t margin) {
        context->OMSetRenderTargets(1, Glass.BlurTargets[to].GetAddressOf(), nullptr);
        context->PSSetShader(pass, nullptr, 0);
        context->PSSetShaderResources(0, 1, Glass.BlurViews[from].GetAddressOf());
        for (int i = 0; i < count; ++i) {
            const D3D11_RECT scissor = ScissorInBlur(regions[i].Rect, dw, dh, width, height, margin);
            if (scissor.right <= scissor.left || scissor.bottom <= scissor.top) continue;
            context->RSSetScissorRects(1, &scissor);
            context->Draw(3, 0);
        }
        context->PSSetShaderResources(0, 1, &none);
    };
    // The wider margin gives the vertical pass horizontally blurred rows to read above and below
    // each region. Target 1 is never cleared here, so beyond the margin it can hold texels of an
    // earlier frame.
    blurPass(0, 1, Glass.HorizontalShader.Get(), 6);
    blurPass(1, 0, Glass.VerticalShader.Get(), 0);

    ID3D11RenderTargetView* composition = Devices.CompositionTarget.Get();
    context->OMSetRenderTargets(1, &composition, nullptr);
    // The composite works in output pixels, so the viewport covers the whole output and the
    // scissor picks out the region.
    const D3D11_VIEWPORT full = {0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f, 1.0f};
    context->RSSetViewports(1, &full);
    context->OMSetBlendState(Glass.BlendState.Get(), nullptr, 0xFFFFFFFF);
    context->PSSetShader(Glass.CompositeShader.Get(), nullptr, 0);
    context->PSSetShaderResources(0, 1, Glass.BlurViews[0].GetAddressOf());
    const float dither = Devices.Carrier.load() == OutputCarrier::Sdr ? 1.0f : 0.0f;
    for (int i = 0; i < count; ++i) {
        const RECT& rect = regions[i].Rect;
        const float halfShorter = std::min(rect.right - rect.left, rect.bottom - rect.top) * 0.5f;
        // A radius of zero, below zero or too large for the region becomes half the shorter side,
        // giving round ends. For a 200x48 region, 12 stays 12, while 0 and 30 both become 24.
        const float radius = regions[i].Radius > 0 && regions[i].Radius < halfShorter
                                 ? static_cast<float>(regions[i].Radius)
                                 : halfShorter;
        const D3D11_RECT scissor = {rect.left, rect.top, rect.right, rect.bottom};
        context->RSSetScissorRects(1, &scissor);
        // This overwrites the blur weights, which are no longer needed; TexelStep keeps its values
        // from the blur.
        params.ClipRect[0] = static_cast<float>(rect.left);
        params.ClipRect[1] = static_cast<float>(rect.top);
        params.ClipRect[2] = static_cast<float>(rect.right);
        params.ClipRect[3] = static_cast<float>(rect.bottom);
        params.OutputInfo[0] = static_cast<float>(width);
        params.OutputInfo[1] = static_cast<float>(height);
        params.OutputInfo[2] = radius;
        params.OutputInfo[3] = dither;
        context->UpdateSubresource(Glass.Constants.Get(), 0, nullptr, &params, 0, 0);
        context->Draw(3, 0);
    }
    ID3D11Buffer* noBuffer = nullptr;
    context->PSSetShaderResources(0, 1, &none);
    // Leaves no glass state behind. The pixel shader is now null and slot 0 no longer holds the
    // video's crop, so a later pass must set both, as DrawCaptionPlane and PresentPqScene do.
    context->PSSetShader(nullptr, nullptr, 0);
    context->PSSetConstantBuffers(1, 1, &noBuffer);
    context->RSSetState(nullptr);
    context->OMSetBlendState(nullptr, nullptr, 0xFFFFFFFF);
    context->OMSetRenderTargets(1, &composition, nullptr);
    Glass.CompositeCount.fetch_add(1);
}

// Returns true when both blur targets exist at this size. A matching pair is reused, so textures
// are made again only when the size changes. After a failure the next frame with glass tries
// again.
bool D3D11VideoOutput::EnsureGlassTargets(std::int32_t width, std::int32_t height) {
    if (width < 1 || height < 1 || width > kMaxGlassSize || height > kMaxGlassSize || Devices.HostDevice == nullptr) {
        return false;
    }
    if (Glass.BlurTextures[0] != nullptr && Glass.BlurTextures[1] != nullptr && Glass.BlurWidth == width &&
        Glass.BlurHeight == height) {
        return true;
    }
    ReleaseGlassTargets();
    HRESULT hr = E_FAIL;
    for (const DXGI_FORMAT format : {DXGI_FORMAT_R16G16B16A16_FLOAT, DXGI_FORMAT_R8G8B8A8_UNORM}) {
        // Linear composition needs the range of FP16: without it the frame shows no glass.
        if (format == DXGI_FORMAT_R8G8B8A8_UNORM && Devices.IsLinear()) break;
        D3D11_TEXTURE2D_DESC desc = {};
        desc.Width = static_cast<UINT>(width);
        desc.Height = static_cast<UINT>(height);
        desc.MipLevels = 1;
        desc.ArraySize = 1;
        desc.Format = format;
        desc.SampleDesc.Count = 1;
        desc.Usage = D3D11_USAGE_DEFAULT;
        desc.BindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET;
        hr = S_OK;
        // The first failing call ends the loop, and both textures have to succeed for the format
        // to count.
        for (int i = 0; i < 2 && SUCCEEDED(hr); ++i) {
            hr = Devices.HostDevice->CreateTexture2D(&desc, nullptr, &Glass.BlurTextures[i]);
            if (SUCCEEDED(hr)) {
                hr = Devices.HostDevice->CreateRenderTargetView(Glass.BlurTextures[i].Get(), nullptr,
                                                                &Glass.BlurTargets[i]);
            }
            if (SUCCEEDED(hr)) {
                hr = Devices.HostDevice->CreateShaderResourceView(Glass.BlurTextures[i].Get(), nullptr,
                                                                  &Glass.BlurViews[i]);
            }
        }
        if (SUCCEEDED(hr)) {
            Glass.BlurWidth = width;
            Glass.BlurHeight = height;
            Glass.Error.store(S_OK);
            return true;
        }
        // Drops a half-made pair before the next format is tried, or before giving up.
        ReleaseGlassTargets();
    }
    Glass.Error.store(hr);
    return false;
}

void D3D11VideoOutput::ReleaseGlassTargets() { Glass.ReleaseTargets(); }

// Blends the caption plane over the composed picture. The plane is stretched over the video's
// viewport but read whole, so a crop applied to the video does not cut the captions. It sets every
// state it needs, because the glass may or may not have run before it.
void D3D11VideoOutput::DrawCaptionPlane(const D3D11_VIEWPORT& videoViewport) {
    ID3D11DeviceContext* context = Devices.HostContext.Get();
    if (!Captions.Ready || Captions.View == nullptr || Captions.BlendState == nullptr ||
        Frames.VideoVertexShader == nullptr || Frames.CropConstants == nullptr ||
        Devices.CompositionTarget == nullptr) {
        return;
    }
    const bool hdr = Devices.HdrColorSpaceApplied.load();
    ID3D11PixelShader* shader = hdr ? Captions.ToScRgbShader.Get() : Captions.ToSdrShader.Get();
    context->RSSetState(nullptr);
    context->RSSetViewports(1, &videoViewport);
    ID3D11RenderTargetView* composition = Devices.CompositionTarget.Get();
    context->OMSetRenderTargets(1, &composition, nullptr);
    context->OMSetBlendState(Captions.BlendState.Get(), nullptr, 0xFFFFFFFF);
    static constexpr float kWhole[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    // Same layout as in RenderFrame. The third flag stays 0, since it describes the shared video
    // texture and not this plane.
    const float display[4] = {Display.SdrWhiteScale.load(), Devices.IsPq() ? 1.0f : 0.0f, 0.0f, 0.0f};
    WriteCropParameters(kWhole, display);
    context->PSSetShader(shader, nullptr, 0);
    context->PSSetShaderResources(0, 1, Captions.View.GetAddressOf());
    context->Draw(3, 0);
    ID3D11ShaderResourceView* none = nullptr;
    context->PSSetShaderResources(0, 1, &none);
    // Blending would otherwise stay on for the next pass, which expects to overwrite its target.
    context->OMSetBlendState(nullptr, nullptr, 0xFFFFFFFF);
}

// Turns the finished linear scene into PQ in the 10-bit back buffer. RenderFrame must skip it
// after a direct draw, because it would cover the video there with the empty scene.
void D3D11VideoOutput::PresentPqScene() {
    ID3D11DeviceContext* context = Devices.HostContext.Get();
    if (!Devices.IsPq() || Devices.BackBufferTarget == nullptr || Devices.PqSceneView == nullptr ||
        Frames.SceneToPqShader == nullptr || Frames.CropConstants == nullptr) {
        return;
    }
    ID3D11RenderTargetView* backBuffer = Devices.BackBufferTarget.Get();
    // Binding the back buffer first releases the scene texture as a render target. Direct3D 11
    // would bind null in place of a texture that is still being written to.
    context->OMSetRenderTargets(1, &backBuffer, nullptr);
    context->OMSetBlendState(nullptr, nullptr, 0xFFFFFFFF);
    context->RSSetState(nullptr);
    const D3D11_VIEWPORT full = {
        0.0f, 0.0f, static_cast<float>(Devices.BackBufferWidth), static_cast<float>(Devices.BackBufferHeight),
        0.0f, 1.0f};
    // The captions leave the video's viewport set; the scene has to be copied with its black
    // borders as well.
    context->RSSetViewports(1, &full);
    static constexpr float kWhole[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    static constexpr float kPlain[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    WriteCropParameters(kWhole, kPlain);
    context->PSSetShader(Frames.SceneToPqShader.Get(), nullptr, 0);
    context->PSSetShaderResources(0, 1, Devices.PqSceneView.GetAddressOf());
    context->Draw(3, 0);
    ID3D11ShaderResourceView* none = nullptr;
    context->PSSetShaderResources(0, 1, &none);
}
