// The main window's handling of the media engine's and the video output's messages: the
// identity checks, the player's state, error, end and media change, the output's
// renderer status, fault and display change, the engine start-up's completion and the
// timeline preview's answer. UI thread, inside the main window procedure.
#include "mainwindow/PlayerHostWindow.h"

#include "chrome/StatusText.h"
#include "common/EnvironmentSwitches.h"
#include "common/MainWindowTimerIds.h"
#include "engine/LibVlcArguments.h"
#include "engine/RuntimeFeatureProbes.h"
#include "mainwindow/RendererEvidence.h"
#include "mainwindow/UiPollRules.h"

#include <algorithm>
#include <cwchar>
#include <new>
#include <string>
#include <utility>

namespace {

constexpr int kStatePlaying = 2;
constexpr int kStatePaused = 3;
constexpr int kStateStopped = 4;
constexpr int kStateError = 6;
// Least distance between two progress captures that paused-state messages may trigger.
constexpr std::uint64_t kPausedCaptureGapMs = 500;
constexpr std::size_t kFaultLineUnits = 560;

std::wstring Bit(bool value) { return value ? L"1" : L"0"; }

std::wstring Number(std::uint64_t value) { return std::to_wstring(value); }

}  // namespace

bool PlayerHostWindow::IsCurrentPlayerMessage(LPARAM session) const {
    const std::uint64_t current = Engine.PlayerSessionId();
    // An id of 0 means there is no player, so a message carrying session 0 is not mistaken for a
    // current one.
    return current != 0 && current == static_cast<std::uint64_t>(session);
}

bool PlayerHostWindow::IsCurrentMediaMessage(WPARAM token, LPARAM session) const {
    // The session is compared before the media token: a token counts only within the player
    // session that posted it.
    return IsCurrentPlayerMessage(session) && static_cast<std::uint64_t>(token) == Engine.CurrentMediaToken();
}

bool PlayerHostWindow::IsCurrentOutputMessage(WPARAM epoch) const {
    // Epoch 0 is refused outright; otherwise it would match an engine that reports 0 as its own
    // epoch.
    return epoch != 0 && static_cast<std::uint64_t>(epoch) == Engine.CustomOutputEpoch();
}

// Shared end of the stop and error paths. The flag also changes how later messages are read: a
// stopped state is then taken at face value, and paused states no longer queue progress. An
// accepted open clears it.
void PlayerHostWindow::HaltPlayback() {
    Open.PlaybackHalted = true;
    ClearRtxActivity();
    RefreshChromeCaptions();
}

void PlayerHostWindow::ResetFirstFrameWatch() {
    FirstFrames.Shown = false;
    // The baseline pairs the current media with the number of frames presented so far. If 1200
    // frames were already out, a later comparison starts from 1200 and does not credit them to
    // this media.
    FirstFrames.Baseline =
        FirstFrameBaseline{Engine.CurrentMediaToken(), Engine.GetRendererStatsSnapshot().PresentedFrames};
}

void PlayerHostWindow::OnPlayerStateMessage(WPARAM postedState, LPARAM session) {
    const std::uint64_t token = Engine.CurrentMediaToken();
    if (!IsCurrentPlayerMessage(session) || token == 0 || !Engine.HasCurrentMedia()) return;
    // The posted state is used for the log alone. By the time the message is handled the player
    // may have moved on, so the decisions below rest on the live state.
    const int state = Engine.GetPlayerState();
    // A negative value is no usable state; nothing is logged or changed for it.
    if (state < 0) return;
    // A pending media switch is pushed on when the player reports stopped. The state is not read
    // again afterwards, so the code below still handles this message as a stop.
    if (state == kStateStopped && Engine.IsMediaSwitchPending()) Engine.PumpPendingMediaSwitch();
    Engine.LogTransportAck(state);
    LogLine(L"VLC_STATE | posted=" + Number(postedState) + L" | live=" + std::to_wstring(state));
    const bool stopRequested = Engine.GetTransportStatus().Stopped;
    if (state == kStateError) {
        // An error that follows the end of the same media is ignored, so a file that has played to
        // its end is not turned into a failed one.
        if (token == Open.EndOfStreamToken) return;
        // The token lets OnPlayerErrorMessage recognise a failure already noted for this media,
        // and keeps OnEndOfStreamMessage from recording the failed file as finished.
        Open.ErrorToken = token;
        Open.PlaybackError = true;
        // When playback is already halted, the notice explaining the earlier halt stays in place.
        if (!Open.PlaybackHalted) {
            Status.LastNotice = L"VLC_STATE_ERROR | the current media stopped after an engine error";
            LogLine(L"VLC_STATE_ERROR_FALLBACK | media_token=" + Number(token));
        }
        HaltPlayback();
        return;
    }
    if (state == kStateStopped) {
        // A stop counts only if it was asked for or playback is already halted. Any other stopped
        // state is logged as transient and leaves playback marked as running.
        if (stopRequested || Open.PlaybackHalted) {
            HaltPlayback();
            return;
        }
        LogLine(L"VLC_TRANSIENT_STOP_STATE_IGNORED | current_media_open=1");
    } else if (state == kStatePaused && !Open.PlaybackHalted && !stopRequested) {
        const std::uint64_t now = Now();
        // The first test guards the unsigned subtraction, which would wrap if the last capture lay
        // ahead of now. With a last capture at 10000, a message at 10400 is too soon and one at
        // 10501 queues progress.
        if (now < Capture.LastCaptureTick || now - Capture.LastCaptureTick > kPausedCaptureGapMs) {
            QueuePlaybackProgress(true);
        }
    }
    RefreshChromeCaptions();
}

