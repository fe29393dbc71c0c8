// Engine state queries: copies of engine and video-output values for the main window.
#include "engine/VlcBackend.h"

#include "engine/RuntimeFeatureProbes.h"

#include <algorithm>

namespace {

// Accepts both G2084 (PQ) spaces with BT.2020 primaries, full range and studio range. Every other
// value counts as not PQ.
bool IsPqColorSpace(std::uint32_t colorSpace) {
    return colorSpace == DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020 ||
           colorSpace == DXGI_COLOR_SPACE_RGB_STUDIO_G2084_NONE_P2020;
}

// The low bit of a host HDR generation carries the request itself: 7 means requested, 8 means not
// requested. A generation of 0 is even and so reads as no request.
bool IsOdd(std::uint64_t generation) { return (generation & 1) != 0; }

}  // namespace

// The native branch answers before the custom output is asked, so no adapter name is reported for
// the native output. Its text is built once, on first use, and each caller gets a copy.
std::wstring VlcBackend::OutputLabel() const {
    if (Renderer.NativeOutput) {
        static const std::wstring native = L"LibVLC native (automatic GPU)";
        return native;
    }
    return Output.Status().AdapterName;
}

// The native check comes first here and in the similar queries below, so state of the custom
// output cannot show through while the native one is in use.
bool VlcBackend::IsOutputResizeDeferred() const {
    return !Renderer.NativeOutput && Output.Status().Resize.ProbeCommitMissed;
}

bool VlcBackend::ReadLockedOutputFlag() const {
    return !Renderer.NativeOutput && Output.Status().Renderer.ReportBytePublished;
}

bool VlcBackend::IsOutputFrameInvalid() const { return !Renderer.NativeOutput && Output.Status().FrameInvalid; }

// Both returns fill the snapshot by position. Its fields must keep this order, because two swapped
// neighbours of the same type would still compile and silently exchange their values.
GlassLuminanceSnapshot VlcBackend::GetGlassLuminanceSnapshot() const {
    if (Renderer.NativeOutput) return {false, 0.0f, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, false};
    // One local copy feeds all the fields, so they stem from a single status read and not from
    // several reads that could differ.
    const VideoOutputStatus::LuminanceStatus luminance = Output.Status().Luminance;
    return {luminance.Measured,
            luminance.Top,
            luminance.Bottom,
            luminance.SourceWidth,
            luminance.SourceHeight,
            static_cast<std::int32_t>(luminance.State),
            luminance.Samples,
            luminance.BusyCount,
            luminance.Failures,
            static_cast<std::int32_t>(luminance.DecodeMode),
            static_cast<std::uint32_t>(luminance.SourceFormat),
            static_cast<std::uint32_t>(luminance.StagingFormat),
            static_cast<std::uint32_t>(luminance.LastResult),
            luminance.InputTransfer,
            luminance.OutputTransfer,
            luminance.PqOutput};
}

