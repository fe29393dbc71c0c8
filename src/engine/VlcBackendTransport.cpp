// Transport commands, the user's intent flags and the playback settings.
#include "engine/VlcBackend.h"

#include <algorithm>
#include <cmath>
#include <mutex>

void VlcBackend::ClearIntentFlags() {
    PauseWhenStarted = false;
    StopWhenStarted = false;
    PausedByUser = false;
    Stopped = false;
}

void VlcBackend::DropResumeTarget() {
    ResumeTargetUs = -1;
    RestoreSeekIssued = 0;
    RestoreSeekTick = 0;
}

void VlcBackend::DropPositionRestore() {
    ResumeTargetUs = -1;
    RestoreSeekIssued = 0;
    RestoreGate.Reset();
    LastRestoreActionTick = 0;
}

bool VlcBackend::Play(bool restart) {
    if (Player == nullptr || CurrentPath.empty()) return false;
    if (IsSwitching()) {
        PlayQueued = true;
        ClearIntentFlags();
        return true;
    }
    const int state = libvlc_media_player_get_state(Player);
    if (!restart && state != libvlc_Stopped && state != libvlc_Error) {
        int resume = 0;
        if (PausedByUser || state == libvlc_Paused) {
            ClearIntentFlags();
            const std::uint64_t before = Now();
            PlayGraceUntil = before + 650;
            libvlc_media_player_set_pause(Player, 0);
            const std::uint64_t callMs = Now() - before;
            RecordTransportAck(false, before);
            if (LogsOn()) Log(L"TRANSPORT_RESUME_COMMAND | call_ms=" + std::to_wstring(callMs));
            resume = 1;
        } else {
            ClearIntentFlags();
        }
        if (LogsOn()) Log(L"TRANSPORT_PLAY_REQUEST | replay=0 | resume=" + std::to_wstring(resume));
        return true;
    }
    if (libvlc_media_player_play(Player) != 0) return false;
    if (AwaitingMediaChanged) PlayRequested = true;
    if (restart && EventContext != nullptr) {
        // Stale stop and end messages of the previous run no longer match.
        const std::uint64_t token = DrawMediaToken();
        std::lock_guard<std::mutex> lock(EventContext->Mutex);
        if (EventContext->PlayingMedia != nullptr) {
            EventContext->PlayingToken = token;
            CurrentMediaToken = token;
            AppliedMediaToken = token;
        }
    }
    ClearIntentFlags();
    PlayGraceUntil = 0;
    return true;
}

void VlcBackend::Pause() {
    if (Player == nullptr || CurrentPath.empty() || Stopped) return;
    if (IsSwitching()) {
        // The switch plays the new media and pauses it at once.
        PausedByUser = true;
        PlayQueued = true;
        PauseWhenStarted = false;
        PlayGraceUntil = 0;
        return;
    }
    if (PausedByUser) return;
    PausedByUser = true;
    PauseWhenStarted = false;
    PlayGraceUntil = 0;
    const std::uint64_t before = Now();
    libvlc_media_player_set_pause(Player, 1);
    const std::uint64_t callMs = Now() - before;
    RecordTransportAck(true, before);
    if (LogsOn()) Log(L"TRANSPORT_PAUSE_REQUEST | paused=1 | explicit=1 | call_ms=" + std::to_wstring(callMs));
}

void VlcBackend::TogglePause() {
    if (Player == nullptr || CurrentPath.empty() || Stopped) return;
    if (IsSwitching()) {
        PauseWhenStarted = false;
        PausedByUser = !PausedByUser;
        PlayQueued = true;
        PlayGraceUntil = 0;
        return;
    }
    PausedByUser = !PausedByUser;
    PauseWhenStarted = false;
    const std::uint64_t before = Now();
    PlayGraceUntil = PausedByUser ? 0 : before + 650;
    libvlc_media_player_set_pause(Player, PausedByUser ? 1 : 0);
    const std::uint64_t callMs = Now() - before;
    RecordTransportAck(PausedByUser, before);
    if (LogsOn())
        Log(std::wstring(L"TRANSPORT_PAUSE_REQUEST | paused=") + (PausedByUser ? L"1" : L"0") +
            L" | explicit=1 | call_ms=" + std::to_wstring(callMs));
}

