// Kills a child process while it records progress and completes the file through the
// end-of-file journal, at random moments and, every fifth round, just after the journal
// took the intent, then checks that the journal still lists, both records still read,
// and the replay finishes every intent left behind.
#include "persistence/PlaybackHistoryStore.h"
#include "persistence/PlaybackStateStore.h"
#include "persistence/TerminalEofJournal.h"
#include "persistence/TerminalEofLock.h"
#include "persistence/TerminalUpdate.h"

#include "ChildProcess.h"
#include "RegistryFixture.h"
#include "TestFolders.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

constexpr wchar_t kWriterSwitch[] = L"--terminal-crash-writer";
constexpr wchar_t kStopAfterJournalSwitch[] = L"--terminal-crash-stop-after-journal";
constexpr wchar_t kProgressName[] = L"Local\\Z9Test.TerminalCrash.Progress";
constexpr int64_t kDuration = 1'800'000'000;

// Shared with the child.
struct Progress {
    volatile LONG64 Finished;  // updates the child completed
    volatile LONG64 Stopped;   // times the child stopped just after journaling, to be killed
};

// FILETIME counts 100 ns ticks in two 32-bit halves; joined, they give one number that can be
// compared and incremented.
uint64_t Now() {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

// One watch of the file up to its end of stream, as the progress writer records it.
TerminalIntent Watch(const MediaFileIdentity& identity, uint64_t serial) {
    // Serial 1 gives 1 s, serial 999 gives 999 s and serial 1000 wraps to 0. That stays well
    // inside the 1,800 s duration, so a record found at kDuration must come from the intent and
    // not from this progress.
    const int64_t position = static_cast<int64_t>(serial % 1000) * 1'000'000;
    PlaybackHistoryStore::RecordOpen(identity);
    PlaybackStateStore::Save(identity, position, kDuration, {});
    PlaybackHistoryStore::RecordProgress(identity, position, kDuration);
    TerminalIntent intent;
    intent.Identity = identity;
    // Alternates between neighbouring serials, so tracks left by the wrong update can show up in
    // the comparison after the replay.
    intent.Tracks.SubtitlesDisabled = serial % 2 == 0;
    intent.PositionUs = kDuration;
    intent.WatchSessionSerial = serial;
    // Read after both progress records were made, plus one tick, so the intent is later than any
    // stamp they took from the same clock, even if it has not moved since.
    intent.UpdatedFileTime = Now() + 1;
    return intent;
}

// Does not return: it exits with 2 if setup fails or 3 if the journal steps fail, and otherwise
// runs until killed. The parent does not read the exit code, so an early exit shows up there as a
// counter that stops moving.
void RunChild(const std::wstring& path, bool stopAfterJournal) {
    HANDLE mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, kProgressName);
    auto* progress =
        mapping ? static_cast<Progress*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(Progress))) : nullptr;
    MediaFileIdentity identity;
    if (progress == nullptr || !ProbeMediaFileIdentity(path, identity)) ExitProcess(2);
    if (stopAfterJournal) {
        // ApplyTerminalUpdate's steps up to the journal, then wait to be killed with the
        // intent journaled and neither record rewritten.
        TerminalEofLock lock;
        // The lock above stays held through the sleep, so this child dies owning it and the parent
        // must be able to take it over.
        const TerminalIntent intent = Watch(identity, 1);
        StoredRecordView resume, history;
        if (!ReadStoredPlaybackRecords(intent, resume, history) ||
            ComputeIntentVerdict(intent, resume, history).Code != VerdictCode::Rewrite ||
            !TerminalEofJournal::Add(intent)) {
            ExitProcess(3);
        }
        // Raised after Add succeeded, so a parent that sees the new count can kill at once and
        // expect one journaled intent.
        InterlockedIncrement64(&progress->Stopped);
        Sleep(INFINITE);
    }
    for (uint64_t serial = 1;; ++serial) {
        TerminalEofLock lock;  // as the progress writer holds it around each record
        const TerminalUpdateResult result = ApplyTerminalUpdate(Watch(identity, serial));
        if (result.Journaled && result.ResumeWritten && result.HistoryWritten && result.IntentRemoved) {
            InterlockedIncrement64(&progress->Finished);
        }
    }
}

// This initializer runs before main and RunChild does not return, so a child never reaches the
// tests, whose fixture would wipe the registry the parent is about to check.
const bool kChildStarted = [] {
    if (const auto path = z9test::ChildArguments(kWriterSwitch)) RunChild(*path, false);
    if (const auto path = z9test::ChildArguments(kStopAfterJournalSwitch)) RunChild(*path, true);
    return false;
}();

