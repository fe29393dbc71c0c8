// The timeline preview of one media player: a worker thread submits thumbnail tasks to a
// libVLC parser on the engine's instance, libVLC's parser thread calls back with the
// picture, and the result goes into the engine's mailbox and, as its id, to the window
// that asked; a small cache answers a second already seen without libVLC. Only the
// newest request matters: every invalidation moves the generation and the epoch on, and
// each stage drops a request that is no longer current.
// The engine (user-interface thread) creates, starts, invalidates, asks and stops; the
// release workers may stop. The worker and the parser's callbacks are the only other
// threads; they hold the state through shared references, requests only weakly.
#pragma once

#include "common/WorkerThread.h"
#include "engine/TimelinePreviewMailbox.h"

#include <vlc/vlc.h>

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

// A cached picture's identity: the file as the caller named it, its size and last write,
// and the whole second of the request.
struct TimelinePreviewKey {
    std::wstring Path;  // exactly as given, not normalised
    std::uint64_t SizeBytes = 0;
    std::uint64_t LastWriteTicks = 0;
    std::int64_t Second = 0;
    bool operator==(const TimelinePreviewKey&) const = default;
};

// FNV-1a over the path's UTF-16LE bytes, then three combining steps for the numbers.
struct TimelinePreviewKeyHash {
    std::size_t operator()(const TimelinePreviewKey& key) const noexcept;
};

// The pixels of a libVLC RGBA picture as premultiplied B, G, R, A rows of Width x 4
// bytes; null when the picture's numbers do not describe a buffer of `size` bytes, or
// the picture is over 2 MiB. Every check is made in 64 bits.
std::shared_ptr<const TimelinePreviewPixels> BuildTimelinePreviewPixels(const unsigned char* buffer, std::size_t size,
                                                                        unsigned width, unsigned height,
                                                                        unsigned stride, std::int64_t timeUs);

// What the parser is given: the thumbnail of `media` at `timeUs`, 202 wide, RGBA, fast
// seek by time; and the parser's configuration (one thumbnailer thread, 12 s).
libvlc_thumbnailer_request_t MakeTimelineThumbnailRequest(libvlc_media_t* media, std::int64_t timeUs);
libvlc_parser_cfg MakeTimelinePreviewParserConfig();

class TimelinePreviewState : public std::enable_shared_from_this<TimelinePreviewState> {
public:
    struct RequestContext;

    // `auxIoIsolationMode`: the process's mode; its value-2 bit refuses every request.
    TimelinePreviewState(std::shared_ptr<TimelinePreviewMailbox> mailbox, int (*auxIoIsolationMode)());
    ~TimelinePreviewState();  // destroys a parser no worker took over
    TimelinePreviewState(const TimelinePreviewState&) = delete;
    TimelinePreviewState& operator=(const TimelinePreviewState&) = delete;

    // Creation, user-interface thread: the parser on `instance`, then the worker, which
    // takes its own reference on `instance`. Start refuses while 3 stopped workers are
    // still finishing.
    bool CreateParser(libvlc_instance_t* instance);
    bool Start(libvlc_instance_t* instance);
    // Nothing is posted once it returned; the worker finishes on its own. Any thread.
    void Stop();
    // Workers told to stop that have not finished yet, in this process.
    static int StoppingWorkers();

    // The steps of VlcBackend::RequestTimelinePreview and InvalidateTimelinePreview.
    bool IsAccepting();
    // 0: the current generation plus one. True when requests in flight were queued for
    // cancelling; without `wake` the caller wakes the worker (Admit, or WakeWorker).
    bool Invalidate(std::uint64_t generation, bool wake = true);
    void WakeWorker();
    std::shared_ptr<RequestContext> MakeRequest(TimelinePreviewKey key, std::int64_t timeUs, std::uint64_t generation,
                                                HWND window, UINT message);
    // A cached picture, made the most recent; null on a miss.
    std::shared_ptr<const TimelinePreviewPixels> FindCached(const TimelinePreviewKey& key);
    // The request waits for the worker; false when it is no longer current.
    bool Admit(std::shared_ptr<RequestContext> request);

