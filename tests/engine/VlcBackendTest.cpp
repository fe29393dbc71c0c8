// The engine object, its timed steps, start-up on the cold-start worker and the media
// player with its callbacks, against the stand-in libVLC runtime, with real windows
// receiving what the engine posts.
#include "engine/RuntimeEnvironment.h"
#include "engine/VlcBackend.h"

#include "../diagnostics/LogFileText.h"
#include "../video/VideoTestPlatform.h"
#include "EngineWindows.h"
#include "PlayingEngine.h"
#include "StandinMedia.h"
#include "TestFolders.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using enginetest::EngineWindows;
using enginetest::NoExtensions;
using enginetest::ScopedEnv;
using enginetest::StartEngine;

// Keeps the threads the engine asks for until the test runs them, as workers that are
// still inside libvlc_new.
class HeldThreads {
public:
    VlcBackend::ThreadStarter Starter() {
        return [this](LPTHREAD_START_ROUTINE proc, void* argument) {
            Held.emplace_back(proc, argument);
            return true;
        };
    }
    size_t Count() const { return Held.size(); }
    LPTHREAD_START_ROUTINE Proc(size_t i) const { return Held[i].first; }
    void RunFirst() {
        Held.front().first(Held.front().second);
        Held.erase(Held.begin());
    }
    void RunAll() {
        while (!Held.empty()) RunFirst();
    }
    ~HeldThreads() { RunAll(); }

private:
    std::vector<std::pair<LPTHREAD_START_ROUTINE, void*>> Held;
};

// An engine with no instance, player, callback context or session.
void ExpectHoldsNoLibVlcObject(const VlcBackend& engine) {
    EXPECT_EQ(engine.Instance, nullptr);
    EXPECT_EQ(engine.Player, nullptr);
    EXPECT_EQ(engine.EventContext, nullptr);
    EXPECT_EQ(engine.SessionId, 0u);
}

std::vector<std::wstring> LogLinesContaining(const std::vector<std::wstring>& lines, const std::wstring& part) {
    std::vector<std::wstring> found;
    for (const std::wstring& line : lines) {
        if (line.find(part) != std::wstring::npos) found.push_back(line);
    }
    return found;
}

TEST(VlcBackend, AFreshEngineHoldsNothingAndHasItsDefaults) {
    VlcBackend engine(NoExtensions());
    ExpectHoldsNoLibVlcObject(engine);
    EXPECT_FALSE(engine.Startup);
    EXPECT_EQ(engine.Volume, 75);
    EXPECT_FLOAT_EQ(engine.RateFactor, 1.0f);
    EXPECT_FLOAT_EQ(engine.SubtitleTextScale, 0.85f);
    EXPECT_FLOAT_EQ(engine.AppliedVideoScale, -1.0f);
    EXPECT_EQ(engine.ResumeTargetUs, -1);
    EXPECT_EQ(engine.LastSeekTargetUs, -1);
    EXPECT_EQ(engine.AckTimeUs, -1);
    EXPECT_EQ(engine.Output.Status().OutputEpoch, 0u);
    EXPECT_EQ(engine.GetPlayerState(), -1);
    EXPECT_EQ(engine.GetAudioDelay(), 0);
    EXPECT_FALSE(engine.ConsumeMediaConfirmation());
}

