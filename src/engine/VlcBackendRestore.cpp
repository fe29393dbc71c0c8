// Position and track restore of a reopened file, one small step per poll.
#include "engine/VlcBackend.h"

#include "engine/FileMrl.h"

#include <algorithm>
#include <utility>

namespace {

// How long the startup gate wants steady progress before it reports Stable. The gate's other
// limit, below, is repeated as plain text in the skip log of RestorePosition, so both have to
// change together.
constexpr std::uint64_t kStableMs = 1200;
constexpr std::uint64_t kStartupTimeoutMs = 20000;
// Counted from the first poll that finds a known length but no seeking, not from the opening of
// the file.
constexpr std::uint64_t kSeekableWaitMs = 10000;
// Counted in calls of RestoreTracks, not in time, so the real wait depends on how often the caller
// polls. Polls spent waiting for the startup gate are not counted.
constexpr std::uint32_t kTrackRestorePolls = 80;
constexpr std::uint32_t kSubtitleWaitPolls = 50;
constexpr std::uint32_t kExternalSubtitleAttempts = 5;
constexpr std::uint32_t kVerifyPolls = 20;

// Tries the strongest evidence first: identity, then name, then plain index. A saved key that
// matches nothing falls through to the name, and a name that matches nothing falls through to the
// index, so the result can be a different track that now holds the old index. Among duplicates the
// first entry wins. The returned pointer points into the list, which must outlive it; null means
// no match.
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

// Integer division drops the rest, so 1500999 us is logged as 1500.
std::wstring Ms(std::int64_t us) { return std::to_wstring(us / 1000); }

}  // namespace

