// Media open and the non-blocking media switch against the stand-in runtime: the per-media
// options, the switch while a media plays or stops slowly, refused opens, bad files and
// the queued open of a file chosen while the engine was starting.
#include "common/AppMessageIds.h"
#include "engine/MediaOptions.h"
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

using enginetest::PlayingEngine;
using enginetest::ScopedEnv;

std::vector<std::string> OptionsOf(libvlc_media_t* media) {
    using Reader = const char* (*)(libvlc_media_t*, size_t, unsigned*);
    // GetModuleHandleW finds a module but does not load it, so an engine must have loaded the
    // runtime before this runs.
    auto read = reinterpret_cast<Reader>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"libvlc.dll"), "standin_media_option")));
    std::vector<std::string> options;
    unsigned flags = 0;
    // The index has no known upper bound: the first null option ends the list.
    for (size_t i = 0; const char* option = read(media, i, &flags); ++i)
        options.push_back(std::string(option) + (flags == libvlc_media_option_trusted ? "" : " flags=?"));
    return options;
}

// The options of the media the player holds now.
std::vector<std::string> PlayerMediaOptions(VlcBackend& engine) {
    // The player returns a reference of its own to the media, so it is released here once the
    // strings have been copied.
    libvlc_media_t* media = libvlc_media_player_get_media(engine.MediaPlayer());
    std::vector<std::string> options = OptionsOf(media);
    libvlc_media_release(media);
    return options;
}

// Each row sets both variables, reads the switches directly and needs no engine. The prefetch
// value is given in KiB by the environment and kept in bytes: 16 becomes 16 * 1024 = 16384 and 32
// becomes 32768.
TEST(MediaOpen, TheTwoSwitchesAreReadAsTheyStandInTheEnvironment) {
    // The match is exact. "Default" with a capital and "5000 " with a trailing space both fall
    // back to 1500 ms, and "032" gives no prefetch although it reads as 32. Sizes other than 16
    // and 32, here 8 and 64, also give 0, and an overlong value is treated like any other unknown
    // one.
    const struct {
        // Null stands for a variable that is not set, which is a different case from the empty
        // string in the last row.
        const wchar_t* Cache;
        const wchar_t* Prefetch;
        FileCache ExpectedCache;
        std::int32_t ExpectedPrefetch;
    } cases[] = {{nullptr, nullptr, FileCache::Ms1500, 0},
                 {L"default", L"16", FileCache::LibVlcDefault, 16384},
                 {L"Default", L"32", FileCache::Ms1500, 32768},
                 {L"5000", L"8", FileCache::Ms5000, 0},
                 {L"5000 ", L"032", FileCache::Ms1500, 0},
                 {L"1500", L"64", FileCache::Ms1500, 0},
                 {L"defaultdefaultdefaultdefaultdefault", L"", FileCache::Ms1500, 0}};
    for (const auto& c : cases) {
        ScopedEnv cache(L"Q9_VIDEO_FILE_CACHE", c.Cache);
        ScopedEnv prefetch(L"Q9_VIDEO_LOCAL_PREFETCH_AB", c.Prefetch);
        const MediaOptionSwitches switches = MediaOptionSwitches::FromEnvironment();
        EXPECT_EQ(switches.Cache, c.ExpectedCache) << (c.Cache ? c.Cache : L"unset");
        EXPECT_EQ(switches.LocalPrefetchKib, c.ExpectedPrefetch) << (c.Prefetch ? c.Prefetch : L"unset");
    }
}

