/*
 * Fills the gallery's tiles with pictures made on a background thread. ScheduleThumbnails queues
 * the tiles near the visible area, nearest to the middle first; ThumbnailWorker takes each picture
 * from the cache file or the shell, stores it in the result table and posts its id;
 * ApplyThumbnailResult claims it and PlacePicture puts it into the image list. A generation
 * counter, raised by CancelThumbnailRequests, makes queued, running and posted work stale at once.
 * The queue and the worker's progress are shared under State->Lock, while slots, retries and the
 * image list are used outside the worker. Scheduling does nothing until Start and RebuildImageList
 * have both run.
 */
#include "gallery/GalleryThumbnails.h"

#include "common/TopDownDib.h"
#include "gallery/GalleryMessageIds.h"
#include "gallery/GalleryTilePath.h"
#include "gallery/ThumbnailCache.h"
#include "persistence/MediaFileIdentity.h"
#include "persistence/PlaybackHistoryStore.h"

#include <objbase.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

using Microsoft::WRL::ComPtr;

namespace {

// Marks an entry that gets no further retry, and in ArmThumbnailRetryTimer that no retry is
// waiting.
constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

// Distance is in pixels between the tile's middle and the middle of the list's client area; Entry
// indexes the listing.
struct Candidate {
    std::int32_t Distance = 0;
    std::uint64_t Entry = 0;
};

bool ItemBounds(HWND list, int item, RECT& bounds) {
    bounds = {};
    // LVM_GETITEMRECT reads from left which part of the item is wanted, so it must be set before
    // each call.
    bounds.left = LVIR_BOUNDS;
    return SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&bounds)) != 0;
}

void SetItemImage(HWND list, int item, int image) {
    LVITEMW change{};
    change.mask = LVIF_IMAGE;
    change.iItem = item;
    change.iImage = image;
    SendMessageW(list, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&change));
    SendMessageW(list, LVM_REDRAWITEMS, static_cast<WPARAM>(item), static_cast<LPARAM>(item));
}

int ListItemOf(const GalleryThumbnailView& view, std::uint64_t entry) {
    // An entry outside the map counts as not shown; callers treat a negative item the same way.
    if (!view.ItemByEntry || entry >= view.ItemByEntry->size()) return -1;
    return (*view.ItemByEntry)[static_cast<std::size_t>(entry)];
}

std::int32_t ClientMiddle(HWND list) {
    RECT client{};
    GetClientRect(list, &client);
    return static_cast<std::int32_t>((client.top + client.bottom) / 2);
}

// A zeroed (transparent) 32-bit top-down bitmap of the box; null when none could be made.
HBITMAP MakeBoxBitmap(std::int32_t width, std::int32_t height, void*& bits) {
    const BITMAPINFO info = TopDownDibInfo(width, height);
    bits = nullptr;
    HBITMAP box = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (box && !bits) {
        DeleteObject(box);
        return nullptr;
    }
    if (box) std::memset(bits, 0, static_cast<std::size_t>(width) * height * 4);
    return box;
}

// The picture centred in a transparent bitmap of exactly the box, as the image list takes
// only pictures of its own size; a picture larger than the box is cut to its middle.
HBITMAP CentreInBox(HBITMAP picture, std::int32_t width, std::int32_t height) {
    BITMAP shape{};
    // Returning null from here on leaves the request without a picture, which the window's side
    // then counts as a failed attempt.
    if (GetObjectW(picture, sizeof shape, &shape) != sizeof shape) return nullptr;
    const int pictureWidth = shape.bmWidth;
    const int pictureHeight = shape.bmHeight < 0 ? -shape.bmHeight : shape.bmHeight;
    if (pictureWidth < 1 || pictureHeight < 1) return nullptr;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(pictureWidth) * pictureHeight);
    HDC screen = GetDC(nullptr);
    if (!screen) return nullptr;
    // GetDIBits converts to this 32-bit top-down layout, so the picture may have another depth or
    // row order and the copy below still works on whole pixels.
    BITMAPINFO info = TopDownDibInfo(pictureWidth, pictureHeight);
    const int rows =
        GetDIBits(screen, picture, 0, static_cast<UINT>(pictureHeight), pixels.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    if (rows < pictureHeight) return nullptr;
    void* bits = nullptr;
    HBITMAP box = MakeBoxBitmap(width, height, bits);
    if (!box) return nullptr;
    auto* target = static_cast<std::uint32_t*>(bits);
    // Positive offsets centre, negative ones crop. A 160 wide picture in a 200 wide box starts at
    // column 20; a 240 wide one gives -20, so the copy fills the box from picture column 20 on.
    const int offsetX = (width - pictureWidth) / 2;
    const int offsetY = (height - pictureHeight) / 2;
    for (int y = std::max(0, offsetY); y < std::min(height, offsetY + pictureHeight); ++y) {
        const int fromX = std::max(0, offsetX);
        const int toX = std::min(width, offsetX + pictureWidth);
        if (fromX >= toX) break;
        std::memcpy(target + static_cast<std::size_t>(y) * width + fromX,
                    pixels.data() + static_cast<std::size_t>(y - offsetY) * pictureWidth + (fromX - offsetX),
                    static_cast<std::size_t>(toX - fromX) * 4);
    }
    return box;
}

