// The player's own Direct3D 11 video output: held by value by the media engine
// (VlcBackend) and handed to libVLC as the opaque value of its output callbacks.
// One object serves many output sessions: Initialize opens one (devices, swap chain,
// shaders on the video surface window, a new output epoch), Shutdown ends it.
// The user-interface thread constructs and destroys it and calls Initialize and
// Shutdown; libVLC's video-output thread enters it for its callbacks. Fields read
// by the other thread without a lock are atomic; the rest live under the lock named
// beside them or belong to one thread. renderMutex may be held while taking
// callbackStatusMutex, never the other way round; factoryMutex is taken alone.
#pragma once

#include "video/VideoOutputPlatform.h"

#include <windows.h>
#include <d3d11.h>
#include <dxgi1_6.h>
#include <wrl/client.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class DiagnosticsSession;

// Switches on the device's own locking so libVLC's thread and ours may share it.
void EnableMultithreadProtection(ID3D11Device* device);
// Unbinds everything from the context and lets the driver drop it at once: a context
// keeps what is bound to it alive, and a bound view keeps its device alive, so a
// session whose contexts still hold views never really goes away.
void UnbindPipeline(ID3D11DeviceContext* context);

class D3D11VideoOutput {
public:
    template <typename T>
    using ComPtr = Microsoft::WRL::ComPtr<T>;

    D3D11VideoOutput();
    // Tests hand in their own platform; it must outlive the output.
    explicit D3D11VideoOutput(VideoOutputPlatform& platform);
    ~D3D11VideoOutput();
    D3D11VideoOutput(const D3D11VideoOutput&) = delete;
    D3D11VideoOutput& operator=(const D3D11VideoOutput&) = delete;

    // Opens a new output session on the surface window; on failure the output is
    // left shut down and error holds one English sentence or an HRESULT message.
    bool Initialize(HWND window, std::wstring& error);
    // Ends the session and releases every device resource; safe at any time.
    void Shutdown();
    // Makes the host-HDR request generation odd (requested) or even; a change starts a
    // new generation, so off then on is a fresh request.
    void SetHostHdrRequested(bool requested);

    // Session building blocks, called by Initialize and by the resize paths.
    bool CreateDevicesAndSwapChain(std::wstring& error);
    bool ApplySwapChainColorSpace(bool hdr);
    bool CreateBackBufferTargets();
    void ReleaseBackBufferViews();
    bool FallBackToScRgb();
    void ClearTargets();
    bool CreateShaders(std::wstring& error);
    bool CompileVideoPixelShader(std::wstring& error, const char* entryPoint,
                                 ComPtr<ID3D11PixelShader>& shader);
    bool CompileCaptionPixelShader(const char* entryPoint, ComPtr<ID3D11PixelShader>& shader);
    bool CompileGlassPixelShader(const char* entryPoint, ComPtr<ID3D11PixelShader>& shader);

    VideoOutputPlatform& platform;  // system calls the output makes; not owned

    // Window, identity and settings (user-interface thread).
    HWND surfaceWindow = nullptr;             // the video surface window of the swap chain
    HWND hostWindow = nullptr;                // its parent, the main window; receives posted messages
    HMONITOR currentMonitor = nullptr;        // monitor the output is committed to
    DiagnosticsSession* diagnostics = nullptr;  // not owned; null means no logging
    std::uint64_t outputEpoch = 0;            // output session, never 0 while one exists
    std::uint64_t initializedTick = 0;        // GetTickCount64 at the start of that session
    std::wstring adapterName;                 // "Unknown GPU" when the adapter gives none or an empty one
    std::int32_t gpuPreference = 0;           // 0 automatic, 1 high performance, 2 integrated
    std::int32_t viewMode = 0;                // 0 fit, 1 fill, 2 native size
    float storageAspect = 0.0f;               // frame width over height of the stream
    float displayAspect = 0.0f;               // the same corrected by the sample aspect
    float sdrWhiteScale = 1.0f;               // SDR white level as a multiple of 80 nits

    // Devices and swap chain.
    ComPtr<ID3D11Device> hostDevice;          // composes and presents
    ComPtr<ID3D11DeviceContext> hostContext;
    ComPtr<ID3D11Device> vlcDevice;           // video-capable device handed to libVLC
    ComPtr<ID3D11DeviceContext> vlcContext;
    ComPtr<IDXGISwapChain1> swapChain;        // flip model, on surfaceWindow

