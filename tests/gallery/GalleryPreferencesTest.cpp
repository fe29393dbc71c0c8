// The gallery's preferences on the real registry of the test's own prefix: each stored value
// through Load to its member and back through Save, the write caches, lists too long to read
// back, and favourites whose folder vanished (real folders on C:, other drive kinds through
// the drive-type seam); the path helpers as tables.
#include "common/UniqueHkey.h"
#include "gallery/GalleryPaths.h"
#include "gallery/GalleryPreferences.h"
#include "gallery/PathKey.h"

#include "TestFolders.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <knownfolders.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// Every fixture test works on this one key: Store writes raw values below it, GalleryPreferences
// loads and saves there, and ReadBack and ValueCount look at the result. It has to be the key the
// preferences use, or stored values would never reach Load.
constexpr wchar_t kKey[] = L"Software\\Q9\\Z9IzevaVuvida\\Explorer";

// A registry value as stored: its type and bytes.
struct Stored {
    DWORD Type = REG_NONE;
    std::vector<BYTE> Bytes;
    bool operator==(const Stored&) const = default;
};
// gtest finds this by the argument type and uses it for failed comparisons. The number is read
// only after the type and the size of four bytes match, so a malformed DWORD prints just its type
// and size.
void PrintTo(const Stored& value, std::ostream* out) {
    *out << "type " << value.Type << ", " << value.Bytes.size() << " bytes";
    if (value.Type == REG_DWORD && value.Bytes.size() == 4)
        *out << ": " << *reinterpret_cast<const DWORD*>(value.Bytes.data());
}

// Takes the length from size(), so embedded NULs stay in, and adds the terminator. Sz(L"") is
// therefore two bytes, which is not the same as a REG_SZ value with no bytes at all.
Stored Sz(const std::wstring& text) {
    const auto* begin = reinterpret_cast<const BYTE*>(text.c_str());
    return {REG_SZ, std::vector<BYTE>(begin, begin + (text.size() + 1) * sizeof(wchar_t))};
}
Stored Dword(DWORD value) {
    const auto* begin = reinterpret_cast<const BYTE*>(&value);
    return {REG_DWORD, std::vector<BYTE>(begin, begin + sizeof(value))};
}

// Creates the key if needed and writes the bytes unchecked, so a row can store a wrong type or an
// empty string value. A failed ASSERT leaves only this helper; the calling test goes on.
void Store(const wchar_t* name, const Stored& value) {
    UniqueHkey key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, key.Put(), nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(
        RegSetValueExW(key.Get(), name, 0, value.Type, value.Bytes.data(), static_cast<DWORD>(value.Bytes.size())),
        ERROR_SUCCESS);
}

// Returns the raw type and bytes, so a comparison also covers the terminator and the registry
// type. A missing key, a missing value and a failed read all give nullopt.
std::optional<Stored> ReadBack(const wchar_t* name) {
    UniqueHkey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, key.Put()) != ERROR_SUCCESS) return std::nullopt;
    DWORD type = 0;
    DWORD size = 0;
    // With no buffer the query only reports the type and size, which sizes the vector for the
    // second query.
    if (RegQueryValueExW(key.Get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
    Stored value{type, std::vector<BYTE>(size)};
    if (RegQueryValueExW(key.Get(), name, nullptr, &type, value.Bytes.data(), &size) != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

// A missing key counts as 0 values, so a test that deleted the key can expect 0 without creating
// it again.
DWORD ValueCount() {
    UniqueHkey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, key.Put()) != ERROR_SUCCESS) return 0;
    DWORD values = 0;
    RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                     nullptr, nullptr);
    return values;
}

// Puts a bar between entries, so {a, b} becomes "a|b" and a failure shows the whole list in one
// line.
std::wstring Joined(const std::vector<std::wstring>& list) {
    std::wstring text;
    for (const std::wstring& entry : list) text += (text.empty() ? L"" : L"|") + entry;
    return text;
}

