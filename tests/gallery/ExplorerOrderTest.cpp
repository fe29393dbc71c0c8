// The sort index service's stores and the path key they compare by: the order file is
// checked byte for byte against one built here from its layout, its damaged variants are
// refused, and a refused save leaves the good file as it was.
#include "gallery/ExplorerOrderFile.h"
#include "gallery/PathKey.h"

#include "TestFolders.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Shifts the value out low byte first, so U32(40) gives the bytes 28 00 00 00. The expected files
// therefore spell out their byte order instead of copying an integer from memory.
std::string U32(std::uint32_t value) {
    return {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
            static_cast<char>(value >> 24)};
}

// Copies the UTF-16 code units as they lie in memory, two bytes each and without a terminator:
// L"a.mp4" becomes 10 bytes.
std::string Units(const std::wstring& text) {
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
}

// An order file as the layout lays it out: header, folder, then each name with its length.
std::string OrderFile(const std::wstring& folder, const std::vector<std::wstring>& names, std::uint32_t version = 1) {
    // Both sizes count code units or names, not bytes. The four fields take 16 bytes, which puts
    // the name count at offset 12, where the damaged variants overwrite it.
    std::string bytes = U32(0x314F4531) + U32(version) + U32(static_cast<std::uint32_t>(folder.size())) +
                        U32(static_cast<std::uint32_t>(names.size())) + Units(folder);
    // An empty name still adds its four zero length bytes, which is how the zero-length case below
    // is built.
    for (const auto& name : names) bytes += U32(static_cast<std::uint32_t>(name.size())) + Units(name);
    return bytes;
}

// Binary mode keeps line-ending translation from changing bytes before they are compared. A file
// that cannot be opened reads as an empty string.
std::string ReadBytes(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool MakeFile(const std::wstring& path) { return z9test::WriteFileBytes(path, ""); }

class ExplorerOrderFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(ExplorerOrderFilePath().empty());
        Folder = Temp.Path();
        ASSERT_TRUE(MakeFile(Folder + L"\\a.mp4"));
        ASSERT_TRUE(MakeFile(Folder + L"\\b.mkv"));
        ASSERT_TRUE(MakeFile(Folder + L"\\notes.txt"));
        ASSERT_TRUE(CreateDirectoryW((Folder + L"\\Sub").c_str(), nullptr));
        // The listing order differs on purpose from the order saved in the load test, so a result
        // that merely followed Items would be caught. Only Sub has its third field true, and the 7
        // is the same for every item.
        for (const wchar_t* name : {L"Sub", L"b.mkv", L"a.mp4", L"notes.txt"}) {
            Items.push_back({Folder + L"\\" + name, 7, std::wstring(name) == L"Sub"});
        }
    }
    z9test::TempFolder Temp;
    std::wstring Folder;
    std::vector<SortIndexItem> Items;
};

TEST(PathKeyTest, EverySpellingOfOnePathHasOneKey) {
    z9test::TempFolder temp;
    // The relative row is resolved against the process's current directory, so that directory is
    // set before any key is made. Its expected key starts from the key of the folder itself,
    // because the temporary path may contain capitals.
    ASSERT_TRUE(SetCurrentDirectoryW(temp.Path().c_str()));
    std::wstring current = MakePathKey(temp.Path());
    struct Case {
        std::wstring Path, Key;
    } cases[] = {
        {L"", L""},
        {L"C:\\Videos\\Clip.MP4", L"c:\\videos\\clip.mp4"},
        {L"C:/Videos//Sub/../Clip.mp4", L"c:\\videos\\clip.mp4"},
        {L"C:\\Videos\\.\\Sub\\", L"c:\\videos\\sub\\"},
        {L"C:\\..\\Videos", L"c:\\videos"},
        {L"\\\\Server\\Share\\Dir\\..\\Film.mkv", L"\\\\server\\share\\film.mkv"},
        {L"Rel\\Clip.mp4", current + L"\\rel\\clip.mp4"},
    };
    for (const auto& c : cases) EXPECT_EQ(MakePathKey(c.Path), c.Key) << std::string(c.Path.begin(), c.Path.end());
}

