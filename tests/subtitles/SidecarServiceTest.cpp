// The sidecar subtitle service with message-only windows, a loader seam that holds, fails
// or throws, and a thread seam that refuses or hands the worker to the test.
#include "subtitles/ExternalSubtitleSidecarService.h"
#include "subtitles/SubtitleFile.h"

#include "common/AppMessageIds.h"

#include "TestFolders.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Owns a message-only window and collects the announcements posted to it. Posted messages go to
// the queue of the thread that created the window, so the reading methods must run on the thread
// that constructed this object.
class MessageWindow {
public:
    MessageWindow()
        : Handle(CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr)) {}
    ~MessageWindow() {
        if (Handle) DestroyWindow(Handle);
    }
    HWND Get() const { return Handle; }
    // The ids of every WM_APP_SUBTITLE_READY until one with `last` arrived (or 10 s passed).
    std::vector<WPARAM> WaitFor(WPARAM last) const {
        std::vector<WPARAM> ids;
        const ULONGLONG deadline = GetTickCount64() + 10000;
        while (GetTickCount64() < deadline) {
            MSG msg;
            // The same id as lower and upper bound leaves other posted messages for this window in
            // the queue.
            while (PeekMessageW(&msg, Handle, WM_APP_SUBTITLE_READY, WM_APP_SUBTITLE_READY, PM_REMOVE)) {
                // The request id in wParam is all that a message carries; the result itself is
                // fetched with TakeResult.
                EXPECT_EQ(msg.lParam, 0);
                ids.push_back(msg.wParam);
                // Returns at once and leaves later messages queued. A caller that compares the
                // list with {last} therefore proves that nothing was announced earlier, not that
                // nothing follows.
                if (msg.wParam == last) return ids;
            }
            // Sleeps until a message is posted, but for at most 100 ms, so that the loop looks at
            // the queue and the deadline again even without a wake-up.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_POSTMESSAGE);
        }
        ADD_FAILURE() << "no WM_APP_SUBTITLE_READY for " << last;
        return ids;
    }
    // Messages already posted, without waiting.
    std::vector<WPARAM> Posted() const {
        std::vector<WPARAM> ids;
        MSG msg;
        // An empty list proves something only when no worker can still post, so a test joins the
        // worker before relying on it.
        while (PeekMessageW(&msg, Handle, WM_APP_SUBTITLE_READY, WM_APP_SUBTITLE_READY, PM_REMOVE))
            ids.push_back(msg.wParam);
        return ids;
    }

private:
    HWND Handle;
};

// A thread seam that keeps the worker for the test to run on a thread it joins.
struct HeldStarter {
    std::vector<std::function<void()>> Held;
    std::vector<std::thread> Threads;
    // Counts refused starts as well as accepted ones.
    int Calls = 0;
    int RefuseFirst = 0;
    // Destroying a std::thread that is still joinable ends the program, so a test that leaves
    // early through a failed ASSERT needs this join too. The tests declare the starter before the
    // service, so the service is destroyed first.
    ~HeldStarter() { Join(); }
    ThreadStarter Seam() {
        return [this](std::function<void()> work) {
            // With RefuseFirst = 1, call 1 is refused because 1 <= 1, and call 2 is kept because 2
            // > 1.
            if (++Calls <= RefuseFirst) return false;
            Held.push_back(std::move(work));
            return true;
        };
    }
    void RunHeld() {
        // Moving leaves empty functions behind, so the list is cleared afterwards; otherwise a
        // second RunHeld would start threads on them.
        for (auto& work : Held) Threads.emplace_back(std::move(work));
        Held.clear();
    }
    // Blocks until the workers end, so the service must have been shut down first. Clearing the
    // list makes a second call, such as the destructor's, harmless.
    void Join() {
        for (auto& thread : Threads) thread.join();
        Threads.clear();
    }
};

