// The output session against the bare calls it must make: Initialize to a first
// presented SDR frame and Shutdown, against two D3D11CreateDevice calls and one
// CreateSwapChainForHwnd with a present; and one full-screen pass of the SDR pixel
// program at 1920 x 1080 against a bare CopyResource of the same texture.
#include "BenchClock.h"

#include "video/D3D11VideoOutput.h"

#include <d3d11.h>
#include <dxgi1_6.h>
#include <wrl/client.h>

#include <cstdio>

using Microsoft::WRL::ComPtr;

namespace {

HWND MakeWindow(int width, int height) {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"Z9VideoBench";
    RegisterClassW(&windowClass);
    return CreateWindowExW(0, L"Z9VideoBench", L"bench", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr,
                           nullptr, GetModuleHandleW(nullptr), nullptr);
}

void BareSession(HWND window) {
    const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1,
                                        D3D_FEATURE_LEVEL_10_0};
    ComPtr<ID3D11Device> host, video;
    ComPtr<ID3D11DeviceContext> hostContext, videoContext;
    D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT, levels, 4,
                      D3D11_SDK_VERSION, &host, nullptr, &hostContext);
    ComPtr<IDXGIDevice> dxgiDevice;
    ComPtr<IDXGIAdapter> adapter;
    ComPtr<IDXGIFactory2> factory;
    host.As(&dxgiDevice);
    dxgiDevice->GetAdapter(&adapter);
    adapter->GetParent(IID_PPV_ARGS(&factory));
    DXGI_SWAP_CHAIN_DESC1 desc = {};
    desc.Width = 640;
    desc.Height = 360;
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc.Count = 1;
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.BufferCount = 2;
    desc.Scaling = DXGI_SCALING_STRETCH;
    desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
    ComPtr<IDXGISwapChain1> swapChain;
    factory->CreateSwapChainForHwnd(host.Get(), window, &desc, nullptr, nullptr, &swapChain);
    D3D11CreateDevice(adapter.Get(), D3D_DRIVER_TYPE_UNKNOWN, nullptr,
                      D3D11_CREATE_DEVICE_BGRA_SUPPORT | D3D11_CREATE_DEVICE_VIDEO_SUPPORT, levels, 4,
                      D3D11_SDK_VERSION, &video, nullptr, &videoContext);
    ComPtr<ID3D11Texture2D> backBuffer;
    ComPtr<ID3D11RenderTargetView> target;
    swapChain->GetBuffer(0, IID_PPV_ARGS(&backBuffer));
    host->CreateRenderTargetView(backBuffer.Get(), nullptr, &target);
    const float black[4] = {0, 0, 0, 1};
    hostContext->ClearRenderTargetView(target.Get(), black);
    swapChain->Present(0, 0);
    hostContext->ClearState();
    hostContext->Flush();
}

// Waits until the GPU has done everything submitted so far.
void Finish(ID3D11Device* device, ID3D11DeviceContext* context) {
    D3D11_QUERY_DESC desc = {D3D11_QUERY_EVENT, 0};
    ComPtr<ID3D11Query> query;
    device->CreateQuery(&desc, &query);
    context->End(query.Get());
    BOOL done = FALSE;
    while (context->GetData(query.Get(), &done, sizeof(done), 0) != S_OK) {
    }
}

}  // namespace

int main() {
    HWND window = MakeWindow(640, 360);
    D3D11VideoOutput output;
    std::wstring error;

    const double bare = z9bench::MedianNanosPerCall(7, 1, [&] { BareSession(window); });
    const double session = z9bench::MedianNanosPerCall(7, 1, [&] {
        if (!output.Initialize(window, error)) std::printf("Initialize failed: %ls\n", error.c_str());
        output.Shutdown();
    });
    z9bench::Report("video output session (Initialize + Shutdown)", session, bare, 1.3);

    if (!output.Initialize(window, error)) {
        std::printf("Initialize failed: %ls\n", error.c_str());
        return 1;
    }
    ID3D11Device* device = output.hostDevice.Get();
    ID3D11DeviceContext* context = output.hostContext.Get();
    D3D11_TEXTURE2D_DESC desc = {};
    desc.Width = 1920;
    desc.Height = 1080;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc.Count = 1;
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET;
    ComPtr<ID3D11Texture2D> frame, target;
    device->CreateTexture2D(&desc, nullptr, &frame);
    device->CreateTexture2D(&desc, nullptr, &target);
    ComPtr<ID3D11ShaderResourceView> frameView;
    ComPtr<ID3D11RenderTargetView> targetView;
    device->CreateShaderResourceView(frame.Get(), nullptr, &frameView);
    device->CreateRenderTargetView(target.Get(), nullptr, &targetView);
    const float crop[8] = {1, 1, 0, 0, 1, 0, 0, 0};
    context->UpdateSubresource(output.cropConstants.Get(), 0, nullptr, crop, 0, 0);

    const double copy = z9bench::MedianNanosPerCall(9, 10, [&] {
        context->CopyResource(target.Get(), frame.Get());
        Finish(device, context);
    });
    const double pass = z9bench::MedianNanosPerCall(9, 10, [&] {
        ID3D11RenderTargetView* targets[1] = {targetView.Get()};
        context->OMSetRenderTargets(1, targets, nullptr);
        const D3D11_VIEWPORT viewport = {0, 0, 1920, 1080, 0, 1};
        context->RSSetViewports(1, &viewport);
        context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        context->VSSetShader(output.videoVertexShader.Get(), nullptr, 0);
        ID3D11Buffer* buffers[1] = {output.cropConstants.Get()};
        context->VSSetConstantBuffers(0, 1, buffers);
        context->PSSetShader(output.videoPixelShader.Get(), nullptr, 0);
        ID3D11ShaderResourceView* views[1] = {frameView.Get()};
        context->PSSetShaderResources(0, 1, views);
        ID3D11SamplerState* samplers[1] = {output.linearClampSampler.Get()};
        context->PSSetSamplers(0, 1, samplers);
        context->Draw(3, 0);
        Finish(device, context);
    });
    // Reported against the copy, the floor of any renderer; there is no goal beyond it.
    std::printf("%-48s %12.0f ns  baseline %12.0f ns  ratio %6.2f  (reported only)\n",
                "SDR pixel pass 1920x1080 vs CopyResource", pass, copy, copy > 0 ? pass / copy : 0);
    context->ClearState();
    output.Shutdown();
    DestroyWindow(window);
    return 0;
}
