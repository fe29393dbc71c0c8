// Transport commands, the user's intent flags and the playback settings.
#include "engine/VlcBackend.h"

#include <algorithm>
#include <cmath>

// Clears only the position. DropPositionRestore also resets the gate and the time of the last
// restore action.
void VlcBackend::DropResumeTarget() { Restore.Position = PositionRestore{}; }

void VlcBackend::DropPositionRestore() {
    Restore.Position = PositionRestore{};
    Restore.RestoreGate.Reset();
    // Zero means no action yet, so IsTransitionActive stops counting an earlier restore as recent.
    Restore.LastRestoreActionTick = 0;
}

// True means that the request was accepted, not that playback runs: it may only be queued for a
// media switch. A restart, or a player in the stopped or error state, goes through a real play
// call; otherwise a pause is lifted if there is one.
bool VlcBackend::Play(bool restart) {
    if (Player() == nullptr || CurrentPath.empty()) return false;
    TransportIntent& intent = Transport.Intent;
    // A play request clears the intent but lets a resume's grace run out on its own.
    const TransportIntent cleared{.PlayGraceUntil = intent.PlayGraceUntil};
    if (IsSwitching()) {
        Switch.PlayQueued = true;
        intent = cleared;
        return true;
    }
    const int state = libvlc_media_player_get_state(Player());
    if (!restart && state != libvlc_Stopped && state != libvlc_Error) {
        int resume = 0;
        // Either sign is enough: the user's flag can be set before the player reports the pause,
        // and the player can be paused without the flag.
        if (intent.PausedByUser || state == libvlc_Paused) {
            const std::uint64_t before = Now();
            // libVLC may report the paused state for a moment after a resume. With a command at
            // tick 10000, IsPlaying accepts that state as playing until 10650.
            intent = TransportIntent{.PlayGraceUntil = before + 650};
            libvlc_media_player_set_pause(Player(), 0);
            const std::uint64_t callMs = Now() - before;
            RecordTransportAck(false, before);
            if (LogsOn()) Log(L"TRANSPORT_RESUME_COMMAND | call_ms=" + std::to_wstring(callMs));
            resume = 1;
        } else {
            intent = cleared;
        }
        if (LogsOn()) Log(L"TRANSPORT_PLAY_REQUEST | replay=0 | resume=" + std::to_wstring(resume));
        return true;
    }
    // A refused play call returns before the intent is touched, so a stopped or paused intent
    // stays in force.
    if (libvlc_media_player_play(Player()) != 0) return false;
    if (Switch.AwaitingMediaChanged) Switch.PlayRequested = true;
    if (restart && Objects.EventContext) {
        // Stale stop and end messages of the previous run no longer match.
        const std::uint64_t token = DrawMediaToken();
        // The new token is adopted only if the event context took it. Otherwise both sides keep
        // the old one, since messages are matched by token and a one-sided change would make valid
        // ones look stale.
        if (Objects.EventContext->RenewPlayingToken(token)) {
            Switch.CurrentMediaToken = token;
            Switch.AppliedMediaToken = token;
        }
    }
    // A full reset, unlike the cleared intent above: after a real start there is no resume whose
    // grace could still run.
    intent = TransportIntent{};
    return true;
}

// Safe to repeat: once the user's pause flag is set, further calls do nothing outside a switch. A
// stopped medium is left alone.
void VlcBackend::Pause() {
    TransportIntent& intent = Transport.Intent;
    if (Player() == nullptr || CurrentPath.empty() || intent.Stopped) return;
    if (IsSwitching()) {
        // The switch plays the new media and pauses it at once.
        intent.PausedByUser = true;
        Switch.PlayQueued = true;
        intent.PauseWhenStarted = false;
        intent.PlayGraceUntil = 0;
        return;
    }
    if (intent.PausedByUser) return;
    intent.PausedByUser = true;
    intent.PauseWhenStarted = false;
    intent.PlayGraceUntil = 0;
    const std::uint64_t before = Now();
    // Sets the pause outright and does not toggle it, so a player that is already paused stays
    // paused.
    libvlc_media_player_set_pause(Player(), 1);
    const std::uint64_t callMs = Now() - before;
    RecordTransportAck(true, before);
    if (LogsOn()) Log(L"TRANSPORT_PAUSE_REQUEST | paused=1 | explicit=1 | call_ms=" + std::to_wstring(callMs));
}