// A loader that records its paths and, when asked, holds inside the first call until released.
struct GateLoader {
    std::mutex Lock;  // guards every field below
    // Signals both Entered and Released, so each waiter checks its own flag and every change
    // notifies all.
    std::condition_variable Changed;
    std::vector<std::wstring> Paths;
    bool HoldFirst = false;
    // Stays true once set, which is why only the first call holds and later ones run straight
    // through.
    bool Entered = false;
    bool Released = false;
    bool Throw = false;

    SubtitleFileLoader Seam() {
        return [this](const std::wstring& path, SubtitleFormat, std::vector<SubtitleCue>& cues) {
            std::unique_lock<std::mutex> lock(Lock);
            // Recorded before the hold and the throw, so Seen also lists files whose load was held
            // or failed.
            Paths.push_back(path);
            if (HoldFirst && !Entered) {
                Entered = true;
                Changed.notify_all();
                // The wait gives up Lock while it blocks, so the test can still call Release or
                // Seen. Because the flag is checked, a Release that comes before the wait is not
                // lost.
                Changed.wait(lock, [this] { return Released; });
            }
            if (Throw) throw std::bad_alloc();
            cues = {{1000, 2000, L"cue of " + path}};
            return true;
        };
    }
    // Needs HoldFirst, since Entered is set only on that path; without it this would wait forever.
    void WaitEntered() {
        std::unique_lock<std::mutex> lock(Lock);
        Changed.wait(lock, [this] { return Entered; });
    }
    void Release() {
        std::lock_guard<std::mutex> lock(Lock);
        Released = true;
        Changed.notify_all();
    }
    // Returns a copy made under the lock, because the worker may still be adding paths.
    std::vector<std::wstring> Seen() {
        std::lock_guard<std::mutex> lock(Lock);
        return Paths;
    }
};

TEST(SidecarService, RefusesWithoutAWindowAnIdOrAPath) {
    HeldStarter starter;
    GateLoader loader;
    ExternalSubtitleSidecarService service(starter.Seam(), loader.Seam());
    MessageWindow window;
    // Gives a handle that is not null but no longer names a window, so a null check alone would
    // not refuse it.
    HWND destroyed = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    DestroyWindow(destroyed);
    EXPECT_FALSE(service.RequestExplicit(nullptr, 1, L"C:\\a.srt"));
    EXPECT_FALSE(service.RequestExplicit(destroyed, 1, L"C:\\a.srt"));
    EXPECT_FALSE(service.RequestExplicit(window.Get(), 0, L"C:\\a.srt"));
    // Window and id are valid here, leaving the empty path as the only ground for refusal.
    EXPECT_FALSE(service.RequestAuto(window.Get(), 1, L""));
    EXPECT_EQ(starter.Calls, 0);
    EXPECT_EQ(service.TakeResult(1), nullptr);
}

TEST(SidecarService, OnlyTheNewestRequestIsParsedAndAnnounced) {
    HeldStarter starter;
    GateLoader loader;
    MessageWindow window;
    {
        // The inner scope ends the service without an explicit Shutdown, so the join after it
        // returns only if the destructor lets the worker go.
        ExternalSubtitleSidecarService service(starter.Seam(), loader.Seam());
        // Not yet taken by the worker: the first request is replaced.
        ASSERT_TRUE(service.RequestExplicit(window.Get(), 1, L"C:\\first.srt"));
        ASSERT_TRUE(service.RequestExplicit(window.Get(), 2, L"C:\\second.srt"));
        // The second request relies on the worker already asked for, even though that worker has
        // not run yet.
        EXPECT_EQ(starter.Calls, 1);
        starter.RunHeld();
        EXPECT_EQ(window.WaitFor(2), std::vector<WPARAM>{2});
        EXPECT_EQ(loader.Seen(), std::vector<std::wstring>{L"C:\\second.srt"});
        // A forged or stale id takes nothing and leaves the result in place.
        EXPECT_EQ(service.TakeResult(1), nullptr);
        EXPECT_EQ(service.TakeResult(3), nullptr);
        const auto result = service.TakeResult(2);
        ASSERT_NE(result, nullptr);
        EXPECT_TRUE(result->Ok && result->Explicit);
        EXPECT_EQ(result->SubtitlePath, L"C:\\second.srt");
        ASSERT_EQ(result->Cues.size(), 1u);
        EXPECT_EQ(service.TakeResult(2), nullptr);  // taken once
    }
    starter.Join();  // the destructor's shutdown let the worker go
}

