// One frame through the player's own output at 1920 x 1080 against the bare Direct3D 11
// work it must do. The product round is libVLC's bracket as the stand-in's callbacks give
// it (enter, select_plane, leave with RenderFrame, swap) through the sharing seam of the
// video tests (one device, our keyed mutex); the bare round is one full-screen draw of a
// frame texture into a back buffer and Present(0, 0) on devices of its own. Both wait for
// the GPU at the end of each call. Presents of the product do not wait for the vertical
// blank (a grace deadline far ahead), as the bare Present(0, 0) does not. A second pair
// times frames that take the backdrop capture (interval 40 ms, the output's clock moved
// 40 ms a frame) against frames without it, and every read-back is checked not to wait.
#include "BenchClock.h"
#include "GpuFinish.h"

#include "video/D3D11VideoOutput.h"
#include "video/FramePrograms.h"
#include "video/VideoOutputDevices.h"

#include "ManualClock.h"
#include "StandinPlayback.h"
#include "VideoTestPlatform.h"

#include <d3d11.h>
#include <wrl/client.h>

#include <cstdint>
#include <string>

using Microsoft::WRL::ComPtr;

namespace {

constexpr UINT kWidth = 1920;
constexpr UINT kHeight = 1080;

HWND MakeWindow(const wchar_t* title) {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"Z9FramePathBench";
    RegisterClassW(&windowClass);
    return CreateWindowExW(0, L"Z9FramePathBench", title, WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight, nullptr,
                           nullptr, GetModuleHandleW(nullptr), nullptr);
}

// The bare work: a frame texture drawn full-screen into the back buffer, then presented.
struct BareFrame {
    bool Create(HWND window, std::wstring& error) {
        if (!Devices.Create(window, GpuPreference::Automatic, error)) return false;
        const ShaderCompiler compiler;
        if (!Frames.Create({compiler, Devices.HostDevice.Get(), Platform.ShaderSources()}, error) ||
            !Frames.CreateSampler(Devices.HostDevice.Get(), error)) {
            return false;
        }
        D3D11_TEXTURE2D_DESC desc = {};
        desc.Width = kWidth;
        desc.Height = kHeight;
        desc.MipLevels = 1;
        desc.ArraySize = 1;
        desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        desc.SampleDesc.Count = 1;
        desc.Usage = D3D11_USAGE_DEFAULT;
        desc.BindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET;
        if (FAILED(Devices.HostDevice->CreateTexture2D(&desc, nullptr, &Texture)) ||
            FAILED(Devices.HostDevice->CreateShaderResourceView(Texture.Get(), nullptr, &View))) {
            return false;
        }
        const float crop[8] = {1, 1, 0, 0, 1, 0, 0, 0};
        Devices.HostContext->UpdateSubresource(Frames.CropConstants.Get(), 0, nullptr, crop, 0, 0);
        return true;
    }
    bool Draw() {
        ID3D11DeviceContext* context = Devices.HostContext.Get();
        ID3D11RenderTargetView* target = Devices.CompositionTarget.Get();
        context->OMSetRenderTargets(1, &target, nullptr);
        const D3D11_VIEWPORT viewport = {0, 0, static_cast<float>(kWidth), static_cast<float>(kHeight), 0, 1};
        context->RSSetViewports(1, &viewport);
        context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        context->VSSetShader(Frames.VideoVertexShader.Get(), nullptr, 0);
        ID3D11Buffer* buffer = Frames.CropConstants.Get();
        context->VSSetConstantBuffers(0, 1, &buffer);
        context->PSSetShader(Frames.VideoPixelShader.Get(), nullptr, 0);
        ID3D11ShaderResourceView* view = View.Get();
        context->PSSetShaderResources(0, 1, &view);
        ID3D11SamplerState* sampler = Frames.LinearClampSampler.Get();
        context->PSSetSamplers(0, 1, &sampler);
        context->Draw(3, 0);
        if (FAILED(Devices.SwapChain->Present(0, 0))) return false;
        return Finish(Devices.HostDevice.Get(), context);
    }
    void Release() {
        Devices.HostContext->ClearState();
        Frames.Release();
        Devices.ReleaseBackBuffer();
        Devices.ReleaseSwapChain();
        Devices.ReleaseDevices();
    }

