// Transport commands against the stand-in runtime: intent flags, seeks with their
// duplicate rule and refusals, clamps of the playback settings, the view mode on the
// native output, the transition state and the acknowledgement lines, on the engine's
// manual clock.
#include "common/AppMessageIds.h"
#include "engine/VlcBackend.h"

#include "PlayingEngine.h"
#include "StandinMedia.h"
#include "TestFolders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using enginetest::PlayingEngine;

TEST(Transport, WithoutAPlayerOrAMediaCommandsAreIgnoredAndSettingsKept) {
    VlcBackend engine(enginetest::TestEnvironment());
    EXPECT_FALSE(engine.Play(false));
    EXPECT_FALSE(engine.Play(true));
    EXPECT_FALSE(engine.Stop());
    engine.Pause();
    engine.TogglePause();
    engine.Seek(1000);
    engine.SeekToFraction(0.5);
    EXPECT_FALSE(engine.GetTransportStatus().PausedByUser);
    EXPECT_EQ(engine.GetTransportStatus().SeekSerial, 0u);
    EXPECT_EQ(engine.GetTime(), -1);
    EXPECT_EQ(engine.GetLength(), -1);
    EXPECT_FALSE(engine.IsPlaying());
    EXPECT_FALSE(engine.IsTransitionActive());
    EXPECT_FALSE(engine.SetRate(2.0f));
    EXPECT_FLOAT_EQ(engine.GetPlaybackSettings().RateFactor, 2.0f);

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
        EXPECT_FLOAT_EQ(e.GetPlaybackSettings().RateFactor, c.ExpectedRate);
        EXPECT_FLOAT_EQ(libvlc_media_player_get_rate(e.MediaPlayer()), c.ExpectedRate);
        e.SetVolume(c.Volume);
        EXPECT_EQ(e.GetPlaybackSettings().Volume, c.ExpectedVolume);
        EXPECT_EQ(libvlc_audio_get_volume(e.MediaPlayer()), c.ExpectedVolume);
        e.SetSubtitleScale(c.Scale);
        EXPECT_FLOAT_EQ(e.GetPlaybackSettings().SubtitleTextScale, c.ExpectedScale);
        EXPECT_FLOAT_EQ(libvlc_video_get_spu_text_scale(e.MediaPlayer()), c.ExpectedScale);
        e.SetViewMode(c.Mode);
        EXPECT_EQ(static_cast<int>(e.GetPlaybackSettings().ViewMode), c.ExpectedMode);
        EXPECT_EQ(e.VideoOutput().Status().ViewMode, c.ExpectedMode);
    }
    // NaN passes a clamp unchanged and an infinity is no setting: both are refused.
    for (const float bad : {std::nanf(""), HUGE_VALF, -HUGE_VALF}) {
        EXPECT_FALSE(e.SetRate(bad)) << bad;
        e.SetSubtitleScale(bad);
        EXPECT_FLOAT_EQ(e.GetPlaybackSettings().RateFactor, 1.5f);
        EXPECT_FLOAT_EQ(libvlc_media_player_get_rate(e.MediaPlayer()), 1.5f);
        EXPECT_FLOAT_EQ(e.GetPlaybackSettings().SubtitleTextScale, 0.9f);
        EXPECT_FLOAT_EQ(libvlc_video_get_spu_text_scale(e.MediaPlayer()), 0.9f);
    }
}

