// The render feed on a real gallery window (comctl32 6 through the manifest): the navigator
// rows and highlights read from the real tree (caps, failing queries through a subclass,
// long texts, This PC, the clip with a window region and a scroll bar at 96 dpi and at
// 144 dpi in a child started with Wine's LogPixels), the toolbar buttons in their order with
// their states, the append helper, and the grid state line as a table.
#include "common/AppMessageIds.h"
#include "gallery/GalleryGeometry.h"
#include "gallery/GalleryGridState.h"
#include "gallery/GalleryMessageIds.h"
#include "gallery/GalleryPaths.h"
#include "gallery/GalleryPreferences.h"
#include "gallery/NavigatorRows.h"
#include "gallery/PlayerGalleryWindow.h"

#include "ChildProcess.h"
#include "FakeComposition.h"
#include "GalleryTestClips.h"
#include "ManualClock.h"
#include "ManualGalleryTimers.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// Counts this program's operator new calls while counting is on: a steady feed makes none.
namespace {
// Atomic because the replaced operator new serves every thread of the program, not just the one
// running the test.
std::atomic<bool> gCountAllocations{false};
std::atomic<std::size_t> gAllocations{0};
}  // namespace

// Replaces the allocator for the whole test program. The array form calls this one by default, so
// arrays are counted as well as strings and vectors.
void* operator new(std::size_t size) {
    if (gCountAllocations.load()) ++gAllocations;
    // malloc(0) may return null without having failed, so one byte is requested instead and null
    // always means out of memory.
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}
// Both forms of delete have to use free, because the memory comes from malloc in the replaced
// operator new.
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

// RECT has no comparison of its own; gtest finds these by the argument type.
inline bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

inline std::ostream& operator<<(std::ostream& out, const RECT& r) {
    return out << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}

namespace {

// The key the gallery takes its preferences from. FedGallery clears it and seeds the favourites
// before the gallery is created.
constexpr wchar_t kExplorerKey[] = L"Software\\Q9\\Z9IzevaVuvida\\Explorer";

// Answers the gallery's requests to its main window with 1, where DefWindowProcW would return 0.
// The test on the range relies on the message ids between the two bounds belonging to the gallery.
LRESULT CALLBACK MainProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message >= WM_APP_GALLERY_ACTIVATE_ENTRY && message <= WM_APP_GALLERY_CANCEL_FOLDER_SCAN) return 1;
    return DefWindowProcW(window, message, wParam, lParam);
}

