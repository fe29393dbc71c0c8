/*
 * Brings the resume record and the history record of a finished file to the completed state that
 * an intent describes. A fresh end of stream and a replay share one path: both records are read
 * into views, a verdict compares them with the intent, and just the records that are not done yet
 * are rewritten. The fresh path journals the intent before it writes, so a run cut short leaves an
 * entry the replay can finish. The entry goes once both records are done. The file is probed again
 * before each rewrite, because it may change between the steps.
 */
#include "persistence/TerminalUpdate.h"

#include "persistence/PlaybackHistoryStore.h"
#include "persistence/PlaybackStateStore.h"
#include "persistence/TerminalEofJournal.h"
#include "persistence/TerminalEofLock.h"

namespace {

// A stored record that can be compared with the intent at all.
bool IsConsistentWith(const StoredRecordView& view, const TerminalIntent& intent) {
    // A duration of 0 is accepted as not known yet, and the range checks then force the position
    // to 0 too. A known duration must equal the intent's position, which is the media duration: a
    // record of 90 s does not match an intent at 95 s.
    return SameMediaFileIdentity(view.Identity, intent.Identity) && view.PositionUs >= 0 && view.DurationUs >= 0 &&
           view.PositionUs <= view.DurationUs && (view.DurationUs == 0 || view.DurationUs == intent.PositionUs);
}

bool IsDoneAt(const StoredRecordView& view, int64_t position) {
    return view.Completed && view.DurationUs == position && view.PositionUs == position;
}

// The intent's file is there but is another version of it: edited or replaced since the
// intent was made, so the intent can never apply. A file that is not there at all may sit
// on a drive that is unplugged for now.
bool IsReplacedOnDisk(const TerminalIntent& intent) {
    MediaFileIdentity probed;
    return ProbeMediaFileIdentity(intent.Identity.IdentityPath, probed) &&
           !SameMediaFileIdentity(probed, intent.Identity);
}

}  // namespace

// An empty path matches nothing, not even another empty path, so a default-constructed identity
// can't pass as a file.
bool SameMediaFileIdentity(const MediaFileIdentity& stored, const MediaFileIdentity& intent) {
    return !stored.IdentityPath.empty() && stored.IdentityPath == intent.IdentityPath &&
           stored.SizeBytes == intent.SizeBytes && stored.LastWriteTicks == intent.LastWriteTicks;
}

bool IsIntentFileMissing(const TerminalIntent& intent) {
    MediaFileIdentity probed;
    return !ProbeMediaFileIdentity(intent.Identity.IdentityPath, probed);
}

bool IsIntentIdentityCurrent(const TerminalIntent& intent) {
    MediaFileIdentity probed;
    return ProbeMediaFileIdentity(intent.Identity.IdentityPath, probed) &&
           SameMediaFileIdentity(probed, intent.Identity);
}

// False means the records could not be judged, and both out arguments are then unchanged. A record
// that does not exist is no failure: its view comes back with Found false.
bool ReadStoredPlaybackRecords(const TerminalIntent& intent, StoredRecordView& resume, StoredRecordView& history) {
    try {
        if (!IsIntentIdentityCurrent(intent)) return false;
        PlaybackStateRecord record;
        const PlaybackStateStore::LoadResult loaded = PlaybackStateStore::Load(intent.Identity, record);
        // Kept apart from a missing record: taken as missing, an unreadable resume record could be
        // overwritten although it holds newer progress.
        if (loaded == PlaybackStateStore::LoadResult::Unusable) return false;
        PlaybackHistoryEntry entry;
        const PlaybackHistoryStore::GetResult got = PlaybackHistoryStore::Get(intent.Identity, entry);
        if (got == PlaybackHistoryStore::GetResult::Unusable) return false;
        StoredRecordView resumeView, historyView;
        if (loaded == PlaybackStateStore::LoadResult::Found) {
            resumeView.Found = true;
            resumeView.Identity = {record.Path, record.SizeBytes, record.LastWriteTicks};
            resumeView.DurationUs = record.DurationUs;
            resumeView.PositionUs = record.PositionUs;
            resumeView.LastUpdate = static_cast<uint64_t>(record.UpdatedFileTime);
            resumeView.Completed = record.Completed;
        }
        if (got == PlaybackHistoryStore::GetResult::Found) {
            if (entry.Unavailable) return false;
            historyView.Found = true;
            historyView.Identity = {entry.Path, entry.SizeBytes, entry.LastWriteTicks};
            historyView.DurationUs = entry.DurationUs;
            historyView.PositionUs = entry.PositionUs;
            historyView.LastUpdate = entry.LastPlayedFileTime;
            historyView.LastOpened = entry.LastOpenedFileTime;
            historyView.Completed = entry.Completed;
        }
        resume = std::move(resumeView);
        history = std::move(historyView);
        return true;
    } catch (...) {
        return false;
    }
}

