// The video output's platform for tests: the real system calls, with an injected
// adapter list and description, refusals of device and swap-chain creation, the
// display's HDR answer and the swap chain's colour-space answers that Wine cannot
// give, a record of every present with the frame it showed, and a record of every
// device and swap chain handed to the output so a test can reach them and check they
// were released. With ShareOnOneDevice it also stands in for the texture sharing Wine
// lacks: libVLC's device is the host device, the two sides of a shared texture are the
// one texture, and each has a keyed mutex of ours; present and read-back answers can be
// handed in. Presents may come from libVLC's thread: read them through PresentsSoFar.
// Also a surface window (a child of a hidden top-level window), the arrangement of each
// carrier and sources that lack one program.
#pragma once

#include "TestKeyedMutex.h"
#include "video/VideoOutputPlatform.h"
#include "video/VideoOutputStatus.h"

#include <windows.h>
#include <wrl/client.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace z9test {

struct FakeAdapter {
    std::uint64_t DedicatedMemory = 0;
    bool Software = false;
};

class VideoTestPlatform : public SystemVideoOutputPlatform {
public:
    ~VideoTestPlatform() override { ReleaseTracked(); }

    // Adapter list: when set, every index hands out the real first adapter with the
    // fake description; the search order and the indices asked are recorded.
    std::optional<std::vector<FakeAdapter>> Adapters;
    std::vector<UINT> AskedIndices;
    std::vector<DXGI_GPU_PREFERENCE> AskedOrders;

    // Description of the host device's adapter: a failure refuses the call, otherwise
    // the text replaces the real one (128 characters fill it without a terminator).
    HRESULT AdapterDescResult = S_OK;
    std::optional<std::wstring> AdapterDescription;

    // Device creation: a non-S_OK answer refuses the call. Sees the call's number.
    struct DeviceCall {
        bool OnAdapter = false;
        D3D_DRIVER_TYPE DriverType = D3D_DRIVER_TYPE_UNKNOWN;
        UINT Flags = 0;
        UINT LevelCount = 0;
    };
    std::vector<DeviceCall> DeviceCalls;
    std::function<HRESULT(const DeviceCall&)> RefuseDevice;

    std::set<DXGI_FORMAT> RefusedFormats;
    bool RefuseEverySwapChain = false;
    std::uint32_t RefuseNextSwapChains = 0;     // refuses this many calls, then lets them through
    std::vector<DXGI_FORMAT> SwapChainFormats;  // every format asked for

    // Every present, with the back buffer as it was handed over (rows unpadded).
    struct PresentCall {
        UINT SyncInterval = 0;
        UINT Flags = 0;
        DXGI_FORMAT Format = DXGI_FORMAT_UNKNOWN;
        UINT Width = 0;
        UINT Height = 0;
        std::vector<std::uint8_t> Pixels;
    };
    std::vector<PresentCall> Presents;  // guarded by PresentsLock
    mutable std::mutex PresentsLock;
    bool RecordPixels = true;  // false keeps only the call, not the back buffer
    // When set, a present is answered with its result instead of being made, unless S_OK.
    std::function<HRESULT()> PresentAnswer;
    std::vector<PresentCall> PresentsSoFar() const {
        std::lock_guard<std::mutex> guard(PresentsLock);
        return Presents;
    }
    std::size_t PresentCount() const {
        std::lock_guard<std::mutex> guard(PresentsLock);
        return Presents.size();
    }

    // The sharing seam (see the top); keyed states in the order their textures were shared.
    std::atomic<bool> ShareOnOneDevice{false};                  // a test may turn it off between two files
    std::vector<std::shared_ptr<KeyedMutexState>> KeyedStates;  // guarded by SharingLock
    mutable std::mutex SharingLock;
    DWORD KeyedMaxWaitMs = 50;
    std::shared_ptr<KeyedMutexState> LastKeyedState(DXGI_FORMAT format) const {
        std::lock_guard<std::mutex> guard(SharingLock);
        for (auto state = KeyedStates.rbegin(); state != KeyedStates.rend(); ++state) {
            if ((*state)->Format == format) return *state;
        }
        return nullptr;
    }
    // When set, a staging read-back is answered with its result instead of being made, unless S_OK.
    std::function<HRESULT()> MapAnswer;
    std::atomic<std::uint64_t> MapsThatWait{0};  // read-backs asked without DO_NOT_WAIT

