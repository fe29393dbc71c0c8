// Release and retirement of the player on the stand-in runtime: the fixed release order,
// the asynchronous release with a stand-in that hangs in its stop or its releases (the UI
// thread stays free, the worker finishes when the stand-in lets go, nothing leaks), and
// the one stall recovery per file.
#include "common/AppMessageIds.h"
#include "engine/VlcBackend.h"

#include "PlayingEngine.h"
#include "StandinMedia.h"
#include "TestFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using enginetest::EngineWindows;
using enginetest::PlayingEngine;

template <typename Function>
Function StandinExport(const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"libvlc.dll"), name)));
}

// Once the stopped preview workers have let go of their instance references.
long LiveTotal() {
    EXPECT_TRUE(enginetest::PreviewWorkersEnded());
    return enginetest::StandinLiveObjects(0) + enginetest::StandinLiveObjects(1) + enginetest::StandinLiveObjects(2);
}
void Hold(const char* point, bool held) { StandinExport<void (*)(const char*, int)>("standin_hold")(point, held); }
int HeldCalls(const char* point) { return StandinExport<int (*)(const char*)>("standin_held_calls")(point); }
void ClearCalls() { StandinExport<void (*)()>("standin_calls_clear")(); }
std::vector<std::string> Calls() {
    auto read = StandinExport<size_t (*)(char*, size_t)>("standin_calls");
    std::string text(read(nullptr, 0) + 1, '\0');
    read(text.data(), text.size());
    std::istringstream words(text.c_str());
    std::vector<std::string> calls;
    for (std::string word; words >> word;) calls.push_back(word);
    return calls;
}
// True when `wanted` appears in `calls` in this order (other calls may come between).
bool InOrder(const std::vector<std::string>& calls, const std::vector<std::string>& wanted) {
    size_t next = 0;
    for (const std::string& call : calls)
        if (next < wanted.size() && call == wanted[next]) ++next;
    return next == wanted.size();
}
size_t CountOf(const std::vector<std::string>& calls, const std::string& name) {
    return static_cast<size_t>(std::count(calls.begin(), calls.end(), name));
}

// The UI thread answers: a message posted to the main window is dispatched.
bool UiThreadAnswers(EngineWindows& windows) {
    static UINT next = WM_APP + 0x60;
    const UINT message = next++;
    PostMessageW(windows.Main(), message, 0, 0);
    return windows.PumpUntil([&] { return windows.Find(windows.Main(), message) != nullptr; }, 2000);
}

// Waits, without touching the engine, until a thread is held at `point`.
bool WaitHeld(EngineWindows& windows, const char* point) {
    return windows.PumpUntil([&] { return HeldCalls(point) > 0; }, 10000);
}

// Plays `a`, then asks for `b` while `a`'s stop is held, and lets 3 s pass on the engine
// clock: the switch whose previous player never stopped.
bool StuckSwitch(PlayingEngine& p, const std::wstring& a, const std::wstring& b) {
    if (!p.OpenAndPlay(a)) return false;
    Hold("stopping", true);
    if (!p.Engine.OpenMedia(b)) return false;
    if (!WaitHeld(p.Windows, "stopping")) return false;
    p.Clock.Advance(3000);
    p.Engine.PumpPendingMediaSwitch();
    return p.Engine.GetSwitchStatus().SwitchStopTimedOut && p.Engine.GetSwitchStatus().MediaPending;
}

// An engine that holds no libVLC object.
void ExpectEmpty(const VlcBackend& engine) {
    const PlayerStatus status = engine.GetPlayerStatus();
    EXPECT_FALSE(status.HasPlayer);
    EXPECT_FALSE(status.HasInstance);
    EXPECT_FALSE(status.HasEventContext);
    EXPECT_FALSE(engine.GetSwitchStatus().MediaPending);
}

