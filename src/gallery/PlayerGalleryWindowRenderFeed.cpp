// The render feed: the snapshots of the toolbar buttons and the navigator tree that each
// paint hands the compositor's frame. The lists are refilled in place, so a steady paint
// allocates nothing (the navigator rows' strings keep their buffers across feeds).
#include "common/UniqueGdiObject.h"
#include "gallery/GalleryGeometry.h"
#include "gallery/GalleryPaths.h"
#include "gallery/PlayerGalleryWindow.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Reads the live state of the child controls and turns it into plain records in the gallery
// window's client coordinates. Each feed refills a member container and returns a reference to it,
// so the result holds only until the same feed runs again. The tree is walked from its first
// visible item downwards, and rows are tested against a clip made of the tree's window and its
// region. Focus and capture are known per thread, so the feeds must run on the thread that owns
// the window.
constexpr std::int32_t kMaxRowDepth = 128;

// Maps a rectangle from `from`'s client (null: the screen) into `to`'s client.
RECT MapRect(HWND from, HWND to, RECT rect) {
    // A RECT has the layout of two points, and a count of 2 makes the call treat them as one
    // rectangle.
    MapWindowPoints(from, to, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

HTREEITEM NextTreeItem(HWND tree, HTREEITEM item, UINT relation) {
    // Caret and first-visible queries start from a null item. A null result is what ends the walks
    // below.
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(item)));
}

// The whole row of `item` in the tree's client; false when the tree cannot give it.
bool TreeRowRect(HWND tree, HTREEITEM item, RECT& row) {
    // The message takes the item in the rectangle's first bytes.
    std::memcpy(&row, &item, sizeof item);
    // FALSE asks for the whole row rather than just the text. The call fails for an item hidden
    // under a collapsed parent.
    return SendMessageW(tree, TVM_GETITEMRECT, FALSE, reinterpret_cast<LPARAM>(&row)) != 0;
}

// Limits `clip` to the tree's window region, when it has one (`treeWindow`: the tree's
// window rectangle in gallery coordinates).
void ClipToWindowRegion(HWND tree, const RECT& treeWindow, RECT& clip) {
    UniqueGdiObject<HRGN> region(CreateRectRgn(0, 0, 0, 0));
    // GetWindowRgn copies into a region that must already exist. ERROR means the window has none,
    // and the clip stays as it was.
    if (!region || GetWindowRgn(tree, region.Get()) == ERROR) return;
    RECT box{};
    GetRgnBox(region.Get(), &box);
    // Region coordinates start at the window's own corner: a box at (0, 10) in a tree at (40, 80)
    // moves to (40, 90). Only the bounding box is used, so a shaped region clips as a rectangle.
    OffsetRect(&box, treeWindow.left, treeWindow.top);
    IntersectRectInPlace(clip, box);
}

}  // namespace

