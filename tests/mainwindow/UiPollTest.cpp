// The UI poll of a real main window on the stand-in runtime: its timer from creation, the
// gate, the failed history clear's box shown once outside any pass, and the first frame
// of libVLC's native output dismissing the welcome art.
#include "common/AppMessageIds.h"
#include "common/MainWindowTimerIds.h"
#include "mainwindow/CommandIds.h"
#include "mainwindow/MainWindowProc.h"
#include "mainwindow/UiPollRules.h"
#include "mainwindow/WindowProperties.h"

#include "GatedStores.h"
#include "LogFileText.h"
#include "StandinMedia.h"
#include "TestFolders.h"
#include "TestMainWindow.h"
#include "VideoTestPlatform.h"
#include "HostTestAccess.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using z9test::MainWindow;

std::wstring TextOf(HWND window) {
    wchar_t text[128]{};
    GetWindowTextW(window, text, 128);
    return text;
}

// The engine runs on the window's manual clock, so the open's and the switch's ages count.
void SharedClock(MainWindowEnvironment& environment) { environment.Engine.Time = environment.Time; }

// Stores whose clear fails without touching the registry.
class FailingClearStores : public z9test::GatedStores {
public:
    bool ResetAllPositions() override { return false; }
    bool ClearHistory() override { return false; }
};

// The box seam: counts its showings and, like a real box, runs a message loop in which
// the poll's ticks keep arriving.
struct ClearBox {
    static inline MainWindow* Main = nullptr;
    static inline int Shown = 0;
    static inline bool ShownInsidePass = false;
    static inline bool PassRanMeanwhile = false;
    static int WINAPI Show(HWND owner, LPCWSTR text, LPCWSTR caption, UINT flags) {
        ++Shown;
        PlayerHostWindow& host = *Main->Host();
        ShownInsidePass = Inside::Poll(host).PassRunning;
        EXPECT_EQ(owner, Main->Window);
        EXPECT_EQ(std::wstring(text), L"Playback history could not be completely cleared.");
        EXPECT_EQ(std::wstring(caption), L"Z9 Izeva Vuvida");
        EXPECT_EQ(flags, static_cast<UINT>(MB_ICONWARNING | MB_OK));
        Main->Clock.Advance(1000);
        SendMessageW(Main->Window, WM_TIMER, TIMER_UI_POLL, 0);
        PassRanMeanwhile = Inside::Poll(host).LastHealthSampleTick == Main->Clock.Now();
        Main->PumpUntil([] { return false; }, 700);  // real 300 ms ticks meanwhile
        return IDOK;
    }
};

TEST(UiPoll, TheGateKeepsPassesOutOfSizingAndNestedTicks) {
    MainWindow main;
    ASSERT_NE(main.Host(), nullptr);
    PlayerHostWindow& host = *main.Host();
    const auto passRuns = [&] {
        main.Clock.Advance(1000);
        SendMessageW(main.Window, WM_TIMER, TIMER_UI_POLL, 0);
        return Inside::Poll(host).LastHealthSampleTick == main.Clock.Now();
    };
    EXPECT_TRUE(passRuns());
    Inside::Frame(host).InSizeMoveLoop = true;
    EXPECT_FALSE(passRuns());
    Inside::Frame(host).InSizeMoveLoop = false;
    Inside::Frame(host).ResizeCommitPending = true;
    EXPECT_FALSE(passRuns());
    Inside::Frame(host).ResizeCommitPending = false;
    Inside::Poll(host).PassRunning = true;  // as inside a modal loop a pass started
    EXPECT_FALSE(passRuns());
    Inside::Poll(host).PassRunning = false;
    Inside::Life(host).RetireState = 2;
    EXPECT_FALSE(passRuns());
    Inside::Life(host).RetireState = 0;
    EXPECT_TRUE(passRuns()) << "the first pass after sizing catches up";
    // Timer 1 is set at creation: the real timer runs passes on its own.
    const std::uint64_t before = Inside::Poll(host).LastHealthSampleTick;
    main.Clock.Advance(1000);
    EXPECT_TRUE(main.PumpUntil([&] { return Inside::Poll(host).LastHealthSampleTick != before; }, 3000));
}

TEST(UiPoll, AFailedClearShowsItsBoxOnceOutsideThePass) {
    auto stores = std::make_shared<FailingClearStores>();
    MainWindow main([&](MainWindowEnvironment& environment) {
        environment.Writer.Stores = stores;
        environment.Prompt = &ClearBox::Show;
    });
    ClearBox::Main = &main;
    ClearBox::Shown = 0;
    PlayerHostWindow& host = *main.Host();
    ASSERT_TRUE(Inside::HistoryClear(host).Start());
    ASSERT_TRUE(main.PumpUntil([] { return ClearBox::Shown > 0; }));
    main.PumpUntil([] { return false; }, 1200);  // further passes take nothing again
    EXPECT_EQ(ClearBox::Shown, 1);
    EXPECT_FALSE(ClearBox::ShownInsidePass);
    EXPECT_TRUE(ClearBox::PassRanMeanwhile);
    EXPECT_EQ(Inside::Status(host).LastNotice, L"Playback history could not be completely cleared.");

    // While closing, a failure still queued shows nothing.
    Inside::Lifetime(host).Closing = true;
    SendMessageW(main.Window, WM_APP_HISTORY_CLEAR_FAILED, 0, 0);
    EXPECT_EQ(ClearBox::Shown, 1);
    Inside::Lifetime(host).Closing = false;
    ClearBox::Main = nullptr;
}

TEST(UiPoll, TheNativeOutputsThirdPictureDismissesTheWelcomeArt) {
    z9test::TempFolder folder;
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"a.mkv")));
    MainWindow main;
    PlayerHostWindow& host = *main.Host();
    ASSERT_TRUE(main.Play(folder.File(L"a.mkv")));
    ASSERT_TRUE(host.IsWelcomeOverlayShowing() || Inside::FirstFrames(host).Shown);
    ASSERT_TRUE(main.PumpUntil([&] { return Inside::FirstFrames(host).Shown; }));
    EXPECT_NE(GetPropW(Inside::VideoSurface(host), kPropFirstFramePresented), nullptr);
    EXPECT_FALSE(host.IsWelcomeOverlayShowing());
    EXPECT_GE(Inside::Engine(host).GetDisplayedPictures(), 3u);
}

