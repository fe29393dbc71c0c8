/*
 * Fetches preview pictures through libVLC's thumbnailer on a worker thread, caches them and posts
 * finished ones to a window as mailbox ids. MakeRequest stamps a request, Admit makes it the one
 * pending, the worker turns it into a parser task, and the thumbnail callback stores and posts the
 * pixels. Generation and Epoch must still match at each step, so late pictures are dropped. Lock
 * guards those counters, the queues and the cache. CreateParser must succeed before Start; Stop
 * only signals, and the worker tears down the parser.
 */
#include "engine/TimelinePreviewState.h"

#include "engine/RuntimeEnvironment.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <utility>

namespace {

// A request that finds this many tasks in InFlight is dropped, not queued again. Cancelled tasks
// count until their callback removes them.
constexpr std::size_t kMaxInFlight = 4;
constexpr std::size_t kMaxCachedPictures = 48;
// Whichever limit is hit first evicts: 48 pictures of 202 x 114 take about 4.4 million bytes, so
// there the count decides, while four of the largest pictures fill the bytes.
constexpr std::uint64_t kMaxCachedBytes = 0x800000;   // 8 MiB
constexpr std::uint64_t kMaxPictureBytes = 0x200000;  // 2 MiB
// Teardown waits for libVLC's callbacks and can take long. Start refuses new workers while this
// many stopped ones are still finishing.
constexpr int kMaxStoppingWorkers = 3;

// Shared by all states in the process: raised in Stop, lowered as the last act of the worker
// thread.
std::atomic<int> g_StoppingWorkers{0};

// The parser's records as the player hands them over, byte for byte.
static_assert(sizeof(libvlc_thumbnailer_request_t) == 64);
static_assert(offsetof(libvlc_thumbnailer_request_t, media) == 8);
static_assert(offsetof(libvlc_thumbnailer_request_t, width) == 16);
static_assert(offsetof(libvlc_thumbnailer_request_t, height) == 20);
static_assert(offsetof(libvlc_thumbnailer_request_t, crop) == 24);
static_assert(offsetof(libvlc_thumbnailer_request_t, type) == 28);
static_assert(offsetof(libvlc_thumbnailer_request_t, seek.type) == 32);
static_assert(offsetof(libvlc_thumbnailer_request_t, seek.value) == 40);
static_assert(offsetof(libvlc_thumbnailer_request_t, seek.speed) == 48);
static_assert(sizeof(libvlc_parser_cfg) == 24);
static_assert(offsetof(libvlc_parser_cfg, max_thumbnailer_threads) == 8);
static_assert(offsetof(libvlc_parser_cfg, timeout) == 16);
static_assert(libvlc_picture_Rgba == 4 && libvlc_thumbnailer_seek_time == 1 && libvlc_media_thumbnail_seek_fast == 1);

// Depends on order, so swapping two values, such as size and write time, gives a different hash.
std::uint64_t Combine(std::uint64_t h, std::uint64_t v) {
    return h ^ (v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2));
}

}  // namespace

// FNV-1a over the path, low byte of each unit first, then the numeric fields mixed in. A 32-bit
// size_t keeps only the lower half.
std::size_t TimelinePreviewKeyHash::operator()(const TimelinePreviewKey& key) const noexcept {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (wchar_t unit : key.Path) {
        const auto u = static_cast<std::uint16_t>(unit);
        for (std::uint8_t byte : {static_cast<std::uint8_t>(u & 0xFF), static_cast<std::uint8_t>(u >> 8)}) {
            h ^= byte;
            h *= 0x100000001b3ull;
        }
    }
    h = Combine(h, key.SizeBytes);
    h = Combine(h, key.LastWriteTicks);
    h = Combine(h, static_cast<std::uint64_t>(key.Second));
    return static_cast<std::size_t>(h);
}