std::vector<ChromeButtonItem>& PlayerGalleryWindow::FeedChromeButtons() {
    ChromeButtons.clear();
    // clear() keeps the capacity, so this allocates on the first call only.
    ChromeButtons.reserve(kMaxChromeButtonItems);
    if (!Controls.Window || !Shown) return ChromeButtons;
    POINT cursor{};
    GetCursorPos(&cursor);
    const HWND focus = GetFocus();
    const HWND capture = GetCapture();
    // The high bit means the button is down, as of the messages this thread has handled so far.
    const bool leftDown = (GetKeyState(VK_LBUTTON) & 0x8000) != 0;
    const bool libraryMode = Library.State().LibraryMode;
    // The table's order is the order of the items in the feed; missing or hidden buttons leave no
    // gap.
    const std::array<std::pair<HWND, ChromeButtonKind>, 12> buttons{{
        {Controls.Back, kChromeButtonBack},
        {Controls.Forward, kChromeButtonForward},
        {Controls.Up, kChromeButtonUp},
        {Controls.Close, kChromeButtonClose},
        {Controls.FavoritesFilter, kChromeButtonFavorites},
        {Controls.RecentFilter, kChromeButtonRecent},
        {Controls.Menu, kChromeButtonPlaces},
        {Controls.Sidebar, kChromeButtonSidebar},
        {Controls.Sort, kChromeButtonSort},
        {Controls.SelectAll, kChromeButtonSelectAll},
        {Controls.ShowFolders, kChromeButtonGalleryTab},
        {Controls.ShowLibrary, kChromeButtonLibraryTab},
    }};
    for (const auto& [button, kind] : buttons) {
        if (!button || !IsWindowVisible(button)) continue;
        RECT screen{};
        if (!GetWindowRect(button, &screen)) continue;
        ChromeButtonItem item;
        item.Rect = MapRect(nullptr, Controls.Window, screen);
        if (IsRectEmpty(&item.Rect)) continue;
        item.Kind = kind;
        item.Enabled = IsWindowEnabled(button) ? 1 : 0;
        // Both the cursor and this rectangle are in screen coordinates, so the test uses `screen`
        // and not the mapped item.Rect. A disabled button is never hovered.
        item.Hovered = item.Enabled && PtInRect(&screen, cursor) ? 1 : 0;
        const auto state = static_cast<UINT>(SendMessageW(button, BM_GETSTATE, 0, 0));
        // Either sign is enough: the button's own pushed state, or the button holding the capture
        // while the left mouse button is down.
        item.Pressed = (state & BST_PUSHED) != 0 || (capture == button && leftDown) ? 1 : 0;
        item.Focused = focus == button ? 1 : 0;
        item.SortMode = Listing.SortMode;
        switch (kind) {
            case kChromeButtonFavorites: {
                wchar_t caption[4]{};
                GetWindowTextW(button, caption, 4);
                // The toggle state is read from the caption, so code that sets the caption must
                // keep the filled star as its first character while the filter is on.
                item.Toggled = caption[0] == L'\u2605' ? 1 : 0;
                break;
            }
            case kChromeButtonSidebar:
                item.Toggled = Stored.NavigatorVisible ? 1 : 0;
                break;
            case kChromeButtonRecent:
                item.Toggled = Navigator.NavigatorMode == 2 ? 1 : 0;
                break;
            case kChromeButtonSelectAll:
                item.Toggled = EverythingSelected() ? 1 : 0;
                break;
            case kChromeButtonGalleryTab:
                item.Toggled = libraryMode ? 0 : 1;
                break;
            case kChromeButtonLibraryTab:
                item.Toggled = libraryMode ? 1 : 0;
                break;
            default:
                break;
        }
        ChromeButtons.push_back(item);
    }
    return ChromeButtons;
}

bool PlayerGalleryWindow::EverythingSelected() const {
    if (!Controls.List) return false;
    const auto selected = static_cast<std::size_t>(SendMessageW(Controls.List, LVM_GETSELECTEDCOUNT, 0, 0));
    if (Library.State().LibraryMode) {
        // The library's list also holds rows of no entry (headers): the visible order counts.
        const std::size_t visible = Listing.VisibleEntries.size();
        // While rows are still being inserted the answer is no: with 100 of 120 entries in the
        // list and all 100 selected, the cursor is still short of the end. An empty list is not
        // "everything" either.
        return visible > 0 && Listing.InsertCursor >= visible && selected == visible;
    }
    const auto items = static_cast<std::size_t>(SendMessageW(Controls.List, LVM_GETITEMCOUNT, 0, 0));
    return items > 0 && selected == items;
}