// Works on its arguments alone and starts from Reject, so each early return refuses the intent. A
// missing resume record is acceptable and gets written; a missing history record is not.
IntentVerdict ComputeIntentVerdict(const TerminalIntent& intent, const StoredRecordView& resume,
                                   const StoredRecordView& history) {
    const int64_t position = intent.PositionUs;
    const uint64_t stamp = intent.UpdatedFileTime;
    IntentVerdict verdict;
    if (intent.Identity.IdentityPath.empty() || position <= 0 || stamp == 0) return verdict;
    if (resume.Found && !IsConsistentWith(resume, intent)) return verdict;
    if (!history.Found || !IsConsistentWith(history, intent)) return verdict;
    // The file must have been opened before the intent was stamped. An opening at or after the
    // stamp belongs to a later viewing, which the old intent must not mark as completed.
    if (history.LastOpened == 0 || history.LastOpened >= stamp) return verdict;
    // Being done outweighs the stamp. With a stamp of 100, a history record updated at 120 passes
    // if it is completed at the intent's position and rejects the intent if it is not.
    const bool resumeDone = resume.Found && IsDoneAt(resume, position);
    const bool historyDone = IsDoneAt(history, position);
    // A record that changed at or after the intent's stamp is newer than the intent.
    if (resume.Found && !resumeDone && resume.LastUpdate >= stamp) return verdict;
    if (!historyDone && history.LastUpdate >= stamp) return verdict;
    if (resumeDone && historyDone) {
        verdict.Code = VerdictCode::AlreadyDone;
        return verdict;
    }
    verdict.Code = VerdictCode::Rewrite;
    verdict.RewriteResume = !resumeDone;
    verdict.RewriteHistory = !historyDone;
    return verdict;
}

bool RewriteResumeFromIntent(const TerminalIntent& intent) {
    return IsIntentIdentityCurrent(intent) &&
           PlaybackStateStore::Save(intent.Identity, intent.PositionUs, intent.PositionUs, intent.Tracks);
}

bool RewriteHistoryFromIntent(const TerminalIntent& intent) {
    return IsIntentIdentityCurrent(intent) &&
           PlaybackHistoryStore::RecordProgress(intent.Identity, intent.PositionUs, intent.PositionUs);
}

// Without the lock, or before the journal entry exists, it returns with all flags false and no
// record touched.
TerminalUpdateResult ApplyTerminalUpdate(const TerminalIntent& intent) {
    TerminalUpdateResult result;
    try {
        TerminalEofLock lock;
        if (!lock.Acquired()) return result;
        StoredRecordView resume, history;
        if (!ReadStoredPlaybackRecords(intent, resume, history)) return result;
        const IntentVerdict verdict = ComputeIntentVerdict(intent, resume, history);
        // The order matters: Add has to succeed before the first record is written, or an
        // interruption between the two writes would leave nothing to replay.
        if (verdict.Code == VerdictCode::Reject || !IsIntentIdentityCurrent(intent) ||
            !TerminalEofJournal::Add(intent)) {
            return result;
        }
        result.Journaled = true;
        // The flag is also true when the record needed no write. A failed resume write does not
        // hold back the history write; the intent then stays journaled and a replay finishes the
        // rest.
        result.ResumeWritten = !verdict.RewriteResume || RewriteResumeFromIntent(intent);
        result.HistoryWritten = !verdict.RewriteHistory || RewriteHistoryFromIntent(intent);
        if (result.ResumeWritten && result.HistoryWritten) {
            result.IntentRemoved = TerminalEofJournal::Remove(intent);
        }
    } catch (...) {
        // The update ends where it failed; the flags tell how far it got.
    }
    return result;
}

// Takes no lock itself, unlike ApplyTerminalUpdate.
ReplayOutcome ReplayTerminalIntent(const TerminalIntent& intent) {
    try {
        StoredRecordView resume, history;
        const bool read = ReadStoredPlaybackRecords(intent, resume, history);
        if (!read && !IsReplacedOnDisk(intent)) return ReplayOutcome::ReadFailed;
        // A failed read gets here just when the file was replaced on disk; the default verdict is
        // Reject, so such an intent is removed below.
        const IntentVerdict verdict = read ? ComputeIntentVerdict(intent, resume, history) : IntentVerdict{};
        if (verdict.Code == VerdictCode::Reject) {
            // The stored records are newer than the intent or never matched it (they only
            // move forward), or the file is another version now: it can never apply. Left
            // in place it would refuse every later intent of this file.
            return TerminalEofJournal::Remove(intent) ? ReplayOutcome::Rejected : ReplayOutcome::NotFinished;
        }
        if (verdict.Code == VerdictCode::Rewrite) {
            // Stopping halfway loses nothing: the next replay reads the records afresh, finds a
            // completed resume record done and goes on with the history.
            if (verdict.RewriteResume && !RewriteResumeFromIntent(intent)) return ReplayOutcome::NotFinished;
            if (verdict.RewriteHistory && !RewriteHistoryFromIntent(intent)) return ReplayOutcome::NotFinished;
        }
        if (!TerminalEofJournal::Remove(intent)) return ReplayOutcome::NotFinished;
        return verdict.Code == VerdictCode::Rewrite ? ReplayOutcome::Rewritten : ReplayOutcome::AlreadyApplied;
    } catch (...) {
        return ReplayOutcome::ReadFailed;
    }
}

// Compares the encoded blobs, so a journal entry for the same file with another stamp or track
// choice does not count as this intent.
bool IsIntentStoredExactly(const TerminalIntent& intent) {
    try {
        std::vector<uint8_t> blob;
        std::vector<TerminalIntent> stored;
        if (!EncodeTerminalIntent(intent, blob) || !TerminalEofJournal::List(stored)) return false;
        for (const TerminalIntent& listed : stored) {
            std::vector<uint8_t> listedBlob;
            if (!EncodeTerminalIntent(listed, listedBlob)) return false;
            if (listedBlob == blob) return true;
        }
        return false;
    } catch (...) {
        return false;
    }
}
