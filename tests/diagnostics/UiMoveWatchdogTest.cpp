// The window-move watchdog through a scripted platform (clock, sleep, probe and report
// file), round by round on the watchdog's own thread; then once for real: a window whose
// thread is blocked during a loop, the real 250 ms probe and the report file named by the
// process id, in this process and in a child at the same time.
#include "diagnostics/UiMoveWatchdog.h"

#include "ChildProcess.h"
#include "LogFileText.h"
#include "WatchdogReport.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// Each Sleep of the watch loop advances the clock by its length and runs the script's
// next round on the watchdog thread; once the script is over the clock stands still.
class ScriptedPlatform final : public UiMoveWatchdogPlatform {
public:
    std::function<bool(int round)> Script;  // false: the script is over
    bool Answers = false;                   // the probe's outcome
    std::atomic<bool> Alive{true};          // the watched window exists
    DWORD ProbeError = ERROR_TIMEOUT;
    UiMoveWatchdog* Dog = nullptr;  // an answered probe goes through its prelude as WM_NULL

    // The clock moves by the sleeps and probes alone, so a slow machine cannot change the outcome
    // of a scripted case.
    std::uint64_t Now() const override { return Time; }
    void Sleep(std::uint32_t milliseconds) const override {
        std::unique_lock<std::mutex> lock(Lock);
        Threads.insert(GetCurrentThreadId());
        // After the script the loop keeps running until Stop; a short real sleep keeps it from
        // spinning, and with Time frozen no further silence builds up.
        if (Over) {
            lock.unlock();
            ::Sleep(1);
            return;
        }
        Time += milliseconds;
        const int round = Round++;
        // Released before the script runs, because the script calls back into the watchdog and the
        // lock is taken again below to set Over.
        lock.unlock();
        if (!Script(round)) {
            lock.lock();
            Over = true;
            Finished.notify_all();
        }
    }
    bool IsWindow(HWND) const override { return Alive; }
    bool Probe(HWND, DWORD& error) const override {
        ProbeTimes.push_back(Time);
        // The probe costs its full 250 ms whether it is answered or not, while ProbeTimes holds
        // the moment it began.
        Time += UiMoveWatchdog::kProbeTimeoutMs;
        if (Answers) {
            Dog->NoteMessage(WM_NULL);
            return true;
        }
        error = ProbeError;
        return false;
    }
    void AppendReport(const std::string& line) const override { Lines.push_back(line); }

    void WaitUntilOver() const {
        std::unique_lock<std::mutex> lock(Lock);
        Finished.wait(lock, [this] { return Over; });
    }

    mutable std::atomic<std::uint64_t> Time{50000};
    mutable std::vector<std::string> Lines;  // written by the watchdog thread, read after Stop
    mutable std::vector<std::uint64_t> ProbeTimes;
    // Ids of the threads that slept through this platform; a second watch thread would make the
    // size 2.
    mutable std::set<DWORD> Threads;

private:
    mutable std::mutex Lock;  // guards Round, Over and Threads
    mutable std::condition_variable Finished;
    mutable int Round = 0;
    mutable bool Over = false;
};

// Rounds of 200 ms: what the window does in each, as the main window would do it.
enum class Act { Enter, Leave, Message, Silent };

// Platform is declared before Dog, so it is constructed first, destroyed last, and outlives the
// watchdog that is handed it.
struct WatchRun {
    ScriptedPlatform Platform;
    UiMoveWatchdog Dog{Platform};

    // Runs one act per round on the watchdog thread and returns after Stop, so the caller can read
    // the platform's records without a lock. With 62 acts, rounds 0 to 61 act and round 62 ends
    // the script.
    void Play(std::vector<Act> acts) {
        Platform.Dog = &Dog;
        Platform.Script = [this, acts](int round) {
            if (round >= static_cast<int>(acts.size())) return false;
            switch (acts[round]) {
                case Act::Enter:
                    Dog.SetModalLoop(true);
                    break;
                case Act::Leave:
                    Dog.SetModalLoop(false);
                    break;
                case Act::Message:
                    Dog.NoteMessage(WM_MOUSEMOVE);
                    break;
                case Act::Silent:
                    break;
            }
            return true;
        };
        // The handle is made up; the scripted IsWindow and Probe ignore it.
        Dog.Start(reinterpret_cast<HWND>(0x1234));
        Platform.WaitUntilOver();
        Dog.Stop();
    }
};