// The switches are read when the engine is made; later changes have no effect on it.
TEST(MediaOpen, PerMediaOptionsComeFromSwitchesReadOnce) {
    // Both variables must be set before the PlayingEngine below, because its constructor already
    // makes the engine. "Default" is the spelling that falls back to 1500, so the 5000 set
    // afterwards would show up in the options if the engine read the variable again.
    SetEnvironmentVariableW(L"Q9_VIDEO_FILE_CACHE", L"Default");
    SetEnvironmentVariableW(L"Q9_VIDEO_LOCAL_PREFETCH_AB", L"32");
    PlayingEngine p;
    SetEnvironmentVariableW(L"Q9_VIDEO_FILE_CACHE", L"5000");
    SetEnvironmentVariableW(L"Q9_VIDEO_LOCAL_PREFETCH_AB", nullptr);
    ASSERT_TRUE(p.Started());
    z9test::TempFolder folder;
    // The slow stop of a.MKV keeps the next switch pending long enough to be observed. The
    // upper-case extension also shows that the prefetch options do not depend on its case.
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"a.MKV"), "hang_stop=400"));
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"b.mkv")));
    ASSERT_TRUE(p.OpenAndPlay(folder.File(L"a.MKV")));
    EXPECT_EQ(PlayerMediaOptions(p.Engine),
              (std::vector<std::string>{":file-caching=1500", ":q9-local-prefetch-ab", ":prefetch-buffer-size=32768"}));

    // This media is created after the variables changed, so it is the one that proves the options
    // still come from the first reading.
    ASSERT_TRUE(p.Engine.OpenMedia(folder.File(L"b.mkv")));
    ASSERT_TRUE(p.Engine.GetSwitchStatus().MediaPending);  // waits for the slow stop
    // The count runs over the whole life of the engine: one confirmation for a.MKV and the second
    // for b.mkv.
    ASSERT_TRUE(p.PumpUntil([&] { return p.Confirmations() == 2; }));
    EXPECT_EQ(PlayerMediaOptions(p.Engine),
              (std::vector<std::string>{":file-caching=1500", ":q9-local-prefetch-ab", ":prefetch-buffer-size=32768"}));
    // A path that is not a local drive path gets no prefetch.
    ASSERT_TRUE(p.Engine.OpenMedia(L"C:a.mkv"));
    // "C:a.mkv" has a drive letter but no backslash after it, so Windows takes it relative to the
    // current folder of that drive. The wait is for the confirmation and not for playback, as the
    // test writes no file there.
    ASSERT_TRUE(p.PumpUntil([&] { return p.Confirmations() == 3; }));
    EXPECT_EQ(PlayerMediaOptions(p.Engine), std::vector<std::string>{":file-caching=1500"});
    // Environment variables belong to the whole process, so the value is removed before other
    // tests run. The prefetch variable was already removed above.
    SetEnvironmentVariableW(L"Q9_VIDEO_FILE_CACHE", nullptr);
}

// Follows one switch from the open to the confirmation. Diagnostics are on because the last part
// checks the log for one stop request and two handovers.
TEST(MediaSwitch, ASwitchWhilePlayingStopsOnceAndHandsTheNewMediaOver) {
    PlayingEngine p(true);
    ASSERT_TRUE(p.Started());
    z9test::TempFolder folder;
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"a.mkv")));
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"b.mkv")));
    ASSERT_TRUE(p.OpenAndPlay(folder.File(L"a.mkv")));
    const std::uint64_t first = p.Engine.GetSwitchStatus().CurrentMediaToken;
    EXPECT_NE(first, 0u);

    ASSERT_TRUE(p.Engine.OpenMedia(folder.File(L"b.mkv")));
    // The status is taken before any message is pumped, so it shows the state right after the
    // open: path and current token already belong to b.mkv, while the player still holds a.mkv
    // until its stop completes.
    const MediaSwitchStatus switching = p.Engine.GetSwitchStatus();
    const std::uint64_t second = switching.CurrentMediaToken;
    EXPECT_GT(second, first);
    EXPECT_EQ(p.Engine.CurrentMediaPath(), folder.File(L"b.mkv"));
    EXPECT_EQ(switching.PendingMediaToken, second);
    EXPECT_TRUE(switching.SwitchWaitingForStop);
    EXPECT_TRUE(p.Engine.IsPreviousMediaStopping());
    EXPECT_FALSE(p.Engine.IsPlaying());  // not before the previous media has stopped
    EXPECT_EQ(p.Engine.GetMediaStats().Valid, false);

    // Both conditions are needed: the confirmation says the player took the new media, and the
    // state says it has begun to play.
    ASSERT_TRUE(p.PumpUntil([&] { return p.Confirmations() == 2 && p.Engine.GetPlayerState() == libvlc_Playing; }));
    EXPECT_EQ(p.Engine.GetSwitchStatus().AppliedMediaToken, second);
    EXPECT_FALSE(p.Engine.IsPreviousMediaStopping());
    // By now the current token is the second one, so a late confirmation carrying the first is
    // turned down and cannot mark the new media as confirmed.
    EXPECT_FALSE(p.Engine.OnMediaChangedConfirmed(first));  // an earlier open's confirmation

    // LogLines closes the diagnostics session, so the log is read only after the last step it has
    // to contain.
    const auto stops = p.LogLines(L"VLC_MEDIA_SWITCH_STOP_REQUEST");
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_NE(stops[0].find(L"| state=2 | stop_async_rc=0 | wait_for_stopped=1 | stop_sent=1"), std::wstring::npos);
    const auto sets = p.LogLines(L"VLC_MEDIA_SET_MEDIA");
    // One line comes from the first open and one from the switch. The second must name the token
    // of b.mkv.
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_TRUE(sets[1].ends_with(L"| awaiting_on_media_changed=1 | media_identity=" + std::to_wstring(second)));
    EXPECT_EQ(p.LogLines(L"VLC_MEDIA_CHANGED_CONFIRMED").size(), 2u);
}

