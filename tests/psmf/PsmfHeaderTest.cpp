// Open against the PSMF header: its checks, the peeks it makes, the EntryPoint map,
// the marks, the duration, its log lines, and clean-up on every failure path.
#include "PsmfTestFixture.h"

#include <vlc_input.h>

#include <functional>

namespace psmftest {
namespace {

using HeaderTest = PsmfTest;

struct HeaderCase {
    const char* name;
    std::function<void(PsmfFileWriter&)> change;
    int result;
};

TEST_F(HeaderTest, AcceptsOrRefusesTheFixedHeader) {
    const HeaderCase cases[] = {
        {"version 0015", [](PsmfFileWriter&) {}, VLC_SUCCESS},
        {"version 0012", [](PsmfFileWriter& f) { f.version = "0012"; }, VLC_SUCCESS},
        {"version 0014", [](PsmfFileWriter& f) { f.version = "0014"; }, VLC_SUCCESS},
        {"third character not 1", [](PsmfFileWriter& f) { f.version = "0025"; }, VLC_EGENERIC},
        {"fourth character not a digit", [](PsmfFileWriter& f) { f.version = "001A"; }, VLC_EGENERIC},
        {"PS offset 2048 with 8 streams", [](PsmfFileWriter& f) { f.streams.resize(8, StreamEntry{0xE1}); },
         VLC_SUCCESS},
        {"PS offset 2049", [](PsmfFileWriter& f) { f.psOffset = 2049; }, VLC_EGENERIC},
        {"PS offset 16,777,216", [](PsmfFileWriter& f) { f.psOffset = 16777216; }, VLC_SUCCESS},
        {"PS offset 16,779,264", [](PsmfFileWriter& f) { f.psOffset = 16779264; }, VLC_EGENERIC},
        {"PS offset 0", [](PsmfFileWriter& f) { f.psOffset = 0; }, VLC_EGENERIC},
        {"PS size 0", [](PsmfFileWriter& f) { f.psSize = 0; }, VLC_EGENERIC},
        {"129 streams",
         [](PsmfFileWriter& f) {
             f.psOffset = 4096;
             f.streams.resize(129, StreamEntry{0xE1});
         },
         VLC_EGENERIC},
        {"128 streams",
         [](PsmfFileWriter& f) {
             f.psOffset = 4096;
             f.streams.resize(128, StreamEntry{0xE1});
         },
         VLC_SUCCESS},
        {"stream table past the PS offset", [](PsmfFileWriter& f) { f.streams.resize(120, StreamEntry{0xE1}); },
         VLC_EGENERIC},
        {"stream count field 0xFFFF", [](PsmfFileWriter& f) { f.streamCount = 0xFFFF; }, VLC_EGENERIC},
    };
    for (const HeaderCase& c : cases) {
        PsmfFileWriter file = BasicFile();
        c.change(file);
        PsmfSession session(file.Build());
        AllocationTracker::Reset();
        EXPECT_EQ(session.Open(), c.result) << c.name;
        if (c.result != VLC_SUCCESS) {
            EXPECT_EQ(AllocationTracker::Count(), 0) << c.name << ": refused after allocating";
        }
    }

    std::string notPsmf = BasicFile().Build();
    notPsmf[3] = 'X';
    PsmfSession wrongMagic(notPsmf);
    EXPECT_EQ(wrongMagic.Open(), VLC_EGENERIC);
    PsmfSession tooShort(BasicFile().Build().substr(0, 129));
    EXPECT_EQ(tooShort.Open(), VLC_EGENERIC);
}

TEST_F(HeaderTest, ReadsTheHeaderWithFewPeeksAndRefusesShortOnes) {
    PsmfFileWriter file = BasicFile();
    const std::string bytes = file.Build();
    {
        PsmfSession session(bytes);
        ASSERT_EQ(session.Open(), VLC_SUCCESS);
        EXPECT_LE(psmfhost_PeekCount(session.Source()), 4u);
        EXPECT_EQ(psmfhost_ReadCount(session.Source()), 0u);
    }
    // Each of the three peeks can come back short: 130 bytes, the stream table, the
    // marks and maps (which end at byte 262 + 30 + 86 here).
    for (size_t limit : {size_t{0}, size_t{129}, size_t{130 + 47}, size_t{300}}) {
        PsmfSession session(bytes);
        session.peekLimit = limit;
        AllocationTracker::Reset();
        EXPECT_EQ(session.Open(), VLC_EGENERIC) << "peeks limited to " << limit;
        EXPECT_EQ(AllocationTracker::Count(), 0) << "peeks limited to " << limit;
    }
}

TEST_F(HeaderTest, LogsWhatItFound) {
    PsmfSession session(BasicFile().Build());
    ASSERT_EQ(session.Open(), VLC_SUCCESS);
    EXPECT_EQ(LogLine("PSMF version"),
              "PSMF version 0015, PS offset 0x800, size 0x20000, duration 60000 ms, EntryPoint entries 3, "
              "marks 2");
    EXPECT_EQ(LogLine("using PSMF"), "using PSMF EntryPoint map: 3 entries, offset 0xc0");
    EXPECT_EQ(LogLine("PSMF mark 0"), "PSMF mark 0: type 0x05 at 0 ms: Opening");
    EXPECT_EQ(LogLine("PSMF mark 1"), "PSMF mark 1: type 0x10 at 30000 ms: Event 2");
}

// The "EntryPoint entries %zu" figure of Open's log line.
std::string EntryCount(const std::string& line) {
    const size_t at = line.find("EntryPoint entries ");
    return at == std::string::npos ? "?" : line.substr(at + 19, line.find(',', at) - at - 19);
}

TEST_F(HeaderTest, KeepsTheMonotonicPartOfTheEntryPointMap) {
    const struct {
        const char* name;
        std::vector<EpEntry> map;
        const char* entries;
    } cases[] = {
        {"monotonic", {{100, 0}, {200, 1}, {300, 2}}, "3"},
        {"third time stamp below the second", {{100, 0}, {300, 1}, {200, 2}, {400, 3}}, "2"},
        {"third sector below the second", {{100, 0}, {200, 5}, {300, 4}}, "2"},
        {"equal entries are not decreasing", {{100, 1}, {100, 1}}, "2"},
        {"sector x 2048 at the PS size is skipped", {{100, 0}, {200, 64}, {300, 2}}, "2"},
        {"sectors past the PS size are skipped, not a decrease", {{100, 0}, {50, 0xFFFFFFFF}, {300, 2}}, "2"},
        {"empty map", {}, "0"},
    };
    for (const auto& c : cases) {
        PsmfFileWriter file;
        file.streams = {{0xE0}};
        file.programStream = std::string(64 * 2048, '\xFF');
        if (!c.map.empty()) file.AddEntryPointMap(0, c.map);
        PsmfSession session(file.Build());
        ASSERT_EQ(session.Open(), VLC_SUCCESS) << c.name;
        EXPECT_EQ(EntryCount(LogLine("PSMF version")), c.entries) << c.name;
    }
}

TEST_F(HeaderTest, TakesTheFirstVideoStreamWithAUsableMap) {
    PsmfFileWriter file;
    file.programStream = std::string(64 * 2048, '\xFF');
    // An audio stream's map, a map whose 10 x count overflows 32 bits, a map beyond
    // the PS offset and a map of entries all past the PS end come before the used one.
    file.streams = {{0xBD, 0x00}, {0xE0, 0, 0x200, 0x1999999A}, {0xE1, 0, 0x7F0, 2}, {0xE2}, {0xE3}};
    file.AddEntryPointMap(0, {{1, 0}});
    file.AddEntryPointMap(3, {{1, 64}, {2, 65}});
    file.AddEntryPointMap(4, {{1, 1}, {2, 2}, {3, 3}, {4, 4}});
    PsmfSession session(file.Build());
    ASSERT_EQ(session.Open(), VLC_SUCCESS);
    EXPECT_EQ(EntryCount(LogLine("PSMF version")), "4");
}

// The title Open built, as DEMUX_GET_TITLE_INFO hands it out.
struct TitleInfo {
    bool present = false;
    vlc_tick_t length = 0;
    std::vector<std::pair<vlc_tick_t, std::string>> points;  // name "(none)" for NULL
};

TitleInfo ReadTitle(PsmfSession& session) {
    TitleInfo info;
    input_title_t** titles = nullptr;
    int count = 0, titleOffset = -1, seekpointOffset = -1;
    const int result = session.Control(DEMUX_GET_TITLE_INFO, &titles, &count, &titleOffset, &seekpointOffset);
    EXPECT_EQ(titleOffset, 0);  // also without a title
    EXPECT_EQ(seekpointOffset, 0);
    if (result != VLC_SUCCESS) {
        EXPECT_EQ(result, VLC_EGENERIC);
        return info;
    }
    EXPECT_EQ(count, 1);
    info.present = true;
    input_title_t* title = titles[0];
    EXPECT_EQ(title->psz_name, nullptr);
    info.length = title->i_length;
    for (int i = 0; i < title->i_seekpoint; ++i) {
        seekpoint_t* point = title->seekpoint[i];
        info.points.push_back({point->i_time_offset, point->psz_name ? point->psz_name : "(none)"});
        AllocationTracker::Free(point->psz_name);
        AllocationTracker::Free(point);
    }
    AllocationTracker::Free(title->seekpoint);
    AllocationTracker::Free(title);
    AllocationTracker::Free(titles);
    return info;
}

TEST_F(HeaderTest, MakesOneSeekpointPerUsableMark) {
    const uint64_t start = 90000;
    PsmfFileWriter file = BasicFile();
    file.marks = {
        {0x10, "", start + 90000},                                    // Event 1
        {0x07, "other type", start},                                  // skipped, still counted
        {0x10, "", start + 2 * 90000},                                // Event 3
        {0x05, "", start + 3 * 90000},                                // no name
        {0x05, "a name of exactly thirty bytes", start + 4 * 90000},  // cut to 24 bytes
        {0x05,
         std::string("bad\xFF"
                     "byte"),
         start + 5 * 90000},
        {0x05, "Caf\xC3\xA9 \xE2\x82\xAC", start + 6 * 90000},  // valid UTF-8 kept
        {0x05, "\xC3", start + 7 * 90000},                      // sequence cut short
        {0x05, "before the start", start - 1},
        {0x05, "after the end", start + 61 * 90000},
        {0x05, "at the end", start + 60 * 90000},
        {0x05, "ab", start + 8 * 90000, 200},  // length field above 24
    };
    PsmfSession session(file.Build());
    ASSERT_EQ(session.Open(), VLC_SUCCESS);
    TitleInfo title = ReadTitle(session);
    ASSERT_TRUE(title.present);
    EXPECT_EQ(title.length, 60000000);
    const std::vector<std::pair<vlc_tick_t, std::string>> expected = {
        {1000000, "Event 1"},
        {2000000, "Event 3"},
        {3000000, "(none)"},
        {4000000, "a name of exactly thirty"},
        {5000000, "bad?byte"},
        {6000000, "Caf\xC3\xA9 \xE2\x82\xAC"},
        {7000000, "?"},
        {60000000, "at the end"},
        {8000000, std::string("ab")},
    };
    EXPECT_EQ(title.points, expected);
    EXPECT_EQ(LogLine("PSMF mark 3:"), "PSMF mark 3: type 0x05 at 3000 ms");
}

TEST_F(HeaderTest, IgnoresInvalidMarksBlocks) {
    const HeaderCase cases[] = {
        {"no marks", [](PsmfFileWriter& f) { f.marks.clear(); }, 0},
        {"marks size 5", [](PsmfFileWriter& f) { f.marksSize = 5; }, 0},
        {"block length above marks size",
         [](PsmfFileWriter& f) {
             f.markBlockLength = 87;
             f.marksSize = 86;
         },
         0},
        {"block length 5",
         [](PsmfFileWriter& f) {
             f.markBlockLength = 5;
             f.marksSize = 86;
         },
         0},
        {"more marks than the block holds", [](PsmfFileWriter& f) { f.markCount = 3; }, 0},
        {"marks past the PS offset", [](PsmfFileWriter& f) { f.marksOffset = 2040; }, 0},
        {"offset + size wraps 32 bits",
         [](PsmfFileWriter& f) {
             f.marksOffset = 0xFFFFFFF0;
             f.marksSize = 0x20;
         },
         0},
        {"only unusable marks",
         [](PsmfFileWriter& f) {
             f.marks = {{0x01, "x", 90000}};
         },
         0},
    };
    for (const HeaderCase& c : cases) {
        PsmfFileWriter file = BasicFile();
        c.change(file);
        PsmfSession session(file.Build());
        ASSERT_EQ(session.Open(), VLC_SUCCESS) << c.name;
        EXPECT_FALSE(ReadTitle(session).present) << c.name;
        int index = -1;
        EXPECT_EQ(session.Control(DEMUX_GET_TITLE, &index), VLC_EGENERIC) << c.name;
        EXPECT_EQ(session.Control(DEMUX_GET_SEEKPOINT, &index), VLC_EGENERIC) << c.name;
        EXPECT_NE(LogLine("PSMF version").find("marks 0"), std::string::npos) << c.name;
    }
}

TEST_F(HeaderTest, HasNoDurationWhenTheEndPrecedesTheStart) {
    PsmfFileWriter file = BasicFile();
    file.startTime = 0xFFFFFFFFFFFF;  // 48-bit maximum: times x 1,000,000 overflow 64 bits
    file.endTime = 1;
    file.marks = {{0x05, "late", 0xFFFFFFFFFFFF}};
    PsmfSession session(file.Build());
    ASSERT_EQ(session.Open(), VLC_SUCCESS);
    EXPECT_NE(LogLine("PSMF version").find("duration -1 ms"), std::string::npos) << LogLine("PSMF version");

    ScriptedPsDemuxer::script.length = 777;
    vlc_tick_t length = 0;
    EXPECT_EQ(session.Control(DEMUX_GET_LENGTH, &length), VLC_SUCCESS);
    EXPECT_EQ(length, 777);
    TitleInfo title = ReadTitle(session);
    ASSERT_TRUE(title.present);
    EXPECT_EQ(title.length, 0);
    EXPECT_EQ(title.points, (std::vector<std::pair<vlc_tick_t, std::string>>{{0, "late"}}));

    PsmfFileWriter distant = BasicFile();
    distant.startTime = 0;
    distant.endTime = 0;
    distant.marks = {{0x10, "", 0xFFFFFFFFFFFF}};
    PsmfSession farSession(distant.Build());
    ASSERT_EQ(farSession.Open(), VLC_SUCCESS);
    // 2^48 - 1 units of 90 kHz, exactly: (2^48 - 1) x 100 / 9 microseconds.
    EXPECT_EQ(ReadTitle(farSession).points,
              (std::vector<std::pair<vlc_tick_t, std::string>>{{INT64_C(0xFFFFFFFFFFFF) * 100 / 9, "Event 1"}}));
}

TEST_F(HeaderTest, ReleasesEverythingWhenAnAllocationFails) {
    // Count the allocations of a successful Open, then fail each in turn. (The name is
    // not 8 bytes long: the tracker spares one-pointer blocks, see FailAt.)
    PsmfFileWriter file = BasicFile();
    file.marks = {{0x05, "Opening scene", 90000}};
    const std::string bytes = file.Build();
    int allocations = 0;
    {
        PsmfSession session(bytes);
        AllocationTracker::Reset();
        ASSERT_EQ(session.Open(), VLC_SUCCESS);
        allocations = AllocationTracker::Count();
    }
    ASSERT_EQ(allocations, 8);  // state, wrapper, stream table, map, title, seekpoint, name, window
    for (int k = 1; k <= allocations; ++k) {
        PsmfSession session(bytes);
        AllocationTracker::FailAt(k);
        const int result = session.Open();
        AllocationTracker::Reset();
        EXPECT_EQ(result, k == 1 ? VLC_ENOMEM : VLC_EGENERIC) << "allocation " << k;
        EXPECT_EQ(session.Demux()->p_sys, nullptr) << "allocation " << k;
        session.Close();
        EXPECT_EQ(AllocationTracker::Live(), LiveBlocks) << "allocation " << k;
        EXPECT_EQ(psmfhost_LiveObjects(), LiveObjects) << "allocation " << k;
    }
}

TEST_F(HeaderTest, ReleasesEverythingWhenTheInnerDemuxerCannotStart) {
    for (int failure : {0, 1}) {
        PsmfSession session(BasicFile().Build());
        if (failure == 0) session.source.failSeeks = true;
        if (failure == 1) ScriptedPsDemuxer::script.refuseOpen = true;
        EXPECT_EQ(session.Open(), VLC_EGENERIC) << failure;
        session.Close();
        EXPECT_EQ(AllocationTracker::Live(), LiveBlocks) << failure;
        EXPECT_EQ(psmfhost_LiveObjects(), LiveObjects) << failure;
    }
}

}  // namespace
}  // namespace psmftest
