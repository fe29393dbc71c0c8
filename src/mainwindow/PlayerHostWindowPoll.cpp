// The 300 ms UI poll of the main window: one pass per tick that the timer gate lets
// through, in its fixed order of steps. It never waits on a worker: the engine's
// preparation, release and start-up, the progress writer and the history services are
// only looked at. UI thread only.
#include "common/AppMessageIds.h"
#include "mainwindow/PlayerHostWindow.h"

#include "common/EnvironmentSwitches.h"
#include "diagnostics/DiagnosticNames.h"
#include "mainwindow/CommandIds.h"
#include "chrome/StatusText.h"
#include "mainwindow/UiPollRules.h"
#include "mainwindow/VideoSurfaceWindow.h"
#include "mainwindow/WindowProperties.h"

#include <commctrl.h>

#include <algorithm>
#include <string>
#include <utility>

namespace {

// Shortest gap between two forced resizes while the output reports a deferred resize. With passes
// exactly 300 ms apart the limit is first met on the third pass, so the real gap is about 900 ms.
constexpr std::uint64_t kProbeRetryMs = 750;
constexpr std::uint64_t kUrgentRetryMs = 750;
// Playback health is sampled at most once in this interval. With 300 ms passes that is every
// fourth pass, about 1200 ms apart.
constexpr std::uint64_t kHealthSampleMs = 1000;
constexpr std::uint64_t kSeekTransitionMs = 2500;
constexpr std::uint64_t kEventTransitionMs = 10000;
constexpr std::uint64_t kPersistRetryBackMs = 10000;
// A no-frame stall needs both limits exceeded: five seconds without a new present and more than
// two seconds of media time gone by meanwhile. Wall time alone would also catch a player whose
// clock is standing still.
constexpr std::uint64_t kNoFrameStallMs = 5000;
constexpr std::int64_t kNoFrameStallMediaUs = 2'000'000;
// Extra time after a failure's own grace period, granted only while a native preparation is still
// running.
constexpr std::uint64_t kPreflightExtraMs = 3000;
constexpr std::uint64_t kStallThresholdMs = 12000;
constexpr std::uint64_t kSourceStallThresholdMs = 45000;
// Opening gets longer limits than steady playback: 18 s instead of 12 s, and 60 s instead of 45 s
// for the source threshold.
constexpr std::uint64_t kOpeningStallThresholdMs = 18000;
constexpr std::uint64_t kOpeningSourceStallThresholdMs = 60000;
constexpr int kStateOpening = 1;
constexpr int kStatePlaying = 2;
constexpr int kStatePaused = 3;
// Presents or displayed pictures needed before the first frame counts as shown. A paused player is
// let through with fewer, since it may not produce more.
constexpr std::uint64_t kFirstFramePresents = 3;
// Used both for the status notice and for the message box, so the two texts stay the same.
constexpr wchar_t kClearFailedNotice[] = L"Playback history could not be completely cleared.";

std::wstring Flag(bool value) { return value ? L"1" : L"0"; }
std::wstring Num(std::uint64_t value) { return std::to_wstring(value); }

// A counter that went backwards counts as its raw value.
std::uint64_t Since(std::uint64_t value, std::uint64_t baseline) {
    // With a baseline of 100, a value of 120 gives 20. After a counter restart a value of 5 gives
    // 5, where plain unsigned subtraction would wrap to a huge number.
    return value >= baseline ? value - baseline : value;
}

// A tick later than now gives 0 instead of wrapping. A tick of 0 gives the whole of now, so
// callers for whom 0 means "not yet" must test for it before asking for an age.
std::uint64_t AgeMs(std::uint64_t now, std::uint64_t tick) { return now >= tick ? now - tick : 0; }

}  // namespace

// The steps share Poll, Watch, FirstFrames and NativeFallback, and later steps rely on what
// earlier ones wrote in the same pass. PollGenerationChange renews the baselines before presents
// and failures are judged, and PollCustomPresents stamps new frames before PollOutputFailure
// measures how old the last one is. Moving a step can make a healthy output look stalled.
void PlayerHostWindow::RunUiPoll() {
    // A step that dispatches messages could bring a second call in here; it returns at once. The
    // flag is cleared by hand at each exit, so a new early return has to clear it too, or no later
    // pass would run.
    if (Poll.PassRunning) return;
    Poll.PassRunning = true;
    const bool minimized = MainWindow && IsIconic(MainWindow) != FALSE;
    std::uint64_t now = Now();
    // Resize upkeep waits while the user is dragging the frame, while a resize commit is
    // outstanding and while the window is minimized.
    if (!Frame.InSizeMoveLoop && !Frame.ResizeCommitPending && !minimized && Life.Ready && Engine.MediaPlayer()) {
        PollOutputResizeUpkeep(now);
    }
    PollBackgroundResults();
    // A fallback begun by the HDR or output-failure steps further down is first looked at here on
    // the next pass.
    if (NativeFallback.Pending) PollUrgentFallback();
    PollRtxFailureRelay();
    PollSw420VsrOffRepair();
    PollHostHdrFallback();
    ApplyDeferredResume();
    Engine.PumpPendingMediaSwitch();
    // False means that the engine's retirement has begun, so the remaining steps, which keep
    // asking the engine, are skipped for this pass.
    if (!PollMediaSwitchWaiting()) {
        Poll.PassRunning = false;
        return;
    }
    PollGallerySuspension();
    Engine.RestoreTracks();
    Engine.RestorePosition();
    Engine.RecoverWasapiEndpoint();
    PollHealthSample();
    PollProgress();
    PollPersistFailures();
    PollCompositorAfterFirstFrame();
    // Read again because the steps above have taken time since the first reading.
    now = Now();
    const bool native = Engine.GetPlayerStatus().NativeOutput;
    // PollOutputResizeUpkeep stamps the same tick, so a forced resize made here also pushes back
    // its next retry, and this check is given the tick of the latest forced resize from either
    // place.
    if (IsPeriodicCheckDue(now, Poll.LastOutputResizeTick, Life.Ready, native, Engine.MediaPlayer() != nullptr,
                           minimized)) {
        Poll.LastOutputResizeTick = now;
        Engine.ResizeVideoOutput(true);
    }
    PollGenerationChange();
    PollChromeRepaint();
    PollSettingsCanvas();
    if (!PollLuminanceGuard(Watch.MediaPresented)) {
        Poll.PassRunning = false;
        return;
    }
    if (Gallery) Gallery->OnThemeChanged();
    // Read once and handed to both the present and the failure step, so the media time stored with
    // a new frame and the time compared against it come from the same reading.
    const std::int64_t timeUs = Engine.GetTime();
    const std::int64_t lengthUs = Engine.GetLength();
    PollNativeFirstFrame();
    // The order matters: a new frame first clears the failure timer, and an HDR fallback marks the
    // budget as used before PollOutputFailure looks, which then neither starts a second fallback
    // nor cancels the preparation just scheduled.
    if (!Engine.GetPlayerStatus().NativeOutput && Engine.MediaPlayer()) {
        PollCustomPresents(timeUs);
        PollHdrIntegrity();
        PollOutputFailure(timeUs, lengthUs);
    } else {
        // With native output or without a player nothing is presented through the custom path.
        // Keeping the present clock current stops that time from being counted as a no-frame stall
        // later.
        Watch.FailureFirstSeenTick = 0;
        Watch.LastNewPresentTick = Now();
        Watch.MediaTimeAtLastPresent = timeUs;
    }
    PollTransportMirror();
    PollGpuGlassReport();
    PollCompositorTransition();
    PollFiveSecondDiagnostics();
    PollPlaybackSample();
    Poll.PassRunning = false;
}

