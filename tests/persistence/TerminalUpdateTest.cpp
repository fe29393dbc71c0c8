/*
 * Runs the update that marks a file as completed at the end of its stream, against real records in
 * the registry and a real file on disk. An intent is put in the journal, the resume record and the
 * history record are rewritten from it, and it leaves the journal once both agree with it.
 * ApplyTerminalUpdate does this for a fresh intent, and ReplayTerminalIntent for one that was left
 * in the journal. The tests break one step at a time and check which records changed and whether
 * the intent is still stored. Time stamps decide whether an intent is newer than the records, so
 * the order of the calls in a test matters.
 */
#include "persistence/PlaybackHistoryStore.h"
#include "persistence/PlaybackStateStore.h"
#include "persistence/TerminalEofJournal.h"
#include "persistence/TerminalEofLock.h"
#include "persistence/TerminalUpdate.h"

#include "RegistryFixture.h"
#include "TestFolders.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

using z9test::RawKey;

// In microseconds: 600 seconds, or ten minutes.
constexpr int64_t kDuration = 600'000'000;

uint64_t Now() {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    // The high half is widened before the shift, because shifting a 32-bit value by 32 is
    // undefined.
    return (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

// Replaces a store's record of `identity` by a flat copy in a volatile key: it reads as
// before, but no slot can be created under it, so the next write of it fails.
template <typename Record>
void MakeUnwritable(const wchar_t* store, const MediaFileIdentity& identity, void (*writeFlat)(HKEY, const Record&),
                    const Record& record) {
    const std::wstring path = z9test::kProductKey + L"\\" + store + L"\\" + RecordKeyName(identity);
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str()));
    // The key itself has to be gone: RegCreateKeyExW opens an existing key as it is and ignores
    // the volatile option. The result is not checked, since the call above may already have taken
    // the key away.
    RegDeleteKeyW(HKEY_CURRENT_USER, path.c_str());
    HKEY key;
    // Windows refuses to create a lasting subkey below a volatile key, and this is what makes the
    // store's next write fail.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    writeFlat(key, record);
    RegCloseKey(key);
}

void SetQ(HKEY k, const wchar_t* n, uint64_t v) { RegSetValueExW(k, n, 0, REG_QWORD, (const BYTE*)&v, 8); }
void SetD(HKEY k, const wchar_t* n, DWORD v) { RegSetValueExW(k, n, 0, REG_DWORD, (const BYTE*)&v, 4); }
// The registry counts bytes, terminator included: a text of 4 units takes (4 + 1) x 2 = 10.
void SetS(HKEY k, const wchar_t* n, const std::wstring& v) {
    RegSetValueExW(k, n, 0, REG_SZ, (const BYTE*)v.c_str(), (DWORD)(v.size() + 1) * 2);
}

// The tracks are not copied. Watched() saves empty ones, and the tests that use this copy look at
// positions.
void WriteFlatResume(HKEY k, const PlaybackStateRecord& r) {
    SetS(k, L"Path", r.Path);
    SetQ(k, L"SizeBytes", r.SizeBytes);
    SetQ(k, L"LastWriteTicks", r.LastWriteTicks);
    SetQ(k, L"PositionUs", r.PositionUs);
    SetQ(k, L"DurationUs", r.DurationUs);
    SetQ(k, L"UpdatedFileTime", r.UpdatedFileTime);
    SetD(k, L"Completed", r.Completed);
    SetD(k, L"Version", 1);
}

void WriteFlatHistory(HKEY k, const PlaybackHistoryEntry& e) {
    SetS(k, L"Path", e.Path);
    SetQ(k, L"SizeBytes", e.SizeBytes);
    SetQ(k, L"LastWriteTicks", e.LastWriteTicks);
    SetQ(k, L"PositionUs", e.PositionUs);
    SetQ(k, L"DurationUs", e.DurationUs);
    SetQ(k, L"FirstSeenFileTime", e.FirstSeenFileTime);
    SetQ(k, L"LastOpenedFileTime", e.LastOpenedFileTime);
    SetQ(k, L"LastPlayedFileTime", e.LastPlayedFileTime);
    SetQ(k, L"PlayCount", e.PlayCount);
    SetD(k, L"Completed", e.Completed);
    SetD(k, L"Favorite", e.Favorite);
    SetD(k, L"Unavailable", e.Unavailable);
    SetD(k, L"Version", 4);
}

