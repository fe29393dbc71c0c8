// The main window's own frame and size on real windows: hit tests and the non-client size
// as real messages, the 16:9 sizing and the minimum size as tables, and the size-move
// loop sent in Windows' order (no window manager drags here) with the resize commit's
// real 100 ms timer and the output's hold read back from the output; the window-move
// watchdog through its platform seam.
#include "common/MainWindowTimerIds.h"
#include "chrome/ChromeMetrics.h"

#include "AcceptingTitlebar.h"
#include "ChildProcess.h"
#include "StandinMedia.h"
#include "TestFolders.h"
#include "TestMainWindow.h"
#include "HostTestAccess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace {

using z9test::MainWindow;

void WithTitlebar(MainWindowEnvironment& environment) {
    environment.MakeTitlebar = [] { return std::make_unique<AcceptingTitlebar>(); };
    environment.Engine.Time = environment.Time;
}

RECT WindowRectOf(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

RECT ClientRectOf(HWND window) {
    RECT rect{};
    GetClientRect(window, &rect);
    return rect;
}

bool Equal(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != FALSE; }

bool SameSize(const RECT& a, const RECT& b) {
    return a.right - a.left == b.right - b.left && a.bottom - a.top == b.bottom - b.top;
}

LRESULT HitTest(HWND window, int x, int y) {
    return SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(static_cast<short>(x), static_cast<short>(y)));
}

// The bands of a window at `dpi`: border b = max(MulDiv(7, dpi, 96), 5), caption band
// MulDiv(47, dpi, 96); a maximized window has no borders. Exits with the first row that
// failed (1-based), 0 when all held; the 144 dpi child reports the same way.
int CheckHitBands(HWND window, int dpi) {
    const int b = std::max(MulDiv(7, dpi, 96), 5);
    const int caption = MulDiv(47, dpi, 96);
    const RECT r = WindowRectOf(window);
    const int midX = (r.left + r.right) / 2;
    const int midY = (r.top + r.bottom) / 2;
    const struct {
        int X, Y;
        LRESULT Expected;
    } rows[] = {
        {r.left, r.top, HTTOPLEFT},
        {r.left + b - 1, r.top + b - 1, HTTOPLEFT},
        {r.right - b, r.top, HTTOPRIGHT},
        {r.left, r.bottom - 1, HTBOTTOMLEFT},
        {r.right - 1, r.bottom - b, HTBOTTOMRIGHT},
        {r.left, midY, HTLEFT},
        {r.right - b, midY, HTRIGHT},
        {r.right - b - 1, midY, HTCLIENT},
        {midX, r.top, HTTOP},
        {midX, r.bottom - 1, HTBOTTOM},
        {midX, r.top + b, HTCAPTION},
        {midX, r.top + caption - 1, HTCAPTION},
        {midX, r.top + caption, HTCLIENT},
    };
    int row = 0;
    for (const auto& c : rows) {
        ++row;
        if (HitTest(window, c.X, c.Y) != c.Expected) return row;
    }
    return 0;
}

