/*
 * Runs folder scans on one worker and hands results to the window. RequestScan leaves a request in
 * the shared State, Worker takes it, scans, puts the result in the table and posts its id, and
 * TakeResult claims it. Raising Generation is what makes a running scan stale; CancelledGeneration
 * instead marks the current one as stopped by the user. Start must succeed before requests are
 * accepted.
 */
#include "gallery/VideoFolderScanService.h"

#include "common/AppMessageIds.h"

#include <new>
#include <utility>

VideoFolderScanService::VideoFolderScanService(FolderScanEnvironment environment)
    : Environment(std::move(environment)) {}

VideoFolderScanService::~VideoFolderScanService() { Shutdown(); }

bool VideoFolderScanService::Start(HWND window) {
    // Each worker gets a State of its own, so an earlier one still winding down cannot take the
    // new one's requests.
    Shutdown();
    std::shared_ptr<State> state = MakeSharedState<State>();
    if (!state) return false;
    state->NotifyWindow = window;
    state->Listing = Environment.Listing;
    state->Results = Results;
    Shared = state;
    bool started = false;
    try {
        StopSource = std::stop_source();
        // The thread holds its own reference to State, which therefore survives Shared.reset()
        // until the worker ends.
        started = Thread.Start([state, stop = StopSource.get_token()]() mutable { Worker(std::move(state), stop); },
                               Environment.Launch);
    } catch (const std::bad_alloc&) {
    }
    // Shared stays set after a failed start; Running false is what makes RequestScan return 0.
    if (!started) {
        const std::lock_guard<std::mutex> guard(Shared->Mutex);
        Shared->Running = false;
        Shared->NotifyWindow = nullptr;
    }
    return started;
}

std::uint64_t VideoFolderScanService::RequestScan(std::wstring folderPath, std::int32_t historyIndex, bool recursive) {
    if (!Shared || folderPath.empty()) return 0;
    std::uint64_t generation = 0;
    {
        const std::lock_guard<std::mutex> guard(Shared->Mutex);
        if (!Shared->Running) return 0;
        Shared->CancelledGeneration.store(0);
        // fetch_add returns the old value, so the first request gets 0 + 1 = 1. From here on a
        // running scan of an older generation sees itself as stale.
        generation = Shared->Generation.fetch_add(1) + 1;
        Shared->Pending = PendingFolderScan{generation, std::move(folderPath), historyIndex, recursive};
        // While the worker cannot take the request yet: the interrupt is meant for the scan
        // it replaces, and would fail this one's first call if it came once that had begun.
        InterruptWorker();
    }
    Shared->Wake.notify_one();
    return generation;
}

// With scan 4 running, the counter moves to 5: the scan is no longer current and its result is
// dropped. Clearing CancelledGeneration keeps an earlier user stop from making it end as Cancelled
// instead of Abandoned.
void VideoFolderScanService::Cancel() {
    if (!Shared) return;
    {
        const std::lock_guard<std::mutex> guard(Shared->Mutex);
        Shared->CancelledGeneration.store(0);
        Shared->Pending.reset();
        Shared->Generation.fetch_add(1);
    }
    Shared->Wake.notify_one();
    InterruptWorker();
}

// Leaves Generation alone, so the partial result still counts as current and is posted. A request
// not yet started is stopped too: it ends at its first check with no entries.
void VideoFolderScanService::CancelCurrentScan() {
    if (!Shared) return;
    const std::uint64_t generation = Shared->Generation.load();
    if (generation == 0) return;
    // Stored before the interrupt, so that the aborted call finds cancelledByUser true and is not
    // recorded as a read failure.
    Shared->CancelledGeneration.store(generation);
    InterruptWorker();
}

bool VideoFolderScanService::IsCurrentGeneration(std::uint64_t generation) const {
    return Shared && generation != 0 && generation == Shared->Generation.load();
}

