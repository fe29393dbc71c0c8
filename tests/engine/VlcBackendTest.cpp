// The engine object, its timed steps, start-up on the cold-start worker and the media
// player with its callbacks, against the stand-in libVLC runtime, with real windows
// receiving what the engine posts.
#include "common/AppMessageIds.h"
#include "engine/BackendStep.h"
#include "engine/RuntimeEnvironment.h"
#include "engine/VlcBackend.h"
#include "engine/VlcLogCallback.h"

#include "../diagnostics/LogFileText.h"
#include "../video/VideoTestPlatform.h"
#include "EngineWindows.h"
#include "ManualClock.h"
#include "PlayingEngine.h"
#include "StandinMedia.h"
#include "TestFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using enginetest::EngineWindows;
using enginetest::HeldThreads;
using enginetest::NoExtensions;
using enginetest::ScopedEnv;
using enginetest::StartEngine;
using enginetest::TestEnvironment;

// Refuses each thread without running the function it was given, so an engine built on it sees its
// start-up worker fail to start.
const ThreadStarter kNoThreads = [](std::function<void()>) { return false; };

// An engine with no instance, player, callback context or session.
void ExpectHoldsNoLibVlcObject(const VlcBackend& engine) {
    // The status is copied once, so the four checks describe the same moment. A session id of 0
    // stands for no player, which is why a started player is checked elsewhere for a non-zero one.
    const PlayerStatus status = engine.GetPlayerStatus();
    EXPECT_FALSE(status.HasInstance);
    EXPECT_FALSE(status.HasPlayer);
    EXPECT_FALSE(status.HasEventContext);
    EXPECT_EQ(status.SessionId, 0u);
}

// Matches by substring and keeps order and duplicates, so size() counts how often a line was
// written and an empty result means it was not written. A part that is also the beginning of a
// longer text matches that one too, as VIDEO_BACKEND_STEP does for both the BEGIN and the END
// lines.
std::vector<std::wstring> LogLinesContaining(const std::vector<std::wstring>& lines, const std::wstring& part) {
    std::vector<std::wstring> found;
    for (const std::wstring& line : lines) {
        if (line.find(part) != std::wstring::npos) found.push_back(line);
    }
    return found;
}

// Pins the values an engine reports before any start. The times and the applied scale use -1 for
// "none", because 0 would be a real position, while ids and epochs use 0.
TEST(VlcBackend, AFreshEngineHoldsNothingAndHasItsDefaults) {
    VlcBackend engine(TestEnvironment());
    ExpectHoldsNoLibVlcObject(engine);
    EXPECT_EQ(engine.GetPlayerStatus().StartupTaskId, 0u);
    EXPECT_FALSE(engine.GetPlayerStatus().ReleaseHeld);
    const PlaybackSettingsStatus settings = engine.GetPlaybackSettings();
    EXPECT_EQ(settings.Volume, 75);
    EXPECT_FLOAT_EQ(settings.RateFactor, 1.0f);
    EXPECT_FLOAT_EQ(settings.SubtitleTextScale, 0.85f);
    EXPECT_FLOAT_EQ(settings.AppliedVideoScale, -1.0f);
    EXPECT_EQ(settings.ViewMode, VideoViewMode::Fit);
    EXPECT_EQ(engine.GetRestoreStatus().ResumeTargetUs, -1);
    EXPECT_EQ(engine.GetTransportStatus().LastSeekTargetUs, -1);
    EXPECT_EQ(engine.GetTransportStatus().AckTimeUs, -1);
    EXPECT_EQ(engine.VideoOutput().Status().OutputEpoch, 0u);
    // Without a player the state is -1, which differs from libvlc_NothingSpecial, the state that a
    // newly attached player reports in the cold-start test.
    EXPECT_EQ(engine.GetPlayerState(), -1);
    EXPECT_EQ(engine.GetAudioDelay(), 0);
    EXPECT_EQ(engine.MediaPlayer(), nullptr);
    EXPECT_FALSE(engine.ConsumeMediaConfirmation());
}

// Runs one step in four settings: no session, a session that is off, and twice with logging on.
// The counter proves that the step itself runs in all of them, so diagnostics decide only about
// the lines and not about the work or its result.
TEST(VlcBackend, TimedStepsAreLoggedOnlyWhileDiagnosticsAreOn) {
    testsupport::ManualClock clock(1000);
    int runs = 0;
    // This step returns nothing and counts as a success, while the steps below that return a bool
    // have their own result handed back.
    EXPECT_TRUE(RunBackendStep(nullptr, L"no_session", [&] { ++runs; }));
    DiagnosticsSession session;
    EXPECT_FALSE(RunBackendStep(
        &session, L"logging_off",
        [&] {
            ++runs;
            return false;
        },
        clock));
    EXPECT_EQ(runs, 2);

    // A new session starts switched off, and the log path is asked for only after this toggle.
    session.ToggleFromHotkey();
    const std::wstring path = session.GetLogPath();
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(RunBackendStep(
        &session, L"instant",
        [&] {
            ++runs;
            return true;
        },
        clock));
    EXPECT_FALSE(RunBackendStep(
        &session, L"slow_and_failing",
        [&] {
            ++runs;
            // The manual clock moves only here, inside the step, so the END line must show exactly
            // 42 ms, and the instant step before it exactly 0.
            clock.Advance(42);
            return false;
        },
        clock));
    EXPECT_EQ(runs, 4);
    session.Close();

    // A step runs on the calling thread, so both of its lines must carry the id of this one.
    const std::wstring thread = std::to_wstring(GetCurrentThreadId());
    const std::vector<std::wstring> lines = LogLinesContaining(z9test::ReadLogLines(path), L"VIDEO_BACKEND_STEP");
    // Two logged steps with a BEGIN and an END line each make four. A line from the step that ran
    // before the toggle would raise the count.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[0].find(L"VIDEO_BACKEND_STEP_BEGIN | stage=instant | thread=" + thread), std::wstring::npos);
    // Checking the end of the line makes elapsed_ms the last field and its value complete: a plain
    // search for elapsed_ms=0 would also accept a longer text after it.
    EXPECT_TRUE(lines[1].ends_with(L"VIDEO_BACKEND_STEP_END | stage=instant | thread=" + thread + L" | elapsed_ms=0"));
    EXPECT_NE(lines[2].find(L"VIDEO_BACKEND_STEP_BEGIN | stage=slow_and_failing"), std::wstring::npos);
    EXPECT_TRUE(lines[3].ends_with(L"stage=slow_and_failing | thread=" + thread + L" | elapsed_ms=42"));
    EXPECT_TRUE(LogLinesContaining(z9test::ReadLogLines(path), L"logging_off").empty());
}

