// Thumbnails of the stand-in's parser: pictures of the asked size and time on a parser
// thread with padded rows, exactly one completion per submitted task, cancellation, the
// parser's time-out, completion before submit returns, the scripted faults and the count
// of live objects and of releases of tasks the caller did not hold.
#include "engine/RuntimeEnvironment.h"

#include <gtest/gtest.h>

#include <vlc/vlc.h>

#include "StandinMedia.h"
#include "TestFolders.h"

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace {

// One completion as the callback saw it. Record adds these on the parser's thread, tests wait for
// a given number and then check them, and TearDown releases the pictures. Task is kept to tell
// completions apart and is not a reference of its own: the test may have released the task by the
// time it looks.
struct Result {
    libvlc_parser_task* Task;
    libvlc_picture_t* Picture;  // retained, or null
    DWORD Thread;
};

// Holds one instance, one parser and a 640x360 clip for each test, and passes itself as the
// callbacks' opaque pointer. Lock guards Results against the parser's thread; tests read it
// without the lock once no task is in flight.
class Thumbnails : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(standin::WriteStandinMedia(Folder.File(L"clip.standin"), "duration=60000\nwidth=640\nheight=360"));
        Instance = libvlc_new(0, nullptr);
        Parser = libvlc_parser_new(Instance, nullptr);
        ASSERT_NE(Parser, nullptr);
        Media = libvlc_media_new_path(WideToUtf8(Folder.File(L"clip.standin")).c_str());
        Cbs.on_ended = &Record;
    }
    // The parser goes first: destroying it ends the tasks still in flight through Record, so
    // Results is complete before its pictures are released. Tests that destroy the parser
    // themselves set it to null so that it is not destroyed twice.
    void TearDown() override {
        if (Parser) libvlc_parser_destroy(Parser);
        for (const Result& r : Results) libvlc_picture_release(r.Picture);
        libvlc_media_release(Media);
        libvlc_release(Instance);
    }

    // The picture is retained because the test looks at it after the callback has returned. A null
    // picture, the sign of a cancelled or failed task, is stored as it is.
    static void Record(void* opaque, libvlc_parser_task* task, libvlc_picture_t* picture) {
        auto* self = static_cast<Thumbnails*>(opaque);
        std::lock_guard<std::mutex> guard(self->Lock);
        self->Results.push_back({task, picture ? libvlc_picture_retain(picture) : nullptr, GetCurrentThreadId()});
        self->Ended.notify_all();
    }

    // Builds a task and does not submit it. The caller owns the returned reference and must
    // release it, also when the task is never submitted. A width or height of 0 leaves that side
    // to be worked out from the clip's shape.
    libvlc_parser_task* Task(libvlc_time_t timeUs, unsigned width, unsigned height,
                             libvlc_thumbnailer_seek_speed_t speed = libvlc_media_thumbnail_seek_precise) {
        libvlc_thumbnailer_request_t request{};
        request.media = Media;
        request.width = width;
        request.height = height;
        request.type = libvlc_picture_Rgba;
        request.seek.type = libvlc_thumbnailer_seek_time;
        request.seek.value.time = timeUs;
        request.seek.speed = speed;
        return libvlc_parser_task_new_thumbnail(Parser, &request, &Cbs, this);
    }

    // Waits for a total since the test began, not for new results, so callers add to the size they
    // saw before submitting. Gives up with false after 5 seconds.
    bool WaitResults(size_t count) {
        std::unique_lock<std::mutex> lock(Lock);
        return Ended.wait_for(lock, std::chrono::seconds(5), [&] { return Results.size() >= count; });
    }

    z9test::TempFolder Folder;
    libvlc_instance_t* Instance = nullptr;
    libvlc_parser_t* Parser = nullptr;
    libvlc_media_t* Media = nullptr;
    libvlc_thumbnailer_cbs Cbs{};
    std::mutex Lock;
    std::condition_variable Ended;
    std::vector<Result> Results;
};

