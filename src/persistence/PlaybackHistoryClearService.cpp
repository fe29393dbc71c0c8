/*
 * Runs the clear as one detached job: Start hands the worker a shared state, the worker fills in
 * two results and raises Done, and TakeResult copies them out. Resume positions and history are
 * reported separately, because one may be cleared while the other fails.
 */
#include "persistence/PlaybackHistoryClearService.h"

#include "persistence/TerminalEofLock.h"

#include "common/WorkerThread.h"

namespace {

// An exception counts as that step's failure.
template <typename Step>
bool Run(Step step) {
    try {
        return step();
    } catch (...) {
        return false;
    }
}

void ClearHistory(PlaybackStores& stores, DWORD lockWaitMs, PlaybackHistoryClearService::State& state) {
    bool resumeCleared = false;
    bool historyCleared = false;
    {
        // The inner scope releases the journal lock before Done is set, so a caller who sees the
        // result does not find this worker still holding it.
        TerminalEofLock lock(lockWaitMs);
        // Pending end-of-file updates go first: one replayed after the clear would bring
        // a cleared file back as completed.
        if (lock.Acquired() && Run([&] { return stores.ClearJournal(); })) {
            // The two steps are independent: a failed reset does not stop the history clear.
            // Without the lock or the journal clear, both results stay false.
            resumeCleared = Run([&] { return stores.ResetAllPositions(); });
            historyCleared = Run([&] { return stores.ClearHistory(); });
        }
    }
    state.ResumeCleared = resumeCleared;
    state.HistoryCleared = historyCleared;
    state.Done.store(true, std::memory_order_release);
}

}  // namespace

PlaybackHistoryClearService::PlaybackHistoryClearService(std::shared_ptr<PlaybackStores> stores,
                                                         DWORD journalLockWaitMs, ThreadStarter startThread)
    : Stores(std::move(stores)), JournalLockWaitMs(journalLockWaitMs), StartThread(std::move(startThread)) {}

bool PlaybackHistoryClearService::Start() {
    // The lambda copies the shared pointer and the wait time instead of capturing the service,
    // which may be destroyed before the worker ends.
    return Job.Start(StartThread, MakeSharedState<State>(),
                     [stores = Stores, wait = JournalLockWaitMs](State& state) { ClearHistory(*stores, wait, state); });
}

bool PlaybackHistoryClearService::TakeResult(bool& resumeCleared, bool& historyCleared) {
    const std::shared_ptr<State> finished = Job.TakeFinished();
    if (!finished) {
        return false;
    }
    resumeCleared = finished->ResumeCleared;
    historyCleared = finished->HistoryCleared;
    return true;
}