bool VlcBackend::Stop() {
    if (Player == nullptr || CurrentPath.empty()) return false;
    DropPositionRestore();
    if (IsSwitching()) {
        // The coming set_media leaves the media unplayed.
        PlayQueued = false;
        ClearIntentFlags();
        Stopped = true;
        PlayGraceUntil = 0;
        return true;
    }
    const int state = libvlc_media_player_get_state(Player);
    if (state != libvlc_Stopped && state != libvlc_Stopping && state != libvlc_Error &&
        libvlc_media_player_stop_async(Player) != 0)
        return false;
    ClearIntentFlags();
    Stopped = true;
    PlayGraceUntil = 0;
    return true;
}

void VlcBackend::Seek(std::int64_t targetUs) {
    if (AsyncRelease) return;
    const int state = GetPlayerState();
    if (IsSwitching() || state == libvlc_Stopping) return;
    // A user seek wins over a pending restore.
    DropPositionRestore();
    if (Player == nullptr || targetUs < 0) return;
    const std::uint64_t now = Now();
    if (CurrentMediaToken != 0 && CurrentMediaToken == LastSeekMediaToken && targetUs == LastSeekTargetUs &&
        LastSeekTick != 0 && LastSeekTick <= now && now - LastSeekTick <= 100) {
        if (LogsOn()) Log(L"USER_SEEK_DUPLICATE_SKIPPED | target_us=" + std::to_wstring(targetUs));
        return;
    }
    const std::int64_t before = libvlc_media_player_get_time(Player);
    ++SeekSerial;
    LastSeekTick = now;
    LastSeekTargetUs = targetUs;
    const int result = libvlc_media_player_set_time(Player, targetUs, false);
    LastSeekMediaToken = result == 0 ? CurrentMediaToken : 0;
    if (LogsOn())
        Log(L"USER_SEEK_REQUEST | serial=" + std::to_wstring(SeekSerial) + L" | before_us=" + std::to_wstring(before) +
            L" | target_us=" + std::to_wstring(targetUs) + L" | rc=" + std::to_wstring(result) +
            L" | media_identity=" + std::to_wstring(CurrentMediaToken));
}

void VlcBackend::SeekToFraction(double fraction) {
    // A NaN fraction would be cast to an integer target, which is undefined.
    if (Player == nullptr || !std::isfinite(fraction)) return;
    const std::int64_t length = libvlc_media_player_get_length(Player);
    if (length < 1) return;
    const double clamped = std::clamp(fraction, 0.0, 1.0);
    Seek(static_cast<std::int64_t>(static_cast<double>(length) * clamped));
}

std::int64_t VlcBackend::GetTime() const { return Player != nullptr ? libvlc_media_player_get_time(Player) : -1; }

bool VlcBackend::IsPlaying() const {
    if (Player == nullptr || CurrentPath.empty() || PausedByUser || Stopped) return false;
    if (IsSwitching()) return PlayQueued && !SwitchWaitingForStop;
    if (libvlc_media_player_is_playing(Player)) return true;
    return libvlc_media_player_get_state(Player) == libvlc_Paused && Now() < PlayGraceUntil;
}

bool VlcBackend::IsTransitionActive() const {
    if (AsyncRelease) return true;
    if (Player == nullptr || CurrentPath.empty()) return false;
    if (Hold) return true;
    const int state = libvlc_media_player_get_state(Player);
    if (state == libvlc_Opening || state == libvlc_Stopping || IsSwitching() || ResumeTargetUs >= 1 ||
        TrackRestorePending || TrackVerifyPending)
        return true;
    const std::uint64_t now = Now();
    auto recent = [now](std::uint64_t tick) { return tick != 0 && tick <= now && now - tick < 3000; };
    return recent(LastOpenTick) || recent(LastSeekTick) || recent(LastRestoreActionTick);
}

bool VlcBackend::SetRate(float rate) {
    // NaN passes any clamp and reaches libVLC as it is.
    if (!std::isfinite(rate)) return false;
    RateFactor = std::clamp(rate, 0.25f, 4.0f);
    return Player != nullptr && libvlc_media_player_set_rate(Player, RateFactor) == 0;
}

