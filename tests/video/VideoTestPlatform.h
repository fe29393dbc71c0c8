// The video output's platform for tests: the real system calls, with an injected
// adapter list and description, refusals of device and swap-chain creation, the
// display's HDR answer and the swap chain's colour-space answers that Wine cannot
// give, a record of every present with the frame it showed, and a record of every
// device and swap chain handed to the output so a test can check they were released.
// Also a surface window (a child of a hidden top-level window).
#pragma once

#include "video/VideoOutputPlatform.h"

#include <windows.h>
#include <wrl/client.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace z9test {

struct FakeAdapter {
    std::uint64_t dedicatedMemory = 0;
    bool software = false;
};

class VideoTestPlatform : public SystemVideoOutputPlatform {
public:
    ~VideoTestPlatform() override { ReleaseTracked(); }

    // Adapter list: when set, every index hands out the real first adapter with the
    // fake description; the search order and the indices asked are recorded.
    std::optional<std::vector<FakeAdapter>> adapters;
    std::vector<UINT> askedIndices;
    std::vector<DXGI_GPU_PREFERENCE> askedOrders;

    // Description of the host device's adapter: a failure refuses the call, otherwise
    // the text replaces the real one (128 characters fill it without a terminator).
    HRESULT adapterDescResult = S_OK;
    std::optional<std::wstring> adapterDescription;

    // Device creation: a non-S_OK answer refuses the call. Sees the call's number.
    struct DeviceCall {
        bool onAdapter = false;
        D3D_DRIVER_TYPE driverType = D3D_DRIVER_TYPE_UNKNOWN;
        UINT flags = 0;
        UINT levelCount = 0;
    };
    std::vector<DeviceCall> deviceCalls;
    std::function<HRESULT(const DeviceCall&)> refuseDevice;

    std::set<DXGI_FORMAT> refusedFormats;
    bool refuseEverySwapChain = false;
    std::vector<DXGI_FORMAT> swapChainFormats;  // every format asked for

    // Every present, with the back buffer as it was handed over (rows unpadded).
    struct PresentCall {
        UINT syncInterval = 0;
        UINT flags = 0;
        DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
        UINT width = 0;
        UINT height = 0;
        std::vector<std::uint8_t> pixels;
    };
    std::vector<PresentCall> presents;

    bool hdrDisplay = false;
    // When set, the swap chain answers colour spaces as if it were an IDXGISwapChain3
    // that presents exactly these spaces; otherwise the real calls run.
    std::optional<std::set<DXGI_COLOR_SPACE_TYPE>> presentableSpaces;
    std::vector<DXGI_COLOR_SPACE_TYPE> checkedSpaces;
    std::vector<DXGI_COLOR_SPACE_TYPE> appliedSpaces;

    std::optional<VideoShaderSources> sources;

    // Objects handed to the output, each with one reference of ours.
    std::vector<IUnknown*> tracked;

    HRESULT EnumAdapterByGpuPreference(IDXGIFactory6* factory, UINT index, DXGI_GPU_PREFERENCE preference,
                                       IDXGIAdapter1** adapter) override {
        askedIndices.push_back(index);
        askedOrders.push_back(preference);
        if (!adapters) return SystemVideoOutputPlatform::EnumAdapterByGpuPreference(factory, index, preference, adapter);
        if (index >= adapters->size()) return DXGI_ERROR_NOT_FOUND;
        lastIndex = index;
        return SystemVideoOutputPlatform::EnumAdapterByGpuPreference(factory, 0, preference, adapter);
    }

    HRESULT GetAdapterDesc1(IDXGIAdapter1* adapter, DXGI_ADAPTER_DESC1* desc) override {
        const HRESULT hr = SystemVideoOutputPlatform::GetAdapterDesc1(adapter, desc);
        if (adapters && SUCCEEDED(hr)) {
            desc->DedicatedVideoMemory = static_cast<SIZE_T>((*adapters)[lastIndex].dedicatedMemory);
            desc->Flags = (*adapters)[lastIndex].software ? static_cast<UINT>(DXGI_ADAPTER_FLAG_SOFTWARE) : 0u;
        }
        return hr;
    }

