// The gallery's listing: installing a listing, ordering and filtering it into the visible
// list, inserting the tiles in batches, keeping selection, focus and the scroll anchor across
// a re-listing, the navigation requests, the history and the This PC view.
#include "common/AppMessageIds.h"
#include "common/PathCompare.h"
#include "gallery/GalleryMessageIds.h"
#include "gallery/GalleryOrdering.h"
#include "gallery/GalleryTimerIds.h"
#include "gallery/PathKey.h"
#include "gallery/PlayerGalleryWindow.h"

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <array>

namespace {

// Takes a folder's entries from their arrival to the tiles on screen. ApplyListing stores them,
// settles which selection and scroll position survive, and records the history; RebuildVisibleList
// then orders and filters them into VisibleEntries and posts the first batch, and InsertNextBatch
// adds tiles and posts again until the cursor reaches the end. Tiles and ItemByEntry refer to
// entries by their index in Listing.Listing, so anything read from tiles must be read before that
// vector is replaced. Raising ListGeneration makes batches of an earlier rebuild drop out.
// Navigation is a request to the parent window, except for This PC, which is listed here.
constexpr std::size_t kInsertBatchSize = 192;
constexpr std::size_t kHistoryCap = 100;
constexpr std::int32_t kLibraryOverviewKind = 8;
constexpr UINT kInsertRetryMs = 40;
constexpr wchar_t kListNotScheduledText[] = L"The Gallery list could not be scheduled. Refresh (F5) to retry.";

// Strict on both sides: an item that only touches the client area's edge does not overlap it.
bool Overlaps(const RECT& item, const RECT& client) { return item.bottom > client.top && item.top < client.bottom; }

bool ItemBounds(HWND list, int item, RECT& bounds) {
    bounds = {};
    // The message reads from this field which rectangle is wanted, then overwrites it with the
    // result.
    bounds.left = LVIR_BOUNDS;
    return SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&bounds)) != 0;
}

// Gives the entry index stored in the tile, or -1 when it cannot be read, so callers have to check
// the range before using it.
LPARAM ItemParameter(HWND list, int item) {
    LVITEMW read{};
    read.mask = LVIF_PARAM;
    read.iItem = item;
    read.lParam = -1;
    if (!SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&read))) return -1;
    return read.lParam;
}

}  // namespace

// Changes state only. The header, the image list and the tiles are left to the caller, as
// LeaveLibrary does with them. False means that no library view was left.
bool PlayerGalleryWindow::LeaveLibraryMode() {
    if (!Library.LeaveLibrary(LibraryView())) return false;
    // The library restored the folder view's status line into the listing state.
    Scan.StatusText = Listing.StatusText;
    // Forces the next RebuildVisibleList to order the entries anew.
    Listing.SortOrderValid = false;
    return true;
}