// Moves the controls to composition only once the video surface carries the first-frame property.
// Until then, and during a size or move loop, the request stays set and is looked at again on the
// next pass.
void PlayerHostWindow::PollCompositorAfterFirstFrame() {
    if (!View.CompositorSwitchAfterFirstFrame || Frame.InSizeMoveLoop || !Engine.MediaPlayer() ||
        !GetPropW(VideoSurface, kPropFirstFramePresented)) {
        return;
    }
    // Cleared before the setting is tested and before the switch is tried, so one request leads to
    // at most one attempt, whatever its result.
    View.CompositorSwitchAfterFirstFrame = false;
    if (!Settings.SmoothFullscreenTransitions) return;
    // Both answers are needed: the mode may be accepted without composition being active
    // afterwards, and that counts as a fallback to layered controls.
    const bool composed = Chrome && Chrome->SetCompositionMode(true) && Chrome->IsCompositionActive();
    // Recording the new state here keeps PollCompositorTransition, later in the same pass, from
    // reporting this change a second time.
    Poll.KnownCompositorComposited = ChromeComposited();
    const std::wstring failure = Chrome ? Chrome->LastCompositionFailure() : std::wstring();
    Diagnostics.LogOrBuffer(std::wstring(L"UI_COMPOSITOR_POST_FRAME | requested=dcomp | result=") +
                            (composed ? L"active" : L"layered_fallback") + L" | failure=" + failure);
    if (!composed) Status.LastNotice = L"Smooth compositor unavailable; layered controls remain active: " + failure;
    if (Titlebar) Titlebar->BringToTop();
}

// Within this method the panel and the gallery are refreshed only when the player session changes,
// while the chrome is invalidated on each pass.
void PlayerHostWindow::PollChromeRepaint() {
    // A new player repaints the theme first.
    const std::uint64_t session = Engine.GetPlayerStatus().SessionId;
    if (session != Poll.LastThemeSessionId) {
        Poll.LastThemeSessionId = session;
        if (Chrome) Chrome->InvalidateAndRepaint();
        if (Panel) Panel->InvalidateScene();
        if (Gallery) Gallery->OnThemeChanged();
    }
    if (Chrome) Chrome->InvalidateAndRepaint();
}

// Does two jobs while the settings panel is open. It first takes away a gallery that is showing
// over the panel and takes a snapshot of the output; then it tries to redraw the last video frame,
// so that the panel has a picture behind it even if no new frame arrives. The retry state lives in
// Canvas and carries over from pass to pass.
void PlayerHostWindow::PollSettingsCanvas() {
    if (!SettingsPanelVisible()) return;
    const HWND galleryWindow = Gallery ? Gallery->GalleryWindow() : nullptr;
    const bool native = Engine.GetPlayerStatus().NativeOutput;
    // The saved setting, the gallery's own state and the real window can disagree, so any one of
    // them is enough to start the recovery.
    if (Settings.Explorer || (Gallery && Gallery->IsVisible()) ||
        (galleryWindow && IsWindow(galleryWindow) && IsWindowVisible(galleryWindow))) {
        // The gallery came back over an open panel: it goes, and the video shows again.
        const bool explorer = Settings.Explorer;
        Settings.Explorer = false;
        if (Gallery) {
            Gallery->Show(false);
            Gallery->OnThemeChanged();
        }
        Canvas.CanvasHandoff = true;
        // Epoch, present count and media token together describe the picture to be redrawn. The
        // tests below compare them with current values to see whether the redraw still makes
        // sense.
        Canvas.RetainedPresentEpoch = Engine.CustomOutputEpoch();
        Canvas.PresentCount = Engine.VideoOutput().Status().PresentedFrames;
        Canvas.MediaToken = Engine.CurrentMediaToken();
        Canvas.Tries = 0;
        // A redraw is wanted only if custom output exists (epoch not 0), has presented a frame of
        // this media and is still the one in use.
        Canvas.RetainedPresentPending =
            Canvas.RetainedPresentEpoch != 0 && Watch.MediaPresented && Engine.MediaPlayer() && !native;
        if (Panel) Panel->InvalidateScene();
        // Written to storage only if the setting really was on; a gallery that was merely visible
        // changes nothing worth saving.
        if (explorer) Settings.Save();
        LogLine(L"CANVAS_HANDOFF_RECOVERED | settings=1 | gallery_hwnd_hidden=1");
    }
    // While a static backdrop is in place the request is kept, but no try is used up.
    if (!Canvas.RetainedPresentPending || HasStaticSettingsBackdrop()) return;
    const std::uint64_t epoch = Engine.CustomOutputEpoch();
    // The request lapses once the output, the media or the output kind has changed, or once the
    // present count has passed the snapshot. With a snapshot of 500, a count of 501 means that a
    // newer frame has already gone out and the old one need not be redrawn.
    if (epoch == 0 || epoch != Canvas.RetainedPresentEpoch || !Watch.MediaPresented ||
        Engine.CurrentMediaToken() != Canvas.MediaToken || native ||
        Engine.VideoOutput().Status().PresentedFrames > Canvas.PresentCount) {
        Canvas.RetainedPresentPending = false;
        Canvas.CanvasHandoff = false;
        return;
    }
    // Six redraws are tried, the first possibly in the same pass as the recovery. If the sixth
    // also fails, the next pass ends up here and gives up.
    if (Canvas.Tries >= 6) {
        Canvas.RetainedPresentPending = false;
        Canvas.CanvasHandoff = false;
        LogLine(L"SETTINGS_RETAINED_VIDEO_PRESENT | exhausted=1 | fallback=matte");
        return;
    }
    ++Canvas.Tries;
    if (!Engine.RedrawLastFrame()) return;  // tried again on the next pass
    Canvas.RetainedPresentPending = false;
    Canvas.CanvasHandoff = false;
    LogLine(L"SETTINGS_RETAINED_VIDEO_PRESENT | source=last_media_texture | success=1");
}

