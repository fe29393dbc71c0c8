// The 800 ms playback sample of a real main window playing a steady 24 fps stand-in clip
// on the player's own output (the frame path's seams): the frame-rate line, "n/a" after a
// seek, the key order of PLAYBACK_SAMPLE, and no text for the display while it is hidden.
#include "ScriptedDisplay.h"
#include "StandinMedia.h"
#include "TestFolders.h"
#include "TestMainWindow.h"
#include "HostTestAccess.h"
#include "common/MainWindowTimerIds.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

namespace {

using z9test::MainWindow;

// The keys of a PLAYBACK_SAMPLE line in their order.
std::vector<std::wstring> Keys(const std::wstring& line) {
    std::vector<std::wstring> keys;
    std::size_t at = line.find(L"| ");
    while (at != std::wstring::npos) {
        const std::size_t start = at + (line[at] == L'|' ? 2 : 1);
        const std::size_t equals = line.find(L'=', start);
        if (equals == std::wstring::npos) break;
        keys.push_back(line.substr(start, equals - start));
        at = line.find(L' ', equals);
    }
    return keys;
}

double PresentsPerSecond(const std::wstring& frameLine) {
    const std::wstring key = L"media presents/s ";
    const std::size_t at = frameLine.find(key);
    return at == std::wstring::npos ? -1.0 : std::wcstod(frameLine.c_str() + at + key.size(), nullptr);
}

// A main window with diagnostics on, playing a steady 24 fps clip on the player's own
// output; the poll's timer is killed, as each test takes the samples itself.
struct SteadyClipWindow {
    SteadyClipWindow() : Main([this](MainWindowEnvironment& e) { e.Engine = enginetest::TestEnvironment(Platform); }) {
        Platform.ShareOnOneDevice = true;
        KillTimer(Main.Window, TIMER_UI_POLL);
        Inside::Diagnostics(Host()).ToggleFromHotkey();
        LogPath = Inside::Diagnostics(Host()).GetLogPath();
    }
    PlayerHostWindow& Host() { return *Main.Host(); }
    bool Play() {
        const std::wstring clip = Folder.File(L"steady.mkv");
        return standin::WriteStandinMedia(clip, "width=320\nheight=180\nfps=24\nduration=600000\n") &&
               Host().OpenMediaRequest(clip, false, false) && Main.PumpUntil([&] {
                   Inside::Engine(Host()).PumpPendingMediaSwitch();
                   return Inside::Engine(Host()).IsPlaying() &&
                          Inside::Engine(Host()).VideoOutput().Status().PresentedFrames > 5;
               });
    }

