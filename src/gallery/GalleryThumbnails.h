// The gallery's tile pictures: one worker thread that reads the disk cache or asks the
// shell for each requested picture and posts it to the gallery window, and, on the window's
// side, which tiles get requests (nearest the middle of the view first), the image list
// with its slots and memory budget, retries of failed pictures and the thumbnail size.
// PlayerGallery holds one by value and fills a GalleryThumbnailView for each call. Every
// operation runs on the gallery window's thread; the worker shares only ThumbnailState.
#pragma once

#include "common/Clock.h"
#include "common/EnvironmentSwitches.h"
#include "common/PostedPayloadTable.h"
#include "common/UniqueGdiObject.h"
#include "common/UniqueResource.h"
#include "common/WorkerThread.h"
#include "gallery/GalleryEntry.h"
#include "gallery/GalleryTimerIds.h"

#include <windows.h>

#include <commctrl.h>
#include <shobjidl.h>
#include <wrl/client.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <vector>

inline constexpr UINT_PTR TIMER_GALLERY_THUMBNAIL_RETRY = 20019;
inline constexpr UINT_PTR TIMER_GALLERY_SLIDER_COMMIT = 20022;
inline constexpr UINT_PTR TIMER_GALLERY_CACHE_CLEAR_POLL = 20026;

// What the gallery knows that the pictures depend on, as it is at the call.
struct GalleryThumbnailView {
    HWND GalleryWindow = nullptr;
    HWND List = nullptr;        // the list view; needs LVS_SHAREIMAGELISTS (the image list is ours)
    HWND SizeSlider = nullptr;  // trackbar of the thumbnail size
    const std::vector<GalleryEntry>* Listing = nullptr;
    const std::vector<int>* ItemByEntry = nullptr;  // listing index -> list item, -1 none
    bool Shown = false;
    bool Suspended = false;
    bool ScanPending = false;     // a folder scan for the gallery runs
    bool LibraryGrouped = false;  // library mode in a grouped section kind
    UINT Dpi = 96;                // the gallery window's
};

struct ThumbnailRequest {
    std::uint64_t Generation = 0;
    std::uint64_t Entry = 0;  // index into the listing
    std::wstring Path;
    std::int32_t Width = 0;  // the box the picture must fit
    std::int32_t Height = 0;
};

// Payload of WM_APP_GALLERY_THUMBNAIL_READY; a dropped record deletes its picture.
struct ThumbnailResult {
    std::uint64_t Generation = 0;
    std::uint64_t Entry = 0;
    UniqueGdiObject<HBITMAP> Picture;  // box-sized, centred; empty when none could be made
};

// Results posted and not yet claimed. The worker posts one per request and a scheduling
// queues at most the tiles of three screens (the grouped view at most 384), so the window
// would have to fall this far behind the worker for the oldest to be dropped; such a tile
// keeps image 0 and no retry record, and the next scheduling asks for it again.
using ThumbnailResultTable = PostedPayloadTable<ThumbnailResult, 8192>;

// Makes the shell's image factory for a path; the system one parses the path into a shell item.
using ThumbnailImageFactorySource =
    std::function<HRESULT(const std::wstring& path, Microsoft::WRL::ComPtr<IShellItemImageFactory>& factory)>;
HRESULT ShellImageFactoryFor(const std::wstring& path, Microsoft::WRL::ComPtr<IShellItemImageFactory>& factory);

struct ThumbnailRetry {
    std::uint32_t Attempts = 0;  // 1..3
    std::uint64_t Due = 0;       // tick in ms; all bits set = never
};
using ThumbnailRetryMap = std::unordered_map<std::uint64_t, ThumbnailRetry>;

// Counts a failure of `entry` at `now`; the delay to its next try in ms, 0 after the third.
std::uint32_t RecordThumbnailFailure(ThumbnailRetryMap& retries, std::uint64_t entry, std::uint64_t now);
void ClearThumbnailFailure(ThumbnailRetryMap& retries, std::uint64_t entry);

struct GalleryThumbnailsEnvironment {
    ThumbnailImageFactorySource ImageFactory = &ShellImageFactoryFor;
    int (*AuxIoIsolationMode)() = &GetAuxIoIsolationMode;
    const Clock* Ticks = &SystemClock::Instance();
    ThreadLauncher Launch = &LaunchSystemThread;
};

class GalleryThumbnails {
public:
    explicit GalleryThumbnails(GalleryThumbnailsEnvironment environment = {});
    ~GalleryThumbnails();
    GalleryThumbnails(const GalleryThumbnails&) = delete;
    GalleryThumbnails& operator=(const GalleryThumbnails&) = delete;