TEST_F(Thumbnails, PictureHasTheAskedSizeAndTellsTheAskedTime) {
    struct Case {
        unsigned width, height, expectWidth, expectHeight;
    };
    // The clip is 640x360, so a width of 160 gives 160 * 360 / 640 = 90 rows and a height of 36
    // gives 64 columns. With both sides given, 50x50 is taken as asked, without keeping the shape.
    const Case cases[] = {{160, 0, 160, 90}, {0, 36, 64, 36}, {50, 50, 50, 50}};
    for (const Case& c : cases) {
        libvlc_parser_task* task = Task(12500000, c.width, c.height);
        ASSERT_NE(task, nullptr);
        const size_t before = Results.size();
        ASSERT_EQ(libvlc_parser_submit(Parser, task), 0);
        ASSERT_TRUE(WaitResults(before + 1));
        libvlc_parser_task_release(task);
        const Result& r = Results.back();
        ASSERT_NE(r.Picture, nullptr);
        EXPECT_NE(r.Thread, GetCurrentThreadId());
        EXPECT_EQ(libvlc_picture_type(r.Picture), libvlc_picture_Rgba);
        EXPECT_EQ(libvlc_picture_get_width(r.Picture), c.expectWidth);
        EXPECT_EQ(libvlc_picture_get_height(r.Picture), c.expectHeight);
        // Rows may be padded, so the stride comes from the buffer width and not the picture width,
        // at 4 bytes per pixel.
        const unsigned stride = standin::ThumbnailBufferWidth(c.expectWidth) * 4;
        EXPECT_EQ(libvlc_picture_get_stride(r.Picture), stride);
        EXPECT_EQ(libvlc_picture_get_time(r.Picture), 12500000);
        size_t size = 0;
        const unsigned char* pixels = libvlc_picture_get_buffer(r.Picture, &size);
        ASSERT_EQ(size, size_t{stride} * c.expectHeight);
        const uint32_t colour = standin::ThumbnailColour(12500000);
        // The last visible pixel is found by stride: for 50x50 it lies 49 strides plus 196 bytes
        // in. A picture written without its row padding would show a wrong colour here.
        const unsigned char* last = pixels + size_t{stride} * (c.expectHeight - 1) + (c.expectWidth - 1) * 4;
        EXPECT_EQ(last[0], (colour >> 16) & 0xFF);  // R, G, B, A
        EXPECT_EQ(last[1], (colour >> 8) & 0xFF);
        EXPECT_EQ(last[2], colour & 0xFF);
        EXPECT_EQ(last[3], 0xFF);
    }
}

// Checks that a task ends once whichever way it ends, and that the return value of a cancel tells
// how many tasks it reached: 1 for a pending one, 0 for one never submitted or already finished.
TEST_F(Thumbnails, CancelledAndDestroyedTasksEndOnceWithNoPicture) {
    libvlc_parser_task* cancelled = Task(1000000, 32, 18);
    libvlc_parser_task* kept = Task(2000000, 32, 18);
    libvlc_parser_task* neverSubmitted = Task(3000000, 32, 18);
    ASSERT_EQ(libvlc_parser_submit(Parser, cancelled), 0);
    ASSERT_EQ(libvlc_parser_submit(Parser, kept), 0);
    EXPECT_EQ(libvlc_parser_cancel_request(Parser, cancelled), 1u);
    EXPECT_EQ(libvlc_parser_cancel_request(Parser, neverSubmitted), 0u);
    ASSERT_TRUE(WaitResults(2));
    EXPECT_EQ(libvlc_parser_cancel_request(Parser, kept), 0u);  // finished: left alone
    {
        std::lock_guard<std::mutex> guard(Lock);
        ASSERT_EQ(Results.size(), 2u);
        for (const Result& r : Results) {
            // Compares two conditions, so it holds whichever task ended first: the cancelled one
            // must have no picture and the other must have one.
            EXPECT_EQ(r.Picture == nullptr, r.Task == cancelled);
        }
    }

    // Destroying the parser with tasks in flight ends each of them as cancelled.
    libvlc_parser_task* inFlight[3] = {Task(4000000, 8, 8), Task(5000000, 8, 8), Task(6000000, 8, 8)};
    for (libvlc_parser_task* task : inFlight) ASSERT_EQ(libvlc_parser_submit(Parser, task), 0);
    libvlc_parser_destroy(Parser);
    Parser = nullptr;
    // Read without waiting, because destroy has to make the three callbacks before it returns: 2
    // earlier results plus 3 are 5. The task never submitted adds none.
    ASSERT_EQ(Results.size(), 5u);
    for (size_t i = 2; i < 5; ++i) EXPECT_EQ(Results[i].Picture, nullptr);
    // The caller's task references outlive the parser and still have to be released one by one.
    for (libvlc_parser_task* task : {cancelled, kept, neverSubmitted, inFlight[0], inFlight[1], inFlight[2]})
        libvlc_parser_task_release(task);
}