// Follows a cold start through its two halves: Initialize hands the work to a worker and returns
// with a task id, and the player appears only when that id is passed to AttachPreparedInstance
// after the completion message. Settings made before the first half must reach the player in the
// second.
TEST(VlcBackend, ColdStartAttachesAPlayerWithTheEngineSettings) {
    ScopedEnv native(L"Q9_VIDEO_NATIVE_OUTPUT", L"1");
    EngineWindows windows;
    VlcBackend engine(TestEnvironment());
    // Both values are out of range on purpose. The volume 150 must arrive at the player as 100,
    // and the mode 7 must become 2, the value of VideoViewMode::Original.
    engine.SetVolume(150);
    engine.SetViewMode(7);
    EXPECT_FALSE(engine.SetRate(1.5f));  // no player yet: kept for the next one
    std::wstring error;
    ASSERT_TRUE(engine.Initialize(windows.Video(), true, false, error, false)) << error;
    PlayerStatus status = engine.GetPlayerStatus();
    EXPECT_TRUE(status.NativeOutput);
    EXPECT_FALSE(status.HasPlayer);  // the player comes with the completion message
    const std::uint64_t taskId = status.StartupTaskId;
    ASSERT_NE(taskId, 0u);
    EXPECT_TRUE(status.ConfigurationSummary.starts_with(L"output=native "));

    // The completion goes to the main window, not to the video window passed to Initialize. It is
    // a posted message, so the test has to pump its queue to receive it.
    ASSERT_TRUE(windows.PumpUntil([&] { return windows.Find(windows.Main(), WM_APP_VLC_STARTUP_DONE); }));
    const enginetest::PostedMessage done = *windows.Find(windows.Main(), WM_APP_VLC_STARTUP_DONE);
    EXPECT_EQ(done.WParam, taskId);
    EXPECT_EQ(done.LParam, 0);
    // A window's messages are handled on the thread that created the window, so the completion is
    // received here although a worker did the preparation.
    EXPECT_EQ(done.Thread, GetCurrentThreadId());

    ASSERT_TRUE(engine.AttachPreparedInstance(taskId, error)) << error;
    EXPECT_EQ(error, L"");
    status = engine.GetPlayerStatus();
    ASSERT_TRUE(status.HasPlayer);
    EXPECT_TRUE(status.HasEventContext);
    EXPECT_NE(status.SessionId, 0u);
    // Attaching uses the task up. That is what makes the repeated call below fail, and that
    // failure must leave the player already attached in place.
    EXPECT_EQ(status.StartupTaskId, 0u);
    libvlc_media_player_t* player = engine.MediaPlayer();
    EXPECT_EQ(libvlc_audio_get_volume(player), 100);
    EXPECT_FLOAT_EQ(libvlc_media_player_get_rate(player), 1.5f);
    EXPECT_EQ(libvlc_media_player_get_hwnd(player), windows.Video());
    EXPECT_EQ(engine.GetPlaybackSettings().ViewMode, VideoViewMode::Original);
    EXPECT_EQ(engine.VideoOutput().Status().ViewMode, 2);
    EXPECT_EQ(engine.GetPlayerState(), libvlc_NothingSpecial);

    // The same message again finds no task.
    EXPECT_FALSE(engine.AttachPreparedInstance(taskId, error));
    EXPECT_EQ(engine.MediaPlayer(), player);
}

