// Track lists, selection and subtitle files, and the position and track restore driven by
// the main window's poll from a resume record in the registry, on the engine's manual
// clock and the stand-in's frozen media clock.
#include "engine/VlcBackend.h"
#include "persistence/MediaFileIdentity.h"
#include "persistence/PlaybackStateStore.h"

#include "PlayingEngine.h"
#include "StandinMedia.h"
#include "TestFolders.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using enginetest::PlayingEngine;
using enginetest::ScopedEnv;
using enginetest::StandinClock;

const char kTracks[] =
    "duration=20000\n"
    "audio=1|English|English|mp4a\n"
    "audio=2|Commentary|eng|a52 \n"
    "audio=0|||mp4a\n"
    "audio=4||eng|mp4a|Surround|6|44100\n"
    "audio=-3||fra|mp4a\n"
    "subtitle=0||deu|subt\n"
    "subtitle=7|Forced|eng|subt\n";

std::string Hex(const char* fourcc) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", standin::Fourcc(fourcc));
    return text;
}

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

const char* SlaveOf(libvlc_media_player_t* player, const char* name) {
    using Reader = const char* (*)(libvlc_media_player_t*, const char*);
    auto read = reinterpret_cast<Reader>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"libvlc.dll"), "standin_player_text")));
    return read(player, name);
}

TEST(Tracks, EntriesCarryDisplayNamesAndIdentityKeys) {
    PlayingEngine p;
    ASSERT_TRUE(p.Started());
    EXPECT_TRUE(p.Engine.ListTracks(TrackKind::Audio).empty());
    z9test::TempFolder folder;
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"tracks.mkv"), kTracks));
    ASSERT_TRUE(p.OpenAndPlay(folder.File(L"tracks.mkv")));

    const std::vector<TrackListEntry> audio = p.Engine.ListTracks(TrackKind::Audio);
    const std::wstring mp4a = Wide(Hex("mp4a"));
    const struct {
        std::wstring Name, Identity, Detail;
        bool Selected;
    } expected[] = {
        {L"English", L"ENGLISH|" + mp4a + L"|1|ENGLISH|", L"AAC \u00B7 Stereo \u00B7 48 kHz", true},
        {L"Commentary (eng)", L"ENG|" + Wide(Hex("a52 ")) + L"|2|COMMENTARY|",
         L"Dolby Digital (AC-3) \u00B7 Stereo \u00B7 48 kHz", false},
        {L"Audio track", L"INDEX|2", L"AAC \u00B7 Stereo \u00B7 48 kHz", false},
        {L"Surround (eng)", L"ENG|" + mp4a + L"|4||SURROUND", L"AAC \u00B7 5.1 \u00B7 44100 Hz", false},
        {L"fra", L"FRA|" + mp4a + L"|4294967293||", L"AAC \u00B7 Stereo \u00B7 48 kHz", false},
    };
    ASSERT_EQ(audio.size(), std::size(expected));
    for (size_t i = 0; i < audio.size(); ++i) {
        EXPECT_EQ(audio[i].Index, static_cast<std::int64_t>(i));
        EXPECT_EQ(audio[i].Name, expected[i].Name) << i;
        EXPECT_EQ(audio[i].Identity, expected[i].Identity) << i;
        EXPECT_EQ(audio[i].Detail, expected[i].Detail) << i;
        EXPECT_EQ(audio[i].Selected, expected[i].Selected) << i;
    }
    const std::vector<TrackListEntry> subtitles = p.Engine.ListTracks(TrackKind::Subtitle);
    ASSERT_EQ(subtitles.size(), 2u);
    EXPECT_EQ(subtitles[0].Name, L"deu");
    EXPECT_EQ(subtitles[0].Identity, L"DEU|" + Wide(Hex("subt")) + L"|0||");
    EXPECT_EQ(subtitles[0].Detail, L"");
    EXPECT_EQ(subtitles[1].Name, L"Forced (eng)");
    EXPECT_FALSE(subtitles[0].Selected || subtitles[1].Selected);
}

