// Renderer changes on the stand-in runtime and the real Direct3D 11 output, beside their
// rollbacks: what refuses a change before anything is torn down, the phase lines on the
// engine's manual clock, the position capture line, live VSR through Q9_RTX_VSR_LIVE and
// the resize of either output.
#include "common/AppMessageIds.h"
#include "engine/VlcBackend.h"

#include "PlayingEngine.h"
#include "StandinMedia.h"
#include "TestFolders.h"

#include "../video/VideoTestPlatform.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using enginetest::PlayingEngine;

// Compared word for word. The tests meet this one text in three situations: a media switch still
// waiting for its stop, a release in flight, and a cold start that has not been attached yet.
constexpr wchar_t kDeferred[] = L"Previous media is stopping; renderer change deferred. Retry after playback resumes.";

// An engine on its own output (or libVLC's), playing `film.mkv` once Play is called.
struct Playback {
    // Diagnostics are switched on for each Playback, because the tests read the engine's log
    // through LogLines. `adjust` runs after the platform is set, so it sees the environment in its
    // final form and may replace any part of it.
    explicit Playback(bool native = false, const std::function<void(EngineEnvironment&)>& adjust = {})
        : P(
              true,
              [this, &adjust](EngineEnvironment& e) {
                  e.OutputPlatform = &Platform;
                  if (adjust) adjust(e);
              },
              native) {}

    // Separate from construction so that a test can work on a started engine with no media first.
    // The chain stops at the first failure: the media file is written only for a started engine,
    // and opened only once it exists.
    bool Play(const wchar_t* name = L"film.mkv") {
        Path = Folder.File(name);
        return P.Started() && standin::WriteStandinMedia(Path, "duration=60000\n") && P.OpenAndPlay(Path);
    }

    z9test::VideoTestPlatform Platform;  // outlives the engine
    z9test::TempFolder Folder;
    std::wstring Path;
    // Declared last, so it is built after Platform, whose address its environment takes, and
    // destroyed first, while the platform and the folder object still exist.
    PlayingEngine P;
};

// Nothing of libVLC was released or made since the record was cleared.
void ExpectUntouched() {
    EXPECT_EQ(enginetest::StandinCalls(), "");
    EXPECT_EQ(enginetest::StandinNewCount(), 0);
}