std::vector<HighlightItem>& PlayerGalleryWindow::FeedHighlights() {
    Highlights.clear();
    if (!Controls.Window || !Shown) return Highlights;
    const HWND tree = Controls.Tree;
    if (!tree || !IsWindowVisible(tree)) return Highlights;
    RECT clip{};
    RECT treeWindow{};
    GetClientRect(Controls.Window, &clip);
    GetWindowRect(tree, &treeWindow);
    treeWindow = MapRect(nullptr, Controls.Window, treeWindow);
    // The clip starts as the gallery's client area and shrinks to the tree's window, then to the
    // tree's region.
    IntersectRectInPlace(clip, treeWindow);
    ClipToWindowRegion(tree, treeWindow, clip);
    RECT client{};
    GetClientRect(tree, &client);
    const HTREEITEM caret = NextTreeItem(tree, nullptr, TVGN_CARET);
    const bool treeFocused = GetFocus() == tree;
    HTREEITEM item = NextTreeItem(tree, nullptr, TVGN_FIRSTVISIBLE);
    // The cap limits the items visited, not the highlights added, and `continue` still advances
    // both the counter and the item.
    for (std::size_t visited = 0; item && visited < kMaxHighlightItems;
         ++visited, item = NextTreeItem(tree, item, TVGN_NEXTVISIBLE)) {
        RECT row{};
        if (!TreeRowRect(tree, item, row)) continue;
        // TVGN_NEXTVISIBLE means "not inside a collapsed parent" and goes on past the bottom edge,
        // so the walk has to stop here itself.
        if (row.top >= client.bottom) break;
        if (row.bottom <= client.top) continue;
        HighlightItem highlight;
        highlight.Selected = item == caret ? 1 : 0;
        highlight.Focused = highlight.Selected && treeFocused ? 1 : 0;
        highlight.Hovered = item == Tree.TreeHotItem ? 1 : 0;
        // Plain rows give no highlight; only the caret row and the hot row do.
        if (!highlight.Selected && !highlight.Hovered) continue;
        // The highlight spans the tree's full client width, whatever the indent of the item.
        row.left = client.left;
        row.right = client.right;
        highlight.Rect = MapRect(tree, Controls.Window, row);
        highlight.NavigatorRow = 1;
        AppendHighlightItem(Highlights, highlight, clip);
    }
    return Highlights;
}