// While the previous media takes long to stop, a second open replaces the pending media:
// no second stop, the first start tick stays, and only the last media reaches the player.
TEST(MediaSwitch, ASlowStopKeepsOnlyTheLastPendingMedia) {
    // The expected sequence is slow.mkv playing, b.mkv pending, c.mkv replacing b.mkv, and then
    // one handover of c.mkv.
    PlayingEngine p(true);
    ASSERT_TRUE(p.Started());
    z9test::TempFolder folder;
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"slow.mkv"), "hang_stop=1000"));
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"b.mkv")));
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"c.mkv")));
    ASSERT_TRUE(p.OpenAndPlay(folder.File(L"slow.mkv")));

    ASSERT_TRUE(p.Engine.OpenMedia(folder.File(L"b.mkv")));
    // The tick marks when the stop was requested. The clock then moves by 50 ms, so a tick taken
    // anew for c.mkv would differ from this one.
    const std::uint64_t startTick = p.Engine.GetSwitchStatus().SwitchStartTick;
    p.Clock.Advance(50);
    ASSERT_TRUE(p.Engine.OpenMedia(folder.File(L"c.mkv")));
    const std::uint64_t last = p.Engine.GetSwitchStatus().CurrentMediaToken;
    EXPECT_EQ(p.Engine.GetSwitchStatus().SwitchStartTick, startTick);
    EXPECT_EQ(p.Engine.GetSwitchStatus().PendingMediaToken, last);

    // The stop is late: reported once, never enforced.
    p.Clock.Advance(3000);
    // The second call runs with the same overdue stop and must not log it again, which the timeout
    // line count below checks.
    p.Engine.PumpPendingMediaSwitch();
    p.Engine.PumpPendingMediaSwitch();
    // The timeout only sets a flag. The media stays pending, because it is handed over only after
    // the previous one has stopped.
    EXPECT_TRUE(p.Engine.GetSwitchStatus().SwitchStopTimedOut);
    EXPECT_TRUE(p.Engine.GetSwitchStatus().MediaPending);

    // Two confirmations are enough for three opens: b.mkv was replaced before the player received
    // it. The handover also clears the timeout flag.
    ASSERT_TRUE(p.PumpUntil([&] { return p.Confirmations() == 2; }));
    EXPECT_FALSE(p.Engine.GetSwitchStatus().SwitchStopTimedOut);
    EXPECT_EQ(p.Engine.GetSwitchStatus().AppliedMediaToken, last);
    libvlc_media_t* playing = libvlc_media_player_get_media(p.Engine.MediaPlayer());
    // The returned text belongs to the caller and is freed with libvlc_free, and the media
    // reference from the call above is released as well.
    char* mrl = libvlc_media_get_mrl(playing);
    EXPECT_TRUE(std::string(mrl).ends_with("/c.mkv"));
    libvlc_free(mrl);
    libvlc_media_release(playing);

    const auto stops = p.LogLines(L"VLC_MEDIA_SWITCH_STOP_REQUEST");
    // Each open that has to wait writes a line, even when it sends no stop. The first has
    // stop_sent=1, the second stop_sent=0, and both carry the same start tick.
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

