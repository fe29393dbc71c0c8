/*
 * Checks how a playback progress writer queues records and writes them from a worker thread, and
 * how it replays end-of-stream intents left in a journal. A typical test closes a gate in the
 * shared stores, so that the worker stalls on a first write, queues more records behind it, opens
 * the gate, waits for idle and compares the log of writes with the expected one. Because the log
 * grows on another thread, tests read it after the writer is idle or after waiting for a number of
 * writes. Retry pauses go to a recording clock and the journal lock is held from outside where a
 * test needs it, which makes failures repeatable.
 */
#include "persistence/PlaybackHistoryStore.h"
#include "persistence/PlaybackProgressWriter.h"
#include "persistence/PlaybackStateStore.h"
#include "persistence/TerminalEofJournal.h"

#include "GatedStores.h"
#include "RecordingClock.h"
#include "RegistryFixture.h"
#include "TestFolders.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Writes = std::vector<std::wstring>;

// Ten minutes in microseconds, the duration that captures in these tests are checked against.
constexpr int64_t kDuration = 600'000'000;

// Current time as one 64-bit FILETIME value. The high half is widened before the shift, because
// shifting a 32-bit DWORD by 32 is undefined.
uint64_t Now() {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

// Builds an identity without looking at the disk, so the file need not exist. The last value is
// fixed, which leaves path and size as the only ways for two of these to differ.
MediaFileIdentity Named(const wchar_t* path, int64_t size = 100) { return {path, size, 1'000}; }

// The position is taken unchecked, so a test can also build a record that Enqueue has to refuse.
ProgressRecord Capture(const MediaFileIdentity& identity, uint64_t serial, int64_t positionUs) {
    ProgressRecord record;
    record.Identity = identity;
    record.PositionUs = positionUs;
    record.DurationUs = kDuration;
    record.WatchSessionSerial = serial;
    record.AudioTracksListed = record.SubtitleTracksListed = true;  // no fill-in lookup
    return record;
}

// A capture at the full duration with the terminal flag set. For a file that is not on disk its
// write fails, which several tests use to get three attempts.
ProgressRecord EndOfStream(const MediaFileIdentity& identity, uint64_t serial) {
    ProgressRecord record = Capture(identity, serial, kDuration);
    record.IsTerminal = true;
    return record;
}

// Position and duration stay at their defaults. Enqueue accepts that only because the record is
// marked as history only; a normal capture with a zero duration is refused.
ProgressRecord Opened(const MediaFileIdentity& identity, uint64_t serial) {
    ProgressRecord record;
    record.Identity = identity;
    record.WatchSessionSerial = serial;
    record.IsHistoryOnly = true;
    return record;
}

// Shared setup for the writer tests: one set of gated stores, one recording clock, and helpers
// that build the environment and the expected log lines.
class ProgressWriterTest : public z9test::RegistryTest {
protected:
    // The clock is handed over as a plain pointer to a fixture member. Tests that hold the journal
    // lock pass a short wait such as 30 ms, since each attempt waits that long before it fails.
    PlaybackProgressWriter::Environment Env(DWORD lockWaitMs = 3000) {
        PlaybackProgressWriter::Environment env;
        env.Stores = Stores;
        env.JournalLockWaitMs = lockWaitMs;
        env.RetryClock = &Retries;
        return env;
    }
    // Hands over the recorded pauses and empties the record, so the next call sees only the pauses
    // made since this one.
    std::vector<std::uint32_t> TakeSleeps() { return Retries.TakeSleeps(); }
    // Holds the writer on a first write so that what follows queues up behind it.
    void HoldOn(PlaybackProgressWriter& writer, const MediaFileIdentity& identity) {
        // The gate must close before the record is queued, or the worker could finish the write at
        // once and later records would not pile up. The write is logged when it reaches the gate,
        // so waiting for one write proves that the worker has taken the record out of the queue. A
        // log left from an earlier block must be cleared first, or the wait would be met by old
        // entries.
        Stores->CloseGate();
        ASSERT_TRUE(writer.Enqueue(Capture(identity, 99, 1)));
        ASSERT_TRUE(Stores->WaitForWrites(1));
    }
    // Spells a progress write as the stores log it: path C:\A.MP4 with position 20 gives "save
    // C:\A.MP4 20".
    static std::wstring Save(const std::wstring& path, int64_t position) {
        return L"save " + path + L" " + std::to_wstring(position);
    }

    // Shared ownership matters here: after a Shutdown that runs out of time, the worker still
    // writes to these stores when its writer is already destroyed.
    std::shared_ptr<z9test::GatedStores> Stores = std::make_shared<z9test::GatedStores>();
    testsupport::RecordingClock Retries;  // the pause before a retry
};

TEST_F(ProgressWriterTest, CoalescesOnlyTheTailCaptureOfOneFileAndSession) {
    // The third identity has the path of the first but another size, so it counts as a different
    // file even though its log lines look the same.
    const MediaFileIdentity a = Named(L"C:\\A.MP4"), b = Named(L"C:\\B.MP4"), aRewritten = Named(L"C:\\A.MP4", 101);
    const std::wstring held = Save(L"C:\\HELD.MP4", 1);
    const std::wstring ended = L"end C:\\A.MP4";  // three attempts each: the file does not exist
    struct Case {
        const char* Name;
        std::vector<ProgressRecord> Records;
        Writes Expected;
    };
    // Only the last waiting record can be replaced, and only by one with the same identity and
    // session. In the last case positions 10 and 20 share both, yet the open between them keeps 10
    // from being the tail when 20 arrives, so both are written.
    const Case cases[] = {
        {"later capture replaces the earlier",
         {Capture(a, 1, 10), Capture(a, 1, 20)},
         {held, Save(a.IdentityPath, 20)}},
        {"end of stream is kept over a later capture",
         {EndOfStream(a, 1), Capture(a, 1, 30)},
         {held, ended, ended, ended}},
        {"end of stream replaces a capture", {Capture(a, 1, 30), EndOfStream(a, 1)}, {held, ended, ended, ended}},
        {"another file in between",
         {Capture(a, 1, 10), Capture(b, 1, 10), Capture(a, 1, 20)},
         {held, Save(a.IdentityPath, 10), Save(b.IdentityPath, 10), Save(a.IdentityPath, 20)}},
        {"another session",
         {Capture(a, 1, 10), Capture(a, 2, 20)},
         {held, Save(a.IdentityPath, 10), Save(a.IdentityPath, 20)}},
        {"the file changed on disk",
         {Capture(a, 1, 10), Capture(aRewritten, 1, 20)},
         {held, Save(a.IdentityPath, 10), Save(a.IdentityPath, 20)}},
        {"opens never coalesce",
         {Opened(a, 1), Opened(a, 1), Capture(a, 1, 10), Opened(a, 1), Capture(a, 1, 20)},
         {held, L"open C:\\A.MP4", L"open C:\\A.MP4", Save(a.IdentityPath, 10), L"open C:\\A.MP4",
          Save(a.IdentityPath, 20)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts with nothing stored and an empty log, so that the one write HoldOn
        // waits for belongs to this case.
        z9test::DeleteProductKey();
        Stores->ClearWrites();
        PlaybackProgressWriter writer(Env());
        HoldOn(writer, Named(L"C:\\HELD.MP4"));
        for (const ProgressRecord& record : c.Records) {
            EXPECT_TRUE(writer.Enqueue(record));
        }
        // The gate opens only after the whole list is queued; otherwise the worker could write a
        // record before the next one had a chance to replace it.
        Stores->OpenGate();
        ASSERT_TRUE(writer.WaitIdle(10'000));
        EXPECT_EQ(c.Expected, Stores->Writes());
    }
    EXPECT_EQ(THREAD_PRIORITY_BELOW_NORMAL, Stores->WriterPriority);
}

// The check happens inside Enqueue and shows in its return value, so this test needs neither the
// gate nor a wait. Both ends of the range are allowed: 0 and 600,000,000 pass, while -1 and
// 600,000,001 are refused.
TEST_F(ProgressWriterTest, RefusesCapturesOutsideTheirDuration) {
    PlaybackProgressWriter writer(Env());
    const MediaFileIdentity a = Named(L"C:\\A.MP4");
    struct Case {
        const char* Name;
        ProgressRecord Record;
        bool Accepted;
    } cases[] = {
        {"no identity", Capture(Named(L""), 1, 5), false},
        {"past the duration", Capture(a, 1, kDuration + 1), false},
        {"negative position", Capture(a, 1, -1), false},
        {"at the duration", Capture(a, 1, kDuration), true},
        {"at the start", Capture(a, 2, 0), true},
        {"open with no times", Opened(a, 1), true},
        {"open without identity", Opened(Named(L""), 1), false},
        {"marked as the replay request",
         [&] {
             // The replay request travels as a specially marked record. A caller must not be able
             // to queue one directly, since RequestIntentReplay has its own conditions for
             // starting a replay.
             ProgressRecord replay = Capture(a, 5, 1);
             replay.IsJournalReplay = true;
             return replay;
         }(),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(c.Accepted, writer.Enqueue(c.Record));
    }
    // Position 0 lies within a duration of 0, so this refusal comes from the duration itself
    // having to be positive.
    ProgressRecord zeroDuration = Capture(a, 3, 0);
    zeroDuration.DurationUs = 0;
    EXPECT_FALSE(writer.Enqueue(zeroDuration));
    // Opens queued through the shortcut follow the same identity rule as records passed to
    // Enqueue.
    EXPECT_TRUE(writer.EnqueueOpenRecord(a, 4));
    EXPECT_FALSE(writer.EnqueueOpenRecord(Named(L""), 4));
}

TEST_F(ProgressWriterTest, LateCapturesOfAFinishedSessionAreNotWritten) {
    PlaybackProgressWriter writer(Env());
    const MediaFileIdentity a = Named(L"C:\\A.MP4");
    ASSERT_TRUE(writer.Enqueue(EndOfStream(a, 7)));  // fails (no such file) but still ends session 7
    ASSERT_TRUE(writer.WaitIdle(10'000));
    // With session 7 finished, serials 7 and 6 are accepted by Enqueue but skipped, because they
    // are not newer. Serial 8 is newer and is written. Serial 0 is written too, although it is the
    // lowest, so it is exempt from the comparison. That leaves positions 13 and 14 in the log.
    for (const auto& [serial, position] : {std::pair<uint64_t, int64_t>{7, 11}, {6, 12}, {8, 13}, {0, 14}}) {
        ASSERT_TRUE(writer.Enqueue(Capture(a, serial, position)));
        ASSERT_TRUE(writer.WaitIdle(10'000));
    }
    // The rule covers progress captures only: an open record for the finished session 7 still
    // reaches the history.
    ASSERT_TRUE(writer.EnqueueOpenRecord(a, 7));
    ASSERT_TRUE(writer.WaitIdle(10'000));
    const Writes expected{L"end C:\\A.MP4",         L"end C:\\A.MP4",         L"end C:\\A.MP4",
                          Save(a.IdentityPath, 13), Save(a.IdentityPath, 14), L"open C:\\A.MP4"};
    EXPECT_EQ(expected, Stores->Writes());
    EXPECT_EQ(1u, writer.GetFailureCount());  // the skipped captures count as written
}

TEST_F(ProgressWriterTest, OnlyEndOfStreamIsRetriedAndFailuresAreCounted) {
    PlaybackProgressWriter writer(Env());
    const MediaFileIdentity a = Named(L"C:\\A.MP4");
    // Stays set to the end of the test, so the later end of stream fails on its other attempts
    // too, not just on the one that throws.
    Stores->FailTerminal = true;
    ASSERT_TRUE(writer.Enqueue(EndOfStream(a, 5)));
    ASSERT_TRUE(writer.WaitIdle(10'000));
    EXPECT_EQ((Writes{L"end C:\\A.MP4", L"end C:\\A.MP4", L"end C:\\A.MP4"}), Stores->Writes());
    // Three attempts have two pauses between them, 200 and then 400 ms; no pause follows the last
    // attempt.
    EXPECT_EQ((std::vector<std::uint32_t>{200, 400}), TakeSleeps());
    EXPECT_EQ(1u, writer.GetFailureCount());
    // The pair holds the number of failed ends of stream and the session serial of the latest one.
    // Three failed attempts at one record count as one failure.
    EXPECT_EQ((std::pair<uint64_t, uint64_t>{1, 5}), writer.GetFailureCounters());

    Stores->ClearWrites();
    Stores->FailSave = true;
    // Session 6 is newer than the finished session 5; an older serial would be skipped and never
    // reach the failing save.
    ASSERT_TRUE(writer.Enqueue(Capture(a, 6, 10)));
    ASSERT_TRUE(writer.WaitIdle(10'000));
    EXPECT_EQ(Writes{Save(a.IdentityPath, 10)}, Stores->Writes());
    EXPECT_TRUE(TakeSleeps().empty());
    EXPECT_EQ(2u, writer.GetFailureCount());
    // A failed ordinary capture raises the total to 2 but leaves this pair alone, so the pair
    // still names session 5.
    EXPECT_EQ((std::pair<uint64_t, uint64_t>{1, 5}), writer.GetFailureCounters());
    // The history half is still written when the resume half fails.
    PlaybackHistoryEntry entry;
    ASSERT_EQ(PlaybackHistoryStore::GetResult::Found, PlaybackHistoryStore::Get(a, entry));
    EXPECT_EQ(10, entry.PositionUs);

    // An attempt that throws is a failed attempt; the next one follows.
    Stores->ClearWrites();
    Stores->ThrowTerminalOnce = true;
    ASSERT_TRUE(writer.Enqueue(EndOfStream(a, 9)));
    ASSERT_TRUE(writer.WaitIdle(10'000));
    EXPECT_EQ((Writes{L"end C:\\A.MP4", L"end C:\\A.MP4", L"end C:\\A.MP4"}), Stores->Writes());
    EXPECT_EQ((std::vector<std::uint32_t>{200, 400}), TakeSleeps());
    EXPECT_EQ(3u, writer.GetFailureCount());
    // Now two ends of stream have failed, the later one in session 9, while the total of 3 also
    // includes the failed capture.
    EXPECT_EQ((std::pair<uint64_t, uint64_t>{2, 9}), writer.GetFailureCounters());
}

TEST_F(ProgressWriterTest, JournalLockHeldElsewhereFailsEachAttemptWithoutTouchingTheStores) {
    // Owns the named mutex for the whole test, so the worker's lock attempts time out after the 30
    // ms given below.
    z9test::MutexHolder holder(TerminalEofLock::kMutexName);
    PlaybackProgressWriter writer(Env(30));
    ASSERT_TRUE(writer.Enqueue(EndOfStream(Named(L"C:\\A.MP4"), 3)));
    ASSERT_TRUE(writer.Enqueue(Capture(Named(L"C:\\B.MP4"), 4, 10)));
    ASSERT_TRUE(writer.EnqueueOpenRecord(Named(L"C:\\C.MP4"), 4));
    ASSERT_TRUE(writer.WaitIdle(10'000));
    // The lock is taken before any store is called, so a timeout leaves no trace in the log. The
    // end of stream is tried three times, the capture and the open once each, which gives two
    // pauses and three failures.
    EXPECT_TRUE(Stores->Writes().empty());
    EXPECT_EQ((std::vector<std::uint32_t>{200, 400}), TakeSleeps());
    EXPECT_EQ(3u, writer.GetFailureCount());
    EXPECT_EQ((std::pair<uint64_t, uint64_t>{1, 3}), writer.GetFailureCounters());
}

TEST_F(ProgressWriterTest, EndOfStreamCompletesBothRecordsAndKeepsStoredTrackChoices) {
    z9test::TempFolder folder;
    const std::wstring path = folder.File(L"Film.mkv");
    // The end of stream succeeds only for a file that exists, so this test needs a real one and
    // probes its identity from disk.
    ASSERT_TRUE(z9test::WriteFileBytes(path, "film"));
    MediaFileIdentity film;
    ASSERT_TRUE(ProbeMediaFileIdentity(path, film));
    TrackSelection stored;
    stored.AudioTrackKey = L"audio/2";
    stored.SelectedAudio = true;
    stored.SubtitleTrackKey = L"spu/1";
    stored.SelectedSubtitle = true;
    // Seeds a record with both track choices, so that the test can tell a kept choice from an
    // overwritten one.
    ASSERT_TRUE(PlaybackStateStore::Save(film, 5, kDuration, stored));

    // Uses the default environment instead of the gated stores, so the records go through the
    // writer's normal path.
    PlaybackProgressWriter writer;
    ASSERT_TRUE(writer.EnqueueOpenRecord(film, 1));
    ProgressRecord capture = Capture(film, 1, kDuration / 2);
    capture.AudioTracksListed = false;    // the engine has not listed audio yet: keep the stored choice
    capture.SubtitleTracksListed = true;  // listed and none chosen: stays none
    ASSERT_TRUE(writer.Enqueue(capture));
    // The capture has to be written before the end of stream is queued. Both belong to the same
    // file and session, so a waiting capture would be replaced and its effect on the tracks could
    // not be checked.
    ASSERT_TRUE(writer.WaitIdle(10'000));
    PlaybackStateRecord resume;
    ASSERT_EQ(PlaybackStateStore::LoadResult::Found, PlaybackStateStore::Load(film, resume));
    EXPECT_EQ(L"audio/2", resume.Tracks.AudioTrackKey);
    EXPECT_TRUE(resume.Tracks.SelectedAudio);
    EXPECT_TRUE(resume.Tracks.SubtitleTrackKey.empty());
    EXPECT_FALSE(resume.Tracks.SelectedSubtitle);

    ProgressRecord end = EndOfStream(film, 1);
    // With neither list ready, the audio choice has to come from the stored record, while the
    // disabled subtitles are an explicit choice in this record and must get through.
    end.AudioTracksListed = end.SubtitleTracksListed = false;
    end.Tracks.SubtitlesDisabled = true;
    ASSERT_TRUE(writer.Enqueue(end));
    ASSERT_TRUE(writer.WaitIdle(10'000));
    EXPECT_EQ(0u, writer.GetFailureCount());
    ASSERT_EQ(PlaybackStateStore::LoadResult::Found, PlaybackStateStore::Load(film, resume));
    EXPECT_TRUE(resume.Completed);
    EXPECT_EQ(kDuration, resume.PositionUs);
    EXPECT_EQ(L"audio/2", resume.Tracks.AudioTrackKey);
    EXPECT_TRUE(resume.Tracks.SubtitlesDisabled);
    PlaybackHistoryEntry entry;
    ASSERT_EQ(PlaybackHistoryStore::GetResult::Found, PlaybackHistoryStore::Get(film, entry));
    EXPECT_TRUE(entry.Completed);
    // One open, one capture and one end of stream of the same session add up to a single play.
    EXPECT_EQ(1u, entry.PlayCount);
    std::vector<TerminalIntent> intents;
    // A finished end of stream must leave no intent behind, or a later start-up replay would work
    // on it again.
    ASSERT_TRUE(TerminalEofJournal::List(intents));
    EXPECT_TRUE(intents.empty());
}

// Paths in `folder` that are not there, named so that their journal keys sort before
// every key in `after`.
std::vector<std::wstring> MissingPathsSortingBefore(const z9test::TempFolder& folder, const std::wstring& after,
                                                    size_t count) {
    std::vector<std::wstring> paths;
    // A key name cannot be chosen, so numbered paths are tried until enough of them happen to sort
    // below the limit. A count of 0 returns an empty list without trying one.
    for (int i = 0; paths.size() < count; ++i) {
        std::wstring path = MakeIdentityPath(folder.File(L"gone\\Unplugged" + std::to_wstring(i) + L".mkv"));
        if (RecordKeyName(path) < after) paths.push_back(std::move(path));
    }
    return paths;
}

TEST_F(ProgressWriterTest, StartUpReplayFinishesAtMostSixteenIntentsOfAnEarlierRun) {
    struct Case {
        const char* Name;
        // Missing files use up inspections but not the limit of sixteen replays. In the third case
        // 16 missing and 16 replayed files make 32 inspected, and one replayable intent is left
        // unreached.
        size_t Missing;     // intents whose file is gone, listed first
        size_t Replayable;  // intents an earlier run journaled and did not finish
        uint32_t Inspected;
        uint32_t Repaired;
    } cases[] = {
        {"more than sixteen", 0, 20, 16, 16},
        {"missing files listed first do not count", 16, 1, 17, 1},
        {"sixteen replays past the missing files", 16, 17, 32, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        z9test::DeleteProductKey();
        z9test::TempFolder folder;
        std::vector<MediaFileIdentity> files(c.Replayable);
        std::wstring firstKey = L"G";  // above every hex key name
        for (size_t i = 0; i < files.size(); ++i) {
            const std::wstring path = folder.File(L"Episode" + std::to_wstring(i) + L".mkv");
            ASSERT_TRUE(z9test::WriteFileBytes(path, "episode"));
            ASSERT_TRUE(ProbeMediaFileIdentity(path, files[i]));
            // Keeps the lowest key among the real files; the missing ones must sort below it to be
            // listed before them.
            firstKey = std::min(firstKey, RecordKeyName(files[i]));
            // An earlier run watched the file, journaled its end of stream and stopped there.
            ASSERT_TRUE(PlaybackHistoryStore::RecordOpen(files[i]));
            // The stored position is half way and not completed, so a completed record later on
            // can only come from the replay.
            ASSERT_TRUE(PlaybackStateStore::Save(files[i], kDuration / 2, kDuration, {}));
            ASSERT_TRUE(PlaybackHistoryStore::RecordProgress(files[i], kDuration / 2, kDuration));
        }
        std::vector<MediaFileIdentity> journaled;
        for (const std::wstring& path : MissingPathsSortingBefore(folder, firstKey, c.Missing)) {
            journaled.push_back({path, 7, 1'000});
        }
        journaled.insert(journaled.end(), files.begin(), files.end());
        for (size_t i = 0; i < journaled.size(); ++i) {
            TerminalIntent intent;
            intent.Identity = journaled[i];
            intent.PositionUs = kDuration;
            intent.WatchSessionSerial = 40 + i;
            // Dates the intent after the half-way records saved above, so that it is the newer
            // information.
            intent.UpdatedFileTime = Now() + 1;
            ASSERT_TRUE(TerminalEofJournal::Add(intent));
        }
        // The journal lists by key, not in the order of adding, so this confirms the setup: if a
        // real file came early, the inspected counts below would not test what they claim.
        std::vector<TerminalIntent> listed;
        ASSERT_TRUE(TerminalEofJournal::List(listed));
        for (size_t i = 0; i < c.Missing; ++i) {
            ASSERT_TRUE(IsIntentFileMissing(listed[i])) << "the missing files are not listed first";
        }

        PlaybackProgressWriter writer(Env());
        // Has to be the first thing asked of the writer, since a replay is refused once work is
        // queued or under way.
        ASSERT_TRUE(writer.RequestIntentReplay());
        EXPECT_FALSE(writer.RequestIntentReplay());
        ASSERT_TRUE(writer.WaitIdle(30'000));
        const IntentReplayResult result = writer.GetReplayResult();
        EXPECT_TRUE(result.Started && result.Finished);
        EXPECT_FALSE(result.ReadFailed);
        EXPECT_EQ(c.Inspected, result.Inspected);
        EXPECT_EQ(c.Repaired, result.Repaired);
        EXPECT_EQ(0u, result.AlreadyApplied + result.Rejected);
        // Deferred covers both the missing files and the intents that were never reached. For 20
        // replayable files it is 20 - 16 = 4; for 16 missing and 17 replayable it is 33 - 16 = 17.
        EXPECT_EQ(journaled.size() - c.Repaired, result.Deferred);
        EXPECT_EQ(0u, writer.GetFailureCount());

        ASSERT_TRUE(TerminalEofJournal::List(listed));
        // Repaired intents leave the journal and the others stay for a later run, so the list must
        // shrink by exactly the repaired count.
        EXPECT_EQ(journaled.size() - c.Repaired, listed.size());
        size_t completed = 0;
        for (const MediaFileIdentity& file : files) {
            PlaybackStateRecord resume;
            ASSERT_EQ(PlaybackStateStore::LoadResult::Found, PlaybackStateStore::Load(file, resume));
            completed += resume.Completed;
        }
        EXPECT_EQ(c.Repaired, completed);
    }
}

// A journal whose replies are scripted, to see how each replay outcome is counted.
class ScriptedJournal : public z9test::GatedStores {
public:
    // Faults scripted beside the replay's own outcomes.
    static constexpr ReplayOutcome kNotStored{-1};  // no longer stored as listed
    // Makes ReplayTerminalIntent throw instead of returning an outcome.
    static constexpr ReplayOutcome kThrows{-2};
    static constexpr ReplayOutcome kMissing{-3};  // its file is not there
    std::vector<ReplayOutcome> Outcomes;          // one per listed intent
    bool ListFails = false;
    // Atomic because the writer's worker counts up while the test thread reads and resets it.
    std::atomic<int> Replayed{0};

    // The listed intents are blank except for the serial, which carries the index into Outcomes.
    // The other overrides use it to find the scripted reply, so serials and indexes must stay
    // equal.
    bool ListIntents(std::vector<TerminalIntent>& intents) override {
        if (ListFails) return false;
        intents.assign(Outcomes.size(), TerminalIntent{});
        for (size_t i = 0; i < intents.size(); ++i) intents[i].WatchSessionSerial = i;
        return true;
    }
    bool IsIntentStoredExactly(const TerminalIntent& intent) override {
        return Outcomes[intent.WatchSessionSerial] != kNotStored;
    }
    bool IsIntentFileMissing(const TerminalIntent& intent) override {
        return Outcomes[intent.WatchSessionSerial] == kMissing;
    }
    ReplayOutcome ReplayTerminalIntent(const TerminalIntent& intent) override {
        // Counted before the throw, so a call that fails is included in the total.
        ++Replayed;
        const ReplayOutcome outcome = Outcomes[intent.WatchSessionSerial];
        if (outcome == kThrows) throw std::bad_alloc();
        return outcome;
    }
};

TEST_F(ProgressWriterTest, ReplayCountsEachOutcomeAndReportsAnUnreadableJournal) {
    auto journal = std::make_shared<ScriptedJournal>();
    // Two rewritten, one already applied and one rejected have counters of their own. The other
    // four, not finished, unreadable, no longer stored and missing, are all deferred, and the sum
    // is the eight inspected.
    journal->Outcomes = {ReplayOutcome::Rewritten,   ReplayOutcome::AlreadyApplied, ReplayOutcome::Rejected,
                         ReplayOutcome::NotFinished, ReplayOutcome::ReadFailed,     ScriptedJournal::kNotStored,
                         ScriptedJournal::kMissing,  ReplayOutcome::Rewritten};
    PlaybackProgressWriter::Environment env = Env();
    env.Stores = journal;
    {
        PlaybackProgressWriter writer(env);
        ASSERT_TRUE(writer.RequestIntentReplay());
        ASSERT_TRUE(writer.WaitIdle(10'000));
        const IntentReplayResult result = writer.GetReplayResult();
        // One intent whose records could not be read is merely deferred; ReadFailed is for a
        // replay that could not list the journal or was cut short.
        EXPECT_TRUE(result.Started && result.Finished && !result.ReadFailed);
        EXPECT_EQ(8u, result.Inspected);
        EXPECT_EQ(2u, result.Repaired);
        EXPECT_EQ(1u, result.AlreadyApplied);
        EXPECT_EQ(1u, result.Rejected);
        EXPECT_EQ(4u, result.Deferred);
        EXPECT_EQ(6, journal->Replayed);  // neither the one no longer stored nor the missing file
    }
    {
        // A failure part-way keeps what was counted before it and replays nothing after it.
        journal->Outcomes = {ReplayOutcome::Rewritten, ReplayOutcome::AlreadyApplied, ScriptedJournal::kThrows,
                             ReplayOutcome::Rewritten};
        journal->Replayed = 0;
        PlaybackProgressWriter writer(env);
        ASSERT_TRUE(writer.RequestIntentReplay());
        ASSERT_TRUE(writer.WaitIdle(10'000));
        const IntentReplayResult result = writer.GetReplayResult();
        EXPECT_TRUE(result.Started && result.Finished && result.ReadFailed);
        EXPECT_EQ(3u, result.Inspected);  // up to the one that threw
        EXPECT_EQ(1u, result.Repaired);
        EXPECT_EQ(1u, result.AlreadyApplied);
        // The intent that threw and the one behind it appear in no outcome count, which is why
        // three are inspected but only two are accounted for.
        EXPECT_EQ(0u, result.Rejected + result.Deferred);
        EXPECT_EQ(3, journal->Replayed);
    }
    {
        // Without the journal lock no intent is replayed; each stays for a later run.
        journal->Outcomes = {ReplayOutcome::Rewritten, ReplayOutcome::Rewritten};
        journal->Replayed = 0;
        z9test::MutexHolder holder(TerminalEofLock::kMutexName);
        // The shorter lock wait needs an environment of its own, with the scripted journal put in
        // again because Env() supplies the fixture's stores.
        PlaybackProgressWriter::Environment shortWait = Env(30);
        shortWait.Stores = journal;
        PlaybackProgressWriter writer(shortWait);
        ASSERT_TRUE(writer.RequestIntentReplay());
        ASSERT_TRUE(writer.WaitIdle(10'000));
        const IntentReplayResult result = writer.GetReplayResult();
        // A lock that cannot be had is not a read failure: both intents were listed and inspected,
        // then deferred without a replay call.
        EXPECT_TRUE(result.Finished && !result.ReadFailed);
        EXPECT_EQ(2u, result.Inspected);
        EXPECT_EQ(2u, result.Deferred);
        EXPECT_EQ(0u, result.Repaired);
        EXPECT_EQ(0, journal->Replayed);
    }
    journal->ListFails = true;
    PlaybackProgressWriter writer(env);
    ASSERT_TRUE(writer.RequestIntentReplay());
    ASSERT_TRUE(writer.WaitIdle(10'000));
    const IntentReplayResult result = writer.GetReplayResult();
    EXPECT_TRUE(result.Started && result.Finished && result.ReadFailed);
    EXPECT_EQ(0u, result.Inspected + result.Deferred);
    // Trouble during a replay shows in its result only; the failure count is for queued records.
    EXPECT_EQ(0u, writer.GetFailureCount());
}

TEST_F(ProgressWriterTest, ReplayIsRefusedOnceWorkIsQueuedOrUnderWay) {
    PlaybackProgressWriter writer(Env());
    HoldOn(writer, Named(L"C:\\HELD.MP4"));
    // The queue is empty here, as the worker has already taken the held record. The write under
    // way is enough for a refusal.
    EXPECT_FALSE(writer.RequestIntentReplay());  // busy
    ASSERT_TRUE(writer.Enqueue(Capture(Named(L"C:\\A.MP4"), 1, 5)));
    EXPECT_FALSE(writer.WaitIdle(0));
    Stores->OpenGate();
    ASSERT_TRUE(writer.WaitIdle(10'000));
    // The earlier refusals did not use up the single replay a writer allows.
    EXPECT_TRUE(writer.RequestIntentReplay());
    ASSERT_TRUE(writer.WaitIdle(10'000));
    EXPECT_TRUE(writer.GetReplayResult().Finished);
    EXPECT_FALSE(writer.RequestIntentReplay());  // once per writer, also when idle
}

TEST_F(ProgressWriterTest, SuspendAndDrainDropsWaitingRecordsOnlyWhenTheWriteInFlightEnds) {
    const MediaFileIdentity a = Named(L"C:\\A.MP4"), b = Named(L"C:\\B.MP4"), c = Named(L"C:\\C.MP4");
    const std::wstring held = Save(L"C:\\HELD.MP4", 1);
    {
        // The write in flight ends in time: the three waiting records are dropped.
        PlaybackProgressWriter writer(Env());
        HoldOn(writer, Named(L"C:\\HELD.MP4"));
        for (const MediaFileIdentity* file : {&a, &b, &c}) {
            ASSERT_TRUE(writer.Enqueue(Capture(*file, 1, 5)));
        }
        // The gate has to be opened from a second thread, because this one is blocked inside
        // SuspendAndDrain until the held write ends.
        std::thread opener([&] {
            std::this_thread::sleep_for(50ms);
            Stores->OpenGate();
        });
        // A generous limit: the rule under test is the drop, not the caller's 250 ms.
        EXPECT_TRUE(writer.SuspendAndDrain(10'000));
        opener.join();
        // A zero wait succeeds only if nothing is queued or in flight, so the waiting records are
        // already gone when SuspendAndDrain returns.
        EXPECT_TRUE(writer.WaitIdle(0));
        EXPECT_FALSE(writer.Enqueue(Capture(a, 2, 5)));  // suspended
        writer.Resume();
        EXPECT_TRUE(writer.Enqueue(Capture(a, 2, 6)));
        ASSERT_TRUE(writer.WaitIdle(10'000));
        EXPECT_EQ((Writes{held, Save(a.IdentityPath, 6)}), Stores->Writes());
    }
    Stores->ClearWrites();
    {
        // It does not: everything is put back and written afterwards.
        PlaybackProgressWriter writer(Env());
        HoldOn(writer, Named(L"C:\\HELD.MP4"));
        for (const MediaFileIdentity* file : {&a, &b, &c}) {
            ASSERT_TRUE(writer.Enqueue(Capture(*file, 1, 5)));
        }
        // The gate stays closed for the whole 250 ms, so the call gives up. False means that the
        // writer is not suspended and needs no Resume.
        EXPECT_FALSE(writer.SuspendAndDrain(250));
        EXPECT_TRUE(writer.Enqueue(Capture(a, 3, 7)));  // accepting again
        Stores->OpenGate();
        ASSERT_TRUE(writer.WaitIdle(10'000));
        // The records put back keep their order and stand ahead of the one queued afterwards, so
        // position 7 of the first file comes last.
        EXPECT_EQ((Writes{held, Save(a.IdentityPath, 5), Save(b.IdentityPath, 5), Save(c.IdentityPath, 5),
                          Save(a.IdentityPath, 7)}),
                  Stores->Writes());
    }
}

TEST_F(ProgressWriterTest, ShutdownWritesTheQueueAndJoinsOrLeavesTheWorkerToFinish) {
    const MediaFileIdentity a = Named(L"C:\\A.MP4"), b = Named(L"C:\\B.MP4");
    const std::wstring held = Save(L"C:\\HELD.MP4", 1);
    {
        // The held write ends within the limit: Shutdown returns with everything written.
        PlaybackProgressWriter writer(Env());
        HoldOn(writer, Named(L"C:\\HELD.MP4"));
        ASSERT_TRUE(writer.Enqueue(Capture(a, 1, 5)));
        ASSERT_TRUE(writer.EnqueueOpenRecord(b, 1));
        std::thread opener([&] {
            std::this_thread::sleep_for(50ms);
            Stores->OpenGate();
        });
        // Unlike SuspendAndDrain, Shutdown writes the waiting records instead of dropping them.
        writer.Shutdown();
        opener.join();
        EXPECT_EQ((Writes{held, Save(a.IdentityPath, 5), L"open C:\\B.MP4"}), Stores->Writes());
        EXPECT_FALSE(writer.Enqueue(Capture(a, 2, 5)));
        EXPECT_FALSE(writer.RequestIntentReplay());
    }
    Stores->ClearWrites();
    {
        // It does not: the worker is left behind, outlives the writer and finishes the queue.
        PlaybackProgressWriter::Environment env = Env();
        // Short enough to run out while the gate is still closed, which forces the case where the
        // worker is left behind.
        env.ShutdownWait = 100ms;
        // Held by pointer so that the test can destroy the writer while its worker is still stuck
        // at the gate.
        auto writer = std::make_unique<PlaybackProgressWriter>(std::move(env));
        HoldOn(*writer, Named(L"C:\\HELD.MP4"));
        ASSERT_TRUE(writer->Enqueue(Capture(a, 1, 5)));
        ASSERT_TRUE(writer->Enqueue(Capture(b, 1, 5)));
        writer->Shutdown();
        EXPECT_EQ(Writes{held}, Stores->Writes());
        writer.reset();
        Stores->OpenGate();
        // With the writer gone there is no WaitIdle to call, so the test waits on the stores for
        // the held write and the two queued ones.
        ASSERT_TRUE(Stores->WaitForWrites(3));
        EXPECT_EQ((Writes{held, Save(a.IdentityPath, 5), Save(b.IdentityPath, 5)}), Stores->Writes());
    }
}

TEST_F(ProgressWriterTest, FloodFromSeveralThreadsStaysCoalescedBehindAStalledWrite) {
    PlaybackProgressWriter writer(Env());
    HoldOn(writer, Named(L"C:\\HELD.MP4"));
    // Every producer captures the one playing file, as the main window's threads do.
    const MediaFileIdentity a = Named(L"C:\\A.MP4");
    std::vector<std::thread> producers;
    for (int p = 0; p < 4; ++p) {
        // The producer number is copied because the loop changes it while the threads run. The
        // other names are captured by reference, which holds because the threads are joined below.
        producers.emplace_back([&, p] {
            for (int i = 1; i <= 5000; ++i) {
                // Positions reach at most 3 * 10,000 + 5,000 = 35,000, well within the duration,
                // so none of the 20,000 captures may be refused. Which one ends up last depends on
                // thread timing, so the test checks the number of writes and not the position.
                EXPECT_TRUE(writer.Enqueue(Capture(a, 1, p * 10'000 + i)));
            }
        });
    }
    for (std::thread& producer : producers) {
        producer.join();
    }
    Stores->OpenGate();
    ASSERT_TRUE(writer.WaitIdle(10'000));
    const Writes writes = Stores->Writes();
    ASSERT_EQ(2u, writes.size());  // the held write and one coalesced capture
    EXPECT_EQ(0u, writer.GetFailureCount());
}

}  // namespace
