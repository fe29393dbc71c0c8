// Transport commands against the stand-in runtime: intent flags, seeks with their
// duplicate rule and refusals, clamps of the playback settings, the view mode on the
// native output, the transition state and the acknowledgement lines, on the engine's
// manual clock.
#include "engine/VlcBackend.h"

#include "PlayingEngine.h"
#include "StandinMedia.h"
#include "TestFolders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using enginetest::ManualClock;
using enginetest::PlayingEngine;

TEST(Transport, WithoutAPlayerOrAMediaCommandsAreIgnoredAndSettingsKept) {
    VlcBackend engine(enginetest::NoExtensions());
    EXPECT_FALSE(engine.Play(false));
    EXPECT_FALSE(engine.Play(true));
    EXPECT_FALSE(engine.Stop());
    engine.Pause();
    engine.TogglePause();
    engine.Seek(1000);
    engine.SeekToFraction(0.5);
    EXPECT_FALSE(engine.PausedByUser);
    EXPECT_EQ(engine.SeekSerial, 0u);
    EXPECT_EQ(engine.GetTime(), -1);
    EXPECT_EQ(engine.GetLength(), -1);
    EXPECT_FALSE(engine.IsPlaying());
    EXPECT_FALSE(engine.IsTransitionActive());
    EXPECT_FALSE(engine.SetRate(2.0f));
    EXPECT_FLOAT_EQ(engine.RateFactor, 2.0f);

    PlayingEngine p;
    ASSERT_TRUE(p.Started());
    EXPECT_FALSE(p.Engine.Play(false));  // a player, but no media yet
    EXPECT_FALSE(p.Engine.Stop());
    EXPECT_FALSE(p.Engine.IsTransitionActive());
}

TEST(Transport, SettingsAreClampedAndReachThePlayer) {
    PlayingEngine p;
    ASSERT_TRUE(p.Started());
    VlcBackend& e = p.Engine;
    const struct {
        float Rate;
        float ExpectedRate;
        int Volume;
        int ExpectedVolume;
        float Scale;
        float ExpectedScale;
        int Mode;
        int ExpectedMode;
    } cases[] = {{5.0f, 4.0f, -5, 0, 2.0f, 1.15f, 7, 2},
                 {0.1f, 0.25f, 150, 100, 0.1f, 0.65f, -1, 0},
                 {1.5f, 1.5f, 40, 40, 0.9f, 0.9f, 1, 1}};
    for (const auto& c : cases) {
        EXPECT_TRUE(e.SetRate(c.Rate));
        EXPECT_FLOAT_EQ(e.RateFactor, c.ExpectedRate);
        EXPECT_FLOAT_EQ(libvlc_media_player_get_rate(e.Player), c.ExpectedRate);
        e.SetVolume(c.Volume);
        EXPECT_EQ(e.Volume, c.ExpectedVolume);
        EXPECT_EQ(libvlc_audio_get_volume(e.Player), c.ExpectedVolume);
        e.SetSubtitleScale(c.Scale);
        EXPECT_FLOAT_EQ(e.SubtitleTextScale, c.ExpectedScale);
        EXPECT_FLOAT_EQ(libvlc_video_get_spu_text_scale(e.Player), c.ExpectedScale);
        e.SetViewMode(c.Mode);
        EXPECT_EQ(e.ViewMode, c.ExpectedMode);
        EXPECT_EQ(e.Output.Status().ViewMode, c.ExpectedMode);
    }
    // NaN passes a clamp unchanged and an infinity is no setting: both are refused.
    for (const float bad : {std::nanf(""), HUGE_VALF, -HUGE_VALF}) {
        EXPECT_FALSE(e.SetRate(bad)) << bad;
        e.SetSubtitleScale(bad);
        EXPECT_FLOAT_EQ(e.RateFactor, 1.5f);
        EXPECT_FLOAT_EQ(libvlc_media_player_get_rate(e.Player), 1.5f);
        EXPECT_FLOAT_EQ(e.SubtitleTextScale, 0.9f);
        EXPECT_FLOAT_EQ(libvlc_video_get_spu_text_scale(e.Player), 0.9f);
    }
}