// Holds one small media file and its probed identity, from which the helpers build intents and
// look up records. The members are public because the case table below reaches them through a
// TerminalUpdateTest reference from inside a derived test class, which protected access would not
// allow.
class TerminalUpdateTest : public z9test::RegistryTest {
public:
    void SetUp() override {
        RegistryTest::SetUp();
        Path = Folder.File(L"Episode.mkv");
        // The file has to exist before it is probed. A failed ASSERT in SetUp keeps the test body
        // from running with an empty identity.
        ASSERT_TRUE(z9test::WriteFileBytes(Path, "episode"));
        ASSERT_TRUE(ProbeMediaFileIdentity(Path, Identity));
    }

    // The state before an end of stream: opened, and watched part-way.
    void Watched() {
        // The open creates the history entry. Without an entry an intent is turned down, as the
        // first of the stale cases below shows.
        ASSERT_TRUE(PlaybackHistoryStore::RecordOpen(Identity));
        ASSERT_TRUE(PlaybackStateStore::Save(Identity, kDuration / 2, kDuration, {}));
        ASSERT_TRUE(PlaybackHistoryStore::RecordProgress(Identity, kDuration / 2, kDuration));
    }

    // Uses the identity as it is at the time of the call, so after an edit the file must be probed
    // again first. The position is the whole duration, as at the end of a stream. Adding 1 to the
    // time keeps the stamp later than a record written within the same clock tick, because an
    // equal stamp already counts as too old.
    TerminalIntent Intent(uint64_t serial = 9) {
        TerminalIntent intent;
        intent.Identity = Identity;
        intent.Tracks.AudioTrackKey = L"audio/1";
        intent.Tracks.SelectedAudio = true;
        intent.PositionUs = kDuration;
        intent.WatchSessionSerial = serial;
        intent.UpdatedFileTime = Now() + 1;
        return intent;
    }

    // A missing record fails the test here, but the caller still gets a blank one and goes on.
    PlaybackStateRecord Resume() {
        PlaybackStateRecord r;
        EXPECT_EQ(PlaybackStateStore::LoadResult::Found, PlaybackStateStore::Load(Identity, r));
        return r;
    }
    PlaybackHistoryEntry History() {
        PlaybackHistoryEntry e;
        EXPECT_EQ(PlaybackHistoryStore::GetResult::Found, PlaybackHistoryStore::Get(Identity, e));
        return e;
    }
    size_t JournalSize() {
        std::vector<TerminalIntent> intents;
        EXPECT_TRUE(TerminalEofJournal::List(intents));
        return intents.size();
    }
    void ExpectCompleted() {
        const PlaybackStateRecord r = Resume();
        EXPECT_TRUE(r.Completed && r.PositionUs == kDuration && r.DurationUs == kDuration);
        // Watched() saved no tracks, so this key can only have come from the intent.
        EXPECT_EQ(L"audio/1", r.Tracks.AudioTrackKey);
        const PlaybackHistoryEntry e = History();
        EXPECT_TRUE(e.Completed && e.PositionUs == kDuration && e.DurationUs == kDuration);
    }

    z9test::TempFolder Folder;
    std::wstring Path;
    MediaFileIdentity Identity;
};

TEST_F(TerminalUpdateTest, FreshEndOfStreamRewritesBothAndEmptiesTheJournal) {
    Watched();
    const TerminalUpdateResult result = ApplyTerminalUpdate(Intent());
    EXPECT_TRUE(result.Journaled && result.ResumeWritten && result.HistoryWritten && result.IntentRemoved);
    ExpectCompleted();
    EXPECT_EQ(0u, JournalSize());
}