TEST(Release, ThePlayerGoesBackInItsFixedOrder) {
    z9test::TempFolder folder;
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"a.mkv")));
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"b.mkv")));
    {
        // Playing: stop first, the player before the instance, the log unset before it.
        PlayingEngine p;
        ASSERT_TRUE(p.Started());
        ASSERT_TRUE(p.OpenAndPlay(folder.File(L"a.mkv")));
        ClearCalls();
        EXPECT_TRUE(p.Engine.ReleasePlayer());
        const auto calls = Calls();
        EXPECT_TRUE(InOrder(calls, {"stop_async", "player_release", "log_unset", "release"}));
        EXPECT_EQ(1u, CountOf(calls, "player_release"));
        EXPECT_FALSE(p.Engine.GetPlayerStatus().HasEventContext);
        EXPECT_EQ(0u, p.Engine.GetPlayerStatus().SessionId);
    }
    EXPECT_EQ(0, LiveTotal());
    {
        // Stopped with a media waiting: no stop, the pending media before the player.
        PlayingEngine p(true);
        ASSERT_TRUE(p.Started());
        ASSERT_TRUE(p.OpenAndPlay(folder.File(L"a.mkv")));
        Hold("stopping", true);
        ASSERT_TRUE(p.Engine.OpenMedia(folder.File(L"b.mkv")));
        ASSERT_TRUE(WaitHeld(p.Windows, "stopping"));
        Hold("stopping", false);
        ASSERT_TRUE(p.Windows.PumpUntil([&] { return p.Engine.GetPlayerState() == libvlc_Stopped; }));
        ClearCalls();
        p.Engine.ReleasePlayer();
        const auto calls = Calls();
        EXPECT_EQ(0u, CountOf(calls, "stop_async"));
        EXPECT_TRUE(InOrder(calls, {"media_release", "player_release", "log_unset", "release"}));
        EXPECT_FALSE(p.Engine.GetSwitchStatus().MediaPending);
        EXPECT_FALSE(p.Engine.GetSwitchStatus().SwitchWaitingForStop);

        // An empty engine runs only the steps that always run; the report functions go last.
        p.Engine.ReleasePlayer();
        std::vector<std::wstring> stages;
        for (const auto& line : p.LogLines(L"VIDEO_BACKEND_STEP_BEGIN | stage="))
            stages.push_back(line.substr(line.find(L"stage=") + 6, line.find(L" | thread") - line.find(L"stage=") - 6));
        ASSERT_GE(stages.size(), 13u);
        EXPECT_EQ(std::vector<std::wstring>(stages.end() - 13, stages.end()),
                  (std::vector<std::wstring>{
                      L"libvlc_media_player_stop_async_before_release", L"player_event_context_media_clear_mutex",
                      L"pending_media_release", L"timeline_preview_shutdown", L"libvlc_media_player_release",
                      L"libvlc_log_unset", L"libvlc_instance_release", L"player_event_context_destroy",
                      L"reset_processing_status", L"reset_video_callbacks", L"player_event_context_destroy",
                      L"reset_processing_status", L"reset_video_callbacks"}));
    }
    EXPECT_EQ(0, LiveTotal());
}

