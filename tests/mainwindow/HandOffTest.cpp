// Both sides of the second-launch hand-off: the sender against a window of the main
// window's class that records what arrives and answers as told, and the receiver's
// checks and bound against hand-made records.
#include "common/AppMessageIds.h"
#include "mainwindow/HandOffQueue.h"
#include "mainwindow/LaunchPaths.h"
#include "mainwindow/ProcessStartTick.h"
#include "mainwindow/SecondLaunch.h"
#include "mainwindow/WindowClassNames.h"

#include "ManualClock.h"
#include "TestFolders.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

// A stand-in for a running player's main window: records every hand-off record's path
// and byte count, and answers with Answer.
struct RunningInstance {
    // Static because Proc is a plain callback with no link to an object. Every RunningInstance
    // therefore shares these three fields, and making a second one wipes what the first recorded.
    static inline std::vector<std::wstring> Paths;
    static inline std::vector<DWORD> Bytes;
    static inline LRESULT Answer = 1;

    // Runs inside the sender's call, and the data behind lParam may be read only until it returns,
    // so the path is copied out here. The text is read up to its NUL rather than by cbData. The
    // byte count is kept apart so that a test can check it by itself.
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_COPYDATA) {
            const auto* record = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            if (record->dwData == kHandOffRecordTag) {
                Paths.emplace_back(static_cast<const wchar_t*>(record->lpData));
                Bytes.push_back(record->cbData);
            }
            return Answer;
        }
        // Creation, showing, restoring and destruction all rely on the default handling, so
        // everything except WM_COPYDATA has to reach it.
        return DefWindowProcW(window, message, wParam, lParam);
    }

    RunningInstance() {
        Paths.clear();
        Bytes.clear();
        // A test that wants a refusal must set Answer after construction, since this line puts it
        // back to 1.
        Answer = 1;
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = Proc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kMainWindowClass;
        // The class stays registered for the life of the process, so from the second instance on
        // this call fails and the window is made from the first registration. That is why its
        // result is not checked.
        RegisterClassExW(&windowClass);
        // WS_VISIBLE is left out, so the window starts hidden. A later IsWindowVisible check can
        // then prove that the hand-off itself showed it.
        Window = CreateWindowExW(0, kMainWindowClass, kMainWindowTitle, WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
    }
    // Windows lets only the creating thread destroy a window, so the object must end on the thread
    // that made it.
    ~RunningInstance() { DestroyWindow(Window); }

    HWND Window = nullptr;
};

// The length counts the drive prefix and the extension: 32767 gives 3 + 32760 + 4 units. A length
// below 7 would wrap the unsigned subtraction.
std::wstring PathOfLength(std::size_t units) {
    const std::wstring head = L"C:\\";
    const std::wstring tail = L".mkv";
    return head + std::wstring(units - head.size() - tail.size(), L'a') + tail;
}

