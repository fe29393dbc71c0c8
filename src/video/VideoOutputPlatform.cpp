/*
 * Passes the video output's system calls straight to D3D11, DXGI and Win32 and hands their results
 * back unchanged, keeping no state of its own. Texture sharing and the TrueHDR setup take several
 * calls: each stops at its first failure and leaves what it had already stored in the caller's
 * objects. The TrueHDR setup must succeed before the blit, which uses the processor and views it
 * stored. The swap-chain colour and metadata calls query a newer interface each time, so an older
 * system answers with a failed HRESULT.
 */
#include "video/VideoOutputPlatform.h"

#include <d3d11_1.h>
#include <wrl/client.h>

using Microsoft::WRL::ComPtr;

// An index past the last adapter gives DXGI_ERROR_NOT_FOUND, which ends a caller's loop from 0
// upwards.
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
    // With an adapter given, D3D11 accepts only D3D_DRIVER_TYPE_UNKNOWN; a null adapter needs a
    // concrete driver type. The null before context drops the feature level reached, so a caller
    // that needs it must ask the device.
    return D3D11CreateDevice(adapter, driverType, nullptr, flags, levels, levelCount, D3D11_SDK_VERSION, device,
                             nullptr, context);
}

HRESULT SystemVideoOutputPlatform::CreateSwapChainForHwnd(IDXGIFactory2* factory, ID3D11Device* device, HWND window,
                                                          const DXGI_SWAP_CHAIN_DESC1& desc,
                                                          IDXGISwapChain1** swapChain) {
    // The two nulls mean a windowed swap chain that is not restricted to one output.
    return factory->CreateSwapChainForHwnd(device, window, &desc, nullptr, nullptr, swapChain);
}

HRESULT SystemVideoOutputPlatform::Present(IDXGISwapChain1* swapChain, UINT syncInterval, UINT flags) {
    // Success codes such as DXGI_STATUS_OCCLUDED come through too, and a FAILED test does not
    // catch them.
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
            // The handle has no name, so the other device can open it only through the handle
            // value itself.
            hr = resource->CreateSharedHandle(nullptr, DXGI_SHARED_RESOURCE_READ | DXGI_SHARED_RESOURCE_WRITE, nullptr,
                                              &shared);
        }
        // A real kernel handle that has to be closed. It is stored before the two steps that can
        // still fail, so a failed open leaves it with the caller's object instead of losing it in
        // a local.
        if (SUCCEEDED(hr)) handle = SharedTextureHandle::Nt(shared);
        if (SUCCEEDED(hr)) hr = vlcDevice->QueryInterface(IID_PPV_ARGS(&device1));
        if (SUCCEEDED(hr)) hr = device1->OpenSharedResource1(handle.Get(), IID_PPV_ARGS(&opened));
        return hr;
    }
    ComPtr<IDXGIResource> resource;
    HANDLE shared = nullptr;
    hr = texture->QueryInterface(IID_PPV_ARGS(&resource));
    if (SUCCEEDED(hr)) hr = resource->GetSharedHandle(&shared);
    // This kind of handle is not a kernel handle and must not go to CloseHandle, hence the
    // separate kind.
    if (SUCCEEDED(hr)) handle = SharedTextureHandle::Legacy(shared);
    if (SUCCEEDED(hr)) hr = vlcDevice->OpenSharedResource(shared, IID_PPV_ARGS(&opened));
    return hr;
}

// Fails for a texture created without the keyed-mutex flag. The mutex belongs to the texture's own
// device, so each side of a shared texture needs its own.
HRESULT SystemVideoOutputPlatform::KeyedMutexOf(ID3D11Texture2D* texture, ComPtr<IDXGIKeyedMutex>& mutex) {
    return texture->QueryInterface(IID_PPV_ARGS(&mutex));
}

HRESULT SystemVideoOutputPlatform::Map(ID3D11DeviceContext* context, ID3D11Resource* resource, D3D11_MAP type,
                                       UINT flags, D3D11_MAPPED_SUBRESOURCE* mapped) {
    // Maps subresource 0 only. The interface has no matching Unmap, so the caller unmaps on the
    // context itself.
    return context->Map(resource, 0, type, flags, mapped);
}

HRESULT SystemVideoOutputPlatform::ResizeBuffers(IDXGISwapChain1* swapChain, UINT width, UINT height) {
    // Count 0 and DXGI_FORMAT_UNKNOWN keep the present buffer count and format, so a resize leaves
    // the carrier's format alone. The call fails while any reference to a back buffer is held,
    // views included.
    return swapChain->ResizeBuffers(0, width, height, DXGI_FORMAT_UNKNOWN, 0);
}

