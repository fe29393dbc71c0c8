// The backdrop capture: a 960 x 540 SDR copy of the composed video, read back without
// stalling the GPU at most every capture interval, and the invalidation of the frame at
// a media open.
#include "video/D3D11VideoOutput.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr UINT kCaptureWidth = 960;
constexpr UINT kCaptureHeight = 540;
// Four bytes per BGRA pixel make 960 x 4 = 3840 bytes a row, so one frame holds 3840 x 540 =
// 2,073,600 bytes.
constexpr UINT kCaptureRowBytes = kCaptureWidth * 4;
// Counted from the moment a copy was issued; a copy still unfinished after this long is dropped.
constexpr std::uint64_t kReadBackGiveUpMs = 2500;

// CopyResource needs both textures to agree in size, format and mip count, so one function
// describes both. Only the usage differs: the default texture can be drawn into but not mapped,
// the staging one can be read by the CPU but not bound to the pipeline.
D3D11_TEXTURE2D_DESC CaptureDescription(bool staging) {
    D3D11_TEXTURE2D_DESC desc = {};
    desc.Width = kCaptureWidth;
    desc.Height = kCaptureHeight;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    desc.SampleDesc.Count = 1;
    desc.Usage = staging ? D3D11_USAGE_STAGING : D3D11_USAGE_DEFAULT;
    desc.BindFlags = staging ? 0 : D3D11_BIND_RENDER_TARGET;
    desc.CPUAccessFlags = staging ? D3D11_CPU_ACCESS_READ : 0;
    return desc;
}

}  // namespace

void D3D11VideoOutput::ReleaseBackdropCapture() { Backdrop.Release(); }

void D3D11VideoOutput::InvalidateFrameForNewMedia() {
    // Set before and after the wait: a frame composed meanwhile captures nothing.
    Backdrop.FrameInvalid.store(true);
    std::lock_guard<std::mutex> renderLock(RenderMutex);
    // UpdateOutput clears this flag while it holds RenderMutex, so one that ran during the wait
    // may have undone the first store.
    Backdrop.FrameInvalid.store(true);
    ReleaseBackdropCapture();
}

// Leaves frame untouched when it returns false. FrameMutex keeps the caller from seeing a frame
// while CaptureBackdrop replaces it.
bool D3D11VideoOutput::CopyLastFrameInfo(CapturedFrame& frame) {
    if (!Backdrop.Enabled.load() || Backdrop.FrameInvalid.load()) return false;
    std::lock_guard<std::mutex> frameLock(Backdrop.FrameMutex);
    // The capture increments the counter before it stores a frame, so the first frame has number 1
    // and 0 means that none has arrived.
    if (Backdrop.LastFrame.Sequence == 0) return false;
    frame = Backdrop.LastFrame;
    return true;
}