// The player's messages go to the video window with the player's session and the token
// of the media they are about, through the engine's own media switch.
TEST(VlcBackend, PlayerMessagesCarryTheSessionAndMediaToken) {
    ScopedEnv native(L"Q9_VIDEO_NATIVE_OUTPUT", L"1");
    EngineWindows windows;
    VlcBackend engine(TestEnvironment());
    std::wstring error;
    ASSERT_TRUE(StartEngine(engine, windows, error)) << error;
    const LPARAM session = static_cast<LPARAM>(engine.GetPlayerStatus().SessionId);
    // Drops the start-up messages, among them the completion sent to the main window. Otherwise
    // the later check that the main window received nothing would fail.
    windows.Clear();

    z9test::TempFolder folder;
    // The duration is in milliseconds, so this media reaches its end by itself after about 0.3 s
    // and no seek or stop is needed to get the end message.
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"short.mkv"), "duration=300"));
    ASSERT_TRUE(z9test::WriteFileBytes(folder.File(L"broken.mkv"), "not a video"));

    ASSERT_TRUE(engine.OpenMedia(folder.File(L"short.mkv")));
    // The token is taken right after the open, before any message is pumped, and is then compared
    // with the one that the messages carry.
    const WPARAM first = static_cast<WPARAM>(engine.GetSwitchStatus().CurrentMediaToken);
    ASSERT_TRUE(windows.PumpUntil([&] { return windows.Find(windows.Video(), WM_APP_VLC_END_OF_STREAM); }));
    const auto& video = windows.VideoMessages();
    EXPECT_EQ(*windows.Find(windows.Video(), WM_APP_VLC_MEDIA_CHANGED),
              (enginetest::PostedMessage{WM_APP_VLC_MEDIA_CHANGED, first, session}));
    EXPECT_EQ(*windows.Find(windows.Video(), WM_APP_VLC_END_OF_STREAM),
              (enginetest::PostedMessage{WM_APP_VLC_END_OF_STREAM, first, session}));
    // The player may report other states around Playing, so the test only asks that Playing is
    // among them, but each state message must carry this player's session.
    std::vector<WPARAM> states;
    for (const auto& m : video) {
        if (m.Message == WM_APP_VLC_STATE) {
            EXPECT_EQ(m.LParam, session);
            states.push_back(m.WParam);
        }
    }
    EXPECT_NE(std::find(states.begin(), states.end(), WPARAM(libvlc_Playing)), states.end());
    EXPECT_EQ(windows.Find(windows.Video(), WM_APP_VLC_ERROR), nullptr);
    EXPECT_TRUE(windows.MainMessages().empty());  // the engine posts player events to the video window only

    windows.Clear();
    ASSERT_TRUE(engine.OpenMedia(folder.File(L"broken.mkv")));
    const WPARAM second = static_cast<WPARAM>(engine.GetSwitchStatus().CurrentMediaToken);
    // Each open gets a token of its own, which lets a receiver tell a late message about the first
    // file from one about the second.
    EXPECT_NE(second, first);
    // The stop after the end of stream may still be under way: pump the switch as the main
    // window's poll does, or the new media would wait for a stop nobody hands on.
    ASSERT_TRUE(windows.PumpUntil([&] {
        engine.PumpPendingMediaSwitch();
        return windows.Find(windows.Video(), WM_APP_VLC_ERROR) != nullptr;
    }));
    EXPECT_EQ(*windows.Find(windows.Video(), WM_APP_VLC_ERROR),
              (enginetest::PostedMessage{WM_APP_VLC_ERROR, second, session}));

    engine.Teardown();
    ExpectHoldsNoLibVlcObject(engine);
}

// Calls the callbacks directly on a hand-built context, without an engine or a player. Twelve
// calls must lead to five messages, and the context must end with the token moved from awaited to
// playing.
TEST(VlcBackend, PlayerCallbacksFilterWhatTheyPost) {
    EngineWindows windows;
    PlayerEventContext context;
    context.VideoWindow = windows.Video();
    context.SessionId = 9;
    // These addresses belong to no object. They work here because the callbacks merely compare the
    // media pointers, so a callback that used the media itself would crash this test.
    auto* awaited = reinterpret_cast<libvlc_media_t*>(0x1000);
    auto* other = reinterpret_cast<libvlc_media_t*>(0x2000);
    context.AwaitMedia(awaited, 5);

    // libVLC calls back from threads of its own, so the calls are made away from the thread that
    // owns the window. The join comes before the context is read, so both threads never touch its
    // fields at once.
    std::thread libvlcThread([&] {
        OnPlayerMediaChanged(&context, other);    // not awaited: nothing
        // Confirming the awaited media moves its token: AwaitedToken goes from 5 to 0 and
        // PlayingToken becomes 5. The same call again therefore finds nothing awaited.
        OnPlayerMediaChanged(&context, awaited);  // confirmed
        OnPlayerMediaChanged(&context, awaited);  // already confirmed: nothing
        // Four stop reports follow and one end message is expected. A stop by the user, a stop of
        // a media that is not playing and an unknown reason such as -1 must not look like the end
        // of the stream.
        OnPlayerMediaStopped(&context, awaited, libvlc_stopping_reason_user);
        OnPlayerMediaStopped(&context, other, libvlc_stopping_reason_eos);
        OnPlayerMediaStopped(&context, awaited, libvlc_stopping_reason_eos);
        OnPlayerMediaStopped(&context, awaited, static_cast<libvlc_stopping_reason_t>(-1));
        // States are passed on as they come: a repeated state is posted twice, and a value outside
        // the enumeration, here 42, is posted unchanged.
        OnPlayerStateChanged(&context, libvlc_Playing);
        OnPlayerStateChanged(&context, libvlc_Playing);
        OnPlayerStateChanged(&context, static_cast<libvlc_state_t>(42));
        // A null context is ignored by both callbacks rather than dereferenced.
        OnPlayerStateChanged(nullptr, libvlc_Playing);
        OnPlayerMediaChanged(nullptr, awaited);
    });
    libvlcThread.join();
    EXPECT_EQ(context.AwaitedToken, 0u);
    EXPECT_EQ(context.AwaitedMedia, nullptr);
    EXPECT_EQ(context.PlayingToken, 5u);

    ASSERT_TRUE(windows.PumpUntil([&] { return windows.VideoMessages().size() >= 5; }));
    // The condition is never true, so this pumps for the full 100 ms. A surplus message gets time
    // to arrive before the exact comparison; without the wait it could come too late to be
    // noticed.
    windows.PumpUntil([] { return false; }, 100);
    const std::vector<enginetest::PostedMessage> expected = {{WM_APP_VLC_MEDIA_CHANGED, 5, 9},
                                                             {WM_APP_VLC_END_OF_STREAM, 5, 9},
                                                             {WM_APP_VLC_STATE, libvlc_Playing, 9},
                                                             {WM_APP_VLC_STATE, libvlc_Playing, 9},
                                                             {WM_APP_VLC_STATE, 42, 9}};
    EXPECT_EQ(windows.VideoMessages(), expected);

    // A media the engine did not arm leaves the awaited one in place.
    context.AwaitMedia(awaited, 6);
    OnPlayerMediaChanged(&context, other);
    EXPECT_EQ(context.AwaitedToken, 6u);
    EXPECT_EQ(context.AwaitedMedia, awaited);

    // A restart renews the token of a playing media only; the release empties it all.
    EXPECT_TRUE(context.RenewPlayingToken(7));
    // The media confirmed earlier still counts as playing, since its end of stream left
    // PlayingToken at 5. That is why the renewal to 7 is accepted, while after ClearMedia the
    // renewal to 8 is refused and the token stays 0.
    EXPECT_EQ(context.PlayingToken, 7u);
    EXPECT_TRUE(context.ClearMedia());
    EXPECT_FALSE(context.RenewPlayingToken(8));
    EXPECT_EQ(context.PlayingToken, 0u);
    EXPECT_EQ(context.AwaitedMedia, nullptr);
}