    // Endpoint protector.
    HWND protectorWindow = nullptr;
    ComPtr<IDXGISwapChain1> protectorSwapChain;
    bool protectorOccluded = false;
    std::uint32_t protectorPresentCount = 0;

    // Composition targets: the back buffer, or in PQ mode the FP16 scene.
    ComPtr<ID3D11RenderTargetView> compositionTarget;
    ComPtr<ID3D11RenderTargetView> backBufferTarget;  // PQ mode only
    ComPtr<ID3D11Texture2D> pqSceneTexture;
    ComPtr<ID3D11ShaderResourceView> pqSceneView;

    // Shader programs and pipeline states.
    ComPtr<ID3D11PixelShader> sceneToPqShader;
    ComPtr<ID3D11VertexShader> videoVertexShader;
    ComPtr<ID3D11Buffer> cropConstants;
    ComPtr<ID3D11PixelShader> videoPixelShader;
    ComPtr<ID3D11PixelShader> sdrToScRgbShader;
    ComPtr<ID3D11PixelShader> pqToScRgbShader;
    ComPtr<ID3D11PixelShader> hlgToScRgbShader;
    ComPtr<ID3D11PixelShader> captionToSdrShader;
    ComPtr<ID3D11PixelShader> captionToScRgbShader;
    ComPtr<ID3D11BlendState> captionBlendState;
    ComPtr<ID3D11SamplerState> linearClampSampler;
    ComPtr<ID3D11PixelShader> glassHorizontalShader;
    ComPtr<ID3D11PixelShader> glassVerticalShader;
    ComPtr<ID3D11PixelShader> glassCompositeShader;

    // Glass resources and state.
    ComPtr<ID3D11Texture2D> glassBlurTextures[2];  // ping-pong blur textures
    ComPtr<ID3D11RenderTargetView> glassBlurTargets[2];
    ComPtr<ID3D11ShaderResourceView> glassBlurViews[2];
    ComPtr<ID3D11Buffer> glassConstants;
    ComPtr<ID3D11BlendState> glassBlendState;
    ComPtr<ID3D11RasterizerState> scissorRasterizerState;
    std::int32_t glassBlurWidth = 0;
    std::int32_t glassBlurHeight = 0;
    RECT glassRegions[4] = {};                // chrome regions behind which the video is frosted
    std::int32_t glassRadii[4] = {};
    bool glassRequested = false;
    bool glassShadersReady = false;
    std::int32_t glassStrength = 70;          // matte strength 0..100
    std::uint64_t glassCompositeCount = 0;
    std::atomic<HRESULT> glassError{S_OK};    // last glass creation failure

    // Host RTX HDR: the request generation is odd while host HDR is requested.
    std::atomic<std::uint64_t> hostHdrRequestGeneration{0};
    std::atomic<std::uint64_t> hostHdrPresentedGeneration{0};
    std::uint64_t hostHdrFailedGeneration = 0;
    HRESULT hostHdrError = S_OK;
    std::uint64_t hostHdrProcessedGeneration = 0;
    std::uint64_t hostHdrFrameGeneration = 0;
    ComPtr<ID3D11VideoProcessorEnumerator> videoProcessorEnumerator;
    ComPtr<ID3D11VideoProcessor> videoProcessor;
    ComPtr<ID3D11VideoContext> videoContext;
    ComPtr<ID3D11Texture2D> hostHdrInputTexture;
    ComPtr<ID3D11Texture2D> hostHdrOutputTexture;
    ComPtr<ID3D11VideoProcessorInputView> hostHdrInputView;
    ComPtr<ID3D11VideoProcessorOutputView> hostHdrOutputView;
    ComPtr<ID3D11ShaderResourceView> hostHdrOutputSrv;

    // Shared frame texture and caption plane.
    ComPtr<ID3D11Texture2D> sharedTexture;    // on the host device
    ComPtr<ID3D11Texture2D> vlcSharedTexture; // the same texture opened on vlcDevice
    ComPtr<ID3D11Texture2D> captionTexture;
    ComPtr<ID3D11Texture2D> vlcCaptionTexture;
    ComPtr<ID3D11ShaderResourceView> captionView;
    ComPtr<ID3D11RenderTargetView> vlcCaptionTarget;
    ComPtr<IDXGIKeyedMutex> captionKeyedMutex;
    ComPtr<IDXGIKeyedMutex> vlcCaptionKeyedMutex;
    HANDLE captionSharedHandle = nullptr;
    bool captionHandleIsNt = false;           // closed with CloseHandle
    bool captionPlaneArmed = false;
    bool captionPlaneReady = false;
    bool captionPlaneDisabled = false;