void PlayerHostWindow::OnPlayerErrorMessage(WPARAM token, LPARAM session) {
    const std::uint64_t media = static_cast<std::uint64_t>(token);
    if (!IsCurrentMediaMessage(token, session) || media == Open.EndOfStreamToken) return;
    // The state handler may have reported this media first, with its general notice beginning
    // VLC_STATE_ERROR. That one may be replaced by the fuller text below; any other notice for the
    // same token means there is nothing to add. The search at position 0 tests the prefix alone.
    if (media == Open.ErrorToken && Status.LastNotice.rfind(L"VLC_STATE_ERROR |", 0) != 0) return;  // reported already
    const int state = Engine.GetPlayerState();
    const bool stopRequested = Engine.GetTransportStatus().Stopped;
    // An error is believed only if the live player agrees: one that is playing or paused has got
    // past it, and after a requested stop the error no longer matters.
    if (stopRequested || state == kStatePlaying || state == kStatePaused) {
        LogLine(L"VLC_ERROR_SUPPRESSED | live_state=" + std::to_wstring(state) + L" | stop_requested=" +
                Bit(stopRequested));
        return;
    }
    Open.ErrorToken = media;
    Open.PlaybackError = true;
    Status.LastNotice = L"The video engine reported a playback error; check media and VLC runtime/plugins.";
    LogLine(L"VLC_PLAYBACK_ERROR | media_token=" + Number(media));
    HaltPlayback();
}

void PlayerHostWindow::OnRtxStatusMessage(WPARAM epoch, LPARAM generation) {
    // Two identities have to fit: the epoch names the output, the generation names the renderer
    // inside it. A status from a renderer since replaced is dropped, as is everything while the
    // engine is being retired.
    if (Life.RetireState != 0 || generation == 0 || !IsCurrentOutputMessage(epoch) ||
        static_cast<std::uint64_t>(generation) != Engine.VideoOutput().Status().Renderer.Generation) {
        return;
    }
    const RendererProcessingStatus status = Engine.ReadHdrStateLocked();
    const bool native = Engine.GetPlayerStatus().NativeOutput;
    const bool hostHdr = Engine.IsHostHdrActive();
    // Kept as a lambda so that the evidence is gathered only when host HDR has not already settled
    // the question and no HDR failure has been handled.
    const auto confirmed = [&] {
        const RendererStatsSnapshot stats = Engine.GetRendererStatsSnapshot();
        return IsRuntimeRtxHdrConfirmed({Settings.RTXHDRRequested, Engine.GetLogEvidence().HdrGenerateActive,
                                         Engine.IsHdrColorSpaceActive(), IsTrueHdrPq10RuntimeAvailable(), status.Known,
                                         status.RtxHdrActive, stats.OutputTransfer, stats.FrameFormat});
    };
    // With a fallback pending, playback halted, no media or native output, both results become
    // false. They are still passed on below, so an indicator lit earlier goes out.
    const bool shown = !NativeFallback.Pending && !Open.PlaybackHalted && Engine.HasCurrentMedia() && !native;
    const bool vsr = shown && Settings.VSRRequested && status.Known && status.VsrActive;
    // Active host HDR is enough by itself, even after a handled HDR failure; the other route needs
    // the full runtime confirmation.
    const bool hdr = shown && Settings.RTXHDRRequested && (hostHdr || (!Rtx.HdrFailureHandled && confirmed()));
    LogLine(L"RTX_PROCESSING | vsr=" + Bit(vsr) + L" hdr=" + Bit(hdr) + L" | source=presented_frame | hdr_evidence=" +
            (hostHdr ? L"host_vp_blt_present" : L"vlc_vp_frame_only") + L" | nvidia_app=unchecked | output=" +
            (native ? L"native" : L"custom"));
    RtxRequest.SetVsrState(vsr);
    RtxRequest.SetHdrActive(hdr);
    ObserveRtxFirstActive(vsr, hdr, L"wm_app");
    // VSR seen at work overrides an earlier finding that the chroma format was unsupported.
    if (vsr) Engine.ClearVsrUnsupportedChroma();
    RefreshChromeCaptions();
}