TEST(RendererChange, RefusedBeforeAnythingIsTornDown) {
    Playback b;
    ASSERT_TRUE(b.Play());
    VlcBackend& e = b.P.Engine;
    std::wstring error;
    enginetest::StandinCallsClear();
    enginetest::StandinNewClear();
    // The values just outside the accepted range 0 to 2. RestoreRenderer has to refuse them too,
    // but only its result is checked, not its text.
    for (const std::int32_t gpu : {-1, 3}) {
        EXPECT_FALSE(e.ChangeGpu(gpu, error));
        EXPECT_EQ(error, L"The GPU preference must be 0 (automatic), 1 (high performance) or 2 (integrated).");
        EXPECT_FALSE(e.RestoreRenderer(gpu, error));
    }
    ExpectUntouched();
    // The same configuration changes nothing either.
    EXPECT_TRUE(e.ChangeGpu(0, error));
    EXPECT_TRUE(e.ReconfigureWithPositionCapture(false, false, error, false));
    EXPECT_TRUE(e.RearmHdrForNextMedia(false, false, error));
    ExpectUntouched();

    // A media switch waiting for the previous media to stop defers every change.
    const std::wstring next = b.Folder.File(L"next.mkv");
    ASSERT_TRUE(standin::WriteStandinMedia(next, "duration=60000\n"));
    // The hold is set before the open. Otherwise the old media could finish stopping, and the
    // switch complete, before the refusals below are tried. Waiting for one held call then proves
    // that the switch really is in the middle of its stop.
    enginetest::StandinHold("stopping", true);
    ASSERT_TRUE(e.OpenMedia(next));
    ASSERT_TRUE(b.P.PumpUntil([] { return enginetest::StandinHeldCalls("stopping") == 1; }));
    // Drops what the switch itself recorded on its way to the held stop, so that ExpectUntouched
    // sees the refused changes alone.
    enginetest::StandinCallsClear();
    // Operation is the word the engine logs for the refused call, and Change makes that call. The
    // lambdas give methods with different parameters one signature, so a single loop can try them
    // all, and the log check at the end walks the same table.
    const struct {
        const wchar_t* Operation;
        std::function<bool(std::wstring&)> Change;
    } changes[] = {
        {L"renderer", [&](std::wstring& text) { return e.ReconfigureWithPositionCapture(true, false, text, true); }},
        {L"software_vsr", [&](std::wstring& text) { return e.EnterSoftwareVsr(true, text); }},
        {L"next_media", [&](std::wstring& text) { return e.RearmHdrForNextMedia(true, true, text); }},
        {L"custom_output", [&](std::wstring& text) { return e.RestoreRenderer(1, text); }},
        {L"gpu", [&](std::wstring& text) { return e.ChangeGpu(1, text); }},
        {L"native_output", [&](std::wstring& text) { return e.SwitchToNativeOutput(text); }},
    };
    for (const auto& change : changes) {
        // Emptied for each row, so that a change which fails without writing a text cannot pass on
        // the message of the row before.
        error.clear();
        EXPECT_FALSE(change.Change(error));
        EXPECT_EQ(error, kDeferred);
    }
    ExpectUntouched();
    enginetest::StandinHold("stopping", false);
    // The switch has to be over and the new media playing before the next part; otherwise the
    // refusal there could still come from the switch instead of the release.
    ASSERT_TRUE(b.P.PumpUntil([&] { return !e.IsMediaSwitchPending() && e.GetPlayerState() == libvlc_Playing; }));

    // So does a release in flight.
    enginetest::StandinHold("player_release", true);
    ASSERT_TRUE(e.BeginAsyncShutdown());
    EXPECT_FALSE(e.ChangeGpu(1, error));
    EXPECT_EQ(error, kDeferred);
    e.ResizeVideoOutput(true);  // ignored
    // The hold has to go before the engine is torn down, since Teardown waits for a release that
    // is still in flight.
    enginetest::StandinHold("player_release", false);
    ASSERT_TRUE(b.P.PumpUntil([&] { return e.IsAsyncReleaseDone(); }));
    e.ReapAsyncRelease();

    // Each operation was deferred once in the loop, and ChangeGpu once more during the held
    // release, hence 2 for "gpu". The same count shows that the two out-of-range GPU values were
    // refused without a deferral line.
    for (const auto& change : changes)
        EXPECT_EQ(b.P.LogLines(L"VLC_REBUILD_DEFERRED | operation=" + std::wstring(change.Operation) +
                               L" | no_sync_release=1")
                      .size(),
                  change.Operation == std::wstring(L"gpu") ? 2u : 1u);
    EXPECT_TRUE(b.P.LogLines(L"VIDEO_OUTPUT_RESIZE_BEGIN").empty());
}

