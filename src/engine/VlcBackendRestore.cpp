// Position and track restore of a reopened file, one small step per poll.
#include "engine/VlcBackend.h"

#include "engine/FileMrl.h"

#include <algorithm>
#include <utility>

namespace {

constexpr std::uint64_t kStableMs = 1200;
constexpr std::uint64_t kStartupTimeoutMs = 20000;
constexpr std::uint64_t kSeekableWaitMs = 10000;
constexpr std::uint32_t kTrackRestorePolls = 80;
constexpr std::uint32_t kSubtitleWaitPolls = 50;
constexpr std::uint32_t kExternalSubtitleAttempts = 5;
constexpr std::uint32_t kVerifyPolls = 20;

const TrackListEntry* FindSavedTrack(const std::vector<TrackListEntry>& list, const std::wstring& key,
                                     const std::wstring& label, std::int64_t index) {
    if (!key.empty()) {
        for (const TrackListEntry& entry : list)
            if (entry.Identity == key) return &entry;
    }
    if (!label.empty()) {
        for (const TrackListEntry& entry : list)
            if (entry.Name == label) return &entry;
    }
    for (const TrackListEntry& entry : list)
        if (entry.Index == index) return &entry;
    return nullptr;
}

std::wstring Ms(std::int64_t us) { return std::to_wstring(us / 1000); }

}  // namespace

PlaybackProgressSample VlcBackend::SnapshotPlaybackProgress() const {
    PlaybackProgressSample sample;
    sample.Tick = Now();
    sample.MediaToken = CurrentMediaToken;
    const int state = GetPlayerState();
    sample.Playing = state == libvlc_Playing && !Stopped && (!PausedByUser || PauseWhenStarted);
    sample.Paused = (!sample.Playing && state == libvlc_Paused) || (PausedByUser && !PauseWhenStarted);
    sample.TimeUs = GetTime();
    const MediaStatsSnapshot stats = GetMediaStats();
    sample.StatsValid = stats.Valid;
    sample.ReadBytes = stats.InputBytesRead;
    sample.DemuxReadBytes = stats.DemuxBytesRead;
    sample.DecodedVideo = stats.DecodedVideoBlocks;
    sample.DecodedAudio = stats.DecodedAudioBlocks;
    sample.DisplayedPictures = stats.DisplayedPictures;
    sample.PlayedAudioBuffers = stats.PlayedAudioBuffers;
    return sample;
}

int VlcBackend::EvaluateRestoreStartupGate() {
    const PlaybackProgressSample sample = SnapshotPlaybackProgress();
    const bool wasStable = RestoreGate.Stable;
    const bool wasTimedOut = RestoreGate.TimedOut;
    const int result = RestoreGate.Evaluate(sample, kStableMs, kStartupTimeoutMs);
    const bool newlyLatched = (result == PositionRestoreGate::kStable && !wasStable) ||
                              (result == PositionRestoreGate::kTimedOut && !wasTimedOut);
    if (newlyLatched && LogsOn()) {
        const std::uint64_t elapsed = sample.Tick > RestoreGate.FirstTick ? sample.Tick - RestoreGate.FirstTick : 0;
        Log(std::wstring(L"POSITION_RESTORE_STARTUP_GATE | state=") +
            (result == PositionRestoreGate::kStable ? L"stable" : L"timeout") + L" | elapsed_ms=" +
            std::to_wstring(elapsed) + L" | progress_samples=" + std::to_wstring(RestoreGate.AdvanceCount) +
            L" | stats_valid=" + (sample.StatsValid ? L"1" : L"0") + L" | read_bytes=" +
            std::to_wstring(sample.ReadBytes) + L" | demux_read_bytes=" + std::to_wstring(sample.DemuxReadBytes) +
            L" | displayed=" + std::to_wstring(sample.DisplayedPictures) + L" | played_audio=" +
            std::to_wstring(sample.PlayedAudioBuffers));
    }
    return result;
}