void PlayerHostWindow::OnVideoOutputFault(WPARAM epoch) {
    const std::uint64_t active = Engine.CustomOutputEpoch();
    // One fallback is allowed for each fresh open; ResetForFreshOpen gives the budget back. Faults
    // from an old output, or without media, must not spend it.
    if (!IsCurrentOutputMessage(epoch) || !Engine.HasCurrentMedia() || NativeFallback.BudgetUsed) {
        if (Diagnostics.IsEnabled()) {
            const bool native = Engine.GetPlayerStatus().NativeOutput;
            // Tells the two reasons for ignoring a fault apart in the log: the same live output
            // with its budget spent, or a message from an output that is no longer active.
            const bool same = IsSameActiveHandle(epoch, active, native, Engine.HasCurrentMedia());
            Diagnostics.Log(std::wstring(same ? L"D3D11_OUTPUT_FAILURE_IGNORED | reason=fallback_budget"
                                              : L"D3D11_OUTPUT_FAILURE_STALE") +
                            L" | posted_epoch=" + Number(epoch) + L" | active_epoch=" + Number(active) + L" | native=" +
                            Bit(native) + L" | fallback_available=" + Bit(!NativeFallback.BudgetUsed));
        }
        return;
    }
    // Spent before the request is made, so further faults of the same output cannot ask for a
    // second fallback, whether or not this one could be scheduled.
    NativeFallback.BudgetUsed = true;
    if (Diagnostics.IsEnabled()) {
        const RendererStatsSnapshot stats = Engine.GetRendererStatsSnapshot();
        wchar_t line[kFaultLineUnits];
        const int written = std::swprintf(
            line, kFaultLineUnits,
            L"D3D11_OUTPUT_FAILURE | present=0x%08X | removed=0x%08X | stage=%d | texture_hr=0x%08X | gpu=%d | "
            L"texture=%ux%u | swap=%ux%u | desktop_hdr=%d | VSR=%d | RTX_HDR=%d",
            stats.LastPresentResult, stats.DeviceRemovedReason, stats.FaultStage, stats.SharedTextureError,
            static_cast<int>(Engine.VideoOutput().Status().Gpu), stats.SharedTextureWidth, stats.SharedTextureHeight,
            stats.SwapChainWidth, stats.SwapChainHeight, Engine.GetOutputModeState().DisplayHdr ? 1 : 0,
            Settings.VSRRequested ? 1 : 0, Settings.RTXHDRRequested ? 1 : 0);
        // swprintf returns a negative value when the text does not fit the buffer; the line is
        // then left out rather than logged from an incomplete buffer.
        if (written > 0) Diagnostics.Log(line);
    }
    std::wstring error;
    const bool scheduled = RequestNativeFallback(NativeFallbackRequest::kDefaultReason, error);
    Status.LastNotice = scheduled ? L"D3D11 device lost; preparing native VLC output in background."
                                  : L"D3D11 device lost; native preflight queued for retry: " + error;
    LogLine(L"VIDEO_OUTPUT_URGENT_PREFLIGHT | scheduled=" + Bit(scheduled) +
            L" | ui_thread_libvlc_new=0 | output_epoch=" + Number(active));
    RefreshChromeCaptions();
}

