// The rollback of every renderer change on the stand-in runtime and the real Direct3D 11
// output: one step of the change fails (a device or swap chain the platform refuses, the
// GPU class Wine does not have, libvlc_new, the player, the output callbacks or the
// reopen), the engine runs the same rebuild with the previous configuration and plays
// the same file from the captured position with its volume, rate and tracks, on one
// instance and one player. A few rows fail the rollback too: no player, the composed
// text, and a later Initialize recovers.
#include "engine/VlcBackend.h"

#include "PlayingEngine.h"
#include "StandinMedia.h"
#include "TestFolders.h"
#include "../video/VideoTestPlatform.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using enginetest::PlayingEngine;
using enginetest::StandinClock;

const char kFilm[] =
    "duration=60000\n"
    "audio=1|English|eng|mp4a\n"
    "audio=2|Commentary|eng|mp4a\n";

enum class Entry { Reconfigure, SoftwareVsr, Restore, ChangeGpu, NativeSwitch, Rearm, ColdStart };
enum class Fault { Device, SwapChain, MissingGpu, LibvlcNew, Player, Callbacks, Reopen };

struct Row {
    const char* Name;
    Entry Change;
    Fault Step;
    int Failures;  // 1: only the change fails; 2: its rollback fails as well
    bool Paused;
    const wchar_t* FirstText;  // how the first error begins
    const wchar_t* Suffix;     // what the rollback appends (its start when it failed too)
};

constexpr wchar_t kNewText[] = L"libVLC 4 could not initialize. Check the pinned DLLs/plugins and D3D11 output.";
constexpr wchar_t kPlayerText[] = L"libVLC 4 failed to create the player.";
constexpr wchar_t kDeviceText[] = L"Video-capable D3D11CreateDevice (VLC)";
constexpr wchar_t kSwapText[] = L"CreateSwapChainForHwnd";
constexpr wchar_t kGpuText[] = L"Requested GPU class was not found";
constexpr wchar_t kCallbacksText[] = L"libVLC 4 rejected the custom Direct3D 11 output callbacks.";

const Row kRows[] = {
    {"reconfigure_device", Entry::Reconfigure, Fault::Device, 1, true, kDeviceText,
     L" Previous rendering mode restored."},
    {"reconfigure_swap_chain", Entry::Reconfigure, Fault::SwapChain, 1, false, kSwapText,
     L" Previous rendering mode restored."},
    {"reconfigure_libvlc_new", Entry::Reconfigure, Fault::LibvlcNew, 1, true, kNewText,
     L" Previous rendering mode restored."},
    {"reconfigure_callbacks", Entry::Reconfigure, Fault::Callbacks, 1, true, kCallbacksText,
     L" Previous rendering mode restored."},
    {"reconfigure_reopen", Entry::Reconfigure, Fault::Reopen, 1, false,
     L"Could not reopen video after changing rendering mode.", L" Previous rendering mode restored."},
    {"reconfigure_rollback_fails", Entry::Reconfigure, Fault::LibvlcNew, 2, false, kNewText,
     L" Previous mode recovery failed: libVLC 4 could not initialize."},
    {"software_vsr_player", Entry::SoftwareVsr, Fault::Player, 1, true, kPlayerText,
     L" Previous rendering mode restored."},
    {"restore_device", Entry::Restore, Fault::Device, 1, true, kDeviceText, L" Native VLC output was restored."},
    {"restore_missing_gpu", Entry::Restore, Fault::MissingGpu, 1, false, kGpuText, L" Native VLC output was restored."},
    {"restore_reopen", Entry::Restore, Fault::Reopen, 1, true, L"Could not reopen video after renderer recovery",
     L" Native VLC output was restored."},
    {"gpu_missing_class", Entry::ChangeGpu, Fault::MissingGpu, 1, true, kGpuText, L". Previous GPU restored."},
    {"gpu_swap_chain", Entry::ChangeGpu, Fault::SwapChain, 1, false, kSwapText, L". Previous GPU restored."},
    {"gpu_player", Entry::ChangeGpu, Fault::Player, 1, false, kPlayerText, L". Previous GPU restored."},
    {"gpu_callbacks", Entry::ChangeGpu, Fault::Callbacks, 1, false, kCallbacksText, L". Previous GPU restored."},
    {"gpu_rollback_fails", Entry::ChangeGpu, Fault::Device, 2, true, kDeviceText, L". GPU rollback failed: "},
    {"native_player", Entry::NativeSwitch, Fault::Player, 1, true, kPlayerText,
     L" | custom D3D11 rollback succeeded; native fallback not available"},
    {"native_reopen", Entry::NativeSwitch, Fault::Reopen, 1, false, L"Could not reopen video after output transition",
     L" | custom D3D11 rollback succeeded; native fallback not available"},
    {"native_rollback_fails", Entry::NativeSwitch, Fault::Player, 2, false, kPlayerText,
     L" | custom D3D11 rollback also failed: libVLC 4 failed to create the player."},
    {"rearm_device", Entry::Rearm, Fault::Device, 1, false, kDeviceText,
     L"; previous SDR renderer restored for next media"},
    {"rearm_libvlc_new", Entry::Rearm, Fault::LibvlcNew, 1, false, kNewText,
     L"; previous SDR renderer restored for next media"},
    {"cold_start_missing_gpu", Entry::ColdStart, Fault::MissingGpu, 1, false, kGpuText,
     L" | Previous cold-start renderer restored."},
    {"cold_start_callbacks", Entry::ColdStart, Fault::Callbacks, 1, false, kCallbacksText,
     L" | Previous cold-start renderer restored."},
    {"cold_start_libvlc_new", Entry::ColdStart, Fault::LibvlcNew, 1, false, kNewText,
     L" | Previous cold-start renderer restored."},
};