// Here the stop comes from Stop() and not from the open, and the switch has to wait for that stop
// instead of sending another.
TEST(MediaSwitch, AnOpenWhileThePlayerIsStoppingSendsNoStop) {
    PlayingEngine p(true);
    ASSERT_TRUE(p.Started());
    z9test::TempFolder folder;
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"slow.mkv"), "hang_stop=500"));
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"b.mkv")));
    ASSERT_TRUE(p.OpenAndPlay(folder.File(L"slow.mkv")));
    ASSERT_TRUE(p.Engine.Stop());
    // The state must be Stopping before the open, otherwise the test would repeat the switch from
    // a playing media. The 500 in the media's stop setting holds the player there.
    ASSERT_TRUE(p.PumpUntil([&] { return p.Engine.GetPlayerState() == libvlc_Stopping; }));
    ASSERT_TRUE(p.Engine.OpenMedia(folder.File(L"b.mkv")));
    EXPECT_TRUE(p.Engine.GetSwitchStatus().SwitchWaitingForStop);
    // The new media plays although Stop() came first, since the open asks for playback again.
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
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"a.mkv"), "width=320\nheight=120"));
    ASSERT_TRUE(p.OpenAndPlay(folder.File(L"a.mkv")));
    VlcBackend& e = p.Engine;
    // These calls give the per-media state values that the loop can recognise later: aspect 1.5,
    // seek target 1000 us, resume target 4000000 us (4 s) and the hold.
    e.VideoOutput().SetAspects(1.5f, 1.5f);
    e.SetViewMode(1);  // fill: the native output is scaled by 3
    e.Seek(1000);
    e.ResetRestoreState(4000000);
    e.SetHold(true);
    // Moves the clock away from the time of the first open, so a refused open that wrote
    // LastOpenTick would be noticed.
    p.Clock.Advance(5000);
    const MediaSwitchStatus before = e.GetSwitchStatus();
    ASSERT_FLOAT_EQ(e.GetPlaybackSettings().AppliedVideoScale, 3.0f);

    // A high surrogate without its partner has no valid UTF-8 form, so this path cannot be passed
    // on to libvlc. The dot ends the hex escape, which leaves D800 as the single bad character.
    const std::wstring loneSurrogate = folder.File(L"x") + L"\xD800.mkv";
    for (const std::wstring& path : {std::wstring(), loneSurrogate}) {
        EXPECT_FALSE(e.OpenMedia(path));
        const MediaSwitchStatus after = e.GetSwitchStatus();
        EXPECT_EQ(e.CurrentMediaPath(), folder.File(L"a.mkv"));
        EXPECT_EQ(after.CurrentMediaToken, before.CurrentMediaToken);
        // Compared with the earlier current token on purpose: a.mkv was fully applied, so both
        // tokens were equal before the refused open.
        EXPECT_EQ(after.AppliedMediaToken, before.CurrentMediaToken);
        EXPECT_FALSE(after.MediaPending);
        EXPECT_EQ(after.LastOpenTick, before.LastOpenTick);
        EXPECT_FLOAT_EQ(e.VideoOutput().Status().DisplayAspect, 1.5f);
        EXPECT_FLOAT_EQ(e.GetPlaybackSettings().AppliedVideoScale, 3.0f);
        EXPECT_EQ(e.GetRestoreStatus().ResumeTargetUs, 4000000);
        EXPECT_EQ(e.GetTransportStatus().LastSeekTargetUs, 1000);
        EXPECT_TRUE(e.GetTransportStatus().Hold);
        EXPECT_EQ(e.GetPlayerState(), libvlc_Playing);
    }
    // A queued request with no path set is refused just like an empty path given to OpenMedia.
    EXPECT_FALSE(e.OpenQueuedMedia(QueuedOpenRequest{}));

    // This engine is constructed but never started. It refuses a good path on both ways in, and
    // its token stays 0, so a refused open uses up no token.
    VlcBackend idle(enginetest::TestEnvironment());
    EXPECT_FALSE(idle.OpenMedia(folder.File(L"a.mkv")));
    QueuedOpenRequest queued;
    queued.Path = folder.File(L"a.mkv");
    EXPECT_FALSE(idle.OpenQueuedMedia(std::move(queued)));
    EXPECT_EQ(idle.GetSwitchStatus().CurrentMediaToken, 0u);
}

