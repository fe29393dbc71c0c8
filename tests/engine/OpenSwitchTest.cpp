// Media open and the non-blocking media switch against the stand-in runtime: the per-media
// options, the switch while a media plays or stops slowly, refused opens, bad files and
// the queued open of a file chosen while the engine was starting.
#include "engine/RuntimeEnvironment.h"
#include "engine/VlcBackend.h"

#include "PlayingEngine.h"
#include "StandinMedia.h"
#include "TestFolders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using enginetest::ManualClock;
using enginetest::PlayingEngine;

std::vector<std::string> OptionsOf(libvlc_media_t* media) {
    using Reader = const char* (*)(libvlc_media_t*, size_t, unsigned*);
    auto read = reinterpret_cast<Reader>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"libvlc.dll"), "standin_media_option")));
    std::vector<std::string> options;
    unsigned flags = 0;
    for (size_t i = 0; const char* option = read(media, i, &flags); ++i)
        options.push_back(std::string(option) + (flags == libvlc_media_option_trusted ? "" : " flags=?"));
    return options;
}

// Runs first in this process: the switches are read once per process, on the first open.
TEST(MediaOpen, PerMediaOptionsComeFromSwitchesReadOnce) {
    SetEnvironmentVariableW(L"Q9_VIDEO_FILE_CACHE", L"Default");
    SetEnvironmentVariableW(L"Q9_VIDEO_LOCAL_PREFETCH_AB", L"32");
    PlayingEngine p;
    ASSERT_TRUE(p.Started());
    z9test::TempFolder folder;
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"a.MKV"), "hang_stop=400"));
    ASSERT_TRUE(p.OpenAndPlay(folder.File(L"a.MKV")));
    libvlc_media_t* playing = libvlc_media_player_get_media(p.Engine.Player);
    EXPECT_EQ(OptionsOf(playing), (std::vector<std::string>{":file-caching=1500", ":q9-local-prefetch-ab",
                                                            ":prefetch-buffer-size=32768"}));
    libvlc_media_release(playing);

    // Later changes have no effect; paths that are not local drive paths get no prefetch.
    SetEnvironmentVariableW(L"Q9_VIDEO_FILE_CACHE", L"5000");
    SetEnvironmentVariableW(L"Q9_VIDEO_LOCAL_PREFETCH_AB", nullptr);
    ASSERT_TRUE(p.Engine.OpenMedia(folder.File(L"b.mkv")));
    ASSERT_NE(p.Engine.PendingMedia, nullptr);  // waits for the slow stop
    EXPECT_EQ(OptionsOf(p.Engine.PendingMedia), (std::vector<std::string>{":file-caching=1500", ":q9-local-prefetch-ab",
                                                                           ":prefetch-buffer-size=32768"}));
    ASSERT_TRUE(p.Engine.OpenMedia(L"C:a.mkv"));
    EXPECT_EQ(OptionsOf(p.Engine.PendingMedia), std::vector<std::string>{":file-caching=1500"});
    SetEnvironmentVariableW(L"Q9_VIDEO_FILE_CACHE", nullptr);
}

