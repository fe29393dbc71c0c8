// The main window on the stand-in runtime: creation, close through the asynchronous
// release (held by the stand-in), the force-exit prompt by a manual clock, destruction
// to WM_QUIT; the state object on its own; the hand-off receiver of a real window.
#include "common/MainWindowTimerIds.h"
#include "mainwindow/MainWindowProc.h"
#include "mainwindow/SecondLaunch.h"
#include "mainwindow/SettingsBackdropWindow.h"
#include "mainwindow/VideoSurfaceWindow.h"
#include "mainwindow/WindowClassNames.h"
#include "mainwindow/WindowProperties.h"

#include "AcceptingTitlebar.h"
#include "ChildProcess.h"
#include "FakeShortcutInputs.h"
#include "LogFileText.h"
#include "ManualClock.h"
#include "PlayingEngine.h"
#include "StandinMedia.h"
#include "TestFolders.h"
#include "TestMainWindow.h"
#include "WatchdogReport.h"
#include "HostTestAccess.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using z9test::MainWindow;
using z9test::PromptRecorder;

template <typename Function>
Function StandinExport(const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"libvlc.dll"), name)));
}
void Hold(const char* point, bool held) { StandinExport<void (*)(const char*, int)>("standin_hold")(point, held); }
// Once the stopped preview workers have let go of their instance references.
long LiveTotal() {
    EXPECT_TRUE(enginetest::PreviewWorkersEnded());
    return enginetest::StandinLiveObjects(0) + enginetest::StandinLiveObjects(1) + enginetest::StandinLiveObjects(2);
}

LRESULT SendHandOff(HWND window, std::wstring path) {
    COPYDATASTRUCT record{kHandOffRecordTag, static_cast<DWORD>((path.size() + 1) * 2), path.data()};
    return SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record));
}

TEST(MainWindow, CreationBuildsTheSurfacesInTheWelcomeState) {
    MainWindow main;
    ASSERT_NE(main.Window, nullptr);
    PlayerHostWindow* host = main.Host();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(Inside::MainWindow(*host), main.Window);
    ASSERT_NE(Inside::VideoSurface(*host), nullptr);
    ASSERT_NE(Inside::WelcomeOverlay(*host), nullptr);
    EXPECT_NE(Inside::SettingsBackdrop(*host), nullptr);
    EXPECT_TRUE(host->IsWelcomeOverlayShowing());
    EXPECT_EQ(GetPropW(Inside::VideoSurface(*host), kPropWelcomeOverlay), Inside::WelcomeOverlay(*host));
    EXPECT_TRUE(GetPropW(Inside::WelcomeOverlay(*host), kPropIsWelcomeOverlay));
    EXPECT_FALSE(Inside::Engine(*host).GetPlayerStatus().HasInstance);  // libVLC starts with the first media
    // The placement record holds the window and its creation rectangle.
    const PlacementRecord& placement = Inside::Placement(*host).Record();
    EXPECT_EQ(placement.Window, main.Window);
    EXPECT_EQ(placement.Mode, PlacementMode::Windowed);
    EXPECT_EQ(placement.NormalRect.left, 100);
    EXPECT_EQ(placement.NormalRect.right - placement.NormalRect.left, main.CreatedRect.right - main.CreatedRect.left);
    // Surface and overlay cover the client area, the overlay right above the surface.
    RECT client{};
    RECT surface{};
    GetClientRect(main.Window, &client);
    GetClientRect(Inside::VideoSurface(*host), &surface);
    EXPECT_EQ(surface.right, client.right);
    EXPECT_EQ(surface.bottom, client.bottom);
    EXPECT_EQ(GetWindow(Inside::WelcomeOverlay(*host), GW_HWNDNEXT), Inside::VideoSurface(*host));
    OnFirstFramePresented(Inside::VideoSurface(*host));
    EXPECT_FALSE(host->IsWelcomeOverlayShowing());
    EXPECT_FALSE(IsWindowVisible(Inside::WelcomeOverlay(*host)));
}

