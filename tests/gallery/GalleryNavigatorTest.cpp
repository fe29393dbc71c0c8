// The gallery's navigator tree on the real tree control with the real folder tree scanner,
// over temporary folders on C: and the 20,000-folder tree on Z:: the roots and their
// texts, lazy child listings and their placeholders, the walk down to the list's folder,
// the collapse hold, stars at the row geometry, stale results, and the row geometry alone.
#include "common/AppMessageIds.h"
#include "gallery/GalleryDrives.h"
#include "gallery/GalleryMessageIds.h"
#include "gallery/GalleryPreferences.h"
#include "gallery/NavigatorRows.h"
#include "gallery/PathKey.h"
#include "gallery/PlayerGalleryWindow.h"

#include "TestFolders.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Each test writes the registry values it wants, has MakeGallery build a gallery that loads them,
// and then drives the tree control with sent messages. Tree listings come back as posted messages,
// so they take effect only while Events pumps, and a check made before pumping sees the state in
// between. Expectations are read from two sides, the tree control's items and the gallery's own
// navigator state and preferences. The item helpers go through GalleryObject, so MakeGallery has
// to run before them. A rebuild replaces the tree's items, which is why paths are looked up again
// with ItemOf instead of keeping handles.
constexpr wchar_t kExplorerKey[] = L"Software\\Q9\\Z9IzevaVuvida\\Explorer";

// An ASSERT in a void helper leaves only the helper, so after a failed write the calling test
// still runs on, already marked as failed.
void WriteExplorer(const wchar_t* name, const std::wstring& text) {
    // The size is in bytes and includes the terminating NUL: a text of 2 units is stored as (2 +
    // 1) x 2 = 6 bytes. The call also has to create the key, which SetUp has just deleted.
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kExplorerKey, name, REG_SZ, text.c_str(),
                              static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
}

void WriteExplorerDword(const wchar_t* name, DWORD value) {
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kExplorerKey, name, REG_DWORD, &value, sizeof value), ERROR_SUCCESS);
}

std::wstring ReadExplorer(const wchar_t* name) { return ReadExplorerString(name); }

// Every path ends in a newline, the last one too: {a, b} becomes "a\nb\n", and an empty list
// becomes an empty string.
std::wstring JoinLines(const std::vector<std::wstring>& paths) {
    std::wstring text;
    for (const std::wstring& path : paths) text += path + L"\n";
    return text;
}

// Counts the tree results the gallery window receives while the test pumps.
struct Pump {
    // Set by MakeGallery once the window exists; only results queued for this window are counted.
    HWND Gallery = nullptr;
    // Runs on over the whole test and includes results the gallery then drops as stale, so a test
    // takes the difference between two readings.
    int TreeDeliveries = 0;

    // Runs until the queue is empty, so messages posted by the handlers it dispatches to are
    // handled in the same call. Counting happens before the dispatch and does not depend on what
    // the gallery does with the result.
    void Once() {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.hwnd == Gallery && message.message == WM_APP_GALLERY_TREE_CHILDREN) ++TreeDeliveries;
            DispatchMessageW(&message);
        }
    }
    // Pumps until the condition holds, waking on every message; false past 20 s.
    bool Until(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            Once();
            // Tested after pumping and before the deadline, so a condition met by the last
            // messages still counts as success.
            if (condition()) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            // The 100 ms limit lets a condition that comes true without a message be noticed, and
            // keeps the deadline checked when the queue stays silent.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
        }
    }
};

