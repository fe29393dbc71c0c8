// The UI poll's HDR and RTX guard: the host HDR fallback, the luminance sampling with
// its near-black guard, and the first-present report. UI thread only.
#include "engine/LibVlcArguments.h"
#include "engine/RuntimeFeatureProbes.h"
#include "mainwindow/PlayerHostWindow.h"
#include "mainwindow/RendererEvidence.h"

#include <string>

namespace {

// Watches the enhanced video output and steps back to SDR when it fails. Failures held by the
// engine are relayed to their handlers, and a VSR that stays active after being switched off is
// repaired. The luminance guard first stores brightness figures of an SDR frame in
// Guard.Reference, then judges HDR frames against them while that reference is fresh. Once a
// fallback sets Rtx.HdrFailureHandled, PollRtxState no longer confirms HDR through its runtime
// test. Session ids and output epochs tie an observation to the output it was made on.
constexpr std::int32_t kSdrReferenceIntervalMs = 600;
constexpr std::int32_t kRtxSamplingIntervalMs = 330;
constexpr std::uint64_t kPreviewIntervalMs = 1500;
constexpr wchar_t kNearBlackReason[] = L"RTX HDR generated near-black PQ10 frames; safe SDR/VSR fallback";
constexpr wchar_t kHostHdrRejectedReason[] = L"Host NVIDIA HDR processor rejected RGB8 input; SDR retained";

std::wstring Flag(bool value) { return value ? L"1" : L"0"; }
std::wstring Num(std::uint64_t value) { return std::to_wstring(value); }

FrameLumaStats StatsOf(const CapturedFrame& frame) {
    return ComputeFrameLumaStats(frame.Pixels.data(), frame.Width, frame.Height, frame.Pixels.size());
}

}  // namespace

// The same snapshot is taken when a reference is stored and when its freshness is tested, so both
// sides compare the same things: a pending seek or restore, the seek serial, the playback time,
// the open serial and the clock.
GuardMoment PlayerHostWindow::CurrentGuardMoment() {
    return {RestoreOrSeekPending(), Engine.GetTransportStatus().SeekSerial, Engine.GetTime(), Open.Serial, Now()};
}

// A session id of 0 means that nothing is pending. The two failures are independent, and one poll
// can relay both.
void PlayerHostWindow::PollRtxFailureRelay() {
    if (const std::uint64_t session = Engine.GetPendingSw420Failure(); session != 0) OnSw420VsrFailure(session, true);
    const PendingHdrFailure hdr = Engine.GetPendingHdrFailure();
    if (hdr.SessionId != 0) OnHdrFailure(hdr.SessionId, static_cast<int>(hdr.Kind), true);
}

void PlayerHostWindow::PollSw420VsrOffRepair() {
    if (Settings.VSRRequested || !Engine.IsSw420BridgeActiveWithVsrOff() || !Engine.MediaPlayer()) return;
    const RendererProcessingStatus status = Engine.ReadHdrStateLocked();
    // An unknown status is no proof that VSR is still running, so nothing is touched until the
    // renderer reports it active.
    if (!status.Known || !status.VsrActive) return;
    std::wstring error;
    const bool ok = Engine.EnterSoftwareVsr(false, error);
    Diagnostics.LogOrBuffer(L"RTX_VSR_SW420_OFF_REPAIR | success=" + Flag(ok) + L" | " + error);
    RtxRequest.SetVsrState(false);
    RtxRequest.SetHdrActive(false);
    if (ok && IsWelcomeOverlayShowing()) {  // the first frame is looked for again
        // Frames presented before the repair must not pass for the new first frame. If the counter
        // stands at 120, then 120 becomes the baseline, and a later count has to exceed it to show
        // a new frame.
        const std::uint64_t presents = Engine.GetRendererStatsSnapshot().PresentedFrames;
        FirstFrames.Baseline = FirstFrameBaseline{Engine.GetSwitchStatus().CurrentMediaToken, presents};
        FirstFrames.LastMediaPresentCount = presents;
        Watch.CustomOutputEpoch = Engine.CustomOutputEpoch();
        FirstFrames.Shown = false;
    } else if (!ok) {
        Status.LastNotice = L"SW420 VSR disable repair failed: " + error;
    }
    RefreshChromeCaptions();
}

void PlayerHostWindow::PollHostHdrFallback() {
    if (!Engine.IsHostHdrRequested()) return;
    const std::uint32_t failure = Engine.GetHostHdrFailure();
    // An HRESULT signals failure by its sign bit: 0 and 1 are successes and end the check here,
    // while 0x80004005 is negative as a signed value. The log prints the unsigned decimal form,
    // 2147500037 for that code.
    if (static_cast<HRESULT>(failure) >= 0) return;
    Engine.SetHostHdr(false);
    RtxRequest.SetHdrFailed();
    Rtx.HdrStatusText = kHostHdrRejectedReason;
    Diagnostics.LogOrBuffer(L"HOST_HDR_FALLBACK_SDR | hr=" + Num(failure) + L" | media_reopened=0");
    RefreshChromeCaptions();
}