TEST(MainWindow, ClosingWithAPlayingPlayerEndsInQuitWithEverythingReleased) {
    z9test::TempFolder folder;
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"a.mkv")));
    std::wstring logPath;
    {
        MainWindow main;
        ASSERT_TRUE(main.Play(folder.File(L"a.mkv")));
        Inside::Diagnostics(*main.Host()).ToggleFromHotkey();
        logPath = Inside::Diagnostics(*main.Host()).GetLogPath();
        SetWindowPos(main.Window, nullptr, 123, 77, 820, 520, SWP_NOZORDER);
        Inside::Frame(*main.Host()).WindowRectValid = false;  // the frame handling keeps it; here the window is read
        PostMessageW(main.Window, WM_CLOSE, 0, 0);
        ASSERT_TRUE(main.PumpUntil([&] { return main.Quit; }));
        EXPECT_EQ(main.QuitCode, 0);
        EXPECT_FALSE(IsWindow(main.Window));
    }
    EXPECT_EQ(LiveTotal(), 0);
    const std::vector<std::wstring> lines = z9test::ReadLogLines(logPath);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find(L"SESSION | shutdown"), std::wstring::npos) << lines.back();
    const AppearanceSettings saved = AppearanceSettings::Load();
    EXPECT_EQ(saved.WindowX, 123);
    EXPECT_EQ(saved.WindowY, 77);
    EXPECT_EQ(saved.WindowWidth, 820);
    EXPECT_FALSE(saved.WindowMaximized);
}

COLORREF BrushColor(LRESULT brush) {
    LOGBRUSH described{};
    GetObjectW(reinterpret_cast<HBRUSH>(brush), sizeof(described), &described);
    return described.lbColor;
}

// How often the window recomputed its frame (WM_NCCALCSIZE with TRUE) while `run` ran.
int FrameChangesDuring(const std::function<void()>& run) {
    static int count = 0;
    count = 0;
    HHOOK hook = SetWindowsHookExW(
        WH_CALLWNDPROC,
        [](int code, WPARAM wParam, LPARAM lParam) -> LRESULT {
            const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
            if (code == HC_ACTION && sent->message == WM_NCCALCSIZE && sent->wParam) ++count;
            return CallNextHookEx(nullptr, code, wParam, lParam);
        },
        nullptr, GetCurrentThreadId());
    run();
    UnhookWindowsHookEx(hook);
    return count;
}

