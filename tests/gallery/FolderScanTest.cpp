// The bounded folder walk: one tree generated on disk per run with each limit at and past
// its edge, the small cases beside it, a link made on the Linux side, then scripted
// listings for what a real disk cannot be made to do (refused large fetches, failures
// mid-read, blocked calls).
#include "gallery/VideoFolderScan.h"

#include "ScriptedDirectory.h"
#include "TestFolders.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using z9test::ScriptedDirectory;
using z9test::ScriptedFolder;

const ScanCheck kNever = [] { return false; };

bool MakeFolder(const std::wstring& path) { return CreateDirectoryW(path.c_str(), nullptr) != FALSE; }
bool MakeFile(const std::wstring& path) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

// The tree, once per run: each limit's folder at its edge; the past-edge case adds one.
class FolderScanTree : public testing::Test {
protected:
    static void SetUpTestSuite() {
        Root = std::make_unique<z9test::TempFolder>();
        const std::wstring& root = Root->Path();
        // Spread over folders of at most 500 names (Wine looks a new name up against every
        // name of its folder): 100 folders of 499 videos are 50000 entries recursively.
        ASSERT_TRUE(MakeFolder(root + L"\\entries"));
        for (int f = 0; f < 100; ++f) {
            const std::wstring folder = root + L"\\entries\\e" + std::to_wstring(f);
            ASSERT_TRUE(MakeFolder(folder));
            for (int i = 0; i < 499; ++i) ASSERT_TRUE(MakeFile(folder + L"\\v" + std::to_wstring(i) + L".mp4"));
        }
        ASSERT_TRUE(MakeFile(root + L"\\entries\\notes.txt"));
        // 100 folders of 99 subfolders: 10000 folders entered by a recursive scan.
        ASSERT_TRUE(MakeFolder(root + L"\\folders"));
        for (int f = 0; f < 100; ++f) {
            const std::wstring folder = root + L"\\folders\\f" + std::to_wstring(f);
            ASSERT_TRUE(MakeFolder(folder));
            for (int i = 0; i < 99; ++i) ASSERT_TRUE(MakeFolder(folder + L"\\g" + std::to_wstring(i)));
        }
        // A chain d\d\...\d of 65 levels below `depth`, a video on each level.
        std::wstring level = root + L"\\depth";
        ASSERT_TRUE(MakeFolder(level));
        for (int i = 1; i <= 65; ++i) {
            level += L"\\d";
            ASSERT_TRUE(MakeFolder(level));
            ASSERT_TRUE(MakeFile(level + L"\\v.mkv"));
        }
        // The small cases: a top folder with two subfolders and three videos among others.
        const std::wstring small = root + L"\\small";
        for (const wchar_t* folder : {L"", L"\\Sub", L"\\Sub\\Deep", L"\\Other", L"\\empty"}) {
            ASSERT_TRUE(MakeFolder(small + folder));
        }
        for (const wchar_t* file : {L"\\a.mp4", L"\\b.MKV", L"\\c.webm", L"\\d.txt", L"\\Sub\\s.mov",
                                    L"\\Sub\\Deep\\x.ts", L"\\Sub\\Deep\\y.doc", L"\\Other\\o.avi"}) {
            ASSERT_TRUE(MakeFile(small + file));
        }
    }
    static void TearDownTestSuite() { Root.reset(); }

    static std::wstring At(const wchar_t* relative) { return Root->Path() + L"\\" + relative; }

    static std::vector<std::wstring> Names(const FolderScanOutcome& out) {
        std::vector<std::wstring> names;
        for (const GalleryEntry& entry : out.Entries) names.push_back(entry.Name);
        return names;
    }

    static inline std::unique_ptr<z9test::TempFolder> Root;
};

FolderScanOutcome Scan(const std::wstring& folder, bool recursive) {
    return ScanVideoFolder(folder, kNever, recursive, kNever);
}

