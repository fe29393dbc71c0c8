// Parser, thumbnails and pictures of the stand-in libVLC engine. One worker thread
// per parser runs the tasks in order; each submitted task ends with exactly one
// completion callback on that thread, also when it is cancelled or times out. A
// release of a task the caller does not hold is recorded as a fault, not carried out.
#include "StandinInternal.h"

#include <windows.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <thread>
#include <unordered_set>

// Filled completely by MakeThumbnail before anyone else sees it and only read afterwards, so its
// fields need no lock.
struct libvlc_picture_t {
    standin::LiveCounter<standin::LivePicture> Live;
    std::atomic<int> References{1};
    libvlc_picture_type_t Type = libvlc_picture_Argb;
    unsigned Width = 0, Height = 0;
    unsigned Stride = 0;  // 4 x the buffer's width, which is padded past Width
    libvlc_time_t Time = 0;
    // Can hold one row less than Height rows, so readers must go by the size from
    // libvlc_picture_get_buffer, not by Stride times Height.
    std::vector<unsigned char> Pixels;
};

// Owns one reference to each picture, dropped when the list is destroyed.
struct libvlc_picture_list_t {
    std::vector<libvlc_picture_t*> Pictures;
};

// Lives until both the caller and the parser have let go. Submitted, Finished and CallbackDone
// only go from false to true, so a task makes one trip through the queue.
struct libvlc_parser_task {
    standin::LiveCounter<standin::LiveTask> Live;
    std::atomic<int> References{1};  // the caller's, plus one while submitted
    libvlc_media_t* Media = nullptr;
    bool Thumbnail = false;
    libvlc_thumbnailer_request_t ThumbnailRequest{};
    // Both callback tables are kept by pointer, so the caller's table must stay alive until the
    // completion callback has run.
    const libvlc_thumbnailer_cbs* ThumbnailCallbacks = nullptr;
    const libvlc_parser_cbs* ParseCallbacks = nullptr;
    void* Opaque = nullptr;
    // Guarded by the parser's QueueLock.
    bool Submitted = false;
    // Set just before the callback; from then on a cancel no longer counts this task.
    bool Finished = false;
    bool Cancelled = false;
    // Set after the callback has returned, which is what a waiting submit needs to know.
    bool CallbackDone = false;
};

namespace {

// The last reference also gives up the media reference that the task took when it was made.
void ReleaseTask(libvlc_parser_task* task) {
    if (task->References.fetch_sub(1) == 1) {
        libvlc_media_release(task->Media);
        delete task;
    }
}

// libvlc_parser_submit takes this lock while it holds a QueueLock, so QueueLock must not be
// requested with this one held.
std::mutex HeldTasksLock;                           // guards HeldTasks and SubmitCount
// Membership is tested by address alone, so a wrong release is noticed without touching memory
// that may be gone.
std::unordered_set<libvlc_parser_task*> HeldTasks;  // tasks whose caller reference is not yet released
long SubmitCount = 0;                               // accepted submits, for STANDIN_VLC_PARSER_SYNC_EVERY
std::atomic<long> ReleaseFaults{0};

}  // namespace

struct libvlc_parser_t {
    standin::LiveCounter<standin::LiveParser> Live;
    libvlc_instance_t* Instance = nullptr;
    int64_t TimeoutUs = 0;  // 0: no limit
    std::mutex QueueLock;   // guards Queue, Running, Quit and the tasks' flags
    std::condition_variable Wake;
    std::condition_variable CallbackEnded;  // a task's CallbackDone was set
    std::deque<libvlc_parser_task*> Queue;
    // The task taken off Queue but not finished, kept here so that a cancel can still reach it.
    libvlc_parser_task* Running = nullptr;
    bool Quit = false;
    std::thread Worker;

    void Run();
    libvlc_picture_t* MakeThumbnail(libvlc_parser_task& task);
    void Complete(libvlc_parser_task* task, libvlc_picture_t* picture, libvlc_parser_status_t status);
};

