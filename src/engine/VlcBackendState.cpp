// Engine state queries: copies of engine and video-output values for the main window.
#include "engine/VlcBackend.h"

#include "engine/RuntimeFeatureProbes.h"

#include <algorithm>

namespace {

bool IsPqColorSpace(std::uint32_t colorSpace) {
    return colorSpace == DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020 ||
           colorSpace == DXGI_COLOR_SPACE_RGB_STUDIO_G2084_NONE_P2020;
}

bool IsOdd(std::uint64_t generation) { return (generation & 1) != 0; }

}  // namespace

std::wstring VlcBackend::OutputLabel() const {
    if (NativeOutput) {
        static const std::wstring native = L"LibVLC native (automatic GPU)";
        return native;
    }
    return Output.adapterName;
}

bool VlcBackend::IsOutputFrameInvalid() const { return !NativeOutput && Output.frameInvalid; }

GlassLuminanceSnapshot VlcBackend::GetGlassLuminanceSnapshot() const {
    if (NativeOutput) return {false, 0.0f, 0.0f, 0, 0, 0, 0, 0, 0};
    return {Output.luminanceMeasured, Output.luminanceTop, Output.luminanceBottom, Output.luminanceSourceWidth,
            Output.luminanceSourceHeight, Output.luminanceState, Output.luminanceSamples.load(),
            Output.luminanceBusyCount.load(), Output.luminanceFailures.load()};
}

RendererStatsSnapshot VlcBackend::GetRendererStatsSnapshot() {
    RendererStatsSnapshot stats;
    stats.setupCalls = Output.callbackCounters[0].load();
    stats.updateOutputCalls = Output.callbackCounters[1].load();
    stats.updateFailures = Output.callbackCounters[2].load();
    stats.makeCurrentCalls = Output.callbackCounters[3].load();
    stats.selectPlaneCalls = Output.callbackCounters[4].load();
    stats.swapCalls = Output.callbackCounters[5].load();
    stats.faultStage = Output.faultStage;
    stats.sharedTextureReuses = Output.sharedTextureReuseCount;
    stats.sharedTextureWidth = Output.sharedTextureWidth;
    stats.sharedTextureHeight = Output.sharedTextureHeight;
    stats.keyedMutex = Output.keyedSharing;
    stats.swapChainWidth = Output.swapChainWidth;
    stats.swapChainHeight = Output.swapChainHeight;
    std::uint32_t contentFormat = 0;
    {
        std::lock_guard<std::mutex> lock(Output.callbackStatusMutex);
        contentFormat = Output.contentFormat;
    }
    stats.contentTransfer = contentFormat & 0xFF;
    stats.outputTransfer = (contentFormat >> 8) & 0xFF;
    stats.frameFormat = (contentFormat >> 16) & 0xFF;
    stats.presentedFrames = Output.presentedFrameCount;
    stats.lastPresentResult = static_cast<std::uint32_t>(Output.lastPresentResult);
    return stats;
}

OutputModeState VlcBackend::GetOutputModeState() const {
    OutputModeState state;
    state.colorSpace = Output.displayColorSpace.load();
    state.pqActive = IsPqColorSpace(state.colorSpace);
    state.advancedColorState = Output.advancedColorEnabled ? 1 : 0;
    state.advancedColorKnown = Output.advancedColorValid;
    state.probeValid = Output.probeFresh;
    state.bitsPerColor = Output.displayBitsPerColor.load();
    state.peakNits = Output.displayPeakNits.load();
    return state;
}

void VlcBackend::SetLastFrameCapture(bool enable, std::int32_t intervalMs) {
    Output.captureEnabled = enable && !NativeOutput;
    // Compared as unsigned: a negative interval is the longest one.
    Output.captureIntervalMs = std::clamp(static_cast<std::uint32_t>(intervalMs), 40u, 1000u);
}