TEST_F(TerminalUpdateTest, RetryAfterAFailedHistoryRewriteFinishesTheSameIntent) {
    Watched();
    // History() is evaluated before the call deletes the record, so the flat copy holds the entry
    // as it was.
    MakeUnwritable(L"PlaybackHistory", Identity, WriteFlatHistory, History());
    const TerminalIntent intent = Intent();
    TerminalUpdateResult result = ApplyTerminalUpdate(intent);
    EXPECT_TRUE(result.Journaled && result.ResumeWritten);
    EXPECT_FALSE(result.HistoryWritten || result.IntentRemoved);
    // The history is not completed yet, so the intent has to stay for a retry.
    EXPECT_TRUE(IsIntentStoredExactly(intent));

    // Once the history record can be written again, the retry rewrites only the history.
    const PlaybackHistoryEntry stale = History();
    z9test::DeleteProductKey();  // drops the volatile key; put both records back as they were
    // Sets up again what the failed attempt left: the intent in the journal, a completed resume
    // record and a history still at the half.
    ASSERT_TRUE(TerminalEofJournal::Add(intent));
    ASSERT_TRUE(PlaybackStateStore::Save(Identity, kDuration, kDuration, intent.Tracks));
    {
        UniqueHkey key;
        DWORD disposition;
        ASSERT_TRUE(PlaybackHistoryStore::OpenRecordKey(Identity, true, key, disposition));
        // The old entry goes back with its old times. A newly recorded open would be later than
        // the intent's stamp, and the intent would be rejected.
        ASSERT_TRUE(PlaybackHistoryStore::WriteRecord(key.Get(), stale));
    }
    // Kept to prove below that the retry leaves the resume record alone.
    const uint64_t resumeStamp = Resume().UpdatedFileTime;
    TerminalIntent later = intent;
    later.UpdatedFileTime = Now() + 1;  // stamp after the resume rewrite, as a retry keeps its own
    StoredRecordView resume, history;
    ASSERT_TRUE(ReadStoredPlaybackRecords(later, resume, history));
    const IntentVerdict verdict = ComputeIntentVerdict(later, resume, history);
    EXPECT_EQ(VerdictCode::Rewrite, verdict.Code);
    EXPECT_FALSE(verdict.RewriteResume);
    EXPECT_TRUE(verdict.RewriteHistory);
    // The resume record was saved after this intent was stamped, but it already says what the
    // intent says, so it does not make the intent stale.
    result = ApplyTerminalUpdate(intent);
    // ResumeWritten is true although this call did not write the record: it tells that the record
    // is as the intent wants it.
    EXPECT_TRUE(result.Journaled && result.ResumeWritten && result.HistoryWritten && result.IntentRemoved);
    EXPECT_EQ(resumeStamp, Resume().UpdatedFileTime);  // not rewritten again
    ExpectCompleted();
    EXPECT_EQ(0u, JournalSize());
}

// The history is completed although the resume rewrite failed; the intent stays for the
// retry or the next run.
TEST_F(TerminalUpdateTest, HistoryIsRewrittenAlthoughTheResumeRewriteFailed) {
    Watched();
    MakeUnwritable(L"PlaybackState", Identity, WriteFlatResume, Resume());
    const TerminalIntent intent = Intent();
    const TerminalUpdateResult result = ApplyTerminalUpdate(intent);
    EXPECT_TRUE(result.Journaled && result.HistoryWritten);
    EXPECT_FALSE(result.ResumeWritten || result.IntentRemoved);
    const PlaybackHistoryEntry e = History();
    EXPECT_TRUE(e.Completed && e.PositionUs == kDuration && e.DurationUs == kDuration);
    // The flat copy still stands at 300 of 600 seconds. The two records disagree for now, and the
    // stored intent is what allows this to be put right later.
    EXPECT_EQ(kDuration / 2, Resume().PositionUs);
    EXPECT_TRUE(IsIntentStoredExactly(intent));
}