// Clears the worker's busy flag when the request is left, however it is left.
class BusyScope {
public:
    explicit BusyScope(GalleryThumbnails::ThumbnailState& state) : State(state) {}
    // Takes the lock itself, so the scope must not end while the same thread holds State.Lock.
    ~BusyScope() {
        std::lock_guard<std::mutex> guard(State.Lock);
        State.Busy = false;
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    GalleryThumbnails::ThumbnailState& State;
};

}  // namespace

HRESULT ShellImageFactoryFor(const std::wstring& path, ComPtr<IShellItemImageFactory>& factory) {
    return SHCreateItemFromParsingName(path.c_str(), nullptr, IID_PPV_ARGS(factory.ReleaseAndGetAddressOf()));
}

// Returns the wait in milliseconds until the next attempt, or 0 when the entry is given up. The
// first failure waits 1500, the second 6000, and the third sets Due to kNever.
std::uint32_t RecordThumbnailFailure(ThumbnailRetryMap& retries, std::uint64_t entry, std::uint64_t now) {
    ThumbnailRetry& retry = retries[entry];
    const std::uint32_t old = retry.Attempts;
    retry.Attempts = std::min<std::uint32_t>(old + 1, 3);
    const std::uint32_t delay = old == 0 ? 1500 : 6000;
    if (retry.Attempts >= 3) {
        retry.Due = kNever;
        return 0;
    }
    // Stops at kNever instead of wrapping round to a small time, which would make the retry due at
    // once.
    retry.Due = now > kNever - delay ? kNever : now + delay;
    return delay;
}

// Forgetting the entry also resets its count, so a later failure starts again with the short
// delay.
void ClearThumbnailFailure(ThumbnailRetryMap& retries, std::uint64_t entry) { retries.erase(entry); }

GalleryThumbnails::GalleryThumbnails(GalleryThumbnailsEnvironment environment)
    : Environment(std::move(environment)), Results(std::make_shared<ThumbnailResultTable>()) {}

GalleryThumbnails::~GalleryThumbnails() { Stop(); }

bool GalleryThumbnails::Start(HWND galleryWindow) {
    Stop();  // a held worker may be inside a shell call that never returns: let it go
    // The worker gets everything it needs through this block and holds its own reference, so it
    // can go on running after this object has let go of it.
    auto state = MakeSharedState<ThumbnailState>();
    if (!state) return false;
    state->NotifyWindow = galleryWindow;
    state->Results = Results;
    state->ImageFactory = Environment.ImageFactory;
    state->AuxIoIsolationMode = Environment.AuxIoIsolationMode;
    State = state;
    Window = galleryWindow;
    // A stop source that was once triggered stays so; the new worker needs a fresh one.
    StopSource = std::stop_source();
    bool started = false;
    try {
        started = ThumbnailWorkerThread.Start(
            [stop = StopSource.get_token(), state]() mutable { ThumbnailWorker(stop, std::move(state)); },
            Environment.Launch);
    } catch (const std::bad_alloc&) {
    }
    // State stays in place after a failed start, but with Running false, so ScheduleThumbnails
    // queues nothing for a worker that does not exist.
    if (!started) {
        std::lock_guard<std::mutex> guard(State->Lock);
        State->Running = false;
        State->NotifyWindow = nullptr;
    }
    return started;
}