// Owns a real main window and the gallery inside it. Main is created for each test in SetUp, the
// gallery only when the test calls MakeGallery, because the preferences have to be in the registry
// by then.
class NavigatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Removes what an earlier test or run left behind; a key that does not exist is fine, so
        // the result is ignored.
        RegDeleteTreeW(HKEY_CURRENT_USER, kExplorerKey);
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &MainProcedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"Z9NavigatorTestMain";
        // The class stays registered for the life of the process, so from the second test on this
        // call fails and the window is created from the class already there.
        RegisterClassW(&windowClass);
        Main = CreateWindowExW(0, windowClass.lpszClassName, L"navigator", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1000,
                               800, nullptr, nullptr, windowClass.hInstance, nullptr);
        // Without a main window every gallery Create refuses; say why rather than fail each test alone.
        ASSERT_TRUE(Main) << "no main window, error " << GetLastError();
        // Stored only after the window exists: messages sent during its creation find a null
        // pointer in MainProcedure and take the default path.
        SetWindowLongPtrW(Main, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    // The main window's side of a navigation: the path claimed from the gallery.
    static LRESULT CALLBACK MainProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<NavigatorTest*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        // GalleryObject is null before MakeGallery and again while reset destroys the gallery, so
        // a message arriving at those times goes to the default procedure.
        if (self && self->GalleryObject && message == WM_APP_GALLERY_NAVIGATE) {
            std::wstring path;
            // The message carries only an id in lParam and the path has to be claimed with it. A
            // failed claim records nothing, though the message still counts as handled.
            if (self->GalleryObject->ClaimPayload(static_cast<std::uint64_t>(lParam), path)) {
                self->Navigations.push_back(path);
            }
            return 1;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }
    void TearDown() override {
        // The gallery was created in Main, so it goes first, while that window still exists. After
        // a failed SetUp the pointer is null and the reset does nothing.
        GalleryObject.reset();
        DestroyWindow(Main);
    }

    // Made after the test has written the preferences it wants loaded.
    PlayerGalleryWindow& MakeGallery(PlayerGalleryEnvironment environment = {}) {
        // The environment is moved in, so a test that needs one of its functions later copies it
        // beforehand.
        GalleryObject = std::make_unique<PlayerGalleryWindow>(std::move(environment));
        EXPECT_TRUE(GalleryObject->Create(Main));
        GalleryObject->Layout(1000, 800);
        Events.Gallery = GalleryObject->GalleryWindow();
        return *GalleryObject;
    }

    HWND TreeControl() const { return GalleryObject->ControlHandles().Tree; }

    // `how` is one of the TVGN codes. For TVGN_ROOT and TVGN_CARET the item plays no part, so
    // callers pass null.
    HTREEITEM Next(HTREEITEM item, UINT how) const {
        return reinterpret_cast<HTREEITEM>(
            SendMessageW(TreeControl(), TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(item)));
    }
    std::wstring Text(HTREEITEM item) const {
        // Zeroed so that a failed read gives an empty text; 256 units including the NUL is the
        // longest text returned, anything beyond is cut.
        wchar_t text[256]{};
        TVITEMW read{};
        read.mask = TVIF_TEXT;
        read.hItem = item;
        read.pszText = text;
        read.cchTextMax = 256;
        SendMessageW(TreeControl(), TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&read));
        return text;
    }
    // Reads the flag behind the expand glyph, not whether child items exist: a folder that has not
    // been listed yet can carry the flag.
    bool HasChildrenFlag(HTREEITEM item) const {
        TVITEMW read{};
        read.mask = TVIF_CHILDREN;
        read.hItem = item;
        SendMessageW(TreeControl(), TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&read));
        return read.cChildren != 0;
    }
    bool Expanded(HTREEITEM item) const {
        // A null item counts as not expanded, so the result of ItemOf can be passed straight in.
        // The answer is masked again because the control may return other state bits too.
        return item && (SendMessageW(TreeControl(), TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), TVIS_EXPANDED) &
                        TVIS_EXPANDED) != 0;
    }
    // Direct children only, in display order. Placeholder lines are items like any other and are
    // included, and TVI_ROOT as the parent gives the roots.
    std::vector<HTREEITEM> Children(HTREEITEM parent) const {
        std::vector<HTREEITEM> children;
        for (HTREEITEM child = Next(parent, TVGN_CHILD); child; child = Next(child, TVGN_NEXT))
            children.push_back(child);
        return children;
    }
    std::vector<std::wstring> ChildTexts(HTREEITEM parent) const {
        std::vector<std::wstring> texts;
        for (HTREEITEM child : Children(parent)) texts.push_back(Text(child));
        return texts;
    }
    std::vector<std::wstring> RootTexts() const { return ChildTexts(TVI_ROOT); }
    // The folder item of the path (case ignored), null when it is not in the tree.
    HTREEITEM ItemOf(const std::wstring& path) const {
        // Goes through the gallery's own map from item to path. The handle found is good only
        // until the next rebuild, for example by ToggleNavigatorFilter.
        for (const auto& [item, itemPath] : GalleryObject->NavigatorTree().Paths) {
            if (MakePathKey(itemPath) == MakePathKey(path)) return item;
        }
        return nullptr;
    }
    // Empty when nothing is selected, and also when the selected item has no entry in Paths.
    std::wstring CaretPath() const {
        const auto& paths = GalleryObject->NavigatorTree().Paths;
        const auto found = paths.find(Next(nullptr, TVGN_CARET));
        return found == paths.end() ? std::wstring() : found->second;
    }
    RECT Row(HTREEITEM item) const {
        RECT row{};
        // TVM_GETITEMRECT takes the item handle from the start of the very RECT it fills. FALSE
        // asks for the whole row and not just the text's part of it.
        std::memcpy(&row, &item, sizeof item);
        SendMessageW(TreeControl(), TVM_GETITEMRECT, FALSE, reinterpret_cast<LPARAM>(&row));
        return row;
    }
    // The message is sent, not queued, so the control has handled it when this returns, while
    // results posted by other threads still wait for the pump.
    void Click(HTREEITEM item, int x, UINT message = WM_LBUTTONDOWN) {
        // Scrolls the item into view and opens closed parents, so it has to come before the row is
        // measured. A row from 0 to 31 is then hit at y = 15.
        SendMessageW(TreeControl(), TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
        const RECT row = Row(item);
        SendMessageW(TreeControl(), message, MK_LBUTTON, MAKELPARAM(x, (row.top + row.bottom) / 2));
    }
    // The star zone's middle at 96 dpi and 100 %.
    void ClickStar(HTREEITEM item) {
        RECT client{};
        GetClientRect(TreeControl(), &client);
        // The zone is the last 24 pixels of the row, so its middle lies 12 from the right edge: x
        // = 228 in a client area 240 wide.
        Click(item, client.right - 12);
    }
    // The glyph's centre at 96 dpi and 100 %: depth x 14 + 9.
    void ClickGlyph(HTREEITEM item) {
        int depth = 0;
        // Counts the parents: a root has depth 0 and is clicked at x = 9, a drive under This PC
        // has depth 1 and is clicked at 23, a folder below it at 37.
        for (HTREEITEM parent = Next(item, TVGN_PARENT); parent; parent = Next(parent, TVGN_PARENT)) ++depth;
        Click(item, depth * 14 + 9);
    }

    HWND Main = nullptr;
    std::unique_ptr<PlayerGalleryWindow> GalleryObject;
    // The claimed paths in order of arrival; following the list must add nothing here, only a
    // selection by the user does.
    std::vector<std::wstring> Navigations;
    Pump Events;
};

