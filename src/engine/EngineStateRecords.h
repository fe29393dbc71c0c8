// Small records the engine's state queries return to the main window and the
// diagnostics text: the display state of the output's monitor, the HUD glass state, the
// renderer's processing report and a pending HDR failure. Plain values.
#pragma once

#include <cstdint>

struct OutputModeState {
    bool pqActive = false;               // the display's colour space is PQ BT.2020 (DXGI 12 or 14)
    std::uint8_t advancedColorState = 0; // as the display probe reports it
    bool advancedColorKnown = false;
    bool probeValid = false;
    std::uint32_t bitsPerColor = 0;
    std::uint32_t colorSpace = 0;        // DXGI colour space
    std::uint32_t peakNits = 0;          // 0 when the display reports none
};

struct HudGlassState {
    bool requested = false;
    bool shaderReady = false;
    std::uint64_t sameFrameComposites = 0;
    std::uint32_t lastGlassHresult = 0;
};

struct RendererProcessingStatus {
    bool known = false;
    bool vsrActive = false;
    bool rtxHdrActive = false;
};

struct PendingHdrFailure {
    std::uint64_t sessionId = 0;
    std::uint32_t kind = 0;  // 1 or 2; 0 none
};

// The output's luminance sample of the chrome regions (-1 when not measured).
struct GlassLuminanceSnapshot {
    bool measured = false;
    float top = -1.0f;
    float bottom = -1.0f;
    std::uint32_t sourceWidth = 0;
    std::uint32_t sourceHeight = 0;
    std::int32_t state = 0;
    std::uint64_t samples = 0;
    std::uint64_t busy = 0;
    std::uint64_t failures = 0;
};

// The output's callback counters and sizes, copied field by field; the three format
// codes come from one read of the output's content format word.
struct RendererStatsSnapshot {
    std::uint64_t setupCalls = 0;
    std::uint64_t updateOutputCalls = 0;
    std::uint64_t updateFailures = 0;
    std::uint64_t makeCurrentCalls = 0;
    std::uint64_t selectPlaneCalls = 0;
    std::uint64_t swapCalls = 0;
    std::int32_t faultStage = 0;
    std::uint64_t sharedTextureReuses = 0;
    std::uint32_t sharedTextureWidth = 0;
    std::uint32_t sharedTextureHeight = 0;
    bool keyedMutex = false;
    std::uint32_t swapChainWidth = 0;
    std::uint32_t swapChainHeight = 0;
    std::uint32_t contentTransfer = 0;   // transfer code of the stream; 0 before a format is known
    std::uint32_t outputTransfer = 0;    // transfer code the output renders with
    std::uint32_t frameFormat = 0;       // 1 R8G8B8A8, 2 R10G10B10A2, 3 R16G16B16A16 float
    std::uint64_t presentedFrames = 0;
    std::uint32_t lastPresentResult = 0;
};