// A window on the player's own output (texture sharing through the test platform's one
// device) with a short 25 fps clip to play.
struct OwnOutputClip {
    OwnOutputClip()
        : Main([this](MainWindowEnvironment& environment) {
              environment.Engine = enginetest::TestEnvironment(Platform);
          }) {
        Platform.ShareOnOneDevice = true;
        Platform.RecordPixels = false;
    }
    // Opens the clip and pumps until it plays and `also` holds.
    bool Play(const std::function<bool()>& also = [] { return true; }) {
        PlayerHostWindow& host = *Main.Host();
        return standin::WriteStandinMedia(Clip, "duration=60000\nfps=25\nwidth=64\nheight=32") &&
               host.OpenMediaRequest(Clip, false, false) && Main.PumpUntil([&] {
                   Inside::Engine(host).PumpPendingMediaSwitch();
                   return Inside::Engine(host).IsPlaying() && also();
               });
    }

    z9test::TempFolder Folder;
    const std::wstring Clip = Folder.File(L"a.mkv");
    z9test::VideoTestPlatform Platform;  // outlives the window's engine
    MainWindow Main;
};

// The player's own output (texture sharing through the test platform's one device): the
// third present after the media's confirmation shows the first frame, after a plain open too.
TEST(UiPoll, TheOwnOutputsThirdPresentAfterTheMediasConfirmationDismissesTheWelcomeArt) {
    OwnOutputClip c;
    MainWindow& main = c.Main;
    PlayerHostWindow& host = *main.Host();
    ASSERT_TRUE(c.Play());
    ASSERT_FALSE(Inside::Engine(host).GetPlayerStatus().NativeOutput);
    ASSERT_TRUE(main.PumpUntil([&] { return Inside::FirstFrames(host).Shown; }));
    EXPECT_EQ(Inside::FirstFrames(host).Baseline.MediaToken, Inside::Engine(host).CurrentMediaToken());
    EXPECT_GE(Inside::Engine(host).GetRendererStatsSnapshot().PresentedFrames -
                  Inside::FirstFrames(host).Baseline.PresentCount,
              3u);
    EXPECT_NE(GetPropW(Inside::VideoSurface(host), kPropFirstFramePresented), nullptr);
    EXPECT_FALSE(host.IsWelcomeOverlayShowing());
    // A presented frame of this media lets the glass behind the chrome on.
    ASSERT_TRUE(Inside::Watch(host).MediaPresented);
    Inside::Settings(host).Modern = true;
    Inside::Settings(host).Explorer = false;
    Inside::Settings(host).UiMatteGlassPercent = 50;
    host.UpdateGpuGlassRegions();
    EXPECT_TRUE(Inside::View(host).GpuGlass.Enabled);
    Inside::Watch(host).MediaPresented = false;
    host.UpdateGpuGlassRegions();
    EXPECT_FALSE(Inside::View(host).GpuGlass.Enabled);
}

// The output composes glass behind the chrome while it shows, and none once the auto-hide
// or Tab's clean view has hidden it: the composite count stands still over new frames.
TEST(UiPoll, TheGlassGoesWithTheHiddenChrome) {
    OwnOutputClip c;
    MainWindow& main = c.Main;
    PlayerHostWindow& host = *main.Host();
    Inside::Settings(host).Modern = true;
    Inside::Settings(host).Explorer = false;
    Inside::Settings(host).AutoHideWindowedUi = true;
    Inside::Settings(host).UiMatteGlassPercent = 50;
    Inside::View(host).CleanView = false;
    ASSERT_TRUE(c.Play([&] { return Inside::Watch(host).MediaPresented; }));
    const auto composites = [&] { return Inside::Engine(host).VideoOutput().Status().Glass.CompositeCount; };
    const auto presents = [&] { return Inside::Engine(host).VideoOutput().Status().PresentedFrames; };
    // Frames go on while the glass is looked at.
    const auto framesLater = [&](std::uint64_t frames) {
        const std::uint64_t until = presents() + frames;
        return main.PumpUntil([&] { return presents() >= until; });
    };
    const auto showChrome = [&] {
        Inside::View(host).CleanView = false;
        host.SetChromeVisible(true);
        ASSERT_TRUE(Inside::View(host).GpuGlass.Enabled);
        ASSERT_TRUE(Inside::Engine(host).VideoOutput().Status().Glass.Requested);
        const std::uint64_t before = composites();
        ASSERT_TRUE(main.PumpUntil([&] { return composites() > before; }));
    };
    struct Row {
        const char* Name;
        void (*Hide)(PlayerHostWindow&);
    };
    const Row rows[] = {
        {"the auto-hide", [](PlayerHostWindow& h) { h.SetChromeVisible(false); }},
        {"clean view", [](PlayerHostWindow& h) { h.ToggleCleanView(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        showChrome();
        row.Hide(host);
        ASSERT_TRUE(Inside::View(host).ChromeHidden);
        EXPECT_FALSE(Inside::View(host).GpuGlass.Enabled);
        EXPECT_FALSE(Inside::Engine(host).VideoOutput().Status().Glass.Requested);
        ASSERT_TRUE(framesLater(1));  // a frame composed before the request changed
        const std::uint64_t hidden = composites();
        ASSERT_TRUE(framesLater(5));
        EXPECT_EQ(composites(), hidden);
    }
}

TEST(UiPoll, AFrozenSourceIsDetectedAtItsThresholdAndRecovered) {
    z9test::TempFolder folder;
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"a.mkv"), "duration=600000\nstall_at=400"));
    MainWindow main(SharedClock);
    testsupport::ManualClock& clock = main.Clock;
    PlayerHostWindow& host = *main.Host();
    ASSERT_TRUE(main.Play(folder.File(L"a.mkv")));
    std::int64_t last = -2;
    ASSERT_TRUE(main.PumpUntil([&] {
        const std::int64_t now = Inside::Engine(host).GetTime();
        const bool still = now >= 400000 && now == last;
        last = now;
        Sleep(100);
        return still;
    }));
    const auto sampleAfter = [&](std::uint64_t ms) {
        clock.Advance(ms);
        SendMessageW(main.Window, WM_TIMER, TIMER_UI_POLL, 0);
        EXPECT_EQ(Inside::Poll(host).LastHealthSampleTick, clock.Now());
    };
    const std::wstring recovered = L"Playback stopped making progress. Q9 requested one safe asynchronous recovery.";
    // The stand-in freezes reading, decoding, output and clock alike: a source-read stall,
    // whose threshold is 45 s while playing.
    sampleAfter(11000);  // past the open's 10 s transition: the classifier starts here
    sampleAfter(20000);
    sampleAfter(24999);
    EXPECT_NE(Inside::Status(host).LastNotice, recovered) << "no stall before 45 s";
    sampleAfter(1001);
    EXPECT_EQ(Inside::Status(host).LastNotice, recovered);
    EXPECT_EQ(Inside::Watch(host).RequestTick, clock.Now());
    EXPECT_EQ(Inside::Engine(host).GetRestoreStatus().TrackedReopenPath, folder.File(L"a.mkv"));

    // The reopen plays; then the file stalls again (the stand-in's clock stands still):
    // the stall is detected once more, no second recovery is asked for, and the file
    // is left playing.
    ASSERT_TRUE(z9test::WaitPlaying(main, folder.File(L"a.mkv")));
    const std::uint64_t openSerial = Inside::Open(host).Serial;
    struct FrozenMediaClock {
        FrozenMediaClock() { enginetest::StandinClock::Freeze(); }
        ~FrozenMediaClock() { enginetest::StandinClock::Thaw(); }
    } frozen;
    const std::wstring refused =
        L"Playback stopped making progress. Automatic recovery was already used or the media engine is still "
        L"switching.";
    for (int i = 0; i < 200 && Inside::Status(host).LastNotice != refused; ++i) sampleAfter(1000);
    EXPECT_EQ(Inside::Status(host).LastNotice, refused);
    EXPECT_EQ(Inside::Engine(host).CurrentMediaPath(), folder.File(L"a.mkv"));
    EXPECT_EQ(Inside::Engine(host).GetPlayerState(), 2);  // playing: the poll never stops playback
    EXPECT_EQ(Inside::Open(host).Serial, openSerial);
    EXPECT_FALSE(Inside::Engine(host).IsMediaSwitchPending());
}