void GalleryThumbnails::Stop() {
    if (State) {
        // Raising the generation first lets a request in progress notice early that it is no
        // longer wanted.
        CancelThumbnailRequests();
        {
            std::lock_guard<std::mutex> guard(State->Lock);
            State->Running = false;
            // The worker posts under this same lock and only while Running and with a window, so
            // no message is posted once this block is done.
            State->NotifyWindow = nullptr;
            State->Queue.clear();
        }
        LetWorkerGo(ThumbnailWorkerThread, StopSource, State->Wake, false);
        // Drops only this object's reference; a worker still in a call keeps the block alive
        // through its own.
        State.reset();
    }
    Results->Clear();
    ThumbnailSlots.clear();
    ThumbnailRetries.clear();
    Images.Reset();
    Window = nullptr;
}

bool GalleryThumbnails::IsThumbnailWorkerBusy() const {
    if (!State) return false;
    std::lock_guard<std::mutex> guard(State->Lock);
    return State->Busy;
}

void GalleryThumbnails::CancelThumbnailRequests() {
    if (!State) return;
    // The queue alone is not enough: the worker compares this number between its steps, and
    // ApplyThumbnailResult uses it to drop answers already posted.
    State->Generation.fetch_add(1);
    std::lock_guard<std::mutex> guard(State->Lock);
    State->Queue.clear();
}

void GalleryThumbnails::ThumbnailWorker(std::stop_token stop, std::shared_ptr<ThumbnailState> state) {
    // Without COM the worker still serves pictures from cache files; only the shell path is
    // skipped. CoUninitialize is then left out too, as it must pair with a successful start.
    const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    for (;;) {
        ThumbnailRequest request;
        {
            std::unique_lock<std::mutex> lock(state->Lock);
            state->Wake.wait(lock, stop, [&] { return !state->Running || !state->Queue.empty(); });
            if (!state->Running || stop.stop_requested()) break;
            request = std::move(state->Queue.front());
            state->Queue.pop_front();
            // Set under the lock that also covers the pop, so ScheduleThumbnails finds a request
            // either in the queue or in progress, with no gap between.
            state->Busy = true;
            state->InProgressGeneration = request.Generation;
            state->InProgressEntry = request.Entry;
        }
        BusyScope busy(*state);
        const auto current = [&] { return !stop.stop_requested() && state->Generation.load() == request.Generation; };
        // Bit 0 of the mode stops work here as it does in ScheduleThumbnails; the request is
        // dropped, and its tile waits for a later schedule.
        if (!current() || (state->AuxIoIsolationMode() & 1) != 0) continue;

        // Read before any work on the picture and handed to the cache write, so the write carries
        // the generation from the start of the request, not from its end.
        const std::uint64_t cacheGeneration = ThumbnailCacheGeneration.load(std::memory_order_acquire);
        HBITMAP read = nullptr;
        ReadThumbnailCacheFile(request.Path, request.Width, request.Height, read);
        UniqueGdiObject<HBITMAP> picture(read);
        if (!picture && current() && com) {
            ComPtr<IShellItemImageFactory> factory;
            // Asked again after the factory is made, because the shell call may take long and
            // GetImage is not worth starting for a stale request.
            if (SUCCEEDED(state->ImageFactory(request.Path, factory)) && factory && current()) {
                HBITMAP made = nullptr;
                // RESIZETOFIT keeps the proportions, so the picture may be narrower or lower than
                // the box; CentreInBox fills up the rest.
                const HRESULT hr = factory->GetImage(SIZE{request.Width, request.Height}, SIIGBF_RESIZETOFIT, &made);
                if (SUCCEEDED(hr)) {
                    picture.Reset(made);
                } else if (made) {
                    DeleteObject(made);
                }
                if (picture && current()) {
                    // The picture is cached as the shell made it; centring comes later and is the
                    // same for cached and new pictures.
                    WriteThumbnailCacheFile(request.Path, request.Width, request.Height, picture.Get(),
                                            cacheGeneration);
                }
            }
        }
        if (!current()) continue;
        // The argument is evaluated first, so the old picture is still held while it is copied. If
        // centring fails, the result goes out without a picture.
        if (picture) picture.Reset(CentreInBox(picture.Get(), request.Width, request.Height));

        ThumbnailResult result;
        result.Generation = request.Generation;
        result.Entry = request.Entry;
        result.Picture = std::move(picture);
        const std::uint64_t id = state->Results->Put(std::move(result));
        if (id == 0) continue;
        bool posted = false;
        {
            std::lock_guard<std::mutex> guard(state->Lock);
            // Everything is tested again under the lock, since Stop may have run while the picture
            // was made.
            if (state->Running && !stop.stop_requested() && state->NotifyWindow &&
                state->Generation.load() == request.Generation) {
                posted = PostMessageW(state->NotifyWindow, WM_APP_GALLERY_THUMBNAIL_READY, 0,
                                      static_cast<LPARAM>(id)) != FALSE;
            }
            // The tile's result is on its way: a schedule from now on may ask for it again
            // (its result may be dropped), while the worker still notes the file as seen.
            state->InProgressGeneration = 0;
        }
        // No message will come for this id, so the worker claims the result back; otherwise it
        // would keep its place in the table.
        if (!posted) {
            ThumbnailResult dropped;
            state->Results->Claim(id, dropped);
            continue;
        }
        MediaFileIdentity identity;
        if (current() && ProbeMediaFileIdentity(request.Path, identity)) PlaybackHistoryStore::EnsureSeen(identity);
    }
    if (com) CoUninitialize();
}