// Turns the user's flag and then makes the player follow it. During a switch only the flag
// changes, so two presses cancel out before the new medium starts.
void VlcBackend::TogglePause() {
    TransportIntent& intent = Transport.Intent;
    if (Player() == nullptr || CurrentPath.empty() || intent.Stopped) return;
    if (IsSwitching()) {
        intent.PauseWhenStarted = false;
        intent.PausedByUser = !intent.PausedByUser;
        Switch.PlayQueued = true;
        intent.PlayGraceUntil = 0;
        return;
    }
    intent.PausedByUser = !intent.PausedByUser;
    intent.PauseWhenStarted = false;
    const std::uint64_t before = Now();
    // Only a resume gets the grace; a pause ends it at once so that IsPlaying does not keep
    // answering true.
    intent.PlayGraceUntil = intent.PausedByUser ? 0 : before + 650;
    libvlc_media_player_set_pause(Player(), intent.PausedByUser ? 1 : 0);
    const std::uint64_t callMs = Now() - before;
    RecordTransportAck(intent.PausedByUser, before);
    if (LogsOn())
        Log(std::wstring(L"TRANSPORT_PAUSE_REQUEST | paused=") + (intent.PausedByUser ? L"1" : L"0") +
            L" | explicit=1 | call_ms=" + std::to_wstring(callMs));
}

// The preview and the pending position restore are dropped before the stop is attempted, so they
// stay dropped even if libVLC refuses it. In that case the intent is not changed.
bool VlcBackend::Stop() {
    InvalidateTimelinePreview(0);
    if (Player() == nullptr || CurrentPath.empty()) return false;
    DropPositionRestore();
    if (IsSwitching()) {
        // The coming set_media leaves the media unplayed.
        Switch.PlayQueued = false;
        Transport.Intent = TransportIntent{.Stopped = true};
        return true;
    }
    const int state = libvlc_media_player_get_state(Player());
    // The stop call is made only if the player is not already stopped, stopping or in error; those
    // states count as success.
    if (state != libvlc_Stopped && state != libvlc_Stopping && state != libvlc_Error &&
        libvlc_media_player_stop_async(Player()) != 0)
        return false;
    Transport.Intent = TransportIntent{.Stopped = true};
    return true;
}

// Ignored during a release, a media switch or a stop. The checks come before the restore is
// dropped, so a seek that arrives too early does not cost the pending resume position.
void VlcBackend::Seek(std::int64_t targetUs) {
    if (Releasing.Held()) return;
    const int state = GetPlayerState();
    if (IsSwitching() || state == libvlc_Stopping) return;
    // A user seek wins over a pending restore.
    DropPositionRestore();
    if (Player() == nullptr || targetUs < 0) return;
    const std::uint64_t now = Now();
    UserSeek& last = Transport.Seek;
    const std::uint64_t token = Switch.CurrentMediaToken;
    // Skips the same target on the same medium within 100 ms: sent at 1000, a repeat at 1080 is
    // dropped and one at 1101 is sent. The tick is not renewed by a skip, so the window runs from
    // the last seek that was sent.
    if (token != 0 && token == last.LastSeekMediaToken && targetUs == last.LastSeekTargetUs && last.LastSeekTick != 0 &&
        last.LastSeekTick <= now && now - last.LastSeekTick <= 100) {
        if (LogsOn()) Log(L"USER_SEEK_DUPLICATE_SKIPPED | target_us=" + std::to_wstring(targetUs));
        return;
    }
    InvalidateTimelinePreview(0);
    const std::int64_t before = libvlc_media_player_get_time(Player());
    // Counts attempts, including those that libVLC refuses, but not skipped duplicates.
    ++Transport.SeekSerial;
    last.LastSeekTick = now;
    last.LastSeekTargetUs = targetUs;
    // The last argument turns off fast seeking, so libVLC aims for the exact time.
    const int result = libvlc_media_player_set_time(Player(), targetUs, false);
    // After a failure the token is stored as 0, which the duplicate check does not match, so the
    // same target can be tried again at once.
    last.LastSeekMediaToken = result == 0 ? token : 0;
    if (LogsOn())
        Log(L"USER_SEEK_REQUEST | serial=" + std::to_wstring(Transport.SeekSerial) + L" | before_us=" +
            std::to_wstring(before) + L" | target_us=" + std::to_wstring(targetUs) + L" | rc=" +
            std::to_wstring(result) + L" | media_identity=" + std::to_wstring(token));
}

