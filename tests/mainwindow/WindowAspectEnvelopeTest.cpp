// The window aspect fit on a real window playing stand-in clips with their own sample
// aspect: a reshape to the display aspect within the size the user gave the window, a
// small letterbox kept, a maximized window left alone, and every state in which the
// request waits; the user's own size, move and DPI change as the fit's capacity, and the
// fit's minimum size through every placement of a fitted window.
#include "mainwindow/WindowAspectFit.h"

#include "ChildProcess.h"
#include "FakeMonitors.h"
#include "LogFileText.h"
#include "StandinMedia.h"
#include "TestFolders.h"
#include "TestMainWindow.h"
#include "HostTestAccess.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using z9test::MainWindow;

namespace {

RECT WindowRect(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

bool Same(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != FALSE; }

// Modern (no chrome height), Fit, the title bar made: each window saves its settings
// record when destroyed, so one test's choices would reach the next.
PlayerHostWindow& Prepared(MainWindow& main) {
    PlayerHostWindow& host = *main.Host();
    // The tests decide the fit themselves: a poll pass during an open's pumping would decide
    // it first, before the test has switched diagnostics on.
    KillTimer(main.Window, TIMER_UI_POLL);
    Inside::Settings(host).Modern = true;
    Inside::Settings(host).VideoViewMode = VideoScaling::Fit;
    Inside::View(host).TitlebarActive = true;
    return host;
}

// A prepared main window on one 1920 x 1080 monitor with `work` as its work area, and a
// folder for its clips.
struct FitWindow {
    explicit FitWindow(RECT work = RECT{0, 0, 1920, 1080})
        : Monitors(OneMonitor(work)),
          Main([this](MainWindowEnvironment& environment) { environment.Monitors = &Monitors; }),
          Host(Prepared(Main)) {}
    static FakeMonitors OneMonitor(RECT work) {
        FakeMonitors monitors;
        monitors.List = {{1, RECT{0, 0, 1920, 1080}, work}};
        return monitors;
    }
    std::wstring Clip(const wchar_t* name, const char* description) {
        const std::wstring path = Folder.File(name);
        return standin::WriteStandinMedia(path, description) ? path : std::wstring();
    }
    z9test::TempFolder Folder;
    FakeMonitors Monitors;
    MainWindow Main;
    PlayerHostWindow& Host;
};

constexpr char kWideClip[] = "duration=600000\nsar=4:3\n";

std::vector<std::wstring> EnvelopeLines(const std::wstring& logPath) {
    std::vector<std::wstring> picked;
    for (const std::wstring& line : z9test::ReadLogLines(logPath)) {
        const std::size_t at = line.find(L"WINDOW_ASPECT_");
        if (at != std::wstring::npos) picked.push_back(line.substr(at));
    }
    return picked;
}

// A 640 x 360 clip with 4:3 pixels shows at 2.370370 : 1.
TEST(WindowAspectEnvelope, AReshapeGivesTheVideoItsDisplayAspectWithinTheUsersSize) {
    FitWindow fit;
    MainWindow& main = fit.Main;
    PlayerHostWindow& host = fit.Host;
    const std::wstring clip = fit.Clip(L"wide.mkv", kWideClip);
    ASSERT_FALSE(clip.empty());
    const RECT before = WindowRect(main.Window);
    ASSERT_TRUE(Same(before, RECT{100, 80, 1189, 758}));  // the default size is the smallest a user may give
    ASSERT_TRUE(main.Play(clip));
    ASSERT_TRUE(Inside::Aspect(host).Armed);  // the open asked for a fit
    Inside::Diagnostics(host).ToggleFromHotkey();
    const std::wstring logPath = Inside::Diagnostics(host).GetLogPath();

    host.ApplyWindowAspectEnvelope();
    EXPECT_FALSE(Inside::Aspect(host).Armed);
    EXPECT_NEAR(Inside::Aspect(host).Applied, 640.0 / 360.0 * 4.0 / 3.0, 1e-9);
    EXPECT_EQ(Inside::Aspect(host).AppliedMediaPath, Inside::Engine(host).CurrentMediaPath());
    // Modern (no chrome height), capacity 1089 x 678 at 96 dpi: 2.37 x 678 is wider than
    // the user's 1089, so 1089 x 459 centred, below the default size a user may drag to.
    const RECT after = WindowRect(main.Window);
    EXPECT_EQ(after.right - after.left, 1089);
    EXPECT_EQ(after.bottom - after.top, 459);
    EXPECT_EQ((after.left + after.right) / 2, (before.left + before.right) / 2);
    EXPECT_EQ((after.top + after.bottom) / 2, (before.top + before.bottom) / 2);
    EXPECT_TRUE(Same(Inside::Placement(host).Record().NormalRect, after));
    EXPECT_FALSE(Inside::Frame(host).ProgrammaticResize);

    host.ApplyWindowAspectEnvelope();  // disarmed: nothing more
    Inside::Diagnostics(host).Close();
    const auto lines = EnvelopeLines(logPath);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].find(L"WINDOW_ASPECT_ENVELOPE | action="), 0u) << lines[0];
    EXPECT_NE(lines[0].find(L" | aspect=2.370370 | requested=1089x459 | actual=1089x459 | reserve=0 | video_child="),
              std::wstring::npos)
        << lines[0];
    EXPECT_NE(lines[0].find(L" | windows_clamped=0 | min_met=1 | policy=USER_CAPACITY_FIT_PRESERVE_PIXELS"),
              std::wstring::npos)
        << lines[0];
}

