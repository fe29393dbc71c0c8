// The output's log lines with Q9_VIDEO_VERBOSE_STAGES=1 (set for this program): the
// carrier line of Initialize kept for the early replay, and Shutdown's timed steps
// in their order with the session's epoch.
#include "../diagnostics/LogFileText.h"
#include "VideoTestPlatform.h"

#include "diagnostics/DiagnosticsSession.h"
#include "video/D3D11VideoOutput.h"
#include "video/VideoResizeStep.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The result begins at the searched text, so whatever stands before it on the line drops out and
// whole lines can be compared exactly. A line counts once and the order of the log is kept, which
// the step tests rely on.
std::vector<std::wstring> LinesContaining(const std::vector<std::wstring>& lines, const std::wstring& part) {
    std::vector<std::wstring> found;
    for (const std::wstring& line : lines) {
        const std::size_t at = line.find(part);
        if (at != std::wstring::npos) found.push_back(line.substr(at));
    }
    return found;
}

TEST(VideoOutputSteps, CarrierLineAndShutdownStepsReachTheLog) {
    ASSERT_TRUE(IsVerboseStagesEnabled());
    // The first call above has already fixed the answer, so the 0 written here has no effect,
    // neither on this test nor on later ones in the same process. The check above must stay ahead
    // of this line.
    SetEnvironmentVariableW(L"Q9_VIDEO_VERBOSE_STAGES", L"0");
    EXPECT_TRUE(IsVerboseStagesEnabled());  // read once per process

    z9test::VideoTestPlatform platform;
    z9test::SurfaceWindow window;
    // Declared before the output, which is given a pointer to it, so the session is destroyed
    // after the output.
    DiagnosticsSession session;
    D3D11VideoOutput output(platform);
    output.SetDiagnostics(&session);

    // Logging is still off: the carrier line waits for the replay, the steps are dropped.
    std::wstring error;
    ASSERT_TRUE(output.Initialize(window.Surface(), error)) << error;
    // Switched on between Initialize and Shutdown on purpose: the carrier line can reach the file
    // by the replay alone, while the steps of Shutdown are written directly.
    session.ToggleFromHotkey();
    // Taken before Shutdown, because the lines that Shutdown writes must carry the epoch of the
    // session it ends.
    const std::uint64_t epoch = output.Status().OutputEpoch;
    output.Shutdown();
    const std::wstring path = session.GetLogPath();
    ASSERT_FALSE(path.empty());
    session.Close();

    const std::vector<std::wstring> lines = z9test::ReadLogLines(path);
    EXPECT_EQ(LinesContaining(lines, L"HDR_OUTPUT_CARRIER"),
              std::vector<std::wstring>{L"HDR_OUTPUT_CARRIER | format=RGBA8_SDR | linear_ui_composition=0"});

    const char* stages[] = {"shutdown_render_mutex_acquire",
                            "shutdown_release_shared_texture",
                            "shutdown_release_backdrop_and_glass",
                            "shutdown_release_caption_and_glass_pipeline",
                            "shutdown_release_backbuffer_and_shaders",
                            "shutdown_release_swapchain",
                            "shutdown_release_d3d_devices",
                            "shutdown_reset_callbacks",
                            "shutdown_dxgi_factory_mutex_acquire",
                            "shutdown_release_dxgi_factory"};
    const std::vector<std::wstring> steps = LinesContaining(lines, L"VIDEO_RESIZE_STEP_");
    // Ten stages with a BEGIN and an END line give 20 lines. The exact count also shows that no
    // step of Initialize was replayed, and it has to be an ASSERT because the loop reads up to
    // index 19.
    ASSERT_EQ(steps.size(), 2 * std::size(stages));
    const std::wstring thread = std::to_wstring(GetCurrentThreadId());
    for (std::size_t i = 0; i < std::size(stages); ++i) {
        // Widening char by char is correct because the stage names are plain ASCII.
        const std::wstring stage(stages[i], stages[i] + std::strlen(stages[i]));
        EXPECT_EQ(steps[2 * i],
                  L"VIDEO_RESIZE_STEP_BEGIN | stage=" + stage + L" | output_epoch=" + std::to_wstring(epoch));
        // rfind with position 0 can match at the start alone, so this is a prefix test. The
        // measured time after elapsed_ms= differs from run to run and is left out.
        EXPECT_EQ(steps[2 * i + 1].rfind(L"VIDEO_RESIZE_STEP_END | stage=" + stage + L" | output_epoch=" +
                                             std::to_wstring(epoch) + L" | thread=" + thread + L" | elapsed_ms=",
                                         0),
                  0u)
            << std::string(steps[2 * i + 1].begin(), steps[2 * i + 1].end());
    }
}

}  // namespace

