// libVLC's output callbacks of the player's own output: the attach, setup and cleanup,
// the window callback, the negotiation of the shared format (update_output), the plane
// selection, and the shared texture and caption plane they make.
#include "video/D3D11VideoOutput.h"

#include <algorithm>

using Microsoft::WRL::ComPtr;

namespace {

// Relies on AttachToPlayer having registered the object itself as the opaque pointer.
D3D11VideoOutput* OutputOf(void* opaque) { return static_cast<D3D11VideoOutput*>(opaque); }

// libVLC's colour values of one negotiated format.
struct FormatChoice {
    DXGI_FORMAT Format;
    libvlc_video_color_space_t ColorSpace;
    libvlc_video_color_primaries_t Primaries;
    libvlc_video_transfer_func_t Transfer;
    // Goes into the content format word from bit 16 upwards.
    FrameFormatClass Class;
};

// Linear light needs the half floats, which can hold values above 1.0 for highlights.
constexpr FormatChoice kFp16{DXGI_FORMAT_R16G16B16A16_FLOAT, libvlc_video_colorspace_BT709,
                             libvlc_video_primaries_BT709, libvlc_video_transfer_func_LINEAR,
                             FrameFormatClass::Rgba16Float};
// Differs from kPq only in the transfer. A switch between the two keeps the shared texture,
// because CreateSharedTexture compares size and format alone.
constexpr FormatChoice kHlg{DXGI_FORMAT_R10G10B10A2_UNORM, libvlc_video_colorspace_BT2020,
                            libvlc_video_primaries_BT2020, libvlc_video_transfer_func_HLG, FrameFormatClass::Rgb10A2};
constexpr FormatChoice kPq{DXGI_FORMAT_R10G10B10A2_UNORM, libvlc_video_colorspace_BT2020, libvlc_video_primaries_BT2020,
                           libvlc_video_transfer_func_PQ, FrameFormatClass::Rgb10A2};
constexpr FormatChoice kSdr{DXGI_FORMAT_R8G8B8A8_UNORM, libvlc_video_colorspace_BT709, libvlc_video_primaries_BT709,
                            libvlc_video_transfer_func_SRGB, FrameFormatClass::Rgba8};

// Shader resource and render target, shared keyed with an NT handle or legacy shared.
D3D11_TEXTURE2D_DESC SharedDescription(std::uint32_t width, std::uint32_t height, DXGI_FORMAT format, bool keyed) {
    D3D11_TEXTURE2D_DESC desc = {};
    desc.Width = width;
    desc.Height = height;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = format;
    desc.SampleDesc.Count = 1;
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET;
    // D3D11 does not accept the plain shared flag together with the keyed mutex flag, so it is one
    // set or the other.
    desc.MiscFlags = keyed ? D3D11_RESOURCE_MISC_SHARED_KEYEDMUTEX | D3D11_RESOURCE_MISC_SHARED_NTHANDLE
                           : D3D11_RESOURCE_MISC_SHARED;
    return desc;
}

}  // namespace

// Needs both devices to exist already. The object is handed over as a raw pointer, so it must
// outlive the player's use of these callbacks. The message is written only on failure.
bool D3D11VideoOutput::AttachToPlayer(libvlc_media_player_t* player, std::wstring& message) {
    if (player == nullptr || Devices.HostDevice == nullptr || Devices.VlcContext == nullptr) {
        message = L"The Direct3D video output is not initialized.";
        return false;
    }
    // The null argument is the function loader, which only the OpenGL engines need.
    if (!libvlc_video_set_output_callbacks(player, libvlc_video_engine_d3d11, &OutputSetupCallback,
                                           &OutputCleanupCallback, &OutputWindowCallback, &OutputUpdateCallback,
                                           &OutputSwapCallback, &OutputMakeCurrentCallback, nullptr,
                                           &OutputMetadataCallback, &OutputSelectPlaneCallback, this)) {
        message = L"libVLC 4 rejected the custom Direct3D 11 output callbacks.";
        return false;
    }
    return true;
}

