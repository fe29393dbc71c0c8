/*
 * Finds recording dates and Explorer's item order for a folder on one worker thread and hands the
 * results to a window. Request fills a single pending slot and raises a generation number; Worker
 * takes the slot and keeps comparing its generation with the shared one, so a newer Request,
 * Cancel or Stop makes running work obsolete. Dates come from a registry cache or the shell's
 * property store, the order from an open Explorer window or else a saved file. A finished result
 * goes into a table, and the id posted to the window is what ClaimResult takes. Start must succeed
 * before Request accepts anything.
 */
#include "gallery/GallerySortIndexService.h"

#include "common/UniqueHkey.h"
#include "gallery/GalleryMessageIds.h"
#include "common/VideoFileName.h"
#include "gallery/ExplorerOrderFile.h"
#include "gallery/PathKey.h"

#include <shlobj.h>

#include <algorithm>
#include <memory>
#include <new>
#include <unordered_set>

using Microsoft::WRL::ComPtr;

namespace {

// Compared with both the entries kept and the view's own item count; reaching it in either one
// makes a second, matching read necessary.
constexpr std::size_t kLargeFolder = 512;
// Six attempts have five gaps, hence five entries in each table, indexed by the attempt just
// finished. Without a large view the waits add up to 375, with one from the first attempt to 325.
constexpr std::uint32_t kSleepsBeforeLarge[5] = {25, 50, 75, 100, 125};
constexpr std::uint32_t kSleepsAfterLarge[5] = {35, 50, 65, 80, 95};

struct IdListFree {
    void operator()(ITEMIDLIST* list) const { ILFree(list); }
};
using UniqueIdList = std::unique_ptr<ITEMIDLIST, IdListFree>;

// Empty for an item without a file system path, such as a virtual shell folder; callers skip or
// refuse on empty. The shell allocates the name, so it is copied and freed here.
std::wstring NameOfIdList(PCIDLIST_ABSOLUTE list) {
    PWSTR name = nullptr;
    if (FAILED(SHGetNameFromIDList(list, SIGDN_FILESYSPATH, &name)) || !name) return {};
    std::wstring text(name);
    CoTaskMemFree(name);
    return text;
}

// Least significant byte first, matching WriteInt64: bytes 01 02 followed by six zeros give
// 0x0201, which is 513.
std::int64_t ReadInt64(const unsigned char* bytes) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[i];
    return static_cast<std::int64_t>(value);
}

void WriteInt64(unsigned char* bytes, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

// An entry is 16 bytes, the item's stamp and then its date. A different stamp makes it a miss, so
// a changed stamp forces a new lookup. A stored date of 0 is still a hit and spares reopening a
// file already found to have no date.
bool ReadCachedDate(const std::wstring& valueName, std::int64_t stamp, std::uint64_t& date) {
    unsigned char bytes[16];
    DWORD size = sizeof bytes;
    if (RegGetValueW(HKEY_CURRENT_USER, kDateTakenCacheKey, valueName.c_str(), RRF_RT_REG_BINARY, nullptr, bytes,
                     &size) != ERROR_SUCCESS ||
        size != sizeof bytes || ReadInt64(bytes) != stamp) {
        return false;
    }
    date = static_cast<std::uint64_t>(ReadInt64(bytes + 8));
    return true;
}

// Failures are ignored: the date already found is still used, and a later lookup has to read the
// property again.
void WriteCachedDate(const std::wstring& valueName, std::int64_t stamp, std::uint64_t date) {
    UniqueHkey key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kDateTakenCacheKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                        nullptr, key.Put(), nullptr) != ERROR_SUCCESS) {
        return;
    }
    unsigned char bytes[16];
    WriteInt64(bytes, static_cast<std::uint64_t>(stamp));
    WriteInt64(bytes + 8, date);
    RegSetValueExW(key.Get(), valueName.c_str(), 0, REG_BINARY, bytes, sizeof bytes);
}

