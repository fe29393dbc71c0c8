// The main window's layout pass on real windows: where the video surface and the welcome
// art land at each size, theme and DPI, the z-order it leaves behind, and which passes
// and steps write diagnostics lines, read back from the log under the window's manual
// clock.
#include "mainwindow/WindowProperties.h"

#include "ChildProcess.h"
#include "LogFileText.h"
#include "StandinMedia.h"
#include "TestFolders.h"
#include "TestMainWindow.h"
#include "HostTestAccess.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using z9test::MainWindow;

namespace {

// The passes these tests read step by step, and the z-order they check, are those of a
// window without the viewer chrome.
void WithoutChrome(MainWindowEnvironment& environment) { environment.MakeViewerChrome = nullptr; }

// Gives the window a client area of exactly width x height.
bool SetClientSize(HWND window, int width, int height) {
    RECT frame{0, 0, width, height};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE)));
    SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    RECT client{};
    GetClientRect(window, &client);
    return client.right == width && client.bottom == height;
}

// A child's rectangle in its parent's client coordinates.
RECT PlacedRect(HWND child) {
    RECT rect{};
    GetWindowRect(child, &rect);
    MapWindowPoints(HWND_DESKTOP, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

::testing::AssertionResult IsPlaced(HWND child, int top, int width, int height) {
    const RECT rect = PlacedRect(child);
    if (rect.left == 0 && rect.top == top && rect.right == width && rect.bottom == top + height) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "at (" << rect.left << ", " << rect.top << ", " << rect.right << ", "
                                         << rect.bottom << "), wanted (0, " << top << ", " << width << ", "
                                         << top + height << ")";
}

// The surface lies at the bottom of the main window's children with the overlay right
// above it, and the overlay shows the art rendered at its own size.
void ExpectWelcomeStack(const PlayerHostWindow& host, int width, int height) {
    EXPECT_EQ(GetWindow(Inside::VideoSurface(host), GW_HWNDNEXT), nullptr);
    EXPECT_EQ(GetWindow(Inside::WelcomeOverlay(host), GW_HWNDNEXT), Inside::VideoSurface(host));
    EXPECT_TRUE(IsWindowVisible(Inside::WelcomeOverlay(host)));
    EXPECT_EQ(GetPropertyValue(Inside::WelcomeOverlay(host), kPropWelcomePixelWidth), width);
    EXPECT_EQ(GetPropertyValue(Inside::WelcomeOverlay(host), kPropWelcomePixelHeight), height);
}

TEST(LayoutPass, FitsTheSurfaceAndTheWelcomeArtAtEverySize) {
    // Video top and height worked out by hand from the chrome metrics at 96 dpi: the
    // Classic window keeps the video between a 2 + 31 pixel top strip and 68 pixel bars.
    const struct {
        const char* Name;
        bool Modern, Fullscreen;
        int Width, Height;
        int Top, VideoHeight;
    } cases[] = {
        {"Modern", true, false, 800, 500, 0, 500},
        {"Classic", false, false, 800, 500, 33, 399},
        {"Classic in fullscreen", false, true, 800, 500, 0, 500},
        {"Modern, smaller", true, false, 640, 360, 0, 360},
        {"Classic at the smallest scale", false, false, 1200, 300, 27, 218},
    };
    MainWindow main;
    PlayerHostWindow& host = *main.Host();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Inside::Settings(host).Modern = c.Modern;
        Inside::Frame(host).Fullscreen = c.Fullscreen;
        ASSERT_TRUE(SetClientSize(main.Window, c.Width, c.Height));
        host.LayoutChildren();
        EXPECT_TRUE(IsPlaced(Inside::VideoSurface(host), c.Top, c.Width, c.VideoHeight));
        EXPECT_TRUE(IsPlaced(Inside::WelcomeOverlay(host), c.Top, c.Width, c.VideoHeight));
        ExpectWelcomeStack(host, c.Width, c.VideoHeight);
        EXPECT_EQ(Inside::View(host).GpuGlass,
                  (ChromeGlass{{}, false, Inside::Settings(host).UiMatteGlassPercent}));  // no media
    }
    Inside::Settings(host).Modern = true;  // the close saves the settings for the next window
}

TEST(LayoutPass, TheDiagnosticsDisplayFollowsTheClientInsideItsMargins) {
    MainWindow main;
    PlayerHostWindow& host = *main.Host();
    Inside::Diagnostics(host).ToggleFromHotkey();
    HWND hud = FindWindowExW(main.Window, nullptr, L"Z9IzevaVuvidaViewerDiagnostics", nullptr);
    ASSERT_NE(hud, nullptr);
    for (const auto& [width, height] : {std::pair{700, 400}, std::pair{1100, 300}}) {
        ASSERT_TRUE(SetClientSize(main.Window, width, height));  // its WM_SIZE runs the pass
        const RECT placed = PlacedRect(hud);
        EXPECT_EQ(placed.left, 12);
        EXPECT_EQ(placed.top, 82);
        EXPECT_EQ(placed.right - placed.left, std::min(1000, width - 24)) << width;
    }
}

TEST(LayoutPass, OverTheStaticBackdropTheArtWaitsAndTheBackdropCoversTheClientOnTop) {
    MainWindow main(WithoutChrome);
    PlayerHostWindow& host = *main.Host();
    ASSERT_TRUE(SetClientSize(main.Window, 700, 400));
    ASSERT_TRUE(SetPropertyValue(Inside::SettingsBackdrop(host), kPropSettingsStaticBackdrop, 1));
    ASSERT_TRUE(SetClientSize(main.Window, 720, 420));  // its WM_SIZE runs the pass
    EXPECT_TRUE(IsPlaced(Inside::SettingsBackdrop(host), 0, 720, 420));
    EXPECT_EQ(GetWindow(main.Window, GW_CHILD), Inside::SettingsBackdrop(host));
    EXPECT_TRUE(IsWindowVisible(Inside::SettingsBackdrop(host)));
    EXPECT_TRUE(IsPlaced(Inside::WelcomeOverlay(host), 0, 720, 420));
    EXPECT_EQ(GetPropertyValue(Inside::WelcomeOverlay(host), kPropWelcomePixelWidth), 700);  // not rendered again

    RemovePropW(Inside::SettingsBackdrop(host), kPropSettingsStaticBackdrop);
    host.LayoutChildren();
    ExpectWelcomeStack(host, 720, 420);
}

// Moves the manual clock on while the surface takes its new size: the video step's
// duration as the pass measures it.
struct SlowSurface {
    static inline testsupport::ManualClock* Clock = nullptr;
    static inline std::uint64_t StepMs = 0;
    static inline WNDPROC Original = nullptr;
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_SIZE) Clock->Advance(StepMs);
        return CallWindowProcW(Original, window, message, wParam, lParam);
    }
    static void Attach(HWND surface, testsupport::ManualClock& clock) {
        Clock = &clock;
        Original = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(surface, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SlowSurface::Proc)));
    }
};

