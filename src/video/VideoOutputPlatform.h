// The system calls through which the video output finds and names adapters, makes
// devices and swap chains, shares the frame texture between its two devices, presents,
// reads back staging copies, learns the display's HDR state and sets swap-chain colour
// spaces, and the HLSL sources it compiles. SystemVideoOutputPlatform makes the real
// calls; tests derive from it to stand in for what Wine lacks (HDR displays,
// IDXGISwapChain3, shared handles and keyed mutexes) or to refuse a call. Called by
// D3D11VideoOutput on the user-interface thread, and on libVLC's video-output thread for
// the sharing, present and read-back calls, always under the output's RenderMutex.
#pragma once

#include "video/SharedTextureHandle.h"
#include "video/VideoShaderSources.h"

#include <windows.h>
#include <d3d11.h>
#include <dxgi1_6.h>
#include <wrl/client.h>

class VideoOutputPlatform {
public:
    virtual ~VideoOutputPlatform() = default;

    virtual HRESULT EnumAdapterByGpuPreference(IDXGIFactory6* factory, UINT index, DXGI_GPU_PREFERENCE preference,
                                               IDXGIAdapter1** adapter) = 0;
    virtual HRESULT GetAdapterDesc1(IDXGIAdapter1* adapter, DXGI_ADAPTER_DESC1* desc) = 0;
    // The description of the adapter that the host device was made on.
    virtual HRESULT GetAdapterDesc(IDXGIAdapter* adapter, DXGI_ADAPTER_DESC* desc) = 0;
    virtual HRESULT CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, UINT flags,
                                 const D3D_FEATURE_LEVEL* levels, UINT levelCount, ID3D11Device** device,
                                 ID3D11DeviceContext** context) = 0;
    virtual HRESULT CreateSwapChainForHwnd(IDXGIFactory2* factory, ID3D11Device* device, HWND window,
                                           const DXGI_SWAP_CHAIN_DESC1& desc, IDXGISwapChain1** swapChain) = 0;
    virtual HRESULT Present(IDXGISwapChain1* swapChain, UINT syncInterval, UINT flags) = 0;
    // Opens texture (made on the host device) on vlcDevice. Keyed: an NT handle from
    // IDXGIResource1::CreateSharedHandle opened with ID3D11Device1::OpenSharedResource1;
    // legacy: IDXGIResource::GetSharedHandle opened with OpenSharedResource.
    virtual HRESULT ShareTexture(ID3D11Texture2D* texture, ID3D11Device* vlcDevice, bool keyed,
                                 SharedTextureHandle& handle, Microsoft::WRL::ComPtr<ID3D11Texture2D>& opened) = 0;
    virtual HRESULT KeyedMutexOf(ID3D11Texture2D* texture, Microsoft::WRL::ComPtr<IDXGIKeyedMutex>& mutex) = 0;
    virtual HRESULT Map(ID3D11DeviceContext* context, ID3D11Resource* resource, D3D11_MAP type, UINT flags,
                        D3D11_MAPPED_SUBRESOURCE* mapped) = 0;
    // Whether Windows drives the display under the window in HDR.
    virtual bool ProbeDisplayHdr(HWND window) = 0;
    virtual HRESULT CheckColorSpaceSupport(IDXGISwapChain1* swapChain, DXGI_COLOR_SPACE_TYPE space,
                                           UINT* supportFlags) = 0;
    virtual HRESULT SetColorSpace1(IDXGISwapChain1* swapChain, DXGI_COLOR_SPACE_TYPE space) = 0;
    virtual const VideoShaderSources& ShaderSources() = 0;
};

class SystemVideoOutputPlatform : public VideoOutputPlatform {
public:
    HRESULT EnumAdapterByGpuPreference(IDXGIFactory6* factory, UINT index, DXGI_GPU_PREFERENCE preference,
                                       IDXGIAdapter1** adapter) override;
    HRESULT GetAdapterDesc1(IDXGIAdapter1* adapter, DXGI_ADAPTER_DESC1* desc) override;
    HRESULT GetAdapterDesc(IDXGIAdapter* adapter, DXGI_ADAPTER_DESC* desc) override;
    HRESULT CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, UINT flags, const D3D_FEATURE_LEVEL* levels,
                         UINT levelCount, ID3D11Device** device, ID3D11DeviceContext** context) override;
    HRESULT CreateSwapChainForHwnd(IDXGIFactory2* factory, ID3D11Device* device, HWND window,
                                   const DXGI_SWAP_CHAIN_DESC1& desc, IDXGISwapChain1** swapChain) override;
    HRESULT Present(IDXGISwapChain1* swapChain, UINT syncInterval, UINT flags) override;
    HRESULT ShareTexture(ID3D11Texture2D* texture, ID3D11Device* vlcDevice, bool keyed, SharedTextureHandle& handle,
                         Microsoft::WRL::ComPtr<ID3D11Texture2D>& opened) override;
    HRESULT KeyedMutexOf(ID3D11Texture2D* texture, Microsoft::WRL::ComPtr<IDXGIKeyedMutex>& mutex) override;
    HRESULT Map(ID3D11DeviceContext* context, ID3D11Resource* resource, D3D11_MAP type, UINT flags,
                D3D11_MAPPED_SUBRESOURCE* mapped) override;
    bool ProbeDisplayHdr(HWND window) override;
    HRESULT CheckColorSpaceSupport(IDXGISwapChain1* swapChain, DXGI_COLOR_SPACE_TYPE space,
                                   UINT* supportFlags) override;
    HRESULT SetColorSpace1(IDXGISwapChain1* swapChain, DXGI_COLOR_SPACE_TYPE space) override;
    const VideoShaderSources& ShaderSources() override;

    // The one instance the output uses when no platform is handed in.
    static SystemVideoOutputPlatform& Instance();
};