// Reports changes only, by comparing the current state with the last one recorded. A switch made
// by PollCompositorAfterFirstFrame is already recorded and does not show up here.
void PlayerHostWindow::PollCompositorTransition() {
    const bool composited = ChromeComposited();
    if (composited == Poll.KnownCompositorComposited) return;
    const std::wstring failure = Chrome ? Chrome->LastCompositionFailure() : std::wstring();
    const auto name = [](bool dcomp) { return dcomp ? L"dcomp" : L"layered_hwnd"; };
    Diagnostics.LogOrBuffer(std::wstring(L"UI_COMPOSITOR_TRANSITION | from=") + name(Poll.KnownCompositorComposited) +
                            L" | to=" + name(composited) + L" | failure=" + failure);
    Poll.KnownCompositorComposited = composited;
    // The user is told only about a drop to layered windows, and only if smooth transitions are on
    // and composition is still allowed. Otherwise layered controls are the expected state.
    if (!composited && Settings.SmoothFullscreenTransitions && Chrome && Chrome->IsCompositionAllowed()) {
        Status.LastNotice = L"UI composition recovered with layered HWND: " + failure;
    }
}

// A pending resize is pushed on in each call without force, while a deferred one is forced, at
// most once per retry interval. With the last try at tick 10000, tick 10600 is too early and 10750
// is due. A clock behind the stamp counts as due.
void PlayerHostWindow::PollOutputResizeUpkeep(std::uint64_t now) {
    if (Engine.IsOutputResizePending()) Engine.ResizeVideoOutput(false);
    if (Engine.IsOutputResizeDeferred() &&
        (now < Poll.LastOutputResizeTick || now - Poll.LastOutputResizeTick >= kProbeRetryMs)) {
        Poll.LastOutputResizeTick = now;
        Engine.ResizeVideoOutput(true);
    }
}

// Collects what the workers have finished, without waiting for them. The start-up replay is
// reported once, guarded by its own flag; the other two results are taken from their services when
// TakeResult says there is one.
void PlayerHostWindow::PollBackgroundResults() {
    if (!Poll.JournalReplayReported) {
        const IntentReplayResult replay = ProgressWriter.GetReplayResult();
        if (replay.Finished) {
            Poll.JournalReplayReported = true;
            Diagnostics.LogOrBuffer(L"TERMINAL_STARTUP_RECOVERY_DONE | inspected=" + Num(replay.Inspected) +
                                    L" | repaired=" + Num(replay.Repaired) + L" | already_applied=" +
                                    Num(replay.AlreadyApplied) + L" | rejected=" + Num(replay.Rejected) +
                                    L" | deferred=" + Num(replay.Deferred) + L" | read_failed=" +
                                    Flag(replay.ReadFailed));
        }
    }
    HistoryMutationRequest mutation;
    bool mutated = false;
    if (HistoryMutation.TakeResult(mutation, mutated)) {
        Diagnostics.LogOrBuffer(L"PLAYBACK_HISTORY_MUTATION_DONE | kind=" +
                                std::to_wstring(static_cast<std::int32_t>(mutation.Kind)) + L" | success=" +
                                Flag(mutated));
        // Called for a failed change as well, so whatever depends on the history is brought up to
        // date in both cases.
        OnPlaybackHistoryChanged();
        if (!mutated) Status.LastNotice = L"Could not change playback history. Retry the operation.";
    }
    bool resumeCleared = false;
    bool historyCleared = false;
    if (HistoryClear.TakeResult(resumeCleared, historyCleared)) {
        Diagnostics.LogOrBuffer(L"PLAYBACK_HISTORY_CLEAR_COMPLETED | resume=" + Flag(resumeCleared) + L" | history=" +
                                Flag(historyCleared));
        OnPlaybackHistoryChanged();
        // The two parts succeed or fail separately, so clearing only one of them still counts as
        // incomplete.
        if (!resumeCleared || !historyCleared) {
            Status.LastNotice = kClearFailedNotice;
            // The box runs its own message loop: shown from the queue, never inside a pass.
            PostMessageW(MainWindow, WM_APP_HISTORY_CLEAR_FAILED, 0, 0);
        }
    }
}

// Reached through the message queue, so closing may have begun since the message was posted; then
// no box is opened. The scope object lives until the prompt returns and so covers the whole time
// the box is open.
void PlayerHostWindow::ShowHistoryClearFailure() {
    if (Lifetime.Closing) return;
    const ModalScope modal(*this);
    Environment.Prompt(MainWindow, kClearFailedNotice, L"Z9 Izeva Vuvida", MB_ICONWARNING | MB_OK);
}