TEST_F(Thumbnails, ABrokenMediaEndsWithNoPicture) {
    ASSERT_TRUE(z9test::WriteFileBytes(Folder.File(L"broken.mp4"), "not a video"));
    // Replaces the clip from SetUp; TearDown then releases whichever media is in the member.
    libvlc_media_release(Media);
    Media = libvlc_media_new_path(WideToUtf8(Folder.File(L"broken.mp4")).c_str());
    libvlc_parser_task* task = Task(0, 32, 18);
    // Submitting succeeds even for a file that cannot be decoded; the failure shows in the
    // callback, as a null picture.
    ASSERT_EQ(libvlc_parser_submit(Parser, task), 0);
    ASSERT_TRUE(WaitResults(1));
    EXPECT_EQ(Results[0].Picture, nullptr);
    libvlc_parser_task_release(task);
}

// Looks the function up in the loaded libvlc.dll, since the test exports cannot be linked.
// Function must match the exported signature exactly, as the cast checks nothing.
template <typename Function>
Function StandinExport(const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"libvlc.dll"), name)));
}
// Kinds used here: 3 parsers, 4 parser tasks, 5 pictures.
long Live(int kind) { return StandinExport<long (*)(int)>("standin_live_objects")(kind); }
// The worker lets go of its own task reference after the callback returned: wait for that.
bool LiveBecomes(int kind, long count) {
    const ULONGLONG end = GetTickCount64() + 5000;
    while (Live(kind) != count && GetTickCount64() < end) Sleep(1);
    // Read once more after the loop, so a count reached right at the deadline still passes.
    return Live(kind) == count;
}
long ReleaseFaults() { return StandinExport<long (*)()>("standin_parser_release_faults")(); }