// OpenMedia accepts these paths, because whether a file can be played is found out later. The
// failure arrives as a message to the video window whose WParam is the token of that open.
TEST(MediaOpen, FilesTheEngineCannotPlayEndInAnErrorForTheirToken) {
    PlayingEngine p;
    ASSERT_TRUE(p.Started());
    z9test::TempFolder folder;
    ASSERT_TRUE(z9test::WriteFileBytes(folder.File(L"broken.mkv"), "not a video"));
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"\u65E5\u672C\u8A9E \u0416.mkv")));
    // The name has 304 characters, more than the 255 that Windows file systems allow for one path
    // component.
    const std::wstring tooLong = folder.File(std::wstring(300, L'n') + L".mkv");
    for (const std::wstring& path : {folder.File(L"missing.mkv"), folder.File(L"broken.mkv"), tooLong}) {
        // Removes the messages of the previous round, so the search below cannot stop at an older
        // error.
        p.Windows.Clear();
        ASSERT_TRUE(p.Engine.OpenMedia(path));
        const std::uint64_t token = p.Engine.GetSwitchStatus().CurrentMediaToken;
        EXPECT_TRUE(p.PumpUntil([&] {
            const enginetest::PostedMessage* error = p.Windows.Find(p.Windows.Video(), WM_APP_VLC_ERROR);
            return error != nullptr && error->WParam == token;
        }));
        EXPECT_EQ(p.Engine.GetPlayerState(), libvlc_Error);
    }
    // Outside the ANSI code page: the strict UTF-8 form opens it.
    EXPECT_TRUE(p.OpenAndPlay(folder.File(L"\u65E5\u672C\u8A9E \u0416.mkv")));
}

// A stop given while a switch waits must not cancel the handover, only the playback that would
// follow it.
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
    // The pending flag falls when b.mkv is handed over. The checks after it show that the user's
    // stop outlived the handover.
    ASSERT_TRUE(p.PumpUntil([&] { return !p.Engine.GetSwitchStatus().MediaPending; }));
    EXPECT_TRUE(p.Engine.GetTransportStatus().Stopped);
    EXPECT_FALSE(p.Engine.GetSwitchStatus().PlayRequested);
    // The condition is never true, so this simply pumps messages for 200 ms and gives an unwanted
    // start time to show itself. The result is ignored for that reason.
    p.PumpUntil([] { return false; }, 200);
    EXPECT_NE(p.Engine.GetPlayerState(), libvlc_Playing);

    // From the idle player the next open is handed over at once; a confirmation that
    // never arrives is reported once after 12 s.
    ASSERT_TRUE(p.Engine.OpenMedia(folder.File(L"a.mkv")));
    // With nothing to stop there is no waiting phase: the media is no longer pending when
    // OpenMedia returns, and only the confirmation is outstanding.
    EXPECT_FALSE(p.Engine.GetSwitchStatus().MediaPending);
    EXPECT_TRUE(p.Engine.GetSwitchStatus().AwaitingMediaChanged);
    // No PumpUntil or Poll runs after this open, so Relay passes no confirmation to the engine and
    // it stays outstanding. The 12000 ms step reaches the limit at once, and the second pump must
    // not report it again.
    p.Clock.Advance(12000);
    p.Engine.PumpPendingMediaSwitch();
    p.Engine.PumpPendingMediaSwitch();
    const auto timeouts = p.LogLines(L"VLC_MEDIA_CHANGED_CALLBACK_TIMEOUT");
    ASSERT_EQ(timeouts.size(), 1u);
    EXPECT_TRUE(timeouts[0].ends_with(L"media_identity=" +
                                      std::to_wstring(p.Engine.GetSwitchStatus().CurrentMediaToken) +
                                      L" | play_already_requested=1 | playback_blocked=0"));
    // The two lines belong to the two opens of a.mkv. The bar in the search text ends the event
    // name, so longer names that begin the same way are not counted.
    EXPECT_EQ(p.LogLines(L"VLC_MEDIA_PLAYER_PLAY |").size(), 2u);  // none for the stopped switch
}