TEST_F(TerminalUpdateTest, StaleOrUnmatchedIntentsChangeNothing) {
    // Each case arranges records or a file that the intent does not fit. Nothing may be written
    // then, not even the journal entry.
    struct Case {
        const char* Name;
        std::function<void(TerminalUpdateTest&)> Arrange;
    } cases[] = {
        {"no history entry",
         [](TerminalUpdateTest& t) { ASSERT_TRUE(PlaybackStateStore::Save(t.Identity, 5, kDuration, {})); }},
        {"file changed on disk",
         [](TerminalUpdateTest& t) {
             t.Watched();
             // The new text has 14 bytes instead of 7, so the identity differs by size even if the
             // write time should be the same.
             ASSERT_TRUE(z9test::WriteFileBytes(t.Path, "edited episode"));
         }},
        {"history unavailable",
         [](TerminalUpdateTest& t) {
             t.Watched();
             ASSERT_TRUE(PlaybackHistoryStore::SetUnavailable(t.Identity.IdentityPath, true));
         }},
        {"resume completed at another duration",
         [](TerminalUpdateTest& t) {
             t.Watched();
             // Completed at 600,000,005 while the intent says 600,000,000: a finished record with
             // another length is not overwritten.
             ASSERT_TRUE(PlaybackStateStore::Save(t.Identity, kDuration + 5, kDuration + 5, {}));
         }},
    };
    for (const Case& c : cases) {
        z9test::DeleteProductKey();
        // An earlier case edits the file, so its content is put back, and it is probed again
        // because the write time is new.
        ASSERT_TRUE(z9test::WriteFileBytes(Path, "episode"));
        ASSERT_TRUE(ProbeMediaFileIdentity(Path, Identity));
        c.Arrange(*this);
        const TerminalIntent intent = Intent();
        const TerminalUpdateResult result = ApplyTerminalUpdate(intent);
        EXPECT_FALSE(result.Journaled || result.ResumeWritten || result.HistoryWritten || result.IntentRemoved)
            << c.Name;
        EXPECT_EQ(0u, JournalSize()) << c.Name;
    }
    // An open at or after the intent's stamp makes the intent older than the history.
    z9test::DeleteProductKey();
    ASSERT_TRUE(z9test::WriteFileBytes(Path, "episode"));
    ASSERT_TRUE(ProbeMediaFileIdentity(Path, Identity));
    Watched();
    TerminalIntent intent = Intent();
    // Equal stamps are the border case: the intent has to be later than the last open, not just as
    // late.
    intent.UpdatedFileTime = History().LastOpenedFileTime;
    StoredRecordView resume, history;
    ASSERT_TRUE(ReadStoredPlaybackRecords(intent, resume, history));
    EXPECT_EQ(VerdictCode::Reject, ComputeIntentVerdict(intent, resume, history).Code);
}

TEST_F(TerminalUpdateTest, ReplayCodes) {
    // Rewritten and removed.
    Watched();
    TerminalIntent intent = Intent();
    // A replay works on an intent that is already in the journal, so the test puts it there by
    // hand.
    ASSERT_TRUE(TerminalEofJournal::Add(intent));
    EXPECT_EQ(ReplayOutcome::Rewritten, ReplayTerminalIntent(intent));
    ExpectCompleted();
    EXPECT_EQ(0u, JournalSize());

    // Already consistent and removed.
    ASSERT_TRUE(TerminalEofJournal::Add(intent));
    // The records were completed by the first replay, so what is left to do is the removal.
    EXPECT_EQ(ReplayOutcome::AlreadyApplied, ReplayTerminalIntent(intent));
    EXPECT_EQ(0u, JournalSize());

    // Reading failed, the file being away (its drive unplugged, say): the intent stays for
    // a later run.
    ASSERT_TRUE(TerminalEofJournal::Add(intent));
    const std::wstring away = Path + L".away";
    ASSERT_TRUE(MoveFileW(Path.c_str(), away.c_str()));
    EXPECT_EQ(ReplayOutcome::ReadFailed, ReplayTerminalIntent(intent));
    EXPECT_EQ(1u, JournalSize());
    ASSERT_TRUE(MoveFileW(away.c_str(), Path.c_str()));
    // Renaming kept size and write time, so the file has its old identity again and the same
    // intent fits.
    EXPECT_EQ(ReplayOutcome::AlreadyApplied, ReplayTerminalIntent(intent));
}

// The file was edited after its intent was journaled: the intent names a version that is
// gone, so it can never apply and must not refuse the intents of the new version.
TEST_F(TerminalUpdateTest, ReplayOfAnIntentForAnEditedFileFreesTheFile) {
    Watched();
    const TerminalIntent old = Intent(1);
    ASSERT_TRUE(TerminalEofJournal::Add(old));
    ASSERT_TRUE(z9test::WriteFileBytes(Path, "edited episode"));
    // Unlike the file that was away, this one can be read and proves to be another version, so
    // waiting would not help.
    EXPECT_EQ(ReplayOutcome::Rejected, ReplayTerminalIntent(old));
    EXPECT_EQ(0u, JournalSize());

    ASSERT_TRUE(ProbeMediaFileIdentity(Path, Identity));
    Watched();
    // The second intent could not be journaled if the first were still stored for this file.
    const TerminalUpdateResult result = ApplyTerminalUpdate(Intent(2));
    EXPECT_TRUE(result.Journaled && result.ResumeWritten && result.HistoryWritten && result.IntentRemoved);
    ExpectCompleted();
}

