/*
 * Lists the subfolders of one folder at a time on a worker thread and hands each listing to a
 * window as an id in a posted message. RequestChildren queues a folder under a fresh token,
 * WorkerLoop takes it in order, ListChildFolders reads and sorts it, and the window claims the
 * result and then ends the request with CompleteRequest. Start makes a new State for each worker,
 * so a stopped worker that is still blocked keeps its own queue and flags alive. Lock covers the
 * queue, the live tokens and the post itself; Generation and Running can also be read without it.
 */
#include "gallery/PlayerGalleryTreeScanner.h"

#include <algorithm>
#include <cwchar>
#include <new>

namespace {

bool IsDotEntry(const wchar_t* name) { return std::wcscmp(name, L".") == 0 || std::wcscmp(name, L"..") == 0; }

// The caller holds Lock. The token test leaves the mark alone when it belongs to another request.
void ClearInProgress(PlayerGalleryTreeScanner::State& state, std::uint64_t token) {
    if (state.InProgressToken != token) return;
    state.InProgressNode = 0;
    state.InProgressToken = 0;
}

void ListInto(ChildFolderList& list, const std::wstring& folderPath, const std::function<bool()>& isCancelled,
              std::size_t maxCount, DirectoryListing& listing) {
    const std::wstring pattern = AppendPath(folderPath, L"*");
    DWORD error = 0;
    auto enumeration = listing.Open(pattern, true, error);
    // Only ERROR_INVALID_PARAMETER earns a second try with the flag off; after any other failure
    // the first error is the one reported.
    if (!enumeration && error == ERROR_INVALID_PARAMETER) enumeration = listing.Open(pattern, false, error);
    if (!enumeration) {
        // The root of an empty drive has no "." entry, so a search there finds no file at all.
        // That counts as an empty folder, with no error and no children.
        if (error != ERROR_FILE_NOT_FOUND)
            list.Error = std::error_code(static_cast<int>(error), std::system_category());
        return;
    }
    WIN32_FIND_DATAW entry{};
    for (;;) {
        if (isCancelled()) {
            list.Cancelled = true;
            break;
        }
        const DWORD next = enumeration->Next(entry);
        if (next == ERROR_NO_MORE_FILES) break;
        if (next != 0) {
            list.Error = std::error_code(static_cast<int>(next), std::system_category());
            break;
        }
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || IsDotEntry(entry.cFileName)) continue;
        // Tested after the filter, so files and dot entries do not use up the limit. With maxCount
        // 2, a third subfolder sets Truncated, while exactly two leave it false. The folders kept
        // are the first ones enumerated, not the first by name.
        if (list.Children.size() >= maxCount) {
            list.Truncated = true;
            break;
        }
        list.Children.push_back({entry.cFileName, AppendPath(folderPath, entry.cFileName)});
    }
}

}  // namespace

ChildFolderList ListChildFolders(const std::wstring& folderPath, const std::function<bool()>& isCancelled,
                                 std::size_t maxCount, DirectoryListing& listing) {
    ChildFolderList list;
    if (isCancelled()) {
        list.Cancelled = true;
        return list;
    }
    try {
        ListInto(list, folderPath, isCancelled, maxCount, listing);
        // A listing cut short by an error or by the limit is sorted too, so the children read up
        // to then remain usable beside the error.
        std::stable_sort(list.Children.begin(), list.Children.end(), [](const ChildFolder& a, const ChildFolder& b) {
            return _wcsicmp(a.Name.c_str(), b.Name.c_str()) < 0;
        });
    } catch (const std::exception&) {
        list.Error = std::make_error_code(std::errc::io_error);
    }
    return list;
}

PlayerGalleryTreeScanner::PlayerGalleryTreeScanner(DirectoryListing& listing)
    : Listing(listing), Results(std::make_shared<ResultTable>()) {}

PlayerGalleryTreeScanner::~PlayerGalleryTreeScanner() { Stop(); }

// Ends an earlier worker first. When no state can be allocated, Shared stays null after Stop and
// RequestChildren answers 0.
void PlayerGalleryTreeScanner::Start(HWND window, UINT messageId) {
    Stop();
    auto state = MakeSharedState<State>();
    if (!state) return;
    state->NotifyWindow = window;
    state->MessageId = messageId;
    state->Results = Results;
    // A raw pointer: the worker can outlive Stop, and so this object, which means the
    // DirectoryListing must outlive the worker.
    state->Listing = &Listing;
    Shared = state;
    StopSource = std::stop_source();
    bool started = false;
    try {
        started =
            Worker.Start([stop = StopSource.get_token(), state]() mutable { WorkerLoop(stop, std::move(state)); });
    } catch (const std::bad_alloc&) {
    }
    // The state is kept but marked as not running, so later requests are refused instead of piling
    // up in a queue that nobody reads.
    if (!started) {
        std::lock_guard<std::mutex> guard(Shared->Lock);
        Shared->Running = false;
        Shared->NotifyWindow = nullptr;
    }
}