// One call does up to two things: it collects a copy issued by an earlier call, then draws and
// issues the next one if none is pending and the interval is over. A published frame is therefore
// at least one call old.
void D3D11VideoOutput::CaptureBackdrop(ID3D11ShaderResourceView* source, bool hostHdrFrame) {
    if (Backdrop.FrameInvalid.load()) return;
    if (!Backdrop.Enabled.load()) {
        if (Backdrop.Texture != nullptr || Backdrop.Pending) ReleaseBackdropCapture();
        return;
    }
    ID3D11Device* device = Devices.HostDevice.Get();
    ID3D11DeviceContext* context = Devices.HostContext.Get();
    // The size test also protects the division by FrameHeight further down.
    if (device == nullptr || context == nullptr || Devices.CompositionTarget == nullptr || Shared.View == nullptr ||
        Frames.VideoVertexShader == nullptr || Frames.CropConstants == nullptr ||
        Frames.LinearClampSampler == nullptr || Current.FrameWidth == 0 || Current.FrameHeight == 0) {
        return;
    }
    // The three objects are made together and a failure of one drops them all, so Texture alone
    // can stand for the set.
    if (Backdrop.Texture == nullptr) {
        const D3D11_TEXTURE2D_DESC target = CaptureDescription(false);
        const D3D11_TEXTURE2D_DESC staging = CaptureDescription(true);
        if (FAILED(device->CreateTexture2D(&target, nullptr, &Backdrop.Texture)) ||
            FAILED(device->CreateRenderTargetView(Backdrop.Texture.Get(), nullptr, &Backdrop.Target)) ||
            FAILED(device->CreateTexture2D(&staging, nullptr, &Backdrop.Staging))) {
            ReleaseBackdropCapture();
            return;
        }
    }
    const std::uint64_t now = Ticks.Now();
    if (Backdrop.Pending) {
        D3D11_MAPPED_SUBRESOURCE mapped = {};
        // With DO_NOT_WAIT, Map returns DXGI_ERROR_WAS_STILL_DRAWING instead of blocking until the
        // GPU has finished the copy.
        const HRESULT hr =
            Platform.Map(context, Backdrop.Staging.Get(), D3D11_MAP_READ, D3D11_MAP_FLAG_DO_NOT_WAIT, &mapped);
        if (hr == S_OK) {
            // Filled as a local outside FrameMutex, so a reader waits only for the move and not
            // for the row copies.
            CapturedFrame frame;
            try {
                frame.Pixels.resize(static_cast<std::size_t>(kCaptureRowBytes) * kCaptureHeight);
            } catch (const std::bad_alloc&) {
                // The staging texture is still mapped here and must be unmapped before it is
                // released.
                context->Unmap(Backdrop.Staging.Get(), 0);
                ReleaseBackdropCapture();
                return;
            }
            // The driver may pad its rows, so they are copied one by one. With a RowPitch of 4096,
            // row 2 is read at byte 8192 and written at byte 7680.
            for (UINT row = 0; row < kCaptureHeight; ++row) {
                std::memcpy(
                    frame.Pixels.data() + static_cast<std::size_t>(row) * kCaptureRowBytes,
                    static_cast<const std::uint8_t*>(mapped.pData) + static_cast<std::size_t>(row) * mapped.RowPitch,
                    kCaptureRowBytes);
            }
            context->Unmap(Backdrop.Staging.Get(), 0);
            frame.Width = kCaptureWidth;
            frame.Height = kCaptureHeight;
            // This is the value saved when the copy was issued; the shared format may have changed
            // since then.
            frame.NeedsToneMap = Backdrop.NeedsToneMap;
            std::lock_guard<std::mutex> frameLock(Backdrop.FrameMutex);
            frame.Sequence = ++Backdrop.Sequence;
            Backdrop.LastFrame = std::move(frame);
            Backdrop.Pending = false;
        } else if (hr == DXGI_ERROR_WAS_STILL_DRAWING) {
            // For a copy issued at tick 10000, tick 12500 still waits and tick 12501 gives up.
            if (now - Backdrop.LastTick > kReadBackGiveUpMs) {
                ReleaseBackdropCapture();
                return;
            }
        } else {
            ReleaseBackdropCapture();
            return;
        }
    }
    // There is one staging texture, so a pending copy blocks the next. A LastTick of 0 lets the
    // first capture through at once. With an interval of 1000 and a copy issued at 5000, tick 5999
    // returns and tick 6000 draws.
    if (Backdrop.Pending || (Backdrop.LastTick != 0 && now - Backdrop.LastTick < Backdrop.IntervalMs.load())) return;

    // UpdateOutput packs the negotiated output transfer into bits 8 to 15.
    const auto outputTransfer = static_cast<TransferCode>((Callbacks.ContentFormat.load() >> 8) & 0xFF);
    ID3D11PixelShader* program = nullptr;
    if (hostHdrFrame) {
        program = Backdrop.PqToBackdropShader.Get();
    } else if (Shared.Format == DXGI_FORMAT_R10G10B10A2_UNORM) {
        // HLG and PQ share this texture format, so only the transfer can tell them apart.
        program = outputTransfer == TransferCode::Hlg ? Backdrop.HlgToBackdropShader.Get()
                                                      : Backdrop.PqToBackdropShader.Get();
    } else if (Shared.Format == DXGI_FORMAT_R16G16B16A16_FLOAT) {
        program = Backdrop.LinearToBackdropShader.Get();
    } else if (Shared.Format == DXGI_FORMAT_R8G8B8A8_UNORM) {
        program = Frames.VideoPixelShader.Get();
    }
    // LastTick is unchanged here, so the next call tries again without waiting for the interval.
    if (program == nullptr) return;

    // The fill placement's crop; the display aspect only where the frame has its storage aspect.
    const float storage = Configured.StorageAspect.load();
    const float display = Configured.DisplayAspect.load();
    const float frameAspect = static_cast<float>(Current.FrameWidth) / static_cast<float>(Current.FrameHeight);
    // Two percent absorbs coded padding: 1920 x 1088 against a storage aspect of 1.7778 differs by
    // 0.7 percent and takes the display aspect. A 1440 x 1080 frame differs by 25 percent and
    // keeps its own.
    const bool overrideAspect = storage > 0.0f && display > 0.0f && std::fabs(frameAspect / storage - 1.0f) < 0.02f;
    const VideoViewport placement = ComputeVideoViewportFit(kCaptureWidth, kCaptureHeight, Current.FrameWidth,
                                                            Current.FrameHeight, 1, overrideAspect ? display : 0.0f);
    const float uv[4] = {placement.UScale, placement.VScale, placement.UOffset, placement.VOffset};
    static constexpr float kPlain[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    WriteCropParameters(uv, kPlain);

    static constexpr float kOpaqueBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const D3D11_VIEWPORT viewport = {0.0f, 0.0f, static_cast<float>(kCaptureWidth), static_cast<float>(kCaptureHeight),
                                     0.0f, 1.0f};
    context->RSSetViewports(1, &viewport);
    context->OMSetRenderTargets(1, Backdrop.Target.GetAddressOf(), nullptr);
    context->ClearRenderTargetView(Backdrop.Target.Get(), kOpaqueBlack);
    context->OMSetBlendState(nullptr, nullptr, 0xFFFFFFFF);
    context->RSSetState(nullptr);
    // Without an input layout the vertex shader has to derive the three vertices of the draw from
    // their index.
    context->IASetInputLayout(nullptr);
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    context->VSSetShader(Frames.VideoVertexShader.Get(), nullptr, 0);
    context->PSSetShader(program, nullptr, 0);
    context->PSSetShaderResources(0, 1, &source);
    context->PSSetSamplers(0, 1, Frames.LinearClampSampler.GetAddressOf());
    context->Draw(3, 0);
    ID3D11ShaderResourceView* none = nullptr;
    ID3D11RenderTargetView* noTarget = nullptr;
    // D3D11 does not allow a resource to be bound as input and output at once, so the source must
    // not stay in the slot.
    context->PSSetShaderResources(0, 1, &none);
    context->OMSetRenderTargets(1, &noTarget, nullptr);
    // This only queues the copy; the Map of a later call picks it up.
    context->CopyResource(Backdrop.Staging.Get(), Backdrop.Texture.Get());

    Backdrop.NeedsToneMap = hostHdrFrame || Shared.Format != DXGI_FORMAT_R8G8B8A8_UNORM;
    Backdrop.LastTick = now;
    Backdrop.Pending = true;
    // Only the render target is put back. The viewport, shaders and blend state stay as set above,
    // so a later draw has to set its own.
    ID3D11RenderTargetView* composition = Devices.CompositionTarget.Get();
    context->OMSetRenderTargets(1, &composition, nullptr);
}
