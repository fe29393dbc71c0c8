/*
 * Builds the two Direct3D 11 devices and the swap chain of a video surface, and takes them apart
 * again. Create goes from adapter to host device, carrier, swap chain, libVLC's device, colour
 * space and render targets, and ends by presenting black. Carrier is the state the steps share:
 * the colour space and the layout of the targets follow from it, so it is stored before the
 * helpers that read it run. A refused carrier steps down towards SDR. Teardown runs the other way:
 * back buffer, swap chain, then devices, as unbinding needs the host context.
 */
#include "video/VideoOutputDevices.h"

#include "video/VideoFailureText.h"

using Microsoft::WRL::ComPtr;

namespace {

// Highest first: Direct3D takes the first level of the list that the adapter supports.
constexpr D3D_FEATURE_LEVEL kFullLevels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1,
                                             D3D_FEATURE_LEVEL_10_0};
constexpr D3D_FEATURE_LEVEL kShortLevels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0};
constexpr std::uint64_t kOneGiB = 1ull << 30;

// The full feature-level list, then the short one when the first attempt failed
// with E_INVALIDARG (systems without 11_1) or, for the video device, with anything.
HRESULT CreateDeviceWithLevels(VideoOutputPlatform& platform, IDXGIAdapter* adapter, D3D_DRIVER_TYPE type, UINT flags,
                               bool shortListAfterAnyFailure, ComPtr<ID3D11Device>& device,
                               ComPtr<ID3D11DeviceContext>& context) {
    // GetAddressOf hands out the slot without releasing what it holds, so both are emptied before
    // each attempt.
    device.Reset();
    context.Reset();
    HRESULT hr = platform.CreateDevice(adapter, type, flags, kFullLevels, ARRAYSIZE(kFullLevels), device.GetAddressOf(),
                                       context.GetAddressOf());
    if (FAILED(hr) && (hr == E_INVALIDARG || shortListAfterAnyFailure)) {
        device.Reset();
        context.Reset();
        hr = platform.CreateDevice(adapter, type, flags, kShortLevels, ARRAYSIZE(kShortLevels), device.GetAddressOf(),
                                   context.GetAddressOf());
    }
    if (FAILED(hr)) {
        device.Reset();
        context.Reset();
    }
    return hr;
}

// Walks the hardware adapters in DXGI's preference order and returns the first that fits the
// preference. Null means that nothing fitted or that IDXGIFactory6 is unavailable; Create accepts
// that for Automatic alone.
ComPtr<IDXGIAdapter1> ChooseAdapter(VideoOutputPlatform& platform, GpuPreference preference) {
    ComPtr<IDXGIFactory1> factory;
    if (FAILED(CreateDXGIFactory1(IID_PPV_ARGS(&factory)))) return nullptr;
    ComPtr<IDXGIFactory6> factory6;
    if (FAILED(factory.As(&factory6))) return nullptr;
    const DXGI_GPU_PREFERENCE order = preference == GpuPreference::Integrated ? DXGI_GPU_PREFERENCE_MINIMUM_POWER
                                                                              : DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE;
    // The way out without a match is the enumeration failing, as it does once index is past the
    // last adapter.
    for (UINT index = 0;; ++index) {
        ComPtr<IDXGIAdapter1> adapter;
        if (FAILED(platform.EnumAdapterByGpuPreference(factory6.Get(), index, order, adapter.GetAddressOf()))) {
            return nullptr;
        }
        DXGI_ADAPTER_DESC1 desc = {};
        if (FAILED(platform.GetAdapterDesc1(adapter.Get(), &desc)) || (desc.Flags & DXGI_ADAPTER_FLAG_SOFTWARE)) {
            continue;
        }
        // DXGI's order ranks adapters but does not tell their kind, so dedicated memory decides: 8
        // GiB counts as dedicated, 512 MiB as integrated, exactly 1 GiB as dedicated.
        const bool dedicated = desc.DedicatedVideoMemory >= kOneGiB;
        switch (preference) {
            case GpuPreference::HighPerformance:
                if (dedicated) return adapter;
                break;
            case GpuPreference::Integrated:
                if (!dedicated) return adapter;
                break;
            default:
                return adapter;
        }
    }
}

// A driver may give no description, an empty one, or fill all of it without a terminator.
std::wstring AdapterName(VideoOutputPlatform& platform, IDXGIAdapter* adapter) {
    DXGI_ADAPTER_DESC desc = {};
    std::size_t length = 0;
    if (SUCCEEDED(platform.GetAdapterDesc(adapter, &desc))) {
        // Bounded by the array, so a description without a terminator gives its full 128
        // characters and no read beyond them.
        length = wcsnlen(desc.Description, ARRAYSIZE(desc.Description));
    }
    return length == 0 ? std::wstring(L"Unknown GPU") : std::wstring(desc.Description, length);
}