std::int32_t GalleryThumbnails::ThumbnailPixelWidth(const GalleryThumbnailView& view) const {
    const int dpi = view.GalleryWindow ? std::clamp<int>(static_cast<int>(view.Dpi), 96, 144) : 96;
    // Size is meant for 96 dpi: 160 becomes 240 pixels at 144 dpi, and the height below is then
    // 240 * 3 / 5 = 144.
    return std::max(1, MulDiv(Size, dpi, 96));
}

std::int32_t GalleryThumbnails::ThumbnailPixelHeight(const GalleryThumbnailView& view) const {
    return std::max(56, ThumbnailPixelWidth(view) * 3 / 5);
}

std::int32_t GalleryThumbnails::ImageListCapacity(const GalleryThumbnailView& view) const {
    const std::int64_t bytes = std::int64_t{ThumbnailPixelWidth(view)} * ThumbnailPixelHeight(view) * 4;
    // As many pictures as fit in 64 MiB, within 24 to 384. Tiles of 240 x 144 take 138240 bytes,
    // so 485 would fit and 384 is used; 390 x 234 gives 183.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>((64ll << 20) / bytes, 24, 384));
}

void GalleryThumbnails::ScheduleThumbnails(const GalleryThumbnailView& view) {
    if (view.Suspended || (Environment.AuxIoIsolationMode() & 1) != 0) return;
    if (!State || !view.List || !Images || !view.Shown || view.ScanPending || !view.Listing) return;
    const std::uint64_t generation = State->Generation.load();
    const std::int32_t width = ThumbnailPixelWidth(view);
    const std::int32_t height = ThumbnailPixelHeight(view);

    RECT client{};
    GetClientRect(view.List, &client);
    const LONG clientHeight = client.bottom - client.top;
    const LONG centre = clientHeight / 2;
    // The band reaches one client height beyond both edges, so tiles are ready before they scroll
    // in: a 600 pixel list covers -600 to 1200.
    const LONG margin = std::max<LONG>(1, clientHeight);
    const LONG bandTop = client.top - margin;
    const LONG bandBottom = client.bottom + margin;
    const auto inBand = [&](const RECT& r) { return r.bottom > bandTop && r.top < bandBottom; };

    const int count = static_cast<int>(SendMessageW(view.List, LVM_GETITEMCOUNT, 0, 0));
    std::vector<int> taken;
    RECT bounds{};
    if (view.LibraryGrouped && SendMessageW(view.List, LVM_ISGROUPVIEWENABLED, 0, 0) != 0) {
        // Grouped rectangles have no row order: every item is looked at, within limits.
        if (count > 8192) return;
        for (int item = 0; item < count; ++item) {
            if (ItemBounds(view.List, item, bounds) && !IsRectEmpty(&bounds) && inBand(bounds)) taken.push_back(item);
        }
        if (taken.size() > 384) return;
    } else {
        bool failed = false;
        // Binary search for the first item that meets the test. It relies on the rows following
        // the item order, so that once an item meets the test all later ones do too.
        const auto firstWhere = [&](int low, int high, auto beyond) {
            while (low < high && !failed) {
                const int middle = low + (high - low) / 2;
                if (!ItemBounds(view.List, middle, bounds)) {
                    failed = true;
                } else if (beyond(bounds)) {
                    high = middle;
                } else {
                    low = middle + 1;
                }
            }
            return low;
        };
        const int first = firstWhere(0, count, [&](const RECT& r) { return r.bottom > bandTop; });
        const int last = firstWhere(first, count, [&](const RECT& r) { return r.top >= bandBottom; });
        // If a rectangle could not be read, every item is taken; the band test further down sorts
        // out those too far away.
        const int from = failed ? 0 : first;
        const int to = failed ? count : last;
        taken.reserve(static_cast<std::size_t>(std::max(0, to - from)));
        for (int item = from; item < to; ++item) taken.push_back(item);
    }

    const std::uint64_t now = Environment.Ticks->Now();
    std::vector<Candidate> candidates;
    candidates.reserve(taken.size());
    for (const int item : taken) {
        LVITEMW read{};
        read.mask = LVIF_IMAGE | LVIF_PARAM;
        read.iItem = item;
        if (!SendMessageW(view.List, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&read))) continue;
        const auto entry = static_cast<std::uint64_t>(read.lParam);
        // Image 0 is the blank placeholder, so an item with a higher image already has its picture
        // and needs no request.
        if (read.lParam < 0 || entry >= view.Listing->size() || (*view.Listing)[entry].IsFolder || read.iImage > 0) {
            continue;
        }
        const auto retry = ThumbnailRetries.find(entry);
        // Leaves out entries that were given up after three attempts and those whose delay is
        // still running.
        if (retry != ThumbnailRetries.end() && (retry->second.Attempts >= 3 || retry->second.Due > now)) continue;
        if (!ItemBounds(view.List, item, bounds) || !inBand(bounds)) continue;
        const LONG middle = (bounds.top + bounds.bottom) / 2;
        candidates.push_back({static_cast<std::int32_t>(middle > centre ? middle - centre : centre - middle), entry});
    }
    // Stable, so tiles of one row, which are equally far from the middle, keep their list order.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.Distance < b.Distance; });

    {
        std::lock_guard<std::mutex> guard(State->Lock);
        if (!State->Running) return;
        // The queue is replaced, not extended: after a scroll, tiles that left the band lose their
        // place to those now in view.
        State->Queue.clear();
        for (const Candidate& candidate : candidates) {
            // The worker is already making this picture for the same generation; queueing it again
            // would do the work twice.
            if (State->Busy && State->InProgressGeneration == generation && State->InProgressEntry == candidate.Entry) {
                continue;
            }
            State->Queue.push_back(
                {generation, candidate.Entry, (*view.Listing)[candidate.Entry].FullPath, width, height});
        }
    }
    State->Wake.notify_all();
}