// Asks the system for real drive types. Tests that need another kind of drive pass their own
// function to Load instead.
const DriveTypeFunction kSystemDrives = &GetDriveTypeW;

class GalleryPreferencesTest : public testing::Test {
protected:
    // Clears the key before each test as well as after it, because an aborted run can leave values
    // behind. The result is ignored since the key is normally absent.
    void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, kKey); }
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, kKey); }
};

// One value stored (or none), what Load makes of it, and what the first Save writes under
// the same name (nullopt: nothing). The save sees the loaded LastDirectory as the current
// folder, as the gallery does before its first listing.
struct ValueCase {
    const char* What;
    // Stored in this order before Load. Some rows need several values, because the sort mode, the
    // older kind and the direction are read together.
    std::vector<std::pair<const wchar_t*, Stored>> Values;
    // Turns the member under test into text, so lists, numbers and flags fit one table.
    std::function<std::wstring(const GalleryPreferences&)> Member;
    std::wstring Loaded;
    // May differ from the stored name: a row can store SortKind and check what is written as
    // SortMode.
    const wchar_t* WrittenName;
    std::optional<Stored> Written;
};

// Joins mode and direction, as in "4 up", because the direction that is loaded depends on the
// mode.
std::wstring SortText(const GalleryPreferences& p) {
    return std::to_wstring(static_cast<int>(p.SortMode)) + (p.SortAscending ? L" up" : L" down");
}