// The call returns the length without the terminator, so the value must be exactly "0": unset
// gives 0, "00" gives 2, and both leave HDR10 on.
bool Hdr10OutputTurnedOff() {
    wchar_t value[8] = {};
    return GetEnvironmentVariableW(L"Q9_VIDEO_HDR10_OUTPUT", value, 8) == 1 && value[0] == L'0';
}

}  // namespace

// Has the runtime lock the device's immediate context, so that several threads may call it. A
// device without the interface carries on unprotected and no error is reported.
void EnableMultithreadProtection(ID3D11Device* device) {
    if (device == nullptr) return;
    ComPtr<ID3D10Multithread> multithread;
    if (SUCCEEDED(device->QueryInterface(__uuidof(ID3D10Multithread),
                                         reinterpret_cast<void**>(multithread.GetAddressOf())))) {
        multithread->SetMultithreadProtected(TRUE);
    }
}

// Create and FallBackToScRgb write the scRGB and SDR formats out themselves when they step down,
// so a change here has to be made there too.
DXGI_FORMAT CarrierFormat(OutputCarrier carrier) {
    switch (carrier) {
        case OutputCarrier::Pq:
            return DXGI_FORMAT_R10G10B10A2_UNORM;
        case OutputCarrier::ScRgb:
            return DXGI_FORMAT_R16G16B16A16_FLOAT;
        default:
            return DXGI_FORMAT_R8G8B8A8_UNORM;
    }
}

DXGI_SWAP_CHAIN_DESC1 OutputSwapChainDesc(DXGI_FORMAT format, UINT width, UINT height) {
    DXGI_SWAP_CHAIN_DESC1 desc = {};
    desc.Width = width;
    desc.Height = height;
    desc.Format = format;
    desc.Stereo = FALSE;
    // The flip model used below takes no multisampled back buffers and needs at least two of them.
    desc.SampleDesc.Count = 1;
    desc.SampleDesc.Quality = 0;
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.BufferCount = 2;
    desc.Scaling = DXGI_SCALING_STRETCH;
    desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
    desc.AlphaMode = DXGI_ALPHA_MODE_IGNORE;
    desc.Flags = 0;
    return desc;
}

// ClearState drops the context's references to bound views; Flush then lets Direct3D carry out
// destruction it had put off. Both are needed before back buffers can be resized or the window
// given another swap chain.
void UnbindPipeline(ID3D11DeviceContext* context) {
    if (context == nullptr) return;
    context->ClearState();
    context->Flush();
}

