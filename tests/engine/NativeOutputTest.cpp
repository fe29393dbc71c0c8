// libVLC's own output as the fallback, on the stand-in runtime and the real Direct3D 11
// output: the preflight that prepares its instance on a worker (budget, retry, stale
// tasks, releases off the user-interface thread), the guarded switch onto it with its
// test hook, and the native output's real pixels and displayed-picture count.
#include "engine/VlcBackend.h"

#include "PlayingEngine.h"
#include "StandinMedia.h"
#include "TestFolders.h"
#include "WindowCapture.h"

#include "../video/VideoTestPlatform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>

namespace {

using enginetest::PlayingEngine;
using enginetest::ScopedEnv;

// An engine playing a file on its own output, whose detached threads a test may refuse.
struct CustomPlayback {
    explicit CustomPlayback(bool diagnostics = true)
        : P(
              diagnostics,
              [this](EngineEnvironment& e) {
                  e.OutputPlatform = &Platform;
                  e.StartThread = [this, inner = e.StartThread](std::function<void()> work) {
                      return !RefuseThreads.load() && inner(std::move(work));
                  };
              },
              false) {}

    bool Play(const char* name = "film.mkv") {
        Path = Folder.File(std::wstring(name, name + std::strlen(name)));
        return P.Started() && standin::WriteStandinMedia(Path, "duration=60000\n") && P.OpenAndPlay(Path);
    }
    bool WaitPrepared() {
        return P.PumpUntil([&] { return P.Engine.IsNativePreflightReady(); });
    }
    // Schedules a preflight and waits until its worker has finished.
    bool Prepare() {
        std::wstring error;
        return P.Engine.ScheduleNativePreflight(error) && WaitPrepared();
    }

