// The navigator's lazy folder tree: lists the subfolders of one folder at a time on one
// worker thread, in request order, and posts each listing, sorted by name, to the gallery
// window as the id of a TreeChildrenResult in the scanner's result table. A request is tied
// to its node by a token: asking again for a node, cancelling it or a tree rebuild
// (CancelAll) voids the older request, whose result is then never posted. The gallery
// window's thread calls every public operation; the worker is never joined.
#pragma once

#include "common/PostedPayloadTable.h"
#include "common/WorkerThread.h"
#include "gallery/DirectoryListing.h"

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

struct TreeScanRequest {
    std::uint64_t Generation = 0;  // the scanner's generation when it was queued
    std::uint64_t Token = 0;
    std::uint64_t NodeId = 0;  // the caller's key of the navigator node
    std::wstring FolderPath;
};

struct ChildFolder {
    std::wstring Name;
    std::wstring Path;  // the parent path joined with Name
};

struct TreeChildrenResult {
    std::uint64_t Generation = 0;
    std::uint64_t Token = 0;
    std::uint64_t NodeId = 0;
    std::wstring FolderPath;
    std::vector<ChildFolder> Children;  // sorted by name, case folded for 'A'..'Z' only
    bool Truncated = false;             // more subfolders than the worker lists
    DWORD ErrorCode = 0;                // the listing's Windows error, 0 for none
    std::size_t NextChildIndex = 0;     // the receiver's progress through Children
};

struct ChildFolderList {
    std::vector<ChildFolder> Children;
    std::error_code Error;
    bool Cancelled = false;
    bool Truncated = false;
};

// The subfolders of folderPath (hidden, system and reparse points included), at most
// maxCount, sorted stably by name; isCancelled is asked before every entry. Any thread.
ChildFolderList ListChildFolders(const std::wstring& folderPath, const std::function<bool()>& isCancelled,
                                 std::size_t maxCount, DirectoryListing& listing = SystemDirectoryListing());

class PlayerGalleryTreeScanner {
public:
    static constexpr std::size_t kMaxChildren = 16384;
    // Results posted and not yet claimed: one per request the window has not handled, and
    // one re-post per node being inserted. Past this the oldest is dropped unclaimed.
    using ResultTable = PostedPayloadTable<TreeChildrenResult, 1024>;

    explicit PlayerGalleryTreeScanner(DirectoryListing& listing = SystemDirectoryListing());
    ~PlayerGalleryTreeScanner();
    PlayerGalleryTreeScanner(const PlayerGalleryTreeScanner&) = delete;
    PlayerGalleryTreeScanner& operator=(const PlayerGalleryTreeScanner&) = delete;

    void Start(HWND window, UINT messageId);
    // The request's token; 0 when refused (not started, stopped, empty path).
    std::uint64_t RequestChildren(const std::wstring& folderPath, std::uint64_t nodeId);
    // Voids every queued, running and posted request; the new generation (0 without a state).
    std::uint64_t CancelAll();
    void CancelNodes(const std::vector<std::uint64_t>& nodeIds);
    // The window applied this result: the node's request is no longer live.
    void CompleteRequest(std::uint64_t nodeId, std::uint64_t token);
    bool IsCurrentGeneration(std::uint64_t generation) const;
    bool IsRunning() const;
    void Stop();

    // The window's side of a posted lParam: the result of that id, once; false for an id
    // this scanner never posted or one already claimed.
    bool ClaimResult(std::uint64_t id, TreeChildrenResult& result);
    // Posts a partly inserted result back to the window under a fresh id; false (and the
    // result dropped) when the post failed.
    bool RepostResult(HWND window, UINT messageId, TreeChildrenResult&& result);

    struct State {
        std::atomic<std::uint64_t> Generation{1};
        std::mutex Lock;  // guards every field below
        std::condition_variable_any Wake;
        std::deque<TreeScanRequest> Queue;  // first in, first out
        std::uint64_t LastToken = 0;
        std::unordered_map<std::uint64_t, std::uint64_t> ActiveRequests;  // node id -> its live token
        std::uint64_t InProgressNode = 0;
        std::uint64_t InProgressToken = 0;
        HWND NotifyWindow = nullptr;
        UINT MessageId = 0;
        std::atomic<bool> Running{true};
        std::shared_ptr<ResultTable> Results;  // the scanner's, outliving every state
        DirectoryListing* Listing = nullptr;
    };

private:
    static void WorkerLoop(std::stop_token stop, std::shared_ptr<State> state);
    static bool IsRequestCancelled(State& state, const std::stop_token& stop, const TreeScanRequest& request);
    // Cuts the worker's blocking listing short; the caller holds the state's lock.
    void CancelWorkerIo();

    DirectoryListing& Listing;
    std::shared_ptr<ResultTable> Results;
    std::shared_ptr<State> Shared;
    std::stop_source StopSource;
    WorkerThread Worker;
};
