// The UI poll of a real main window on the stand-in runtime: its timer from creation, the
// gate, the failed history clear's box shown once outside any pass, and the first frame
// of libVLC's native output dismissing the welcome art.
#include "mainwindow/CommandIds.h"
#include "mainwindow/MainWindowProc.h"
#include "mainwindow/UiPollRules.h"
#include "mainwindow/WindowProperties.h"

#include "GatedStores.h"
#include "StandinMedia.h"
#include "TestFolders.h"
#include "TestMainWindow.h"
#include "VideoTestPlatform.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <memory>
#include <string>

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
        ShownInsidePass = host.PollPassRunning;
        EXPECT_EQ(owner, Main->Window);
        EXPECT_EQ(std::wstring(text), L"Playback history could not be completely cleared.");
        EXPECT_EQ(std::wstring(caption), L"Z9 Izeva Vuvida");
        EXPECT_EQ(flags, static_cast<UINT>(MB_ICONWARNING | MB_OK));
        Main->Clock.Advance(1000);
        SendMessageW(Main->Window, WM_TIMER, TIMER_UI_POLL, 0);
        PassRanMeanwhile = host.LastHealthSampleTick == Main->Clock.Now();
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
        return host.LastHealthSampleTick == main.Clock.Now();
    };
    EXPECT_TRUE(passRuns());
    host.InSizeMoveLoop = true;
    EXPECT_FALSE(passRuns());
    host.InSizeMoveLoop = false;
    host.ResizeCommitPending = true;
    EXPECT_FALSE(passRuns());
    host.ResizeCommitPending = false;
    host.PollPassRunning = true;  // as inside a modal loop a pass started
    EXPECT_FALSE(passRuns());
    host.PollPassRunning = false;
    host.EngineRetireState = 2;
    EXPECT_FALSE(passRuns());
    host.EngineRetireState = 0;
    EXPECT_TRUE(passRuns()) << "the first pass after sizing catches up";
    // Timer 1 is set at creation: the real timer runs passes on its own.
    const std::uint64_t before = host.LastHealthSampleTick;
    main.Clock.Advance(1000);
    EXPECT_TRUE(main.PumpUntil([&] { return host.LastHealthSampleTick != before; }, 3000));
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
    ASSERT_TRUE(host.HistoryClear.Start());
    ASSERT_TRUE(main.PumpUntil([] { return ClearBox::Shown > 0; }));
    main.PumpUntil([] { return false; }, 1200);  // further passes take nothing again
    EXPECT_EQ(ClearBox::Shown, 1);
    EXPECT_FALSE(ClearBox::ShownInsidePass);
    EXPECT_TRUE(ClearBox::PassRanMeanwhile);
    EXPECT_EQ(host.LastNotice, L"Playback history could not be completely cleared.");

    // While closing, a failure still queued shows nothing.
    host.Closing = true;
    SendMessageW(main.Window, WM_APP_HISTORY_CLEAR_FAILED, 0, 0);
    EXPECT_EQ(ClearBox::Shown, 1);
    host.Closing = false;
    ClearBox::Main = nullptr;
}

TEST(UiPoll, TheNativeOutputsThirdPictureDismissesTheWelcomeArt) {
    z9test::TempFolder folder;
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"a.mkv")));
    MainWindow main;
    PlayerHostWindow& host = *main.Host();
    ASSERT_TRUE(main.Play(folder.File(L"a.mkv")));
    ASSERT_TRUE(host.IsWelcomeOverlayShowing() || host.FirstFrameShown);
    ASSERT_TRUE(main.PumpUntil([&] { return host.FirstFrameShown; }));
    EXPECT_NE(GetPropW(host.VideoSurface, kPropFirstFramePresented), nullptr);
    EXPECT_FALSE(host.IsWelcomeOverlayShowing());
    EXPECT_GE(host.Engine.GetDisplayedPictures(), 3u);
}