// Runs on the worker without QueueLock, so the host's callback may cancel, submit or release tasks
// without blocking on that lock.
void libvlc_parser_t::Complete(libvlc_parser_task* task, libvlc_picture_t* picture, libvlc_parser_status_t status) {
    standin::DelayCallback();
    if (task->Thumbnail) {
        // A thumbnail callback gets no status: failure, cancellation and time-out all arrive as a
        // null picture.
        task->ThumbnailCallbacks->on_ended(task->Opaque, task, picture);
    } else {
        task->ParseCallbacks->on_parsed(task->Opaque, task, status);
    }
    // Drops the parser's reference once the callback is over, so a host that wants the picture for
    // longer must retain it inside the callback.
    if (picture) libvlc_picture_release(picture);
    {
        std::lock_guard<std::mutex> guard(QueueLock);
        // Changed under the lock, so that a submit that has just tested the flag and is about to
        // sleep cannot miss the notification.
        task->CallbackDone = true;
    }
    CallbackEnded.notify_all();
    // Has to be the last step: it may delete the task.
    ReleaseTask(task);
}

// Gives null for invalid media, for a picture type other than Argb and Rgba, and for a size that
// comes out as zero. Otherwise the caller owns the single reference.
libvlc_picture_t* libvlc_parser_t::MakeThumbnail(libvlc_parser_task& task) {
    const libvlc_thumbnailer_request_t& request = task.ThumbnailRequest;
    libvlc_media_t& media = *task.Media;
    if (!media.Valid || (request.type != libvlc_picture_Argb && request.type != libvlc_picture_Rgba)) return nullptr;
    const standin::MediaDescriptor& d = media.Descriptor;
    unsigned width = request.width, height = request.height;
    // A side of 0 is derived from the other one: for 1920x1080 media a request of 320x0 gives 320
    // * 1080 / 1920 = 180 rows. The 64-bit product keeps large sizes from overflowing. When both
    // sides are given they are used as they are, even if that distorts the picture.
    if (width == 0 && height == 0) {
        width = d.Width;
        height = d.Height;
    } else if (width == 0) {
        width = static_cast<unsigned>(static_cast<uint64_t>(height) * d.Width / d.Height);
    } else if (height == 0) {
        height = static_cast<unsigned>(static_cast<uint64_t>(width) * d.Height / d.Width);
    }
    // Rounding down can reach zero: width 1 of 1920x1080 media gives 1080 / 1920 = 0 rows.
    if (width == 0 || height == 0) return nullptr;
    const int64_t length = d.DurationMs * 1000;
    // Stays 0, the start, when the request has neither a time nor a position.
    int64_t time = 0;
    if (request.seek.type == libvlc_thumbnailer_seek_time) time = request.seek.value.time;
    else if (request.seek.type == libvlc_thumbnailer_seek_pos)
        time = static_cast<int64_t>(request.seek.value.pos * length);
    if (time < 0) time = 0;
    if (time > length) time = length;
    // A fast seek goes back to the keyframe at or before the time: with keyframes every 2000 ms,
    // 5300000 becomes 4000000.
    if (request.seek.speed == libvlc_media_thumbnail_seek_fast)
        time = time / (d.KeyframeMs * 1000) * (d.KeyframeMs * 1000);

    auto* picture = new libvlc_picture_t;
    // The descriptor can change the type that is reported, but the bytes below still follow the
    // requested type.
    picture->Type = d.ThumbnailType >= 0 ? static_cast<libvlc_picture_type_t>(d.ThumbnailType) : request.type;
    picture->Width = width;
    picture->Height = height;
    picture->Stride = standin::ThumbnailBufferWidth(width) * 4;
    picture->Time = time;
    // With a short buffer the last row is left out while Height keeps its full value.
    const size_t rows = d.ThumbnailShortBuffer ? height - 1 : height;
    // The padding past the visible width holds bytes no picture has, so a copy that
    // takes them shows.
    picture->Pixels.assign(rows * picture->Stride, 0xEE);
    const uint32_t colour = standin::ThumbnailColour(time);
    // A colour of 0x112233 is stored as 11 22 33 and alpha for Rgba, and as 33 22 11 and alpha for
    // Argb.
    const unsigned char r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
    // Rgba is R, G, B, A in memory; Argb is the 32-bit word 0xAARRGGBB, so B, G, R, A
    // on this little-endian machine.
    const unsigned char pixel[4] = {request.type == libvlc_picture_Rgba ? r : b, g,
                                    request.type == libvlc_picture_Rgba ? b : r,
                                    static_cast<unsigned char>(d.ThumbnailAlpha)};
    for (size_t row = 0; row < rows; ++row)
        for (size_t x = 0; x < width; ++x) std::memcpy(&picture->Pixels[row * picture->Stride + x * 4], pixel, 4);
    return picture;
}

