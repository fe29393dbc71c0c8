// Applies one change to one file's history entry off the UI thread (favourite mark,
// unavailable mark, removal), under the journal lock, on a detached worker of its own.
// The main window starts it and polls TakeResult on its timer; both calls belong to the
// UI thread. The result hands back the whole request, so the caller knows which entry
// changed when it tells the gallery. A worker still running when the window goes away
// finishes and frees its state; its result is lost.
#pragma once

#include "common/WorkerThread.h"
#include "persistence/MediaFileIdentity.h"
#include "persistence/PlaybackStores.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>

enum class HistoryMutationKind : int32_t {
    SetFavorite = 0,
    SetUnavailable = 1,
    RemoveEntry = 2,
};

struct HistoryMutationRequest {
    HistoryMutationKind Kind = HistoryMutationKind::SetFavorite;
    MediaFileIdentity Identity;
    bool Value = false;  // the new mark; ignored by RemoveEntry
};

class PlaybackHistoryMutationService {
public:
    struct State {
        HistoryMutationRequest Request;
        bool Ok = false;
        std::atomic<bool> Done{false};  // written after Ok (release), read before it (acquire)
    };

    explicit PlaybackHistoryMutationService(std::shared_ptr<PlaybackStores> stores = MakeRegistryPlaybackStores(),
                                            DWORD journalLockWaitMs = 3000,
                                            ThreadStarter startThread = &StartSystemThread);

    // False (the request is dropped) while an earlier change runs or its result has not
    // been taken, or when the worker could not be started.
    bool Start(HistoryMutationRequest&& request);
    // True from a successful Start until its result was taken.
    bool IsActive() const { return Job.Busy(); }
    // True once per started change, when it has finished; the service is idle again.
    bool TakeResult(HistoryMutationRequest& request, bool& ok);

private:
    std::shared_ptr<PlaybackStores> Stores;
    DWORD JournalLockWaitMs;
    ThreadStarter StartThread;
    DetachedJob<State> Job;
};
