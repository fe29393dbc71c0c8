// The navigator tree of PlayerGalleryWindow: its roots and lazily loaded folders, the
// following of the list's folder, the open folders kept across rebuilds, favourite stars,
// the retry of unreadable folders, and the tree control's subclass.
#include "gallery/PlayerGalleryWindow.h"

#include "common/PathCompare.h"
#include "gallery/GalleryDrives.h"
#include "gallery/GalleryGeometry.h"
#include "gallery/GalleryMessageIds.h"
#include "gallery/GalleryTimerIds.h"
#include "gallery/NavigatorRows.h"
#include "gallery/PathKey.h"

#include <windows.h>

#include <commctrl.h>
#include <knownfolders.h>
#include <windowsx.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>

namespace {

// Bounds one walk of the tree. WalkItems stops quietly at this count, so a visitor learns nothing
// about rows beyond it.
constexpr std::size_t kMaxWalkedItems = 32768;
constexpr std::size_t kMaxVisibleRowsSearched = 4096;
// Rows added per message, so a large folder doesn't block the window. A folder with 300 children
// arrives as rows 0 to 127, 128 to 255 and 256 to 299, with a repost after each of the first two.
constexpr std::size_t kChildrenPerDelivery = 128;
// The subclass is identified by its procedure together with this id, so the id used to remove it
// must equal the one used to install it.
constexpr UINT_PTR kTreeSubclassId = 4;
// The action can carry flag bits above the verb. A collapse with reset is 0x8001, and masking with
// 0x3 leaves 1, which is TVE_COLLAPSE.
constexpr UINT kExpandActionMask = 0x3;  // TVE_COLLAPSE, TVE_EXPAND, TVE_TOGGLE

// The item's full-width row in tree client coordinates.
bool RowRect(HWND tree, HTREEITEM item, RECT& row) {
    if (!item) return false;
    std::memcpy(&row, &item, sizeof item);  // the message reads the item from the rectangle
    // FALSE in wParam asks for the whole line instead of just the label. The call fails for an
    // item hidden under a collapsed parent, and `row` then holds no usable rectangle.
    return SendMessageW(tree, TVM_GETITEMRECT, FALSE, reinterpret_cast<LPARAM>(&row)) != FALSE;
}

void InvalidateRow(HWND tree, HTREEITEM item) {
    RECT row{};
    if (RowRect(tree, item, row)) InvalidateRect(tree, &row, FALSE);
}

HTREEITEM NextItem(HWND tree, HTREEITEM item, UINT how) {
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(item)));
}

// The scanner knows a tree item by this number, which ItemOfNode turns back into a handle. A
// number may outlive its item, so ApplyTreeChildren checks it against Tree.Paths before use.
std::uint64_t NodeIdOf(HTREEITEM item) { return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(item)); }

HTREEITEM ItemOfNode(std::uint64_t id) { return reinterpret_cast<HTREEITEM>(static_cast<std::uintptr_t>(id)); }

std::wstring ItemText(HWND tree, HTREEITEM item, int capacity) {
    std::wstring text(static_cast<std::size_t>(capacity), L'\0');
    TVITEMW read{};
    read.mask = TVIF_TEXT;
    read.hItem = item;
    read.pszText = text.data();
    read.cchTextMax = capacity;
    if (!SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&read))) return {};
    // The buffer was sized to the full capacity, so it is cut at the first terminator. Without
    // this, comparisons and searches would run over trailing nulls.
    text.resize(wcsnlen(text.c_str(), text.size()));
    return text;
}

bool IsExpanded(HWND tree, HTREEITEM item) {
    return (SendMessageW(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
}

// Reads the flag behind the expand button, not the presence of child items. A folder that has not
// been loaded has the flag set and no children yet.
bool HasChildrenFlag(HWND tree, HTREEITEM item) {
    TVITEMW read{};
    read.mask = TVIF_CHILDREN;
    read.hItem = item;
    return SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&read)) && read.cChildren != 0;
}

void SetChildrenFlag(HWND tree, HTREEITEM item, bool hasChildren) {
    TVITEMW write{};
    write.mask = TVIF_CHILDREN;
    write.hItem = item;
    write.cChildren = hasChildren ? 1 : 0;
    SendMessageW(tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&write));
}

// Depth first from `start` and its following siblings (the whole tree from the first root),
// at most kMaxWalkedItems items.
void WalkItems(HWND tree, HTREEITEM start, bool siblings, const std::function<void(HTREEITEM)>& visit) {
    // An explicit stack replaces recursion. The sibling is pushed before the child, so the child
    // comes off first: for roots A and B, where A holds a1 and a2, the order is A, a1, a2, B.
    // Links are read after `visit` returns, so a visitor must not delete the item it is given.
    std::vector<HTREEITEM> stack;
    if (start) stack.push_back(start);
    std::size_t visited = 0;
    while (!stack.empty() && visited < kMaxWalkedItems) {
        const HTREEITEM item = stack.back();
        stack.pop_back();
        ++visited;
        visit(item);
        // With `siblings` false the walk stays inside the subtree of `start`, because the siblings
        // of `start` itself are skipped while those of its descendants are followed.
        if (siblings || item != start) {
            if (const HTREEITEM next = NextItem(tree, item, TVGN_NEXT)) stack.push_back(next);
        }
        if (const HTREEITEM child = NextItem(tree, item, TVGN_CHILD)) stack.push_back(child);
    }
}

// Counts parent links, so a root has depth 0 and a drive under This PC has depth 1. The limit of
// 64 bounds the loop.
int DepthOf(HWND tree, HTREEITEM item) {
    int depth = 0;
    for (HTREEITEM parent = NextItem(tree, item, TVGN_PARENT); parent && depth < 64;
         parent = NextItem(tree, parent, TVGN_PARENT)) {
        ++depth;
    }
    return depth;
}

