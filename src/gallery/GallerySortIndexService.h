// Fetches, on one background thread, what the "Date taken" and File Explorer sort orders
// need for the folder the gallery shows: each video's recording date (cached in the
// registry against its last-write time) and the order of an open File Explorer window
// showing the folder (else the last one saved). One pending request at most, the newest
// wins; its answer is posted to the gallery window as the id of a SortIndexResult in the
// service's result table. The gallery window's thread calls every public operation; the
// worker is never joined.
#pragma once

#include "common/Clock.h"
#include "common/PostedPayloadTable.h"
#include "common/WorkerThread.h"
#include "gallery/ShellSortSources.h"
#include "gallery/SortIndexItem.h"

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

struct SortIndexRequest {
    std::uint64_t Generation = 0;
    std::wstring FolderPath;
    std::vector<SortIndexItem> Items;
    bool NeedDates = false;
    bool NeedExplorerOrder = false;
};

struct DateTakenEntry {
    std::wstring Path;
    std::int64_t Stamp = 0;
    std::uint64_t DateTaken = 0;  // FILETIME of the recording date; 0 = none
};

struct SortIndexResult {
    std::uint64_t Generation = 0;
    std::vector<DateTakenEntry> Dates;       // one per file item, in request order
    std::vector<std::wstring> OrderedPaths;  // folders and videos in File Explorer's order
    bool DatesComplete = false;              // every file item was handled
    bool OrderValid = false;                 // OrderedPaths holds an order (live or saved)
};

// The registry key of the date-taken cache, under HKEY_CURRENT_USER.
inline constexpr wchar_t kDateTakenCacheKey[] = L"Software\\Q9\\Z9IzevaVuvida\\Explorer\\DateTakenCache";

class GallerySortIndexService {
public:
    // Answers posted and not yet claimed: one per request, and requests replace each other,
    // so only a window that stops reading its messages fills this.
    using ResultTable = PostedPayloadTable<SortIndexResult, 16>;

    explicit GallerySortIndexService(ShellPropertySource& properties = SystemShellPropertySource(),
                                     ShellWindowCollection& windows = SystemShellWindowCollection(),
                                     const Clock& clock = SystemClock::Instance());
    ~GallerySortIndexService();
    GallerySortIndexService(const GallerySortIndexService&) = delete;
    GallerySortIndexService& operator=(const GallerySortIndexService&) = delete;

    void Start(HWND window);
    // The request's generation; 0 when refused (not running, empty folder, nothing asked).
    std::uint64_t Request(const std::wstring& folderPath, std::vector<SortIndexItem> items, bool needDates,
                          bool needExplorerOrder);
    void Cancel();
    void Stop();
    // The window's side of a posted lParam: that answer, once; false for any other id.
    bool ClaimResult(std::uint64_t id, SortIndexResult& result);

    struct State {
        std::atomic<std::uint64_t> Generation{0};
        std::mutex Lock;  // guards Pending, NotifyWindow and Running
        std::condition_variable_any Wake;
        std::optional<SortIndexRequest> Pending;
        HWND NotifyWindow = nullptr;
        bool Running = true;
        std::shared_ptr<ResultTable> Results;  // the service's, outliving every state
        ShellPropertySource* Properties = nullptr;
        ShellWindowCollection* Windows = nullptr;
        const Clock* Time = nullptr;
    };

private:
    static void Worker(std::stop_token stop, std::shared_ptr<State> state);

    ShellPropertySource& Properties;
    ShellWindowCollection& Windows;
    const Clock& Time;
    std::shared_ptr<ResultTable> Results;
    std::shared_ptr<State> Shared;
    std::stop_source StopSource;
    WorkerThread Thread;
};

// Up to six reads of the live order, accepting a large folder's (512 items or more) only
// when two successive reads agree; isCurrent is asked before and after every read.
bool FetchLiveExplorerOrder(const std::wstring& folderPath, std::vector<std::wstring>& order,
                            const std::function<bool()>& isCurrent, ShellWindowCollection& windows, const Clock& clock);
// The order and item count of the first File Explorer window that shows folderPath.
bool QueryExplorerWindowOrder(ShellWindowCollection& windows, const std::wstring& folderPath,
                              std::vector<std::wstring>& order, std::int64_t& itemCount);
// The folders and videos of one view in view order, when it shows folderPath.
bool ReadFolderViewOrder(IFolderView* view, const std::wstring& folderPath, std::vector<std::wstring>& order,
                         std::int64_t& itemCount);
// A non-zero FILETIME value of the named property.
bool ReadShellDateProperty(ShellPropertySource& properties, IPropertyStore* store, const wchar_t* name,
                           FILETIME& value);
bool IsSamePath(const std::wstring& a, const std::wstring& b);
bool IsSameOrder(const std::vector<std::wstring>& a, const std::vector<std::wstring>& b);
