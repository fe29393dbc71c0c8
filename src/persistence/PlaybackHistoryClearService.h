// Clears the whole playback history off the UI thread: the end-of-file journal first, then
// every resume position and the history store, all under the journal lock, on a detached
// worker of its own. The main window starts it and polls TakeResult on its timer; both
// calls belong to the UI thread. The worker holds its own reference to the state, so a
// clear still running when the window goes away finishes and frees it; its result is lost.
#pragma once

#include "common/WorkerThread.h"
#include "persistence/PlaybackStores.h"

#include <windows.h>

#include <atomic>
#include <memory>

class PlaybackHistoryClearService {
public:
    struct State {
        bool ResumeCleared = false;
        bool HistoryCleared = false;
        std::atomic<bool> Done{false};  // written after the results (release), read before them (acquire)
    };

    explicit PlaybackHistoryClearService(std::shared_ptr<PlaybackStores> stores = MakeRegistryPlaybackStores(),
                                         DWORD journalLockWaitMs = 3000,
                                         ThreadStarter startThread = &StartSystemThread);

    // False while an earlier clear runs or its result has not been taken, or when the
    // worker could not be started.
    bool Start();
    // True from a successful Start until its result was taken.
    bool IsActive() const { return Job.Busy(); }
    // True once per started clear, when it has finished; the service is idle again.
    bool TakeResult(bool& resumeCleared, bool& historyCleared);

private:
    std::shared_ptr<PlaybackStores> Stores;
    DWORD JournalLockWaitMs;
    ThreadStarter StartThread;
    DetachedJob<State> Job;
};