// A work area lower than the user's window: the fit stays inside it, 24 pixels clear of
// its top and bottom.
TEST(WindowAspectEnvelope, TheFitStaysInsideALowWorkArea) {
    FitWindow fit(RECT{0, 0, 1920, 500});
    MainWindow& main = fit.Main;
    PlayerHostWindow& host = fit.Host;
    ASSERT_TRUE(main.Play(fit.Clip(L"wide.mkv", kWideClip)));
    host.ApplyWindowAspectEnvelope();
    EXPECT_FALSE(Inside::Aspect(host).Armed);
    // The default-sized capacity 1089 x 678 at (100, 80): the video area at most 500 - 2 x 24
    // = 452 high, so 1071 x 452, centred on the capacity across and 24 clear of the top.
    const RECT after = WindowRect(main.Window);
    EXPECT_TRUE(Same(after, RECT{109, 24, 1180, 476}))
        << after.left << ", " << after.top << ", " << after.right << ", " << after.bottom;
}

TEST(WindowAspectEnvelope, ASmallLetterboxIsKeptAndAMaximizedWindowIsNotTouched) {
    z9test::TempFolder folder;
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"clip.mkv"), "duration=600000\n"));
    MainWindow main;
    PlayerHostWindow& host = Prepared(main);
    ASSERT_TRUE(main.Play(folder.File(L"clip.mkv")));
    const std::wstring path = Inside::Engine(host).CurrentMediaPath();
    Inside::Diagnostics(host).ToggleFromHotkey();
    const std::wstring logPath = Inside::Diagnostics(host).GetLogPath();
    const RECT before = WindowRect(main.Window);

    // A gallery-style request: 16:9 in the surface's client leaves a few per cent of matte.
    host.RequestViewModeApply(path, true);
    host.ApplyWindowAspectEnvelope();
    EXPECT_FALSE(Inside::Aspect(host).Armed);
    EXPECT_TRUE(Inside::Aspect(host).MatteTolerated);
    EXPECT_TRUE(Same(before, WindowRect(main.Window)));
    // A request without keepWindowFit resets the tolerance at once.
    host.RequestViewModeApply(path, false);
    EXPECT_FALSE(Inside::Aspect(host).MatteTolerated);

    ShowWindow(main.Window, SW_MAXIMIZE);
    const RECT maximized = WindowRect(main.Window);
    host.ApplyWindowAspectEnvelope();
    EXPECT_FALSE(Inside::Aspect(host).Armed);
    EXPECT_TRUE(Same(maximized, WindowRect(main.Window)));

    Inside::Diagnostics(host).Close();
    const auto lines = EnvelopeLines(logPath);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].find(L"WINDOW_ASPECT_TOLERANCE | action=KEEP_WINDOW_FIT | matte_fraction=0.0"), 0u) << lines[0];
    EXPECT_NE(lines[0].find(L" | threshold=0.160000 | crop=0 | policy=PRESERVE_PICTURE"), std::wstring::npos);
    EXPECT_EQ(lines[1], L"WINDOW_ASPECT_ENVELOPE | action=MAXIMIZED_FIT_PRESERVE_PIXELS | crop=0");
}