void PlayerHostWindow::OnDisplayReconfigureMessage(WPARAM epoch) {
    if (!IsCurrentOutputMessage(epoch) || !Engine.HasCurrentMedia()) {
        LogLine(L"DISPLAY_RECONFIGURE_STALE | posted_epoch=" + Number(epoch) + L" | active_epoch=" +
                Number(Engine.CustomOutputEpoch()));
        return;
    }
    // Setting a timer again under the same id restarts it. A burst of display messages therefore
    // ends in one reconfiguration after the last of them, with the epoch stored last.
    Rtx.PendingDisplayReconfigureEpoch = epoch;
    SetTimer(MainWindow, TIMER_DISPLAY_RECONFIGURE, kDisplayReconfigureMs, nullptr);
}

void PlayerHostWindow::OnEngineStartupDone(WPARAM taskId) {
    // Only a start the window is still waiting for is completed. While the retire state is 1 the
    // message is passed over and the state left alone.
    if (Lifetime.Closing || !Life.Starting || Life.RetireState == 1) return;
    std::wstring error;
    if (!Engine.AttachPreparedInstance(taskId, error)) {
        // A failed attach may simply belong to an outdated task. If the engine still names a
        // running start, Life.Starting has to stay set so that the newer completion is accepted.
        if (Engine.GetPlayerStatus().StartupTaskId != 0) return;  // a newer start is still under way
        Life.Starting = false;
        // A failed restart after a retirement also drops the file that was waiting for it, lets
        // the gallery work again and forgets the deferred open record, since no open will follow.
        if (Life.RetireState != 0) {
            Life.PendingOpenPath.clear();
            SuspendGallery(false);
            Capture.OpenRecordDeferred = false;
        }
        Life.RetireState = 0;
        Life.RetireRequest.Reset();
        Life.PendingOpenIsFresh = false;
        Status.LastNotice = L"VLC_INIT_FAILED | " + error;
        Diagnostics.LogOrBuffer(Status.LastNotice);
        RefreshChromeCaptions();
        return;
    }
    // Both flags must be settled before the open below: EnsureVlcInitialized would otherwise
    // report the engine as still starting and OpenMediaRequest would queue the file once more.
    Life.Ready = true;
    Life.Starting = false;
    // An engine counts as prewarmed when no file is waiting and no open has been begun since the
    // window was created.
    const bool prewarmed = Life.PendingOpenPath.empty() && Open.Serial == 0;
    Diagnostics.LogOrBuffer(L"VLC_INIT_READY | elapsed_from_request_ms=" +
                            Number(Life.StartTick == 0 ? 0 : Now() - Life.StartTick) + L" | prewarmed=" +
                            Bit(prewarmed));
    ApplyStartupDeferrals();
    const PlayerStatus player = Engine.GetPlayerStatus();
    const OutputModeState mode = Engine.GetOutputModeState();
    Diagnostics.LogOrBuffer(
        L"RTX_STARTUP_RENDERER | requested_vsr=" + Bit(Settings.VSRRequested) + L" | requested_hdr=" +
        Bit(Settings.RTXHDRRequested) + L" | effective_vsr=" + Bit(player.VsrRequested) +
        L" | backend_hdr_preference=" + Bit(player.HdrRequested) + L" | effective_hdr=" +
        Bit(Engine.GetLogEvidence().HdrGenerateActive) + L" | selected_gpu=" +
        std::to_wstring(static_cast<int>(Settings.GPUChoice)) + L" | active_gpu=" +
        std::to_wstring(static_cast<int>(Engine.VideoOutput().Status().Gpu)) + L" | adapter=" + Engine.OutputLabel() +
        L" | native=" + Bit(player.NativeOutput) + L" | truehdr_pq10_runtime=" + Bit(IsTrueHdrPq10RuntimeAvailable()) +
        L" | legacy_fp16_reason=" + Fp16RuntimeReason() + L" | scrgb_ready=" + Bit(Engine.IsHdrColorSpaceActive()) +
        L" | probe_fresh=" + Bit(mode.ProbeValid) + L" | display_hdr_eligible=" + Bit(mode.DisplayHdr) +
        L" | pending_media=" + Bit(!Life.PendingOpenPath.empty()) + L" | output_epoch=" +
        Number(Engine.CustomOutputEpoch()) + L" | player_epoch=" + Number(player.SessionId));
    // The volume and rate kept by the window are applied to the new player before any file is
    // opened on it, so changes made earlier carry over.
    Engine.SetVolume(Transport.Volume);
    Engine.SetRate(Transport.Rate);
    // The media controls are initialised inside the argument, so this happens whether or not the
    // line gets written anywhere.
    Diagnostics.LogOrBuffer(MediaControls.Initialize(MainWindow) ? L"SMTC | active"
                                                                 : L"SMTC | unavailable; window fallback active");
    // The pending open is taken out of the shared state first. With the retire state still set,
    // OpenMediaRequest would take its queueing branch again instead of opening.
    const std::wstring path = std::exchange(Life.PendingOpenPath, std::wstring());
    const int retireState = std::exchange(Life.RetireState, 0);
    const bool fresh = std::exchange(Life.PendingOpenIsFresh, false);
    if (retireState == 2 && Life.RetireRequest.Request) {
        // Moved out before the reset, which discards the stored request.
        QueuedOpenRequest request = std::move(*Life.RetireRequest.Request);
        Life.RetireRequest.Reset();
        // This route bypasses OpenMediaRequest, so the resets a running file needs are repeated
        // here. The open serial and the watch session are not advanced: the same viewing continues
        // on the new engine.
        if (Engine.OpenQueuedMedia(std::move(request))) {
            ResetFirstFrameWatch();
            Poll.StallClassifier = PlaybackStallState{};
            Poll.LastHealthSampleTick = 0;
            FirstFrames.MediaSwitchWaitingReported = false;
            Open.PlaybackHalted = false;
            Open.PlaybackError = false;
            RtxRequest.Reset();
            Status.LastNotice.clear();
            Diagnostics.LogOrBuffer(L"VLC_RETIRE_REOPEN_ACCEPTED | same_session=1 | old_release_returned=1");
        } else {
            SuspendGallery(false);
            Capture.OpenRecordDeferred = false;
            Status.LastNotice = L"Media engine restarted but could not reopen the queued file.";
        }
    } else if (!path.empty()) {
        // A path queued by OpenMediaRequest while the engine was starting has been through
        // ResetForFreshOpen already and must not go through it twice. One queued during a
        // retirement has not, so it is marked fresh and gets the full reset now.
        if (!OpenMediaRequest(path, !fresh, false)) {
            Status.LastNotice = L"MEDIA_OPEN_FAILED | background engine startup complete";
        }
    } else if (retireState == 2) {
        SuspendGallery(false);
        Status.LastNotice.clear();
    }
    RefreshChromeCaptions();
}