TEST(Tracks, SelectionIsRecordedAndSubtitlesCanBeSwitchedOff) {
    PlayingEngine p(true);
    ASSERT_TRUE(p.Started());
    z9test::TempFolder folder;
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"tracks.mkv"), kTracks));
    ASSERT_TRUE(p.OpenAndPlay(folder.File(L"tracks.mkv")));
    VlcBackend& e = p.Engine;

    // A restore of the third audio track, by its label, awaits its verification...
    TrackSelection saved;
    saved.SelectedAudio = true;
    saved.AudioTrackLabel = L"Audio track";
    e.ResetRestoreState(0);
    e.SetResumeRecord(saved);
    p.Poll();
    ASSERT_TRUE(e.ListTracks(TrackKind::Audio)[2].Selected);
    ASSERT_TRUE(e.GetRestoreStatus().TrackVerifyPending);
    // ...which the user's choice ends.
    ASSERT_TRUE(e.SelectTrack(TrackKind::Audio, 1));
    EXPECT_FALSE(e.GetRestoreStatus().TrackVerifyPending);
    EXPECT_TRUE(e.ListTracks(TrackKind::Audio)[1].Selected);
    EXPECT_TRUE(e.GetTrackSelection().SelectedAudio);
    EXPECT_EQ(e.GetTrackSelection().AudioTrackLabel, L"Commentary (eng)");
    EXPECT_EQ(e.GetTrackSelection().AudioTrackKey, e.ListTracks(TrackKind::Audio)[1].Identity);
    EXPECT_EQ(e.GetTrackSelection().AudioTrackIndex, 1);
    e.SetResumeRecord(TrackSelection{});
    ASSERT_TRUE(e.SelectTrack(TrackKind::Audio, 1));  // already selected: no libVLC call, still recorded
    EXPECT_EQ(e.GetTrackSelection().AudioTrackLabel, L"Commentary (eng)");
    EXPECT_FALSE(e.SelectTrack(TrackKind::Audio, 5));
    EXPECT_FALSE(e.SelectTrack(TrackKind::Audio, -1));

    ASSERT_TRUE(e.SelectTrack(TrackKind::Subtitle, 1));
    EXPECT_TRUE(e.ListTracks(TrackKind::Subtitle)[1].Selected);
    EXPECT_TRUE(e.DisableSubtitles());
    for (const TrackListEntry& entry : e.ListTracks(TrackKind::Subtitle)) EXPECT_FALSE(entry.Selected);
    const TrackSelection off = e.GetTrackSelection();
    EXPECT_TRUE(off.SubtitlesDisabled);
    EXPECT_FALSE(off.SelectedSubtitle);
    EXPECT_EQ(off.SubtitleTrackKey, L"");
    EXPECT_EQ(off.SubtitleTrackLabel, L"Forced (eng)");
    EXPECT_EQ(off.SubtitleTrackIndex, 1);

    // The progress capture reads back what is selected; a disabled subtitle stays off.
    TrackSelection disabled;
    disabled.SubtitlesDisabled = true;
    e.SetResumeRecord(disabled);
    bool audioExists = false, subtitlesExist = false;
    EXPECT_TRUE(e.DetectCurrentTracks(&audioExists, &subtitlesExist));
    EXPECT_TRUE(audioExists && subtitlesExist);
    const TrackSelection detected = e.GetTrackSelection();
    EXPECT_TRUE(detected.SelectedAudio);
    EXPECT_EQ(detected.AudioTrackIndex, 1);
    EXPECT_EQ(detected.AudioTrackLabel, L"Commentary (eng)");
    EXPECT_FALSE(detected.SelectedSubtitle);
    EXPECT_TRUE(e.IsTrackSelected(TrackKind::Audio, detected.AudioTrackKey, L""));
    EXPECT_TRUE(e.IsTrackSelected(TrackKind::Audio, L"", L"Commentary (eng)"));
    // A key is never overruled by the label.
    EXPECT_FALSE(e.IsTrackSelected(TrackKind::Audio, L"NO|SUCH", L"Commentary (eng)"));

    EXPECT_EQ(p.LogLines(L"TRACK_SELECT_NOOP | already_selected=1 | kind=0").size(), 1u);
}

// Paths that no well-formed absolute file path can be: they never reach libVLC.
std::vector<std::wstring> MalformedPaths(const z9test::TempFolder& folder) {
    return {std::wstring(),
            L"sub.srt",
            L"..\\a b.srt",
            L"\\\\?\\" + folder.File(L"a b.srt"),
            L"\\\\.\\pipe\\a.srt",
            L"file:///C:/a.srt :sub-file=x",
            folder.File(L"a\tb.srt"),
            folder.File(L"a\x85"
                        L"b.srt"),
            folder.File(L""),
            L"C:\\" + std::wstring(32765, L'x')};
}

