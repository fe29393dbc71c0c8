// What the video output shows its callers: the codes it works with and the status
// snapshot that D3D11VideoOutput::Status copies under one lock. Plain values; any thread
// may hold a copy.
#pragma once

#include "common/GpuPreference.h"

#include "video/LuminanceMath.h"  // LuminanceDecodeMode

#include <windows.h>
#include <dxgiformat.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// How the swap chain carries frames. A refused carrier steps down towards SDR.
enum class OutputCarrier : std::uint8_t {
    Sdr,    // RGBA8, "RGBA8_SDR"
    ScRgb,  // linear FP16 scRGB, "FP16_SCRGB"
    Pq,     // HDR10: 10-bit PQ, BT.2020, "RGB10_PQ_BT2020"
};

// Where the output failed, logged as its number.
enum class FaultStage : std::int32_t {
    None = 0,
    UpdateOutputTexture = 1,  // update_output could not make the shared texture
    EnterTexture = 3,         // the enter call could not take the texture
    LeaveHandOver = 4,        // the leave call could not hand it over or compose it
    Present = 5,
    SwapChainResize = 6,
};

// The libVLC output callbacks the output counts, in the order the diagnostics text shows them.
enum class OutputCallback : std::size_t {
    Setup = 0,
    UpdateOutput = 1,
    UpdateFailure = 2,
    MakeCurrent = 3,
    SelectPlane = 4,
    Swap = 5,
};
inline constexpr std::size_t kOutputCallbackKinds = 6;

// The transfer codes of the content format word.
enum class TransferCode : std::uint8_t {
    None = 0,
    Srgb = 1,
    Pq = 2,
    Hlg = 3,
    Linear = 4,
    Other = 5,
};
// libVLC's transfer function (1 linear, 2 sRGB, 6 PQ, 8 HLG) as a transfer code; every
// other value is Other.
inline TransferCode TransferCodeFromLibVlc(int transfer) {
    switch (transfer) {
        case 1:
            return TransferCode::Linear;
        case 2:
            return TransferCode::Srgb;
        case 6:
            return TransferCode::Pq;
        case 8:
            return TransferCode::Hlg;
        default:
            return TransferCode::Other;
    }
}
// Byte 2 of the content format word: the shared texture's format.
enum class FrameFormatClass : std::uint8_t {
    None = 0,
    Rgba8 = 1,        // R8G8B8A8_UNORM
    Rgb10A2 = 2,      // R10G10B10A2_UNORM
    Rgba16Float = 3,  // R16G16B16A16_FLOAT
};

// The chrome luminance sampler's state code.
enum class LuminanceState : std::int32_t {
    Disabled = 0,
    AwaitingOutput = 1,       // enabled, nothing to sample yet
    UnsupportedFormat = 2,    // the target cannot be sampled (back-off 2000 ms)
    StagingCreateFailed = 3,  // back-off 1000 ms
    MapPending = 4,           // copies issued, waiting for the GPU
    Ready = 5,                // the band values are current
    MapFailed = 6,            // back-off 1000 ms
};

struct VideoOutputStatus {
    // The session: epoch 0 while none is open.
    std::uint64_t OutputEpoch = 0;
    std::uint64_t InitializedTick = 0;  // the output's clock at the start of that session
    HWND SurfaceWindow = nullptr;
    HWND HostWindow = nullptr;   // receives the output's posted messages
    HMONITOR Monitor = nullptr;  // the monitor the output is committed to
    std::wstring AdapterName;    // "Unknown GPU" when the adapter names none

    // Settings, kept across sessions.
    GpuPreference Gpu = GpuPreference::Automatic;
    std::int32_t ViewMode = 0;   // 0 fit, 1 fill, 2 native size
    float StorageAspect = 0.0f;  // frame width over height of the stream
    float DisplayAspect = 0.0f;  // the same corrected by the sample aspect
    bool CaptureEnabled = false;
    std::uint32_t CaptureIntervalMs = 330;

    // The swap chain and its frames.
    OutputCarrier Carrier = OutputCarrier::Sdr;
    bool HdrColorSpaceApplied = false;  // an HDR (scRGB or PQ) colour space is set
    std::uint32_t SwapChainWidth = 0;
    std::uint32_t SwapChainHeight = 0;
    bool KeyedSharing = true;  // frames are shared through keyed mutexes and NT handles
    std::uint64_t SharedTextureReuses = 0;
    std::uint32_t SharedTextureWidth = 0;
    std::uint32_t SharedTextureHeight = 0;
    HRESULT SharedTextureError = S_OK;  // the last failure making the shared texture, S_OK after success
    std::uint32_t ContentFormat = 0;    // bytes: input transfer, output transfer, format class
    bool FrameInvalid = false;          // a new media's format is not known yet
    std::uint64_t PresentedFrames = 0;
    bool PresentsSuspended = false;       // the main window holds presents during a size-move loop
    std::uint64_t PresentGraceUntil = 0;  // until this tick presents do not wait
    HRESULT LastPresentResult = S_OK;
    HRESULT DeviceRemovedReason = S_OK;  // read at the last present fault