// The late completion of a cold start must not meet a rebuilt engine: a change waits.
TEST(RendererChange, ACancelledColdStartCannotMeetARebuiltEngine) {
    Playback b;
    ASSERT_TRUE(b.P.Started());
    VlcBackend& e = b.P.Engine;
    std::wstring error;
    // The harness has already started and attached this engine once. Its completion message is
    // removed here, so that the later search for WM_APP_VLC_STARTUP_DONE can only find the one
    // from the second Initialize.
    b.P.Windows.Clear();
    // Before the start: its worker may make its instance before Initialize returns.
    enginetest::StandinNewClear();
    ASSERT_TRUE(e.Initialize(b.P.Windows.Video(), false, false, error, false)) << error;
    EXPECT_FALSE(e.ApplyColdStartRenderer(1, true, false, error));
    EXPECT_EQ(error, kDeferred);
    EXPECT_FALSE(e.ChangeGpu(1, error));
    EXPECT_EQ(error, kDeferred);
    ASSERT_TRUE(b.P.Windows.PumpUntil([&] { return b.P.Windows.Find(b.P.Windows.Main(), WM_APP_VLC_STARTUP_DONE); }));
    // The order matters: the instance is attached only after its completion message has arrived,
    // and under the task id of the current start, not that of the first.
    ASSERT_TRUE(e.AttachPreparedInstance(e.GetPlayerStatus().StartupTaskId, error)) << error;
    EXPECT_EQ(enginetest::StandinNewCount(), 1);  // the cold start's own
    // The first start's preview worker gives its instance back on its own, after the
    // teardown of the second Initialize returned.
    ASSERT_TRUE(enginetest::PreviewWorkersEnded());
    // One instance and one player are left: the pair of the first start has been given back, and
    // the two refused changes added none.
    EXPECT_EQ(enginetest::StandinLiveObjects(0), 1);
    EXPECT_EQ(enginetest::StandinLiveObjects(1), 1);
    // Once the start is in, the choice applies; a media open refuses it.
    EXPECT_TRUE(e.ApplyColdStartRenderer(1, true, false, error)) << error;
    EXPECT_EQ(e.VideoOutput().Status().Gpu, GpuPreference::HighPerformance);
    EXPECT_TRUE(e.GetPlayerStatus().VsrRequested);
    enginetest::StandinCallsClear();
    EXPECT_TRUE(e.ApplyColdStartRenderer(1, true, false, error));  // in force already
    EXPECT_EQ(enginetest::StandinCalls(), "");
    ASSERT_TRUE(b.Play());
    EXPECT_FALSE(e.ApplyColdStartRenderer(0, false, false, error));
    EXPECT_EQ(error, L"Cold-start renderer transaction rejected: media already open");
    // Only the call made during the start counts as deferred. The refusal because a media is open
    // has its own text and writes no such line.
    EXPECT_EQ(b.P.LogLines(L"VLC_REBUILD_DEFERRED | operation=cold_start | no_sync_release=1").size(), 1u);
}

// A change or resize sent to the engine while a transaction runs (here from inside the
// output's device creation, through a window message) is refused or ignored.
TEST(RendererChange, AChangeReenteringThroughAWindowMessageIsRefused) {
    Playback b;
    ASSERT_TRUE(b.Play());
    VlcBackend& e = b.P.Engine;
    std::wstring reentered;
    // Starts as true, the opposite of the expected result, so a handler that never ran cannot look
    // like a refusal.
    bool gpuChanged = true;
    const UINT kReenter = WM_APP + 0x70;
    std::function<void()> onMessage = [&] {
        gpuChanged = e.ChangeGpu(1, reentered);
        e.ResizeVideoOutput(true);
    };
    HWND sender = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(sender, nullptr);
    // The user data is set before the procedure is replaced, so the new procedure finds the
    // pointer to onMessage in place from its first message on.
    SetWindowLongPtrW(sender, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&onMessage));
    SetWindowLongPtrW(sender, GWLP_WNDPROC,
                      reinterpret_cast<LONG_PTR>(+[](HWND window, UINT message, WPARAM w, LPARAM l) -> LRESULT {
                          if (message == WM_APP + 0x70) {
                              (*reinterpret_cast<std::function<void()>*>(GetWindowLongPtrW(window, GWLP_USERDATA)))();
                              // The sender takes 1 as proof that the handler ran; DefWindowProcW
                              // answers 0 to a message in this range.
                              return 1;
                          }
                          return DefWindowProcW(window, message, w, l);
                      }));
    bool sent = false;
    b.Platform.RefuseDevice = [&](const z9test::VideoTestPlatform::DeviceCall&) -> HRESULT {
        // SendMessageW returns only after the window procedure has run, so ChangeGpu and
        // ResizeVideoOutput are called while the reconfiguration is still inside its device
        // creation. The flag keeps later device creations from sending again, and S_OK lets the
        // creation go on.
        if (!sent) sent = SendMessageW(sender, kReenter, 0, 0) == 1;
        return S_OK;
    };
    std::wstring error;
    EXPECT_TRUE(e.ReconfigureWithPositionCapture(true, false, error, false)) << error;
    // Destroyed before the next assertion, which leaves the test when it fails, and while the
    // onMessage that the window points to still exists.
    DestroyWindow(sender);
    ASSERT_TRUE(sent);
    EXPECT_FALSE(gpuChanged);
    EXPECT_EQ(reentered, L"Another renderer change is still running; retry when it has finished.");
    // Only the outer change took effect: VSR is now requested, while the GPU choice of the nested
    // call left no trace.
    EXPECT_EQ(e.VideoOutput().Status().Gpu, GpuPreference::Automatic);
    EXPECT_TRUE(e.GetPlayerStatus().VsrRequested);
    EXPECT_TRUE(b.P.LogLines(L"VIDEO_OUTPUT_RESIZE_BEGIN").empty());
}