    HRESULT GetAdapterDesc(IDXGIAdapter* adapter, DXGI_ADAPTER_DESC* desc) override {
        if (FAILED(adapterDescResult)) return adapterDescResult;
        const HRESULT hr = SystemVideoOutputPlatform::GetAdapterDesc(adapter, desc);
        if (adapterDescription && SUCCEEDED(hr)) {
            std::fill(std::begin(desc->Description), std::end(desc->Description), L'\0');
            adapterDescription->copy(desc->Description, ARRAYSIZE(desc->Description));
        }
        return hr;
    }

    HRESULT CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, UINT flags,
                         const D3D_FEATURE_LEVEL* levels, UINT levelCount, ID3D11Device** device,
                         ID3D11DeviceContext** context) override {
        const DeviceCall call{adapter != nullptr, driverType, flags, levelCount};
        deviceCalls.push_back(call);
        if (refuseDevice) {
            const HRESULT refusal = refuseDevice(call);
            if (refusal != S_OK) return refusal;
        }
        const HRESULT hr = SystemVideoOutputPlatform::CreateDevice(adapter, driverType, flags, levels, levelCount,
                                                                   device, context);
        if (SUCCEEDED(hr)) Track(*device);
        return hr;
    }

    HRESULT CreateSwapChainForHwnd(IDXGIFactory2* factory, ID3D11Device* device, HWND window,
                                   const DXGI_SWAP_CHAIN_DESC1& desc, IDXGISwapChain1** swapChain) override {
        swapChainFormats.push_back(desc.Format);
        if (refuseEverySwapChain || refusedFormats.count(desc.Format) != 0) return DXGI_ERROR_UNSUPPORTED;
        const HRESULT hr = SystemVideoOutputPlatform::CreateSwapChainForHwnd(factory, device, window, desc, swapChain);
        if (SUCCEEDED(hr)) Track(*swapChain);
        return hr;
    }

    HRESULT Present(IDXGISwapChain1* swapChain, UINT syncInterval, UINT flags) override {
        PresentCall call = ReadBackBuffer(swapChain);
        call.syncInterval = syncInterval;
        call.flags = flags;
        presents.push_back(std::move(call));
        return SystemVideoOutputPlatform::Present(swapChain, syncInterval, flags);
    }

    bool ProbeDisplayHdr(HWND) override { return hdrDisplay; }

    HRESULT CheckColorSpaceSupport(IDXGISwapChain1* swapChain, DXGI_COLOR_SPACE_TYPE space,
                                   UINT* supportFlags) override {
        checkedSpaces.push_back(space);
        if (!presentableSpaces) return SystemVideoOutputPlatform::CheckColorSpaceSupport(swapChain, space, supportFlags);
        *supportFlags = presentableSpaces->count(space) ? DXGI_SWAP_CHAIN_COLOR_SPACE_SUPPORT_FLAG_PRESENT : 0;
        return S_OK;
    }

    HRESULT SetColorSpace1(IDXGISwapChain1* swapChain, DXGI_COLOR_SPACE_TYPE space) override {
        if (!presentableSpaces) return SystemVideoOutputPlatform::SetColorSpace1(swapChain, space);
        appliedSpaces.push_back(space);
        return S_OK;
    }

    const VideoShaderSources& ShaderSources() override {
        return sources ? *sources : SystemVideoOutputPlatform::ShaderSources();
    }

    // Drops our references, newest first (a swap chain holds its device); true when
    // each was the last one, so the output held none of them.
    bool ReleaseTracked() {
        bool allLast = true;
        for (auto object = tracked.rbegin(); object != tracked.rend(); ++object) {
            allLast = (*object)->Release() == 0 && allLast;
        }
        tracked.clear();
        return allLast;
    }

private:
    static PresentCall ReadBackBuffer(IDXGISwapChain1* swapChain);

    void Track(IUnknown* object) {
        object->AddRef();
        tracked.push_back(object);
    }

    UINT lastIndex = 0;
};

// A shown top-level window with a child surface of the given client size.
class SurfaceWindow {
public:
    SurfaceWindow(int width = 320, int height = 180);
    ~SurfaceWindow();
    SurfaceWindow(const SurfaceWindow&) = delete;
    SurfaceWindow& operator=(const SurfaceWindow&) = delete;

    HWND Host() const { return host; }
    HWND Surface() const { return surface; }

private:
    HWND host = nullptr;
    HWND surface = nullptr;
};

}  // namespace z9test
