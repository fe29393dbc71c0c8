// The gallery window's composed paint: the frame's inputs gathered from the window and the
// render feed, the compositor's frame, and what follows it (the search edit, the retry
// timer, the native children); the tree's check for rows the composition already shows.
#include "gallery/PlayerGalleryWindow.h"

#include "gallery/GalleryGeometry.h"
#include "gallery/GalleryTimerIds.h"

#include <windows.h>

#include <commctrl.h>

#include <algorithm>

namespace {

// Draws one composed frame of the gallery and tells the tree which rows that composition already
// holds. Window state, feeds and rectangles in gallery client coordinates are gathered into one
// input object and handed to the compositor; the outcome then drives the search edit, the retry
// timer and the repaint of tree and list. The row check compares a tree row's live state with the
// rows the compositor retained, so it depends on an earlier frame.
RECT ChildInGallery(HWND gallery, HWND child) {
    RECT rect{};
    GetWindowRect(child, &rect);
    MapWindowPoints(HWND_DESKTOP, gallery, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

}  // namespace

// Returns whether the frame was presented. Readiness is sampled before rendering so that a frame
// which loses the compositor can be told from one that started without it.
bool PlayerGalleryWindow::RenderComposedFrame(const RECT& client, const std::wstring& status) {
    const HWND window = Controls.Window;
    const bool wasReady = Compositor.Ready();
    GallerySceneInputs in;
    in.Client = client;
    // While the path is being edited the bar keeps its default value and gets no header rectangle.
    if (!Breadcrumb.PathEditMode) in.BreadcrumbBar = Placement.HeaderRect();
    in.SearchFocused = Controls.SearchEdit && GetFocus() == Controls.SearchEdit;
    in.Segments = &Breadcrumb.Segments;
    in.HotSegment = Breadcrumb.HotSegment;
    in.StatusText = status;
    if (Controls.List && Library.EmptyStateText(LibraryView(), Scene.EmptyTitle, Scene.EmptyDetail)) {
        in.EmptyStateArea = ChildInGallery(window, Controls.List);
        in.EmptyTitle = Scene.EmptyTitle;
        in.EmptyDetail = Scene.EmptyDetail;
    }
    // While the compositor waits for its retry nothing is fed: the frame returns at its gate.
    static const std::vector<HighlightItem> noHighlights;
    static const std::vector<ChromeButtonItem> noButtons;
    static const NavigatorFeed noRows;
    if (Compositor.RetryWaiting()) {
        in.Highlights = &noHighlights;
        in.Buttons = &noButtons;
        in.Navigator = &noRows;
    } else {
        in.Highlights = &FeedHighlights();
        in.Buttons = &FeedChromeButtons();
        in.Navigator = &FeedNavigatorRows();
        // The open flag alone is not enough: the popup is fed only if its window is visible and
        // has a non-empty area.
        if (Sort.PopupOpen && SortPopupWindow && IsWindowVisible(SortPopupWindow)) {
            const RECT popup = ChildInGallery(window, SortPopupWindow);
            if (!IsRectEmpty(&popup)) {
                in.SortPopup.Present = true;
                in.SortPopup.Rect = popup;
                in.SortPopup.SortMode = Listing.SortMode;
                in.SortPopup.Ascending = Listing.SortAscending;
                in.SortPopup.HotRow = Sort.HotRow;
                in.SortPopup.FocusedRow = Sort.FocusedRow;
            }
        }
    }
    in.Appearance = Theme.Appearance;
    in.Modern = Theme.ModernTheme;
    in.Background = Theme.ListBackgroundColor;
    in.Dpi = GalleryWindowDpi(window);
    in.TextScalePercent = Placement.TextScalePercent();

    const bool presented = Compositor.RenderFrame(window, Painter, in);

    // The search edit draws itself differently over the composition.
    const bool searchComposed = presented && Theme.ModernTheme && Compositor.Ready();
    // The edit is redrawn only when the mode changes, and erased too, since its two looks differ.
    if (searchComposed != Scene.SearchComposed) {
        Scene.SearchComposed = searchComposed;
        if (Controls.SearchEdit) RedrawWindow(Controls.SearchEdit, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE);
    }
    // Decided anew on each frame, so a success or a hidden gallery also cancels a timer left from
    // an earlier failure.
    if (Shown && Compositor.RetryPending()) {
        Environment.Timers->Arm(window, TIMER_GALLERY_COMPOSITOR_RETRY, Compositor.RetryDelayMs());
    } else {
        Environment.Timers->Kill(window, TIMER_GALLERY_COMPOSITOR_RETRY);
    }
    // The flag is read on every frame so that it never carries over to a later one.
    const bool asked = Compositor.TakeRepaintChildren();
    // The second test catches the frame on which a ready compositor fails to present: the native
    // tree and list must then paint themselves again.
    if (asked || (!presented && wasReady)) {
        for (const HWND child : {Controls.Tree, Controls.List}) {
            if (child) RedrawWindow(child, nullptr, nullptr, RDW_INVALIDATE);
        }
    }
    return presented;
}

// True when a retained row equals the record built here from the row's current item, rectangle,
// text and state. A null item or a failed read gives false.
bool PlayerGalleryWindow::ComposedRowShown(const NMTVCUSTOMDRAW& draw) {
    if (!Compositor.Ready() || Compositor.RetainedRows().empty()) return false;
    const HWND tree = Controls.Tree;
    const auto item = reinterpret_cast<HTREEITEM>(draw.nmcd.dwItemSpec);
    if (!item) return false;
    RetainedNavigatorRow& record = Scene.TreeRow;
    record.Item = item;
    RECT client{};
    GetClientRect(tree, &client);
    // The row spans the full client width: in a tree 240 wide at (8, 100), a row from 40 to 64
    // becomes {8, 140, 248, 164} in the gallery.
    record.Rect = RECT{client.left, draw.nmcd.rc.top, client.right, draw.nmcd.rc.bottom};
    MapWindowPoints(tree, Controls.Window, reinterpret_cast<POINT*>(&record.Rect), 2);
    TreeRowRead read;
    if (!ReadTreeRow(tree, item, read)) return false;
    record.Text.assign(read.Text);
    const bool caret = item == TreeView_GetSelection(tree);
    // Focused is set only together with selected, so the caret row of an unfocused tree carries
    // just the selected bit.
    record.StateBits = (caret ? kRowStateSelected : 0u) | (caret && GetFocus() == tree ? kRowStateFocused : 0u) |
                       (item == Tree.TreeHotItem ? kRowStateHot : 0u) | (read.HasChildren ? kRowStateHasChildren : 0u) |
                       (read.Expanded ? kRowStateExpanded : 0u) | (read.Favorite ? kRowStateFavorite : 0u);
    const auto& rows = Compositor.RetainedRows();
    return std::find(rows.begin(), rows.end(), record) != rows.end();
}