TEST_F(FolderScanTree, LimitsAtAndPastTheirEdges) {
    struct Case {
        const wchar_t* Name;
        std::wstring Folder;
        bool Recursive;
        const wchar_t* AddFolder;  // made before the scan, to pass the edge
        const wchar_t* AddFile;
        std::size_t Entries;
        bool Truncated, FolderLimit, DepthLimit;
    };
    const Case cases[] = {
        {L"50000 entries", At(L"entries"), true, nullptr, nullptr, 50000, false, false, false},
        {L"10000 folders entered", At(L"folders"), true, nullptr, nullptr, 100, false, false, false},
        {L"depth 64 read", At(L"depth\\d"), true, nullptr, nullptr, 1 + 65, false, false, false},
        {L"depth 65 not read", At(L"depth"), true, nullptr, nullptr, 1 + 64, false, false, true},
        {L"50001 entries", At(L"entries"), true, nullptr, L"entries\\e7\\last.mp4", 50000, true, false, false},
        {L"10001 folders entered", At(L"folders"), true, L"folders\\f7\\last", nullptr, 100, false, true, false},
    };
    for (const Case& c : cases) {
        if (c.AddFolder) ASSERT_TRUE(MakeFolder(At(c.AddFolder)));
        if (c.AddFile) ASSERT_TRUE(MakeFile(At(c.AddFile)));
        const FolderScanOutcome out = Scan(c.Folder, c.Recursive);
        EXPECT_FALSE(out.Error) << c.Name;
        EXPECT_EQ(out.Entries.size(), c.Entries) << c.Name;
        EXPECT_EQ(out.Truncated, c.Truncated) << c.Name;
        EXPECT_EQ(out.FolderLimitReached, c.FolderLimit) << c.Name;
        EXPECT_EQ(out.DepthLimitReached, c.DepthLimit) << c.Name;
        EXPECT_EQ(out.SkippedFolders, 0u) << c.Name;
        EXPECT_FALSE(out.Cancelled || out.Abandoned) << c.Name;
    }
}

TEST_F(FolderScanTree, ListsInEnumerationOrderWithRelativeNames) {
    const std::wstring small = At(L"small");
    // The file system's own order of the top folder, from the bare calls.
    std::vector<std::wstring> enumerated;
    WIN32_FIND_DATAW data;
    const HANDLE search = FindFirstFileW((small + L"\\*").c_str(), &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L".." || name == L"d.txt") continue;
        enumerated.push_back(name);
    } while (FindNextFileW(search, &data));
    FindClose(search);

    const FolderScanOutcome flat = Scan(small, false);
    EXPECT_EQ(Names(flat), enumerated);  // 3 folders and 3 videos, as enumerated
    EXPECT_EQ(flat.FolderPath, small);
    for (const GalleryEntry& entry : flat.Entries) {
        EXPECT_EQ(entry.FullPath, small + L"\\" + entry.Name);
        EXPECT_EQ(entry.HasIdentityLastWriteTicks, !entry.IsFolder) << entry.Name;
        EXPECT_NE(entry.ModifiedTime, 0u) << entry.Name;
        if (!entry.IsFolder) EXPECT_EQ(entry.IdentityLastWriteTicks, static_cast<std::int64_t>(entry.ModifiedTime));
    }

    // Recursive: the top folder as before, then the subtree's videos under relative names.
    const FolderScanOutcome deep = Scan(small, true);
    std::vector<std::wstring> names = Names(deep);
    ASSERT_GE(names.size(), enumerated.size());
    EXPECT_EQ(std::vector<std::wstring>(names.begin(), names.begin() + enumerated.size()), enumerated);
    const std::set<std::wstring> below(names.begin() + enumerated.size(), names.end());
    EXPECT_EQ(below, (std::set<std::wstring>{L"Sub\\s.mov", L"Sub\\Deep\\x.ts", L"Other\\o.avi"}));
    // Depth first, the last enumerated subfolder first: Sub's files stay together.
    const auto s = std::find(names.begin(), names.end(), L"Sub\\s.mov");
    const auto x = std::find(names.begin(), names.end(), L"Sub\\Deep\\x.ts");
    EXPECT_EQ(std::abs(static_cast<int>(s - x)), 1);
}