    z9test::VideoTestPlatform Platform;  // outlives the engine
    std::atomic<bool> RefuseThreads{false};
    z9test::TempFolder Folder;
    std::wstring Path;
    PlayingEngine P;
};

// The surface as the screen shows it (its own DC is a GL drawable under Wine).
bool CaptureSurface(HWND surface, z9test::CapturedImage& image) {
    RECT area{};
    if (!GetClientRect(surface, &area)) return false;
    MapWindowPoints(surface, nullptr, reinterpret_cast<POINT*>(&area), 2);
    return z9test::CaptureScreenArea(area, image);
}

bool WaitNoPreflightWorker(PlayingEngine& p) {
    return p.PumpUntil([] { return NativePreflightsInFlight().load() == 0; });
}

TEST(NativePreflight, TwoWorkersAtMostEvenAbandonedOnesAndNeverOnTheUiThread) {
    CustomPlayback c;
    ASSERT_TRUE(c.Play());
    VlcBackend& e = c.P.Engine;
    std::wstring error;
    enginetest::StandinNewClear();
    enginetest::StandinHold("libvlc_new", true);

    ASSERT_TRUE(e.ScheduleNativePreflight(error)) << error;
    EXPECT_TRUE(e.ScheduleNativePreflight(error));  // the running task serves
    ASSERT_TRUE(c.P.PumpUntil([] { return enginetest::StandinHeldCalls("libvlc_new") == 1; }));
    EXPECT_TRUE(e.HasNativePreflight() && e.IsNativePreflightCurrent());
    EXPECT_FALSE(e.IsNativePreflightReady());

    e.CancelNativePreflight();
    ASSERT_TRUE(e.ScheduleNativePreflight(error)) << error;
    ASSERT_TRUE(c.P.PumpUntil([] { return enginetest::StandinHeldCalls("libvlc_new") == 2; }));
    e.CancelNativePreflight();
    EXPECT_FALSE(e.ScheduleNativePreflight(error));
    EXPECT_EQ(error, L"Native preflight budget exhausted");
    EXPECT_FALSE(e.HasNativePreflight());
    EXPECT_EQ(NativePreflightsInFlight().load(), 2);

    // The abandoned workers finish and release what they made themselves.
    enginetest::StandinHold("libvlc_new", false);
    ASSERT_TRUE(WaitNoPreflightWorker(c.P));
    EXPECT_TRUE(c.P.PumpUntil([] { return enginetest::StandinLiveObjects(0) == 1; }));
    ASSERT_EQ(enginetest::StandinNewCount(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NE(enginetest::StandinNewThread(i), GetCurrentThreadId());
        EXPECT_NE(enginetest::StandinNewOptions(i).find("--verbose=1"), std::string::npos);  // the native list
    }
    // A slot is free again.
    ASSERT_TRUE(e.ScheduleNativePreflight(error)) << error;
    ASSERT_TRUE(c.WaitPrepared());
    EXPECT_TRUE(e.IsNativePreflightPrepared());
}

TEST(NativePreflight, RefusalsLeaveNoTaskAndNoSlot) {
    {
        PlayingEngine native;  // libVLC's own output already draws
        ASSERT_TRUE(native.Started());
        std::wstring error;
        EXPECT_FALSE(native.Engine.ScheduleNativePreflight(error));
        EXPECT_EQ(error, L"Native preflight requires an active custom D3D11 media player");
        EXPECT_FALSE(native.Engine.HasNativePreflight());
    }
    CustomPlayback c;
    std::wstring error;
    ASSERT_TRUE(c.P.Started());
    EXPECT_FALSE(c.P.Engine.ScheduleNativePreflight(error));  // no media yet
    EXPECT_EQ(error, L"Native preflight requires an active custom D3D11 media player");
    ASSERT_TRUE(c.Play());
    c.RefuseThreads = true;
    EXPECT_FALSE(c.P.Engine.ScheduleNativePreflight(error));
    EXPECT_EQ(error, L"Could not schedule async native preflight");
    EXPECT_FALSE(c.P.Engine.HasNativePreflight());
    EXPECT_EQ(NativePreflightsInFlight().load(), 0);
}

TEST(NativePreflight, AFailedTaskIsRetriedAndItsTextReachesTheSwitch) {
    CustomPlayback c;
    ASSERT_TRUE(c.Play());
    VlcBackend& e = c.P.Engine;
    std::wstring error;
    enginetest::StandinFailNext("libvlc_new", 1);
    ASSERT_TRUE(c.Prepare());
    EXPECT_TRUE(e.HasNativePreflightFailed());
    EXPECT_FALSE(e.IsNativePreflightPrepared());

    ASSERT_TRUE(e.ScheduleNativePreflight(error));  // replaces the failed task
    ASSERT_TRUE(c.WaitPrepared());
    EXPECT_TRUE(e.IsNativePreflightPrepared());

    e.CancelNativePreflight();
    enginetest::StandinFailNext("media_player_new", 1);
    ASSERT_TRUE(c.Prepare());
    EXPECT_FALSE(e.SwitchToNativeOutput(error));
    EXPECT_EQ(error, L"Async native preflight could not create media player");
    EXPECT_FALSE(e.GetPlayerStatus().NativeOutput);
    EXPECT_FALSE(e.HasNativePreflight());
    EXPECT_EQ(c.P.LogLines(L"VIDEO_OUTPUT_NATIVE_PREFLIGHT_RETRY | previous_result=failed").size(), 1u);
    EXPECT_EQ(c.P.LogLines(L"VIDEO_OUTPUT_NATIVE_PREFLIGHT | scheduled=1 | ui_thread=0").size(), 3u);
}

TEST(NativePreflight, ATaskMadeForAnotherMediaIsNeverCommitted) {
    CustomPlayback c;
    ASSERT_TRUE(c.Play());
    VlcBackend& e = c.P.Engine;
    std::wstring error;
    ASSERT_TRUE(c.Prepare());
    ASSERT_TRUE(e.IsNativePreflightCurrent());

    // A reopen in place keeps the task, under a new media token.
    ASSERT_TRUE(e.QueuePlaybackRecovery());
    ASSERT_TRUE(c.P.PumpUntil([&] { return !e.IsMediaSwitchPending() && e.GetPlayerState() == libvlc_Playing; }));
    enginetest::StandinNewClear();
    EXPECT_FALSE(e.IsNativePreflightCurrent());
    EXPECT_FALSE(e.CommitPreparedNativeOutput(error));
    EXPECT_EQ(error, L"Prepared native VLC output is unavailable or stale; async retry required");
    EXPECT_TRUE(e.HasNativePreflight() && e.IsNativePreflightPrepared());
    EXPECT_FALSE(e.GetPlayerStatus().NativeOutput);

    EXPECT_FALSE(e.SwitchToNativeOutput(error));
    EXPECT_EQ(error, L"Prepared native preflight was not consumable; asynchronous retry required");
    EXPECT_FALSE(e.HasNativePreflight());
    EXPECT_EQ(enginetest::StandinNewCount(), 0);  // no synchronous libvlc_new in its place
    EXPECT_TRUE(c.P.PumpUntil([] { return enginetest::StandinLiveObjects(0) == 1; }));
    EXPECT_EQ(c.P.LogLines(L"VIDEO_OUTPUT_PREPARED_COMMIT_REJECTED | no_sync_preflight=1").size(), 1u);
    EXPECT_EQ(c.P.LogLines(L"VIDEO_OUTPUT_PREPARED_COMMIT_REJECTED | sync_fallback_blocked=1").size(), 1u);
}

TEST(NativePreflight, GivenUpInstancesAreReleasedOffTheUiThread) {
    CustomPlayback c;
    ASSERT_TRUE(c.Play());
    VlcBackend& e = c.P.Engine;
    std::wstring error;

    // A prepared task: a dispose thread releases its instance while the UI goes on.
    ASSERT_TRUE(c.Prepare());
    enginetest::StandinHold("release", true);
    e.CancelNativePreflight();
    ASSERT_TRUE(c.P.PumpUntil([] { return enginetest::StandinHeldCalls("release") == 1; }));
    EXPECT_EQ(enginetest::StandinLiveObjects(0), 2);
    enginetest::StandinHold("release", false);
    EXPECT_TRUE(c.P.PumpUntil([] { return enginetest::StandinLiveObjects(0) == 1; }));

    // A running task: its worker releases what it made once it ends.
    enginetest::StandinHold("libvlc_new", true);
    ASSERT_TRUE(e.ScheduleNativePreflight(error));
    ASSERT_TRUE(c.P.PumpUntil([] { return enginetest::StandinHeldCalls("libvlc_new") == 1; }));
    e.CancelNativePreflight();
    enginetest::StandinHold("libvlc_new", false);
    ASSERT_TRUE(WaitNoPreflightWorker(c.P));
    EXPECT_EQ(enginetest::StandinLiveObjects(0), 1);

    // No dispose thread to be had: the instance goes on the calling thread.
    ASSERT_TRUE(c.Prepare());
    c.RefuseThreads = true;
    e.CancelNativePreflight();
    EXPECT_EQ(enginetest::StandinLiveObjects(0), 1);
}

TEST(NativePreflight, TheShutdownReleaseDropsAPreparedTaskOnItsWorker) {
    CustomPlayback c;
    ASSERT_TRUE(c.Play());
    VlcBackend& e = c.P.Engine;
    std::wstring error;
    ASSERT_TRUE(c.Prepare());
    ASSERT_TRUE(e.BeginAsyncShutdown());
    EXPECT_FALSE(e.HasNativePreflight());
    ASSERT_TRUE(c.P.PumpUntil([&] { return e.IsAsyncReleaseDone(); }));
    EXPECT_TRUE(e.ReapAsyncRelease());
    // The timeline preview's worker and parser may hold the instance a moment longer and let
    // go of it on their own thread: the instance lives until its last reference.
    EXPECT_TRUE(c.P.PumpUntil([] { return enginetest::StandinLiveObjects(0) == 0; }));
    EXPECT_EQ(enginetest::StandinLiveObjects(1), 0);
}

TEST(NativeSwitch, PlaysOnThePreparedInstanceWithRealPixels) {
    CustomPlayback c;
    // Shown for the pixels, hidden again before the engine goes: under Wine the release
    // of a player whose child window sits in a visible surface hangs in the stand-in.
    struct Shown {
        HWND Window;
        ~Shown() { ShowWindow(Window, SW_HIDE); }
    } shown{c.P.Windows.Main()};
    ShowWindow(c.P.Windows.Main(), SW_SHOWNOACTIVATE);
    ASSERT_TRUE(c.Play());
    VlcBackend& e = c.P.Engine;
    z9test::PumpMessagesFor(1000);
    z9test::CapturedImage before;
    ASSERT_TRUE(CaptureSurface(c.P.Windows.Video(), before));
    EXPECT_EQ(e.GetDisplayedPictures(), 0u);  // the engine's own output counts none

    std::wstring error;
    ASSERT_TRUE(c.Prepare());
    enginetest::StandinNewClear();
    ASSERT_TRUE(e.CommitPreparedNativeOutput(error)) << error;
    EXPECT_EQ(enginetest::StandinNewCount(), 0);
    EXPECT_TRUE(e.GetPlayerStatus().NativeOutput);
    EXPECT_FALSE(e.HasNativePreflight());
    EXPECT_EQ(e.CurrentMediaPath(), c.Path);
    // The old player's preview worker gives its instance back once it has ended.
    ASSERT_TRUE(enginetest::PreviewWorkersEnded());
    EXPECT_EQ(enginetest::StandinLiveObjects(0), 1);
    EXPECT_EQ(enginetest::StandinLiveObjects(1), 1);
    EXPECT_TRUE(e.CommitPreparedNativeOutput(error));  // already there: nothing happens

    ASSERT_TRUE(c.P.PumpUntil([&] { return e.GetDisplayedPictures() > 2; }));
    z9test::PumpMessagesFor(500);
    z9test::CapturedImage after;
    ASSERT_TRUE(CaptureSurface(c.P.Windows.Video(), after));
    ASSERT_EQ(after.Pixels.size(), before.Pixels.size());
    const int x = after.Width / 4, y = after.Height / 2;
    EXPECT_NE(after.At(x, y), before.At(x, y));

    // While a media switch waits for the previous media to stop, nothing is counted.
    const std::wstring next = c.Folder.File(L"next.mkv");
    ASSERT_TRUE(standin::WriteStandinMedia(next, "duration=60000\n"));
    enginetest::StandinHold("stopping", true);
    ASSERT_TRUE(e.OpenMedia(next));
    EXPECT_EQ(e.GetDisplayedPictures(), 0u);
    enginetest::StandinHold("stopping", false);
    ASSERT_TRUE(c.P.PumpUntil([&] { return e.GetDisplayedPictures() > 2; }));

    for (const wchar_t* line : {
             L"VIDEO_OUTPUT_PREFLIGHT | result=ready | custom_retained_until_commit=1",
             L"VIDEO_OUTPUT_COMMIT_PHASE | output=native | phase=release_shutdown | elapsed_ms=0 | ui_thread=1",
             L"VIDEO_OUTPUT_COMMIT_PHASE | output=native | phase=attach | elapsed_ms=0 | ui_thread=1",
             L"VIDEO_OUTPUT_COMMIT_PHASE | output=native | phase=total | elapsed_ms=0 | ui_thread=1",
             L"VIDEO_OUTPUT_TRANSITION_TIMING | phase=commit | elapsed_ms=0 | ui_thread=1",
             L"VIDEO_OUTPUT_TRANSITION | custom->native | committed | position_restored=queued",
         })
        EXPECT_EQ(c.P.LogLines(line).size(), 1u) << std::string(line, line + wcslen(line));
    EXPECT_EQ(c.P.LogLines(L"VIDEO_OUTPUT_PREFLIGHT_TIMING | phase=").size(), 2u);
}

TEST(NativeSwitch, TheTestHookKeepsTheCustomOutput) {
    const struct {
        const wchar_t* Value;
        bool Injected;
    } rows[] = {{L"1x", true}, {L"1", true}, {L"0", false}};
    for (const auto& row : rows) {
        CustomPlayback c;
        ASSERT_TRUE(c.Play());
        VlcBackend& e = c.P.Engine;
        std::wstring error;
        ASSERT_TRUE(c.Prepare());
        ScopedEnv hook(L"Q9_VIDEO_TEST_NATIVE_PREFLIGHT_FAIL", row.Value);
        EXPECT_EQ(e.SwitchToNativeOutput(error), !row.Injected) << error;
        EXPECT_EQ(e.GetPlayerStatus().NativeOutput, !row.Injected);
        if (!row.Injected) continue;
        EXPECT_EQ(error, L"Diagnostic native preflight failure injected; custom playback retained");
        EXPECT_TRUE(e.IsNativePreflightPrepared());  // the task stays
        EXPECT_EQ(e.GetPlayerState(), libvlc_Playing);
        EXPECT_EQ(c.P.LogLines(L"VIDEO_OUTPUT_PREFLIGHT | result=injected_failure | custom_retained=1").size(), 1u);
    }
}

}  // namespace
