// The folder scan service on a real window and real threads: newest wins, a request's
// interrupt spares its own scan, a user's cancel keeps the partial listing, a cancel and a
// stop post nothing, a second start, refused starts and forged ids. The listings are
// scripted; blocked calls end by CancelSynchronousIo.
#include "gallery/VideoFolderScanService.h"

#include "common/AppMessageIds.h"

#include "ScriptedDirectory.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <vector>

namespace {

using z9test::ScriptedDirectory;

// A window that keeps the ids of the results posted to it.
class ResultSink {
public:
    ResultSink() {
        static const ATOM atom = [] {
            WNDCLASSW type{};
            type.lpfnWndProc = &Procedure;
            type.hInstance = GetModuleHandleW(nullptr);
            type.lpszClassName = L"Z9FolderScanSink";
            return RegisterClassW(&type);
        }();
        EXPECT_NE(atom, 0);
        Window = CreateWindowExW(0, L"Z9FolderScanSink", L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        SetWindowLongPtrW(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~ResultSink() { DestroyWindow(Window); }

    // Dispatches until `done` holds or 10 s passed.
    bool PumpUntil(const std::function<bool()>& done) {
        const ULONGLONG end = GetTickCount64() + 10000;
        for (;;) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
            if (done()) return true;
            if (GetTickCount64() > end) return false;
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        }
    }
    // Dispatches what is queued now, and what the ended worker posted before it ended.
    void Drain() {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }

    HWND Window = nullptr;
    std::vector<LPARAM> Ids;

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_APP_FOLDER_SCAN_RESULT) {
            reinterpret_cast<ResultSink*>(GetWindowLongPtrW(window, GWLP_USERDATA))->Ids.push_back(lParam);
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }
};

// Starts real threads and keeps their handles, so that a test can wait for a worker's end.
struct LaunchRecorder {
    std::vector<HANDLE> Threads;
    bool Refuse = false;
    ~LaunchRecorder() {
        for (HANDLE thread : Threads) CloseHandle(thread);
    }
    FolderScanEnvironment Environment(DirectoryListing& listing) {
        FolderScanEnvironment environment;
        environment.Listing = &listing;
        environment.Launch = [this](std::function<void()> work) -> HANDLE {
            if (Refuse) return nullptr;
            const HANDLE thread = LaunchSystemThread(std::move(work));
            HANDLE kept = nullptr;
            DuplicateHandle(GetCurrentProcess(), thread, GetCurrentProcess(), &kept, 0, FALSE, DUPLICATE_SAME_ACCESS);
            Threads.push_back(kept);
            return thread;
        };
        return environment;
    }
    // Waits for the call that blocked to return; a cancel that came before the call began
    // to wait is repeated, so the test waits for the event and never for a time.
    void AwaitUnblocked(const ScriptedDirectory& dir) const {
        while (WaitForSingleObject(dir.Left, 20) == WAIT_TIMEOUT) CancelSynchronousIo(Threads.back());
    }
    bool Ended(std::size_t index) const { return WaitForSingleObject(Threads[index], 10000) == WAIT_OBJECT_0; }
};

constexpr DWORD kFolder = FILE_ATTRIBUTE_DIRECTORY;

class FolderScanService : public testing::Test {
protected:
    void SetUp() override {
        Dir.Folders[L"A"] = {{{L"a.mp4", 0}}, 0, false, ERROR_NO_MORE_FILES, true};  // blocks at open
        Dir.Folders[L"B"] = {{{L"b1.mp4", 0}, {L"b2.mkv", 0}, {L"sub", kFolder}}};
        Dir.Folders[L"B\\sub"] = {{{L"deep.mp4", 0}}};
        // Three entries, then a read that blocks.
        Dir.Folders[L"C"] = {{{L"1.mp4", 0}, {L"2.mp4", 0}, {L"3.mp4", 0}, {L"4.mp4", 0}}};
        Dir.Folders[L"C"].BlockAfter = 3;
    }
    FolderScanResult Take(VideoFolderScanService& service, std::size_t index) {
        FolderScanResult result;
        EXPECT_TRUE(service.TakeResult(Sink.Ids.at(index), result));
        return result;
    }

