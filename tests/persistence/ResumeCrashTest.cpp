// Kills a child process at random moments while it saves resume records and checks that
// every record reads back as a value that was written, never older than the newest
// save the child completed.
#include "persistence/PlaybackStateStore.h"

#include "ChildProcess.h"
#include "RegistryFixture.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

constexpr wchar_t kChildSwitch[] = L"--resume-crash-writer";
constexpr wchar_t kProgressName[] = L"Local\\Z9Test.ResumeCrash.Progress";
constexpr int64_t kDurationUs = 1'000'000'000'000;

const MediaFileIdentity kFiles[2] = {{L"C:\\CRASH\\ONE.MKV", 10, 20}, {L"C:\\CRASH\\TWO.MKV", 30, 40}};

// Values alternate between two track choices, tied to the position's parity, so a record
// that mixed two saves shows up as a mismatch.
TrackSelection TracksFor(int64_t position) {
    TrackSelection tracks;
    tracks.AudioTrackLabel = position % 2 ? L"odd" : L"even";
    tracks.AudioTrackIndex = position % 2;
    tracks.SelectedAudio = position % 2 == 1;
    return tracks;
}

// Shared with the child: the newest position saved to each file.
struct Progress {
    volatile LONG64 Completed[2];
};

void RunChildWriter() {
    HANDLE mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, kProgressName);
    auto* progress =
        mapping ? static_cast<Progress*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(Progress))) : nullptr;
    if (progress == nullptr) {
        ExitProcess(2);
    }
    // Start past anything a killed predecessor may have written but not reported.
    int64_t position = std::max(progress->Completed[0], progress->Completed[1]) + 2;
    for (;; ++position) {
        for (int file = 0; file < 2; ++file) {
            if (PlaybackStateStore::Save(kFiles[file], position, kDurationUs, TracksFor(position))) {
                InterlockedExchange64(&progress->Completed[file], position);
            }
        }
    }
}

// The child runs before GoogleTest starts, from this program's own command line.
const bool kChildStarted = [] {
    if (z9test::ChildArguments(kChildSwitch)) {
        RunChildWriter();
    }
    return false;
}();

class ResumeCrashTest : public z9test::RegistryTest {};

TEST_F(ResumeCrashTest, KilledWriterNeverLeavesATornOrLostRecord) {
    HANDLE mapping =
        CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(Progress), kProgressName);
    ASSERT_NE(nullptr, mapping);
    auto* progress = static_cast<Progress*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(Progress)));
    ASSERT_NE(nullptr, progress);

    std::mt19937 random(12345);
    std::uniform_int_distribution<int> pause(0, 12);
    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        const LONG64 before = progress->Completed[1];
        z9test::ChildProcess child;
        ASSERT_TRUE(child.Start(kChildSwitch));
        // Let it complete at least one save of each file, then kill it somewhere in the loop.
        const ULONGLONG deadline = GetTickCount64() + 20000;
        while (progress->Completed[1] == before && GetTickCount64() < deadline) {
            Sleep(1);
        }
        ASSERT_NE(before, progress->Completed[1]) << "the child never saved, round " << round;
        Sleep(pause(random));
        child.Kill();

        for (int file = 0; file < 2; ++file) {
            const int64_t completed = progress->Completed[file];
            PlaybackStateRecord record;
            ASSERT_EQ(PlaybackStateStore::LoadResult::Found, PlaybackStateStore::Load(kFiles[file], record))
                << "round " << round << " file " << file;
            // Either the newest completed save or the one that was cut off after its flip.
            EXPECT_GE(record.PositionUs, completed) << "round " << round << " file " << file;
            EXPECT_LE(record.PositionUs, completed + 1) << "round " << round << " file " << file;
            EXPECT_EQ(TracksFor(record.PositionUs), record.Tracks) << "round " << round << " file " << file;
            EXPECT_EQ(kDurationUs, record.DurationUs);
        }
    }
    UnmapViewOfFile(progress);
    CloseHandle(mapping);
}

}  // namespace