// On false, error is set and the objects made so far stay in the members. probeDisplay is called
// once, after the host device exists.
bool VideoOutputDevices::Create(HWND surface, GpuPreference preference, const std::function<bool()>& probeDisplay,
                                std::wstring& error) {
    RECT client = {};
    GetClientRect(surface, &client);
    // An empty client area becomes 1 x 1, because DXGI reads a size of 0 as "take the window's": 0
    // and 1 give 1, 1280 stays 1280.
    const UINT width = client.right - client.left < 2 ? 1 : static_cast<UINT>(client.right - client.left);
    const UINT height = client.bottom - client.top < 2 ? 1 : static_cast<UINT>(client.bottom - client.top);

    const bool automatic = preference == GpuPreference::Automatic;
    const ComPtr<IDXGIAdapter1> adapter = ChooseAdapter(Platform, preference);
    if (!automatic && adapter == nullptr) {
        error =
            L"Requested GPU class was not found (UMA iGPU / >=1GiB dedicated dGPU). DXGI ordering alone does "
            L"not prove GPU type; previous adapter is retained.";
        return false;
    }

    // Starts as a failure, so that Automatic without an adapter falls through to the default
    // hardware device below. A requested GPU class never gets that second attempt.
    HRESULT hr = E_FAIL;
    if (adapter != nullptr) {
        // Direct3D requires the driver type UNKNOWN whenever an adapter is passed.
        hr = CreateDeviceWithLevels(Platform, adapter.Get(), D3D_DRIVER_TYPE_UNKNOWN, D3D11_CREATE_DEVICE_BGRA_SUPPORT,
                                    false, HostDevice, HostContext);
    }
    if (FAILED(hr) && automatic) {
        hr = CreateDeviceWithLevels(Platform, nullptr, D3D_DRIVER_TYPE_HARDWARE, D3D11_CREATE_DEVICE_BGRA_SUPPORT,
                                    false, HostDevice, HostContext);
    }
    if (FAILED(hr)) {
        error = FormatHresultFailure(L"D3D11CreateDevice (host)", hr);
        return false;
    }

    // The factory is fetched back from the device, so it belongs to the adapter really in use,
    // even when the default device was made. MakeWindowAssociation also has to go to the factory
    // that makes the swap chain.
    ComPtr<IDXGIDevice> dxgiDevice;
    ComPtr<IDXGIAdapter> deviceAdapter;
    ComPtr<IDXGIFactory2> factory;
    if (FAILED(HostDevice.As(&dxgiDevice)) || FAILED(dxgiDevice->GetAdapter(&deviceAdapter)) ||
        FAILED(deviceAdapter->GetParent(IID_PPV_ARGS(&factory)))) {
        error = L"Could not obtain the DXGI adapter/factory for the video surface.";
        return false;
    }
    // The leading :: reaches the free function, which the member of the same name hides.
    AdapterName = ::AdapterName(Platform, deviceAdapter.Get());

    const bool hdrDisplay = probeDisplay();
    DisplayHdrAtInit = hdrDisplay;
    // No HDR display gives SDR; an HDR display gives PQ, or scRGB when the environment variable
    // turns HDR10 off.
    Carrier.store(!hdrDisplay ? OutputCarrier::Sdr : Hdr10OutputTurnedOff() ? OutputCarrier::ScRgb : OutputCarrier::Pq);

    // Each refused carrier steps down towards SDR: HDR10, then scRGB, then SDR.
    bool created = CreateSwapChain(factory.Get(), surface, CarrierFormat(Carrier.load()), width, height, hr);
    if (!created && IsPq()) {
        Carrier.store(OutputCarrier::ScRgb);
        created = CreateSwapChain(factory.Get(), surface, DXGI_FORMAT_R16G16B16A16_FLOAT, width, height, hr);
    }
    if (!created && IsLinear()) {
        Carrier.store(OutputCarrier::Sdr);
        created = CreateSwapChain(factory.Get(), surface, DXGI_FORMAT_R8G8B8A8_UNORM, width, height, hr);
    }
    // hr now holds the result of the last carrier tried, not of the first one refused.
    if (!created) {
        error = FormatHresultFailure(L"CreateSwapChainForHwnd", hr);
        return false;
    }
    // Keeps DXGI from switching to exclusive fullscreen by itself on Alt+Enter.
    factory->MakeWindowAssociation(surface, DXGI_MWA_NO_ALT_ENTER);

    // Made on the host device's own adapter, since the two devices share textures. The true lets
    // the short level list follow any failure, not just E_INVALIDARG.
    hr = CreateDeviceWithLevels(Platform, deviceAdapter.Get(), D3D_DRIVER_TYPE_UNKNOWN,
                                D3D11_CREATE_DEVICE_BGRA_SUPPORT | D3D11_CREATE_DEVICE_VIDEO_SUPPORT, true, VlcDevice,
                                VlcContext);
    if (FAILED(hr)) {
        error = FormatHresultFailure(L"Video-capable D3D11CreateDevice (VLC)", hr);
        return false;
    }

    // Set before the targets are made, because FallBackToScRgb resizes to BackBufferWidth and
    // BackBufferHeight.
    SwapChainWidth = BackBufferWidth = width;
    SwapChainHeight = BackBufferHeight = height;
    BackBufferError = S_OK;
    EnableMultithreadProtection(VlcDevice.Get());
    EnableMultithreadProtection(HostDevice.Get());

    // A swap chain that was created may still refuse its colour space. PQ then gives way to scRGB;
    // if scRGB is refused as well, the chain is made once more as SDR.
    bool applied = IsLinear() && ApplySwapChainColorSpace(true);
    if (IsPq() && !applied) {
        DropSwapChain();
        Carrier.store(OutputCarrier::ScRgb);
        if (!CreateSwapChain(factory.Get(), surface, DXGI_FORMAT_R16G16B16A16_FLOAT, width, height, hr)) {
            Carrier.store(OutputCarrier::Sdr);
            if (!CreateSwapChain(factory.Get(), surface, DXGI_FORMAT_R8G8B8A8_UNORM, width, height, hr)) {
                error = FormatHresultFailure(L"CreateSwapChainForHwnd (PQ fallback)", hr);
                return false;
            }
        }
    }
    // Serves the scRGB chain just made in place of the PQ one; a colour space already applied is
    // not set again.
    if (Carrier.load() == OutputCarrier::ScRgb && !applied) applied = ApplySwapChainColorSpace(true);
    HdrColorSpaceApplied.store(applied);
    if (!applied) {
        if (IsLinear()) {
            DropSwapChain();
            Carrier.store(OutputCarrier::Sdr);
            if (!CreateSwapChain(factory.Get(), surface, DXGI_FORMAT_R8G8B8A8_UNORM, width, height, hr)) {
                error = FormatHresultFailure(L"CreateSwapChainForHwnd (HDR->SDR fallback)", hr);
                return false;
            }
        }
        // The result is ignored: this is the colour space DXGI assumes for an 8-bit chain anyway.
        ApplySwapChainColorSpace(false);
    }

    // FallBackToScRgb makes the targets itself, so when it returns true nothing is left to create.
    if (!CreateBackBufferTargets() && !(IsPq() && FallBackToScRgb())) {
        error = L"Could not create the Direct3D swap-chain render target.";
        return false;
    }
    ClearTargets();
    // Shows black until the first frame arrives. Interval 0 does not wait for the vertical blank,
    // and a failed present does not fail Create.
    Platform.Present(SwapChain.Get(), 0, 0);
    return true;
}