TEST(SidecarService, ARequestDuringAParseDropsTheOlderResult) {
    HeldStarter starter;
    GateLoader loader;
    loader.HoldFirst = true;
    MessageWindow window;
    ExternalSubtitleSidecarService service(starter.Seam(), loader.Seam());
    ASSERT_TRUE(service.RequestExplicit(window.Get(), 1, L"C:\\first.srt"));
    starter.RunHeld();
    // Makes sure that the first file is being parsed before the second request arrives. Otherwise
    // the worker might see only the second, and the list of paths below would have one entry.
    loader.WaitEntered();
    ASSERT_TRUE(service.RequestExplicit(window.Get(), 2, L"C:\\second.srt"));
    loader.Release();
    EXPECT_EQ(window.WaitFor(2), std::vector<WPARAM>{2});
    // Both files were parsed, yet only id 2 was announced: the first result was dropped after its
    // load, not before.
    EXPECT_EQ(loader.Seen(), (std::vector<std::wstring>{L"C:\\first.srt", L"C:\\second.srt"}));
    ASSERT_NE(service.TakeResult(2), nullptr);
    // Must come before Join: the worker stays around for further requests, and joining it while it
    // waits would block.
    service.Shutdown();
    starter.Join();
}

TEST(SidecarService, ACancelOrShutdownDuringAParsePostsNothing) {
    for (const bool shutdown : {false, true}) {
        HeldStarter starter;
        GateLoader loader;
        loader.HoldFirst = true;
        MessageWindow window;
        ExternalSubtitleSidecarService service(starter.Seam(), loader.Seam());
        ASSERT_TRUE(service.RequestExplicit(window.Get(), 1, L"C:\\held.srt"));
        starter.RunHeld();
        loader.WaitEntered();
        // The loader is still held and is released only on the next line, so neither call may wait
        // for the worker to finish; if one did, this test would hang.
        shutdown ? service.Shutdown() : service.Cancel();
        loader.Release();
        if (shutdown) {
            starter.Join();  // the worker has left: its result was dropped
            EXPECT_TRUE(window.Posted().empty());
            // A later request starts afresh with a new worker.
            ASSERT_TRUE(service.RequestExplicit(window.Get(), 2, L"C:\\after.srt"));
            // The first worker ended with the shutdown, so this request has to ask for a second
            // one. After a cancel the first worker is kept and serves id 2 without another
            // RunHeld.
            EXPECT_EQ(starter.Calls, 2);
            starter.RunHeld();
        } else {
            ASSERT_TRUE(service.RequestExplicit(window.Get(), 2, L"C:\\after.srt"));
        }
        // In the cancel case this is the check that id 1 was never announced, since its message
        // would have come first.
        EXPECT_EQ(window.WaitFor(2), std::vector<WPARAM>{2}) << shutdown;
        EXPECT_EQ(service.TakeResult(1), nullptr);
        service.Shutdown();
        starter.Join();
    }
}

// A worker that could not start leaves no request behind it: the next one starts a worker.
TEST(SidecarService, AFailedWorkerStartIsTriedAgainByTheNextRequest) {
    HeldStarter starter;
    starter.RefuseFirst = 1;
    GateLoader loader;
    MessageWindow window;
    ExternalSubtitleSidecarService service(starter.Seam(), loader.Seam());
    // The refusal by the thread seam reaches the caller as false, so no announcement is to be
    // expected for id 1.
    EXPECT_FALSE(service.RequestExplicit(window.Get(), 1, L"C:\\a.srt"));
    ASSERT_TRUE(service.RequestExplicit(window.Get(), 2, L"C:\\b.srt"));
    EXPECT_EQ(starter.Calls, 2);
    starter.RunHeld();
    // Id 1 is absent, so the refused request was not kept and served by the later worker.
    EXPECT_EQ(window.WaitFor(2), std::vector<WPARAM>{2});
    service.Shutdown();
    starter.Join();
}