TEST(WindowAspectEnvelope, TheRequestWaitsWhileTheWindowCannotBeFitted) {
    z9test::TempFolder folder;
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"wide.mkv"), kWideClip));
    MainWindow main;
    PlayerHostWindow& host = Prepared(main);
    ASSERT_TRUE(main.Play(folder.File(L"wide.mkv")));
    const std::wstring path = Inside::Engine(host).CurrentMediaPath();
    const RECT before = WindowRect(main.Window);
    const struct {
        const char* Name;
        void (*Arrange)(PlayerHostWindow&);
        void (*Undo)(PlayerHostWindow&);
    } cases[] = {
        {"in the modal size loop", [](PlayerHostWindow& h) { Inside::Frame(h).InSizeMoveLoop = true; },
         [](PlayerHostWindow& h) { Inside::Frame(h).InSizeMoveLoop = false; }},
        {"fullscreen", [](PlayerHostWindow& h) { Inside::Frame(h).Fullscreen = true; },
         [](PlayerHostWindow& h) { Inside::Frame(h).Fullscreen = false; }},
        {"the gallery shown", [](PlayerHostWindow& h) { Inside::Settings(h).Explorer = true; },
         [](PlayerHostWindow& h) { Inside::Settings(h).Explorer = false; }},
        {"view mode Fill", [](PlayerHostWindow& h) { Inside::Settings(h).VideoViewMode = VideoScaling::Fill; },
         [](PlayerHostWindow& h) { Inside::Settings(h).VideoViewMode = VideoScaling::Fit; }},
        {"no custom title bar", [](PlayerHostWindow& h) { Inside::View(h).TitlebarActive = false; },
         [](PlayerHostWindow& h) { Inside::View(h).TitlebarActive = true; }},
        {"another media path", [](PlayerHostWindow& h) { Inside::Aspect(h).PendingMediaPath = L"C:\\other.mkv"; },
         [](PlayerHostWindow&) {}},
        {"minimized", [](PlayerHostWindow& h) { ShowWindow(Inside::MainWindow(h), SW_MINIMIZE); },
         [](PlayerHostWindow& h) { ShowWindow(Inside::MainWindow(h), SW_RESTORE); }},
    };
    for (const auto& c : cases) {
        host.RequestViewModeApply(path, false);
        c.Arrange(host);
        host.ApplyWindowAspectEnvelope();
        EXPECT_TRUE(Inside::Aspect(host).Armed) << c.Name;
        c.Undo(host);
        EXPECT_TRUE(Same(before, WindowRect(main.Window))) << c.Name;
    }
    // Once nothing stands in the way, the waiting request is decided.
    host.RequestViewModeApply(path, false);
    host.ApplyWindowAspectEnvelope();
    EXPECT_FALSE(Inside::Aspect(host).Armed);
}

SIZE SizeOf(const RECT& rect) { return {rect.right - rect.left, rect.bottom - rect.top}; }

POINT CentreOf(const RECT& rect) { return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2}; }