// Uses the slot the entry already holds, else appends while below the capacity, else takes over
// the slot of the picture farthest from the middle. False means that the entry got no picture. The
// image list copies the bitmap, so the caller keeps its own.
bool GalleryThumbnails::PlacePicture(const GalleryThumbnailView& view, std::uint64_t entry, HBITMAP picture) {
    const int imageCount = ImageList_GetImageCount(Images.Get());
    int slot = -1;
    bool append = false;
    bool evicting = false;
    std::uint64_t evicted = 0;
    if (const auto held = ThumbnailSlots.find(entry); held != ThumbnailSlots.end()) {
        slot = held->second;
    } else if (static_cast<std::int32_t>(ThumbnailSlots.size()) < ImageListCapacity(view)) {
        append = true;
    } else {
        const std::int32_t middle = ClientMiddle(view.List);
        std::int64_t farthest = -1;
        for (const auto& [heldEntry, heldSlot] : ThumbnailSlots) {
            if (heldSlot < 2 || heldSlot >= imageCount) continue;
            // An entry without a list item or a readable rectangle keeps the largest distance, so
            // it is evicted before any picture with a known position.
            std::int64_t distance = std::numeric_limits<std::int64_t>::max();
            RECT bounds{};
            const int item = ListItemOf(view, heldEntry);
            if (item >= 0 && ItemBounds(view.List, item, bounds)) {
                distance = std::abs(std::int64_t{(bounds.top + bounds.bottom) / 2} - middle);
            }
            if (distance > farthest) {
                farthest = distance;
                evicted = heldEntry;
                slot = heldSlot;
                evicting = true;
            }
        }
        if (!evicting) return false;
    }
    if (append) {
        // An append that does not grow the list put nothing in the slot it answers.
        slot = ImageList_Add(Images.Get(), picture, nullptr);
        if (slot < 0 || ImageList_GetImageCount(Images.Get()) != imageCount + 1) return false;
    } else if (!ImageList_Replace(Images.Get(), slot, picture, nullptr)) {
        return false;
    }
    // Slots 0 and 1 are kept for the blank and folder placeholders; no entry is ever given one.
    if (slot < 2) return false;
    if (evicting) {
        // Done only after the replacement succeeded, so a failure leaves the old holder untouched.
        // Image 0 makes ScheduleThumbnails see the evicted tile as one without a picture.
        if (const int item = ListItemOf(view, evicted); item >= 0) SetItemImage(view.List, item, 0);
        ThumbnailSlots.erase(evicted);
    }
    ThumbnailSlots[entry] = slot;
    if (const int item = ListItemOf(view, entry); item >= 0) SetItemImage(view.List, item, slot);
    ClearThumbnailFailure(ThumbnailRetries, entry);
    return true;
}