    // The real display probe runs; when set, the display reports the HDR10 colour space.
    bool HdrDisplay = false;
    // When set, the swap chain answers colour spaces as if it were an IDXGISwapChain3
    // that presents exactly these spaces; otherwise the real calls run.
    std::optional<std::set<DXGI_COLOR_SPACE_TYPE>> PresentableSpaces;
    std::vector<DXGI_COLOR_SPACE_TYPE> CheckedSpaces;
    std::vector<DXGI_COLOR_SPACE_TYPE> AppliedSpaces;

    std::optional<VideoShaderSources> Sources;

    // Objects handed to the output, each with one reference of ours.
    std::vector<IUnknown*> Tracked;
    // The devices and swap chains among them, in the order they were made.
    std::vector<std::pair<UINT, ID3D11Device*>> Devices;  // creation flags, device
    std::vector<IDXGISwapChain1*> SwapChains;

    // The last device made with (or without) video support, null when none is tracked.
    ID3D11Device* LastDevice(bool videoSupport) const {
        for (auto made = Devices.rbegin(); made != Devices.rend(); ++made) {
            if (((made->first & D3D11_CREATE_DEVICE_VIDEO_SUPPORT) != 0) == videoSupport) return made->second;
        }
        return nullptr;
    }
    IDXGISwapChain1* LastSwapChain() const { return SwapChains.empty() ? nullptr : SwapChains.back(); }
    DXGI_SWAP_CHAIN_DESC1 LastSwapChainDesc() const {
        DXGI_SWAP_CHAIN_DESC1 desc = {};
        if (LastSwapChain() != nullptr) LastSwapChain()->GetDesc1(&desc);
        return desc;
    }

    HRESULT EnumAdapterByGpuPreference(IDXGIFactory6* factory, UINT index, DXGI_GPU_PREFERENCE preference,
                                       IDXGIAdapter1** adapter) override {
        AskedIndices.push_back(index);
        AskedOrders.push_back(preference);
        if (!Adapters)
            return SystemVideoOutputPlatform::EnumAdapterByGpuPreference(factory, index, preference, adapter);
        if (index >= Adapters->size()) return DXGI_ERROR_NOT_FOUND;
        LastIndex = index;
        return SystemVideoOutputPlatform::EnumAdapterByGpuPreference(factory, 0, preference, adapter);
    }

    HRESULT GetAdapterDesc1(IDXGIAdapter1* adapter, DXGI_ADAPTER_DESC1* desc) override {
        const HRESULT hr = SystemVideoOutputPlatform::GetAdapterDesc1(adapter, desc);
        if (Adapters && SUCCEEDED(hr)) {
            desc->DedicatedVideoMemory = static_cast<SIZE_T>((*Adapters)[LastIndex].DedicatedMemory);
            desc->Flags = (*Adapters)[LastIndex].Software ? static_cast<UINT>(DXGI_ADAPTER_FLAG_SOFTWARE) : 0u;
        }
        return hr;
    }

    HRESULT GetAdapterDesc(IDXGIAdapter* adapter, DXGI_ADAPTER_DESC* desc) override {
        if (FAILED(AdapterDescResult)) return AdapterDescResult;
        const HRESULT hr = SystemVideoOutputPlatform::GetAdapterDesc(adapter, desc);
        if (AdapterDescription && SUCCEEDED(hr)) {
            std::fill(std::begin(desc->Description), std::end(desc->Description), L'\0');
            AdapterDescription->copy(desc->Description, ARRAYSIZE(desc->Description));
        }
        return hr;
    }