std::vector<Act> Seq(std::initializer_list<std::pair<Act, int>> parts) {
    std::vector<Act> acts;
    for (const auto& [act, count] : parts) acts.insert(acts.end(), count, act);
    return acts;
}

// The whole line, CR LF included, must match. If it does not, the result is 0, which also fails
// the callers' lower bound of 2500.
std::uint64_t NoMessageMs(const std::string& line) {
    std::smatch match;
    const std::regex form(
        "UI_MODAL_PROBE_TIMEOUT \\| no_message_ms=(\\d+) \\| last_message=(\\d+) \\| pid=(\\d+) \\| "
        "probe=WM_NULL \\| timeout_ms=250 \\| note=unresponsive_not_proven_gpu_deadlock\r\n");
    EXPECT_TRUE(std::regex_match(line, match, form)) << line;
    return match.size() > 1 ? std::stoull(match[1]) : 0;
}

}  // namespace

TEST(UiMoveWatchdog, MessagesFlowingDuringALoopNeverProbe) {
    WatchRun run;
    // 60 rounds last 12 s, far past the 2500 ms of silence the other cases report, so it is the
    // messages that hold the probe back.
    run.Play(Seq({{Act::Enter, 1}, {Act::Message, 60}, {Act::Leave, 1}}));
    EXPECT_TRUE(run.Platform.ProbeTimes.empty());
    EXPECT_TRUE(run.Platform.Lines.empty());
}

TEST(UiMoveWatchdog, OneBlockGivesExactlyOneLineAndASecondBlockInTheSameLoopNone) {
    WatchRun run;
    // Both silences last 5000 ms, so the second is long enough to be reported too. The single
    // entry in ProbeTimes shows that a loop already reported is not even probed again.
    run.Play(Seq({{Act::Enter, 1},
                  {Act::Message, 3},
                  {Act::Silent, 25},
                  {Act::Message, 3},
                  {Act::Silent, 25},
                  {Act::Leave, 1}}));
    ASSERT_EQ(run.Platform.Lines.size(), 1u);
    EXPECT_GE(NoMessageMs(run.Platform.Lines[0]), 2500u);
    // 512 is WM_MOUSEMOVE (0x0200), the message the script notes.
    EXPECT_NE(run.Platform.Lines[0].find(" | last_message=512 | pid=" + std::to_string(GetCurrentProcessId())),
              std::string::npos);
    EXPECT_EQ(run.Platform.ProbeTimes.size(), 1u);
}

TEST(UiMoveWatchdog, ANewLoopCanReportAgainAndOutsideALoopNothingHappens) {
    WatchRun run;
    // The silences outside a loop last 4000 ms, as long as those inside, yet add no probe: two
    // loops, two probes.
    run.Play(Seq({{Act::Silent, 20},
                  {Act::Enter, 1},
                  {Act::Silent, 20},
                  {Act::Leave, 1},
                  {Act::Silent, 20},
                  {Act::Enter, 1},
                  {Act::Silent, 20},
                  {Act::Leave, 1}}));
    EXPECT_EQ(run.Platform.Lines.size(), 2u);
    EXPECT_EQ(run.Platform.ProbeTimes.size(), 2u);
    EXPECT_EQ(run.Platform.Threads.size(), 1u);
}

TEST(UiMoveWatchdog, AnAnsweredProbeRestartsTheSilence) {
    WatchRun run;
    run.Platform.Answers = true;
    run.Play(Seq({{Act::Enter, 1}, {Act::Silent, 60}, {Act::Leave, 1}}));
    EXPECT_TRUE(run.Platform.Lines.empty());
    const auto& probes = run.Platform.ProbeTimes;
    ASSERT_GE(probes.size(), 3u);
    for (std::size_t i = 1; i < probes.size(); ++i) {
        // The probe takes 250 ms and the silence is counted from its answer, so two starts lie at
        // least 2750 ms apart. Counted from the probe's start, with rounds of 200 ms, the gap
        // would be 2650.
        EXPECT_GE(probes[i] - probes[i - 1], 2500u + UiMoveWatchdog::kProbeTimeoutMs);
    }
}