TEST(MediaSwitch, ASwitchWhilePlayingStopsOnceAndHandsTheNewMediaOver) {
    PlayingEngine p(true);
    ASSERT_TRUE(p.Started());
    z9test::TempFolder folder;
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"a.mkv")));
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"b.mkv")));
    ASSERT_TRUE(p.OpenAndPlay(folder.File(L"a.mkv")));
    const std::uint64_t first = p.Engine.CurrentMediaToken;
    EXPECT_NE(first, 0u);

    ASSERT_TRUE(p.Engine.OpenMedia(folder.File(L"b.mkv")));
    const std::uint64_t second = p.Engine.CurrentMediaToken;
    EXPECT_GT(second, first);
    EXPECT_EQ(p.Engine.CurrentPath, folder.File(L"b.mkv"));
    EXPECT_EQ(p.Engine.PendingMediaToken, second);
    EXPECT_TRUE(p.Engine.SwitchWaitingForStop);
    EXPECT_TRUE(p.Engine.IsPreviousMediaStopping());
    EXPECT_FALSE(p.Engine.IsPlaying());  // not before the previous media has stopped
    EXPECT_EQ(p.Engine.GetMediaStats().Valid, false);

    ASSERT_TRUE(p.PumpUntil([&] {
        return p.Confirmations() == 2 && p.Engine.GetPlayerState() == libvlc_Playing;
    }));
    EXPECT_EQ(p.Engine.AppliedMediaToken, second);
    EXPECT_FALSE(p.Engine.IsPreviousMediaStopping());
    EXPECT_FALSE(p.Engine.OnMediaChangedConfirmed(first));  // an earlier open's confirmation

    const auto stops = p.LogLines(L"VLC_MEDIA_SWITCH_STOP_REQUEST");
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_NE(stops[0].find(L"| state=2 | stop_async_rc=0 | wait_for_stopped=1 | stop_sent=1"), std::wstring::npos);
    const auto sets = p.LogLines(L"VLC_MEDIA_SET_MEDIA");
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_TRUE(sets[1].ends_with(L"| awaiting_on_media_changed=1 | media_identity=" + std::to_wstring(second)));
    EXPECT_EQ(p.LogLines(L"VLC_MEDIA_CHANGED_CONFIRMED").size(), 2u);
}

// While the previous media takes long to stop, a second open replaces the pending media:
// no second stop, the first start tick stays, and only the last media reaches the player.
TEST(MediaSwitch, ASlowStopKeepsOnlyTheLastPendingMedia) {
    PlayingEngine p(true);
    ASSERT_TRUE(p.Started());
    z9test::TempFolder folder;
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"slow.mkv"), "hang_stop=1000"));
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"b.mkv")));
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"c.mkv")));
    ASSERT_TRUE(p.OpenAndPlay(folder.File(L"slow.mkv")));

    ASSERT_TRUE(p.Engine.OpenMedia(folder.File(L"b.mkv")));
    const std::uint64_t startTick = p.Engine.SwitchStartTick;
    ManualClock::Value += 50;
    ASSERT_TRUE(p.Engine.OpenMedia(folder.File(L"c.mkv")));
    const std::uint64_t last = p.Engine.CurrentMediaToken;
    EXPECT_EQ(p.Engine.SwitchStartTick, startTick);
    EXPECT_EQ(p.Engine.PendingMediaToken, last);

    // The stop is late: reported once, never enforced.
    ManualClock::Value += 3000;
    p.Engine.PumpPendingMediaSwitch();
    p.Engine.PumpPendingMediaSwitch();
    EXPECT_TRUE(p.Engine.SwitchStopTimedOut);
    EXPECT_NE(p.Engine.PendingMedia, nullptr);

    ASSERT_TRUE(p.PumpUntil([&] { return p.Confirmations() == 2; }));
    EXPECT_FALSE(p.Engine.SwitchStopTimedOut);
    EXPECT_EQ(p.Engine.AppliedMediaToken, last);
    libvlc_media_t* playing = libvlc_media_player_get_media(p.Engine.Player);
    char* mrl = libvlc_media_get_mrl(playing);
    EXPECT_TRUE(std::string(mrl).ends_with("/c.mkv"));
    libvlc_free(mrl);
    libvlc_media_release(playing);

    const auto stops = p.LogLines(L"VLC_MEDIA_SWITCH_STOP_REQUEST");
    ASSERT_EQ(stops.size(), 2u);
    EXPECT_NE(stops[0].find(L"stop_sent=1 | stop_start_tick=" + std::to_wstring(startTick)), std::wstring::npos);
    EXPECT_NE(stops[1].find(L"stop_async_rc=0 | wait_for_stopped=1 | stop_sent=0 | stop_start_tick=" +
                            std::to_wstring(startTick)),
              std::wstring::npos);
    EXPECT_EQ(p.LogLines(L"VLC_MEDIA_SWITCH_STOP_TIMEOUT").size(), 1u);
    const auto sets = p.LogLines(L"VLC_MEDIA_SET_MEDIA");
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_TRUE(sets[1].ends_with(L"media_identity=" + std::to_wstring(last)));
}