// A subtitle path becomes a strictly percent-encoded file: MRL; a path that is not well
// formed is refused before libVLC sees it. Whether the file is there is for libVLC to
// find: the user-interface thread makes no file-system call for it.
TEST(Tracks, SubtitleFilesAreAttachedByTheirStrictMrlOnly) {
    PlayingEngine p;
    ASSERT_TRUE(p.Started());
    z9test::TempFolder folder;
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"a.mkv")));
    const std::wstring subtitle = folder.File(L"sub title %41#;\u00E9.srt");
    ASSERT_TRUE(z9test::WriteFileBytes(subtitle, "1\r\n00:00:01,000 --> 00:00:02,000\r\nhi\r\n"));
    ASSERT_TRUE(p.OpenAndPlay(folder.File(L"a.mkv")));
    VlcBackend& e = p.Engine;

    std::vector<std::wstring> refused = MalformedPaths(folder);
    refused.push_back(subtitle + L"\xDC00");  // not valid UTF-16
    for (const std::wstring& path : refused) EXPECT_FALSE(e.AddSubtitleFile(path)) << path.substr(0, 80);
    EXPECT_EQ(SlaveOf(e.MediaPlayer(), "slave0"), nullptr);

    ASSERT_TRUE(e.DisableSubtitles());
    ASSERT_TRUE(e.AddSubtitleFile(subtitle));
    const std::string mrl = SlaveOf(e.MediaPlayer(), "slave0");
    EXPECT_TRUE(mrl.starts_with("file:///")) << mrl;
    EXPECT_TRUE(mrl.ends_with("/sub%20title%20%2541%23%3B%C3%A9.srt")) << mrl;
    EXPECT_EQ(mrl.find('\\'), std::string::npos);
    EXPECT_EQ(e.GetTrackSelection().ExternalSubtitlePath, subtitle);
    EXPECT_FALSE(e.GetTrackSelection().SubtitlesDisabled);
    EXPECT_TRUE(e.GetRestoreStatus().ExternalSubtitleDone);
}

PlaybackProgressSample Sample(std::uint64_t tick, std::int64_t timeUs, std::uint64_t counters, bool playing = true,
                              bool statsValid = true) {
    PlaybackProgressSample s;
    s.Tick = tick;
    s.MediaToken = 7;
    s.Playing = playing;
    s.Paused = !playing;
    s.StatsValid = statsValid;
    s.TimeUs = timeUs;
    s.ReadBytes = s.DemuxReadBytes = counters * 1000;
    s.DecodedVideo = s.DecodedAudio = s.DisplayedPictures = s.PlayedAudioBuffers = counters;
    return s;
}

TEST(RestoreGates, TheStartupGateWantsARunOfAdvancingSamplesAndAPauseRestartsTheTimeout) {
    using Verdict = PositionRestoreGate::Verdict;
    PositionRestoreGate gate;
    // Not playing, not following: nothing.
    EXPECT_EQ(gate.Evaluate(Sample(1000, 0, 1, false), 1200, 20000), Verdict::Waiting);
    EXPECT_FALSE(gate.Active);
    EXPECT_EQ(gate.Evaluate(Sample(1000, 0, 1), 1200, 20000), Verdict::Waiting);
    EXPECT_EQ(gate.Evaluate(Sample(1300, 300000, 2), 1200, 20000), Verdict::Waiting);
    EXPECT_EQ(gate.Evaluate(Sample(1600, 600000, 3), 1200, 20000), Verdict::Waiting);
    EXPECT_EQ(gate.Evaluate(Sample(1900, 900000, 3), 1200, 20000), Verdict::Waiting);  // no growth, run survives
    EXPECT_EQ(gate.Evaluate(Sample(2500, 1500000, 4), 1200, 20000), Verdict::Stable);
    EXPECT_EQ(gate.Evaluate(Sample(2600, 0, 0, false), 1200, 20000), Verdict::Stable);  // latched

    // A pause in between ends the run and moves the time-out on.
    PositionRestoreGate paused;
    paused.Evaluate(Sample(0, 0, 1), 1200, 20000);
    paused.Evaluate(Sample(15000, 0, 1, false), 1200, 20000);
    EXPECT_EQ(paused.FirstTick, 15000u);
    EXPECT_EQ(paused.Evaluate(Sample(34000, 0, 1), 1200, 20000), Verdict::Waiting);
    EXPECT_EQ(paused.Evaluate(Sample(35000, 0, 1), 1200, 20000), Verdict::TimedOut);

    // Without valid statistics it can only time out; a sample of another media starts over.
    PositionRestoreGate blind;
    for (std::uint64_t t = 0; t < 20000; t += 300)
        EXPECT_EQ(blind.Evaluate(Sample(t, t * 1000, t, true, false), 1200, 20000), Verdict::Waiting) << t;
    PlaybackProgressSample other = Sample(20100, 0, 0);
    other.MediaToken = 8;
    EXPECT_EQ(blind.Evaluate(other, 1200, 20000), Verdict::Waiting);
    EXPECT_EQ(blind.MediaToken, 8u);
}