bool VideoOutputDevices::CreateSwapChain(IDXGIFactory2* factory, HWND surface, DXGI_FORMAT format, UINT width,
                                         UINT height, HRESULT& result) {
    const DXGI_SWAP_CHAIN_DESC1 desc = OutputSwapChainDesc(format, width, height);
    // The old chain goes first, as a window cannot have two flip-model swap chains at once.
    SwapChain.Reset();
    result = Platform.CreateSwapChainForHwnd(factory, HostDevice.Get(), surface, desc, SwapChain.GetAddressOf());
    if (FAILED(result)) SwapChain.Reset();
    return SUCCEEDED(result);
}

// Direct3D may put off destroying the released chain; the flush makes it go before CreateSwapChain
// runs for the same window. Create calls this before making any back-buffer view that could hold
// the chain.
void VideoOutputDevices::DropSwapChain() {
    ReleaseSwapChain();
    UnbindPipeline(HostContext.Get());
}

// Reads the carrier to tell PQ from scRGB, so Carrier must already match the chain's format. False
// leaves the chain's colour space as it was.
bool VideoOutputDevices::ApplySwapChainColorSpace(bool hdr) {
    if (SwapChain == nullptr) return false;
    const DXGI_COLOR_SPACE_TYPE space = !hdr     ? DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709
                                        : IsPq() ? DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020
                                                 : DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709;
    UINT support = 0;
    // The query can succeed and still answer no: support without the present flag counts as a
    // refusal.
    if (FAILED(Platform.CheckColorSpaceSupport(SwapChain.Get(), space, &support)) ||
        (support & DXGI_SWAP_CHAIN_COLOR_SPACE_SUPPORT_FLAG_PRESENT) == 0) {
        return false;
    }
    return SUCCEEDED(Platform.SetColorSpace1(SwapChain.Get(), space));
}

// SDR and scRGB are composed straight into the back buffer. PQ is composed into a floating-point
// scene texture, with the back buffer as a second target. The members are assigned after
// everything has succeeded, so a failure leaves them unchanged and puts its HRESULT in
// BackBufferError.
bool VideoOutputDevices::CreateBackBufferTargets() {
    if (SwapChain == nullptr || HostDevice == nullptr) return false;
    ComPtr<ID3D11Texture2D> backBuffer;
    HRESULT hr = Platform.GetBackBuffer(SwapChain.Get(), &backBuffer);
    if (SUCCEEDED(hr) && !IsPq()) {
        ComPtr<ID3D11RenderTargetView> target;
        hr = HostDevice->CreateRenderTargetView(backBuffer.Get(), nullptr, &target);
        if (SUCCEEDED(hr)) {
            CompositionTarget = target;
            return true;
        }
    } else if (SUCCEEDED(hr)) {
        D3D11_TEXTURE2D_DESC backDesc = {};
        backBuffer->GetDesc(&backDesc);
        D3D11_TEXTURE2D_DESC sceneDesc = {};
        // Taken from the back buffer itself, so that scene and output match pixel for pixel.
        sceneDesc.Width = backDesc.Width;
        sceneDesc.Height = backDesc.Height;
        sceneDesc.MipLevels = 1;
        sceneDesc.ArraySize = 1;
        sceneDesc.Format = DXGI_FORMAT_R16G16B16A16_FLOAT;
        sceneDesc.SampleDesc.Count = 1;
        sceneDesc.Usage = D3D11_USAGE_DEFAULT;
        // Drawn into as the composition target, then readable by a shader through PqSceneView.
        sceneDesc.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
        ComPtr<ID3D11RenderTargetView> backTarget;
        ComPtr<ID3D11Texture2D> scene;
        ComPtr<ID3D11RenderTargetView> sceneTarget;
        ComPtr<ID3D11ShaderResourceView> sceneView;
        hr = HostDevice->CreateRenderTargetView(backBuffer.Get(), nullptr, &backTarget);
        // From here the first failure skips the remaining steps and its result stays in hr.
        if (SUCCEEDED(hr)) hr = HostDevice->CreateTexture2D(&sceneDesc, nullptr, &scene);
        if (SUCCEEDED(hr)) hr = HostDevice->CreateRenderTargetView(scene.Get(), nullptr, &sceneTarget);
        if (SUCCEEDED(hr)) hr = HostDevice->CreateShaderResourceView(scene.Get(), nullptr, &sceneView);
        if (SUCCEEDED(hr)) {
            BackBufferTarget = backTarget;
            PqSceneTexture = scene;
            CompositionTarget = sceneTarget;
            PqSceneView = sceneView;
            return true;
        }
    }
    BackBufferError = hr;
    return false;
}

