// Turns an end-of-file intent into a consistent pair of stored records (resume and
// history, both completed at the media duration): ApplyTerminalUpdate for a fresh end of
// stream, ReplayTerminalIntent for an intent an earlier run left in the journal. The
// verdict keeps an old intent from overwriting newer progress. Progress writer thread,
// under TerminalEofLock; nothing here logs or throws.
#pragma once

#include "persistence/TerminalIntent.h"

#include <cstdint>

// One stored record as the verdict compares it.
struct StoredRecordView {
    bool Found = false;
    MediaFileIdentity Identity;
    int64_t DurationUs = 0;
    int64_t PositionUs = 0;
    uint64_t LastUpdate = 0;  // resume: UpdatedFileTime; history: LastPlayedFileTime
    uint64_t LastOpened = 0;  // history only
    bool Completed = false;
};

enum class VerdictCode : uint32_t {
    Reject = 0,
    AlreadyDone = 1,  // both records are completed at the intent's position
    Rewrite = 2,
};

struct IntentVerdict {
    VerdictCode Code = VerdictCode::Reject;
    bool RewriteResume = false;  // both false unless Code is Rewrite
    bool RewriteHistory = false;
};

struct TerminalUpdateResult {
    bool Journaled = false;
    bool ResumeWritten = false;
    bool HistoryWritten = false;
    bool IntentRemoved = false;
};

// Results of ReplayTerminalIntent.
enum class ReplayOutcome : int32_t {
    ReadFailed = 0,
    Rejected = 1,     // the intent can never apply; removed from the journal
    NotFinished = 2,  // a rewrite or the removal failed; the intent stays
    Rewritten = 3,
    AlreadyApplied = 4,
};

TerminalUpdateResult ApplyTerminalUpdate(const TerminalIntent& intent);
ReplayOutcome ReplayTerminalIntent(const TerminalIntent& intent);
IntentVerdict ComputeIntentVerdict(const TerminalIntent& intent, const StoredRecordView& resume,
                                   const StoredRecordView& history);
bool ReadStoredPlaybackRecords(const TerminalIntent& intent, StoredRecordView& resume, StoredRecordView& history);
bool IsIntentIdentityCurrent(const TerminalIntent& intent);
// No file to replay the intent against (gone, or its drive unplugged for now): a replay
// could only defer it.
bool IsIntentFileMissing(const TerminalIntent& intent);
bool IsIntentStoredExactly(const TerminalIntent& intent);
bool RewriteResumeFromIntent(const TerminalIntent& intent);
bool RewriteHistoryFromIntent(const TerminalIntent& intent);
bool SameMediaFileIdentity(const MediaFileIdentity& stored, const MediaFileIdentity& intent);