TEST(MainWindow, CreationStepsTheirOrderAndTheirControls) {
    const AppearanceSettings original = AppearanceSettings::Load();
    AppearanceSettings stored = original;
    stored.VSRRequested = true;
    stored.RTXHDRRequested = false;
    stored.Save();
    MainWindow main([](MainWindowEnvironment& environment) {
        environment.MakeTitlebar = [] { return std::make_unique<AcceptingTitlebar>(); };
    });
    original.Save();
    PlayerHostWindow& host = *main.Host();
    // The RTX requests come from the record before any engine exists.
    EXPECT_TRUE(Inside::RtxRequest(host).VsrRequested);
    EXPECT_EQ(Inside::RtxRequest(host).VsrState, RtxFeatureState::Pending);
    EXPECT_EQ(Inside::RtxRequest(host).HdrState, RtxFeatureState::Off);
    // The two wait badges: owner-drawn, disabled, hidden, layered at 240 of 255.
    for (const auto& [id, text] :
         {std::pair{IDC_VSR_WAIT_BADGE, L"VSR WAIT"}, std::pair{IDC_HDR_WAIT_BADGE, L"HDR WAIT"}}) {
        HWND badge = GetDlgItem(main.Window, id);
        ASSERT_NE(badge, nullptr) << id;
        wchar_t caption[32] = {};
        GetWindowTextW(badge, caption, 32);
        EXPECT_STREQ(caption, text);
        EXPECT_FALSE(IsWindowEnabled(badge));
        EXPECT_FALSE(IsWindowVisible(badge));
        const LONG_PTR extended = GetWindowLongPtrW(badge, GWL_EXSTYLE);
        EXPECT_EQ(extended & (WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TRANSPARENT),
                  WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TRANSPARENT);
        BYTE alpha = 0;
        DWORD flags = 0;
        ASSERT_TRUE(GetLayeredWindowAttributes(badge, nullptr, &alpha, &flags));
        EXPECT_EQ(alpha, 240);
        EXPECT_EQ(flags, static_cast<DWORD>(LWA_ALPHA));
    }
    for (HWND slider : {Inside::SeekSlider(host), Inside::VolumeSlider(host)}) EXPECT_FALSE(IsWindowVisible(slider));
    // The window's own lines in the order of the steps: the title bar before the audio output.
    Inside::Diagnostics(host).ToggleFromHotkey();
    const std::wstring logPath = Inside::Diagnostics(host).GetLogPath();
    Inside::Diagnostics(host).Close();
    const std::vector<std::wstring> lines = z9test::ReadLogLines(logPath);
    std::vector<std::size_t> at;
    for (const wchar_t* head : {L"WM_CREATE | ", L"AUX_IO_ISOLATION | ", L"RESUME_AB | ",
                                L"UI_TITLEBAR_CREATE | result=active", L"AUDIO_OUTPUT_DEFAULT | ", L"UI_READY | "}) {
        const auto found = std::find_if(lines.begin(), lines.end(), [&](const std::wstring& line) {
            return line.find(head) != std::wstring::npos;
        });
        ASSERT_NE(found, lines.end()) << testing::PrintToString(std::wstring(head));
        at.push_back(static_cast<std::size_t>(found - lines.begin()));
    }
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end()));
    // After CreateWindowExW the custom frame is applied; a window without one is left alone.
    EXPECT_GE(FrameChangesDuring([&] { ApplyCustomFrame(main.Window); }), 1);
    {
        MainWindow plain;
        EXPECT_EQ(FrameChangesDuring([&] { ApplyCustomFrame(plain.Window); }), 0);
    }
    // The list boxes' brush is the theme brush, renewed with the theme.
    HDC dc = GetDC(main.Window);
    const bool modern = Inside::Settings(host).Modern;
    EXPECT_EQ(BrushColor(SendMessageW(main.Window, WM_CTLCOLORLISTBOX, reinterpret_cast<WPARAM>(dc), 0)),
              ThemeBackgroundColor(modern));
    SendMessageW(main.Window, WM_COMMAND, IDC_THEME_BUTTON, 0);
    EXPECT_EQ(BrushColor(SendMessageW(main.Window, WM_CTLCOLORLISTBOX, reinterpret_cast<WPARAM>(dc), 0)),
              ThemeBackgroundColor(!modern));
    ReleaseDC(main.Window, dc);
    // Owner-draw messages without their record go on to the default answer.
    EXPECT_EQ(SendMessageW(main.Window, WM_MEASUREITEM, 0, 0), 0);
    EXPECT_EQ(SendMessageW(main.Window, WM_DRAWITEM, 0, 0), 0);
    DestroyWindow(main.Window);  // saves the record it was made with
    original.Save();
}

