// Audio output on the stand-in runtime: the plug-in checks against laid-out runtime
// folders (also past 260 characters, never throwing), the output switch with its refusals,
// the WASAPI endpoint recovery (at most two per media) and the audio path label.
#include "engine/AudioOutputPlugins.h"
#include "engine/RuntimeEnvironment.h"
#include "engine/VlcBackend.h"

#include "PlayingEngine.h"
#include "StandinMedia.h"
#include "TestFolders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using enginetest::PlayingEngine;

// The cases below count such a two-byte file as a plug-in, so a loadable DLL is not needed.
void Touch(const std::wstring& path) { ASSERT_TRUE(z9test::WriteFileBytes(path, "MZ")); }

// A runtime folder under `root` with the named audio plug-ins.
std::wstring LayOutRuntime(const std::wstring& root, const std::vector<std::wstring>& plugins) {
    // CreateDirectoryW makes one level per call, so the parents come first. Its result is ignored,
    // which lets the long-path test pass a root that already exists.
    CreateDirectoryW(root.c_str(), nullptr);
    CreateDirectoryW((root + L"\\plugins").c_str(), nullptr);
    CreateDirectoryW((root + L"\\plugins\\audio_output").c_str(), nullptr);
    for (const std::wstring& plugin : plugins) Touch(root + L"\\plugins\\audio_output\\" + plugin);
    return root;
}

TEST(AudioPlugins, PresenceIsCheckedOnDiskAndAnyErrorReadsAsMissing) {
    z9test::TempFolder folder;
    struct Case {
        const wchar_t* name;
        std::vector<std::wstring> plugins;
        bool waveOut, wasapi;
    };
    // WASAPI output needs two files: mmdevice alone or wasapi alone reads as absent, both together
    // as present.
    const Case cases[] = {
        {L"none", {}, false, false},
        {L"waveout", {L"libwaveout_plugin.dll"}, true, false},
        {L"mmdevice_only", {L"libmmdevice_plugin.dll"}, false, false},
        {L"wasapi_only", {L"libwasapi_plugin.dll"}, false, false},
        {L"wasapi", {L"libmmdevice_plugin.dll", L"libwasapi_plugin.dll"}, false, true},
        {L"all", {L"libwaveout_plugin.dll", L"libmmdevice_plugin.dll", L"libwasapi_plugin.dll"}, true, true},
    };
    for (const Case& c : cases) {
        const std::wstring root = LayOutRuntime(folder.File(c.name), c.plugins);
        EXPECT_EQ(c.waveOut, HasWaveOutAudioPluginIn(root)) << c.name;
        EXPECT_EQ(c.wasapi, HasWasapiAudioPluginsIn(root)) << c.name;
    }

    // A folder in the plug-in's place, a file in the folder's place, no folder at all.
    const std::wstring folders = LayOutRuntime(folder.File(L"folders"), {});
    // A directory bearing the DLL's name must not pass as the DLL, so the check has to look at the
    // kind of entry and not just at the name.
    CreateDirectoryW((folders + L"\\plugins\\audio_output\\libwaveout_plugin.dll").c_str(), nullptr);
    EXPECT_FALSE(HasWaveOutAudioPluginIn(folders));
    const std::wstring notAFolder = folder.File(L"file_plugins");
    CreateDirectoryW(notAFolder.c_str(), nullptr);
    Touch(notAFolder + L"\\plugins");
    EXPECT_FALSE(HasWaveOutAudioPluginIn(notAFolder));
    EXPECT_FALSE(HasWasapiAudioPluginsIn(folder.File(L"absent")));
    EXPECT_FALSE(HasWaveOutAudioPluginIn(L""));

    // The runtime beside the test program (the stand-in's) carries no audio plug-ins.
    EXPECT_EQ(z9test::ProgramFolder(), LoadedRuntimeFolder());
    EXPECT_FALSE(HasWaveOutAudioPlugin());
    EXPECT_FALSE(HasWasapiAudioPlugins());
}