TEST_F(FolderScanTree, TopFolderCases) {
    struct Case {
        const wchar_t* Name;
        std::wstring Folder;
        int Error;
        std::size_t Entries;
    };
    const Case cases[] = {
        {L"missing", At(L"missing"), ERROR_PATH_NOT_FOUND, 0},
        {L"missing below a file", At(L"small\\a.mp4\\x"), ERROR_DIRECTORY, 0},
        {L"empty", At(L"small\\empty"), 0, 0},
        {L"long-path prefix", L"\\\\?\\" + At(L"small"), 0, 6},
        {L"trailing separator", At(L"small\\"), 0, 6},
    };
    for (const Case& c : cases) {
        const FolderScanOutcome out = Scan(c.Folder, false);
        if (c.Error == ERROR_DIRECTORY) {
            EXPECT_TRUE(out.Error) << c.Name;  // Windows and Wine name this failure differently
        } else {
            EXPECT_EQ(out.Error.value(), c.Error) << c.Name;
        }
        if (out.Error) EXPECT_EQ(out.Error.category(), std::system_category()) << c.Name;
        EXPECT_EQ(out.Entries.size(), c.Entries) << c.Name;
    }
    // A folder used as given: the trailing separator is not doubled.
    EXPECT_EQ(Scan(At(L"small\\"), false).Entries.front().FullPath.find(L"\\\\", 2), std::wstring::npos);
}