TEST(Transport, TheViewModeScalesTheNativeOutputOnlyForARealChange) {
    PlayingEngine p;
    ASSERT_TRUE(p.Started());
    ASSERT_TRUE(p.Engine.NativeOutput);
    z9test::TempFolder folder;
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"small.mkv"), "width=320\nheight=120"));
    ASSERT_TRUE(p.OpenAndPlay(folder.File(L"small.mkv")));
    libvlc_media_player_t* player = p.Engine.Player;
    MoveWindow(p.Windows.Video(), 0, 0, 640, 360, FALSE);

    p.Engine.SetViewMode(1);  // fill: the larger of 640/320 and 360/120
    EXPECT_EQ(libvlc_video_get_display_fit(player), libvlc_video_fit_none);
    EXPECT_FLOAT_EQ(libvlc_video_get_scale(player), 3.0f);
    libvlc_video_set_scale(player, 9.0f);  // a marker: the next apply must not touch it
    MoveWindow(p.Windows.Video(), 0, 0, 640, 361, FALSE);  // 361/120: 0.0083 more, applied
    p.Engine.ApplyViewMode();
    EXPECT_NEAR(libvlc_video_get_scale(player), 361.0f / 120.0f, 1e-4);
    libvlc_video_set_scale(player, 9.0f);
    MoveWindow(p.Windows.Video(), 0, 0, 641, 361, FALSE);  // same fill scale: no libVLC call
    p.Engine.ApplyViewMode();
    EXPECT_FLOAT_EQ(libvlc_video_get_scale(player), 9.0f);

    p.Engine.SetViewMode(2);
    EXPECT_FLOAT_EQ(libvlc_video_get_scale(player), 1.0f);
    p.Engine.SetViewMode(0);
    EXPECT_EQ(libvlc_video_get_display_fit(player), libvlc_video_fit_smaller);
    EXPECT_FLOAT_EQ(p.Engine.AppliedVideoScale, -1.0f);
}

TEST(Transport, SeeksAreSentOnceWithinADuplicateWindowAndRefusalsAreNotSuppressed) {
    PlayingEngine p(true);
    ASSERT_TRUE(p.Started());
    z9test::TempFolder folder;
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"a.mkv"), "duration=10000"));
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"b.mkv"), "duration=10000"));
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"fixed.mkv"), "seekable=0"));
    VlcBackend& e = p.Engine;
    ASSERT_TRUE(p.OpenAndPlay(folder.File(L"a.mkv")));
    e.ResumeTargetUs = 5000000;  // a pending restore: the user's seek wins

    e.Seek(2000000);
    EXPECT_EQ(e.ResumeTargetUs, -1);
    EXPECT_GE(e.GetTime(), 2000000);
    EXPECT_EQ(e.LastSeekMediaToken, e.CurrentMediaToken);
    ManualClock::Value += 80;
    e.Seek(2000000);  // duplicate
    ManualClock::Value += 120;
    e.Seek(2000000);  // 200 ms after the first sent one: sent again
    e.Seek(-1);       // before 0: nothing
    e.SeekToFraction(1.5);  // clamped to the end
    EXPECT_EQ(e.LastSeekTargetUs, 10000000);
    EXPECT_EQ(e.SeekSerial, 3u);

    ASSERT_TRUE(p.OpenAndPlay(folder.File(L"b.mkv")));
    e.Seek(2000000);  // the same target on another media is sent
    EXPECT_EQ(e.SeekSerial, 4u);

    ASSERT_TRUE(p.OpenAndPlay(folder.File(L"fixed.mkv")));
    e.Seek(3000000);
    EXPECT_EQ(e.LastSeekMediaToken, 0u);
    e.Seek(3000000);  // a refused seek is never suppressed
    EXPECT_EQ(e.SeekSerial, 6u);
    e.SeekToFraction(HUGE_VAL);  // not finite: no seek at all
    e.SeekToFraction(std::nan(""));
    EXPECT_EQ(e.SeekSerial, 6u);

    EXPECT_EQ(p.LogLines(L"USER_SEEK_DUPLICATE_SKIPPED | target_us=2000000").size(), 1u);
    const auto requests = p.LogLines(L"USER_SEEK_REQUEST");
    ASSERT_EQ(requests.size(), 6u);
    EXPECT_NE(requests[4].find(L"| target_us=3000000 | rc=-1 |"), std::wstring::npos);
    EXPECT_NE(requests[5].find(L"| target_us=3000000 | rc=-1 |"), std::wstring::npos);
}