// The saved request against the four ways the runtime can carry the plug-ins.
TEST(AudioPlugins, TheDefaultOutputFallsBackToTheOtherOutputThenToAutomatic) {
    using C = AudioOutputChoice;
    // Stands for a saved value outside the named choices; its row has the same results as
    // Automatic.
    const C unknown = static_cast<C>(7);
    struct Row {
        C Saved;
        C None, WaveOutOnly, WasapiOnly, Both;
    };
    // The saved output wins if its plug-ins are there, else the other one is taken, and Automatic
    // when there is neither. WaveOut saved with WASAPI alone gives Mmdevice; Automatic saved with
    // both also gives Mmdevice.
    const Row rows[] = {
        {C::WaveOut, C::Automatic, C::WaveOut, C::Mmdevice, C::WaveOut},
        {C::Mmdevice, C::Automatic, C::WaveOut, C::Mmdevice, C::Mmdevice},
        {C::Automatic, C::Automatic, C::WaveOut, C::Mmdevice, C::Mmdevice},
        {unknown, C::Automatic, C::WaveOut, C::Mmdevice, C::Mmdevice},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.Saved));
        EXPECT_EQ(DefaultAudioOutput(row.Saved, false, false), row.None);
        EXPECT_EQ(DefaultAudioOutput(row.Saved, true, false), row.WaveOutOnly);
        EXPECT_EQ(DefaultAudioOutput(row.Saved, false, true), row.WasapiOnly);
        EXPECT_EQ(DefaultAudioOutput(row.Saved, true, true), row.Both);
    }
}

TEST(AudioPlugins, ARuntimeFolderPastTwoHundredSixtyCharactersIsFound) {
    z9test::TempFolder folder;
    std::wstring deep = folder.Path();
    // A pass adds 34 characters, so the path ends between 300 and 333. The levels are made one by
    // one, and because the plain call gets past MAX_PATH only in a long-path aware process, a
    // failure is caught inside the loop.
    while (deep.size() < 300) {
        deep += L"\\a-rather-long-runtime-folder-name";
        ASSERT_TRUE(CreateDirectoryW(deep.c_str(), nullptr));
    }
    LayOutRuntime(deep, {L"libwaveout_plugin.dll", L"libmmdevice_plugin.dll", L"libwasapi_plugin.dll"});
    EXPECT_TRUE(HasWaveOutAudioPluginIn(deep));
    EXPECT_TRUE(HasWasapiAudioPluginsIn(deep));

    // A module loaded from there: its folder is read whole, not cut at 260 characters.
    const std::wstring dll = deep + L"\\libdirect3d11_plugin.dll";
    // A real DLL is copied, since the two-byte files of LayOutRuntime cannot be loaded.
    ASSERT_TRUE(CopyFileW((z9test::ProgramFolder() + L"\\plugins\\video_output\\libdirect3d11_plugin.dll").c_str(),
                          dll.c_str(), FALSE));
    HMODULE module = LoadLibraryW(dll.c_str());
    ASSERT_NE(nullptr, module);
    EXPECT_EQ(deep, GetModuleDirectory(module));
    FreeLibrary(module);
}

// The runtime folder the engine's output switch looks at.
std::wstring TestRuntime;
// The engine gets this function and not a folder, so assigning TestRuntime changes what the next
// switch finds.
std::wstring ReadTestRuntime() { return TestRuntime; }

std::string PlayerAudioOutput(libvlc_media_player_t* player) {
    using Reader = const char* (*)(libvlc_media_player_t*, const char*);
    auto read = reinterpret_cast<Reader>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"libvlc.dll"), "standin_player_text")));
    const char* text = read(player, "audio_output");
    return text != nullptr ? text : "";
}