// The user's drag in Windows' order of messages; the resize commit's real timer follows.
void Drag(MainWindow& main, int left, int top, int width, int height) {
    SendMessageW(main.Window, WM_ENTERSIZEMOVE, 0, 0);
    SetWindowPos(main.Window, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(main.Window, WM_EXITSIZEMOVE, 0, 0);
}

bool Committed(MainWindow& main) {
    PlayerHostWindow& host = *main.Host();
    return main.PumpUntil([&] { return !Inside::Frame(host).ResizeCommitPending && !Inside::Aspect(host).Armed; });
}

// What the user does to the window becomes the size the fit keeps to: a drag to a larger
// window, a move, and a DPI change's suggested rectangle.
TEST(WindowAspectEnvelope, TheUsersResizeMoveAndDpiChangeBecomeTheFitsCapacity) {
    FitWindow fit;
    MainWindow& main = fit.Main;
    PlayerHostWindow& host = fit.Host;
    const std::wstring clip = fit.Clip(L"wide.mkv", kWideClip);
    ASSERT_FALSE(clip.empty());
    ASSERT_TRUE(main.Play(clip));
    const std::wstring path = Inside::Engine(host).CurrentMediaPath();
    const double aspect = 640.0 / 360.0 * 4.0 / 3.0;
    host.ApplyWindowAspectEnvelope();
    ASSERT_EQ(SizeOf(WindowRect(main.Window)).cy, 459);

    // Modern: no chrome, so the window is as wide as the user's and as high as the aspect asks.
    Drag(main, 200, 100, 1500, 800);
    ASSERT_TRUE(Committed(main));
    RECT r = WindowRect(main.Window);
    EXPECT_EQ(SizeOf(r).cx, 1500);
    EXPECT_NEAR(SizeOf(r).cy, 1500 / aspect, 1.0);
    EXPECT_EQ(CentreOf(r).x, 950);
    EXPECT_NEAR(CentreOf(r).y, 500, 1);

    // A move takes the capacity along: the next fit leaves the window where the user put it.
    const RECT fitted = r;
    SendMessageW(main.Window, WM_ENTERSIZEMOVE, 0, 0);
    SetWindowPos(main.Window, nullptr, fitted.left - 150, fitted.top + 60, 0, 0,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE);
    SendMessageW(main.Window, WM_EXITSIZEMOVE, 0, 0);
    ASSERT_TRUE(Committed(main));
    const RECT moved = WindowRect(main.Window);
    ASSERT_EQ(moved.left, fitted.left - 150);
    host.RequestViewModeApply(path, false);
    host.ApplyWindowAspectEnvelope();
    EXPECT_FALSE(Inside::Aspect(host).Armed);
    EXPECT_TRUE(Same(WindowRect(main.Window), moved));

    // A DPI change outside the loop: its suggested rectangle is the new capacity.
    RECT suggested{300, 150, 1500, 950};
    SendMessageW(main.Window, WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&suggested));
    ASSERT_TRUE(Committed(main));
    r = WindowRect(main.Window);
    EXPECT_EQ(SizeOf(r).cx, 1200);
    EXPECT_NEAR(SizeOf(r).cy, 1200 / aspect, 1.0);
    EXPECT_EQ(CentreOf(r).x, 900);
    EXPECT_NEAR(CentreOf(r).y, 550, 1);
}