// The player's own output (texture sharing through the test platform's one device): the
// third present after the media's confirmation shows the first frame, after a plain open too.
TEST(UiPoll, TheOwnOutputsThirdPresentAfterTheMediasConfirmationDismissesTheWelcomeArt) {
    z9test::TempFolder folder;
    const std::wstring clip = folder.File(L"a.mkv");
    ASSERT_TRUE(standin::WriteStandinMedia(clip, "duration=60000\nfps=25\nwidth=64\nheight=32"));
    z9test::VideoTestPlatform platform;  // outlives the window's engine
    platform.ShareOnOneDevice = true;
    platform.RecordPixels = false;
    MainWindow main(
        [&](MainWindowEnvironment& environment) { environment.Engine = enginetest::TestEnvironment(platform); });
    PlayerHostWindow& host = *main.Host();
    ASSERT_TRUE(host.OpenMediaRequest(clip, false, false));
    ASSERT_TRUE(main.PumpUntil([&] {
        host.Engine.PumpPendingMediaSwitch();
        return host.Engine.IsPlaying();
    }));
    ASSERT_FALSE(host.Engine.GetPlayerStatus().NativeOutput);
    ASSERT_TRUE(main.PumpUntil([&] { return host.FirstFrameShown; }));
    EXPECT_EQ(host.FirstFrame.MediaToken, host.Engine.CurrentMediaToken());
    EXPECT_GE(host.Engine.GetRendererStatsSnapshot().PresentedFrames - host.FirstFrame.PresentCount, 3u);
    EXPECT_NE(GetPropW(host.VideoSurface, kPropFirstFramePresented), nullptr);
    EXPECT_FALSE(host.IsWelcomeOverlayShowing());
    // A presented frame of this media lets the glass behind the chrome on.
    ASSERT_TRUE(host.MediaPresented);
    host.Settings.Modern = true;
    host.Settings.Explorer = false;
    host.Settings.UiMatteGlassPercent = 50;
    host.UpdateGpuGlassRegions();
    EXPECT_TRUE(host.GpuGlass.Enabled);
    host.MediaPresented = false;
    host.UpdateGpuGlassRegions();
    EXPECT_FALSE(host.GpuGlass.Enabled);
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
        const std::int64_t now = host.Engine.GetTime();
        const bool still = now >= 400000 && now == last;
        last = now;
        Sleep(100);
        return still;
    }));
    const auto sampleAfter = [&](std::uint64_t ms) {
        clock.Advance(ms);
        SendMessageW(main.Window, WM_TIMER, TIMER_UI_POLL, 0);
        EXPECT_EQ(host.LastHealthSampleTick, clock.Now());
    };
    const std::wstring recovered = L"Playback stopped making progress. Q9 requested one safe asynchronous recovery.";
    // The stand-in freezes reading, decoding, output and clock alike: a source-read stall,
    // whose threshold is 45 s while playing.
    sampleAfter(11000);  // past the open's 10 s transition: the classifier starts here
    sampleAfter(20000);
    sampleAfter(24999);
    EXPECT_NE(host.LastNotice, recovered) << "no stall before 45 s";
    sampleAfter(1001);
    EXPECT_EQ(host.LastNotice, recovered);
    EXPECT_EQ(host.OutputRequestTick, clock.Now());
    EXPECT_EQ(host.Engine.GetRestoreStatus().TrackedReopenPath, folder.File(L"a.mkv"));
    // A second stall of the same file waits for the reopen's confirmation, which the
    // media-change handler gives.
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
    host.Engine.Seek(65'000'000);
    ASSERT_TRUE(main.PumpUntil([&] { return host.Engine.GetTime() >= 65'000'000; }));
    pass();
    const std::wstring text = TextOf(timeLabel);
    EXPECT_EQ(text.substr(0, 4), L"01:0") << text;
    EXPECT_EQ(text.substr(5), L" / 10:00") << text;
    EXPECT_EQ(TextOf(playButton), L"Pause");
    EXPECT_NEAR(static_cast<double>(SendMessageW(host.SeekSlider, TBM_GETPOS, 0, 0)), 108.0, 2.0);

    host.TogglePlayPause();
    ASSERT_TRUE(main.PumpUntil([&] { return !host.Engine.IsPlaying(); }));
    pass();
    EXPECT_EQ(TextOf(playButton), L"Play");
}