// The layout lines of the log without their time stamps.
std::vector<std::wstring> LayoutLines(const std::wstring& path) {
    std::vector<std::wstring> found;
    for (const std::wstring& line : z9test::ReadLogLines(path)) {
        const std::size_t at = line.find(L"UI_LAYOUT");
        if (at != std::wstring::npos) found.push_back(line.substr(at));
    }
    return found;
}

TEST(LayoutPass, LogsTheFirstPassAndChangedInputsWithSlowAndVerboseSteps) {
    SetEnvironmentVariableW(L"Q9_VIDEO_VERBOSE_STAGES", nullptr);
    MainWindow main(WithoutChrome);
    PlayerHostWindow& host = *main.Host();
    SlowSurface::Attach(Inside::VideoSurface(host), main.Clock);
    ASSERT_TRUE(SetClientSize(main.Window, 800, 500));  // before the log: never logged
    Inside::Diagnostics(host).ToggleFromHotkey();
    const std::wstring logPath = Inside::Diagnostics(host).GetLogPath();
    ASSERT_FALSE(logPath.empty());
    const std::wstring thread = std::to_wstring(GetCurrentThreadId());
    const std::wstring monitor =
        std::to_wstring(reinterpret_cast<std::uintptr_t>(MonitorFromWindow(main.Window, MONITOR_DEFAULTTONEAREST)));
    const std::wstring dpi = std::to_wstring(GetDpiForWindow(main.Window));
    const auto begin = [&](int serial, const wchar_t* client) {
        return L"UI_LAYOUT_BEGIN | serial=" + std::to_wstring(serial) + L" | thread=" + thread + L" | client=" +
               client + L" | monitor=" + monitor + L" | dpi=" + dpi +
               L" | media=0 | output_epoch=0 | settings_visible=0 | gallery=0 | fullscreen=0 | resize_pending=0";
    };
    const auto end = [](int serial, int elapsed) {
        return L"UI_LAYOUT_END | serial=" + std::to_wstring(serial) + L" | elapsed_ms=" + std::to_wstring(elapsed) +
               L" | resize_pending=0 | output_epoch=0";
    };
    const auto step = [&](const wchar_t* kind, int serial, const wchar_t* stage, const std::wstring& tail) {
        return std::wstring(L"UI_LAYOUT_STEP_") + kind + L" | serial=" + std::to_wstring(serial) + L" | stage=" +
               stage + tail;
    };

    host.LayoutChildren();  // the first pass after the log starts
    {
        enginetest::ScopedEnv verbose(L"Q9_VIDEO_VERBOSE_STAGES", L"1");
        host.LayoutChildren();  // the same inputs: silent even when verbose
    }
    SlowSurface::StepMs = 12;
    ASSERT_TRUE(SetClientSize(main.Window, 640, 360));
    SlowSurface::StepMs = 11;
    ASSERT_TRUE(SetClientSize(main.Window, 660, 360));
    SlowSurface::StepMs = 0;
    {
        enginetest::ScopedEnv verbose(L"Q9_VIDEO_VERBOSE_STAGES", L"0");  // any value counts
        ASSERT_TRUE(SetClientSize(main.Window, 700, 400));
    }
    ShowWindow(main.Window, SW_MINIMIZE);
    host.LayoutChildren();
    EXPECT_TRUE(IsPlaced(Inside::VideoSurface(host), 0, 1, 1));
    Inside::Diagnostics(host).Close();

    const std::vector<std::wstring> expected = {
        begin(1, L"800x500"),
        end(1, 0),
        begin(2, L"640x360"),
        step(L"END", 2, L"video_child_geometry", L" | elapsed_ms=12"),
        end(2, 12),
        begin(3, L"660x360"),
        end(3, 11),
        begin(4, L"700x400"),
        step(L"BEGIN", 4, L"video_child_geometry", L" | thread=" + thread),
        step(L"END", 4, L"video_child_geometry", L" | elapsed_ms=0"),
        step(L"BEGIN", 4, L"diagnostics_layout", L" | thread=" + thread),
        step(L"END", 4, L"diagnostics_layout", L" | elapsed_ms=0"),
        step(L"BEGIN", 4, L"gpu_glass_regions", L" | thread=" + thread),
        step(L"END", 4, L"gpu_glass_regions", L" | elapsed_ms=0"),
        end(4, 0),
        begin(5, L"1x1"),
        end(5, 0),
    };
    EXPECT_EQ(LayoutLines(logPath), expected);
}