void GalleryThumbnails::ApplyThumbnailResult(const GalleryThumbnailView& view, std::uint64_t id) {
    ThumbnailResult result;
    // Claimed before any test, so that a stale answer leaves the table as well. An id that is no
    // longer there ends the call.
    if (!Results->Claim(id, result)) return;
    // Entry is an index into the listing the request was made for; the generation test keeps it
    // from being applied to another one.
    if (view.ScanPending || !State || State->Generation.load() != result.Generation || !Images || !view.List ||
        !view.Listing || result.Entry >= view.Listing->size() || (*view.Listing)[result.Entry].IsFolder) {
        return;  // dropped: the record deletes its picture
    }
    if (result.Picture && PlacePicture(view, result.Entry, result.Picture.Get())) return;
    // Reached both when the worker had no picture and when the image list did not take it; both
    // count as one attempt.
    RecordThumbnailFailure(ThumbnailRetries, result.Entry, Environment.Ticks->Now());
    ArmThumbnailRetryTimer(view);
}

void GalleryThumbnails::ArmThumbnailRetryTimer(const GalleryThumbnailView& view) {
    if (!view.GalleryWindow || !view.Shown || view.ScanPending) return;
    const std::uint64_t now = Environment.Ticks->Now();
    std::uint64_t soonest = kNever;
    for (const auto& [entry, retry] : ThumbnailRetries) {
        // Only retries still ahead count; those already due are open to the next
        // ScheduleThumbnails call. With waits of 1500 and 6000 left, the timer is set to 1500.
        if (retry.Attempts < 3 && retry.Due > now) soonest = std::min(soonest, retry.Due - now);
    }
    if (soonest == kNever) {
        KillTimer(view.GalleryWindow, TIMER_GALLERY_THUMBNAIL_RETRY);
        return;
    }
    SetTimer(view.GalleryWindow, TIMER_GALLERY_THUMBNAIL_RETRY,
             static_cast<UINT>(std::clamp<std::uint64_t>(soonest, 50, 60000)), nullptr);
}