// Follows a fallback begun by BeginUrgentFallback until it is committed, becomes stale or times
// out. The stored session, output epoch and media token are compared with the current ones, so
// that a native output prepared for one player or file is not put under another.
void PlayerHostWindow::PollUrgentFallback() {
    const std::uint64_t now = Now();
    const OutputSnapshot stored{NativeFallback.PlayerSessionId, NativeFallback.OutputEpoch, NativeFallback.MediaToken};
    const OutputSnapshot current{Engine.GetPlayerStatus().SessionId, Engine.CustomOutputEpoch(),
                                 Engine.GetSwitchStatus().CurrentMediaToken};
    // Ready and failed count only for a preparation that is still current. One that is not current
    // is treated as neither ready nor free of failure.
    const bool currentTask = Engine.IsNativePreflightCurrent();
    const bool ready = currentTask && Engine.IsNativePreflightReady();
    const bool notFailed = currentTask && !Engine.HasNativePreflightFailed();
    const std::wstring& prefix = NativeFallback.Reason;
    std::wstring error;
    switch (
        ClassifyOutputSnapshotChange(true, stored, current, notFailed, ready, AgeMs(now, NativeFallback.RequestTick))) {
        // The player, output or media that needed help has been replaced, so the request is
        // dropped without a notice to the user.
        case UrgentOutcome::Stale:
            NativeFallback.Pending = false;
            Engine.CancelNativePreflight();
            LogLine(L"VIDEO_OUTPUT_URGENT_ABORT | stale_player_output_or_media=1");
            RefreshChromeCaptions();
            break;
        // Pending stays set, so the next pass comes back. Retries move only their own tick and
        // leave the request tick alone, so repeated failures do not extend the overall time
        // allowed.
        case UrgentOutcome::Failed:
            if (AgeMs(now, NativeFallback.LastRetryTick) >= kUrgentRetryMs) {
                NativeFallback.LastRetryTick = now;
                if (!Engine.ScheduleNativePreflight(error)) LogLine(L"VIDEO_OUTPUT_URGENT_RETRY | " + error);
            }
            break;
        case UrgentOutcome::Ready:
            // Cleared before the commit, so a commit that fails is reported and not tried again on
            // the next pass.
            NativeFallback.Pending = false;
            if (Engine.CommitPreparedNativeOutput(error)) {
                // The frame bookkeeping belonged to the custom output. A present tick of 0 and
                // MediaPresented set to false keep the late-stall test in PollOutputFailure from
                // firing on its old frames.
                Watch.FailureFirstSeenTick = 0;
                Watch.LastNewPresentTick = 0;
                FirstFrames.LastMediaPresentCount = 0;
                Watch.MediaPresented = false;
                Status.LastNotice = prefix + L"; native VLC output selected. Use GPU selector to retry custom output.";
                LogLine(L"VIDEO_OUTPUT_URGENT_COMMIT | result=ok | background_preflight=1");
            } else {
                Status.LastNotice = prefix + L"; native recovery failed: " + error;
                LogLine(L"VIDEO_OUTPUT_URGENT_COMMIT | result=failed | " + error);
            }
            RefreshChromeCaptions();
            break;
        case UrgentOutcome::TimedOut:
            NativeFallback.Pending = false;
            Engine.CancelNativePreflight();
            Status.LastNotice = prefix + L"; native VLC preparation timed out. Use GPU selector to retry.";
            LogLine(L"VIDEO_OUTPUT_URGENT_TIMEOUT | ui_thread_libvlc_new=0");
            RefreshChromeCaptions();
            break;
        default:
            break;
    }
}

// Returns true if the pass may go on. The wait is reported once, until the flag is reset
// elsewhere, so the retirement below is also tried only once per report.
bool PlayerHostWindow::PollMediaSwitchWaiting() {
    if (!Engine.GetSwitchStatus().SwitchStopTimedOut || FirstFrames.MediaSwitchWaitingReported) return true;
    FirstFrames.MediaSwitchWaitingReported = true;
    Status.LastNotice = L"Media engine has not stopped. Latest file is queued; close/restart if it does not recover.";
    Diagnostics.LogOrBuffer(
        L"MEDIA_SWITCH_WAITING | timeout_ms=3000 | ui_thread_blocked=0 | pending_media_retained=1 | "
        L"no_sync_release=1");
    // StartEngineRetirement acts and is not just a test, so it stands last: an active history
    // clear or a missing environment switch keeps it from being called.
    if (!HistoryClear.IsActive() && EnvValueIsExactlyOne(L"Q9_VIDEO_ASYNC_RETIRE_AB") && StartEngineRetirement()) {
        return false;
    }
    RefreshChromeCaptions();
    return true;
}

// The suspension is worked out anew on each pass, so it ends by itself once the drag and the
// transition are over.
void PlayerHostWindow::PollGallerySuspension() {
    // The player is asked only while a gallery listens.
    if (Gallery) SuspendGallery(Transport.SeekSliderDragging || Engine.IsTransitionActive());
}

// True while the position or the tracks are still being moved into place. Both the health sample
// and the output-failure check use it, so that a jump in progress is not taken for a stall.
bool PlayerHostWindow::RestoreOrSeekPending() const {
    const RestoreStatus restore = Engine.GetRestoreStatus();
    // A resume target of 0 means there is nothing to restore, whereas a settle target of 0 is a
    // real one, the start of the media; only a negative value means none.
    return (restore.ResumeTargetUs > 0 && !restore.RestoreSeekIssued) || restore.TrackRestorePending ||
           restore.TrackVerifyPending || restore.TrackRestoreApplying || Transport.SettleTargetUs >= 0;
}