TEST(VlcBackend, TheOutputChoiceAtStart) {
    // The cases spell out the rule: native output is chosen when the variable is exactly "1", or
    // when the engine was already native and is asked to keep it. "01" is therefore not a yes,
    // KeepNative alone is not enough (unset, false, true gives callback), and "0" does not undo a
    // kept native output (true, true stays native).
    const struct {
        const wchar_t* NativeSwitch;
        bool WasNative, KeepNative;
        bool Native;
    } cases[] = {{nullptr, false, false, false}, {nullptr, true, false, false}, {nullptr, true, true, true},
                 {nullptr, false, true, false},  {L"1", false, false, true},    {L"0", true, true, true},
                 {L"01", false, false, false}};
    EngineWindows windows;
    for (const auto& c : cases) {
        // The workers are held and never run here: the output is already decided when Initialize
        // returns, so no player is needed.
        HeldThreads threads;
        VlcBackend engine(TestEnvironment(threads.Starter()));
        std::wstring error;
        if (c.WasNative) {
            // The variable is set for this first start only, to bring the engine into native mode.
            // The value of the case itself is set after the block and applies to the second start.
            ScopedEnv native(L"Q9_VIDEO_NATIVE_OUTPUT", L"1");
            ASSERT_TRUE(engine.Initialize(windows.Video(), false, false, error, false)) << error;
        }
        // A null value removes the variable, which is the unset case.
        SetEnvironmentVariableW(L"Q9_VIDEO_NATIVE_OUTPUT", c.NativeSwitch);
        ASSERT_TRUE(engine.Initialize(windows.Video(), true, true, error, c.KeepNative)) << error;
        const PlayerStatus status = engine.GetPlayerStatus();
        EXPECT_EQ(status.NativeOutput, c.Native) << (c.NativeSwitch ? c.NativeSwitch : L"unset") << c.KeepNative;
        EXPECT_TRUE(status.ConfigurationSummary.starts_with(c.Native ? L"output=native " : L"output=callback "));
        // libVLC's own output needs no session of ours.
        EXPECT_EQ(engine.VideoOutput().Status().OutputEpoch != 0, !c.Native);
        EXPECT_TRUE(status.VsrRequested);
        EXPECT_TRUE(status.HdrRequested);
        EXPECT_EQ(status.VideoWindow, windows.Video());
        EXPECT_EQ(status.StartupParentWindow, windows.Main());
    }
    // The loop sets the variable without a scope guard, so it is removed here. Otherwise the last
    // case's value would stay in the process for the tests that follow.
    SetEnvironmentVariableW(L"Q9_VIDEO_NATIVE_OUTPUT", nullptr);
}

// A start clears the VSR observations of the previous player's log.
TEST(VlcBackend, AStartClearsTheVsrObservations) {
    enginetest::PlayingEngine p;
    ASSERT_TRUE(p.Started());
    enginetest::StandinLog(p.Engine.MediaPlayer(), 0, "direct3d11", "upscale resolution 1920x1080");
    enginetest::StandinLog(p.Engine.MediaPlayer(), 0, "direct3d11", "Direct3D11 Open Succeeded");
    // The observations are checked before the restart, so that the zeros after it prove a clearing
    // and not merely that nothing had been noticed.
    ASSERT_EQ(p.Engine.GetLogEvidence().VsrUpscaleWidth, 1920);
    ASSERT_TRUE(p.Engine.GetLogEvidence().D3d11OpenSeen);
    std::wstring error;
    ASSERT_TRUE(p.Engine.Initialize(p.Windows.Video(), false, false, error, true)) << error;
    EXPECT_EQ(p.Engine.GetLogEvidence().VsrUpscaleWidth, 0);
    EXPECT_EQ(p.Engine.GetLogEvidence().VsrUpscaleHeight, 0);
    EXPECT_FALSE(p.Engine.GetLogEvidence().D3d11OpenSeen);
}