// The link is made on the Linux side before the run (CreateSymbolicLinkW makes nothing
// under Wine); it lists as a folder but is never entered.
TEST(FolderScanLink, ListsALinkWithoutEnteringIt) {
    const char* linux = std::getenv("Z9_GALLERY_LINK_TREE");
    ASSERT_NE(linux, nullptr);
    std::wstring tree = L"Z:";
    for (const char* p = linux; *p; ++p) tree += *p == '/' ? L'\\' : static_cast<wchar_t>(*p);
    const DWORD attributes = GetFileAttributesW((tree + L"\\link").c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    ASSERT_TRUE(attributes & FILE_ATTRIBUTE_REPARSE_POINT) << "the set-up's link is missing";

    const FolderScanOutcome out = ScanVideoFolder(tree, kNever, true, kNever);
    std::set<std::wstring> names;
    for (const GalleryEntry& entry : out.Entries) names.insert(entry.Name);
    EXPECT_EQ(names, (std::set<std::wstring>{L"link", L"target", L"target\\inside.mp4"}));
}

TEST(FolderScanScripted, RetriesWithoutLargeFetchAndCountsSkippedFolders) {
    ScriptedDirectory dir;
    const DWORD folder = FILE_ATTRIBUTE_DIRECTORY;
    dir.Folders[L"T"] = {{{L"a.mp4", 0},
                          {L"denied", folder},
                          {L"gone", folder},
                          {L"broken", folder},
                          {L"vanishing", folder},
                          {L"ok", folder}},
                         0,
                         true};
    dir.Folders[L"T\\denied"].OpenError = ERROR_ACCESS_DENIED;
    dir.Folders[L"T\\gone"].OpenError = ERROR_PATH_NOT_FOUND;  // vanished before it was entered: not counted
    dir.Folders[L"T\\broken"] = {{{L"b.mp4", 0}}, 0, false, ERROR_ACCESS_DENIED};
    dir.Folders[L"T\\vanishing"] = {{{L"c.mp4", 0}}, 0, false, ERROR_PATH_NOT_FOUND};  // mid-read: counted
    dir.Folders[L"T\\ok"] = {{{L"d.mp4", 0}}};
    const FolderScanOutcome out = ScanVideoFolder(L"T", kNever, true, kNever, dir);
    EXPECT_FALSE(out.Error);
    EXPECT_EQ(out.SkippedFolders, 3u);
    EXPECT_EQ(out.Entries.size(), 6u + 3u);  // a.mp4, five folders, then b, c and d
    EXPECT_EQ(dir.PlainOpens.load(), 1);     // only the top folder refused the large fetch
    EXPECT_EQ(out.Entries[0].SizeBytes, 2u);
}

TEST(FolderScanScripted, TopFolderFailuresAndStops) {
    struct Case {
        const wchar_t* Name;
        ScriptedFolder Top;
        int StopAfterChecks;  // the stop test answers true from this check on; -1 never
        bool UserCancel;
        int Error;
        std::size_t Entries;
        bool Cancelled, Abandoned;
    };
    const std::vector<std::pair<std::wstring, DWORD>> five = {
        {L"1.mp4", 0}, {L"2.mp4", 0}, {L"3.mp4", 0}, {L"4.mp4", 0}, {L"5.mp4", 0}};
    const Case cases[] = {
        {L"no entries at all", {{}, ERROR_FILE_NOT_FOUND}, -1, false, 0, 0, false, false},
        {L"denied", {{}, ERROR_ACCESS_DENIED}, -1, false, ERROR_ACCESS_DENIED, 0, false, false},
        {L"fails mid-read", {five, 0, false, ERROR_NETNAME_DELETED}, -1, false, ERROR_NETNAME_DELETED, 0, false, false},
        {L"user cancel keeps the entries", {five}, 7, true, 0, 3, true, false},
        {L"newer request abandons", {five}, 7, false, 0, 0, false, true},
        {L"stopped before it began", {five}, 0, false, 0, 0, false, true},
    };
    for (const Case& c : cases) {
        ScriptedDirectory dir;
        dir.Folders[L"T"] = c.Top;
        int checks = 0;
        const ScanCheck stop = [&] { return c.StopAfterChecks >= 0 && checks++ >= c.StopAfterChecks; };
        const ScanCheck user = [&] { return c.UserCancel; };
        const FolderScanOutcome out = ScanVideoFolder(L"T", stop, false, user, dir);
        EXPECT_EQ(out.Error.value(), c.Error) << c.Name;
        EXPECT_EQ(out.Entries.size(), c.Entries) << c.Name;
        EXPECT_EQ(out.Cancelled, c.Cancelled) << c.Name;
        EXPECT_EQ(out.Abandoned, c.Abandoned) << c.Name;
    }
}

TEST(FolderScanScripted, AnAbortedCallEndsAsTheUsersCancelOrAbandoned) {
    for (const bool user : {true, false}) {
        ScriptedDirectory dir;
        dir.Folders[L"T"] = {{{L"a.mp4", 0}, {L"S", FILE_ATTRIBUTE_DIRECTORY}, {L"b.mp4", 0}}};
        dir.Folders[L"T\\S"].BlockAtOpen = true;
        std::atomic<bool> stopped{false};
        const HANDLE self = OpenThread(THREAD_ALL_ACCESS, FALSE, GetCurrentThreadId());
        // The stop arrives with the abort, as the service's cancel does it: from another thread.
        std::thread canceller([&] {
            WaitForSingleObject(dir.Entered, INFINITE);
            stopped = true;
            while (WaitForSingleObject(dir.Left, 10) == WAIT_TIMEOUT) CancelSynchronousIo(self);
        });
        const FolderScanOutcome out = ScanVideoFolder(
            L"T", [&] { return stopped.load(); }, true, [&] { return user && stopped.load(); }, dir);
        canceller.join();
        CloseHandle(self);
        EXPECT_EQ(out.Cancelled, user);
        EXPECT_EQ(out.Abandoned, !user);
        EXPECT_EQ(out.Entries.size(), user ? 3u : 0u);
        EXPECT_FALSE(out.Error);
    }
}

TEST(MakeRelativePath, RelatesPathsLexically) {
    const struct {
        const wchar_t* Entry;
        const wchar_t* Folder;
        const wchar_t* Expected;
    } cases[] = {
        {L"\\\\?\\C:\\V\\a\\b.mp4", L"\\\\?\\C:\\V", L"a\\b.mp4"},
        {L"C:\\V\\a.mp4", L"D:\\V", L""},
        {L"C:\\V", L"C:\\V", L"."},
        {L"C:\\V\\Season 1\\Episode 01.mkv", L"C:\\V", L"Season 1\\Episode 01.mkv"},
        {L"C:/V/a/b.mp4", L"C:\\V\\", L"a\\b.mp4"},
        {L"C:\\V\\a.mp4", L"C:\\V\\x\\..\\y", L"..\\a.mp4"},
        {L"C:\\V\\a.mp4", L"V", L""},             // absolute against relative
        {L"\\\\?\\C:\\V\\a.mp4", L"C:\\V", L""},  // only one of them prefixed
        {L"\\\\server\\share\\a.mp4", L"\\\\server\\share", L"a.mp4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakeRelativePath(c.Entry, c.Folder), c.Expected) << c.Entry << L" | " << c.Folder;
}

}  // namespace
