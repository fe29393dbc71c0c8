// The system calls through which the video output finds and names adapters, makes
// devices and swap chains, shares the frame texture between its two devices, presents
// and resizes, reads back staging copies, probes the display under the window (one call
// per step of the probe), sets swap-chain colour spaces and HDR10 metadata, and the HLSL
// sources it compiles. SystemVideoOutputPlatform makes the real calls; tests derive from
// it to stand in for what Wine lacks (HDR displays, IDXGISwapChain3/4, shared handles and
// keyed mutexes) or to refuse a call. Called by D3D11VideoOutput on the user-interface
// thread, and on libVLC's video-output thread for the sharing, present and read-back
// calls, always under the output's RenderMutex.
#pragma once

#include "video/HostHdrProcessing.h"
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
    virtual HRESULT ResizeBuffers(IDXGISwapChain1* swapChain, UINT width, UINT height) = 0;
    // Buffer 0 of the swap chain, the texture the back-buffer views are made on.
    virtual HRESULT GetBackBuffer(IDXGISwapChain1* swapChain, ID3D11Texture2D** buffer) = 0;
    // The display probe's calls, one per step.
    virtual HMONITOR MonitorFromWindow(HWND window) = 0;  // nearest monitor
    virtual BOOL ReadMonitorInfo(HMONITOR monitor, MONITORINFOEXW* info) = 0;
    virtual LONG GetDisplayConfigBufferSizes(UINT32* pathCount, UINT32* modeCount) = 0;  // active paths
    virtual LONG QueryDisplayConfig(UINT32* pathCount, DISPLAYCONFIG_PATH_INFO* paths, UINT32* modeCount,
                                    DISPLAYCONFIG_MODE_INFO* modes) = 0;
    virtual LONG DisplayConfigGetDeviceInfo(DISPLAYCONFIG_DEVICE_INFO_HEADER* request) = 0;
    virtual BOOL IsCurrent(IDXGIFactory1* factory) = 0;
    virtual HRESULT CreateDxgiFactory(IDXGIFactory1** factory) = 0;
    virtual HRESULT EnumAdapters1(IDXGIFactory1* factory, UINT index, IDXGIAdapter1** adapter) = 0;
    virtual HRESULT EnumOutputs(IDXGIAdapter1* adapter, UINT index, IDXGIOutput** output) = 0;
    virtual HRESULT GetOutputDesc(IDXGIOutput* output, DXGI_OUTPUT_DESC* desc) = 0;
    virtual HRESULT QueryOutput6(IDXGIOutput* output, IDXGIOutput6** output6) = 0;
    virtual HRESULT GetOutputDesc1(IDXGIOutput6* output, DXGI_OUTPUT_DESC1* desc) = 0;
    virtual HRESULT CheckColorSpaceSupport(IDXGISwapChain1* swapChain, DXGI_COLOR_SPACE_TYPE space,
                                           UINT* supportFlags) = 0;
    virtual HRESULT SetColorSpace1(IDXGISwapChain1* swapChain, DXGI_COLOR_SPACE_TYPE space) = 0;
    // Through IDXGISwapChain4; metadata null with DXGI_HDR_METADATA_TYPE_NONE.
    virtual HRESULT SetHdrMetadata(IDXGISwapChain1* swapChain, DXGI_HDR_METADATA_TYPE type, UINT size,
                                   void* metadata) = 0;
    // The TrueHDR video processor for processor's textures: the video device and contexts of
    // device, the enumerator, the processor with NVIDIA's stream extension accepted, its
    // colour spaces and rectangles, and the two video views.
    virtual HRESULT OpenTrueHdrProcessor(ID3D11Device* device, ID3D11DeviceContext* context,
                                         HostHdrProcessing& processor) = 0;
    // One VideoProcessorBlt of the input view into the output view.
    virtual HRESULT BltTrueHdr(HostHdrProcessing& processor) = 0;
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
    HRESULT ResizeBuffers(IDXGISwapChain1* swapChain, UINT width, UINT height) override;
    HRESULT GetBackBuffer(IDXGISwapChain1* swapChain, ID3D11Texture2D** buffer) override;
    HMONITOR MonitorFromWindow(HWND window) override;
    BOOL ReadMonitorInfo(HMONITOR monitor, MONITORINFOEXW* info) override;
    LONG GetDisplayConfigBufferSizes(UINT32* pathCount, UINT32* modeCount) override;
    LONG QueryDisplayConfig(UINT32* pathCount, DISPLAYCONFIG_PATH_INFO* paths, UINT32* modeCount,
                            DISPLAYCONFIG_MODE_INFO* modes) override;
    LONG DisplayConfigGetDeviceInfo(DISPLAYCONFIG_DEVICE_INFO_HEADER* request) override;
    BOOL IsCurrent(IDXGIFactory1* factory) override;
    HRESULT CreateDxgiFactory(IDXGIFactory1** factory) override;
    HRESULT EnumAdapters1(IDXGIFactory1* factory, UINT index, IDXGIAdapter1** adapter) override;
    HRESULT EnumOutputs(IDXGIAdapter1* adapter, UINT index, IDXGIOutput** output) override;
    HRESULT GetOutputDesc(IDXGIOutput* output, DXGI_OUTPUT_DESC* desc) override;
    HRESULT QueryOutput6(IDXGIOutput* output, IDXGIOutput6** output6) override;
    HRESULT GetOutputDesc1(IDXGIOutput6* output, DXGI_OUTPUT_DESC1* desc) override;
    HRESULT CheckColorSpaceSupport(IDXGISwapChain1* swapChain, DXGI_COLOR_SPACE_TYPE space,
                                   UINT* supportFlags) override;
    HRESULT SetColorSpace1(IDXGISwapChain1* swapChain, DXGI_COLOR_SPACE_TYPE space) override;
    HRESULT SetHdrMetadata(IDXGISwapChain1* swapChain, DXGI_HDR_METADATA_TYPE type, UINT size, void* metadata) override;
    HRESULT OpenTrueHdrProcessor(ID3D11Device* device, ID3D11DeviceContext* context,
                                 HostHdrProcessing& processor) override;
    HRESULT BltTrueHdr(HostHdrProcessing& processor) override;
    const VideoShaderSources& ShaderSources() override;

    // The one instance the output uses when no platform is handed in.
    static SystemVideoOutputPlatform& Instance();
};