// Each pass mirrors the transport into the hidden legacy controls: the seek bar, the time
// label and the play button.
TEST(UiPoll, TheTransportMirrorFillsTheHiddenLegacyControls) {
    z9test::TempFolder folder;
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"a.mkv"), "duration=600000"));
    MainWindow main;
    PlayerHostWindow& host = *main.Host();
    HWND timeLabel = GetDlgItem(main.Window, IDC_TIME_LABEL);
    HWND playButton = GetDlgItem(main.Window, IDC_PLAY_BUTTON);
    ASSERT_NE(timeLabel, nullptr);
    ASSERT_NE(playButton, nullptr);
    EXPECT_EQ(TextOf(timeLabel), L"00:00 / --:--");
    EXPECT_EQ(TextOf(playButton), L"Play");
    const auto pass = [&] {
        main.Clock.Advance(1000);
        SendMessageW(main.Window, WM_TIMER, TIMER_UI_POLL, 0);
    };

    ASSERT_TRUE(main.Play(folder.File(L"a.mkv")));
    Inside::Engine(host).Seek(65'000'000);
    ASSERT_TRUE(main.PumpUntil([&] { return Inside::Engine(host).GetTime() >= 65'000'000; }));
    pass();
    const std::wstring text = TextOf(timeLabel);
    EXPECT_EQ(text.substr(0, 4), L"01:0") << text;
    EXPECT_EQ(text.substr(5), L" / 10:00") << text;
    EXPECT_EQ(TextOf(playButton), L"Pause");
    EXPECT_NEAR(static_cast<double>(SendMessageW(Inside::SeekSlider(host), TBM_GETPOS, 0, 0)), 108.0, 2.0);

    host.TogglePlayPause();
    ASSERT_TRUE(main.PumpUntil([&] { return !Inside::Engine(host).IsPlaying(); }));
    pass();
    EXPECT_EQ(TextOf(playButton), L"Play");
}

// A player whose stop never returns keeps the next media waiting; with the experiment
// switched on exactly ("1") the engine is retired and replaced, never waited for.
// `whilePlaying` runs before the second open.
void StartStuckSwitch(MainWindow& main, z9test::TempFolder& folder,
                      const std::function<void(PlayerHostWindow&)>& whilePlaying = {}) {
    PlayerHostWindow& host = *main.Host();
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"a.mkv"), "duration=600000\nhang_stop=4000"));
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"b.mkv"), "duration=600000"));
    ASSERT_TRUE(main.Play(folder.File(L"a.mkv")));
    if (whilePlaying) whilePlaying(host);
    ASSERT_TRUE(host.OpenMediaRequest(folder.File(L"b.mkv"), false, false));
    // A hover over the outgoing file's bar waits for its timer when the wait is reported.
    Inside::Preview(host).Armed = true;
    Inside::Preview(host).Path = folder.File(L"a.mkv");
    main.Clock.Advance(3000);
    SendMessageW(main.Window, WM_TIMER, TIMER_UI_POLL, 0);
    EXPECT_TRUE(Inside::FirstFrames(host).MediaSwitchWaitingReported);
}

