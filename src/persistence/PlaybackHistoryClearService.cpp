#include "persistence/PlaybackHistoryClearService.h"

#include "persistence/TerminalEofLock.h"

#include <thread>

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
        TerminalEofLock lock(lockWaitMs);
        // Pending end-of-file updates go first: one replayed after the clear would bring
        // a cleared file back as completed.
        if (lock.Acquired() && Run([&] { return stores.ClearJournal(); })) {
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
                                                         DWORD journalLockWaitMs)
    : Stores(std::move(stores)), JournalLockWaitMs(journalLockWaitMs) {}

bool PlaybackHistoryClearService::Start() {
    if (Current) {
        return false;
    }
    try {
        auto state = std::make_shared<State>();
        std::thread([state, stores = Stores, wait = JournalLockWaitMs]() mutable {
            ClearHistory(*stores, wait, *state);
            state.reset();
        }).detach();
        Current = std::move(state);
        return true;
    } catch (...) {
        return false;
    }
}

bool PlaybackHistoryClearService::TakeResult(bool& resumeCleared, bool& historyCleared) {
    if (!Current || !Current->Done.load(std::memory_order_acquire)) {
        return false;
    }
    resumeCleared = Current->ResumeCleared;
    historyCleared = Current->HistoryCleared;
    Current.reset();
    return true;
}