TEST(WindowFrame, HitTestBandsAt96DpiMaximizedAndLeftOfThePrimary) {
    MainWindow main(&WithTitlebar);
    ASSERT_TRUE(Inside::View(*main.Host()).TitlebarActive);
    const HWND window = main.Window;
    SetWindowPos(window, nullptr, 100, 80, 800, 500, SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(CheckHitBands(window, 96), 0);
    // A monitor left of the primary: negative screen coordinates.
    SetWindowPos(window, nullptr, -900, 80, 800, 500, SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(CheckHitBands(window, 96), 0);
    EXPECT_EQ(HitTest(window, -900, 300), HTLEFT);
    SetWindowPos(window, nullptr, 100, 80, 800, 500, SWP_NOZORDER | SWP_NOACTIVATE);

    ShowWindow(window, SW_MAXIMIZE);
    ASSERT_TRUE(IsZoomed(window));
    const RECT r = WindowRectOf(window);
    EXPECT_EQ(HitTest(window, r.left, r.top), HTCAPTION);
    EXPECT_EQ(HitTest(window, r.left, (r.top + r.bottom) / 2), HTCLIENT);
    EXPECT_EQ(HitTest(window, r.right - 1, r.top + 46), HTCAPTION);
    EXPECT_EQ(HitTest(window, r.right - 1, r.top + 47), HTCLIENT);
    ShowWindow(window, SW_RESTORE);

    // Without the custom title bar the system's hit test answers.
    MainWindow plain;
    ASSERT_FALSE(Inside::View(*plain.Host()).TitlebarActive);
    const RECT p = WindowRectOf(plain.Window);
    EXPECT_EQ(HitTest(plain.Window, (p.left + p.right) / 2, p.top + 10),
              DefWindowProcW(plain.Window, WM_NCHITTEST, 0, MAKELPARAM(((p.left + p.right) / 2), p.top + 10)));
}

const bool kChildStarted = [] {
    if (z9test::ChildArguments(L"--frame-144")) {
        MainWindow main(&WithTitlebar);
        if (GetDpiForWindow(main.Window) != 144) ExitProcess(100);
        SetWindowPos(main.Window, nullptr, 100, 80, 900, 600, SWP_NOZORDER | SWP_NOACTIVATE);
        ExitProcess(static_cast<UINT>(CheckHitBands(main.Window, 144)));
    }
    return false;
}();

TEST(WindowFrame, HitTestBandsAt144Dpi) {
    DWORD code = 99;
    ASSERT_TRUE(z9test::RunChildAtDpi(L"--frame-144", 144, 60000, code));
    EXPECT_EQ(code, 0u) << "100: the child did not run at 144 dpi; else the first failed row";
}

TEST(WindowFrame, TheClientIsTheWholeWindowAndAMaximizedOneTheWorkArea) {
    MainWindow main(&WithTitlebar);
    const HWND window = main.Window;
    // WM_CREATE's frame change already made all of the window client.
    EXPECT_TRUE(SameSize(ClientRectOf(window), WindowRectOf(window)));
    NCCALCSIZE_PARAMS params{};
    params.rgrc[0] = {10, 20, 810, 520};
    EXPECT_EQ(SendMessageW(window, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&params)), 0);
    EXPECT_TRUE(Equal(params.rgrc[0], RECT{10, 20, 810, 520}));
    RECT plain{10, 20, 810, 520};
    EXPECT_EQ(SendMessageW(window, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&plain)), 0);
    EXPECT_TRUE(Equal(plain, RECT{10, 20, 810, 520}));

    ShowWindow(window, SW_MAXIMIZE);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info));
    SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_TRUE(SameSize(ClientRectOf(window), info.rcWork));
    params.rgrc[0] = {-8, -8, 1928, 1088};
    SendMessageW(window, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&params));
    EXPECT_TRUE(EqualRect(&params.rgrc[0], &info.rcWork));
    ShowWindow(window, SW_RESTORE);

    // On screen: no black caption band, the top rows show the window's own paint.
    RECT r = WindowRectOf(window);
    SetWindowPos(window, HWND_TOP, 200, 150, 700, 420, SWP_SHOWWINDOW);
    ShowWindow(Inside::VideoSurface(*main.Host()), SW_HIDE);
    ShowWindow(Inside::WelcomeOverlay(*main.Host()), SW_HIDE);
    main.PumpUntil([] { return false; }, 1200);
    r = WindowRectOf(window);
    HDC screen = GetDC(nullptr);
    const COLORREF top = GetPixel(screen, (r.left + r.right) / 2, r.top + 3);
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(top, ThemeBackgroundColor(Inside::Settings(*main.Host()).Modern)) << std::hex << top;
}

TEST(WindowFrame, SizingWithoutVideoKeepsSixteenByNineOnEveryEdge) {
    MainWindow main(&WithTitlebar);  // all of the window is client: no frame to add
    PlayerHostWindow& host = *main.Host();
    Inside::Settings(host).Modern = true;
    const struct {
        WPARAM Edge;
        RECT Expected;
    } rows[] = {
        {WMSZ_LEFT, {100, 100, 900, 550}},       {WMSZ_RIGHT, {100, 100, 900, 550}},
        {WMSZ_TOP, {100, 100, 989, 600}},        {WMSZ_BOTTOM, {100, 100, 989, 600}},
        {WMSZ_TOPLEFT, {100, 150, 900, 600}},    {WMSZ_TOPRIGHT, {100, 150, 900, 600}},
        {WMSZ_BOTTOMLEFT, {100, 100, 900, 550}}, {WMSZ_BOTTOMRIGHT, {100, 100, 900, 550}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Edge);
        RECT proposed{100, 100, 900, 600};
        EXPECT_EQ(SendMessageW(main.Window, WM_SIZING, row.Edge, reinterpret_cast<LPARAM>(&proposed)), TRUE);
        EXPECT_TRUE(EqualRect(&proposed, &row.Expected))
            << proposed.left << "," << proposed.top << "," << proposed.right << "," << proposed.bottom;
    }
    EXPECT_EQ(SendMessageW(main.Window, WM_SIZING, WMSZ_RIGHT, 0), TRUE);
    // The Classic theme sizes freely.
    Inside::Settings(host).Modern = false;
    RECT proposed{100, 100, 900, 600};
    SendMessageW(main.Window, WM_SIZING, WMSZ_RIGHT, reinterpret_cast<LPARAM>(&proposed));
    EXPECT_TRUE(Equal(proposed, RECT{100, 100, 900, 600}));
}

