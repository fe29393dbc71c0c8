// Adapter choice, the two devices, the flip-model swap chain with its carriers and
// colour spaces, and the back-buffer views.
#include "video/D3D11VideoOutput.h"

#include "video/VideoFailureText.h"

using Microsoft::WRL::ComPtr;

namespace {

// Ordered from the highest level down, as D3D11CreateDevice takes the first one it can provide. A
// runtime that does not know 11_1 rejects the whole list with E_INVALIDARG, hence the second list
// without it.
constexpr D3D_FEATURE_LEVEL kFullLevels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0,
                                             D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0};
constexpr D3D_FEATURE_LEVEL kShortLevels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1,
                                              D3D_FEATURE_LEVEL_10_0};
constexpr std::uint64_t kOneGiB = 1ull << 30;

// The full feature-level list, then the short one when the first attempt failed
// with E_INVALIDARG (systems without 11_1) or, for the video device, with anything.
HRESULT CreateDeviceWithLevels(VideoOutputPlatform& platform, IDXGIAdapter* adapter, D3D_DRIVER_TYPE type,
                               UINT flags, bool shortListAfterAnyFailure, ComPtr<ID3D11Device>& device,
                               ComPtr<ID3D11DeviceContext>& context) {
    device.Reset();
    context.Reset();
    HRESULT hr = platform.CreateDevice(adapter, type, flags, kFullLevels, ARRAYSIZE(kFullLevels),
                                       device.GetAddressOf(), context.GetAddressOf());
    if (FAILED(hr) && (hr == E_INVALIDARG || shortListAfterAnyFailure)) {
        // GetAddressOf does not release what the pointer holds, so both are emptied before they
        // are filled again.
        device.Reset();
        context.Reset();
        hr = platform.CreateDevice(adapter, type, flags, kShortLevels, ARRAYSIZE(kShortLevels),
                                   device.GetAddressOf(), context.GetAddressOf());
    }
    if (FAILED(hr)) {
        device.Reset();
        context.Reset();
    }
    return hr;
}

// Walks the adapters in DXGI's order of preference and returns the first hardware one that fits.
// Preference 1 wants dedicated memory of at least 1 GiB, 2 wants less than that, and other values
// take the first. Null means that no adapter fits or that the system has no IDXGIFactory6.
ComPtr<IDXGIAdapter1> ChooseAdapter(VideoOutputPlatform& platform, std::int32_t preference) {
    ComPtr<IDXGIFactory1> factory;
    if (FAILED(CreateDXGIFactory1(IID_PPV_ARGS(&factory)))) return nullptr;
    ComPtr<IDXGIFactory6> factory6;
    if (FAILED(factory.As(&factory6))) return nullptr;
    const DXGI_GPU_PREFERENCE order =
        preference == 2 ? DXGI_GPU_PREFERENCE_MINIMUM_POWER : DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE;
    for (UINT index = 0;; ++index) {
        ComPtr<IDXGIAdapter1> adapter;
        // Also the end of the list: enumeration fails past the last adapter, and that is what
        // stops the loop.
        if (FAILED(platform.EnumAdapterByGpuPreference(factory6.Get(), index, order, adapter.GetAddressOf()))) {
            return nullptr;
        }
        DXGI_ADAPTER_DESC1 desc = {};
        if (FAILED(platform.GetAdapterDesc1(adapter.Get(), &desc)) || (desc.Flags & DXGI_ADAPTER_FLAG_SOFTWARE)) {
            continue;
        }
        const bool dedicated = desc.DedicatedVideoMemory >= kOneGiB;
        // The order is only a ranking, so the memory size decides the class. An adapter with 128
        // MiB passes for preference 2, one with 8 GiB or with exactly 1 GiB for preference 1.
        if (preference == 1 ? dedicated : preference == 2 ? !dedicated : true) return adapter;
    }
}