// The host-HDR request of one media is not carried into another: an open of another file
// clears the fallback and the request; the same file (any case) keeps the fallback, a
// recovery reopen leaves both alone, and a request in force is renewed under a new
// generation.
TEST(MediaOpen, EachOpenClearsOrRenewsTheHostHdrRequest) {
    PlayingEngine p;
    ASSERT_TRUE(p.Started());
    z9test::TempFolder folder;
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"a.mkv")));
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"b.mkv")));
    // In the last column 0 goes with no request in force, 1 with a request that is dropped and 2
    // with one that is renewed. For example, "same file" goes from generation g to g + 2, while
    // "another file" goes to g + 1 and stays without a request.
    const struct {
        const char* Name;
        bool Fallback;
        bool Requested;
        const wchar_t* Next;  // null: the stall recovery's reopen
        bool FallbackAfter;
        std::uint64_t GenerationsAfter;  // how far the request generation moved
    } cases[] = {
        {"same file", true, true, L"A.MKV", true, 2},
        {"same file, not requested", true, false, L"a.mkv", true, 0},
        {"same file, no fallback", false, true, L"a.mkv", false, 1},
        {"another file", true, true, L"b.mkv", false, 1},
        {"another file, not requested", true, false, L"b.mkv", false, 0},
        {"recovery reopen, no fallback", false, true, nullptr, false, 2},
    };
    VlcBackend& e = p.Engine;
    for (const auto& c : cases) {
        // Each case starts from a.mkv playing. Fallback and request are set only after this open,
        // since an open may clear them.
        ASSERT_TRUE(p.OpenAndPlay(folder.File(L"a.mkv"))) << c.Name;
        e.AllowHostHdrFallback(c.Fallback);
        e.VideoOutput().SetHostHdrRequested(c.Requested);
        // Read after the request was set, so the difference below counts only what the next open
        // or the recovery changes.
        const std::uint64_t generation = e.VideoOutput().Status().HostHdr.RequestGeneration;
        if (c.Next != nullptr) {
            ASSERT_TRUE(e.OpenMedia(folder.File(c.Next))) << c.Name;
        } else {
            ASSERT_TRUE(e.QueuePlaybackRecovery()) << c.Name;
        }
        EXPECT_EQ(e.GetPlayerStatus().HostHdrFallback, c.FallbackAfter) << c.Name;
        EXPECT_EQ(e.VideoOutput().Status().HostHdr.RequestGeneration, generation + c.GenerationsAfter) << c.Name;
        // Lets the switch finish, so the next case does not begin with a media still pending.
        ASSERT_TRUE(p.PumpUntil([&] { return !e.IsMediaSwitchPending(); })) << c.Name;
    }
}