void VlcBackend::SetVolume(std::int32_t percent) {
    Volume = std::clamp(percent, 0, 100);
    if (Player != nullptr) libvlc_audio_set_volume(Player, Volume);
}

void VlcBackend::SetSubtitleScale(float scale) {
    if (!std::isfinite(scale)) return;
    SubtitleTextScale = std::clamp(scale, 0.65f, 1.15f);
    if (Player != nullptr) libvlc_video_set_spu_text_scale(Player, SubtitleTextScale);
}

void VlcBackend::SetViewMode(std::int32_t mode) {
    ViewMode = std::clamp(mode, 0, 2);
    // A released output is not ours to write; the next player takes ViewMode at creation.
    if (AsyncRelease) return;
    Output.SetViewMode(ViewMode);
    ApplyViewMode();
}

void VlcBackend::ApplyViewMode() {
    if (!NativeOutput || Player == nullptr) return;
    if (ViewMode == 0) {
        libvlc_video_set_display_fit(Player, libvlc_video_fit_smaller);
        AppliedVideoScale = -1.0f;
        return;
    }
    MediaStreamInfo info;
    CollectTrackInfo(libvlc_track_video, info);
    CollectTrackInfo(libvlc_track_audio, info);
    CollectTrackInfo(libvlc_track_text, info);
    RECT client{};
    if (VideoWindow == nullptr || !GetClientRect(VideoWindow, &client)) client = RECT{};
    const double clientWidth = client.right - client.left;
    const double clientHeight = client.bottom - client.top;
    double scale = 0.0;
    if (clientWidth > 0 && clientHeight > 0 && info.Width != 0 && info.Height != 0) {
        const double sar = info.SampleAspectNum != 0 && info.SampleAspectDen != 0
                               ? static_cast<double>(info.SampleAspectNum) / info.SampleAspectDen
                               : 1.0;
        if (ViewMode == 2) {
            scale = 1.0;
        } else {
            const double horizontal = clientWidth / (info.Width * sar);
            const double vertical = clientHeight / info.Height;
            scale = std::clamp(vertical > horizontal ? vertical : horizontal, 0.01, 100.0);
        }
    }
    if (scale <= 0.0) {
        libvlc_video_set_display_fit(Player, libvlc_video_fit_smaller);
        AppliedVideoScale = -1.0f;
        return;
    }
    if (std::abs(scale - static_cast<double>(AppliedVideoScale)) >= 0.005) {
        libvlc_video_set_display_fit(Player, libvlc_video_fit_none);
        libvlc_video_set_scale(Player, static_cast<float>(scale));
        AppliedVideoScale = static_cast<float>(scale);
    }
}

void VlcBackend::SetHold(bool hold) { Hold = hold; }

void VlcBackend::RecordTransportAck(bool paused, std::uint64_t commandTick) {
    if (!LogsOn()) {
        AckCommandTick = 0;
        return;
    }
    if (AckCommandTick != 0) Log(L"TRANSPORT_ACK | result=superseded");
    AckCommandTick = commandTick;
    AckMediaToken = CurrentMediaToken;
    AckTimeUs = GetTime();
    AckPaused = paused;
}

void VlcBackend::LogTransportAck(std::int32_t observedState) {
    if (AckCommandTick == 0) return;
    const std::uint64_t now = Now();
    if (AckMediaToken == CurrentMediaToken) {
        const bool observed = (AckPaused && observedState == libvlc_Paused) ||
                              (!AckPaused && observedState == libvlc_Playing);
        const std::uint64_t elapsed = now >= AckCommandTick ? now - AckCommandTick : 0;
        if (!observed && elapsed < 2000) return;
        if (LogsOn())
            Log(std::wstring(L"TRANSPORT_ACK | result=") + (observed ? L"state_observed" : L"timeout") +
                L" | paused=" + (AckPaused ? L"1" : L"0") + L" | elapsed_ms=" + std::to_wstring(elapsed) +
                L" | clock_delta_us=" + std::to_wstring(GetTime() - AckTimeUs) +
                L" | clock_baseline=post_command | audible_pause_latency=unmeasured | media_identity=" +
                std::to_wstring(AckMediaToken));
    }
    AckCommandTick = 0;
}
