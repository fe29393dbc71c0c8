// Construction, destruction, Initialize and Shutdown of the output session.
#include "video/D3D11VideoOutput.h"

#include "diagnostics/DiagnosticsSession.h"
#include "video/VideoResizeStep.h"

namespace {

// Output epochs of the process: the first session gets 1, 0 means no session.
std::atomic<std::uint64_t> nextOutputEpoch{1};

bool KeyedSharingFromEnvironment() {
    wchar_t value[8] = {};
    const DWORD length = GetEnvironmentVariableW(L"Q9_VIDEO_D3D11_KEYED", value, 8);
    const bool turnedOff = length >= 1 && length <= 7 && value[0] == L'0';
    return !turnedOff;
}

}  // namespace

void EnableMultithreadProtection(ID3D11Device* device) {
    if (device == nullptr) return;
    Microsoft::WRL::ComPtr<ID3D10Multithread> multithread;
    if (SUCCEEDED(device->QueryInterface(__uuidof(ID3D10Multithread),
                                         reinterpret_cast<void**>(multithread.GetAddressOf())))) {
        multithread->SetMultithreadProtected(TRUE);
    }
}

void UnbindPipeline(ID3D11DeviceContext* context) {
    if (context == nullptr) return;
    context->ClearState();
    context->Flush();
}

D3D11VideoOutput::D3D11VideoOutput() : D3D11VideoOutput(SystemVideoOutputPlatform::Instance()) {}

D3D11VideoOutput::D3D11VideoOutput(VideoOutputPlatform& platformCalls) : platform(platformCalls) {}

D3D11VideoOutput::~D3D11VideoOutput() {
    Shutdown();
}

bool D3D11VideoOutput::Initialize(HWND window, std::wstring& error) {
    const std::uint64_t startTick = GetTickCount64();
    Shutdown();
    if (!IsWindow(window)) {
        error = L"The video surface window is not valid.";
        return false;
    }
    keyedSharing = KeyedSharingFromEnvironment();
    surfaceWindow = window;
    hostWindow = GetParent(window);
    currentMonitor = MonitorFromWindow(surfaceWindow, MONITOR_DEFAULTTONEAREST);

    if (!CreateDevicesAndSwapChain(error) || !CreateShaders(error)) {
        Shutdown();
        return false;
    }

    initializedTick = startTick;
    outputEpoch = nextOutputEpoch.fetch_add(1);
    // A fault of an earlier session must not hide the first fault of this one.
    outputFaulted.store(false);
    faultPosted.store(false);

    if (diagnostics != nullptr) {
        const wchar_t* carrier = pqOutput.load() ? L"RGB10_PQ_BT2020"
                                 : linearComposition ? L"FP16_SCRGB"
                                                     : L"RGBA8_SDR";
        diagnostics->LogOrBuffer(std::wstring(L"HDR_OUTPUT_CARRIER | format=") + carrier +
                                 L" | linear_ui_composition=" + (linearComposition ? L"1" : L"0"));
    }
    return true;
}

void D3D11VideoOutput::SetHostHdrRequested(bool requested) {
    const std::uint64_t parity = requested ? 1 : 0;
    std::uint64_t generation = hostHdrRequestGeneration.load();
    while ((generation & 1) != parity &&
           !hostHdrRequestGeneration.compare_exchange_weak(generation, generation + 1)) {
    }
}

void D3D11VideoOutput::Shutdown() {
    SetHostHdrRequested(false);

    auto step = [this](const char* stage, auto&& body) {
        return RunVideoResizeStep(diagnostics, outputEpoch, stage, body);
    };
    std::unique_lock<std::mutex> renderLock(renderMutex, std::defer_lock);
    step("shutdown_render_mutex_acquire", [&] { renderLock.lock(); });
    step("shutdown_release_shared_texture", [&] { ReleaseShutdownSharedTexture(); });
    step("shutdown_release_backdrop_and_glass", [&] {
        luminanceStaging.Reset();
        luminanceCopyPending = false;
        ReleaseCaptureResources();
        for (int i = 0; i < 2; ++i) {
            glassBlurTextures[i].Reset();
            glassBlurTargets[i].Reset();
            glassBlurViews[i].Reset();
        }
        glassBlurWidth = 0;
        glassBlurHeight = 0;
    });
    step("shutdown_release_caption_and_glass_pipeline", [&] { ReleaseCaptionAndGlassPipeline(); });
    step("shutdown_release_backbuffer_and_shaders", [&] { ReleaseBackBufferAndShaders(); });
    step("shutdown_release_swapchain", [&] { swapChain.Reset(); });
    step("shutdown_release_d3d_devices", [&] {
        hostContext.Reset();
        hostDevice.Reset();
        vlcContext.Reset();
        vlcDevice.Reset();
    });
    renderLock.unlock();
    step("shutdown_reset_callbacks", [&] {
        std::lock_guard<std::mutex> statusLock(callbackStatusMutex);
        vlcWindowCallbacks = WindowCallbacks{};
    });
    std::unique_lock<std::mutex> factoryLock(factoryMutex, std::defer_lock);
    step("shutdown_dxgi_factory_mutex_acquire", [&] { factoryLock.lock(); });
    step("shutdown_release_dxgi_factory", [&] { cachedFactory.Reset(); });
    factoryLock.unlock();
    ResetSessionState();
}