TEST(MediaSwitch, AnOpenWhileThePlayerIsStoppingSendsNoStop) {
    PlayingEngine p(true);
    ASSERT_TRUE(p.Started());
    z9test::TempFolder folder;
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"slow.mkv"), "hang_stop=500"));
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"b.mkv")));
    ASSERT_TRUE(p.OpenAndPlay(folder.File(L"slow.mkv")));
    ASSERT_TRUE(p.Engine.Stop());
    ASSERT_TRUE(p.PumpUntil([&] { return p.Engine.GetPlayerState() == libvlc_Stopping; }));
    ASSERT_TRUE(p.Engine.OpenMedia(folder.File(L"b.mkv")));
    EXPECT_TRUE(p.Engine.SwitchWaitingForStop);
    ASSERT_TRUE(p.PumpUntil([&] { return p.Confirmations() == 2 && p.Engine.GetPlayerState() == libvlc_Playing; }));
    const auto stops = p.LogLines(L"VLC_MEDIA_SWITCH_STOP_REQUEST");
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_NE(stops[0].find(L"| state=5 | stop_async_rc=0 | wait_for_stopped=1 | stop_sent=0"), std::wstring::npos);
}

// A refused open must leave the playing media, its frame and its per-media state alone.
TEST(MediaOpen, ARefusedOpenChangesNothing) {
    PlayingEngine p;
    ASSERT_TRUE(p.Started());
    z9test::TempFolder folder;
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"a.mkv")));
    ASSERT_TRUE(p.OpenAndPlay(folder.File(L"a.mkv")));
    VlcBackend& e = p.Engine;
    e.Output.SetAspects(1.5f, 1.5f);
    e.AppliedVideoScale = 2.0f;
    e.ResumeTargetUs = 4000000;
    e.LastSeekTargetUs = 1000;
    e.Hold = true;
    ManualClock::Value += 5000;
    const std::uint64_t token = e.CurrentMediaToken;
    const std::uint64_t openTick = e.LastOpenTick;

    const std::wstring loneSurrogate = folder.File(L"x") + L"\xD800.mkv";
    for (const std::wstring& path : {std::wstring(), loneSurrogate}) {
        EXPECT_FALSE(e.OpenMedia(path));
        EXPECT_EQ(e.CurrentPath, folder.File(L"a.mkv"));
        EXPECT_EQ(e.CurrentMediaToken, token);
        EXPECT_EQ(e.AppliedMediaToken, token);
        EXPECT_EQ(e.PendingMedia, nullptr);
        EXPECT_FLOAT_EQ(e.Output.Status().DisplayAspect, 1.5f);
        EXPECT_FLOAT_EQ(e.AppliedVideoScale, 2.0f);
        EXPECT_EQ(e.ResumeTargetUs, 4000000);
        EXPECT_EQ(e.LastSeekTargetUs, 1000);
        EXPECT_TRUE(e.Hold);
        EXPECT_EQ(e.LastOpenTick, openTick);
        EXPECT_EQ(e.GetPlayerState(), libvlc_Playing);
    }
    EXPECT_FALSE(e.OpenQueuedMedia(QueuedOpenRequest{}));

    VlcBackend idle(enginetest::NoExtensions());
    EXPECT_FALSE(idle.OpenMedia(folder.File(L"a.mkv")));
    QueuedOpenRequest queued;
    queued.Path = folder.File(L"a.mkv");
    EXPECT_FALSE(idle.OpenQueuedMedia(std::move(queued)));
    EXPECT_EQ(idle.CurrentMediaToken, 0u);
}