TEST(Release, AStuckPlayerIsRetiredWithoutTheUiThreadWaiting) {
    z9test::TempFolder folder;
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"a.mkv")));
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"b.mkv")));
    {
        PlayingEngine p;
        ASSERT_TRUE(p.Started());
        RetiredPlayback retired;
        ASSERT_TRUE(p.OpenAndPlay(folder.File(L"a.mkv")));
        EXPECT_FALSE(p.Engine.RetireStuckPlayer(retired));  // nothing pending

        ASSERT_TRUE(StuckSwitch(p, folder.File(L"a.mkv"), folder.File(L"b.mkv")));
        ASSERT_TRUE(p.Engine.Stop());
        EXPECT_FALSE(p.Engine.RetireStuckPlayer(retired));  // the transport is stopped
        EXPECT_NE(nullptr, p.Engine.MediaPlayer());
        ASSERT_TRUE(p.Engine.Play(false));  // queued for the switch again
        p.Engine.ResetRestoreState(4000000);
        p.Engine.Pause();

        ASSERT_TRUE(p.Engine.RetireStuckPlayer(retired));
        EXPECT_EQ(folder.File(L"b.mkv"), retired.Path);
        EXPECT_EQ(4000000, retired.PositionUs);
        EXPECT_TRUE(retired.Paused);
        ExpectEmpty(p.Engine);
        EXPECT_FALSE(p.Engine.GetSwitchStatus().SwitchWaitingForStop);
        EXPECT_TRUE(p.Engine.GetPlayerStatus().ReleaseHeld);

        // The old player still hangs in its stop; the UI thread is free and the engine refuses.
        ASSERT_TRUE(WaitHeld(p.Windows, "stopping"));
        EXPECT_TRUE(UiThreadAnswers(p.Windows));
        EXPECT_FALSE(p.Engine.IsAsyncReleaseDone());
        EXPECT_FALSE(p.Engine.ReapAsyncRelease());
        EXPECT_FALSE(p.Engine.OpenMedia(folder.File(L"a.mkv")));
        EXPECT_TRUE(p.Engine.IsPreviousMediaStopping());
        EXPECT_TRUE(p.Engine.IsTransitionActive());
        p.Engine.SetViewMode(1);  // kept for the next player; the released output is left alone
        EXPECT_EQ(VideoViewMode::Fill, p.Engine.GetPlaybackSettings().ViewMode);
        EXPECT_EQ(0, p.Engine.VideoOutput().Status().ViewMode);
        EXPECT_FALSE(p.Engine.RetireStuckPlayer(retired));
        std::wstring error;
        EXPECT_FALSE(p.Engine.Initialize(p.Windows.Video(), false, false, error, true));
        EXPECT_EQ(L"Previous VLC release has not completed", error);
        // The close waits for the retirement: no second worker.
        const int threads = p.ThreadsStarted();
        EXPECT_TRUE(p.Engine.BeginAsyncShutdown());
        EXPECT_EQ(threads, p.ThreadsStarted());

        ClearCalls();
        Hold("stopping", false);
        ASSERT_TRUE(p.Windows.PumpUntil([&] { return p.Engine.IsAsyncReleaseDone(); }));
        EXPECT_EQ(0u, CountOf(Calls(), "stop_async"));  // a stuck player gets no second stop
        EXPECT_TRUE(p.Engine.ReapAsyncRelease());
        EXPECT_FALSE(p.Engine.GetPlayerStatus().ReleaseHeld);
        EXPECT_EQ(0, LiveTotal());

        // A replacement engine starts and reopens the file.
        ASSERT_TRUE(p.Engine.Initialize(p.Windows.Video(), false, false, error, true));
        const std::uint64_t id = p.Engine.GetPlayerStatus().StartupTaskId;
        ASSERT_TRUE(p.Windows.PumpUntil([&] {
            const auto& received = p.Windows.MainMessages();
            return std::any_of(received.begin(), received.end(), [&](const enginetest::PostedMessage& m) {
                return m.Message == WM_APP_VLC_STARTUP_DONE && m.WParam == id;
            });
        }));
        ASSERT_TRUE(p.Engine.AttachPreparedInstance(id, error));
        EXPECT_EQ(1, p.Engine.VideoOutput().Status().ViewMode);  // the mode chosen during the release
        EXPECT_TRUE(p.OpenAndPlay(retired.Path));
    }
    EXPECT_EQ(0, LiveTotal());
}

// The close with a stand-in that hangs in each of the calls the worker makes.
TEST(Release, TheCloseHandsEverythingToAWorkerWhateverLibVlcDoes) {
    z9test::TempFolder folder;
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"a.mkv")));
    for (const char* point : {"stop_async", "player_release", "release"}) {
        SCOPED_TRACE(point);
        // The timeline preview's worker and parser hold references of their own and may let
        // go of the instance after the release worker: without them, the worker's call is the
        // last and the one the hold stops.
        enginetest::StandinFailNext("parser_new", 1000);
        {
            PlayingEngine p;
            ASSERT_TRUE(p.Started());
            ASSERT_TRUE(p.OpenAndPlay(folder.File(L"a.mkv")));
            Hold(point, true);
            ClearCalls();
            EXPECT_TRUE(p.Engine.BeginAsyncShutdown());
            ExpectEmpty(p.Engine);
            ASSERT_TRUE(WaitHeld(p.Windows, point));
            EXPECT_TRUE(UiThreadAnswers(p.Windows));
            EXPECT_FALSE(p.Engine.IsAsyncReleaseDone());
            EXPECT_FALSE(p.Engine.ReapAsyncRelease());
            const int threads = p.ThreadsStarted();
            EXPECT_TRUE(p.Engine.BeginAsyncShutdown());
            EXPECT_EQ(threads, p.ThreadsStarted());

            Hold(point, false);
            ASSERT_TRUE(p.Windows.PumpUntil([&] { return p.Engine.IsAsyncReleaseDone(); }));
            const auto calls = Calls();
            EXPECT_TRUE(InOrder(calls, {"stop_async", "player_release", "log_unset", "release"}));
            EXPECT_EQ(1u, CountOf(calls, "player_release"));
            EXPECT_TRUE(p.Engine.ReapAsyncRelease());
        }
        enginetest::StandinFailNext("parser_new", 0);
        EXPECT_EQ(0, LiveTotal());
    }
}