// The item's recording date from the cache, else from its property store. The answer is
// cached only while the request is current: a newer request's CancelSynchronousIo cuts the
// property read short, and that read answers like a file without a date.
std::uint64_t LookUpDateTaken(const SortIndexItem& item, ShellPropertySource& properties,
                              const std::function<bool()>& isCurrent) {
    const std::wstring valueName = DateTakenCacheValueName(item.Path);
    std::uint64_t date = 0;
    if (ReadCachedDate(valueName, item.Stamp, date)) return date;
    ComPtr<IPropertyStore> store;
    if (SUCCEEDED(properties.OpenStore(item.Path, store)) && store) {
        FILETIME value{};
        // The second property is tried when the first gives no date, and not once the request is
        // obsolete, since that read could block again for nothing.
        if (ReadShellDateProperty(properties, store.Get(), L"System.Media.DateEncoded", value) ||
            (isCurrent() && ReadShellDateProperty(properties, store.Get(), L"System.Photo.DateTaken", value))) {
            // Joins the two halves into one 64-bit count: high 1 and low 5 give 4294967301.
            date = (static_cast<std::uint64_t>(value.dwHighDateTime) << 32) | value.dwLowDateTime;
        }
    }
    if (isCurrent()) WriteCachedDate(valueName, item.Stamp, date);
    return date;
}

// Nothing here raises the priority again, so the worker keeps it for later requests too.
void LowerPriority() { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST); }

void FillDates(const SortIndexRequest& request, SortIndexResult& result, bool shell, ShellPropertySource& properties,
               const std::function<bool()>& isCurrent) {
    // Without COM on this thread the property store can't be used; Dates stays empty and
    // DatesComplete false.
    if (!shell) return;
    result.Dates.reserve(request.Items.size());
    LowerPriority();
    for (const auto& item : request.Items) {
        if (!isCurrent()) break;
        if (item.IsFolder) continue;
        const std::uint64_t date = LookUpDateTaken(item, properties, isCurrent);
        // Items without a date are listed too, with 0. The stamp goes along to tell which state of
        // the file the date belongs to.
        result.Dates.push_back({item.Path, item.Stamp, date});
    }
    // Asked again after the loop, so a request that became obsolete during its last item isn't
    // reported as complete.
    result.DatesComplete = isCurrent();
}

}  // namespace

bool IsSamePath(const std::wstring& a, const std::wstring& b) { return MakePathKey(a) == MakePathKey(b); }

// Compares position by position and ignores case, so the same paths in another sequence count as a
// different order.
bool IsSameOrder(const std::vector<std::wstring>& a, const std::vector<std::wstring>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (CompareStringOrdinal(a[i].c_str(), static_cast<int>(a[i].size()), b[i].c_str(),
                                 static_cast<int>(b[i].size()), TRUE) != CSTR_EQUAL) {
            return false;
        }
    }
    return true;
}

bool ReadShellDateProperty(ShellPropertySource& properties, IPropertyStore* store, const wchar_t* name,
                           FILETIME& value) {
    if (!store || !name) return false;
    PROPERTYKEY key{};
    if (FAILED(properties.KeyFromName(name, key))) return false;
    PROPVARIANT variant;
    PropVariantInit(&variant);
    const HRESULT hr = store->GetValue(key, &variant);
    // A zero FILETIME counts as no date. The value is left untouched unless a date is found, which
    // lets callers try another property with the same variable.
    const bool found = SUCCEEDED(hr) && variant.vt == VT_FILETIME &&
                       (variant.filetime.dwLowDateTime != 0 || variant.filetime.dwHighDateTime != 0);
    if (found) value = variant.filetime;
    PropVariantClear(&variant);
    return found;
}