TEST(VlcBackend, TimedStepsAreLoggedOnlyWhileDiagnosticsAreOn) {
    static std::uint64_t now = 1000;
    auto clock = [] { return now; };
    int runs = 0;
    EXPECT_TRUE(RunBackendStep(nullptr, L"no_session", [&] { ++runs; }));
    DiagnosticsSession session;
    EXPECT_FALSE(RunBackendStep(&session, L"logging_off", [&] { ++runs; return false; }, clock));
    EXPECT_EQ(runs, 2);

    session.ToggleFromHotkey();
    const std::wstring path = session.GetLogPath();
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(RunBackendStep(&session, L"instant", [&] { ++runs; return true; }, clock));
    EXPECT_FALSE(RunBackendStep(&session, L"slow_and_failing", [&] { ++runs; now += 42; return false; }, clock));
    EXPECT_EQ(runs, 4);
    session.Close();

    const std::wstring thread = std::to_wstring(GetCurrentThreadId());
    const std::vector<std::wstring> lines = LogLinesContaining(z9test::ReadLogLines(path), L"VIDEO_BACKEND_STEP");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[0].find(L"VIDEO_BACKEND_STEP_BEGIN | stage=instant | thread=" + thread), std::wstring::npos);
    EXPECT_TRUE(lines[1].ends_with(L"VIDEO_BACKEND_STEP_END | stage=instant | thread=" + thread + L" | elapsed_ms=0"));
    EXPECT_NE(lines[2].find(L"VIDEO_BACKEND_STEP_BEGIN | stage=slow_and_failing"), std::wstring::npos);
    EXPECT_TRUE(lines[3].ends_with(L"stage=slow_and_failing | thread=" + thread + L" | elapsed_ms=42"));
    EXPECT_TRUE(LogLinesContaining(z9test::ReadLogLines(path), L"logging_off").empty());
}

TEST(VlcBackend, ColdStartAttachesAPlayerWithTheEngineSettings) {
    ScopedEnv native(L"Q9_VIDEO_NATIVE_OUTPUT", L"1");
    EngineWindows windows;
    VlcBackend engine(NoExtensions());
    engine.Volume = 150;
    engine.ViewMode = 7;
    engine.AppliedVideoScale = 3.0f;  // left from an earlier player
    engine.RateFactor = 1.5f;
    std::wstring error;
    ASSERT_TRUE(engine.Initialize(windows.Video(), true, false, error, false)) << error;
    EXPECT_TRUE(engine.NativeOutput);
    EXPECT_EQ(engine.Player, nullptr);  // the player comes with the completion message
    ASSERT_TRUE(engine.Startup);
    const std::uint64_t taskId = engine.Startup->Id;
    EXPECT_TRUE(engine.ConfigurationSummary.starts_with(L"output=native "));

    ASSERT_TRUE(windows.PumpUntil([&] { return windows.Find(windows.Main(), WM_APP_VLC_STARTUP_DONE); }));
    const enginetest::PostedMessage done = *windows.Find(windows.Main(), WM_APP_VLC_STARTUP_DONE);
    EXPECT_EQ(done.WParam, taskId);
    EXPECT_EQ(done.LParam, 0);
    EXPECT_EQ(done.Thread, GetCurrentThreadId());

    ASSERT_TRUE(engine.AttachPreparedInstance(taskId, error)) << error;
    EXPECT_EQ(error, L"");
    ASSERT_NE(engine.Player, nullptr);
    ASSERT_NE(engine.EventContext, nullptr);
    EXPECT_NE(engine.SessionId, 0u);
    EXPECT_EQ(engine.EventContext->SessionId, engine.SessionId.load());
    EXPECT_EQ(engine.EventContext->VideoWindow, windows.Video());
    EXPECT_EQ(engine.EventContext->HostWindow, windows.Main());
    EXPECT_FALSE(engine.Startup);
    EXPECT_EQ(libvlc_audio_get_volume(engine.Player), 100);
    EXPECT_FLOAT_EQ(libvlc_media_player_get_rate(engine.Player), 1.5f);
    EXPECT_EQ(libvlc_media_player_get_hwnd(engine.Player), windows.Video());
    EXPECT_EQ(engine.ViewMode, 2);
    EXPECT_EQ(engine.Output.Status().ViewMode, 2);
    // The view mode is applied to the new player: without a picture size yet it fits,
    // so a later apply of an earlier scale is not skipped as unchanged.
    EXPECT_FLOAT_EQ(engine.AppliedVideoScale, -1.0f);
    EXPECT_EQ(engine.GetPlayerState(), libvlc_NothingSpecial);

    // The same message again finds no task.
    EXPECT_FALSE(engine.AttachPreparedInstance(taskId, error));
    EXPECT_NE(engine.Player, nullptr);
}

