// What the inner "ps" demuxer sees and what reaches the real output: the custom
// stream over the program-stream window, the declared codecs, and ATRAC3plus frames
// reassembled from private-stream payloads.
#include "PsmfTestFixture.h"

#include <vlc_es.h>

#include <memory>

namespace psmftest {
namespace {

using StreamTest = PsmfTest;

std::string Pattern(size_t n) {
    std::string out(n, '\0');
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>(i * 7 + i / 251);
    return out;
}

TEST_F(StreamTest, ShowsOnlyTheProgramStreamWindow) {
    PsmfFileWriter file = BasicFile();
    const std::string ps = Pattern(10000);
    file.programStream = ps + std::string(500, 'T');  // trailing bytes outside the window
    file.psSize = static_cast<uint32_t>(ps.size());
    PsmfSession session(file.Build());
    ASSERT_EQ(session.Open(), VLC_SUCCESS);
    stream_t* window = ScriptedPsDemuxer::lastStream;
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(ScriptedPsDemuxer::lastUrl, "psmf://");

    char buf[256];
    ASSERT_EQ(vlc_stream_ReadPartial(window, buf, 100), 100);
    EXPECT_EQ(std::string(buf, 100), ps.substr(0, 100));
    uint64_t size = 0;
    EXPECT_EQ(vlc_stream_GetSize(window, &size), VLC_SUCCESS);
    EXPECT_EQ(size, ps.size());

    ASSERT_EQ(vlc_stream_Seek(window, ps.size() - 10), VLC_SUCCESS);
    EXPECT_EQ(vlc_stream_ReadPartial(window, buf, sizeof(buf)), 10) << "a read stops at the window's end";
    EXPECT_EQ(std::string(buf, 10), ps.substr(ps.size() - 10));
    EXPECT_EQ(vlc_stream_ReadPartial(window, buf, sizeof(buf)), 0);
    EXPECT_EQ(vlc_stream_Seek(window, ps.size()), VLC_SUCCESS);
    EXPECT_EQ(vlc_stream_ReadPartial(window, buf, sizeof(buf)), 0);
    EXPECT_NE(vlc_stream_Seek(window, ps.size() + 1), VLC_SUCCESS);

    // The source moved before the window: nothing to read either.
    ASSERT_EQ(vlc_stream_Seek(session.Source(), 0), VLC_SUCCESS);
    EXPECT_EQ(vlc_stream_ReadPartial(window, buf, sizeof(buf)), 0);
}

TEST_F(StreamTest, PassesQueriesToTheSourceStream) {
    for (bool answers : {true, false}) {
        PsmfSession session(BasicFile().Build());
        session.source.answersQueries = answers;
        ASSERT_EQ(session.Open(), VLC_SUCCESS);
        stream_t* window = ScriptedPsDemuxer::lastStream;
        for (int query : {STREAM_CAN_SEEK, STREAM_CAN_FASTSEEK, STREAM_CAN_PAUSE, STREAM_CAN_CONTROL_PACE}) {
            bool flag = !answers;
            EXPECT_EQ(vlc_stream_Control(window, query, &flag), VLC_SUCCESS);
            EXPECT_EQ(flag, answers) << "query " << query;
        }
        vlc_tick_t delay = -1;
        EXPECT_EQ(vlc_stream_Control(window, STREAM_GET_PTS_DELAY, &delay), VLC_SUCCESS);
        EXPECT_EQ(delay, answers ? 12345 : 0);
        EXPECT_EQ(vlc_stream_Control(window, STREAM_SET_PAUSE_STATE, true), answers ? VLC_SUCCESS : VLC_EGENERIC);
        EXPECT_EQ(session.source.pauseCalls, answers ? 1 : 0);
        EXPECT_EQ(session.source.lastPause, answers);
    }
}

TEST_F(StreamTest, GivesDeclaredStreamsTheirCodecsAndDropsTheRest) {
    PsmfFileWriter file;
    file.streams = {{0xE0},
                    {0xBD, 0x00},
                    {0xBD, 0x10, 0, 0, 2, 2},
                    {0xBD, 0x11, 0, 0, 1, 2},
                    {0xBD, 0x12, 0, 0, 3, 2},  // 3 channels
                    {0xBD, 0x13, 0, 0, 2, 1},  // sample-rate code 1
                    {0xBD, 0x40}};             // unsupported private stream
    const std::string video = "\x00\x00\x00\x01\x67video";
    const std::string pcm = "PCMDATA!";
    for (uint8_t id : {0xE0, 0xE1}) file.programStream += PesRecord(id, video, 1000);
    for (uint8_t sub : {0x10, 0x11, 0x12, 0x13, 0x40, 0x20})
        file.programStream += PesRecord(0xBD, PrivatePayload(sub, pcm), 2000);
    file.programStream += PesRecord(0xBD, PrivatePayload(0x00, AtracHeader(1, 2, 1) + Pattern(16)), 3000);
    PsmfSession session(file.Build());
    ASSERT_EQ(session.Open(), VLC_SUCCESS);
    session.DemuxAll();

    ASSERT_EQ(session.out.added.size(), 4u);
    const es_format_t& h264 = session.out.added[0];
    EXPECT_EQ(h264.i_cat, VIDEO_ES);
    EXPECT_EQ(h264.i_codec, VLC_CODEC_H264);
    EXPECT_FALSE(h264.b_packetized);

    const struct { unsigned channels, mask, bytes, bitrate; } lpcm[] = {{2, 0x6, 4, 1411200}, {1, 0x1, 2, 705600}};
    for (int i = 0; i < 2; ++i) {
        const es_format_t& f = session.out.added[1 + i];
        EXPECT_EQ(f.i_cat, AUDIO_ES);
        EXPECT_EQ(f.i_codec, VLC_CODEC_S16L);
        EXPECT_EQ(f.audio.i_rate, 44100u);
        EXPECT_EQ(f.audio.i_channels, lpcm[i].channels);
        EXPECT_EQ(f.audio.i_physical_channels, lpcm[i].mask);
        EXPECT_EQ(f.audio.i_bytes_per_frame, lpcm[i].bytes);
        EXPECT_EQ(f.audio.i_blockalign, lpcm[i].bytes);
        EXPECT_EQ(f.audio.i_frame_length, 1u);
        EXPECT_EQ(f.audio.i_bitspersample, 16u);
        EXPECT_EQ(f.i_bitrate, lpcm[i].bitrate);
        EXPECT_TRUE(f.b_packetized);
    }
    const es_format_t& atrac = session.out.added[3];
    EXPECT_EQ(atrac.i_codec, VLC_CODEC_ATRAC3P);
    EXPECT_EQ(atrac.audio.i_rate, 44100u);
    EXPECT_EQ(atrac.audio.i_channels, 2);
    EXPECT_EQ(atrac.audio.i_physical_channels, 0x6);
    EXPECT_EQ(atrac.audio.i_bytes_per_frame, 376u);
    EXPECT_EQ(atrac.audio.i_blockalign, 376u);
    EXPECT_EQ(atrac.audio.i_frame_length, 2048u);
    EXPECT_TRUE(atrac.b_packetized);

    // H.264 and LPCM payloads pass unchanged; the ATRAC frame without its header.
    ASSERT_EQ(session.out.sent.size(), 4u);
    EXPECT_EQ(session.out.sent[0].bytes, video);
    EXPECT_EQ(session.out.sent[0].pts, 1000);
    EXPECT_EQ(session.out.sent[1].bytes, PrivatePayload(0x10, pcm));
    EXPECT_EQ(session.out.sent[2].es, 2);
    EXPECT_EQ(session.out.sent[3].bytes, Pattern(16));
}

TEST_F(StreamTest, OutputsNothingWithAnEmptyStreamTable) {
    PsmfFileWriter file;
    file.programStream = PesRecord(0xE0, "frame") + PesRecord(0xBD, PrivatePayload(0x00, "x"));
    PsmfSession session(file.Build());
    ASSERT_EQ(session.Open(), VLC_SUCCESS);
    EXPECT_EQ(session.DemuxAll(), 2);
    EXPECT_TRUE(session.out.added.empty());
    EXPECT_TRUE(session.out.sent.empty());
}

struct Payload {
    std::string data;  // after the sub-stream id and padding byte
    int64_t pts = 0;
    bool discontinuity = false;
};

std::string Count(unsigned n) { return std::string{static_cast<char>(n >> 8), static_cast<char>(n & 0xFF)}; }

// A session over one ATRAC3plus stream made of `payloads`.
std::unique_ptr<PsmfSession> AtracSession(const std::vector<Payload>& payloads) {
    PsmfFileWriter file;
    file.streams = {{0xBD, 0x00}};
    for (const Payload& p : payloads)
        file.programStream += PesRecord(0xBD, PrivatePayload(0x00, p.data), p.pts, p.discontinuity);
    return std::make_unique<PsmfSession>(file.Build());
}

TEST_F(StreamTest, ReassemblesAtracFramesAcrossPayloads) {
    const std::string H = AtracHeader(1, 2, 1);  // 44.1 kHz stereo, 16-byte frames
    const std::string A = Pattern(16), B = std::string(16, 'B'), C = std::string(16, 'C');
    const int E = VLC_EGENERIC;
    const struct {
        const char* name;
        std::vector<Payload> payloads;
        std::vector<std::string> frames;
        std::vector<int> results;
    } cases[] = {
        {"one frame per payload", {{H + A}, {H + B}}, {A, B}, {0, 0}},
        {"a continuation completes the frame",
         {{H + A.substr(0, 10)}, {Count(6) + A.substr(10) + H + B}},
         {A, B},
         {0, 0}},
        {"a count one byte larger drops it",
         {{H + A.substr(0, 10)}, {Count(7) + A.substr(10) + "x" + H + B}},
         {B},
         {0, 0}},
        {"a count one byte smaller drops it",
         {{H + A.substr(0, 10)}, {Count(5) + A.substr(10, 5) + H + B}},
         {B},
         {0, 0}},
        {"count 0 drops it and reads a header at byte 4", {{H + A.substr(0, 10)}, {Count(0) + H + B}}, {B}, {0, 0}},
        {"a sync word at bytes 2..3 drops it", {{H + A.substr(0, 10)}, {H + B}}, {B}, {0, 0}},
        {"a header split 5 + 3 is joined", {{H.substr(0, 5)}, {Count(0) + H.substr(5) + B}}, {B}, {0, 0}},
        {"a header split 1 + 7 is joined", {{H.substr(0, 1)}, {Count(0) + H.substr(1) + B}}, {B}, {0, 0}},
        {"several frames in one payload", {{H + A + H + B + H + C}}, {A, B, C}, {0}},
        {"a frame that stays incomplete is never sent", {{H + A.substr(0, 15)}}, {}, {0}},
        {"a discontinuity drops it", {{H + A.substr(0, 10)}, {Count(6) + A.substr(10) + H + B, 0, true}}, {B}, {0, 0}},
        {"a count past the payload fails",
         {{H + A.substr(0, 10)}, {Count(500) + A.substr(10)}, {H + C}},
         {C},
         {0, E, 0}},
        {"an invalid rate index fails", {{AtracHeader(5, 2, 1) + A}, {H + C}}, {C}, {E, 0}},
        {"channel configuration 0 fails", {{AtracHeader(1, 0, 1) + A}, {H + C}}, {C}, {E, 0}},
        {"a bad sync in a joined header fails",
         {{H.substr(0, 1)}, {Count(0) + "\x11" + H.substr(2) + B}, {H + C}},
         {C},
         {0, E, 0}},
        {"payloads under 4 bytes carry data from byte 2",
         {{""}, {H.substr(0, 1)}, {Count(0) + H.substr(1) + B}},
         {B},
         {0, 0, 0}},
    };
    for (const auto& c : cases) {
        auto session = AtracSession(c.payloads);
        ASSERT_EQ(session->Open(), VLC_SUCCESS) << c.name;
        session->DemuxAll();
        std::vector<std::string> frames;
        for (const SentFrame& f : session->out.sent) frames.push_back(f.bytes);
        EXPECT_EQ(frames, c.frames) << c.name;
        EXPECT_EQ(ScriptedPsDemuxer::sendResults, c.results) << c.name;
        session.reset();
        EXPECT_EQ(psmfhost_LiveFrames(), LiveFrames) << c.name;
    }
}

TEST_F(StreamTest, IgnoresAtracPayloadsOfUnderTwoBytes) {
    PsmfFileWriter file;
    file.streams = {{0xBD, 0x00}};
    const std::string A = Pattern(16);
    file.programStream = PesRecord(0xBD, PrivatePayload(0x00, AtracHeader(1, 2, 1) + A.substr(0, 8))) +
                         PesRecord(0xBD, std::string(1, '\0')) +
                         PesRecord(0xBD, PrivatePayload(0x00, Count(8) + A.substr(8)));
    PsmfSession session(file.Build());
    ASSERT_EQ(session.Open(), VLC_SUCCESS);
    session.DemuxAll();
    EXPECT_EQ(ScriptedPsDemuxer::sendResults, (std::vector<int>{0, 0, 0}));
    ASSERT_EQ(session.out.sent.size(), 1u) << "the 1-byte payload leaves the partial frame alone";
    EXPECT_EQ(session.out.sent[0].bytes, A);
}

TEST_F(StreamTest, GivesTimestampsToTheFirstFrameStartedInAPayload) {
    const std::string H = AtracHeader(1, 2, 1);
    const std::string A = Pattern(16), B(16, 'B'), C(16, 'C');
    auto session = AtracSession({{H + A.substr(0, 4), 1000},
                                 {Count(12) + A.substr(4) + H + B + H + C, 2000, false},
                                 {H + A, 3000, true},
                                 {Count(0) + H + B + H + C, 4000, true}});
    ASSERT_EQ(session->Open(), VLC_SUCCESS);
    session->DemuxAll();
    const std::vector<SentFrame>& sent = session->out.sent;
    ASSERT_EQ(sent.size(), 6u);
    const struct {
        vlc_tick_t pts;
        uint32_t flags;
    } expected[] = {
        {1000, 0}, {2000, 0}, {0, 0}, {3000, VLC_FRAME_FLAG_DISCONTINUITY}, {4000, VLC_FRAME_FLAG_DISCONTINUITY},
        {0, 0}};
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].pts, expected[i].pts) << "frame " << i;
        EXPECT_EQ(sent[i].dts, expected[i].pts) << "frame " << i;
        EXPECT_EQ(sent[i].flags, expected[i].flags) << "frame " << i;
        EXPECT_EQ(sent[i].samples, 2048u) << "frame " << i;
    }
}

