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
    return Output.Status().AdapterName;
}

bool VlcBackend::IsOutputFrameInvalid() const { return !NativeOutput && Output.Status().FrameInvalid; }

GlassLuminanceSnapshot VlcBackend::GetGlassLuminanceSnapshot() const {
    if (NativeOutput) return {false, 0.0f, 0.0f, 0, 0, 0, 0, 0, 0};
    const VideoOutputStatus::LuminanceStatus luminance = Output.Status().Luminance;
    return {luminance.Measured, luminance.Top, luminance.Bottom, luminance.SourceWidth, luminance.SourceHeight,
            static_cast<std::int32_t>(luminance.State), luminance.Samples, luminance.BusyCount, luminance.Failures};
}

RendererStatsSnapshot VlcBackend::GetRendererStatsSnapshot() {
    RendererStatsSnapshot stats;
    const VideoOutputStatus output = Output.Status();
    stats.setupCalls = output.CallbackCount(OutputCallback::Setup);
    stats.updateOutputCalls = output.CallbackCount(OutputCallback::UpdateOutput);
    stats.updateFailures = output.CallbackCount(OutputCallback::UpdateFailure);
    stats.makeCurrentCalls = output.CallbackCount(OutputCallback::MakeCurrent);
    stats.selectPlaneCalls = output.CallbackCount(OutputCallback::SelectPlane);
    stats.swapCalls = output.CallbackCount(OutputCallback::Swap);
    stats.faultStage = static_cast<std::int32_t>(output.Fault);
    stats.sharedTextureReuses = output.SharedTextureReuses;
    stats.sharedTextureWidth = output.SharedTextureWidth;
    stats.sharedTextureHeight = output.SharedTextureHeight;
    stats.keyedMutex = output.KeyedSharing;
    stats.swapChainWidth = output.SwapChainWidth;
    stats.swapChainHeight = output.SwapChainHeight;
    const std::uint32_t contentFormat = output.ContentFormat;
    stats.contentTransfer = contentFormat & 0xFF;
    stats.outputTransfer = (contentFormat >> 8) & 0xFF;
    stats.frameFormat = (contentFormat >> 16) & 0xFF;
    stats.presentedFrames = output.PresentedFrames;
    stats.lastPresentResult = static_cast<std::uint32_t>(output.LastPresentResult);
    return stats;
}

OutputModeState VlcBackend::GetOutputModeState() const {
    OutputModeState state;
    const VideoOutputStatus::DisplayStatus display = Output.Status().Display;
    state.colorSpace = display.ColorSpace;
    state.pqActive = IsPqColorSpace(state.colorSpace);
    state.advancedColorState = display.AdvancedColorEnabled ? 1 : 0;
    state.advancedColorKnown = display.AdvancedColorValid;
    state.probeValid = display.ProbeFresh;
    state.bitsPerColor = display.BitsPerColor;
    state.peakNits = display.PeakNits;
    return state;
}

void VlcBackend::SetLastFrameCapture(bool enable, std::int32_t intervalMs) {
    // Compared as unsigned: a negative interval is the longest one.
    Output.SetLastFrameCapture(enable && !NativeOutput,
                               std::clamp(static_cast<std::uint32_t>(intervalMs), 40u, 1000u));
}

bool VlcBackend::SetHostHdr(bool on) {
    if (!on) {
        Output.SetHostHdrRequested(false);
        return true;
    }
    wchar_t value[8] = {};
    const DWORD length = GetEnvironmentVariableW(L"Q9_VIDEO_HOST_HDR_FALLBACK", value, 8);
    if (length == 1 && value[0] == L'0') return false;
    const VideoOutputStatus output = Output.Status();
    if (!HostHdrFallback || NativeOutput || HdrRequested || !output.HdrColorSpaceApplied || !output.Display.ProbeFresh ||
        !IsPqColorSpace(output.Display.ColorSpace))
        return false;
    Output.SetHostHdrRequested(true);
    return true;
}

std::uint64_t VlcBackend::OutputGeneration() const {
    if (AsyncRelease) return 0;
    // Even for the custom output, odd for the native one: the two never meet.
    return NativeOutput ? SessionId.load() * 2 + 1 : Output.Status().OutputEpoch * 2;
}

HudGlassState VlcBackend::GetHudGlassState() const {
    const VideoOutputStatus::GlassStatus glass = Output.Status().Glass;
    return {glass.Requested, glass.ShadersReady, glass.CompositeCount, static_cast<std::uint32_t>(glass.Error)};
}

bool VlcBackend::IsPq10OutputActive() const {
    const VideoOutputStatus output = Output.Status();
    return !NativeOutput && output.Carrier == OutputCarrier::Pq && output.HdrColorSpaceApplied;
}

bool VlcBackend::IsPq10HdrReady() const {
    return !NativeOutput && Output.Status().HdrColorSpaceApplied && Probes.TrueHdrPq10 && Probes.TrueHdrPq10();
}

bool VlcBackend::IsHdrColorSpaceActive() const { return !NativeOutput && Output.Status().HdrColorSpaceApplied; }

std::uint32_t VlcBackend::GetHostHdrFailure() const {
    const VideoOutputStatus::HostHdrStatus hostHdr = Output.Status().HostHdr;
    const std::uint64_t generation = hostHdr.RequestGeneration;
    if (!IsOdd(generation) || generation != hostHdr.FailedGeneration) return 0;
    return static_cast<std::uint32_t>(hostHdr.Error);
}

bool VlcBackend::IsHostHdrActive() const {
    const VideoOutputStatus output = Output.Status();
    const std::uint64_t generation = output.HostHdr.RequestGeneration;
    return !NativeOutput && IsOdd(generation) && output.HdrColorSpaceApplied &&
           output.HostHdr.PresentedGeneration == generation && output.HostHdr.FailedGeneration != generation;
}

bool VlcBackend::IsHostHdrRequested() const {
    return !NativeOutput && IsOdd(Output.Status().HostHdr.RequestGeneration);
}

std::uint64_t VlcBackend::OutputEpochStartTick() const { return NativeOutput ? 0 : Output.Status().InitializedTick; }

std::uint64_t VlcBackend::CustomOutputEpoch() const {
    return NativeOutput || AsyncRelease ? 0 : Output.Status().OutputEpoch;
}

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
    const VideoOutputStatus::RendererStatus renderer = Output.Status().Renderer;
    return {renderer.Known, renderer.VsrActive != 0, renderer.HdrActive != 0};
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