TEST(VlcBackend, ALateCompletionOfAnAbandonedStartIsIgnored) {
    ScopedEnv native(L"Q9_VIDEO_NATIVE_OUTPUT", L"1");
    EngineWindows windows;
    // Holding the workers lets the test decide when each one finishes, so the order of completion
    // does not depend on timing.
    HeldThreads threads;
    VlcBackend engine(TestEnvironment(threads.Starter()));
    std::wstring error;
    ASSERT_TRUE(engine.Initialize(windows.Video(), false, false, error, false));
    const std::uint64_t oldId = engine.GetPlayerStatus().StartupTaskId;
    // A second start while the first worker has not run abandons the first task and makes a new
    // one with the next id.
    ASSERT_TRUE(engine.Initialize(windows.Video(), false, false, error, false));
    const std::uint64_t newId = engine.GetPlayerStatus().StartupTaskId;
    EXPECT_EQ(newId, oldId + 1);

    // The abandoned worker finishes: it releases its instance itself and posts nothing.
    threads.RunFirst();
    // Waits the full 100 ms, so that a completion wrongly posted by the abandoned worker would be
    // seen by the next check.
    windows.PumpUntil([] { return false; }, 100);
    EXPECT_EQ(windows.Find(windows.Main(), WM_APP_VLC_STARTUP_DONE), nullptr);
    EXPECT_FALSE(engine.AttachPreparedInstance(oldId, error));
    EXPECT_EQ(engine.GetPlayerStatus().StartupTaskId, newId);

    // The worker that ran has left the list, so the first one is now that of the second start, and
    // its completion is the one to be posted.
    threads.RunFirst();
    ASSERT_TRUE(windows.PumpUntil([&] { return windows.Find(windows.Main(), WM_APP_VLC_STARTUP_DONE); }));
    EXPECT_FALSE(engine.AttachPreparedInstance(oldId, error));  // a foreign id leaves the task alone
    ASSERT_EQ(engine.GetPlayerStatus().StartupTaskId, newId);
    EXPECT_TRUE(engine.AttachPreparedInstance(newId, error)) << error;
}

TEST(VlcBackend, AFinishedButUnattachedStartIsReleasedOnADisposeThread) {
    ScopedEnv native(L"Q9_VIDEO_NATIVE_OUTPUT", L"1");
    EngineWindows windows;
    HeldThreads threads;
    VlcBackend engine(TestEnvironment(threads.Starter()));
    std::wstring error;
    // The count covers the whole process, so the test compares with this starting value instead of
    // expecting 0.
    const long instances = enginetest::StandinLiveObjects(0);
    ASSERT_TRUE(engine.Initialize(windows.Video(), false, false, error, false));
    threads.RunFirst();  // the worker made its instance; nobody attaches it
    ASSERT_EQ(enginetest::StandinLiveObjects(0), instances + 1);
    engine.Teardown();
    // The task is already gone from the engine while its instance is still alive: from here on the
    // held dispose thread is what keeps it.
    EXPECT_EQ(engine.GetPlayerStatus().StartupTaskId, 0u);
    ASSERT_EQ(threads.Count(), 1u);                               // the dispose thread
    EXPECT_EQ(enginetest::StandinLiveObjects(0), instances + 1);  // not released on this thread
    threads.RunAll();  // drops the last reference: the task releases its instance there
    EXPECT_EQ(enginetest::StandinLiveObjects(0), instances);
}

// Each start abandons the one before it, but an abandoned worker keeps its slot until it ends.
// Since the workers are held, three starts fill the budget although the engine has only one
// current task.
TEST(VlcBackend, AtMostThreeColdStartsAreUnfinished) {
    ScopedEnv native(L"Q9_VIDEO_NATIVE_OUTPUT", L"1");
    EngineWindows windows;
    HeldThreads threads;
    VlcBackend engine(TestEnvironment(threads.Starter()));
    std::wstring error;
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(engine.Initialize(windows.Video(), false, false, error, false)) << i;
    error.clear();
    EXPECT_FALSE(engine.Initialize(windows.Video(), false, false, error, false));
    EXPECT_EQ(error, L"Too many unfinished libVLC initializations. Retry after the previous startup exits.");
    // The refused start leaves no task at all: the third one was given up before the budget turned
    // the fourth away.
    EXPECT_EQ(engine.GetPlayerStatus().StartupTaskId, 0u);

    threads.RunFirst();  // one worker ends and gives its slot back
    error.clear();
    EXPECT_TRUE(engine.Initialize(windows.Video(), false, false, error, false)) << error;
    // Lets the remaining workers end, so that their slots are free again for later starts.
    threads.RunAll();
}

// A thread that cannot be created is a failed start: no exception, nothing under way,
// and the budget slot is given back.
TEST(VlcBackend, AThreadThatCannotBeCreatedFailsTheStart) {
    ScopedEnv native(L"Q9_VIDEO_NATIVE_OUTPUT", L"1");
    EngineWindows windows;
    VlcBackend failing(TestEnvironment(kNoThreads));
    std::wstring error;
    // Four attempts are one more than the budget of three. If a failed start kept its slot, the
    // fourth would report too many unfinished initializations instead of the missing thread.
    for (int i = 0; i < 4; ++i) {
        error.clear();
        EXPECT_FALSE(failing.Initialize(windows.Video(), false, false, error, false));
        EXPECT_EQ(error, L"The libVLC start-up thread could not be created.");
        EXPECT_EQ(failing.GetPlayerStatus().StartupTaskId, 0u);
    }
    // A second engine must still get all three slots, which shows that the failures above left
    // nothing behind in the budget they share.
    HeldThreads threads;
    VlcBackend engine(TestEnvironment(threads.Starter()));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(engine.Initialize(windows.Video(), false, false, error, false)) << i;
    threads.RunAll();
}