    // Luminance sampler.
    ComPtr<ID3D11Texture2D> luminanceStaging;

    // Backdrop programs.
    ComPtr<ID3D11PixelShader> pqToBackdropShader;
    ComPtr<ID3D11PixelShader> hlgToBackdropShader;
    ComPtr<ID3D11PixelShader> linearToBackdropShader;

    // Last-frame capture.
    ComPtr<ID3D11Texture2D> captureTexture;   // 960 x 540 BGRA render texture
    ComPtr<ID3D11Texture2D> captureStaging;
    ComPtr<ID3D11RenderTargetView> captureTarget;
    bool capturePending = false;              // a staging copy is in flight
    bool captureNeedsToneMap = false;
    std::uint64_t captureLastTick = 0;
    std::uint64_t captureSequence = 0;
    bool captureEnabled = false;              // written by the media engine
    std::uint32_t captureIntervalMs = 330;
    bool frameInvalid = false;                // a new media's format is not known yet
    struct CapturedFrame {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::uint64_t sequence = 0;
        bool needsToneMap = false;
        std::vector<std::uint8_t> pixels;
    };
    std::mutex frameMutex;                    // guards lastFrame
    CapturedFrame lastFrame;

    // Chrome luminance sampling; the counters are read by the user-interface thread.
    bool luminanceCopyPending = false;
    std::uint64_t luminanceLastCopyTick = 0;
    std::uint64_t luminanceRetryTick = 0;
    std::atomic<bool> luminanceSamplingEnabled{false};
    bool luminanceMeasured = false;
    float luminanceTop = -1.0f;
    float luminanceBottom = -1.0f;
    std::int32_t luminanceDecodeMode = 0;
    DXGI_FORMAT luminanceSourceFormat = DXGI_FORMAT_UNKNOWN;
    DXGI_FORMAT luminanceStagingFormat = DXGI_FORMAT_UNKNOWN;
    std::uint32_t luminanceSourceWidth = 0;
    std::uint32_t luminanceSourceHeight = 0;
    HRESULT luminanceLastResult = S_OK;
    std::uint32_t luminanceInputTransfer = 0;
    std::uint32_t luminanceOutputTransfer = 0;
    bool luminancePqOutput = false;
    std::int32_t luminanceState = 0;
    std::atomic<std::uint64_t> luminanceSamples{0};
    std::atomic<std::uint64_t> luminanceBusyCount{0};
    std::atomic<std::uint64_t> luminanceFailures{0};

    // Shared frame texture, continued.
    ComPtr<IDXGIKeyedMutex> sharedKeyedMutex;
    ComPtr<IDXGIKeyedMutex> vlcSharedKeyedMutex;
    ComPtr<ID3D11ShaderResourceView> sharedTextureView;
    ComPtr<ID3D11RenderTargetView> vlcRenderTarget;
    HANDLE sharedHandle = nullptr;
    bool sharedHandleIsNt = false;