TEST(RestoreGates, TheSeekConfirmationWantsPlaybackNearTheTarget) {
    using Verdict = TransportProgressGate::Verdict;
    TransportProgressGate gate;
    gate.LastSample = Sample(1000, 200000, 10);
    gate.BaseTick = 1000;
    EXPECT_EQ(gate.Evaluate(Sample(1300, 6100000, 11), 6000000), Verdict::Waiting);  // the clock came from afar
    EXPECT_EQ(gate.Evaluate(Sample(1600, 6400000, 12), 6000000), Verdict::Waiting);  // the run starts
    EXPECT_EQ(gate.Evaluate(Sample(1900, 6700000, 13), 6000000), Verdict::Waiting);
    EXPECT_EQ(gate.Evaluate(Sample(2200, 7000000, 14), 6000000), Verdict::Confirmed);  // 600 ms of it

    TransportProgressGate stuck;  // stays paused at the target: fails after 8 s, never retried
    stuck.LastSample = Sample(1000, 200000, 10, false);
    stuck.BaseTick = 1000;
    for (std::uint64_t t = 1300; t < 9000; t += 300)
        EXPECT_EQ(stuck.Evaluate(Sample(t, 6000000, 10, false), 6000000), Verdict::Waiting);
    EXPECT_EQ(stuck.Evaluate(Sample(9000, 6000000, 10, false), 6000000), Verdict::Failed);

    TransportProgressGate distant;  // playing, but far from the target
    distant.LastSample = Sample(1000, 200000, 10);
    distant.BaseTick = 1000;
    for (std::uint64_t t = 1300; t < 3000; t += 300)
        EXPECT_EQ(distant.Evaluate(Sample(t, 200000 + t * 1000, t), 6000000), Verdict::Waiting);
    PlaybackProgressSample other = Sample(3000, 6000000, 99);
    other.MediaToken = 8;
    EXPECT_EQ(distant.Evaluate(other, 6000000), Verdict::Failed);
}

// The media clock moves only when the test moves it; each poll plays 300 ms.
class FrozenMediaClock {
public:
    FrozenMediaClock() { StandinClock::Freeze(); }
    ~FrozenMediaClock() { StandinClock::Thaw(); }
};

void PlayPolls(PlayingEngine& p, int polls) {
    for (int i = 0; i < polls; ++i) {
        StandinClock::Advance(300000);
        p.PumpUntil([] { return false; }, 40);  // the stand-in brings its counters up
        p.Poll(300);
    }
}

// The main window's open routine: open, then the loaded position and tracks.
bool OpenWithRecord(PlayingEngine& p, const std::wstring& path, std::int64_t positionUs, TrackSelection tracks) {
    if (!p.OpenAndPlay(path)) return false;
    p.Engine.ResetRestoreState(positionUs);
    p.Engine.SetResumeRecord(std::move(tracks));
    return true;
}