// Lets the runtime refuse first the instance and then the player. Each refusal must come back as
// an error text and leave nothing half made.
TEST(VlcBackend, FailuresOfTheRuntimeEndTheStartCleanly) {
    EngineWindows windows;
    std::wstring error;
    {
        ScopedEnv refuse(L"STANDIN_VLC_FAIL_NEW", L"1");
        VlcBackend engine(TestEnvironment());
        EXPECT_FALSE(StartEngine(engine, windows, error));
        EXPECT_EQ(error, L"libVLC 4 failed during cold background initialization");
        EXPECT_FALSE(engine.GetPlayerStatus().HasInstance);
        EXPECT_EQ(engine.GetPlayerStatus().StartupTaskId, 0u);

        error.clear();
        // The synchronous path meets the same refusal but reports it with a text of its own, so
        // the message tells which kind of start failed.
        EXPECT_FALSE(engine.CreateInstance(error));
        EXPECT_EQ(error, L"libVLC 4 could not initialize. Check the pinned DLLs/plugins and D3D11 output.");
    }
    windows.Clear();
    {
        // Here the instance is created and only the player is refused, so the check below also
        // covers the release of that instance.
        ScopedEnv refuse(L"STANDIN_VLC_FAIL_PLAYER_NEW", L"1");
        VlcBackend engine(TestEnvironment());
        error.clear();
        EXPECT_FALSE(StartEngine(engine, windows, error));
        EXPECT_EQ(error, L"libVLC 4 failed to create the player.");
        ExpectHoldsNoLibVlcObject(engine);
    }
}

// The synchronous start of a rebuild, after the released player of a cold start: every
// player gets a session of its own.
TEST(VlcBackend, SynchronousStartAndSessionIdsPerPlayer) {
    ScopedEnv native(L"Q9_VIDEO_NATIVE_OUTPUT", L"1");
    EngineWindows windows;
    VlcBackend engine(TestEnvironment());
    std::wstring error;
    ASSERT_TRUE(StartEngine(engine, windows, error)) << error;
    const std::uint64_t cold = engine.GetPlayerStatus().SessionId;
    EXPECT_TRUE(engine.ReleasePlayer());
    ExpectHoldsNoLibVlcObject(engine);
    // This start takes no window argument and uses no worker. The player must still be given the
    // window from the earlier Initialize, and no start-up task may appear.
    ASSERT_TRUE(engine.CreateInstance(error)) << error;
    const std::uint64_t first = engine.GetPlayerStatus().SessionId;
    EXPECT_GT(first, cold);
    EXPECT_EQ(engine.GetPlayerStatus().StartupTaskId, 0u);
    EXPECT_EQ(libvlc_media_player_get_hwnd(engine.MediaPlayer()), windows.Video());
    EXPECT_TRUE(engine.ReleasePlayer());
    ASSERT_TRUE(engine.CreateInstance(error)) << error;
    EXPECT_GT(engine.GetPlayerStatus().SessionId, first);
}

// The software VSR path of the engine's own output: a failure line of the player's
// runtime reaches the main window once, with the player's session, and the main
// window's answer keeps the path off for the next start.
TEST(VlcBackend, ASoftwareVsrFailureReachesTheMainWindowOnceAndSwitchesThePathOff) {
    SetEnvironmentVariableW(L"Q9_VIDEO_NATIVE_OUTPUT", nullptr);
    // Starts from probes that find no extension and turns on only the two that the software path
    // needs, so its state in this test does not depend on the installed runtime.
    RuntimeProbes probes = NoExtensions();
    probes.CombinedVpPlugin = [] { return true; };
    probes.Sw420 = [] {
        RuntimeProbeResult verified;
        verified.Verified = true;
        verified.Fingerprint = L"5420542054205420";
        return verified;
    };
    EngineEnvironment environment = TestEnvironment();
    environment.Probes = probes;
    EngineWindows windows;
    VlcBackend engine(environment);
    std::wstring error;
    ASSERT_TRUE(engine.Initialize(windows.Video(), true, false, error, false)) << error;
    ASSERT_FALSE(engine.GetPlayerStatus().NativeOutput);
    EXPECT_NE(engine.GetPlayerStatus().ConfigurationSummary.find(L" sw420_vsr_experimental=1 "), std::wstring::npos);
    const std::uint64_t id = engine.GetPlayerStatus().StartupTaskId;
    ASSERT_TRUE(windows.PumpUntil([&] { return windows.Find(windows.Main(), WM_APP_VLC_STARTUP_DONE); }));
    ASSERT_TRUE(engine.AttachPreparedInstance(id, error)) << error;
    EXPECT_TRUE(engine.GetLogEvidence().Sw420Active);
    const std::uint64_t session = engine.GetPlayerStatus().SessionId;

    windows.Clear();
    // The lines come from another thread, as libVLC's log lines do, and there are two of them: the
    // second must not produce a second message for the same player.
    std::thread libvlcThread([&] {
        enginetest::StandinLog(engine.MediaPlayer(), 4, "direct3d11", "Q9 SW420 VSR: bridge failed");
        enginetest::StandinLog(engine.MediaPlayer(), 4, "direct3d11", "Q9 SW420 VSR: again");
    });
    libvlcThread.join();
    ASSERT_TRUE(windows.PumpUntil([&] { return windows.Find(windows.Main(), WM_APP_SW420_VSR_FAILURE); }));
    // Another 50 ms of pumping gives a second message time to show up before the list is compared
    // as a whole.
    windows.PumpUntil([] { return false; }, 50);
    EXPECT_EQ(windows.MainMessages(),
              (std::vector<enginetest::PostedMessage>{{WM_APP_SW420_VSR_FAILURE, 0, static_cast<LPARAM>(session)}}));
    EXPECT_EQ(engine.GetPendingSw420Failure(), session);

    engine.DisableSw420Vsr();
    EXPECT_FALSE(engine.GetLogEvidence().Sw420Active);
    // The probes still report a verified runtime, so the 0 in the new summary can only come from
    // the switch-off, which has to outlive the restart.
    ASSERT_TRUE(engine.Initialize(windows.Video(), true, false, error, false)) << error;
    EXPECT_NE(engine.GetPlayerStatus().ConfigurationSummary.find(L" sw420_vsr_experimental=0 "), std::wstring::npos);
    EXPECT_FALSE(engine.GetLogEvidence().Sw420Active);
}