// Reads the view's items in display order, first through an enumerator and, if that yields
// nothing, index by index. The order holds folders and video files without duplicates, while
// itemCount counts what the view reports, so it can be much larger.
bool ReadFolderViewOrder(IFolderView* view, const std::wstring& folderPath, std::vector<std::wstring>& order,
                         std::int64_t& itemCount) {
    order.clear();
    itemCount = 0;
    if (!view) return false;
    ComPtr<IPersistFolder2> persist;
    PIDLIST_ABSOLUTE rawFolder = nullptr;
    if (FAILED(view->GetFolder(IID_PPV_ARGS(&persist))) || !persist || FAILED(persist->GetCurFolder(&rawFolder)) ||
        !rawFolder) {
        return false;
    }
    const UniqueIdList folder(rawFolder);
    const std::wstring shown = NameOfIdList(folder.get());
    // The view may show some other folder, and its order would be meaningless for this one.
    if (shown.empty() || !IsSamePath(shown, folderPath)) return false;
    int count = 0;
    if (FAILED(view->ItemCount(SVGIO_ALLVIEW, &count))) count = 0;
    itemCount = count > 0 ? count : 0;
    // The count comes from the view, so the reservation is capped at 65536 entries; a longer order
    // still grows as needed.
    order.reserve(static_cast<std::size_t>(std::min(itemCount, std::int64_t{65536})));
    std::unordered_set<std::wstring> seen;
    const auto consider = [&](PCUITEMID_CHILD child) {
        // The child id is relative to its folder; it takes the combined list to get a full path.
        // The caller keeps ownership of the child.
        const UniqueIdList full(ILCombine(folder.get(), child));
        if (!full) return;
        std::wstring path = NameOfIdList(full.get());
        if (path.empty()) return;
        const DWORD attributes = GetFileAttributesW(path.c_str());
        const bool folderItem = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if ((folderItem || IsVideoFileName(path)) && seen.insert(MakePathKey(path)).second)
            order.push_back(std::move(path));
    };
    ComPtr<IEnumIDList> items;
    if (SUCCEEDED(view->Items(SVGIO_ALLVIEW | SVGIO_FLAG_VIEWORDER, IID_PPV_ARGS(&items))) && items) {
        for (;;) {
            PITEMID_CHILD batch[64] = {};
            ULONG fetched = 0;
            const HRESULT hr = items->Next(64, batch, &fetched);
            for (ULONG i = 0; i < fetched && i < 64; ++i) {
                if (SUCCEEDED(hr)) consider(batch[i]);
                // Each fetched id belongs to the caller and is freed even when it was not
                // considered.
                CoTaskMemFree(batch[i]);
            }
            // S_OK with nothing fetched would loop forever, so it is treated like a failure. The
            // partial order is thrown away, and seen with it; otherwise the index pass below would
            // reject the paths already met as duplicates.
            if (FAILED(hr) || (hr == S_OK && fetched == 0)) {
                order.clear();
                seen.clear();
                break;
            }
            // S_FALSE means fewer than 64 were left. With 70 items the first call brings 64 and
            // S_OK, the second 6 and S_FALSE, and those 6 are handled before the loop ends.
            if (hr == S_FALSE) break;
        }
    }
    if (order.empty()) {
        int second = count;
        // The view is asked again, this time with the view-order flag, when the first count was
        // zero or failed.
        if (second <= 0 && FAILED(view->ItemCount(SVGIO_ALLVIEW | SVGIO_FLAG_VIEWORDER, &second))) second = 0;
        if (second > 0) {
            itemCount = std::max<std::int64_t>(itemCount, second);
            for (int index = 0; index < second; ++index) {
                PITEMID_CHILD child = nullptr;
                if (SUCCEEDED(view->Item(index, &child)) && child) consider(child);
                CoTaskMemFree(child);
            }
        }
    }
    return !order.empty();
}

bool QueryExplorerWindowOrder(ShellWindowCollection& windows, const std::wstring& folderPath,
                              std::vector<std::wstring>& order, std::int64_t& itemCount) {
    order.clear();
    itemCount = 0;
    std::vector<ComPtr<IFolderView>> views;
    if (!windows.FolderViews(views)) return false;
    for (const auto& view : views) {
        if (ReadFolderViewOrder(view.Get(), folderPath, order, itemCount)) return true;
    }
    // A matching view with no folder or video in it returns false but leaves its itemCount behind,
    // so both outputs are reset.
    order.clear();
    itemCount = 0;
    return false;
}