HRESULT SystemVideoOutputPlatform::GetBackBuffer(IDXGISwapChain1* swapChain, ID3D11Texture2D** buffer) {
    return swapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(buffer));
}

HMONITOR SystemVideoOutputPlatform::MonitorFromWindow(HWND window) {
    // The nearest monitor is used even when the window lies off every screen. The :: reaches the
    // Win32 function that this member's name hides.
    return ::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
}

// The caller must set cbSize to the size of MONITORINFOEXW first, or the call fails.
BOOL SystemVideoOutputPlatform::ReadMonitorInfo(HMONITOR monitor, MONITORINFOEXW* info) {
    return GetMonitorInfoW(monitor, info);
}

LONG SystemVideoOutputPlatform::GetDisplayConfigBufferSizes(UINT32* pathCount, UINT32* modeCount) {
    return ::GetDisplayConfigBufferSizes(QDC_ONLY_ACTIVE_PATHS, pathCount, modeCount);
}

// The counts go in as array capacities and come out as entries filled. Both calls use the same
// active-paths flag so that the sizes fit, but a display change in between can still give
// ERROR_INSUFFICIENT_BUFFER. The results are Win32 error codes, where 0 is success, so SUCCEEDED
// and FAILED do not apply.
LONG SystemVideoOutputPlatform::QueryDisplayConfig(UINT32* pathCount, DISPLAYCONFIG_PATH_INFO* paths, UINT32* modeCount,
                                                   DISPLAYCONFIG_MODE_INFO* modes) {
    return ::QueryDisplayConfig(QDC_ONLY_ACTIVE_PATHS, pathCount, paths, modeCount, modes, nullptr);
}

// The header is the first member of a larger request; its type, size, adapter and id must be
// filled in beforehand, as they tell Windows what to write behind it.
LONG SystemVideoOutputPlatform::DisplayConfigGetDeviceInfo(DISPLAYCONFIG_DEVICE_INFO_HEADER* request) {
    return ::DisplayConfigGetDeviceInfo(request);
}

// Turns false once the adapters or outputs have changed since the factory was made; a new factory
// is then needed to see them.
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

// Success only means that the question was answered: the caller must still test supportFlags for
// the present bit. When the interface is missing, supportFlags is not written.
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