// One rule for the minimum size: while the window follows the video, the fit's own minimum
// (740 x 400 at 96 dpi) holds for every placement, so no placement undoes a fit below the
// theme's default size; in Fill the theme's minimum is back.
TEST(WindowAspectEnvelope, AFittedWindowKeepsTheFitsMinimumThroughEveryPlacement) {
    const struct {
        const char* Name;
        bool Modern;
        const char* Clip;
    } cases[] = {
        {"Modern, a 2:1 clip", true, "duration=600000\nwidth=720\nheight=360\n"},
        {"Classic, a 16:9 clip", false, "duration=600000\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        FitWindow fit;
        MainWindow& main = fit.Main;
        PlayerHostWindow& host = fit.Host;
        const std::wstring clip = fit.Clip(L"clip.mkv", c.Clip);
        ASSERT_FALSE(clip.empty());
        Inside::Settings(host).Modern = c.Modern;
        Inside::Settings(host).SmoothFullscreenTransitions = false;
        const WindowSize theme = ComputeDefaultWindowSize(96, 1920, 1080, c.Modern);
        SetWindowPos(main.Window, nullptr, 100, 80, theme.Width, theme.Height, SWP_NOZORDER | SWP_NOACTIVATE);
        ASSERT_TRUE(main.Play(clip));
        Inside::Diagnostics(host).ToggleFromHotkey();
        const std::wstring logPath = Inside::Diagnostics(host).GetLogPath();
        host.ApplyWindowAspectEnvelope();
        const RECT fitted = WindowRect(main.Window);
        const SIZE size = SizeOf(fitted);
        ASSERT_TRUE(size.cx < theme.Width || size.cy < theme.Height) << size.cx << "x" << size.cy;
        const auto minimum = [&] {
            MINMAXINFO info{};
            SendMessageW(main.Window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
            return WindowSize{info.ptMinTrackSize.x, info.ptMinTrackSize.y};
        };
        EXPECT_EQ(minimum(), (WindowSize{740, 400}));
        const auto sameSize = [&](const char* step) {
            const SIZE now = SizeOf(WindowRect(main.Window));
            EXPECT_TRUE(now.cx == size.cx && now.cy == size.cy) << step << ": " << now.cx << "x" << now.cy;
        };

        SetWindowPos(main.Window, nullptr, fitted.left + 30, fitted.top + 20, size.cx, size.cy,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        sameSize("a re-placement");
        SetWindowPos(main.Window, nullptr, fitted.left, fitted.top, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE);

        ShowWindow(main.Window, SW_MINIMIZE);
        ShowWindow(main.Window, SW_RESTORE);
        sameSize("a restore");
        EXPECT_TRUE(Inside::Aspect(host).Armed) << "a restore from minimised asks for the fit again";
        ASSERT_TRUE(Committed(main));
        sameSize("the fit after the restore");

        host.ToggleFullscreen();
        host.ToggleFullscreen();
        EXPECT_FALSE(Inside::Frame(host).Fullscreen);
        sameSize("a fullscreen exit");

        // 10 pixels wider: the drag keeps the height, and the fit within the new capacity too.
        SendMessageW(main.Window, WM_ENTERSIZEMOVE, 0, 0);
        SetWindowPos(main.Window, nullptr, fitted.left, fitted.top, size.cx + 10, size.cy,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        const SIZE dragged = SizeOf(WindowRect(main.Window));
        EXPECT_TRUE(dragged.cx == size.cx + 10 && dragged.cy == size.cy) << dragged.cx << "x" << dragged.cy;
        SendMessageW(main.Window, WM_EXITSIZEMOVE, 0, 0);
        ASSERT_TRUE(Committed(main));
        const SIZE refitted = SizeOf(WindowRect(main.Window));
        EXPECT_EQ(refitted.cy, size.cy);
        EXPECT_GE(refitted.cx, size.cx);
        EXPECT_LE(refitted.cx, size.cx + 10);

        Inside::Settings(host).VideoViewMode = VideoScaling::Fill;
        EXPECT_EQ(minimum(), theme);
        Inside::Settings(host).VideoViewMode = VideoScaling::Fit;
        Inside::Settings(host).Modern = true;  // also what the close saves

        Inside::Diagnostics(host).Close();
        int reshapes = 0;
        for (const std::wstring& line : EnvelopeLines(logPath)) {
            if (line.find(L" | windows_clamped=") == std::wstring::npos) continue;
            ++reshapes;
            EXPECT_NE(line.find(L" | windows_clamped=0 | "), std::wstring::npos) << line;
        }
        EXPECT_GE(reshapes, 2);
    }
}

// The child's part at 144 dpi: the Classic chrome and the minimum window (960 x 600 here)
// follow the DPI. Exit 0 when the default-sized window becomes a fit of at least the minimum
// whose video area has the clip's aspect; 2: not at 144 dpi; 3: the clip did not play.
const bool kChildStarted = [] {
    if (z9test::ChildArguments(L"--envelope-144")) {
        SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
        FitWindow fit;
        MainWindow& main = fit.Main;
        PlayerHostWindow& host = fit.Host;
        if (GetDpiForWindow(main.Window) != 144) ExitProcess(2);
        Inside::Settings(host).Modern = false;
        if (!main.Play(fit.Clip(L"wide.mkv", kWideClip))) ExitProcess(3);
        Inside::Diagnostics(host).ToggleFromHotkey();
        const std::wstring logPath = Inside::Diagnostics(host).GetLogPath();
        host.RequestViewModeApply(Inside::Engine(host).CurrentMediaPath(), false);
        host.ApplyWindowAspectEnvelope();
        Inside::Diagnostics(host).Close();
        Inside::Settings(host).Modern = true;  // also what the close saves
        const RECT after = WindowRect(main.Window);
        const int width = after.right - after.left;
        const int height = after.bottom - after.top;
        const int reserve =
            ChromeHeightFor(144, width, height, Inside::Settings(host).UiScalePercent, false, false, true);
        EXPECT_FALSE(Inside::Aspect(host).Armed);
        EXPECT_GE(width, 960);
        EXPECT_GE(height, 600);
        EXPECT_LE(std::abs(width - (height - reserve) * 640.0 / 360.0 * 4.0 / 3.0), 6.0);
        const auto lines = EnvelopeLines(logPath);
        EXPECT_EQ(lines.size(), 1u);
        if (!lines.empty()) {
            EXPECT_NE(lines[0].find(L" | reserve=" + std::to_wstring(reserve) + L" | "), std::wstring::npos);
            EXPECT_NE(lines[0].find(L" | min_met=1 | "), std::wstring::npos);
        }
        ExitProcess(testing::Test::HasFailure() ? 1 : 0);
    }
    return false;
}();

TEST(WindowAspectEnvelope, TheMinimumAndTheChromeFollowTheWindowsDpi) {
    DWORD code = 99;
    ASSERT_TRUE(z9test::RunChildAtDpi(L"--envelope-144", 144, 90000, code));
    EXPECT_EQ(code, 0u) << "2: the child did not run at 144 dpi; 3: the clip did not play";
}

}  // namespace
