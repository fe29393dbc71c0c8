// The outer demuxer's Demux and Control: seeks through the EntryPoint map or the
// inner demuxer, seekpoint tracking, titles, and the queries passed through.
#include "PsmfTestFixture.h"

#include <vlc_input.h>

#include <cmath>

namespace psmftest {
namespace {

using ControlTest = PsmfTest;

// Times are in microseconds.
constexpr vlc_tick_t kSecond = 1000000;

// Gives the latest request that reached the scripted inner demuxer. If there was none, the query
// of -1 matches no real one, so the expectation fails instead of reading from an empty list.
const InnerControl& LastInner() {
    static const InnerControl none{-1};
    return ScriptedPsDemuxer::controls.empty() ? none : ScriptedPsDemuxer::controls.back();
}

// A seek takes the last entry at or before the target and sends its sector as a share of the
// stream. For 15 s that is the 10 s entry at sector 16, and 16 / 64 = 0.25; 25 s and 100 s both
// end at the 20 s entry.
TEST_F(ControlTest, SeeksThroughTheEntryPointMap) {
    // Map: 0 s at sector 0, 10 s at sector 16, 20 s at sector 32, of 64 sectors.
    const struct {
        vlc_tick_t time;
        double position;
    } cases[] = {
        {0, 0.0},           {15 * kSecond, 0.25}, {20 * kSecond, 0.5}, {25 * kSecond, 0.5}, {100 * kSecond, 0.5},
        {-5 * kSecond, 0.0}};
    PsmfSession session(BasicFile().Build());
    ASSERT_EQ(session.Open(), VLC_SUCCESS);
    for (const auto& c : cases) {
        for (bool precise : {false, true}) {
            EXPECT_EQ(session.Control(DEMUX_SET_TIME, c.time, precise), VLC_SUCCESS);
            EXPECT_EQ(LastInner().query, DEMUX_SET_POSITION) << c.time;
            EXPECT_DOUBLE_EQ(LastInner().position, c.position) << c.time;
            EXPECT_EQ(LastInner().precise, precise) << c.time;
            // For 0.25 this is byte 32,768, the exact start of sector 16.
            EXPECT_EQ(LastInner().seekedTo, static_cast<uint64_t>(c.position * 64 * 2048)) << c.time;
        }
    }

    // The read resumes at the start of the sector found, inside the window.
    ASSERT_EQ(session.Control(DEMUX_SET_TIME, 15 * kSecond, true), VLC_SUCCESS);
    // The program stream starts 2,048 bytes into the source, so byte 32,768 of it is byte 34,816
    // of the source.
    EXPECT_EQ(vlc_stream_Tell(session.Source()), 2048u + 16 * 2048);

    PsmfFileWriter late;
    late.streams = {{0xE0}};
    late.programStream = std::string(64 * 2048, '\xFF');
    // Map times are ticks of a 90 kHz clock that starts at 90,000 here, so the entries lie at 10 s
    // and 20 s, in sectors 8 and 40.
    late.AddEntryPointMap(0, {{90000 + 10 * 90000, 8}, {90000 + 20 * 90000, 40}});
    PsmfSession lateSession(late.Build());
    ASSERT_EQ(lateSession.Open(), VLC_SUCCESS);
    EXPECT_EQ(lateSession.Control(DEMUX_SET_TIME, 1 * kSecond, false), VLC_SUCCESS);
    EXPECT_DOUBLE_EQ(LastInner().position, 0.0) << "a target before the first entry seeks to 0";
    EXPECT_EQ(lateSession.Control(DEMUX_SET_TIME, 50 * kSecond, false), VLC_SUCCESS);
    EXPECT_DOUBLE_EQ(LastInner().position, 40.0 / 64);

    // A target past the duration is the duration, not an entry beyond it.
    PsmfFileWriter overlong;
    overlong.streams = {{0xE0}};
    overlong.programStream = std::string(64 * 2048, '\xFF');
    // The file lasts 60 s, but the last entry lies at 70 s. The target of 100 s is cut to 60 s
    // first, which leaves the 10 s entry at sector 16 as the last one before it.
    overlong.AddEntryPointMap(0, {{90000, 0}, {90000 + 10 * 90000, 16}, {90000 + 70 * 90000, 48}});
    PsmfSession overlongSession(overlong.Build());
    ASSERT_EQ(overlongSession.Open(), VLC_SUCCESS);
    EXPECT_EQ(overlongSession.Control(DEMUX_SET_TIME, 100 * kSecond, false), VLC_SUCCESS);
    EXPECT_DOUBLE_EQ(LastInner().position, 0.25);

    // Without a duration nothing bounds the time: t x 90,000 would pass 2^64 just above
    // 2^64 / 90,000 microseconds, and such targets still lie past the last entry.
    PsmfFileWriter untimed = BasicFile();
    untimed.endTime = 0;
    PsmfSession untimedSession(untimed.Build());
    ASSERT_EQ(untimedSession.Open(), VLC_SUCCESS);
    // The first value times 90,000 is 68,384 more than 2^64. Kept in 64 bits, the product would
    // wrap to a time near 0 and the seek would go to 0.0 instead of 0.5.
    for (vlc_tick_t time : {vlc_tick_t{204963823041218}, vlc_tick_t{INT64_MAX}}) {
        EXPECT_EQ(untimedSession.Control(DEMUX_SET_TIME, time, false), VLC_SUCCESS);
        EXPECT_EQ(LastInner().query, DEMUX_SET_POSITION) << time;
        EXPECT_DOUBLE_EQ(LastInner().position, 0.5) << time;
    }
}

// The three marks become seekpoints at 0, 10 and 20 s. An end time of 0 leaves the file without a
// known duration.
PsmfFileWriter FileWithoutMap(bool withDuration) {
    PsmfFileWriter file;
    file.streams = {{0xE0}};
    file.programStream = std::string(64 * 2048, '\xFF');
    file.marks = {{0x05, "", 90000}, {0x05, "", 90000 + 10 * 90000}, {0x05, "", 90000 + 20 * 90000}};
    if (!withDuration) file.endTime = 0;
    return file;
}

TEST_F(ControlTest, SeeksThroughTheInnerDemuxerWithoutAMap) {
    PsmfSession session(FileWithoutMap(true).Build());
    ASSERT_EQ(session.Open(), VLC_SUCCESS);
    // With a duration but no map, the time is turned into a share of the 60 s: 15 / 60 = 0.25.
    // Targets outside the file end at 0.0 or 1.0.
    const struct {
        vlc_tick_t time;
        double position;
    } byPosition[] = {{15 * kSecond, 0.25}, {120 * kSecond, 1.0}, {-1, 0.0}};
    for (const auto& c : byPosition) {
        EXPECT_EQ(session.Control(DEMUX_SET_TIME, c.time, true), VLC_SUCCESS);
        EXPECT_EQ(LastInner().query, DEMUX_SET_POSITION);
        EXPECT_DOUBLE_EQ(LastInner().position, c.position) << c.time;
        EXPECT_TRUE(LastInner().precise);
    }

    PsmfSession untimed(FileWithoutMap(false).Build());
    ASSERT_EQ(untimed.Open(), VLC_SUCCESS);
    // Without a duration no share can be worked out, so the time itself goes to the inner demuxer,
    // with a negative one raised to 0.
    for (vlc_tick_t time : {vlc_tick_t{15 * kSecond}, vlc_tick_t{-3}}) {
        EXPECT_EQ(untimed.Control(DEMUX_SET_TIME, time, false), VLC_SUCCESS);
        EXPECT_EQ(LastInner().query, DEMUX_SET_TIME);
        EXPECT_EQ(LastInner().time, time < 0 ? 0 : time);
        EXPECT_FALSE(LastInner().precise);
    }
    // The inner demuxer's own error code has to come back unchanged.
    ScriptedPsDemuxer::script.seekResult = -5;
    EXPECT_EQ(untimed.Control(DEMUX_SET_TIME, vlc_tick_t{kSecond}, false), -5);
}

// The value goes both ways: it names the flags to ask about and comes back with those that were
// raised, which are cleared by the call. Asking for three kinds also shows a title or meta flag
// that nobody expected.
unsigned TakeFlags(PsmfSession& session) {
    unsigned flags = INPUT_UPDATE_SEEKPOINT | INPUT_UPDATE_TITLE | INPUT_UPDATE_META;
    EXPECT_EQ(session.Control(DEMUX_TEST_AND_CLEAR_FLAGS, &flags), VLC_SUCCESS);
    return flags;
}

// Starts at -1, which is no valid index, so a query that leaves the value alone is noticed.
int CurrentSeekpoint(PsmfSession& session) {
    int index = -1;
    EXPECT_EQ(session.Control(DEMUX_GET_SEEKPOINT, &index), VLC_SUCCESS);
    return index;
}

TEST_F(ControlTest, FollowsSeeksWithTheCurrentSeekpoint) {
    // Seekpoints at 0, 10 s and 20 s.
    PsmfSession session(FileWithoutMap(true).Build());
    ASSERT_EQ(session.Open(), VLC_SUCCESS);
    EXPECT_EQ(CurrentSeekpoint(session), 0);
    // The first seekpoint is current from the start, and no change is reported for it.
    EXPECT_EQ(TakeFlags(session), 0u);

    // The steps build on each other, because the flag depends on the seekpoint before: 12 s after
    // 15 s stays in seekpoint 1 and raises nothing. A target of exactly 10 s or 20 s already
    // belongs to the seekpoint that starts there.
    const struct {
        vlc_tick_t time;
        int seekpoint;
        unsigned flags;
    } steps[] = {{15 * kSecond, 1, INPUT_UPDATE_SEEKPOINT},
                 {12 * kSecond, 1, 0},
                 {20 * kSecond, 2, INPUT_UPDATE_SEEKPOINT},
                 {10 * kSecond, 1, INPUT_UPDATE_SEEKPOINT},
                 {25 * kSecond, 2, INPUT_UPDATE_SEEKPOINT},
                 {5 * kSecond, 0, INPUT_UPDATE_SEEKPOINT},
                 {-kSecond, 0, 0},
                 {90 * kSecond, 2, INPUT_UPDATE_SEEKPOINT}};
    for (const auto& step : steps) {
        ASSERT_EQ(session.Control(DEMUX_SET_TIME, step.time, false), VLC_SUCCESS);
        EXPECT_EQ(CurrentSeekpoint(session), step.seekpoint) << step.time;
        EXPECT_EQ(TakeFlags(session), step.flags) << step.time;
        EXPECT_EQ(TakeFlags(session), 0u) << "flags are cleared once taken";
    }

    // By position: a quarter of the minute is 15 s, in seekpoint 1.
    ASSERT_EQ(session.Control(DEMUX_SET_TIME, vlc_tick_t{0}, false), VLC_SUCCESS);
    // Drops the flag of the seek back to 0, so the one checked below can only come from the seek
    // by position.
    TakeFlags(session);
    ASSERT_EQ(session.Control(DEMUX_SET_POSITION, 0.25, false), VLC_SUCCESS);
    EXPECT_EQ(CurrentSeekpoint(session), 1);
    EXPECT_EQ(TakeFlags(session), unsigned{INPUT_UPDATE_SEEKPOINT});

    // A failed seek changes nothing.
    ScriptedPsDemuxer::script.seekResult = -5;
    EXPECT_EQ(session.Control(DEMUX_SET_TIME, vlc_tick_t{25 * kSecond}, false), -5);
    EXPECT_EQ(CurrentSeekpoint(session), 1);
    EXPECT_EQ(TakeFlags(session), 0u);
}

TEST_F(ControlTest, ClampsPositions) {
    PsmfSession session(FileWithoutMap(true).Build());
    ASSERT_EQ(session.Open(), VLC_SUCCESS);
    PsmfSession untimed(FileWithoutMap(false).Build());
    ASSERT_EQ(untimed.Open(), VLC_SUCCESS);
    // NaN compares false with everything, so a plain check against both limits could let it
    // through; it has to end up as 0.
    const struct { double given, sent; } cases[] = {{1.5, 1.0}, {-0.2, 0.0}, {NAN, 0.0}, {0.5, 0.5}};
    // The limits have to hold with and without a known duration.
    for (PsmfSession* s : {&session, &untimed}) {
        for (const auto& c : cases) {
            EXPECT_EQ(s->Control(DEMUX_SET_POSITION, c.given, true), VLC_SUCCESS);
            EXPECT_EQ(LastInner().query, DEMUX_SET_POSITION);
            EXPECT_DOUBLE_EQ(LastInner().position, c.sent) << c.given;
            EXPECT_TRUE(LastInner().precise);
        }
    }
}

TEST_F(ControlTest, AnswersTimeQueriesFromTheHeader) {
    PsmfSession session(BasicFile().Build());
    ASSERT_EQ(session.Open(), VLC_SUCCESS);
    vlc_tick_t length = 0;
    EXPECT_EQ(session.Control(DEMUX_GET_LENGTH, &length), VLC_SUCCESS);
    EXPECT_EQ(length, 60 * kSecond);

    // The position is the inner demuxer's time as a share of the 60 s: 15 s gives 0.25, and times
    // outside the file end at 0.0 or 1.0. When the inner demuxer has no time, its own position,
    // 0.375, is used.
    const struct {
        std::optional<vlc_tick_t> innerTime;
        double position;
    } cases[] = {{15 * kSecond, 0.25}, {90 * kSecond, 1.0}, {-kSecond, 0.0}, {std::nullopt, 0.375}};
    ScriptedPsDemuxer::script.position = 0.375;
    for (const auto& c : cases) {
        ScriptedPsDemuxer::script.time = c.innerTime;
        double position = -1;
        EXPECT_EQ(session.Control(DEMUX_GET_POSITION, &position), VLC_SUCCESS);
        EXPECT_DOUBLE_EQ(position, c.position);
    }

    PsmfSession untimed(FileWithoutMap(false).Build());
    ASSERT_EQ(untimed.Open(), VLC_SUCCESS);
    // The time is available here too, but with no duration to divide it by it must not be used.
    ScriptedPsDemuxer::script.time = 15 * kSecond;
    ScriptedPsDemuxer::script.position = 0.375;
    double position = -1;
    EXPECT_EQ(untimed.Control(DEMUX_GET_POSITION, &position), VLC_SUCCESS);
    EXPECT_DOUBLE_EQ(position, 0.375) << "without a duration the inner demuxer answers";
}

TEST_F(ControlTest, PassesOtherQueriesToTheInnerDemuxer) {
    PsmfSession session(BasicFile().Build());
    ASSERT_EQ(session.Open(), VLC_SUCCESS);
    ScriptedPsDemuxer::script.time = 1234;
    vlc_tick_t time = 0;
    EXPECT_EQ(session.Control(DEMUX_GET_TIME, &time), VLC_SUCCESS);
    EXPECT_EQ(time, 1234);

    bool flag = false;
    double fps = 0;
    vlc_tick_t tick = 0;
    // 4242 is no result that the outer demuxer gives by itself in these tests, so getting it back
    // shows that the inner answer is passed on untouched.
    EXPECT_EQ(session.Control(DEMUX_CAN_SEEK, &flag), 4242);
    EXPECT_EQ(session.Control(DEMUX_CAN_PAUSE, &flag), 4242);
    EXPECT_EQ(session.Control(DEMUX_GET_PTS_DELAY, &tick), 4242);
    EXPECT_EQ(session.Control(DEMUX_SET_PAUSE_STATE, true), 4242);
    EXPECT_EQ(session.Control(DEMUX_GET_NORMAL_TIME, &tick), 4242);
    EXPECT_EQ(session.Control(DEMUX_SET_ES, 3), 4242);
    EXPECT_EQ(session.Control(DEMUX_GET_FPS, &fps), 4242);
    EXPECT_EQ(session.Control(DEMUX_FILTER_DISABLE), 4242);
    std::vector<int> queries;
    for (const InnerControl& c : ScriptedPsDemuxer::controls) queries.push_back(c.query);
    // Comparing the whole list also shows that each query arrived once, in order, and that nothing
    // else was sent, not even while opening.
    EXPECT_EQ(queries, (std::vector<int>{DEMUX_GET_TIME, DEMUX_CAN_SEEK, DEMUX_CAN_PAUSE, DEMUX_GET_PTS_DELAY,
                                         DEMUX_SET_PAUSE_STATE, DEMUX_GET_NORMAL_TIME, DEMUX_SET_ES, DEMUX_GET_FPS,
                                         DEMUX_FILTER_DISABLE}));
}

TEST_F(ControlTest, SelectsTitlesAndSeekpoints) {
    PsmfSession session(BasicFile().Build());  // seekpoints at 0 and 30 s
    ASSERT_EQ(session.Open(), VLC_SUCCESS);
    int index = -1;
    EXPECT_EQ(session.Control(DEMUX_GET_TITLE, &index), VLC_SUCCESS);
    EXPECT_EQ(index, 0);
    // A file with marks has a single title, so 0 is the one valid index.
    EXPECT_EQ(session.Control(DEMUX_SET_TITLE, 0), VLC_SUCCESS);
    EXPECT_EQ(session.Control(DEMUX_SET_TITLE, 1), VLC_EGENERIC);

    EXPECT_EQ(session.Control(DEMUX_SET_SEEKPOINT, 1), VLC_SUCCESS);
    EXPECT_EQ(LastInner().query, DEMUX_SET_POSITION);
    EXPECT_DOUBLE_EQ(LastInner().position, 0.5);  // 30 s: the map's 20 s entry at sector 32
    EXPECT_TRUE(LastInner().precise);
    // The data is read from the 20 s entry, but the current seekpoint follows the time asked for,
    // 30 s, and not the place where reading resumes.
    EXPECT_EQ(CurrentSeekpoint(session), 1);
    EXPECT_EQ(TakeFlags(session), unsigned{INPUT_UPDATE_SEEKPOINT});
    EXPECT_EQ(session.Control(DEMUX_SET_SEEKPOINT, 0), VLC_SUCCESS);
    EXPECT_EQ(TakeFlags(session), unsigned{INPUT_UPDATE_SEEKPOINT}) << "raised even back to 0";

    // A bad index has to be refused before the inner demuxer hears of it, so the number of its
    // calls must not grow.
    const size_t before = ScriptedPsDemuxer::controls.size();
    EXPECT_EQ(session.Control(DEMUX_SET_SEEKPOINT, 2), VLC_EGENERIC);
    EXPECT_EQ(session.Control(DEMUX_SET_SEEKPOINT, -1), VLC_EGENERIC);
    EXPECT_EQ(ScriptedPsDemuxer::controls.size(), before);
    ScriptedPsDemuxer::script.seekResult = -5;
    EXPECT_EQ(session.Control(DEMUX_SET_SEEKPOINT, 1), -5);
    // The failed seek leaves the seekpoint where the last good one put it.
    EXPECT_EQ(CurrentSeekpoint(session), 0);

    PsmfFileWriter noMarks = BasicFile();
    // Without marks there is no title, so even index 0 is refused.
    noMarks.marks.clear();
    PsmfSession untitled(noMarks.Build());
    ASSERT_EQ(untitled.Open(), VLC_SUCCESS);
    EXPECT_EQ(untitled.Control(DEMUX_SET_TITLE, 0), VLC_EGENERIC);
    EXPECT_EQ(untitled.Control(DEMUX_SET_SEEKPOINT, 0), VLC_EGENERIC);
}

TEST_F(ControlTest, HandsOutATitleCopyOrFailsCleanly) {
    PsmfSession session(BasicFile().Build());
    ASSERT_EQ(session.Open(), VLC_SUCCESS);
    int allocations = 0;
    // Round 0 lets every allocation succeed and counts them. Each later round makes allocation k
    // fail, until every one has failed once. The test for k == 0 is needed because the count is
    // still 0 then.
    for (int k = 0; k == 0 || k <= allocations; ++k) {
        // The odd start value tells a pointer that was set to null from one that was not touched.
        input_title_t** titles = reinterpret_cast<input_title_t**>(1);
        int count = 0, titleOffset = -1, seekpointOffset = -1;
        AllocationTracker::FailAt(k, false);
        const size_t live = AllocationTracker::Live();
        const int result = session.Control(DEMUX_GET_TITLE_INFO, &titles, &count, &titleOffset, &seekpointOffset);
        // The count has to be read before Reset.
        if (k == 0) allocations = AllocationTracker::Count();
        AllocationTracker::Reset();
        EXPECT_EQ(titleOffset, 0);
        EXPECT_EQ(seekpointOffset, 0);
        if (k != 0) {
            EXPECT_EQ(result, VLC_ENOMEM) << "allocation " << k;
            // The pointer is not checked when the very first allocation fails.
            if (k > 1) {
                EXPECT_EQ(titles, nullptr) << "allocation " << k;
            }
            // A failed call has to give back all that it had allocated up to then.
            EXPECT_EQ(AllocationTracker::Live(), live) << "allocation " << k;
            continue;
        }
        ASSERT_EQ(result, VLC_SUCCESS);
        ASSERT_EQ(count, 1);
        input_title_t* title = titles[0];
        EXPECT_EQ(title->i_length, 60 * kSecond);
        ASSERT_EQ(title->i_seekpoint, 2);
        EXPECT_STREQ(title->seekpoint[0]->psz_name, "Opening");
        EXPECT_EQ(title->seekpoint[1]->i_time_offset, 30 * kSecond);
        EXPECT_STREQ(title->seekpoint[1]->psz_name, "Event 2");
        // The caller owns the copy and frees it from the inside out: names, seekpoints, their
        // array, the title and at last the list. The live count then has to be back at its old
        // value.
        for (int i = 0; i < title->i_seekpoint; ++i) {
            AllocationTracker::Free(title->seekpoint[i]->psz_name);
            AllocationTracker::Free(title->seekpoint[i]);
        }
        AllocationTracker::Free(title->seekpoint);
        AllocationTracker::Free(title);
        AllocationTracker::Free(titles);
        EXPECT_EQ(AllocationTracker::Live(), live);
    }
    // If nothing were counted in round 0, the loop would end there without trying a single
    // failure, and the test would still pass.
    EXPECT_GE(allocations, 5);
}

TEST_F(ControlTest, ForwardsDemuxingToTheInnerDemuxer) {
    PsmfFileWriter file = BasicFile();
    file.programStream = PesRecord(0xE0, "one") + PesRecord(0xE0, "two") + std::string(100, '\xFF');
    PsmfSession session(file.Build());
    ASSERT_EQ(session.Open(), VLC_SUCCESS);
    // One step for each of the two records; the filler bytes after them produce no block.
    EXPECT_EQ(session.DemuxAll(), 2);
    EXPECT_EQ(demux_Demux(session.Demux()), VLC_DEMUXER_EOF);
    ASSERT_EQ(session.out.sent.size(), 2u);
    EXPECT_EQ(session.out.sent[1].bytes, "two");
}

}  // namespace
}  // namespace psmftest