void VlcBackend::RestorePosition() {
    if (Player == nullptr || CurrentPath.empty() || IsSwitching()) return;
    const std::uint64_t now = Now();

    bool ready = true;
    if (ResumeTargetUs > 0) {
        const int gate = EvaluateRestoreStartupGate();
        if (gate == PositionRestoreGate::kWaiting) {
            ready = false;
        } else if (gate == PositionRestoreGate::kTimedOut) {
            if (LogsOn())
                Log(L"POSITION_RESTORE_SKIPPED | reason=startup_not_stable | target_ms=" + Ms(ResumeTargetUs) +
                    L" | timeout_ms=20000");
            DropResumeTarget();
            ready = false;
        }
    }

    if (ResumeTargetUs > 0 && RestoreSeekIssued != 0) {
        const int verdict = ProgressGate.Evaluate(SnapshotPlaybackProgress(), ResumeTargetUs);
        if (verdict != TransportProgressGate::kWaiting) {
            if (LogsOn())
                Log(std::wstring(verdict == TransportProgressGate::kConfirmed
                                     ? L"POSITION_RESTORE_SETTLED"
                                     : L"POSITION_RESTORE_FAILED | reason=unconfirmed_no_retry") +
                    L" | target_ms=" + Ms(ResumeTargetUs) + L" | actual_ms=" + Ms(GetTime()) + L" | attempts=1");
            DropResumeTarget();
        }
    } else if (ready && !TrackRestorePending && !TrackVerifyPending && RestoreSeekIssued == 0 && ResumeTargetUs > 0) {
        const std::int64_t length = GetLength();
        const std::int64_t time = GetTime();
        const std::int64_t target = ResumeTargetUs;
        if (length >= 1) {
            if (time < 0 || time > target + 1500000 || time < target - 500000) {
                if (libvlc_media_player_is_seekable(Player)) {
                    ResumeTargetUs = length > 0 ? std::clamp<std::int64_t>(target, 0, length - 1) : 0;
                    ProgressGate.Reset();
                    ProgressGate.LastSample = SnapshotPlaybackProgress();
                    ProgressGate.BaseTick = now;
                    RestoreSeekIssued = 1;
                    RestoreSeekTick = now;
                    const int result = libvlc_media_player_set_time(Player, ResumeTargetUs, false);
                    LastRestoreActionTick = now;
                    if (LogsOn())
                        Log(L"POSITION_RESTORE_SEEK | target_ms=" + Ms(ResumeTargetUs) +
                            L" | attempt=1 | single_flight=1 | result=" + std::to_wstring(result));
                    if (result != 0) {
                        if (LogsOn()) Log(L"POSITION_RESTORE_FAILED | reason=seek_rejected_no_retry");
                        DropResumeTarget();
                    }
                } else {
                    if (WaitSeekableSince == 0) WaitSeekableSince = now;
                    if (!WaitSeekableLogged) {
                        WaitSeekableLogged = true;
                        if (LogsOn()) Log(L"POSITION_RESTORE_WAIT_SEEKABLE | target_ms=" + Ms(target));
                    }
                    if (now - WaitSeekableSince >= kSeekableWaitMs) {
                        if (LogsOn()) Log(L"POSITION_RESTORE_FAILED | reason=not_seekable");
                        DropResumeTarget();
                    }
                }
            } else {
                DropResumeTarget();  // already there
            }
        }
    }

    // The start state asked for by a queued open or a renderer rebuild.
    const int state = GetPlayerState();
    if (StopWhenStarted) {
        if (state == libvlc_Playing || state == libvlc_Paused) {
            libvlc_media_player_stop_async(Player);
            StopWhenStarted = false;
        }
    } else if (PauseWhenStarted && ResumeTargetUs <= 0 && !TrackRestorePending && !TrackVerifyPending) {
        if (state == libvlc_Playing) {
            libvlc_media_player_set_pause(Player, 1);
            PauseWhenStarted = false;
        } else if (state == libvlc_Paused) {
            PauseWhenStarted = false;
        }
    }
}