TEST(SecondLaunch, OutcomesByArgumentAndAnswer) {
    z9test::TempFolder folder;
    // The relative case expects its name joined to this folder, so the working directory has to be
    // set before any hand-off runs.
    ASSERT_TRUE(SetCurrentDirectoryW(folder.Path().c_str()));
    // The outcome is 0 when the path was accepted or there was none to send, and 4 when it was
    // refused. Sent separates a refusal by the sender, where nothing arrives, from one by the
    // receiver, where the record did arrive.
    const struct {
        const char* Name;
        std::wstring Argument;
        LRESULT Answer;
        int Outcome;
        std::wstring Sent;  // empty: nothing may arrive
    } cases[] = {
        {"no argument", L"", 1, 0, L""},
        {"relative path, resolved here", L"clip.mp4", 1, 0, folder.File(L"clip.mp4")},
        {"quoted path with spaces", L"C:\\my clips\\a b.MOV", 1, 0, L"C:\\my clips\\a b.MOV"},
        {"not a video name", L"notes.txt", 1, 4, L""},
        {"receiver refuses", L"C:\\a.mkv", 0, 4, L"C:\\a.mkv"},
        {"32767 units", PathOfLength(32767), 1, 0, PathOfLength(32767)},
        {"32768 units", PathOfLength(32768), 1, 4, L""},
    };
    for (const auto& c : cases) {
        // A fresh window for each case starts hidden and with empty records, so no result leaks
        // into the next row. It belongs to this thread, so a message sent from here runs Proc
        // directly and no message loop is needed.
        RunningInstance running;
        ASSERT_NE(running.Window, nullptr);
        RunningInstance::Answer = c.Answer;
        testsupport::ManualClock clock;
        EXPECT_EQ(HandOffToRunningInstance(c.Argument, clock), c.Outcome) << c.Name;
        if (c.Sent.empty()) {
            EXPECT_TRUE(RunningInstance::Paths.empty()) << c.Name;
        } else {
            ASSERT_EQ(RunningInstance::Paths.size(), 1u) << c.Name;
            EXPECT_EQ(RunningInstance::Paths[0], c.Sent) << c.Name;
            // The size is in bytes and includes the NUL: C:\a.mkv has 8 units, so (8 + 1) * 2 =
            // 18.
            EXPECT_EQ(RunningInstance::Bytes[0], (c.Sent.size() + 1) * sizeof(wchar_t)) << c.Name;
        }
        // Checked for every row, so the window must come up even when the argument is refused and
        // nothing is sent.
        EXPECT_TRUE(IsWindowVisible(running.Window)) << c.Name;
    }
}

TEST(SecondLaunch, RestoresAMinimisedWindowWithoutSendingWhenNoPathIsGiven) {
    RunningInstance running;
    ShowWindow(running.Window, SW_SHOWMINIMIZED);
    ASSERT_TRUE(IsIconic(running.Window));
    testsupport::ManualClock clock;
    EXPECT_EQ(HandOffToRunningInstance(L"", clock), 0);
    EXPECT_FALSE(IsIconic(running.Window));
    EXPECT_TRUE(RunningInstance::Paths.empty());
}

TEST(SecondLaunch, GivesUpAfterSixtyAttemptsWithoutAWindow) {
    // No window is made here, so each attempt fails. Starting from 1000, 60 waits of 100 ms must
    // leave the manual clock at 7000. The outcome is 5, distinct from the 4 of a refusal.
    testsupport::ManualClock clock(1000);
    EXPECT_EQ(HandOffToRunningInstance(L"C:\\a.mkv", clock), 5);
    EXPECT_EQ(clock.Now(), 1000u + 60 * 100);
}

// A receiver that stopped answering: its thread made the window, then waits without
// pumping. The second launch gives up after its 2500 ms and exits with 4.
TEST(SecondLaunch, AHungReceiverIsRefusedAfterTheSendTimesOut) {
    RunningInstance::Paths.clear();
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // The window must be made on this thread, because a message sent from another thread is
    // handled only when the owner looks for messages, and this one just waits.
    std::thread hung([&] {
        RunningInstance running;
        SetEvent(ready);
        WaitForSingleObject(release, INFINITE);
    });
    ASSERT_EQ(WaitForSingleObject(ready, 10000), WAIT_OBJECT_0);
    // The sender gets its own thread so that a send that never returns fails the test after 10
    // seconds instead of blocking it.
    std::packaged_task<int()> launch([] {
        testsupport::ManualClock clock;
        return HandOffToRunningInstance(L"C:\\a.mkv", clock);
    });
    std::future<int> outcome = launch.get_future();
    // Real ticks are used because the send's timeout is measured by Windows, not by the manual
    // clock.
    const ULONGLONG started = GetTickCount64();
    std::thread sender(std::move(launch));
    // Noted before the release, since destroying the window would also end a stuck send. The
    // assertion waits until both threads are joined, because leaving the test with a joinable
    // thread would terminate the process.
    const bool returned = outcome.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    const ULONGLONG waited = GetTickCount64() - started;
    SetEvent(release);  // the receiver's thread ends without ever reading the record
    hung.join();
    sender.join();
    ASSERT_TRUE(returned);
    EXPECT_EQ(outcome.get(), 4);
    // The 100 ms below the 2500 ms timeout allow for the coarse steps of the tick count.
    EXPECT_GE(waited, 2400u);
    EXPECT_TRUE(RunningInstance::Paths.empty());
    CloseHandle(ready);
    CloseHandle(release);
}