    z9test::TempFolder Folder;
    z9test::VideoTestPlatform Platform;  // outlives the window's engine
    MainWindow Main;
    std::wstring LogPath;
};

TEST(PlaybackSample, ASteadyClipShowsItsRateAndASeekMakesTheNextSampleUnsteady) {
    SteadyClipWindow w;
    MainWindow& main = w.Main;
    PlayerHostWindow& host = w.Host();
    const std::wstring& logPath = w.LogPath;
    ASSERT_TRUE(w.Play());
    // One sample after about a second of real time, the manual clock moved on by as much.
    // The rate is judged against the frames the output presented in that second, so a
    // loaded machine that presents fewer than the clip's 24 still checks the figure.
    std::uint64_t last = GetTickCount64();
    std::uint64_t lastPresents = 0;
    double presentedRate = 0.0;
    const auto sample = [&] {
        main.PumpUntil([] { return false; }, 1000);
        const std::uint64_t now = GetTickCount64();
        const std::uint64_t presents = Inside::Engine(host).VideoOutput().Status().PresentedFrames;
        main.Clock.Advance(now - last);
        presentedRate = static_cast<double>(presents - lastPresents) * 1000.0 / static_cast<double>(now - last);
        last = now;
        lastPresents = presents;
        host.PollPlaybackSample();
        return Inside::Samples(host).FrameRateLine;
    };
    const std::wstring first = sample();
    EXPECT_EQ(first, L"FPS: source 24.00 | media presents/s n/a | VLC displayed/s n/a");  // nothing to compare with
    const std::wstring steady = sample();
    EXPECT_EQ(steady.rfind(L"FPS: source 24.00 | media presents/s ", 0), 0u) << steady;
    // Frames presented between the test's count and the sample's own are the only difference.
    EXPECT_GT(PresentsPerSecond(steady), 0.0) << steady;
    EXPECT_NEAR(PresentsPerSecond(steady), presentedRate, 3.0) << steady;
    EXPECT_EQ(steady.find(L"VLC displayed/s n/a"), std::wstring::npos) << steady;

    Inside::Engine(host).Seek(5000000);
    EXPECT_NE(sample().find(L"media presents/s n/a"), std::wstring::npos);

    // The display is given the sample's text only while it is shown; the clip's time has
    // moved on by a second between the samples.
    ASSERT_TRUE(Inside::Diagnostics(host).IsHudVisible());
    EXPECT_NE(Inside::Diagnostics(host).CurrentHudText().find(Inside::Samples(host).FrameRateLine), std::wstring::npos);
    Inside::Diagnostics(host).ToggleFromHotkey();
    const std::wstring hiddenText = Inside::Diagnostics(host).CurrentHudText();
    sample();
    EXPECT_EQ(Inside::Diagnostics(host).CurrentHudText(), hiddenText);
    Inside::Diagnostics(host).ToggleFromHotkey();
    sample();
    EXPECT_NE(Inside::Diagnostics(host).CurrentHudText(), hiddenText);

    Inside::Diagnostics(host).Close();
    std::vector<std::wstring> samples;
    for (const std::wstring& line : z9test::ReadLogLines(logPath)) {
        const std::size_t at = line.find(L"PLAYBACK_SAMPLE | ");
        if (at != std::wstring::npos) samples.push_back(line.substr(at));
    }
    ASSERT_GE(samples.size(), 3u);
    const std::vector<std::wstring> expected = {L"sample_interval_ms",
                                                L"media_delta_us",
                                                L"source_fps",
                                                L"media_present_fps",
                                                L"vlc_displayed_fps",
                                                L"steady_sample",
                                                L"user_seek_serial",
                                                L"last_seek_age_ms",
                                                L"host_hdr_requested",
                                                L"host_hdr_presented",
                                                L"host_hdr_hr",
                                                L"media_identity",
                                                L"audio_requested",
                                                L"audio_module_evidence",
                                                L"audio_pcm_fallback",
                                                L"audio_source_codec",
                                                L"audio_source_rate_hz",
                                                L"audio_source_channels",
                                                L"audio_delay_configured_us",
                                                L"av_offset",
                                                L"audio_device_latency",
                                                L"video_pts",
                                                L"vlc_stats_valid",
                                                L"vlc_decoded_video",
                                                L"vlc_displayed_video",
                                                L"vlc_late_video",
                                                L"vlc_lost_video",
                                                L"vlc_decoded_audio",
                                                L"vlc_played_abuffers",
                                                L"vlc_lost_abuffers",
                                                L"vlc_demux_discontinuity",
                                                L"vlc_read_bytes",
                                                L"vlc_demux_read_bytes",
                                                L"vlc_input_bitrate",
                                                L"vlc_demux_bitrate",
                                                L"media_switch_pending",
                                                L"sw420_observed",
                                                L"rtx_vsr_requested",
                                                L"rtx_vsr_frame_observed",
                                                L"present_delta",
                                                L"swap_delta",
                                                L"player_state",
                                                L"time_us",
                                                L"length_us",
                                                L"presented",
                                                L"native",
                                                L"d3d_setup",
                                                L"d3d_update",
                                                L"d3d_update_fail",
                                                L"d3d_render",
                                                L"d3d_plane",
                                                L"d3d_swap",
                                                L"d3d_fault",
                                                L"device_removed_reason",
                                                L"d3d_reuse",
                                                L"d3d_size",
                                                L"d3d_texhr",
                                                L"keyed",
                                                L"present_wait_ms",
                                                L"present_gap_ms",
                                                L"long_present_waits",
                                                L"long_present_gaps",
                                                L"swap_size",
                                                L"resize_fail",
                                                L"resize_consecutive",
                                                L"resize_hr",
                                                L"hdr_monitor_pq",
                                                L"hdr_probe_fresh",
                                                L"hdr_scrgb",
                                                L"hdr_pq_carrier",
                                                L"glass_awaiting_vout",
                                                L"adaptive_request",
                                                L"adaptive_sample",
                                                L"adaptive_top",
                                                L"adaptive_bottom"};
    EXPECT_EQ(Keys(samples[1]), expected);
    EXPECT_NE(samples[1].find(L" steady_sample=1 "), std::wstring::npos) << samples[1];
    EXPECT_NE(samples[2].find(L" steady_sample=0 "), std::wstring::npos) << samples[2];
    EXPECT_NE(samples[0].find(L"PLAYBACK_SAMPLE | sample_interval_ms=0 media_delta_us=-1 "), std::wstring::npos)
        << samples[0];
}

// Steady samples whose presents fall short of the source rate (the manual clock runs four
// times as fast as the frames) carry a state cause: "resize_settling" for the interval in
// which a resize commit ran, "unattributed" before and after it.
TEST(PlaybackSample, AShortfallInTheIntervalOfAResizeCommitIsTheResizeSettling) {
    SteadyClipWindow w;
    MainWindow& main = w.Main;
    PlayerHostWindow& host = w.Host();
    const std::wstring& logPath = w.LogPath;
    ASSERT_TRUE(w.Play());
    const auto sample = [&] {
        const std::uint64_t start = GetTickCount64();
        main.PumpUntil([] { return false; }, 500);
        main.Clock.Advance(4 * (GetTickCount64() - start));
        host.PollPlaybackSample();
    };
    main.Clock.Advance(5000);  // the open's seek is long past
    sample();                  // the first: nothing to compare with
    sample();
    SendMessageW(main.Window, WM_TIMER, TIMER_RESIZE_COMMIT, 0);
    sample();
    sample();

    Inside::Diagnostics(host).Close();
    std::vector<std::wstring> causes;
    for (const std::wstring& line : z9test::ReadLogLines(logPath)) {
        const std::wstring key = L"FRAME_PACING_EVENT | cause_hint=";
        const std::size_t at = line.find(key);
        if (at != std::wstring::npos)
            causes.push_back(line.substr(at + key.size(), line.find(L" |", at + key.size()) - at - key.size()));
    }
    EXPECT_EQ(causes, (std::vector<std::wstring>{L"unattributed", L"resize_settling", L"unattributed"}));
}

}  // namespace