void VlcBackend::RestoreTracks() {
    if (Player == nullptr || CurrentPath.empty() || IsSwitching()) return;
    if (TrackRestorePending && ResumeTargetUs > 0 && EvaluateRestoreStartupGate() == PositionRestoreGate::kWaiting)
        return;

    if (TrackRestorePending) {
        if (++TrackRestoreAttempts > kTrackRestorePolls) {
            TrackRestorePending = false;
            if (LogsOn()) Log(L"TRACK_RESTORE | timed out waiting for available tracks");
            return;
        }
        const std::vector<TrackListEntry> audio = ListTracks(0);
        if (CurrentTracks.SelectedAudio && audio.empty()) return;

        if (!CurrentTracks.ExternalSubtitlePath.empty() && !ExternalSubtitleDone) {
            if (!IsWellFormedFilePath(CurrentTracks.ExternalSubtitlePath)) {
                // A stored value that cannot name a file never reaches libVLC. The path
                // stays in the choice: only this restore is over.
                ExternalSubtitleDone = true;
                if (LogsOn()) Log(L"EXTERNAL_SUBTITLE_RESTORE | ignored_not_an_existing_file");
            } else if (AttachSubtitleSlave(CurrentTracks.ExternalSubtitlePath)) {
                CurrentTracks.SubtitlesDisabled = false;
                ExternalSubtitleDone = true;
                ExternalSubtitleAttempts = 0;
                LastRestoreActionTick = Now();
                if (LogsOn()) Log(L"EXTERNAL_SUBTITLE_RESTORE | attached_once");
            } else if (++ExternalSubtitleAttempts < kExternalSubtitleAttempts) {
                if (ExternalSubtitleAttempts == 1 && LogsOn()) Log(L"EXTERNAL_SUBTITLE_RESTORE | retry_pending");
                return;
            } else {
                ExternalSubtitleDone = true;
                if (LogsOn()) Log(L"EXTERNAL_SUBTITLE_RESTORE | failed_after_5_attempts");
            }
        }

        const TrackSelection requested = CurrentTracks;
        TrackRestoreApplying = true;
        bool audioAccepted = true;
        if (requested.SelectedAudio) {
            const TrackListEntry* entry = FindSavedTrack(audio, requested.AudioTrackKey, requested.AudioTrackLabel,
                                                         requested.AudioTrackIndex);
            audioAccepted = entry != nullptr && SelectTrack(0, entry->Index);
        }
        bool subtitleAccepted = true;
        bool disableAccepted = true;
        if (requested.SubtitlesDisabled) {
            libvlc_media_player_unselect_track_type(Player, libvlc_track_text);
            CurrentTracks.SelectedSubtitle = false;
            CurrentTracks.SubtitleTrackKey.clear();
        } else if (requested.SelectedSubtitle) {
            const std::vector<TrackListEntry> subtitles = ListTracks(1);
            if (subtitles.empty() && TrackRestoreAttempts < kSubtitleWaitPolls) {
                // The whole restore runs again next poll; the flag must not outlive this
                // call, or the user's own choice would no longer end a verification.
                TrackRestoreApplying = false;
                return;
            }
            const TrackListEntry* entry = FindSavedTrack(subtitles, requested.SubtitleTrackKey,
                                                         requested.SubtitleTrackLabel, requested.SubtitleTrackIndex);
            subtitleAccepted = entry != nullptr && SelectTrack(1, entry->Index);
        }
        TrackRestoreApplying = false;
        TrackRestorePending = false;
        VerifyTracks = requested;
        VerifyMediaToken = CurrentMediaToken;
        VerifyAttempts = 0;
        TrackVerifyPending = audioAccepted && subtitleAccepted && disableAccepted &&
                             (requested.SelectedAudio || requested.SelectedSubtitle || requested.SubtitlesDisabled);
        if ((CurrentTracks.SelectedAudio && audioAccepted) || (CurrentTracks.SelectedSubtitle && subtitleAccepted) ||
            (CurrentTracks.SubtitlesDisabled && disableAccepted))
            LastRestoreActionTick = Now();
        if (LogsOn())
            Log(std::wstring(L"TRACK_RESTORE | request_completed=1 | audio_accepted=") + (audioAccepted ? L"1" : L"0") +
                L" | subtitle_accepted=" + (subtitleAccepted ? L"1" : L"0") + L" | subtitle_disable_accepted=" +
                (disableAccepted ? L"1" : L"0") + L" | effective_selection=unverified_async");
        return;
    }

    if (!TrackVerifyPending) return;
    if (VerifyMediaToken != CurrentMediaToken) {
        TrackVerifyPending = false;
        return;
    }
    const bool audioVerified = !VerifyTracks.SelectedAudio ||
                               IsTrackSelected(0, VerifyTracks.AudioTrackKey, VerifyTracks.AudioTrackLabel);
    bool subtitleVerified;
    if (VerifyTracks.SubtitlesDisabled) {
        subtitleVerified = true;
        for (const TrackListEntry& entry : ListTracks(1))
            if (entry.Selected) subtitleVerified = false;
    } else {
        subtitleVerified = !VerifyTracks.SelectedSubtitle ||
                           IsTrackSelected(1, VerifyTracks.SubtitleTrackKey, VerifyTracks.SubtitleTrackLabel);
    }
    const bool verified = audioVerified && subtitleVerified;
    if (!verified && ++VerifyAttempts < kVerifyPolls) return;
    TrackVerifyPending = false;
    if (LogsOn())
        Log(std::wstring(verified ? L"TRACK_RESTORE_VERIFIED" : L"TRACK_RESTORE_VERIFY_TIMEOUT") +
            L" | audio_selected=" + (audioVerified ? L"1" : L"0") + L" | subtitle_selected=" +
            (subtitleVerified ? L"1" : L"0") + L" | media_identity=" + std::to_wstring(VerifyMediaToken) +
            L" | observed_after_async=1");
}

