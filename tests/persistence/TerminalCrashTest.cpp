// Kills a child process at random moments while it records progress and completes the
// file through the end-of-file journal, then checks that the journal still lists, both
// records still read, and the replay finishes every intent left behind.
#include "persistence/PlaybackHistoryStore.h"
#include "persistence/PlaybackStateStore.h"
#include "persistence/TerminalEofJournal.h"
#include "persistence/TerminalEofLock.h"
#include "persistence/TerminalUpdate.h"

#include "RegistryFixture.h"
#include "TestFolders.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

constexpr wchar_t kChildSwitch[] = L"--terminal-crash-writer ";
constexpr wchar_t kProgressName[] = L"Local\\Z9Test.TerminalCrash.Progress";
constexpr int64_t kDuration = 1'800'000'000;

uint64_t Now() {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

void RunChildWriter(const std::wstring& path) {
    HANDLE mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, kProgressName);
    auto* finished = mapping ? static_cast<volatile LONG64*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 8)) : nullptr;
    MediaFileIdentity identity;
    if (finished == nullptr || !ProbeMediaFileIdentity(path, identity)) ExitProcess(2);
    for (uint64_t serial = 1;; ++serial) {
        const int64_t position = static_cast<int64_t>(serial % 1000) * 1'000'000;
        TerminalEofLock lock;  // as the progress writer holds it around each record
        PlaybackHistoryStore::RecordOpen(identity);
        PlaybackStateStore::Save(identity, position, kDuration, {});
        PlaybackHistoryStore::RecordProgress(identity, position, kDuration);
        TerminalIntent intent;
        intent.Identity = identity;
        intent.Tracks.SubtitlesDisabled = serial % 2 == 0;
        intent.PositionUs = kDuration;
        intent.WatchSessionSerial = serial;
        intent.UpdatedFileTime = Now() + 1;
        const TerminalUpdateResult result = ApplyTerminalUpdate(intent);
        if (result.Journaled && result.ResumeWritten && result.HistoryWritten && result.IntentRemoved) {
            InterlockedIncrement64(finished);
        }
    }
}

const bool kChildStarted = [] {
    const std::wstring line = GetCommandLineW();
    const size_t at = line.find(kChildSwitch);
    if (at != std::wstring::npos) RunChildWriter(line.substr(at + std::size(kChildSwitch) - 1));
    return false;
}();

std::wstring OwnPath() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

class TerminalCrashTest : public z9test::RegistryTest {};

TEST_F(TerminalCrashTest, KilledUpdatesLeaveTheJournalAndStoresConsistent) {
    z9test::TempFolder folder;
    const std::wstring file = MakeIdentityPath(folder.File(L"Crash.mkv"));
    ASSERT_TRUE(z9test::WriteFileBytes(file, "crash"));
    MediaFileIdentity identity;
    ASSERT_TRUE(ProbeMediaFileIdentity(file, identity));

    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 8, kProgressName);
    ASSERT_NE(nullptr, mapping);
    auto* finished = static_cast<volatile LONG64*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 8));
    std::mt19937 random(4242);
    std::uniform_int_distribution<int> pause(0, 25);
    int replayed = 0;
    for (int round = 0; round < 15; ++round) {
        const LONG64 before = *finished;
        std::wstring line = L"\"" + OwnPath() + L"\" " + kChildSwitch + file;
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION child{};
        ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child));
        const ULONGLONG deadline = GetTickCount64() + 20000;
        while (*finished == before && GetTickCount64() < deadline) Sleep(1);
        ASSERT_NE(before, *finished) << "the child never finished an update, round " << round;
        Sleep(pause(random));
        TerminateProcess(child.hProcess, 9);
        WaitForSingleObject(child.hProcess, INFINITE);
        CloseHandle(child.hThread);
        CloseHandle(child.hProcess);

        PlaybackStateRecord resume;
        PlaybackHistoryEntry history;
        ASSERT_EQ(PlaybackStateStore::kFound, PlaybackStateStore::Load(identity, resume)) << round;
        ASSERT_EQ(PlaybackHistoryStore::kFound, PlaybackHistoryStore::Get(identity, history)) << round;
        std::vector<TerminalIntent> intents;
        ASSERT_TRUE(TerminalEofJournal::List(intents)) << round;
        ASSERT_LE(intents.size(), 1u);
        for (const TerminalIntent& intent : intents) {
            TerminalEofLock lock;
            ASSERT_TRUE(lock.Acquired());
            ASSERT_TRUE(IsIntentStoredExactly(intent));
            const int code = ReplayTerminalIntent(intent);
            EXPECT_TRUE(code == kReplayRewritten || code == kReplayAlreadyApplied) << "round " << round << " code " << code;
            ++replayed;
            ASSERT_EQ(PlaybackStateStore::kFound, PlaybackStateStore::Load(identity, resume));
            ASSERT_EQ(PlaybackHistoryStore::kFound, PlaybackHistoryStore::Get(identity, history));
            EXPECT_TRUE(resume.Completed && resume.PositionUs == kDuration) << round;
            EXPECT_TRUE(history.Completed && history.PositionUs == kDuration) << round;
            EXPECT_EQ(intent.Tracks, resume.Tracks) << round;
        }
        ASSERT_TRUE(TerminalEofJournal::List(intents));
        EXPECT_TRUE(intents.empty()) << round;
    }
    std::printf("intents left by a killed writer and replayed: %d of 15\n", replayed);
    UnmapViewOfFile(const_cast<LONG64*>(finished));
    CloseHandle(mapping);
}

}  // namespace