// Takes one task at a time from the queue and passes every one to Complete, whatever its outcome.
void libvlc_parser_t::Run() {
    for (;;) {
        libvlc_parser_task* task;
        {
            std::unique_lock<std::mutex> lock(QueueLock);
            Wake.wait(lock, [this] { return Quit || !Queue.empty(); });
            // The thread ends only when the queue is empty, so tasks still queued when Quit is set
            // get their callbacks first.
            if (Queue.empty()) return;
            task = Queue.front();
            Queue.pop_front();
            // Set under the same lock as the removal from Queue, so a cancel finds the task in one
            // place or the other.
            Running = task;
        }
        // A decoder that hangs: the test holds it here, where a cancel cannot wake it.
        if (task->Thumbnail) standin::WaitIfHeld("thumbnail");
        bool cancelled, timedOut = false;
        {
            std::unique_lock<std::mutex> lock(QueueLock);
            // Parse tasks, invalid media and tasks cancelled while queued have no decoding time.
            if (!task->Cancelled && task->Thumbnail && task->Media->Valid) {
                // Decoding: a cancel wakes it early; past the parser's time-out it fails.
                const int64_t decodeMs = task->Media->Descriptor.ThumbnailMs;
                // Without a time-out the limit equals the decoding time, so timedOut is false.
                // With ThumbnailMs 500 and a time-out of 200000 us the limit is 200, and the task
                // waits 200 ms and fails.
                const int64_t limitMs = TimeoutUs > 0 ? TimeoutUs / 1000 : decodeMs;
                timedOut = decodeMs > limitMs;
                // A submit also signals Wake, so the predicate is needed to let nothing but a
                // cancel shorten the wait.
                Wake.wait_for(lock, std::chrono::milliseconds(timedOut ? limitMs : decodeMs),
                              [task] { return task->Cancelled; });
            }
            cancelled = task->Cancelled;
        }
        libvlc_picture_t* picture = nullptr;
        libvlc_parser_status_t status = libvlc_parser_status_cancelled;
        // A cancel outranks a time-out; if both apply, the status stays cancelled.
        if (!cancelled && timedOut) {
            status = libvlc_parser_status_timeout;
        } else if (!cancelled) {
            if (task->Thumbnail) {
                picture = MakeThumbnail(*task);
                if (!picture) Instance->Log(LIBVLC_ERROR, "thumbnailer", "Thumbnail generation failed");
            } else {
                status = task->Media->Valid ? libvlc_parser_status_done : libvlc_parser_status_failed;
                // Parsing makes duration and tracks available, just as opening the media in a
                // player does.
                if (task->Media->Valid) task->Media->HasStats = true;
            }
        }
        {
            std::lock_guard<std::mutex> guard(QueueLock);
            // A cancel that came while the picture was made still wins.
            if (task->Cancelled && !cancelled) {
                // The picture is null for a parse task or a failed thumbnail, which the release
                // accepts.
                libvlc_picture_release(picture);
                picture = nullptr;
                status = libvlc_parser_status_cancelled;
            }
            // Set in the same locked section as the last look at Cancelled, so a cancel that was
            // counted always ends in a cancelled completion.
            task->Finished = true;
            Running = nullptr;
        }
        Complete(task, picture, status);
    }
}