bool VlcBackend::IsTrackSelected(int kind, const std::wstring& key, const std::wstring& label) const {
    for (const TrackListEntry& entry : ListTracks(kind)) {
        if (!entry.Selected) continue;
        if (!key.empty() ? entry.Identity == key : (!label.empty() && entry.Name == label)) return true;
    }
    return false;
}

bool VlcBackend::DetectCurrentTracks(bool* audioTracksExist, bool* subtitleTracksExist) {
    const std::vector<TrackListEntry> audio = ListTracks(0);
    const std::vector<TrackListEntry> subtitles = ListTracks(1);
    if (audioTracksExist != nullptr) *audioTracksExist = !audio.empty();
    if (subtitleTracksExist != nullptr) *subtitleTracksExist = !subtitles.empty();
    for (const TrackListEntry& entry : audio) {
        if (!entry.Selected) continue;
        CurrentTracks.SelectedAudio = true;
        CurrentTracks.AudioTrackIndex = entry.Index;
        CurrentTracks.AudioTrackLabel = entry.Name;
        CurrentTracks.AudioTrackKey = entry.Identity;
        break;
    }
    if (!CurrentTracks.SubtitlesDisabled) {
        for (const TrackListEntry& entry : subtitles) {
            if (!entry.Selected) continue;
            CurrentTracks.SelectedSubtitle = true;
            CurrentTracks.SubtitleTrackIndex = entry.Index;
            CurrentTracks.SubtitleTrackLabel = entry.Name;
            CurrentTracks.SubtitleTrackKey = entry.Identity;
            break;
        }
    }
    return !audio.empty() || !subtitles.empty();
}