TEST(WindowFrame, TheMinimumTrackingSize) {
    MainWindow main(&WithTitlebar);
    PlayerHostWindow& host = *main.Host();
    FakeMonitors& monitors = main.SmallWorkArea;  // the monitors the window reads
    const std::vector<FakeMonitor> small = monitors.List;
    monitors.List = {{1, {0, 0, 1920, 1080}, {0, 0, 1920, 1040}}};
    Inside::Settings(host).VideoViewMode = VideoScaling::Fit;
    Inside::Settings(host).Explorer = false;
    const auto minimum = [&] {
        MINMAXINFO info{};
        info.ptMaxSize = {1234, 567};
        EXPECT_EQ(SendMessageW(main.Window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info)), 0);
        EXPECT_EQ(info.ptMaxSize.x, 1234);  // the other fields stay as the system filled them
        return WindowSize{info.ptMinTrackSize.x, info.ptMinTrackSize.y};
    };
    const struct {
        const char* Name;
        bool Modern;
        double Aspect;
        bool DescribeFails;
        WindowSize Expected;
    } rows[] = {
        {"Modern", true, 16.0 / 9.0, false, ComputeDefaultWindowSize(96, 1920, 1040, true)},
        {"Classic", false, 16.0 / 9.0, false, ComputeDefaultWindowSize(96, 1920, 1040, false)},
        {"a very wide video", true, 2.4, false, {ComputeDefaultWindowSize(96, 1920, 1040, true).Width, 440}},
        {"a very wide video in Classic", false, 2.4, false, ComputeDefaultWindowSize(96, 1920, 1040, false)},
        {"no monitor", true, 16.0 / 9.0, true, ComputeDefaultWindowSize(96, 960, 640, true)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        Inside::Settings(host).Modern = row.Modern;
        Inside::Aspect(host).Applied = row.Aspect;
        monitors.DescribeFails = row.DescribeFails;
        EXPECT_EQ(minimum(), row.Expected);
    }
    monitors.List = small;
    monitors.DescribeFails = false;
    EXPECT_EQ(SendMessageW(main.Window, WM_GETMINMAXINFO, 0, 0), 0);
}

// A window playing a clip; its output's clock is the window's manual clock.
struct PlayingMain {
    z9test::TempFolder Folder;
    std::wstring Clip = Folder.File(L"clip.mkv");
    bool Written = standin::WriteStandinMedia(Clip, "duration=600000\n");
    MainWindow Main{&WithTitlebar};
    PlayerHostWindow& Host = *Main.Host();
    bool Playing = Written && Main.Play(Clip);
};