// A phase of 250 ms or more is slow; the clock moves inside the phase it times.
TEST(RendererChange, PhaseLinesMarkSlowPhasesFrom250Ms) {
    Playback b;
    ASSERT_TRUE(b.Play());
    VlcBackend& e = b.P.Engine;
    std::uint64_t stall = 0;
    b.Platform.RefuseDevice = [&](const z9test::VideoTestPlatform::DeviceCall& call) -> HRESULT {
        // The exchange spends the stall on the first video device of a change. If the change
        // creates another one, the clock moves by 0, so 250 cannot turn into 500.
        if ((call.Flags & D3D11_CREATE_DEVICE_VIDEO_SUPPORT) != 0) b.P.Clock.Advance(std::exchange(stall, 0));
        return S_OK;
    };
    std::wstring error;
    stall = 249;
    ASSERT_TRUE(e.ReconfigureWithPositionCapture(true, false, error, false)) << error;
    stall = 250;
    ASSERT_TRUE(e.ChangeGpu(1, error)) << error;
    // LogLines closes the log, so both changes have to run before the first read.
    const std::vector<std::wstring> reconfigure = b.P.LogLines(L"VIDEO_RENDERER_RECONFIGURE_PHASE | ");
    const std::vector<std::wstring> gpu = b.P.LogLines(L"VIDEO_GPU_SWITCH_PHASE | ");
    // Cuts off what the log writes in front of the event name. The name is present in each line,
    // because LogLines selected the lines by it.
    const auto tails = [](const std::vector<std::wstring>& lines, const wchar_t* head) {
        std::vector<std::wstring> found;
        for (const std::wstring& line : lines) found.push_back(line.substr(line.find(head)));
        return found;
    };
    // The manual clock moves only inside the device creation, so the other phases read exactly 0.
    // 249 ms gets no mark, while 250 ms in the next list gets slow=1. The lists also fix the order
    // of the phases.
    EXPECT_EQ(tails(reconfigure, L"VIDEO_RENDERER"),
              (std::vector<std::wstring>{L"VIDEO_RENDERER_RECONFIGURE_PHASE | phase=release | elapsed_ms=0",
                                         L"VIDEO_RENDERER_RECONFIGURE_PHASE | phase=d3d11_init | elapsed_ms=249",
                                         L"VIDEO_RENDERER_RECONFIGURE_PHASE | phase=libvlc_create | elapsed_ms=0",
                                         L"VIDEO_RENDERER_RECONFIGURE_PHASE | phase=media_open | elapsed_ms=0"}));
    EXPECT_EQ(tails(gpu, L"VIDEO_GPU"),
              (std::vector<std::wstring>{L"VIDEO_GPU_SWITCH_PHASE | phase=release | elapsed_ms=0",
                                         L"VIDEO_GPU_SWITCH_PHASE | phase=d3d11_init | elapsed_ms=250 | slow=1",
                                         L"VIDEO_GPU_SWITCH_PHASE | phase=libvlc_create | elapsed_ms=0",
                                         L"VIDEO_GPU_SWITCH_PHASE | phase=media_open | elapsed_ms=0"}));
    EXPECT_EQ(b.P.LogLines(L"VIDEO_BACKEND_STEP_END | stage=reconfigure_reopen_media").size(), 1u);
}