TEST(UiPoll, WithoutTheExactSwitchAStuckStopOnlyGivesTheWaitingNotice) {
    enginetest::ScopedEnv variable(L"Q9_VIDEO_ASYNC_RETIRE_AB", L"11");
    z9test::TempFolder folder;
    MainWindow main(SharedClock);
    PlayerHostWindow& host = *main.Host();
    StartStuckSwitch(main, folder);
    EXPECT_EQ(Inside::Life(host).RetireState, 0);
    EXPECT_EQ(Inside::Status(host).LastNotice,
              L"Media engine has not stopped. Latest file is queued; close/restart if it does not recover.");
}

TEST(UiPoll, AStuckEngineIsRetiredWarnedAboutAfterFifteenSecondsAndReplaced) {
    enginetest::ScopedEnv variable(L"Q9_VIDEO_ASYNC_RETIRE_AB", L"1");
    z9test::TempFolder folder;
    MainWindow main(SharedClock);
    PlayerHostWindow& host = *main.Host();
    enginetest::StandinHold("player_release", true);
    StartStuckSwitch(main, folder);
    ASSERT_EQ(Inside::Life(host).RetireState, 1);
    // The hover preview is disarmed, so the same place asks again after the replacement.
    EXPECT_FALSE(Inside::Preview(host).Armed);
    EXPECT_TRUE(Inside::Preview(host).Path.empty());
    EXPECT_FALSE(Inside::Life(host).Ready);
    EXPECT_TRUE(Inside::Life(host).Starting);
    EXPECT_EQ(Inside::Status(host).LastNotice, L"Releasing previous media engine in background...");
    HWND statusLabel = GetDlgItem(main.Window, IDC_STATUS_LABEL);
    ASSERT_NE(statusLabel, nullptr);
    EXPECT_EQ(TextOf(statusLabel), Inside::Status(host).LastNotice);
    ASSERT_TRUE(Inside::Life(host).RetireRequest.Request.has_value());
    EXPECT_EQ(Inside::Life(host).RetireRequest.Request->Path, folder.File(L"b.mkv"));

    const std::wstring blocked = L"Old media engine is still blocked. Close/restart if it does not recover.";
    const auto tick = [&](std::uint64_t ms) {
        main.Clock.Advance(ms);
        SendMessageW(main.Window, WM_TIMER, TIMER_UI_POLL, 0);
    };
    tick(14999);
    EXPECT_NE(Inside::Status(host).LastNotice, blocked);
    tick(1);
    EXPECT_EQ(Inside::Status(host).LastNotice, blocked);
    EXPECT_EQ(TextOf(statusLabel), blocked);
    Inside::Status(host).LastNotice.clear();
    tick(5000);
    EXPECT_TRUE(Inside::Status(host).LastNotice.empty()) << "the warning is given once";

    enginetest::StandinHold("player_release", false);
    ASSERT_TRUE(main.PumpUntil([&] { return Inside::Engine(host).IsAsyncReleaseDone(); }));
    Inside::Frame(host).InSizeMoveLoop = true;  // a release returning during a resize waits for its end
    tick(300);
    EXPECT_EQ(Inside::Life(host).RetireState, 1);
    Inside::Frame(host).InSizeMoveLoop = false;
    tick(300);
    EXPECT_EQ(Inside::Life(host).RetireState, 2);
    EXPECT_EQ(Inside::Life(host).ReplacementStartTick, main.Clock.Now());
    // The replacement's start-up completion ends the retirement.
    EXPECT_TRUE(main.PumpUntil([&] { return Inside::Life(host).RetireState == 0 && Inside::Life(host).Ready; }));
    // It reopens the retained media on the new engine and watches its first frame.
    EXPECT_FALSE(Inside::Life(host).RetireRequest.Request.has_value());
    EXPECT_TRUE(Inside::Status(host).LastNotice.empty());
    EXPECT_FALSE(Inside::Open(host).PlaybackHalted);
    EXPECT_EQ(Inside::Engine(host).CurrentMediaPath(), folder.File(L"b.mkv"));
    EXPECT_EQ(Inside::FirstFrames(host).Baseline.MediaToken, Inside::Engine(host).CurrentMediaToken());
}