void GalleryThumbnails::RebuildImageList(const GalleryThumbnailView& view) {
    if (!view.List) return;
    ThumbnailRetries.clear();
    if (view.GalleryWindow) KillTimer(view.GalleryWindow, TIMER_GALLERY_THUMBNAIL_RETRY);
    ThumbnailSlots.clear();
    CancelThumbnailRequests();
    // The list must let go of the image list before Images.Reset below gives it up, or it would
    // draw from a destroyed one.
    SendMessageW(view.List, LVM_SETIMAGELIST, LVSIL_NORMAL, 0);
    Images.Reset();
    const std::int32_t width = ThumbnailPixelWidth(view);
    const std::int32_t height = ThumbnailPixelHeight(view);
    Images.Reset(ImageList_Create(width, height, ILC_COLOR32, 16, 64));
    if (!Images) return;
    const int dpi = view.GalleryWindow ? std::clamp<int>(static_cast<int>(view.Dpi), 96, 144) : 96;
    // The order fixes the slots: blank becomes image 0 and folder image 1, which the rest of the
    // code relies on.
    UniqueGdiObject<HBITMAP> pictures[] = {UniqueGdiObject<HBITMAP>(CreateBlankBitmap32(width, height)),
                                           UniqueGdiObject<HBITMAP>(CreateFolderPlaceholderBitmap(width, height, dpi))};
    for (const auto& picture : pictures) {
        if (picture) ImageList_Add(Images.Get(), picture.Get(), nullptr);
    }
    SendMessageW(view.List, LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(Images.Get()));
}

void GalleryThumbnails::SetThumbnailSize(const GalleryThumbnailView& view, std::int32_t size) {
    if (view.GalleryWindow) KillTimer(view.GalleryWindow, TIMER_GALLERY_SLIDER_COMMIT);
    // A negative value means that no slider position waits to be applied. It is cleared even when
    // the size stays the same, as the timer is gone too.
    PendingSliderSize = -1;
    size = std::clamp(size, 96, 260);
    // A rebuild throws away every picture, so an unchanged size leaves here.
    if (size == Size) return;
    Size = size;
    RebuildImageList(view);
}

void GalleryThumbnails::ZoomThumbnailsByWheel(const GalleryThumbnailView& view, std::int32_t delta) {
    if (!view.List || !view.SizeSlider || delta == 0) return;
    const std::int64_t total = std::int64_t{delta} + ZoomWheelRemainder;
    // Keeps the part of a notch not yet used, with its sign. Three turns of 50 add up to 150: one
    // step of 16 pixels, with 30 left for the next turn.
    ZoomWheelRemainder = static_cast<std::int32_t>(total % 120);
    const std::int64_t steps = total / 120;
    if (steps == 0) return;
    // Starts from a slider position not yet applied, if there is one, so the wheel continues from
    // what the slider shows.
    const std::int32_t base = PendingSliderSize >= 0 ? PendingSliderSize : Size;
    const auto size = static_cast<std::int32_t>(std::clamp<std::int64_t>(base + 16 * steps, 96, 260));
    if (size == base) return;
    SendMessageW(view.SizeSlider, TBM_SETPOS, TRUE, size);
    SetThumbnailSize(view, size);
}

void GalleryThumbnails::ApplyThumbnailCacheCleared(const GalleryThumbnailView& view) {
    // If the gallery is hidden, the pending flag stays set and a later call can still finish the
    // job.
    if (!view.Shown || !view.GalleryWindow || !view.List || !ThumbnailCacheClearPending) return;
    // The clearing is still going on; look again in 250 ms and rebuild only when it is over.
    if (ThumbnailCacheClearRunning.load(std::memory_order_acquire)) {
        SetTimer(view.GalleryWindow, TIMER_GALLERY_CACHE_CLEAR_POLL, 250, nullptr);
        return;
    }
    KillTimer(view.GalleryWindow, TIMER_GALLERY_CACHE_CLEAR_POLL);
    ThumbnailCacheClearPending = false;
    RebuildImageList(view);
    ScheduleThumbnails(view);
}

void GalleryThumbnails::NoteCacheClearStarted() {
    // Set even without a window, so that the rebuild is not lost when no timer can be started.
    ThumbnailCacheClearPending = true;
    if (Window) SetTimer(Window, TIMER_GALLERY_CACHE_CLEAR_POLL, 250, nullptr);
}

// Slots and retries are keyed by listing index, so they mean nothing for a new listing. The tile
// size has not changed, so the image list is kept and only cut back to its two placeholders, which
// is cheaper than RebuildImageList.
void GalleryThumbnails::ResetForListing(const GalleryThumbnailView& view) {
    CancelThumbnailRequests();
    ThumbnailSlots.clear();
    ThumbnailRetries.clear();
    if (view.GalleryWindow) KillTimer(view.GalleryWindow, TIMER_GALLERY_THUMBNAIL_RETRY);
    if (Images && ImageList_GetImageCount(Images.Get()) > 2) ImageList_SetImageCount(Images.Get(), 2);
}