void PlayerGalleryWindow::ApplyListing(const std::wstring& folder, const std::vector<GalleryEntry>& entries,
                                       std::int64_t historyIndex) {
    if (!Controls.List) return;
    if (Library.State().LibraryMode) LeaveLibraryMode();
    CancelSortIndex();
    Listing.DatesLoaded = false;
    Listing.ExplorerOrderLoaded = false;
    Listing.ExplorerOrder.clear();
    CloseSortPopup();
    // Compared before CurrentFolder is overwritten. An empty current folder never counts as the
    // same, so a refreshed This PC, which clears it first, starts without the old selection and
    // scroll position.
    const bool sameFolder = !Listing.CurrentFolder.empty() && EqualsIgnoreCase(Listing.CurrentFolder, folder);
    GalleryScrollAnchor kept;
    if (sameFolder) {
        // Both calls translate tiles into entries through the old Listing.Listing, so they must
        // run before it is replaced. The anchor is copied because the member is reset below.
        CaptureScrollAnchor();
        RememberSelection();
        kept = Listing.ScrollAnchor;
    } else {
        Listing.SelectedKeys.clear();
        Listing.FocusKey.clear();
    }
    // Tells RebuildVisibleList not to read the selection from the tiles: they still carry indices
    // of the old listing, which would now name other entries.
    Listing.SelectionRemembered = true;
    // Must be cleared before the rebuild at the end, which does nothing but note a request while a
    // scan is pending.
    Scan.ScanPending = false;
    Scan.PendingScanFolder.clear();
    Scan.StatusText.clear();
    Listing.ScrollAnchor = {};
    // The old listing's pictures go, and the image list keeps its two fixed slots.
    Thumbnails.ResetForListing(ThumbnailView());
    Listing.Listing = entries;
    Listing.CurrentFolder = folder;
    if (!IsThisPcPath(folder)) Stored.LastDirectory = folder;
    if (sameFolder) {
        // Keeps only keys that the new listing still has: with A, B and C selected and B gone, A
        // and C stay. The focus key goes too if its entry is no longer among them.
        if (!Listing.SelectedKeys.empty()) {
            std::unordered_set<std::wstring> present;
            for (const GalleryEntry& entry : Listing.Listing) {
                std::wstring key = MakePathKey(entry.FullPath);
                if (Listing.SelectedKeys.contains(key)) present.insert(std::move(key));
            }
            Listing.SelectedKeys = std::move(present);
            if (!Listing.SelectedKeys.contains(Listing.FocusKey)) Listing.FocusKey.clear();
        }
        // The anchor's entry may have moved or gone, so it is looked up again by path and old
        // index. Only its old top edge is carried over; without a match no anchor is set.
        if (!Listing.Listing.empty() && kept.Index >= 0) {
            const std::int64_t index = FindAnchorEntry(Listing.Listing, kept.Path, kept.Index);
            if (index >= 0) {
                Listing.ScrollAnchor.Index = static_cast<std::int32_t>(index);
                Listing.ScrollAnchor.Path = Listing.Listing[static_cast<std::size_t>(index)].FullPath;
                Listing.ScrollAnchor.Top = kept.Top;
                Listing.ScrollAnchor.Pending = true;
            }
        }
    }
    FindNowPlayingEntry();
    Listing.SortOrder.clear();
    Listing.SortOrderValid = false;
    Listing.FolderCount = static_cast<std::uint64_t>(std::count_if(Listing.Listing.begin(), Listing.Listing.end(),
                                                                   [](const GalleryEntry& e) { return e.IsFolder; }));
    Listing.FileCount = Listing.Listing.size() - Listing.FolderCount;
    if (!folder.empty()) {
        // This PC stays out of the recent folders but still takes its place in the history.
        if (!IsThisPcPath(folder)) InsertFrontUnique(Stored.Recents, folder, kRecentsCap);
        ApplyHistoryStep(folder, historyIndex);
    }
    if (Controls.PathEdit) SetWindowTextW(Controls.PathEdit, folder.c_str());
    HeaderPlaced(Sort.PopupOpen);
    UpdateNavigatorFilterButtons();
    UpdateNavigationButtons();
    // Comes after LastDirectory and Recents have been brought up to date.
    SaveSettings();
    SyncNavigator();
    RebuildVisibleList();
    RequestSortIndex(false);
}

// Three outcomes: a history step moves the index, a re-listing of the current folder changes
// nothing, and any other folder becomes the newest entry. A negative historyIndex means no history
// step.
void PlayerGalleryWindow::ApplyHistoryStep(const std::wstring& folder, std::int64_t historyIndex) {
    auto& history = Location.History;
    // The spelling is checked as well as the range, because the history may have changed between
    // the request and the listing's arrival.
    if (historyIndex >= 0 && static_cast<std::uint64_t>(historyIndex) < history.size() &&
        SamePathSpelling(history[static_cast<std::size_t>(historyIndex)], folder)) {
        Location.HistoryIndex = static_cast<std::size_t>(historyIndex);  // a back or forward step arrived
        return;
    }
    if (Location.HistoryIndex < history.size() && EqualsIgnoreCase(history[Location.HistoryIndex], folder)) return;
    // A new folder discards the forward part: from A, B, C, D at index 1, opening E leaves A, B, E
    // with index 2.
    if (Location.HistoryIndex + 1 < history.size()) history.resize(Location.HistoryIndex + 1);
    history.push_back(folder);
    // The oldest folder goes first: the 101st entry removes the first one, and the index becomes
    // 99.
    if (history.size() > kHistoryCap) history.erase(history.begin());
    Location.HistoryIndex = history.size() - 1;
}