TEST(Release, TeardownWaitsForAnUnfinishedReleaseAndReleasesNothingTwice) {
    z9test::TempFolder folder;
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"a.mkv")));
    {
        PlayingEngine p;
        ASSERT_TRUE(p.Started());
        ASSERT_TRUE(p.OpenAndPlay(folder.File(L"a.mkv")));
        Hold("player_release", true);
        ClearCalls();
        ASSERT_TRUE(p.Engine.BeginAsyncShutdown());
        ASSERT_TRUE(WaitHeld(p.Windows, "player_release"));
        std::thread letGo([] {
            Sleep(200);
            Hold("player_release", false);
        });
        p.Engine.Teardown();
        letGo.join();
        EXPECT_FALSE(p.Engine.GetPlayerStatus().ReleaseHeld);
        const auto calls = Calls();
        EXPECT_EQ(1u, CountOf(calls, "player_release"));
        EXPECT_TRUE(InOrder(calls, {"stop_async", "player_release", "log_unset", "release"}));
    }
    EXPECT_EQ(0, LiveTotal());

    // An engine that never started: an empty state, released at once; a worker that
    // cannot be started leaves everything where it was.
    VlcBackend empty(enginetest::TestEnvironment());
    EXPECT_TRUE(empty.BeginAsyncShutdown());
    ASSERT_TRUE(empty.GetPlayerStatus().ReleaseHeld);
    EngineWindows windows;
    ASSERT_TRUE(windows.PumpUntil([&] { return empty.IsAsyncReleaseDone(); }));
    EXPECT_TRUE(empty.ReapAsyncRelease());
    VlcBackend noThreads(enginetest::TestEnvironment([](std::function<void()>) { return false; }));
    EXPECT_TRUE(noThreads.BeginAsyncShutdown());
    EXPECT_FALSE(noThreads.GetPlayerStatus().ReleaseHeld);
    EXPECT_TRUE(noThreads.IsAsyncReleaseDone());
}

TEST(Recovery, OneReopenInPlacePerFile) {
    z9test::TempFolder folder;
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"a.mkv")));
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"b.mkv")));
    const std::wstring a = folder.File(L"a.mkv");
    {
        PlayingEngine p(true);
        ASSERT_TRUE(p.Started());
        ASSERT_TRUE(p.OpenAndPlay(a));
        p.Engine.Pause();
        ASSERT_TRUE(p.Engine.QueuePlaybackRecovery());
        EXPECT_EQ(a, p.Engine.GetRestoreStatus().TrackedReopenPath);
        EXPECT_EQ(p.Engine.GetSwitchStatus().CurrentMediaToken, p.Engine.GetSwitchStatus().TrackedReopenToken);
        EXPECT_TRUE(p.Engine.GetTransportStatus().PauseWhenStarted);
        EXPECT_TRUE(p.Engine.GetRestoreStatus().TrackRestorePending);
        EXPECT_FALSE(p.Engine.QueuePlaybackRecovery());  // switching
        ASSERT_TRUE(p.PumpUntil([&] { return !p.Engine.IsMediaSwitchPending(); }));
        EXPECT_FALSE(p.Engine.QueuePlaybackRecovery());  // the same file again

        // A fresh open of another file and back allows one more.
        ASSERT_TRUE(p.OpenAndPlay(folder.File(L"b.mkv")));
        ASSERT_TRUE(p.OpenAndPlay(a));
        EXPECT_TRUE(p.Engine.GetRestoreStatus().TrackedReopenPath.empty());
        EXPECT_TRUE(p.Engine.QueuePlaybackRecovery());

        const auto lines = p.LogLines(L"VLC_PLAYBACK_RECOVERY_QUEUED");
        ASSERT_EQ(2u, lines.size());
        EXPECT_NE(std::wstring::npos, lines[0].find(L" | paused=1 | stop_async_before_set_media=1 | attempt=1"));
        EXPECT_NE(std::wstring::npos, lines[1].find(L" | paused=0 | "));
    }
    EXPECT_EQ(0, LiveTotal());
}

}  // namespace