TEST(UiMoveWatchdog, OnlyTimeOutsOfTheProbeAreReported) {
    // A failed probe with code 0 counts as a time-out, as do WAIT_TIMEOUT and ERROR_TIMEOUT; the
    // other two codes give no line.
    const struct {
        DWORD Error;
        std::size_t Lines;
    } rows[] = {{0, 1}, {WAIT_TIMEOUT, 1}, {ERROR_TIMEOUT, 1}, {ERROR_INVALID_WINDOW_HANDLE, 0}, {5, 0}};
    for (const auto& row : rows) {
        WatchRun run;
        run.Platform.ProbeError = row.Error;
        run.Play(Seq({{Act::Enter, 1}, {Act::Silent, 20}, {Act::Leave, 1}}));
        EXPECT_EQ(run.Platform.Lines.size(), row.Lines) << "error " << row.Error;
    }
}

TEST(UiMoveWatchdog, AWindowDestroyedDuringALoopIsNeitherProbedNorReported) {
    WatchRun run;
    run.Platform.Alive = false;
    run.Play(Seq({{Act::Enter, 1}, {Act::Silent, 20}, {Act::Leave, 1}}));
    EXPECT_TRUE(run.Platform.ProbeTimes.empty());
    EXPECT_TRUE(run.Platform.Lines.empty());
}

TEST(UiMoveWatchdog, StopWithoutStartAndStartTwice) {
    {
        UiMoveWatchdog idle;
        idle.Stop();
        idle.Stop();
    }
    WatchRun run;
    run.Platform.Dog = &run.Dog;
    run.Platform.Script = [](int round) { return round < 5; };
    run.Dog.Start(reinterpret_cast<HWND>(0x1234));
    run.Dog.Start(reinterpret_cast<HWND>(0x5678));
    run.Platform.WaitUntilOver();
    run.Dog.Stop();
    EXPECT_EQ(run.Platform.Threads.size(), 1u);
}

TEST(UiMoveWatchdog, ReportBaseIsTheShellFolderElseAnAbsoluteVariable) {
    // The longest variable has 3 + 32764 = 32767 characters and must come back whole, while the
    // huge one with 32768 must give an empty base.
    const std::wstring huge(32768, L'a');
    const std::wstring longest = L"C:\\" + std::wstring(32764, L'a');
    // The shell folder wins unless it is null or empty. The variable counts when it is absolute: a
    // drive followed by either kind of slash, or a server share. "C:relative" and a rooted path
    // without a drive depend on the current folder or drive, so they give an empty base.
    const struct {
        const wchar_t* Shell;
        const wchar_t* Variable;
        std::wstring Base;
    } rows[] = {
        {L"C:\\users\\me\\AppData\\Local", L"D:\\elsewhere", L"C:\\users\\me\\AppData\\Local"},
        {nullptr, L"D:\\elsewhere", L"D:\\elsewhere"},
        {L"", L"d:/elsewhere", L"d:/elsewhere"},
        {nullptr, L"\\\\server\\share", L"\\\\server\\share"},
        {nullptr, L"relative\\folder", L""},
        {nullptr, L"C:relative", L""},
        {nullptr, L"\\rooted-without-drive", L""},
        {nullptr, L"", L""},
        {nullptr, nullptr, L""},
        {nullptr, huge.c_str(), L""},
        {nullptr, longest.c_str(), longest},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(ChooseWatchdogBase(row.Shell, row.Variable), row.Base)
            << (row.Variable ? std::wstring(row.Variable).substr(0, 40).size() : 0);
    }
}

namespace {

UiMoveWatchdog* watched = nullptr;  // the real case's watchdog, fed by the window's prelude

LRESULT CALLBACK WatchedProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (watched) watched->NoteMessage(message);
    return DefWindowProcW(window, message, wParam, lParam);
}