// Combines the player state with what the user asked for, because the two differ while a start
// state is still pending. With PausedByUser and PauseWhenStarted both set and the player running,
// the sample says playing, so restore can see progress. Once PauseWhenStarted is cleared, the same
// player state yields paused. Both flags can be false, for instance while the media is opening.
PlaybackProgressSample VlcBackend::SnapshotPlaybackProgress() const {
    const TransportIntent& intent = Transport.Intent;
    PlaybackProgressSample sample;
    sample.Tick = Now();
    sample.MediaToken = Switch.CurrentMediaToken;
    const int state = GetPlayerState();
    sample.Playing = state == libvlc_Playing && !intent.Stopped && (!intent.PausedByUser || intent.PauseWhenStarted);
    sample.Paused = (!sample.Playing && state == libvlc_Paused) || (intent.PausedByUser && !intent.PauseWhenStarted);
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

// Feeds one fresh sample to the gate that RestorePosition and RestoreTracks share, so one round of
// polling may evaluate it twice.
PositionRestoreGate::Verdict VlcBackend::EvaluateRestoreStartupGate() {
    using Verdict = PositionRestoreGate::Verdict;
    PositionRestoreGate& gate = Restore.RestoreGate;
    const PlaybackProgressSample sample = SnapshotPlaybackProgress();
    // The latches are read before Evaluate, which may set them. Comparing old with new limits the
    // log to the poll on which the verdict is first reached.
    const bool wasStable = gate.Stable;
    const bool wasTimedOut = gate.TimedOut;
    const Verdict result = gate.Evaluate(sample, kStableMs, kStartupTimeoutMs);
    const bool newlyLatched =
        (result == Verdict::Stable && !wasStable) || (result == Verdict::TimedOut && !wasTimedOut);
    if (newlyLatched && LogsOn()) {
        // The ticks are unsigned: without the comparison an earlier sample tick would wrap to a
        // huge elapsed time.
        const std::uint64_t elapsed = sample.Tick > gate.FirstTick ? sample.Tick - gate.FirstTick : 0;
        Log(std::wstring(L"POSITION_RESTORE_STARTUP_GATE | state=") +
            (result == Verdict::Stable ? L"stable" : L"timeout") + L" | elapsed_ms=" + std::to_wstring(elapsed) +
            L" | progress_samples=" + std::to_wstring(gate.AdvanceCount) + L" | stats_valid=" +
            (sample.StatsValid ? L"1" : L"0") + L" | read_bytes=" + std::to_wstring(sample.ReadBytes) +
            L" | demux_read_bytes=" + std::to_wstring(sample.DemuxReadBytes) + L" | displayed=" +
            std::to_wstring(sample.DisplayedPictures) + L" | played_audio=" +
            std::to_wstring(sample.PlayedAudioBuffers));
    }
    return result;
}

// Each call moves the restore on by at most one step: wait for steady playback, issue a single
// seek, then wait for its confirmation. The target stays positive as long as work remains. A seek
// is never repeated, so a rejected or unconfirmed one ends the restore. The pending stop or pause
// is handled last and runs even when no position is to be restored.
void VlcBackend::RestorePosition() {
    using Verdict = PositionRestoreGate::Verdict;
    if (Player() == nullptr || CurrentPath.empty() || IsSwitching()) return;
    PositionRestore& position = Restore.Position;
    const TrackRestore& tracks = Restore.Tracks;
    const std::uint64_t now = Now();

    bool ready = true;
    if (position.ResumeTargetUs > 0) {
        const Verdict gate = EvaluateRestoreStartupGate();
        if (gate == Verdict::Waiting) {
            // This blocks only a new seek. A seek already issued is still checked for confirmation
            // below.
            ready = false;
        } else if (gate == Verdict::TimedOut) {
            if (LogsOn())
                Log(L"POSITION_RESTORE_SKIPPED | reason=startup_not_stable | target_ms=" + Ms(position.ResumeTargetUs) +
                    L" | timeout_ms=20000");
            DropResumeTarget();
            ready = false;
        }
    }

    // With a seek in flight this branch is taken on every poll, so no second one can start.
    // Confirmed and failed verdicts both end the restore; they differ only in the log.
    if (position.ResumeTargetUs > 0 && position.RestoreSeekIssued != 0) {
        const TransportProgressGate::Verdict verdict =
            Restore.ProgressGate.Evaluate(SnapshotPlaybackProgress(), position.ResumeTargetUs);
        if (verdict != TransportProgressGate::Verdict::Waiting) {
            if (LogsOn())
                Log(std::wstring(verdict == TransportProgressGate::Verdict::Confirmed
                                     ? L"POSITION_RESTORE_SETTLED"
                                     : L"POSITION_RESTORE_FAILED | reason=unconfirmed_no_retry") +
                    L" | target_ms=" + Ms(position.ResumeTargetUs) + L" | actual_ms=" + Ms(GetTime()) +
                    L" | attempts=1");
            DropResumeTarget();
        }
    } else if (ready && !tracks.TrackRestorePending && !tracks.TrackVerifyPending && position.RestoreSeekIssued == 0 &&
               position.ResumeTargetUs > 0) {
        const std::int64_t length = GetLength();
        const std::int64_t time = GetTime();
        const std::int64_t target = position.ResumeTargetUs;
        // A length below 1 means it is not known yet, so nothing is decided and the next poll asks
        // again.
        if (length >= 1) {
            // Being close enough counts as restored and saves the seek. For a target of 60 s, any
            // time from 59.5 s to 61.5 s is accepted. A negative time is no usable position and
            // leads to a seek, even for a small target whose lower bound would be below zero.
            if (time < 0 || time > target + 1500000 || time < target - 500000) {
                if (libvlc_media_player_is_seekable(Player())) {
                    // The saved position can lie beyond the end of a file that has become shorter.
                    // With a length of 90000000 us, a target of 95000000 becomes 89999999. The
                    // clamped value is stored back because later polls confirm against it.
                    position.ResumeTargetUs = length > 0 ? std::clamp<std::int64_t>(target, 0, length - 1) : 0;
                    TransportProgressGate& confirmation = Restore.ProgressGate;
                    confirmation.Reset();
                    // The baseline is taken before the seek, so the confirmation compares later
                    // samples with the position from which the jump started. Reset has to come
                    // first, or it could wipe these two values.
                    confirmation.LastSample = SnapshotPlaybackProgress();
                    confirmation.BaseTick = now;
                    // Set before the call, so that the next poll goes to the confirmation branch
                    // above.
                    position.RestoreSeekIssued = 1;
                    InvalidateTimelinePreview(0);
                    const int result = libvlc_media_player_set_time(Player(), position.ResumeTargetUs, false);
                    Restore.LastRestoreActionTick = now;
                    if (LogsOn())
                        Log(L"POSITION_RESTORE_SEEK | target_ms=" + Ms(position.ResumeTargetUs) +
                            L" | attempt=1 | single_flight=1 | result=" + std::to_wstring(result));
                    // Zero only says that the request was accepted; arrival at the target is
                    // judged on later polls.
                    if (result != 0) {
                        if (LogsOn()) Log(L"POSITION_RESTORE_FAILED | reason=seek_rejected_no_retry");
                        DropResumeTarget();
                    }
                } else {
                    // Zero stands for a wait that has not begun, so only the first such poll sets
                    // the start time. If that is tick 50000, the restore is given up on the first
                    // poll at or after 60000.
                    if (position.WaitSeekableSince == 0) position.WaitSeekableSince = now;
                    if (!position.WaitSeekableLogged) {
                        position.WaitSeekableLogged = true;
                        if (LogsOn()) Log(L"POSITION_RESTORE_WAIT_SEEKABLE | target_ms=" + Ms(target));
                    }
                    if (now - position.WaitSeekableSince >= kSeekableWaitMs) {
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
    TransportIntent& intent = Transport.Intent;
    // The state is read here, after the seek logic, and both start requests are judged by this one
    // reading.
    const int state = GetPlayerState();
    // Stop takes precedence over pause and does not wait for the restore. While the player is
    // still opening the request stays set and is tried again on the next poll.
    if (intent.StopWhenStarted) {
        if (state == libvlc_Playing || state == libvlc_Paused) {
            libvlc_media_player_stop_async(Player());
            intent.StopWhenStarted = false;
        }
    } else if (intent.PauseWhenStarted && position.ResumeTargetUs <= 0 && !tracks.TrackRestorePending &&
               !tracks.TrackVerifyPending) {
        if (state == libvlc_Playing) {
            libvlc_media_player_set_pause(Player(), 1);
            intent.PauseWhenStarted = false;
        } else if (state == libvlc_Paused) {
            intent.PauseWhenStarted = false;
        }
    }
}

// Works in two phases over several polls: first it applies the saved selection, then it checks
// that the player really adopted it. Applying always returns before the check, since a selection
// takes effect asynchronously and is first looked at on the next poll.
void VlcBackend::RestoreTracks() {
    if (Player() == nullptr || CurrentPath.empty() || IsSwitching()) return;
    TrackRestore& restore = Restore.Tracks;
    TrackSelection& current = Restore.CurrentTracks;
    // Only a restore that also has a position waits for the gate. A timed-out gate does not hold
    // the tracks back.
    if (restore.TrackRestorePending && Restore.Position.ResumeTargetUs > 0 &&
        EvaluateRestoreStartupGate() == PositionRestoreGate::Verdict::Waiting)
        return;

    if (restore.TrackRestorePending) {
        // Polls 1 to 80 may try; the 81st gives up and keeps the saved choice as it is.
        if (++restore.TrackRestoreAttempts > kTrackRestorePolls) {
            restore.TrackRestorePending = false;
            if (LogsOn()) Log(L"TRACK_RESTORE | timed out waiting for available tracks");
            return;
        }
        const std::vector<TrackListEntry> audio = ListTracks(TrackKind::Audio);
        // An empty list usually means that the tracks are not announced yet. Without a saved audio
        // choice there is nothing to wait for.
        if (current.SelectedAudio && audio.empty()) return;

        // The done flag keeps the file from being attached again when a later step returns early
        // and this phase is repeated.
        if (!current.ExternalSubtitlePath.empty() && !restore.ExternalSubtitleDone) {
            if (!IsWellFormedFilePath(current.ExternalSubtitlePath)) {
                // A stored value that cannot name a file never reaches libVLC. The path
                // stays in the choice: only this restore is over.
                restore.ExternalSubtitleDone = true;
                if (LogsOn()) Log(L"EXTERNAL_SUBTITLE_RESTORE | ignored_not_an_existing_file");
            } else if (AttachSubtitleSlave(current.ExternalSubtitlePath)) {
                // Must happen before the copy below is made; otherwise the copy would still ask
                // for subtitles to be off and the new file would be unselected at once.
                current.SubtitlesDisabled = false;
                restore.ExternalSubtitleDone = true;
                restore.ExternalSubtitleAttempts = 0;
                Restore.LastRestoreActionTick = Now();
                if (LogsOn()) Log(L"EXTERNAL_SUBTITLE_RESTORE | attached_once");
            } else if (++restore.ExternalSubtitleAttempts < kExternalSubtitleAttempts) {
                if (restore.ExternalSubtitleAttempts == 1 && LogsOn())
                    Log(L"EXTERNAL_SUBTITLE_RESTORE | retry_pending");
                return;
            } else {
                restore.ExternalSubtitleDone = true;
                if (LogsOn()) Log(L"EXTERNAL_SUBTITLE_RESTORE | failed_after_5_attempts");
            }
        }

        // A copy, because applying changes the current selection: the disable branch below clears
        // the subtitle fields, while verification needs the choice as it was requested.
        const TrackSelection requested = current;
        restore.TrackRestoreApplying = true;
        bool audioAccepted = true;
        if (requested.SelectedAudio) {
            const TrackListEntry* entry =
                FindSavedTrack(audio, requested.AudioTrackKey, requested.AudioTrackLabel, requested.AudioTrackIndex);
            // No match, or a refused selection, does not stop the subtitle part; it only prevents
            // the verification later.
            audioAccepted = entry != nullptr && SelectTrack(TrackKind::Audio, entry->Index);
        }
        bool subtitleAccepted = true;
        bool disableAccepted = true;
        if (requested.SubtitlesDisabled) {
            libvlc_media_player_unselect_track_type(Player(), libvlc_track_text);
            current.SelectedSubtitle = false;
            current.SubtitleTrackKey.clear();
        } else if (requested.SelectedSubtitle) {
            const std::vector<TrackListEntry> subtitles = ListTracks(TrackKind::Subtitle);
            // Waiting ends at poll 50, which goes on with the empty list and so finds no entry. On
            // each poll before that, the audio selection above is made again.
            if (subtitles.empty() && restore.TrackRestoreAttempts < kSubtitleWaitPolls) {
                // The whole restore runs again next poll; the flag must not outlive this
                // call, or the user's own choice would no longer end a verification.
                restore.TrackRestoreApplying = false;
                return;
            }
            const TrackListEntry* entry = FindSavedTrack(subtitles, requested.SubtitleTrackKey,
                                                         requested.SubtitleTrackLabel, requested.SubtitleTrackIndex);
            subtitleAccepted = entry != nullptr && SelectTrack(TrackKind::Subtitle, entry->Index);
        }
        restore.TrackRestoreApplying = false;
        restore.TrackRestorePending = false;
        restore.VerifyTracks = requested;
        // Ties the verification to this media, so that a switch in between cannot have the old
        // choice checked against new tracks.
        restore.VerifyMediaToken = Switch.CurrentMediaToken;
        restore.VerifyAttempts = 0;
        // Verification starts only if each part was accepted and at least one choice was made.
        restore.TrackVerifyPending =
            audioAccepted && subtitleAccepted && disableAccepted &&
            (requested.SelectedAudio || requested.SelectedSubtitle || requested.SubtitlesDisabled);
        if ((current.SelectedAudio && audioAccepted) || (current.SelectedSubtitle && subtitleAccepted) ||
            (current.SubtitlesDisabled && disableAccepted))
            Restore.LastRestoreActionTick = Now();
        if (LogsOn())
            Log(std::wstring(L"TRACK_RESTORE | request_completed=1 | audio_accepted=") + (audioAccepted ? L"1" : L"0") +
                L" | subtitle_accepted=" + (subtitleAccepted ? L"1" : L"0") + L" | subtitle_disable_accepted=" +
                (disableAccepted ? L"1" : L"0") + L" | effective_selection=unverified_async");
        return;
    }

    if (!restore.TrackVerifyPending) return;
    // Another medium is current, so the check is dropped without a verdict.
    if (restore.VerifyMediaToken != Switch.CurrentMediaToken) {
        restore.TrackVerifyPending = false;
        return;
    }
    const TrackSelection& verify = restore.VerifyTracks;
    // A kind with no saved choice counts as verified.
    const bool audioVerified =
        !verify.SelectedAudio || IsTrackSelected(TrackKind::Audio, verify.AudioTrackKey, verify.AudioTrackLabel);
    bool subtitleVerified;
    // Off is confirmed by absence: one selected subtitle entry is enough to fail it.
    if (verify.SubtitlesDisabled) {
        subtitleVerified = true;
        for (const TrackListEntry& entry : ListTracks(TrackKind::Subtitle))
            if (entry.Selected) subtitleVerified = false;
    } else {
        subtitleVerified = !verify.SelectedSubtitle ||
                           IsTrackSelected(TrackKind::Subtitle, verify.SubtitleTrackKey, verify.SubtitleTrackLabel);
    }
    const bool verified = audioVerified && subtitleVerified;
    // The counter rises only on a failed check. Failures 1 to 19 wait for the next poll; the
    // twentieth ends the verification as a timeout.
    if (!verified && ++restore.VerifyAttempts < kVerifyPolls) return;
    restore.TrackVerifyPending = false;
    if (LogsOn())
        Log(std::wstring(verified ? L"TRACK_RESTORE_VERIFIED" : L"TRACK_RESTORE_VERIFY_TIMEOUT") +
            L" | audio_selected=" + (audioVerified ? L"1" : L"0") + L" | subtitle_selected=" +
            (subtitleVerified ? L"1" : L"0") + L" | media_identity=" + std::to_wstring(restore.VerifyMediaToken) +
            L" | observed_after_async=1");
}

// Stricter than FindSavedTrack: a non-empty key is compared by identity alone, the name counts
// only when the key is empty, and the index is not considered. With both empty the answer is
// false.
bool VlcBackend::IsTrackSelected(TrackKind kind, const std::wstring& key, const std::wstring& label) const {
    for (const TrackListEntry& entry : ListTracks(kind)) {
        if (!entry.Selected) continue;
        if (!key.empty() ? entry.Identity == key : (!label.empty() && entry.Name == label)) return true;
    }
    return false;
}

// Copies what the player has selected into the saved choice. If no track of a kind is selected,
// the earlier values stay. The result says whether tracks exist, not whether one is selected;
// either pointer may be null.
bool VlcBackend::DetectCurrentTracks(bool* audioTracksExist, bool* subtitleTracksExist) {
    const std::vector<TrackListEntry> audio = ListTracks(TrackKind::Audio);
    const std::vector<TrackListEntry> subtitles = ListTracks(TrackKind::Subtitle);
    if (audioTracksExist != nullptr) *audioTracksExist = !audio.empty();
    if (subtitleTracksExist != nullptr) *subtitleTracksExist = !subtitles.empty();
    TrackSelection& current = Restore.CurrentTracks;
    for (const TrackListEntry& entry : audio) {
        if (!entry.Selected) continue;
        current.SelectedAudio = true;
        current.AudioTrackIndex = entry.Index;
        current.AudioTrackLabel = entry.Name;
        current.AudioTrackKey = entry.Identity;
        // Only the first selected entry is recorded.
        break;
    }
    // Subtitles switched off by choice stay off, whatever the player currently has selected.
    if (!current.SubtitlesDisabled) {
        for (const TrackListEntry& entry : subtitles) {
            if (!entry.Selected) continue;
            current.SelectedSubtitle = true;
            current.SubtitleTrackIndex = entry.Index;
            current.SubtitleTrackLabel = entry.Name;
            current.SubtitleTrackKey = entry.Identity;
            break;
        }
    }
    return !audio.empty() || !subtitles.empty();
}