void D3D11VideoOutput::ResetSizeCallback() { Reports.Clear(); }

bool D3D11VideoOutput::OutputSetupCallback(void** opaque, const libvlc_video_setup_device_cfg_t*,
                                           libvlc_video_setup_device_info_t* device) {
    // Setup receives the address of the opaque pointer, unlike the other callbacks. It is left
    // unchanged, so they get the same object.
    if (opaque == nullptr || *opaque == nullptr || device == nullptr) return false;
    D3D11VideoOutput& self = *OutputOf(*opaque);
    // The session's devices change only under RenderMutex.
    std::lock_guard<std::mutex> renderLock(self.RenderMutex);
    if (self.Devices.VlcContext == nullptr) return false;
    self.Count(OutputCallback::Setup);
    // Both devices run with the multithread protection on, so libVLC needs no context mutex.
    self.LibVlcContextReference = self.Devices.VlcContext;
    device->u.d3d11.device_context = self.LibVlcContextReference.Get();
    device->u.d3d11.context_mutex = nullptr;
    return true;
}

void D3D11VideoOutput::OutputCleanupCallback(void* opaque) {
    if (opaque == nullptr) return;
    D3D11VideoOutput& self = *OutputOf(opaque);
    std::lock_guard<std::mutex> renderLock(self.RenderMutex);
    self.LibVlcContextReference.Reset();
}

// Stores the report functions first, then reports the present size at once, so libVLC has a size
// to start from without waiting for a resize.
void D3D11VideoOutput::OutputWindowCallback(void* opaque, libvlc_video_output_resize_cb reportSize,
                                            libvlc_video_output_mouse_move_cb reportMove,
                                            libvlc_video_output_mouse_press_cb reportPress,
                                            libvlc_video_output_mouse_release_cb reportRelease, void* reportOpaque) {
    if (opaque == nullptr) return;
    D3D11VideoOutput& self = *OutputOf(opaque);
    self.Reports.Store(reportSize, reportMove, reportPress, reportRelease, reportOpaque);
    HWND surface = nullptr;
    {
        // The lock covers only the read of the handle. The report below runs libVLC code, and
        // UpdateOutput takes the same mutex, so calling it under the lock could deadlock.
        std::lock_guard<std::mutex> renderLock(self.RenderMutex);
        surface = self.Current.SurfaceWindow;
    }
    RECT client = {};
    // Without a window, or when its client area cannot be read, the size reported is 1 x 1.
    unsigned width = 1;
    unsigned height = 1;
    if (surface != nullptr && GetClientRect(surface, &client)) {
        // A minimized window has an empty client area; the lower bound turns 0 x 0 into 1 x 1.
        width = static_cast<unsigned>(std::max<LONG>(1, client.right - client.left));
        height = static_cast<unsigned>(std::max<LONG>(1, client.bottom - client.top));
    }
    // Function and opaque value are taken as one pair, and the null test covers functions that are
    // not set.
    const VideoReportFunctions::SizeReport report = self.Reports.CopySizeReport();
    if (report.Function != nullptr) report.Function(report.Opaque, width, height);
}

bool D3D11VideoOutput::OutputUpdateCallback(void* opaque, const libvlc_video_render_cfg_t* config,
                                            libvlc_video_output_cfg_t* output) {
    if (opaque == nullptr || config == nullptr || output == nullptr) return false;
    return OutputOf(opaque)->UpdateOutput(*config, *output);
}

bool D3D11VideoOutput::OutputSelectPlaneCallback(void* opaque, size_t plane, void* output) {
    return opaque != nullptr && OutputOf(opaque)->SelectPlane(plane, output);
}

