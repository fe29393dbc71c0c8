// Release and retirement of the player, and the one stall recovery per file.
#include "engine/VlcBackend.h"

#include <utility>

// The first step of both ways to let a player go, the direct release and the hand-over to a
// worker.
void VlcBackend::EndPlayerSession() {
    Observed.EndPlayer();
    Transport.Ack = TransportAck{};
}

void VlcBackend::HandOver(AsyncReleaseState& state) {
    // The worker stops the preview only when it runs: until then a thumbnail in flight
    // must not post a result for the player that is being let go.
    InvalidateTimelinePreview(0);
    state.Objects = std::move(Objects);
    state.PendingMedia = std::move(Switch.PendingMedia);
    state.TimelinePreview = std::move(TimelinePreview);
    // Reset only after the pending media was moved out; the other way round it would be lost to
    // the worker.
    Switch = MediaSwitch{};
}

// Copes with a half-built or absent player, since CreatePlayer calls it on its own failures and
// the cold start calls it before building one. The result is always true.
bool VlcBackend::ReleasePlayer() {
    EndPlayerSession();
    if (Player() != nullptr) {
        TimedStep(L"libvlc_media_player_stop_async_before_release", [this] {
            const int state = libvlc_media_player_get_state(Player());
            // Only a player that is not already idle gets a stop request, and the request itself
            // does not wait.
            if (state != libvlc_NothingSpecial && state != libvlc_Stopped && state != libvlc_Error)
                libvlc_media_player_stop_async(Player());
        });
    }
    if (Objects.EventContext) {
        TimedStep(L"player_event_context_media_clear_mutex", [this] { return Objects.EventContext->ClearMedia(); });
    }
    if (Switch.PendingMedia) {
        TimedStep(L"pending_media_release", [this] { Switch.PendingMedia.Reset(); });
    }
    Switch = MediaSwitch{};
    if (TimelinePreview) {
        // Its parser goes before the player.
        const std::shared_ptr<TimelinePreviewState> preview = std::move(TimelinePreview);
        TimedStep(L"timeline_preview_shutdown", [&preview] { preview->Stop(); });
    }
    Objects.Release(Diagnostics(), *Environment.Time);
    Restore.Tracks.ExternalSubtitleDone = false;
    Restore.Tracks.ExternalSubtitleAttempts = 0;
    Transport.Intent.PlayGraceUntil = 0;
    TimedStep(L"reset_processing_status", [this] { Output.NotifyProcessingStatus(); });
    TimedStep(L"reset_video_callbacks", [this] { Output.ResetSizeCallback(); });
    return true;
}

// The last, synchronous release. Background work is cancelled or waited for first, then the player
// goes, and the output it draws through is shut down after it.
void VlcBackend::Teardown() {
    CancelNativePreflight();
    Startup.Abandon(Environment.StartThread);
    Releasing.WaitAndForget();
    ReleasePlayer();
    TimedStep(L"d3d11_output_shutdown", [this] { Output.Shutdown(); });
    PreviewMailbox->Clear();
    CurrentPath.clear();
    Restore.CurrentTracks = TrackSelection{};
    Restore.Tracks.TrackRestorePending = false;
    Restore.Position = PositionRestore{};
    Recovery.RecoveryReopen = false;
    Transport.Intent = TransportIntent{};
}

// Gives up on a player whose stop has passed the timeout notice while a file waits to play. On
// false, neither the engine nor retired has changed; on true, retired holds what is needed to open
// the file elsewhere.
bool VlcBackend::RetireStuckPlayer(RetiredPlayback& retired) {
    if (Releasing.Held() || Player() == nullptr || !Objects.Instance || !Switch.PendingMedia ||
        !Switch.SwitchWaitingForStop || !Switch.SwitchStopTimedOut || !Switch.PlayQueued || Transport.Intent.Stopped ||
        CurrentPath.empty())
        return false;
    // Copied before the worker is claimed: copying can throw, and then nothing has been started
    // yet.
    RetiredPlayback snapshot{CurrentPath, Restore.CurrentTracks, Restore.Position.ResumeTargetUs,
                             Transport.Intent.PausedByUser};
    AsyncReleaseState* state = Releasing.Begin(Environment.StartThread, AsyncRelease::Kind::Retirement);
    // Nothing was handed over yet: the engine stays as it was and the caller keeps waiting.
    if (state == nullptr) return false;
    retired = std::move(snapshot);
    EndPlayerSession();
    HandOver(*state);
    // The worker is let go only after the state holds everything it has to release.
    Releasing.Go();
    return true;
}

// True in every case, even when no worker could be had, so the result says nothing about whether a
// release is running.
bool VlcBackend::BeginAsyncShutdown() {
    if (Releasing.Held()) return true;  // a retirement is what the close waits for
    AsyncReleaseState* state = Releasing.Begin(Environment.StartThread, AsyncRelease::Kind::Shutdown);
    // No worker: everything stays here and Teardown releases it at WM_DESTROY.
    if (state == nullptr) return true;
    EndPlayerSession();
    // Has to be read before HandOver, which resets Switch.
    state->SkipStop = Switch.SwitchWaitingForStop || Transport.Intent.Stopped;
    state->Startup = Startup.HandOver();
    state->Preflight = Preflight.HandOver();
    HandOver(*state);
    Releasing.Go();
    return true;
}

bool VlcBackend::IsAsyncReleaseDone() const { return Releasing.IsDone(); }

bool VlcBackend::ReapAsyncRelease() { return Releasing.Reap(); }

// Reopens the current file at its present position after a stall, at most once until an ordinary
// open clears TrackedReopenPath.
bool VlcBackend::QueuePlaybackRecovery() {
    if (Player() == nullptr || CurrentPath.empty() || IsSwitching()) return false;
    if (Recovery.TrackedReopenPath == CurrentPath) return false;
    // A copy, because OpenMedia takes the path by reference and assigns CurrentPath itself.
    const std::wstring path = CurrentPath;
    // Time and pause are read first, since OpenMedia stops the player and wipes the intent.
    const std::int64_t timeUs = libvlc_media_player_get_time(Player());
    const bool paused = Transport.Intent.PausedByUser;
    Recovery.TrackedReopenPath = path;
    Recovery.RecoveryReopen = true;
    const bool opened = OpenMedia(path);
    Recovery.RecoveryReopen = false;
    if (!opened) {
        // The reopen was refused, so it does not use up the file's one recovery.
        Recovery.TrackedReopenPath.clear();
        return false;
    }
    Switch.TrackedReopenToken = Switch.CurrentMediaToken;
    Switch.TrackedReopenConfirmedToken = 0;
    // A failed time query gives -1, which means no resume target and is logged as position 0.
    ResetRestoreState(timeUs);
    // CurrentTracks survived the reopen because RecoveryReopen was set; this asks for it to be
    // applied to the reopened media.
    Restore.Tracks.TrackRestorePending = true;
    Restore.Tracks.TrackRestoreAttempts = 0;
    Transport.Intent = TransportIntent{};
    Transport.Intent.PauseWhenStarted = Transport.Intent.PausedByUser = paused;
    if (LogsOn())
        Log(L"VLC_PLAYBACK_RECOVERY_QUEUED | media_identity=" + std::to_wstring(Switch.TrackedReopenToken) +
            L" | position_ms=" + std::to_wstring(timeUs < 1 ? 0 : timeUs / 1000) + L" | paused=" +
            (paused ? L"1" : L"0") + L" | stop_async_before_set_media=1 | attempt=1");
    return true;
}