libvlc_parser_t* libvlc_parser_new(libvlc_instance_t* instance, const libvlc_parser_cfg* cfg) {
    // A configuration is optional, but one that is given must have version 0.
    if (!instance || (cfg && cfg->version != 0) || standin::FailNow("parser_new")) return nullptr;
    auto* parser = new libvlc_parser_t;
    parser->Instance = libvlc_retain(instance);
    if (cfg) parser->TimeoutUs = cfg->timeout > 0 ? cfg->timeout : 0;
    // Started last, because Run reads Instance and the time-out without a lock.
    parser->Worker = std::thread([parser] { parser->Run(); });
    return parser;
}

// Blocks until every outstanding task has had its callback. It must not be called from such a
// callback, since the worker would then join itself.
void libvlc_parser_destroy(libvlc_parser_t* parser) {
    if (!parser) return;
    libvlc_parser_cancel_request(parser, nullptr);
    {
        std::lock_guard<std::mutex> guard(parser->QueueLock);
        // Submits are refused from here on, so the queue can only shrink.
        parser->Quit = true;
    }
    parser->Wake.notify_all();
    parser->Worker.join();
    // Only after the join, because the worker logs through the instance.
    libvlc_release(parser->Instance);
    delete parser;
}

// The caller gets one reference, listed in HeldTasks, and gives it back through
// libvlc_parser_task_release. Nothing runs before the task is submitted.
libvlc_parser_task* libvlc_parser_task_new_parse(libvlc_parser_t* parser, const libvlc_parser_request_t* request,
                                                 const libvlc_parser_cbs* cbs, void* opaque) {
    if (!parser || !request || !request->media || !cbs || !cbs->on_parsed) return nullptr;
    auto* task = new libvlc_parser_task;
    task->Media = libvlc_media_retain(request->media);
    task->ParseCallbacks = cbs;
    task->Opaque = opaque;
    std::lock_guard<std::mutex> guard(HeldTasksLock);
    HeldTasks.insert(task);
    return task;
}

libvlc_parser_task* libvlc_parser_task_new_thumbnail(libvlc_parser_t* parser,
                                                     const libvlc_thumbnailer_request_t* request,
                                                     const libvlc_thumbnailer_cbs* cbs, void* opaque) {
    if (!parser || !request || !request->media || !cbs || !cbs->on_ended) return nullptr;
    auto* task = new libvlc_parser_task;
    task->Media = libvlc_media_retain(request->media);
    task->Thumbnail = true;
    // The request is copied, so the caller's struct may go once this returns; the media is held by
    // its own reference.
    task->ThumbnailRequest = *request;
    task->ThumbnailCallbacks = cbs;
    task->Opaque = opaque;
    std::lock_guard<std::mutex> guard(HeldTasksLock);
    HeldTasks.insert(task);
    return task;
}

int libvlc_parser_submit(libvlc_parser_t* parser, libvlc_parser_task* task) {
    if (!parser || !task) return -1;
    bool waitForCallback = false;
    {
        std::lock_guard<std::mutex> guard(parser->QueueLock);
        // Submitted is never cleared, so a task runs once at most and a second submit gives -1
        // without a callback.
        if (parser->Quit || task->Submitted) return -1;
        task->Submitted = true;
        // Taken before the task enters the queue, as the worker may finish and release it as soon
        // as the lock is free.
        task->References.fetch_add(1);
        const long every = standin::EnvNumber("STANDIN_VLC_PARSER_SYNC_EVERY");
        {
            std::lock_guard<std::mutex> count(HeldTasksLock);
            ++SubmitCount;
            // With 3 in the variable, submits 3, 6 and 9 return only after their callbacks. The
            // count covers all parsers of the process.
            waitForCallback = every > 0 && SubmitCount % every == 0;
        }
        // The caller may release its reference inside the callback: keep the task alive
        // while this call waits for it.
        if (waitForCallback) task->References.fetch_add(1);
        parser->Queue.push_back(task);
    }
    parser->Wake.notify_all();
    if (waitForCallback) {
        {
            std::unique_lock<std::mutex> lock(parser->QueueLock);
            // Waits for CallbackDone, not Finished, which is already set while the callback is
            // still to come.
            parser->CallbackEnded.wait(lock, [task] { return task->CallbackDone; });
        }
        ReleaseTask(task);
    }
    return 0;
}