TEST(PathKeyTest, LexicalNormalFormLeavesTheDiskAlone) {
    struct Case {
        std::wstring Path, Normal;
    } cases[] = {
        {L"a/./b/../c", L"a\\c"},
        {L"a\\b\\..", L"a\\"},
        {L"a\\..", L"."},
        {L"..\\a\\.\\", L"..\\a\\"},
        {L"..\\..\\", L"..\\.."},
        {L"C:\\..\\x", L"C:\\x"},
        {L"\\\\Srv\\Sh\\..\\x", L"\\\\Srv\\x"},
        {L"C:a\\\\b", L"C:a\\b"},
        {L"", L"."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LexicalNormalPath(c.Path), c.Normal) << std::string(c.Path.begin(), c.Path.end());
}

// Pins exact values as well as equality, so a changed hash fails here even if it still folds case
// correctly.
TEST(DateTakenCacheValueNameTest, HashIgnoresOnlyAsciiCase) {
    EXPECT_EQ(DateTakenCacheValueName(L"abc"), L"E16801510DB89EFD");
    EXPECT_EQ(DateTakenCacheValueName(L"ABC"), L"E16801510DB89EFD");
    EXPECT_EQ(DateTakenCacheValueName(L""), L"14650FB0739D0383");
    // The two names differ only in U+00C9 against U+00E9, a case pair outside ASCII. Folding with
    // a Unicode-aware function would make them equal and fail this line.
    EXPECT_NE(DateTakenCacheValueName(L"C:\\\u00C9t\u00E9.mp4"), DateTakenCacheValueName(L"C:\\\u00E9t\u00E9.mp4"));
}

TEST_F(ExplorerOrderFileTest, SaveWritesTheLayoutByteForByte) {
    // The folder is given with mixed separators, a dot, a doubled slash and a dot dot, yet the
    // file must hold the plain Folder\Sub. The paths do not lie in Sub: only their last components
    // are written.
    ASSERT_TRUE(SaveExplorerOrderFile(Folder + L"/./Sub//../Sub",
                                      {Folder + L"\\b.mkv", Folder + L"\\Sub", Folder + L"\\a.mp4"}));
    EXPECT_EQ(ReadBytes(ExplorerOrderFilePath()), OrderFile(Folder + L"\\Sub", {L"b.mkv", L"Sub", L"a.mp4"}));
    // The sibling with the .tmp suffix must not remain after a successful save.
    EXPECT_EQ(GetFileAttributesW((ExplorerOrderFilePath() + L".tmp").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(ExplorerOrderFileTest, RefusedSavesLeaveTheGoodFile) {
    ASSERT_TRUE(SaveExplorerOrderFile(Folder, {Folder + L"\\a.mp4"}));
    const std::string good = ReadBytes(ExplorerOrderFilePath());
    // One more than the limit. The 32768 equal paths saved at the end are accepted, so the count
    // alone decides and repeated paths are no reason to refuse.
    std::vector<std::wstring> tooMany(32769, Folder + L"\\a.mp4");
    struct Case {
        const char* Name;
        std::wstring Folder;
        std::vector<std::wstring> Paths;
    } cases[] = {
        {"empty folder", L"", {Folder + L"\\a.mp4"}},
        {"no paths", Folder, {}},
        {"32769 paths", Folder, tooMany},
        {"last component dot", Folder, {Folder + L"\\a.mp4", Folder + L"\\."}},
        {"empty last component", Folder, {Folder + L"\\Sub\\"}},
        {"dot dot", Folder, {Folder + L"\\.."}},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(SaveExplorerOrderFile(c.Folder, c.Paths)) << c.Name;
        // Compared after each refusal, so a save that truncates or replaces the file before it
        // checks its input is caught at the row that did it.
        EXPECT_EQ(ReadBytes(ExplorerOrderFilePath()), good) << c.Name;
    }
    std::vector<std::wstring> most(32768, Folder + L"\\a.mp4");
    EXPECT_TRUE(SaveExplorerOrderFile(Folder, most));
}

TEST_F(ExplorerOrderFileTest, LoadKeepsTheSavedOrderOfListedVideosAndFolders) {
    // Each entry tests one rule: gone.mp4 is not in Items, notes.txt is listed but is no video,
    // SUB differs from the listing in case, and A.mp4 repeats a.mp4.
    ASSERT_TRUE(SaveExplorerOrderFile(
        Folder, {Folder + L"\\gone.mp4", Folder + L"\\a.mp4", Folder + L"\\notes.txt", Folder + L"\\SUB",
                 Folder + L"\\unlisted.mkv", Folder + L"\\b.mkv", Folder + L"\\A.mp4"}));
    // Puts the file on disk while Items still lacks it, so its absence from the result shows that
    // the listing decides and not the disk.
    ASSERT_TRUE(MakeFile(Folder + L"\\unlisted.mkv"));
    std::vector<std::wstring> order;
    ASSERT_TRUE(LoadExplorerOrderFile(Folder, Items, order));
    // SUB comes back in the saved spelling, and of the two spellings of a.mp4 the first one wins.
    EXPECT_EQ(order, (std::vector<std::wstring>{Folder + L"\\a.mp4", Folder + L"\\SUB", Folder + L"\\b.mkv"}));

    z9test::TempFolder other;
    // The vector still holds three paths from the load above, so finding it empty proves that a
    // refused load clears its output.
    EXPECT_FALSE(LoadExplorerOrderFile(other.Path(), Items, order));
    EXPECT_TRUE(order.empty());
}

TEST_F(ExplorerOrderFileTest, DamagedFilesGiveNoOrder) {
    const std::string good = OrderFile(Folder, {L"a.mp4"});
    std::string oversize = good;
    // 0x2000001 is 32 MiB plus one byte. The content still begins as a valid file, so the header
    // gives no cause for refusal.
    oversize.resize(0x2000001, '\0');
    std::string pastEnd = OrderFile(Folder, {});
    // Starts from a file without names and sets the count at offset 12 to one. The entry added
    // next claims 40 units, 80 bytes, but only 10 bytes follow.
    pastEnd.replace(12, 4, U32(1));
    pastEnd += U32(40) + Units(L"a.mp4");
    struct Case {
        const char* Name;
        std::string Bytes;
    } cases[] = {
        {"0 bytes", ""},
        {"32 MiB + 1", oversize},
        {"version 2", OrderFile(Folder, {L"a.mp4"}, 2)},
        {"bad magic", "1EO2" + good.substr(4)},
        {"zero-length name", OrderFile(Folder, {L""})},
        {"name with a separator", OrderFile(Folder, {L"Sub\\a.mp4"})},
        {"dot dot name", OrderFile(Folder, {L".."})},
        {"length past the end", pastEnd},
        {"short header", good.substr(0, 10)},
        {"no entries", OrderFile(Folder, {})},
        {"another folder", OrderFile(Folder + L"\\Sub", {L"a.mp4"})},
    };
    ASSERT_TRUE(z9test::WriteFileBytes(ExplorerOrderFilePath(), good));
    std::vector<std::wstring> order;
    // Loading the undamaged file first shows that folder, items and layout agree, so each refusal
    // below comes from the damage.
    ASSERT_TRUE(LoadExplorerOrderFile(Folder, Items, order));
    for (const auto& c : cases) {
        ASSERT_TRUE(z9test::WriteFileBytes(ExplorerOrderFilePath(), c.Bytes)) << c.Name;
        EXPECT_FALSE(LoadExplorerOrderFile(Folder, Items, order)) << c.Name;
        EXPECT_TRUE(order.empty()) << c.Name;
    }
}

}  // namespace