TEST(ResizeCommit, ADragWithMediaHoldsTheVideoUntilOneCommit) {
    PlayingMain p;
    ASSERT_TRUE(p.Playing);
    PlayerHostWindow& host = p.Host;
    const HWND window = p.Main.Window;
    SetWindowPos(window, nullptr, 100, 80, 800, 500, SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_TRUE(p.Main.PumpUntil([&] { return !Inside::Frame(host).ResizeCommitPending; }));
    const RECT surfaceBefore = ClientRectOf(Inside::VideoSurface(host));

    SendMessageW(window, WM_ENTERSIZEMOVE, 0, 0);
    EXPECT_TRUE(Inside::Frame(host).InSizeMoveLoop);
    EXPECT_TRUE(Inside::Engine(host).VideoOutput().Status().PresentsSuspended);
    SetWindowPos(window, nullptr, 100, 80, 900, 560, SWP_NOZORDER | SWP_NOACTIVATE);  // the drag
    EXPECT_TRUE(SameSize(ClientRectOf(Inside::VideoSurface(host)), surfaceBefore));   // no layout
    SendMessageW(window, WM_TIMER, TIMER_RESIZE_COMMIT, 0);  // a commit tick inside the loop only notes itself
    EXPECT_TRUE(Inside::Frame(host).ResizeCommitPending);
    EXPECT_TRUE(SameSize(ClientRectOf(Inside::VideoSurface(host)), surfaceBefore));
    Inside::Aspect(host).MatteTolerated = true;
    SendMessageW(window, WM_EXITSIZEMOVE, 0, 0);
    EXPECT_FALSE(Inside::Frame(host).InSizeMoveLoop);
    EXPECT_TRUE(Inside::Frame(host).ResizeCommitPending);
    EXPECT_TRUE(Inside::Engine(host).VideoOutput().Status().PresentsSuspended);
    EXPECT_TRUE(Inside::Aspect(host).Armed);                       // the size changed: an aspect fit is asked for
    EXPECT_TRUE(Inside::Aspect(host).TemporaryFillResetDeferred);  // ... and the temporary Fill ends after the commit
    EXPECT_TRUE(Inside::Aspect(host).MatteTolerated);
    EXPECT_EQ(Inside::Settings(host).WindowWidth, 900);
    EXPECT_TRUE(Inside::Frame(host).SettingsSavePendingAfterResize);

    // 100 ms later one commit lays out, saves and releases the hold with its 1500 ms grace.
    ASSERT_TRUE(p.Main.PumpUntil([&] { return !Inside::Frame(host).ResizeCommitPending; }));
    EXPECT_TRUE(SameSize(ClientRectOf(Inside::VideoSurface(host)), ClientRectOf(window)));
    const VideoOutputStatus output = Inside::Engine(host).VideoOutput().Status();
    EXPECT_FALSE(output.PresentsSuspended);
    EXPECT_EQ(output.PresentGraceUntil, p.Main.Clock.Now() + 1500);
    EXPECT_FALSE(Inside::Frame(host).SettingsSavePendingAfterResize);
    EXPECT_EQ(AppearanceSettings::Load().WindowWidth, 900);

    // A pure move shifts the kept rectangle (kept inside the work area, here the whole
    // screen); a DPI change inside the loop moves nothing.
    const std::vector<FakeMonitor> small = p.Main.SmallWorkArea.List;
    p.Main.SmallWorkArea.List = {{1, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}}};
    SendMessageW(window, WM_ENTERSIZEMOVE, 0, 0);
    SetWindowPos(window, nullptr, 160, 90, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE);
    RECT suggested{0, 0, 400, 300};
    SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(WindowRectOf(window).left, 160);
    SendMessageW(window, WM_EXITSIZEMOVE, 0, 0);
    EXPECT_EQ(Inside::Frame(host).WindowRect.left, 160);
    EXPECT_EQ(Inside::Frame(host).WindowRect.right - Inside::Frame(host).WindowRect.left, 900);
    ASSERT_TRUE(p.Main.PumpUntil([&] { return !Inside::Frame(host).ResizeCommitPending; }));
    EXPECT_FALSE(Inside::Engine(host).VideoOutput().Status().PresentsSuspended);
    p.Main.SmallWorkArea.List = small;

    // A minimised window's commit lays nothing out and still releases the hold.
    SendMessageW(window, WM_ENTERSIZEMOVE, 0, 0);
    ShowWindow(window, SW_MINIMIZE);
    SendMessageW(window, WM_EXITSIZEMOVE, 0, 0);
    ASSERT_TRUE(p.Main.PumpUntil([&] { return !Inside::Frame(host).ResizeCommitPending; }));
    EXPECT_FALSE(Inside::Engine(host).VideoOutput().Status().PresentsSuspended);
    ShowWindow(window, SW_RESTORE);
}

TEST(ResizeCommit, WithoutMediaTheWelcomeArtFollowsTheDrag) {
    MainWindow main(&WithTitlebar);
    PlayerHostWindow& host = *main.Host();
    const HWND window = main.Window;
    SendMessageW(window, WM_ENTERSIZEMOVE, 0, 0);
    SetWindowPos(window, nullptr, 100, 80, 960, 540, SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_TRUE(SameSize(ClientRectOf(Inside::VideoSurface(host)), ClientRectOf(window)));
    EXPECT_TRUE(SameSize(ClientRectOf(Inside::WelcomeOverlay(host)), ClientRectOf(window)));
    SendMessageW(window, WM_EXITSIZEMOVE, 0, 0);
    EXPECT_FALSE(Inside::Aspect(host).Armed);  // no media: no aspect fit
    ASSERT_TRUE(main.PumpUntil([&] { return !Inside::Frame(host).ResizeCommitPending; }));

    // A DPI change outside the loop takes the suggested rectangle, without one it waits.
    RECT suggested{120, 90, 1120, 690};
    SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&suggested));
    EXPECT_TRUE(EqualRect(&Inside::Frame(host).WindowRect, &suggested));
    EXPECT_TRUE(SameSize(WindowRectOf(window), suggested));
    EXPECT_TRUE(Inside::Frame(host).ResizeCommitPending);
    SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(96, 96), 0);
    ASSERT_TRUE(main.PumpUntil([&] { return !Inside::Frame(host).ResizeCommitPending; }));
    EXPECT_FALSE(Inside::Engine(host).VideoOutput().Status().PresentsSuspended);
}