TEST_F(GalleryPreferencesTest, EachStoredValueLoadsIntoItsMemberAndSavesBackNormalized) {
    const z9test::TempFolder folder;
    // A path inside the real temporary folder that is never created, so its drive and parent exist
    // but the folder itself does not.
    const std::wstring gone = folder.File(L"gone");
    const auto favorites = [](const GalleryPreferences& p) { return Joined(p.Favorites); };
    const auto recents = [](const GalleryPreferences& p) { return Joined(p.Recents); };
    // The keys are copied out and sorted, so the comparison does not depend on the order in which
    // the container yields them.
    const auto expanded = [](const GalleryPreferences& p) {
        std::vector<std::wstring> keys(p.ExpandedKeys.begin(), p.ExpandedKeys.end());
        std::sort(keys.begin(), keys.end());
        return Joined(keys);
    };
    // Prints the three flags in bit order from bit 0. The stored 0xFA ends in binary 010, so only
    // bit 1 is set: the text is "010" and the save writes 2.
    const auto mask = [](const GalleryPreferences& p) {
        return std::to_wstring(p.FavoritesRootCollapsed) + std::to_wstring(p.RecentRootCollapsed) +
               std::to_wstring(p.ThisPcRootCollapsed);
    };
    const auto last = [](const GalleryPreferences& p) { return p.LastDirectory; };
    const auto size = [](const GalleryPreferences& p) { return std::to_wstring(p.ThumbnailSize); };
    const auto width = [](const GalleryPreferences& p) { return std::to_wstring(p.NavigatorWidthDip); };
    const auto visible = [](const GalleryPreferences& p) { return std::to_wstring(p.NavigatorVisible); };
    // The length is given because a constructor taking only the pointer would stop at the inner
    // NUL. The path starts as a network path, so the check for vanished folders on fixed drives
    // does not remove it.
    const std::wstring nul(L"\\\\srv\\a\0b", 10);

    const std::vector<ValueCase> cases = {
        {"favourites: case duplicate",
         {{L"Favorites", Sz(L"C:\\users\nZ:\\tmp\nc:\\USERS\n")}},
         favorites,
         L"C:\\users|Z:\\tmp",
         L"Favorites",
         Sz(L"C:\\users\nZ:\\tmp\n")},
        {"favourites: another type", {{L"Favorites", Dword(5)}}, favorites, L"", L"Favorites", Sz(L"")},
        {"favourites: embedded NUL", {{L"Favorites", Sz(nul + L"\n")}}, favorites, nul, L"Favorites", Sz(nul + L"\n")},
        {"favourites: no bytes", {{L"Favorites", Stored{REG_SZ, {}}}}, favorites, L"", L"Favorites", Sz(L"")},
        {"recents: empty pieces, CR kept, no final LF",
         {{L"Recents", Sz(L"\n\nC:\\r\r\nZ:\\s")}},
         recents,
         L"C:\\r\r|Z:\\s",
         L"Recents",
         Sz(L"C:\\r\r\nZ:\\s\n")},
        {"expanded: keys sorted",
         {{L"ExpandedTreePaths", Sz(L"Z:/Tmp\nC:\\Users\\Root\nc:\\users\\root\n")}},
         expanded,
         MakePathKey(L"C:\\Users\\Root") + L"|" + MakePathKey(L"Z:\\Tmp"),
         L"ExpandedTreePaths",
         Sz(MakePathKey(L"C:\\Users\\Root") + L"\n" + MakePathKey(L"Z:\\Tmp") + L"\n")},
        {"mask: other bits ignored",
         {{L"NavigatorRootCollapsedMask", Dword(0xFA)}},
         mask,
         L"010",
         L"NavigatorRootCollapsedMask",
         Dword(2)},
        {"last folder", {{L"LastDirectory", Sz(L"C:\\users")}}, last, L"C:\\users", L"LastDirectory", Sz(L"C:\\users")},
        {"last folder: This PC never written",
         {{L"LastDirectory", Sz(kThisPcPath)}},
         last,
         kThisPcPath,
         L"LastDirectory",
         std::nullopt},
        {"last folder: vanished written empty", {{L"LastDirectory", Sz(gone)}}, last, gone, L"LastDirectory", Sz(L"")},
        {"thumbnail size default", {}, size, L"156", L"ThumbnailSize", Dword(156)},
        {"thumbnail size 0", {{L"ThumbnailSize", Dword(0)}}, size, L"96", L"ThumbnailSize", Dword(96)},
        {"thumbnail size huge", {{L"ThumbnailSize", Dword(0xFFFFFFF)}}, size, L"260", L"ThumbnailSize", Dword(260)},
        {"thumbnail size as text", {{L"ThumbnailSize", Sz(L"200")}}, size, L"156", L"ThumbnailSize", Dword(156)},
        {"sort: absent", {}, SortText, L"3 down", L"SortMode", Dword(3)},
        {"sort: legacy size", {{L"SortKind", Dword(2)}}, SortText, L"4 down", L"SortMode", Dword(4)},
        {"sort: 2 is legacy",
         {{L"SortMode", Dword(2)}, {L"SortKind", Dword(1)}, {L"SortAscending", Dword(1)}},
         SortText,
         L"1 down",
         L"SortAscending",
         Dword(0)},
        {"sort: all bits is legacy", {{L"SortMode", Dword(0xFFFFFFFF)}}, SortText, L"3 down", L"SortMode", Dword(3)},
        {"sort: type has no direction",
         {{L"SortMode", Dword(5)}, {L"SortAscending", Dword(1)}},
         SortText,
         L"5 down",
         L"SortAscending",
         Dword(0)},
        {"sort: size ascending",
         {{L"SortMode", Dword(4)}, {L"SortAscending", Dword(9)}},
         SortText,
         L"4 up",
         L"SortAscending",
         Dword(1)},
        {"navigator width 0", {{L"NavigatorWidthDip", Dword(0)}}, width, L"200", L"NavigatorWidthDip", Dword(200)},
        {"navigator width 40000",
         {{L"NavigatorWidthDip", Dword(40000)}},
         width,
         L"1200",
         L"NavigatorWidthDip",
         Dword(1200)},
        {"navigator hidden", {{L"NavigatorVisible", Dword(0)}}, visible, L"0", L"NavigatorVisible", Dword(0)},
        {"navigator visible as 7", {{L"NavigatorVisible", Dword(7)}}, visible, L"1", L"NavigatorVisible", Dword(1)},
        {"fixed values", {}, visible, L"1", L"SortPersistenceVersion", Dword(2)},
        {"filter mode", {}, visible, L"1", L"GalleryEntryFilterMode", Dword(0)},
    };
    // Each row starts from an empty key and a new object, so nothing remembered as written for the
    // previous row can suppress a write in this one.
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.What);
        RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
        for (const auto& [name, value] : c.Values) Store(name, value);
        GalleryPreferences preferences;
        preferences.Load(kSystemDrives);
        EXPECT_EQ(c.Member(preferences), c.Loaded);
        // A row that expects nothing written deletes the stored value first.
        if (!c.Written) RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, c.WrittenName);
        // False selects folder mode, in which the last folder, the thumbnail size and the sort
        // values are saved too. Passing back the loaded folder keeps the row about what Load
        // produced.
        preferences.Save({false, preferences.LastDirectory}, kSystemDrives);
        EXPECT_EQ(ReadBack(c.WrittenName), c.Written);
    }
}