// Tells whether one of the children in the half-open range [from, to) is the folder named by `key`
// or lies above it, which means the way to that folder leads through this batch.
bool AnyChildCovers(const std::vector<ChildFolder>& children, std::size_t from, std::size_t to,
                    const std::wstring& key) {
    for (std::size_t i = from; i < to; ++i) {
        const std::wstring childKey = MakePathKey(children[i].Path);
        if (childKey == key || IsAncestorKey(childKey, key)) return true;
    }
    return false;
}

struct KnownFolder {
    const wchar_t* Label;
    const KNOWNFOLDERID* Id;
};

}  // namespace

// This PC is represented by the empty key, so it can be compared with SyncedFolderKey and
// CollapseHoldKey like a real folder.
std::wstring PlayerGalleryWindow::CurrentNavigatorKey() const {
    const std::wstring& folder = CurrentFolder();
    return IsThisPcPath(folder) ? std::wstring() : MakePathKey(folder);
}

bool PlayerGalleryWindow::IsUnderThisPc(HTREEITEM item) const {
    // Without a This PC root, as in the favourites and recent modes, no item counts as being under
    // it. The root is not under itself either.
    if (!Tree.ThisPcRoot) return false;
    for (HTREEITEM parent = NextItem(Controls.Tree, item, TVGN_PARENT); parent;
         parent = NextItem(Controls.Tree, parent, TVGN_PARENT)) {
        if (parent == Tree.ThisPcRoot) return true;
    }
    return false;
}