TEST(Restore, ASavedRecordBringsPlaybackBackOnceWithItsTracks) {
    PlayingEngine p(true);
    ASSERT_TRUE(p.Started());
    FrozenMediaClock frozen;
    z9test::TempFolder folder;
    const std::wstring path = folder.File(L"film.mkv");
    ASSERT_TRUE(standin::WriteStandinMedia(path, std::string(kTracks) + "length_known_at=2500\n"));

    // The record the progress writer saved last time, found by the file's identity. The
    // audio key wins over an earlier track with the saved label; the subtitle is found
    // by its label.
    TrackSelection saved;
    saved.SelectedAudio = true;
    saved.AudioTrackKey = L"ENG|" + Wide(Hex("a52 ")) + L"|2|COMMENTARY|";
    saved.AudioTrackLabel = L"English";
    saved.AudioTrackIndex = 0;
    saved.SelectedSubtitle = true;
    saved.SubtitleTrackLabel = L"Forced (eng)";
    saved.SubtitleTrackIndex = 1;
    MediaFileIdentity identity;
    ASSERT_TRUE(ProbeMediaFileIdentity(path, identity));
    ASSERT_TRUE(PlaybackStateStore::Save(identity, 6000000, 20000000, saved));
    PlaybackStateRecord record;
    ASSERT_TRUE(PlaybackStateStore::TryLoad(identity, record));

    QueuedOpenRequest request;
    request.Path = path;
    request.Tracks = record.Tracks;
    request.ResumePositionUs = record.PositionUs;
    request.StartPaused = true;
    ASSERT_TRUE(p.Engine.OpenQueuedMedia(std::move(request)));
    ASSERT_TRUE(p.PumpUntil([&] { return p.Confirmations() == 1 && p.Engine.GetPlayerState() == libvlc_Playing; }));

    VlcBackend& e = p.Engine;
    PlayPolls(p, 3);
    EXPECT_TRUE(e.GetRestoreStatus().TrackRestorePending);  // waits for stable playback
    EXPECT_FALSE(e.GetRestoreStatus().RestoreSeekIssued);
    PlayPolls(p, 30);
    EXPECT_EQ(e.GetRestoreStatus().ResumeTargetUs, -1);
    EXPECT_GE(e.GetTime(), 6000000);
    EXPECT_TRUE(e.ListTracks(TrackKind::Audio)[1].Selected);
    EXPECT_TRUE(e.ListTracks(TrackKind::Subtitle)[1].Selected);
    EXPECT_EQ(e.GetPlayerState(), libvlc_Paused);  // the queued open asked to start paused
    EXPECT_FALSE(e.GetTransportStatus().PauseWhenStarted);

    EXPECT_EQ(p.LogLines(L"POSITION_RESTORE_STARTUP_GATE | state=stable").size(), 1u);
    const auto seeks = p.LogLines(L"POSITION_RESTORE_SEEK");
    ASSERT_EQ(seeks.size(), 1u);
    EXPECT_TRUE(seeks[0].ends_with(L"POSITION_RESTORE_SEEK | target_ms=6000 | attempt=1 | single_flight=1 | result=0"));
    const auto settled = p.LogLines(L"POSITION_RESTORE_SETTLED");
    ASSERT_EQ(settled.size(), 1u);
    EXPECT_NE(settled[0].find(L" | target_ms=6000 | actual_ms="), std::wstring::npos);
    const auto restore = p.LogLines(L"TRACK_RESTORE |");
    ASSERT_EQ(restore.size(), 1u);
    EXPECT_TRUE(
        restore[0].ends_with(L"TRACK_RESTORE | request_completed=1 | audio_accepted=1 | subtitle_accepted=1 | "
                             L"subtitle_disable_accepted=1 | effective_selection=unverified_async"));
    EXPECT_EQ(p.LogLines(L"TRACK_RESTORE_VERIFIED | audio_selected=1 | subtitle_selected=1").size(), 1u);

    // A record of the file as it was: once the file changed, no record, so no restore.
    ASSERT_TRUE(standin::WriteStandinMedia(path, std::string(kTracks) + "# grown\n"));
    MediaFileIdentity changed;
    ASSERT_TRUE(ProbeMediaFileIdentity(path, changed));
    EXPECT_FALSE(PlaybackStateStore::TryLoad(changed, record));
}

TEST(Restore, TheUsersOwnSeekAndTrackChoiceWinOverThePendingRestore) {
    PlayingEngine p(true);
    ASSERT_TRUE(p.Started());
    FrozenMediaClock frozen;
    z9test::TempFolder folder;
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"film.mkv"), kTracks));
    TrackSelection saved;
    saved.SelectedAudio = true;
    saved.AudioTrackIndex = 3;  // found by index: neither key nor label is saved
    ASSERT_TRUE(OpenWithRecord(p, folder.File(L"film.mkv"), 8000000, saved));
    VlcBackend& e = p.Engine;

    PlayPolls(p, 2);
    e.Seek(1000000);  // before the gate opened
    EXPECT_EQ(e.GetRestoreStatus().ResumeTargetUs, -1);
    // The tracks wait for nothing now; they are restored on the next poll...
    p.Poll(300);
    EXPECT_FALSE(e.GetRestoreStatus().TrackRestorePending);
    EXPECT_TRUE(e.GetRestoreStatus().TrackVerifyPending);
    EXPECT_TRUE(e.ListTracks(TrackKind::Audio)[3].Selected);
    // ...and the user's choice right after ends the verification.
    ASSERT_TRUE(e.SelectTrack(TrackKind::Audio, 0));
    PlayPolls(p, 25);
    EXPECT_TRUE(e.ListTracks(TrackKind::Audio)[0].Selected);

    EXPECT_TRUE(p.LogLines(L"POSITION_RESTORE_SEEK").empty());
    EXPECT_TRUE(p.LogLines(L"TRACK_RESTORE_VERIFIED").empty());
    EXPECT_TRUE(p.LogLines(L"TRACK_RESTORE_VERIFY_TIMEOUT").empty());
}