TEST_F(GalleryPreferencesTest, LibraryModeSavesOnlyListsMaskAndNavigator) {
    GalleryPreferences preferences;
    preferences.Load(kSystemDrives);
    preferences.Save({true, L"C:\\users"}, kSystemDrives);
    for (const wchar_t* name : {L"Favorites", L"Recents", L"ExpandedTreePaths", L"NavigatorRootCollapsedMask",
                                L"NavigatorWidthDip", L"NavigatorVisible"}) {
        EXPECT_TRUE(ReadBack(name).has_value()) << name;
    }
    // Three lists, the mask, and the navigator's width and visibility. The count also catches a
    // value written under a name the loop above does not know.
    EXPECT_EQ(ValueCount(), 6u);
    // The size changes while the library is shown. That save must neither write it nor remember it
    // as written, or the following save in folder mode would skip the 200.
    preferences.ThumbnailSize = 200;
    preferences.Save({true, L"C:\\users"}, kSystemDrives);
    EXPECT_FALSE(ReadBack(L"ThumbnailSize").has_value());
    preferences.Save({false, L"C:\\users"}, kSystemDrives);
    EXPECT_EQ(ReadBack(L"ThumbnailSize"), Dword(200));
    EXPECT_EQ(ReadBack(L"LastDirectory"), Sz(L"C:\\users"));
}

TEST_F(GalleryPreferencesTest, ASecondSaveWritesOnlyWhatChanged) {
    GalleryPreferences preferences;
    preferences.Load(kSystemDrives);
    preferences.Save({false, L"C:\\users"}, kSystemDrives);
    // The six values of library mode plus LastDirectory, ThumbnailSize, SortMode, SortAscending,
    // SortPersistenceVersion and GalleryEntryFilterMode. SortKind is only read, so it is not among
    // them.
    EXPECT_EQ(ValueCount(), 12u);
    // Deleted behind the gallery's back: an unchanged save does not bring them back.
    RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
    // The object compares with what it last wrote, not with the registry, so the deleted key stays
    // deleted.
    preferences.Save({false, L"C:\\users"}, kSystemDrives);
    EXPECT_EQ(ValueCount(), 0u);

    InsertFrontUnique(preferences.Favorites, L"Z:\\tmp", kFavoritesCap);
    preferences.ExpandedKeys.insert(MakePathKey(L"Z:\\tmp"));
    // Set past the limit on purpose: the width is clamped to 1200 when saving too, not just when
    // loading.
    preferences.NavigatorWidthDip = 5000;
    preferences.Save({false, L"Z:\\tmp"}, kSystemDrives);
    EXPECT_EQ(ReadBack(L"Favorites"), Sz(L"Z:\\tmp\n"));
    EXPECT_EQ(ReadBack(L"ExpandedTreePaths"), Sz(MakePathKey(L"Z:\\tmp") + L"\n"));
    EXPECT_EQ(ReadBack(L"NavigatorWidthDip"), Dword(1200));
    EXPECT_EQ(ReadBack(L"LastDirectory"), Sz(L"Z:\\tmp"));
    // Exactly the four changed values come back: favourites, expanded keys, width and last folder.
    // The other eight still match what was last written and stay absent.
    EXPECT_EQ(ValueCount(), 4u);
}