// PQ wins over linear composition, because with PQ output the linear scene lives in a texture of
// its own and not in the swap chain.
DXGI_FORMAT CarrierFormat(bool linearComposition, bool pqOutput) {
    if (pqOutput) return DXGI_FORMAT_R10G10B10A2_UNORM;
    return linearComposition ? DXGI_FORMAT_R16G16B16A16_FLOAT : DXGI_FORMAT_R8G8B8A8_UNORM;
}

// A driver may give no description, an empty one, or fill all of it without a terminator.
std::wstring AdapterName(VideoOutputPlatform& platform, IDXGIAdapter* adapter) {
    DXGI_ADAPTER_DESC desc = {};
    std::size_t length = 0;
    if (SUCCEEDED(platform.GetAdapterDesc(adapter, &desc))) {
        length = wcsnlen(desc.Description, ARRAYSIZE(desc.Description));
    }
    return length == 0 ? std::wstring(L"Unknown GPU") : std::wstring(desc.Description, length);
}

bool Hdr10OutputTurnedOff() {
    wchar_t value[8] = {};
    // The call returns the length without the terminator, so only the exact value "0" counts. An
    // unset variable returns 0 and "00" returns 2, and both leave HDR10 output on.
    return GetEnvironmentVariableW(L"Q9_VIDEO_HDR10_OUTPUT", value, 8) == 1 && value[0] == L'0';
}

}  // namespace