// Goes through Seek and so keeps all its checks. Fractions outside 0 to 1 are clamped: for a
// length of 8000000, 0.25 gives 2000000 and 1.5 gives 8000000. A length below 1 is not known yet
// and is ignored.
void VlcBackend::SeekToFraction(double fraction) {
    // A NaN fraction would be cast to an integer target, which is undefined.
    if (Player() == nullptr || !std::isfinite(fraction)) return;
    const std::int64_t length = libvlc_media_player_get_length(Player());
    if (length < 1) return;
    const double clamped = std::clamp(fraction, 0.0, 1.0);
    Seek(static_cast<std::int64_t>(static_cast<double>(length) * clamped));
}

// The user's intent is asked before the player, so a pause or stop shows at once even if libVLC
// has not followed yet.
bool VlcBackend::IsPlaying() const {
    const TransportIntent& intent = Transport.Intent;
    if (Player() == nullptr || CurrentPath.empty() || intent.PausedByUser || intent.Stopped) return false;
    // During a switch the player still speaks for the old medium. The answer is therefore the
    // queued play, and only once the wait for the stop is over.
    if (IsSwitching()) return Switch.PlayQueued && !Switch.SwitchWaitingForStop;
    if (libvlc_media_player_is_playing(Player())) return true;
    // The resume may land between the two calls: a state that turned to playing counts too.
    const libvlc_state_t state = libvlc_media_player_get_state(Player());
    // A paused state counts as playing only within the grace period set by a resume.
    return state == libvlc_Playing || (state == libvlc_Paused && Now() < intent.PlayGraceUntil);
}

// True while the player state may still change by itself: during a release, hold, opening,
// stopping, switch or pending restore, and for a short while after the last open, seek or restore
// action.
bool VlcBackend::IsTransitionActive() const {
    if (Releasing.Held()) return true;
    if (Player() == nullptr || CurrentPath.empty()) return false;
    if (Transport.Hold) return true;
    const int state = libvlc_media_player_get_state(Player());
    if (state == libvlc_Opening || state == libvlc_Stopping || IsSwitching() || Restore.Position.ResumeTargetUs >= 1 ||
        Restore.Tracks.TrackRestorePending || Restore.Tracks.TrackVerifyPending)
        return true;
    const std::uint64_t now = Now();
    // Zero means that it did not happen, and a tick later than now is rejected because the
    // unsigned difference would wrap. A tick of 5000 is recent at 7999 but no longer at 8000.
    auto recent = [now](std::uint64_t tick) { return tick != 0 && tick <= now && now - tick < 3000; };
    return recent(Transport.LastOpenTick) || recent(Transport.Seek.LastSeekTick) ||
           recent(Restore.LastRestoreActionTick);
}

bool VlcBackend::SetRate(float rate) {
    // NaN passes any clamp and reaches libVLC as it is.
    if (!std::isfinite(rate)) return false;
    // The factor is kept even without a player, while the result is then false: it tells only
    // whether libVLC took the rate.
    Settings.RateFactor = std::clamp(rate, 0.25f, 4.0f);
    return Player() != nullptr && libvlc_media_player_set_rate(Player(), Settings.RateFactor) == 0;
}

void VlcBackend::SetVolume(std::int32_t percent) {
    // Stored before the player is checked, so the wanted volume is known even if none exists.
    Settings.Volume = std::clamp(percent, 0, 100);
    if (Player() != nullptr) libvlc_audio_set_volume(Player(), Settings.Volume);
}

void VlcBackend::SetSubtitleScale(float scale) {
    if (!std::isfinite(scale)) return;
    // Scales outside the range are pulled to its edge, for example 2.0 to 1.15.
    Settings.SubtitleTextScale = std::clamp(scale, 0.65f, 1.15f);
    if (Player() != nullptr) libvlc_video_set_spu_text_scale(Player(), Settings.SubtitleTextScale);
}

void VlcBackend::SetViewMode(std::int32_t mode) {
    // Clamping first keeps the cast within the three modes. The mode is stored even during a
    // release.
    Settings.ViewMode = static_cast<VideoViewMode>(std::clamp(mode, 0, 2));
    // A released output is not ours to write; the next player takes the mode at creation.
    if (Releasing.Held()) return;
    // The custom output receives the mode directly; ApplyViewMode acts only for the native one, so
    // both calls are needed.
    Output.SetViewMode(static_cast<std::int32_t>(Settings.ViewMode));
    ApplyViewMode();
}