// Picks a format from the source transfer and the state of the output, makes or reuses the shared
// texture, binds it for libVLC and then fills in the answer. If the texture fails, neither output
// nor the previous negotiated answer is changed.
bool D3D11VideoOutput::UpdateOutput(const libvlc_video_render_cfg_t& config, libvlc_video_output_cfg_t& output) {
    Count(OutputCallback::UpdateOutput);
    // Has to come before the lock: locking a std::mutex again on the thread that owns it is
    // undefined behaviour.
    if (InsideFrame.load()) {
        // libVLC's Prepare asks again inside the frame bracket when a decoded picture's size
        // differs: RenderMutex is this thread's already, and the texture libVLC is drawing
        // into cannot be made again now. It draws into the current one.
        if (Shared.Texture == nullptr) {
            Count(OutputCallback::UpdateFailure);
            return false;
        }
        // Repeats the last answer and leaves the frame size as it was, so both still describe the
        // texture in use.
        output = Current.Negotiated;
        return true;
    }
    std::lock_guard<std::mutex> renderLock(RenderMutex);
    const int transfer = config.transfer;
    const bool pqOrHlg = transfer == libvlc_video_transfer_func_PQ || transfer == libvlc_video_transfer_func_HLG;
    // Both conditions are needed for any HDR format. Without them even a PQ source is negotiated
    // as kSdr, and libVLC has to deliver it converted.
    const bool hdrOutput = Devices.IsLinear() && Devices.HdrColorSpaceApplied.load();
    // The fallback, which also serves an SDR source on an HDR output while the half float callback
    // is not allowed.
    const FormatChoice* choice = &kSdr;
    if (hdrOutput && Fp16CallbackAllowed.load() && !pqOrHlg) {
        choice = &kFp16;
    } else if (hdrOutput && transfer == libvlc_video_transfer_func_HLG && Frames.HlgToScRgbShader != nullptr) {
        choice = &kHlg;
    } else if (hdrOutput && pqOrHlg) {
        // Without the HLG program libVLC delivers an HLG source as PQ.
        choice = &kPq;
    }

    if (!CreateSharedTexture(config.width, config.height, choice->Format)) {
        Count(OutputCallback::UpdateFailure);
        Fault.store(FaultStage::UpdateOutputTexture);
        return false;
    }
    {
        // Scoped, because the same mutex is locked again at the end of this function.
        std::lock_guard<std::mutex> statusLock(CallbackStatusMutex);
        const TransferCode negotiated = TransferCodeFromLibVlc(choice->Transfer);
        Callbacks.HdrTransfer =
            negotiated == TransferCode::Linear || negotiated == TransferCode::Pq || negotiated == TransferCode::Hlg;
        // Static HDR10 metadata belongs to PQ. Dropping it for other formats keeps the values of
        // an earlier stream from being applied to this one.
        if (choice != &kPq) Callbacks.StreamMetadata = CallbackStatus::StreamHdr10Metadata{};
    }
    // CreateSharedTexture may have replaced the view, so the current one is bound on libVLC's
    // context each time.
    ID3D11RenderTargetView* target = Shared.VlcRenderTarget.Get();
    Devices.VlcContext->OMSetRenderTargets(1, &target, nullptr);

    output.u.dxgi_format = choice->Format;
    output.full_range = true;
    output.colorspace = choice->ColorSpace;
    output.primaries = choice->Primaries;
    output.transfer = choice->Transfer;
    output.orientation = libvlc_video_orient_top_left;
    // Kept for the repeated request inside a frame, which answers with it.
    Current.Negotiated = output;

    // The size as requested, not the texture's: a 4 x 4 request keeps 4 here while the texture is
    // 8 x 8.
    Current.FrameWidth = config.width;
    Current.FrameHeight = config.height;
    // Ends the invalidation begun by InvalidateFrameForNewMedia; from here on the backdrop can
    // capture again.
    Backdrop.FrameInvalid.store(false);
    // Bits 0 to 7 hold the source transfer, bits 8 to 15 the output transfer and the bits from 16
    // the class. Source code 2, output code 3 and class 1 would give 0x00010302. CaptureBackdrop
    // reads the middle byte, so both places must change together.
    const std::uint32_t contentFormat = static_cast<std::uint32_t>(TransferCodeFromLibVlc(transfer)) |
                                        static_cast<std::uint32_t>(TransferCodeFromLibVlc(choice->Transfer)) << 8 |
                                        static_cast<std::uint32_t>(choice->Class) << 16;
    // Catches a change that keeps the texture, such as HLG to PQ; CreateSharedTexture resets the
    // sampler only when it makes a new one.
    if (Callbacks.ContentFormat.load() != contentFormat) ResetLuminanceSampler();
    std::lock_guard<std::mutex> statusLock(CallbackStatusMutex);
    Callbacks.ContentFormat.store(contentFormat);
    return true;
}

