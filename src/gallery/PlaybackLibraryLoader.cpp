/*
 * Passes history loads from the window's thread to a worker through a shared State, and the
 * answers back through a result table. Request overwrites the single waiting slot and raises
 * Generation; the worker compares its request's number with that counter between steps and drops
 * work that is out of date. State is shared so that Stop can let go of a worker still reading.
 * ThreadsAlive counts such workers too, which bounds them across loaders.
 */
#include "gallery/PlaybackLibraryLoader.h"

#include "gallery/GalleryMessageIds.h"

#include <algorithm>
#include <new>
#include <set>
#include <utility>

namespace {

std::atomic<int> ThreadsAlive{0};

class SystemSource final : public LibraryHistorySource {
public:
    bool IsAccessible() override { return PlaybackHistoryStore::IsAccessible(); }
    PlaybackHistorySnapshot LoadLibrarySnapshot() override {
        return PlaybackHistoryStore::LoadSnapshot(PlaybackHistoryStore::kNoLimit, true);
    }
    bool ReconcileWithFileSystem(PlaybackHistoryEntry& entry) override {
        return PlaybackHistoryStore::ReconcileWithFileSystem(entry);
    }
};

bool TakeThreadSlot() {
    int alive = ThreadsAlive.load();
    while (alive < PlaybackLibraryLoader::kMaxThreadsAlive) {
        // Test and increment are one atomic step, so two starts cannot both take the last slot; a
        // failed exchange reloads `alive` for the next test.
        if (ThreadsAlive.compare_exchange_weak(alive, alive + 1)) return true;
    }
    return false;
}

// Each path once per load, even when it is in both lists; a superseded load stops early.
template <typename IsCurrent>
void Reconcile(PlaybackHistorySnapshot& snapshot, LibraryHistorySource& source, const IsCurrent& isCurrent) {
    std::set<std::wstring> seen;
    std::set<std::wstring> removed;
    for (auto* list : {&snapshot.RecentlyOpened, &snapshot.Favorites}) {
        for (auto& entry : *list) {
            // Leaves the inner loop only; the second list then stops at its first entry in the
            // same way.
            if (!isCurrent()) break;
            if (!seen.insert(entry.Path).second) continue;
            if (source.ReconcileWithFileSystem(entry)) removed.insert(entry.Path);
        }
    }
    if (removed.empty()) return;
    // A separate pass, because erasing would upset the loops above and because a path checked in
    // the first list was skipped in the second, yet has to go from both.
    for (auto* list : {&snapshot.RecentlyOpened, &snapshot.Favorites}) {
        list->erase(std::remove_if(list->begin(), list->end(),
                                   [&](const PlaybackHistoryEntry& entry) { return removed.count(entry.Path) != 0; }),
                    list->end());
    }
}

}  // namespace

LibraryHistorySource& SystemLibraryHistorySource() {
    static SystemSource source;
    return source;
}

int LibraryLoaderThreadsAlive() { return ThreadsAlive.load(); }

PlaybackLibraryLoader::PlaybackLibraryLoader(LibraryHistorySource& source, ThreadLauncher launch)
    : Source(source), Launch(std::move(launch)), Results(std::make_shared<ResultTable>()) {}

PlaybackLibraryLoader::~PlaybackLibraryLoader() { Stop(); }

void PlaybackLibraryLoader::Start(HWND notifyWindow) {
    Stop();
    if (!notifyWindow || !TakeThreadSlot()) return;
    auto state = MakeSharedState<State>();
    bool started = false;
    if (state) {
        state->NotifyWindow = notifyWindow;
        state->Results = Results;
        // Borrowed, not owned: the source must outlive the worker, which can outlast this loader.
        state->Source = &Source;
        // A stop request cannot be withdrawn, so a token from the earlier source would end the new
        // worker at once.
        StopSource = std::stop_source();
        try {
            started = Thread.Start([state, stop = StopSource.get_token()]() mutable { Worker(std::move(state), stop); },
                                   Launch);
        } catch (const std::bad_alloc&) {
        }
    }
    if (!started) {
        // No Worker ran, so its SlotRelease cannot return the slot taken above.
        ThreadsAlive.fetch_sub(1);
        return;
    }
    Shared = std::move(state);
}