    // What the presents measured.
    struct PresentTiming {
        std::int32_t LastWaitMs = 0;     // how long the last Present call took
        std::int32_t LastGapMs = 0;      // between the last two successful presents
        std::uint64_t LongWaits = 0;     // above 25 ms
        std::uint64_t LongGaps = 0;      // above 80 ms
        std::uint64_t StillDrawing = 0;  // presents refused with DXGI_ERROR_WAS_STILL_DRAWING
        std::uint64_t SkippedWhileHeld = 0;
        std::uint64_t Presents = 0;                // libVLC frames and redraws
        std::uint64_t LastPresentedSize = 0;       // width in the high, height in the low 32 bits
        std::uint64_t LastPresentedFrameSize = 0;  // the same for the last libVLC frame
    };
    PresentTiming Timing;
    FaultStage Fault = FaultStage::None;
    std::array<std::uint64_t, kOutputCallbackKinds> CallbackCounts = {};

    std::uint64_t CallbackCount(OutputCallback callback) const {
        return CallbackCounts[static_cast<std::size_t>(callback)];
    }

    struct DisplayStatus {
        bool ProbeFresh = false;  // the last display probe succeeded
        bool AdvancedColorEnabled = false;
        bool AdvancedColorValid = false;
        std::uint32_t ColorSpace = 0;  // a DXGI colour space
        std::uint32_t BitsPerColor = 0;
        std::uint32_t PeakNits = 0;
        bool DisplayHdr = false;        // the last successful probe found HDR10
        bool DisplayHdrAtInit = false;  // the HDR state the output is committed to
        float SdrWhiteScale = 1.0f;     // SDR white level over 80 nits
    };
    DisplayStatus Display;

    // What the swap-chain resize left owed and how often it failed.
    struct ResizeStatus {
        bool InProgress = false;  // the swap chain does not follow the window yet
        bool ProbeCommitMissed = false;
        bool DisplayTransitionPending = false;
        std::uint64_t FailureCount = 0;
        std::int32_t ConsecutiveFailures = 0;
        HRESULT BackBufferError = S_OK;   // the last ResizeBuffers or view result
        std::uint64_t GuardPresents = 0;  // last frames shown again by the resize guard
    };
    ResizeStatus Resize;

    struct GlassStatus {
        bool Requested = false;
        bool ShadersReady = false;
        std::uint64_t CompositeCount = 0;
        HRESULT Error = S_OK;  // the last failure building the glass, S_OK after success
    };
    GlassStatus Glass;

    struct LuminanceStatus {
        bool Measured = false;
        float Top = -1.0f;  // relative luminance of the top band, 0..1; -1 none
        float Bottom = -1.0f;
        std::uint32_t SourceWidth = 0;
        std::uint32_t SourceHeight = 0;
        LuminanceState State = LuminanceState::Disabled;
        std::uint64_t Samples = 0;
        std::uint64_t BusyCount = 0;
        std::uint64_t Failures = 0;
        LuminanceDecodeMode DecodeMode = LuminanceDecodeMode::None;
        DXGI_FORMAT SourceFormat = DXGI_FORMAT_UNKNOWN;
        DXGI_FORMAT StagingFormat = DXGI_FORMAT_UNKNOWN;
        HRESULT LastResult = S_OK;
        std::int32_t InputTransfer = 0;  // of the content format at the last sampling
        std::int32_t OutputTransfer = 0;
        bool PqOutput = false;
    };
    LuminanceStatus Luminance;

    struct HostHdrStatus {
        std::uint64_t RequestGeneration = 0;  // odd while host HDR is requested
        std::uint64_t PresentedGeneration = 0;
        std::uint64_t FailedGeneration = 0;
        HRESULT Error = S_OK;
    };
    HostHdrStatus HostHdr;

    // The renderer's VSR and RTX HDR state, published after a presented frame carried it.
    struct RendererStatus {
        bool Known = false;
        std::uint8_t VsrActive = 0;
        std::uint8_t HdrActive = 0;
        std::uint64_t Generation = 1;      // of the last reset; lParam of WM_APP_RTX_STATUS
        bool ReportBytePublished = false;  // a presented frame carried the type-2 report
        std::uint8_t ReportByte = 0;
    };
    RendererStatus Renderer;
};