// Turns the Unix path in the environment variable into its place on drive Z:, unit by unit:
// /srv/trees becomes Z:\srv\trees. Without the variable the result is Z: alone.
std::wstring GalleryTrees() {
    const char* linux = std::getenv("Z9_GALLERY_TREES");
    std::wstring path = L"Z:";
    for (const char* unit = linux ? linux : ""; *unit; ++unit)
        path += *unit == '/' ? L'\\' : static_cast<wchar_t>(*unit);
    return path;
}

TEST(NavigatorRowsTest, RootTextsLabelsAndGeometry) {
    struct RootCase {
        std::wstring Text;
        NavigatorRootKind Kind;
    };
    // A text that holds both words counts as Favorites, and the match is case-sensitive, so "this
    // pc" is no root.
    for (const RootCase& c : std::vector<RootCase>{{kFavoritesRootText, NavigatorRootKind::Favorites},
                                                   {kRecentRootText, NavigatorRootKind::Recent},
                                                   {kThisPcRootText, NavigatorRootKind::ThisPc},
                                                   {L"Recent Favorites", NavigatorRootKind::Favorites},
                                                   {L"this pc", NavigatorRootKind::None},
                                                   {L"", NavigatorRootKind::None}}) {
        EXPECT_EQ(RootKindOfText(c.Text), c.Kind) << c.Text;
    }
    EXPECT_EQ(std::wstring(kFavoritesRootText), L"\u2605  Favorites");
    EXPECT_EQ(std::wstring(kFolderUnavailableText), L"Unavailable \u2014 refresh to retry");
    EXPECT_EQ(std::wstring(kLoadingFoldersText), L"Loading folders\u2026");

    struct LabelCase {
        std::wstring Path, Label;
    };
    for (const LabelCase& c : std::vector<LabelCase>{{L"C:\\Films\\2021", L"2021"},
                                                     {L"C:\\", L"C:\\"},
                                                     {L"\\\\server\\share\\x", L"x"},
                                                     {L"D:/a/b", L"b"},
                                                     {L"C:\\Films\\", L"C:\\Films\\"},
                                                     {L"", L""}}) {
        EXPECT_EQ(NavigatorFolderLabel(c.Path), c.Label) << c.Path;
    }

    struct GeometryCase {
        int Dpi, Scale, Depth;
        RECT Row;
        int Width;
        double Unit, Glyph, StarLeft, StarTop, StarBottom;
    };
    // The unit is dpi / 96 x scale / 100, and the rest are multiples of it. Third row: 1.5 x 2 =
    // 3, glyph at (1 x 14 + 9) x 3 = 69, star from 500 - 24 x 3 = 428, with 3 x 3 = 9 left free
    // above and below, giving 9 to 71. In the fifth row the margins leave no height, so the star
    // keeps 3 units: 12.84 + 12.84 = 25.68. In the last row the depth stops at 64: 64 x 14 + 9 =
    // 905.
    for (const GeometryCase& c : std::vector<GeometryCase>{
             {96, 100, 0, {0, 0, 240, 31}, 240, 1.0, 9, 216, 3, 28},
             {96, 100, 2, {0, 31, 240, 62}, 240, 1.0, 37, 216, 34, 59},
             {144, 200, 1, {0, 0, 500, 80}, 500, 3.0, 69, 428, 9, 71},
             {96, 50, 0, {0, 0, 240, 31}, 240, 0.7, 6.3, 223.2, 2.1, 28.9},           // unit clamped low
             {480, 500, 0, {0, 0, 900, 10}, 900, 4.28, 38.52, 797.28, 12.84, 25.68},  // clamped high, 3u tall
             {96, 100, 100, {0, 0, 2000, 31}, 2000, 1.0, 905, 1976, 3, 28},           // depth counts up to 64
         }) {
        const NavigatorRowGeometry g = ComputeNavigatorRow(c.Dpi, c.Scale, c.Depth, c.Row, c.Width);
        EXPECT_NEAR(g.Unit, c.Unit, 1e-9);
        EXPECT_NEAR(g.GlyphCenterX, c.Glyph, 1e-9);
        EXPECT_NEAR(g.StarLeft, c.StarLeft, 1e-9);
        EXPECT_NEAR(g.StarTop, c.StarTop, 1e-9);
        EXPECT_NEAR(g.StarBottom, c.StarBottom, 1e-9);
    }
    // The glyph zone uses the unclamped scale: 8 x 0.5 = 4 pixels at 50 %.
    const NavigatorRowGeometry small = ComputeNavigatorRow(96, 50, 0, {0, 0, 240, 31}, 240);
    // The centre is at 9 x 0.7 = 6.3, so the zone ends at 10.3 and takes in 10 but not 11. With
    // the clamped unit it would reach 6.3 + 5.6 = 11.9, and the second check would fail.
    EXPECT_TRUE(InNavigatorGlyphZone(small, {10, 5}));
    EXPECT_FALSE(InNavigatorGlyphZone(small, {11, 5}));
    const NavigatorRowGeometry normal = ComputeNavigatorRow(96, 100, 0, {0, 0, 240, 31}, 240);
    // The left and top edges, 216 and 3, belong to the zone, while the bottom edge, 28, is already
    // outside it.
    EXPECT_TRUE(InNavigatorStarZone(normal, {216, 3}));
    EXPECT_FALSE(InNavigatorStarZone(normal, {215, 15}));
    EXPECT_FALSE(InNavigatorStarZone(normal, {230, 28}));
    EXPECT_FALSE(InNavigatorStarZone(normal, {230, 2}));
}

