// The gallery's folder listings in the background: one worker thread, no queue (the latest
// request replaces one not started yet, and a running scan of an older one is abandoned at
// its next check, its blocking directory call cut short with CancelSynchronousIo), and a
// generation per request so that late results are recognised. The main window owns one for
// its whole life; every operation is called on its thread. A finished listing is posted as
// WM_APP_FOLDER_SCAN_RESULT with the id of the result in the service's table; the window
// takes it with TakeResult. The worker is never joined: Shutdown detaches it and it ends on
// its own, posting nothing more.
#pragma once

#include "common/PostedPayloadTable.h"
#include "common/WorkerThread.h"
#include "gallery/GalleryEntry.h"
#include "gallery/VideoFolderScan.h"

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <system_error>
#include <vector>

// What the service takes from its process; the defaults are the real ones.
struct FolderScanEnvironment {
    ThreadLauncher Launch = &LaunchSystemThread;
    DirectoryListing* Listing = &SystemDirectoryListing();  // must outlive every worker
};

struct FolderScanResult {
    std::uint64_t Generation = 0;
    std::int32_t RequestedHistoryIndex = -1;  // the request's, unchanged
    std::wstring FolderPath;
    std::vector<GalleryEntry> Entries;
    std::error_code Error{0, std::system_category()};
    bool Abandoned = false;  // never set in a delivered result
    std::uint64_t SkippedFolders = 0;
    bool Truncated = false;
    bool DepthLimitReached = false;
    bool FolderLimitReached = false;
    bool Cancelled = false;
};

struct PendingFolderScan {
    std::uint64_t Generation = 0;
    std::wstring FolderPath;
    std::int32_t RequestedHistoryIndex = -1;
    bool Recursive = false;
};

class VideoFolderScanService {
public:
    // At most one result per generation is posted, and only while it is the newest, so
    // the table's oldest (the one evicted when full) is always stale.
    static constexpr std::size_t kWaitingResults = 8;
    using ResultTable = PostedPayloadTable<FolderScanResult, kWaitingResults>;

    explicit VideoFolderScanService(FolderScanEnvironment environment = {});
    ~VideoFolderScanService();
    VideoFolderScanService(const VideoFolderScanService&) = delete;
    VideoFolderScanService& operator=(const VideoFolderScanService&) = delete;

    // Replaces any earlier worker with a new one posting to `window`; generations restart at
    // 1. False when the thread did not start: every request is refused then.
    bool Start(HWND window);
    // The request's generation; 0 when refused (no worker, or an empty path).
    std::uint64_t RequestScan(std::wstring folderPath, std::int32_t historyIndex, bool recursive);
    // Drops the waiting request and abandons the running scan; nothing is delivered.
    void Cancel();
    // The user's stop of the running scan: it ends with Cancelled and its partial listing.
    void CancelCurrentScan();
    bool IsCurrentGeneration(std::uint64_t generation) const;
    // Stops and detaches the worker without waiting; nothing is posted once it returns, and
    // the results still waiting in the table are dropped. Safe to repeat.
    void Shutdown();
    // The result a WM_APP_FOLDER_SCAN_RESULT's lParam names, once; false for any other id.
    bool TakeResult(LPARAM id, FolderScanResult& result);

private:
    struct State {
        std::atomic<std::uint64_t> Generation{0};
        std::atomic<std::uint64_t> CancelledGeneration{0};  // 0 none
        std::mutex Mutex;                                   // guards Pending, NotifyWindow and Running
        std::condition_variable_any Wake;
        std::optional<PendingFolderScan> Pending;
        HWND NotifyWindow = nullptr;
        bool Running = true;
        DirectoryListing* Listing = nullptr;
        std::shared_ptr<ResultTable> Results;
    };
    static void Worker(std::shared_ptr<State> state, std::stop_token stop);
    // Abort a directory call the worker is blocked in, if any.
    void InterruptWorker() const;

    const FolderScanEnvironment Environment;
    const std::shared_ptr<ResultTable> Results = std::make_shared<ResultTable>();
    std::shared_ptr<State> Shared;
    std::stop_source StopSource{std::nostopstate};
    WorkerThread Thread;
};