HTREEITEM PlayerGalleryWindow::InsertNavigatorItem(HTREEITEM parent, const std::wstring& label,
                                                   const std::wstring& path, bool hasChildren) {
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    // Setting the children count by hand makes the tree draw an expand button for a folder whose
    // children have not been read yet.
    insert.item.mask = TVIF_TEXT | TVIF_CHILDREN;
    insert.item.pszText = const_cast<wchar_t*>(label.c_str());
    insert.item.cChildren = hasChildren ? 1 : 0;
    const auto item =
        reinterpret_cast<HTREEITEM>(SendMessageW(Controls.Tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
    // Only items with a path are recorded. Roots and message rows have none, and the other methods
    // recognise them by their absence from Tree.Paths.
    if (item && !path.empty()) Tree.Paths[item] = path;
    return item;
}

HTREEITEM PlayerGalleryWindow::InsertNavigatorRoot(const wchar_t* label) {
    return InsertNavigatorItem(TVI_ROOT, label, {}, true);
}

void PlayerGalleryWindow::InsertPathItems(HTREEITEM parent, const std::vector<std::wstring>& paths) {
    // These rows form a flat list: without the children flag they get no expand button.
    for (const std::wstring& path : paths) InsertNavigatorItem(parent, NavigatorFolderLabel(path), path, false);
}

void PlayerGalleryWindow::ExpandNavigatorItem(HTREEITEM item, UINT action) {
    // The placeholder goes in first: a tree expands no item without child items.
    if (action == TVE_EXPAND) RequestNavigatorChildren(item);
    SendMessageW(Controls.Tree, TVM_EXPAND, action, reinterpret_cast<LPARAM>(item));
}

// Moves the selection or the scroll position without navigating: while muted, OnTreeNotify ignores
// the selection change. The previous mute value is restored, not cleared, because callers may
// already be inside a muted section.
void PlayerGalleryWindow::SelectNavigatorItem(HTREEITEM item, DWORD how) {
    const bool muted = Tree.TreeChangeMuted;
    Tree.TreeChangeMuted = true;
    SendMessageW(Controls.Tree, TVM_SELECTITEM, how, reinterpret_cast<LPARAM>(item));
    if (how == TVGN_CARET) SendMessageW(Controls.Tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
    Tree.TreeChangeMuted = muted;
}

// Throws the tree away and builds it again for the current mode. What the user would miss, namely
// open folders, the scroll position and the selection, is read from the old items first and
// restored afterwards, partly by later scanner deliveries.
void PlayerGalleryWindow::RebuildNavigator() {
    auto& favorites = Stored.Favorites;
    const std::size_t favoriteCount = favorites.size();
    // Stale favourites are dropped before the check for a tree control, so the stored list is
    // pruned even when there is no tree to rebuild.
    std::erase_if(favorites, [this](const std::wstring& path) { return IsStaleFavorite(path, Environment.DriveType); });
    if (favorites.size() != favoriteCount) SaveSettings();
    const HWND tree = Controls.Tree;
    if (!tree) return;

    const std::wstring key = CurrentNavigatorKey();
    const bool changed = key != Tree.SyncedFolderKey;
    // A collapse hold belongs to the folder that was shown when the user collapsed something.
    // Moving to another folder releases it; rebuilding for the same folder keeps it.
    if (changed && Tree.CollapseHoldKey != key) Tree.CollapseHold = false;
    const bool hold = Tree.CollapseHold && Tree.CollapseHoldKey == key;
    auto& expandedKeys = Stored.ExpandedKeys;
    if (changed) std::erase_if(expandedKeys, [&key](const std::wstring& open) { return !IsAncestorKey(open, key); });
    // Open rows are collected from the live items, so this has to run before the delete and the
    // clearing of Tree.Paths below. Without a folder change all open folder rows found are kept;
    // after one, only those above the new folder.
    WalkItems(tree, NextItem(tree, nullptr, TVGN_ROOT), true, [&](HTREEITEM item) {
        const auto found = Tree.Paths.find(item);
        if (found == Tree.Paths.end() || !IsExpanded(tree, item)) return;
        std::wstring open = MakePathKey(found->second);
        if (!changed || IsAncestorKey(open, key)) expandedKeys.insert(std::move(open));
    });
    Tree.SyncedFolderKey = key;

    // One root at a time: a first row that is no folder is the mode's root again.
    std::wstring firstVisiblePath;
    if (const HTREEITEM first = NextItem(tree, nullptr, TVGN_FIRSTVISIBLE)) {
        if (const auto found = Tree.Paths.find(first); found != Tree.Paths.end()) firstVisiblePath = found->second;
    }

    // Outstanding requests and the hot item refer to handles that die with the delete below, so
    // they are dropped first. Muting keeps selection changes raised by the delete from being taken
    // for navigation.
    TreeScanner.CancelAll();
    Tree.TreeHotItem = nullptr;
    Compositor.ClearRetainedScene();
    Tree.TreeChangeMuted = true;
    SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    Tree.Paths.clear();
    Tree.Requests.clear();
    Tree.ThisPcRoot = nullptr;
    Tree.RecentRoot = nullptr;

    HTREEITEM modeRoot = nullptr;
    bool rootCollapsed = false;
    // Mode 1 shows favourites, mode 2 recent folders, and other values the This PC tree.
    // ThisPcRoot and RecentRoot are set just in their own mode, so a null root also tells other
    // methods which tree is shown.
    if (Navigator.NavigatorMode == 1) {
        modeRoot = InsertNavigatorRoot(kFavoritesRootText);
        if (modeRoot) InsertPathItems(modeRoot, favorites);
        rootCollapsed = Stored.FavoritesRootCollapsed;
    } else if (Navigator.NavigatorMode == 2) {
        modeRoot = Tree.RecentRoot = InsertNavigatorRoot(kRecentRootText);
        if (modeRoot) InsertPathItems(modeRoot, Stored.Recents);
        rootCollapsed = Stored.RecentRootCollapsed;
    } else {
        modeRoot = Tree.ThisPcRoot = InsertNavigatorRoot(kThisPcRootText);
        static const std::array<KnownFolder, 5> kKnownFolders{{{L"Videos", &FOLDERID_Videos},
                                                               {L"Downloads", &FOLDERID_Downloads},
                                                               {L"Desktop", &FOLDERID_Desktop},
                                                               {L"Documents", &FOLDERID_Documents},
                                                               {L"Pictures", &FOLDERID_Pictures}}};
        for (const KnownFolder& known : kKnownFolders) {
            const std::wstring path = modeRoot ? ProbeKnownFolderPath(*known.Id) : std::wstring();
            // An empty probe result means there is no folder to show, and the entry is left out.
            if (!path.empty()) InsertNavigatorItem(modeRoot, known.Label, path, true);
        }
        std::array<wchar_t, 1024> drives{};
        const DWORD length = modeRoot ? Environment.LogicalDrives(1023, drives.data()) : 0;
        // The buffer holds strings back to back, ended by an empty one. "C:\" takes three
        // characters and a terminator, so the next drive starts 4 further on. A length of 0 is a
        // failure and one above 1023 means the list did not fit; both skip the loop.
        for (const wchar_t* drive = drives.data(); length > 0 && length <= 1023 && *drive; drive += wcslen(drive) + 1) {
            InsertNavigatorItem(modeRoot, DriveDisplayLabel(drive, Environment.DriveType, Environment.VolumeName),
                                drive, true);
        }
        rootCollapsed = Stored.ThisPcRootCollapsed;
    }
    // Runs while still muted, so opening the root is not recorded as the user's choice.
    if (modeRoot && !rootCollapsed) ExpandNavigatorItem(modeRoot, TVE_EXPAND);

    const std::wstring& folder = CurrentFolder();
    bool selected = false;
    if (IsThisPcPath(folder) && Tree.ThisPcRoot) {
        SelectNavigatorItem(Tree.ThisPcRoot, TVGN_CARET);
        // The same folder can appear in more than one place. A row under This PC wins at once; the
        // first match elsewhere is remembered in case there is none.
        selected = true;
    } else if (!hold) {
        HTREEITEM elsewhere = nullptr;
        for (const auto& [item, path] : Tree.Paths) {
            if (!EqualsIgnoreCase(path, folder)) continue;
            if (IsUnderThisPc(item)) {
                SelectNavigatorItem(item, TVGN_CARET);
                selected = true;
                elsewhere = nullptr;
                break;
            }
            if (!elsewhere) elsewhere = item;
        }
        if (elsewhere) {
            SelectNavigatorItem(elsewhere, TVGN_CARET);
            // While a This PC root exists, a match outside it does not count as final, so
            // SelectNavigatorPath further down still looks for the folder's place in that tree.
            selected = !Tree.ThisPcRoot;
        }
    }

    HTREEITEM firstRow = nullptr;
    if (!firstVisiblePath.empty()) {
        for (const auto& [item, path] : Tree.Paths) {
            if (EqualsIgnoreCase(path, firstVisiblePath)) {
                firstRow = item;
                break;
            }
        }
    }
    // The old top row may lie in a folder that is not loaded yet. Its path is then kept for
    // ApplyTreeChildren, which scrolls to the row when it arrives; until then the mode's root is
    // on top.
    Tree.PendingFirstVisiblePath = !firstVisiblePath.empty() && !firstRow ? firstVisiblePath : std::wstring();
    if (!firstRow) firstRow = modeRoot;
    if (firstRow) SelectNavigatorItem(firstRow, TVGN_FIRSTVISIBLE);

    Tree.TreeChangeMuted = false;
    // The items to open are gathered first, so that no expansion runs while Tree.Paths is being
    // iterated.
    std::vector<HTREEITEM> open;
    for (const auto& [item, path] : Tree.Paths) {
        if (expandedKeys.contains(MakePathKey(path))) open.push_back(item);
    }
    // Marks the expansions as the program's own. OnTreeNotify still requests children for them but
    // does not record them as user actions.
    Tree.TreeAutoExpanding = true;
    for (HTREEITEM item : open) ExpandNavigatorItem(item, TVE_EXPAND);
    Tree.TreeAutoExpanding = false;

    SaveSettings();
    // Comes after the expansions, so it starts from the rows already present and loads the
    // remaining levels towards the folder. A collapse hold suppresses it, because it would reopen
    // what the user closed.
    if (Navigator.NavigatorMode == 0 && !selected && !folder.empty() && !hold) SelectNavigatorPath(folder);
    PostSyncChildLayers();
}

// Follows the list's folder in the existing tree, without rebuilding it: branches off the new path
// are closed, recent folders refreshed, and the folder selected. When the folder is unchanged it
// skips the closing and saving and just restores the selection.
void PlayerGalleryWindow::SyncNavigator() {
    const HWND tree = Controls.Tree;
    if (!tree) return;
    const std::wstring& folder = CurrentFolder();
    const std::wstring key = CurrentNavigatorKey();
    const bool changed = key != Tree.SyncedFolderKey;
    if (changed && Tree.CollapseHoldKey != key) Tree.CollapseHold = false;
    const bool hold = Tree.CollapseHold && Tree.CollapseHoldKey == key;
    const bool muted = Tree.TreeChangeMuted;
    if (changed) {
        Tree.SyncedFolderKey = key;
        std::erase_if(Stored.ExpandedKeys, [&key](const std::wstring& open) { return !IsAncestorKey(open, key); });
        std::vector<HTREEITEM> toCollapse;
        WalkItems(tree, NextItem(tree, nullptr, TVGN_ROOT), true, [&](HTREEITEM item) {
            const auto found = Tree.Paths.find(item);
            if (found != Tree.Paths.end() && IsExpanded(tree, item) &&
                !IsAncestorKey(MakePathKey(found->second), key)) {
                toCollapse.push_back(item);
            }
        });
        // Unmuted, these collapses would reach RecordNavigatorExpansion and set a collapse hold,
        // which would then stop the tree from following the folder.
        Tree.TreeChangeMuted = true;
        for (HTREEITEM item : toCollapse) ExpandNavigatorItem(item, TVE_COLLAPSE);
        if (Tree.RecentRoot) {
            // The recent rows are replaced from the stored list. This stays muted because deleting
            // the selected row moves the selection, which would otherwise navigate.
            DeleteNavigatorChildren(Tree.RecentRoot);
            InsertPathItems(Tree.RecentRoot, Stored.Recents);
        }
        Tree.TreeChangeMuted = muted;
    }
    if (IsThisPcPath(folder)) {
        // This PC is a root that needs no loading, so a folder still being searched for is given
        // up.
        Tree.PendingSelectPath.clear();
        if (Tree.ThisPcRoot) {
            Tree.TreeChangeMuted = true;
            if (Stored.ThisPcRootCollapsed && !hold) {
                Stored.ThisPcRootCollapsed = false;
                ExpandNavigatorItem(Tree.ThisPcRoot, TVE_EXPAND);
            }
            SelectNavigatorItem(Tree.ThisPcRoot, TVGN_CARET);
            Tree.TreeChangeMuted = muted;
        }
    } else if (!folder.empty() && !hold) {
        // The folder's row lies below the root, so a collapsed root is opened and its stored state
        // cleared, unless a collapse hold for this folder forbids it.
        if (Tree.ThisPcRoot && Stored.ThisPcRootCollapsed) {
            Stored.ThisPcRootCollapsed = false;
            Tree.TreeChangeMuted = true;
            ExpandNavigatorItem(Tree.ThisPcRoot, TVE_EXPAND);
            Tree.TreeChangeMuted = muted;
        }
        SelectNavigatorPath(folder);
    }
    if (changed) {
        SaveSettings();
        PostSyncChildLayers();
    }
}

void PlayerGalleryWindow::SelectNavigatorPath(const std::wstring& path) {
    if (!Controls.Tree || path.empty()) return;
    Tree.PendingSelectPath = path;
    // The key is taken before PendingSelectPath can be cleared, because ApplyTreeChildren passes
    // that very field as `path`. After a clear, `path` may be empty and must not be read.
    const std::wstring key = MakePathKey(path);
    if (Tree.CollapseHold && Tree.CollapseHoldKey == key) {
        Tree.PendingSelectPath.clear();
        return;
    }
    HTREEITEM fallback = nullptr;
    HTREEITEM best = nullptr;
    std::wstring bestKey;
    for (const auto& [item, itemPath] : Tree.Paths) {
        std::wstring itemKey = MakePathKey(itemPath);
        const bool underThisPc = IsUnderThisPc(item);
        if (itemKey == key) {
            // An exact match under This PC beats both a match elsewhere and a partial one.
            // Clearing `best` sends it through the final-selection branch below.
            if (underThisPc) {
                fallback = item;
                best = nullptr;
                break;
            }
            if (!fallback) fallback = item;
        } else if (underThisPc && IsAncestorKey(itemKey, key) && itemKey.size() > bestKey.size()) {
            best = item;
            bestKey = std::move(itemKey);
        }
    }
    if (!Tree.ThisPcRoot || !best) {
        // With neither a match nor a loaded folder above it, PendingSelectPath stays set, so a
        // later delivery can continue the search.
        if (!fallback) return;
        SelectNavigatorItem(fallback, TVGN_CARET);
        Tree.PendingSelectPath.clear();
        Tree.PendingFirstVisiblePath.clear();
        return;
    }
    if (NextItem(Controls.Tree, nullptr, TVGN_CARET) != best) {
        SelectNavigatorItem(best, TVGN_CARET);
    } else {
        SendMessageW(Controls.Tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(best));
    }
    // Recorded as open, so that a rebuild during the search opens the same level again.
    Stored.ExpandedKeys.insert(bestKey);
    // Has to be read before the expansion, which puts a placeholder under an item without
    // children.
    const bool hadChild = NextItem(Controls.Tree, best, TVGN_CHILD) != nullptr;
    const bool callerExpanding = Tree.TreeAutoExpanding;
    Tree.TreeAutoExpanding = true;
    ExpandNavigatorItem(best, TVE_EXPAND);
    Tree.TreeAutoExpanding = callerExpanding;
    // Settings are written when this level is opened for the first time, and not during a batch of
    // automatic expansions.
    if (!hadChild && !callerExpanding) SaveSettings();
}

// Puts a placeholder row under an unloaded folder and asks the scanner for its children. An item
// that already has a child is skipped, so the placeholder also prevents a second request while the
// first is running.
void PlayerGalleryWindow::RequestNavigatorChildren(HTREEITEM item) {
    if (!Controls.Tree || !item) return;
    const auto found = Tree.Paths.find(item);
    if (found == Tree.Paths.end() || NextItem(Controls.Tree, item, TVGN_CHILD)) return;
    const std::wstring path = found->second;
    const bool running = TreeScanner.IsRunning();
    // With the scanner stopped, the row says so and no request is made. If the row could not be
    // inserted, no request is made either.
    if (!InsertNavigatorItem(item, running ? kLoadingFoldersText : kScannerUnavailableText, {}, false) || !running) {
        return;
    }
    // The token identifies this request, and ApplyTreeChildren accepts no result with another one.
    // A zero token means nothing was queued, so nothing is recorded.
    if (const std::uint64_t token = TreeScanner.RequestChildren(path, NodeIdOf(item))) Tree.Requests[item] = token;
}

// Turns one scanner result into rows, in batches. A result counts only if its generation is
// current, its node is still known with the same path, and its token is the latest for that node.
// The path check matters because the tree may give a deleted item's handle to a new one.
void PlayerGalleryWindow::ApplyTreeChildren(TreeChildrenResult result) {
    const HWND tree = Controls.Tree;
    if (!tree || !TreeScanner.IsCurrentGeneration(result.Generation)) return;
    const HTREEITEM item = ItemOfNode(result.NodeId);
    const auto path = Tree.Paths.find(item);
    if (path == Tree.Paths.end() || !EqualsIgnoreCase(path->second, result.FolderPath)) return;
    const auto request = Tree.Requests.find(item);
    if (request == Tree.Requests.end() || request->second != result.Token) return;
    const std::wstring itemKey = MakePathKey(path->second);
    const std::uint64_t token = result.Token;
    const auto finishRequest = [&] {
        TreeScanner.CompleteRequest(result.NodeId, token);
        Tree.Requests.erase(item);
    };

    Tree.TreeChangeMuted = true;
    // The first batch removes the placeholder. Only the children are forgotten, not the item
    // itself, so its entry in Tree.Requests survives for the following batches.
    if (result.NextChildIndex == 0) DeleteNavigatorChildren(item);
    if (!result.Children.empty() || result.NextChildIndex > 0) {
        const std::size_t from = std::min(result.NextChildIndex, result.Children.size());
        const std::size_t to = std::min(result.Children.size(), from + kChildrenPerDelivery);
        std::vector<HTREEITEM> open;
        for (std::size_t i = from; i < to; ++i) {
            const ChildFolder& child = result.Children[i];
            const HTREEITEM inserted = InsertNavigatorItem(item, child.Name, child.Path, true);
            if (!inserted) continue;
            if (Stored.ExpandedKeys.contains(MakePathKey(child.Path))) open.push_back(inserted);
            if (!Tree.PendingFirstVisiblePath.empty() && EqualsIgnoreCase(Tree.PendingFirstVisiblePath, child.Path)) {
                // The row that was on top before the rebuild has arrived, so the scroll position
                // is restored, once.
                SendMessageW(tree, TVM_SELECTITEM, TVGN_FIRSTVISIBLE, reinterpret_cast<LPARAM>(inserted));
                Tree.PendingFirstVisiblePath.clear();
            }
        }
        result.NextChildIndex = to;
        const bool allIn = to >= result.Children.size();
        // The closing message row waits for the last batch so that it ends up at the bottom. A
        // truncated list takes precedence over a partial error; one message is shown.
        if (allIn && result.Truncated) {
            InsertNavigatorItem(item, kFoldersOmittedText, {}, false);
        } else if (allIn && result.ErrorCode != 0) {
            InsertNavigatorItem(item, kSomeFoldersUnavailableText, {}, false);
        }
        Tree.TreeChangeMuted = false;
        const bool callerExpanding = Tree.TreeAutoExpanding;
        Tree.TreeAutoExpanding = true;
        for (HTREEITEM child : open) {
            // Each expansion runs through the tree's notifications, so the handle is looked up
            // again before use.
            if (Tree.Paths.contains(child)) ExpandNavigatorItem(child, TVE_EXPAND);
        }
        Tree.TreeAutoExpanding = callerExpanding;
        if (!Tree.PendingSelectPath.empty()) {
            const std::wstring pendingKey = MakePathKey(Tree.PendingSelectPath);
            if (IsAncestorKey(itemKey, pendingKey)) {
                // Just the current batch is tested, as earlier batches had their turn. If the way
                // leads through one of these children, the search goes one level deeper.
                if (AnyChildCovers(result.Children, from, to, pendingKey)) {
                    SelectNavigatorPath(Tree.PendingSelectPath);
                } else if (allIn && !result.Truncated && result.ErrorCode == 0 &&
                           !AnyChildCovers(result.Children, 0, to, pendingKey)) {
                    Tree.PendingSelectPath.clear();  // the folder does not exist
                }
            }
        }
        // Copied out because `result` is moved into the repost, and the node id is needed
        // afterwards.
        const std::uint64_t node = result.NodeId;
        // An unfinished result is posted back with its advanced NextChildIndex, which lets other
        // messages run between batches. If posting fails, the request ends with the rows added so
        // far.
        if (allIn || !TreeScanner.RepostResult(Controls.Window, WM_APP_GALLERY_TREE_CHILDREN, std::move(result))) {
            TreeScanner.CompleteRequest(node, token);
            Tree.Requests.erase(item);
        }
    } else {
        if (result.ErrorCode != 0) {
            InsertNavigatorItem(item, kFolderUnavailableText, {}, false);
        } else {
            // The folder was read and has no subfolders, so its expand button goes away. A search
            // leading below it cannot succeed and is dropped.
            SetChildrenFlag(tree, item, false);
            if (!Tree.PendingSelectPath.empty() && IsAncestorKey(itemKey, MakePathKey(Tree.PendingSelectPath))) {
                Tree.PendingSelectPath.clear();
            }
        }
        finishRequest();
        Tree.TreeChangeMuted = false;
    }
    PostLayerSyncTimer();
}

void PlayerGalleryWindow::PostLayerSyncTimer() {
    // The delayed layer sync matters just while composition is active and the window is shown;
    // otherwise no timer is armed.
    if (Theme.CompositionActive && Shown) Environment.Timers->Arm(Controls.Window, TIMER_GALLERY_LAYER_SYNC, 95);
}

// Removes the records of an item and its descendants and cancels their scans. It must run before
// the items are deleted, since it finds them through the tree's own links.
void PlayerGalleryWindow::ForgetNavigatorSubtree(HTREEITEM item) {
    if (!item) return;
    std::vector<std::uint64_t> nodes;
    WalkItems(Controls.Tree, item, false, [&](HTREEITEM node) {
        Tree.Paths.erase(node);
        Tree.Requests.erase(node);
        nodes.push_back(NodeIdOf(node));
    });
    TreeScanner.CancelNodes(nodes);
}

void PlayerGalleryWindow::DeleteNavigatorChildren(HTREEITEM item) {
    while (const HTREEITEM child = NextItem(Controls.Tree, item, TVGN_CHILD)) {
        ForgetNavigatorSubtree(child);
        // The loop asks for the first child again each time, so a failed delete has to end it, or
        // the same child would come back forever.
        if (!SendMessageW(Controls.Tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(child))) break;
    }
}

// Reads a folder again from scratch, starting the scanner if it has stopped. Removing the children
// is what makes the following expansion send a new request, since RequestNavigatorChildren skips
// items that have some.
void PlayerGalleryWindow::ReloadNavigatorNode(HTREEITEM item) {
    if (!Controls.Tree || !Tree.Paths.contains(item)) return;
    if (!TreeScanner.IsRunning()) TreeScanner.Start(Controls.Window, WM_APP_GALLERY_TREE_CHILDREN);
    const bool muted = Tree.TreeChangeMuted;
    Tree.TreeChangeMuted = true;
    DeleteNavigatorChildren(item);
    // An earlier empty result may have cleared the flag, and the folder needs it to be expandable
    // again.
    SetChildrenFlag(Controls.Tree, item, true);
    Tree.TreeChangeMuted = muted;
    Stored.ExpandedKeys.insert(MakePathKey(Tree.Paths[item]));
    ExpandNavigatorItem(item, TVE_EXPAND);
    SendMessageW(Controls.Tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
    SaveSettings();
}

// Reloads the parent folder when `item` is one of its error rows. On true the row has been
// deleted, so the caller must not use its handle again.
bool PlayerGalleryWindow::RetryUnavailableNode(HTREEITEM item) {
    if (!Controls.Tree || !item || Tree.Paths.contains(item)) return false;
    const HTREEITEM parent = NextItem(Controls.Tree, item, TVGN_PARENT);
    if (!parent || !Tree.Paths.contains(parent)) return false;
    const std::wstring text = ItemText(Controls.Tree, item, 160);
    // Message rows are told apart by their label alone, and the search is case sensitive. A label
    // must contain one of these phrases for its row to be retried.
    if (text.find(L"Unavailable") == std::wstring::npos &&
        text.find(L"Some folders unavailable") == std::wstring::npos) {
        return false;
    }
    ReloadNavigatorNode(parent);
    return true;
}

// Stores an open or closed state: in a flag for a root, in ExpandedKeys for a folder. A collapse
// also sets the hold that keeps automatic selection from reopening it.
void PlayerGalleryWindow::RecordNavigatorExpansion(HTREEITEM item, bool expanded) {
    if (!Controls.Tree || !item) return;
    if (const auto found = Tree.Paths.find(item); found == Tree.Paths.end()) {
        if (item == Tree.ThisPcRoot) {
            Stored.ThisPcRootCollapsed = !expanded;
        } else if (item == Tree.RecentRoot) {
            // No member holds the favourites root's handle, so it is recognised as a parentless
            // item by its text.
            Stored.RecentRootCollapsed = !expanded;
        } else if (!NextItem(Controls.Tree, item, TVGN_PARENT) &&
                   RootKindOfText(ItemText(Controls.Tree, item, 100)) == NavigatorRootKind::Favorites) {
            Stored.FavoritesRootCollapsed = !expanded;
        }
    } else if (expanded) {
        Stored.ExpandedKeys.insert(MakePathKey(found->second));
    } else {
        Stored.ExpandedKeys.erase(MakePathKey(found->second));
    }
    if (!expanded) {
        Tree.CollapseHold = true;
        const std::wstring& folder = Scan.ScanPending ? Scan.PendingScanFolder : CurrentFolder();
        Tree.CollapseHoldKey = IsThisPcPath(CurrentFolder()) ? std::wstring() : MakePathKey(folder);
        // Searches still waiting for scanner deliveries are dropped, as they would open or scroll
        // the tree again after the collapse.
        Tree.PendingSelectPath.clear();
        Tree.PendingFirstVisiblePath.clear();
    }
    SaveSettings();
}

// Both flags silence OnTreeNotify during the change, and the new state is then recorded here once.
// The children are requested first, so that the tree has a row to show when it expands.
void PlayerGalleryWindow::ToggleNavigatorItem(HTREEITEM item) {
    if (!Controls.Tree || !item) return;
    const bool expanded = IsExpanded(Controls.Tree, item);
    if (!expanded) RequestNavigatorChildren(item);
    const bool muted = Tree.TreeChangeMuted;
    const bool expanding = Tree.TreeAutoExpanding;
    Tree.TreeAutoExpanding = true;
    Tree.TreeChangeMuted = true;
    SendMessageW(Controls.Tree, TVM_EXPAND, expanded ? TVE_COLLAPSE : TVE_EXPAND, reinterpret_cast<LPARAM>(item));
    Tree.TreeAutoExpanding = expanding;
    Tree.TreeChangeMuted = muted;
    RecordNavigatorExpansion(item, !expanded);
}

void PlayerGalleryWindow::ToggleFavorite(const std::wstring& path) {
    auto& favorites = Stored.Favorites;
    const std::size_t before = favorites.size();
    // The removal doubles as the test: if the list did not shrink, the path was no favourite and
    // is put at the front, within the cap.
    std::erase_if(favorites, [&path](const std::wstring& favorite) { return EqualsIgnoreCase(favorite, path); });
    if (favorites.size() == before) InsertFrontUnique(favorites, path, kFavoritesCap);
    UpdateNavigatorFilterButtons();
    RebuildNavigator();
    SaveSettings();
}

void PlayerGalleryWindow::ToggleNavigatorFilter(std::int32_t mode) {
    // Choosing the active filter again returns to the This PC tree.
    if (Navigator.NavigatorMode == mode) {
        Navigator.NavigatorMode = 0;
    } else {
        // A filter that has just been switched on should show its rows, so its root's collapsed
        // flag is cleared before the rebuild reads it.
        Navigator.NavigatorMode = mode;
        (mode == 1 ? Stored.FavoritesRootCollapsed : Stored.RecentRootCollapsed) = false;
    }
    RebuildNavigator();
    UpdateNavigatorFilterButtons();
}

LRESULT PlayerGalleryWindow::OnTreeNotify(const NMHDR& header) {
    const HWND tree = Controls.Tree;
    // True just for the user's own changes. Muting and automatic expansion both mark changes made
    // by the program, which must not reach the stored state.
    const bool recording = !Tree.TreeChangeMuted && !Tree.TreeAutoExpanding;
    switch (header.code) {
        case NM_DBLCLK: {
            TVHITTESTINFO hit{};
            // This notification brings no position, so the cursor's current one is used.
            GetCursorPos(&hit.pt);
            ScreenToClient(tree, &hit.pt);
            const auto item =
                reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
            RetryUnavailableNode(item);
            return 0;
        }
        case TVN_ITEMEXPANDINGW: {
            const auto& change = reinterpret_cast<const NMTREEVIEWW&>(header);
            const HTREEITEM item = change.itemNew.hItem;
            const bool collapse = (change.action & kExpandActionMask) == TVE_COLLAPSE;
            const bool isFolder = Tree.Paths.contains(item);
            if (!isFolder && !NextItem(tree, item, TVGN_PARENT) && recording) {
                switch (RootKindOfText(ItemText(tree, item, 100))) {
                    case NavigatorRootKind::Favorites:
                        Stored.FavoritesRootCollapsed = collapse;
                        break;
                    case NavigatorRootKind::Recent:
                        Stored.RecentRootCollapsed = collapse;
                        break;
                    case NavigatorRootKind::ThisPc:
                        Stored.ThisPcRootCollapsed = collapse;
                        break;
                    case NavigatorRootKind::None:
                        break;
                }
                SaveSettings();
            }
            if (!collapse) {
                // Done before the tree opens the item, because it needs a child row to expand.
                // Automatic expansions pass here too and are left out of the recording.
                RequestNavigatorChildren(item);
                if (recording && isFolder) {
                    Stored.ExpandedKeys.insert(MakePathKey(Tree.Paths[item]));
                    SaveSettings();
                }
            } else if (recording) {
                RecordNavigatorExpansion(item, false);
            }
            PostLayerSyncTimer();
            return 0;
        }
        case TVN_SELCHANGEDW: {
            if (Tree.TreeChangeMuted) return 0;
            const HTREEITEM item = reinterpret_cast<const NMTREEVIEWW&>(header).itemNew.hItem;
            if (const auto found = Tree.Paths.find(item); found != Tree.Paths.end()) {
                // The path is copied, so it stays valid if navigation clears Tree.Paths.
                NavigateTo(std::wstring(found->second), false);
            } else if (item && !NextItem(tree, item, TVGN_PARENT) &&
                       RootKindOfText(ItemText(tree, item, 100)) == NavigatorRootKind::ThisPc) {
                ShowThisPc(-1);
            }
            return 0;
        }
        default:
            return 0;
    }
}

LRESULT CALLBACK PlayerGalleryWindow::TreeSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                                       UINT_PTR, DWORD_PTR data) {
    // The reference data is the window object, which therefore has to outlive the subclass.
    return reinterpret_cast<PlayerGalleryWindow*>(data)->HandleTreeMessage(window, message, wParam, lParam);
}

LRESULT PlayerGalleryWindow::HandleTreeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto invalidateGallery = [this] {
        if (IsWindow(Controls.Window)) InvalidateRect(Controls.Window, nullptr, FALSE);
    };
    // Keys the gallery handles itself end here and never reach the tree.
    if (HandleKey(message, wParam)) return 0;
    switch (message) {
        case WM_MOUSEWHEEL:
            if (GET_KEYSTATE_WPARAM(wParam) & MK_CONTROL) {
                Thumbnails.ZoomThumbnailsByWheel(ThumbnailView(), GET_WHEEL_DELTA_WPARAM(wParam));
                return 0;
            }
            [[fallthrough]];
        case WM_VSCROLL:
        case WM_HSCROLL: {
            // The user has taken over scrolling, so a late delivery must no longer jump to the
            // remembered top row.
            Tree.PendingFirstVisiblePath.clear();
            // The tree scrolls first, so the repaint and layer sync that follow see the new
            // position.
            const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
            invalidateGallery();
            PostLayerSyncTimer();
            return result;
        }
        case WM_MOUSEMOVE: {
            TVHITTESTINFO hit{};
            hit.pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            const auto item =
                reinterpret_cast<HTREEITEM>(SendMessageW(window, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
            // Work is done just when the pointer changes rows. Both the row it left and the one it
            // entered are repainted; a null handle is harmless, since RowRect rejects it.
            if (item != Tree.TreeHotItem) {
                InvalidateRow(window, Tree.TreeHotItem);
                InvalidateRow(window, item);
                Tree.TreeHotItem = item;
                invalidateGallery();
                PostLayerSyncTimer();
            }
            if (!Tree.TreeMouseTracked) {
                TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, window, 0};
                // Leave tracking works once per request. WM_MOUSELEAVE resets the flag so that the
                // next move asks again, and a failed request is retried on the next move.
                Tree.TreeMouseTracked = TrackMouseEvent(&track) != FALSE;
            }
            break;
        }
        case WM_MOUSELEAVE: {
            InvalidateRow(window, Tree.TreeHotItem);
            Tree.TreeHotItem = nullptr;
            Tree.TreeMouseTracked = false;
            invalidateGallery();
            break;
        }
        case WM_SETFOCUS:
        case WM_KILLFOCUS: {
            const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
            InvalidateRow(window, NextItem(window, nullptr, TVGN_CARET));
            invalidateGallery();
            return result;
        }
        case WM_KEYDOWN:
        case WM_KEYUP: {
            // Enter or Space on a selected error row retries the folder, and the tree doesn't see
            // the key.
            if (message == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_SPACE) &&
                RetryUnavailableNode(NextItem(window, nullptr, TVGN_CARET))) {
                return 0;
            }
            // These keys can scroll the tree, so like the wheel they cancel the pending scroll
            // restoration.
            if (message == WM_KEYDOWN && (wParam == VK_PRIOR || wParam == VK_NEXT || wParam == VK_END ||
                                          wParam == VK_HOME || wParam == VK_UP || wParam == VK_DOWN)) {
                Tree.PendingFirstVisiblePath.clear();
            }
            const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
            invalidateGallery();
            return result;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            return HandleTreeButton(window, message, wParam, lParam);
        case WM_NCDESTROY:
            Tree.TreeHotItem = nullptr;
            Tree.TreeMouseTracked = false;
            // The subclass is taken off with the window's last message, which is still passed on
            // below.
            RemoveWindowSubclass(window, &TreeSubclassProc, kTreeSubclassId);
            break;
        default:
            break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

// Decides a click by zones, in this order: star, expand button, then the row itself. The tree gets
// just the clicks that hit no row; the others are handled here in full.
LRESULT PlayerGalleryWindow::HandleTreeButton(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    TVHITTESTINFO hit{};
    hit.pt = point;
    auto item = reinterpret_cast<HTREEITEM>(SendMessageW(window, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    RECT client{};
    GetClientRect(window, &client);
    RECT row{};
    const auto fullRow = [&](HTREEITEM candidate) { return RowRect(window, candidate, row); };
    // Where the hit test names no item, the visible rows are compared by height alone, so a row
    // reacts over its whole width.
    if (!item && PtInRect(&client, point)) {
        HTREEITEM visible = NextItem(window, nullptr, TVGN_FIRSTVISIBLE);
        for (std::size_t i = 0; visible && i < kMaxVisibleRowsSearched; ++i) {
            if (fullRow(visible) && point.y >= row.top && point.y < row.bottom) {
                item = visible;
                break;
            }
            visible = NextItem(window, visible, TVGN_NEXTVISIBLE);
        }
    }
    // Measures again even after the search above, so that `row` is sure to hold the rectangle of
    // the chosen item for the geometry below.
    if (!item || !fullRow(item)) return DefSubclassProc(window, message, wParam, lParam);
    // The second press of a double click arrives as WM_LBUTTONDBLCLK. The star and button zones
    // swallow it, so a double click there toggles once and not twice.
    const bool down = message == WM_LBUTTONDOWN;
    const bool hasChildren = HasChildrenFlag(window, item);
    const auto path = Tree.Paths.find(item);
    const NavigatorRowGeometry geometry = ComputeNavigatorRow(
        GalleryWindowDpi(Controls.Window), Placement.TextScalePercent(), DepthOf(window, item), row, client.right);
    if (path != Tree.Paths.end() && InNavigatorStarZone(geometry, point)) {
        // Passes a copy, because the toggle rebuilds the navigator and clears Tree.Paths, which
        // owns the original string.
        if (down) ToggleFavorite(std::wstring(path->second));
        return 0;
    }
    if (hasChildren && InNavigatorGlyphZone(geometry, point)) {
        if (down) ToggleNavigatorItem(item);
        return 0;
    }
    const bool isRoot = path == Tree.Paths.end() && !NextItem(window, item, TVGN_PARENT);
    // Called directly instead of through the selection, since an already selected root would raise
    // no selection change.
    if (down && isRoot && RootKindOfText(ItemText(window, item, 100)) == NavigatorRootKind::ThisPc) {
        ShowThisPc(-1);
    } else if (down) {
        SetFocus(window);
        if (NextItem(window, nullptr, TVGN_CARET) != item) {
            // The navigation itself follows from the selection change, in OnTreeNotify.
            SendMessageW(window, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
        }
    } else if (!RetryUnavailableNode(item) && hasChildren) {
        ToggleNavigatorItem(item);
    }
    if (IsWindow(Controls.Window)) InvalidateRect(Controls.Window, nullptr, FALSE);
    return 0;
}