// A player whose stop never returns keeps the next media waiting; with the experiment
// switched on exactly ("1") the engine is retired and replaced, never waited for.
void StartStuckSwitch(MainWindow& main, z9test::TempFolder& folder) {
    PlayerHostWindow& host = *main.Host();
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"a.mkv"), "duration=600000\nhang_stop=4000"));
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"b.mkv"), "duration=600000"));
    ASSERT_TRUE(main.Play(folder.File(L"a.mkv")));
    ASSERT_TRUE(host.OpenMediaRequest(folder.File(L"b.mkv"), false, false));
    main.Clock.Advance(3000);
    SendMessageW(main.Window, WM_TIMER, TIMER_UI_POLL, 0);
    EXPECT_TRUE(host.MediaSwitchWaitingReported);
}

TEST(UiPoll, WithoutTheExactSwitchAStuckStopOnlyGivesTheWaitingNotice) {
    enginetest::ScopedEnv variable(L"Q9_VIDEO_ASYNC_RETIRE_AB", L"11");
    z9test::TempFolder folder;
    MainWindow main(SharedClock);
    PlayerHostWindow& host = *main.Host();
    StartStuckSwitch(main, folder);
    EXPECT_EQ(host.EngineRetireState, 0);
    EXPECT_EQ(host.LastNotice,
              L"Media engine has not stopped. Latest file is queued; close/restart if it does not recover.");
}

TEST(UiPoll, AStuckEngineIsRetiredWarnedAboutAfterFifteenSecondsAndReplaced) {
    enginetest::ScopedEnv variable(L"Q9_VIDEO_ASYNC_RETIRE_AB", L"1");
    z9test::TempFolder folder;
    MainWindow main(SharedClock);
    PlayerHostWindow& host = *main.Host();
    enginetest::StandinHold("player_release", true);
    StartStuckSwitch(main, folder);
    ASSERT_EQ(host.EngineRetireState, 1);
    EXPECT_FALSE(host.EngineReady);
    EXPECT_TRUE(host.EngineStarting);
    EXPECT_EQ(host.LastNotice, L"Releasing previous media engine in background...");
    HWND statusLabel = GetDlgItem(main.Window, IDC_STATUS_LABEL);
    ASSERT_NE(statusLabel, nullptr);
    EXPECT_EQ(TextOf(statusLabel), host.LastNotice);
    ASSERT_TRUE(host.RetireRequest.Request.has_value());
    EXPECT_EQ(host.RetireRequest.Request->Path, folder.File(L"b.mkv"));

    const std::wstring blocked = L"Old media engine is still blocked. Close/restart if it does not recover.";
    const auto tick = [&](std::uint64_t ms) {
        main.Clock.Advance(ms);
        SendMessageW(main.Window, WM_TIMER, TIMER_UI_POLL, 0);
    };
    tick(14999);
    EXPECT_NE(host.LastNotice, blocked);
    tick(1);
    EXPECT_EQ(host.LastNotice, blocked);
    EXPECT_EQ(TextOf(statusLabel), blocked);
    host.LastNotice.clear();
    tick(5000);
    EXPECT_TRUE(host.LastNotice.empty()) << "the warning is given once";

    enginetest::StandinHold("player_release", false);
    ASSERT_TRUE(main.PumpUntil([&] { return host.Engine.IsAsyncReleaseDone(); }));
    host.InSizeMoveLoop = true;  // a release returning during a resize waits for its end
    tick(300);
    EXPECT_EQ(host.EngineRetireState, 1);
    host.InSizeMoveLoop = false;
    tick(300);
    EXPECT_EQ(host.EngineRetireState, 2);
    EXPECT_EQ(host.ReplacementStartTick, main.Clock.Now());
    // The replacement's start-up completion ends the retirement.
    EXPECT_TRUE(main.PumpUntil([&] { return host.EngineRetireState == 0 && host.EngineReady; }));
    // It reopens the retained media on the new engine and watches its first frame.
    EXPECT_FALSE(host.RetireRequest.Request.has_value());
    EXPECT_TRUE(host.LastNotice.empty());
    EXPECT_FALSE(host.PlaybackHalted);
    EXPECT_EQ(host.Engine.CurrentMediaPath(), folder.File(L"b.mkv"));
    EXPECT_EQ(host.FirstFrame.MediaToken, host.Engine.CurrentMediaToken());
}

}  // namespace