// A small folder's first successful read is taken at once. A large one may still be filling or
// sorting, so two successive successful reads must agree: with 600 items, the first is remembered,
// the worker sleeps 35, and an equal second read is accepted. An attempt that finds no view
// doesn't erase the remembered read.
bool FetchLiveExplorerOrder(const std::wstring& folderPath, std::vector<std::wstring>& order,
                            const std::function<bool()>& isCurrent, ShellWindowCollection& windows,
                            const Clock& clock) {
    order.clear();
    std::vector<std::wstring> previous;
    std::int64_t previousCount = -1;
    bool largeSeen = false;
    for (int attempt = 0; attempt < 6; ++attempt) {
        if (!isCurrent()) return false;
        std::vector<std::wstring> read;
        std::int64_t count = 0;
        const bool found = QueryExplorerWindowOrder(windows, folderPath, read, count);
        if (!isCurrent()) return false;
        if (found) {
            // Both sizes must be small: 100 videos among 1000 items in the view still count as a
            // large folder.
            if (read.size() < kLargeFolder && count < static_cast<std::int64_t>(kLargeFolder)) {
                order = std::move(read);
                return true;
            }
            largeSeen = true;
            if (!previous.empty() && previousCount == count && IsSameOrder(previous, read)) {
                order = std::move(read);
                return true;
            }
            previous = std::move(read);
            previousCount = count;
        }
        if (attempt < 5) clock.SleepFor(largeSeen ? kSleepsAfterLarge[attempt] : kSleepsBeforeLarge[attempt]);
    }
    if (previous.empty()) return false;
    order = std::move(previous);  // an order that never settled is still used
    return true;
}

// The result table is created once and shared with each worker started later, so an id posted
// before a restart can still be looked up. Properties, windows and clock are held by reference and
// must outlive the worker.
GallerySortIndexService::GallerySortIndexService(ShellPropertySource& properties, ShellWindowCollection& windows,
                                                 const Clock& clock)
    : Properties(properties), Windows(windows), Time(clock), Results(std::make_shared<ResultTable>()) {}

GallerySortIndexService::~GallerySortIndexService() { Stop(); }

void GallerySortIndexService::Start(HWND window) {
    Stop();
    auto state = MakeSharedState<State>();
    if (!state) return;
    state->NotifyWindow = window;
    state->Results = Results;
    state->Properties = &Properties;
    state->Windows = &Windows;
    state->Time = &Time;
    Shared = state;
    // A stop source that has been triggered can't be rearmed, so each worker gets a new one.
    StopSource = std::stop_source();
    bool started = false;
    try {
        // The worker owns a reference to the state, which therefore stays valid after Stop
        // releases the service's own.
        started = Thread.Start([stop = StopSource.get_token(), state]() mutable { Worker(stop, std::move(state)); });
    } catch (const std::bad_alloc&) {
    }
    if (!started) {
        std::lock_guard<std::mutex> guard(Shared->Lock);
        // Shared stays set after a failed start, but with Running false Request returns 0.
        Shared->Running = false;
        Shared->NotifyWindow = nullptr;
    }
}

std::uint64_t GallerySortIndexService::Request(const std::wstring& folderPath, std::vector<SortIndexItem> items,
                                               bool needDates, bool needExplorerOrder) {
    if (!Shared || folderPath.empty() || (!needDates && !needExplorerOrder)) return 0;
    std::uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> guard(Shared->Lock);
        if (!Shared->Running) return 0;
        SortIndexRequest request;
        try {
            request.FolderPath = folderPath;
        } catch (const std::bad_alloc&) {
            return 0;
        }
        // Raised under the same lock that fills the slot, so number and request match. A request
        // not yet taken is overwritten: the latest wins.
        generation = Shared->Generation.fetch_add(1) + 1;
        request.Generation = generation;
        request.Items = std::move(items);
        request.NeedDates = needDates;
        request.NeedExplorerOrder = needExplorerOrder;
        Shared->Pending = std::move(request);
    }
    Shared->Wake.notify_one();
    // The worker may be stuck in a blocking read for the previous request; this cuts it short so
    // that it notices the new generation sooner.
    if (Thread.Joinable()) CancelSynchronousIo(Thread.NativeHandle());
    return generation;
}