std::shared_ptr<const TimelinePreviewPixels> BuildTimelinePreviewPixels(const unsigned char* buffer, std::size_t size,
                                                                        unsigned width, unsigned height,
                                                                        unsigned stride, std::int64_t timeUs) {
    // In 64 bits: in 32, large sizes wrap and let the copy read past the buffer.
    const std::uint64_t w = width, h = height, s = stride;
    // Rows may be padded, so the stride may exceed w * 4 but not fall below it: width 202 needs at
    // least 808. The last row must be present in full stride. At that width the size limit allows
    // 2595 rows.
    if (buffer == nullptr || w == 0 || h == 0 || s < w * 4 || h * s > size || w * h * 4 > kMaxPictureBytes)
        return nullptr;
    std::shared_ptr<TimelinePreviewPixels> pixels;
    try {
        pixels = std::make_shared<TimelinePreviewPixels>();
        pixels->Bytes.resize(static_cast<std::size_t>(w * h * 4));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    pixels->Width = width;
    pixels->Height = height;
    pixels->Stride = width * 4;
    pixels->TimeUs = timeUs;
    for (std::uint64_t y = 0; y < h; ++y) {
        // Source rows advance by the given stride and target rows by w * 4, which drops the
        // padding.
        const unsigned char* source = buffer + y * s;
        std::uint8_t* target = pixels->Bytes.data() + y * w * 4;
        for (std::uint64_t x = 0; x < w; ++x, source += 4, target += 4) {
            // Swaps red and blue and premultiplies with rounding: 200 at alpha 128 gives (25600 +
            // 127) / 255 = 100. Alpha 255 leaves a value unchanged and alpha 0 makes it 0.
            const unsigned a = source[3];
            target[0] = static_cast<std::uint8_t>((source[2] * a + 127) / 255);
            target[1] = static_cast<std::uint8_t>((source[1] * a + 127) / 255);
            target[2] = static_cast<std::uint8_t>((source[0] * a + 127) / 255);
            target[3] = static_cast<std::uint8_t>(a);
        }
    }
    return pixels;
}

libvlc_thumbnailer_request_t MakeTimelineThumbnailRequest(libvlc_media_t* media, std::int64_t timeUs) {
    libvlc_thumbnailer_request_t request;
    std::memset(&request, 0, sizeof request);  // every byte not set below, padding too
    request.media = media;
    request.width = 202;
    // With a width and no height libVLC keeps the aspect ratio, so the height is known only from
    // the finished picture.
    request.height = 0;
    request.type = libvlc_picture_Rgba;
    request.seek.type = libvlc_thumbnailer_seek_time;
    request.seek.value.time = timeUs;
    // A fast seek may land on a nearby picture instead of the exact time, which is why the pixels
    // carry their own time.
    request.seek.speed = libvlc_media_thumbnail_seek_fast;
    return request;
}

libvlc_parser_cfg MakeTimelinePreviewParserConfig() {
    libvlc_parser_cfg config;
    std::memset(&config, 0, sizeof config);
    config.max_parser_threads = 0;
    // One thread makes the thumbnails, so further submitted tasks wait inside the parser.
    config.max_thumbnailer_threads = 1;
    config.timeout = 12000000;  // 12 s
    return config;
}

const libvlc_thumbnailer_cbs ThumbnailCallbacks = {0, &OnTimelinePreviewThumbnail};

// The last resort for whatever the normal path did not give back. Task is null when the request
// never reached the parser.
TimelinePreviewState::RequestContext::~RequestContext() {
    ReleaseMedia();
    if (Task != nullptr && !TaskReleased.exchange(true)) libvlc_parser_task_release(Task);
}

void TimelinePreviewState::RequestContext::ReleaseMedia() {
    // The exchange hands the pointer to one caller only, so the callback, the failure paths and
    // the destructor can each call this.
    if (libvlc_media_t* media = Media.exchange(nullptr)) libvlc_media_release(media);
}

TimelinePreviewState::TimelinePreviewState(std::shared_ptr<TimelinePreviewMailbox> mailbox, int (*auxIoIsolationMode)())
    : Results(std::move(mailbox)), AuxIoIsolationMode(auxIoIsolationMode) {}

TimelinePreviewState::~TimelinePreviewState() {
    // WorkerLoop sets Parser to null after destroying it, so this runs only for a state whose
    // worker never ran.
    if (Parser != nullptr) libvlc_parser_destroy(Parser);
}

bool TimelinePreviewState::CreateParser(libvlc_instance_t* instance) {
    if (instance == nullptr) return false;
    const libvlc_parser_cfg config = MakeTimelinePreviewParserConfig();
    Parser = libvlc_parser_new(instance, &config);
    return Parser != nullptr;
}

bool TimelinePreviewState::Start(libvlc_instance_t* instance) {
    if (instance == nullptr || Parser == nullptr || g_StoppingWorkers.load() >= kMaxStoppingWorkers) return false;
    // The worker needs the instance until its parser is gone. This reference is released by the
    // thread, or below when no thread started.
    libvlc_retain(instance);
    // The thread holds its own reference, so the state outlives an owner that lets go after Stop.
    // The state must already be owned by a shared_ptr.
    std::shared_ptr<TimelinePreviewState> self = shared_from_this();
    bool started = false;
    try {
        started = Worker.Start([self, instance]() mutable { TimelinePreviewThreadProc(std::move(self), instance); });
    } catch (const std::bad_alloc&) {
    }
    if (!started) libvlc_release(instance);
    return started;
}

void TimelinePreviewState::Stop() {
    {
        std::lock_guard<std::mutex> guard(Lock);
        if (Stopped) return;
        // Both counters move so that requests already in flight are stale when their callbacks
        // arrive.
        ++Generation;
        ++Epoch;
        Stopped = true;
        Pending.reset();
        // Counted under Lock, before the worker can see Stopped; otherwise its decrement could
        // come first.
        if (Worker.Joinable()) ++g_StoppingWorkers;
    }
    Wake.notify_all();
    // Nobody waits for the thread: the caller returns at once while cancelling and parser teardown
    // go on in the background.
    Worker.Detach();
}

int TimelinePreviewState::StoppingWorkers() { return g_StoppingWorkers.load(); }

bool TimelinePreviewState::IsAccepting() {
    std::lock_guard<std::mutex> guard(Lock);
    return !Stopped && Parser != nullptr;
}

// Makes all earlier requests stale and queues cancels for those in flight. Returns whether any
// cancel was queued; with wake false the caller must then call WakeWorker itself.
bool TimelinePreviewState::Invalidate(std::uint64_t generation, bool wake) {
    bool queued = false;
    {
        std::lock_guard<std::mutex> guard(Lock);
        // Zero means "the next one": from 7, passing 0 gives 8 and passing 12 gives 12. Epoch
        // rises in either case, so reusing a generation number does not revive an old request.
        Generation = generation != 0 ? generation : Generation + 1;
        ++Epoch;
        if (Stopped) return false;
        Pending.reset();
        for (auto& [task, request] : InFlight) {
            // Already marked by an earlier call; a second cancel would be pointless.
            if (request->CancelRequested.exchange(true)) continue;
            // Raised before queuing, so ReleaseParserTask cannot free the task while a cancel that
            // uses it is waiting.
            ++request->PendingCancels;
            try {
                CancelQueue.push_back(request);
            } catch (const std::bad_alloc&) {
                // Not cancelled in the parser: its callback still finds it stale.
                --request->PendingCancels;
                continue;
            }
            queued = true;
        }
    }
    if (queued && wake) WakeWorker();
    return queued;
}

void TimelinePreviewState::WakeWorker() { Wake.notify_one(); }

std::shared_ptr<TimelinePreviewState::RequestContext> TimelinePreviewState::MakeRequest(TimelinePreviewKey key,
                                                                                        std::int64_t timeUs,
                                                                                        std::uint64_t generation,
                                                                                        HWND window, UINT message) {
    std::shared_ptr<RequestContext> request;
    try {
        request = std::make_shared<RequestContext>();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // Weak, because InFlight and Pending own requests: a strong reference would keep state and
    // request alive through each other.
    request->State = weak_from_this();
    request->Key = std::move(key);
    request->Generation = generation;
    request->TimeUs = timeUs;
    request->Window = window;
    request->Message = message;
    std::lock_guard<std::mutex> guard(Lock);
    // Taken at creation, so an Invalidate between MakeRequest and Admit makes Admit refuse the
    // request.
    request->Epoch = Epoch;
    return request;
}

std::shared_ptr<const TimelinePreviewPixels> TimelinePreviewState::FindCached(const TimelinePreviewKey& key) {
    std::lock_guard<std::mutex> guard(Lock);
    const auto found = CacheIndex.find(key);
    if (found == CacheIndex.end()) return nullptr;
    // Moves the entry to the front as most recently used. Splicing keeps list iterators valid, so
    // CacheIndex needs no update.
    Cache.splice(Cache.begin(), Cache, found->second);
    return found->second->second;
}

bool TimelinePreviewState::Admit(std::shared_ptr<RequestContext> request) {
    {
        std::lock_guard<std::mutex> guard(Lock);
        if (Stopped || Generation != request->Generation || Epoch != request->Epoch) return false;
        // Only the newest request waits; a replaced one had no task or media yet and simply goes
        // away.
        Pending = std::move(request);
    }
    Wake.notify_one();
    return true;
}

// Call with Lock held, as it reads three guarded fields.
bool TimelinePreviewState::IsCurrent(const RequestContext& request) const {
    return !Stopped && Generation == request.Generation && Epoch == request.Epoch;
}

bool TimelinePreviewState::CurrentForSubmit(const RequestContext& request) const {
    return IsCurrent(request) && InFlight.size() < kMaxInFlight;
}

void TimelinePreviewThreadProc(std::shared_ptr<TimelinePreviewState> state, libvlc_instance_t* instance) {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
    state->WorkerLoop();
    // Released after WorkerLoop has destroyed the parser made from this instance. The state goes
    // next, and the count drops last, once the teardown is complete.
    libvlc_release(instance);
    state.reset();
    --g_StoppingWorkers;
}

void TimelinePreviewState::WorkerLoop() {
    std::unique_lock<std::mutex> lock(Lock);
    for (;;) {
        Wake.wait(lock, [this] { return Stopped || !CancelQueue.empty() || Pending; });
        if (!CancelQueue.empty()) {
            // Cancels come first, also before the stop.
            std::shared_ptr<RequestContext> request = std::move(CancelQueue.front());
            CancelQueue.pop_front();
            // libVLC is called without Lock, since the thumbnail callback takes the same
            // non-recursive mutex and could otherwise deadlock with the worker.
            lock.unlock();
            if (Parser != nullptr && request->Task != nullptr && !request->Done.load())
                libvlc_parser_cancel_request(Parser, request->Task);
            // The count drops before the release check, so this thread can release the task if the
            // callback finished meanwhile.
            --request->PendingCancels;
            ReleaseParserTask(*request);
            // Dropped before locking again: the last reference may release media and task in its
            // destructor.
            request.reset();
            lock.lock();
            continue;
        }
        // Reached only with an empty cancel queue; a request still pending at the stop is not
        // submitted.
        if (Stopped) break;
        std::shared_ptr<RequestContext> request = std::move(Pending);
        Pending.reset();
        lock.unlock();
        SubmitThumbnail(request);
        request.reset();
        lock.lock();
    }
    lock.unlock();

    if (Parser != nullptr) {
        // A null task cancels every remaining one, so the destroy below does not wait for full
        // thumbnails. Both calls run without Lock because the callbacks need it.
        libvlc_parser_cancel_request(Parser, nullptr);
        libvlc_parser_destroy(Parser);  // waits for the callbacks of every task
    }
    std::unordered_map<libvlc_parser_task*, std::shared_ptr<RequestContext>> inFlight;
    std::list<CacheEntry> cache;
    decltype(CacheIndex) index;
    {
        std::lock_guard<std::mutex> guard(Lock);
        // Keeps the destructor from destroying the parser again.
        Parser = nullptr;
        inFlight.swap(InFlight);
        cache.swap(Cache);
        index.swap(CacheIndex);
        CachedBytes = 0;
    }
    // The requests' destructors give their tasks and media back here, outside the lock.
}

void TimelinePreviewState::SubmitThumbnail(const std::shared_ptr<RequestContext>& request) {
    // Only the bit of value 2 blocks the work: modes 2 and 3 stop here, mode 1 goes on. It is
    // asked anew for each request.
    if (!request || (AuxIoIsolationMode() & 2) != 0) return;
    {
        std::lock_guard<std::mutex> guard(Lock);
        // An early check that spares stale requests the media and task creation; it is repeated
        // below because that work runs unlocked.
        if (!CurrentForSubmit(*request)) return;
    }
    const std::string path = WideToUtf8(request->Key.Path);
    // A path that is not valid UTF-16 converts to empty and gets no preview.
    if (path.empty()) return;
    libvlc_media_t* media = libvlc_media_new_path(path.c_str());
    if (media == nullptr) return;
    request->Media.store(media);
    const libvlc_thumbnailer_request_t record = MakeTimelineThumbnailRequest(media, request->TimeUs);
    // The parser gets a bare pointer to the request; the InFlight entry made below keeps it alive
    // until the callback.
    request->Task = libvlc_parser_task_new_thumbnail(Parser, &record, &ThumbnailCallbacks, request.get());
    if (request->Task == nullptr) {
        request->ReleaseMedia();
        return;
    }
    bool inserted = false;
    {
        std::lock_guard<std::mutex> guard(Lock);
        if (CurrentForSubmit(*request)) {
            try {
                // Must happen before the submit: the callback may run at once, and a task it
                // cannot find in InFlight counts as stale.
                InFlight.emplace(request->Task, request);
                inserted = true;
            } catch (const std::bad_alloc&) {
            }
        }
    }
    if (!inserted) {
        // Never submitted, so no callback or cancel can hold the task and it is released directly.
        if (!request->TaskReleased.exchange(true)) libvlc_parser_task_release(request->Task);
        request->ReleaseMedia();
        request->Done.store(true);
        return;
    }
    // Holds the task while libvlc_parser_submit uses it, as the callback can finish on another
    // thread before the submit returns.
    ++request->Submitting;
    // Invalidate may have marked the request after it entered InFlight; then it is not submitted
    // at all.
    if (request->CancelRequested.load() || libvlc_parser_submit(Parser, request->Task) != 0) {
        // No callback will come.
        std::shared_ptr<RequestContext> entry;
        {
            std::lock_guard<std::mutex> guard(Lock);
            const auto found = InFlight.find(request->Task);
            if (found != InFlight.end() && found->second == request) {
                // Moved out so that dropping the map's reference happens after the lock.
                entry = std::move(found->second);
                InFlight.erase(found);
            }
        }
        if (!request->Done.load()) {
            request->ReleaseMedia();
            request->Done.store(true);
        }
    }
    // Lowered before the check, or this thread would block its own release.
    --request->Submitting;
    ReleaseParserTask(*request);
}

// Callback, canceller and submitter each clear their own mark and then call this, so the last to
// finish releases the task. If two see all marks clear at once, the exchange lets one through.
void TimelinePreviewState::ReleaseParserTask(RequestContext& request) {
    if (request.Done.load() && request.PendingCancels.load() == 0 && request.Submitting.load() == 0 &&
        !request.TaskReleased.exchange(true))
        libvlc_parser_task_release(request.Task);
}

void TimelinePreviewState::StorePixels(const TimelinePreviewKey& key, std::uint64_t generation, std::uint64_t epoch,
                                       std::shared_ptr<const TimelinePreviewPixels> pixels) {
    if (!pixels || pixels->Bytes.empty() || pixels->Bytes.size() > kMaxCachedBytes) return;
    std::list<CacheEntry> dropped;  // freed after the lock
    std::lock_guard<std::mutex> guard(Lock);
    // Checked again under Lock because the pixels were converted without it, and an Invalidate may
    // have come between.
    if (Stopped || Generation != generation || Epoch != epoch) return;
    if (const auto found = CacheIndex.find(key); found != CacheIndex.end()) {
        // A newer picture for the same key replaces the old one; its bytes leave the total before
        // the new ones are added.
        CachedBytes -= found->second->second->Bytes.size();
        dropped.splice(dropped.end(), Cache, found->second);
        CacheIndex.erase(found);
    }
    // Read before pixels is moved into the cache entry.
    const std::uint64_t bytes = pixels->Bytes.size();
    try {
        Cache.emplace_front(key, std::move(pixels));
    } catch (const std::bad_alloc&) {
        return;
    }
    try {
        CacheIndex.emplace(key, Cache.begin());
    } catch (const std::bad_alloc&) {
        dropped.splice(dropped.end(), Cache, Cache.begin());  // the entry just put in front
        return;
    }
    CachedBytes += bytes;
    // Evicts from the least recently used end: a 49th picture pushes out the last one. The new
    // entry stays, since a picture above the byte limit was refused at the start.
    while (!Cache.empty() && (Cache.size() > kMaxCachedPictures || CachedBytes > kMaxCachedBytes)) {
        CachedBytes -= Cache.back().second->Bytes.size();
        // The index entry goes while the list node still holds its key.
        CacheIndex.erase(Cache.back().first);
        dropped.splice(dropped.end(), Cache, std::prev(Cache.end()));
    }
}

void OnTimelinePreviewThumbnail(void* opaque, libvlc_parser_task* task, libvlc_picture_t* picture) {
    if (opaque == nullptr) return;
    // The callback's edge: nothing may leave it into libVLC.
    try {
        // Turns the bare pointer back into an owner, so the request survives the removal from
        // InFlight below.
        std::shared_ptr<TimelinePreviewState::RequestContext> request =
            static_cast<TimelinePreviewState::RequestContext*>(opaque)->shared_from_this();
        std::shared_ptr<TimelinePreviewState> state = request->State.lock();
        std::shared_ptr<TimelinePreviewState::RequestContext> entry;  // dropped after the lock
        bool current = false;
        if (state) {
            std::lock_guard<std::mutex> guard(state->Lock);
            const auto found = state->InFlight.find(task);
            if (found != state->InFlight.end() && found->second == request) {
                entry = std::move(found->second);
                state->InFlight.erase(found);
                // Decided while Lock is held, together with the removal. Stale requests skip the
                // pixel conversion but still run the cleanup at the end.
                current = state->IsCurrent(*request) && !request->CancelRequested.load();
            }
        }
        std::shared_ptr<const TimelinePreviewPixels> pixels;
        // A task that failed or was cancelled brings no picture; other picture types would not fit
        // the RGBA conversion.
        if (current && picture != nullptr && libvlc_picture_type(picture) == libvlc_picture_Rgba) {
            std::size_t size = 0;
            const unsigned char* buffer = libvlc_picture_get_buffer(picture, &size);
            pixels = BuildTimelinePreviewPixels(buffer, size, libvlc_picture_get_width(picture),
                                                libvlc_picture_get_height(picture), libvlc_picture_get_stride(picture),
                                                libvlc_picture_get_time(picture));
        }
        if (state && pixels) {
            // Stored before posting, so the picture is in the cache by the time the window handles
            // the message.
            state->StorePixels(request->Key, request->Generation, request->Epoch, pixels);
            PostTimelinePreviewResult(*request, std::move(pixels));
        }
        request->ReleaseMedia();
        // Set after the media is given back and before the release check: from here on, the task
        // may be released by whichever thread finishes last.
        request->Done.store(true);
        TimelinePreviewState::ReleaseParserTask(*request);
    } catch (...) {
    }
}

void PostTimelinePreviewResult(const TimelinePreviewState::RequestContext& request,
                               std::shared_ptr<const TimelinePreviewPixels> pixels) {
    if (!pixels || request.Window == nullptr || request.Message == 0) return;
    TimelinePreviewResult result{request.Generation, request.TimeUs, std::move(pixels)};
    std::shared_ptr<TimelinePreviewState> state = request.State.lock();
    if (!state) return;
    // Held through the post, so Invalidate or Stop cannot slip between the check and the message.
    // PostMessageW only queues and does not wait for the window.
    std::lock_guard<std::mutex> guard(state->Lock);
    if (!state->IsCurrent(request) || request.CancelRequested.load()) return;
    // The mailbox's lock is its own and is not held while posting.
    const std::uint64_t id = state->Results->Put(std::move(result));
    if (id == 0) return;
    // Without a message nobody would claim the id, so the result is taken back instead of
    // occupying a mailbox place.
    if (!PostMessageW(request.Window, request.Message, 0, static_cast<LPARAM>(id))) {
        TimelinePreviewResult taken;
        state->Results->Claim(id, taken);
    }
}