TEST(Restore, OutcomesOfThePositionRestore) {
    const struct {
        const char* Media;
        std::int64_t TargetUs;
        int PollMs;  // after the gate decided
        const wchar_t* Line;
        const wchar_t* Fault = nullptr;  // a stand-in fault switched on for the case
    } cases[] = {
        // never valid statistics: never stable, skipped after 20 s (tracks still restored)
        {"stats=0\naudio=1|A|eng|mp4a\naudio=2|B|eng|mp4a", 6000000, 2500,
         L"POSITION_RESTORE_SKIPPED | reason=startup_not_stable | target_ms=6000 | timeout_ms=20000"},
        {"seekable=0", 6000000, 4000, L"POSITION_RESTORE_FAILED | reason=not_seekable"},
        // beyond the length: clamped to its last microsecond; the end comes before any
        // confirmation, which fails after 8 s without a second seek
        {"duration=9000", 30000000, 1000, L"POSITION_RESTORE_SEEK | target_ms=8999 |"},
        {"duration=20000", 1000000, 300, nullptr},  // already there: no seek, no line
        // libVLC refuses the one seek: given up at once, never sent again
        {"duration=20000", 6000000, 300, L"POSITION_RESTORE_FAILED | reason=seek_rejected_no_retry",
         L"STANDIN_VLC_FAIL_SET_TIME"},
    };
    for (const auto& c : cases) {
        std::optional<ScopedEnv> fault;
        if (c.Fault != nullptr) fault.emplace(c.Fault, L"1");
        PlayingEngine p(true);
        ASSERT_TRUE(p.Started());
        FrozenMediaClock frozen;
        z9test::TempFolder folder;
        ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"m.mkv"), c.Media));
        TrackSelection saved;
        saved.SelectedAudio = std::string(c.Media).find("audio=") != std::string::npos;
        saved.AudioTrackLabel = L"B (eng)";
        ASSERT_TRUE(OpenWithRecord(p, folder.File(L"m.mkv"), c.TargetUs, saved));
        PlayPolls(p, 6);
        for (int i = 0; i < 10; ++i) {
            StandinClock::Advance(300000);
            p.PumpUntil([] { return false; }, 20);
            p.Poll(c.PollMs);
        }
        EXPECT_EQ(p.Engine.GetRestoreStatus().ResumeTargetUs, -1) << c.Media;
        if (c.Line == nullptr) {
            EXPECT_TRUE(p.LogLines(L"POSITION_RESTORE_SEEK").empty()) << c.Media;
            EXPECT_TRUE(p.LogLines(L"POSITION_RESTORE_FAILED").empty()) << c.Media;
        } else {
            EXPECT_EQ(p.LogLines(c.Line).size(), 1u) << c.Media;
            EXPECT_LE(p.LogLines(L"POSITION_RESTORE_SEEK").size(), 1u) << c.Media;
        }
        if (saved.SelectedAudio) {
            EXPECT_EQ(p.LogLines(L"audio_accepted=1").size(), 1u);
        }
    }
}

// The track restore that waits for subtitle tracks returns early; it must not leave the
// restore's applying flag behind, or the user's choice would no longer end a verification.
TEST(Restore, WaitingForSubtitleTracksLeavesTheUsersChoiceInCharge) {
    PlayingEngine p(true);
    ASSERT_TRUE(p.Started());
    z9test::TempFolder folder;
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"nosubs.mkv"), "audio=1|A|eng|mp4a"));
    TrackSelection saved;
    saved.SelectedSubtitle = true;
    saved.SubtitleTrackLabel = L"Gone";
    ASSERT_TRUE(OpenWithRecord(p, folder.File(L"nosubs.mkv"), 0, saved));
    VlcBackend& e = p.Engine;
    p.Poll();
    EXPECT_TRUE(e.GetRestoreStatus().TrackRestorePending);
    EXPECT_FALSE(e.GetRestoreStatus().TrackRestoreApplying);
    ASSERT_TRUE(e.SelectTrack(TrackKind::Audio, 0));
    EXPECT_FALSE(e.GetRestoreStatus().TrackVerifyPending);

    for (int i = 0; i < 60; ++i) p.Poll();  // gives up waiting after 50 polls
    EXPECT_FALSE(e.GetRestoreStatus().TrackRestorePending);
    EXPECT_FALSE(e.GetRestoreStatus().TrackVerifyPending);  // a track that no longer exists: nothing to verify
    const auto restore = p.LogLines(L"TRACK_RESTORE |");
    ASSERT_EQ(restore.size(), 1u);
    EXPECT_NE(restore[0].find(L"audio_accepted=1 | subtitle_accepted=0"), std::wstring::npos);
}

