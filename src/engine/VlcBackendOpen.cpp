// Media open and the non-blocking media switch.
#include "engine/VlcBackend.h"

#include "engine/RuntimeEnvironment.h"

#include <utility>

namespace {

// Tells OpenMedia whether the player must stop before it can take new media. Stopping counts as
// busy too, although no further stop is sent for it; Stopped, Error and NothingSpecial do not, and
// there the media can be set at once.
bool IsBusyState(int state) {
    return state == libvlc_Opening || state == libvlc_Playing || state == libvlc_Paused || state == libvlc_Stopping;
}

}  // namespace

// True means the media was accepted, not that it plays. With an idle player the set and play calls
// happen inside this call; with a busy one the media waits in Switch.PendingMedia until a later
// PumpPendingMediaSwitch finds the player stopped.
bool VlcBackend::OpenMedia(const std::wstring& path) {
    // Every check that can still refuse the open comes first: a refused open leaves the
    // playing media, its frame and its per-media state as they were.
    if (Releasing.Held() || Player() == nullptr) return false;
    const std::string utf8 = WideToUtf8(path);
    if (utf8.empty()) return false;
    const bool logs = LogsOn();
    const std::uint64_t createStart = Now();
    // The handle owns the new media from here, so each early return releases it. The old pending
    // media is not touched until this one exists.
    MediaHandle media(libvlc_media_new_path(utf8.c_str()));
    if (logs) Log(L"VLC_MEDIA_NEW_PATH | elapsed_ms=" + std::to_wstring(Now() - createStart));
    if (!media) return false;

    InvalidateTimelinePreview(0);
    Transport.LastOpenTick = Now();
    Transport.Hold = false;
    // RecoveryReopen marks a reopen of the same file by the engine itself, set by
    // QueuePlaybackRecovery or ReopenInPlace. Seek state, fallback and tracked reopen then
    // survive; an ordinary open starts them afresh.
    if (!Recovery.RecoveryReopen) {
        CancelNativePreflight();
        // The comparison ignores case, as Windows file names normally do: C:\A.mkv and c:\a.mkv
        // are the same file here.
        const bool samePath = !CurrentPath.empty() &&
                              CompareStringOrdinal(path.c_str(), static_cast<int>(path.size()), CurrentPath.c_str(),
                                                   static_cast<int>(CurrentPath.size()), TRUE) == CSTR_EQUAL;
        // The fallback survives only when it was on and the same file is opened again; any other
        // open drops it together with the host HDR request.
        if (!(Renderer.HostHdrFallback && samePath)) {
            Renderer.HostHdrFallback = false;
            Output.SetHostHdrRequested(false);
        }
        Transport.Seek = UserSeek{};
        // An empty path gives the file its one stall recovery back, since QueuePlaybackRecovery
        // refuses while this equals CurrentPath.
        Recovery.TrackedReopenPath.clear();
        Switch.TrackedReopenToken = 0;
        Switch.TrackedReopenConfirmedToken = 0;
    }
    Observed.BeginMedia();
    Output.ResetContentFormat();
    Output.InvalidateFrameForNewMedia();
    if ((Output.Status().HostHdr.RequestGeneration & 1) != 0) {
        // An odd generation is a request in force: each media gets a generation of its own.
        Output.SetHostHdrRequested(false);
        Output.SetHostHdrRequested(true);
    }
    Output.SetAspects(0.0f, 0.0f);
    Output.NotifyProcessingStatus();
    if (logs) Log(L"VLC_TEST_PROFILE | " + Renderer.ConfigurationSummary);
    Transport.Ack = TransportAck{};
    Settings.AppliedVideoScale = -1.0f;

    // Options have to be on the media before the player gets it, and the handle is moved into the
    // pending slot further down.
    AddMediaOptions(media.Get(), path, Environment.OpenSwitches, Diagnostics());

    // These are saved because the reset below wipes them, and a second open during the same stop
    // must carry them on.
    const bool wasWaiting = Switch.SwitchWaitingForStop;
    const std::uint64_t previousStart = Switch.SwitchStartTick;
    const bool previousTimedOut = Switch.SwitchStopTimedOut;
    const bool previousTimeoutLogged = Switch.SwitchTimeoutLogged;
    // Only the latest open counts: media still waiting from an earlier one is dropped unplayed.
    Switch.PendingMedia.Reset();
    Switch.SwitchWaitingForStop = false;
    Switch.AwaitingMediaChanged = false;
    Switch.PlayRequested = false;
    Switch.SwitchStopTimedOut = false;
    Switch.SwitchTimeoutLogged = false;

    const std::uint64_t now = Now();
    // A stop already under way keeps its first start time. With a stop begun at 1000 and a second
    // open at 2500, the tick stays 1000 and the 3000 ms notice is due at 4000, not 5500.
    Switch.SwitchStartTick = wasWaiting && previousStart != 0 && previousStart <= now ? previousStart : now;

    // The token identifies this open. Once CurrentMediaToken holds it, OnMediaChangedConfirmed
    // turns down a late confirmation that carries an older one.
    const std::uint64_t token = DrawMediaToken();
    Switch.PendingMedia = std::move(media);
    Switch.PendingMediaToken = token;
    Switch.CurrentMediaToken = token;
    CurrentPath = path;

    Restore.RestoreGate.Reset();
    Restore.LastRestoreActionTick = 0;
    Switch.PlayQueued = true;
    // This wipes the pause and stop wishes, so callers that want a paused start set them after
    // OpenMedia returns. By then an idle player has already been told to play, which is why they
    // set PauseWhenStarted as well as PausedByUser.
    Transport.Intent = TransportIntent{};
    // A recovery keeps the track selection, because the same file is about to get it back.
    if (!Recovery.RecoveryReopen) {
        Restore.CurrentTracks = TrackSelection{};
        Restore.Tracks.TrackRestorePending = false;
        Restore.Tracks.ExternalSubtitleAttempts = 0;
        Restore.Position = PositionRestore{};
    }

    const int state = libvlc_media_player_get_state(Player());
    if (IsBusyState(state)) {
        Switch.SwitchWaitingForStop = true;
        int stopResult = 0;
        bool stopSent = false;
        // The earlier open has already asked for this stop, so none is sent again, and its timeout
        // flags come back so that the notice is not logged twice.
        if (wasWaiting) {
            Switch.SwitchStopTimedOut = previousTimedOut;
            Switch.SwitchTimeoutLogged = previousTimeoutLogged;
        } else if (state != libvlc_Stopping) {
            // The call returns without waiting for the stop, which keeps the calling thread free;
            // the pump picks up the stopped state later.
            stopResult = libvlc_media_player_stop_async(Player());
            stopSent = true;
        }
        if (logs)
            Log(L"VLC_MEDIA_SWITCH_STOP_REQUEST | state=" + std::to_wstring(state) + L" | stop_async_rc=" +
                std::to_wstring(stopResult) + L" | wait_for_stopped=1 | stop_sent=" + (stopSent ? L"1" : L"0") +
                L" | stop_start_tick=" + std::to_wstring(Switch.SwitchStartTick));
        return true;
    }
    PumpPendingMediaSwitch();
    return true;
}