// Unlike most queries here, this one does not test for the native output: the counters are those
// of the custom output whichever is in use. All values come from one status copy, so they belong
// together.
RendererStatsSnapshot VlcBackend::GetRendererStatsSnapshot() {
    RendererStatsSnapshot stats;
    const VideoOutputStatus output = Output.Status();
    stats.SetupCalls = output.CallbackCount(OutputCallback::Setup);
    stats.UpdateOutputCalls = output.CallbackCount(OutputCallback::UpdateOutput);
    stats.UpdateFailures = output.CallbackCount(OutputCallback::UpdateFailure);
    stats.MakeCurrentCalls = output.CallbackCount(OutputCallback::MakeCurrent);
    stats.SelectPlaneCalls = output.CallbackCount(OutputCallback::SelectPlane);
    stats.SwapCalls = output.CallbackCount(OutputCallback::Swap);
    stats.FaultStage = static_cast<std::int32_t>(output.Fault);
    stats.SharedTextureReuses = output.SharedTextureReuses;
    stats.SharedTextureWidth = output.SharedTextureWidth;
    stats.SharedTextureHeight = output.SharedTextureHeight;
    stats.SharedTextureError = static_cast<std::uint32_t>(output.SharedTextureError);
    stats.KeyedMutex = output.KeyedSharing;
    stats.SwapChainWidth = output.SwapChainWidth;
    stats.SwapChainHeight = output.SwapChainHeight;
    // Three values are packed into one number, a byte each from the lowest up; the top byte is
    // ignored. For example 0x00020110 gives content transfer 0x10, output transfer 0x01 and frame
    // format 0x02.
    const std::uint32_t contentFormat = output.ContentFormat;
    stats.ContentTransfer = contentFormat & 0xFF;
    stats.OutputTransfer = (contentFormat >> 8) & 0xFF;
    stats.FrameFormat = (contentFormat >> 16) & 0xFF;
    stats.PresentedFrames = output.PresentedFrames;
    // The casts of result codes to unsigned keep the bits, so a negative code turns into its
    // familiar hexadecimal form: -1 becomes 0xFFFFFFFF.
    stats.LastPresentResult = static_cast<std::uint32_t>(output.LastPresentResult);
    stats.DeviceRemovedReason = static_cast<std::uint32_t>(output.DeviceRemovedReason);
    stats.Presents = output.Timing;
    stats.ResizeFailures = output.Resize.FailureCount;
    stats.ConsecutiveResizeFailures = output.Resize.ConsecutiveFailures;
    stats.ResizeResult = static_cast<std::uint32_t>(output.Resize.BackBufferError);
    stats.ResizeInProgress = output.Resize.InProgress;
    stats.ResizeGuardPresents = output.Resize.GuardPresents;
    stats.ProbeCommitMissed = output.Resize.ProbeCommitMissed;
    stats.DisplayTransitionPending = output.Resize.DisplayTransitionPending;
    stats.ProbeFresh = output.Display.ProbeFresh;
    stats.DisplayHdr = output.Display.DisplayHdr;
    return stats;
}

// Copies the display values even if the probe is not fresh, and for the native output too. A
// caller has to look at ProbeValid before relying on them.
OutputModeState VlcBackend::GetOutputModeState() const {
    OutputModeState state;
    const VideoOutputStatus::DisplayStatus display = Output.Status().Display;
    state.DisplayHdr = display.DisplayHdr;
    state.ColorSpace = display.ColorSpace;
    // Derived from the colour space copied just above and not from DisplayHdr, so the two answers
    // are independent and may differ.
    state.PqActive = IsPqColorSpace(state.ColorSpace);
    // The state is 0 both for off and for unknown. AdvancedColorKnown is what tells these two
    // apart.
    state.AdvancedColorState = display.AdvancedColorEnabled ? 1 : 0;
    state.AdvancedColorKnown = display.AdvancedColorValid;
    state.ProbeValid = display.ProbeFresh;
    state.BitsPerColor = display.BitsPerColor;
    state.PeakNits = display.PeakNits;
    return state;
}

// Refuses during a release, with the native output and without a current medium, since in none of
// these cases is there a custom output frame to repeat for the medium.
bool VlcBackend::RedrawLastFrame() {
    if (Releasing.Held() || Renderer.NativeOutput || CurrentPath.empty()) return false;
    // The epoch is read at the moment of the call, so the request names the output that is current
    // now.
    return Output.RedrawLastFrame(Output.Status().OutputEpoch);
}

// With the native output the call is skipped and the caller's frame stays as it was, so the frame
// is only meaningful after a true result.
bool VlcBackend::CopyLastFrame(CapturedFrame& frame) {
    return !Renderer.NativeOutput && Output.CopyLastFrameInfo(frame);
}

// The native output turns capture off even if the caller enables it, and the setting is still
// passed on. The interval is held between 40 and 1000: 10 becomes 40, 5000 becomes 1000, and -1
// wraps to 4294967295 and so becomes 1000.
void VlcBackend::SetLastFrameCapture(bool enable, std::int32_t intervalMs) {
    // Compared as unsigned: a negative interval is the longest one.
    Output.SetLastFrameCapture(enable && !Renderer.NativeOutput,
                               std::clamp(static_cast<std::uint32_t>(intervalMs), 40u, 1000u));
}