// Hands out the render target of the video for plane 0 and of the captions for plane 1. Other
// planes, and a plane without a target, return false and leave output unwritten. The pointer is
// passed without an added reference, so Shared and Captions remain the owners.
bool D3D11VideoOutput::SelectPlane(size_t plane, void* output) {
    if (output == nullptr) return false;
    ID3D11RenderTargetView* view = nullptr;
    if (plane == 0) {
        view = Shared.VlcRenderTarget.Get();
    } else if (plane == 1 && Captions.Armed && !Captions.Disabled) {
        view = Captions.VlcTarget.Get();
    }
    if (view == nullptr) return false;
    *static_cast<ID3D11RenderTargetView**>(output) = view;
    Count(OutputCallback::SelectPlane);
    return true;
}

// The host device creates the texture and libVLC's device opens it. Each then gets its own view of
// the same memory: the host one to sample, libVLC one to render. A matching texture is reused.
bool D3D11VideoOutput::CreateSharedTexture(std::uint32_t width, std::uint32_t height, DXGI_FORMAT format) {
    if (Devices.HostDevice == nullptr || Devices.VlcDevice == nullptr) return false;
    // Clamped before the comparison, so a repeated 4 x 4 request matches the existing 8 x 8
    // texture instead of making it again.
    width = std::max<std::uint32_t>(8, width);
    height = std::max<std::uint32_t>(8, height);
    // The views are tested too, so a texture without both of them is not reused.
    if (Shared.Texture != nullptr && Shared.VlcRenderTarget != nullptr && Shared.View != nullptr &&
        Shared.Width.load() == width && Shared.Height.load() == height && Shared.Format == format) {
        Shared.ReuseCount.fetch_add(1);
        return true;
    }
    // Released before the new pair is made, so two full-size textures need not exist at once.
    ReleaseSharedTexture();

    HRESULT hr = CreateSharedPair(SharedDescription(width, height, format, Shared.KeyedSharing), Shared.Texture,
                                  Shared.Handle, Shared.VlcTexture, Shared.KeyedMutex, Shared.VlcKeyedMutex);
    if (SUCCEEDED(hr)) {
        D3D11_SHADER_RESOURCE_VIEW_DESC view = {};
        view.Format = format;
        view.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
        view.Texture2D.MostDetailedMip = 0;
        view.Texture2D.MipLevels = 1;
        hr = Devices.HostDevice->CreateShaderResourceView(Shared.Texture.Get(), &view, &Shared.View);
    }
    if (SUCCEEDED(hr)) {
        D3D11_RENDER_TARGET_VIEW_DESC target = {};
        target.Format = format;
        target.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
        target.Texture2D.MipSlice = 0;
        hr = Devices.VlcDevice->CreateRenderTargetView(Shared.VlcTexture.Get(), &target, &Shared.VlcRenderTarget);
    }
    if (FAILED(hr)) {
        // Drops whatever part of the chain succeeded; the error is stored afterwards so that it is
        // the value left behind.
        ReleaseSharedTexture();
        Shared.Error.store(hr);
        return false;
    }
    // Recorded only after every step has succeeded, since the reuse test relies on these values
    // describing a complete texture.
    Shared.Format = format;
    Shared.Width.store(width);
    Shared.Height.store(height);
    ResetLuminanceSampler();
    Shared.Error.store(S_OK);
    // A new texture ends a fault.
    OutputFaulted.store(false);
    FaultPosted.store(false);
    // Captions are optional: the result is ignored, and a failure here does not fail the video
    // texture.
    if (Captions.ToSdrShader != nullptr && Captions.ToScRgbShader != nullptr && Captions.BlendState != nullptr) {
        CreateCaptionPlane(width, height);
    }
    return true;
}