// What WM_DESTROY saves of the placement: the window's rectangle (at least 400 x 300)
// when it is windowed; a maximised or minimised window saves only whether it was
// maximised, and a fullscreen one neither.
TEST(MainWindow, ThePlacementSavedAtDestruction) {
    const AppearanceSettings original = AppearanceSettings::Load();
    const RECT kept{11, 22, 11 + 801, 22 + 602};  // the record's rectangle before the close
    const struct {
        const char* Name;
        std::function<void(MainWindow&)> Arrange;
        RECT Saved;
        bool Maximized;
    } cases[] = {
        {"windowed",
         [](MainWindow& main) { SetWindowPos(main.Window, nullptr, 123, 77, 820, 520, SWP_NOZORDER); },
         {123, 77, 123 + 820, 77 + 520},
         false},
        {"below the floor",
         [](MainWindow& main) {
             Inside::Frame(*main.Host()).WindowRect = {50, 60, 50 + 300, 60 + 200};
             Inside::Frame(*main.Host()).WindowRectValid = true;
         },
         {50, 60, 50 + 400, 60 + 300},
         false},
        {"maximised", [](MainWindow& main) { ShowWindow(main.Window, SW_MAXIMIZE); }, kept, true},
        {"minimised", [](MainWindow& main) { ShowWindow(main.Window, SW_MINIMIZE); }, kept, false},
        {"fullscreen", [](MainWindow& main) { Inside::Frame(*main.Host()).Fullscreen = true; }, kept, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        MainWindow main;
        PlayerHostWindow& host = *main.Host();
        c.Arrange(main);
        main.PumpUntil([] { return false; }, 100);
        Inside::Frame(host).WindowRectValid = Inside::Frame(host).WindowRectValid &&
                                              Inside::Frame(host).WindowRect.left == 50;  // else the window is read
        Inside::Settings(host).WindowX = kept.left;
        Inside::Settings(host).WindowY = kept.top;
        Inside::Settings(host).WindowWidth = kept.right - kept.left;
        Inside::Settings(host).WindowHeight = kept.bottom - kept.top;
        Inside::Settings(host).WindowMaximized = true;  // a windowed or minimised close writes false
        DestroyWindow(main.Window);
        const AppearanceSettings saved = AppearanceSettings::Load();
        EXPECT_EQ(saved.WindowX, c.Saved.left);
        EXPECT_EQ(saved.WindowY, c.Saved.top);
        EXPECT_EQ(saved.WindowWidth, c.Saved.right - c.Saved.left);
        EXPECT_EQ(saved.WindowHeight, c.Saved.bottom - c.Saved.top);
        EXPECT_EQ(saved.WindowMaximized, c.Maximized);
    }
    original.Save();
}

TEST(MainWindow, AHeldReleaseKeepsTheWindowAndPromptsEveryFifteenSeconds) {
    z9test::TempFolder folder;
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"a.mkv")));
    MainWindow main;
    ASSERT_TRUE(main.Play(folder.File(L"a.mkv")));
    Hold("player_release", true);
    SendMessageW(main.Window, WM_CLOSE, 0, 0);
    ASSERT_TRUE(Inside::Lifetime(*main.Host()).Closing);
    const std::uint64_t started = Inside::Lifetime(*main.Host()).ShutdownStartTick;
    SendMessageW(main.Window, WM_CLOSE, 0, 0);  // a second close changes nothing
    EXPECT_EQ(Inside::Lifetime(*main.Host()).ShutdownStartTick, started);
    EXPECT_EQ(SendHandOff(main.Window, folder.File(L"a.mkv")), 0);  // no hand-off while closing
    wchar_t title[80] = {};
    GetWindowTextW(main.Window, title, 80);
    EXPECT_STREQ(title, L"Z9 Izeva Vuvida \u2014 Closing media engine\u2026");

    main.Clock.Advance(14999);
    main.PumpUntil([] { return false; }, 400);
    EXPECT_EQ(PromptRecorder::Shown, 0);
    main.Clock.Advance(1);
    ASSERT_TRUE(main.PumpUntil([] { return PromptRecorder::Shown == 1; }));
    main.Clock.Advance(14000);  // No: the next prompt 15 s after this one
    main.PumpUntil([] { return false; }, 400);
    EXPECT_EQ(PromptRecorder::Shown, 1);
    main.Clock.Advance(1000);
    ASSERT_TRUE(main.PumpUntil([] { return PromptRecorder::Shown == 2; }));
    EXPECT_TRUE(IsWindow(main.Window));

    Hold("player_release", false);
    ASSERT_TRUE(main.PumpUntil([&] { return main.Quit; }));
    EXPECT_EQ(main.QuitCode, 0);
    EXPECT_EQ(LiveTotal(), 0);
}