void VideoOutputDevices::ReleaseBackBufferViews() {
    CompositionTarget.Reset();
    BackBufferTarget.Reset();
    PqSceneView.Reset();
    PqSceneTexture.Reset();
}

// Turns the existing PQ chain into scRGB in place, without needing the factory or the window. When
// it returns false the old views are already gone.
bool VideoOutputDevices::FallBackToScRgb() {
    if (!IsPq() || SwapChain == nullptr || HostContext == nullptr) return false;
    // ResizeBuffers fails while anything still refers to a back buffer, so bindings and views go
    // first and the flush completes their release.
    HostContext->ClearState();
    ReleaseBackBufferViews();
    HostContext->Flush();
    // A buffer count of 0 keeps the present two; the flags repeat the 0 the chain was created
    // with.
    if (FAILED(SwapChain->ResizeBuffers(0, BackBufferWidth, BackBufferHeight, DXGI_FORMAT_R16G16B16A16_FLOAT, 0))) {
        return false;
    }
    // Stored before the next two calls, which pick colour space and target layout by it.
    Carrier.store(OutputCarrier::ScRgb);
    if (!ApplySwapChainColorSpace(true) || !CreateBackBufferTargets()) return false;
    HdrColorSpaceApplied.store(true);
    ClearTargets();
    return true;
}

void VideoOutputDevices::ClearTargets() {
    if (HostContext == nullptr || CompositionTarget == nullptr) return;
    static constexpr float kOpaqueBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    ID3D11RenderTargetView* target = CompositionTarget.Get();
    HostContext->OMSetRenderTargets(1, &target, nullptr);
    HostContext->ClearRenderTargetView(CompositionTarget.Get(), kOpaqueBlack);
    // Set for PQ alone. Clearing just the scene would leave the back buffer, which is what Present
    // shows, undefined.
    if (BackBufferTarget != nullptr) HostContext->ClearRenderTargetView(BackBufferTarget.Get(), kOpaqueBlack);
}

void VideoOutputDevices::ReleaseBackBuffer() {
    // The bound back buffer keeps the swap chain and through it the device.
    UnbindPipeline(HostContext.Get());
    ReleaseBackBufferViews();
    // Zero marks that no back buffer is held; SwapChainWidth and SwapChainHeight stay until
    // ForgetSession.
    BackBufferWidth = 0;
    BackBufferHeight = 0;
}

// Back-buffer views keep the chain alive, so ReleaseBackBuffer belongs before this.
void VideoOutputDevices::ReleaseSwapChain() { SwapChain.Reset(); }

// Comes last in a teardown: without HostContext, UnbindPipeline returns without doing anything.
void VideoOutputDevices::ReleaseDevices() {
    HostContext.Reset();
    HostDevice.Reset();
    VlcContext.Reset();
    VlcDevice.Reset();
}

// Resets values and releases no object. BackBufferError is left alone, so the last failure can
// still be read afterwards.
void VideoOutputDevices::ForgetSession() {
    DisplayHdrAtInit = false;
    Carrier.store(OutputCarrier::Sdr);
    HdrColorSpaceApplied.store(false);
    AdapterName.clear();
    SwapChainWidth = 0;
    SwapChainHeight = 0;
}