void PlayerHostWindow::OnTimelinePreviewReady(LPARAM id) {
    TimelinePreviewResult result;
    // The result is claimed before it is judged, so an outdated preview is taken from the engine
    // as well and merely not shown.
    if (!Engine.ClaimTimelinePreviewResult(static_cast<std::uint64_t>(id), result)) return;
    const std::wstring current = Engine.CurrentMediaPath();
    if (Lifetime.Closing || Life.RetireState != 0 || !result.Pixels || result.Pixels->Bytes.empty() || !Preview.Armed ||
        result.Generation != Preview.Serial || Preview.Path != current) {
        return;
    }
    if (!Chrome) return;
    const std::int64_t length = Engine.GetLength();
    // The division runs in double and the result is held between 0 and 1: a request at 30 s in a
    // file of 120 s gives 0.25. An unknown length gives 0.
    const float fraction =
        length > 0 ? std::clamp(static_cast<float>(static_cast<double>(result.RequestTimeUs) / length), 0.0f, 1.0f)
                   : 0.0f;
    // The label prefers the time of the decoded picture, which can differ from the requested one.
    // The position on the bar keeps following the request.
    const std::int64_t pictureTime = result.Pixels->TimeUs;
    Chrome->ShowTimelinePreview(result.Pixels, fraction,
                                FormatMediaTime(pictureTime >= 0 ? pictureTime : result.RequestTimeUs));
}

