// The gallery's ordering and search as tables of cases, the anchor's landing entry, and the
// This PC drives and captions through the drive seams (and on the system's own drives).
#include "gallery/GalleryDrives.h"
#include "gallery/GalleryOrdering.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Each test hands small hand-made listings or drive tables to one function and compares the whole
// result, so a wrong position, a missing entry and an extra one all show. File fills in an entry
// and the Taken and Folder builders start from it; Names turns the index order that OrderListing
// returns back into names. The drive tests pass lambdas in the place of the system calls, and the
// last one passes the real calls. No state is carried from one test to the next.
GalleryEntry File(const wchar_t* name, std::uint64_t size = 0, std::uint64_t modified = 0) {
    GalleryEntry entry;
    entry.Name = name;
    entry.FullPath = std::wstring(L"C:\\v\\") + name;
    entry.SizeBytes = size;
    entry.ModifiedTime = modified;
    return entry;
}

// Sets the flag as well as the value. File leaves both alone, which is how one listing can mix
// entries with and without a date taken.
GalleryEntry Taken(const wchar_t* name, std::uint64_t taken, std::uint64_t modified = 0) {
    GalleryEntry entry = File(name, 0, modified);
    entry.DateTaken = taken;
    entry.HasDateTaken = true;
    return entry;
}

// Size and modified time are 999, above every file in the tables. A folder sorted by its own
// values would come last in ascending order, so finding it first shows that folders are kept
// apart.
GalleryEntry Folder(const wchar_t* name) {
    GalleryEntry entry = File(name, 999, 999);
    entry.IsFolder = true;
    return entry;
}

// The order holds indices into the listing, and each must be below its size because operator[]
// does not check.
std::vector<std::wstring> Names(const std::vector<GalleryEntry>& listing, const std::vector<std::uint64_t>& order) {
    std::vector<std::wstring> names;
    for (const std::uint64_t index : order) names.push_back(listing[index].Name);
    return names;
}

TEST(GalleryOrdering, EachModeAndDirection) {
    // clip10 and clip2 tie on size 5, so the name decides. Comparing digits as numbers puts 2
    // before 10; comparing character by character would put clip10 first.
    const std::vector<GalleryEntry> sized{File(L"clip10", 5), Folder(L"zeta"), File(L"big", 9), File(L"clip2", 5)};
    // b has no date taken and sorts by its modified time among the taken dates; c and e have neither.
    const std::vector<GalleryEntry> dated{Taken(L"a", 300), File(L"b", 0, 200), File(L"e"),
                                          Taken(L"d", 100), File(L"c"),         Folder(L"f")};
    // The type order uses the extension as EntryExtension gives it: empty for .mkv and noext, a
    // lone dot for x., then .avi, .mkv and .MP4. Case is folded, since an upper-case M would
    // otherwise sort before the a of .avi.
    const std::vector<GalleryEntry> typed{File(L"b.MP4"), File(L"a.mkv"), File(L"x."),     File(L".mkv"),
                                          File(L"c.avi"), File(L"noext"), Folder(L"g.zip")};
    const std::vector<GalleryEntry> explorer{File(L"x"), File(L"y"), Folder(L"F"), File(L"z"), File(L"w")};
    // One position per entry of explorer, by the same index; -1 marks a file without one. z has 0
    // and x has 1, so they lead the files, and y and w follow in listing order.
    const std::vector<std::int64_t> positions{1, -1, 0, 0, -1};  // the folder's position is never read
    struct Case {
        const char* What;
        const std::vector<GalleryEntry>* Listing;
        std::int32_t Mode;
        bool Ascending;
        std::vector<std::wstring> Expected;
    };
    // Equal keys fall back to the name: by modified time a, c, d and e are all 0 and come out
    // alphabetically before b with 200. Descending reverses the files, ties included, but the
    // folder stays first.
    const std::vector<Case> cases{
        {"size ascending, ties by logical name", &sized, 4, true, {L"zeta", L"clip2", L"clip10", L"big"}},
        {"size descending reverses both", &sized, 4, false, {L"zeta", L"big", L"clip10", L"clip2"}},
        {"date taken ascending", &dated, 0, true, {L"f", L"c", L"e", L"d", L"b", L"a"}},
        {"date taken descending", &dated, 0, false, {L"f", L"a", L"b", L"d", L"e", L"c"}},
        {"modified ascending", &dated, 1, true, {L"f", L"a", L"c", L"d", L"e", L"b"}},
        {"type", &typed, 5, true, {L"g.zip", L".mkv", L"noext", L"x.", L"c.avi", L"a.mkv", L"b.MP4"}},
        {"type ignores the direction",
         &typed,
         5,
         false,
         {L"g.zip", L".mkv", L"noext", L"x.", L"c.avi", L"a.mkv", L"b.MP4"}},
        {"explorer: unordered files keep the listing order", &explorer, 3, true, {L"F", L"z", L"x", L"y", L"w"}},
        {"explorer ignores the direction", &explorer, 3, false, {L"F", L"z", L"x", L"y", L"w"}},
        {"an unknown mode is the explorer order", &explorer, 7, true, {L"F", L"z", L"x", L"y", L"w"}},
    };
    for (const Case& c : cases) {
        const std::vector<std::int64_t> none;
        // Only the explorer listing has positions; the other modes must work with an empty vector.
        // The listing's address picks the keys, so each explorer case has to point at that same
        // object.
        const auto& keys = c.Listing == &explorer ? positions : none;
        EXPECT_EQ(Names(*c.Listing, OrderListing(*c.Listing, {c.Mode, c.Ascending}, keys)), c.Expected) << c.What;
    }
    EXPECT_EQ(Names(explorer, OrderListing(explorer, {3, true}, {})),
              (std::vector<std::wstring>{L"F", L"x", L"y", L"z", L"w"}))
        << "without positions the listing order stays";
}