// Moves the switch on as far as the player's state allows and never waits. It can be called
// repeatedly: while the player is still stopping it only checks the timeout, and with nothing
// pending or awaited it changes nothing.
void VlcBackend::PumpPendingMediaSwitch() {
    if (Player() == nullptr) return;
    const std::uint64_t now = Now();
    const bool logs = LogsOn();
    if (Switch.PendingMedia) {
        const int state = libvlc_media_player_get_state(Player());
        if ((state == libvlc_NothingSpecial || state == libvlc_Stopped || state == libvlc_Error) &&
            Switch.PendingMediaToken != 0) {
            // Slot and token are emptied before the player is called, so another pump cannot set
            // the same media twice.
            MediaHandle media = std::move(Switch.PendingMedia);
            const std::uint64_t token = std::exchange(Switch.PendingMediaToken, 0);
            // The event context must know the media and token first, because the media-changed
            // callback can arrive before set_media returns.
            if (Objects.EventContext) Objects.EventContext->AwaitMedia(media.Get(), token);
            Switch.SwitchWaitingForStop = false;
            Switch.AwaitingMediaChanged = true;
            Switch.PlayRequested = false;
            Switch.SwitchStopTimedOut = false;
            Switch.SwitchTimeoutLogged = false;
            // The clock restarts here: until now it timed the stop, from now on it times the wait
            // for the changed callback.
            Switch.SwitchStartTick = now;

            const std::uint64_t setStart = Now();
            libvlc_media_player_set_media(Player(), media.Get());
            const std::uint64_t setMs = Now() - setStart;
            media.Reset();  // the player holds its own reference now
            Switch.AppliedMediaToken = token;
            if (logs)
                Log(L"VLC_MEDIA_SET_MEDIA | elapsed_ms=" + std::to_wstring(setMs) +
                    L" | awaiting_on_media_changed=1 | media_identity=" + std::to_wstring(token));

            if (!Switch.PlayQueued) {
                // A stop arrived during the switch: the media stays loaded and unplayed.
                Switch.PlayRequested = false;
                Transport.Intent.Stopped = true;
                return;
            }
            const std::uint64_t playStart = Now();
            const int played = libvlc_media_player_play(Player());
            if (logs)
                Log(L"VLC_MEDIA_PLAYER_PLAY | elapsed_ms=" + std::to_wstring(Now() - playStart) + L" | accepted=" +
                    (played == 0 ? L"1" : L"0") + L" | after_set_media=1 | callback_gate=0");
            // Cleared whether or not play was accepted, so a rejected play is not repeated by the
            // next pump.
            Switch.PlayQueued = false;
            if (played == 0) {
                Switch.PlayRequested = true;
                Transport.Intent.Stopped = false;
                Transport.Intent.StopWhenStarted = false;
                Transport.Intent.PlayGraceUntil = 0;
                // The user's pause may have been recorded while the switch waited. It is sent
                // right after play, and the deferred flag is cleared so that it does not apply a
                // second time.
                if (Transport.Intent.PausedByUser) {
                    libvlc_media_player_set_pause(Player(), 1);
                    Transport.Intent.PauseWhenStarted = false;
                }
                // This matches only when the switch had to wait: callers record TrackedReopenToken
                // after OpenMedia returns, so an immediate play is confirmed by
                // OnMediaChangedConfirmed instead.
                if (token == Switch.TrackedReopenToken) Switch.TrackedReopenConfirmedToken = token;
            } else {
                Switch.AwaitingMediaChanged = false;
                Switch.PlayRequested = false;
                Switch.AppliedMediaToken = 0;
                Transport.Intent.Stopped = true;
                if (logs) Log(L"VLC_MEDIA_PLAYER_PLAY_REJECTED | media_identity=" + std::to_wstring(token));
            }
            return;
        }
        // Only a notice, given once: the media stays pending, and SwitchStopTimedOut is what lets
        // RetireStuckPlayer act. The check against now keeps the unsigned difference from
        // wrapping.
        if (Switch.SwitchStartTick != 0 && Switch.SwitchStartTick <= now && now - Switch.SwitchStartTick >= 3000 &&
            !Switch.SwitchTimeoutLogged) {
            Switch.SwitchStopTimedOut = true;
            Switch.SwitchTimeoutLogged = true;
            if (logs)
                Log(L"VLC_MEDIA_SWITCH_STOP_TIMEOUT | state=" + std::to_wstring(state) +
                    L" | pending_media_retained=1 | ui_thread_blocked=0 | notice_ms=3000 | no_sync_release=1");
        }
        return;
    }
    if (Switch.AwaitingMediaChanged && Switch.SwitchStartTick != 0 && Switch.SwitchStartTick <= now &&
        now - Switch.SwitchStartTick >= 12000 && !Switch.SwitchTimeoutLogged) {
        Switch.SwitchTimeoutLogged = true;
        if (logs)
            Log(L"VLC_MEDIA_CHANGED_CALLBACK_TIMEOUT | media_identity=" + std::to_wstring(Switch.CurrentMediaToken) +
                L" | play_already_requested=" + (Switch.PlayRequested ? L"1" : L"0") + L" | playback_blocked=0");
    }
}