std::uint64_t PlayerGalleryTreeScanner::RequestChildren(const std::wstring& folderPath, std::uint64_t nodeId) {
    if (!Shared || folderPath.empty() || !Shared->Running) return 0;
    State& state = *Shared;
    std::uint64_t token = 0;
    {
        std::lock_guard<std::mutex> guard(state.Lock);
        if (!state.Running) return 0;
        const std::uint64_t generation = state.Generation.load();
        try {
            // A node has at most one queued request per generation: asking again replaces the
            // waiting one and moves it to the back of the queue.
            std::erase_if(state.Queue, [&](const TreeScanRequest& queued) {
                return queued.NodeId == nodeId && queued.Generation == generation;
            });
            state.Queue.push_back({generation, state.LastToken + 1, nodeId, folderPath});
            state.ActiveRequests[nodeId] = state.LastToken + 1;
        } catch (const std::bad_alloc&) {
            return 0;
        }
        // The number is used up only once both containers hold it. With LastToken at 4, a request
        // for node 7 is stored as 5; a worker still listing node 7 under token 4 then finds 5 as
        // the live token and drops its result.
        token = ++state.LastToken;
        if (state.InProgressNode == nodeId) CancelWorkerIo();
    }
    state.Wake.notify_one();
    return token;
}

std::uint64_t PlayerGalleryTreeScanner::CancelAll() {
    if (!Shared) return 0;
    // Raised before the lock is taken, so a running listing can notice the cancel at its next
    // entry. The in-progress mark is left for the worker to clear.
    const std::uint64_t generation = Shared->Generation.fetch_add(1) + 1;
    std::lock_guard<std::mutex> guard(Shared->Lock);
    Shared->Queue.clear();
    Shared->ActiveRequests.clear();
    if (Shared->InProgressNode != 0) CancelWorkerIo();
    return generation;
}

void PlayerGalleryTreeScanner::CancelNodes(const std::vector<std::uint64_t>& nodeIds) {
    if (!Shared || nodeIds.empty()) return;
    std::lock_guard<std::mutex> guard(Shared->Lock);
    const auto listed = [&](std::uint64_t node) {
        return std::find(nodeIds.begin(), nodeIds.end(), node) != nodeIds.end();
    };
    for (const auto node : nodeIds) Shared->ActiveRequests.erase(node);
    std::erase_if(Shared->Queue, [&](const TreeScanRequest& queued) { return listed(queued.NodeId); });
    if (Shared->InProgressNode != 0 && listed(Shared->InProgressNode)) CancelWorkerIo();
}

void PlayerGalleryTreeScanner::CompleteRequest(std::uint64_t nodeId, std::uint64_t token) {
    if (!Shared) return;
    std::lock_guard<std::mutex> guard(Shared->Lock);
    const auto active = Shared->ActiveRequests.find(nodeId);
    // A late completion with an old token must not end a newer request for the same node.
    if (active != Shared->ActiveRequests.end() && active->second == token) Shared->ActiveRequests.erase(active);
}

bool PlayerGalleryTreeScanner::IsCurrentGeneration(std::uint64_t generation) const {
    return Shared && Shared->Running && Shared->Generation.load() == generation;
}

bool PlayerGalleryTreeScanner::IsRunning() const { return Shared && Shared->Running; }

// The post in WorkerLoop is made under the same lock, so once this block is left the old worker
// posts nothing more to the window. The blocking read is cancelled before Detach, because
// CancelWorkerIo needs a joinable worker. Results is kept, so ids already posted can still be
// claimed afterwards.
void PlayerGalleryTreeScanner::Stop() {
    if (!Shared) return;
    {
        std::lock_guard<std::mutex> guard(Shared->Lock);
        Shared->Running = false;
        Shared->NotifyWindow = nullptr;
        Shared->Queue.clear();
        Shared->ActiveRequests.clear();
        Shared->Generation.fetch_add(1);
        if (Worker.Joinable()) {
            StopSource.request_stop();
            if (Shared->InProgressNode != 0) CancelWorkerIo();
        }
    }
    Shared->Wake.notify_all();
    Worker.Detach();
    Shared.reset();
}