bool VlcBackend::SetHostHdr(bool on) {
    if (!on) {
        Output.SetHostHdrRequested(false);
        return true;
    }
    wchar_t value[8] = {};
    const DWORD length = GetEnvironmentVariableW(L"Q9_VIDEO_HOST_HDR_FALLBACK", value, 8);
    if (length == 1 && value[0] == L'0') return false;
    if (!HostHdrFallback || NativeOutput || HdrRequested || !Output.hdrColorSpaceApplied.load() || !Output.probeFresh ||
        !IsPqColorSpace(Output.displayColorSpace.load()))
        return false;
    Output.SetHostHdrRequested(true);
    return true;
}

std::uint64_t VlcBackend::OutputGeneration() const {
    if (AsyncRelease) return 0;
    // Even for the custom output, odd for the native one: the two never meet.
    return NativeOutput ? SessionId.load() * 2 + 1 : Output.outputEpoch * 2;
}

HudGlassState VlcBackend::GetHudGlassState() const {
    return {Output.glassRequested, Output.glassShadersReady, Output.glassCompositeCount,
            static_cast<std::uint32_t>(Output.glassError.load())};
}

bool VlcBackend::IsPq10OutputActive() const {
    return !NativeOutput && Output.pqOutput.load() && Output.hdrColorSpaceApplied.load();
}

bool VlcBackend::IsPq10HdrReady() const {
    return !NativeOutput && Output.hdrColorSpaceApplied.load() && Probes.TrueHdrPq10 && Probes.TrueHdrPq10();
}

bool VlcBackend::IsHdrColorSpaceActive() const { return !NativeOutput && Output.hdrColorSpaceApplied.load(); }

std::uint32_t VlcBackend::GetHostHdrFailure() const {
    const std::uint64_t generation = Output.hostHdrRequestGeneration.load();
    if (!IsOdd(generation) || generation != Output.hostHdrFailedGeneration) return 0;
    return static_cast<std::uint32_t>(Output.hostHdrError);
}

bool VlcBackend::IsHostHdrActive() const {
    const std::uint64_t generation = Output.hostHdrRequestGeneration.load();
    return !NativeOutput && IsOdd(generation) && Output.hdrColorSpaceApplied.load() &&
           Output.hostHdrPresentedGeneration.load() == generation && Output.hostHdrFailedGeneration != generation;
}

bool VlcBackend::IsHostHdrRequested() const { return !NativeOutput && IsOdd(Output.hostHdrRequestGeneration.load()); }

std::uint64_t VlcBackend::OutputEpochStartTick() const { return NativeOutput ? 0 : Output.initializedTick; }

std::uint64_t VlcBackend::CustomOutputEpoch() const { return NativeOutput || AsyncRelease ? 0 : Output.outputEpoch; }

PendingHdrFailure VlcBackend::GetPendingHdrFailure() {
    std::lock_guard<std::mutex> lock(HdrFailure.Mutex);
    return {HdrFailure.FailedSession, HdrFailure.Kind};
}

std::uint64_t VlcBackend::GetPendingSw420Failure() {
    std::lock_guard<std::mutex> lock(Sw420Failure.Mutex);
    return Sw420Failure.FailedSession;
}

RendererProcessingStatus VlcBackend::ReadHdrStateLocked() {
    if (NativeOutput) return {};
    std::lock_guard<std::mutex> lock(Output.callbackStatusMutex);
    return {Output.statusKnown, Output.statusVsrActive != 0, Output.statusHdrActive != 0};
}

std::wstring VlcBackend::GetUnsupportedUpscaleChroma() const {
    const std::uint32_t fourcc = VsrUnsupportedChroma.load();
    if (fourcc == 0) return {};
    std::wstring text;
    for (int i = 0; i < 4; ++i) {
        const std::uint32_t byte = (fourcc >> (8 * i)) & 0xFF;
        if (byte < 33 || byte > 126) return {};
        text.push_back(static_cast<wchar_t>(byte));
    }
    return text;
}
