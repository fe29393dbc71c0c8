// The player's own Direct3D 11 video output: held by value by the media engine
// (VlcBackend) and handed to libVLC as the opaque value of its output callbacks.
// This holds the members the media engine and the diagnostics text read or write;
// the engine and the main window write them on the user-interface thread, libVLC's
// video-output thread reads them. Fields marked atomic are also written there.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class DiagnosticsSession;

class D3D11VideoOutput {
public:
    D3D11VideoOutput() = default;
    D3D11VideoOutput(const D3D11VideoOutput&) = delete;
    D3D11VideoOutput& operator=(const D3D11VideoOutput&) = delete;

    // Window, identity and settings.
    HWND surfaceWindow = nullptr;             // the video surface window of the swap chain
    HWND hostWindow = nullptr;                // its parent, the main window
    DiagnosticsSession* diagnostics = nullptr;  // not owned; null means no logging
    std::uint64_t outputEpoch = 0;            // output session, never 0 while one exists
    std::uint64_t initializedTick = 0;        // GetTickCount64 at the start of that session
    std::wstring adapterName;                 // "Unknown GPU" when the adapter has no description
    std::int32_t gpuPreference = 0;           // 0 automatic, 1 high performance, 2 integrated
    std::int32_t viewMode = 0;                // 0 fit, 1 fill, 2 native size
    float storageAspect = 0.0f;               // frame width over height of the stream
    float displayAspect = 0.0f;               // the same corrected by the sample aspect

    // Glass state.
    bool glassRequested = false;
    bool glassShadersReady = false;
    std::uint64_t glassCompositeCount = 0;
    HRESULT glassError = S_OK;

    // Host RTX HDR: the request generation is odd while host HDR is requested.
    std::atomic<std::uint64_t> hostHdrRequestGeneration{0};
    std::atomic<std::uint64_t> hostHdrPresentedGeneration{0};
    std::uint64_t hostHdrFailedGeneration = 0;
    HRESULT hostHdrError = S_OK;

    // Last-frame capture.
    bool captureEnabled = false;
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

    // Chrome luminance sampling.
    std::atomic<bool> luminanceSamplingEnabled{false};
    bool luminanceMeasured = false;
    float luminanceTop = -1.0f;
    float luminanceBottom = -1.0f;

    // Presentation, display probe and callback state.
    bool resizeInProgress = false;            // a swap-chain resize is owed
    bool probeFresh = false;                  // the last display probe succeeded
    std::atomic<bool> displayHdr{false};
    bool advancedColorEnabled = false;
    bool advancedColorValid = false;
    std::uint32_t displayBitsPerColor = 0;
    std::uint32_t displayColorSpace = 0;
    std::uint32_t displayPeakNits = 0;
    std::atomic<bool> pqOutput{false};        // the swap chain carries HDR10
    std::atomic<bool> hdrColorSpaceApplied{false};  // an HDR (scRGB or PQ) colour space is set
    bool fp16CallbackAllowed = false;         // written by the media engine at start-up
    bool statusKnown = false;                 // the renderer status was published once
    std::atomic<std::uint64_t> statusGeneration{1};
    std::uint64_t presentedFrameCount = 0;
    HRESULT lastPresentResult = S_OK;
    std::atomic<std::uint64_t> resizeFailureCount{0};
    std::uint64_t callbackCounters[6] = {};   // setup, update, update failures, make-current, select-plane, swap
    std::int32_t faultStage = 0;
    std::uint32_t swapChainWidth = 0;
    std::uint32_t swapChainHeight = 0;
};
