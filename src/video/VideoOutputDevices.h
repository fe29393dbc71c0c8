// The output session's devices and swap chain: the adapter chosen by the user's GPU
// preference, a host device that composes and presents, a video-capable device on the
// same adapter for libVLC, the flip-model swap chain on the surface window in the carrier
// that the display and the system allow (each refusal steps down towards SDR) and the
// composition targets of its back buffer. D3D11VideoOutput creates them on the
// user-interface thread at Initialize and releases them in Shutdown's steps; the host
// context, the swap chain and the targets are used under the output's RenderMutex by
// whichever thread composes. Carrier and HdrColorSpaceApplied are read by other threads
// without a lock.
#pragma once

#include "video/VideoOutputPlatform.h"
#include "video/VideoOutputStatus.h"

#include <windows.h>
#include <d3d11.h>
#include <dxgi1_6.h>
#include <wrl/client.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

// Switches on the device's own locking so libVLC's thread and ours may share it.
void EnableMultithreadProtection(ID3D11Device* device);
// Unbinds everything from the context and lets the driver drop it at once: a context
// keeps what is bound to it alive, and a bound view keeps its device alive, so a
// session whose contexts still hold views never really goes away.
void UnbindPipeline(ID3D11DeviceContext* context);
// The back-buffer format of a carrier, and the flip-model description every swap chain of
// the output is made with (also the endpoint protector's).
DXGI_FORMAT CarrierFormat(OutputCarrier carrier);
DXGI_SWAP_CHAIN_DESC1 OutputSwapChainDesc(DXGI_FORMAT format, UINT width, UINT height);

class VideoOutputDevices {
public:
    template <typename T>
    using ComPtr = Microsoft::WRL::ComPtr<T>;

    // The platform must outlive the devices.
    explicit VideoOutputDevices(VideoOutputPlatform& platform) : Platform(platform) {}
    VideoOutputDevices(const VideoOutputDevices&) = delete;
    VideoOutputDevices& operator=(const VideoOutputDevices&) = delete;

    // Both devices, the swap chain on the surface window in its carrier, the composition
    // targets, and a first cleared frame presented at once. On failure error holds one
    // English sentence or an HRESULT message; what was made stays for the releases.
    // probeDisplay answers whether the display under the surface is in HDR.
    bool Create(HWND surface, GpuPreference preference, const std::function<bool()>& probeDisplay, std::wstring& error);
    // The colour space of the current carrier (SDR when hdr is false), set only when the
    // swap chain can present it.
    bool ApplySwapChainColorSpace(bool hdr);
    bool CreateBackBufferTargets();
    void ReleaseBackBufferViews();
    // Turns the HDR10 carrier into scRGB on the same swap chain.
    bool FallBackToScRgb();
    // Opaque black in the composition target (and the back buffer in PQ mode).
    void ClearTargets();

    // Shutdown's steps, in this order, then ForgetSession once the session has ended.
    void ReleaseBackBuffer();
    void ReleaseSwapChain();
    void ReleaseDevices();
    void ForgetSession();

    bool IsPq() const { return Carrier.load() == OutputCarrier::Pq; }
    bool IsLinear() const { return Carrier.load() != OutputCarrier::Sdr; }

    ComPtr<ID3D11Device> HostDevice;  // composes and presents; owns the swap chain
    ComPtr<ID3D11DeviceContext> HostContext;
    ComPtr<ID3D11Device> VlcDevice;  // video-capable, handed to libVLC
    ComPtr<ID3D11DeviceContext> VlcContext;
    ComPtr<IDXGISwapChain1> SwapChain;

    // Where frames are composed: the back buffer, or with the PQ carrier the FP16 scene
    // that is encoded into the back buffer last.
    ComPtr<ID3D11RenderTargetView> CompositionTarget;
    ComPtr<ID3D11RenderTargetView> BackBufferTarget;  // PQ carrier only
    ComPtr<ID3D11Texture2D> PqSceneTexture;
    ComPtr<ID3D11ShaderResourceView> PqSceneView;

    std::atomic<OutputCarrier> Carrier{OutputCarrier::Sdr};
    std::atomic<bool> HdrColorSpaceApplied{false};  // an HDR (scRGB or PQ) colour space is set
    bool DisplayHdrAtInit = false;                  // the display HDR state the carrier was chosen for
    std::wstring AdapterName;                       // "Unknown GPU" when the adapter gives none
    std::uint32_t SwapChainWidth = 0;
    std::uint32_t SwapChainHeight = 0;
    std::uint32_t BackBufferWidth = 0;
    std::uint32_t BackBufferHeight = 0;
    HRESULT BackBufferError = S_OK;  // last failure making back-buffer views

private:
    bool CreateSwapChain(IDXGIFactory2* factory, HWND surface, DXGI_FORMAT format, UINT width, UINT height,
                         HRESULT& result);
    // Gone at once: the window takes a new flip-model swap chain only once the old one is.
    void DropSwapChain();

    VideoOutputPlatform& Platform;
};