TEST_F(NavigatorTest, RootsOfEachModeWithTheirItems) {
    z9test::TempFolder temp;
    const std::wstring films = temp.File(L"Films");
    CreateDirectoryW(films.c_str(), nullptr);
    WriteExplorer(L"Favorites", JoinLines({films, L"C:\\"}));
    WriteExplorer(L"Recents", JoinLines({temp.Path()}));
    WriteExplorerDword(L"NavigatorRootCollapsedMask", 1);  // Favorites collapsed before
    PlayerGalleryEnvironment environment;
    static constexpr wchar_t kDrives[] = L"C:\\\0Q:\\\0Z:\\\0";
    environment.LogicalDrives = [](DWORD length, LPWSTR buffer) {
        // Three drives of 4 units each, NUL included, and the final NUL make 13. The function
        // returns 12, the length without the last terminator, and writes nothing into a shorter
        // buffer.
        const auto needed = static_cast<DWORD>(std::size(kDrives));  // with both terminating NULs
        if (length >= needed) std::memcpy(buffer, kDrives, needed * sizeof(wchar_t));
        return needed - 1;
    };
    environment.DriveType = [](LPCWSTR root) { return root[0] == L'Q' ? UINT{DRIVE_REMOVABLE} : UINT{DRIVE_FIXED}; };
    // Copied before the environment is moved into the gallery; the expected drive labels below are
    // computed with the same two functions the gallery uses.
    const DriveTypeFunction driveType = environment.DriveType;
    const VolumeNameFunction volumeName = environment.VolumeName;
    PlayerGalleryWindow& gallery = MakeGallery(std::move(environment));

    ASSERT_EQ(RootTexts(), std::vector<std::wstring>{L"\u25A3  This PC"});
    const HTREEITEM thisPc = Next(nullptr, TVGN_ROOT);
    EXPECT_TRUE(Expanded(thisPc));
    std::vector<std::wstring> expected = {L"Videos", L"Downloads", L"Desktop", L"Documents", L"Pictures"};
    const std::vector<std::wstring> drivePaths = {L"C:\\", L"Q:\\", L"Z:\\"};  // every kind of drive
    const std::vector<HTREEITEM> items = Children(thisPc);
    ASSERT_EQ(items.size(), expected.size() + drivePaths.size());
    const std::vector<std::wstring> texts = ChildTexts(thisPc);
    EXPECT_EQ(std::vector<std::wstring>(texts.begin(), texts.begin() + 5), expected);
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_TRUE(HasChildrenFlag(items[i])) << i;
        if (i < 5) continue;
        EXPECT_EQ(gallery.NavigatorTree().Paths.at(items[i]), drivePaths[i - 5]);
        EXPECT_EQ(texts[i], DriveDisplayLabel(drivePaths[i - 5], driveType, volumeName));
    }

    struct ModeCase {
        std::int32_t Toggle;
        std::int32_t Mode;
        std::wstring Root;
        std::vector<std::wstring> Items;
    };
    // Toggling the active filter returns to mode 0, while toggling the other one switches straight
    // over, as from 1 to 2 in the second case. The order matters, since each case starts from the
    // mode the one before it left.
    const std::vector<ModeCase> cases = {
        {1, 1, L"\u2605  Favorites", {L"Films", L"C:\\"}},
        {2, 2, L"\u21B6  Recent folders", {temp.Path().substr(temp.Path().find_last_of(L'\\') + 1)}},
        {2, 0, L"\u25A3  This PC", {}},
        {1, 1, L"\u2605  Favorites", {L"Films", L"C:\\"}},
        {1, 0, L"\u25A3  This PC", {}},
    };
    for (const ModeCase& c : cases) {
        gallery.ToggleNavigatorFilter(c.Toggle);
        EXPECT_EQ(gallery.NavigatorMode(), c.Mode);
        ASSERT_EQ(RootTexts(), std::vector<std::wstring>{c.Root});
        const HTREEITEM root = Next(nullptr, TVGN_ROOT);
        EXPECT_TRUE(Expanded(root)) << "switching a filter on opens its root even if it was collapsed";
        if (c.Mode == 0) continue;
        EXPECT_EQ(ChildTexts(root), c.Items);
        // Favorites and recent folders are listed without an expand glyph, unlike the folders
        // under This PC.
        for (HTREEITEM item : Children(root)) EXPECT_FALSE(HasChildrenFlag(item));
    }
    // The stored mask started as 1; opening the root cleared the preference as well as the state
    // in the control.
    EXPECT_FALSE(gallery.Preferences().FavoritesRootCollapsed);
}