TEST(AudioOutput, SwitchRefusesWhatTheRuntimeLacksAndKeepsTheRequest) {
    z9test::TempFolder folder;
    const std::wstring partial =
        LayOutRuntime(folder.File(L"partial"), {L"libwaveout_plugin.dll", L"libmmdevice_plugin.dll"});
    const std::wstring full = LayOutRuntime(
        folder.File(L"full"), {L"libwaveout_plugin.dll", L"libmmdevice_plugin.dll", L"libwasapi_plugin.dll"});
    // The media's scripted log line is what later turns the audio evidence to
    // WasapiStreamSelected.
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"a.mkv"), "log=main|0|using audio output module \"wasapi\""));
    PlayingEngine p(true, [](EngineEnvironment& environment) { environment.AudioRuntimeFolder = &ReadTestRuntime; });
    ASSERT_TRUE(p.Started());
    TestRuntime = partial;
    std::wstring error;
    auto request = [&] { return p.Engine.GetPlaybackSettings().AudioOutputRequest; };

    // 1 is WaveOut and 2 is WASAPI; the values around them are refused with the same message.
    for (std::int32_t bad : {0, 3, -1}) {
        EXPECT_FALSE(p.Engine.SetAudioOutput(bad, error));
        EXPECT_EQ(L"Unsupported audio output selection", error);
    }
    // Out-of-range modes are stored as Mmdevice and the default clock. This happens with the
    // partial runtime in place, so storing a request does not depend on the plug-ins being there.
    p.Engine.StoreAudioModes(7, -4);
    EXPECT_EQ(AudioOutputChoice::Mmdevice, request());
    EXPECT_EQ(AudioClockChoice::Default, p.Engine.GetPlaybackSettings().AudioClockRequest);
    EXPECT_TRUE(p.Engine.SetAudioOutput(2, error));  // already in force: nothing done
    // The request moves to WaveOut so that asking for 2 is a real change. The call above succeeded
    // on the same partial runtime because a request already in force returns before the plug-in
    // check; this time the check is reached and libwasapi is missing.
    p.Engine.StoreAudioModes(1, 0);
    EXPECT_FALSE(p.Engine.SetAudioOutput(2, error));
    EXPECT_EQ(L"Windows WASAPI (mmdevice + wasapi) plugins are missing", error);
    TestRuntime = folder.File(L"absent");
    p.Engine.StoreAudioModes(2, 0);
    EXPECT_FALSE(p.Engine.SetAudioOutput(1, error));
    EXPECT_EQ(L"WaveOut plugin is missing from this VLC runtime", error);
    EXPECT_EQ(AudioOutputChoice::Mmdevice, request());

    // With a player: the module is set on it; a rejection leaves request and evidence alone.
    TestRuntime = full;
    ASSERT_TRUE(p.OpenAndPlay(folder.File(L"a.mkv")));
    ASSERT_TRUE(p.PumpUntil([&] { return p.Engine.GetLogEvidence().Audio == AudioPath::WasapiStreamSelected; }));
    EXPECT_EQ(L"wasapi_stream_selected", p.Engine.DescribeAudioPath());
    SetEnvironmentVariableW(L"STANDIN_VLC_FAIL_AUDIO_OUTPUT", L"1");
    EXPECT_FALSE(p.Engine.SetAudioOutput(1, error));
    SetEnvironmentVariableW(L"STANDIN_VLC_FAIL_AUDIO_OUTPUT", nullptr);
    EXPECT_EQ(L"libVLC rejected the selected audio output module", error);
    EXPECT_EQ(AudioOutputChoice::Mmdevice, request());
    EXPECT_EQ(AudioPath::WasapiStreamSelected, p.Engine.GetLogEvidence().Audio);
    EXPECT_TRUE(p.Engine.SetAudioOutput(1, error));
    EXPECT_EQ("waveout", PlayerAudioOutput(p.Engine.MediaPlayer()));
    EXPECT_EQ(AudioOutputChoice::WaveOut, request());
    // An accepted switch clears the evidence, because the log line seen earlier spoke of the
    // previous output.
    EXPECT_EQ(AudioPath::Unverified, p.Engine.GetLogEvidence().Audio);

    // Without a player the request is kept for the next start.
    p.Engine.Teardown();
    EXPECT_TRUE(p.Engine.SetAudioOutput(2, error));
    EXPECT_EQ(AudioOutputChoice::Mmdevice, request());

    const auto lines = p.LogLines(L"AUDIO_OUTPUT_SWITCH");
    // One line comes from the rejection by libVLC and one from each of the two real switches. The
    // refusals for a bad value or a missing plug-in, and the request already in force, write none.
    ASSERT_EQ(3u, lines.size());
    EXPECT_NE(std::wstring::npos,
              lines[0].find(L"AUDIO_OUTPUT_SWITCH | result=rejected | from=2 | to=1 | libvlc_rc=-1"));
    EXPECT_NE(std::wstring::npos,
              lines[1].find(L"AUDIO_OUTPUT_SWITCH | result=request_accepted | from=2 | requested=waveout | "
                            L"player_active=1 | elapsed_ms=0 | effective_device=unverified | "
                            L"effective_format=unverified | clock=vlc4_default"));
    EXPECT_NE(std::wstring::npos, lines[2].find(L"from=1 | requested=mmdevice_wasapi | player_active=0"));
}