    ScriptedDirectory Dir;
    LaunchRecorder Launcher;
    ResultSink Sink;
};

TEST_F(FolderScanService, TheNewestRequestWins) {
    VideoFolderScanService service(Launcher.Environment(Dir));
    ASSERT_TRUE(service.Start(Sink.Window));
    const std::uint64_t first = service.RequestScan(L"A", -1, false);
    EXPECT_EQ(first, 1u);
    ASSERT_EQ(WaitForSingleObject(Dir.Entered, 10000), WAIT_OBJECT_0);
    const std::uint64_t second = service.RequestScan(L"B", 4, true);
    EXPECT_EQ(second, 2u);
    EXPECT_FALSE(service.IsCurrentGeneration(first));
    Launcher.AwaitUnblocked(Dir);
    ASSERT_TRUE(Sink.PumpUntil([&] { return !Sink.Ids.empty(); }));
    const FolderScanResult result = Take(service, 0);
    EXPECT_EQ(result.Generation, second);
    EXPECT_TRUE(service.IsCurrentGeneration(result.Generation));
    EXPECT_EQ(result.RequestedHistoryIndex, 4);
    EXPECT_EQ(result.FolderPath, L"B");
    ASSERT_EQ(result.Entries.size(), 4u);  // b1, b2, sub, then sub\deep.mp4
    EXPECT_EQ(result.Entries[3].Name, L"sub\\deep.mp4");
    EXPECT_FALSE(result.Error || result.Abandoned || result.Cancelled);

    // An id is claimed once; a forged one claims nothing.
    FolderScanResult again;
    EXPECT_FALSE(service.TakeResult(Sink.Ids[0], again));
    EXPECT_FALSE(service.TakeResult(Sink.Ids[0] + 1000, again));
    EXPECT_FALSE(service.TakeResult(0, again));

    // A burst: only the last can be current, and it is delivered.
    std::uint64_t last = 0;
    for (int i = 0; i < 100; ++i) last = service.RequestScan(L"B", -1, false);
    EXPECT_EQ(last, second + 100);
    ASSERT_TRUE(Sink.PumpUntil([&] {
        FolderScanResult peek;
        for (std::size_t i = 1; i < Sink.Ids.size(); ++i) {
            if (service.TakeResult(Sink.Ids[i], peek) && peek.Generation == last) return true;
        }
        return false;
    }));
    EXPECT_LE(Sink.Ids.size(), 1u + VideoFolderScanService::kWaitingResults + 100u);
}

// Keeps the process on one processor while it lives: its threads then take turns, which
// makes a narrow window between two of them far more likely to be hit.
class OneProcessor {
public:
    OneProcessor() {
        DWORD_PTR system = 0;
        GetProcessAffinityMask(GetCurrentProcess(), &Earlier, &system);
        // The one it runs on, so that parallel tests do not crowd onto one.
        SetProcessAffinityMask(GetCurrentProcess(), DWORD_PTR{1} << GetCurrentProcessorNumber());
    }
    ~OneProcessor() { SetProcessAffinityMask(GetCurrentProcess(), Earlier); }
    OneProcessor(const OneProcessor&) = delete;
    OneProcessor& operator=(const OneProcessor&) = delete;

private:
    DWORD_PTR Earlier = 0;
};

// A request cuts short the scan it replaces, never its own: a worker that takes the request
// and blocks in its first call before the request's interrupt went out must not see that
// interrupt. Many rounds, as the window between the two is narrow.
TEST_F(FolderScanService, ARequestsInterruptNeverEndsItsOwnScan) {
    const OneProcessor oneProcessor;
    VideoFolderScanService service(Launcher.Environment(Dir));
    ASSERT_TRUE(service.Start(Sink.Window));
    for (int round = 0; round < 300; ++round) {
        const std::uint64_t generation = service.RequestScan(L"A", -1, false);
        ASSERT_EQ(WaitForSingleObject(Dir.Entered, 10000), WAIT_OBJECT_0);
        Dir.Release();
        ASSERT_EQ(WaitForSingleObject(Dir.Left, 10000), WAIT_OBJECT_0);
        ASSERT_EQ(Dir.CancelledBlocks.load(), 0) << "round " << round;
        ASSERT_TRUE(Sink.PumpUntil([&] { return Sink.Ids.size() == 1; }));
        const FolderScanResult result = Take(service, 0);
        EXPECT_EQ(result.Generation, generation);
        EXPECT_FALSE(result.Error) << result.Error.message();
        EXPECT_EQ(result.Entries.size(), 1u);
        Sink.Ids.clear();
    }
}

TEST_F(FolderScanService, AUsersCancelKeepsThePartialListingACancelPostsNothing) {
    VideoFolderScanService service(Launcher.Environment(Dir));
    ASSERT_TRUE(service.Start(Sink.Window));
    service.CancelCurrentScan();  // before any request: nothing to cancel
    EXPECT_FALSE(service.IsCurrentGeneration(0));

    const std::uint64_t partial = service.RequestScan(L"C", -1, false);
    ASSERT_EQ(WaitForSingleObject(Dir.Entered, 10000), WAIT_OBJECT_0);
    service.CancelCurrentScan();
    Launcher.AwaitUnblocked(Dir);
    ASSERT_TRUE(Sink.PumpUntil([&] { return !Sink.Ids.empty(); }));
    const FolderScanResult result = Take(service, 0);
    EXPECT_EQ(result.Generation, partial);
    EXPECT_TRUE(result.Cancelled);
    EXPECT_EQ(result.Entries.size(), 3u);

    // Cancel while blocked: nothing comes of that scan; the next request is served.
    service.RequestScan(L"A", -1, false);
    ASSERT_EQ(WaitForSingleObject(Dir.Entered, 10000), WAIT_OBJECT_0);
    service.Cancel();
    Launcher.AwaitUnblocked(Dir);
    const std::uint64_t after = service.RequestScan(L"B", -1, false);
    ASSERT_TRUE(Sink.PumpUntil([&] { return Sink.Ids.size() >= 2; }));
    Sink.Drain();
    ASSERT_EQ(Sink.Ids.size(), 2u);
    EXPECT_EQ(Take(service, 1).Generation, after);

    // Refused: an empty path leaves the current generation alone.
    EXPECT_EQ(service.RequestScan(L"", -1, false), 0u);
    EXPECT_TRUE(service.IsCurrentGeneration(after));
}

TEST_F(FolderScanService, AStopDuringABlockedListingReturnsAtOnceAndPostsNothing) {
    Dir.Folders[L"A"].BlockIgnoresCancel = true;  // the worker stays inside until released
    auto service = std::make_unique<VideoFolderScanService>(Launcher.Environment(Dir));
    ASSERT_TRUE(service->Start(Sink.Window));
    ASSERT_NE(service->RequestScan(L"A", -1, false), 0u);
    ASSERT_EQ(WaitForSingleObject(Dir.Entered, 10000), WAIT_OBJECT_0);
    service->Shutdown();
    // Returned while the worker is still inside the call (it is only released below).
    EXPECT_EQ(WaitForSingleObject(Launcher.Threads[0], 0), WAIT_TIMEOUT);
    EXPECT_EQ(service->RequestScan(L"B", -1, false), 0u);
    EXPECT_FALSE(service->IsCurrentGeneration(1));
    service->Shutdown();  // again: nothing to do
    service.reset();
    Dir.Release();  // the read goes on as if the file system had answered
    ASSERT_TRUE(Launcher.Ended(0));
    Sink.Drain();
    EXPECT_TRUE(Sink.Ids.empty());
}

TEST_F(FolderScanService, StartTwiceAndARefusedStart) {
    VideoFolderScanService service(Launcher.Environment(Dir));
    ASSERT_TRUE(service.Start(Sink.Window));
    EXPECT_EQ(service.RequestScan(L"B", -1, false), 1u);
    EXPECT_EQ(service.RequestScan(L"B", -1, false), 2u);
    ASSERT_TRUE(service.Start(Sink.Window));
    ASSERT_TRUE(Launcher.Ended(0));  // the first worker was stopped and left on its own
    Sink.Drain();
    for (const LPARAM id : Sink.Ids) {  // whatever the first posted is gone with it
        FolderScanResult stale;
        EXPECT_FALSE(service.TakeResult(id, stale));
    }
    Sink.Ids.clear();
    const std::uint64_t generation = service.RequestScan(L"B", -1, false);
    EXPECT_EQ(generation, 1u);  // generations restart
    ASSERT_TRUE(Sink.PumpUntil([&] { return !Sink.Ids.empty(); }));
    EXPECT_EQ(Take(service, 0).Generation, generation);

    Launcher.Refuse = true;
    EXPECT_FALSE(service.Start(Sink.Window));
    EXPECT_EQ(service.RequestScan(L"B", -1, false), 0u);
    service.CancelCurrentScan();  // without a worker: nothing to interrupt
    service.Cancel();

    VideoFolderScanService never(Launcher.Environment(Dir));  // not started
    EXPECT_EQ(never.RequestScan(L"B", -1, false), 0u);
    never.Shutdown();
}

}  // namespace