void PlayerHostWindow::OnEndOfStreamMessage(WPARAM token, LPARAM session) {
    const std::uint64_t media = static_cast<std::uint64_t>(token);
    // A media ends once: a repeated message, or one for a media that has already failed, is
    // ignored.
    if (!IsCurrentMediaMessage(token, session) || media == Open.EndOfStreamToken || media == Open.ErrorToken) return;
    const int state = Engine.GetPlayerState();
    const bool stopRequested = Engine.GetTransportStatus().Stopped;
    if (stopRequested || state == kStatePlaying || state == kStatePaused || state == kStateError) {
        LogLine(L"VLC_EOS_SUPPRESSED | live_state=" + std::to_wstring(state) + L" | stop_requested=" +
                Bit(stopRequested));
        return;
    }
    // Noted before the history checks, so that a late error for this media is ignored even when no
    // record is written.
    Open.EndOfStreamToken = media;
    Open.PlaybackHalted = true;
    ClearRtxActivity();
    const std::int64_t length = Engine.GetLength();
    // After the end the engine may no longer report a length; the last known duration is then
    // kept.
    if (length > 0) Open.LastKnownDurationUs = length;
    // No finished record is written while a resume comparison mode is on, while history writes are
    // suspended, or without a valid identity and duration. Playback has been halted above in any
    // case.
    if (GetResumeAbMode() != 0 || HistoryWritesSuspended() || !Open.IdentityValid || Open.LastKnownDurationUs <= 0) {
        LogLine(L"PLAYBACK_EOS_WITHOUT_VALID_DURATION");
        RefreshChromeCaptions();
        return;
    }
    try {
        // The duration is passed as the position too, so the record stands at the very end of the
        // file.
        ProgressRecord record = CurrentProgressRecord(Open.LastKnownDurationUs, Open.LastKnownDurationUs);
        record.IsTerminal = true;
        if (!ProgressWriter.Enqueue(record)) {
            // The draft has room for one record. A record the writer refuses waits there until the
            // next accepted open tries it again; if an older one is still waiting, that one is
            // kept and the new one is dropped.
            if (!Capture.TerminalDraft.Record) {
                Capture.TerminalDraft.Record = std::move(record);
                LogLine(L"PLAYBACK_TERMINAL_QUEUE_RETRY_ARMED | reason=enqueue_failed | ui_registry_write=0");
            } else {
                LogLine(L"PLAYBACK_TERMINAL_QUEUE_RETRY_OVERFLOW | previous_terminal_still_pending=1");
            }
        }
    } catch (const std::bad_alloc&) {
        // Out of memory the end goes unrecorded; playback is halted all the same.
    }
    Capture.LastCaptureTick = Now();
    LogLine(L"PLAYBACK_COMPLETED | reason=eos | duration_ms=" + std::to_wstring(Open.LastKnownDurationUs / 1000));
    RefreshChromeCaptions();
}

void PlayerHostWindow::OnMediaChangedMessage(WPARAM token, LPARAM session) {
    if (!IsCurrentMediaMessage(token, session)) return;
    const std::uint64_t media = static_cast<std::uint64_t>(token);
    // Both answers are read before the confirmation below, which may change them; they describe
    // the switch as it stood when the message arrived.
    const bool waiting = Engine.IsPreviousMediaStopping();
    const bool wasPending = Engine.IsMediaSwitchPending();
    if (Engine.OnMediaChangedConfirmed(media)) {
        FirstFrames.MediaSwitchWaitingReported = false;
        if (waiting) Status.LastNotice.clear();
        // Every confirmed media gets its baseline, not only a recovery's: the open cleared
        // the token, and without it the player's own output never reports a first frame.
        FirstFrames.Baseline = FirstFrameBaseline{media, Engine.GetRendererStatsSnapshot().PresentedFrames};
        // A confirmation that belongs to a recovery also clears the progress and stall samples
        // gathered before it, which would otherwise be held against the reopened media.
        if (Engine.ConsumeMediaConfirmation()) {
            ResetFirstFrameWatch();
            Poll.ProgressSampler = ProgressObservationState{};
            Poll.StallClassifier = PlaybackStallState{};
            Watch.FailureFirstSeenTick = 0;
            Status.LastNotice.clear();
            Diagnostics.LogOrBuffer(L"PLAYBACK_RECOVERY_MEDIA_CONFIRMED | media_identity=" + Number(media) +
                                    L" | resume_position_queued=1 | same_logical_watch_session=1");
        } else {
            LogLine(L"MEDIA_SWITCH_CONFIRMED | media_identity=" + Number(media));
        }
        RefreshChromeCaptions();
        return;
    }
    // Without a pending switch beforehand there is nothing to report, and one still pending may
    // yet succeed. What is left is a switch that ended without playback starting.
    if (!wasPending || Engine.IsMediaSwitchPending()) return;
    Status.LastNotice = L"libVLC confirmed the media change but rejected playback start. Press Play to retry.";
    Diagnostics.LogOrBuffer(L"MEDIA_CHANGED_PLAY_REJECTED | media_identity=" + Number(media));
    RefreshChromeCaptions();
}