// Removes the tiles at once but inserts the new ones later, through posted batches. Work that
// needs the tiles therefore belongs at the end of InsertNextBatch; the end of this method serves
// only the case where no batch follows.
void PlayerGalleryWindow::RebuildVisibleList() {
    if (!Controls.List) return;
    if (Scan.ScanPending) {
        Scan.RebuildRequested = true;
        return;
    }
    Scan.RebuildRequested = false;
    // An anchor survives only if it was marked pending for this rebuild; an older one would scroll
    // the list unexpectedly. The mark is used up below, while the anchor's position stays for
    // RestoreScrollAnchor.
    if (!Listing.ScrollAnchor.Pending) Listing.ScrollAnchor = {};
    // Last chance to read the selection, as the tiles are deleted below. Skipped once if
    // ApplyListing has already done it.
    if (!Listing.SelectionRemembered) RememberSelection();
    Listing.SelectionRemembered = false;
    Listing.ScrollAnchor.Pending = false;
    // Batch messages already in the queue carry the old number and are ignored by InsertNextBatch.
    ++Visible.ListGeneration;
    Compositor.ClearRetainedScene();  // retained-scene drop
    if (Shown && Controls.Window) InvalidateRect(Controls.Window, nullptr, FALSE);
    Thumbnails.CancelThumbnailRequests();
    // Deleting the items makes the list send notifications; the flag marks them as caused by the
    // rebuild, not by the user.
    Visible.ListNotificationsMuted = true;
    SendMessageW(Controls.List, LVM_DELETEALLITEMS, 0, 0);
    // -1 stands for an entry without a tile: filtered out, not yet inserted or refused by the
    // list.
    Visible.ItemByEntry.assign(Listing.Listing.size(), -1);
    Visible.ListNotificationsMuted = false;
    SendMessageW(Controls.List, LVM_ENABLEGROUPVIEW, FALSE, 0);
    SendMessageW(Controls.List, LVM_REMOVEALLGROUPS, 0, 0);

    const std::vector<GalleryEntry>& entries = Listing.Listing;
    // The order covers all entries, not just the visible ones, so a rebuild for a changed search
    // text can reuse it and only filter again.
    if (!Listing.SortOrderValid || Listing.SortOrder.size() != entries.size()) {
        std::vector<std::int64_t> positions;
        if (Listing.SortMode == 3 && !Listing.ExplorerOrder.empty()) {
            // Folders, and files missing from the Explorer order, keep -1 for "no known position".
            positions.assign(entries.size(), -1);
            for (std::size_t i = 0; i < entries.size(); ++i) {
                if (entries[i].IsFolder) continue;
                const auto found = Listing.ExplorerOrder.find(MakePathKey(entries[i].FullPath));
                if (found != Listing.ExplorerOrder.end()) positions[i] = static_cast<std::int64_t>(found->second);
            }
        }
        Listing.SortOrder = OrderListing(entries, {Listing.SortMode, Listing.SortAscending}, positions);
        Listing.SortOrderValid = true;
    }
    std::array<wchar_t, 512> searchBuffer{};
    // Holds up to 511 characters. The buffer starts zeroed, so without an edit the search is empty
    // and lets everything through.
    if (Controls.SearchEdit) GetWindowTextW(Controls.SearchEdit, searchBuffer.data(), 512);
    const std::wstring_view search(searchBuffer.data());
    Listing.GroupColumnCount = ListColumnCount(Controls.List);
    const GalleryLibraryState& library = Library.State();
    const bool overview = library.LibraryMode && library.LibrarySectionKind == kLibraryOverviewKind;
    std::array<std::int32_t, 2> groupCounts{};
    Listing.VisibleEntries.clear();
    for (const std::uint64_t index : Listing.SortOrder) {
        if (!search.empty() && !SearchMatches(search, entries[index].Name)) continue;
        if (overview && index < library.LibraryRowGroups.size()) {
            const std::size_t group = library.LibraryRowGroups[index] == kRecentGroupId ? 0 : 1;
            // A capped group shows one row of tiles: with 5 columns, its sixth match is skipped.
            // Counting comes after the search filter, so entries that do not match use up no
            // places.
            if (library.LibraryGroupCapped[group] && groupCounts[group] >= Listing.GroupColumnCount) continue;
            ++groupCounts[group];
        }
        Listing.VisibleEntries.push_back(index);
    }
    // Reset before the first batch is posted, since InsertNextBatch continues from here.
    Listing.InsertCursor = 0;
    if (!Listing.VisibleEntries.empty() && PostInsertBatch(Visible.ListGeneration)) return;
    if (!Listing.VisibleEntries.empty()) {
        Scan.StatusText = kListNotScheduledText;
    } else if (overview) {
        // An overview without any visible entries gets no batch, so its groups are applied here.
        Library.ApplyLibraryGroups(LibraryView());
    }
    HighlightNowPlaying();
    RestoreScrollAnchor();
    ScheduleThumbnails();
    PostSyncChildLayers();
}