// The child's part of the force exit: the prompt answers Yes while the release is held.
void ForceExitChild() {
    z9test::TempFolder folder;
    if (!standin::WriteStandinMedia(folder.File(L"a.mkv"))) ExitProcess(20);
    MainWindow main;
    if (!main.Play(folder.File(L"a.mkv"))) ExitProcess(21);
    PromptRecorder::Answer = IDYES;
    Hold("player_release", true);
    SendMessageW(main.Window, WM_CLOSE, 0, 0);
    main.Clock.Advance(15000);
    main.PumpUntil([] { return false; }, 10000);
    ExitProcess(22);  // the prompt did not end the process
}

// The child runs before GoogleTest starts, from this program's own command line.
const bool kChildStarted = [] {
    if (z9test::ChildArguments(L"--force-exit-child")) ForceExitChild();
    return false;
}();

TEST(MainWindow, YesAtThePromptEndsTheProcessWithOne) {
    z9test::ChildProcess child;
    ASSERT_TRUE(child.Start(L"--force-exit-child"));
    DWORD code = 0;
    ASSERT_TRUE(child.WaitForExit(60000, code));
    EXPECT_EQ(code, 1u);
}

TEST(MainWindow, TheReceiverQueuesOnlyForALiveWindowAndOpensInArrivalOrder) {
    z9test::TempFolder folder;
    ASSERT_TRUE(z9test::WriteFileBytes(folder.File(L"kept.mkv"), "x"));
    ASSERT_TRUE(z9test::WriteFileBytes(folder.File(L"deleted.mkv"), "x"));
    MainWindow main;
    Inside::Diagnostics(*main.Host()).ToggleFromHotkey();
    const std::wstring logPath = Inside::Diagnostics(*main.Host()).GetLogPath();
    EXPECT_EQ(SendHandOff(main.Window, folder.File(L"deleted.mkv")), 1);
    EXPECT_EQ(SendHandOff(main.Window, folder.File(L"kept.mkv")), 1);
    EXPECT_EQ(Inside::HandedOffPaths(*main.Host()).Size(), 2u);
    ASSERT_TRUE(DeleteFileW(folder.File(L"deleted.mkv").c_str()));
    main.PumpUntil([&] { return Inside::HandedOffPaths(*main.Host()).Empty(); });
    Inside::Diagnostics(*main.Host()).Close();
    const std::vector<std::wstring> lines = z9test::ReadLogLines(logPath);
    std::vector<std::wstring> opens;
    for (const std::wstring& line : lines) {
        if (line.find(L"SECOND_INSTANCE_OPEN_REJECTED") != std::wstring::npos ||
            line.find(L"MEDIA_OPEN_BEGIN") != std::wstring::npos) {
            opens.push_back(line);
        }
    }
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_NE(opens[0].find(L"SECOND_INSTANCE_OPEN_REJECTED | not_regular_video=1"), std::wstring::npos);
    EXPECT_NE(opens[1].find(L" | " + folder.File(L"kept.mkv")), std::wstring::npos);
}