TEST(VlcBackend, PlayerMessagesCarryTheSessionAndMediaToken) {
    EngineWindows windows;
    VlcBackend engine(NoExtensions());
    std::wstring error;
    ASSERT_TRUE(StartEngine(engine, windows, error)) << error;
    const LPARAM session = static_cast<LPARAM>(engine.SessionId.load());
    windows.Clear();

    z9test::TempFolder folder;
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"short.mkv"), "duration=300"));
    ASSERT_TRUE(z9test::WriteFileBytes(folder.File(L"broken.mkv"), "not a video"));

    // What the media switch does before it hands a media to the player.
    auto play = [&](const std::wstring& path, std::uint64_t token) {
        libvlc_media_t* media = libvlc_media_new_path(WideToUtf8(path).c_str());
        {
            std::lock_guard<std::mutex> lock(engine.EventContext->Mutex);
            engine.EventContext->PlayingMedia = engine.EventContext->AwaitedMedia = media;
            engine.EventContext->PlayingToken = engine.EventContext->AwaitedToken = token;
        }
        libvlc_media_player_set_media(engine.Player, media);
        libvlc_media_player_play(engine.Player);
        return media;
    };

    libvlc_media_t* first = play(folder.File(L"short.mkv"), 77);
    ASSERT_TRUE(windows.PumpUntil([&] { return windows.Find(windows.Video(), WM_APP_VLC_END_OF_STREAM); }));
    const auto& video = windows.VideoMessages();
    EXPECT_EQ(*windows.Find(windows.Video(), WM_APP_VLC_MEDIA_CHANGED),
              (enginetest::PostedMessage{WM_APP_VLC_MEDIA_CHANGED, 77, session}));
    EXPECT_EQ(*windows.Find(windows.Video(), WM_APP_VLC_END_OF_STREAM),
              (enginetest::PostedMessage{WM_APP_VLC_END_OF_STREAM, 77, session}));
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
    libvlc_media_t* second = play(folder.File(L"broken.mkv"), 78);
    ASSERT_TRUE(windows.PumpUntil([&] { return windows.Find(windows.Video(), WM_APP_VLC_ERROR); }));
    EXPECT_EQ(*windows.Find(windows.Video(), WM_APP_VLC_ERROR), (enginetest::PostedMessage{WM_APP_VLC_ERROR, 78, session}));

    engine.Teardown();
    libvlc_media_release(first);
    libvlc_media_release(second);
    ExpectHoldsNoLibVlcObject(engine);
}

TEST(VlcBackend, PlayerCallbacksFilterWhatTheyPost) {
    EngineWindows windows;
    PlayerEventContext context;
    context.VideoWindow = windows.Video();
    context.SessionId = 9;
    auto* awaited = reinterpret_cast<libvlc_media_t*>(0x1000);
    auto* other = reinterpret_cast<libvlc_media_t*>(0x2000);
    context.AwaitedMedia = context.PlayingMedia = awaited;
    context.AwaitedToken = context.PlayingToken = 5;

    std::thread libvlcThread([&] {
        OnPlayerMediaChanged(&context, other);    // not awaited: nothing
        OnPlayerMediaChanged(&context, awaited);  // confirmed
        OnPlayerMediaChanged(&context, awaited);  // already confirmed: nothing
        OnPlayerMediaStopped(&context, awaited, libvlc_stopping_reason_user);
        OnPlayerMediaStopped(&context, other, libvlc_stopping_reason_eos);
        OnPlayerMediaStopped(&context, awaited, libvlc_stopping_reason_eos);
        OnPlayerMediaStopped(&context, awaited, static_cast<libvlc_stopping_reason_t>(-1));
        OnPlayerStateChanged(&context, libvlc_Playing);
        OnPlayerStateChanged(&context, libvlc_Playing);
        OnPlayerStateChanged(&context, static_cast<libvlc_state_t>(42));
        OnPlayerStateChanged(nullptr, libvlc_Playing);
        OnPlayerMediaChanged(nullptr, awaited);
    });
    libvlcThread.join();
    EXPECT_EQ(context.AwaitedToken, 0u);
    EXPECT_EQ(context.AwaitedMedia, nullptr);
    EXPECT_EQ(context.PlayingToken, 5u);

    ASSERT_TRUE(windows.PumpUntil([&] { return windows.VideoMessages().size() >= 5; }));
    windows.PumpUntil([] { return false; }, 100);
    const std::vector<enginetest::PostedMessage> expected = {
        {WM_APP_VLC_MEDIA_CHANGED, 5, 9}, {WM_APP_VLC_END_OF_STREAM, 5, 9}, {WM_APP_VLC_STATE, libvlc_Playing, 9},
        {WM_APP_VLC_STATE, libvlc_Playing, 9}, {WM_APP_VLC_STATE, 42, 9}};
    EXPECT_EQ(windows.VideoMessages(), expected);

    // A media the engine did not arm leaves the awaited one in place.
    context.AwaitedMedia = awaited;
    context.AwaitedToken = 6;
    OnPlayerMediaChanged(&context, other);
    EXPECT_EQ(context.AwaitedToken, 6u);
    EXPECT_EQ(context.AwaitedMedia, awaited);
}

