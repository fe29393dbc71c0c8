/*
 * Carries one request to a worker and back inside a shared state. Start moves the request in, the
 * worker applies it through PlaybackStores and records success, and TakeResult moves it out again
 * with the outcome, leaving the service free for the next change.
 */
#include "persistence/PlaybackHistoryMutationService.h"

#include "persistence/TerminalEofLock.h"

#include "common/WorkerThread.h"

namespace {

bool ApplyChange(PlaybackStores& stores, const HistoryMutationRequest& request) {
    switch (request.Kind) {
        case HistoryMutationKind::SetFavorite:
            return stores.SetFavorite(request.Identity, request.Value);
        case HistoryMutationKind::SetUnavailable:
            // This change and the removal go by path alone; size and time are used only for the
            // favourite mark.
            return stores.SetUnavailable(request.Identity.IdentityPath, request.Value);
        case HistoryMutationKind::RemoveEntry:
            return stores.RemoveEntry(request.Identity.IdentityPath);
        default:
            return false;
    }
}

void MutateHistory(PlaybackStores& stores, DWORD lockWaitMs, PlaybackHistoryMutationService::State& state) {
    // Stays false when the lock is not had in time; a refusal by the store and an exception end
    // the same way, so the caller cannot tell them apart.
    bool ok = false;
    {
        TerminalEofLock lock(lockWaitMs);
        if (lock.Acquired()) {
            try {
                ok = ApplyChange(stores, state.Request);
            } catch (...) {
                ok = false;
            }
        }
    }
    state.Ok = ok;
    state.Done.store(true, std::memory_order_release);
}

}  // namespace

PlaybackHistoryMutationService::PlaybackHistoryMutationService(std::shared_ptr<PlaybackStores> stores,
                                                               DWORD journalLockWaitMs, ThreadStarter startThread)
    : Stores(std::move(stores)), JournalLockWaitMs(journalLockWaitMs), StartThread(std::move(startThread)) {}

bool PlaybackHistoryMutationService::Start(HistoryMutationRequest&& request) {
    // Tested before anything is moved, so this return and the next leave the caller's request
    // intact.
    if (Job.Busy()) {
        return false;
    }
    std::shared_ptr<State> state = MakeSharedState<State>();
    if (!state) {
        return false;
    }
    // The worker reads the request from the state, so it has to be in place before the job starts.
    state->Request = std::move(request);
    return Job.Start(StartThread, std::move(state),
                     [stores = Stores, wait = JournalLockWaitMs](State& job) { MutateHistory(*stores, wait, job); });
}

bool PlaybackHistoryMutationService::TakeResult(HistoryMutationRequest& request, bool& ok) {
    const std::shared_ptr<State> finished = Job.TakeFinished();
    if (!finished) {
        return false;
    }
    // Moving is possible because the worker has finished with the state by now.
    request = std::move(finished->Request);
    ok = finished->Ok;
    return true;
}