TEST(GalleryOrdering, Extensions) {
    // Only the last path component counts, and a dot that starts it begins no extension. A colon
    // after the file name cuts off a stream name, while the one after a drive letter does not.
    // Case is returned as written, and unpaired surrogates and very long paths pass through
    // unchanged.
    const std::vector<std::pair<std::wstring, std::wstring>> cases{
        {L"C:\\v\\a.b.mkv", L".mkv"},
        {L"C:\\v\\.mkv", L""},
        {L"C:\\v\\x.", L"."},
        {L"C:\\v\\a", L""},
        {L"C:\\v\\..", L""},
        {L"C:\\v\\f.mp4:stream", L".mp4"},
        {L"C:\\v\\a.MKV", L".MKV"},
        {L"C:clip.avi", L".avi"},
        {L"C:\\v/b.ts", L".ts"},
        {L"C:\\v.d\\noext", L""},
        {L"", L""},
        {L"C:\\", L""},
        {L"C:\\v\\a\xD800.mkv", L".mkv"},
        {L"C:\\v\\b.\xDC00", L".\xDC00"},
        {L"C:\\v\\" + std::wstring(32767, L'x') + L".ts", L".ts"},
    };
    for (const auto& [path, extension] : cases) {
        // Narrowing each character loses anything outside the char range, which is acceptable as
        // the text is only the failure message.
        EXPECT_EQ(EntryExtension(path), extension) << std::string(path.begin(), path.end());
    }
}

