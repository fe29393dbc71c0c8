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
    if (Renderer.NativeOutput) {
        static const std::wstring native = L"LibVLC native (automatic GPU)";
        return native;
    }
    return Output.adapterName;
}

bool VlcBackend::IsOutputFrameInvalid() const { return !Renderer.NativeOutput && Output.frameInvalid; }

GlassLuminanceSnapshot VlcBackend::GetGlassLuminanceSnapshot() const {
    if (Renderer.NativeOutput) return {false, 0.0f, 0.0f, 0, 0, 0, 0, 0, 0};
    return {Output.luminanceMeasured, Output.luminanceTop, Output.luminanceBottom, Output.luminanceSourceWidth,
            Output.luminanceSourceHeight, Output.luminanceState, Output.luminanceSamples.load(),
            Output.luminanceBusyCount.load(), Output.luminanceFailures.load()};
}

RendererStatsSnapshot VlcBackend::GetRendererStatsSnapshot() {
    RendererStatsSnapshot stats;
    stats.SetupCalls = Output.callbackCounters[0].load();
    stats.UpdateOutputCalls = Output.callbackCounters[1].load();
    stats.UpdateFailures = Output.callbackCounters[2].load();
    stats.MakeCurrentCalls = Output.callbackCounters[3].load();
    stats.SelectPlaneCalls = Output.callbackCounters[4].load();
    stats.SwapCalls = Output.callbackCounters[5].load();
    stats.FaultStage = Output.faultStage;
    stats.SharedTextureReuses = Output.sharedTextureReuseCount;
    stats.SharedTextureWidth = Output.sharedTextureWidth;
    stats.SharedTextureHeight = Output.sharedTextureHeight;
    stats.KeyedMutex = Output.keyedSharing;
    stats.SwapChainWidth = Output.swapChainWidth;
    stats.SwapChainHeight = Output.swapChainHeight;
    std::uint32_t contentFormat = 0;
    {
        std::lock_guard<std::mutex> lock(Output.callbackStatusMutex);
        contentFormat = Output.contentFormat;
    }
    stats.ContentTransfer = contentFormat & 0xFF;
    stats.OutputTransfer = (contentFormat >> 8) & 0xFF;
    stats.FrameFormat = (contentFormat >> 16) & 0xFF;
    stats.PresentedFrames = Output.presentedFrameCount;
    stats.LastPresentResult = static_cast<std::uint32_t>(Output.lastPresentResult);
    return stats;
}

OutputModeState VlcBackend::GetOutputModeState() const {
    OutputModeState state;
    state.ColorSpace = Output.displayColorSpace.load();
    state.PqActive = IsPqColorSpace(state.ColorSpace);
    state.AdvancedColorState = Output.advancedColorEnabled ? 1 : 0;
    state.AdvancedColorKnown = Output.advancedColorValid;
    state.ProbeValid = Output.probeFresh;
    state.BitsPerColor = Output.displayBitsPerColor.load();
    state.PeakNits = Output.displayPeakNits.load();
    return state;
}

void VlcBackend::SetLastFrameCapture(bool enable, std::int32_t intervalMs) {
    Output.captureEnabled = enable && !Renderer.NativeOutput;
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
    if (!Renderer.HostHdrFallback || Renderer.NativeOutput || Renderer.HdrRequested ||
        !Output.hdrColorSpaceApplied.load() || !Output.probeFresh || !IsPqColorSpace(Output.displayColorSpace.load()))
        return false;
    Output.SetHostHdrRequested(true);
    return true;
}

std::uint64_t VlcBackend::OutputGeneration() const {
    if (Releasing.Held()) return 0;
    // Even for the custom output, odd for the native one: the two never meet.
    return Renderer.NativeOutput ? Observed.SessionId.load() * 2 + 1 : Output.outputEpoch * 2;
}

HudGlassState VlcBackend::GetHudGlassState() const {
    return {Output.glassRequested, Output.glassShadersReady, Output.glassCompositeCount,
            static_cast<std::uint32_t>(Output.glassError.load())};
}

bool VlcBackend::IsPq10OutputActive() const {
    return !Renderer.NativeOutput && Output.pqOutput.load() && Output.hdrColorSpaceApplied.load();
}

bool VlcBackend::IsPq10HdrReady() const {
    return !Renderer.NativeOutput && Output.hdrColorSpaceApplied.load() && Environment.Probes.TrueHdrPq10 &&
           Environment.Probes.TrueHdrPq10();
}

bool VlcBackend::IsHdrColorSpaceActive() const {
    return !Renderer.NativeOutput && Output.hdrColorSpaceApplied.load();
}

std::uint32_t VlcBackend::GetHostHdrFailure() const {
    const std::uint64_t generation = Output.hostHdrRequestGeneration.load();
    if (!IsOdd(generation) || generation != Output.hostHdrFailedGeneration) return 0;
    return static_cast<std::uint32_t>(Output.hostHdrError);
}

bool VlcBackend::IsHostHdrActive() const {
    const std::uint64_t generation = Output.hostHdrRequestGeneration.load();
    return !Renderer.NativeOutput && IsOdd(generation) && Output.hdrColorSpaceApplied.load() &&
           Output.hostHdrPresentedGeneration.load() == generation && Output.hostHdrFailedGeneration != generation;
}

bool VlcBackend::IsHostHdrRequested() const {
    return !Renderer.NativeOutput && IsOdd(Output.hostHdrRequestGeneration.load());
}

std::uint64_t VlcBackend::OutputEpochStartTick() const { return Renderer.NativeOutput ? 0 : Output.initializedTick; }

std::uint64_t VlcBackend::CustomOutputEpoch() const {
    return Renderer.NativeOutput || Releasing.Held() ? 0 : Output.outputEpoch;
}