namespace {

TEST(VideoOutputSteps, VerboseProbeWritesBeginTargetAndEveryStep) {
    z9test::VideoTestPlatform platform;
    z9test::SurfaceWindow window;
    DiagnosticsSession session;
    D3D11VideoOutput output(platform);
    std::wstring error;
    ASSERT_TRUE(output.Initialize(window.Surface(), error)) << error;
    session.ToggleFromHotkey();
    // Attached after Initialize, so a probe made there leaves no lines and the one BEGIN line
    // expected below belongs to Resize(true).
    output.SetDiagnostics(&session);
    output.Resize(true);
    const std::uint64_t epoch = output.Status().OutputEpoch;
    // Asked while the window still exists, to get the same handle that the probe's first step
    // finds.
    const HMONITOR monitor = MonitorFromWindow(window.Surface(), MONITOR_DEFAULTTONEAREST);
    // Detached before Shutdown, which keeps the shutdown steps out of this log.
    output.SetDiagnostics(nullptr);
    output.Shutdown();
    const std::wstring path = session.GetLogPath();
    session.Close();

    const std::vector<std::wstring> lines = z9test::ReadLogLines(path);
    const std::wstring e = std::to_wstring(epoch);
    const std::vector<std::wstring> begins = LinesContaining(lines, L"DISPLAY_PROBE_BEGIN");
    ASSERT_EQ(begins.size(), 1u);
    // The monitor is still 0 in this line because finding it is the first step of the probe; the
    // TARGET line below carries the real handle.
    EXPECT_EQ(begins[0], L"DISPLAY_PROBE_BEGIN | output_epoch=" + e + L" | monitor=0 | thread=" +
                             std::to_wstring(GetCurrentThreadId()));
    EXPECT_EQ(LinesContaining(lines, L"DISPLAY_PROBE_TARGET"),
              std::vector<std::wstring>{L"DISPLAY_PROBE_TARGET | output_epoch=" + e + L" | monitor=" +
                                        std::to_wstring(reinterpret_cast<std::uintptr_t>(monitor))});
    std::vector<std::wstring> stepBegins;
    for (const std::wstring& line : LinesContaining(lines, L"DISPLAY_PROBE_STEP_BEGIN | stage=")) {
        // 33 is the length of the searched text up to and including "stage=". From
        // "stage=get_monitor_info | ..." this cuts get_monitor_info; with no " |" after it, substr
        // would run to the end of the line.
        stepBegins.push_back(line.substr(33, line.find(L" |", 33) - 33));
    }
    const std::vector<std::wstring> expected = {L"monitor_from_window",
                                                L"dxgi_factory_mutex_acquire",
                                                L"dxgi_factory_is_current",
                                                L"enum_dxgi_adapter",
                                                L"enum_dxgi_output",
                                                L"get_dxgi_output_desc",
                                                L"query_dxgi_output6",
                                                L"get_dxgi_output_desc1",
                                                L"get_monitor_info",
                                                L"display_config_buffer_sizes",
                                                L"query_display_config",
                                                L"display_config_source_name",
                                                L"display_config_advanced_color_info",
                                                L"display_config_sdr_white_level"};
    EXPECT_EQ(stepBegins, expected);
    // As many ENDs as BEGINs: no step may return without closing its pair.
    EXPECT_EQ(LinesContaining(lines, L"DISPLAY_PROBE_STEP_END").size(), expected.size());
}

// A resize of the swap chain writes each of its steps, the copy of libVLC's size
// function included (the call itself runs only when libVLC stored one).
TEST(VideoOutputSteps, ResizeWritesEveryStepInItsOrder) {
    z9test::VideoTestPlatform platform;
    z9test::SurfaceWindow window;
    DiagnosticsSession session;
    D3D11VideoOutput output(platform);
    std::wstring error;
    ASSERT_TRUE(output.Initialize(window.Surface(), error)) << error;
    session.ToggleFromHotkey();
    output.SetDiagnostics(&session);
    // The new size gives the resize something to prove: the swap chain width of 200 checked below
    // can then come from this call.
    SetWindowPos(window.Surface(), nullptr, 0, 0, 200, 150, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    output.Resize(false);
    // Has to come before Shutdown, whose steps use the same VIDEO_RESIZE_STEP_BEGIN lines and
    // would be added to the stages compared below.
    output.SetDiagnostics(nullptr);
    ASSERT_EQ(output.Status().SwapChainWidth, 200u);
    output.Shutdown();
    const std::wstring path = session.GetLogPath();
    session.Close();

    std::vector<std::wstring> stages;
    for (const std::wstring& line : LinesContaining(z9test::ReadLogLines(path), L"VIDEO_RESIZE_STEP_BEGIN | stage=")) {
        // 32 is the length of "VIDEO_RESIZE_STEP_BEGIN | stage=", one less than for the probe's
        // lines above.
        stages.push_back(line.substr(32, line.find(L" |", 32) - 32));
    }
    // The order matters to DXGI: ResizeBuffers fails while references to the back buffers remain,
    // so the context is cleared and flushed and the view released first. The new view can be
    // created only from the resized buffers.
    const std::vector<std::wstring> expected = {L"render_mutex_try_lock",
                                                L"immediate_context_clear_state",
                                                L"immediate_context_flush",
                                                L"release_backbuffer_view",
                                                L"dxgi_resize_buffers",
                                                L"create_resized_backbuffer_view",
                                                L"notify_size_callback_mutex_acquire"};
    EXPECT_EQ(stages, expected);
}

}  // namespace