    HRESULT CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, UINT flags, const D3D_FEATURE_LEVEL* levels,
                         UINT levelCount, ID3D11Device** device, ID3D11DeviceContext** context) override {
        const DeviceCall call{adapter != nullptr, driverType, flags, levelCount};
        DeviceCalls.push_back(call);
        if (RefuseDevice) {
            const HRESULT refusal = RefuseDevice(call);
            if (refusal != S_OK) return refusal;
        }
        if (ShareOnOneDevice && (flags & D3D11_CREATE_DEVICE_VIDEO_SUPPORT) != 0 && LastDevice(false) != nullptr) {
            *device = LastDevice(false);
            (*device)->AddRef();
            (*device)->GetImmediateContext(context);
            return S_OK;
        }
        const HRESULT hr =
            SystemVideoOutputPlatform::CreateDevice(adapter, driverType, flags, levels, levelCount, device, context);
        if (SUCCEEDED(hr)) {
            Track(*device);
            Devices.emplace_back(flags, *device);
        }
        return hr;
    }

    HRESULT CreateSwapChainForHwnd(IDXGIFactory2* factory, ID3D11Device* device, HWND window,
                                   const DXGI_SWAP_CHAIN_DESC1& desc, IDXGISwapChain1** swapChain) override {
        SwapChainFormats.push_back(desc.Format);
        if (RefuseNextSwapChains > 0) {
            --RefuseNextSwapChains;
            return DXGI_ERROR_UNSUPPORTED;
        }
        if (RefuseEverySwapChain || RefusedFormats.count(desc.Format) != 0) return DXGI_ERROR_UNSUPPORTED;
        const HRESULT hr = SystemVideoOutputPlatform::CreateSwapChainForHwnd(factory, device, window, desc, swapChain);
        if (SUCCEEDED(hr)) {
            Track(*swapChain);
            SwapChains.push_back(*swapChain);
        }
        return hr;
    }

    HRESULT Present(IDXGISwapChain1* swapChain, UINT syncInterval, UINT flags) override {
        PresentCall call = RecordPixels ? ReadBackBuffer(swapChain) : PresentCall{};
        call.SyncInterval = syncInterval;
        call.Flags = flags;
        {
            std::lock_guard<std::mutex> guard(PresentsLock);
            Presents.push_back(std::move(call));
        }
        const HRESULT answer = PresentAnswer ? PresentAnswer() : S_OK;
        if (answer != S_OK) return answer;
        return SystemVideoOutputPlatform::Present(swapChain, syncInterval, flags);
    }

    HRESULT ShareTexture(ID3D11Texture2D* texture, ID3D11Device* vlcDevice, bool keyed, SharedTextureHandle& handle,
                         Microsoft::WRL::ComPtr<ID3D11Texture2D>& opened) override {
        if (!ShareOnOneDevice)
            return SystemVideoOutputPlatform::ShareTexture(texture, vlcDevice, keyed, handle, opened);
        D3D11_TEXTURE2D_DESC desc = {};
        texture->GetDesc(&desc);
        auto state = std::make_shared<KeyedMutexState>(desc.Format);
        state->MaxWaitMs = KeyedMaxWaitMs;
        std::lock_guard<std::mutex> guard(SharingLock);
        KeyedStates.push_back(state);
        SharedStates[texture] = state;
        opened = texture;
        return S_OK;
    }

    HRESULT KeyedMutexOf(ID3D11Texture2D* texture, Microsoft::WRL::ComPtr<IDXGIKeyedMutex>& mutex) override {
        if (!ShareOnOneDevice) return SystemVideoOutputPlatform::KeyedMutexOf(texture, mutex);
        std::lock_guard<std::mutex> guard(SharingLock);
        const auto state = SharedStates.find(texture);
        if (state == SharedStates.end()) return E_NOINTERFACE;
        mutex = MakeKeyedMutexSide(state->second);
        return S_OK;
    }

    HRESULT Map(ID3D11DeviceContext* context, ID3D11Resource* resource, D3D11_MAP type, UINT flags,
                D3D11_MAPPED_SUBRESOURCE* mapped) override {
        if ((flags & D3D11_MAP_FLAG_DO_NOT_WAIT) == 0) MapsThatWait.fetch_add(1);
        const HRESULT answer = MapAnswer ? MapAnswer() : S_OK;
        if (answer != S_OK) return answer;
        return SystemVideoOutputPlatform::Map(context, resource, type, flags, mapped);
    }

    HRESULT GetOutputDesc1(IDXGIOutput6* output, DXGI_OUTPUT_DESC1* desc) override {
        const HRESULT hr = SystemVideoOutputPlatform::GetOutputDesc1(output, desc);
        if (SUCCEEDED(hr) && HdrDisplay) desc->ColorSpace = DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020;
        return hr;
    }

    HRESULT CheckColorSpaceSupport(IDXGISwapChain1* swapChain, DXGI_COLOR_SPACE_TYPE space,
                                   UINT* supportFlags) override {
        CheckedSpaces.push_back(space);
        if (!PresentableSpaces)
            return SystemVideoOutputPlatform::CheckColorSpaceSupport(swapChain, space, supportFlags);
        *supportFlags = PresentableSpaces->count(space) ? DXGI_SWAP_CHAIN_COLOR_SPACE_SUPPORT_FLAG_PRESENT : 0;
        return S_OK;
    }

    HRESULT SetColorSpace1(IDXGISwapChain1* swapChain, DXGI_COLOR_SPACE_TYPE space) override {
        if (!PresentableSpaces) return SystemVideoOutputPlatform::SetColorSpace1(swapChain, space);
        AppliedSpaces.push_back(space);
        return S_OK;
    }

    const VideoShaderSources& ShaderSources() override {
        return Sources ? *Sources : SystemVideoOutputPlatform::ShaderSources();
    }

    // Drops our references, newest first (a swap chain holds its device); true when
    // each was the last one, so the output held none of them.
    bool ReleaseTracked() {
        bool allLast = true;
        for (auto object = Tracked.rbegin(); object != Tracked.rend(); ++object) {
            allLast = (*object)->Release() == 0 && allLast;
        }
        Tracked.clear();
        Devices.clear();
        SwapChains.clear();
        return allLast;
    }