// InputTexture and OutputTexture must be set beforehand. A failure part-way leaves the earlier
// objects in processor, so only a successful result means it can be used.
HRESULT SystemVideoOutputPlatform::OpenTrueHdrProcessor(ID3D11Device* device, ID3D11DeviceContext* context,
                                                        HostHdrProcessing& processor) {
    // NVIDIA's TrueHDR stream extension and the payload that switches it on.
    static const GUID kTrueHdrExtension = {
        0xFDD62BB4, 0x620B, 0x4FD7, {0x9A, 0xB3, 0x1E, 0x59, 0xD0, 0xD5, 0x44, 0xB3}};
    // Handed to the driver as raw bytes with its size, so the order and width of the three fields
    // must stay.
    struct TrueHdrPayload {
        UINT Version;
        UINT Method;
        UINT Enable;
    };
    ComPtr<ID3D11VideoDevice> videoDevice;
    ComPtr<ID3D11VideoContext1> context1;
    HRESULT hr = device->QueryInterface(IID_PPV_ARGS(&videoDevice));
    if (SUCCEEDED(hr)) hr = context->QueryInterface(IID_PPV_ARGS(&processor.VideoContext));
    if (SUCCEEDED(hr)) hr = context->QueryInterface(IID_PPV_ARGS(&context1));
    if (FAILED(hr)) return hr;

    // The input texture's size serves for both sides and for all rectangles below, so nothing is
    // scaled: a 1920x1080 input fills 0,0,1920,1080 of the output.
    D3D11_TEXTURE2D_DESC frame = {};
    processor.InputTexture->GetDesc(&frame);
    D3D11_VIDEO_PROCESSOR_CONTENT_DESC content = {};
    content.InputFrameFormat = D3D11_VIDEO_FRAME_FORMAT_PROGRESSIVE;
    // Equal input and output rates ask for no frame-rate conversion.
    content.InputFrameRate = {30, 1};
    content.InputWidth = frame.Width;
    content.InputHeight = frame.Height;
    content.OutputFrameRate = {30, 1};
    content.OutputWidth = frame.Width;
    content.OutputHeight = frame.Height;
    content.Usage = D3D11_VIDEO_USAGE_PLAYBACK_NORMAL;
    hr = videoDevice->CreateVideoProcessorEnumerator(&content, &processor.VideoProcessorEnumerator);
    if (FAILED(hr)) return hr;
    UINT input = 0;
    UINT output = 0;
    // The format query can succeed and still report no use for the format, so the bits are tested
    // as well: 8-bit RGBA must be accepted as input and 10-bit RGB as output.
    if (FAILED(processor.VideoProcessorEnumerator->CheckVideoProcessorFormat(DXGI_FORMAT_R8G8B8A8_UNORM, &input)) ||
        FAILED(processor.VideoProcessorEnumerator->CheckVideoProcessorFormat(DXGI_FORMAT_R10G10B10A2_UNORM, &output)) ||
        (input & D3D11_VIDEO_PROCESSOR_FORMAT_SUPPORT_INPUT) == 0 ||
        (output & D3D11_VIDEO_PROCESSOR_FORMAT_SUPPORT_OUTPUT) == 0) {
        return E_NOINTERFACE;
    }
    hr = videoDevice->CreateVideoProcessor(processor.VideoProcessorEnumerator.Get(), 0, &processor.VideoProcessor);
    if (FAILED(hr)) return hr;

    ID3D11VideoProcessor* videoProcessor = processor.VideoProcessor.Get();
    UINT supported = 0;
    hr = processor.VideoContext->VideoProcessorGetStreamExtension(videoProcessor, 0, &kTrueHdrExtension,
                                                                  sizeof(supported), &supported);
    // Anything but S_OK counts as a refusal, and success codes are turned into errors so that a
    // FAILED test sees them: S_FALSE, or S_OK with supported 0, returns E_NOINTERFACE.
    if (hr != S_OK || supported == 0) return FAILED(hr) ? hr : E_NOINTERFACE;
    TrueHdrPayload payload = {4, 3, 1};
    hr = processor.VideoContext->VideoProcessorSetStreamExtension(videoProcessor, 0, &kTrueHdrExtension,
                                                                  sizeof(payload), &payload);
    if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;

    // The input is read as full-range BT.709 with gamma 2.2 and the output is written as PQ in
    // BT.2020.
    context1->VideoProcessorSetStreamColorSpace1(videoProcessor, 0, DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709);
    context1->VideoProcessorSetOutputColorSpace1(videoProcessor, DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020);
    processor.VideoContext->VideoProcessorSetStreamFrameFormat(videoProcessor, 0, D3D11_VIDEO_FRAME_FORMAT_PROGRESSIVE);
    // Automatic processing is on by default and would let the driver apply its own enhancements to
    // the picture.
    processor.VideoContext->VideoProcessorSetStreamAutoProcessingMode(videoProcessor, 0, FALSE);
    const RECT rect = {0, 0, static_cast<LONG>(frame.Width), static_cast<LONG>(frame.Height)};
    processor.VideoContext->VideoProcessorSetStreamSourceRect(videoProcessor, 0, TRUE, &rect);
    processor.VideoContext->VideoProcessorSetStreamDestRect(videoProcessor, 0, TRUE, &rect);
    processor.VideoContext->VideoProcessorSetOutputTargetRect(videoProcessor, TRUE, &rect);

    // The zeroed fields select mip 0 and array slice 0 and keep the texture's own format.
    D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC inputView = {};
    inputView.ViewDimension = D3D11_VPIV_DIMENSION_TEXTURE2D;
    hr = videoDevice->CreateVideoProcessorInputView(
        processor.InputTexture.Get(), processor.VideoProcessorEnumerator.Get(), &inputView, &processor.InputView);
    if (FAILED(hr)) return hr;
    D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC outputView = {};
    outputView.ViewDimension = D3D11_VPOV_DIMENSION_TEXTURE2D;
    return videoDevice->CreateVideoProcessorOutputView(
        processor.OutputTexture.Get(), processor.VideoProcessorEnumerator.Get(), &outputView, &processor.OutputView);
}

// Outputs one frame from one stream; the zeroed stream fields mean no past or future reference
// frames.
HRESULT SystemVideoOutputPlatform::BltTrueHdr(HostHdrProcessing& processor) {
    D3D11_VIDEO_PROCESSOR_STREAM stream = {};
    stream.Enable = TRUE;
    stream.pInputSurface = processor.InputView.Get();
    return processor.VideoContext->VideoProcessorBlt(processor.VideoProcessor.Get(), processor.OutputView.Get(), 0, 1,
                                                     &stream);
}

const VideoShaderSources& SystemVideoOutputPlatform::ShaderSources() { return VideoShaderSources::Product(); }

SystemVideoOutputPlatform& SystemVideoOutputPlatform::Instance() {
    // Built on the first call, with the language guarding against two threads building it at once.
    // It has no data members, so all callers can share it.
    static SystemVideoOutputPlatform platform;
    return platform;
}