// The scripted picture of a media: its alpha, the documented faults of another type and
// a short buffer, and the frame a fast seek lands on.
TEST_F(Thumbnails, ScriptedPicturesAndFastSeeks) {
    struct Case {
        const char* lines;
        libvlc_picture_type_t type;
        bool shortBuffer;
        unsigned alpha;
    };
    const Case cases[] = {{"thumbnail_alpha=128", libvlc_picture_Rgba, false, 128},
                          {"thumbnail_type=1", libvlc_picture_Png, false, 255},
                          {"thumbnail_short=1", libvlc_picture_Rgba, true, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        ASSERT_TRUE(standin::WriteStandinMedia(Folder.File(L"scripted.standin"),
                                               std::string("keyframe=2000\nwidth=640\nheight=360\n") + c.lines));
        libvlc_media_release(Media);
        Media = libvlc_media_new_path(WideToUtf8(Folder.File(L"scripted.standin")).c_str());
        // A width of 202 gives 202 * 360 / 640 = 113.6, cut to 113 rows. The fast seek to 5.5 s
        // with a keyframe every 2 s lands on 4 s.
        libvlc_parser_task* task = Task(5500000, 202, 0, libvlc_media_thumbnail_seek_fast);
        const size_t before = Results.size();
        ASSERT_EQ(libvlc_parser_submit(Parser, task), 0);
        ASSERT_TRUE(WaitResults(before + 1));
        libvlc_parser_task_release(task);
        libvlc_picture_t* picture = Results.back().Picture;
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(libvlc_picture_type(picture), c.type);
        EXPECT_EQ(libvlc_picture_get_time(picture), 4000000);  // the keyframe before 5.5 s
        EXPECT_EQ(libvlc_picture_get_width(picture), 202u);
        EXPECT_EQ(libvlc_picture_get_stride(picture), 208u * 4);  // padded past the width
        size_t size = 0;
        const unsigned char* pixels = libvlc_picture_get_buffer(picture, &size);
        // One row is 208 * 4 = 832 bytes, so the full buffer has 832 * 113 = 94016 bytes and the
        // short one lacks exactly one row: 93184.
        EXPECT_EQ(size, size_t{208} * 4 * (c.shortBuffer ? 112 : 113));
        EXPECT_EQ(pixels[3], c.alpha);
    }
}

TEST_F(Thumbnails, TimeOutAndCompletionBeforeSubmitReturns) {
    ASSERT_TRUE(standin::WriteStandinMedia(Folder.File(L"slow.standin"), "thumbnail_ms=400"));
    libvlc_media_release(Media);
    Media = libvlc_media_new_path(WideToUtf8(Folder.File(L"slow.standin")).c_str());
    // The time-out is part of the parser's configuration, so the parser from SetUp is replaced by
    // one that allows 100 ms, against a decode scripted to take 400 ms.
    libvlc_parser_destroy(Parser);
    const libvlc_parser_cfg config{0, 0, 1, 100000};  // 100 ms
    Parser = libvlc_parser_new(Instance, &config);
    libvlc_parser_task* late = Task(1000000, 16, 16);
    ASSERT_EQ(libvlc_parser_submit(Parser, late), 0);
    ASSERT_TRUE(WaitResults(1));
    EXPECT_EQ(Results[0].Picture, nullptr);  // past the time-out
    libvlc_parser_task_release(late);

    libvlc_parser_destroy(Parser);
    Parser = libvlc_parser_new(Instance, nullptr);
    // Set after the parser was created and removed right after the submit, so that it applies to
    // this one task and does not reach later tests.
    SetEnvironmentVariableW(L"STANDIN_VLC_PARSER_SYNC_EVERY", L"1");
    libvlc_parser_task* sync = Task(1000000, 16, 16);
    // The callback may release the caller's reference.
    Cbs.on_ended = [](void* opaque, libvlc_parser_task* task, libvlc_picture_t* picture) {
        // This uses up the test's own reference, so the test does not release the task again
        // below. Record then stores the pointer without using the task.
        libvlc_parser_task_release(task);
        Record(opaque, task, picture);
    };
    ASSERT_EQ(libvlc_parser_submit(Parser, sync), 0);
    SetEnvironmentVariableW(L"STANDIN_VLC_PARSER_SYNC_EVERY", nullptr);
    // There is no wait on purpose: the second result must be there when submit returns, although
    // the next check shows it came from another thread.
    ASSERT_EQ(Results.size(), 2u);  // already called back
    EXPECT_NE(Results[1].Thread, GetCurrentThreadId());
    EXPECT_NE(Results[1].Picture, nullptr);
}

TEST_F(Thumbnails, LiveObjectsAndReleaseFaults) {
    // The count belongs to the loaded library and not to this test, so the check below is made
    // against the value at the start.
    const long faults = ReleaseFaults();
    libvlc_parser_task* task = Task(1000000, 16, 16);
    EXPECT_EQ(Live(3), 1);  // the parser
    EXPECT_EQ(Live(4), 1);
    ASSERT_EQ(libvlc_parser_submit(Parser, task), 0);
    ASSERT_TRUE(WaitResults(1));
    EXPECT_EQ(Live(5), 1);  // the picture the test retained
    libvlc_parser_task_release(task);
    // The callback wakes the test while the worker may still hold its own reference, so the task
    // count can reach 0 a little later.
    EXPECT_TRUE(LiveBecomes(4, 0));
    libvlc_parser_task_release(task);  // not held any more: a fault, nothing released
    EXPECT_EQ(ReleaseFaults(), faults + 1);
    libvlc_parser_destroy(Parser);
    Parser = nullptr;
    // Destroying the parser ends its life at once, so this count is read without waiting.
    EXPECT_EQ(Live(3), 0);
}

}  // namespace