// Builds one sample and gives it to two judges: the progress sampler, which decides about the hold
// on the engine, and the stall classifier, which may lead to a recovery. Both keep their state in
// Poll between calls.
void PlayerHostWindow::PollHealthSample() {
    const std::uint64_t now = Now();
    // A stored tick of 0 means no sample yet. A clock that has gone backwards leads to a sample at
    // once instead of a long wait.
    if (Poll.LastHealthSampleTick != 0 && now >= Poll.LastHealthSampleTick &&
        now - Poll.LastHealthSampleTick < kHealthSampleMs) {
        return;
    }
    Poll.LastHealthSampleTick = now;
    const int state = Engine.GetPlayerState();
    const MediaStatsSnapshot stats = Engine.GetMediaStats();
    const TransportStatus transport = Engine.GetTransportStatus();
    // The latest of opening, restoring and seeking starts the quiet period used below.
    const std::uint64_t lastEvent = std::max({Engine.GetSwitchStatus().LastOpenTick,
                                              Engine.GetRestoreStatus().LastRestoreActionTick, transport.LastSeekTick});
    const bool playing = Engine.IsPlaying();

    PlaybackHealthSample sample;
    sample.Tick = now;
    sample.MediaToken = Engine.GetSwitchStatus().CurrentMediaToken;
    sample.SessionId = Engine.GetPlayerStatus().SessionId;
    sample.Active = (state == kStateOpening || state == kStatePlaying) && !Open.PlaybackError && !Open.StoppedByUser;
    // A player in the playing state that says it is not playing counts as paused too, so its
    // standing counters are not read as a stall.
    sample.Paused = state == kStatePaused || transport.PausedByUser || transport.PauseWhenStarted ||
                    (state == kStatePlaying && !playing);
    // Progress is expected to be irregular after such events. If the last one was at tick 20000,
    // samples are suppressed up to and including 30000, and longer while a drag, restore or seek
    // is still unfinished.
    sample.Suppressed = Transport.SeekSliderDragging || RestoreOrSeekPending() ||
                        (transport.LastSeekTick != 0 && AgeMs(now, transport.LastSeekTick) <= kSeekTransitionMs) ||
                        (lastEvent != 0 && AgeMs(now, lastEvent) <= kEventTransitionMs);
    sample.Switching = Engine.IsMediaSwitchPending();
    sample.StatsValid = stats.Valid;
    sample.MediaTimeUs = Engine.GetTime();
    sample.ReadBytes = stats.InputBytesRead;
    sample.DemuxReadBytes = stats.DemuxBytesRead;
    sample.DecodedVideo = stats.DecodedVideoBlocks;
    sample.DecodedAudio = stats.DecodedAudioBlocks;
    sample.DisplayedPictures = stats.DisplayedPictures;
    sample.PlayedAudioBuffers = stats.PlayedAudioBuffers;

    const ProgressObservation observed = SamplePlaybackProgress(Poll.ProgressSampler, sample);
    // Passed on with each sample, false included, so the hold is released as soon as the
    // observation ends.
    Engine.SetHold(observed.Observing);
    // The gallery's suspension is set again here when the gallery exists.
    if (observed.Kind != IoProgressState::None) {
        Diagnostics.LogOrBuffer(
            std::wstring(L"IO_PROGRESS_OBSERVATION | state=") +
            IoProgressStateName(static_cast<std::int32_t>(observed.Kind)) + L" | media_identity=" +
            Num(sample.MediaToken) + L" | generation=" + Num(sample.SessionId) + L" | input_age_ms=" +
            Num(observed.ReadAgeMs) + L" | demux_age_ms=" + Num(observed.DemuxAgeMs) + L" | decode_age_ms=" +
            Num(observed.DecodeAgeMs) + L" | output_age_ms=" + Num(observed.OutputAgeMs) + L" | episode_ms=" +
            Num(observed.ObservationAgeMs) + L" | read_bytes=" + Num(sample.ReadBytes) + L" | demux_read_bytes=" +
            Num(sample.DemuxReadBytes) + L" | time_us=" + std::to_wstring(sample.MediaTimeUs) + L" | seek_pending=" +
            Flag(sample.Suppressed) + L" | priority=" + Flag(observed.Observing) +
            L" | physical_read_unverified=1 | automatic_stop=0");
    }

    const bool opening = state == kStateOpening;
    const std::uint64_t sourceThreshold = opening ? kOpeningSourceStallThresholdMs : kSourceStallThresholdMs;
    const PlaybackStallResult stall = ClassifyPlaybackStall(
        Poll.StallClassifier, sample, opening ? kOpeningStallThresholdMs : kStallThresholdMs, sourceThreshold);
    // A stall already reported is not new, so an ongoing one does not ask for another recovery
    // every second.
    if (!stall.IsNew) return;
    Diagnostics.LogOrBuffer(
        std::wstring(L"PLAYBACK_STALL_DETECTED | kind=") + StallKindName(static_cast<std::int32_t>(stall.Kind)) +
        L" | no_progress_ms=" + Num(stall.NoProgressMs) + L" | media_identity=" + Num(sample.MediaToken) +
        L" | read_bytes=" + Num(sample.ReadBytes) + L" | demux_read_bytes=" + Num(sample.DemuxReadBytes) +
        L" | decoded_video=" + Num(sample.DecodedVideo) + L" | decoded_audio=" + Num(sample.DecodedAudio) +
        L" | displayed_video=" + Num(sample.DisplayedPictures) + L" | played_audio=" + Num(sample.PlayedAudioBuffers) +
        L" | source_read_threshold_ms=" + Num(sourceThreshold));
    // A queued recovery restarts playback, so the watch starts over as well: the request age
    // counts from this sample, and a media time of -1 rules out a late stall until a new frame has
    // been presented.
    if (Engine.QueuePlaybackRecovery()) {
        Status.LastNotice = L"Playback stopped making progress. Q9 requested one safe asynchronous recovery.";
        Watch.RequestTick = sample.Tick;
        Watch.FailureFirstSeenTick = 0;
        Watch.LastNewPresentTick = 0;
        Watch.MediaTimeAtLastPresent = -1;
        // Only a queued recovery gets an empty classifier, so that the restarted playback is timed
        // from the beginning. If the request was refused, the state stays and the same stall is
        // not announced as new merely because of a reset.
        Poll.StallClassifier = PlaybackStallState{};
        Diagnostics.LogOrBuffer(
            L"PLAYBACK_RECOVERY_REQUESTED | stop_async=1 | wait_for_stopped=1 | retry_budget=1 | ui_thread_blocked=0");
    } else {
        Status.LastNotice =
            L"Playback stopped making progress. Automatic recovery was already used or the media engine is "
            L"still switching.";
        Diagnostics.LogOrBuffer(L"PLAYBACK_RECOVERY_NOT_QUEUED | reason=budget_or_transition_pending");
    }
    RefreshChromeCaptions();
}

// Keeps the writer's queue in order: first a terminal record left over from a full or refusing
// queue, then a deferred open record, and regular progress only when neither is waiting. Otherwise
// newer progress could get ahead of an older record.
void PlayerHostWindow::PollProgress() {
    // The draft is dropped only after the writer has accepted it; a refusal leaves it for the next
    // pass.
    if (Capture.TerminalDraft.Record && ProgressWriter.Enqueue(*Capture.TerminalDraft.Record)) {
        Capture.TerminalDraft.Reset();
        LogLine(L"PLAYBACK_TERMINAL_QUEUE_RETRY_ACCEPTED");
    }
    if (Capture.OpenRecordDeferred && !Capture.TerminalDraft.Record) {
        // The open record is given up when its watch session is over, the resume mode is not 0,
        // the identity is invalid or there is no player. Otherwise it could be filed under the
        // wrong viewing.
        if (Capture.OpenRecordSession != Open.WatchSession || GetResumeAbMode() != 0 || !Open.IdentityValid ||
            !Engine.MediaPlayer()) {
            Capture.OpenRecordDeferred = false;
        } else if (ProgressWriter.EnqueueOpenRecord(Open.Identity, Capture.OpenRecordSession)) {
            Capture.OpenRecordDeferred = false;
            LogLine(L"PLAYBACK_OPEN_QUEUE_RETRY_ACCEPTED");
        }
    }
    if (!Capture.TerminalDraft.Record && !Capture.OpenRecordDeferred) QueuePlaybackProgress(false);
}

