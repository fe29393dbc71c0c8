// Thumbnails of the stand-in's parser: pictures of the asked size and time on a parser
// thread, exactly one completion per submitted task, and cancellation.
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

struct Result {
    libvlc_parser_task* Task;
    libvlc_picture_t* Picture;  // retained, or null
    DWORD Thread;
};

class Thumbnails : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(standin::WriteStandinMedia(Folder.File(L"clip.standin"), "duration=60000\nwidth=640\nheight=360"));
        Instance = libvlc_new(0, nullptr);
        Parser = libvlc_parser_new(Instance, nullptr);
        ASSERT_NE(Parser, nullptr);
        Media = libvlc_media_new_path(WideToUtf8(Folder.File(L"clip.standin")).c_str());
        Cbs.on_ended = [](void* opaque, libvlc_parser_task* task, libvlc_picture_t* picture) {
            auto* self = static_cast<Thumbnails*>(opaque);
            std::lock_guard<std::mutex> guard(self->Lock);
            self->Results.push_back({task, picture ? libvlc_picture_retain(picture) : nullptr, GetCurrentThreadId()});
            self->Ended.notify_all();
        };
    }
    void TearDown() override {
        if (Parser) libvlc_parser_destroy(Parser);
        for (const Result& r : Results) libvlc_picture_release(r.Picture);
        libvlc_media_release(Media);
        libvlc_release(Instance);
    }

    libvlc_parser_task* Task(libvlc_time_t timeUs, unsigned width, unsigned height) {
        libvlc_thumbnailer_request_t request{};
        request.media = Media;
        request.width = width;
        request.height = height;
        request.type = libvlc_picture_Rgba;
        request.seek.type = libvlc_thumbnailer_seek_time;
        request.seek.value.time = timeUs;
        request.seek.speed = libvlc_media_thumbnail_seek_precise;
        return libvlc_parser_task_new_thumbnail(Parser, &request, &Cbs, this);
    }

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
        EXPECT_EQ(libvlc_picture_get_stride(r.Picture), c.expectWidth * 4);
        EXPECT_EQ(libvlc_picture_get_time(r.Picture), 12500000);
        size_t size = 0;
        const unsigned char* pixels = libvlc_picture_get_buffer(r.Picture, &size);
        ASSERT_EQ(size, size_t{c.expectWidth} * c.expectHeight * 4);
        const uint32_t colour = standin::ThumbnailColour(12500000);
        EXPECT_EQ(pixels[size - 4], (colour >> 16) & 0xFF);  // R, G, B, A
        EXPECT_EQ(pixels[size - 3], (colour >> 8) & 0xFF);
        EXPECT_EQ(pixels[size - 2], colour & 0xFF);
        EXPECT_EQ(pixels[size - 1], 0xFF);
    }
}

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
            EXPECT_EQ(r.Picture == nullptr, r.Task == cancelled);
        }
    }

    // Destroying the parser with tasks in flight ends each of them as cancelled.
    libvlc_parser_task* inFlight[3] = {Task(4000000, 8, 8), Task(5000000, 8, 8), Task(6000000, 8, 8)};
    for (libvlc_parser_task* task : inFlight) ASSERT_EQ(libvlc_parser_submit(Parser, task), 0);
    libvlc_parser_destroy(Parser);
    Parser = nullptr;
    ASSERT_EQ(Results.size(), 5u);
    for (size_t i = 2; i < 5; ++i) EXPECT_EQ(Results[i].Picture, nullptr);
    for (libvlc_parser_task* task : {cancelled, kept, neverSubmitted, inFlight[0], inFlight[1], inFlight[2]})
        libvlc_parser_task_release(task);
}

TEST_F(Thumbnails, ABrokenMediaEndsWithNoPicture) {
    ASSERT_TRUE(z9test::WriteFileBytes(Folder.File(L"broken.mp4"), "not a video"));
    libvlc_media_release(Media);
    Media = libvlc_media_new_path(WideToUtf8(Folder.File(L"broken.mp4")).c_str());
    libvlc_parser_task* task = Task(0, 32, 18);
    ASSERT_EQ(libvlc_parser_submit(Parser, task), 0);
    ASSERT_TRUE(WaitResults(1));
    EXPECT_EQ(Results[0].Picture, nullptr);
    libvlc_parser_task_release(task);
}

}  // namespace