TEST(SidecarService, AThrowingLoaderFailsExplicitRequestsAndSilencesAutomaticOnes) {
    HeldStarter starter;
    GateLoader loader;
    loader.Throw = true;
    MessageWindow window;
    z9test::TempFolder folder;
    // The automatic search needs an existing file beside the media name. Its content does not
    // matter because the loader throws, and clip.mp4 itself is never created.
    ASSERT_TRUE(z9test::WriteFileBytes(folder.File(L"clip.srt"), "x"));
    ExternalSubtitleSidecarService service(starter.Seam(), loader.Seam());
    ASSERT_TRUE(service.RequestAuto(window.Get(), 1, folder.File(L"clip.mp4")));
    starter.RunHeld();
    ASSERT_TRUE(service.RequestExplicit(window.Get(), 2, L"C:\\chosen.srt"));
    // Requests are served in order, so the automatic one had its turn before this arrives.
    EXPECT_EQ(window.WaitFor(2), std::vector<WPARAM>{2});
    const auto result = service.TakeResult(2);
    ASSERT_NE(result, nullptr);
    // An explicit request is announced even when loading fails, with its path filled in and no
    // cues, so the caller can tell which file failed.
    EXPECT_FALSE(result->Ok);
    EXPECT_TRUE(result->Cues.empty());
    EXPECT_EQ(result->SubtitlePath, L"C:\\chosen.srt");
    service.Shutdown();
    starter.Join();
}

// LoadSubtitleFile counted, so that a test knows when the worker has tried a file.
struct CountingLoader {
    std::mutex Lock;  // guards Calls
    std::condition_variable Changed;
    int Calls = 0;
    SubtitleFileLoader Seam() {
        return [this](const std::wstring& path, SubtitleFormat format, std::vector<SubtitleCue>& cues) {
            // The file is read outside the lock and counted afterwards, so once WaitCalls returns,
            // that many loads have finished.
            const bool ok = LoadSubtitleFile(path, format, cues);
            std::lock_guard<std::mutex> lock(Lock);
            ++Calls;
            Changed.notify_all();
            return ok;
        };
    }
    // Takes a running total since the loader was made, not a number of further calls.
    void WaitCalls(int calls) {
        std::unique_lock<std::mutex> lock(Lock);
        Changed.wait(lock, [&] { return Calls >= calls; });
    }
};