TEST_F(GalleryPreferencesTest, AListTooLongToReadIsKeptUntilTheListChanges) {
    // 0x40000 bytes: one past the readable bound.
    Stored huge = Sz(std::wstring(0x20000 - 1, L'a'));
    ASSERT_EQ(huge.Bytes.size(), 0x40000u);
    Store(L"Favorites", huge);
    Store(L"Recents", huge);
    GalleryPreferences preferences;
    preferences.Load(kSystemDrives);
    EXPECT_TRUE(preferences.Favorites.empty());
    // The lists are empty in memory only because they could not be read. Saving them as empty
    // would destroy what the user had stored, so both values must survive.
    preferences.Save({false, L""}, kSystemDrives);
    EXPECT_EQ(ReadBack(L"Favorites"), huge);
    EXPECT_EQ(ReadBack(L"Recents"), huge);

    // Only the favourites change, so only that value may be replaced. The unread recents stay as
    // they are, which shows that the protection is kept for each list separately.
    InsertFrontUnique(preferences.Favorites, L"Z:\\tmp", kFavoritesCap);
    preferences.Save({false, L""}, kSystemDrives);
    EXPECT_EQ(ReadBack(L"Favorites"), Sz(L"Z:\\tmp\n"));
    EXPECT_EQ(ReadBack(L"Recents"), huge);
}

TEST_F(GalleryPreferencesTest, ALongListIsWrittenWithinWhatCanBeReadBack) {
    GalleryPreferences preferences;
    preferences.Load(kSystemDrives);
    std::vector<std::wstring> paths;
    // A three-digit entry has 407 characters and a line feed, so it takes 816 bytes. All 512 need
    // about 417,000 bytes, well over the 0x40000 that is already too long, so Save has to leave
    // some out.
    for (int i = 0; i < 512; ++i) {
        paths.push_back(L"Z:\\" + std::to_wstring(i) + L"\\" + std::wstring(400, L'x'));
        InsertFrontUnique(preferences.Favorites, paths.back(), kFavoritesCap);
    }
    // Rules out the entry cap as the reason for a shorter list: all 512 are in memory, and any
    // loss below comes from the byte limit.
    ASSERT_EQ(preferences.Favorites.size(), 512u);
    preferences.Save({false, L""}, kSystemDrives);
    const std::optional<Stored> written = ReadBack(L"Favorites");
    ASSERT_TRUE(written.has_value());
    EXPECT_LE(written->Bytes.size(), kMaxExplorerListBytes);

    // Names of folders that do not exist: a network drive keeps them.
    GalleryPreferences reloaded;
    reloaded.Load([](LPCWSTR) -> UINT { return DRIVE_REMOTE; });
    // About 321 entries of 816 bytes fit the limit. The loose bounds show that the list was cut,
    // but not far below what fits.
    ASSERT_GT(reloaded.Favorites.size(), 300u);
    ASSERT_LT(reloaded.Favorites.size(), 512u);
    // The newest favourites are kept, the oldest dropped.
    const std::vector<std::wstring> front(preferences.Favorites.begin(),
                                          preferences.Favorites.begin() + reloaded.Favorites.size());
    EXPECT_EQ(reloaded.Favorites, front);
}