TEST_F(NavigatorTest, ListsChildrenLazilyWithTheirPlaceholdersAndRetry) {
    z9test::TempFolder temp;
    // Parents come before their subfolders, because CreateDirectoryW makes one level at a time.
    for (const wchar_t* name : {L"A", L"A\\x", L"Empty", L"Gone", L"Gone\\old"}) {
        ASSERT_TRUE(CreateDirectoryW(temp.File(name).c_str(), nullptr));
    }
    WriteExplorer(L"LastDirectory", temp.Path());
    MakeGallery();
    ASSERT_TRUE(Events.Until([&] { return MakePathKey(CaretPath()) == MakePathKey(temp.Path()); }))
        << "the walk reaches the list's folder";
    const HTREEITEM root = ItemOf(temp.Path());
    EXPECT_FALSE(Expanded(root)) << "the walk selects the list's folder without opening it";
    SendMessageW(TreeControl(), TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(root));
    // Waits for three children and not just for any, because the loading placeholder is itself a
    // child.
    ASSERT_TRUE(Events.Until([&] { return ChildTexts(root).size() == 3; }));
    EXPECT_EQ(ChildTexts(root), (std::vector<std::wstring>{L"A", L"Empty", L"Gone"}));

    // Opening a folder shows the loading line until its listing is in.
    const HTREEITEM a = ItemOf(temp.File(L"A"));
    ClickGlyph(a);
    // Nothing has been pumped since the click, so even a finished listing cannot have replaced the
    // placeholder yet.
    EXPECT_EQ(ChildTexts(a), std::vector<std::wstring>{L"Loading folders\u2026"});
    ASSERT_TRUE(Events.Until([&] { return ChildTexts(a) == std::vector<std::wstring>{L"x"}; }));
    EXPECT_TRUE(HasChildrenFlag(a));
    // The set holds path keys and not the paths as typed, so lookups go through MakePathKey.
    EXPECT_TRUE(GalleryObject->Preferences().ExpandedKeys.contains(MakePathKey(temp.File(L"A"))));

    // A folder without subfolders loses its glyph.
    const HTREEITEM empty = ItemOf(temp.File(L"Empty"));
    SendMessageW(TreeControl(), TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(empty));
    ASSERT_TRUE(Events.Until([&] { return !HasChildrenFlag(empty); }));
    EXPECT_TRUE(Children(empty).empty());

    // A folder that cannot be listed offers a retry, which lists it again once it is back.
    const HTREEITEM gone = ItemOf(temp.File(L"Gone"));
    // The subfolder goes first, since RemoveDirectoryW takes only empty folders. The tree still
    // shows Gone, and opening it is what finds out that it is missing.
    ASSERT_TRUE(RemoveDirectoryW(temp.File(L"Gone\\old").c_str()));
    ASSERT_TRUE(RemoveDirectoryW(temp.File(L"Gone").c_str()));
    ClickGlyph(gone);
    ASSERT_TRUE(Events.Until(
        [&] { return ChildTexts(gone) == std::vector<std::wstring>{L"Unavailable \u2014 refresh to retry"}; }));
    const HTREEITEM placeholder = Next(gone, TVGN_CHILD);
    // x = 120 is meant for the placeholder's text. The folder is still missing at this point; it
    // comes back only after the single click has been checked.
    Click(placeholder, 120, WM_LBUTTONDOWN);
    EXPECT_TRUE(Children(gone).size() == 1 && Text(Next(gone, TVGN_CHILD)) == L"Unavailable \u2014 refresh to retry")
        << "a single click on the placeholder only selects it";
    ASSERT_TRUE(CreateDirectoryW(temp.File(L"Gone").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(temp.File(L"Gone\\new").c_str(), nullptr));
    // The folder and its new subfolder exist by now, so the listing started by the double click
    // succeeds and "new" replaces the placeholder.
    Click(Next(gone, TVGN_CHILD), 120, WM_LBUTTONDBLCLK);
    ASSERT_TRUE(Events.Until([&] { return ChildTexts(gone) == std::vector<std::wstring>{L"new"}; }));
    EXPECT_TRUE(Expanded(gone));
}

TEST_F(NavigatorTest, WalksDownToTheListsFolderAndHoldsACollapse) {
    z9test::TempFolder temp;
    const std::wstring films = temp.File(L"Films");
    const std::wstring year = temp.File(L"Films\\2021");
    for (const std::wstring& folder : {films, temp.File(L"Films\\2020"), year, temp.File(L"Other")}) {
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    }
    WriteExplorer(L"LastDirectory", year);
    PlayerGalleryWindow& gallery = MakeGallery();
    ASSERT_TRUE(Events.Until([&] { return MakePathKey(CaretPath()) == MakePathKey(year); }));
    // Every ancestor on the way is open and kept open; the drive is C:.
    for (HTREEITEM parent = Next(ItemOf(year), TVGN_PARENT); parent != gallery.NavigatorTree().ThisPcRoot;
         parent = Next(parent, TVGN_PARENT)) {
        // The way up has to end at This PC. Running out of parents first stops the test here,
        // before null reaches Paths.at.
        ASSERT_TRUE(parent);
        EXPECT_TRUE(Expanded(parent)) << Text(parent);
        EXPECT_TRUE(gallery.Preferences().ExpandedKeys.contains(MakePathKey(gallery.NavigatorTree().Paths.at(parent))));
    }
    // The walk clears its target on arrival, so there is nothing left to select when later
    // listings come in.
    EXPECT_TRUE(gallery.NavigatorTree().PendingSelectPath.empty());

    // The user collapses Films: rebuilding while the list stays there keeps it collapsed.
    ClickGlyph(ItemOf(films));
    EXPECT_FALSE(Expanded(ItemOf(films)));
    EXPECT_TRUE(gallery.NavigatorTree().CollapseHold);
    // Two toggles go to Favorites and back, which builds the This PC tree anew with the list's
    // folder unchanged.
    gallery.ToggleNavigatorFilter(1);
    gallery.ToggleNavigatorFilter(1);
    ASSERT_TRUE(Events.Until([&] { return ItemOf(films) && Expanded(ItemOf(temp.Path())); }))
        << "the open ancestors are opened again";
    // The absence of the 2021 folder means something only once no listing is outstanding; checked
    // earlier, it would hold merely because nothing had arrived.
    ASSERT_TRUE(Events.Until([&] { return gallery.NavigatorTree().Requests.empty(); }));
    EXPECT_FALSE(Expanded(ItemOf(films)));
    // With Films kept closed its children are not listed, so the list's folder has no item and
    // cannot be selected.
    EXPECT_EQ(ItemOf(year), nullptr);
    EXPECT_NE(MakePathKey(CaretPath()), MakePathKey(year));
}

TEST_F(NavigatorTest, FollowsTheListingKeepsOpenFoldersAcrossRebuildsAndNavigatesOnSelection) {
    z9test::TempFolder temp;
    for (const wchar_t* name : {L"A", L"A\\a1", L"B", L"B\\b1"}) {
        ASSERT_TRUE(CreateDirectoryW(temp.File(name).c_str(), nullptr));
    }
    WriteExplorer(L"LastDirectory", temp.Path());
    PlayerGalleryWindow& gallery = MakeGallery();
    // An empty listing is enough here, as the tree follows the path and not the entries.
    gallery.ApplyListing(temp.Path(), {}, -1);
    ASSERT_TRUE(Events.Until([&] { return MakePathKey(CaretPath()) == MakePathKey(temp.Path()); }));
    SendMessageW(TreeControl(), TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(ItemOf(temp.Path())));
    ASSERT_TRUE(Events.Until([&] { return ItemOf(temp.File(L"B")) != nullptr; }));
    SendMessageW(TreeControl(), TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(ItemOf(temp.File(L"A"))));
    SendMessageW(TreeControl(), TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(ItemOf(temp.File(L"B"))));
    ASSERT_TRUE(Events.Until([&] { return gallery.NavigatorTree().Requests.empty(); }));
    // A reference to the live set, so the checks further down see what each later ApplyListing has
    // left in it.
    const auto& open = gallery.Preferences().ExpandedKeys;
    EXPECT_TRUE(open.contains(MakePathKey(temp.File(L"A"))) && open.contains(MakePathKey(temp.File(L"B"))));

    // A rebuild opens both again, their children loaded anew.
    gallery.ToggleNavigatorFilter(2);
    gallery.ToggleNavigatorFilter(2);
    ASSERT_TRUE(Events.Until([&] {
        return ItemOf(temp.File(L"A\\a1")) && ItemOf(temp.File(L"B\\b1")) && gallery.NavigatorTree().Requests.empty();
    }));
    EXPECT_TRUE(Expanded(ItemOf(temp.File(L"A"))) && Expanded(ItemOf(temp.File(L"B"))));

    // The list moves into A: B is closed and forgotten, the ancestors of A stay.
    gallery.ApplyListing(temp.File(L"A"), {}, -1);
    // Checked without pumping: ApplyListing has closed B and moved the selection by the time it
    // returns.
    EXPECT_FALSE(Expanded(ItemOf(temp.File(L"B"))));
    EXPECT_FALSE(open.contains(MakePathKey(temp.File(L"B"))));
    EXPECT_FALSE(open.contains(MakePathKey(temp.File(L"A")))) << "the folder itself is no ancestor of itself";
    EXPECT_TRUE(open.contains(MakePathKey(temp.Path())));
    EXPECT_EQ(MakePathKey(CaretPath()), MakePathKey(temp.File(L"A")));
    EXPECT_EQ(ParsePathList(ReadExplorer(L"ExpandedTreePaths"), 1000).size(), open.size()) << "saved";
    EXPECT_TRUE(Navigations.empty()) << "following the list navigates nowhere";

    // The user selects a folder: the gallery asks the main window for it.
    SetFocus(TreeControl());
    // B was closed above; the ensure-visible step in Click opens it again so that b1 has a row to
    // hit. The navigation is then checked without pumping, so it must have reached MainProcedure
    // before Click returned.
    Click(ItemOf(temp.File(L"B\\b1")), 150);
    EXPECT_EQ(Navigations, std::vector<std::wstring>{temp.File(L"B\\b1")});

    // This PC: every folder is closed and the root selected.
    gallery.ApplyListing(kThisPcPath, {}, -1);
    EXPECT_TRUE(open.empty());
    EXPECT_EQ(Next(nullptr, TVGN_CARET), gallery.NavigatorTree().ThisPcRoot);
    for (const auto& [item, path] : gallery.NavigatorTree().Paths) EXPECT_FALSE(Expanded(item)) << path;
    gallery.ToggleNavigatorFilter(1);
    gallery.ToggleNavigatorFilter(1);
    EXPECT_EQ(Next(nullptr, TVGN_CARET), gallery.NavigatorTree().ThisPcRoot) << "a rebuild on This PC opens no folder";
    // Checked right after the rebuild, so this shows that no listing was started at all, not that
    // one has finished.
    EXPECT_TRUE(gallery.NavigatorTree().Requests.empty());
    EXPECT_TRUE(Navigations.size() == 1);
}

TEST_F(NavigatorTest, StarsTogglePersistAndCapAt512) {
    z9test::TempFolder temp;
    std::vector<std::wstring> favorites;
    // Exactly as many as the list holds, so the next star has to push one out.
    for (int i = 0; i < 512; ++i) favorites.push_back(L"C:\\absent\\" + std::to_wstring(i));
    WriteExplorer(L"Favorites", JoinLines(favorites));
    WriteExplorer(L"LastDirectory", temp.Path());
    PlayerGalleryEnvironment environment;
    environment.DriveType = [](LPCWSTR) { return UINT{DRIVE_REMOTE}; };  // keeps the absent favourites
    PlayerGalleryWindow& gallery = MakeGallery(std::move(environment));
    ASSERT_TRUE(Events.Until([&] { return ItemOf(temp.Path()) != nullptr; }));

    ClickStar(ItemOf(temp.Path()));
    ASSERT_EQ(gallery.Preferences().Favorites.size(), 512u);
    EXPECT_EQ(gallery.Preferences().Favorites.front(), temp.Path());
    // The list held 0 to 511; the new folder in front drops 511 and leaves 510 at the end.
    EXPECT_EQ(gallery.Preferences().Favorites.back(), L"C:\\absent\\510") << "the oldest is pushed out";
    EXPECT_EQ(ParsePathList(ReadExplorer(L"Favorites"), 1000).front(), temp.Path());

    // The star rebuilt the tree; the folder comes back through the open ancestors.
    ASSERT_TRUE(Events.Until([&] { return ItemOf(temp.Path()) != nullptr; }));
    Click(ItemOf(temp.Path()), 600, WM_LBUTTONDBLCLK);  // well left of the star: not a star click
    ASSERT_EQ(gallery.Preferences().Favorites.front(), temp.Path());
    ClickStar(ItemOf(temp.Path()));
    // Removing the star leaves 511 entries; the favourite pushed out earlier does not come back.
    ASSERT_EQ(gallery.Preferences().Favorites.size(), 511u);
    EXPECT_EQ(gallery.Preferences().Favorites.front(), L"C:\\absent\\0");
    EXPECT_EQ(ParsePathList(ReadExplorer(L"Favorites"), 1000).size(), 511u);

    // Starring a favourite in Favorites mode unstars it there too.
    gallery.ToggleNavigatorFilter(1);
    // The first item is now absent\0. Its removal leaves 510 entries, and the tree shows that at
    // once, without pumping.
    ClickStar(Children(Next(nullptr, TVGN_ROOT)).front());
    EXPECT_EQ(gallery.Preferences().Favorites.front(), L"C:\\absent\\1");
    EXPECT_EQ(Children(Next(nullptr, TVGN_ROOT)).size(), 510u);
}

TEST_F(NavigatorTest, ABigFolderArrivesIn128DeliveriesAndStaleResultsAreDropped) {
    const std::wstring wide = GalleryTrees() + L"\\wide";
    WriteExplorer(L"LastDirectory", GalleryTrees());
    PlayerGalleryWindow& gallery = MakeGallery();
    ASSERT_TRUE(Events.Until([&] { return MakePathKey(CaretPath()) == MakePathKey(GalleryTrees()); }));
    SendMessageW(TreeControl(), TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(ItemOf(GalleryTrees())));
    ASSERT_TRUE(Events.Until([&] { return ItemOf(wide) != nullptr; }));

    // A result already posted for a tree that was rebuilt since is dropped unseen.
    SendMessageW(TreeControl(), TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(ItemOf(wide)));
    // Waits for the posted result without dispatching anything.
    MSG queued;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // PM_NOREMOVE leaves the result in the queue. It has to be still undelivered when the tree is
    // rebuilt, otherwise it would be a normal result and not a stale one.
    while (!PeekMessageW(&queued, GalleryObject->GalleryWindow(), WM_APP_GALLERY_TREE_CHILDREN,
                         WM_APP_GALLERY_TREE_CHILDREN, PM_NOREMOVE)) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        // The 100 ms limit brings the loop back to its deadline even when no new message wakes it.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_POSTMESSAGE);
    }
    gallery.ToggleNavigatorFilter(1);
    gallery.ToggleNavigatorFilter(1);
    ASSERT_EQ(RootTexts().size(), 1u);
    // Read before anything is dispatched, so the stale result still in the queue is counted in the
    // difference.
    const int before = Events.TreeDeliveries;

    // The open folder is listed again for the new tree: 16384 of its 20000 in deliveries of 128.
    ASSERT_TRUE(Events.Until([&] { return ItemOf(wide) && Children(ItemOf(wide)).size() > 1; }));
    ASSERT_TRUE(Events.Until([&] { return gallery.NavigatorTree().Requests.empty(); }));
    const std::vector<HTREEITEM> children = Children(ItemOf(wide));
    // 16384 folders and the line saying that the rest were omitted; 16384 / 128 gives the 128
    // deliveries expected below.
    ASSERT_EQ(children.size(), 16385u);
    EXPECT_EQ(Text(children.back()), L"More folders omitted (16k limit)");
    EXPECT_EQ(Text(children.front()), L"1");
    // The stale one, 128 for the big folder, and one for each open ancestor on Z:.
    EXPECT_GE(Events.TreeDeliveries - before, 1 + 128) << "one message per 128 children";
    EXPECT_EQ(RootTexts().size(), 1u) << "no stale child landed on the root";
}

TEST_F(NavigatorTest, ForgedTreeResultIdsChangeNothing) {
    MakeGallery();
    const std::vector<std::wstring> roots = ChildTexts(Next(nullptr, TVGN_ROOT));
    // None of these ids was handed out for a listing this test asked for, so the gallery has to
    // ignore them, including zero and a negative value.
    for (LPARAM id : {LPARAM{0}, LPARAM{1}, LPARAM{-1}, LPARAM{0x7fffffff}}) {
        PostMessageW(GalleryObject->GalleryWindow(), WM_APP_GALLERY_TREE_CHILDREN, 0, id);
    }
    Events.Once();
    EXPECT_EQ(ChildTexts(Next(nullptr, TVGN_ROOT)), roots);
}

}  // namespace
