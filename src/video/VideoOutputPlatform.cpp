#include "video/VideoOutputPlatform.h"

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

bool SystemVideoOutputPlatform::ProbeDisplayHdr(HWND) {
    // The output has no display probe yet, so it presents SDR.
    return false;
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

const VideoShaderSources& SystemVideoOutputPlatform::ShaderSources() { return VideoShaderSources::Product(); }

SystemVideoOutputPlatform& SystemVideoOutputPlatform::Instance() {
    static SystemVideoOutputPlatform platform;
    return platform;
}