TEST(RendererChange, ThePositionCaptureLine) {
    const struct {
        // In microseconds, while the log shows milliseconds: 7250000 becomes 7250. -1 means that
        // no position is waiting and is logged as it is; a plain division by 1000 would turn it
        // into 0, a real position.
        std::int64_t PendingUs;
        const wchar_t* Line;
    } rows[] = {
        {-1, L"RECONFIGURE_POSITION_CAPTURE | live_ms=0 | pending_ms=-1 | saved_ms=-1"},
        {7250000, L"RECONFIGURE_POSITION_CAPTURE | live_ms=0 | pending_ms=7250 | saved_ms=7250"},
    };
    for (const auto& row : rows) {
        // Each row gets a fresh engine, because LogLines closes the log and exactly one capture
        // line is expected in it.
        Playback b;
        ASSERT_TRUE(b.Play());
        VlcBackend& e = b.P.Engine;
        e.ReleasePlayer();  // no player: the live time reads -1
        e.ResetRestoreState(row.PendingUs);
        std::wstring error;
        EXPECT_TRUE(e.ReconfigureWithPositionCapture(false, true, error, false)) << error;
        EXPECT_EQ(e.GetRestoreStatus().ResumeTargetUs, row.PendingUs);
        // Releasing the player does not lose the file: the reconfiguration still knows the path.
        // The line before shows that the resume target keeps its full microseconds.
        EXPECT_EQ(e.CurrentMediaPath(), b.Path);
        const std::vector<std::wstring> lines = b.P.LogLines(L"RECONFIGURE_POSITION_CAPTURE");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines[0].ends_with(row.Line)) << std::string(lines[0].begin(), lines[0].end());
    }
}

// The variable belongs to the whole process and outlasts the engine that wrote it, so the test
// clears it before the first engine, before the native one and at the end.
void ClearLiveVsr() { SetEnvironmentVariableW(L"Q9_RTX_VSR_LIVE", nullptr); }
std::wstring LiveVsr() {
    wchar_t value[8] = {};
    // A result of 0 covers a missing variable and an empty one alike. "<unset>" keeps that apart
    // from the "0" that the engine writes for VSR off.
    return GetEnvironmentVariableW(L"Q9_RTX_VSR_LIVE", value, 8) > 0 ? value : L"<unset>";
}

TEST(LiveVsr, SwitchesThroughTheVariableWhenTheRuntimeReadsIt) {
    ClearLiveVsr();
    {
        Playback without;  // the runtime probe finds no window-live support
        ASSERT_TRUE(without.Play());
        std::wstring error;
        EXPECT_FALSE(without.P.Engine.SetLiveVsr(true, error));
        EXPECT_EQ(error, L"Current libVLC does not support live VSR switching");
        EXPECT_EQ(LiveVsr(), L"<unset>");
    }
    // The probe is replaced before the engine exists, since the engine writes the variable before
    // it makes its instance.
    Playback b(false, [](EngineEnvironment& e) { e.Probes.VsrWindowLive = [] { return true; }; });
    ASSERT_TRUE(b.Play());
    VlcBackend& e = b.P.Engine;
    EXPECT_EQ(LiveVsr(), L"0");  // written before the instance was made
    enginetest::StandinNewClear();
    std::wstring error;
    ASSERT_TRUE(e.SetLiveVsr(true, error)) << error;
    EXPECT_EQ(LiveVsr(), L"1");
    EXPECT_TRUE(e.GetPlayerStatus().VsrRequested);
    // The runtime reads it while it renders and says so in its log.
    EXPECT_TRUE(b.P.PumpUntil([&] { return e.GetLogEvidence().LiveVsrReported; }));
    ASSERT_TRUE(e.SetLiveVsr(false, error));
    EXPECT_TRUE(b.P.PumpUntil([&] { return !e.GetLogEvidence().LiveVsrReported; }));
    // Counted from the clear after the start, and checked before EnterSoftwareVsr, which is a
    // renderer change of its own and not part of the live switch.
    EXPECT_EQ(enginetest::StandinNewCount(), 0);  // nothing rebuilt

    // After the software path with VSR off, switching on needs a rebuild; with VSR on,
    // switching off is allowed.
    ASSERT_TRUE(e.EnterSoftwareVsr(false, error)) << error;
    EXPECT_FALSE(e.SetLiveVsr(true, error));
    EXPECT_EQ(error, L"Software planar VSR requires guarded renderer reconfiguration");
    ASSERT_TRUE(e.EnterSoftwareVsr(true, error)) << error;
    EXPECT_TRUE(e.SetLiveVsr(false, error)) << error;
    EXPECT_FALSE(e.GetPlayerStatus().VsrRequested);

    const std::vector<std::wstring> lines = b.P.LogLines(L"RTX_VSR_LIVE_SWITCH | requested=1");
    // VSR was asked for twice on this engine, but the attempt after the software path was refused
    // and wrote no switch line.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(L" | player_recreated=0 | media_reopened=0 | time_us="), std::wstring::npos);
    // The custom output has a running session, so its epoch must not be 0, the value the native
    // output reports.
    EXPECT_EQ(lines[0].find(L" | output_epoch=0"), std::wstring::npos);
    ClearLiveVsr();

    // The probe says yes here as well, yet the switch is refused: live VSR also needs the engine's
    // own output.
    Playback native(true, [](EngineEnvironment& env) { env.Probes.VsrWindowLive = [] { return true; }; });
    ASSERT_TRUE(native.Play());
    EXPECT_FALSE(native.P.Engine.SetLiveVsr(true, error));
    EXPECT_EQ(error, L"Current libVLC does not support live VSR switching");
    ClearLiveVsr();
}