// The writer's counters only need to be compared with the last reported totals. If failures rise
// from 3 to 5 between passes, one line is logged, with total 5.
void PlayerHostWindow::PollPersistFailures() {
    const auto [terminalFailures, session] = ProgressWriter.GetFailureCounters();
    if (terminalFailures > Poll.LastReportedTerminalFailureCount) {
        Poll.LastReportedTerminalFailureCount = terminalFailures;
        Diagnostics.LogOrBuffer(L"PLAYBACK_TERMINAL_COMMIT_INCOMPLETE | count=" + Num(terminalFailures) +
                                L" | session=" + Num(session) + L" | resume_history_may_disagree=1");
    }
    const std::uint64_t failures = ProgressWriter.GetFailureCount();
    if (failures <= Poll.LastReportedPersistFailureTotal) return;
    Poll.LastReportedPersistFailureTotal = failures;
    LogLine(L"PLAYBACK_PROGRESS_PERSIST_FAILURE | total=" + Num(failures));
    // The earlier retry makes sense only where progress may be written at all: valid identity, a
    // player, no playback error and no suspended history.
    if (Open.PlaybackError || HistoryWritesSuspended() || !Open.IdentityValid || !Engine.MediaPlayer()) return;
    const std::uint64_t now = Now();
    // Stops at 0, because the unsigned subtraction would wrap during the first ten seconds of the
    // clock.
    const std::uint64_t earlier = now < kPersistRetryBackMs ? 0 : now - kPersistRetryBackMs;
    // The tick is only ever moved back. At 50000, a last capture at 48000 becomes 40000, while one
    // at 35000 stays. The capture then looks at least ten seconds old to the next progress step.
    Capture.LastCaptureTick = std::min(Capture.LastCaptureTick, earlier);
}

// A new session has its own counters and start times, so the watch must be renewed before this
// pass judges presents or failures.
void PlayerHostWindow::PollGenerationChange() {
    const std::uint64_t session = Engine.GetPlayerStatus().SessionId;
    if (session == FirstFrames.LastSeenPlayerSessionId) return;
    FirstFrames.LastSeenPlayerSessionId = session;
    ResetOutputWatch();
    LogLine(L"VIDEO_OUTPUT_RECOVERY_RESET | reason=player_generation_change");
}

// Replaces the whole watch. Fields not named below return to their defaults, which drops the old
// player's failure timer and frame marks. The fallback budget is kept in NativeFallback and is not
// touched here.
void PlayerHostWindow::ResetOutputWatch() {
    // The counters are not zeroed in the engine; their present values become the baseline. With 7
    // update failures now and 9 later, only 2 are held against the new player.
    const RendererStatsSnapshot stats = Engine.GetRendererStatsSnapshot();
    const std::uint32_t rejections = Engine.GetLogEvidence().OutputFailureLineCount;
    const std::uint64_t requested = Now();
    const std::uint64_t epoch = Engine.CustomOutputEpoch();
    const std::uint64_t started = Engine.OutputEpochStartTick();
    Watch = OutputWatch{.RequestTick = requested,
                        .StatsBaseline = stats,
                        .ConverterRejectionBaseline = rejections,
                        .CustomOutputEpoch = epoch,
                        .StartTick = started};
}

// Native output does not pass through the custom present count, so the pictures libVLC reports as
// displayed serve as evidence. The window property ends this check once a first frame has been
// marked.
void PlayerHostWindow::PollNativeFirstFrame() {
    if (!VideoSurface || GetPropW(VideoSurface, kPropFirstFramePresented) != nullptr) return;
    const PlayerStatus player = Engine.GetPlayerStatus();
    if (!player.NativeOutput) return;
    const std::uint64_t displayed = Engine.GetDisplayedPictures();
    const bool progressed =
        TrackFirstProgress(FirstFrames.NativeProgress, true, Engine.MediaPlayer() != nullptr, player.SessionId,
                           Engine.OutputGeneration(), Engine.GetSwitchStatus().CurrentMediaToken, displayed);
    // Progress must have been seen for this session, output and media, and at least three pictures
    // must have been displayed; fewer are enough when paused.
    if (!progressed || (displayed < kFirstFramePresents && Engine.GetPlayerState() != kStatePaused)) return;
    OnFirstFramePresented(VideoSurface);
    FirstFrames.Shown = true;
    Diagnostics.LogOrBuffer(
        L"FIRST_NATIVE_DISPLAYED_PICTURE | evidence=libvlc_media_stats_displayed_pictures | count=" + Num(displayed) +
        L" | player_epoch=" + Num(player.SessionId) + L" | media_open_serial=" + Num(Open.Serial));
}

// Turns the renderer's running present count into "a new frame arrived" and stamps the time of it.
// Without a new frame it returns early and leaves the stamp to age, which is what
// PollOutputFailure measures.
void PlayerHostWindow::PollCustomPresents(std::int64_t timeUs) {
    const std::uint64_t now = Now();
    const RendererStatsSnapshot stats = Engine.GetRendererStatsSnapshot();
    const std::uint64_t presents = stats.PresentedFrames;
    const std::uint64_t epoch = Engine.CustomOutputEpoch();
    const std::uint64_t session = Engine.GetPlayerStatus().SessionId;
    // A new output epoch starts without any frames of its own. The 0 tick and the -1 media time
    // switch off the late-stall test until it presents something.
    if (epoch != Watch.CustomOutputEpoch) {
        Watch.CustomOutputEpoch = epoch;
        FirstFrames.Baseline.PresentCount = 0;
        Watch.StartTick = Engine.OutputEpochStartTick();
        Watch.LastNewPresentTick = 0;
        Watch.MediaTimeAtLastPresent = -1;
        Watch.MediaPresented = false;
        ClearRtxActivity();
    }
    // A count below the last one means that the renderer started over. If it falls from 400 to 5,
    // the stored value becomes 0 and the 5 presents count as new in this same pass; without the
    // reset, new frames would go unnoticed until the count passed 400.
    if (presents < FirstFrames.LastMediaPresentCount) {
        FirstFrames.LastMediaPresentCount = 0;
        Diagnostics.LogOrBuffer(L"MEDIA_PRESENT_COUNTER_RESET | output_epoch=" + Num(epoch) + L" | player_epoch=" +
                                Num(session));
    }
    if (presents <= FirstFrames.LastMediaPresentCount) return;
    // Kept before Shown may be set below, because LogRtxFirstPresent needs the state from before
    // this frame.
    const bool alreadyShown = FirstFrames.Shown;
    FirstFrames.LastMediaPresentCount = presents;
    Watch.LastNewPresentTick = now;
    Watch.MediaTimeAtLastPresent = timeUs;
    Watch.MediaPresented = true;
    const std::uint64_t delta = Since(presents, FirstFrames.Baseline.PresentCount);
    const std::uint64_t token = Engine.GetSwitchStatus().CurrentMediaToken;
    const bool paused = Engine.GetPlayerState() == kStatePaused;
    // The token must match the baseline's, so that presents from the previous media do not
    // announce the new one; 0 stands for no baseline. With a baseline of 40, a count of 43 is
    // enough, and 41 if paused.
    if (!alreadyShown && FirstFrames.Baseline.MediaToken != 0 && FirstFrames.Baseline.MediaToken == token &&
        (delta >= kFirstFramePresents || (paused && delta >= 1))) {
        FirstFrames.Shown = true;
        if (VideoSurface) OnFirstFramePresented(VideoSurface);
        Diagnostics.LogOrBuffer(L"FIRST_CUSTOM_PRESENT | frame_source=vlc_swap | elapsed_ms=" +
                                Num(Open.StartTick == 0 ? 0 : AgeMs(now, Open.StartTick)) + L" | media_presents=" +
                                Num(presents) + L" | new_media_present_delta=" + Num(delta) + L" | media_open_serial=" +
                                Num(Open.Serial) + L" | media_identity=" + Num(FirstFrames.Baseline.MediaToken) +
                                L" | exact_frame_pts=unverified" + L" | resize_guard_presents=" +
                                Num(stats.ResizeGuardPresents));
    }
    LogRtxFirstPresent(session, epoch, alreadyShown, Watch.StartTick);
    PollRtxState(session, epoch);
    // A new frame ends a suspected failure, so the grace period starts from zero if the output
    // fails again.
    Watch.FailureFirstSeenTick = 0;
}