void VideoFolderScanService::Shutdown() {
    if (Shared) {
        // The worker posts under this same mutex, so a post is either finished before this point
        // or refused by the Running test.
        const std::lock_guard<std::mutex> guard(Shared->Mutex);
        Shared->Running = false;
        Shared->NotifyWindow = nullptr;
        Shared->Pending.reset();
        Shared->Generation.fetch_add(1);
    }
    if (Thread.Joinable()) LetWorkerGo(Thread, StopSource, Shared->Wake, true);  // a held thread has its Shared
    Shared.reset();
    // Comes after Running is false, when the old worker can put nothing more in the table.
    Results->Clear();
}

bool VideoFolderScanService::TakeResult(LPARAM id, FolderScanResult& result) {
    return Results->Claim(static_cast<std::uint64_t>(id), result);
}

void VideoFolderScanService::InterruptWorker() const {
    // Fails without effect when the thread is in no synchronous call, so the result is ignored.
    if (Thread.Joinable()) CancelSynchronousIo(Thread.NativeHandle());
}

void VideoFolderScanService::Worker(std::shared_ptr<State> state, std::stop_token stop) {
    while (!stop.stop_requested()) {
        PendingFolderScan request;
        {
            std::unique_lock<std::mutex> lock(state->Mutex);
            // The wait gives the predicate's value, so false means a stop was requested with
            // nothing to take.
            if (!state->Wake.wait(lock, stop, [&] { return !state->Running || state->Pending.has_value(); })) break;
            if (!state->Running || stop.stop_requested()) break;
            // Taken out under the lock, leaving Pending free for a newer request during the scan.
            request = std::move(*state->Pending);
            state->Pending.reset();
        }
        const auto isCurrent = [&] { return state->Generation.load() == request.Generation; };
        if (stop.stop_requested() || !isCurrent()) continue;  // superseded before it started
        const auto cancelledByUser = [&] { return state->CancelledGeneration.load() == request.Generation; };
        // Includes the user's cancel, because the scan asks this first and cancelledByUser only
        // afterwards, to tell the two kinds of stop apart.
        const auto stopNow = [&] { return stop.stop_requested() || !isCurrent() || cancelledByUser(); };
        try {
            FolderScanOutcome outcome =
                ScanVideoFolder(request.FolderPath, stopNow, request.Recursive, cancelledByUser, *state->Listing);
            FolderScanResult result;
            result.Generation = request.Generation;
            result.RequestedHistoryIndex = request.RequestedHistoryIndex;
            result.FolderPath = std::move(outcome.FolderPath);
            result.Entries = std::move(outcome.Entries);
            result.Error = outcome.Error;
            result.Abandoned = outcome.Abandoned;
            result.SkippedFolders = outcome.SkippedFolders;
            result.Truncated = outcome.Truncated;
            result.DepthLimitReached = outcome.DepthLimitReached;
            result.FolderLimitReached = outcome.FolderLimitReached;
            result.Cancelled = outcome.Cancelled;
            if (result.Abandoned || stop.stop_requested() || !isCurrent()) continue;
            // Under the mutex, so that no result is posted once Shutdown has returned.
            const std::lock_guard<std::mutex> guard(state->Mutex);
            // Tested again because a request, Cancel or Shutdown may have come while this thread
            // waited for the mutex; they change Generation under it.
            if (!state->Running || !state->NotifyWindow || stop.stop_requested() || !isCurrent()) continue;
            const std::uint64_t id = state->Results->Put(std::move(result));
            // Without a message nobody would claim the result, so it is taken back out of the
            // table.
            if (id != 0 && !PostMessageW(state->NotifyWindow, WM_APP_FOLDER_SCAN_RESULT, 0, static_cast<LPARAM>(id))) {
                FolderScanResult dropped;
                state->Results->Claim(id, dropped);
            }
        } catch (const std::bad_alloc&) {
            // The request's listing is lost; the worker serves the next one.
        }
    }
}