// Returns false just when the near-black guard has tripped and a fallback was attempted, even if
// that attempt failed. The other paths return true, including those with no frame or no fresh
// reference.
bool PlayerHostWindow::PollLuminanceGuard(bool mediaPresented) {
    const bool own = !Engine.GetPlayerStatus().NativeOutput;
    const bool hostHdr = Engine.IsHostHdrRequested();
    const LuminanceMode mode =
        ChooseLuminanceMode({Settings.RTXHDRRequested, own, Engine.MediaPlayer() != nullptr, hostHdr,
                             Engine.GetLogEvidence().HdrGenerateActive, Rtx.HdrFailureHandled,
                             Engine.IsHdrColorSpaceActive(), mediaPresented});
    if (mode == LuminanceMode::None) {
        // With nothing to measure, capturing stops and the detector forgets what it has seen. The
        // reference is kept, since its freshness is tested on each use.
        Engine.SetLastFrameCapture(false, kSdrReferenceIntervalMs);
        Guard.BlackDetector.Reset();
        return true;
    }
    const bool reference = mode == LuminanceMode::SdrReference;
    Engine.SetLastFrameCapture(true, reference ? kSdrReferenceIntervalMs : kRtxSamplingIntervalMs);
    CapturedFrame frame;
    // Having no captured frame yet is normal after capture is switched on; a later poll tries
    // again.
    if (!Engine.CopyLastFrame(frame)) return true;
    if (reference) {
        // A frame that needs tone mapping is HDR output and would spoil the SDR reference, for
        // instance one left from before a mode change. The sequence test avoids measuring the same
        // frame twice.
        if (!frame.NeedsToneMap && frame.Sequence != Guard.Reference.FrameSequence) {
            TakeSdrReference(Guard.Reference, StatsOf(frame), frame.Sequence, CurrentGuardMoment());
        }
        return true;
    }
    // The reverse of the reference case: an SDR frame says nothing about the HDR output.
    if (!frame.NeedsToneMap) return true;
    const FrameLumaStats stats = StatsOf(frame);
    const std::uint64_t epoch = Engine.CustomOutputEpoch();
    const GuardMoment moment = CurrentGuardMoment();
    const bool fresh = IsSdrReferenceFresh(Guard.Reference, moment);
    // Limits the preview log to a new frame at most once per interval: after an entry at tick
    // 10000, 11499 is skipped and 11500 is logged. The first entry and a clock that went backwards
    // are let through at once.
    if (Diagnostics.IsEnabled() && frame.Sequence != Guard.LastPreviewSequence &&
        (Guard.LastPreviewTick == 0 || moment.Now < Guard.LastPreviewTick ||
         moment.Now - Guard.LastPreviewTick >= kPreviewIntervalMs)) {
        Guard.LastPreviewTick = moment.Now;
        Guard.LastPreviewSequence = frame.Sequence;
        const FrameLumaStats& sdr = Guard.Reference.Stats;
        Diagnostics.Log(L"HDR_SHADER_PREVIEW | epoch=" + Num(epoch) + L" | frame=" + Num(frame.Sequence) + L" | mean=" +
                        Num(stats.Mean) + L" | p95=" + Num(stats.P95) + L" | reference_fresh=" + Flag(fresh) +
                        L" | fallback_eligible=" + Flag(fresh) + L" | sdr_mean=" + Num(fresh ? sdr.Mean : 0) +
                        L" | sdr_p95=" + Num(fresh ? sdr.P95 : 0) +
                        L" | nvidia_app=unchecked | visual_effect=unverified");
    }
    // A dark HDR frame may simply be a dark scene. Without a current SDR frame to compare with,
    // earlier observations are dropped too.
    if (!fresh) {
        Guard.BlackDetector.Reset();
        return true;
    }
    if (!Guard.BlackDetector.Observe(epoch, frame.Sequence, moment.Now, stats, Guard.Reference.Stats)) return true;
    // Set before the output is changed. It is also an input to ChooseLuminanceMode, so the next
    // poll picks its mode knowing of the failure.
    Rtx.HdrFailureHandled = true;
    Rtx.HdrStatusText = kNearBlackReason;
    RtxRequest.SetHdrFailed();
    std::wstring error;
    // Host HDR is just switched off, while the other output is reconfigured with HDR off and the
    // user's VSR choice kept. HDR stays marked as failed whichever way this ends.
    const bool recovered = hostHdr ? Engine.SetHostHdr(false)
                                   : Engine.ReconfigureWithPositionCapture(Settings.VSRRequested, false, error, false);
    Status.LastNotice = recovered ? Rtx.HdrStatusText : Rtx.HdrStatusText + L"; fallback failed: " + error;
    Diagnostics.LogOrBuffer(L"HDR_NEAR_BLACK_GUARD | p95=" + Num(stats.P95) + L" | mean=" + Num(stats.Mean) +
                            L" | sdr_reference_p95=" + Num(Guard.Reference.Stats.P95) + L" | sdr_reference_mean=" +
                            Num(Guard.Reference.Stats.Mean) + L" | output_epoch=" + Num(epoch) + L" | recovered=" +
                            Flag(recovered));
    Guard.BlackDetector.Reset();
    RefreshChromeCaptions();
    return false;
}

