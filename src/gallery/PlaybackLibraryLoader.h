// Reads the playback history for the gallery's Library section on one background thread:
// the recently opened videos and the favourites, with entries of files gone from a mounted
// volume reconciled away. One waiting request at most, the newest wins; its answer is
// posted to the gallery window as WM_APP_LIBRARY_LOADED with the id of a LibraryLoadResult
// in the loader's result table. At most 3 loader threads live in the process; a stopped
// loader's thread may still be inside a history read and ends when it returns, never
// joined. The gallery window's thread calls every public operation.
#pragma once

#include "common/PostedPayloadTable.h"
#include "common/WorkerThread.h"
#include "persistence/PlaybackHistoryStore.h"

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>

// The history as the loader reads it; the system one is the real store. Tests wrap it to
// hold a read or to make it fail. Called on the loader's thread.
class LibraryHistorySource {
public:
    virtual ~LibraryHistorySource() = default;
    virtual bool IsAccessible() = 0;
    virtual PlaybackHistorySnapshot LoadLibrarySnapshot() = 0;
    // True when the store deleted the entry because its file is gone from a mounted volume.
    virtual bool ReconcileWithFileSystem(PlaybackHistoryEntry& entry) = 0;
};
LibraryHistorySource& SystemLibraryHistorySource();

// The Library section's kind; a higher kind is refused.
inline constexpr std::uint32_t kLibrarySectionKind = 8;

struct LibraryLoadRequest {
    std::uint64_t Generation = 0;
    std::uint32_t Kind = 0;
};

struct LibraryLoadResult {
    std::uint64_t Generation = 0;
    std::uint32_t Kind = 0;
    bool Failed = false;               // the history was not accessible or reading it raised an error
    PlaybackHistorySnapshot Snapshot;  // RecentlyOpened and Favorites, reconciled unless Incomplete
};

// Loader threads started and not yet ended, in the whole process.
int LibraryLoaderThreadsAlive();

class PlaybackLibraryLoader {
public:
    // Results posted and not yet claimed: one per request, and requests replace each other
    // while the window reads its queue. An evicted result of the outstanding request leaves
    // the gallery loading until its 20 s time-out.
    using ResultTable = PostedPayloadTable<LibraryLoadResult, 16>;
    static constexpr int kMaxThreadsAlive = 3;

    explicit PlaybackLibraryLoader(LibraryHistorySource& source = SystemLibraryHistorySource(),
                                   ThreadLauncher launch = &LaunchSystemThread);
    ~PlaybackLibraryLoader();
    PlaybackLibraryLoader(const PlaybackLibraryLoader&) = delete;
    PlaybackLibraryLoader& operator=(const PlaybackLibraryLoader&) = delete;

    // Stops first; a null window, no free thread slot or no thread leaves the loader stopped.
    void Start(HWND notifyWindow);
    // The request's generation (never 0); 0 when stopped, not started or for a kind above 8.
    std::uint64_t Request(std::uint32_t kind);
    void Cancel();
    void Stop();
    bool Started() const { return static_cast<bool>(Shared); }
    // The window's side of a posted lParam: that result, once; false for any other id.
    bool ClaimResult(std::uint64_t id, LibraryLoadResult& result);
    // Drops results still queued for the window (the gallery's Destroy).
    void ClearResults();

    struct State {
        std::atomic<std::uint64_t> Generation{0};
        std::mutex Lock;               // guards PendingRequest, Pending, NotifyWindow and Running
        std::condition_variable Wake;  // signalled by Request and Stop
        LibraryLoadRequest PendingRequest;
        bool Pending = false;
        HWND NotifyWindow = nullptr;
        bool Running = true;
        std::shared_ptr<ResultTable> Results;  // the loader's, outliving every state
        LibraryHistorySource* Source = nullptr;
    };

private:
    static void Worker(std::shared_ptr<State> state, std::stop_token stop);

    LibraryHistorySource& Source;
    ThreadLauncher Launch;
    std::shared_ptr<ResultTable> Results;
    std::shared_ptr<State> Shared;
    std::stop_source StopSource;
    WorkerThread Thread;
};