TEST(VlcBackend, TheOutputChoiceAtStart) {
    const struct {
        const wchar_t* NativeSwitch;
        bool WasNative, KeepNative;
        bool Native;
    } cases[] = {{nullptr, false, false, false}, {nullptr, true, false, false}, {nullptr, true, true, true},
                 {nullptr, false, true, false},  {L"1", false, false, true},    {L"0", true, true, true},
                 {L"01", false, false, false}};
    EngineWindows windows;
    for (const auto& c : cases) {
        SetEnvironmentVariableW(L"Q9_VIDEO_NATIVE_OUTPUT", c.NativeSwitch);
        HeldThreads threads;
        VlcBackend engine(NoExtensions(), threads.Starter());
        engine.NativeOutput = c.WasNative;
        engine.VsrUpscaleWidth = 1920;
        std::wstring error;
        ASSERT_TRUE(engine.Initialize(windows.Video(), true, true, error, c.KeepNative)) << error;
        EXPECT_EQ(engine.NativeOutput, c.Native) << (c.NativeSwitch ? c.NativeSwitch : L"unset") << c.KeepNative;
        EXPECT_TRUE(engine.ConfigurationSummary.starts_with(c.Native ? L"output=native " : L"output=callback "));
        EXPECT_EQ(engine.Output.Status().OutputEpoch != 0, !c.Native);  // libVLC's own output needs no session of ours
        EXPECT_TRUE(engine.VsrRequested);
        EXPECT_TRUE(engine.HdrRequested);
        EXPECT_EQ(engine.VsrUpscaleWidth, 0);
        EXPECT_EQ(engine.VideoWindow, windows.Video());
        EXPECT_EQ(engine.Startup->ParentWindow, windows.Main());
    }
    SetEnvironmentVariableW(L"Q9_VIDEO_NATIVE_OUTPUT", nullptr);
}

TEST(VlcBackend, ALateCompletionOfAnAbandonedStartIsIgnored) {
    ScopedEnv native(L"Q9_VIDEO_NATIVE_OUTPUT", L"1");
    EngineWindows windows;
    HeldThreads threads;
    VlcBackend engine(NoExtensions(), threads.Starter());
    std::wstring error;
    ASSERT_TRUE(engine.Initialize(windows.Video(), false, false, error, false));
    const std::uint64_t oldId = engine.Startup->Id;
    ASSERT_TRUE(engine.Initialize(windows.Video(), false, false, error, false));
    const std::uint64_t newId = engine.Startup->Id;
    EXPECT_EQ(newId, oldId + 1);

    // The abandoned worker finishes: it releases its instance itself and posts nothing.
    threads.RunFirst();
    windows.PumpUntil([] { return false; }, 100);
    EXPECT_EQ(windows.Find(windows.Main(), WM_APP_VLC_STARTUP_DONE), nullptr);
    EXPECT_FALSE(engine.AttachPreparedInstance(oldId, error));
    EXPECT_EQ(engine.Startup->Id, newId);

    threads.RunFirst();
    ASSERT_TRUE(windows.PumpUntil([&] { return windows.Find(windows.Main(), WM_APP_VLC_STARTUP_DONE); }));
    EXPECT_FALSE(engine.AttachPreparedInstance(oldId, error));  // a foreign id leaves the task alone
    ASSERT_TRUE(engine.Startup);
    EXPECT_TRUE(engine.AttachPreparedInstance(newId, error)) << error;
}