class RendererRollback : public testing::TestWithParam<Row> {};

// Arms the row's fault for the next `failures` attempts of its step.
void ArmFault(const Row& row, z9test::VideoTestPlatform& platform, int& deviceRefusals) {
    switch (row.Step) {
        case Fault::Device:
            deviceRefusals = 2 * row.Failures;  // a video device is asked with two level lists
            break;
        case Fault::SwapChain:
            platform.RefuseNextSwapChains = static_cast<std::uint32_t>(row.Failures);
            break;
        case Fault::MissingGpu:
            break;  // the change itself asks for the integrated GPU
        case Fault::LibvlcNew:
            enginetest::StandinFailNext("libvlc_new", row.Failures);
            break;
        case Fault::Player:
            enginetest::StandinFailNext("media_player_new", row.Failures);
            break;
        case Fault::Callbacks:
            enginetest::StandinFailNext("video_set_output_callbacks", row.Failures);
            break;
        case Fault::Reopen:
            enginetest::StandinFailNext("media_new_path", row.Failures);
            break;
    }
}

bool RunChange(const Row& row, VlcBackend& engine, std::wstring& error) {
    const std::int32_t gpu = row.Step == Fault::MissingGpu ? 2 : 1;
    switch (row.Change) {
        case Entry::Reconfigure:
            return engine.ReconfigureWithPositionCapture(true, false, error, false);
        case Entry::SoftwareVsr:
            return engine.EnterSoftwareVsr(true, error);
        case Entry::Restore:
            return engine.RestoreRenderer(gpu, error);
        case Entry::ChangeGpu:
            return engine.ChangeGpu(gpu, error);
        case Entry::NativeSwitch:
            return engine.SwitchToNativeOutput(error);
        case Entry::Rearm:
            return engine.RearmHdrForNextMedia(false, true, error);
        case Entry::ColdStart:
            return engine.ApplyColdStartRenderer(gpu, true, false, error);
    }
    return false;
}

struct Configuration {
    bool Vsr, Hdr, Native;
    GpuPreference Gpu;
    bool operator==(const Configuration&) const = default;
};
Configuration ConfigurationOf(VlcBackend& engine) {
    const PlayerStatus status = engine.GetPlayerStatus();
    return {status.VsrRequested, status.HdrRequested, status.NativeOutput, engine.VideoOutput().Status().Gpu};
}

void PlayPolls(PlayingEngine& p, int polls) {
    for (int i = 0; i < polls; ++i) {
        StandinClock::Advance(300000);
        p.PumpUntil([] { return false; }, 40);
        p.Poll(300);
    }
}