bool PlayerGalleryTreeScanner::ClaimResult(std::uint64_t id, TreeChildrenResult& result) {
    return Results->Claim(id, result);
}

bool PlayerGalleryTreeScanner::RepostResult(HWND window, UINT messageId, TreeChildrenResult&& result) {
    const std::uint64_t id = Results->Put(std::move(result));
    if (id == 0) return false;
    if (PostMessageW(window, messageId, 0, static_cast<LPARAM>(id))) return true;
    // The message that would have carried the id is lost, so the result is claimed here to free
    // its place in the table.
    TreeChildrenResult dropped;
    Results->Claim(id, dropped);
    return false;
}

void PlayerGalleryTreeScanner::CancelWorkerIo() {
    // Does nothing useful when the worker is between two reads; the cancel test before the next
    // entry catches that case.
    if (Worker.Joinable()) CancelSynchronousIo(Worker.NativeHandle());
}

// Takes Lock itself, so it must not be called with the lock held. The final test in WorkerLoop
// therefore repeats these conditions inline.
bool PlayerGalleryTreeScanner::IsRequestCancelled(State& state, const std::stop_token& stop,
                                                  const TreeScanRequest& request) {
    if (stop.stop_requested() || state.Generation.load() != request.Generation) return true;
    std::lock_guard<std::mutex> guard(state.Lock);
    if (!state.Running) return true;
    const auto active = state.ActiveRequests.find(request.NodeId);
    return active == state.ActiveRequests.end() || active->second != request.Token;
}

void PlayerGalleryTreeScanner::WorkerLoop(std::stop_token stop, std::shared_ptr<State> shared) {
    State& state = *shared;
    while (!stop.stop_requested()) {
        TreeScanRequest request;
        {
            std::unique_lock<std::mutex> lock(state.Lock);
            if (!state.Wake.wait(lock, stop, [&] { return !state.Running || !state.Queue.empty(); })) break;
            // The wait also returns true on a stop when requests are still queued, so the stop is
            // tested again before one is taken.
            if (!state.Running || stop.stop_requested()) break;
            request = std::move(state.Queue.front());
            state.Queue.pop_front();
            const auto active = state.ActiveRequests.find(request.NodeId);
            if (active == state.ActiveRequests.end() || active->second != request.Token) continue;
            state.InProgressNode = request.NodeId;
            state.InProgressToken = request.Token;
        }
        const auto finish = [&] {
            std::lock_guard<std::mutex> guard(state.Lock);
            ClearInProgress(state, request.Token);
        };
        // CancelAll raises the generation before it clears the queue, so a request of the old
        // generation can still be popped in between.
        if (state.Generation.load() != request.Generation) {
            finish();
            continue;
        }
        TreeChildrenResult result;
        try {
            result.FolderPath = request.FolderPath;
        } catch (const std::bad_alloc&) {
            finish();
            continue;
        }
        result.Generation = request.Generation;
        result.Token = request.Token;
        result.NodeId = request.NodeId;
        const auto cancelled = [&] { return IsRequestCancelled(state, stop, request); };
        ChildFolderList list = ListChildFolders(request.FolderPath, cancelled, kMaxChildren, *state.Listing);
        // A read broken off by CancelSynchronousIo comes back as an error, not as Cancelled.
        // Asking again here keeps that error from reaching the window as a failed folder.
        if (list.Cancelled || cancelled()) {
            finish();
            continue;
        }
        result.Children = std::move(list.Children);
        result.Truncated = list.Truncated;
        if (list.Error) result.ErrorCode = static_cast<DWORD>(list.Error.value());
        // Held from the last test through the post, so no cancel or Stop can slip in between them
        // and have a voided result posted.
        std::lock_guard<std::mutex> guard(state.Lock);
        ClearInProgress(state, request.Token);
        const auto active = state.ActiveRequests.find(request.NodeId);
        if (stop.stop_requested() || !state.Running || !state.NotifyWindow ||
            state.Generation.load() != request.Generation || active == state.ActiveRequests.end() ||
            active->second != request.Token) {
            continue;
        }
        const std::uint64_t id = state.Results->Put(std::move(result));
        if (id != 0 && !PostMessageW(state.NotifyWindow, state.MessageId, 0, static_cast<LPARAM>(id))) {
            TreeChildrenResult dropped;
            state.Results->Claim(id, dropped);
        }
    }
}
