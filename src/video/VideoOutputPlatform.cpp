#include "video/VideoOutputPlatform.h"

#include <d3d11_1.h>
#include <wrl/client.h>

using Microsoft::WRL::ComPtr;

HRESULT SystemVideoOutputPlatform::EnumAdapterByGpuPreference(IDXGIFactory6* factory, UINT index,
                                                              DXGI_GPU_PREFERENCE preference, IDXGIAdapter1** adapter) {
    return factory->EnumAdapterByGpuPreference(index, preference, __uuidof(IDXGIAdapter1),
                                               reinterpret_cast<void**>(adapter));
}

HRESULT SystemVideoOutputPlatform::GetAdapterDesc1(IDXGIAdapter1* adapter, DXGI_ADAPTER_DESC1* desc) {
    return adapter->GetDesc1(desc);
}

HRESULT SystemVideoOutputPlatform::GetAdapterDesc(IDXGIAdapter* adapter, DXGI_ADAPTER_DESC* desc) {
    return adapter->GetDesc(desc);
}

HRESULT SystemVideoOutputPlatform::CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, UINT flags,
                                                const D3D_FEATURE_LEVEL* levels, UINT levelCount, ID3D11Device** device,
                                                ID3D11DeviceContext** context) {
    return D3D11CreateDevice(adapter, driverType, nullptr, flags, levels, levelCount, D3D11_SDK_VERSION, device,
                             nullptr, context);
}

HRESULT SystemVideoOutputPlatform::CreateSwapChainForHwnd(IDXGIFactory2* factory, ID3D11Device* device, HWND window,
                                                          const DXGI_SWAP_CHAIN_DESC1& desc,
                                                          IDXGISwapChain1** swapChain) {
    return factory->CreateSwapChainForHwnd(device, window, &desc, nullptr, nullptr, swapChain);
}

HRESULT SystemVideoOutputPlatform::Present(IDXGISwapChain1* swapChain, UINT syncInterval, UINT flags) {
    return swapChain->Present(syncInterval, flags);
}

HRESULT SystemVideoOutputPlatform::ShareTexture(ID3D11Texture2D* texture, ID3D11Device* vlcDevice, bool keyed,
                                                SharedTextureHandle& handle, ComPtr<ID3D11Texture2D>& opened) {
    HRESULT hr = S_OK;
    if (keyed) {
        ComPtr<IDXGIResource1> resource;
        HANDLE shared = nullptr;
        ComPtr<ID3D11Device1> device1;
        hr = texture->QueryInterface(IID_PPV_ARGS(&resource));
        if (SUCCEEDED(hr)) {
            hr = resource->CreateSharedHandle(nullptr, DXGI_SHARED_RESOURCE_READ | DXGI_SHARED_RESOURCE_WRITE, nullptr,
                                              &shared);
        }
        if (SUCCEEDED(hr)) handle = SharedTextureHandle::Nt(shared);
        if (SUCCEEDED(hr)) hr = vlcDevice->QueryInterface(IID_PPV_ARGS(&device1));
        if (SUCCEEDED(hr)) hr = device1->OpenSharedResource1(handle.Get(), IID_PPV_ARGS(&opened));
        return hr;
    }
    ComPtr<IDXGIResource> resource;
    HANDLE shared = nullptr;
    hr = texture->QueryInterface(IID_PPV_ARGS(&resource));
    if (SUCCEEDED(hr)) hr = resource->GetSharedHandle(&shared);
    if (SUCCEEDED(hr)) handle = SharedTextureHandle::Legacy(shared);
    if (SUCCEEDED(hr)) hr = vlcDevice->OpenSharedResource(shared, IID_PPV_ARGS(&opened));
    return hr;
}

HRESULT SystemVideoOutputPlatform::KeyedMutexOf(ID3D11Texture2D* texture, ComPtr<IDXGIKeyedMutex>& mutex) {
    return texture->QueryInterface(IID_PPV_ARGS(&mutex));
}

HRESULT SystemVideoOutputPlatform::Map(ID3D11DeviceContext* context, ID3D11Resource* resource, D3D11_MAP type,
                                       UINT flags, D3D11_MAPPED_SUBRESOURCE* mapped) {
    return context->Map(resource, 0, type, flags, mapped);
}

HRESULT SystemVideoOutputPlatform::ResizeBuffers(IDXGISwapChain1* swapChain, UINT width, UINT height) {
    return swapChain->ResizeBuffers(0, width, height, DXGI_FORMAT_UNKNOWN, 0);
}

