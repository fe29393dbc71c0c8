// The output session against the bare calls it must make: Initialize to a first
// presented SDR frame and Shutdown, against two DXGI factories (the adapter's and the
// display probe's, as the output makes them, each costly under Wine), the probe's output
// look-up, two D3D11CreateDevice calls and one CreateSwapChainForHwnd with a present, in
// alternating rounds; and one full-screen pass
// of the SDR pixel program at 1920 x 1080 against a bare CopyResource of the same texture.
// Factory and device creation in software take most of a session on both sides, so the
// session's own extra work (adapter enumeration by preference, shader build, colour-space
// calls) is reported as a figure of its own, timed as the output makes those calls, beside
// the probe's factory that both sides make.
#include "BenchClock.h"
#include "GpuFinish.h"

#include "video/D3D11VideoOutput.h"
#include "video/FramePrograms.h"
#include "video/VideoOutputDevices.h"
#include "video/VideoOutputPlatform.h"

#include <d3d11.h>
#include <dxgi1_6.h>
#include <wrl/client.h>

#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;
using z9bench::Format;
using z9bench::Median;
using z9bench::NanosOf;
using z9bench::Ticks;

namespace {

HWND MakeWindow(int width, int height) {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"Z9VideoBench";
    RegisterClassW(&windowClass);
    return CreateWindowExW(0, L"Z9VideoBench", L"bench", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

bool BareSession(HWND window) {
    const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1,
                                        D3D_FEATURE_LEVEL_10_0};
    // The adapter's factory, and the display probe's own with its output look-up.
    ComPtr<IDXGIFactory1> adapterFactory, probeFactory;
    ComPtr<IDXGIAdapter1> chosen, probed;
    ComPtr<IDXGIOutput> output;
    DXGI_OUTPUT_DESC outputDesc = {};
    if (FAILED(CreateDXGIFactory1(IID_PPV_ARGS(&adapterFactory))) ||
        FAILED(adapterFactory->EnumAdapters1(0, &chosen)) || FAILED(CreateDXGIFactory1(IID_PPV_ARGS(&probeFactory))) ||
        FAILED(probeFactory->EnumAdapters1(0, &probed)) || FAILED(probed->EnumOutputs(0, &output)) ||
        FAILED(output->GetDesc(&outputDesc)))
        return false;
    ComPtr<ID3D11Device> host, video;
    ComPtr<ID3D11DeviceContext> hostContext, videoContext;
    if (FAILED(D3D11CreateDevice(chosen.Get(), D3D_DRIVER_TYPE_UNKNOWN, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT,
                                 levels, 4, D3D11_SDK_VERSION, &host, nullptr, &hostContext)))
        return false;
    ComPtr<IDXGIDevice> dxgiDevice;
    ComPtr<IDXGIAdapter> adapter;
    ComPtr<IDXGIFactory2> factory;
    if (FAILED(host.As(&dxgiDevice)) || FAILED(dxgiDevice->GetAdapter(&adapter)) ||
        FAILED(adapter->GetParent(IID_PPV_ARGS(&factory))))
        return false;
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
    if (FAILED(factory->CreateSwapChainForHwnd(host.Get(), window, &desc, nullptr, nullptr, &swapChain)) ||
        FAILED(D3D11CreateDevice(adapter.Get(), D3D_DRIVER_TYPE_UNKNOWN, nullptr,
                                 D3D11_CREATE_DEVICE_BGRA_SUPPORT | D3D11_CREATE_DEVICE_VIDEO_SUPPORT, levels, 4,
                                 D3D11_SDK_VERSION, &video, nullptr, &videoContext)))
        return false;
    ComPtr<ID3D11Texture2D> backBuffer;
    ComPtr<ID3D11RenderTargetView> target;
    if (FAILED(swapChain->GetBuffer(0, IID_PPV_ARGS(&backBuffer))) ||
        FAILED(host->CreateRenderTargetView(backBuffer.Get(), nullptr, &target)))
        return false;
    const float black[4] = {0, 0, 0, 1};
    hostContext->ClearRenderTargetView(target.Get(), black);
    const bool presented = SUCCEEDED(swapChain->Present(0, 0));
    hostContext->ClearState();
    hostContext->Flush();
    return presented;
}

// Makes `call` and adds the time it took to `total`.
template <typename Call>
auto Timed(double& total, Call&& call) {
    const LONGLONG start = Ticks();
    auto result = call();
    total += NanosOf(start, Ticks());
    return result;
}

// The system calls of the output, timed where they are its own extra work: adapter
// enumeration and description, the display's HDR probe and the swap-chain colour spaces.
// The shader build is timed from the output's first request for the shader sources, which
// starts it as the last step of Initialize, to the return of Initialize.
class TimingPlatform : public SystemVideoOutputPlatform {
public:
    double AdapterNs = 0;
    double ColourSpaceNs = 0;
    double ProbeFactoryNs = 0;
    int ProbeFactories = 0;
    LONGLONG ShadersStart = 0;

    void Reset() {
        AdapterNs = ColourSpaceNs = ProbeFactoryNs = 0;
        ProbeFactories = 0;
        ShadersStart = 0;
    }

    HRESULT CreateDxgiFactory(IDXGIFactory1** factory) override {
        ++ProbeFactories;
        return Timed(ProbeFactoryNs, [&] { return SystemVideoOutputPlatform::CreateDxgiFactory(factory); });
    }
    HRESULT EnumAdapterByGpuPreference(IDXGIFactory6* factory, UINT index, DXGI_GPU_PREFERENCE preference,
                                       IDXGIAdapter1** adapter) override {
        return Timed(AdapterNs, [&] {
            return SystemVideoOutputPlatform::EnumAdapterByGpuPreference(factory, index, preference, adapter);
        });
    }
    HRESULT GetAdapterDesc1(IDXGIAdapter1* adapter, DXGI_ADAPTER_DESC1* desc) override {
        return Timed(AdapterNs, [&] { return SystemVideoOutputPlatform::GetAdapterDesc1(adapter, desc); });
    }
    HRESULT GetOutputDesc1(IDXGIOutput6* output, DXGI_OUTPUT_DESC1* desc) override {
        return Timed(ColourSpaceNs, [&] { return SystemVideoOutputPlatform::GetOutputDesc1(output, desc); });
    }
    HRESULT CheckColorSpaceSupport(IDXGISwapChain1* swapChain, DXGI_COLOR_SPACE_TYPE space,
                                   UINT* supportFlags) override {
        return Timed(ColourSpaceNs,
                     [&] { return SystemVideoOutputPlatform::CheckColorSpaceSupport(swapChain, space, supportFlags); });
    }
    HRESULT SetColorSpace1(IDXGISwapChain1* swapChain, DXGI_COLOR_SPACE_TYPE space) override {
        return Timed(ColourSpaceNs, [&] { return SystemVideoOutputPlatform::SetColorSpace1(swapChain, space); });
    }
    const VideoShaderSources& ShaderSources() override {
        if (ShadersStart == 0) ShadersStart = Ticks();
        return SystemVideoOutputPlatform::ShaderSources();
    }
};

// Waits until the GPU has done everything submitted so far.
}  // namespace

int main() {
    z9bench::Summary summary;
    const char* sessionName = "video output session (Initialize + Shutdown)";
    HWND window = MakeWindow(640, 360);
    TimingPlatform platform;
    D3D11VideoOutput output(platform);
    std::wstring error;

    std::vector<double> adapter, shaders, colourSpaces, probeFactory, sessions;
    int probeFactories = 0;
    const z9bench::Paired session = z9bench::RunPairs(
        9, 1,
        [&] {
            platform.Reset();
            const LONGLONG start = Ticks();
            const bool initialized = output.Initialize(window, error);
            const LONGLONG initializedAt = Ticks();
            output.Shutdown();
            if (!initialized || platform.ShadersStart == 0) return false;
            sessions.push_back(NanosOf(start, Ticks()));
            adapter.push_back(platform.AdapterNs);
            shaders.push_back(NanosOf(platform.ShadersStart, initializedAt));
            colourSpaces.push_back(platform.ColourSpaceNs);
            probeFactory.push_back(platform.ProbeFactoryNs);
            probeFactories += platform.ProbeFactories;
            return true;
        },
        [&] { return BareSession(window); });
    summary.Ratio(sessionName, session, 1.3);
    if (session.Valid()) {
        const double own = Median(adapter) + Median(shaders) + Median(colourSpaces);
        summary.Figure("session's own extra work",
                       "adapter enumeration " + z9bench::Ms(Median(adapter)) + ", shader build " +
                           z9bench::Ms(Median(shaders)) + ", colour-space calls " + z9bench::Ms(Median(colourSpaces)) +
                           ": " + z9bench::Ms(own) + Format(", %.1f%% of a session", 100.0 * own / Median(sessions)));
        summary.Figure("display probe's factory (the bare side makes one too)",
                       z9bench::Ms(Median(probeFactory)) + Format(", %.1f per session", probeFactories / 9.0));
    }

    // The pass runs the output's own frame programs on a session's devices.
    const char* passName = "SDR pixel pass 1920x1080 vs CopyResource";
    VideoOutputDevices devices(platform);
    FramePrograms frames;
    const ShaderCompiler compiler;
    const auto sdrDisplay = [] { return false; };  // as the product finds it under Wine
    if (!devices.Create(window, GpuPreference::Automatic, sdrDisplay, error) ||
        !frames.Create({compiler, devices.HostDevice.Get(), platform.ShaderSources()}, error) ||
        !frames.CreateSampler(devices.HostDevice.Get(), error)) {
        summary.Invalid(passName, "the session's devices or programs could not be made");
        return summary.Finish();
    }
    ID3D11Device* device = devices.HostDevice.Get();
    ID3D11DeviceContext* context = devices.HostContext.Get();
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
    ComPtr<ID3D11ShaderResourceView> frameView;
    ComPtr<ID3D11RenderTargetView> targetView;
    if (FAILED(device->CreateTexture2D(&desc, nullptr, &frame)) ||
        FAILED(device->CreateTexture2D(&desc, nullptr, &target)) ||
        FAILED(device->CreateShaderResourceView(frame.Get(), nullptr, &frameView)) ||
        FAILED(device->CreateRenderTargetView(target.Get(), nullptr, &targetView))) {
        summary.Invalid(passName, "the textures could not be made");
        return summary.Finish();
    }
    const float crop[8] = {1, 1, 0, 0, 1, 0, 0, 0};
    context->UpdateSubresource(frames.CropConstants.Get(), 0, nullptr, crop, 0, 0);

    const z9bench::Paired pass = z9bench::RunPairs(
        9, 10,
        [&] {
            ID3D11RenderTargetView* targets[1] = {targetView.Get()};
            context->OMSetRenderTargets(1, targets, nullptr);
            const D3D11_VIEWPORT viewport = {0, 0, 1920, 1080, 0, 1};
            context->RSSetViewports(1, &viewport);
            context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
            context->VSSetShader(frames.VideoVertexShader.Get(), nullptr, 0);
            ID3D11Buffer* buffers[1] = {frames.CropConstants.Get()};
            context->VSSetConstantBuffers(0, 1, buffers);
            context->PSSetShader(frames.VideoPixelShader.Get(), nullptr, 0);
            ID3D11ShaderResourceView* views[1] = {frameView.Get()};
            context->PSSetShaderResources(0, 1, views);
            ID3D11SamplerState* samplers[1] = {frames.LinearClampSampler.Get()};
            context->PSSetSamplers(0, 1, samplers);
            context->Draw(3, 0);
            return Finish(device, context);
        },
        [&] {
            context->CopyResource(target.Get(), frame.Get());
            return Finish(device, context);
        });
    // Against the copy, the floor of any renderer; there is no goal beyond it.
    summary.RatioFigure(passName, pass);
    context->ClearState();
    devices.ReleaseBackBuffer();
    devices.ReleaseSwapChain();
    devices.ReleaseDevices();
    DestroyWindow(window);
    return summary.Finish();
}