void D3D11VideoOutput::ReleaseShutdownSharedTexture() {
    // libVLC leaves its render target and programs bound to its context.
    UnbindPipeline(vlcContext.Get());
    videoProcessorEnumerator.Reset();
    videoProcessor.Reset();
    videoContext.Reset();
    hostHdrInputView.Reset();
    hostHdrOutputView.Reset();
    hostHdrOutputSrv.Reset();
    hostHdrInputTexture.Reset();
    hostHdrOutputTexture.Reset();
    hostHdrPresentedGeneration.store(0);
    hostHdrFailedGeneration = 0;
    hostHdrProcessedGeneration = 0;
    hostHdrFrameGeneration = 0;

    lastPresentCounter = 0;
    longPresentWaits = 0;
    longPresentGaps = 0;
    lastPresentWaitMs = 0;
    lastPresentGapMs = 0;

    captionView.Reset();
    vlcCaptionTarget.Reset();
    captionKeyedMutex.Reset();
    vlcCaptionKeyedMutex.Reset();
    captionTexture.Reset();
    vlcCaptionTexture.Reset();
    if (captionHandleIsNt && captionSharedHandle != nullptr) CloseHandle(captionSharedHandle);
    captionSharedHandle = nullptr;
    captionHandleIsNt = false;

    {
        std::lock_guard<std::mutex> statusLock(callbackStatusMutex);
        contentFormat = 0;
        pendingVsrActive = 0;
        pendingHdrActive = 0;
        pendingReportByte = 0;
        pendingStatusValid = false;
        streamHdrMetadataPresent = false;
        streamHdrMetadataChanged = false;
        streamHdrMetadata = {};
    }

    ReleaseCaptureResources();
    sharedTextureFormat = DXGI_FORMAT_UNKNOWN;
    sharedTextureWidth = 0;
    sharedTextureHeight = 0;
    sharedTextureView.Reset();
    vlcRenderTarget.Reset();
    sharedKeyedMutex.Reset();
    vlcSharedKeyedMutex.Reset();
    vlcSharedTexture.Reset();
    sharedTexture.Reset();
    if (sharedHandleIsNt && sharedHandle != nullptr) CloseHandle(sharedHandle);
    sharedHandle = nullptr;
    sharedHandleIsNt = false;
}

void D3D11VideoOutput::ReleaseCaptureResources() {
    capturePending = false;
    captureLastTick = 0;
    captureTarget.Reset();
    captureTexture.Reset();
    captureStaging.Reset();
    std::lock_guard<std::mutex> frameLock(frameMutex);
    lastFrame = CapturedFrame{};
}

void D3D11VideoOutput::ReleaseCaptionAndGlassPipeline() {
    captionBlendState.Reset();
    captionToSdrShader.Reset();
    captionToScRgbShader.Reset();
    scissorRasterizerState.Reset();
    glassBlendState.Reset();
    glassConstants.Reset();
    glassHorizontalShader.Reset();
    glassVerticalShader.Reset();
    glassCompositeShader.Reset();
    glassShadersReady = false;
    glassRequested = false;
}

void D3D11VideoOutput::ReleaseBackBufferAndShaders() {
    // The bound back buffer keeps the swap chain and through it the device.
    UnbindPipeline(hostContext.Get());
    ReleaseBackBufferViews();
    sceneToPqShader.Reset();
    backBufferWidth = 0;
    backBufferHeight = 0;
    linearClampSampler.Reset();
    pqToScRgbShader.Reset();
    hlgToScRgbShader.Reset();
    pqToBackdropShader.Reset();
    hlgToBackdropShader.Reset();
    linearToBackdropShader.Reset();
    sdrToScRgbShader.Reset();
    videoPixelShader.Reset();
    videoVertexShader.Reset();
    cropConstants.Reset();
}

void D3D11VideoOutput::ResetSessionState() {
    surfaceWindow = nullptr;
    hostWindow = nullptr;
    currentMonitor = nullptr;
    outputEpoch = 0;
    initializedTick = 0;
    displayHdrAtInit = false;
    probeFresh = false;
    resizeInProgress = false;
    probeCommitMissed = false;
    displayTransitionPending = false;
    displayHdr.store(false);
    displayBitsPerColor.store(0);
    displayColorSpace.store(0);
    displayPeakNits.store(0);
    linearComposition = false;
    pqOutput.store(false);
    appliedHdrMetadataValid = false;
    appliedHdrMetadataOnce = false;
    appliedHdrMetadata = {};
    hdrColorSpaceApplied.store(false);
    fp16CallbackAllowed = false;
    consecutiveResizeFailures.store(0);
    adapterName.clear();
    frameWidth = 0;
    frameHeight = 0;
    swapChainWidth = 0;
    swapChainHeight = 0;
    insideFrame = false;
}