RendererProcessingStatus VlcBackend::ReadHdrStateLocked() {
    if (Renderer.NativeOutput) return {};
    std::lock_guard<std::mutex> lock(Output.callbackStatusMutex);
    return {Output.statusKnown, Output.statusVsrActive != 0, Output.statusHdrActive != 0};
}

std::wstring VlcBackend::GetUnsupportedUpscaleChroma() const {
    return ChromaText(Observed.VsrUnsupportedChroma.load());
}

bool VlcBackend::IsSw420BridgeActiveWithVsrOff() const {
    return !Renderer.VsrRequested && !Renderer.StrictVsrReconfigure && Observed.Sw420BridgeSeen;
}

PendingHdrFailure VlcBackend::GetPendingHdrFailure() const { return Observed.HdrFailure.Pending(); }

std::uint64_t VlcBackend::GetPendingSw420Failure() const { return Observed.Sw420Failure.Failed(); }

void VlcBackend::AllowHostHdrFallback(bool allowed) { Renderer.HostHdrFallback = allowed; }

void VlcBackend::DisableSw420Vsr() {
    Renderer.Sw420Disabled = true;
    Observed.Sw420Active = false;
}

std::wstring VlcBackend::CurrentMediaPath() const { return CurrentPath; }

TrackSelection VlcBackend::GetTrackSelection() const { return Restore.CurrentTracks; }

PlayerStatus VlcBackend::GetPlayerStatus() const {
    PlayerStatus status;
    status.HasInstance = static_cast<bool>(Objects.Instance);
    status.HasPlayer = static_cast<bool>(Objects.Player);
    status.HasEventContext = Objects.EventContext != nullptr;
    status.SessionId = Observed.SessionId.load();
    status.VideoWindow = Renderer.VideoWindow;
    status.NativeOutput = Renderer.NativeOutput;
    status.VsrRequested = Renderer.VsrRequested;
    status.HdrRequested = Renderer.HdrRequested;
    status.HostHdrFallback = Renderer.HostHdrFallback;
    status.ConfigurationSummary = Renderer.ConfigurationSummary;
    status.StartupTaskId = Startup.TaskId();
    status.StartupParentWindow = Startup.ParentWindow();
    status.ReleaseHeld = Releasing.Held();
    return status;
}

MediaSwitchStatus VlcBackend::GetSwitchStatus() const {
    MediaSwitchStatus status;
    status.CurrentMediaToken = Switch.CurrentMediaToken;
    status.AppliedMediaToken = Switch.AppliedMediaToken;
    status.MediaPending = static_cast<bool>(Switch.PendingMedia);
    status.PendingMediaToken = Switch.PendingMediaToken;
    status.SwitchWaitingForStop = Switch.SwitchWaitingForStop;
    status.AwaitingMediaChanged = Switch.AwaitingMediaChanged;
    status.PlayRequested = Switch.PlayRequested;
    status.PlayQueued = Switch.PlayQueued;
    status.SwitchStopTimedOut = Switch.SwitchStopTimedOut;
    status.SwitchStartTick = Switch.SwitchStartTick;
    status.LastOpenTick = Transport.LastOpenTick;
    status.TrackedReopenToken = Switch.TrackedReopenToken;
    return status;
}

TransportStatus VlcBackend::GetTransportStatus() const {
    const TransportIntent& intent = Transport.Intent;
    TransportStatus status;
    status.PausedByUser = intent.PausedByUser;
    status.Stopped = intent.Stopped;
    status.PauseWhenStarted = intent.PauseWhenStarted;
    status.StopWhenStarted = intent.StopWhenStarted;
    status.PlayGraceUntil = intent.PlayGraceUntil;
    status.Hold = Transport.Hold;
    status.SeekSerial = Transport.SeekSerial;
    status.LastSeekTick = Transport.Seek.LastSeekTick;
    status.LastSeekTargetUs = Transport.Seek.LastSeekTargetUs;
    status.LastSeekMediaToken = Transport.Seek.LastSeekMediaToken;
    status.AckCommandTick = Transport.Ack.AckCommandTick;
    status.AckTimeUs = Transport.Ack.AckTimeUs;
    return status;
}

RestoreStatus VlcBackend::GetRestoreStatus() const {
    RestoreStatus status;
    status.ResumeTargetUs = Restore.Position.ResumeTargetUs;
    status.RestoreSeekIssued = Restore.Position.RestoreSeekIssued != 0;
    status.TrackRestorePending = Restore.Tracks.TrackRestorePending;
    status.TrackVerifyPending = Restore.Tracks.TrackVerifyPending;
    status.TrackRestoreApplying = Restore.Tracks.TrackRestoreApplying;
    status.ExternalSubtitleDone = Restore.Tracks.ExternalSubtitleDone;
    status.ExternalSubtitleAttempts = Restore.Tracks.ExternalSubtitleAttempts;
    status.LastRestoreActionTick = Restore.LastRestoreActionTick;
    status.TrackedReopenPath = Recovery.TrackedReopenPath;
    return status;
}

PlaybackSettingsStatus VlcBackend::GetPlaybackSettings() const {
    PlaybackSettingsStatus status;
    status.Volume = Settings.Volume;
    status.RateFactor = Settings.RateFactor;
    status.SubtitleTextScale = Settings.SubtitleTextScale;
    status.ViewMode = Settings.ViewMode;
    status.AppliedVideoScale = Settings.AppliedVideoScale;
    status.AudioOutputRequest = Settings.AudioOutputRequest.load();
    status.AudioClockRequest = Settings.AudioClockRequest.load();
    return status;
}

LogEvidence VlcBackend::GetLogEvidence() const { return Observed.Evidence(); }