class TerminalCrashTest : public z9test::RegistryTest {};

TEST_F(TerminalCrashTest, KilledUpdatesLeaveTheJournalAndStoresConsistent) {
    z9test::TempFolder folder;
    const std::wstring file = MakeIdentityPath(folder.File(L"Crash.mkv"));
    ASSERT_TRUE(z9test::WriteFileBytes(file, "crash"));
    MediaFileIdentity identity;
    ASSERT_TRUE(ProbeMediaFileIdentity(file, identity));

    HANDLE mapping =
        CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(Progress), kProgressName);
    ASSERT_NE(nullptr, mapping);
    auto* progress = static_cast<Progress*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(Progress)));
    ASSERT_NE(nullptr, progress);
    std::mt19937 random(4242);
    std::uniform_int_distribution<int> pause(0, 25);
    constexpr int kRounds = 15;
    int replayed = 0;
    for (int round = 0; round < kRounds; ++round) {
        // Rounds 4, 9 and 14 of the 15.
        const bool stopAfterJournal = round % 5 == 4;
        volatile LONG64& awaited = stopAfterJournal ? progress->Stopped : progress->Finished;
        // The counters run on across rounds and children, so the wait looks for a change from this
        // value, not for a value above zero.
        const LONG64 before = awaited;
        z9test::ChildProcess child;
        const wchar_t* mode = stopAfterJournal ? kStopAfterJournalSwitch : kWriterSwitch;
        ASSERT_TRUE(child.Start(mode + (L" " + file)));
        const ULONGLONG deadline = GetTickCount64() + 20000;
        while (awaited == before && GetTickCount64() < deadline) Sleep(1);
        ASSERT_NE(before, awaited) << "the child never got to its kill point, round " << round;
        // A stopped child already sleeps at its kill point. For the others, a pause of 0 to 25 ms
        // lets the kill land at varying steps of a later update.
        if (!stopAfterJournal) Sleep(pause(random));
        child.Kill();

        PlaybackStateRecord resume;
        PlaybackHistoryEntry history;
        ASSERT_EQ(PlaybackStateStore::LoadResult::Found, PlaybackStateStore::Load(identity, resume)) << round;
        ASSERT_EQ(PlaybackHistoryStore::GetResult::Found, PlaybackHistoryStore::Get(identity, history)) << round;
        std::vector<TerminalIntent> intents;
        ASSERT_TRUE(TerminalEofJournal::List(intents)) << round;
        if (stopAfterJournal) {
            ASSERT_EQ(1u, intents.size()) << "the journaled intent is gone, round " << round;
        }
        // A child handles one update at a time and each round must end with an empty journal, so
        // one kill can leave at most one intent.
        ASSERT_LE(intents.size(), 1u);
        for (const TerminalIntent& intent : intents) {
            TerminalEofLock lock;
            ASSERT_TRUE(lock.Acquired());
            ASSERT_TRUE(IsIntentStoredExactly(intent));
            const ReplayOutcome code = ReplayTerminalIntent(intent);
            // A stopped child rewrote neither record, so the replay has to. A random kill may also
            // fall after both were rewritten but before the intent was removed, so there
            // AlreadyApplied is right too.
            if (stopAfterJournal) {
                EXPECT_EQ(ReplayOutcome::Rewritten, code) << round;
            } else {
                EXPECT_TRUE(code == ReplayOutcome::Rewritten || code == ReplayOutcome::AlreadyApplied)
                    << round << " code " << static_cast<int>(code);
            }
            ++replayed;
            ASSERT_EQ(PlaybackStateStore::LoadResult::Found, PlaybackStateStore::Load(identity, resume));
            ASSERT_EQ(PlaybackHistoryStore::GetResult::Found, PlaybackHistoryStore::Get(identity, history));
            EXPECT_TRUE(resume.Completed && resume.PositionUs == kDuration) << round;
            EXPECT_TRUE(history.Completed && history.PositionUs == kDuration) << round;
            EXPECT_EQ(intent.Tracks, resume.Tracks) << round;
        }
        // The replay must also remove the intent, or the next round would start with one already
        // listed.
        ASSERT_TRUE(TerminalEofJournal::List(intents));
        EXPECT_TRUE(intents.empty()) << round;
    }
    EXPECT_GT(replayed, 0) << "no round left an intent to replay";
    std::printf("intents left by a killed writer and replayed: %d of %d\n", replayed, kRounds);
    UnmapViewOfFile(progress);
    CloseHandle(mapping);
}

}  // namespace