void GallerySortIndexService::Cancel() {
    if (!Shared) return;
    {
        std::lock_guard<std::mutex> guard(Shared->Lock);
        Shared->Pending.reset();
        // Work in progress now fails its isCurrent test and is dropped without a message. A result
        // already in the table isn't withdrawn.
        Shared->Generation.fetch_add(1);
    }
    if (Thread.Joinable()) CancelSynchronousIo(Thread.NativeHandle());
}

void GallerySortIndexService::Stop() {
    if (!Shared) return;
    {
        std::lock_guard<std::mutex> guard(Shared->Lock);
        Shared->Running = false;
        // The worker posts while holding this lock and after checking the window, so no message is
        // sent to the window once this block is done.
        Shared->NotifyWindow = nullptr;
        Shared->Pending.reset();
        Shared->Generation.fetch_add(1);
    }
    if (Thread.Joinable()) LetWorkerGo(Thread, StopSource, Shared->Wake, true);
    Shared.reset();
}

bool GallerySortIndexService::ClaimResult(std::uint64_t id, SortIndexResult& result) {
    return Results->Claim(id, result);
}

void GallerySortIndexService::Worker(std::stop_token stop, std::shared_ptr<State> shared) {
    State& state = *shared;
    // If this fails the worker still runs: dates are skipped and the order comes from the saved
    // file.
    const bool shell = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    while (!stop.stop_requested()) {
        SortIndexRequest request;
        {
            std::unique_lock<std::mutex> lock(state.Lock);
            // Returns false when a stop is requested and there is nothing to handle. The predicate
            // also covers Running, so Stop's change wakes the wait into the exit below.
            if (!state.Wake.wait(lock, stop, [&] { return !state.Running || state.Pending.has_value(); })) break;
            if (!state.Running || stop.stop_requested()) break;
            request = std::move(*state.Pending);
            state.Pending.reset();
        }
        const std::function<bool()> isCurrent = [&] {
            return !stop.stop_requested() && state.Generation.load() == request.Generation;
        };
        if (!isCurrent()) continue;
        SortIndexResult result;
        result.Generation = request.Generation;
        try {
            if (request.NeedDates) FillDates(request, result, shell, *state.Properties, isCurrent);
            if (request.NeedExplorerOrder && isCurrent()) {
                bool live = false;
                if (shell) {
                    LowerPriority();
                    live = FetchLiveExplorerOrder(request.FolderPath, result.OrderedPaths, isCurrent, *state.Windows,
                                                  *state.Time);
                }
                // A fetch that was cut short also returns false, and without this test it would be
                // taken for a missing window and load the saved order.
                if (!isCurrent()) continue;
                if (live) {
                    result.OrderValid = true;
                    // Saved so that a later request can use this order when no Explorer window
                    // shows the folder.
                    SaveExplorerOrderFile(request.FolderPath, result.OrderedPaths);
                } else {
                    result.OrderValid = LoadExplorerOrderFile(request.FolderPath, request.Items, result.OrderedPaths);
                }
            }
        } catch (const std::bad_alloc&) {
            // Out of memory drops this request without a message, and the worker goes on to wait
            // for the next.
            continue;
        }
        if (!isCurrent()) continue;
        std::lock_guard<std::mutex> guard(state.Lock);
        // Request, Cancel and Stop change the generation under this lock, so the answer holds
        // until the message is posted.
        if (!state.Running || !state.NotifyWindow || !isCurrent()) continue;
        const std::uint64_t id = state.Results->Put(std::move(result));
        if (id != 0 && !PostMessageW(state.NotifyWindow, WM_APP_SORT_INDEX_RESULT, 0, static_cast<LPARAM>(id))) {
            // With no message sent, nobody would learn the id, so the entry is claimed back and
            // discarded.
            SortIndexResult dropped;
            state.Results->Claim(id, dropped);
        }
    }
    // Balances a successful CoInitializeEx and must not run after a failed one.
    if (shell) CoUninitialize();
}