// A smooth fullscreen switch under way when the stuck engine is retired ends at its next
// tick instead of keeping its region and ignoring F11 until the release returns; one begun
// during the retirement runs to its end.
TEST(UiPoll, AFullscreenSwitchRunningWhenARetirementStartsStillEnds) {
    enginetest::ScopedEnv variable(L"Q9_VIDEO_ASYNC_RETIRE_AB", L"1");
    const struct {
        const char* Name;
        bool Exit;  // else an entry
    } cases[] = {{"an entry", false}, {"an exit", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        z9test::TempFolder folder;
        MainWindow main(SharedClock);
        PlayerHostWindow& host = *main.Host();
        enginetest::StandinHold("player_release", true);
        StartStuckSwitch(main, folder, [&](PlayerHostWindow& h) {
            Inside::Settings(h).SmoothFullscreenTransitions = !c.Exit;
            h.ToggleFullscreen();
            if (!c.Exit) return;
            // The fast entry's move arms a resize commit, which holds the poll back.
            ASSERT_TRUE(main.PumpUntil([&] { return !Inside::Frame(h).ResizeCommitPending; }));
            Inside::Settings(h).SmoothFullscreenTransitions = true;
            h.ToggleFullscreen();
        });
        ASSERT_EQ(Inside::Life(host).RetireState, 1);
        ASSERT_TRUE(Inside::FullscreenTransition(host).Active);
        SendMessageW(main.Window, WM_TIMER, TIMER_FULLSCREEN_TRANSITION, 0);
        EXPECT_FALSE(Inside::FullscreenTransition(host).Active);
        EXPECT_EQ(Inside::Frame(host).Fullscreen, !c.Exit);
        RECT box{};
        EXPECT_EQ(GetWindowRgnBox(main.Window, &box), ERROR) << "the region is released";

        // F11 switches again, and the retirement does not hold that switch either.
        Inside::Settings(host).SmoothFullscreenTransitions = true;
        host.ToggleFullscreen();
        ASSERT_TRUE(Inside::FullscreenTransition(host).Active);
        for (int tick = 0; tick < 40 && Inside::FullscreenTransition(host).Active; ++tick) {
            main.Clock.Advance(16);
            SendMessageW(main.Window, WM_TIMER, TIMER_FULLSCREEN_TRANSITION, 0);
        }
        EXPECT_FALSE(Inside::FullscreenTransition(host).Active);
        EXPECT_EQ(Inside::Frame(host).Fullscreen, c.Exit);
        EXPECT_EQ(Inside::Life(host).RetireState, 1);
        if (Inside::Frame(host).Fullscreen) {
            Inside::Settings(host).SmoothFullscreenTransitions = false;
            host.ToggleFullscreen();
        }
        enginetest::StandinHold("player_release", false);
        EXPECT_TRUE(main.PumpUntil([&] { return Inside::Life(host).RetireState == 0 && Inside::Life(host).Ready; }));
    }
}

// Timer 11 keeps checking a seek while the file plays on, and forgets it at a playback
// error or while the user drags the seek slider (whose release seeks again).
TEST(UiPoll, TheSeekSettleTimerForgetsItsTargetAtAnErrorOrADrag) {
    z9test::TempFolder folder;
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"a.mkv"), "duration=600000"));
    MainWindow main(SharedClock);
    PlayerHostWindow& host = *main.Host();
    ASSERT_TRUE(main.Play(folder.File(L"a.mkv")));
    struct Case {
        const char* Name;
        bool& (*Flag)(PlayerHostWindow&);
        bool Kept;
    };
    const Case cases[] = {
        {"nothing in the way", nullptr, true},
        {"a user stop is not its business", [](PlayerHostWindow& h) -> bool& { return Inside::Open(h).StoppedByUser; },
         true},
        {"a slider drag", [](PlayerHostWindow& h) -> bool& { return Inside::Transport(h).SeekSliderDragging; }, false},
        {"a playback error", [](PlayerHostWindow& h) -> bool& { return Inside::Open(h).PlaybackError; }, false}};
    const std::int64_t distant = 500'000'000;  // never reached while the test runs
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        host.ArmSeekSettleCheck(distant);
        ASSERT_EQ(Inside::Transport(host).SettleTargetUs, distant);
        if (c.Flag) c.Flag(host) = true;
        SendMessageW(main.Window, WM_TIMER, TIMER_SEEK_SETTLE, 0);
        if (c.Flag) c.Flag(host) = false;
        EXPECT_EQ(Inside::Transport(host).SettleTargetUs, c.Kept ? distant : -1);
        EXPECT_EQ(Inside::Transport(host).SettleToken != 0, c.Kept);
        EXPECT_EQ(KillTimer(main.Window, TIMER_SEEK_SETTLE) != FALSE, c.Kept);
    }
}

// A window on the player's own output (texture sharing through the test platform's one
// device) with diagnostics on, on the window's manual clock; its lines are read once.
class OwnOutputWindow {
public:
    OwnOutputWindow()
        : Main([this](MainWindowEnvironment& environment) {
              environment.Engine = enginetest::TestEnvironment(Platform);
              environment.Engine.Time = environment.Time;
          }) {
        Platform.RecordPixels = false;
        Inside::Diagnostics(Host()).ToggleFromHotkey();
        LogPath = Inside::Diagnostics(Host()).GetLogPath();
    }
    PlayerHostWindow& Host() { return *Main.Host(); }
    bool Open(const std::wstring& clip) {
        return Host().OpenMediaRequest(clip, false, false) && z9test::WaitPlaying(Main, clip);
    }
    // One pass after `ms` of the window's clock, with real time for the engine's threads.
    void Pass(std::uint64_t ms = 300) {
        Main.PumpUntil([] { return false; }, 30);
        Main.Clock.Advance(ms);
        SendMessageW(Main.Window, WM_TIMER, TIMER_UI_POLL, 0);
    }
    // Passes until `done` holds, at most `passes` of them.
    bool PassUntil(const std::function<bool()>& done, int passes = 200, std::uint64_t ms = 300) {
        for (int i = 0; i < passes && !done(); ++i) Pass(ms);
        return done();
    }
    std::size_t Count(const std::wstring& text) {
        if (!Closed) {
            Inside::Diagnostics(Host()).Close();
            Read = z9test::ReadLogLines(LogPath);
            Closed = true;
        }
        return static_cast<std::size_t>(std::count_if(
            Read.begin(), Read.end(), [&](const std::wstring& line) { return line.find(text) != std::wstring::npos; }));
    }

    z9test::VideoTestPlatform Platform;  // outlives the window's engine
    z9test::TempFolder Folder;
    MainWindow Main;
    std::wstring LogPath;
    bool Closed = false;
    std::vector<std::wstring> Read;
};

// A second file on the same player counts from its own open: one whose output refuses
// every picture is reported as output_format_rejected and handed to libVLC's own output,
// although the first file presented frames on the same player.
TEST(UiPollFallback, ASecondFileOnTheSamePlayerIsWatchedFromItsOwnOpen) {
    OwnOutputWindow w;
    w.Platform.ShareOnOneDevice = true;
    const std::wstring a = w.Folder.File(L"a.mkv");
    const std::wstring b = w.Folder.File(L"b.mkv");
    // a's pictures end at 1.5 s, so none of them is presented after b's open.
    ASSERT_TRUE(standin::WriteStandinMedia(a, "duration=60000\nfps=25\nwidth=64\nheight=32\nframe_stall_at=1500"));
    // Another size: its output needs a texture of its own, which cannot be shared.
    ASSERT_TRUE(standin::WriteStandinMedia(b, "duration=60000\nfps=25\nwidth=96\nheight=48"));
    PlayerHostWindow& host = w.Host();
    ASSERT_TRUE(w.Open(a));
    ASSERT_FALSE(Inside::Engine(host).GetPlayerStatus().NativeOutput);
    ASSERT_TRUE(w.PassUntil([&] { return Inside::FirstFrames(host).Shown; }));
    const std::uint64_t session = Inside::Engine(host).GetPlayerStatus().SessionId;
    ASSERT_TRUE(w.Main.PumpUntil([&] { return Inside::Engine(host).GetTime() > 2'000'000; }));

    w.Platform.ShareOnOneDevice = false;  // Wine's own sharing refuses every picture of b
    ASSERT_TRUE(w.Open(b));
    ASSERT_EQ(Inside::Engine(host).GetPlayerStatus().SessionId, session);
    EXPECT_FALSE(Inside::Watch(host).MediaPresented);
    const std::wstring recovered =
        L"Custom video output failed (output_format_rejected); native VLC recovered playback.";
    ASSERT_TRUE(w.PassUntil([&] { return Inside::Status(host).LastNotice == recovered; }))
        << Inside::Status(host).LastNotice;
    EXPECT_TRUE(Inside::Engine(host).GetPlayerStatus().NativeOutput);
    EXPECT_TRUE(Inside::NativeFallback(host).BudgetUsed);
    EXPECT_EQ(w.Count(L"VIDEO_OUTPUT_FALLBACK | reason=output_format_rejected | since_request_ms="), 1u);
}