// `control`'s window rectangle in the gallery's client.
RECT InGallery(HWND control, HWND gallery) {
    RECT rect{};
    GetWindowRect(control, &rect);
    // A null source window means screen coordinates. The RECT is passed as two points, so both
    // corners are converted in one call.
    MapWindowPoints(nullptr, gallery, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

std::wstring TempFolder(const wchar_t* name) { return TempClipFolder(L"z9feed_", name); }

std::vector<GalleryEntry> Clips(const std::wstring& folder, int count) { return ClipEntries(folder, count); }

// A shown gallery in a main window of its own, laid out at 1000 x 760, over a preferences
// key holding `favorites`.
class FedGallery {
public:
    // The order matters: the favourites are in the registry before the gallery is created, and the
    // main window exists before it because it is the parent. The manual clock and timers keep real
    // time out of the results, and a compositor system is replaced only when the test passes one.
    explicit FedGallery(const std::vector<std::wstring>& favorites = {},
                        const GalleryCompositorSystem* compositor = nullptr)
        : Timers(Clock) {
        RegDeleteTreeW(HKEY_CURRENT_USER, kExplorerKey);
        const std::wstring list = SerializePathList(favorites);
        RegSetKeyValueW(HKEY_CURRENT_USER, kExplorerKey, L"Favorites", REG_SZ, list.c_str(),
                        static_cast<DWORD>((list.size() + 1) * sizeof(wchar_t)));
        // A function-local static registers the class once for the process; a second registration
        // of the same name would fail.
        static const ATOM atom = [] {
            WNDCLASSW windowClass{};
            windowClass.lpfnWndProc = &MainProcedure;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.lpszClassName = L"Z9GalleryRenderFeedTestMain";
            return RegisterClassW(&windowClass);
        }();
        EXPECT_NE(atom, 0);
        Main = CreateWindowExW(0, L"Z9GalleryRenderFeedTestMain", L"feed test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                               1000, 760, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        PlayerGalleryEnvironment environment;
        environment.Timers = &Timers;
        environment.Thumbnails.Ticks = &Clock;
        environment.TimeSource = &Clock;
        if (compositor) environment.Compositor = *compositor;
        Gallery = std::make_unique<PlayerGalleryWindow>(std::move(environment));
        EXPECT_TRUE(Gallery->Create(Main));
        Gallery->SetTextScale(100);
        Gallery->Layout(1000, 760);
        Gallery->Show(true);
        // The handle stays valid while the gallery exists. Tests send messages to the tree
        // directly through it.
        Tree = Gallery->ControlHandles().Tree;
    }
    ~FedGallery() {
        // The gallery goes before the main window it lives in, and the key is deleted last, so
        // that anything written while closing is removed with it.
        Gallery->Destroy();
        DestroyWindow(Main);
        RegDeleteTreeW(HKEY_CURRENT_USER, kExplorerKey);
    }
    FedGallery(const FedGallery&) = delete;
    FedGallery& operator=(const FedGallery&) = delete;

    HWND Window() const { return Gallery->GalleryWindow(); }
    // Replaces the tree's items with `count` roots named "row <n>", each `height` pixels high.
    std::vector<HTREEITEM> FillTree(int count, int height) {
        // Deletes every item, including those the gallery put there, so a test knows exactly which
        // rows the feed can find.
        SendMessageW(Tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
        std::vector<HTREEITEM> items;
        for (int i = 0; i < count; ++i) items.push_back(Insert(TVI_ROOT, L"row " + std::to_wstring(i)));
        // A height of 0 leaves the tree's current row height alone.
        if (height > 0) SendMessageW(Tree, TVM_SETITEMHEIGHT, height, 0);
        return items;
    }
    HTREEITEM Insert(HTREEITEM parent, const std::wstring& text) {
        TVINSERTSTRUCTW insert{};
        insert.hParent = parent;
        // Appending keeps the order of insertion, so element i of the vector FillTree returns is
        // row i of the tree.
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask = TVIF_TEXT;
        // The message's structure wants a non-const pointer, but the control only reads the text
        // when it inserts.
        insert.item.pszText = const_cast<wchar_t*>(text.c_str());
        return reinterpret_cast<HTREEITEM>(SendMessageW(Tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
    }
    // Looks in the rows of the last feed and does not feed by itself, so call FeedNavigatorRows
    // first. The pointer is good only until the next feed refills the rows.
    const NavigatorRowItem* Row(HTREEITEM item) const {
        for (const NavigatorRowItem& row : Gallery->NavigatorRowFeed().Rows) {
            if (row.Item == item) return &row;
        }
        return nullptr;
    }

    // The clock is declared before the timers because they are constructed from it, and both
    // before the gallery, which is given pointers to them. Members are destroyed in reverse, so
    // the gallery goes first.
    testsupport::ManualClock Clock;
    ManualTimers Timers;
    HWND Main = nullptr;
    std::unique_ptr<PlayerGalleryWindow> Gallery;
    HWND Tree = nullptr;
};

// Answers TVM_GETITEMRECT or TVM_GETITEMW with FALSE for one item while installed.
class FailingTreeQuery {
public:
    FailingTreeQuery(HWND tree, UINT message, HTREEITEM item) : Tree(tree), Message(message), Item(item) {
        // The subclass installed last is called first, so this one answers before the tree sees
        // the message. It holds a pointer to this object, so the destructor has to remove it while
        // the tree still exists.
        SetWindowSubclass(Tree, &Procedure, 77, reinterpret_cast<DWORD_PTR>(this));
    }
    ~FailingTreeQuery() { RemoveWindowSubclass(Tree, &Procedure, 77); }
    FailingTreeQuery(const FailingTreeQuery&) = delete;
    FailingTreeQuery& operator=(const FailingTreeQuery&) = delete;

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                      DWORD_PTR data) {
        const auto* self = reinterpret_cast<FailingTreeQuery*>(data);
        if (message == self->Message) {
            // The two messages carry the item differently: TVM_GETITEMRECT has the handle in the
            // first bytes of the RECT it will fill, TVM_GETITEMW in the hItem field.
            const HTREEITEM item = message == TVM_GETITEMRECT ? *reinterpret_cast<HTREEITEM*>(lParam)
                                                              : reinterpret_cast<TVITEMW*>(lParam)->hItem;
            if (item == self->Item) return FALSE;
        }
        return DefSubclassProc(window, message, wParam, lParam);
    }
    HWND Tree;
    UINT Message;
    HTREEITEM Item;
};

TEST(RenderFeed, NavigatorRowsAreCompleteOnlyWhileTheWalkStaysUnderItsCap) {
    FedGallery fed;
    fed.Gallery->Layout(1000, 1400);  // a tree tall enough for 385 rows of 2 pixels
    struct Case {
        int Rows;
        std::uint8_t Complete;
        std::size_t Captured;
    };
    // With 384 rows every row is captured, yet Complete is 0: reaching the cap is enough, since
    // the walk then does not vouch that nothing follows. With 383 it ended below the cap, and with
    // 385 the last row is missing.
    for (const Case& c : {Case{383, 1, 383}, Case{384, 0, 384}, Case{385, 0, 384}}) {
        SCOPED_TRACE(c.Rows);
        const std::vector<HTREEITEM> items = fed.FillTree(c.Rows, 2);
        RECT client{};
        GetClientRect(fed.Tree, &client);
        // 385 rows of 2 pixels need 770 pixels. In a shorter tree the rows would run out of view
        // before the cap and the case would test nothing.
        ASSERT_GE(client.bottom, 2 * 385);
        const NavigatorFeed& feed = fed.Gallery->FeedNavigatorRows();
        EXPECT_EQ(feed.Visible, 1);
        EXPECT_EQ(feed.Complete, c.Complete);
        ASSERT_EQ(feed.Rows.size(), c.Captured);
        // The last captured row is the one at the matching index, so the walk starts at the top
        // and drops rows at the end.
        EXPECT_EQ(feed.Rows.back().Item, items[c.Captured - 1]);
    }
}

TEST(RenderFeed, NavigatorRowsCarryTheTreeRowsAndTheirFlags) {
    FedGallery fed;
    const HWND gallery = fed.Window();
    // This refers to the gallery's own feed, which later calls refill in place. That is why the
    // checks further down read `feed` again without assigning it.
    NavigatorFeed& feed = fed.Gallery->FeedNavigatorRows();
    EXPECT_EQ(feed.TreeRect, InGallery(fed.Tree, gallery));
    EXPECT_EQ(feed.Visible, 1);
    EXPECT_EQ(feed.Modern, 1);
    EXPECT_EQ(feed.Complete, 1);
    EXPECT_FLOAT_EQ(feed.DpiScale, 1.0f);
    EXPECT_FLOAT_EQ(feed.TextScale, 1.0f);
    // This PC by its text: the root of mode 0 with its folders and drives below.
    ASSERT_GE(feed.Rows.size(), 2u);
    const NavigatorRowItem& root = feed.Rows[0];
    // The label shown differs from the tree's own text for this root only. It is also not marked
    // as top level, although it has no parent.
    EXPECT_EQ(root.Label, L"This PC");
    EXPECT_EQ(root.Text, kThisPcRootText);
    EXPECT_EQ(root.TopLevel, 0);
    EXPECT_EQ(root.ThisPc, 1);
    EXPECT_EQ(root.Depth, 0);
    EXPECT_EQ(root.HasChildren, 1);
    RECT client{};
    GetClientRect(fed.Tree, &client);
    EXPECT_EQ(root.Rect.right - root.Rect.left, client.right) << "the row spans the tree's client width";
    const NavigatorRowItem& child = feed.Rows[1];
    EXPECT_EQ(child.Depth, 1);
    EXPECT_EQ(child.TopLevel, 0);
    EXPECT_EQ(child.ThisPc, 0);
    EXPECT_EQ(child.Label, child.Text);

    // The caret row is selected, and focused while the tree has the focus.
    SendMessageW(fed.Tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(child.Item));
    SetFocus(fed.Tree);
    ASSERT_EQ(GetFocus(), fed.Tree);
    // Copied out because the next feed refills the rows that `child` refers to.
    const HTREEITEM childItem = child.Item;
    fed.Gallery->FeedNavigatorRows();
    ASSERT_NE(fed.Row(childItem), nullptr);
    EXPECT_EQ(fed.Row(childItem)->Selected, 1);
    EXPECT_EQ(fed.Row(childItem)->Focused, 1);
    EXPECT_EQ(fed.Row(root.Item)->Selected, 0);

    // Any other root is top level; an item with 130 ancestors counts 128 of them.
    HTREEITEM deep = fed.FillTree(1, 0)[0];
    // The child is inserted before its parent is expanded, as an item without children has nothing
    // to expand. After the loop `deep` has 130 ancestors, two more than the depth counts.
    for (int level = 0; level < 130; ++level) {
        const HTREEITEM child = fed.Insert(deep, L"level");
        SendMessageW(fed.Tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(deep));
        deep = child;
    }
    // Expanding so many levels pushes the last item out of view, so it is scrolled back to be
    // among the rows that are fed.
    SendMessageW(fed.Tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(deep));
    fed.Gallery->FeedNavigatorRows();
    ASSERT_FALSE(feed.Rows.empty());
    ASSERT_NE(fed.Row(deep), nullptr);
    EXPECT_EQ(fed.Row(deep)->Depth, 128);
    const HTREEITEM first = fed.FillTree(1, 0)[0];
    fed.Gallery->FeedNavigatorRows();
    ASSERT_EQ(feed.Rows.size(), 1u);
    EXPECT_EQ(feed.Rows[0].Item, first);
    EXPECT_EQ(feed.Rows[0].TopLevel, 1);
    EXPECT_EQ(feed.Rows[0].Label, L"row 0");
}

TEST(RenderFeed, ThisPcByPathNeedsTheExactPath) {
    struct Case {
        const wchar_t* Path;
        std::uint8_t ThisPc;
    };
    for (const Case& c : {Case{kThisPcPath, 1}, Case{L"::v9_edoruvav::", 0}}) {
        SCOPED_TRACE(c.Path);
        // The folder has to exist on disk, because a missing one on a fixed drive is dropped from
        // the favourites at load and only two rows would be left.
        const std::wstring favorite = TempFolder(L"favorite");
        FedGallery fed({favorite, c.Path});
        // Filter 1 shows the favourites, so the rows are their root followed by the two paths in
        // the order they were stored.
        fed.Gallery->ToggleNavigatorFilter(1);
        const NavigatorFeed& feed = fed.Gallery->FeedNavigatorRows();
        ASSERT_EQ(feed.Rows.size(), 3u) << "the Favorites root and its two folders";
        EXPECT_EQ(feed.Rows[0].TopLevel, 1);
        EXPECT_EQ(feed.Rows[0].ThisPc, 0);
        EXPECT_EQ(feed.Rows[1].Favorite, 1);
        EXPECT_EQ(feed.Rows[1].ThisPc, 0);
        EXPECT_EQ(feed.Rows[2].Favorite, 1);
        // The paths differ only in case. The lower-case one is an ordinary favourite, so the
        // comparison with the This PC path is exact.
        EXPECT_EQ(feed.Rows[2].ThisPc, c.ThisPc);
        EXPECT_EQ(feed.Rows[2].TopLevel, 0);
        EXPECT_EQ(feed.Rows[2].Label, feed.Rows[2].Text) << "by path the label stays the text";
        RemoveDirectoryW(favorite.c_str());
    }
}

TEST(RenderFeed, AFailingTreeQueryClearsCompleteAndLongTextsAreCut) {
    FedGallery fed;
    std::vector<HTREEITEM> items = fed.FillTree(4, 0);
    for (const UINT message : {UINT{TVM_GETITEMRECT}, UINT{TVM_GETITEMW}}) {
        SCOPED_TRACE(message);
        // Lives for one pass of the loop, so the two queries fail one at a time and the tree
        // answers normally again afterwards.
        FailingTreeQuery failing(fed.Tree, message, items[1]);
        const NavigatorFeed& feed = fed.Gallery->FeedNavigatorRows();
        EXPECT_EQ(feed.Complete, 0);
        // Of four rows only the second is lost. Complete drops to 0, so whoever uses the feed can
        // tell that the list has a gap.
        ASSERT_EQ(feed.Rows.size(), 3u);
        EXPECT_EQ(feed.Rows[1].Item, items[2]) << "the walk goes on past the failed item";
    }
    EXPECT_EQ(fed.Gallery->FeedNavigatorRows().Complete, 1);

    const std::wstring longText(2000, L'w');
    TVITEMW change{};
    change.mask = TVIF_TEXT;
    change.hItem = items[0];
    change.pszText = const_cast<wchar_t*>(longText.c_str());
    SendMessageW(fed.Tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&change));
    const NavigatorFeed& feed = fed.Gallery->FeedNavigatorRows();
    // The first 1023 of the 2000 characters are kept, and the label is cut the same way. The next
    // row still reads "row 1", so nothing of the long text carries over.
    EXPECT_EQ(feed.Rows[0].Text, std::wstring(1023, L'w'));
    EXPECT_EQ(feed.Rows[0].Label, feed.Rows[0].Text);
    EXPECT_EQ(feed.Rows[1].Text, L"row 1");
}

TEST(RenderFeed, HighlightsAreTheCaretRowCutToTheTreeAndNothingWhileHidden) {
    FedGallery fed;
    const HWND gallery = fed.Window();
    const std::vector<HTREEITEM> items = fed.FillTree(6, 0);
    EXPECT_TRUE(fed.Gallery->FeedHighlights().empty()) << "no caret, no hot item";
    SendMessageW(fed.Tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(items[2]));
    SetFocus(fed.Tree);
    ASSERT_EQ(GetFocus(), fed.Tree);
    // Refers to the gallery's own list, which each call to FeedHighlights refills.
    const std::vector<HighlightItem>& highlights = fed.Gallery->FeedHighlights();
    ASSERT_EQ(highlights.size(), 1u);
    RECT row{};
    // TVM_GETITEMRECT expects the item handle in the first bytes of the RECT. FALSE asks for the
    // whole line, not just the text.
    std::memcpy(&row, &items[2], sizeof(HTREEITEM));
    SendMessageW(fed.Tree, TVM_GETITEMRECT, FALSE, reinterpret_cast<LPARAM>(&row));
    RECT client{};
    GetClientRect(fed.Tree, &client);
    // The highlight is as wide as the tree's client area, so the expected row gets the client's
    // edges before it is moved to gallery coordinates.
    row.left = 0;
    row.right = client.right;
    MapWindowPoints(fed.Tree, gallery, reinterpret_cast<POINT*>(&row), 2);
    EXPECT_EQ(highlights[0].Rect, row);
    EXPECT_EQ(highlights[0].NavigatorRow, 1);
    EXPECT_EQ(highlights[0].Selected, 1);
    EXPECT_EQ(highlights[0].Focused, 1);
    EXPECT_EQ(highlights[0].Hovered, 0);
    {
        // When the caret row's rectangle cannot be read, the highlight is left out altogether
        // instead of being drawn in an unknown place.
        FailingTreeQuery failing(fed.Tree, TVM_GETITEMRECT, items[2]);
        EXPECT_TRUE(fed.Gallery->FeedHighlights().empty());
    }
    // The caret is still set and the buttons still exist, so it is only the hidden gallery that
    // empties both lists.
    fed.Gallery->Show(false);
    EXPECT_TRUE(fed.Gallery->FeedHighlights().empty());
    EXPECT_TRUE(fed.Gallery->FeedChromeButtons().empty());
}

// The clips of a tree with a window region and a vertical scroll bar at the DPI the windows
// get: the rows' clip loses the scroll bar's width, never more than the clip has.
void ExpectClipsWithRegionAndScrollBar(int dpi) {
    FedGallery fed;
    const HWND gallery = fed.Window();
    const std::vector<HTREEITEM> items = fed.FillTree(200, 0);
    ASSERT_NE(GetWindowLongPtrW(fed.Tree, GWL_STYLE) & WS_VSCROLL, 0) << "200 rows need a scroll bar";
    // Asked for the given DPI, because the width of the scroll bar scales with it and the rows'
    // clip has to lose exactly that much.
    const int scrollBar = GetSystemMetricsForDpi(SM_CXVSCROLL, static_cast<UINT>(dpi));
    const RECT tree = InGallery(fed.Tree, gallery);
    const NavigatorFeed& feed = fed.Gallery->FeedNavigatorRows();
    EXPECT_FLOAT_EQ(feed.DpiScale, static_cast<float>(dpi) / 96.0f);
    // The tree's rectangle is first limited to the 1000 x 760 gallery, then the bar's width is
    // taken from the right edge.
    EXPECT_EQ(feed.ClipRect, (RECT{std::max(tree.left, 0L), std::max(tree.top, 0L),
                                   std::min(tree.right, 1000L) - scrollBar, std::min(tree.bottom, 760L)}));

    // A window region is measured from the window's own top left corner, so the expected edges add
    // the tree's position. The bar's width still comes off the region's right edge at 110. The
    // window owns the region after the call, so the test does not delete it.
    SetWindowRgn(fed.Tree, CreateRectRgn(10, 5, 110, 305), FALSE);
    fed.Gallery->FeedNavigatorRows();
    EXPECT_EQ(feed.ClipRect, (RECT{tree.left + 10, tree.top + 5, tree.left + 110 - scrollBar, tree.top + 305}));
    EXPECT_EQ(feed.Visible, 1);
    // The first row is wider than the region, so both edges of its highlight show the clip. Unlike
    // the rows' clip, this one does not lose the scroll bar.
    SendMessageW(fed.Tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(items[0]));
    const std::vector<HighlightItem>& highlights = fed.Gallery->FeedHighlights();
    ASSERT_EQ(highlights.size(), 1u);
    EXPECT_EQ(highlights[0].Rect.left, tree.left + 10) << "cut to the region";
    EXPECT_EQ(highlights[0].Rect.right, tree.left + 110) << "the highlights' clip keeps the scroll bar";

    // The region is only half as wide as the scroll bar. With a bar of 16 pixels the width would
    // be 8 - 16 = -8, so the right edge stops at the left one and the clip is empty.
    SetWindowRgn(fed.Tree, CreateRectRgn(10, 5, 10 + scrollBar / 2, 305), FALSE);
    fed.Gallery->FeedNavigatorRows();
    EXPECT_EQ(feed.ClipRect.left, tree.left + 10);
    EXPECT_EQ(feed.ClipRect.right, tree.left + 10) << "never narrower than nothing";
}

TEST(RenderFeed, ClipsFollowTheTreeRegionAndScrollBarAt96Dpi) { ExpectClipsWithRegionAndScrollBar(96); }

// Initialized before main runs. In a child started with the argument, the checks run here and the
// process ends, so none of the tests are repeated in it; in a normal run this only yields false.
const bool kChildStarted = [] {
    if (z9test::ChildArguments(L"--feed-144")) {
        // Confirms that the child really got 144 dpi. Without it, a setting that had no effect
        // would go unnoticed until the clip checks failed.
        EXPECT_EQ(GalleryWindowDpi(GetDesktopWindow()), 144);
        ExpectClipsWithRegionAndScrollBar(144);
        // The exit code is the only result the parent test looks at: 1 if an expectation failed,
        // otherwise 0.
        ExitProcess(testing::Test::HasFailure() ? 1 : 0);
    }
    return false;
}();

TEST(RenderFeed, ClipsFollowTheTreeRegionAndScrollBarAt144Dpi) {
    // Starts as a code the child's checks never return, so a code that was not filled in cannot
    // pass for success.
    DWORD code = 99;
    ASSERT_TRUE(z9test::RunChildAtDpi(L"--feed-144", 144, 60000, code));
    EXPECT_EQ(code, 0u);
}

TEST(RenderFeed, ChromeButtonsComeInTheirOrderWithTheirStates) {
    FedGallery fed;
    const HWND gallery = fed.Window();
    const GalleryControls& c = fed.Gallery->ControlHandles();
    // Thirteen records fit, but the gallery has only these twelve buttons: the cap is never met.
    const std::vector<std::pair<HWND, std::int32_t>> expected{
        {c.Back, 0}, {c.Forward, 1}, {c.Up, 2},   {c.Close, 3},     {c.FavoritesFilter, 4}, {c.RecentFilter, 8},
        {c.Menu, 5}, {c.Sidebar, 6}, {c.Sort, 7}, {c.SelectAll, 9}, {c.ShowFolders, 11},    {c.ShowLibrary, 12}};
    // Gives the button its pressed look without a click, so the sort command itself does not run.
    SendMessageW(c.Sort, BM_SETSTATE, TRUE, 0);
    SetFocus(c.Sort);
    ASSERT_EQ(GetFocus(), c.Sort);
    RECT sortScreen{};
    GetWindowRect(c.Sort, &sortScreen);
    // Puts the real cursor two pixels inside the Sort button, so that button and no other is
    // expected to be hovered.
    SetCursorPos(sortScreen.left + 2, sortScreen.top + 2);
    // Refers to the gallery's own list, so `buttons` shows the result of each later feed as well.
    const std::vector<ChromeButtonItem>& buttons = fed.Gallery->FeedChromeButtons();
    ASSERT_EQ(buttons.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const ChromeButtonItem& button = buttons[i];
        EXPECT_EQ(button.Kind, expected[i].second);
        EXPECT_EQ(button.Rect, InGallery(expected[i].first, gallery));
        EXPECT_EQ(button.Enabled, IsWindowEnabled(expected[i].first) ? 1 : 0);
        EXPECT_EQ(button.SortMode, fed.Gallery->SortMode());
        // Sort alone was pressed, focused and hovered above, so each of the other buttons has to
        // report 0 for all three.
        const bool sort = expected[i].second == 7;
        EXPECT_EQ(button.Pressed, sort ? 1 : 0);
        EXPECT_EQ(button.Focused, sort ? 1 : 0);
        EXPECT_EQ(button.Hovered, sort ? 1 : 0);
        // This PC mode in folders: the sidebar is open and the Gallery tab is on.
        EXPECT_EQ(button.Toggled, expected[i].second == 6 || expected[i].second == 11 ? 1 : 0);
    }
    SendMessageW(c.Sort, BM_SETSTATE, FALSE, 0);

    // Filter 2 is the recent folders, at index 5 of the list, and filter 1 the favourites, at
    // index 4. Switching one on must switch the other off.
    fed.Gallery->ToggleNavigatorFilter(2);
    EXPECT_EQ(fed.Gallery->FeedChromeButtons()[5].Toggled, 1) << "Recent folders";
    EXPECT_EQ(buttons[4].Toggled, 0);
    fed.Gallery->ToggleNavigatorFilter(1);
    EXPECT_EQ(fed.Gallery->FeedChromeButtons()[4].Toggled, 1) << "Favorites: the caption's star";
    EXPECT_EQ(buttons[5].Toggled, 0);

    // A hidden button and a destroyed one are both left out, and the rest close up without gaps.
    // Without Up, Close moves to index 2; without Menu as well, Sidebar is at index 5.
    ShowWindow(c.Up, SW_HIDE);
    DestroyWindow(c.Menu);
    fed.Gallery->FeedChromeButtons();
    ASSERT_EQ(buttons.size(), 10u);
    EXPECT_EQ(buttons[2].Kind, 3);
    EXPECT_EQ(buttons[5].Kind, 6);
}

TEST(RenderFeed, SelectAllIsOnWhenEveryItemIsSelectedAndTheTabsFollowTheMode) {
    FedGallery fed;
    const std::wstring folder = TempFolder(L"videos");
    const HWND list = fed.Gallery->ControlHandles().List;
    // Feeds anew on each call, so it sees the current selection. It returns -1 if the button is
    // not in the list, which no expectation here accepts.
    const auto selectAll = [&] {
        for (const ChromeButtonItem& button : fed.Gallery->FeedChromeButtons()) {
            if (button.Kind == kChromeButtonSelectAll) return static_cast<int>(button.Toggled);
        }
        return -1;
    };
    // Item -1 stands for every item in LVM_SETITEMSTATE, so select(-1, true) selects the whole
    // list at once.
    const auto select = [&](int item, bool on) {
        LVITEMW change{};
        change.stateMask = LVIS_SELECTED;
        change.state = on ? LVIS_SELECTED : 0;
        SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&change));
    };
    fed.Gallery->ApplyListing(folder, {}, -1);
    select(-1, true);
    // Zero of zero selected does not count as everything selected.
    EXPECT_EQ(selectAll(), 0) << "an empty list";
    fed.Gallery->ApplyListing(folder, Clips(folder, 5), -1);
    MSG message;
    // The items arrive through posted batch messages, and the test has no message loop of its own.
    // Only that message is taken out, so other queued messages cannot disturb the test.
    while (PeekMessageW(&message, fed.Window(), WM_APP_GALLERY_INSERT_BATCH, WM_APP_GALLERY_INSERT_BATCH, PM_REMOVE)) {
        DispatchMessageW(&message);
    }
    ASSERT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 5);
    select(-1, true);
    EXPECT_EQ(selectAll(), 1) << "5 of 5";
    select(3, false);
    EXPECT_EQ(selectAll(), 0) << "4 of 5";

    ASSERT_TRUE(fed.Gallery->ShowLibrarySection(8, true));
    std::vector<int> tabs;
    for (const ChromeButtonItem& button : fed.Gallery->FeedChromeButtons()) {
        // The two tabs come in feed order, Gallery and then Library, so {0, 1} means that the
        // Library tab alone is on.
        if (button.Kind >= kChromeButtonGalleryTab) tabs.push_back(button.Toggled);
    }
    EXPECT_EQ(tabs, (std::vector<int>{0, 1})) << "the Library tab is on";
    RemoveDirectoryW(folder.c_str());
}

TEST(RenderFeed, ASteadyFeedAllocatesNothing) {
    FedGallery fed;
    std::vector<HTREEITEM> items;
    SendMessageW(fed.Tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    // The texts have different lengths, 8 characters for row 0, 47 for row 3 and 20 for row 4.
    // Storage handed from one row to another between feeds would then be too short for some text
    // and have to grow.
    for (int i = 0; i < 12; ++i) items.push_back(fed.Insert(TVI_ROOT, std::wstring(8 + (i * 13) % 40, L'a' + i)));
    SendMessageW(fed.Tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(items[3]));
    const auto feed = [&] {
        fed.Gallery->FeedHighlights();
        fed.Gallery->FeedChromeButtons();
        fed.Gallery->FeedNavigatorRows();
    };
    // The first feed may allocate while its lists and strings grow. Only the two after it are
    // counted, and the tree does not change between them.
    feed();
    gAllocations = 0;
    gCountAllocations = true;
    feed();
    feed();
    gCountAllocations = false;
    EXPECT_EQ(gAllocations.load(), 0u);
    // Zero allocations would also result from feeds that produced nothing, so the lists must hold
    // the twelve rows, the caret's highlight and the twelve buttons.
    EXPECT_EQ(fed.Gallery->NavigatorRowFeed().Rows.size(), items.size());
    EXPECT_EQ(fed.Gallery->HighlightList().size(), 1u);
    EXPECT_EQ(fed.Gallery->ChromeButtonList().size(), 12u);
}

TEST(RenderFeed, AppendingAHighlightCutsItToItsClipAndRefusesTheRest) {
    const RECT clip{0, 0, 100, 100};
    struct Case {
        const char* Name;
        RECT Rect;
        std::uint8_t Selected, Hovered, Focused;
        bool Appended;
        RECT After;
    };
    // The rectangle is cut even when the item is refused: in "outside" the left edge lies on the
    // clip's right edge, which leaves 100 to 100, an empty width. An item with none of the three
    // flags has nothing to draw and is refused.
    const Case cases[] = {
        {"cut to the clip", {-10, 90, 50, 120}, 1, 0, 0, true, {0, 90, 50, 100}},
        {"hovered only", {10, 10, 20, 20}, 0, 1, 0, true, {10, 10, 20, 20}},
        {"focused only", {10, 10, 20, 20}, 0, 0, 1, true, {10, 10, 20, 20}},
        {"no flag", {10, 10, 20, 20}, 0, 0, 0, false, {10, 10, 20, 20}},
        {"outside", {100, 10, 120, 20}, 1, 0, 0, false, {100, 10, 100, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<HighlightItem> list;
        HighlightItem item;
        item.Rect = c.Rect;
        item.Selected = c.Selected;
        item.Hovered = c.Hovered;
        item.Focused = c.Focused;
        // The item is passed by reference and its rectangle is changed in place, which is why the
        // next check reads it back.
        EXPECT_EQ(AppendHighlightItem(list, item, clip), c.Appended);
        EXPECT_EQ(list.size(), c.Appended ? 1u : 0u);
        EXPECT_EQ(item.Rect, c.After);
    }
    std::vector<HighlightItem> full;
    HighlightItem item;
    item.Selected = 1;
    for (std::size_t i = 0; i < kMaxHighlightItems; ++i) {
        // Set again on each pass, because the call writes the cut rectangle into the item.
        item.Rect = {1, 1, 5, 5};
        ASSERT_TRUE(AppendHighlightItem(full, item, clip));
    }
    item.Rect = {1, 1, 5, 5};
    EXPECT_FALSE(AppendHighlightItem(full, item, clip)) << "the 385th";
    EXPECT_EQ(full.size(), kMaxHighlightItems);

    // A retry is due from the exact moment it was set for, 10 at 10, but not one step before. With
    // nothing pending it is never due, however late it is.
    EXPECT_TRUE(IsRetryDue(true, 10, 10));
    EXPECT_FALSE(IsRetryDue(true, 9, 10));
    EXPECT_FALSE(IsRetryDue(false, 11, 10));
}

TEST(GridStateLine, ReadsTheDrawingStateInOneLine) {
    struct Case {
        const char* Name;
        GalleryGridState State;
        const wchar_t* Text;
    };
    // Ready but not shown: being hidden comes before every other state. The later states are
    // copies of earlier ones with a few fields changed, so an edit here can alter several rows.
    GalleryGridState hidden;
    hidden.Ready = true;
    GalleryGridState pending;
    pending.Shown = true;
    GalleryGridState fallback = pending;
    fallback.RetryPending = true;
    fallback.StatusLabel = L"CreateSwapChainForComposition";
    fallback.LastResult = static_cast<HRESULT>(0x887A0001);
    // Remaining time is rounded up to whole seconds: 4200 ms reads as 5s, and 1 ms as 1s.
    fallback.RetryDelayMs = 4200;
    GalleryGridState due = fallback;
    due.RetryDelayMs = 1;
    GalleryGridState active = pending;
    active.Ready = true;
    active.ChromePresents = 1;
    active.OverlayPresents = 1;
    active.NavigatorRowsDrawn = 12;
    GalleryGridState layered = active;
    // Composition changes only the alpha part of the line. The count of 4294967296, one more than
    // 32 bits can hold, shows that the counter is printed in full.
    layered.CompositionActive = true;
    layered.ChromePresents = 4294967296ull;
    const Case cases[] = {
        {"hidden", hidden, L"HIDDEN"},
        {"pending", pending, L"D2D/DC pending first frame"},
        {"fallback", fallback, L"D2D/DC fallback; DComp CreateSwapChainForComposition (0x887A0001), next retry in 5s"},
        {"due", due, L"D2D/DC fallback; DComp CreateSwapChainForComposition (0x887A0001), next retry in 1s"},
        {"active", active,
         L"DComp BGRA8 ACTIVE: chrome=1, highlight=1, decoding=0, native bypass pictures=0, captions=0, P21 GPU "
         L"navigator rows=12, GPU images=0 (0 KiB), GPU retry=0, unavailable=0, next=0ms; native child "
         L"alpha=opaque; grid_owner=native_d2d; ListView fallback retained"},
        {"active and layered", layered,
         L"DComp BGRA8 ACTIVE: chrome=4294967296, highlight=1, decoding=0, native bypass pictures=0, captions=0, "
         L"P21 GPU navigator rows=12, GPU images=0 (0 KiB), GPU retry=0, unavailable=0, next=0ms; native child "
         L"alpha=list=194/tree=194; grid_owner=native_d2d; ListView fallback retained"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(FormatGridStateText(c.State), c.Text);
    }
}

// Through the compositor's seam: a composition platform failing the swap chain twice, on a
// manual clock.
TEST(GridStateLine, ReadsTheCompositorsFallbackAndItsRetry) {
    chrometest::CompositionScript script;
    chrometest::FakeCompositionPlatform platform(script);
    testsupport::ManualClock clock;
    GalleryCompositorSystem system = SystemGalleryCompositorSystem();
    system.Composition = &platform;
    system.TimeSource = &clock;
    // Makes the swap chain fail on each attempt below, so the compositor stays on the fallback and
    // the line names the failing step and its result.
    script.Fail("CreateSwapChainForComposition", static_cast<HRESULT>(0x887A0001));
    HWND window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
    {
        // The inner scope destroys the compositor before its window, and before the count of live
        // objects is checked at the end.
        GalleryCompositor compositor(system);
        EXPECT_EQ(FormatGridStateText(ReadGridState(compositor, true, false)), L"D2D/DC pending first frame");
        EXPECT_FALSE(compositor.CreateDeviceResources(window, 200, 100));
        EXPECT_FALSE(compositor.CreateDeviceResources(window, 200, 100));  // the second failure waits 5000 ms
        // 800 of the 5000 ms have passed, so 4200 remain, which reads as 5s.
        clock.Advance(800);
        EXPECT_EQ(FormatGridStateText(ReadGridState(compositor, true, false)),
                  L"D2D/DC fallback; DComp CreateSwapChainForComposition (0x887A0001), next retry in 5s");
        EXPECT_EQ(FormatGridStateText(ReadGridState(compositor, false, false)), L"HIDDEN");
        // The full 5000 ms are now over and nothing remains, but the line still says 1s: as long
        // as a retry is pending it does not go below one second.
        clock.Advance(4200);
        EXPECT_EQ(FormatGridStateText(ReadGridState(compositor, true, false)),
                  L"D2D/DC fallback; DComp CreateSwapChainForComposition (0x887A0001), next retry in 1s")
            << "due, not yet attempted";
        // Releasing also forgets the failure and its retry, so the line returns to waiting for the
        // first frame.
        compositor.ReleaseDeviceResources();
        EXPECT_EQ(FormatGridStateText(ReadGridState(compositor, true, false)), L"D2D/DC pending first frame");
    }
    DestroyWindow(window);
    EXPECT_EQ(script.Live, 0);
}

TEST(GridStateLine, ReadsTheGallerysOwnCompositorWhileShown) {
    chrometest::CompositionScript script;
    chrometest::FakeCompositionPlatform platform(script);
    testsupport::ManualClock clock;
    GalleryCompositorSystem system = SystemGalleryCompositorSystem();
    system.Composition = &platform;
    system.TimeSource = &clock;
    script.Fail("CreateSwapChainForComposition", E_NOTIMPL);
    // The script, platform and clock are declared before the gallery, so they outlive the
    // compositor that uses them. That compositor runs on this clock, not on the one inside
    // FedGallery.
    FedGallery fed({}, &system);
    EXPECT_EQ(fed.Gallery->GridStateText(), L"D2D/DC pending first frame");
    EXPECT_FALSE(fed.Gallery->SceneCompositor().CreateDeviceResources(fed.Window(), 1000, 760));
    // After the first failure the wait reads as 2s, shorter than the 5000 ms after a second one.
    // The clock does not move here, so this is the whole delay.
    EXPECT_EQ(fed.Gallery->GridStateText(),
              L"D2D/DC fallback; DComp CreateSwapChainForComposition (0x80004001), next retry in 2s");
    fed.Gallery->Hide();
    EXPECT_EQ(fed.Gallery->GridStateText(), L"HIDDEN");
    fed.Gallery->Show(true);
    // Without the release, the failure from before hiding would still be shown here.
    EXPECT_EQ(fed.Gallery->GridStateText(), L"D2D/DC pending first frame") << "showing releases the compositor";
}

}  // namespace