HRESULT SystemVideoOutputPlatform::GetBackBuffer(IDXGISwapChain1* swapChain, ID3D11Texture2D** buffer) {
    return swapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(buffer));
}

HMONITOR SystemVideoOutputPlatform::MonitorFromWindow(HWND window) {
    return ::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
}

BOOL SystemVideoOutputPlatform::ReadMonitorInfo(HMONITOR monitor, MONITORINFOEXW* info) {
    return GetMonitorInfoW(monitor, info);
}

LONG SystemVideoOutputPlatform::GetDisplayConfigBufferSizes(UINT32* pathCount, UINT32* modeCount) {
    return ::GetDisplayConfigBufferSizes(QDC_ONLY_ACTIVE_PATHS, pathCount, modeCount);
}

LONG SystemVideoOutputPlatform::QueryDisplayConfig(UINT32* pathCount, DISPLAYCONFIG_PATH_INFO* paths,
                                                   UINT32* modeCount, DISPLAYCONFIG_MODE_INFO* modes) {
    return ::QueryDisplayConfig(QDC_ONLY_ACTIVE_PATHS, pathCount, paths, modeCount, modes, nullptr);
}

LONG SystemVideoOutputPlatform::DisplayConfigGetDeviceInfo(DISPLAYCONFIG_DEVICE_INFO_HEADER* request) {
    return ::DisplayConfigGetDeviceInfo(request);
}

BOOL SystemVideoOutputPlatform::IsCurrent(IDXGIFactory1* factory) { return factory->IsCurrent(); }

HRESULT SystemVideoOutputPlatform::CreateDxgiFactory(IDXGIFactory1** factory) {
    return CreateDXGIFactory1(__uuidof(IDXGIFactory1), reinterpret_cast<void**>(factory));
}

HRESULT SystemVideoOutputPlatform::EnumAdapters1(IDXGIFactory1* factory, UINT index, IDXGIAdapter1** adapter) {
    return factory->EnumAdapters1(index, adapter);
}

HRESULT SystemVideoOutputPlatform::EnumOutputs(IDXGIAdapter1* adapter, UINT index, IDXGIOutput** output) {
    return adapter->EnumOutputs(index, output);
}

HRESULT SystemVideoOutputPlatform::GetOutputDesc(IDXGIOutput* output, DXGI_OUTPUT_DESC* desc) {
    return output->GetDesc(desc);
}

HRESULT SystemVideoOutputPlatform::QueryOutput6(IDXGIOutput* output, IDXGIOutput6** output6) {
    return output->QueryInterface(__uuidof(IDXGIOutput6), reinterpret_cast<void**>(output6));
}

HRESULT SystemVideoOutputPlatform::GetOutputDesc1(IDXGIOutput6* output, DXGI_OUTPUT_DESC1* desc) {
    return output->GetDesc1(desc);
}

HRESULT SystemVideoOutputPlatform::CheckColorSpaceSupport(IDXGISwapChain1* swapChain, DXGI_COLOR_SPACE_TYPE space,
                                                          UINT* supportFlags) {
    ComPtr<IDXGISwapChain3> swapChain3;
    const HRESULT hr = swapChain->QueryInterface(IID_PPV_ARGS(&swapChain3));
    if (FAILED(hr)) return hr;
    return swapChain3->CheckColorSpaceSupport(space, supportFlags);
}

HRESULT SystemVideoOutputPlatform::SetColorSpace1(IDXGISwapChain1* swapChain, DXGI_COLOR_SPACE_TYPE space) {
    ComPtr<IDXGISwapChain3> swapChain3;
    const HRESULT hr = swapChain->QueryInterface(IID_PPV_ARGS(&swapChain3));
    if (FAILED(hr)) return hr;
    return swapChain3->SetColorSpace1(space);
}

HRESULT SystemVideoOutputPlatform::SetHdrMetadata(IDXGISwapChain1* swapChain, DXGI_HDR_METADATA_TYPE type, UINT size,
                                                  void* metadata) {
    ComPtr<IDXGISwapChain4> swapChain4;
    const HRESULT hr = swapChain->QueryInterface(IID_PPV_ARGS(&swapChain4));
    if (FAILED(hr)) return hr;
    return swapChain4->SetHDRMetaData(type, size, metadata);
}

const VideoShaderSources& SystemVideoOutputPlatform::ShaderSources() { return VideoShaderSources::Product(); }

SystemVideoOutputPlatform& SystemVideoOutputPlatform::Instance() {
    static SystemVideoOutputPlatform platform;
    return platform;
}