// Makes the plane in the size of the video texture but in 8-bit BGRA with alpha, whatever the
// video format is. Both conversion programs are required, so the plane can be drawn on an SDR or
// an scRGB target.
bool D3D11VideoOutput::CreateCaptionPlane(std::uint32_t width, std::uint32_t height) {
    // Comes before the checks, so an outdated plane is gone even when no new one can be made.
    ReleaseCaptionPlane();
    if (Devices.HostDevice == nullptr || Devices.VlcDevice == nullptr || Captions.ToSdrShader == nullptr ||
        Captions.ToScRgbShader == nullptr || Captions.BlendState == nullptr) {
        return false;
    }
    HRESULT hr = CreateSharedPair(SharedDescription(width, height, DXGI_FORMAT_B8G8R8A8_UNORM, Shared.KeyedSharing),
                                  Captions.Texture, Captions.SharedHandle, Captions.VlcTexture, Captions.KeyedMutex,
                                  Captions.VlcKeyedMutex);
    // A null description gives the view the format and the whole mip range of the texture.
    if (SUCCEEDED(hr))
        hr = Devices.HostDevice->CreateShaderResourceView(Captions.Texture.Get(), nullptr, &Captions.View);
    if (SUCCEEDED(hr)) {
        hr = Devices.VlcDevice->CreateRenderTargetView(Captions.VlcTexture.Get(), nullptr, &Captions.VlcTarget);
    }
    if (FAILED(hr)) {
        ReleaseCaptionPlane();
        return false;
    }
    // A new plane lifts an earlier disabling; SelectPlane still requires Armed as well.
    Captions.Disabled = false;
    return true;
}

void D3D11VideoOutput::ReleaseCaptionPlane() { Captions.ReleasePlane(); }

// Each step runs only if the previous one succeeded, and the first error is returned. Outputs
// already filled are not undone here; both callers release them on failure.
HRESULT D3D11VideoOutput::CreateSharedPair(const D3D11_TEXTURE2D_DESC& desc, ComPtr<ID3D11Texture2D>& texture,
                                           SharedTextureHandle& handle, ComPtr<ID3D11Texture2D>& vlcTexture,
                                           ComPtr<IDXGIKeyedMutex>& keyedMutex,
                                           ComPtr<IDXGIKeyedMutex>& vlcKeyedMutex) {
    // Must agree with the sharing flags in desc; both callers build desc from the same setting.
    const bool keyed = Shared.KeyedSharing;
    HRESULT hr = Devices.HostDevice->CreateTexture2D(&desc, nullptr, &texture);
    if (SUCCEEDED(hr)) hr = Platform.ShareTexture(texture.Get(), Devices.VlcDevice.Get(), keyed, handle, vlcTexture);
    // Each device needs its own mutex interface, taken from its own view of the shared texture.
    // With legacy sharing neither is requested.
    if (SUCCEEDED(hr) && keyed) hr = Platform.KeyedMutexOf(texture.Get(), keyedMutex);
    if (SUCCEEDED(hr) && keyed) hr = Platform.KeyedMutexOf(vlcTexture.Get(), vlcKeyedMutex);
    return hr;
}
