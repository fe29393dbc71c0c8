// History sources for the library tests: the real store, read through a wrapper that can
// hold each read until the test lets it go, fail the store's checks, raise while reading,
// and count the reconciliations per path. Loader threads call it; the test's thread
// releases and reads the counts.
#pragma once

#include "gallery/PlaybackLibraryLoader.h"

#include <windows.h>

#include <atomic>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>

class HeldHistorySource final : public LibraryHistorySource {
public:
    HeldHistorySource() {
        Released = CreateEventW(nullptr, TRUE, TRUE, nullptr);
        Entered = CreateSemaphoreW(nullptr, 0, 64, nullptr);
    }
    ~HeldHistorySource() override {
        CloseHandle(Released);
        CloseHandle(Entered);
    }
    HeldHistorySource(const HeldHistorySource&) = delete;
    HeldHistorySource& operator=(const HeldHistorySource&) = delete;

    // Reads wait from now on, until Release.
    void Hold() { ResetEvent(Released); }
    void Release() { SetEvent(Released); }
    // Waits for the next read to begin; false after 10 s.
    bool WaitForRead() { return WaitForSingleObject(Entered, 10000) == WAIT_OBJECT_0; }

    int Reads() const { return ReadCount.load(); }

    std::atomic<bool> Inaccessible{false};
    std::atomic<bool> Raises{false};
    std::atomic<bool> MarkIncomplete{false};

    int Reconciled(const std::wstring& path) {
        std::lock_guard<std::mutex> guard(CountsLock);
        return Counts[path];
    }
    int ReconciledTotal() {
        std::lock_guard<std::mutex> guard(CountsLock);
        int total = 0;
        for (const auto& [path, count] : Counts) total += count;
        return total;
    }

    bool IsAccessible() override { return !Inaccessible && SystemLibraryHistorySource().IsAccessible(); }
    PlaybackHistorySnapshot LoadLibrarySnapshot() override {
        ++ReadCount;
        ReleaseSemaphore(Entered, 1, nullptr);
        WaitForSingleObject(Released, INFINITE);
        if (Raises) throw std::runtime_error("the history could not be read");
        PlaybackHistorySnapshot snapshot = SystemLibraryHistorySource().LoadLibrarySnapshot();
        if (MarkIncomplete) snapshot.Incomplete = true;
        return snapshot;
    }
    bool ReconcileWithFileSystem(PlaybackHistoryEntry& entry) override {
        {
            std::lock_guard<std::mutex> guard(CountsLock);
            ++Counts[entry.Path];
        }
        return SystemLibraryHistorySource().ReconcileWithFileSystem(entry);
    }

private:
    HANDLE Released = nullptr;
    HANDLE Entered = nullptr;
    std::atomic<int> ReadCount{0};
    std::mutex CountsLock;  // guards Counts
    std::map<std::wstring, int> Counts;
};

// A stopped loader's thread ends once its read returned; the next test starts with none.
inline bool WaitForLoaderThreadsToEnd() {
    for (int i = 0; i < 10000 && LibraryLoaderThreadsAlive() != 0; ++i) Sleep(1);
    return LibraryLoaderThreadsAlive() == 0;
}
