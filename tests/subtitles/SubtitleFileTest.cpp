// LoadSubtitleFile on real files under Wine: one fixture per format, the size edges, and
// what is not a readable disk file.
#include "subtitles/SubtitleFile.h"

#include "TestFolders.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

// Z9_SUBTITLE_FIXTURES has to be a wide string, since it starts the std::wstring the name is added
// to.
std::wstring Fixture(const wchar_t* name) { return std::wstring(Z9_SUBTITLE_FIXTURES) + L"/" + name; }

TEST(SubtitleFile, EachFormatsFixtureGivesItsCues) {
    const struct {
        const wchar_t* Name;
        SubtitleFormat Format;
        std::vector<SubtitleCue> Cues;
    } cases[] = {
        {L"basic.srt",
         SubtitleFormat::Srt,
         {{200000, 400000, L"no counter"},
          {1000000, 2500000, L"Hello world"},
          {3000000, 4000000, L"Two & lines\nsecond <line>"}}},
        {L"basic.vtt", SubtitleFormat::WebVtt, {{5000000, 6000000, L"plain"}, {62500000, 64000000, L"Bold  text"}}},
        {L"basic.ass",
         SubtitleFormat::Ass,
         {{1000000, 2000000, L"First\nline two"}, {2500000, 4000000, L"Second, with a comma"}}},
    };
    for (const auto& c : cases) {
        // The stale cue shows that loading replaces the list: cues appended to it would make the
        // size one too large.
        std::vector<SubtitleCue> cues{{1, 2, L"stale"}};
        ASSERT_TRUE(LoadSubtitleFile(Fixture(c.Name), c.Format, cues)) << c.Name;
        // An ASSERT, because the loop below indexes c.Cues by the size of cues.
        ASSERT_EQ(cues.size(), c.Cues.size()) << c.Name;
        for (std::size_t i = 0; i < cues.size(); ++i) {
            EXPECT_EQ(cues[i].StartUs, c.Cues[i].StartUs) << c.Name << i;
            EXPECT_EQ(cues[i].EndUs, c.Cues[i].EndUs) << c.Name << i;
            EXPECT_EQ(cues[i].Text, c.Cues[i].Text) << c.Name << i;
        }
    }
    // The same bytes as WebVTT lack the signature: no cues, the list emptied.
    std::vector<SubtitleCue> cues{{1, 2, L"stale"}};
    EXPECT_FALSE(LoadSubtitleFile(Fixture(L"basic.srt"), SubtitleFormat::WebVtt, cues));
    EXPECT_TRUE(cues.empty());
}

TEST(SubtitleFile, OnlyDiskFilesOfOneByteTo8MiBAreRead) {
    z9test::TempFolder folder;
    const std::string cue = "00:00:01,000 --> 00:00:02,000\nx\n\n";
    // Writes the big-endian marker, then a zero byte before each ASCII character. The
    // one-character string is needed because a literal holding just a zero would append nothing.
    const auto utf16be = [](const std::string& ascii) {
        std::string bytes = "\xFE\xFF";
        for (const char c : ascii) bytes += std::string(1, '\0') + c;
        return bytes;
    };
    // The padding follows the blank line that ends the cue, so it forms a block of its own without
    // a timing, and the file still gives one cue. size must not be less than cue.size(), or the
    // unsigned subtraction wraps.
    const auto padded = [&](std::size_t size) { return cue + std::string(size - cue.size(), 'a'); };  // one line
    const struct {
        const char* Name;
        std::string Bytes;
        bool Ok;
    } cases[] = {
        {"empty", "", false},
        {"one byte", "x", false},
        {"8 MiB", padded(kSubtitleMaxFileBytes), true},
        {"8 MiB + 1", padded(kSubtitleMaxFileBytes + 1), false},
        {"UTF-16 BE", utf16be(cue), true},
    };
    for (const auto& c : cases) {
        const std::wstring path = folder.File(L"clip.srt");
        ASSERT_TRUE(z9test::WriteFileBytes(path, c.Bytes));
        std::vector<SubtitleCue> cues;
        EXPECT_EQ(LoadSubtitleFile(path, SubtitleFormat::Srt, cues), c.Ok) << c.Name;
        // A refused file must leave no cue, an accepted one just the cue at its start.
        EXPECT_EQ(cues.size(), c.Ok ? 1u : 0u) << c.Name;
    }

    std::vector<SubtitleCue> cues;
    EXPECT_FALSE(LoadSubtitleFile(folder.File(L"missing.srt"), SubtitleFormat::Srt, cues));
    // The extension is right and the path exists, so the refusal has to come from its being a
    // folder.
    ASSERT_TRUE(CreateDirectoryW(folder.File(L"folder.srt").c_str(), nullptr));
    EXPECT_FALSE(LoadSubtitleFile(folder.File(L"folder.srt"), SubtitleFormat::Srt, cues));

    // A pipe that would hand over a valid file is not a disk file.
    const std::wstring pipeName = L"\\\\.\\pipe\\z9-subtitles-" + std::to_wstring(GetCurrentProcessId());
    // Outbound means this end writes, so a client may open the name for reading and the open alone
    // need not fail. The process id in the name keeps two test runs at the same time apart.
    HANDLE pipe = CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE, 1, 4096, 4096, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(LoadSubtitleFile(pipeName, SubtitleFormat::Srt, cues));
    EXPECT_TRUE(cues.empty());
    CloseHandle(pipe);
}

}  // namespace