TEST(VlcBackend, StartUpLinesReachTheLog) {
    ScopedEnv native(L"Q9_VIDEO_NATIVE_OUTPUT", L"1");
    EngineWindows windows;
    DiagnosticsSession session;
    // Logging is on before the engine exists, so that the lines of the start are written as they
    // happen.
    session.ToggleFromHotkey();
    const std::wstring path = session.GetLogPath();
    {
        VlcBackend engine(TestEnvironment());
        // The engine uses the session up to its destructor, which logs its release steps. The
        // inner block therefore ends the engine before the session is closed and the file is read.
        engine.SetDiagnostics(&session);
        std::wstring error;
        ASSERT_TRUE(StartEngine(engine, windows, error)) << error;
    }
    session.Close();
    const std::vector<std::wstring> lines = z9test::ReadLogLines(path);
    EXPECT_EQ(LogLinesContaining(lines,
                                 L"VLC_RUNTIME_IDENTITY | fp16_verified=0 | fp16_fingerprint=none | "
                                 L"sw420_verified=0 | sw420_fingerprint=none")
                  .size(),
              1u);
    // Only the beginning is matched, as the measured time differs from run to run.
    EXPECT_EQ(LogLinesContaining(lines, L"VLC_INIT_WORKER | runtime_setup_ms=").size(), 1u);
    EXPECT_EQ(LogLinesContaining(lines, L"VLC_TEST_PROFILE | output=native ").size(), 1u);
    EXPECT_EQ(LogLinesContaining(lines, L"VIDEO_BACKEND_STEP_END | stage=attach_prepared_libvlc_instance").size(), 1u);
    // The destructor's release; the context step runs at every release, also Initialize's first one.
    for (const wchar_t* stage : {L"libvlc_media_player_release", L"libvlc_log_unset", L"libvlc_instance_release"})
        EXPECT_EQ(LogLinesContaining(lines, std::wstring(L"VIDEO_BACKEND_STEP_END | stage=") + stage).size(), 1u)
            << stage;
    EXPECT_EQ(LogLinesContaining(lines, L"VIDEO_BACKEND_STEP_END | stage=player_event_context_destroy").size(), 2u);
}

}  // namespace