TEST_F(StreamTest, AnnouncesTheAtracFormatFromFrameHeaders) {
    const std::string mono768 = AtracHeader(1, 1, 0x5F);  // bytes 2..3 = 0x24 0x5F
    ASSERT_EQ(mono768.substr(2, 2), "\x24\x5F");
    auto session = AtracSession({{mono768 + Pattern(768)},
                                 {mono768 + Pattern(768)},
                                 {AtracHeader(2, 7, 1) + Pattern(16)},
                                 {AtracHeader(2, 7, 3) + Pattern(32)}});
    ASSERT_EQ(session->Open(), VLC_SUCCESS);
    session->DemuxAll();
    ASSERT_EQ(session->out.sent.size(), 4u);
    const std::vector<ControlCall>& calls = session->out.controls;
    ASSERT_EQ(calls.size(), 3u) << "announced at the first header and at each change only";
    const struct {
        unsigned rate, channels, mask, bytes, bitrate;
    } expected[] = {{44100, 1, 0x1, 768, 132300}, {48000, 8, 0x1367, 16, 3000}, {48000, 8, 0x1367, 32, 6000}};
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].query, ES_OUT_SET_ES_FMT);
        EXPECT_EQ(calls[i].es, 0);
        const es_format_t& f = calls[i].format;
        EXPECT_EQ(f.i_codec, VLC_CODEC_ATRAC3P) << i;
        EXPECT_EQ(f.audio.i_rate, expected[i].rate) << i;
        EXPECT_EQ(f.audio.i_channels, expected[i].channels) << i;
        EXPECT_EQ(f.audio.i_physical_channels, expected[i].mask) << i;
        EXPECT_EQ(f.audio.i_bytes_per_frame, expected[i].bytes) << i;
        EXPECT_EQ(f.audio.i_blockalign, expected[i].bytes) << i;
        EXPECT_EQ(f.i_bitrate, expected[i].bitrate) << i;
    }
}