    // Locks, presentation and callback state.
    std::mutex renderMutex;  // guards the host context, the swap chain and the composition resources
    bool resizeInProgress = false;            // a swap-chain resize is owed
    bool presentsSuspended = false;           // presents held around a window resize
    std::uint64_t resizeHoldUntil = 0;        // tick when that hold ends
    std::uint64_t presentsSkippedWhileSuspended = 0;
    std::uint64_t presentsWhileGpuBusy = 0;
    std::int64_t lastPresentCounter = 0;      // performance counter at the last successful present
    std::uint64_t longPresentWaits = 0;
    std::uint64_t longPresentGaps = 0;
    std::int32_t lastPresentWaitMs = 0;
    std::int32_t lastPresentGapMs = 0;
    bool probeCommitMissed = false;
    bool displayTransitionPending = false;
    std::mutex callbackStatusMutex;  // guards vlcWindowCallbacks, renderer status, stream HDR10 metadata, contentFormat
    std::mutex factoryMutex;         // guards cachedFactory
    ComPtr<IDXGIFactory1> cachedFactory;      // kept by the display probe
    struct WindowCallbacks {
        void (*reportSizeChange)(void* opaque, unsigned width, unsigned height) = nullptr;
        void (*mouseMove)(void* opaque, int x, int y) = nullptr;
        void (*mousePress)(void* opaque, int button) = nullptr;
        void (*mouseRelease)(void* opaque, int button) = nullptr;
        void* opaque = nullptr;
    };
    WindowCallbacks vlcWindowCallbacks;
    std::uint8_t statusVsrActive = 0;         // published renderer status
    std::uint8_t statusHdrActive = 0;
    std::uint8_t pendingVsrActive = 0;        // reported by the renderer, not yet presented
    std::uint8_t pendingHdrActive = 0;
    std::uint8_t pendingReportByte = 0;
    bool pendingStatusValid = false;
    bool displayHdrAtInit = false;            // the display HDR state the output is committed to
    bool probeFresh = false;                  // the last display probe succeeded
    std::atomic<bool> displayHdr{false};
    bool advancedColorEnabled = false;
    bool advancedColorValid = false;
    HMONITOR probedMonitor = nullptr;
    std::atomic<std::uint32_t> displayBitsPerColor{0};
    std::atomic<std::uint32_t> displayColorSpace{0};
    std::atomic<std::uint32_t> displayPeakNits{0};
    bool linearComposition = false;           // frames are composed in linear scRGB
    std::atomic<bool> pqOutput{false};        // the swap chain carries HDR10
    bool streamHdrMetadataPresent = false;    // under callbackStatusMutex
    bool streamHdrMetadataChanged = false;
    DXGI_HDR_METADATA_HDR10 streamHdrMetadata = {};
    bool appliedHdrMetadataValid = false;     // render thread
    bool appliedHdrMetadataOnce = false;
    DXGI_HDR_METADATA_HDR10 appliedHdrMetadata = {};
    std::uint32_t contentFormat = 0;          // input transfer, output transfer, format class
    DXGI_FORMAT sharedTextureFormat = DXGI_FORMAT_UNKNOWN;
    std::atomic<bool> hdrColorSpaceApplied{false};  // an HDR (scRGB or PQ) colour space is set
    bool fp16CallbackAllowed = false;         // written by the media engine at start-up
    bool statusKnown = false;                 // the renderer status was published once
    std::atomic<std::uint64_t> statusGeneration{1};
    std::uint64_t presentedFrameCount = 0;
    std::uint64_t presentCount = 0;           // every present, the resize guard's included
    std::uint32_t lastPresentedWidth = 0;
    std::uint32_t lastPresentedHeight = 0;
    HRESULT lastPresentResult = S_OK;
    HRESULT deviceRemovedReason = S_OK;
    bool keyedSharing = true;                 // share frames through keyed mutexes and NT handles
    std::uint64_t sharedTextureReuseCount = 0;
    std::uint32_t sharedTextureWidth = 0;
    std::uint32_t sharedTextureHeight = 0;
    HRESULT sharedTextureError = S_OK;
    std::atomic<std::uint64_t> resizeFailureCount{0};
    std::atomic<std::int32_t> consecutiveResizeFailures{0};
    HRESULT backBufferError = S_OK;
    std::uint32_t backBufferWidth = 0;
    std::uint32_t backBufferHeight = 0;
    std::atomic<bool> outputFaulted{false};
    std::atomic<bool> faultPosted{false};     // the fault message was posted for this fault
    std::atomic<std::uint64_t> callbackCounters[6] = {};  // setup, update, update failures, make-current, select-plane, swap
    std::int32_t faultStage = 0;
    std::uint32_t frameWidth = 0;
    std::uint32_t frameHeight = 0;
    std::uint32_t swapChainWidth = 0;
    std::uint32_t swapChainHeight = 0;
    bool insideFrame = false;                 // make-current holds renderMutex

private:
    bool CreateSwapChain(IDXGIFactory2* factory, DXGI_FORMAT format, UINT width, UINT height, HRESULT& result);
    void ReleaseSwapChain();
    void ReleaseShutdownSharedTexture();
    void ReleaseCaptureResources();
    void ReleaseCaptionAndGlassPipeline();
    void ReleaseBackBufferAndShaders();
    void ResetSessionState();
};