    struct ThumbnailState {
        std::atomic<std::uint64_t> Generation{1};  // advanced only by CancelThumbnailRequests
        std::mutex Lock;                           // guards every field below
        std::condition_variable_any Wake;
        std::deque<ThumbnailRequest> Queue;  // taken from the front
        HWND NotifyWindow = nullptr;
        bool Running = true;
        bool Busy = false;
        std::uint64_t InProgressGeneration = 0;
        std::uint64_t InProgressEntry = 0;
        // Set before the worker starts, read-only afterwards.
        std::shared_ptr<ThumbnailResultTable> Results;
        ThumbnailImageFactorySource ImageFactory;
        int (*AuxIoIsolationMode)() = nullptr;
    };

    // The gallery's creation: a new state and worker posting to `galleryWindow`; a worker
    // still held is stopped and let go first, never joined. False when no thread started.
    bool Start(HWND galleryWindow);
    // The gallery's destruction: nothing more is posted, the worker is let go, waiting
    // results are dropped, the image list destroyed.
    void Stop();

    bool IsThumbnailWorkerBusy() const;
    void CancelThumbnailRequests();
    void ScheduleThumbnails(const GalleryThumbnailView& view);
    // The window's handling of WM_APP_GALLERY_THUMBNAIL_READY with lParam `id`.
    void ApplyThumbnailResult(const GalleryThumbnailView& view, std::uint64_t id);
    void ArmThumbnailRetryTimer(const GalleryThumbnailView& view);
    void RebuildImageList(const GalleryThumbnailView& view);
    void SetThumbnailSize(const GalleryThumbnailView& view, std::int32_t size);
    void ZoomThumbnailsByWheel(const GalleryThumbnailView& view, std::int32_t delta);
    std::int32_t ThumbnailPixelWidth(const GalleryThumbnailView& view) const;
    std::int32_t ThumbnailPixelHeight(const GalleryThumbnailView& view) const;
    std::int32_t ImageListCapacity(const GalleryThumbnailView& view) const;
    void ApplyThumbnailCacheCleared(const GalleryThumbnailView& view);
    // What a new listing resets: requests cancelled, slots and retries forgotten, the image list
    // cut back to its two fixed pictures.
    void ResetForListing(const GalleryThumbnailView& view);
    // The retry records forgotten (failed pictures get new attempts) and timer 20019 killed.
    void ForgetThumbnailRetries(HWND galleryWindow) {
        ThumbnailRetries.clear();
        if (galleryWindow) KillTimer(galleryWindow, TIMER_GALLERY_THUMBNAIL_RETRY);
    }
    // StartThumbnailCacheClear's mark: the pictures are rebuilt once the clear has ended.
    void NoteCacheClearStarted();

    std::int32_t ThumbnailSize() const { return Size; }
    void SetPendingSliderSize(std::int32_t size) { PendingSliderSize = size; }
    std::int32_t PendingSlider() const { return PendingSliderSize; }  // -1 none
    HIMAGELIST ImageList() const { return Images.Get(); }
    std::size_t SlotCount() const { return ThumbnailSlots.size(); }
    // The image slot of the entry's picture, -1 while it has none.
    int SlotOf(std::uint64_t entry) const {
        const auto found = ThumbnailSlots.find(entry);
        return found == ThumbnailSlots.end() ? -1 : found->second;
    }
    bool IsCacheClearPending() const { return ThumbnailCacheClearPending; }

    static void ThumbnailWorker(std::stop_token stop, std::shared_ptr<ThumbnailState> state);

private:
    static void DestroyImageList(HIMAGELIST list) { ImageList_Destroy(list); }
    bool PlacePicture(const GalleryThumbnailView& view, std::uint64_t entry, HBITMAP picture);

    GalleryThumbnailsEnvironment Environment;
    std::shared_ptr<ThumbnailResultTable> Results;
    std::shared_ptr<ThumbnailState> State;
    std::stop_source StopSource;
    WorkerThread ThumbnailWorkerThread;
    HWND Window = nullptr;  // the gallery window the worker posts to

    UniqueResource<HIMAGELIST, &DestroyImageList> Images;   // slot 0 blank, 1 folder, 2.. videos
    std::unordered_map<std::uint64_t, int> ThumbnailSlots;  // entry -> slot of its picture
    ThumbnailRetryMap ThumbnailRetries;
    std::int32_t Size = 156;  // the thumbnail size in DIP, 96..260
    std::int32_t PendingSliderSize = -1;
    std::int32_t ZoomWheelRemainder = 0;
    bool ThumbnailCacheClearPending = false;
};