TEST(VlcBackend, AFinishedButUnattachedStartIsReleasedOnADisposeThread) {
    ScopedEnv native(L"Q9_VIDEO_NATIVE_OUTPUT", L"1");
    EngineWindows windows;
    HeldThreads threads;
    VlcBackend engine(NoExtensions(), threads.Starter());
    std::wstring error;
    ASSERT_TRUE(engine.Initialize(windows.Video(), false, false, error, false));
    std::shared_ptr<VlcBackend::StartupTask> task = engine.Startup;
    threads.RunFirst();
    {
        std::lock_guard<std::mutex> lock(task->Mutex);
        ASSERT_TRUE(task->Done);
        ASSERT_NE(task->Instance, nullptr);
    }
    engine.Teardown();
    EXPECT_FALSE(engine.Startup);
    EXPECT_TRUE(task->Abandoned);
    ASSERT_EQ(threads.Count(), 1u);
    EXPECT_EQ(threads.Proc(0), &VlcBackend::PreflightDisposeThreadProc);
    task.reset();
    threads.RunAll();  // drops the last reference: the task releases its instance there
}

TEST(VlcBackend, AtMostThreeColdStartsAreUnfinished) {
    ScopedEnv native(L"Q9_VIDEO_NATIVE_OUTPUT", L"1");
    EngineWindows windows;
    HeldThreads threads;
    VlcBackend engine(NoExtensions(), threads.Starter());
    std::wstring error;
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(engine.Initialize(windows.Video(), false, false, error, false)) << i;
    error.clear();
    EXPECT_FALSE(engine.Initialize(windows.Video(), false, false, error, false));
    EXPECT_EQ(error, L"Too many unfinished libVLC initializations. Retry after the previous startup exits.");
    EXPECT_FALSE(engine.Startup);

    threads.RunFirst();  // one worker ends and gives its slot back
    error.clear();
    EXPECT_TRUE(engine.Initialize(windows.Video(), false, false, error, false)) << error;
    threads.RunAll();
}

// A thread that cannot be created is a failed start: no exception, nothing under way,
// and the budget slot is given back.
TEST(VlcBackend, AThreadThatCannotBeCreatedFailsTheStart) {
    ScopedEnv native(L"Q9_VIDEO_NATIVE_OUTPUT", L"1");
    EngineWindows windows;
    VlcBackend failing(NoExtensions(), [](LPTHREAD_START_ROUTINE, void*) { return false; });
    std::wstring error;
    for (int i = 0; i < 4; ++i) {
        error.clear();
        EXPECT_FALSE(failing.Initialize(windows.Video(), false, false, error, false));
        EXPECT_EQ(error, L"The libVLC start-up thread could not be created.");
        EXPECT_FALSE(failing.Startup);
    }
    HeldThreads threads;
    VlcBackend engine(NoExtensions(), threads.Starter());
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(engine.Initialize(windows.Video(), false, false, error, false)) << i;
    threads.RunAll();
}

