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

struct IntentVerdict {
    uint32_t Code = 0;  // kVerdictReject, kVerdictAlreadyDone or kVerdictRewrite
    bool RewriteResume = false;
    bool RewriteHistory = false;
};
inline constexpr uint32_t kVerdictReject = 0;
inline constexpr uint32_t kVerdictAlreadyDone = 1;
inline constexpr uint32_t kVerdictRewrite = 2;

struct TerminalUpdateResult {
    bool Journaled = false;
    bool ResumeWritten = false;
    bool HistoryWritten = false;
    bool IntentRemoved = false;
};

// Results of ReplayTerminalIntent.
inline constexpr int kReplayReadFailed = 0;
inline constexpr int kReplayRejected = 1;     // the intent can never apply; removed from the journal
inline constexpr int kReplayNotFinished = 2;  // a rewrite or the removal failed; the intent stays
inline constexpr int kReplayRewritten = 3;
inline constexpr int kReplayAlreadyApplied = 4;

TerminalUpdateResult ApplyTerminalUpdate(const TerminalIntent& intent);
int ReplayTerminalIntent(const TerminalIntent& intent);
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