TEST_F(GalleryPreferencesTest, VanishedFavouritesOnFixedDrivesAreDroppedAtLoad) {
    const z9test::TempFolder folder;
    ASSERT_TRUE(CreateDirectoryW(folder.File(L"kept").c_str(), nullptr));
    ASSERT_TRUE(z9test::WriteFileBytes(folder.File(L"file"), "x"));
    struct Favourite {
        std::wstring Path;
        bool Kept;
    };
    // Load drops an entry only when its drive is fixed and no folder is there; a plain file at the
    // path counts as gone. The missing Q: drive, the share and the relative path have no fixed
    // drive to check, so they stay.
    const std::vector<Favourite> favourites = {
        {folder.File(L"kept"), true},          {folder.File(L"gone"), false},
        {folder.File(L"gone\\deeper"), false}, {folder.File(L"file"), false},  // no longer a folder
        {L"Z:\\no such folder", false},        {L"Q:\\no drive", true},
        {L"\\\\server\\share\\films", true},   {L"relative\\films", true},
    };
    std::wstring stored;
    std::vector<std::wstring> kept;
    // Both lists are built in table order, so the comparison also proves that pruning keeps the
    // order of the survivors.
    for (const Favourite& f : favourites) {
        stored += f.Path + L"\n";
        if (f.Kept) kept.push_back(f.Path);
    }
    Store(L"Favorites", Sz(stored));
    GalleryPreferences preferences;
    preferences.Load(kSystemDrives);
    EXPECT_EQ(Joined(preferences.Favorites), Joined(kept));
    // Written back at once, before any save.
    std::wstring pruned;
    for (const std::wstring& path : kept) pruned += path + L"\n";
    // No Save has run yet, so the shortened list in the registry can only come from Load itself.
    EXPECT_EQ(ReadBack(L"Favorites"), Sz(pruned));

    // The same favourites on a removable drive are all kept, and nothing is rewritten.
    Store(L"Favorites", Sz(stored));
    GalleryPreferences removable;
    removable.Load([](LPCWSTR) -> UINT { return DRIVE_REMOVABLE; });
    EXPECT_EQ(removable.Favorites.size(), favourites.size());
    EXPECT_EQ(ReadBack(L"Favorites"), Sz(stored));
}

TEST_F(GalleryPreferencesTest, AFailedWriteIsRetriedAtTheNextSave) {
    // A volatile parent refuses the lasting key below it: every write fails.
    constexpr wchar_t kProduct[] = L"Software\\Q9\\Z9IzevaVuvida";
    // Creating a key that exists merely opens it and ignores the volatile option, so a lasting key
    // left by an earlier test must go first.
    RegDeleteTreeW(HKEY_CURRENT_USER, kProduct);
    UniqueHkey product;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kProduct, 0, nullptr, REG_OPTION_VOLATILE, KEY_WRITE, nullptr,
                              product.Put(), nullptr),
              ERROR_SUCCESS);
    GalleryPreferences preferences;
    preferences.Load(kSystemDrives);
    preferences.Favorites = {L"Z:\\tmp"};
    preferences.Save({false, L"Z:\\tmp"}, kSystemDrives);
    // The value is the same one the failed Save tried to write. If that attempt had been
    // remembered as written, this call would find nothing to do.
    EXPECT_FALSE(preferences.WriteStringIfChanged(L"Recents", L""));
    EXPECT_EQ(ValueCount(), 0u);

    // The handle is closed before the delete, since a key that is still open is not fully removed
    // until its last handle closes. The next save can then create a lasting key.
    product.Reset();
    ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, kProduct), ERROR_SUCCESS);
    preferences.Save({false, L"Z:\\tmp"}, kSystemDrives);
    EXPECT_EQ(ReadBack(L"Favorites"), Sz(L"Z:\\tmp\n"));
    EXPECT_EQ(ReadBack(L"ExpandedTreePaths"), Sz(L""));
    // Nothing changed in memory between the two saves, yet all twelve values arrive, so no failed
    // write was recorded as done.
    EXPECT_EQ(ValueCount(), 12u);
}