TEST(MediaOpen, FilesTheEngineCannotPlayEndInAnErrorForTheirToken) {
    PlayingEngine p;
    ASSERT_TRUE(p.Started());
    z9test::TempFolder folder;
    ASSERT_TRUE(z9test::WriteFileBytes(folder.File(L"broken.mkv"), "not a video"));
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"\u65E5\u672C\u8A9E \u0416.mkv")));
    const std::wstring tooLong = folder.File(std::wstring(300, L'n') + L".mkv");
    for (const std::wstring& path : {folder.File(L"missing.mkv"), folder.File(L"broken.mkv"), tooLong}) {
        p.Windows.Clear();
        ASSERT_TRUE(p.Engine.OpenMedia(path));
        const std::uint64_t token = p.Engine.CurrentMediaToken;
        EXPECT_TRUE(p.PumpUntil([&] {
            const enginetest::PostedMessage* error = p.Windows.Find(p.Windows.Video(), WM_APP_VLC_ERROR);
            return error != nullptr && error->WParam == token;
        }));
        EXPECT_EQ(p.Engine.GetPlayerState(), libvlc_Error);
    }
    // Outside the ANSI code page: the strict UTF-8 form opens it.
    EXPECT_TRUE(p.OpenAndPlay(folder.File(L"\u65E5\u672C\u8A9E \u0416.mkv")));
}

TEST(MediaSwitch, AStopDuringTheSwitchLeavesTheNewMediaLoadedButUnplayed) {
    PlayingEngine p(true);
    ASSERT_TRUE(p.Started());
    z9test::TempFolder folder;
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"a.mkv"), "hang_stop=300"));
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"b.mkv")));
    ASSERT_TRUE(p.OpenAndPlay(folder.File(L"a.mkv")));
    ASSERT_TRUE(p.Engine.OpenMedia(folder.File(L"b.mkv")));
    EXPECT_TRUE(p.Engine.Stop());
    EXPECT_FALSE(p.Engine.IsPlaying());
    ASSERT_TRUE(p.PumpUntil([&] { return p.Engine.PendingMedia == nullptr; }));
    EXPECT_TRUE(p.Engine.Stopped);
    EXPECT_FALSE(p.Engine.PlayRequested);
    p.PumpUntil([] { return false; }, 200);
    EXPECT_NE(p.Engine.GetPlayerState(), libvlc_Playing);

    // From the idle player the next open is handed over at once; a confirmation that
    // never arrives is reported once after 12 s.
    ASSERT_TRUE(p.Engine.OpenMedia(folder.File(L"a.mkv")));
    EXPECT_EQ(p.Engine.PendingMedia, nullptr);
    EXPECT_TRUE(p.Engine.AwaitingMediaChanged);
    ManualClock::Value += 12000;
    p.Engine.PumpPendingMediaSwitch();
    p.Engine.PumpPendingMediaSwitch();
    const auto timeouts = p.LogLines(L"VLC_MEDIA_CHANGED_CALLBACK_TIMEOUT");
    ASSERT_EQ(timeouts.size(), 1u);
    EXPECT_TRUE(timeouts[0].ends_with(L"media_identity=" + std::to_wstring(p.Engine.CurrentMediaToken) +
                                      L" | play_already_requested=1 | playback_blocked=0"));
    EXPECT_EQ(p.LogLines(L"VLC_MEDIA_PLAYER_PLAY |").size(), 2u);  // none for the stopped switch
}