TEST_F(StreamTest, ReportsOutputAndAllocationErrors) {
    const std::string H = AtracHeader(1, 2, 1);
    const std::string A = Pattern(16), B(16, 'B');
    {
        auto session = AtracSession({{H + A + H + B}, {H + B}});
        ASSERT_EQ(session->Open(), VLC_SUCCESS);
        session->out.failSendAt = 1;
        session->out.sendError = -9;
        session->DemuxAll();
        EXPECT_EQ(session->out.sent.size(), 2u) << "the rest of the failed payload is dropped";
        EXPECT_EQ(ScriptedPsDemuxer::sendResults, (std::vector<int>{-9, 0}));
    }
    {
        auto session = AtracSession({{H + A}, {H + B}});
        ASSERT_EQ(session->Open(), VLC_SUCCESS);
        session->out.formatChangeResult = -7;
        const long frames = psmfhost_LiveFrames();
        ASSERT_EQ(demux_Demux(session->Demux()), VLC_DEMUXER_SUCCESS);
        EXPECT_EQ(ScriptedPsDemuxer::sendResults, (std::vector<int>{-7}));
        EXPECT_EQ(psmfhost_LiveFrames(), frames) << "no frame allocated for a refused format";
    }
    {
        auto session = AtracSession({{H + A}, {H + B}});
        ASSERT_EQ(session->Open(), VLC_SUCCESS);
        psmfhost_FailFrameAlloc(2);  // the inner demuxer's payload frame, then the plug-in's frame
        session->DemuxAll();
        EXPECT_EQ(ScriptedPsDemuxer::sendResults, (std::vector<int>{VLC_ENOMEM, 0}));
        EXPECT_EQ(session->out.sent.size(), 1u);
    }
}