void VlcBackend::ApplyViewMode() {
    if (!Renderer.NativeOutput || Player() == nullptr) return;
    if (Settings.ViewMode == VideoViewMode::Fit) {
        libvlc_video_set_display_fit(Player(), libvlc_video_fit_smaller);
        // A marker that no fixed scale is set. It lies far enough from every real scale that the
        // comparison at the end sends the next one.
        Settings.AppliedVideoScale = -1.0f;
        return;
    }
    MediaStreamInfo info;
    CollectTrackInfo(libvlc_track_video, info);
    CollectTrackInfo(libvlc_track_audio, info);
    CollectTrackInfo(libvlc_track_text, info);
    RECT client{};
    // Without a window or a readable size the rectangle is empty. The scale then stays 0 and the
    // picture is fitted to the window.
    if (Renderer.VideoWindow == nullptr || !GetClientRect(Renderer.VideoWindow, &client)) client = RECT{};
    const double clientWidth = client.right - client.left;
    const double clientHeight = client.bottom - client.top;
    double scale = 0.0;
    if (clientWidth > 0 && clientHeight > 0 && info.Width != 0 && info.Height != 0) {
        // A missing sample aspect counts as square pixels, which also avoids a division by zero.
        const double sar = info.SampleAspectNum != 0 && info.SampleAspectDen != 0
                               ? static_cast<double>(info.SampleAspectNum) / info.SampleAspectDen
                               : 1.0;
        if (Settings.ViewMode == VideoViewMode::Original) {
            scale = 1.0;
        } else {
            // The width is first corrected by the sample aspect: 1440 pixels at 4:3 are shown as
            // 1920.
            const double horizontal = clientWidth / (info.Width * sar);
            const double vertical = clientHeight / info.Height;
            // The larger factor fills the window and lets the picture overlap on the other axis. A
            // 1920x1080 video in a 1920x1200 window gives 1.0 and 1.11, so 1.11 is used.
            scale = std::clamp(vertical > horizontal ? vertical : horizontal, 0.01, 100.0);
        }
    }
    if (scale <= 0.0) {
        libvlc_video_set_display_fit(Player(), libvlc_video_fit_smaller);
        Settings.AppliedVideoScale = -1.0f;
        return;
    }
    // Tiny changes are not sent again: from 1.110, a new 1.112 is dropped and 1.120 is applied.
    if (std::abs(scale - static_cast<double>(Settings.AppliedVideoScale)) >= 0.005) {
        libvlc_video_set_display_fit(Player(), libvlc_video_fit_none);
        libvlc_video_set_scale(Player(), static_cast<float>(scale));
        Settings.AppliedVideoScale = static_cast<float>(scale);
    }
}

// Repeating the current value has no effect. The preview is invalidated only when a hold begins,
// not when it ends.
void VlcBackend::SetHold(bool hold) {
    if (hold == Transport.Hold) return;
    Transport.Hold = hold;
    if (hold) InvalidateTimelinePreview(0);
}

// Called after the pause command, so the stored time is the clock after it. Only one command is
// tracked: a new one replaces a waiting one, which is logged as superseded. With logging off the
// record is cleared.
void VlcBackend::RecordTransportAck(bool paused, std::uint64_t commandTick) {
    if (!LogsOn()) {
        Transport.Ack = TransportAck{};
        return;
    }
    if (Transport.Ack.AckCommandTick != 0) Log(L"TRANSPORT_ACK | result=superseded");
    Transport.Ack = TransportAck{commandTick, Switch.CurrentMediaToken, GetTime(), paused};
}

void VlcBackend::LogTransportAck(std::int32_t observedState) {
    const TransportAck& ack = Transport.Ack;
    if (ack.AckCommandTick == 0) return;
    const std::uint64_t now = Now();
    // If the medium has changed, the record is dropped without a log line, since the state seen
    // now says nothing about the old command.
    if (ack.AckMediaToken == Switch.CurrentMediaToken) {
        const bool observed =
            (ack.AckPaused && observedState == libvlc_Paused) || (!ack.AckPaused && observedState == libvlc_Playing);
        const std::uint64_t elapsed = now >= ack.AckCommandTick ? now - ack.AckCommandTick : 0;
        // Keeps the record for a later call until the expected state appears or 2000 ms have
        // passed; after that it is logged as a timeout and cleared.
        if (!observed && elapsed < 2000) return;
        if (LogsOn())
            Log(std::wstring(L"TRANSPORT_ACK | result=") + (observed ? L"state_observed" : L"timeout") + L" | paused=" +
                (ack.AckPaused ? L"1" : L"0") + L" | elapsed_ms=" + std::to_wstring(elapsed) + L" | clock_delta_us=" +
                std::to_wstring(GetTime() - ack.AckTimeUs) +
                L" | clock_baseline=post_command | audible_pause_latency=unmeasured | media_identity=" +
                std::to_wstring(ack.AckMediaToken));
    }
    Transport.Ack = TransportAck{};
}