namespace {

// The player's own output on the real Direct3D 11 device: Initialize opens its session
// before the argument list is built, so the list sees the session's carrier.
TEST(VlcBackend, TheOwnOutputLivesFromStartToTeardown) {
    SetEnvironmentVariableW(L"Q9_VIDEO_NATIVE_OUTPUT", nullptr);
    EngineWindows windows;
    DiagnosticsSession session;
    session.ToggleFromHotkey();
    const std::wstring path = session.GetLogPath();
    // Declared outside the engine's block, so it is still alive when the engine's destructor shuts
    // the output down once more.
    z9test::VideoTestPlatform platform;  // sees every device and swap chain of the output
    {
        VlcBackend engine(TestEnvironment(platform));
        engine.SetDiagnostics(&session);
        std::wstring error;
        ASSERT_TRUE(engine.Initialize(windows.Video(), false, false, error, false)) << error;
        const PlayerStatus status = engine.GetPlayerStatus();
        EXPECT_FALSE(status.NativeOutput);
        EXPECT_NE(engine.VideoOutput().Status().OutputEpoch, 0u);
        EXPECT_EQ(engine.VideoOutput().Status().SurfaceWindow, windows.Video());
        EXPECT_TRUE(status.ConfigurationSummary.starts_with(L"output=callback "));
        const std::uint64_t id = status.StartupTaskId;
        ASSERT_TRUE(windows.PumpUntil([&] { return windows.Find(windows.Main(), WM_APP_VLC_STARTUP_DONE); }));
        ASSERT_TRUE(engine.AttachPreparedInstance(id, error)) << error;
        EXPECT_NE(engine.VideoOutput().Status().OutputEpoch, 0u);
        // Without this check the ReleaseTracked test after the teardown could pass simply because
        // no device had been recorded.
        EXPECT_FALSE(platform.Tracked.empty());

        engine.Teardown();
        EXPECT_EQ(engine.VideoOutput().Status().OutputEpoch, 0u);
        EXPECT_TRUE(platform.ReleaseTracked()) << "the output kept a device or swap chain";
    }
    session.Close();
    const std::vector<std::wstring> lines = z9test::ReadLogLines(path);
    EXPECT_EQ(LogLinesContaining(lines, L"VIDEO_BACKEND_STEP_END | stage=initialize_custom_d3d11_output").size(), 1u);
    // Initialize's own teardown, the explicit one and the destructor's.
    EXPECT_EQ(LogLinesContaining(lines, L"VIDEO_BACKEND_STEP_END | stage=d3d11_output_shutdown").size(), 3u);
    EXPECT_TRUE(LogLinesContaining(lines, L"VLC_NATIVE_INIT_FALLBACK").empty());
}

// Every way out of a start that does not end with a player leaves no output session.
TEST(VlcBackend, AFailedStartLeavesTheOwnOutputShutDown) {
    SetEnvironmentVariableW(L"Q9_VIDEO_NATIVE_OUTPUT", nullptr);
    EngineWindows windows;
    std::wstring error;
    // Both refusals happen after Initialize has succeeded and opened the output. The completion is
    // posted even when the worker got no instance, and it is the attach that fails and has to shut
    // the output down.
    for (const wchar_t* refusal : {L"STANDIN_VLC_FAIL_NEW", L"STANDIN_VLC_FAIL_PLAYER_NEW"}) {
        ScopedEnv refuse(refusal, L"1");
        windows.Clear();
        z9test::VideoTestPlatform platform;
        VlcBackend engine(TestEnvironment(platform));
        ASSERT_TRUE(engine.Initialize(windows.Video(), false, false, error, false)) << error;
        ASSERT_NE(engine.VideoOutput().Status().OutputEpoch, 0u);
        const std::uint64_t id = engine.GetPlayerStatus().StartupTaskId;
        ASSERT_TRUE(windows.PumpUntil([&] { return windows.Find(windows.Main(), WM_APP_VLC_STARTUP_DONE); }));
        EXPECT_FALSE(engine.AttachPreparedInstance(id, error)) << refusal;
        EXPECT_EQ(engine.VideoOutput().Status().OutputEpoch, 0u) << refusal;
        EXPECT_TRUE(platform.ReleaseTracked()) << refusal;
    }
    {
        HeldThreads threads;
        z9test::VideoTestPlatform platform;
        VlcBackend engine(TestEnvironment(platform, threads.Starter()));
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(engine.Initialize(windows.Video(), false, false, error, false)) << i;
        // The fourth start is refused by the budget of three. The output session of the third
        // start must be gone too, and none may stay open for the refused one.
        EXPECT_FALSE(engine.Initialize(windows.Video(), false, false, error, false));
        EXPECT_EQ(engine.VideoOutput().Status().OutputEpoch, 0u);
        EXPECT_TRUE(platform.ReleaseTracked());
    }
    {
        // The last way out: the thread itself is refused, so Initialize has to close the output
        // before it returns false.
        z9test::VideoTestPlatform platform;
        VlcBackend engine(TestEnvironment(platform, kNoThreads));
        EXPECT_FALSE(engine.Initialize(windows.Video(), false, false, error, false));
        EXPECT_EQ(engine.VideoOutput().Status().OutputEpoch, 0u);
        EXPECT_TRUE(platform.ReleaseTracked());
    }
}

// An output that cannot open falls back to libVLC's own output, with two lines in the
// log; a GPU class that is absent fails the start instead.
TEST(VlcBackend, AnOwnOutputThatCannotOpen) {
    SetEnvironmentVariableW(L"Q9_VIDEO_NATIVE_OUTPUT", nullptr);
    EngineWindows windows;
    DiagnosticsSession session;
    // Creating and destroying a window gives a handle that was real but no longer names a window,
    // so the output cannot open on it.
    const HWND gone = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 8, 8, nullptr, nullptr, nullptr, nullptr);
    DestroyWindow(gone);
    {
        HeldThreads threads;
        VlcBackend engine(TestEnvironment(threads.Starter()));
        engine.SetDiagnostics(&session);
        // The text is preset to show that a start which succeeds by falling back empties it, so
        // the caller does not take an old message for a failure.
        std::wstring error = L"stale";
        ASSERT_TRUE(engine.Initialize(gone, false, false, error, false));
        EXPECT_TRUE(error.empty());
        EXPECT_TRUE(engine.GetPlayerStatus().NativeOutput);
        EXPECT_TRUE(engine.GetPlayerStatus().ConfigurationSummary.starts_with(L"output=native "));
        EXPECT_EQ(engine.VideoOutput().Status().OutputEpoch, 0u);
    }
    {
        HeldThreads threads;
        z9test::VideoTestPlatform platform;
        VlcBackend engine(TestEnvironment(platform, threads.Starter()));
        std::wstring error;
        bool refused = false;
        // Which of the two classes is missing depends on the machine's adapter, so a start that
        // succeeds is passed over and the test only demands that at least one is refused.
        for (GpuPreference preference : {GpuPreference::HighPerformance, GpuPreference::Integrated}) {
            engine.VideoOutput().SetGpuPreference(preference);
            if (engine.Initialize(windows.Video(), false, false, error, false)) continue;
            refused = true;
            EXPECT_EQ(error,
                      L"Requested GPU class was not found (UMA iGPU / >=1GiB dedicated dGPU). DXGI ordering "
                      L"alone does not prove GPU type; previous adapter is retained.");
            // Unlike the dead window above, a missing GPU class must not fall back to native
            // output, since that would hide that the requested adapter was not used.
            EXPECT_FALSE(engine.GetPlayerStatus().NativeOutput);
            EXPECT_EQ(engine.GetPlayerStatus().StartupTaskId, 0u);
            EXPECT_TRUE(platform.ReleaseTracked()) << "a refused start kept a device";
        }
        // One adapter cannot be both high-performance and integrated.
        EXPECT_TRUE(refused);
    }
    session.ToggleFromHotkey();  // the two fallback lines were buffered and are replayed now
    const std::wstring path = session.GetLogPath();
    session.Close();
    const std::vector<std::wstring> lines = z9test::ReadLogLines(path);
    EXPECT_EQ(LogLinesContaining(lines, L"D3D11_CUSTOM_STARTUP_FAILED | The video surface window is not valid.").size(),
              1u);
    EXPECT_EQ(LogLinesContaining(lines, L"VLC_NATIVE_INIT_FALLBACK | reason=custom_D3D11_init_failed").size(), 1u);
}

}  // namespace