// The receiver's checks: every refusal answers 0 and leaves the queue as it was.
TEST(HandOffReceiver, RefusesMalformedRecords) {
    HWND target = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(target, nullptr);
    const std::wstring good = L"C:\\a.mkv";
    std::wstring embedded = L"C:\\a.mkv";
    embedded[3] = L'\0';
    // Nine units before the NUL, so a record of 18 bytes ends on the X.
    std::wstring unterminated = L"C:\\a.mkvX";
    const std::wstring text = L"C:\\a.txt";
    // Most rows claim 18 bytes, the right size for an 8-unit path and its NUL, so that the named
    // defect decides. The row of 65538 bytes points at a far shorter buffer, so the size must be
    // refused before the data is read.
    const struct {
        const char* Name;
        ULONG_PTR Tag;
        const void* Data;
        DWORD Bytes;
    } cases[] = {
        {"other tag", kHandOffRecordTag + 1, good.c_str(), 18},
        {"no data", kHandOffRecordTag, nullptr, 18},
        {"odd size", kHandOffRecordTag, good.c_str(), 17},
        {"one unit", kHandOffRecordTag, L"", 2},
        {"above 65536 bytes", kHandOffRecordTag, good.c_str(), 65538},
        {"last unit not NUL", kHandOffRecordTag, unterminated.c_str(), 18},
        {"embedded NUL", kHandOffRecordTag, embedded.c_str(), 18},
        {"not a video name", kHandOffRecordTag, text.c_str(), 18},
    };
    for (const auto& c : cases) {
        HandOffQueue queue;
        COPYDATASTRUCT record{c.Tag, c.Bytes, const_cast<void*>(c.Data)};
        EXPECT_EQ(queue.Accept(target, &record), 0) << c.Name;
        EXPECT_TRUE(queue.Empty()) << c.Name;
    }
    HandOffQueue queue;
    EXPECT_EQ(queue.Accept(target, nullptr), 0);
    MSG message;
    // All the refusals above used this window, so one look at its queue shows that none of them
    // posted a message.
    EXPECT_FALSE(PeekMessageW(&message, target, WM_APP_OPEN_QUEUED_PATH, WM_APP_OPEN_QUEUED_PATH, PM_REMOVE));
    DestroyWindow(target);
}

// The largest record, 65536 bytes (32767 units and the NUL), is queued whole; one byte
// or one unit more is refused.
TEST(HandOffReceiver, TheLargestRecordIsQueuedWholeAndOneMoreIsRefused) {
    HWND target = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(target, nullptr);
    std::wstring path = PathOfLength(32767);
    path.push_back(L'\0');
    path += L"x.mkv";  // readable past the record's end, so only its size refuses it
    const struct {
        DWORD Bytes;
        LRESULT Answer;
    } cases[] = {{65536, 1}, {65537, 0}, {65538, 0}};
    // 65536 bytes are 32768 units, the NUL among them. 65537 is odd as well as too large, while
    // 65538 is a whole number of units and fails on size alone.
    for (const auto& c : cases) {
        HandOffQueue queue;
        COPYDATASTRUCT record{kHandOffRecordTag, c.Bytes, path.data()};
        EXPECT_EQ(queue.Accept(target, &record), c.Answer) << c.Bytes;
        std::wstring queued;
        EXPECT_EQ(queue.TakeOldest(queued), c.Answer == 1) << c.Bytes;
        if (c.Answer == 1) {
            // The queued text must be neither cut short nor carry the NUL as an extra unit.
            EXPECT_EQ(queued, PathOfLength(32767));
        }
    }
    DestroyWindow(target);
}