TEST_F(StreamTest, RefusesAnAtracStreamItCannotTrack) {
    // 0: the real output refuses the stream; 1: the track record cannot be allocated.
    for (int failure : {0, 1}) {
        auto session = AtracSession({{AtracHeader(1, 2, 1) + Pattern(16)}, {AtracHeader(1, 2, 1) + Pattern(16)}});
        ASSERT_EQ(session->Open(), VLC_SUCCESS) << failure;
        if (failure == 0) session->out.refuseAdds = true;
        if (failure == 1) AllocationTracker::FailAt(1);
        session->DemuxAll();
        AllocationTracker::Reset();
        EXPECT_TRUE(session->out.added.empty()) << failure;
        EXPECT_TRUE(ScriptedPsDemuxer::sendResults.empty()) << failure;
        session.reset();
        EXPECT_EQ(AllocationTracker::Live(), LiveBlocks) << failure;
    }
}

TEST_F(StreamTest, ForgetsATrackWhenItsStreamIsDeleted) {
    const std::string H = AtracHeader(1, 2, 1);
    auto session = AtracSession({{H + Pattern(10)}, {H + Pattern(16)}});
    ASSERT_EQ(session->Open(), VLC_SUCCESS);
    ASSERT_EQ(demux_Demux(session->Demux()), VLC_DEMUXER_SUCCESS);  // a partial frame is pending
    es_out_t* wrapper = ScriptedPsDemuxer::lastOut;
    es_out_Del(wrapper, session->out.Id(0));
    EXPECT_EQ(session->out.deleted, (std::vector<int>{0}));

    // Afterwards its payloads go to the real output as they are.
    vlc_frame_t* raw = vlc_frame_Alloc(4);
    memcpy(raw->p_buffer, "abcd", 4);
    EXPECT_EQ(es_out_Send(wrapper, session->out.Id(0), raw), VLC_SUCCESS);
    ASSERT_EQ(session->out.sent.size(), 1u);
    EXPECT_EQ(session->out.sent[0].bytes, "abcd");

    EXPECT_EQ(es_out_Control(wrapper, ES_OUT_SET_PCR, vlc_tick_t{5}), VLC_SUCCESS);
    ASSERT_FALSE(session->out.controls.empty());
    EXPECT_EQ(session->out.controls.back().query, ES_OUT_SET_PCR);
}

TEST_F(StreamTest, ClosesWithAPartialFramePending) {
    auto session = AtracSession({{AtracHeader(1, 2, 1) + Pattern(10)}, {AtracHeader(1, 2, 1).substr(0, 3)}});
    ASSERT_EQ(session->Open(), VLC_SUCCESS);
    EXPECT_EQ(session->DemuxAll(), 2);
    // The fixture checks that the frame under assembly was released by Close.
}

}  // namespace
}  // namespace psmftest
