/*
 * Checks the identity of a media file: the normalised path, the record key name made from it, the
 * size and write time read from disk, and the rule for when a file counts as watched to the end.
 * Path and key tests belong together, since differently spelled paths reach one record only if
 * they are normalised before being hashed.
 */
#include "persistence/MediaFileIdentity.h"

#include "TestFolders.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

// Passed through MakeIdentityPath so that it has the same upper-case spelling as the result it is
// compared with.
std::wstring CurrentDirectory() {
    wchar_t buffer[MAX_PATH];
    const DWORD length = GetCurrentDirectoryW(MAX_PATH, buffer);
    return MakeIdentityPath(std::wstring(buffer, length));
}

TEST(MediaFileIdentity, IdentityPathNormalisesSpelling) {
    // Trailing separators go, except the one after a drive's colon: without it C: would no longer
    // name the root.
    struct Case {
        const wchar_t* Input;
        const wchar_t* Expected;
    } cases[] = {
        {L"c:/videos/movie.mkv", L"C:\\VIDEOS\\MOVIE.MKV"},
        {L"D:\\FOLDER\\", L"D:\\FOLDER"},
        {L"D:\\Folder\\\\\\", L"D:\\FOLDER"},
        {L"C:\\", L"C:\\"},
        {L"c:/", L"C:\\"},
        {L"", L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.Expected, MakeIdentityPath(c.Input)) << c.Input;
    }
    EXPECT_EQ(CurrentDirectory() + L"\\CLIP.MP4", MakeIdentityPath(L"clip.mp4"));
}

TEST(MediaFileIdentity, LongPathsUpToTheLimit) {
    // The accepted path has 32003 characters. The one with 33000 letters is beyond what Windows
    // allows for a path and gives an empty string, not a shortened path that might match another
    // file.
    std::wstring longPath = L"C:\\" + std::wstring(32000, L'a');
    EXPECT_EQ(longPath.size(), MakeIdentityPath(longPath).size());
    EXPECT_EQ(L"", MakeIdentityPath(L"C:\\" + std::wstring(33000, L'a')));
}

TEST(MediaFileIdentity, RecordKeyNames) {
    // Fixed names pin the hash itself. If it changed, records stored under the earlier names would
    // no longer be found.
    EXPECT_EQ(L"CBF29CE484222325", RecordKeyName(std::wstring()));
    EXPECT_EQ(L"605E19A8F2ADBDBD", RecordKeyName(L"ABC"));
    // Spellings of one file share one record key.
    const std::wstring key = RecordKeyName(MakeIdentityPath(L"c:\\videos\\a.mkv"));
    EXPECT_EQ(key, RecordKeyName(MakeIdentityPath(L"C:/VIDEOS/A.MKV")));
    EXPECT_EQ(key, RecordKeyName(MakeIdentityPath(L"C:\\Videos\\A.mkv\\")));
    // Non-ASCII units hash both bytes.
    EXPECT_NE(RecordKeyName(L"\x0141"), RecordKeyName(L"\x0041"));
}

TEST(MediaFileIdentity, ProbeFillsOnlyForExistingFiles) {
    z9test::TempFolder folder;
    const std::wstring file = folder.File(L"Clip One.mp4");
    ASSERT_TRUE(z9test::WriteFileBytes(file, std::string(1234, 'x')));

    MediaFileIdentity identity;
    ASSERT_TRUE(ProbeMediaFileIdentity(file, identity));
    EXPECT_EQ(MakeIdentityPath(file), identity.IdentityPath);
    EXPECT_EQ(1234, identity.SizeBytes);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data));
    // The high half is widened to 64 bits before the shift, since shifting a 32-bit value by 32 is
    // undefined.
    EXPECT_EQ(static_cast<int64_t>((static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                                   data.ftLastWriteTime.dwLowDateTime),
              identity.LastWriteTicks);

    const MediaFileIdentity before{L"UNCHANGED", 7, 9};
    // A folder, a missing file and an empty path all fail, and a failure must leave the caller's
    // identity as it was.
    for (const std::wstring& path : {folder.Path(), folder.File(L"missing.mp4"), std::wstring()}) {
        MediaFileIdentity out = before;
        EXPECT_FALSE(ProbeMediaFileIdentity(path, out)) << path;
        EXPECT_EQ(before.IdentityPath, out.IdentityPath);
        EXPECT_EQ(7, out.SizeBytes);
        EXPECT_EQ(9, out.LastWriteTicks);
    }
}

TEST(MediaFileIdentity, CompletedRule) {
    // The rows fit a limit at the later of two points: 95 percent of the duration, and 30 seconds
    // before the end, in microseconds. For one minute that is 57 seconds; for two hours 95 percent
    // would be 6840 seconds, so 7170 decides. Whole-number rounding makes 9 of 10 enough.
    struct Case {
        int64_t Position, Duration;
        bool Completed;
    } cases[] = {
        {570'000'000, 600'000'000, true},
        {569'999'999, 600'000'000, false},
        {57'000'000, 60'000'000, true},
        {56'999'999, 60'000'000, false},
        {9, 10, true},
        {8, 10, false},
        {7'170'000'000, 7'200'000'000, true},
        {7'169'000'000, 7'200'000'000, false},
        {1, 1, true},
        {0, 2, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.Completed, IsWatchedToEnd(c.Position, c.Duration)) << c.Position << " of " << c.Duration;
    }
}

}  // namespace