    SystemVideoOutputPlatform Platform;
    VideoOutputDevices Devices{Platform};
    FramePrograms Frames;
    ComPtr<ID3D11Texture2D> Texture;
    ComPtr<ID3D11ShaderResourceView> View;
};

}  // namespace

int main() {
    z9bench::Summary summary;
    const char* frameName = "frame bracket + RenderFrame + present 1920x1080 vs draw + Present(0,0)";
    const char* captureName = "frames taking the backdrop capture vs frames without";

    z9test::VideoTestPlatform platform;
    platform.ShareOnOneDevice = true;
    platform.RecordPixels = false;
    // The bracket and the frame pass alone: no caption plane to clear and compose.
    platform.Sources = z9test::WithoutEntry(&VideoShaderSources::CaptionOverlay, "PSCaptionToSdr");
    testsupport::ManualClock clock;
    HWND surface = MakeWindow(L"output");
    HWND bareWindow = MakeWindow(L"bare");
    D3D11VideoOutput output(platform, clock);
    BareFrame bare;
    std::wstring error;
    z9test::StandinPlayback playback;
    z9test::OutputCallbacks cb;
    if (!output.Initialize(surface, error) || !bare.Create(bareWindow, error) || !playback.Attach(output, error) ||
        !z9test::AttachedCallbacks(playback.Player(), cb)) {
        summary.Invalid(frameName, "the output, the bare devices or the callbacks could not be made");
        return summary.Finish();
    }
    void* opaque = cb.Opaque;
    const libvlc_video_setup_device_cfg_t config{true};
    libvlc_video_setup_device_info_t device{};
    libvlc_video_render_cfg_t render{};
    render.width = kWidth;
    render.height = kHeight;
    render.transfer = libvlc_video_transfer_func_BT709;
    libvlc_video_output_cfg_t negotiated{};
    if (!cb.Setup(&opaque, &config, &device) || !cb.Update(opaque, &render, &negotiated)) {
        summary.Invalid(frameName, "update_output failed");
        return summary.Finish();
    }
    output.SetPresentHold(false, UINT64_MAX);
    ID3D11Device* hostDevice = platform.LastDevice(false);
    ComPtr<ID3D11DeviceContext> hostContext;
    hostDevice->GetImmediateContext(&hostContext);

    auto frame = [&] {
        void* target = nullptr;
        if (!cb.MakeCurrent(opaque, true)) return false;
        const bool selected = cb.SelectPlane(opaque, 0, &target);
        const bool healthy = cb.MakeCurrent(opaque, false);
        if (!selected || !healthy) return false;
        cb.Swap(opaque);
        return Finish(hostDevice, hostContext.Get());
    };
    const std::uint64_t presentedBefore = output.Status().PresentedFrames;
    const z9bench::Paired frames = z9bench::RunPairs(9, 20, frame, [&] { return bare.Draw(); });
    const bool allPresented = output.Status().PresentedFrames - presentedBefore == 9u * 20u;
    summary.Ratio(frameName, frames, 1.10);
    summary.Goal("every product frame presented", std::to_string(output.Status().PresentedFrames - presentedBefore),
                 "= 180", allPresented);

    // With the capture on, every frame reads back the copy the previous one started and
    // starts a new one.
    output.SetLastFrameCapture(true, 40);
    const z9bench::Paired capture = z9bench::RunPairs(
        9, 20,
        [&] {
            clock.Advance(40);
            return frame();
        },
        frame);
    output.SetLastFrameCapture(false, 40);
    summary.RatioFigure(captureName, capture);
    if (capture.Valid()) {
        summary.Figure("the capture's cost per frame that takes it",
                       z9bench::Ms(capture.ProductNs - capture.BareNs) + " over " + z9bench::Ms(capture.BareNs));
    }
    CapturedFrame last;
    const bool captured = output.CopyLastFrameInfo(last) || output.Status().CaptureEnabled == false;
    summary.Goal("read-backs that wait for the GPU", std::to_string(platform.MapsThatWait.load()), "= 0",
                 platform.MapsThatWait.load() == 0 && captured);

    cb.Cleanup(opaque);
    output.Shutdown();
    bare.Release();
    DestroyWindow(bareWindow);
    DestroyWindow(surface);
    return summary.Finish();
}