// Returns true once per switch. A zero or outdated token, or a repeated confirmation, returns
// false and changes nothing.
bool VlcBackend::OnMediaChangedConfirmed(std::uint64_t token) {
    if (Player() == nullptr || token == 0 || token != Switch.CurrentMediaToken || !Switch.AwaitingMediaChanged)
        return false;
    Switch.AwaitingMediaChanged = false;
    Switch.AppliedMediaToken = token;
    Switch.SwitchStopTimedOut = false;
    Switch.SwitchTimeoutLogged = false;
    if (LogsOn())
        Log(L"VLC_MEDIA_CHANGED_CONFIRMED | media_identity=" + std::to_wstring(token) + L" | play_already_requested=" +
            (Switch.PlayRequested ? L"1" : L"0"));
    if (token == Switch.TrackedReopenToken) Switch.TrackedReopenConfirmedToken = token;
    return true;
}

bool VlcBackend::OpenQueuedMedia(QueuedOpenRequest request) {
    if (Player() == nullptr || request.Path.empty()) return false;
    if (!OpenMedia(request.Path)) return false;
    // The confirmation is watched by token only; TrackedReopenPath stays the stall
    // recovery's, so a file opened from the queue still gets its one recovery.
    Switch.TrackedReopenToken = Switch.CurrentMediaToken;
    Switch.TrackedReopenConfirmedToken = 0;
    // The restore data goes in after OpenMedia, which clears tracks, position and intent for an
    // ordinary open.
    SetResumeRecord(std::move(request.Tracks));
    ResetRestoreState(request.ResumePositionUs);
    Transport.Intent = TransportIntent{};
    Transport.Intent.PauseWhenStarted = Transport.Intent.PausedByUser = request.StartPaused;
    return true;
}