TEST_F(TerminalUpdateTest, ReplayStopsAtAFailedResumeRewrite) {
    Watched();
    const TerminalIntent intent = Intent();
    ASSERT_TRUE(TerminalEofJournal::Add(intent));
    MakeUnwritable(L"PlaybackState", Identity, WriteFlatResume, Resume());
    const PlaybackHistoryEntry before = History();
    // A replay gives up at the first failed rewrite, while ApplyTerminalUpdate goes on to the
    // history after the same failure.
    EXPECT_EQ(ReplayOutcome::NotFinished, ReplayTerminalIntent(intent));
    const PlaybackHistoryEntry after = History();
    EXPECT_EQ(before.PositionUs, after.PositionUs);  // the history rewrite was not tried
    EXPECT_EQ(before.LastPlayedFileTime, after.LastPlayedFileTime);
    EXPECT_EQ(1u, JournalSize());
}

// A rejected intent can never apply; left in the journal it would refuse every later
// intent of the same file.
TEST_F(TerminalUpdateTest, RejectedReplayFreesTheFileForLaterIntents) {
    Watched();
    const TerminalIntent old = Intent(1);
    ASSERT_TRUE(TerminalEofJournal::Add(old));
    ASSERT_TRUE(PlaybackStateStore::Save(Identity, kDuration / 3, kDuration, {}));  // newer progress
    EXPECT_EQ(ReplayOutcome::Rejected, ReplayTerminalIntent(old));
    EXPECT_EQ(0u, JournalSize());
    EXPECT_EQ(kDuration / 3, Resume().PositionUs);  // the newer progress stays

    // This intent is stamped after the save at 200 seconds, so it counts as newer and is applied.
    const TerminalUpdateResult result = ApplyTerminalUpdate(Intent(2));
    EXPECT_TRUE(result.Journaled && result.ResumeWritten && result.HistoryWritten && result.IntentRemoved);
    ExpectCompleted();
}

// A removal that fails must not be reported as removed.
TEST_F(TerminalUpdateTest, FailedRemovalIsNotReportedAsSuccess) {
    Watched();
    const TerminalIntent replayed = Intent(1);
    TerminalIntent stored = replayed;
    // The two intents differ by the serial alone, so both ask for the same records, but Remove
    // takes one for another intent and refuses.
    stored.WatchSessionSerial = 2;  // the journal holds another intent of the file
    ASSERT_TRUE(TerminalEofJournal::Add(stored));
    EXPECT_FALSE(IsIntentStoredExactly(replayed));
    EXPECT_TRUE(IsIntentStoredExactly(stored));

    EXPECT_EQ(ReplayOutcome::NotFinished, ReplayTerminalIntent(replayed));  // rewritten, not removed
    ExpectCompleted();
    EXPECT_EQ(ReplayOutcome::NotFinished, ReplayTerminalIntent(replayed));  // consistent, not removed
    EXPECT_EQ(1u, JournalSize());
    // The replay of the other intent already wrote the position and tracks that this one asks for,
    // so it finds nothing to rewrite and its removal succeeds.
    EXPECT_EQ(ReplayOutcome::AlreadyApplied, ReplayTerminalIntent(stored));
    EXPECT_EQ(0u, JournalSize());

    ASSERT_TRUE(TerminalEofJournal::Add(stored));
    ASSERT_TRUE(PlaybackStateStore::Save(Identity, kDuration / 3, kDuration, {}));  // newer than both
    // The three outcomes of a failed removal look alike to the caller: rewritten, consistent or
    // rejected, the result is NotFinished while a record stays.
    EXPECT_EQ(ReplayOutcome::NotFinished, ReplayTerminalIntent(replayed));          // rejected, not removed
    EXPECT_EQ(1u, JournalSize());
    EXPECT_EQ(ReplayOutcome::Rejected, ReplayTerminalIntent(stored));
    EXPECT_EQ(0u, JournalSize());
}

}  // namespace