// Tokens come from one counter that skips 0 when it wraps; messages of a media whose
// token is the largest value still match it.
TEST(MediaOpen, TokensAreNeverZeroAcrossTheCountersWrap) {
    // Starts at the largest value, so the first open takes 18446744073709551615, the counter wraps
    // to 0, and the second open skips that and gets 1. It is declared before the engine, which
    // keeps a pointer to it, and is therefore destroyed after it.
    std::atomic<std::uint64_t> counter{UINT64_MAX};
    PlayingEngine p(false, [&counter](EngineEnvironment& environment) { environment.MediaTokens = &counter; });
    ASSERT_TRUE(p.Started());
    z9test::TempFolder folder;
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"a.mkv")));
    // The short duration lets the media reach its end within the final wait.
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"b.mkv"), "duration=300"));
    VlcBackend& e = p.Engine;

    ASSERT_TRUE(p.OpenAndPlay(folder.File(L"a.mkv")));
    EXPECT_EQ(e.GetSwitchStatus().CurrentMediaToken, UINT64_MAX);
    ASSERT_TRUE(p.OpenAndPlay(folder.File(L"b.mkv")));
    EXPECT_EQ(e.GetSwitchStatus().CurrentMediaToken, 1u);
    EXPECT_EQ(p.Confirmations(), 2u);
    // Restarting the same media takes a new token as well, here 2. It counts as applied at once,
    // without another confirmation.
    ASSERT_TRUE(e.Play(true));
    EXPECT_EQ(e.GetSwitchStatus().CurrentMediaToken, 2u);
    EXPECT_EQ(e.GetSwitchStatus().AppliedMediaToken, 2u);
    // The restarted media ends under its new token.
    ASSERT_TRUE(p.PumpUntil([&] {
        // Only an end-of-stream message with token 2 counts. One that still carried token 1 would
        // leave the wait to run out.
        for (const enginetest::PostedMessage& m : p.Windows.VideoMessages())
            if (m.Message == WM_APP_VLC_END_OF_STREAM && m.WParam == 2) return true;
        return false;
    }));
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
    // The request is moved into the engine and must not be used afterwards. The checks below run
    // before any message is pumped, so resume position, track choice and pause are in force as
    // soon as this call returns.
    ASSERT_TRUE(p.Engine.OpenQueuedMedia(std::move(request)));
    VlcBackend& e = p.Engine;
    EXPECT_TRUE(e.GetRestoreStatus().TrackedReopenPath.empty());
    // The watch is held by token, while the path used by the stall recovery stays empty.
    EXPECT_EQ(e.GetSwitchStatus().TrackedReopenToken, e.GetSwitchStatus().CurrentMediaToken);
    EXPECT_EQ(e.GetRestoreStatus().ResumeTargetUs, 4000000);
    EXPECT_TRUE(e.GetRestoreStatus().TrackRestorePending);
    EXPECT_EQ(e.GetTrackSelection().AudioTrackLabel, L"English");
    EXPECT_TRUE(e.GetTransportStatus().PausedByUser);
    EXPECT_TRUE(e.GetTransportStatus().PauseWhenStarted);
    ASSERT_TRUE(p.PumpUntil([&] { return p.Confirmations() == 1; }));
    // Consuming works once: it resets the watched token to 0, so the second call finds nothing to
    // consume.
    EXPECT_TRUE(e.ConsumeMediaConfirmation());
    EXPECT_EQ(e.GetSwitchStatus().TrackedReopenToken, 0u);
    EXPECT_FALSE(e.ConsumeMediaConfirmation());
    EXPECT_FALSE(e.IsPlaying());  // paused by the request
}

// The confirmation counts only for the media in force: after a restart under a new
// token it is not consumed, and the watch stays.
TEST(MediaOpen, AConfirmationOfAnEarlierTokenIsNotConsumed) {
    PlayingEngine p;
    ASSERT_TRUE(p.Started());
    z9test::TempFolder folder;
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"a.mkv")));
    QueuedOpenRequest request;
    request.Path = folder.File(L"a.mkv");
    ASSERT_TRUE(p.Engine.OpenQueuedMedia(std::move(request)));
    // Remembers the token of the queued open, which the restart below replaces as the current one.
    const std::uint64_t watched = p.Engine.GetSwitchStatus().TrackedReopenToken;
    // The confirmation has already arrived when the restart happens, so the refusal below comes
    // from the token and not from a missing message.
    ASSERT_TRUE(p.PumpUntil([&] { return p.Confirmations() == 1; }));
    ASSERT_TRUE(p.Engine.Play(true));
    ASSERT_NE(p.Engine.GetSwitchStatus().CurrentMediaToken, watched);
    EXPECT_FALSE(p.Engine.ConsumeMediaConfirmation());
    EXPECT_EQ(p.Engine.GetSwitchStatus().TrackedReopenToken, watched);
}

}  // namespace