NavigatorFeed& PlayerGalleryWindow::FeedNavigatorRows() {
    NavigatorFeed& feed = NavigatorRows;
    // The rows go back to the spare pool whole, so their strings keep their buffers.
    SpareNavigatorRows.reserve(kMaxNavigatorRowItems);
    feed.Rows.reserve(kMaxNavigatorRowItems);
    // Last row first: the pool hands row n the buffers row n had, which fit the same text again.
    for (auto row = feed.Rows.rbegin(); row != feed.Rows.rend(); ++row) SpareNavigatorRows.push_back(std::move(*row));
    feed.Rows.clear();
    feed.TreeRect = {};
    feed.ClipRect = {};
    feed.DpiScale = 1.0f;
    feed.TextScale = 1.0f;
    // Visible and Complete start at 0, so an early return hands over an empty feed that does not
    // claim to be whole.
    feed.Visible = 0;
    feed.Complete = 0;
    feed.Modern = Theme.ModernTheme ? 1 : 0;
    const HWND tree = Controls.Tree;
    if (!tree || !IsWindowVisible(tree)) return feed;

    RECT treeWindow{};
    GetWindowRect(tree, &treeWindow);
    feed.TreeRect = MapRect(nullptr, Controls.Window, treeWindow);
    // Limits the tree's rectangle to the laid-out size of the gallery, as the tree may reach
    // beyond it.
    feed.ClipRect = {std::max(feed.TreeRect.left, 0L), std::max(feed.TreeRect.top, 0L),
                     std::min(feed.TreeRect.right, static_cast<LONG>(LaidOutWidth)),
                     std::min(feed.TreeRect.bottom, static_cast<LONG>(LaidOutHeight))};
    ClipToWindowRegion(tree, feed.TreeRect, feed.ClipRect);
    feed.Visible = IsRectEmpty(&feed.ClipRect) ? 0 : 1;
    const int dpi = GalleryWindowDpi(Controls.Window);
    // 144 DPI gives 1.5, and a text scale of 125 percent gives 1.25 on the next line.
    feed.DpiScale = static_cast<float>(dpi) / 96.0f;
    feed.TextScale = static_cast<float>(Placement.TextScalePercent()) / 100.0f;
    if (!feed.Visible) return feed;

    RECT client{};
    GetClientRect(tree, &client);
    const HTREEITEM caret = NextTreeItem(tree, nullptr, TVGN_CARET);
    const bool treeFocused = GetFocus() == tree;
    // One read buffer serves every row. Its text is only a view that the next read may overwrite,
    // so the record below takes a copy.
    TreeRowRead read;
    // Starts as complete and falls to 0 at the first gap. A row above or below the client area is
    // not a gap.
    feed.Complete = 1;
    std::size_t walked = 0;
    HTREEITEM item = NextTreeItem(tree, nullptr, TVGN_FIRSTVISIBLE);
    // Every skipped item still advances the walk and counts towards the cap.
    for (; item; ++walked, item = NextTreeItem(tree, item, TVGN_NEXTVISIBLE)) {
        if (walked >= kMaxNavigatorRowItems) {
            feed.Complete = 0;
            break;
        }
        RECT row{};
        if (!TreeRowRect(tree, item, row)) {
            feed.Complete = 0;
            continue;
        }
        if (row.top >= client.bottom) break;
        if (row.bottom <= client.top) continue;
        if (!ReadTreeRow(tree, item, read)) {
            feed.Complete = 0;
            continue;
        }
        const HTREEITEM parent = NextTreeItem(tree, item, TVGN_PARENT);
        std::int32_t depth = 0;
        // Counts the ancestors: a root has depth 0 and its child 1. The cap bounds the climb.
        for (HTREEITEM up = parent; up && depth < kMaxRowDepth; up = NextTreeItem(tree, up, TVGN_PARENT)) ++depth;
        row.left = client.left;
        row.right = client.right;
        row = MapRect(tree, Controls.Window, row);
        // The intersection works on a copy, because the record keeps the full row rectangle and
        // the clip travels separately in the feed.
        RECT overlap = row;
        if (feed.Rows.size() >= kMaxNavigatorRowItems || IsRectEmpty(&row) ||
            !IntersectRectInPlace(overlap, feed.ClipRect)) {
            feed.Complete = 0;
            continue;
        }

        // The pool was filled last row first, so its back holds the buffers of the earliest row.
        // It is empty on the first feed and when there are more rows than before, and a fresh
        // record is then added.
        if (SpareNavigatorRows.empty()) SpareNavigatorRows.emplace_back();
        NavigatorRowItem& record = feed.Rows.emplace_back(std::move(SpareNavigatorRows.back()));
        SpareNavigatorRows.pop_back();
        record.Rect = row;
        record.Text.assign(read.Text);
        record.Depth = depth;
        record.Expanded = read.Expanded ? 1 : 0;
        record.Selected = item == caret ? 1 : 0;
        record.Focused = record.Selected && treeFocused ? 1 : 0;
        record.HasChildren = read.HasChildren ? 1 : 0;
        record.Hot = item == Tree.TreeHotItem ? 1 : 0;
        record.Item = item;
        record.Favorite = read.Favorite ? 1 : 0;
        // Path is null for an item with no entry in Tree.Paths, so it is tested before the
        // comparison.
        record.ThisPc = read.Path && *read.Path == kThisPcPath ? 1 : 0;
        // Applies to roots only, and a partial match is enough: text around "This PC" is dropped
        // from the label but kept in Text. Such a row is marked ThisPc and not TopLevel.
        if (!parent && record.Text.find(L"This PC") != std::wstring::npos) {
            record.Label.assign(L"This PC");
            record.TopLevel = 0;
            record.ThisPc = 1;
        } else {
            record.Label.assign(record.Text);
            record.TopLevel = parent ? 0 : 1;
        }
    }
    // A tree that ends exactly at the cap leaves through the loop condition and not through the
    // break above; it is reported as incomplete too.
    if (!item && walked >= kMaxNavigatorRowItems) feed.Complete = 0;

    const auto style = static_cast<DWORD>(GetWindowLongPtrW(tree, GWL_STYLE));
    // The scroll bars are taken off only after the walk, so the rows were tested against the wider
    // clip. With a right edge of 300 and a 17 pixel bar the clip ends at 283.
    if (style & WS_VSCROLL) {
        feed.ClipRect.right = std::max(
            feed.ClipRect.left, feed.ClipRect.right - GetSystemMetricsForDpi(SM_CXVSCROLL, static_cast<UINT>(dpi)));
    }
    if (style & WS_HSCROLL) {
        // The lower bound keeps a clip that is shorter than the bar from turning inside out; it
        // becomes empty instead.
        feed.ClipRect.bottom = std::max(
            feed.ClipRect.top, feed.ClipRect.bottom - GetSystemMetricsForDpi(SM_CYHSCROLL, static_cast<UINT>(dpi)));
    }
    return feed;
}