// Switching off needs no conditions and succeeds. Switching on has to pass every check below; a
// false result means that no new request was made and an earlier one was left as it is.
bool VlcBackend::SetHostHdr(bool on) {
    if (!on) {
        Output.SetHostHdrRequested(false);
        return true;
    }
    wchar_t value[8] = {};
    // The returned length excludes the terminator, so only the exact text "0" blocks the request.
    // An unset variable gives 0, and a value too long for the buffer gives the size it needs;
    // neither of them blocks.
    const DWORD length = GetEnvironmentVariableW(L"Q9_VIDEO_HOST_HDR_FALLBACK", value, 8);
    if (length == 1 && value[0] == L'0') return false;
    // One copy is used for the applied colour space and the display checks, so both are judged on
    // the same moment.
    const VideoOutputStatus output = Output.Status();
    // The display has to be in a PQ space by a fresh probe, the output must have applied its HDR
    // colour space, and HDR must not be requested through the renderer settings at the same time.
    if (!Renderer.HostHdrFallback || Renderer.NativeOutput || Renderer.HdrRequested || !output.HdrColorSpaceApplied ||
        !output.Display.ProbeFresh || !IsPqColorSpace(output.Display.ColorSpace))
        return false;
    Output.SetHostHdrRequested(true);
    return true;
}

// Zero stands for an output being released. Otherwise the source number is doubled: session 5
// gives 11 for the native output and epoch 5 gives 10 for the custom one, so a switch between the
// two changes the value even if both numbers are equal.
std::uint64_t VlcBackend::OutputGeneration() const {
    if (Releasing.Held()) return 0;
    // Even for the custom output, odd for the native one: the two never meet.
    return Renderer.NativeOutput ? Observed.SessionId.load() * 2 + 1 : Output.SessionEpoch() * 2;
}

// Filled by position, so the order has to follow the fields of HudGlassState.
HudGlassState VlcBackend::GetHudGlassState() const {
    const VideoOutputStatus::GlassStatus glass = Output.Status().Glass;
    return {glass.Requested, glass.ShadersReady, glass.CompositeCount, static_cast<std::uint32_t>(glass.Error)};
}

// The PQ carrier alone is not enough: the HDR colour space must have been applied as well. Both
// are read from the same status copy.
bool VlcBackend::IsPq10OutputActive() const {
    const VideoOutputStatus output = Output.Status();
    return !Renderer.NativeOutput && output.Carrier == OutputCarrier::Pq && output.HdrColorSpaceApplied;
}

// The probe is tested before it is called because it may be unset, and it stands last so that it
// runs only when the cheaper conditions hold.
bool VlcBackend::IsPq10HdrReady() const {
    return !Renderer.NativeOutput && Output.Status().HdrColorSpaceApplied && Environment.Probes.TrueHdrPq10 &&
           Environment.Probes.TrueHdrPq10();
}

// Leaves the carrier out of account, so it can be true where IsPq10OutputActive is false.
bool VlcBackend::IsHdrColorSpaceActive() const {
    return !Renderer.NativeOutput && Output.Status().HdrColorSpaceApplied;
}

// Reports an error only if the request is on and the failure belongs to that very request. With
// generation 7 failed, the error shows while the request is 7; once it moves to 8 or 9 the result
// is 0 and the old failure no longer counts.
std::uint32_t VlcBackend::GetHostHdrFailure() const {
    const VideoOutputStatus::HostHdrStatus hostHdr = Output.Status().HostHdr;
    const std::uint64_t generation = hostHdr.RequestGeneration;
    if (!IsOdd(generation) || generation != hostHdr.FailedGeneration) return 0;
    return static_cast<std::uint32_t>(hostHdr.Error);
}

// A request counts as active only after a present under the same generation. With request 9 and
// last presented generation 7 the answer is still false, and a failure recorded for 9 also makes
// it false.
bool VlcBackend::IsHostHdrActive() const {
    const VideoOutputStatus output = Output.Status();
    const std::uint64_t generation = output.HostHdr.RequestGeneration;
    return !Renderer.NativeOutput && IsOdd(generation) && output.HdrColorSpaceApplied &&
           output.HostHdr.PresentedGeneration == generation && output.HostHdr.FailedGeneration != generation;
}

// Tells only that host HDR was asked for; IsHostHdrActive tells whether it took effect.
bool VlcBackend::IsHostHdrRequested() const {
    return !Renderer.NativeOutput && IsOdd(Output.Status().HostHdr.RequestGeneration);
}

std::uint64_t VlcBackend::OutputEpochStartTick() const {
    return Renderer.NativeOutput ? 0 : Output.Status().InitializedTick;
}

// Zero means that there is no custom output to refer to, either because the native one is in use
// or because a release is under way.
std::uint64_t VlcBackend::CustomOutputEpoch() const {
    return Renderer.NativeOutput || Releasing.Held() ? 0 : Output.Status().OutputEpoch;
}