// Records what the request was made for and spends the fallback budget, which stops a second
// automatic fallback. It does not start the preparation: callers do so right afterwards, and if
// that fails, PollUrgentFallback retries once 750 ms have passed.
void PlayerHostWindow::BeginUrgentFallback(const wchar_t* reason) {
    const std::uint64_t now = Now();
    NativeFallback.BudgetUsed = true;
    NativeFallback.Pending = true;
    NativeFallback.Reason = reason;
    NativeFallback.PlayerSessionId = Engine.GetPlayerStatus().SessionId;
    NativeFallback.OutputEpoch = Engine.CustomOutputEpoch();
    NativeFallback.MediaToken = Engine.GetSwitchStatus().CurrentMediaToken;
    NativeFallback.RequestTick = now;
    NativeFallback.LastRetryTick = now;
    ClearRtxActivity();
}

// Compares the display mode with what the renderer really takes in and puts out, and goes to
// native output only on the result 1. The earlier-mismatch mark and the spent budget are handed in
// as one flag.
void PlayerHostWindow::PollHdrIntegrity() {
    const RendererStatsSnapshot stats = Engine.GetRendererStatsSnapshot();
    const bool hdrSpace = Engine.IsHdrColorSpaceActive();
    if (IsOutputModeMismatch(Engine.GetOutputModeState().DisplayHdr, false, true,
                             Watch.HdrIntegrityMismatchSeen || NativeFallback.BudgetUsed, hdrSpace,
                             stats.ContentTransfer, stats.OutputTransfer, stats.FrameFormat) != 1) {
        return;
    }
    // Remembered in Watch, so the same mismatch is not acted on in each pass; a watch reset for a
    // new player replaces the mark.
    Watch.HdrIntegrityMismatchSeen = true;
    Diagnostics.LogOrBuffer(std::wstring(L"HDR_INTEGRITY_FALLBACK | source=") + TransferName(stats.ContentTransfer) +
                            L" | callback=" + TransferName(stats.OutputTransfer) + L" | surface=" +
                            SurfaceFormatName(stats.FrameFormat) + L" | scrgb_ready=" + Flag(hdrSpace) +
                            L" | target=native_vlc | native_hdr_not_yet_verified");
    BeginUrgentFallback(L"HDR presentation integrity failure");
    std::wstring error;
    const bool scheduled = Engine.ScheduleNativePreflight(error);
    if (scheduled) error.clear();
    Status.LastNotice = L"HDR source cannot be presented in custom HDR; preparing native VLC asynchronously.";
    Diagnostics.LogOrBuffer(L"HDR_INTEGRITY_ASYNC_HANDOFF | scheduled=" + Flag(scheduled) +
                            L" | ui_thread_libvlc_new=0 | " + error);
    RefreshChromeCaptions();
}

// Running means that a preparation exists and has neither finished nor failed. It does not tell
// whether the preparation still fits the current media.
bool PlayerHostWindow::IsNativePreflightRunning() const {
    return Engine.HasNativePreflight() && !Engine.IsNativePreflightReady() && !Engine.HasNativePreflightFailed();
}