// Builds everything in order of dependency: host device, swap chain, libVLC's device, colour
// space, back-buffer views. The format and the colour space can each be refused, and each refusal
// moves linearComposition and pqOutput down together with the swap chain, as later code reads
// those flags to know what it draws into. On failure it returns false with the reason in error.
bool D3D11VideoOutput::CreateDevicesAndSwapChain(std::wstring& error) {
    RECT client = {};
    GetClientRect(surfaceWindow, &client);
    // An empty client area becomes 1x1, so that the swap chain gets a real size.
    const UINT width = client.right - client.left < 2 ? 1 : static_cast<UINT>(client.right - client.left);
    const UINT height = client.bottom - client.top < 2 ? 1 : static_cast<UINT>(client.bottom - client.top);

    const ComPtr<IDXGIAdapter1> adapter = ChooseAdapter(platform, gpuPreference);
    // An explicit preference is binding: it fails here rather than quietly using another adapter.
    // With preference 0, a null adapter leads to the default hardware device below.
    if (gpuPreference != 0 && adapter == nullptr) {
        error = L"Requested GPU class was not found (UMA iGPU / >=1GiB dedicated dGPU). DXGI ordering alone does "
                L"not prove GPU type; previous adapter is retained.";
        return false;
    }

    HRESULT hr = E_FAIL;
    if (adapter != nullptr) {
        // Direct3D requires the UNKNOWN driver type when an adapter is passed.
        hr = CreateDeviceWithLevels(platform, adapter.Get(), D3D_DRIVER_TYPE_UNKNOWN,
                                    D3D11_CREATE_DEVICE_BGRA_SUPPORT, false, hostDevice, hostContext);
    }
    if (FAILED(hr) && gpuPreference == 0) {
        hr = CreateDeviceWithLevels(platform, nullptr, D3D_DRIVER_TYPE_HARDWARE, D3D11_CREATE_DEVICE_BGRA_SUPPORT,
                                    false, hostDevice, hostContext);
    }
    if (FAILED(hr)) {
        error = FormatHresultFailure(L"D3D11CreateDevice (host)", hr);
        return false;
    }

    ComPtr<IDXGIDevice> dxgiDevice;
    ComPtr<IDXGIAdapter> deviceAdapter;
    ComPtr<IDXGIFactory2> factory;
    // The factory is taken from the device's own adapter, because the fallback above may have
    // picked a different adapter, and the swap chain has to come from the factory behind its
    // device.
    if (FAILED(hostDevice.As(&dxgiDevice)) || FAILED(dxgiDevice->GetAdapter(&deviceAdapter)) ||
        FAILED(deviceAdapter->GetParent(IID_PPV_ARGS(&factory)))) {
        error = L"Could not obtain the DXGI adapter/factory for the video surface.";
        return false;
    }
    adapterName = AdapterName(platform, deviceAdapter.Get());

    const bool hdrDisplay = platform.ProbeDisplayHdr(surfaceWindow);
    displayHdrAtInit = hdrDisplay;
    linearComposition = hdrDisplay;
    pqOutput.store(linearComposition && !Hdr10OutputTurnedOff());

    // Each refused carrier steps down towards SDR: HDR10, then scRGB, then SDR.
    bool created = CreateSwapChain(factory.Get(), CarrierFormat(linearComposition, pqOutput.load()), width, height, hr);
    if (!created && pqOutput.load()) {
        pqOutput.store(false);
        // hr is overwritten by every attempt, so a final error reports the last format tried.
        created = CreateSwapChain(factory.Get(), DXGI_FORMAT_R16G16B16A16_FLOAT, width, height, hr);
    }
    if (!created && linearComposition) {
        linearComposition = false;
        created = CreateSwapChain(factory.Get(), DXGI_FORMAT_R8G8B8A8_UNORM, width, height, hr);
    }
    if (!created) {
        error = FormatHresultFailure(L"CreateSwapChainForHwnd", hr);
        return false;
    }
    // Stops DXGI from answering Alt+Enter with a switch to full screen.
    factory->MakeWindowAssociation(surfaceWindow, DXGI_MWA_NO_ALT_ENTER);

    // Made on the host device's adapter, since textures can be shared only between devices on the
    // same one. For this device any failure leads to the short list.
    hr = CreateDeviceWithLevels(platform, deviceAdapter.Get(), D3D_DRIVER_TYPE_UNKNOWN,
                                D3D11_CREATE_DEVICE_BGRA_SUPPORT | D3D11_CREATE_DEVICE_VIDEO_SUPPORT, true, vlcDevice,
                                vlcContext);
    if (FAILED(hr)) {
        error = FormatHresultFailure(L"Video-capable D3D11CreateDevice (VLC)", hr);
        return false;
    }

    deviceRemovedReason = S_OK;
    swapChainWidth = backBufferWidth = width;
    swapChainHeight = backBufferHeight = height;
    backBufferError = S_OK;
    EnableMultithreadProtection(vlcDevice.Get());
    EnableMultithreadProtection(hostDevice.Get());

    // Not tried for an SDR swap chain. With pqOutput set this asks for the PQ space, otherwise for
    // scRGB.
    bool applied = linearComposition && ApplySwapChainColorSpace(true);
    if (pqOutput.load() && !applied) {
        // The 10-bit format is of no use without its colour space. The old swap chain has to go
        // first, as a window accepts only one flip-model swap chain at a time.
        ReleaseSwapChain();
        pqOutput.store(false);
        if (!CreateSwapChain(factory.Get(), DXGI_FORMAT_R16G16B16A16_FLOAT, width, height, hr)) {
            linearComposition = false;
            if (!CreateSwapChain(factory.Get(), DXGI_FORMAT_R8G8B8A8_UNORM, width, height, hr)) {
                error = FormatHresultFailure(L"CreateSwapChainForHwnd (PQ fallback)", hr);
                return false;
            }
        }
    }
    // After the step down from PQ, pqOutput is false, so the same call now asks for scRGB on the
    // new FP16 swap chain.
    if (linearComposition && !pqOutput.load() && !applied) applied = ApplySwapChainColorSpace(true);
    hdrColorSpaceApplied.store(applied);
    if (!applied) {
        // An FP16 swap chain without the scRGB space is replaced by an 8-bit one. If
        // linearComposition is already false, the swap chain is 8-bit and stays.
        if (linearComposition) {
            ReleaseSwapChain();
            linearComposition = false;
            pqOutput.store(false);
            if (!CreateSwapChain(factory.Get(), DXGI_FORMAT_R8G8B8A8_UNORM, width, height, hr)) {
                error = FormatHresultFailure(L"CreateSwapChainForHwnd (HDR->SDR fallback)", hr);
                return false;
            }
        }
        // The result decides nothing here: an 8-bit swap chain starts out in this colour space.
        ApplySwapChainColorSpace(false);
    }

    // PQ needs a scene texture besides the back buffer, so it gets one more chance as scRGB, which
    // does without. FallBackToScRgb creates the views itself.
    if (!CreateBackBufferTargets() && !(pqOutput.load() && FallBackToScRgb())) {
        error = L"Could not create the Direct3D swap-chain render target.";
        return false;
    }
    // Shows black at once, instead of leaving the window without a picture until the first frame.
    ClearTargets();
    platform.Present(swapChain.Get(), 0, 0);
    return true;
}

