// One frame through the player's own output at 1920 x 1080 against the bare Direct3D 11
// work it must do. The product round is libVLC's bracket as the stand-in's callbacks give
// it (enter, select_plane, leave with RenderFrame, swap) through the sharing seam of the
// video tests (one device, our keyed mutex); the bare round is one full-screen draw of a
// frame texture into a back buffer and Present(0, 0) on devices of its own. Both wait for
// the GPU at the end of each call. Presents of the product do not wait for the vertical
// blank (a grace deadline far ahead), as the bare Present(0, 0) does not. A second pair
// times frames that take the backdrop capture (interval 40 ms, the output's clock moved
// 40 ms a frame) against frames without it, and every read-back is checked not to wait.
// A third pair times a frame's added cost (luminance sampling, libVLC's metadata and the
// status it publishes) against the same frames without, and a fourth a real Resize with
// its redraw of the last frame against ResizeBuffers, a view, one draw and Present(0, 0).
// Both windows are full-screen popups at (0, 0) and the one on top presents faster under
// Wine, so the product's window and the bare one take turns on top, pair by pair.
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
#include <vector>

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
        const auto sdrDisplay = [] { return false; };  // as the product finds it under Wine
        if (!Devices.Create(window, GpuPreference::Automatic, sdrDisplay, error)) return false;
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
    bool Draw(UINT width = kWidth, UINT height = kHeight) {
        ID3D11DeviceContext* context = Devices.HostContext.Get();
        ID3D11RenderTargetView* target = Devices.CompositionTarget.Get();
        context->OMSetRenderTargets(1, &target, nullptr);
        const D3D11_VIEWPORT viewport = {0, 0, static_cast<float>(width), static_cast<float>(height), 0, 1};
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
    // What a resize must do at the least: new buffers, their view, the frame drawn again
    // full-screen and presented.
    bool Resize(UINT width, UINT height) {
        Devices.HostContext->OMSetRenderTargets(0, nullptr, nullptr);
        Devices.ReleaseBackBufferViews();
        if (FAILED(Platform.ResizeBuffers(Devices.SwapChain.Get(), width, height)) ||
            !Devices.CreateBackBufferTargets()) {
            return false;
        }
        return Draw(width, height);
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

// RunPairs with the window on top alternating per pair, raised before the pair's rounds.
template <typename Product, typename Bare>
z9bench::Paired AlternatingPairs(HWND productWindow, HWND bareWindow, int pairs, int callsPerRound, Product&& product,
                                 Bare&& bare) {
    std::vector<double> productNs, bareNs;
    std::string failure;
    for (int pair = 0; pair < pairs && failure.empty(); ++pair) {
        SetWindowPos(pair % 2 == 0 ? productWindow : bareWindow, HWND_TOP, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        z9bench::PumpFor(20);
        double productRound = 0, bareRound = 0;
        if (!z9bench::TimeCalls(callsPerRound, product, productRound)) {
            failure = "a product call failed";
        } else if (!z9bench::TimeCalls(callsPerRound, bare, bareRound)) {
            failure = "a bare call failed";
        } else {
            productNs.push_back(productRound);
            bareNs.push_back(bareRound);
        }
    }
    return z9bench::PairsFrom(productNs, bareNs, std::move(failure));
}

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
    const z9bench::Paired frames = AlternatingPairs(surface, bareWindow, 10, 20, frame, [&] { return bare.Draw(); });
    const bool allPresented = output.Status().PresentedFrames - presentedBefore == 10u * 20u;
    summary.Ratio(frameName, frames, 1.10);
    summary.Goal("every product frame presented", std::to_string(output.Status().PresentedFrames - presentedBefore),
                 "= 200", allPresented);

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

    // A frame's added cost: luminance sampling on, an HDR10 record and a renderer report
    // from libVLC before each frame and their publication after its present, against the
    // same frames with sampling off and no metadata. Sampling is switched on before each
    // product round and warmed up untimed, so that its staging texture and first copy are
    // not counted as a per-frame cost. The carrier is SDR here, so the record is kept for the
    // stream but not sent to the swap chain (Wine has no IDXGISwapChain4 to take it).
    libvlc_video_frame_hdr10_metadata_t record = {
        {34000, 16000}, {13250, 34500}, {7500, 3000}, {15635, 16450}, 10000000, 50, 1000, 400};
    const std::uint8_t report[2] = {1, 0};
    auto framedWithExtras = [&] {
        clock.Advance(40);
        cb.Metadata(opaque, libvlc_video_metadata_frame_hdr10, &record);
        cb.Metadata(opaque, static_cast<libvlc_video_metadata_type_t>(1), report);
        return frame();
    };
    auto plainFrame = [&] {
        clock.Advance(40);
        return frame();
    };
    const std::uint64_t samplesBefore = output.Status().Luminance.Samples;
    std::vector<double> extrasNs, plainNs;
    std::string extrasFailure;
    for (int pair = 0; pair < 9; ++pair) {
        double extrasRound = 0, plainRound = 0;
        output.SetLuminanceSampling(true);
        bool warmed = true;
        for (int warm = 0; warm < 8 && warmed; ++warm) warmed = framedWithExtras();
        if (!warmed || !z9bench::TimeCalls(20, framedWithExtras, extrasRound)) {
            extrasFailure = "a product call failed";
            break;
        }
        output.SetLuminanceSampling(false);
        // The first frame with sampling off lets the staging texture go: not timed.
        if (!plainFrame() || !z9bench::TimeCalls(20, plainFrame, plainRound)) {
            extrasFailure = "a bare call failed";
            break;
        }
        extrasNs.push_back(extrasRound);
        plainNs.push_back(plainRound);
    }
    output.SetLuminanceSampling(false);
    const std::uint64_t samples = output.Status().Luminance.Samples - samplesBefore;
    summary.Ratio("frame with sampling, HDR10 metadata and status publication vs without",
                  z9bench::PairsFrom(extrasNs, plainNs, extrasFailure), 1.05);
    summary.Goal("luminance samples taken in those frames", std::to_string(samples), "> 0", samples > 0);
    const VideoOutputStatus published = output.Status();
    summary.Goal("renderer report published", published.Renderer.VsrActive == 1 ? "VSR on" : "not published", "VSR on",
                 published.Renderer.Known && published.Renderer.VsrActive == 1);

    // A real resize: the window changes size and Resize makes new buffers, their view, and
    // redraws and presents the last frame (the resize guard), against the bare calls on a
    // window of its own. Both change the window's size and wait for the GPU.
    struct Size {
        UINT Width, Height;
    };
    const Size sizes[2] = {{1600, 900}, {kWidth, kHeight}};
    int productResizes = 0, bareResizes = 0;
    const std::size_t presentsBefore = platform.PresentCount();
    const z9bench::Paired resize = AlternatingPairs(
        surface, bareWindow, 10, 10,
        [&] {
            const Size size = sizes[productResizes++ % 2];
            SetWindowPos(surface, nullptr, 0, 0, size.Width, size.Height, SWP_NOMOVE | SWP_NOZORDER);
            output.Resize(false);
            return !output.IsResizeInProgress() && Finish(hostDevice, hostContext.Get());
        },
        [&] {
            const Size size = sizes[bareResizes++ % 2];
            SetWindowPos(bareWindow, nullptr, 0, 0, size.Width, size.Height, SWP_NOMOVE | SWP_NOZORDER);
            return bare.Resize(size.Width, size.Height);
        });
    summary.Ratio("real Resize vs ResizeBuffers + view + full-screen draw + Present(0,0)", resize, 1.3);
    const std::size_t guardPresents = platform.PresentCount() - presentsBefore;
    summary.Goal("resizes that presented the last frame again", std::to_string(guardPresents),
                 "= " + std::to_string(productResizes), guardPresents == static_cast<std::size_t>(productResizes));

    cb.Cleanup(opaque);
    output.Shutdown();
    bare.Release();
    DestroyWindow(bareWindow);
    DestroyWindow(surface);
    return summary.Finish();
}