// Asks the output directly and not through a status copy, unlike the ResizeInProgress field of the
// renderer statistics.
bool VlcBackend::IsOutputResizePending() const { return !Renderer.NativeOutput && Output.IsResizeInProgress(); }

// The native output yields a default value. Otherwise the two activity values are numbers in the
// status, and anything other than zero counts as active.
RendererProcessingStatus VlcBackend::ReadHdrStateLocked() {
    if (Renderer.NativeOutput) return {};
    const VideoOutputStatus::RendererStatus renderer = Output.Status().Renderer;
    return {renderer.Known, renderer.VsrActive != 0, renderer.HdrActive != 0};
}

std::wstring VlcBackend::GetUnsupportedUpscaleChroma() const {
    return ChromaText(Observed.VsrUnsupportedChroma.load());
}

// A pending strict reconfiguration also makes this false, even if VSR is not requested and the
// bridge was seen.
bool VlcBackend::IsSw420BridgeActiveWithVsrOff() const {
    return !Renderer.VsrRequested && !Renderer.StrictVsrReconfigure && Observed.Sw420BridgeSeen;
}

PendingHdrFailure VlcBackend::GetPendingHdrFailure() const { return Observed.HdrFailure.Pending(); }

std::uint64_t VlcBackend::GetPendingSw420Failure() const { return Observed.Sw420Failure.Failed(); }

bool VlcBackend::ClaimHdrFailure(std::uint64_t session, HdrFailureKind kind) {
    return Observed.HdrFailure.Claim(session, kind);
}

bool VlcBackend::ClaimSw420Failure(std::uint64_t session) { return Observed.Sw420Failure.Claim(session); }

// Sets only the permission that SetHostHdr checks when switching on. Taking it away does not
// withdraw a request already made; that takes a call with false.
void VlcBackend::AllowHostHdrFallback(bool allowed) { Renderer.HostHdrFallback = allowed; }

// Sets the lasting ban and clears the current activity together, so the state does not show the
// path as disabled and active at once. Nothing is reconfigured here.
void VlcBackend::DisableSw420Vsr() {
    Renderer.Sw420Disabled = true;
    Observed.Sw420Active = false;
}

std::wstring VlcBackend::CurrentMediaPath() const { return CurrentPath; }

TrackSelection VlcBackend::GetTrackSelection() const { return Restore.CurrentTracks; }

// The same number that OutputGeneration builds on for the native output.
std::uint64_t VlcBackend::PlayerSessionId() const { return Observed.SessionId.load(); }

// Play with restart can renew this token for the same file, so a new token does not prove that the
// path changed.
std::uint64_t VlcBackend::CurrentMediaToken() const { return Switch.CurrentMediaToken; }

// Resets the value that GetUnsupportedUpscaleChroma turns into text.
void VlcBackend::ClearVsrUnsupportedChroma() { Observed.VsrUnsupportedChroma.store(0); }

// The player objects are reduced to flags, so the caller learns that they exist without getting a
// pointer whose lifetime it would have to respect.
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

// The pending medium is likewise passed on only as a flag with its token. LastOpenTick comes from
// the transport state because IsTransitionActive measures from it there.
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
    // Zero means that no command is waiting for its acknowledgement. With logging off it stays
    // zero after a command, since RecordTransportAck then clears the record.
    status.AckCommandTick = Transport.Ack.AckCommandTick;
    status.AckTimeUs = Transport.Ack.AckTimeUs;
    return status;
}

// Gathers position, track and recovery state in one copy. The reopen path comes from the recovery
// state, while its token is part of GetSwitchStatus.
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

// These are the wanted values after clamping. The setters store them even without a player, so
// they do not prove that libVLC has taken them over.
PlaybackSettingsStatus VlcBackend::GetPlaybackSettings() const {
    PlaybackSettingsStatus status;
    status.Volume = Settings.Volume;
    status.RateFactor = Settings.RateFactor;
    status.SubtitleTextScale = Settings.SubtitleTextScale;
    status.ViewMode = Settings.ViewMode;
    // Minus one means that the picture is fitted to the window and no fixed scale is set; see
    // ApplyViewMode.
    status.AppliedVideoScale = Settings.AppliedVideoScale;
    status.AudioOutputRequest = Settings.AudioOutputRequest.load();
    status.AudioClockRequest = Settings.AudioClockRequest.load();
    return status;
}

LogEvidence VlcBackend::GetLogEvidence() const { return Observed.Evidence(); }