TEST(GalleryPathListTest, ParseSerializeAndInsert) {
    EXPECT_TRUE(ParsePathList(L"a\nb\n", 0).empty());
    EXPECT_EQ(ParsePathList(L"a\nb\nc\nd\n", 2), (std::vector<std::wstring>{L"a", L"b"}));
    // The cap counts kept entries, not pieces.
    EXPECT_EQ(ParsePathList(L"a\nA\n\nb\nc", 2), (std::vector<std::wstring>{L"a", L"b"}));
    // Only the line feed separates entries. Spaces and a carriage return belong to the path and
    // are not trimmed.
    EXPECT_EQ(ParsePathList(L" a \r\n", 5), (std::vector<std::wstring>{L" a \r"}));
    // An entry containing a line feed would read back as two paths, so it is left out.
    EXPECT_EQ(SerializePathList({L"a", L"b\nc", L"d"}), L"a\nd\n");
    EXPECT_EQ(SerializePathList({}), L"");

    std::vector<std::wstring> list = {L"C:\\a", L"C:\\b", L"c:\\B", L"C:\\c"};
    // An empty path changes nothing: the list is not even shortened from four entries to the cap
    // of 3.
    InsertFrontUnique(list, L"", 3);
    EXPECT_EQ(list.size(), 4u);
    // Both C:\b and c:\B count as the inserted path and are removed, so the new spelling is in
    // front and three entries remain, just within the cap.
    InsertFrontUnique(list, L"C:\\B", 3);
    EXPECT_EQ(list, (std::vector<std::wstring>{L"C:\\B", L"C:\\a", L"C:\\c"}));
}

TEST(GalleryPathsTest, ParentPaths) {
    // A drive folder's parent keeps the root's backslash, a drive root leads to This PC, and This
    // PC ends the climb with an empty path. "C:" without a separator has no parent.
    const std::vector<std::pair<std::wstring, std::wstring>> cases = {
        {L"D:\\Films\\2024", L"D:\\Films"},
        {L"D:\\Films\\", L"D:\\Films"},
        {L"D:\\Films", L"D:\\"},
        {L"D:\\", kThisPcPath},
        {L"d:/", kThisPcPath},
        {kThisPcPath, L""},
        {L"C:", L""},
        {L"", L""},
        {L"Films", L""},
        {L"\\\\server\\share\\films", L"\\\\server\\share"},
    };
    for (const auto& [path, parent] : cases) EXPECT_EQ(GalleryParentPath(path), parent) << path;
    // Odd inputs answer without failing.
    for (const std::wstring& odd : {std::wstring(L"\\"), std::wstring(L"\\\\?\\UNC\\"), std::wstring(32767, L'a'),
                                    std::wstring(L"C:\\\xD800x")}) {
        // If a path were its own parent, a climb from parent to parent would never end.
        EXPECT_NE(GalleryParentPath(odd), odd);
    }
}

TEST(GalleryPathsTest, AncestorKeysAndThisPc) {
    struct Case {
        const wchar_t* Ancestor;
        const wchar_t* Key;
        bool Expected;
    };
    // The match has to end at a separator, so d:\films is no ancestor of d:\filmsx, and a path is
    // not its own ancestor. Case is compared exactly, so both sides must already be keys in the
    // same form.
    const std::vector<Case> cases = {
        {L"d:\\films", L"d:\\films\\2024", true},
        {L"d:\\films\\", L"d:\\films\\2024", true},
        {L"d:\\films", L"d:\\films", false},
        {L"d:\\films", L"d:\\filmsx", false},
        {L"", L"d:\\films", false},
        {L"d:\\", L"d:\\films", true},
        {L"d:\\films\\2024", L"d:\\films", false},
        {L"D:\\films", L"d:\\films\\2024", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsAncestorKey(c.Ancestor, c.Key), c.Expected) << c.Ancestor << L" " << c.Key;
    // Only the exact spelling counts: another case or a trailing backslash makes it an ordinary
    // path.
    EXPECT_TRUE(IsThisPcPath(L"::V9_EDORUVAV::"));
    EXPECT_FALSE(IsThisPcPath(L"::v9_edoruvav::"));
    EXPECT_FALSE(IsThisPcPath(L"::V9_EDORUVAV::\\"));
}

TEST(GalleryPathsTest, KnownFolders) {
    const std::wstring videos = ProbeKnownFolderPath(FOLDERID_Videos);
    ASSERT_FALSE(videos.empty());
    EXPECT_NE(GetFileAttributesW(videos.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
    // An id that belongs to no known folder: the probe answers with an empty path.
    const KNOWNFOLDERID unknown = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    EXPECT_EQ(ProbeKnownFolderPath(unknown), L"");
}

}  // namespace