TEST(ResizeCommit, MaximizingAndRestoringWithMediaAskForAnAspectFit) {
    PlayingMain p;
    ASSERT_TRUE(p.Playing);
    PlayerHostWindow& host = p.Host;
    ASSERT_TRUE(p.Main.PumpUntil([&] { return !Inside::Frame(host).ResizeCommitPending; }));
    Inside::Aspect(host).Armed = false;
    SendMessageW(p.Main.Window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(800, 500));  // a plain size change
    EXPECT_FALSE(Inside::Aspect(host).Armed);
    SendMessageW(p.Main.Window, WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(1920, 1080));
    EXPECT_TRUE(Inside::Frame(host).Maximized);
    EXPECT_TRUE(Inside::Aspect(host).Armed);
    Inside::Aspect(host).Armed = false;
    SendMessageW(p.Main.Window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(800, 500));
    EXPECT_FALSE(Inside::Frame(host).Maximized);
    EXPECT_TRUE(Inside::Aspect(host).Armed);
}

// The watchdog's platform for a window whose thread stalls: the clock stands where the
// test puts it, the probe never answers, and the test waits for the watch loop's rounds.
class StalledWindowPlatform final : public UiMoveWatchdogPlatform {
public:
    std::uint64_t Now() const override { return Time.load(); }
    void Sleep(std::uint32_t) const override {
        {
            std::lock_guard<std::mutex> lock(Lock);
            ++Rounds;
        }
        RoundDone.notify_all();
        ::Sleep(1);
    }
    bool IsWindow(HWND) const override { return true; }
    bool Probe(HWND, DWORD& error) const override {
        error = ERROR_TIMEOUT;
        return false;
    }
    void AppendReport(const std::string&) const override { ++Reports; }

    // Stalls the window for 3 s of the watchdog's clock and returns once the watch loop
    // has looked at it (two rounds: the one under way may have read the clock before).
    void StallThreeSeconds() const {
        Time += 3000;
        std::unique_lock<std::mutex> lock(Lock);
        const int until = Rounds + 2;
        RoundDone.wait(lock, [&] { return Rounds >= until; });
    }

    mutable std::atomic<std::uint64_t> Time{100000};
    mutable std::atomic<int> Reports{0};

private:
    mutable std::mutex Lock;  // guards Rounds
    mutable std::condition_variable RoundDone;
    mutable int Rounds = 0;
};

// The loop ends for the watchdog at WM_EXITSIZEMOVE: a stall while the resize commit is
// still armed is no modal-loop stall; one inside the next loop is reported.
TEST(ResizeCommit, TheWatchdogLeavesTheLoopAtItsEndNotAtTheCommit) {
    StalledWindowPlatform watchdog;
    MainWindow main([&](MainWindowEnvironment& environment) {
        WithTitlebar(environment);
        environment.MoveWatchdog = &watchdog;
    });
    PlayerHostWindow& host = *main.Host();
    SendMessageW(main.Window, WM_ENTERSIZEMOVE, 0, 0);
    SendMessageW(main.Window, WM_EXITSIZEMOVE, 0, 0);
    ASSERT_TRUE(Inside::Frame(host).ResizeCommitPending);
    watchdog.StallThreeSeconds();
    EXPECT_EQ(watchdog.Reports.load(), 0);
    ASSERT_TRUE(main.PumpUntil([&] { return !Inside::Frame(host).ResizeCommitPending; }));

    SendMessageW(main.Window, WM_ENTERSIZEMOVE, 0, 0);
    watchdog.StallThreeSeconds();
    EXPECT_EQ(watchdog.Reports.load(), 1);
    SendMessageW(main.Window, WM_EXITSIZEMOVE, 0, 0);
    ASSERT_TRUE(main.PumpUntil([&] { return !Inside::Frame(host).ResizeCommitPending; }));
}

}  // namespace