bool PlayerGalleryWindow::PostInsertBatch(std::uint64_t generation) {
    if (!Controls.Window || !IsWindow(Controls.Window)) return false;
    // Posting each batch lets the window handle other messages in between. If the queue takes no
    // message, a timer tries again after 40 ms; false means that neither could be set up.
    if (PostMessageW(Controls.Window, WM_APP_GALLERY_INSERT_BATCH, static_cast<WPARAM>(generation), 0)) return true;
    return SetTimer(Controls.Window, TIMER_GALLERY_INSERT_BATCH, kInsertRetryMs, nullptr) != 0;
}

void PlayerGalleryWindow::InsertNextBatch(std::uint64_t generation) {
    // Drops batches that belong to an earlier rebuild, or that arrive while a new folder is being
    // scanned.
    if (!Controls.List || Scan.ScanPending || generation != Visible.ListGeneration) return;
    const std::vector<GalleryEntry>& entries = Listing.Listing;
    // With 500 visible entries the batches end at 192, 384 and 500.
    const std::size_t end = std::min(Listing.InsertCursor + kInsertBatchSize, Listing.VisibleEntries.size());
    const GalleryLibraryState& library = Library.State();
    const bool grouped = library.LibraryMode && library.LibrarySectionKind == kLibraryOverviewKind &&
                         SendMessageW(Controls.List, LVM_ISGROUPVIEWENABLED, 0, 0) != 0;
    // Spares building a path key for every tile when there is nothing to restore.
    const bool restoresSelection = !Listing.SelectedKeys.empty() || !Listing.FocusKey.empty();
    Visible.ListNotificationsMuted = true;
    // A shown auto-arranged list would repaint every tile it moves on each insertion.
    SendMessageW(Controls.List, WM_SETREDRAW, FALSE, 0);
    auto count = static_cast<int>(SendMessageW(Controls.List, LVM_GETITEMCOUNT, 0, 0));  // items go at the end
    while (Listing.InsertCursor < end) {
        // The cursor advances before any of the skips below, so an entry that cannot be inserted
        // is passed over rather than tried forever.
        const std::uint64_t index = Listing.VisibleEntries[Listing.InsertCursor++];
        if (index >= entries.size()) continue;
        const GalleryEntry& entry = entries[index];
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
        item.iItem = count;
        item.lParam = static_cast<LPARAM>(index);
        const int slot = Thumbnails.SlotOf(index);
        // Slot 1 is the folder picture. A file uses its own thumbnail slot, or slot 0 while it has
        // none.
        item.iImage = entry.IsFolder ? 1 : (slot >= 0 ? slot : 0);
        item.pszText = const_cast<LPWSTR>(entry.DisplayLabel.empty() ? entry.Name.c_str() : entry.DisplayLabel.c_str());
        if (grouped && index < library.LibraryRowGroups.size()) {
            item.mask |= LVIF_GROUPID;
            item.iGroupId = library.LibraryRowGroups[index];
        }
        const auto inserted =
            static_cast<int>(SendMessageW(Controls.List, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
        if (inserted < 0) continue;  // refused: no record, no selection restored
        ++count;
        // The way back from entry to tile, which RestoreScrollAnchor uses to find the anchor's
        // tile.
        if (index < Visible.ItemByEntry.size()) Visible.ItemByEntry[index] = inserted;
        if (!restoresSelection) continue;
        const std::wstring key = MakePathKey(entry.FullPath);
        LVITEMW state{};
        state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        if (Listing.SelectedKeys.contains(key)) state.state |= LVIS_SELECTED;
        const bool focused = !Listing.FocusKey.empty() && key == Listing.FocusKey;
        if (focused) state.state |= LVIS_FOCUSED;
        if (state.state == 0) continue;
        SendMessageW(Controls.List, LVM_SETITEMSTATE, static_cast<WPARAM>(inserted), reinterpret_cast<LPARAM>(&state));
        // RememberSelection looks at the selection mark first, so setting it lets the focused
        // entry survive the next rebuild too.
        if (focused) SendMessageW(Controls.List, LVM_SETSELECTIONMARK, 0, inserted);
    }
    SendMessageW(Controls.List, WM_SETREDRAW, TRUE, 0);
    // Nothing was painted while redrawing was off, so the whole list is marked for painting.
    InvalidateRect(Controls.List, nullptr, FALSE);
    Visible.ListNotificationsMuted = false;
    if (Controls.Window) InvalidateRect(Controls.Window, nullptr, FALSE);
    if (Listing.InsertCursor < Listing.VisibleEntries.size()) {
        if (PostInsertBatch(generation)) {
            // True only after a full first batch with more to come: the first tiles get their
            // pictures without waiting for the rest.
            if (Listing.InsertCursor == kInsertBatchSize) ScheduleThumbnails();
            return;
        }
        // No further batch will come. The closing steps below still run for the tiles inserted so
        // far.
        Scan.StatusText = kListNotScheduledText;
    }
    if (library.LibraryMode && library.LibrarySectionKind == kLibraryOverviewKind) {
        Library.ApplyLibraryGroups(LibraryView());
    }
    // Arranging moves tiles, so it has to come before RestoreScrollAnchor, which measures where
    // the anchor's tile is.
    SendMessageW(Controls.List, LVM_ARRANGE, LVA_DEFAULT, 0);
    PostSyncChildLayers();
    HighlightNowPlaying();
    RestoreScrollAnchor();
    ScheduleThumbnails();
    if (Shown && !library.LibraryMode) SetTimer(Controls.Window, TIMER_GALLERY_GRID_CHECK, 160, nullptr);
}

// Adds to SelectedKeys and never empties it, so a selected entry that has no tile, such as one
// hidden by the search, keeps its key.
void PlayerGalleryWindow::RememberSelection() {
    if (!Controls.List) return;
    const auto keyOfItem = [&](int item, std::wstring& key) {
        const LPARAM index = ItemParameter(Controls.List, item);
        if (index < 0 || static_cast<std::size_t>(index) >= Listing.Listing.size()) return false;
        key = MakePathKey(Listing.Listing[static_cast<std::size_t>(index)].FullPath);
        return true;
    };
    int first = -1;
    std::wstring key;
    for (int item = -1;;) {
        item = static_cast<int>(SendMessageW(Controls.List, LVM_GETNEXTITEM, static_cast<WPARAM>(item), LVNI_SELECTED));
        if (item < 0) break;
        if (first < 0) first = item;
        if (keyOfItem(item, key)) Listing.SelectedKeys.insert(key);
    }
    const auto mark = static_cast<int>(SendMessageW(Controls.List, LVM_GETSELECTIONMARK, 0, 0));
    const auto count = static_cast<int>(SendMessageW(Controls.List, LVM_GETITEMCOUNT, 0, 0));
    // The selection mark can rest on a tile that is no longer selected. Then the first selected
    // tile serves as focus: with the mark on 7 and tiles 3 and 5 selected, that is 3.
    const bool markSelected = mark >= 0 && mark < count &&
                              (SendMessageW(Controls.List, LVM_GETITEMSTATE, mark, LVIS_SELECTED) & LVIS_SELECTED);
    const int focus = markSelected ? mark : first;
    if (focus >= 0 && keyOfItem(focus, key)) {
        Listing.FocusKey = key;
    } else if (focus < 0 && Listing.SelectedKeys.empty()) {
        Listing.FocusKey.clear();
    }
}

void PlayerGalleryWindow::CaptureScrollAnchor(bool) { CaptureScrollAnchor(); }

// Finds the topmost tile that is at least partly visible and records its entry, path and top edge.
// The candidates are narrowed down first, because asking the list for every tile's position takes
// one message per tile.
void PlayerGalleryWindow::CaptureScrollAnchor() {
    Listing.ScrollAnchor = {};
    Listing.ScrollAnchor.Pending = true;
    if (!Controls.List) return;
    const auto count = static_cast<int>(SendMessageW(Controls.List, LVM_GETITEMCOUNT, 0, 0));
    if (count <= 0) return;
    RECT client{};
    GetClientRect(Controls.List, &client);
    std::vector<int> candidates;
    const GalleryLibraryState& library = Library.State();
    if (library.LibraryMode && library.LibrarySectionKind == kLibraryOverviewKind &&
        SendMessageW(Controls.List, LVM_ISGROUPVIEWENABLED, 0, 0)) {
        // Groups break the item order's rows: every item is looked at, within bounds.
        if (count > 8192) return;
        for (int item = 0; item < count; ++item) {
            RECT bounds;
            if (!ItemBounds(Controls.List, item, bounds) || IsRectEmpty(&bounds) || !Overlaps(bounds, client)) continue;
            // Gives up without an anchor when more than 384 tiles overlap the client area.
            if (candidates.size() == 384) return;
            candidates.push_back(item);
        }
    } else if (client.bottom > client.top) {
        bool readable = true;
        // The first item at or after `from` for which `past` holds; items run in rows.
        const auto search = [&](int from, auto past) {
            int low = from, high = count;
            // A binary search, valid because without groups the tiles' edges never move up as the
            // item number grows. One unreadable position stops it.
            while (low < high && readable) {
                const int middle = low + (high - low) / 2;
                RECT bounds;
                if (!ItemBounds(Controls.List, middle, bounds)) {
                    readable = false;
                    break;
                }
                if (past(bounds)) {
                    high = middle;
                } else {
                    low = middle + 1;
                }
            }
            return low;
        };
        // Together these give the visible range, end excluded. With a client area of 0 to 600,
        // rows 200 high, 4 tiles a row and 300 scrolled away, first is 4 (its row spans -100 to
        // 100) and last is 20 (its row starts at 700).
        const int first = search(0, [&](const RECT& r) { return r.bottom > client.top; });
        const int last = search(first, [&](const RECT& r) { return r.top >= client.bottom; });
        // If a position could not be read, the range cannot be relied on and all items become
        // candidates.
        const int from = readable ? first : 0;
        const int to = readable ? last : count;
        for (int item = from; item < to; ++item) candidates.push_back(item);
    }
    std::int32_t bestTop = client.bottom;
    for (const int item : candidates) TryScrollAnchorItem(item, client, bestTop);
}

void PlayerGalleryWindow::TryScrollAnchorItem(int item, const RECT& client, std::int32_t& bestTop) {
    const LPARAM index = ItemParameter(Controls.List, item);
    if (index < 0 || static_cast<std::size_t>(index) >= Listing.Listing.size()) return;
    RECT bounds;
    // Only a strictly higher tile replaces the best so far, so the first tile of the topmost row
    // wins.
    if (!ItemBounds(Controls.List, item, bounds) || !Overlaps(bounds, client) || bounds.top >= bestTop) return;
    bestTop = bounds.top;
    Listing.ScrollAnchor.Index = static_cast<std::int32_t>(index);
    Listing.ScrollAnchor.Path = Listing.Listing[static_cast<std::size_t>(index)].FullPath;
    Listing.ScrollAnchor.Top = bounds.top;
}

void PlayerGalleryWindow::RestoreScrollAnchor() {
    GalleryScrollAnchor& anchor = Listing.ScrollAnchor;
    if (!Controls.List || anchor.Index < 0) {
        anchor.Pending = false;
        return;
    }
    if (Listing.InsertCursor < Listing.VisibleEntries.size()) return;  // waits for the last batch
    const auto index = static_cast<std::size_t>(anchor.Index);
    const int item = index < Visible.ItemByEntry.size() ? Visible.ItemByEntry[index] : -1;
    const std::int32_t top = anchor.Top;
    // The anchor is used up even if its tile is missing, so it cannot scroll the list a second
    // time. Its top edge was copied out above for that reason.
    anchor = {};
    if (item < 0) return;
    // Brings the tile into view first; the scroll then corrects the rest. If it sits at 340 and
    // was at 40 before, the list scrolls down by 300.
    SendMessageW(Controls.List, LVM_ENSUREVISIBLE, static_cast<WPARAM>(item), FALSE);
    RECT bounds;
    if (ItemBounds(Controls.List, item, bounds)) SendMessageW(Controls.List, LVM_SCROLL, 0, bounds.top - top);
}

// Only an id travels in the message, and the receiver fetches the path through ClaimPayload.
// SendMessageW returns after the message is handled, so the path has to be claimed during the
// call.
void PlayerGalleryWindow::SendPathToMain(UINT message, WPARAM wParam, const std::wstring& path) {
    const std::uint64_t id = SentPaths.Put(std::wstring(path));
    if (id == 0) return;
    SendMessageW(ParentWindow, message, wParam, static_cast<LPARAM>(id));
    std::wstring unclaimed;
    // Takes the path back if nobody claimed it, so that unanswered requests do not pile up.
    SentPaths.Claim(id, unclaimed);
}

bool PlayerGalleryWindow::ClaimPayload(std::uint64_t id, std::wstring& path) { return SentPaths.Claim(id, path); }

void PlayerGalleryWindow::NavigateTo(const std::wstring& path, bool fromHistory) {
    if (path.empty() || !ParentWindow) return;
    if (IsThisPcPath(path)) {
        ShowThisPc(fromHistory ? static_cast<std::int64_t>(Location.HistoryTarget) : -1);
        return;
    }
    if (Library.State().LibraryMode) LeaveLibraryMode();
    // The folder is already being scanned, so a second request would only repeat it.
    if (Scan.ScanPending && !DifferentPathNormalized(Scan.PendingScanFolder, path)) return;
    // Positions are sent one higher so that 0 can mean "not a history step": history position 0
    // travels as 1.
    SendPathToMain(WM_APP_GALLERY_NAVIGATE, fromHistory ? Location.HistoryTarget + 1 : 0, path);
}

void PlayerGalleryWindow::Refresh() {
    if (!Shown || !ParentWindow) return;
    if (Library.State().LibraryMode) {
        ShowLibrarySection(Library.State().LibrarySectionKind, true);
        return;
    }
    if (IsThisPcPath(Listing.CurrentFolder)) {
        Listing.CurrentFolder.clear();  // so that the drives are listed again
        ShowThisPc(-1);
        return;
    }
    Thumbnails.ForgetThumbnailRetries(Controls.Window);
    RebuildNavigator();
    // While a scan is pending, its folder is the one to refresh, not the one still on display.
    const std::wstring folder = Scan.ScanPending ? Scan.PendingScanFolder : Listing.CurrentFolder;
    if (!folder.empty()) SendPathToMain(WM_APP_GALLERY_RESCAN, 0, folder);
}

void PlayerGalleryWindow::ShowThisPc(std::int64_t historyIndex) {
    if (!Controls.Window || !Controls.List) return;
    if (Library.State().LibraryMode) LeaveLibraryMode();
    if (Scan.ScanPending) {
        // Only a reply of 1 counts as cancelled. Otherwise the scan goes on and the view stays,
        // since its result would replace the drives.
        if (!ParentWindow || SendMessageW(ParentWindow, WM_APP_GALLERY_CANCEL_FOLDER_SCAN, 0, 0) != 1) return;
        Scan.ScanPending = false;
        Scan.PendingScanFolder.clear();
        Scan.StatusText.clear();
        Scan.RebuildRequested = false;
    }
    // Already on display: only the history position moves, and nothing is listed again.
    if (IsThisPcPath(Listing.CurrentFolder)) {
        if (historyIndex >= 0 && static_cast<std::uint64_t>(historyIndex) < Location.History.size()) {
            Location.HistoryIndex = static_cast<std::size_t>(historyIndex);
        }
        UpdateNavigationButtons();
        return;
    }
    std::vector<GalleryEntry> drives;
    for (std::wstring& root : FixedDriveRoots(Environment.LogicalDrives, Environment.DriveType)) {
        GalleryEntry drive;
        drive.DisplayLabel = DriveDisplayLabel(root, Environment.DriveType, Environment.VolumeName);
        drive.Name = root;
        // Moves root away, so the label and the name have to be taken from it first.
        drive.FullPath = std::move(root);
        drive.IsFolder = true;
        drives.push_back(std::move(drive));
    }
    Navigator.NavigatorMode = 0;
    ApplyListing(kThisPcPath, drives, historyIndex);
}