TEST(AudioOutput, AtMostTwoEndpointRecoveriesPerMediaFiveSecondsApart) {
    z9test::TempFolder folder;
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"a.mkv"), "duration=600000"));
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"b.mkv"), "duration=600000"));
    PlayingEngine p(true);
    ASSERT_TRUE(p.Started());
    p.Engine.StoreAudioModes(2, 0);
    ASSERT_TRUE(p.OpenAndPlay(folder.File(L"a.mkv")));
    VlcBackend& e = p.Engine;
    // What libVLC's WASAPI output logs when its endpoint goes away.
    auto invalidate = [&] {
        enginetest::StandinLog(e.MediaPlayer(), 4, "wasapi", "cannot get device period (error 0x88890004)");
    };
    auto pending = [&] { return e.GetLogEvidence().WasapiRecoveryPending; };
    auto recoveries = [&] { return e.GetLogEvidence().WasapiRecoveryAttempts; };
    auto playing = [&] { return p.PumpUntil([&] { return e.GetPlayerState() == libvlc_Playing; }); };

    invalidate();
    ASSERT_TRUE(pending());
    p.Clock.Advance(200);
    invalidate();  // one pending at a time: the first one's tick stays
    p.Clock.Advance(199);
    // The delay is 400 ms from the first report: at 200 + 199 = 399 nothing happens, and one
    // millisecond later the recovery runs. Had the second report restarted the wait, just 200 ms
    // would have passed by then and the count would still be 0.
    e.RecoverWasapiEndpoint();
    EXPECT_EQ(0u, recoveries());
    p.Clock.Advance(1);
    e.RecoverWasapiEndpoint();
    EXPECT_EQ(1u, recoveries());
    EXPECT_FALSE(pending());
    EXPECT_EQ("mmdevice", PlayerAudioOutput(e.MediaPlayer()));

    invalidate();  // within 5 s of the first
    EXPECT_FALSE(pending());
    p.Clock.Advance(5000);
    // The clock now stands 5000 ms past the first recovery, and a gap of exactly that length is
    // accepted.
    invalidate();
    ASSERT_TRUE(pending());
    // Paused, stopped, a pending position restore or WaveOut: it waits.
    p.Clock.Advance(400);
    // The 400 ms have already passed, so in the four cases that follow it is the state alone that
    // holds the recovery back. The pending mark outlives them and the count stays at 1.
    e.Pause();
    e.RecoverWasapiEndpoint();
    ASSERT_TRUE(e.Play(false));
    ASSERT_TRUE(playing());
    ASSERT_TRUE(e.Stop());
    e.RecoverWasapiEndpoint();
    ASSERT_TRUE(p.PumpUntil([&] { return e.GetPlayerState() == libvlc_Stopped; }));
    ASSERT_TRUE(e.Play(false));
    ASSERT_TRUE(playing());
    e.ResetRestoreState(2000000);
    e.RecoverWasapiEndpoint();
    e.ResetRestoreState(0);
    e.StoreAudioModes(1, 0);
    e.RecoverWasapiEndpoint();
    EXPECT_EQ(1u, recoveries());
    EXPECT_TRUE(pending());
    // With WASAPI requested again and the player playing, the waiting recovery runs at the next
    // call, without a new error in the log.
    e.StoreAudioModes(2, 0);
    e.RecoverWasapiEndpoint();
    EXPECT_EQ(2u, recoveries());

    // 6000 ms is past the five-second gap, so only the limit of two can refuse this report.
    p.Clock.Advance(6000);
    invalidate();  // the third one gets nothing
    EXPECT_FALSE(pending());
    e.RecoverWasapiEndpoint();
    EXPECT_EQ(2u, recoveries());

    // The next open re-arms the slot for its session.
    ASSERT_TRUE(p.OpenAndPlay(folder.File(L"b.mkv")));
    EXPECT_EQ(0u, recoveries());
    invalidate();
    EXPECT_TRUE(pending());
    const auto lines = p.LogLines(L"WASAPI_ENDPOINT_RECOVERY");
    // Two recoveries ran and each wrote a line; the calls that waited or had nothing pending wrote
    // none.
    ASSERT_EQ(2u, lines.size());
    EXPECT_NE(std::wstring::npos,
              lines[0].find(L"WASAPI_ENDPOINT_RECOVERY | reason=device_invalidated | aout_reset_only=1 | "
                            L"media_reopened=0 | result=request_accepted | generation="));
}

TEST(AudioOutput, PathLabels) {
    // 5 and -1 have no label of their own and fall back to the text of state 0.
    const std::pair<int, const wchar_t*> labels[] = {
        {0, L"unverified"},
        {1, L"waveout_selected"},
        {2, L"mmdevice_selected"},
        {3, L"wasapi_module_activity"},
        {4, L"wasapi_stream_selected"},
        {5, L"unverified"},
        {-1, L"unverified"},
    };
    for (const auto& [state, label] : labels)
        EXPECT_STREQ(label, AudioPathLabel(static_cast<AudioPath>(state))) << state;
    // A backend that has not opened any media has no evidence yet and describes its path as
    // unverified.
    EXPECT_EQ(L"unverified", VlcBackend(enginetest::TestEnvironment()).DescribeAudioPath());
}

}  // namespace