    // libVLC's parser thread.
    void StorePixels(const TimelinePreviewKey& key, std::uint64_t generation, std::uint64_t epoch,
                     std::shared_ptr<const TimelinePreviewPixels> pixels);

private:
    friend void TimelinePreviewThreadProc(std::shared_ptr<TimelinePreviewState> state, libvlc_instance_t* instance);
    friend void OnTimelinePreviewThumbnail(void* opaque, libvlc_parser_task* task, libvlc_picture_t* picture);
    friend void PostTimelinePreviewResult(const RequestContext& request,
                                          std::shared_ptr<const TimelinePreviewPixels> pixels);

    void WorkerLoop();
    void SubmitThumbnail(const std::shared_ptr<RequestContext>& request);
    static void ReleaseParserTask(RequestContext& request);
    bool IsCurrent(const RequestContext& request) const;         // under Lock
    bool CurrentForSubmit(const RequestContext& request) const;  // under Lock, and fewer than 4 in flight

    mutable std::mutex Lock;  // guards every field below (the requests' counters are their own atomics)

    std::shared_ptr<TimelinePreviewMailbox> Results;  // the engine's; outlives this state
    int (*AuxIoIsolationMode)();
    std::condition_variable Wake;                             // one signal per change the worker must see
    std::deque<std::shared_ptr<RequestContext>> CancelQueue;  // oldest first
    std::shared_ptr<RequestContext> Pending;                  // the one request waiting to be submitted
    WorkerThread Worker;                                      // until Stop detaches it
    bool Stopped = false;                                     // set once by Stop
    libvlc_parser_t* Parser = nullptr;                        // destroyed by the worker as it ends
    std::uint64_t Generation = 1;                             // the caller's request serial
    std::uint64_t Epoch = 1;                                  // moved on by every invalidation and by Stop
    std::unordered_map<libvlc_parser_task*, std::shared_ptr<RequestContext>> InFlight;  // at most 4
    using CacheEntry = std::pair<TimelinePreviewKey, std::shared_ptr<const TimelinePreviewPixels>>;
    std::list<CacheEntry> Cache;  // most recently shown first
    std::unordered_map<TimelinePreviewKey, std::list<CacheEntry>::iterator, TimelinePreviewKeyHash> CacheIndex;
    std::uint64_t CachedBytes = 0;
};

// One request, shared by the state's queues and by libVLC's callback (its opaque value).
struct TimelinePreviewState::RequestContext : std::enable_shared_from_this<RequestContext> {
    ~RequestContext();  // gives back a media or a task nobody else released

    std::weak_ptr<TimelinePreviewState> State;
    libvlc_parser_task* Task = nullptr;           // set by the worker before the submit
    std::atomic<libvlc_media_t*> Media{nullptr};  // released once, by whoever exchanges it out
    TimelinePreviewKey Key;
    std::uint64_t Generation = 0;
    std::uint64_t Epoch = 0;
    std::int64_t TimeUs = 0;
    HWND Window = nullptr;
    UINT Message = 0;
    std::atomic<std::int32_t> PendingCancels{0};  // cancel entries queued and not yet served
    std::atomic<std::int32_t> Submitting{0};      // 1 from the in-flight insert to the submit's end
    std::atomic<bool> CancelRequested{false};
    std::atomic<bool> Done{false};  // called back, or the submit failed
    std::atomic<bool> TaskReleased{false};

    void ReleaseMedia();
};

void TimelinePreviewThreadProc(std::shared_ptr<TimelinePreviewState> state, libvlc_instance_t* instance);
// libVLC's parser thread, through ThumbnailCallbacks.
void OnTimelinePreviewThumbnail(void* opaque, libvlc_parser_task* task, libvlc_picture_t* picture);
extern const libvlc_thumbnailer_cbs ThumbnailCallbacks;
// Puts the result into the mailbox and posts its id, both only while `request` is current.
void PostTimelinePreviewResult(const TimelinePreviewState::RequestContext& request,
                               std::shared_ptr<const TimelinePreviewPixels> pixels);