TEST_P(RendererRollback, PutsThePreviousConfigurationAndPlaybackBack) {
    const Row& row = GetParam();
    z9test::VideoTestPlatform platform;
    int deviceRefusals = 0;
    platform.RefuseDevice = [&](const z9test::VideoTestPlatform::DeviceCall& call) -> HRESULT {
        if ((call.Flags & D3D11_CREATE_DEVICE_VIDEO_SUPPORT) == 0 || deviceRefusals == 0) return S_OK;
        --deviceRefusals;
        return E_FAIL;
    };
    const bool startNative = row.Change == Entry::Restore;
    PlayingEngine p(
        false, [&](EngineEnvironment& e) { e.OutputPlatform = &platform; }, startNative);
    ASSERT_TRUE(p.Started());
    VlcBackend& e = p.Engine;
    StandinClock::Freeze();
    struct Thaw {
        ~Thaw() { StandinClock::Thaw(); }
    } thaw;

    z9test::TempFolder folder;
    const std::wstring path = folder.File(L"film.mkv");
    ASSERT_TRUE(standin::WriteStandinMedia(path, kFilm));
    const bool withMedia = row.Change != Entry::ColdStart;
    std::int64_t positionUs = -1;
    if (withMedia) {
        ASSERT_TRUE(p.OpenAndPlay(path));
        e.SetVolume(40);
        ASSERT_TRUE(e.SetRate(1.5f));
        ASSERT_TRUE(e.SelectTrack(TrackKind::Audio, 1));
        PlayPolls(p, 10);
        if (row.Paused) {
            e.Pause();
            ASSERT_TRUE(p.PumpUntil([&] { return e.GetPlayerState() == libvlc_Paused; }));
        }
        positionUs = e.GetTime();
        ASSERT_GT(positionUs, 0);
    }
    if (row.Change == Entry::NativeSwitch) {
        std::wstring scheduleError;
        ASSERT_TRUE(e.ScheduleNativePreflight(scheduleError)) << scheduleError;
        ASSERT_TRUE(p.PumpUntil([&] { return e.IsNativePreflightPrepared(); }));
    }
    const Configuration before = ConfigurationOf(e);

    ArmFault(row, platform, deviceRefusals);
    std::wstring error;
    EXPECT_FALSE(RunChange(row, e, error));
    EXPECT_TRUE(error.starts_with(row.FirstText)) << error;
    EXPECT_NE(error.find(row.Suffix), std::wstring::npos) << error;
    enginetest::StandinFailNext("libvlc_new", 0);
    enginetest::StandinFailNext("media_player_new", 0);
    enginetest::StandinFailNext("media_new_path", 0);
    enginetest::StandinFailNext("video_set_output_callbacks", 0);
    deviceRefusals = 0;
    platform.RefuseNextSwapChains = 0;

    if (row.Failures == 2) {
        // No player until the engine is started again.
        EXPECT_FALSE(e.GetPlayerStatus().HasPlayer);
        EXPECT_EQ(enginetest::StandinLiveObjects(1), 0);
        std::wstring startError;
        p.Windows.Clear();  // the first start's completion message is not this one's
        ASSERT_TRUE(enginetest::StartEngine(e, p.Windows, startError)) << startError;
        EXPECT_TRUE(e.GetPlayerStatus().HasPlayer);
        EXPECT_EQ(enginetest::StandinLiveObjects(0), 1);
        return;
    }

    EXPECT_EQ(ConfigurationOf(e), before);
    EXPECT_TRUE(e.GetPlayerStatus().HasPlayer);
    // The rebuild's instance is let go on workers (its release, a stopped preview worker),
    // which may finish after the change returned.
    p.PumpUntil([] { return enginetest::StandinLiveObjects(0) <= 1; });
    EXPECT_EQ(enginetest::StandinLiveObjects(0), 1);
    EXPECT_EQ(enginetest::StandinLiveObjects(1), 1);
    if (row.Change == Entry::Rearm || row.Change == Entry::ColdStart) {
        // Ready for the next file; the old one is not reopened.
        EXPECT_EQ(e.CurrentMediaPath(), L"");
        EXPECT_EQ(e.GetRestoreStatus().ResumeTargetUs, -1);
        return;
    }

    // The captured position goes to the restore as it was; the restore seeks to it once
    // playback is stable and pauses a paused media after that.
    EXPECT_EQ(e.CurrentMediaPath(), path);
    EXPECT_EQ(e.GetRestoreStatus().ResumeTargetUs, positionUs);
    ASSERT_TRUE(
        p.PumpUntil([&] { return e.GetPlayerState() == libvlc_Playing || e.GetPlayerState() == libvlc_Paused; }));
    PlayPolls(p, 30);
    EXPECT_EQ(e.GetRestoreStatus().ResumeTargetUs, -1);
    EXPECT_FALSE(e.GetRestoreStatus().TrackRestorePending);
    EXPECT_EQ(e.GetPlayerState(), row.Paused ? libvlc_Paused : libvlc_Playing);
    EXPECT_GE(e.GetTime(), positionUs);
    if (row.Paused) EXPECT_LT(e.GetTime(), positionUs + 3000000);  // paused soon after the seek
    EXPECT_EQ(e.GetPlaybackSettings().Volume, 40);
    EXPECT_EQ(libvlc_audio_get_volume(e.MediaPlayer()), 40);
    EXPECT_FLOAT_EQ(libvlc_media_player_get_rate(e.MediaPlayer()), 1.5f);
    const std::vector<TrackListEntry> audio = e.ListTracks(TrackKind::Audio);
    ASSERT_EQ(audio.size(), 2u);
    EXPECT_TRUE(audio[1].Selected);
    EXPECT_EQ(enginetest::StandinLiveObjects(0), 1);
    EXPECT_EQ(enginetest::StandinLiveObjects(1), 1);
}

INSTANTIATE_TEST_SUITE_P(Rows, RendererRollback, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.Name); });

}  // namespace