void PlayerHostWindow::LogRtxFirstPresent(std::uint64_t sessionId, std::uint64_t epoch, bool firstFrameBefore,
                                          std::uint64_t outputStartTick) {
    // Reports once for each change of the pair: a new output epoch within the same session is
    // logged again.
    if (sessionId == Guard.FirstPresentSessionId && epoch == Guard.FirstPresentEpoch) return;
    Guard.FirstPresentSessionId = sessionId;
    Guard.FirstPresentEpoch = epoch;
    const std::uint64_t now = Now();
    const RendererProcessingStatus status = Engine.ReadHdrStateLocked();
    // The ticks are unsigned, so the order is tested before subtracting. A start of 5000 with now
    // at 5400 gives 400; a start later than now would wrap to a huge number and gives 0 instead.
    const std::uint64_t openAge = Open.StartTick != 0 && now >= Open.StartTick ? now - Open.StartTick : 0;
    // The elapsed time is given for the first frame of the media alone. A later output of the same
    // media gets words, so that its age is not read as a start-up time.
    const std::wstring firstFrame =
        !firstFrameBefore && Open.StartTick != 0 ? Num(openAge) : std::wstring(L"not_initial_media_frame");
    const std::wstring generation =
        outputStartTick != 0 && outputStartTick <= now ? Num(now - outputStartTick) : std::wstring(L"unknown");
    // The observed flags are 0 when the status is unknown as well as when the feature is off;
    // status_known tells these apart.
    Diagnostics.LogOrBuffer(
        L"RTX_FIRST_PRESENT | requested_vsr=" + Flag(Settings.VSRRequested) + L" | requested_hdr=" +
        Flag(Settings.RTXHDRRequested) + L" | status_known=" + Flag(status.Known) + L" | observed_vsr=" +
        Flag(status.Known && status.VsrActive) + L" | observed_hdr=" + Flag(status.Known && status.RtxHdrActive) +
        L" | hdr_status_source=vlc_vp_frame_not_nvidia_app | hdr_generate_option=" +
        Flag(Engine.GetLogEvidence().HdrGenerateActive) + L" | truehdr_pq10_runtime=" +
        Flag(IsTrueHdrPq10RuntimeAvailable()) + L" | legacy_fp16_reason=" + Fp16RuntimeReason() + L" | scrgb_ready=" +
        Flag(Engine.IsHdrColorSpaceActive()) + L" | display_hdr_eligible=" +
        Flag(Engine.GetOutputModeState().DisplayHdr) + L" | selected_gpu=" +
        std::to_wstring(static_cast<std::int32_t>(Engine.VideoOutput().Status().Gpu)) + L" | actual_adapter=" +
        Engine.OutputLabel() + L" | output_epoch=" + Num(epoch) + L" | player_epoch=" + Num(sessionId) +
        L" | media_open_serial=" + Num(Open.Serial) + L" | media_frame_pts=unverified_shared_callback" +
        L" | media_open_age_ms=" + Num(openAge) + L" | first_frame_elapsed_ms=" + firstFrame +
        L" | output_generation_elapsed_ms=" + generation);
}

void PlayerHostWindow::PollRtxState(std::uint64_t sessionId, std::uint64_t epoch) {
    // The caller's session and epoch may be outdated by now. A status read after a switch would
    // describe another output, so it is not used.
    if (NativeFallback.Pending || Open.PlaybackError || Engine.CustomOutputEpoch() != epoch ||
        Engine.GetPlayerStatus().SessionId != sessionId) {
        return;
    }
    const RendererProcessingStatus status = Engine.ReadHdrStateLocked();
    // An unknown status leaves the last published state in place rather than showing the features
    // as off.
    if (!status.Known) return;
    const bool vsr = Settings.VSRRequested && status.VsrActive;
    bool hdr = Settings.RTXHDRRequested && Engine.IsHostHdrActive();
    // Host HDR is taken from the engine directly. Otherwise the combined runtime evidence decides,
    // unless a failure was handled, since leftover evidence could then report HDR after the
    // fallback.
    if (Settings.RTXHDRRequested && !hdr && !Rtx.HdrFailureHandled) {
        const RendererStatsSnapshot stats = Engine.GetRendererStatsSnapshot();
        hdr = IsRuntimeRtxHdrConfirmed({true, Engine.GetLogEvidence().HdrGenerateActive, Engine.IsHdrColorSpaceActive(),
                                        IsTrueHdrPq10RuntimeAvailable(), status.Known, status.RtxHdrActive,
                                        stats.OutputTransfer, stats.FrameFormat});
    }
    RtxRequest.SetVsrState(vsr);
    RtxRequest.SetHdrActive(hdr);
    ObserveRtxFirstActive(vsr, hdr, L"ui_poll");
}