std::uint64_t PlaybackLibraryLoader::Request(std::uint32_t kind) {
    if (!Shared || kind > kLibrarySectionKind) return 0;
    std::uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> guard(Shared->Lock);
        if (!Shared->Running) return 0;
        // Numbers start at 1 for each State. With load 4 running, this makes 5, and load 4 fails
        // its next isCurrent test.
        generation = Shared->Generation.fetch_add(1) + 1;
        Shared->PendingRequest = {generation, kind};
        Shared->Pending = true;
    }
    Shared->Wake.notify_one();
    return generation;
}

void PlaybackLibraryLoader::Cancel() {
    if (!Shared) return;
    std::lock_guard<std::mutex> guard(Shared->Lock);
    Shared->Pending = false;
    // Makes a running load out of date as well. A result already posted stays in the table,
    // claimable by its id.
    Shared->Generation.fetch_add(1);
}

void PlaybackLibraryLoader::Stop() {
    if (!Shared) return;
    {
        std::lock_guard<std::mutex> guard(Shared->Lock);
        // The worker posts under this same lock and only while Running is set, so once this block
        // ends nothing more reaches the window.
        Shared->Running = false;
        Shared->NotifyWindow = nullptr;
        Shared->Pending = false;
        Shared->Generation.fetch_add(1);
    }
    LetWorkerGo(Thread, StopSource, Shared->Wake, false);
    Shared.reset();
}

// Goes to the loader's table, not to Shared, so it also works after Stop.
bool PlaybackLibraryLoader::ClaimResult(std::uint64_t id, LibraryLoadResult& result) {
    return Results->Claim(id, result);
}

void PlaybackLibraryLoader::ClearResults() { Results->Clear(); }

void PlaybackLibraryLoader::Worker(std::shared_ptr<State> shared, std::stop_token stop) {
    // The slot is given back last, when the history read has returned, whatever ended it.
    struct SlotRelease {
        std::shared_ptr<State>& Held;
        ~SlotRelease() {
            // The worker's share of the state goes before the count drops, so a thread no longer
            // counted holds no state.
            Held.reset();
            ThreadsAlive.fetch_sub(1);
        }
    } release{shared};
    State& state = *shared;
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
    for (;;) {
        LibraryLoadRequest request;
        {
            std::unique_lock<std::mutex> lock(state.Lock);
            // Stop clears Running under the lock, which is what wakes this wait; the wait
            // taking the stop token itself lost that wake-up now and then under Wine.
            state.Wake.wait(lock, [&] { return !state.Running || state.Pending || stop.stop_requested(); });
            if (!state.Running || stop.stop_requested()) break;
            request = state.PendingRequest;
            state.Pending = false;
        }
        const auto isCurrent = [&] { return !stop.stop_requested() && state.Generation.load() == request.Generation; };
        // A newer Request or a Cancel may have come since the lock was released; this spares a
        // pointless read.
        if (!isCurrent()) continue;
        LibraryLoadResult result;
        result.Generation = request.Generation;
        result.Kind = request.Kind;
        if (!state.Source->IsAccessible()) {
            result.Failed = true;
        } else {
            // An error while reading, of the store or of memory, is a failed load.
            try {
                result.Snapshot = state.Source->LoadLibrarySnapshot();
                // An Incomplete snapshot is passed on as read, without checking its files.
                if (!result.Snapshot.Incomplete) Reconcile(result.Snapshot, *state.Source, isCurrent);
            } catch (...) {
                result.Failed = true;
                // Discards whatever was read before the error, so a failed result carries no
                // entries.
                result.Snapshot = PlaybackHistorySnapshot{};
            }
        }
        if (!isCurrent()) continue;
        // Checked again under the lock and held through the post, so that Stop cannot finish
        // between the test and the message.
        std::lock_guard<std::mutex> guard(state.Lock);
        if (!state.Running || !state.NotifyWindow || !isCurrent()) continue;
        const std::uint64_t id = state.Results->Put(std::move(result));
        if (id == 0) {
            // Id 0 means the table did not take the result, so the message itself carries the
            // generation and kind.
            PostMessageW(state.NotifyWindow, WM_APP_LIBRARY_LOAD_FAILED, static_cast<WPARAM>(request.Generation),
                         static_cast<LPARAM>(request.Kind));
        } else if (!PostMessageW(state.NotifyWindow, WM_APP_LIBRARY_LOADED, 0, static_cast<LPARAM>(id))) {
            // Without a message the window would never learn this id, so the result is taken back
            // out to free its place.
            LibraryLoadResult dropped;
            state.Results->Claim(id, dropped);
        }
    }
}