// The stored path is attached once, or ignored when it is not well formed; either way it
// stays in the track choice, so the next progress capture saves it again (a drive that
// is unplugged for now gets its subtitle back later).
TEST(Restore, TheExternalSubtitleOfTheRecordIsAttachedOnceOrIgnored) {
    z9test::TempFolder folder;
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"a.mkv")));
    const std::wstring subtitle = folder.File(L"a b.srt");
    ASSERT_TRUE(z9test::WriteFileBytes(subtitle, "1\r\n"));
    // One player for all: the one that attaches comes last, as the player keeps its slaves.
    std::vector<std::pair<std::wstring, bool>> cases;
    for (const std::wstring& path : MalformedPaths(folder))
        if (!path.empty()) cases.emplace_back(path, false);
    cases.emplace_back(subtitle, true);
    PlayingEngine p(true);
    ASSERT_TRUE(p.Started());
    for (const auto& [stored, attached] : cases) {
        TrackSelection saved;
        saved.ExternalSubtitlePath = stored;
        ASSERT_TRUE(OpenWithRecord(p, folder.File(L"a.mkv"), 0, saved));
        for (int i = 0; i < 3; ++i) p.Poll();
        const char* slave = SlaveOf(p.Engine.MediaPlayer(), "slave0");
        EXPECT_EQ(slave != nullptr, attached) << stored.substr(0, 80);
        if (slave != nullptr) {
            EXPECT_TRUE(std::string(slave).ends_with("/a%20b.srt"));
        }
        EXPECT_EQ(SlaveOf(p.Engine.MediaPlayer(), "slave1"), nullptr);
        EXPECT_TRUE(p.Engine.GetRestoreStatus().ExternalSubtitleDone);
        EXPECT_EQ(p.Engine.GetTrackSelection().ExternalSubtitlePath, stored);
        EXPECT_FALSE(p.Engine.GetRestoreStatus().TrackVerifyPending);  // only a subtitle file: nothing to verify
    }
    EXPECT_EQ(p.LogLines(L"EXTERNAL_SUBTITLE_RESTORE | attached_once").size(), 1u);
    EXPECT_EQ(p.LogLines(L"EXTERNAL_SUBTITLE_RESTORE | ignored_not_an_existing_file").size(), cases.size() - 1);
}

// libVLC refuses the slave of a file that is there: five polls try it, the first four
// return before any track is restored (one "retry_pending" line), and the fifth gives up
// and restores the tracks in the same poll. The path stays in the choice.
TEST(Restore, ASubtitleLibVlcRefusesIsTriedOnFivePollsAndTheTracksFollow) {
    ScopedEnv refuse(L"STANDIN_VLC_FAIL_ADD_SLAVE", L"1");
    PlayingEngine p(true);
    ASSERT_TRUE(p.Started());
    z9test::TempFolder folder;
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"a.mkv"), kTracks));
    const std::wstring subtitle = folder.File(L"a.srt");
    ASSERT_TRUE(z9test::WriteFileBytes(subtitle, "1\r\n"));
    TrackSelection saved;
    saved.ExternalSubtitlePath = subtitle;
    saved.SelectedAudio = true;
    saved.AudioTrackLabel = L"Commentary (eng)";
    ASSERT_TRUE(OpenWithRecord(p, folder.File(L"a.mkv"), 0, saved));
    VlcBackend& e = p.Engine;
    for (std::uint32_t poll = 1; poll <= 4; ++poll) {
        p.Poll();
        EXPECT_EQ(e.GetRestoreStatus().ExternalSubtitleAttempts, poll);
        EXPECT_TRUE(e.GetRestoreStatus().TrackRestorePending);
        EXPECT_FALSE(e.ListTracks(TrackKind::Audio)[1].Selected);
    }
    p.Poll();
    EXPECT_TRUE(e.GetRestoreStatus().ExternalSubtitleDone);
    EXPECT_FALSE(e.GetRestoreStatus().TrackRestorePending);
    EXPECT_TRUE(e.ListTracks(TrackKind::Audio)[1].Selected);
    EXPECT_EQ(e.GetTrackSelection().ExternalSubtitlePath, subtitle);
    EXPECT_EQ(SlaveOf(e.MediaPlayer(), "slave0"), nullptr);
    EXPECT_EQ(p.LogLines(L"EXTERNAL_SUBTITLE_RESTORE | retry_pending").size(), 1u);
    EXPECT_EQ(p.LogLines(L"EXTERNAL_SUBTITLE_RESTORE | failed_after_5_attempts").size(), 1u);
    EXPECT_EQ(p.LogLines(L"TRACK_RESTORE | request_completed=1 | audio_accepted=1").size(), 1u);
}

// What libVLC does when it picks a track by itself.
void SelectInPlayer(libvlc_media_player_t* player, libvlc_track_type_t type, size_t index) {
    libvlc_media_tracklist_t* list = libvlc_media_player_get_tracklist(player, type, false);
    ASSERT_NE(list, nullptr);
    libvlc_media_player_select_track(player, libvlc_media_tracklist_at(list, index));
    libvlc_media_tracklist_delete(list);
}

