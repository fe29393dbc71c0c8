#include "persistence/PlaybackHistoryMutationService.h"

#include "persistence/TerminalEofLock.h"

#include <thread>

namespace {

bool ApplyChange(PlaybackStores& stores, const HistoryMutationRequest& request) {
    switch (request.Kind) {
    case PlaybackHistoryMutationService::kSetFavorite: return stores.SetFavorite(request.Identity, request.Value);
    case PlaybackHistoryMutationService::kSetUnavailable:
        return stores.SetUnavailable(request.Identity.IdentityPath, request.Value);
    case PlaybackHistoryMutationService::kRemoveEntry: return stores.RemoveEntry(request.Identity.IdentityPath);
    default: return false;
    }
}

void MutateHistory(PlaybackStores& stores, DWORD lockWaitMs, PlaybackHistoryMutationService::State& state) {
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
                                                               DWORD journalLockWaitMs)
    : Stores(std::move(stores)), JournalLockWaitMs(journalLockWaitMs) {}

bool PlaybackHistoryMutationService::Start(HistoryMutationRequest&& request) {
    if (Current) {
        return false;
    }
    try {
        auto state = std::make_shared<State>();
        state->Request = std::move(request);
        std::thread([state, stores = Stores, wait = JournalLockWaitMs]() mutable {
            MutateHistory(*stores, wait, *state);
            state.reset();
        }).detach();
        Current = std::move(state);
        return true;
    } catch (...) {
        return false;
    }
}

bool PlaybackHistoryMutationService::TakeResult(HistoryMutationRequest& request, bool& ok) {
    if (!Current || !Current->Done.load(std::memory_order_acquire)) {
        return false;
    }
    request = std::move(Current->Request);
    ok = Current->Ok;
    Current.reset();
    return true;
}