// The real loader on files beside a media file.
TEST(SidecarService, AutomaticRequestsFindTheFirstFileBesideTheMediaThatYieldsCues) {
    z9test::TempFolder folder;
    const std::string srt = "00:00:01,000 --> 00:00:02,000\nfrom srt\n";
    const std::string vtt = "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\nfrom vtt\n";
    const std::string ass = "[Events]\nFormat: Start, End, Style, Text\nDialogue: 0:00:01.00,0:00:02.00,Sign,x\n";
    // A directory with a subtitle name must be passed over without being loaded, so dir.mp4 below
    // counts one tried file, not two.
    ASSERT_TRUE(CreateDirectoryW(folder.File(L"dir.srt").c_str(), nullptr));
    const struct {
        const wchar_t* Name;
        std::string Bytes;
    } files[] = {{L"dir.vtt", vtt},    {L"both.srt", srt},   {L"both.vtt", vtt}, {L"broken.srt", "nothing"},
                 {L"broken.vtt", vtt}, {L"self.srt", srt},   {L"self.vtt", vtt}, {L"noext.srt", srt},
                 {L"styled.srt", ""},  {L"styled.ass", ass}, {L"notes.txt", srt}};
    for (const auto& file : files) ASSERT_TRUE(z9test::WriteFileBytes(folder.File(file.Name), file.Bytes));

    MessageWindow window;
    CountingLoader loader;
    ExternalSubtitleSidecarService service(StartSystemThread, loader.Seam());
    const struct {
        const wchar_t* Media;
        const wchar_t* Found;  // null: nothing is announced
        SubtitleFormat Format;
        int Tried;  // files the worker reads for it
    } cases[] = {
        {L"both.mp4", L"both.srt", SubtitleFormat::Srt, 1},  {L"broken.mkv", L"broken.vtt", SubtitleFormat::WebVtt, 2},
        {L"dir.mp4", L"dir.vtt", SubtitleFormat::WebVtt, 1}, {L"self.srt", L"self.vtt", SubtitleFormat::WebVtt, 1},
        {L"styled.mp4", nullptr, SubtitleFormat::Srt, 2},    {L"noext", nullptr, SubtitleFormat::Srt, 0},
        {L"none.mp4", nullptr, SubtitleFormat::Srt, 0},
    };
    std::uint64_t id = 0;
    int calls = 0;
    for (const auto& c : cases) {
        ASSERT_TRUE(service.RequestAuto(window.Get(), ++id, folder.File(c.Media))) << c.Media;
        // The total grows through the cases as 1, 3, 4, 5, 7, 7, 7, matching the loader's running
        // count; the notes.txt requests add nothing to it.
        calls += c.Tried;
        if (c.Found) {
            EXPECT_EQ(window.WaitFor(id), std::vector<WPARAM>{id}) << c.Media;
            const auto result = service.TakeResult(id);
            ASSERT_NE(result, nullptr) << c.Media;
            EXPECT_TRUE(result->Ok && !result->Explicit) << c.Media;
            EXPECT_EQ(result->SubtitlePath, folder.File(c.Found));
            EXPECT_EQ(result->Format, c.Format) << c.Media;
            ASSERT_EQ(result->Cues.size(), 1u) << c.Media;
            continue;
        }
        // Once its files were tried, an explicit request behind it shows that it posted nothing.
        loader.WaitCalls(calls);
        // Sent any earlier, this could replace the automatic request before its files were tried.
        // It is announced even on failure, so the wait ends, and a list holding only this id shows
        // that the automatic one stayed silent.
        ASSERT_TRUE(service.RequestExplicit(window.Get(), ++id, folder.File(L"notes.txt")));
        EXPECT_EQ(window.WaitFor(id), std::vector<WPARAM>{id}) << c.Media;
        const auto result = service.TakeResult(id);
        ASSERT_NE(result, nullptr);
        EXPECT_FALSE(result->Ok);  // not one of the four extensions
        EXPECT_EQ(result->SubtitlePath, folder.File(L"notes.txt"));
    }
    service.Shutdown();
}

// A burst of requests on the real thread: the newest is announced and its result waits.
TEST(SidecarService, ABurstOfRequestsEndsWithTheNewest) {
    // HoldFirst stays false, so the loader never blocks and the real worker races with the loop
    // below.
    GateLoader loader;
    MessageWindow window;
    ExternalSubtitleSidecarService service(StartSystemThread, loader.Seam());
    for (std::uint64_t id = 1; id <= 1000; ++id)
        ASSERT_TRUE(service.RequestExplicit(window.Get(), id, L"C:\\burst" + std::to_wstring(id) + L".srt"));
    const std::vector<WPARAM> posted = window.WaitFor(1000);
    // How many ids were announced depends on timing, since the worker may finish some files
    // between requests. Results of older ids must be gone by now, and asking for them must not
    // disturb the one kept for id 1000.
    for (const WPARAM id : posted) EXPECT_EQ(service.TakeResult(id) != nullptr, id == 1000) << id;
    service.Shutdown();
}

}  // namespace