// The urgent fallback at window level, begun as a failure handler begins it: a stale
// request is aborted, a preparation that fails is scheduled again 750 ms later and then
// committed, one whose commit fails keeps the own output, and one that never gets ready
// ends after 10 s with the own output kept.
TEST(UiPollFallback, TheUrgentFallbackAbortsRetriesCommitsAndTimesOut) {
    enum class Run { Stale, RetryThenCommit, CommitFails, TimeOut };
    struct Case {
        const char* Name;
        Run What;
        const wchar_t* Notice;  // after the prefix
        const wchar_t* Line;
    };
    const Case cases[] = {
        {"stale", Run::Stale, nullptr, L"VIDEO_OUTPUT_URGENT_ABORT | stale_player_output_or_media=1"},
        {"retried, then committed", Run::RetryThenCommit,
         L"; native VLC output selected. Use GPU selector to retry custom output.",
         L"VIDEO_OUTPUT_URGENT_COMMIT | result=ok | background_preflight=1"},
        {"commit fails", Run::CommitFails,
         L"; native recovery failed: libVLC 4 failed to create the player. | custom D3D11 rollback succeeded; "
         L"native fallback not available",
         L"VIDEO_OUTPUT_URGENT_COMMIT | result=failed | libVLC 4 failed to create the player."},
        {"timed out", Run::TimeOut, L"; native VLC preparation timed out. Use GPU selector to retry.",
         L"VIDEO_OUTPUT_URGENT_TIMEOUT | ui_thread_libvlc_new=0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        OwnOutputWindow w;
        w.Platform.ShareOnOneDevice = true;
        const std::wstring clip = w.Folder.File(L"a.mkv");
        ASSERT_TRUE(standin::WriteStandinMedia(clip, "duration=60000\nfps=25\nwidth=64\nheight=32"));
        PlayerHostWindow& host = w.Host();
        KillTimer(w.Main.Window, TIMER_UI_POLL);  // only the test's passes run
        ASSERT_TRUE(w.Open(clip));
        ASSERT_TRUE(w.PassUntil([&] { return Inside::FirstFrames(host).Shown; }));
        ASSERT_FALSE(Inside::Engine(host).GetPlayerStatus().NativeOutput);
        NativeFallbackRequest& request = Inside::NativeFallback(host);
        request.BudgetUsed = true;
        request.Pending = true;
        request.Reason = L"test failure";
        request.PlayerSessionId = Inside::Engine(host).GetPlayerStatus().SessionId;
        request.OutputEpoch = Inside::Engine(host).CustomOutputEpoch();
        request.MediaToken = Inside::Engine(host).GetSwitchStatus().CurrentMediaToken + (c.What == Run::Stale ? 1 : 0);
        request.RequestTick = request.LastRetryTick = w.Main.Clock.Now();
        Inside::Status(host).LastNotice.clear();
        std::wstring error;
        switch (c.What) {
            case Run::Stale:
                ASSERT_TRUE(Inside::Engine(host).ScheduleNativePreflight(error)) << error;
                w.Pass();
                EXPECT_FALSE(request.Pending);
                EXPECT_FALSE(Inside::Engine(host).HasNativePreflight());
                EXPECT_TRUE(Inside::Status(host).LastNotice.empty());
                break;
            case Run::RetryThenCommit: {
                enginetest::StandinFailNext("libvlc_new", 1);
                ASSERT_TRUE(Inside::Engine(host).ScheduleNativePreflight(error)) << error;
                ASSERT_TRUE(w.Main.PumpUntil([&] { return Inside::Engine(host).HasNativePreflightFailed(); }));
                w.Pass(300);  // failed, but the last try is 300 ms old: no retry yet
                EXPECT_TRUE(Inside::Engine(host).HasNativePreflightFailed());
                w.Pass(450);  // 750 ms: scheduled again
                EXPECT_EQ(request.LastRetryTick, w.Main.Clock.Now());
                ASSERT_TRUE(w.Main.PumpUntil([&] { return Inside::Engine(host).IsNativePreflightReady(); }));
                w.Pass();
                EXPECT_FALSE(request.Pending);
                EXPECT_TRUE(Inside::Engine(host).GetPlayerStatus().NativeOutput);
                EXPECT_FALSE(Inside::Watch(host).MediaPresented);
                break;
            }
            case Run::CommitFails:
                ASSERT_TRUE(Inside::Engine(host).ScheduleNativePreflight(error)) << error;
                ASSERT_TRUE(w.Main.PumpUntil([&] { return Inside::Engine(host).IsNativePreflightReady(); }));
                enginetest::StandinFailNext("media_player_new", 1);  // the commit's player; the rollback's is made
                w.Pass();
                EXPECT_FALSE(request.Pending) << "one commit only";
                EXPECT_FALSE(Inside::Engine(host).GetPlayerStatus().NativeOutput);
                EXPECT_TRUE(z9test::WaitPlaying(w.Main, clip)) << "the own output plays on after the rollback";
                break;
            case Run::TimeOut:
                enginetest::StandinHold("libvlc_new", true);
                ASSERT_TRUE(Inside::Engine(host).ScheduleNativePreflight(error)) << error;
                w.Pass(9999);
                EXPECT_TRUE(request.Pending) << "still preparing";
                w.Pass(1);
                EXPECT_FALSE(request.Pending);
                EXPECT_FALSE(Inside::Engine(host).GetPlayerStatus().NativeOutput);
                enginetest::StandinHold("libvlc_new", false);
                break;
        }
        if (c.Notice) {
            EXPECT_EQ(Inside::Status(host).LastNotice, std::wstring(L"test failure") + c.Notice);
        }
        EXPECT_EQ(w.Count(c.Line), 1u);
    }
}

// A late frame stall on the own output waits out its 2500 ms grace: a ready preparation is
// then committed, or its failed commit reported; one still preparing gets 3000 ms more,
// then is cancelled and handed to the urgent fallback.
TEST(UiPollFallback, ALateFrameStallWaitsOutItsGraceThenFallsBack) {
    enum class Run { Commit, CommitFails, StillPreparing };
    struct Case {
        const char* Name;
        Run What;
        const wchar_t* Notice;
        const wchar_t* Line;
    };
    const Case cases[] = {
        {"committed", Run::Commit, L"Custom video output failed (late_frame_stall); native VLC recovered playback.",
         L"VIDEO_OUTPUT_FALLBACK | reason=late_frame_stall | since_request_ms="},
        {"commit fails", Run::CommitFails,
         L"Native video output fallback failed: libVLC 4 failed to create the player. | custom D3D11 rollback "
         L"succeeded; native fallback not available",
         L"VIDEO_OUTPUT_FALLBACK_ERROR | libVLC 4 failed to create the player."},
        {"still preparing", Run::StillPreparing,
         L"Custom D3D11 output stalled (late_frame_stall); native VLC preparing asynchronously.",
         L"VIDEO_OUTPUT_STALL_ASYNC_HANDOFF | reason=late_frame_stall | scheduled=1 | ui_thread_libvlc_new=0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        OwnOutputWindow w;
        w.Platform.ShareOnOneDevice = true;
        const std::wstring clip = w.Folder.File(L"a.mkv");
        // The pictures end at 1.5 s while the media's time goes on.
        ASSERT_TRUE(
            standin::WriteStandinMedia(clip, "duration=60000\nfps=25\nwidth=64\nheight=32\nframe_stall_at=1500"));
        PlayerHostWindow& host = w.Host();
        KillTimer(w.Main.Window, TIMER_UI_POLL);  // only the test's passes run
        ASSERT_TRUE(w.Open(clip));
        ASSERT_TRUE(w.PassUntil([&] { return Inside::FirstFrames(host).Shown; }));
        ASSERT_FALSE(Inside::Engine(host).GetPlayerStatus().NativeOutput);
        ASSERT_TRUE(w.Main.PumpUntil([&] { return Inside::Engine(host).GetTime() > 2'000'000; }));
        w.Pass();  // takes in the last presents
        const std::int64_t lastPresentUs = Inside::Watch(host).MediaTimeAtLastPresent;
        ASSERT_GE(lastPresentUs, 0);
        ASSERT_TRUE(w.Main.PumpUntil([&] { return Inside::Engine(host).GetTime() > lastPresentUs + 2'100'000; }));
        if (c.What == Run::StillPreparing) enginetest::StandinHold("libvlc_new", true);
        w.Pass(5001);  // no new present for over 5 s of the clock: the stall is seen
        ASSERT_NE(Inside::Watch(host).FailureFirstSeenTick, 0u);
        ASSERT_TRUE(Inside::Engine(host).HasNativePreflight());
        if (c.What != Run::StillPreparing) {
            ASSERT_TRUE(w.Main.PumpUntil([&] { return Inside::Engine(host).IsNativePreflightReady(); }));
        }
        if (c.What == Run::CommitFails) enginetest::StandinFailNext("media_player_new", 1);
        Inside::Status(host).LastNotice.clear();
        if (c.What == Run::StillPreparing) {
            w.Pass(2500);
            w.Pass(2999);
            EXPECT_TRUE(Inside::Status(host).LastNotice.empty()) << "3000 ms more for the running preparation";
            EXPECT_FALSE(Inside::NativeFallback(host).Pending);
            w.Pass(1);
            EXPECT_TRUE(Inside::NativeFallback(host).Pending);
            EXPECT_EQ(Inside::NativeFallback(host).Reason, L"D3D11 no-frame stall");
            EXPECT_EQ(w.Count(L"VIDEO_OUTPUT_FALLBACK |"), 0u);
            enginetest::StandinHold("libvlc_new", false);
        } else {
            w.Pass(2499);
            EXPECT_TRUE(Inside::Status(host).LastNotice.empty()) << "within the grace";
            EXPECT_FALSE(Inside::NativeFallback(host).BudgetUsed);
            w.Pass(1);
            EXPECT_TRUE(Inside::NativeFallback(host).BudgetUsed);
            EXPECT_FALSE(Inside::NativeFallback(host).Pending);
            EXPECT_EQ(Inside::Engine(host).GetPlayerStatus().NativeOutput, c.What == Run::Commit);
        }
        EXPECT_EQ(Inside::Status(host).LastNotice, c.Notice);
        EXPECT_EQ(w.Count(c.Line), 1u);
    }
}

// A PQ source on an HDR display whose swap chain takes no HDR space cannot be presented
// by the own output: it is handed to libVLC's output through the urgent fallback, once.
TEST(UiPollFallback, AnHdrSourceTheOwnOutputCannotPresentGoesToTheNativeOutput) {
    OwnOutputWindow w;
    w.Platform.ShareOnOneDevice = true;
    w.Platform.HdrDisplay = true;
    w.Platform.PresentableSpaces = std::set<DXGI_COLOR_SPACE_TYPE>{DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709};
    const std::wstring clip = w.Folder.File(L"pq.mkv");
    ASSERT_TRUE(standin::WriteStandinMedia(clip, "duration=60000\nfps=25\nwidth=64\nheight=32\ntransfer=pq"));
    PlayerHostWindow& host = w.Host();
    KillTimer(w.Main.Window, TIMER_UI_POLL);  // only the test's passes run
    ASSERT_TRUE(w.Open(clip));
    ASSERT_FALSE(Inside::Engine(host).GetPlayerStatus().NativeOutput);
    ASSERT_FALSE(Inside::Engine(host).IsHdrColorSpaceActive());
    ASSERT_TRUE(w.PassUntil([&] { return Inside::NativeFallback(host).Pending; }));
    EXPECT_TRUE(Inside::Watch(host).HdrIntegrityMismatchSeen);
    EXPECT_EQ(Inside::NativeFallback(host).Reason, L"HDR presentation integrity failure");
    EXPECT_EQ(Inside::Status(host).LastNotice,
              L"HDR source cannot be presented in custom HDR; preparing native VLC asynchronously.");
    ASSERT_TRUE(w.Main.PumpUntil([&] { return Inside::Engine(host).IsNativePreflightReady(); }));
    w.Pass();
    EXPECT_TRUE(Inside::Engine(host).GetPlayerStatus().NativeOutput);
    EXPECT_EQ(Inside::Status(host).LastNotice,
              L"HDR presentation integrity failure; native VLC output selected. Use GPU selector to "
              L"retry custom output.");
    w.Pass();
    EXPECT_EQ(w.Count(L"HDR_INTEGRITY_FALLBACK | source=PQ_ST2084 | callback="), 1u);
    EXPECT_EQ(w.Count(L"HDR_INTEGRITY_ASYNC_HANDOFF | scheduled=1 | ui_thread_libvlc_new=0"), 1u);
}

// libvlc_new failing on the start-up worker: the completion message ends the start and
// the next open starts the engine again.
TEST(UiPoll, AFailedEngineStartIsOverAtItsCompletionAndTheNextOpenStartsAgain) {
    z9test::TempFolder folder;
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"a.mkv"), "duration=600000"));
    MainWindow main;
    PlayerHostWindow& host = *main.Host();
    KillTimer(main.Window, TIMER_VLC_PREWARM);  // the opens below start the engine
    enginetest::StandinFailNext("libvlc_new", 1);
    ASSERT_TRUE(host.OpenMediaRequest(folder.File(L"a.mkv"), false, false));
    ASSERT_TRUE(Inside::Life(host).Starting);
    ASSERT_TRUE(main.PumpUntil([&] { return !Inside::Life(host).Starting; }));
    EXPECT_FALSE(Inside::Life(host).Ready);
    EXPECT_EQ(Inside::Life(host).RetireState, 0);
    EXPECT_EQ(Inside::Status(host).LastNotice.rfind(L"VLC_INIT_FAILED | ", 0), 0u) << Inside::Status(host).LastNotice;
    EXPECT_TRUE(main.Play(folder.File(L"a.mkv")));
    EXPECT_TRUE(Inside::Life(host).Ready);
}