TEST(VlcBackend, FailuresOfTheRuntimeEndTheStartCleanly) {
    EngineWindows windows;
    std::wstring error;
    {
        ScopedEnv refuse(L"STANDIN_VLC_FAIL_NEW", L"1");
        VlcBackend engine(NoExtensions());
        EXPECT_FALSE(StartEngine(engine, windows, error));
        EXPECT_EQ(error, L"libVLC 4 failed during cold background initialization");
        EXPECT_EQ(engine.Instance, nullptr);
        EXPECT_FALSE(engine.Startup);

        engine.NativeOutput = true;
        error.clear();
        EXPECT_FALSE(engine.CreateInstance(error));
        EXPECT_EQ(error, L"libVLC 4 could not initialize. Check the pinned DLLs/plugins and D3D11 output.");
    }
    windows.Clear();
    {
        ScopedEnv refuse(L"STANDIN_VLC_FAIL_PLAYER_NEW", L"1");
        VlcBackend engine(NoExtensions());
        error.clear();
        EXPECT_FALSE(StartEngine(engine, windows, error));
        EXPECT_EQ(error, L"libVLC 4 failed to create the player.");
        ExpectHoldsNoLibVlcObject(engine);
    }
}

TEST(VlcBackend, SynchronousStartAndSessionIdsPerPlayer) {
    EngineWindows windows;
    VlcBackend engine(NoExtensions());
    engine.VideoWindow = windows.Video();
    engine.NativeOutput = true;
    std::wstring error;
    ASSERT_TRUE(engine.CreateInstance(error)) << error;
    const std::uint64_t first = engine.SessionId;
    EXPECT_NE(first, 0u);
    EXPECT_FALSE(engine.Startup);
    EXPECT_TRUE(engine.ReleasePlayer());
    ASSERT_TRUE(engine.CreateInstance(error)) << error;
    EXPECT_GT(engine.SessionId.load(), first);
    EXPECT_TRUE(engine.HdrFailure.TryReport(engine.SessionId, 1));  // armed for the new session
}

TEST(VlcBackend, MediaConfirmationIsConsumedOnce) {
    VlcBackend engine(NoExtensions());
    engine.CurrentMediaToken = 4;
    engine.TrackedReopenToken = 4;
    engine.TrackedReopenConfirmedToken = 3;
    EXPECT_FALSE(engine.ConsumeMediaConfirmation());
    engine.TrackedReopenConfirmedToken = 4;
    EXPECT_TRUE(engine.ConsumeMediaConfirmation());
    EXPECT_EQ(engine.TrackedReopenToken, 0u);
    EXPECT_FALSE(engine.ConsumeMediaConfirmation());
}