private:
    static PresentCall ReadBackBuffer(IDXGISwapChain1* swapChain);

    void Track(IUnknown* object) {
        object->AddRef();
        Tracked.push_back(object);
    }

    UINT LastIndex = 0;
    std::map<ID3D11Texture2D*, std::shared_ptr<KeyedMutexState>> SharedStates;  // the latest state per texture
};

// A swap chain that presents every colour space the carriers ask for.
const std::set<DXGI_COLOR_SPACE_TYPE>& EveryCarrierSpace();

// Arranges the display answer, the colour-space answers and the HDR10 switch so that a
// session settles on carrier; the switch is cleared for the other carriers.
void ArrangeCarrier(VideoTestPlatform& platform, OutputCarrier carrier);

// The product's sources with one entry point renamed away, so that exactly that program
// fails to compile.
VideoShaderSources WithoutEntry(VideoShaderSource VideoShaderSources::*source, const std::string& entry);

// A shown top-level window with a child surface of the given client size.
class SurfaceWindow {
public:
    SurfaceWindow(int width = 320, int height = 180);
    ~SurfaceWindow();
    SurfaceWindow(const SurfaceWindow&) = delete;
    SurfaceWindow& operator=(const SurfaceWindow&) = delete;

    HWND Host() const { return HostHandle; }
    HWND Surface() const { return SurfaceHandle; }

private:
    HWND HostHandle = nullptr;
    HWND SurfaceHandle = nullptr;
};

}  // namespace z9test