TEST(Transport, TheViewModeScalesTheNativeOutputOnlyForARealChange) {
    PlayingEngine p;
    ASSERT_TRUE(p.Started());
    ASSERT_TRUE(p.Engine.GetPlayerStatus().NativeOutput);
    z9test::TempFolder folder;
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"small.mkv"), "width=320\nheight=120"));
    ASSERT_TRUE(p.OpenAndPlay(folder.File(L"small.mkv")));
    libvlc_media_player_t* player = p.Engine.MediaPlayer();
    MoveWindow(p.Windows.Video(), 0, 0, 640, 360, FALSE);

    p.Engine.SetViewMode(1);  // fill: the larger of 640/320 and 360/120
    EXPECT_EQ(libvlc_video_get_display_fit(player), libvlc_video_fit_none);
    EXPECT_FLOAT_EQ(libvlc_video_get_scale(player), 3.0f);
    libvlc_video_set_scale(player, 9.0f);                  // a marker: the next apply must not touch it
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
    EXPECT_FLOAT_EQ(p.Engine.GetPlaybackSettings().AppliedVideoScale, -1.0f);

    // A new player gets the mode applied from display fit: the scale left from the old
    // player is not taken as already in force.
    p.Engine.SetViewMode(1);
    ASSERT_GT(p.Engine.GetPlaybackSettings().AppliedVideoScale, 1.0f);
    ASSERT_TRUE(p.Engine.ReleasePlayer());
    std::wstring error;
    ASSERT_TRUE(p.Engine.CreateInstance(error)) << error;
    EXPECT_FLOAT_EQ(p.Engine.GetPlaybackSettings().AppliedVideoScale, -1.0f);
    EXPECT_EQ(libvlc_video_get_display_fit(p.Engine.MediaPlayer()), libvlc_video_fit_smaller);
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
    e.ResetRestoreState(5000000);  // a pending restore: the user's seek wins

    e.Seek(2000000);
    EXPECT_EQ(e.GetRestoreStatus().ResumeTargetUs, -1);
    EXPECT_GE(e.GetTime(), 2000000);
    EXPECT_EQ(e.GetTransportStatus().LastSeekMediaToken, e.GetSwitchStatus().CurrentMediaToken);
    p.Clock.Advance(80);
    e.Seek(2000000);  // duplicate
    p.Clock.Advance(120);
    e.Seek(2000000);        // 200 ms after the first sent one: sent again
    e.Seek(-1);             // before 0: nothing
    e.SeekToFraction(1.5);  // clamped to the end
    EXPECT_EQ(e.GetTransportStatus().LastSeekTargetUs, 10000000);
    EXPECT_EQ(e.GetTransportStatus().SeekSerial, 3u);

    ASSERT_TRUE(p.OpenAndPlay(folder.File(L"b.mkv")));
    e.Seek(2000000);  // the same target on another media is sent
    EXPECT_EQ(e.GetTransportStatus().SeekSerial, 4u);

    ASSERT_TRUE(p.OpenAndPlay(folder.File(L"fixed.mkv")));
    e.Seek(3000000);
    EXPECT_EQ(e.GetTransportStatus().LastSeekMediaToken, 0u);
    e.Seek(3000000);  // a refused seek is never suppressed
    EXPECT_EQ(e.GetTransportStatus().SeekSerial, 6u);
    e.SeekToFraction(HUGE_VAL);  // not finite: no seek at all
    e.SeekToFraction(std::nan(""));
    EXPECT_EQ(e.GetTransportStatus().SeekSerial, 6u);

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
    EXPECT_TRUE(e.GetTransportStatus().PausedByUser);
    EXPECT_FALSE(e.IsPlaying());
    e.LogTransportAck(libvlc_Playing);  // too early to call it a time-out: still waiting
    EXPECT_NE(e.GetTransportStatus().AckCommandTick, 0u);
    ASSERT_TRUE(p.PumpUntil([&] { return e.GetPlayerState() == libvlc_Paused; }));
    p.Clock.Advance(5000);
    e.LogTransportAck(libvlc_Paused);  // observed, however late
    EXPECT_EQ(e.GetTransportStatus().AckCommandTick, 0u);

    e.TogglePause();  // resumes; a player still in state 3 counts as playing for 650 ms
    EXPECT_FALSE(e.GetTransportStatus().PausedByUser);
    EXPECT_EQ(e.GetTransportStatus().PlayGraceUntil, p.Clock.Now() + 650);
    EXPECT_TRUE(e.IsPlaying());
    e.TogglePause();  // supersedes the pending resume
    p.Clock.Advance(2000);
    e.LogTransportAck(libvlc_Playing);  // 2 s without a pause: time-out

    EXPECT_TRUE(e.Stop());
    EXPECT_TRUE(e.GetTransportStatus().Stopped);
    e.Pause();  // ignored while stopped
    e.TogglePause();
    EXPECT_FALSE(e.GetTransportStatus().PausedByUser);
    ASSERT_TRUE(p.PumpUntil([&] { return e.GetPlayerState() == libvlc_Stopped; }));

    // A restart plays again under a new token, so stale end messages no longer match.
    const std::uint64_t before = e.GetSwitchStatus().CurrentMediaToken;
    EXPECT_TRUE(e.Play(true));
    EXPECT_FALSE(e.GetTransportStatus().Stopped);
    const std::uint64_t restarted = e.GetSwitchStatus().CurrentMediaToken;
    EXPECT_GT(restarted, before);
    EXPECT_EQ(e.GetSwitchStatus().AppliedMediaToken, restarted);
    ASSERT_TRUE(p.PumpUntil([&] { return e.GetPlayerState() == libvlc_Playing; }));
    e.SeekToFraction(0.99);  // the end comes with the new token
    ASSERT_TRUE(p.PumpUntil([&] {
        const enginetest::PostedMessage* end = p.Windows.Find(p.Windows.Video(), WM_APP_VLC_END_OF_STREAM);
        return end != nullptr && end->WParam == restarted;
    }));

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
    EXPECT_EQ(e.GetTransportStatus().SeekSerial, 0u);
    e.Pause();
    EXPECT_TRUE(e.GetTransportStatus().PausedByUser);
    EXPECT_TRUE(e.GetSwitchStatus().PlayQueued);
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
    p.Clock.Advance(2999);
    EXPECT_TRUE(e.IsTransitionActive());
    p.Clock.Advance(1);
    EXPECT_FALSE(e.IsTransitionActive());

    e.Seek(4000000);
    EXPECT_TRUE(e.IsTransitionActive());
    p.Clock.Advance(3000);
    EXPECT_FALSE(e.IsTransitionActive());

    e.SetHold(true);
    EXPECT_TRUE(e.IsTransitionActive());
    e.SetHold(false);
    e.ResetRestoreState(1000000);
    EXPECT_TRUE(e.IsTransitionActive());
    e.ResetRestoreState(0);
    EXPECT_FALSE(e.IsTransitionActive());
    TrackSelection saved;
    saved.SubtitlesDisabled = true;
    e.SetResumeRecord(saved);
    EXPECT_TRUE(e.IsTransitionActive());
}

}  // namespace
