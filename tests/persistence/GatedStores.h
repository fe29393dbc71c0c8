// Test equipment for the background writers: the real registry stores, wrapped so that a
// test can hold every write on a gate, see the writes in the order they reached the
// stores, and make chosen operations fail without touching the registry; and another
// thread holding a named mutex (the journal lock, a store's).
#pragma once

#include "common/UniqueHandle.h"
#include "persistence/PlaybackStores.h"
#include "persistence/TerminalEofLock.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace z9test {

class GatedStores : public RegistryPlaybackStores {
public:
    std::atomic<bool> FailSave{false};
    std::atomic<bool> FailTerminal{false};
    std::atomic<bool> FailJournalClear{false};
    std::atomic<bool> ThrowTerminalOnce{false};  // the next end-of-stream update throws
    std::atomic<bool> ThrowReset{false};
    std::atomic<int> WriterPriority{THREAD_PRIORITY_ERROR_RETURN};  // of the thread behind the last write

    void CloseGate() {
        std::lock_guard<std::mutex> lock(Mutex);
        GateOpen = false;
    }
    void OpenGate() {
        {
            std::lock_guard<std::mutex> lock(Mutex);
            GateOpen = true;
        }
        Changed.notify_all();
    }
    // Waits until `count` writes have reached the stores (held ones included).
    bool WaitForWrites(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock<std::mutex> lock(Mutex);
        return Changed.wait_for(lock, limit, [&] { return Log.size() >= count; });
    }
    std::vector<std::wstring> Writes() {
        std::lock_guard<std::mutex> lock(Mutex);
        return Log;
    }
    void ClearWrites() {
        std::lock_guard<std::mutex> lock(Mutex);
        Log.clear();
    }

    bool SaveResume(const MediaFileIdentity& identity, int64_t positionUs, int64_t durationUs,
                    const TrackSelection& tracks) override {
        Pass(L"save " + identity.IdentityPath + L" " + std::to_wstring(positionUs));
        return !FailSave && RegistryPlaybackStores::SaveResume(identity, positionUs, durationUs, tracks);
    }
    bool RecordOpen(const MediaFileIdentity& identity) override {
        Pass(L"open " + identity.IdentityPath);
        return RegistryPlaybackStores::RecordOpen(identity);
    }
    TerminalUpdateResult ApplyTerminalUpdate(const TerminalIntent& intent) override {
        Pass(L"end " + intent.Identity.IdentityPath);
        if (ThrowTerminalOnce.exchange(false)) {
            throw std::runtime_error("registry gone");
        }
        return FailTerminal ? TerminalUpdateResult{} : RegistryPlaybackStores::ApplyTerminalUpdate(intent);
    }
    bool SetFavorite(const MediaFileIdentity& identity, bool favorite) override {
        Pass(L"favorite " + identity.IdentityPath);
        return RegistryPlaybackStores::SetFavorite(identity, favorite);
    }
    bool ResetAllPositions() override {
        if (ThrowReset) {
            throw std::runtime_error("registry gone");
        }
        return RegistryPlaybackStores::ResetAllPositions();
    }
    bool ClearJournal() override {
        Pass(L"clear journal");
        return !FailJournalClear && RegistryPlaybackStores::ClearJournal();
    }

private:
    void Pass(const std::wstring& write) {
        WriterPriority = GetThreadPriority(GetCurrentThread());
        std::unique_lock<std::mutex> lock(Mutex);
        Log.push_back(write);
        Changed.notify_all();
        Changed.wait(lock, [&] { return GateOpen; });
    }

    std::mutex Mutex;  // guards GateOpen and Log
    std::condition_variable Changed;
    bool GateOpen = true;
    std::vector<std::wstring> Log;
};

// Another thread sitting on a named mutex until the object dies, as another process
// would; or, when abandoning it, ending while it holds the mutex.
class MutexHolder {
public:
    explicit MutexHolder(const wchar_t* name, bool abandon = false) {
        Holder = std::thread([this, name, abandon] {
            UniqueHandle mutex(CreateMutexW(nullptr, FALSE, name));
            WaitForSingleObject(mutex.Get(), INFINITE);
            SetEvent(Taken.Get());
            if (!abandon) {
                WaitForSingleObject(Release.Get(), INFINITE);
                ReleaseMutex(mutex.Get());
            }
        });
        WaitForSingleObject(Taken.Get(), 10000);
        if (abandon) {
            Holder.join();
        }
    }
    ~MutexHolder() {
        SetEvent(Release.Get());
        if (Holder.joinable()) Holder.join();
    }
    MutexHolder(const MutexHolder&) = delete;
    MutexHolder& operator=(const MutexHolder&) = delete;

private:
    UniqueHandle Taken{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    UniqueHandle Release{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::thread Holder;
};

}  // namespace z9test