// Right held on a ten-minute clip seeks from the last target, not from the reported time,
// in 30 s steps no faster than every 145 ms, and stops at the length; a fresh press after
// the key-up starts from the reported time, and Left at 20 s goes to 0. Each seek rebuilds
// the chrome state at once; a dropped repeat touches nothing.
TEST(MainWindow, HeldRightSeeksFromTheLastTarget) {
    z9test::TempFolder folder;
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"long.mkv"), "duration=600000\n"));
    MainWindow main;
    ASSERT_TRUE(main.Play(folder.File(L"long.mkv")));
    PlayerHostWindow& host = *main.Host();
    ASSERT_EQ(Inside::Engine(host).GetLength(), 600'000'000);
    Inside::Resume(host).Pending = true;
    Inside::Resume(host).Path = folder.File(L"long.mkv");
    Inside::Resume(host).TargetUs = 42;
    FakeShortcutInputs inputs;
    const auto key = [&](UINT kind, WPARAM code, bool repeat) {
        const MSG message{main.Window, kind, code, repeat ? LPARAM(1) << 30 : LPARAM(1), 0, {}};
        return ApplyShortcutRules(main.Window, message, inputs);
    };
    // A stale time text that no build keeps: whatever rebuilds the chrome state replaces it.
    constexpr wchar_t kStale[] = L"stale";
    const auto markStale = [&] {
        Inside::View(host).ChromeState.TimeText = kStale;
        Inside::View(host).ChromeState.TimeTextSecond = -2;
    };
    const std::int64_t reported = Inside::Engine(host).GetTime();
    markStale();
    ASSERT_TRUE(key(WM_KEYDOWN, VK_RIGHT, false));
    EXPECT_NE(Inside::View(host).ChromeState.TimeText, kStale);
    const std::int64_t first = Inside::Transport(host).PendingSeekTargetUs;
    EXPECT_NEAR(static_cast<double>(first), static_cast<double>(reported + 30'000'000), 1'000'000.0);
    EXPECT_FALSE(Inside::Resume(host).Pending);
    EXPECT_TRUE(Inside::Resume(host).Path.empty());
    EXPECT_EQ(Inside::Resume(host).TargetUs, -1);
    std::int64_t expected = first;
    for (int i = 1; i <= 40; ++i) {
        inputs.Time.Advance(100);  // every other repeat falls inside the 145 ms
        markStale();
        ASSERT_TRUE(key(WM_KEYDOWN, VK_RIGHT, true));
        ASSERT_EQ(Inside::View(host).ChromeState.TimeText != kStale, i % 2 == 0) << i;  // also at the length
        if (i % 2 == 0) expected = std::min<std::int64_t>(expected + 30'000'000, 600'000'000);
        ASSERT_EQ(Inside::Transport(host).PendingSeekTargetUs, expected) << i;
        ASSERT_EQ(Inside::Transport(host).SettleTargetUs, expected) << i;  // each seek re-arms the settle check
    }
    EXPECT_EQ(expected, 600'000'000);
    EXPECT_FALSE(key(WM_KEYUP, VK_RIGHT, false));
    EXPECT_EQ(Inside::Transport(host).PendingSeekTargetUs, -1);

    Inside::Engine(host).Seek(20'000'000);
    ASSERT_TRUE(main.PumpUntil([&] { return Inside::Engine(host).GetTime() < 25'000'000; }));
    inputs.Time.Advance(1000);
    ASSERT_TRUE(key(WM_KEYDOWN, VK_LEFT, false));
    EXPECT_EQ(Inside::Transport(host).PendingSeekTargetUs, 0);
    EXPECT_EQ(Inside::Transport(host).SeekAnchorPath, folder.File(L"long.mkv"));

    // Up and Down step the volume by 5 and end the pending seek.
    const int volume = Inside::Transport(host).Volume;
    inputs.Time.Advance(1000);
    ASSERT_TRUE(key(WM_KEYDOWN, VK_DOWN, false));
    EXPECT_EQ(Inside::Transport(host).PendingSeekTargetUs, -1);
    EXPECT_EQ(Inside::Transport(host).Volume, std::max(volume - 5, 0));
    inputs.Time.Advance(1000);
    ASSERT_TRUE(key(WM_KEYDOWN, VK_UP, false));
    EXPECT_EQ(Inside::Transport(host).Volume, std::min(std::max(volume - 5, 0) + 5, 100));
}

TEST(PlayerHostWindow, AStateObjectNeverGivenAWindowIsDestroyedQuietly) {
    const int before = static_cast<int>(GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS));
    {
        PlayerHostWindow host;
        EXPECT_EQ(Inside::MainWindow(host), nullptr);
        EXPECT_FALSE(host.IsWelcomeOverlayShowing());
        EXPECT_EQ(Inside::Open(host).WatchSession, 1u);
        EXPECT_EQ(Inside::NativeFallback(host).Reason, L"D3D11 device loss");
    }
    EXPECT_EQ(static_cast<int>(GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS)), before);
}