// Returns how many tasks this call newly cancelled; a null task means all of them. A cancelled
// task stays in the queue, so its callback still comes through Run.
size_t libvlc_parser_cancel_request(libvlc_parser_t* parser, libvlc_parser_task* task) {
    size_t cancelled = 0;
    {
        std::lock_guard<std::mutex> guard(parser->QueueLock);
        auto cancel = [&](libvlc_parser_task* t) {
            if (t && (!task || t == task) && !t->Cancelled && !t->Finished) {
                t->Cancelled = true;
                ++cancelled;
            }
        };
        for (libvlc_parser_task* queued : parser->Queue) cancel(queued);
        // Running may be null, which the lambda tests first.
        cancel(parser->Running);
    }
    // Ends a decoding wait early.
    parser->Wake.notify_all();
    return cancelled;
}

// Returns the task's own media without retaining it, so it is valid only as long as the task.
libvlc_media_t* libvlc_parser_task_get_media(libvlc_parser_task* task) { return task->Media; }

void libvlc_parser_task_release(libvlc_parser_task* task) {
    if (!task) return;
    {
        std::lock_guard<std::mutex> guard(HeldTasksLock);
        // Erased before the reference is dropped, so a second release of the same task finds
        // nothing and changes no count.
        if (HeldTasks.erase(task) == 0) {
            ++ReleaseFaults;
            return;
        }
    }
    ReleaseTask(task);
}

// Submits accepted since the process started.
extern "C" __declspec(dllexport) long standin_parser_submits(void) {
    std::lock_guard<std::mutex> guard(HeldTasksLock);
    return SubmitCount;
}

// Releases of a task the caller did not hold (never made, or released already).
extern "C" __declspec(dllexport) long standin_parser_release_faults(void) { return ReleaseFaults.load(); }

libvlc_picture_t* libvlc_picture_retain(libvlc_picture_t* picture) {
    picture->References.fetch_add(1);
    return picture;
}

void libvlc_picture_release(libvlc_picture_t* picture) {
    if (picture && picture->References.fetch_sub(1) == 1) delete picture;
}

// Writes the raw pixel bytes, padding included, with no image header.
int libvlc_picture_save(const libvlc_picture_t* picture, const char* path) {
    if (!picture || !path) return -1;
    FILE* file = std::fopen(path, "wb");
    if (!file) return -1;
    const bool ok = std::fwrite(picture->Pixels.data(), 1, picture->Pixels.size(), file) == picture->Pixels.size();
    // The file is closed first even after a short write, and a failed close gives -1 as well.
    return std::fclose(file) == 0 && ok ? 0 : -1;
}

// The buffer belongs to the picture and lasts only while the caller holds a reference. size must
// not be null.
const unsigned char* libvlc_picture_get_buffer(const libvlc_picture_t* picture, size_t* size) {
    standin::WaitIfHeld("picture");
    *size = picture->Pixels.size();
    return picture->Pixels.data();
}

libvlc_picture_type_t libvlc_picture_type(const libvlc_picture_t* picture) { return picture->Type; }
unsigned int libvlc_picture_get_stride(const libvlc_picture_t* picture) { return picture->Stride; }
unsigned int libvlc_picture_get_width(const libvlc_picture_t* picture) { return picture->Width; }
unsigned int libvlc_picture_get_height(const libvlc_picture_t* picture) { return picture->Height; }
// The time after clamping and keyframe rounding, which can differ from the requested one.
libvlc_time_t libvlc_picture_get_time(const libvlc_picture_t* picture) { return picture->Time; }

size_t libvlc_picture_list_count(const libvlc_picture_list_t* list) { return list->Pictures.size(); }

// Hands out the list's picture without a new reference; index must be below the count.
libvlc_picture_t* libvlc_picture_list_at(const libvlc_picture_list_t* list, size_t index) {
    return list->Pictures[index];
}

void libvlc_picture_list_destroy(libvlc_picture_list_t* list) {
    if (!list) return;
    for (libvlc_picture_t* picture : list->Pictures) libvlc_picture_release(picture);
    delete list;
}