TEST(GallerySearch, TokensStartLaterWordsInOrder) {
    const std::wstring longSearch(600, L'a');
    struct Case {
        std::wstring Search;
        std::wstring Name;
        bool Matches;
    };
    // Each token must start a word, and each uses up a word of its own, so "new new" needs two. A
    // digit after a letter starts no word, hence 2 misses x264. An empty search matches
    // everything, but one holding only separators matches nothing.
    const std::vector<Case> cases{
        {L"new york", L"New.York.2021.mkv", true},
        {L"new york", L"new-yorker.mp4", true},
        {L"new york", L"york new.mkv", false},
        {L"york", L"Newyork.mkv", false},
        {L"---", L"a-b.mkv", false},
        {L"   ", L"a b.mkv", false},
        {L"", L"anything", true},
        {L"2", L"Season 2", true},
        {L"2", L"20 Years", true},
        {L"2", L"x264", false},
        {L"NEW", L"new.mkv", true},
        {L"new new", L"new.mkv", false},
        {L"new new", L"New new.mkv", true},
        {longSearch, L"a.mkv", false},
        {longSearch, longSearch, true},
        {L"a", L"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SearchMatches(c.Search, c.Name), c.Matches)
            << std::string(c.Search.begin(), c.Search.end()).substr(0, 20) << " / "
            << std::string(c.Name.begin(), c.Name.end()).substr(0, 20);
    }
}

TEST(GalleryOrdering, AnchorEntryByPathElseTheOldIndexCapped) {
    const std::vector<GalleryEntry> listing{File(L"a.mp4"), File(L"B.mp4"), File(L"c.mp4")};
    EXPECT_EQ(FindAnchorEntry({}, L"C:\\v\\a.mp4", 0), -1);
    // The old index is 0, so a result of 1 can only come from the path match.
    EXPECT_EQ(FindAnchorEntry(listing, L"c:/V/b.MP4", 0), 1) << "separators and case folded";
    EXPECT_EQ(FindAnchorEntry(listing, L"C:\\v\\gone.mp4", 1), 1);
    // The path is gone and index 9 is past the end, so the result is the last entry, 2. An empty
    // listing has no last entry and gives -1.
    EXPECT_EQ(FindAnchorEntry(listing, L"C:\\v\\gone.mp4", 9), 2);
    EXPECT_EQ(FindAnchorEntry(listing, L"", 5), 2);
    EXPECT_EQ(FindAnchorEntry(listing, L"C:\\v\\a.mp4\\", 5), 2) << "a trailing separator is another spelling";
}

// Drives as a test names them: a root's type and volume name.
struct Drive {
    UINT Type;
    // False makes the volume name lookup fail, as for a drive that cannot be read.
    bool Readable;
    std::wstring Volume;
};

TEST(GalleryDrives, CaptionsAndTheFixedDrivesInTheSystemsOrder) {
    const std::map<std::wstring, Drive> drives{
        {L"D:\\", {DRIVE_FIXED, true, L"Archive"}},   {L"C:\\", {DRIVE_FIXED, true, L""}},
        {L"E:\\", {DRIVE_CDROM, true, L"DVD"}},       {L"Z:\\", {DRIVE_REMOTE, true, L"share"}},
        {L"F:\\", {DRIVE_REMOVABLE, true, L"Stick"}}, {L"G:\\", {DRIVE_FIXED, false, L""}},
        {L"H:\\", {DRIVE_UNKNOWN, true, L"odd"}},
    };
    // An unknown root gets the type GetDriveTypeW reports for a root path that does not exist.
    const DriveTypeFunction type = [&](LPCWSTR root) {
        const auto found = drives.find(root);
        return found == drives.end() ? UINT{DRIVE_NO_ROOT_DIR} : found->second.Type;
    };
    const VolumeNameFunction volume = [&](LPCWSTR root, std::wstring& name) {
        const auto found = drives.find(root);
        if (found == drives.end() || !found->second.Readable) return false;
        name = found->second.Volume;
        return true;
    };
    // The volume name appears only for a fixed disk that has one: DVD, share, Stick and odd are
    // readable yet left out. A text that is no drive root gets no letter in brackets.
    const std::vector<std::pair<std::wstring, std::wstring>> captions{
        {L"C:\\", L"Local disk (C:)"},     {L"D:\\", L"Local disk \u2014 Archive (D:)"},
        {L"E:\\", L"Optical drive (E:)"},  {L"Z:\\", L"Network drive (Z:)"},
        {L"F:\\", L"Removable disk (F:)"}, {L"G:\\", L"Local disk (G:)"},
        {L"H:\\", L"Local disk (H:)"},     {L"X", L"Local disk"},
    };
    for (const auto& [root, caption] : captions) {
        EXPECT_EQ(DriveDisplayLabel(root, type, volume), caption) << std::string(root.begin(), root.end());
    }

    // Five roots of four characters, each with its null, and the final null make 21. The length
    // must be given because the string would otherwise end at the first null.
    const std::wstring strings(L"D:\\\0E:\\\0C:\\\0Z:\\\0G:\\\0\0", 21);
    std::vector<DWORD> asked;
    // Behaves like GetLogicalDriveStringsW: a buffer that is too small yields the size needed with
    // the final null, 21, and a successful copy yields the length without it, 20.
    const LogicalDrivesFunction system = [&](DWORD length, LPWSTR buffer) {
        asked.push_back(length);
        if (length < strings.size()) return static_cast<DWORD>(strings.size());
        std::copy(strings.begin(), strings.end(), buffer);
        return static_cast<DWORD>(strings.size() - 1);
    };
    // D comes before C, so the roots are not sorted. G stays although it is unreadable, as only
    // the type is asked for.
    EXPECT_EQ(FixedDriveRoots(system, type), (std::vector<std::wstring>{L"D:\\", L"C:\\", L"G:\\"}));
    // The first call asks for the size with length 0, the second offers 21 + 2 = 23 characters.
    EXPECT_EQ(asked, (std::vector<DWORD>{0, static_cast<DWORD>(strings.size() + 2)}));
    // Zero is a failed call, and the two huge sizes must give an empty list too. Adding 2 to the
    // largest one in 32 bits would wrap to 1.
    for (const DWORD length : {DWORD{0}, DWORD{65536}, DWORD{0xFFFFFFFF}}) {
        EXPECT_TRUE(FixedDriveRoots([&](DWORD, LPWSTR) { return length; }, type).empty()) << length;
    }
    EXPECT_TRUE(FixedDriveRoots([](DWORD length, LPWSTR) { return length == 0 ? DWORD{8} : DWORD{0}; }, type).empty())
        << "a second call that fails lists nothing";
}

TEST(GalleryDrives, TheSystemsDrivesUnderWine) {
    const DriveTypeFunction type = [](LPCWSTR root) { return GetDriveTypeW(root); };
    const auto roots =
        FixedDriveRoots([](DWORD length, LPWSTR buffer) { return GetLogicalDriveStringsW(length, buffer); }, type);
    ASSERT_FALSE(roots.empty());
    EXPECT_EQ(roots.front(), L"C:\\");
    // Only the start and the end are compared, because the machine's own volume name may stand
    // between them.
    EXPECT_EQ(DriveDisplayLabel(L"C:\\", type, &SystemVolumeName).substr(0, 10), L"Local disk");
    EXPECT_TRUE(DriveDisplayLabel(L"C:\\", type, &SystemVolumeName).ends_with(L" (C:)"));
}

}  // namespace