TEST(PlayerHostWindow, SmallRecordsResetAndAssign) {
    EngineRetireRequest retire;
    retire.Request.emplace();
    retire.Request->Path = L"C:\\a.mkv";
    retire.Reset();
    EXPECT_FALSE(retire.Request.has_value());
    HistoryEntryDraft draft;
    draft.Record = ProgressRecord{};
    draft.Reset();
    EXPECT_FALSE(draft.Record.has_value());
    NamedList<std::wstring> list;
    list.Assign(L"old", {L"x"});
    std::wstring name = L"C:\\clips";
    std::vector<std::wstring> entries{L"a.mkv", L"b.mkv"};
    list.Assign(std::move(name), std::move(entries));
    EXPECT_EQ(list.Name, L"C:\\clips");
    EXPECT_EQ(list.Entries.size(), 2u);
    EXPECT_TRUE(name.empty());
    EXPECT_TRUE(entries.empty());
}

}  // namespace

TEST(MainWindow, CtrlShiftIShowsTheDiagnosticsDisplayWithTheTextAndSamplesTheResolution) {
    z9test::TempFolder folder;
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"clip.mkv"), "duration=600000\nwidth=1280\nheight=720\n"));
    MainWindow main;
    ASSERT_TRUE(main.Play(folder.File(L"clip.mkv")));
    PlayerHostWindow& host = *main.Host();
    HWND hud = FindWindowExW(main.Window, nullptr, L"Z9IzevaVuvidaViewerDiagnostics", nullptr);
    ASSERT_NE(hud, nullptr);
    EXPECT_FALSE(IsWindowVisible(hud));
    const auto rect = [&] {
        RECT r{};
        GetWindowRect(hud, &r);
        MapWindowPoints(nullptr, main.Window, reinterpret_cast<POINT*>(&r), 2);
        return r;
    };
    // While a stuck engine is being retired the text stays as it was: empty, the title alone.
    Inside::Life(host).RetireState = 1;
    FakeShortcutInputs inputs;
    inputs.Ctrl = inputs.Shift = true;
    ASSERT_TRUE(ApplyShortcutRules(main.Window, MSG{main.Window, WM_KEYDOWN, 'I', 1, 0, {}}, inputs));
    EXPECT_TRUE(IsWindowVisible(hud));
    EXPECT_EQ(rect().left, 12);
    EXPECT_EQ(rect().top, 82);
    const int titleOnly = rect().bottom - rect().top;
    EXPECT_EQ(titleOnly, 48);
    Inside::Life(host).RetireState = 0;
    ASSERT_TRUE(host.OpenMediaRequest(folder.File(L"clip.mkv"), false, false));  // its end refreshes the text
    EXPECT_GT(rect().bottom - rect().top, titleOnly + 150) << "the twenty lines of the text";

    host.SampleResolution();
    EXPECT_EQ(Inside::Samples(host).ResolutionPath, folder.File(L"clip.mkv"));
    EXPECT_EQ(Inside::Samples(host).ResolutionLine,
              L"Resolution (5s): source=1280x720 / vout_target=unknown / custom_texture=unknown / custom_swap=unknown "
              L"| VSR=off (unknown)");
    const std::wstring log = Inside::Diagnostics(host).GetLogPath();
    DestroyWindow(main.Window);
    const std::vector<std::wstring> lines = z9test::ReadLogLines(log);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::wstring& line) {
                                return line.find(L"] RESOLUTION_SAMPLE | source=1280x720 source_codec=") !=
                                       std::wstring::npos;
                            }),
              1);
}