// Makes the swap chain on the host device and puts the HRESULT in result. On failure swapChain is
// null. Any earlier swap chain is let go first, but one that was already in use should go through
// ReleaseSwapChain, which also unbinds the pipeline.
bool D3D11VideoOutput::CreateSwapChain(IDXGIFactory2* factory, DXGI_FORMAT format, UINT width, UINT height,
                                       HRESULT& result) {
    DXGI_SWAP_CHAIN_DESC1 desc = {};
    desc.Width = width;
    desc.Height = height;
    desc.Format = format;
    desc.Stereo = FALSE;
    desc.SampleDesc.Count = 1;
    desc.SampleDesc.Quality = 0;
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    // Flip-model swap chains need at least two buffers and allow no multisampling.
    desc.BufferCount = 2;
    desc.Scaling = DXGI_SCALING_STRETCH;
    desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
    // The alpha that the passes write has no effect on the desktop behind the window.
    desc.AlphaMode = DXGI_ALPHA_MODE_IGNORE;
    desc.Flags = 0;
    swapChain.Reset();
    result = platform.CreateSwapChainForHwnd(factory, hostDevice.Get(), surfaceWindow, desc, swapChain.GetAddressOf());
    if (FAILED(result)) swapChain.Reset();
    return SUCCEEDED(result);
}

// Views on the back buffer would keep the old buffers alive, so this is called before any are
// created.
void D3D11VideoOutput::ReleaseSwapChain() {
    swapChain.Reset();
    // The window takes a new flip-model swap chain only once the old one is really gone.
    UnbindPipeline(hostContext.Get());
}

// Picks the colour space from hdr and pqOutput, so pqOutput must already match the format of the
// swap chain. False means the space was refused and the previous one still holds.
bool D3D11VideoOutput::ApplySwapChainColorSpace(bool hdr) {
    if (swapChain == nullptr) return false;
    const DXGI_COLOR_SPACE_TYPE space = !hdr             ? DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709
                                        : pqOutput.load() ? DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020
                                                          : DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709;
    UINT support = 0;
    if (FAILED(platform.CheckColorSpaceSupport(swapChain.Get(), space, &support)) ||
        (support & DXGI_SWAP_CHAIN_COLOR_SPACE_SUPPORT_FLAG_PRESENT) == 0) {
        return false;
    }
    return SUCCEEDED(platform.SetColorSpace1(swapChain.Get(), space));
}