// The engine's threads, which a test may refuse to start.
std::atomic<bool> RefuseThreads{false};
void RefusableThreads(MainWindowEnvironment& environment) {
    SharedClock(environment);
    environment.Engine.StartThread = [inner = environment.Engine.StartThread](std::function<void()> work) {
        return !RefuseThreads.load() && inner(std::move(work));
    };
}

// The retired engine's replacement fails, on its worker (libvlc_new) or before it (its
// start-up thread does not start): the retirement is over, the file queued meanwhile is
// dropped, and the next open starts an engine again.
TEST(UiPoll, AFailedReplacementEngineEndsTheRetirementAndTheNextOpenStartsAgain) {
    enginetest::ScopedEnv variable(L"Q9_VIDEO_ASYNC_RETIRE_AB", L"1");
    struct Row {
        const char* Name;
        void (*Break)();
        const wchar_t* Notice;
    };
    const Row rows[] = {
        // Every libvlc_new fails until the retirement ends: another instance (a native output's
        // preflight) may ask for one first under load and would take a single failure.
        {"libvlc_new fails", [] { enginetest::StandinFailNext("libvlc_new", 1000); }, L"VLC_INIT_FAILED | "},
        {"no start-up thread", [] { RefuseThreads = true; },
         L"Media engine restart failed: The libVLC start-up thread could not be created."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        z9test::TempFolder folder;
        MainWindow main(RefusableThreads);
        PlayerHostWindow& host = *main.Host();
        StartStuckSwitch(main, folder);
        ASSERT_EQ(Inside::Life(host).RetireState, 1);
        ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"c.mkv"), "duration=600000"));
        ASSERT_TRUE(host.OpenMediaRequest(folder.File(L"c.mkv"), false, false));  // queued
        ASSERT_EQ(Inside::Life(host).PendingOpenPath, folder.File(L"c.mkv"));
        ASSERT_TRUE(main.PumpUntil([&] { return Inside::Engine(host).IsAsyncReleaseDone(); }));
        row.Break();
        main.Clock.Advance(300);
        SendMessageW(main.Window, WM_TIMER, TIMER_UI_POLL, 0);
        RefuseThreads = false;
        const bool retired = main.PumpUntil([&] { return Inside::Life(host).RetireState == 0; });
        enginetest::StandinFailNext("libvlc_new", 0);
        ASSERT_TRUE(retired);
        EXPECT_FALSE(Inside::Life(host).Starting);
        EXPECT_FALSE(Inside::Life(host).Ready);
        EXPECT_FALSE(Inside::Life(host).RetireRequest.Request.has_value());
        EXPECT_TRUE(Inside::Life(host).PendingOpenPath.empty());
        EXPECT_EQ(Inside::Status(host).LastNotice.rfind(row.Notice, 0), 0u) << Inside::Status(host).LastNotice;
        EXPECT_TRUE(main.Play(folder.File(L"c.mkv")));
        EXPECT_TRUE(Inside::Life(host).Ready);
        EXPECT_EQ(Inside::Engine(host).CurrentMediaPath(), folder.File(L"c.mkv"));
    }
}

}  // namespace