TEST(MainWindow, StreamInfoIsRebuiltAfter2500MsOrForAnotherFile) {
    z9test::TempFolder folder;
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"a.mkv"), "duration=600000\nwidth=1280\nheight=720\n"));
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"b.mkv"), "duration=600000\nwidth=640\nheight=480\n"));
    MainWindow main;
    PlayerHostWindow& host = *main.Host();
    // The poll's own status update would build the text while an open is pumped, at a tick
    // of its own; this test makes every build itself.
    KillTimer(main.Window, TIMER_UI_POLL);
    host.UpdateStreamInfoText(false);
    EXPECT_TRUE(Inside::Status(host).StreamInfoPath.empty());
    EXPECT_EQ(Inside::Status(host).StreamInfoTick, main.Clock.Now());
    ASSERT_TRUE(main.Play(folder.File(L"a.mkv")));
    main.Clock.Advance(10);
    host.UpdateStreamInfoText(false);
    const std::uint64_t built = main.Clock.Now();
    EXPECT_EQ(Inside::Status(host).StreamInfoPath, folder.File(L"a.mkv"));
    EXPECT_EQ(Inside::Status(host).StreamInfoTick, built);
    EXPECT_EQ(Inside::Status(host).StreamInfoText.rfind(L"Video: ", 0), 0u);
    EXPECT_FLOAT_EQ(Inside::Status(host).StorageAspect, 1280.0f / 720.0f);
    main.Clock.Advance(2499);
    host.UpdateStreamInfoText(false);
    EXPECT_EQ(Inside::Status(host).StreamInfoTick, built);
    host.UpdateStreamInfoText(true);
    EXPECT_EQ(Inside::Status(host).StreamInfoTick, built + 2499) << "forced";
    main.Clock.Advance(2500);
    host.UpdateStreamInfoText(false);
    EXPECT_EQ(Inside::Status(host).StreamInfoTick, built + 4999);

    VlcBackend& engine = Inside::Engine(host);
    ASSERT_TRUE(engine.OpenMedia(folder.File(L"b.mkv")));
    ASSERT_TRUE(main.PumpUntil([&] {
        engine.PumpPendingMediaSwitch();
        return engine.IsPlaying() && engine.CollectMediaInfo().Width == 640;
    }));
    main.Clock.Advance(300);
    host.UpdateStreamInfoText(false);
    EXPECT_EQ(Inside::Status(host).StreamInfoPath, folder.File(L"b.mkv"));
    EXPECT_EQ(Inside::Status(host).StreamInfoTick, built + 5299);
    EXPECT_FLOAT_EQ(Inside::Status(host).DisplayAspect, 640.0f / 480.0f);

    // An open through the road forgets the stream description of the file before.
    ASSERT_TRUE(host.OpenMediaRequest(folder.File(L"a.mkv"), false, false));
    EXPECT_TRUE(Inside::Status(host).StreamInfoPath.empty());
    EXPECT_TRUE(Inside::Status(host).StreamInfoText.empty());
    EXPECT_EQ(Inside::Status(host).StreamInfoTick, 0u);
}

TEST(MainWindow, TheWatchdogRunsFromCreationToDestructionAndTheProceduresPreludeFeedsIt) {
    MainWindow main;
    PlayerHostWindow& host = *main.Host();
    Inside::MoveWatchdog(host).SetModalLoop(true);  // as WM_ENTERSIZEMOVE does
    // Silence while the window answers: the probe after 2.5 s is answered, and the
    // procedure's prelude stamps it, so nothing is reported.
    const ULONGLONG answering = GetTickCount64() + 3300;
    main.PumpUntil([&] { return GetTickCount64() >= answering; }, 5000);
    EXPECT_TRUE(z9test::WatchdogReportLines(GetCurrentProcessId()).empty());
    Sleep(3000);  // the loop hangs
    const ULONGLONG resumed = GetTickCount64() + 300;
    main.PumpUntil([&] { return GetTickCount64() >= resumed; }, 2000);
    Inside::MoveWatchdog(host).SetModalLoop(false);
    DestroyWindow(main.Window);  // joins the watchdog
    const std::vector<std::string> lines = z9test::WatchdogReportLines(GetCurrentProcessId());
    ASSERT_EQ(lines.size(), 1u);
    const std::string head = "UI_MODAL_PROBE_TIMEOUT | no_message_ms=";
    ASSERT_EQ(lines[0].rfind(head, 0), 0u);
    // Counted from the answered probe, not from the start of the loop 3.3 s earlier.
    const unsigned long silent = std::stoul(lines[0].substr(head.size()));
    EXPECT_GE(silent, 2500u);
    EXPECT_LT(silent, 3250u);
    EXPECT_NE(lines[0].find(" | pid=" + std::to_string(GetCurrentProcessId()) + " | probe=WM_NULL | timeout_ms=250 | "),
              std::string::npos);
}
