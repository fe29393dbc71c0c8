// Media information: the text functions, and the statistics and stream description of
// one stand-in media with known values.
#include "engine/MediaInfoText.h"
#include "engine/VlcBackend.h"

#include "PlayingEngine.h"
#include "StandinMedia.h"
#include "TestFolders.h"

#include <gtest/gtest.h>

namespace {

using enginetest::PlayingEngine;

// The separator includes its spaces, so expected texts join their parts with it directly.
const std::wstring Dot = L" \u00B7 ";

TEST(MediaInfoText, FormatFamily) {
    // An empty side brings no separator, so a summary can leave out an unknown part without a
    // stray dot.
    EXPECT_EQ(JoinWithMiddleDot(L"", L"x"), L"x");
    EXPECT_EQ(JoinWithMiddleDot(L"a", L""), L"a");
    EXPECT_EQ(JoinWithMiddleDot(L"a", L"x"), L"a" + Dot + L"x");

    // The unit is chosen before rounding: 999999 is below a million, so it stays in kbps and
    // rounds up to "1000 kbps" instead of becoming "1.00 Mbps". Zero means unknown and gives no
    // text.
    const struct {
        std::uint32_t Bits;
        const wchar_t* Text;
    } bitrates[] = {{0, L""},
                    {999, L"999 bps"},
                    {1000, L"1 kbps"},
                    {128000, L"128 kbps"},
                    {999999, L"1000 kbps"},
                    {1500000, L"1.50 Mbps"}};
    for (const auto& c : bitrates) EXPECT_EQ(FormatBitrate(c.Bits), c.Text) << c.Bits;

    // The two functions word the same count differently, for example "4 channels" against "Quad",
    // so they can't replace each other.
    const struct {
        std::uint32_t Count;
        const wchar_t* Format;
        const wchar_t* Describe;
    } channels[] = {{0, L"", L""},
                    {1, L"mono", L"Mono"},
                    {2, L"stereo", L"Stereo"},
                    {3, L"3 channels", L"3 ch"},
                    {4, L"4 channels", L"Quad"},
                    {6, L"5.1", L"5.1"},
                    {8, L"7.1", L"7.1"}};
    for (const auto& c : channels) {
        EXPECT_EQ(FormatChannels(c.Count), c.Format) << c.Count;
        EXPECT_EQ(DescribeChannelLayout(c.Count), c.Describe) << c.Count;
    }

    EXPECT_EQ(FormatAudioSummary(L"AAC", 2, 44100, 128000),
              L"AAC" + Dot + L"stereo" + Dot + L"44.1 kHz" + Dot + L"128 kbps");
    // A whole number of kHz loses its decimals, and the bitrate of 0 drops out together with its
    // separator.
    EXPECT_EQ(FormatAudioSummary(L"AAC", 2, 48000, 0), L"AAC" + Dot + L"stereo" + Dot + L"48 kHz");
    EXPECT_EQ(FormatAudioSummary(L"", 0, 0, 64000), L"64 kbps");
    EXPECT_EQ(FormatVideoSummary(L"H264", 1920, 1080, 4000000), L"H264" + Dot + L"1920\u00D71080" + Dot + L"4.00 Mbps");
    // A width without a height is no usable size, so nothing is shown, whereas FormatResolution
    // answers "unknown" for a missing side.
    EXPECT_EQ(FormatVideoSummary(L"", 1920, 0, 0), L"");
    EXPECT_EQ(FormatResolution(1920, 1080), L"1920x1080");
    EXPECT_EQ(FormatResolution(0, 1080), L"unknown");
    EXPECT_EQ(FormatDecimal2(2.0 / 3.0), L"0.67");
}

TEST(MediaInfoText, DescribeFamily) {
    // Unlike the audio summary, which writes 44.1 kHz, this function stays in Hz when the rate is
    // not a whole number of kHz.
    EXPECT_EQ(DescribeSampleRate(44100), L"44100 Hz");
    EXPECT_EQ(DescribeSampleRate(48000), L"48 kHz");
    EXPECT_EQ(DescribeSampleRate(0), L"");
    // Several codes can share one name. A code without a name of its own is shown in upper case
    // with its padding spaces removed, so "ab  " becomes "AB".
    const struct {
        const char* Fourcc;
        const wchar_t* Name;
    } codecs[] = {{"mp4a", L"AAC"},
                  {"AACP", L"AAC"},
                  {"a52 ", L"Dolby Digital (AC-3)"},
                  {"eac3", L"Dolby Digital Plus (E-AC-3)"},
                  {"dts ", L"DTS"},
                  {"dts3", L"DTS"},
                  {"fLaC", L"FLAC"},
                  {"vorb", L"Vorbis"},
                  {"mp3 ", L"MPEG Audio"},
                  {"mlp ", L"Dolby TrueHD"},
                  {"wma2", L"WMA"},
                  {"f32l", L"PCM"},
                  {"xyzw", L"XYZW"},
                  {"ab  ", L"AB"}};
    for (const auto& c : codecs) EXPECT_EQ(DescribeAudioCodec(standin::Fourcc(c.Fourcc)), c.Name) << c.Fourcc;
    EXPECT_EQ(DescribeAudioCodec(0x01616161), L"Audio");  // an unprintable byte
    EXPECT_EQ(DescribeAudioCodec(0x20202020), L"Audio");  // only spaces
}

// Plays a file whose properties are written out as text, so each expected value can be traced to a
// line of it. The order matters: statistics are invalid before a media is opened and are read only
// after blocks have been decoded.
TEST(MediaInfo, StatisticsAndStreamsOfAStandinMedia) {
    PlayingEngine p;
    ASSERT_TRUE(p.Started());
    VlcBackend& e = p.Engine;
    EXPECT_FALSE(e.GetMediaStats().Valid);
    z9test::TempFolder folder;
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"known.mkv"),
                                           "duration=20000\nwidth=1280\nheight=720\nfps=25\nbitrate=4000000\n"
                                           "audio_bitrate=128000\n"
                                           "audio=1|English|eng|mp4a|Main|6|44100\naudio=2|Commentary|eng|a52 \n"
                                           "subtitle=3|Deutsch|deu|subt"));
    ASSERT_TRUE(p.OpenAndPlay(folder.File(L"known.mkv")));
    // Decoding starts some time after playback is requested, so reading the statistics at once
    // could find them still empty.
    ASSERT_TRUE(p.PumpUntil([&] { return e.GetMediaStats().DecodedVideoBlocks > 0; }));
    const MediaStatsSnapshot stats = e.GetMediaStats();
    EXPECT_TRUE(stats.Valid);
    EXPECT_EQ(stats.DemuxBytesRead, stats.InputBytesRead);
    EXPECT_GT(stats.InputBytesRead, 0u);
    // The file's 4000000 bits per second are 500000 bytes per second, or 0.5 bytes per
    // microsecond. The audio bitrate is not added.
    EXPECT_DOUBLE_EQ(stats.InputBitrate, 0.5);  // bytes per microsecond

    const MediaStreamInfo info = e.CollectMediaInfo();
    EXPECT_EQ(info.VideoCodec, L"H264 - MPEG-4 AVC (part 10)");
    EXPECT_EQ(info.VideoSize, L"1280 x 720");
    EXPECT_EQ(info.Width, 1280u);
    EXPECT_EQ(info.FrameRateText, L"25.000 fps");
    EXPECT_DOUBLE_EQ(info.FrameRate, 25.0);
    EXPECT_EQ(info.SampleAspect, L"1:1");
    EXPECT_EQ(info.VideoBitrate, 4000000u);
    EXPECT_EQ(info.AudioCodec, L"MPEG AAC Audio");
    // The six channels of the first audio track read as 5.1. The rate comes before the layout, the
    // reverse of FormatAudioSummary.
    EXPECT_EQ(info.AudioFormat, L"44.1 kHz" + Dot + L"5.1");
    EXPECT_EQ(info.AudioBitrate, 128000u);
    EXPECT_EQ(info.SampleRate, 44100u);
    EXPECT_EQ(info.Channels, 6u);
    EXPECT_EQ(info.VideoTrackCount, 1u);
    EXPECT_EQ(info.AudioTrackCount, 2u);
    EXPECT_EQ(info.TextTrackCount, 1u);
    // The length is 1000 times the duration=20000 given in the file.
    EXPECT_EQ(e.GetLength(), 20000000);

    // All audio unselected: the first track still describes the audio.
    ASSERT_TRUE(e.SelectTrack(TrackKind::Audio, 1));
    // Calls libVLC directly, so the selection is removed without going through the engine.
    libvlc_media_player_unselect_track_type(e.MediaPlayer(), libvlc_track_audio);
    EXPECT_EQ(e.CollectMediaInfo().AudioCodec, L"MPEG AAC Audio");

    EXPECT_EQ(e.GetAudioDecodeLabel(), L"");
    // The label is empty until this log message arrives, so the engine learns of the fallback to
    // decoded audio from the log text.
    enginetest::StandinLog(e.MediaPlayer(), 3, "main",
                           "failed to start passthrough audio output, failing back to linear format");
    EXPECT_EQ(e.GetAudioDecodeLabel(), L"PCM decoded");
    // The next media starts without the evidence of the last.
    ASSERT_TRUE(p.OpenAndPlay(folder.File(L"known.mkv")));
    // Even the same path counts as a new media, so the label is cleared by the opening and not by
    // a change of file.
    EXPECT_EQ(e.GetAudioDecodeLabel(), L"");
}

// The second file leaves out most values and turns statistics off, to check what is reported when
// little is known.
TEST(MediaInfo, UndescribedCodecsAndUnreadableStatistics) {
    PlayingEngine p;
    ASSERT_TRUE(p.Started());
    z9test::TempFolder folder;
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"odd.mkv"), "video=vp09\nstats=0\naudio=1|||opus"));
    ASSERT_TRUE(p.OpenAndPlay(folder.File(L"odd.mkv")));
    const MediaStreamInfo info = p.Engine.CollectMediaInfo();
    EXPECT_EQ(info.VideoCodec, L"vp09");  // the printable FourCC
    EXPECT_EQ(info.AudioCodec, L"opus");
    // The audio line names neither channels nor rate, yet a complete description is expected.
    EXPECT_EQ(info.AudioFormat, L"48 kHz" + Dot + L"stereo");
    const MediaStatsSnapshot stats = p.Engine.GetMediaStats();
    EXPECT_FALSE(stats.Valid);
    // Invalid statistics still hold zeros, so a reader of the numbers does not get leftovers.
    EXPECT_EQ(stats.InputBytesRead, 0u);
    EXPECT_EQ(stats.InputBitrate, 0.0);
}

}  // namespace