// With a media playing the pass resizes the engine's video output between the video step
// and the display's.
TEST(LayoutPass, WithAMediaTheOutputIsResizedAfterTheVideoStep) {
    z9test::TempFolder folder;
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"clip.mkv"), "duration=600000\n"));
    MainWindow main(WithoutChrome);
    ASSERT_TRUE(main.Play(folder.File(L"clip.mkv")));
    PlayerHostWindow& host = *main.Host();
    Inside::Diagnostics(host).ToggleFromHotkey();
    const std::wstring logPath = Inside::Diagnostics(host).GetLogPath();
    {
        enginetest::ScopedEnv verbose(L"Q9_VIDEO_VERBOSE_STAGES", L"1");
        // The move and size of a window with media only arm the resize commit, which lays out.
        ASSERT_TRUE(SetClientSize(main.Window, 640, 360));
        ASSERT_TRUE(main.PumpUntil([&] { return !Inside::Frame(host).ResizeCommitPending; }));
    }
    Inside::Diagnostics(host).Close();
    std::vector<std::wstring> stages;
    bool resized = false;
    for (const std::wstring& line : z9test::ReadLogLines(logPath)) {
        const std::size_t at = line.find(L"UI_LAYOUT_STEP_BEGIN");
        if (at != std::wstring::npos) stages.push_back(line.substr(line.find(L"stage=", at) + 6));
        if (line.find(L"VIDEO_OUTPUT_RESIZE_BEGIN | force_probe=0") != std::wstring::npos) resized = true;
    }
    ASSERT_GE(stages.size(), 3u);
    EXPECT_EQ(stages[0].substr(0, stages[0].find(L" |")), L"video_child_geometry");
    EXPECT_EQ(stages[1].substr(0, stages[1].find(L" |")), L"backend_video_output_resize");
    EXPECT_EQ(stages[2].substr(0, stages[2].find(L" |")), L"diagnostics_layout");
    EXPECT_TRUE(resized);
}

// The child's part at 144 dpi: exit 0 when a Classic and a Modern 1600 x 1000 client
// place the video as the chrome metrics at scale 1.5 want it.
const bool kChildStarted = [] {
    if (z9test::ChildArguments(L"--layout-144")) {
        SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
        MainWindow main;
        if (GetDpiForWindow(main.Window) != 144) ExitProcess(2);
        PlayerHostWindow& host = *main.Host();
        if (!SetClientSize(main.Window, 1600, 1000)) ExitProcess(3);
        Inside::Settings(host).Modern = false;
        host.LayoutChildren();  // a 5 + 59 pixel top strip, 126 pixel bars
        EXPECT_TRUE(IsPlaced(Inside::VideoSurface(host), 64, 1600, 810));
        EXPECT_TRUE(IsPlaced(Inside::WelcomeOverlay(host), 64, 1600, 810));
        Inside::Settings(host).Modern = true;  // also what the close saves
        host.LayoutChildren();
        EXPECT_TRUE(IsPlaced(Inside::VideoSurface(host), 0, 1600, 1000));
        ExitProcess(testing::Test::HasFailure() ? 1 : 0);
    }
    return false;
}();

TEST(LayoutPass, PlacesTheVideoByTheWindowsDpi) {
    DWORD code = 99;
    ASSERT_TRUE(z9test::RunChildAtDpi(L"--layout-144", 144, 60000, code));
    EXPECT_EQ(code, 0u) << "2: the child did not run at 144 dpi; 3: no 1600 x 1000 client";
}

}  // namespace