void VlcBackend::ResetRestoreState(std::int64_t positionUs) {
    Restore.Position = PositionRestore{};
    // -1 stands for no resume target, so a position of zero or less means starting from the
    // beginning.
    Restore.Position.ResumeTargetUs = positionUs > 0 ? positionUs : -1;
    // A gate that latched stable stays latched: a later deferred position needs no new wait.
    if (Restore.RestoreGate.TimedOut) Restore.RestoreGate.Reset();
    Restore.ProgressGate.Reset();
}

void VlcBackend::SetResumeRecord(TrackSelection selection) {
    Restore.Tracks = TrackRestore{};
    // Worked out before the selection is moved away; a selection with nothing chosen leaves no
    // restore pending.
    Restore.Tracks.TrackRestorePending = selection.SelectedAudio || selection.SelectedSubtitle ||
                                         selection.SubtitlesDisabled || !selection.ExternalSubtitlePath.empty();
    Restore.CurrentTracks = std::move(selection);
}

// Stopped wins over paused: with both true only the two stop flags are set and the pause is
// forgotten.
void VlcBackend::RestorePauseFlags(bool paused, bool stopped) {
    Transport.Intent = TransportIntent{};
    Transport.Intent.StopWhenStarted = stopped;
    if (paused && !stopped) {
        Transport.Intent.PauseWhenStarted = true;
        Transport.Intent.PausedByUser = true;
    } else {
        Transport.Intent.Stopped = stopped;
    }
}

bool VlcBackend::IsPreviousMediaStopping() const {
    if (Releasing.Held() || IsSwitching()) return true;
    return Player() != nullptr && libvlc_media_player_get_state(Player()) == libvlc_Stopping;
}

bool VlcBackend::IsMediaSwitchPending() const { return IsSwitching(); }