TEST(VlcBackend, StartUpLinesReachTheLog) {
    ScopedEnv native(L"Q9_VIDEO_NATIVE_OUTPUT", L"1");
    EngineWindows windows;
    DiagnosticsSession session;
    session.ToggleFromHotkey();
    const std::wstring path = session.GetLogPath();
    {
        VlcBackend engine(NoExtensions());
        engine.Diagnostics = &session;
        std::wstring error;
        ASSERT_TRUE(StartEngine(engine, windows, error)) << error;
    }
    session.Close();
    const std::vector<std::wstring> lines = z9test::ReadLogLines(path);
    EXPECT_EQ(LogLinesContaining(lines, L"VLC_RUNTIME_IDENTITY | fp16_verified=0 | fp16_fingerprint=none | "
                                        L"sw420_verified=0 | sw420_fingerprint=none").size(), 1u);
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
    z9test::VideoTestPlatform platform;  // sees every device and swap chain of the output
    {
        VlcBackend engine(NoExtensions(), &VlcBackend::StartDetachedThread, platform);
        engine.Diagnostics = &session;
        std::wstring error;
        ASSERT_TRUE(engine.Initialize(windows.Video(), false, false, error, false)) << error;
        EXPECT_FALSE(engine.NativeOutput);
        EXPECT_NE(engine.Output.Status().OutputEpoch, 0u);
        EXPECT_EQ(engine.Output.Status().SurfaceWindow, windows.Video());
        EXPECT_TRUE(engine.ConfigurationSummary.starts_with(L"output=callback "));
        const std::uint64_t id = engine.Startup->Id;
        ASSERT_TRUE(windows.PumpUntil([&] { return windows.Find(windows.Main(), WM_APP_VLC_STARTUP_DONE); }));
        ASSERT_TRUE(engine.AttachPreparedInstance(id, error)) << error;
        EXPECT_NE(engine.Output.Status().OutputEpoch, 0u);
        EXPECT_FALSE(platform.Tracked.empty());

        engine.Teardown();
        EXPECT_EQ(engine.Output.Status().OutputEpoch, 0u);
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
    for (const wchar_t* refusal : {L"STANDIN_VLC_FAIL_NEW", L"STANDIN_VLC_FAIL_PLAYER_NEW"}) {
        ScopedEnv refuse(refusal, L"1");
        windows.Clear();
        z9test::VideoTestPlatform platform;
        VlcBackend engine(NoExtensions(), &VlcBackend::StartDetachedThread, platform);
        ASSERT_TRUE(engine.Initialize(windows.Video(), false, false, error, false)) << error;
        ASSERT_NE(engine.Output.Status().OutputEpoch, 0u);
        const std::uint64_t id = engine.Startup->Id;
        ASSERT_TRUE(windows.PumpUntil([&] { return windows.Find(windows.Main(), WM_APP_VLC_STARTUP_DONE); }));
        EXPECT_FALSE(engine.AttachPreparedInstance(id, error)) << refusal;
        EXPECT_EQ(engine.Output.Status().OutputEpoch, 0u) << refusal;
        EXPECT_TRUE(platform.ReleaseTracked()) << refusal;
    }
    {
        HeldThreads threads;
        z9test::VideoTestPlatform platform;
        VlcBackend engine(NoExtensions(), threads.Starter(), platform);
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(engine.Initialize(windows.Video(), false, false, error, false)) << i;
        EXPECT_FALSE(engine.Initialize(windows.Video(), false, false, error, false));
        EXPECT_EQ(engine.Output.Status().OutputEpoch, 0u);
        EXPECT_TRUE(platform.ReleaseTracked());
    }
    {
        z9test::VideoTestPlatform platform;
        VlcBackend engine(NoExtensions(), [](LPTHREAD_START_ROUTINE, void*) { return false; }, platform);
        EXPECT_FALSE(engine.Initialize(windows.Video(), false, false, error, false));
        EXPECT_EQ(engine.Output.Status().OutputEpoch, 0u);
        EXPECT_TRUE(platform.ReleaseTracked());
    }
}

// An output that cannot open falls back to libVLC's own output, with two lines in the
// log; a GPU class that is absent fails the start instead.
TEST(VlcBackend, AnOwnOutputThatCannotOpen) {
    SetEnvironmentVariableW(L"Q9_VIDEO_NATIVE_OUTPUT", nullptr);
    EngineWindows windows;
    DiagnosticsSession session;
    const HWND gone = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 8, 8, nullptr, nullptr, nullptr, nullptr);
    DestroyWindow(gone);
    {
        HeldThreads threads;
        VlcBackend engine(NoExtensions(), threads.Starter());
        engine.Diagnostics = &session;
        std::wstring error = L"stale";
        ASSERT_TRUE(engine.Initialize(gone, false, false, error, false));
        EXPECT_TRUE(error.empty());
        EXPECT_TRUE(engine.NativeOutput);
        EXPECT_TRUE(engine.ConfigurationSummary.starts_with(L"output=native "));
        EXPECT_EQ(engine.Output.Status().OutputEpoch, 0u);
    }
    {
        HeldThreads threads;
        z9test::VideoTestPlatform platform;
        VlcBackend engine(NoExtensions(), threads.Starter(), platform);
        std::wstring error;
        bool refused = false;
        for (GpuPreference preference : {GpuPreference::HighPerformance, GpuPreference::PowerSaving}) {
            engine.Output.SetGpuPreference(preference);
            if (engine.Initialize(windows.Video(), false, false, error, false)) continue;
            refused = true;
            EXPECT_EQ(error, L"Requested GPU class was not found (UMA iGPU / >=1GiB dedicated dGPU). DXGI ordering "
                             L"alone does not prove GPU type; previous adapter is retained.");
            EXPECT_FALSE(engine.NativeOutput);
            EXPECT_FALSE(engine.Startup);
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