// A window on a thread of its own that answers for a while, then blocks for 3.2 s
// inside a loop, then answers again; the real watchdog watches it.
void WatchABlockedWindow() {
    // Registered once per process, since a second RegisterClassW with the same name would return
    // 0.
    static const ATOM atom = [] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = WatchedProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"WatchedWindow";
        return RegisterClassW(&windowClass);
    }();
    ASSERT_NE(atom, 0);
    UiMoveWatchdog dog;
    watched = &dog;
    HWND window = nullptr;
    // Start needs the window handle, which the other thread fills in; the event holds this thread
    // back until that has happened.
    HANDLE created = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Creation, pumping and destruction stay on one thread, because a window's messages are
    // handled by the thread that created it and DestroyWindow works only there.
    std::thread ui([&] {
        window = CreateWindowExW(0, L"WatchedWindow", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        SetEvent(created);
        MSG message;
        const ULONGLONG pumpUntil = GetTickCount64() + 400;
        while (GetTickCount64() < pumpUntil) {
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
            ::Sleep(10);
        }
        // While the thread sleeps it dispatches nothing, so the probe gets no answer. A silence of
        // 2500 ms plus the 250 ms time-out ends at about 2750 ms, inside the block of 3200 ms.
        dog.SetModalLoop(true);
        ::Sleep(3200);  // the hung loop
        const ULONGLONG answerUntil = GetTickCount64() + 600;
        while (GetTickCount64() < answerUntil) {
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
            ::Sleep(10);
        }
        dog.SetModalLoop(false);
        // Stopped before the window is destroyed, so the handle stays valid for as long as it is
        // watched.
        dog.Stop();
        DestroyWindow(window);
    });
    WaitForSingleObject(created, INFINITE);
    CloseHandle(created);
    dog.Start(window);
    ui.join();
    watched = nullptr;
}

// The child's part: its own report, exit 0 when the watch ran.
const bool kChildStarted = [] {
    if (z9test::ChildArguments(L"--blocked-window")) {
        WatchABlockedWindow();
        ExitProcess(testing::Test::HasFailure() ? 1 : 0);
    }
    return false;
}();

}  // namespace

TEST(UiMoveWatchdog, ABlockedWindowIsReportedOnceInAFileOfEachProcess) {
    z9test::ChildProcess child;
    // Started first, so that both processes watch at the same time. A watch takes about 4.2 s (400
    // + 3200 + 600 ms), well within the 30 s wait.
    ASSERT_TRUE(child.Start(L"--blocked-window"));
    WatchABlockedWindow();
    DWORD code = 99;
    ASSERT_TRUE(child.WaitForExit(30000, code));
    EXPECT_EQ(code, 0u);
    for (const DWORD processId : {GetCurrentProcessId(), child.Id()}) {
        const std::vector<std::string> lines = z9test::WatchdogReportLines(processId);
        ASSERT_EQ(lines.size(), 1u) << "process " << processId;
        const std::uint64_t silent = NoMessageMs(lines[0]);
        EXPECT_GE(silent, 2500u);
        EXPECT_LT(silent, 3200u);
        EXPECT_NE(lines[0].find(" | pid=" + std::to_string(processId) + " | "), std::string::npos);
    }
}

TEST(UiMoveWatchdog, AReportFileHeldWithoutSharingIsLeftAlone) {
    const std::wstring path = z9test::WatchdogReportPath(GetCurrentProcessId());
    UiMoveWatchdogPlatform::System().AppendReport("FIRST\r\n");
    // FIRST has created the file, so OPEN_EXISTING finds it. Share mode 0 makes another open fail,
    // and SECOND is then lost rather than kept for later: THIRD directly follows FIRST.
    HANDLE held = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    UiMoveWatchdogPlatform::System().AppendReport("SECOND\r\n");
    CloseHandle(held);
    UiMoveWatchdogPlatform::System().AppendReport("THIRD\r\n");
    const std::string bytes = z9test::ReadFileBytes(path);
    // The comparison covers the last 14 bytes (7 + 7), because the blocked-window case in this
    // process writes to the same file.
    EXPECT_EQ(bytes.substr(bytes.size() - 14), "FIRST\r\nTHIRD\r\n");
}