// Judges the custom output from counter differences and frame age. A failure must last for a grace
// period; meanwhile native output is prepared in the background. At the end the prepared output is
// committed, or the matter goes to the urgent path.
void PlayerHostWindow::PollOutputFailure(std::int64_t timeUs, std::int64_t lengthUs) {
    const std::uint64_t now = Now();
    const bool playing = Engine.IsPlaying();
    // While nothing plays, no frames are expected. Keeping the stamp current means that a pause of
    // 20 s does not count, and the five seconds begin when playback resumes.
    if (!playing) {
        Watch.LastNewPresentTick = now;
        Watch.MediaTimeAtLastPresent = timeUs;
    }
    const RendererStatsSnapshot stats = Engine.GetRendererStatsSnapshot();
    const std::uint32_t rejections = Engine.GetLogEvidence().OutputFailureLineCount;
    const bool seekPending = RestoreOrSeekPending() || Transport.SeekSliderDragging;
    OutputHealthSample sample;
    sample.SinceRequestMs = Watch.RequestTick == 0 ? 0 : AgeMs(now, Watch.RequestTick);
    sample.Updates = Since(stats.UpdateOutputCalls, Watch.StatsBaseline.UpdateOutputCalls);
    sample.UpdateFailures = Since(stats.UpdateFailures, Watch.StatsBaseline.UpdateFailures);
    sample.ConverterRejections = Since(rejections, Watch.ConverterRejectionBaseline);
    sample.RenderBegins = Since(stats.MakeCurrentCalls, Watch.StatsBaseline.MakeCurrentCalls);
    sample.Presented = Watch.MediaPresented;
    sample.Playing = playing;
    sample.HasLength = lengthUs > 0;
    sample.Suppressed = seekPending;
    // If the last frame came at tick 100000 with media time 40 s, a stall needs a tick above
    // 105000 and a media time above 42 s. A clock that runs on while the picture stands still
    // points at the output and not at the source.
    sample.LateStall = playing && Watch.MediaPresented && Watch.LastNewPresentTick != 0 &&
                       AgeMs(now, Watch.LastNewPresentTick) > kNoFrameStallMs && Watch.MediaTimeAtLastPresent >= 0 &&
                       timeUs > Watch.MediaTimeAtLastPresent + kNoFrameStallMediaUs && !seekPending;
    // The result is read as a signed HRESULT, in which failures are negative.
    sample.PresentFailed = static_cast<std::int32_t>(stats.LastPresentResult) < 0;
    sample.Swapped = stats.SwapCalls > 0;
    const OutputFailureKind kind = ClassifyOutputFailure(sample);
    // Without a failure the timer and any preparation made just in case are dropped. A pending
    // urgent fallback keeps its preparation, because PollUrgentFallback is still waiting for it.
    if (kind == OutputFailureKind::None || NativeFallback.BudgetUsed) {
        Watch.FailureFirstSeenTick = 0;
        if (!NativeFallback.Pending) Engine.CancelNativePreflight();
        return;
    }
    std::wstring error;
    // Preparation begins with the first sign of failure and not at the end of the grace period, so
    // native output may be ready when it is needed.
    if (Watch.FailureFirstSeenTick == 0) {
        Watch.FailureFirstSeenTick = now;
        if (!Engine.ScheduleNativePreflight(error)) LogLine(L"VIDEO_OUTPUT_PREFLIGHT_NOT_SCHEDULED | " + error);
    }
    const std::uint64_t grace = OutputFailureGraceMs(kind);
    const std::uint64_t age = AgeMs(now, Watch.FailureFirstSeenTick);
    const bool running = IsNativePreflightRunning();
    // For a grace of 2000 ms, a preparation still running is waited for until 5000 ms. Then it is
    // cancelled and the urgent path below starts a new one; if none is running, the decision falls
    // at 2000 ms.
    if (running && age >= grace + kPreflightExtraMs) Engine.CancelNativePreflight();
    if (age < grace || (running && age < grace + kPreflightExtraMs)) return;

    const std::wstring name = OutputFailureKindName(static_cast<std::int32_t>(kind));
    if (Engine.IsNativePreflightCurrent() && Engine.IsNativePreflightReady()) {
        Diagnostics.LogOrBuffer(L"VIDEO_OUTPUT_FALLBACK | reason=" + name + L" | since_request_ms=" +
                                Num(sample.SinceRequestMs) + L" | updates=" + Num(sample.Updates) +
                                L" | update_failures=" + Num(sample.UpdateFailures) + L" | converter_rejections=" +
                                Num(sample.ConverterRejections) + L" | render_begin=" + Num(sample.RenderBegins) +
                                L" | swaps=" + Num(stats.SwapCalls) + L" | presented=" + Num(stats.PresentedFrames));
        // Spent before the commit, so a failed commit uses up the automatic fallback too.
        NativeFallback.BudgetUsed = true;
        if (Engine.CommitPreparedNativeOutput(error)) {
            Status.LastNotice = L"Custom video output failed (" + name + L"); native VLC recovered playback.";
            ClearRtxActivity();
            Watch.FailureFirstSeenTick = 0;
            Watch.LastNewPresentTick = 0;
            FirstFrames.LastMediaPresentCount = 0;
            Watch.MediaPresented = false;
            RefreshChromeCaptions();
        } else {
            Status.LastNotice = L"Native video output fallback failed: " + error;
            Watch.FailureFirstSeenTick = now;
            Diagnostics.LogOrBuffer(L"VIDEO_OUTPUT_FALLBACK_ERROR | " + error);
        }
        return;
    }
    // No prepared output can be used, so the wait is handed over to PollUrgentFallback, which goes
    // on with it in later passes.
    BeginUrgentFallback(L"D3D11 no-frame stall");
    const bool scheduled = Engine.ScheduleNativePreflight(error);
    if (scheduled) error.clear();
    Status.LastNotice = L"Custom D3D11 output stalled (" + name + L"); native VLC preparing asynchronously.";
    Diagnostics.LogOrBuffer(L"VIDEO_OUTPUT_STALL_ASYNC_HANDOFF | reason=" + name + L" | scheduled=" + Flag(scheduled) +
                            L" | ui_thread_libvlc_new=0 | " + error);
    RefreshChromeCaptions();
}

// Copies the player's state into the window's controls, reading time and length afresh, since the
// steps before may have changed the output.
void PlayerHostWindow::PollTransportMirror() {
    const std::int64_t length = Engine.GetLength();
    const std::int64_t time = Engine.GetTime();
    // During a drag the slider belongs to the user; setting it would pull the thumb away. The
    // length test also guards the division.
    if (SeekSlider && !Transport.SeekSliderDragging && length > 0 && time >= 0) {
        // The slider works in thousandths: 30 s of 120 s gives 250. The clamp covers a time
        // slightly beyond the reported length.
        const std::int64_t position = std::clamp<std::int64_t>(time * 1000 / length, 0, 1000);
        SendMessageW(SeekSlider, TBM_SETPOS, TRUE, static_cast<LPARAM>(position));
    }
    const bool playing = Engine.IsPlaying();
    // The window text is set only when it differs from the last one written, which avoids needless
    // repaints on every pass. If other code sets these texts directly, the stored copy must be
    // updated too, or the old text would be believed to be still showing.
    const auto mirror = [this](int id, std::wstring& shown, std::wstring text) {
        if (text == shown) return;
        SetWindowTextFromString(GetDlgItem(MainWindow, id), text);
        shown = std::move(text);
    };
    mirror(IDC_TIME_LABEL, Poll.MirroredTimeText, FormatTimeText(time, length));
    mirror(IDC_PLAY_BUTTON, Poll.MirroredPlayText, playing ? L"Pause" : L"Play");
    // The overlay shows a user's stop and a playback error alike, as the captions' refresh does.
    MediaControls.Update(Engine.CurrentMediaPath(), playing, Open.StoppedByUser || Open.PlaybackError);
    UpdateStreamInfoText(false);
    ApplyWindowAspectEnvelope();
    UpdateStatusText();
}