// The poll limits of the track restore: 80 polls waiting for an audio list that never
// comes, 20 polls of verification; a record with subtitles off verifies only while no
// subtitle track is selected.
TEST(Restore, TheTrackRestoreAndItsVerificationEndAfterTheirPollLimits) {
    const struct {
        const char* Name;
        const char* Media;
        bool SubtitlesDisabled;
        bool ReselectedByLibVlc;  // libVLC selects a subtitle again after the restore
        int Polls;                // polls after the one that applied the restore
        const wchar_t* Line;
    } cases[] = {
        {"no audio tracks", "subtitle=7|Forced|eng|subt", false, false, 80,
         L"TRACK_RESTORE | timed out waiting for available tracks"},
        {"subtitles off", kTracks, true, false, 1,
         L"TRACK_RESTORE_VERIFIED | audio_selected=1 | subtitle_selected=1 |"},
        {"subtitles off, selected again", kTracks, true, true, 20,
         L"TRACK_RESTORE_VERIFY_TIMEOUT | audio_selected=1 | subtitle_selected=0 |"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        PlayingEngine p(true);
        ASSERT_TRUE(p.Started());
        z9test::TempFolder folder;
        ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"m.mkv"), c.Media));
        ASSERT_TRUE(p.OpenAndPlay(folder.File(L"m.mkv")));
        VlcBackend& e = p.Engine;
        SelectInPlayer(e.MediaPlayer(), libvlc_track_text, 0);  // libVLC's own choice at the start
        TrackSelection saved;
        saved.SelectedAudio = true;
        saved.AudioTrackLabel = L"English";
        saved.SubtitlesDisabled = c.SubtitlesDisabled;
        e.ResetRestoreState(0);
        e.SetResumeRecord(saved);

        p.Poll();
        if (c.SubtitlesDisabled) {
            EXPECT_FALSE(e.GetRestoreStatus().TrackRestorePending);
            EXPECT_TRUE(e.GetRestoreStatus().TrackVerifyPending);
            for (const TrackListEntry& entry : e.ListTracks(TrackKind::Subtitle)) EXPECT_FALSE(entry.Selected);
        }
        if (c.ReselectedByLibVlc) SelectInPlayer(e.MediaPlayer(), libvlc_track_text, 1);
        for (int i = 1; i < c.Polls; ++i) p.Poll();
        // Not before the limit.
        EXPECT_TRUE(e.GetRestoreStatus().TrackRestorePending || e.GetRestoreStatus().TrackVerifyPending);
        p.Poll();
        EXPECT_FALSE(e.GetRestoreStatus().TrackRestorePending);
        EXPECT_FALSE(e.GetRestoreStatus().TrackVerifyPending);
        EXPECT_EQ(p.LogLines(c.Line).size(), 1u);
    }
}

// The start state a renderer rebuild hands over is applied once the reopened media
// plays; a stop wins over a pause.
TEST(Restore, TheStartStateOfARebuiltPlayerIsAppliedOnceItPlays) {
    z9test::TempFolder folder;
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"a.mkv")));
    const struct {
        bool Paused;
        bool Stopped;
        libvlc_state_t State;
    } cases[] = {{false, false, libvlc_Playing},
                 {true, false, libvlc_Paused},
                 {false, true, libvlc_Stopped},
                 {true, true, libvlc_Stopped}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Paused) + "/" + std::to_string(c.Stopped));
        PlayingEngine p;
        ASSERT_TRUE(p.Started());
        VlcBackend& e = p.Engine;
        ASSERT_TRUE(e.OpenMedia(folder.File(L"a.mkv")));
        e.RestorePauseFlags(c.Paused, c.Stopped);
        EXPECT_EQ(e.GetTransportStatus().StopWhenStarted, c.Stopped);
        EXPECT_EQ(e.GetTransportStatus().Stopped, c.Stopped);
        EXPECT_EQ(e.GetTransportStatus().PausedByUser, c.Paused && !c.Stopped);
        ASSERT_TRUE(p.PumpUntil([&] {
            p.Poll(10);
            const TransportStatus transport = e.GetTransportStatus();
            return e.GetPlayerState() == c.State && !transport.StopWhenStarted && !transport.PauseWhenStarted;
        }));
        p.PumpUntil([] { return false; }, 300);
        EXPECT_EQ(e.GetPlayerState(), c.State);
        EXPECT_EQ(e.IsPlaying(), c.State == libvlc_Playing);
    }
}

}  // namespace