std::wstring Tail(const std::wstring& line, const wchar_t* head) { return line.substr(line.find(head)); }

TEST(Resize, TheNativeOutputAppliesItsViewModeOncePerSize) {
    Playback b(true);
    ASSERT_TRUE(b.Play());
    VlcBackend& e = b.P.Engine;
    e.SetViewMode(2);  // original size: a scale the resize re-applies
    libvlc_media_player_t* player = e.MediaPlayer();
    e.ResizeVideoOutput(false);
    EXPECT_EQ(libvlc_video_get_scale(player), 1.0f);
    // A marker written straight to the player, past the engine. If the resize applied the view
    // mode again, the scale would return to 1; 7 surviving shows that it was skipped, even with
    // the forced probe.
    libvlc_video_set_scale(player, 7.0f);
    e.ResizeVideoOutput(true);  // the same size: nothing is applied
    EXPECT_EQ(libvlc_video_get_scale(player), 7.0f);

    const auto resizeTo = [&](int width, int height) {
        SetWindowPos(b.P.Windows.Video(), nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
        e.ResizeVideoOutput(false);
    };
    resizeTo(0, 0);  // a minimised surface: display fit
    EXPECT_EQ(libvlc_video_get_display_fit(player), libvlc_video_fit_smaller);
    // The same trick with the display fit: the marker survives a second resize to 0x0.
    libvlc_video_set_display_fit(player, libvlc_video_fit_none);
    resizeTo(0, 0);
    EXPECT_EQ(libvlc_video_get_display_fit(player), libvlc_video_fit_none);
    // The size is compared with the last one seen, 0x0, so 640x360 counts as new although the mode
    // was applied at that size before.
    resizeTo(640, 360);
    EXPECT_EQ(libvlc_video_get_scale(player), 1.0f);

    const std::vector<std::wstring> begins = b.P.LogLines(L"VIDEO_OUTPUT_RESIZE_BEGIN");
    // One line for each call: two at 640x360, two at 0x0 and one back at 640x360. Calls that apply
    // nothing are logged too, and index 2 is the first 0x0.
    ASSERT_EQ(begins.size(), 5u);
    const std::wstring thread = std::to_wstring(GetCurrentThreadId());
    EXPECT_TRUE(Tail(begins[0], L"VIDEO")
                    .starts_with(
                        L"VIDEO_OUTPUT_RESIZE_BEGIN | force_probe=0 | native=1 | media=1 | client=640x360 | monitor="));
    EXPECT_TRUE(begins[0].ends_with(L" | output_epoch=0 | thread=" + thread + L" | pending_before=0"));
    EXPECT_NE(begins[2].find(L" | client=0x0 | "), std::wstring::npos);
    const std::vector<std::wstring> ends = b.P.LogLines(L"VIDEO_OUTPUT_RESIZE_END");
    ASSERT_EQ(ends.size(), 5u);
    EXPECT_TRUE(Tail(ends[0], L"VIDEO").starts_with(L"VIDEO_OUTPUT_RESIZE_END | elapsed_ms=0 | output_epoch=0 | "));
}

TEST(Resize, TheCustomOutputReportsItsSessionAndADestroyedSurfaceReadsZero) {
    Playback b;
    ASSERT_TRUE(b.Play());
    VlcBackend& e = b.P.Engine;
    // Read before the resizes. The surface keeps its size in the first one, so its log lines must
    // still show this epoch and this swap chain size.
    const VideoOutputStatus status = e.VideoOutput().Status();
    e.ResizeVideoOutput(true);
    DestroyWindow(b.P.Windows.Video());
    // The engine still holds the handle of the destroyed window. The call has to get through this
    // and report a client area of 0x0.
    e.ResizeVideoOutput(false);
    const std::vector<std::wstring> begins = b.P.LogLines(L"VIDEO_OUTPUT_RESIZE_BEGIN");
    ASSERT_EQ(begins.size(), 2u);
    EXPECT_NE(begins[0].find(L" | force_probe=1 | native=0 | media=1 | client=640x360 | "), std::wstring::npos);
    EXPECT_NE(begins[0].find(L" | output_epoch=" + std::to_wstring(status.OutputEpoch) + L" | "), std::wstring::npos);
    EXPECT_NE(begins[1].find(L" | client=0x0 | "), std::wstring::npos);
    const std::vector<std::wstring> ends = b.P.LogLines(L"VIDEO_OUTPUT_RESIZE_END");
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_TRUE(ends[0].ends_with(L" | swap=" + std::to_wstring(status.SwapChainWidth) + L"x" +
                                  std::to_wstring(status.SwapChainHeight)));
}

// The custom branch hands the new size to the output, whose swap chain follows it.
TEST(Resize, TheCustomOutputsSwapChainFollowsTheSurface) {
    Playback b;
    ASSERT_TRUE(b.Play());
    VlcBackend& e = b.P.Engine;
    ASSERT_TRUE(SetWindowPos(b.P.Windows.Video(), nullptr, 0, 0, 320, 180, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE));
    RECT client{};
    // SetWindowPos sets the outer size, and borders could make the client area smaller, so the
    // expected swap chain size is read from the window instead of assumed to be 320x180.
    GetClientRect(b.P.Windows.Video(), &client);
    e.ResizeVideoOutput(false);
    // libVLC's thread may hold the render lock inside a frame: the resize is then owed, and
    // the main window's poll calls again until it is done.
    ASSERT_TRUE(b.P.PumpUntil([&] {
        if (e.IsOutputResizePending()) e.ResizeVideoOutput(false);
        return !e.IsOutputResizePending();
    }));
    const VideoOutputStatus status = e.VideoOutput().Status();
    EXPECT_EQ(status.SwapChainWidth, static_cast<std::uint32_t>(client.right));
    EXPECT_EQ(status.SwapChainHeight, static_cast<std::uint32_t>(client.bottom));
    const std::vector<std::wstring> ends = b.P.LogLines(L"VIDEO_OUTPUT_RESIZE_END");
    ASSERT_FALSE(ends.empty());
    // The loop calls again only while a resize is owed, so each END line but the last must say
    // pending_after=1. With the render lock busy once there are two lines, 1 and then 0; with the
    // lock free at once there is one line, and this loop checks nothing.
    for (size_t i = 0; i + 1 < ends.size(); ++i) EXPECT_NE(ends[i].find(L" | pending_after=1 | "), std::wstring::npos);
    EXPECT_NE(ends.back().find(L" | pending_after=0 | "), std::wstring::npos);
    EXPECT_NE(ends.back().find(L" | resize_failures=0 | resize_hr=0 | "), std::wstring::npos);
}

}  // namespace
