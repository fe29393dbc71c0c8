// The registry side of playback on the main window: the progress capture handed to the
// progress writer and the resume lookup an open deferred. Nothing here waits beyond the
// 25 ms resume read.
#include "mainwindow/PlayerHostWindow.h"

#include "common/EnvironmentSwitches.h"
#include "persistence/PlaybackStateStore.h"

#include <new>

namespace {

constexpr std::uint64_t kCaptureIntervalMs = 15000;
constexpr std::int64_t kResumeReachedUs = 2'000'000;
constexpr std::int64_t kResumeFloorUs = 3'000'000;
constexpr int kResumeAbBeginning = 2;

// True when playback has not yet come within 2 s of `targetUs` (> 0); no overflow for
// any position.
bool BeforeResumeTarget(std::int64_t positionUs, std::int64_t targetUs) {
    return positionUs < targetUs - kResumeReachedUs;
}

}  // namespace

void PlayerHostWindow::QueuePlaybackProgress(bool force) {
    if (Lifetime.Closing || Life.RetireState != 0 || Engine.IsMediaSwitchPending() || Open.StoppedByUser ||
        HistoryWritesSuspended() || GetResumeAbMode() != 0 || Resume.Pending || !Open.IdentityValid ||
        Engine.CurrentMediaPath().empty()) {
        return;
    }
    const std::uint64_t now = Now();
    if (!force && now >= Capture.LastCaptureTick && now - Capture.LastCaptureTick < kCaptureIntervalMs) return;
    const std::int64_t position = Engine.GetTime();
    const std::int64_t length = Engine.GetLength();
    if (length > 0) Open.LastKnownDurationUs = length;
    if (position < 0 || length <= 0 || position > length) return;
    if (Resume.TargetUs > 0) {
        if (Engine.GetRestoreStatus().ResumeTargetUs > 0 || BeforeResumeTarget(position, Resume.TargetUs)) {
            return;
        }
        Resume.TargetUs = -1;
    }
    try {
        ProgressRecord record = CurrentProgressRecord(position, length);
        Capture.LastCaptureTick = now;
        if (!ProgressWriter.Enqueue(std::move(record))) {
            Capture.LastCaptureTick = 0;
            LogLine(L"PLAYBACK_PROGRESS_QUEUE_DEFERRED | reason=enqueue_failed | ui_registry_write=0");
        }
    } catch (const std::bad_alloc&) {
        Capture.LastCaptureTick = 0;  // the next poll tick tries again
    }
}

ProgressRecord PlayerHostWindow::CurrentProgressRecord(std::int64_t positionUs, std::int64_t durationUs) {
    ProgressRecord record;
    Engine.DetectCurrentTracks(&record.AudioTracksListed, &record.SubtitleTracksListed);
    record.Tracks = Engine.GetTrackSelection();
    record.Identity = Open.Identity;
    record.PositionUs = positionUs;
    record.DurationUs = durationUs;
    record.WatchSessionSerial = Open.WatchSession;
    return record;
}

bool PlayerHostWindow::ApplyResumeTracks(const TrackSelection& tracks) {
    const bool subtitleChosen =
        tracks.SelectedSubtitle || tracks.SubtitlesDisabled || !tracks.ExternalSubtitlePath.empty();
    if (tracks.SelectedAudio || subtitleChosen) Engine.SetResumeRecord(tracks);
    return subtitleChosen;
}

void PlayerHostWindow::ApplyDeferredResume() {
    if (!Resume.Pending) return;
    if (Open.StoppedByUser || Resume.Session != Open.WatchSession || !Open.IdentityValid ||
        Engine.CurrentMediaPath() != Resume.Path) {
        Resume.Pending = false;
        Resume.Path.clear();
        return;
    }
    if (Capture.TerminalDraft.Record || Capture.OpenRecordDeferred) return;
    const IntentReplayResult replay = ProgressWriter.GetReplayResult();
    if (replay.Started && !replay.Finished) return;
    if (!ProgressWriter.WaitIdle(0)) return;
    Resume.Pending = false;
    const std::wstring path = std::exchange(Resume.Path, std::wstring());
    // An intent that could not be applied (rejected) leaves the store as unconfirmed for
    // its file as one left pending does: either way the stored position may be stale.
    if (replay.Finished && (replay.ReadFailed || replay.Rejected > 0 || replay.Deferred > 0)) {
        LogLine(L"PLAYBACK_RESUME_DEFERRED_REJECTED | reason=journal_incomplete");
        return;
    }
    bool lookupSidecar = true;
    PlaybackStateRecord record;
    if (PlaybackStateStore::TryLoad(Open.Identity, record)) {
        const std::int64_t time = Engine.GetTime();
        if (GetResumeAbMode() != kResumeAbBeginning && !record.Completed && record.PositionUs > kResumeFloorUs &&
            (time < 0 || BeforeResumeTarget(time, record.PositionUs))) {
            Engine.ResetRestoreState(record.PositionUs);
            Resume.TargetUs = record.PositionUs;
            LogLine(L"PER_FILE_RESUME_DEFERRED_APPLIED | position_ms=" + std::to_wstring(record.PositionUs / 1000));
        }
        lookupSidecar = !ApplyResumeTracks(record.Tracks);
    }
    if (lookupSidecar) QueueSidecarSubtitleLookup(path);
}