TEST(HandOffReceiver, QueuesSixteenPathsInOrderWithOneMessageEach) {
    HWND target = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    HandOffQueue queue;
    // One more than the queue holds: indexes 0 to 15 are accepted and 16 is refused.
    for (int i = 0; i < 17; ++i) {
        std::wstring path = L"C:\\clip" + std::to_wstring(i) + L".mp4";
        COPYDATASTRUCT record{kHandOffRecordTag, static_cast<DWORD>((path.size() + 1) * 2), path.data()};
        EXPECT_EQ(queue.Accept(target, &record), i < 16 ? 1 : 0) << i;
    }
    EXPECT_EQ(queue.Size(), 16u);
    int posted = 0;
    MSG message;
    while (PeekMessageW(&message, target, WM_APP_OPEN_QUEUED_PATH, WM_APP_OPEN_QUEUED_PATH, PM_REMOVE)) ++posted;
    // The refused seventeenth path must not post, or a message would arrive with no path to take.
    EXPECT_EQ(posted, 16);
    std::wstring path;
    ASSERT_TRUE(queue.TakeOldest(path));
    // The oldest path is still first, so a full queue turns the newcomer away rather than dropping
    // an earlier entry.
    EXPECT_EQ(path, L"C:\\clip0.mp4");
    DestroyWindow(target);
}

TEST(HandOffReceiver, TakesThePathBackWhenTheMessageCannotBePosted) {
    HWND gone = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    // Posting to a destroyed window fails. Without the removal, a path would stay queued with no
    // message to have it opened.
    DestroyWindow(gone);
    HandOffQueue queue;
    std::wstring path = L"C:\\a.mkv";
    COPYDATASTRUCT record{kHandOffRecordTag, static_cast<DWORD>((path.size() + 1) * 2), path.data()};
    EXPECT_EQ(queue.Accept(gone, &record), 0);
    EXPECT_TRUE(queue.Empty());
}

TEST(LaunchPaths, RegularVideoFileNeedsAnExistingFileWithAVideoName) {
    z9test::TempFolder folder;
    ASSERT_TRUE(z9test::WriteFileBytes(folder.File(L"a.mkv"), "x"));
    ASSERT_TRUE(z9test::WriteFileBytes(folder.File(L"a.txt"), "x"));
    // A folder with a video extension shows that the name alone is not enough.
    ASSERT_TRUE(CreateDirectoryW(folder.File(L"dir.mp4").c_str(), nullptr));
    EXPECT_TRUE(IsRegularVideoFile(folder.File(L"a.mkv")));
    EXPECT_FALSE(IsRegularVideoFile(folder.File(L"a.txt")));
    EXPECT_FALSE(IsRegularVideoFile(folder.File(L"dir.mp4")));
    EXPECT_FALSE(IsRegularVideoFile(folder.File(L"gone.mp4")));
    EXPECT_FALSE(IsRegularVideoFile(L"\\\\nohost\\share\\a.mp4"));
}

TEST(LaunchPaths, FirstArgumentIsTakenAsGiven) {
    // The program name is skipped, the quotes are removed and later arguments are ignored. A
    // relative name stays relative here; the hand-off resolves it.
    EXPECT_EQ(FirstCommandLineArgument(L"player.exe \"C:\\my clips\\a b.mp4\" more"), L"C:\\my clips\\a b.mp4");
    EXPECT_EQ(FirstCommandLineArgument(L"player.exe"), L"");
    EXPECT_EQ(FirstCommandLineArgument(L"player.exe clip.mp4"), L"clip.mp4");
}

TEST(ProcessStartTick, IsTakenBeforeTheTestsRun) {
    const std::uint64_t now = GetTickCount64();
    EXPECT_LE(ProcessStartTick(), now);
    // The elapsed time is read after now, so it may be slightly larger than the difference; 1000
    // ms are allowed for that.
    EXPECT_LE(MillisecondsSinceProcessStart(), now - ProcessStartTick() + 1000);
}

}  // namespace