TEST(Transport, PauseAndResumeFollowTheUsersIntentAndAreAcknowledged) {
    PlayingEngine p(true);
    ASSERT_TRUE(p.Started());
    z9test::TempFolder folder;
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"a.mkv"), "duration=20000"));
    VlcBackend& e = p.Engine;
    ASSERT_TRUE(p.OpenAndPlay(folder.File(L"a.mkv")));
    EXPECT_TRUE(e.IsPlaying());

    e.Pause();
    EXPECT_TRUE(e.PausedByUser);
    EXPECT_FALSE(e.IsPlaying());
    e.LogTransportAck(libvlc_Playing);  // too early to call it a time-out: still waiting
    EXPECT_NE(e.AckCommandTick, 0u);
    ASSERT_TRUE(p.PumpUntil([&] { return e.GetPlayerState() == libvlc_Paused; }));
    ManualClock::Value += 5000;
    e.LogTransportAck(libvlc_Paused);  // observed, however late
    EXPECT_EQ(e.AckCommandTick, 0u);

    e.TogglePause();  // resumes; a player still in state 3 counts as playing for 650 ms
    EXPECT_FALSE(e.PausedByUser);
    EXPECT_EQ(e.PlayGraceUntil, ManualClock::Value + 650);
    EXPECT_TRUE(e.IsPlaying());
    e.TogglePause();  // supersedes the pending resume
    ManualClock::Value += 2000;
    e.LogTransportAck(libvlc_Playing);  // 2 s without a pause: time-out

    EXPECT_TRUE(e.Stop());
    EXPECT_TRUE(e.Stopped);
    e.Pause();  // ignored while stopped
    e.TogglePause();
    EXPECT_FALSE(e.PausedByUser);
    ASSERT_TRUE(p.PumpUntil([&] { return e.GetPlayerState() == libvlc_Stopped; }));

    // A restart plays again under a new token, so stale end messages no longer match.
    const std::uint64_t before = e.CurrentMediaToken;
    EXPECT_TRUE(e.Play(true));
    EXPECT_FALSE(e.Stopped);
    EXPECT_GT(e.CurrentMediaToken, before);
    EXPECT_EQ(e.AppliedMediaToken, e.CurrentMediaToken);
    EXPECT_EQ(e.EventContext->PlayingToken, e.CurrentMediaToken);
    ASSERT_TRUE(p.PumpUntil([&] { return e.GetPlayerState() == libvlc_Playing; }));

    const auto acks = p.LogLines(L"TRANSPORT_ACK");
    ASSERT_EQ(acks.size(), 3u);
    EXPECT_NE(acks[0].find(L"TRANSPORT_ACK | result=state_observed | paused=1 | elapsed_ms=5"), std::wstring::npos);
    EXPECT_TRUE(acks[1].ends_with(L"TRANSPORT_ACK | result=superseded"));
    EXPECT_NE(acks[2].find(L"TRANSPORT_ACK | result=timeout | paused=1 | elapsed_ms=2000 |"), std::wstring::npos);
}

// A pause while the switch waits for the previous stop: the new media starts and is
// paused at once.
TEST(Transport, APauseDuringTheSwitchPausesTheNewMediaAtOnce) {
    PlayingEngine p;
    ASSERT_TRUE(p.Started());
    z9test::TempFolder folder;
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"a.mkv"), "hang_stop=300"));
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"b.mkv")));
    VlcBackend& e = p.Engine;
    ASSERT_TRUE(p.OpenAndPlay(folder.File(L"a.mkv")));
    ASSERT_TRUE(e.OpenMedia(folder.File(L"b.mkv")));
    e.Seek(1000000);  // dropped while switching
    EXPECT_EQ(e.SeekSerial, 0u);
    e.Pause();
    EXPECT_TRUE(e.PausedByUser);
    EXPECT_TRUE(e.PlayQueued);
    ASSERT_TRUE(p.PumpUntil([&] { return p.Confirmations() == 2 && e.GetPlayerState() == libvlc_Paused; }));
    EXPECT_FALSE(e.IsPlaying());
}

TEST(Transport, TheTransitionStaysActiveForThreeSecondsAfterAnOpenOrASeek) {
    PlayingEngine p;
    ASSERT_TRUE(p.Started());
    z9test::TempFolder folder;
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"a.mkv"), "duration=20000"));
    VlcBackend& e = p.Engine;
    ASSERT_TRUE(p.OpenAndPlay(folder.File(L"a.mkv")));
    EXPECT_TRUE(e.IsTransitionActive());
    ManualClock::Value += 2999;
    EXPECT_TRUE(e.IsTransitionActive());
    ManualClock::Value += 1;
    EXPECT_FALSE(e.IsTransitionActive());

    e.Seek(4000000);
    EXPECT_TRUE(e.IsTransitionActive());
    ManualClock::Value += 3000;
    EXPECT_FALSE(e.IsTransitionActive());

    e.SetHold(true);
    EXPECT_TRUE(e.IsTransitionActive());
    e.SetHold(false);
    e.ResumeTargetUs = 1000000;
    EXPECT_TRUE(e.IsTransitionActive());
    e.ResumeTargetUs = -1;
    e.TrackRestorePending = true;
    EXPECT_TRUE(e.IsTransitionActive());
}

}  // namespace