// The host-HDR request of one media is not carried into another: an open of another file
// clears the fallback and the request; the same file (any case) or a recovery reopen keeps
// the fallback, and a request in force is renewed under a new generation.
TEST(MediaOpen, EachOpenClearsOrRenewsTheHostHdrRequest) {
    PlayingEngine p;
    ASSERT_TRUE(p.Started());
    z9test::TempFolder folder;
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"a.mkv")));
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"b.mkv")));
    const struct {
        const char* Name;
        bool Fallback;
        bool Requested;
        const wchar_t* Next;
        bool Recovery;
        bool FallbackAfter;
        std::uint64_t GenerationsAfter;  // how far the request generation moved
    } cases[] = {
        {"same file", true, true, L"A.MKV", false, true, 2},
        {"same file, not requested", true, false, L"a.mkv", false, true, 0},
        {"same file, no fallback", false, true, L"a.mkv", false, false, 1},
        {"another file", true, true, L"b.mkv", false, false, 1},
        {"another file, not requested", true, false, L"b.mkv", false, false, 0},
        {"recovery reopen", true, true, L"b.mkv", true, true, 2},
    };
    VlcBackend& e = p.Engine;
    for (const auto& c : cases) {
        ASSERT_TRUE(p.OpenAndPlay(folder.File(L"a.mkv"))) << c.Name;
        e.HostHdrFallback = c.Fallback;
        e.Output.SetHostHdrRequested(c.Requested);
        const std::uint64_t generation = e.Output.Status().HostHdr.RequestGeneration;
        e.RecoveryReopen = c.Recovery;
        ASSERT_TRUE(e.OpenMedia(folder.File(c.Next))) << c.Name;
        e.RecoveryReopen = false;
        EXPECT_EQ(e.HostHdrFallback, c.FallbackAfter) << c.Name;
        EXPECT_EQ(e.Output.Status().HostHdr.RequestGeneration, generation + c.GenerationsAfter) << c.Name;
    }
}

// Tokens come from one counter that skips 0 when it wraps; messages of a media whose
// token is the largest value still match it.
TEST(MediaOpen, TokensAreNeverZeroAcrossTheCountersWrap) {
    std::atomic<std::uint64_t> counter{UINT64_MAX};
    PlayingEngine p;
    ASSERT_TRUE(p.Started());
    z9test::TempFolder folder;
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"a.mkv")));
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"b.mkv")));
    VlcBackend& e = p.Engine;
    e.MediaTokens = &counter;

    ASSERT_TRUE(p.OpenAndPlay(folder.File(L"a.mkv")));
    EXPECT_EQ(e.CurrentMediaToken, UINT64_MAX);
    ASSERT_TRUE(p.OpenAndPlay(folder.File(L"b.mkv")));
    EXPECT_EQ(e.CurrentMediaToken, 1u);
    EXPECT_EQ(p.Confirmations(), 2u);
    ASSERT_TRUE(e.Play(true));
    EXPECT_EQ(e.CurrentMediaToken, 2u);
    EXPECT_EQ(e.EventContext->PlayingToken, 2u);
}

// A file opened from the queue keeps its one stall recovery: the queued open watches its
// confirmation by token and leaves the recovery's path alone.
TEST(MediaOpen, AQueuedOpenCarriesItsRestoreAndKeepsTheRecoveryBookkeepingFree) {
    PlayingEngine p;
    ASSERT_TRUE(p.Started());
    z9test::TempFolder folder;
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"a.mkv"), "audio=1|English|eng|mp4a"));
    QueuedOpenRequest request;
    request.Path = folder.File(L"a.mkv");
    request.Tracks.SelectedAudio = true;
    request.Tracks.AudioTrackLabel = L"English";
    request.ResumePositionUs = 4000000;
    request.StartPaused = true;
    ASSERT_TRUE(p.Engine.OpenQueuedMedia(std::move(request)));
    VlcBackend& e = p.Engine;
    EXPECT_TRUE(e.TrackedReopenPath.empty());
    EXPECT_EQ(e.TrackedReopenToken, e.CurrentMediaToken);
    EXPECT_EQ(e.ResumeTargetUs, 4000000);
    EXPECT_TRUE(e.TrackRestorePending);
    EXPECT_EQ(e.CurrentTracks.AudioTrackLabel, L"English");
    EXPECT_TRUE(e.PausedByUser);
    EXPECT_TRUE(e.PauseWhenStarted);
    ASSERT_TRUE(p.PumpUntil([&] { return p.Confirmations() == 1; }));
    EXPECT_TRUE(e.ConsumeMediaConfirmation());
    EXPECT_FALSE(e.ConsumeMediaConfirmation());
    EXPECT_FALSE(e.IsPlaying());  // paused by the request
}

}  // namespace