// Sets up what the passes draw into. For SDR and scRGB, compositionTarget is the back buffer
// itself. For PQ it is an FP16 scene of the same size, which can also be read by a shader, and
// backBufferTarget receives the encoded result. The members are assigned only after every object
// exists, so a failure leaves them as they were.
bool D3D11VideoOutput::CreateBackBufferTargets() {
    if (swapChain == nullptr || hostDevice == nullptr) return false;
    ComPtr<ID3D11Texture2D> backBuffer;
    // In Direct3D 11 buffer 0 is the one to draw into after each present, so a single view serves
    // until the buffers are resized.
    HRESULT hr = swapChain->GetBuffer(0, IID_PPV_ARGS(&backBuffer));
    if (SUCCEEDED(hr) && !pqOutput.load()) {
        ComPtr<ID3D11RenderTargetView> target;
        hr = hostDevice->CreateRenderTargetView(backBuffer.Get(), nullptr, &target);
        if (SUCCEEDED(hr)) {
            compositionTarget = target;
            return true;
        }
    } else if (SUCCEEDED(hr)) {
        D3D11_TEXTURE2D_DESC backDesc = {};
        backBuffer->GetDesc(&backDesc);
        D3D11_TEXTURE2D_DESC sceneDesc = {};
        sceneDesc.Width = backDesc.Width;
        sceneDesc.Height = backDesc.Height;
        sceneDesc.MipLevels = 1;
        sceneDesc.ArraySize = 1;
        // Floating point holds linear light above 1.0, which blending the glass and captions in
        // HDR needs.
        sceneDesc.Format = DXGI_FORMAT_R16G16B16A16_FLOAT;
        sceneDesc.SampleDesc.Count = 1;
        sceneDesc.Usage = D3D11_USAGE_DEFAULT;
        sceneDesc.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
        ComPtr<ID3D11RenderTargetView> backTarget;
        ComPtr<ID3D11Texture2D> scene;
        ComPtr<ID3D11RenderTargetView> sceneTarget;
        ComPtr<ID3D11ShaderResourceView> sceneView;
        hr = hostDevice->CreateRenderTargetView(backBuffer.Get(), nullptr, &backTarget);
        if (SUCCEEDED(hr)) hr = hostDevice->CreateTexture2D(&sceneDesc, nullptr, &scene);
        if (SUCCEEDED(hr)) hr = hostDevice->CreateRenderTargetView(scene.Get(), nullptr, &sceneTarget);
        if (SUCCEEDED(hr)) hr = hostDevice->CreateShaderResourceView(scene.Get(), nullptr, &sceneView);
        if (SUCCEEDED(hr)) {
            backBufferTarget = backTarget;
            pqSceneTexture = scene;
            compositionTarget = sceneTarget;
            pqSceneView = sceneView;
            return true;
        }
    }
    backBufferError = hr;
    return false;
}

// Needed before ResizeBuffers, which fails while any view still refers to a back buffer.
void D3D11VideoOutput::ReleaseBackBufferViews() {
    compositionTarget.Reset();
    backBufferTarget.Reset();
    pqSceneView.Reset();
    pqSceneTexture.Reset();
}

// Switches a PQ swap chain to scRGB in place, keeping its size. Returns false when PQ is not in
// use or a step fails; if the resize is what fails, pqOutput stays true, but the views are already
// released.
bool D3D11VideoOutput::FallBackToScRgb() {
    if (!pqOutput.load() || swapChain == nullptr || hostContext == nullptr) return false;
    // ClearState drops the bindings, the next call drops the views, and Flush carries out the
    // destruction that Direct3D had put off. ResizeBuffers needs all three done.
    hostContext->ClearState();
    ReleaseBackBufferViews();
    hostContext->Flush();
    // A buffer count of 0 keeps the two existing buffers, and the flags repeat the 0 given at
    // creation.
    if (FAILED(swapChain->ResizeBuffers(0, backBufferWidth, backBufferHeight, DXGI_FORMAT_R16G16B16A16_FLOAT, 0))) {
        return false;
    }
    // Has to change before the next calls, as both the colour space and the kind of targets are
    // chosen by it.
    pqOutput.store(false);
    sceneToPqShader.Reset();
    if (!ApplySwapChainColorSpace(true) || !CreateBackBufferTargets()) return false;
    hdrColorSpaceApplied.store(true);
    ClearTargets();
    return true;
}

// Clears to opaque black and leaves the composition target bound. Without a context or target it
// does nothing.
void D3D11VideoOutput::ClearTargets() {
    if (hostContext == nullptr || compositionTarget == nullptr) return;
    static constexpr float kOpaqueBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    ID3D11RenderTargetView* target = compositionTarget.Get();
    hostContext->OMSetRenderTargets(1, &target, nullptr);
    hostContext->ClearRenderTargetView(compositionTarget.Get(), kOpaqueBlack);
    // Exists only with PQ output, where the back buffer is separate from the scene. Clearing it
    // too keeps old content off the screen when a frame ends before the encoding pass.
    if (backBufferTarget != nullptr) hostContext->ClearRenderTargetView(backBufferTarget.Get(), kOpaqueBlack);
}
