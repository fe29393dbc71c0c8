// The gallery's commands: the toolbar's, the edits' and the pill buttons' WM_COMMANDs, the
// toolbar menu, and the list's and the navigator's context menus. The menus are tracked
// with TPM_RETURNCMD, so their ids never come back as WM_COMMAND.
#include "gallery/PlayerGalleryWindow.h"

#include "common/AppMessageIds.h"
#include "common/PathCompare.h"
#include "common/ShellLaunch.h"
#include "gallery/GalleryFileOperation.h"
#include "gallery/GalleryPaths.h"
#include "gallery/GalleryTimerIds.h"
#include "gallery/PathKey.h"
#include "persistence/MediaFileIdentity.h"
#include "persistence/PlaybackHistoryStore.h"

#include <knownfolders.h>
#include <windowsx.h>

#include <algorithm>
#include <string>

namespace {

constexpr std::int32_t kLibraryOverviewKind = 8;
// Each edit restarts the timer, so a search waits for a pause in typing: keys at 0, 100 and 200 ms
// let it fire at about 360 ms.
constexpr UINT kSearchDebounceMs = 160;

// Only the toolbar menu uses these ids. The list and navigator menus number their items from 1 and
// may overlap each other, because each result is read in the switch that follows its own tracking.
constexpr UINT IDM_GALLERY_OPEN_VIDEOS_FOLDER = 32517;
constexpr UINT IDM_GALLERY_CLEAR_HISTORY = 32520;
constexpr UINT IDM_GALLERY_RECURSIVE = 32521;
constexpr UINT IDM_GALLERY_STOP_RECURSIVE_SCAN = 32522;
constexpr UINT IDM_GALLERY_ENTER_PATH = 32523;
constexpr UINT IDM_GALLERY_FOLDER_SIDEBAR = 32524;
constexpr UINT IDM_GALLERY_TOGGLE_FAVORITE_FOLDER = 32525;
constexpr UINT IDM_GALLERY_GO_TO_CONTAINING_FOLDER = 32526;
constexpr UINT IDM_GALLERY_REFRESH = 32527;

constexpr wchar_t kClearHistoryText[] =
    L"Clear playback history and Continue Watching? Video favorites and media files will be kept.";
// The second button, No, is the default, so pressing Enter at once does not clear the history or
// recycle files.
constexpr UINT kConfirmBox = MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2;

// Owns a popup menu for the length of one tracking.
class PopupMenu {
public:
    // Also takes over a menu built elsewhere, as ShowListMenu does with the result of
    // BuildGalleryListMenu. The handle may be null if creation failed; the destructor then has
    // nothing to destroy.
    explicit PopupMenu(HMENU menu = CreatePopupMenu()) : Menu(menu) {}
    // Passes ownership to the caller. Clearing the member keeps the destructor from destroying the
    // menu that was just handed out.
    HMENU Release() {
        HMENU menu = Menu;
        Menu = nullptr;
        return menu;
    }
    ~PopupMenu() {
        if (Menu) DestroyMenu(Menu);
    }
    // A copy would hold the same handle, and both destructors would destroy it.
    PopupMenu(const PopupMenu&) = delete;
    PopupMenu& operator=(const PopupMenu&) = delete;
    HMENU Get() const { return Menu; }
    void Add(UINT id, const wchar_t* text, bool grayed = false, bool checked = false) {
        AppendMenuW(Menu, MF_STRING | (grayed ? MF_GRAYED : 0u) | (checked ? MF_CHECKED : 0u), id, text);
    }
    void Separator() { AppendMenuW(Menu, MF_SEPARATOR, 0, nullptr); }

private:
    HMENU Menu;
};

// The folder with its last component removed; a drive root keeps itself; empty when the
// path has no component to remove (This PC, a bare name).
std::wstring ContainingFolder(std::wstring folder) {
    while (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
    // The trimming above stops at three characters, so "C:\" arrives here with its backslash and
    // is returned as its own parent.
    if (folder.size() == 3 && folder[1] == L':' && folder[2] == L'\\') return folder;
    const std::size_t slash = folder.find_last_of(L'\\');
    if (slash == std::wstring::npos) return {};
    std::wstring parent = folder.substr(0, slash);
    // "C:\Videos\" is trimmed to "C:\Videos" and cut at index 2 to "C:". The backslash has to go
    // back, since a bare "C:" means the drive's current directory, not its root.
    if (parent.size() == 2 && parent[1] == L':') parent += L'\\';
    return parent;
}

// Compares whole paths without regard to case but does not normalize them, so a trailing backslash
// on one side only makes them differ.
bool InFavorites(const std::vector<std::wstring>& favorites, const std::wstring& path) {
    return std::any_of(favorites.begin(), favorites.end(),
                       [&path](const std::wstring& favorite) { return EqualsIgnoreCase(favorite, path); });
}

// Windows sends -1 for both coordinates when the menu is asked for from the keyboard. The signed
// macros matter here and for real points too, which can be negative on a monitor left of or above
// the primary one.
bool KeyboardInvocation(LPARAM point) { return GET_X_LPARAM(point) == -1 && GET_Y_LPARAM(point) == -1; }

}  // namespace

// The caller owns the returned menu and must destroy it; null means it could not be created. The
// ids are read back by the switch in ShowListMenu, so a number changed here must change there too.
HMENU BuildGalleryListMenu(const GalleryListMenuState& state) {
    PopupMenu menu;
    if (!menu.Get()) return nullptr;
    menu.Add(1, state.IsFolder ? L"Open folder" : L"Play video");
    // The two favorite items exclude each other: a folder gets id 9, and only outside library
    // mode, while a video gets id 4 in both modes.
    if (state.IsFolder && !state.LibraryMode) {
        menu.Add(9, state.FolderFavorite ? L"Remove folder from Favorites" : L"Add folder to Favorites", false,
                 state.FolderFavorite);
    }
    if (!state.IsFolder) {
        menu.Add(4, state.VideoFavorite ? L"Remove from Video Favorites" : L"Add to Video Favorites", false,
                 state.VideoFavorite);
    }
    if (state.LibraryMode && state.Unavailable) menu.Add(5, L"Remove unavailable entry from library");
    menu.Add(2, L"Show in Windows Explorer");
    menu.Add(3, L"Copy full path");
    menu.Separator();
    // Items that do not fit the entry are left out above, but the three file operations stay in
    // the menu and are only grayed.
    menu.Add(6, L"Copy selected items to...", state.OperationsGrayed);
    menu.Add(7, L"Move selected items to...", state.OperationsGrayed);
    menu.Add(8, L"Move selected items to Recycle Bin...", state.OperationsGrayed);
    return menu.Release();
}

void PlayerGalleryWindow::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    const HWND window = Controls.Window;
    // Only the gallery's own child of that id speaks for it.
    const HWND source = GetDlgItem(window, id);
    // A menu or accelerator command carries a null lParam, so it is dropped here as well.
    if (!source || reinterpret_cast<HWND>(lParam) != source) return;
    const bool libraryMode = Library.State().LibraryMode;
    if (id == IDC_GALLERY_SEARCH_EDIT) {
        if (code == EN_SETFOCUS || code == EN_KILLFOCUS) {
            InvalidateWindow();
        } else if (code == EN_CHANGE && !Listing.SuppressSearchChange) {
            // The old timer is stopped before a new one is set, so the pause is counted from the
            // latest change. Changes that arrive while SuppressSearchChange is set start no
            // search.
            KillTimer(window, TIMER_GALLERY_SEARCH_DEBOUNCE);
            if (!SetTimer(window, TIMER_GALLERY_SEARCH_DEBOUNCE, kSearchDebounceMs, nullptr)) {
                // With no timer nothing would apply the new text later, so the search runs at
                // once. For folders the scroll anchor is captured before the rebuild, while the
                // old rows are still there to measure.
                if (libraryMode) {
                    ShowLibrarySection(kLibraryOverviewKind, false);
                } else {
                    CaptureScrollAnchor();
                    RebuildVisibleList();
                }
            }
        }
        return;
    }
    if (id == IDC_GALLERY_PATH_EDIT) {
        if (code == EN_KILLFOCUS && Breadcrumb.PathEditMode) HidePathEdit(true);  // leaving it does not navigate
        return;
    }
    // The edits have returned by now. What is left are buttons, which can send other
    // notifications, such as focus changes, that must not run a command.
    if (code != BN_CLICKED) return;
    switch (id) {
        case IDC_GALLERY_BACK:
            // In library mode Back only leaves the library and does not step through the folder
            // history.
            if (libraryMode) {
                LeaveLibrary();
            } else if (Location.HistoryIndex > 0 && Location.HistoryIndex - 1 < Location.History.size()) {
                // With three folders visited and the index at 2, the target is 1. The next line
                // computes the target again from HistoryIndex, so SetHistoryTarget must not move
                // the index itself, or a different entry would open. The true argument marks a
                // move within the history; ordinary navigation passes false.
                SetHistoryTarget(Location.HistoryIndex - 1);
                NavigateTo(Location.History[Location.HistoryIndex - 1], true);
            }
            break;
        case IDC_GALLERY_FORWARD:
            // Adding to the index instead of subtracting from the size also covers an empty
            // history: 1 < 0 is false, whereas an unsigned size minus one would wrap round.
            if (Location.HistoryIndex + 1 < Location.History.size()) {
                SetHistoryTarget(Location.HistoryIndex + 1);
                NavigateTo(Location.History[Location.HistoryIndex + 1], true);
            }
            break;
        case IDC_GALLERY_UP: {
            const std::wstring parent = GalleryParentPath(CurrentFolder());
            // An empty parent means there is nowhere to go up to, and the click does nothing.
            if (!parent.empty()) NavigateTo(parent, false);
            break;
        }
        case IDC_GALLERY_CLOSE:
            // Posted, not sent, so this click handler returns before the parent begins to close
            // the gallery.
            if (ParentWindow) PostMessageW(ParentWindow, WM_APP_GALLERY_CLOSE, 0, 0);
            break;
        case IDC_GALLERY_FAVORITES_FILTER:
            if (!libraryMode) ToggleNavigatorFilter(1);
            break;
        case IDC_GALLERY_RECENT_FILTER:
            if (!libraryMode) ToggleNavigatorFilter(2);
            break;
        case IDC_GALLERY_MENU:
            ShowToolbarMenu();
            break;
        case IDC_GALLERY_SORT:
            if (!Controls.Sort || !SortPopupWindow) break;
            // The button is a toggle: a click while the popup is open closes it.
            if (Sort.PopupOpen) {
                CloseSortPopup(true);
            } else {
                OpenSortPopup();
            }
            break;
        case IDC_GALLERY_SIDEBAR:
            ToggleSidebar();
            break;
        case IDC_GALLERY_SELECT_ALL:
            SelectAll();
            break;
        case IDC_GALLERY_SHOW_FOLDERS:
            LeaveLibrary();
            if (Controls.List) SetFocus(Controls.List);
            break;
        case IDC_GALLERY_SHOW_LIBRARY:
            ShowLibrarySection(kLibraryOverviewKind, true);
            break;
        default:
            break;
    }
}

// Returns the id of the chosen item, or 0 when the menu is dismissed or cannot be shown, so no
// item may use id 0. ModalLoops is a count, not a flag, so that a loop ending inside another does
// not mark the outer one as finished.
UINT PlayerGalleryWindow::TrackGalleryMenu(HMENU menu, POINT screen) {
    if (!menu || !Controls.Window) return 0;
    ++ModalLoops;  // the menu runs a loop of its own; a close must not pull the window away
    const BOOL chosen =
        TrackPopupMenuEx(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x, screen.y, Controls.Window, nullptr);
    --ModalLoops;
    return static_cast<UINT>(chosen);
}

// The tracking loop keeps dispatching messages, so the mode and the scan can change while the menu
// is open. The recursive, stop and favorite commands therefore test them again after the choice,
// while folder and containing keep the values from when the menu was opened.
void PlayerGalleryWindow::ShowToolbarMenu() {
    if (!Controls.Menu) return;
    const bool libraryMode = Library.State().LibraryMode;
    const std::wstring folder = CurrentFolder();
    const bool favorite = InFavorites(Stored.Favorites, folder);
    const std::wstring containing = ContainingFolder(folder);
    PopupMenu menu;
    menu.Add(IDM_GALLERY_RECURSIVE, L"Videos from all subfolders", libraryMode, Listing.RecursiveScan);
    // Stop is enabled only while a recursive scan is running; the negation turns that condition
    // into the grayed argument.
    menu.Add(IDM_GALLERY_STOP_RECURSIVE_SCAN, L"Stop scanning subfolders",
             !(Listing.RecursiveScan && Scan.ScanPending));
    menu.Separator();
    menu.Add(IDM_GALLERY_ENTER_PATH, L"Enter path...   Ctrl+L", libraryMode);
    menu.Add(IDM_GALLERY_FOLDER_SIDEBAR, L"Folder sidebar", false, Stored.NavigatorVisible);
    menu.Add(IDM_GALLERY_TOGGLE_FAVORITE_FOLDER, L"Add / remove current folder from favorites", libraryMode, favorite);
    menu.Add(IDM_GALLERY_GO_TO_CONTAINING_FOLDER, L"Go to containing folder", libraryMode || containing.empty());
    menu.Add(IDM_GALLERY_REFRESH, L"Refresh   F5");
    menu.Separator();
    menu.Add(IDM_GALLERY_CLEAR_HISTORY, L"Clear playback history...");
    menu.Add(IDM_GALLERY_OPEN_VIDEOS_FOLDER, L"Open Videos folder");
    RECT button{};
    GetWindowRect(Controls.Menu, &button);
    // The menu hangs from the lower left corner of its button, which GetWindowRect gives in the
    // screen coordinates that tracking needs.
    switch (TrackGalleryMenu(menu.Get(), POINT{button.left, button.bottom})) {
        case IDM_GALLERY_OPEN_VIDEOS_FOLDER: {
            const std::wstring videos = ProbeKnownFolderPath(FOLDERID_Videos);
            if (!videos.empty()) NavigateTo(videos, false);
            break;
        }
        case IDM_GALLERY_CLEAR_HISTORY:
            if (ShowGalleryMessageBox(kClearHistoryText, kConfirmBox) == IDYES && ParentWindow) {
                // Sent, not posted, so the parent has handled the request by the time this call
                // returns.
                SendMessageW(ParentWindow, WM_APP_GALLERY_CLEAR_HISTORY, 0, 0);
            }
            break;
        case IDM_GALLERY_RECURSIVE: {
            if (Library.State().LibraryMode) break;
            // While a scan is pending its folder is the one tested, not the current one. An empty
            // target or This PC has no subfolder scan, so the switch stays as it was.
            const std::wstring target = Scan.ScanPending ? Scan.PendingScanFolder : CurrentFolder();
            if (target.empty() || IsThisPcPath(target)) break;
            // The mode and the status text are set before Refresh, so it already sees the new
            // values.
            Listing.RecursiveScan = !Listing.RecursiveScan;
            Scan.StatusText = Listing.RecursiveScan ? L"Scanning videos in subfolders" : L"Scanning current folder";
            Refresh();
            break;
        }
        case IDM_GALLERY_STOP_RECURSIVE_SCAN:
            // The scan may have ended while the menu was open, so the conditions that enabled the
            // item are checked again.
            if (!Library.State().LibraryMode && Listing.RecursiveScan && Scan.ScanPending && ParentWindow) {
                SendMessageW(ParentWindow, WM_APP_GALLERY_STOP_RECURSIVE_SCAN, 0, 0);
            }
            break;
        case IDM_GALLERY_FOLDER_SIDEBAR:
            ToggleSidebar();
            break;
        case IDM_GALLERY_TOGGLE_FAVORITE_FOLDER:
            if (!Library.State().LibraryMode && !folder.empty()) ToggleFavorite(folder);
            break;
        case IDM_GALLERY_GO_TO_CONTAINING_FOLDER:
            if (!containing.empty()) NavigateTo(containing, false);
            break;
        case IDM_GALLERY_REFRESH:
            Refresh();
            break;
        case IDM_GALLERY_ENTER_PATH:
            ShowPathEdit();
            break;
        default:
            break;
    }
}

// Returns true when the menu request belonged to the list or the tree, even if no menu came up.
// The null tests keep a null source from matching a control that does not exist.
bool PlayerGalleryWindow::OnContextMenu(HWND source, LPARAM point) {
    if (source && source == Controls.List) {
        ShowListMenu(point);
        return true;
    }
    if (source && source == Controls.Tree) {
        ShowNavigatorMenu(point);
        return true;
    }
    return false;
}

// Finds the row, settles the selection on it, then builds the menu from that state and carries out
// the choice. The order matters: the targets of the file operations are collected only after the
// selection is final.
void PlayerGalleryWindow::ShowListMenu(LPARAM point) {
    const HWND list = Controls.List;
    const auto firstSelected = [list] {
        // Starting from -1 makes the search include the first row; the result is -1 when nothing
        // is selected.
        return static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    };
    int item = -1;
    POINT screen{GET_X_LPARAM(point), GET_Y_LPARAM(point)};
    if (KeyboardInvocation(point)) {
        item = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
        if (item < 0) item = firstSelected();
        if (item < 0) return;
        RECT bounds{};
        // The message reads from the left field which rectangle is wanted, then overwrites the
        // structure with the answer, so this must be set before the call.
        bounds.left = LVIR_BOUNDS;
        SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&bounds));
        // The menu opens at the middle of the row's lower edge: a row from 10 to 210 gives x =
        // 110, still in client coordinates until the conversion below.
        screen = POINT{bounds.left + (bounds.right - bounds.left) / 2, bounds.bottom};
        ClientToScreen(list, &screen);
    } else {
        LVHITTESTINFO hit{};
        hit.pt = screen;
        // Only the copy in hit is converted, because the hit test needs client coordinates and the
        // menu needs the original screen point.
        ScreenToClient(list, &hit.pt);
        item = static_cast<int>(SendMessageW(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
        // A click on empty space acts on the first selected row, though the menu still opens at
        // the cursor.
        if (item < 0) item = firstSelected();
        if (item < 0) return;
    }
    // A row number is not used as an index into Listing directly; ListItemIndex translates it, and
    // the result is checked before use.
    const LPARAM index = ListItemIndex(item);
    if (index < 0 || static_cast<std::size_t>(index) >= Listing.Listing.size()) return;
    // A copy, since messages handled while the menu is open may rebuild the listing and leave a
    // reference dangling.
    const GalleryEntry entry = Listing.Listing[static_cast<std::size_t>(index)];

    const std::wstring key = MakePathKey(entry.FullPath);
    // Changing item states makes the list send notifications before each call returns, so they are
    // muted for the whole update. The earlier value is restored instead of false, in case a caller
    // had already muted them.
    const bool muted = Visible.ListNotificationsMuted;
    Visible.ListNotificationsMuted = true;
    LVITEMW state{};
    // A row outside the selection replaces it: with three rows selected, a right click on a fourth
    // leaves only the fourth. A row inside it only takes the focus, so the menu can act on all
    // three.
    if (!Listing.SelectedKeys.contains(key)) {
        state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        state.state = 0;
        // Item -1 addresses every row, so this clears the old selection and focus before the
        // clicked row gets them.
        SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state));
        state.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&state));
        // With the notifications muted, the stored keys are brought in line with the list by hand.
        Listing.SelectedKeys = {key};
        Listing.FocusKey = key;
    } else {
        state.stateMask = LVIS_FOCUSED;
        state.state = LVIS_FOCUSED;
        SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&state));
    }
    Visible.ListNotificationsMuted = muted;
    RememberSelection();

    std::vector<std::wstring> targets = ContextActionTargets(entry);
    const bool libraryMode = Library.State().LibraryMode;
    // A video's favorite state can be looked up only with its path, size and last write time.
    // Without the ticks, or with an empty identity path, favoriteKnown stays false and command 4
    // sends nothing.
    bool favoriteKnown = false, favorite = false;
    MediaFileIdentity identity;
    if (!entry.IsFolder && entry.HasIdentityLastWriteTicks) {
        identity.IdentityPath = MakeIdentityPath(entry.FullPath);
        identity.SizeBytes = static_cast<std::int64_t>(entry.SizeBytes);
        identity.LastWriteTicks = entry.IdentityLastWriteTicks;
        if (!identity.IdentityPath.empty()) {
            favoriteKnown = true;
            favorite = PlaybackHistoryStore::IsFavorite(identity);
        }
    }
    const bool folderFavorite = InFavorites(Stored.Favorites, entry.FullPath);
    const bool operationsGrayed = libraryMode || Scan.ScanPending || FileOperations.Running || targets.empty();

    GalleryListMenuState shown;
    shown.IsFolder = entry.IsFolder;
    shown.LibraryMode = libraryMode;
    shown.FolderFavorite = folderFavorite;
    shown.VideoFavorite = favorite;
    shown.Unavailable = entry.Unavailable;
    shown.OperationsGrayed = operationsGrayed;
    PopupMenu menu(BuildGalleryListMenu(shown));

    // The message carries only an id; the request itself waits in SentMutations until the parent
    // fetches it through ClaimPayload. An id of 0 means it was not stored, and nothing is sent.
    const auto sendMutation = [this](HistoryMutationRequest request) {
        if (!ParentWindow) return;
        const std::uint64_t id = SentMutations.Put(std::move(request));
        if (id == 0) return;
        SendMessageW(ParentWindow, WM_APP_GALLERY_HISTORY_MUTATION, 0, static_cast<LPARAM>(id));
        // SendMessageW returns only after the parent has handled the message, so a request still
        // stored now was not taken. Claiming it here removes it, and unclaimed requests do not
        // pile up.
        HistoryMutationRequest unclaimed;
        SentMutations.Claim(id, unclaimed);
    };
    const UINT chosen = TrackGalleryMenu(menu.Get(), screen);
    switch (chosen) {
        case 1: {
            // Feeds the same activation path as the list's own notification; only the row is
            // filled in and the other fields stay zero.
            NMITEMACTIVATE activation{};
            activation.iItem = item;
            ActivateListItem(activation);
            break;
        }
        case 2:
            ShowInExplorer(Controls.Window, entry.FullPath, true);
            break;
        case 3:
            CopyTextToClipboard(Controls.Window, entry.FullPath);
            break;
        case 4:
            if (favoriteKnown) {
                HistoryMutationRequest request;
                request.Kind = HistoryMutationKind::SetFavorite;
                request.Identity = identity;
                // Inverts the state read before the menu opened, so the request matches the label
                // the user chose.
                request.Value = !favorite;
                sendMutation(std::move(request));
            }
            break;
        case 5:
            if (libraryMode && entry.Unavailable) {
                HistoryMutationRequest request;
                request.Kind = HistoryMutationKind::RemoveEntry;
                request.Identity.IdentityPath = entry.FullPath;  // the listed path, as the library knows it
                sendMutation(std::move(request));
            }
            break;
        case 6:
        case 7: {
            std::wstring destination;
            const bool move = chosen == 7;
            // Copy and move differ only in this flag and the operation kind. When no folder is
            // picked, nothing starts.
            if (PickDestinationFolder(destination, move)) {
                StartFileOperation(move ? kFileOperationMove : kFileOperationCopy, std::move(targets), destination);
            }
            break;
        }
        case 8: {
            // The count comes from the collected targets, not the clicked row alone, so the
            // question names the number of items that will be handed over.
            const std::wstring text = L"Move " + std::to_wstring(targets.size()) +
                                      L" selected item(s) to the Recycle Bin?\n\nIf Windows cannot recycle an item, "
                                      L"it must ask again before permanent deletion.";
            if (ShowGalleryMessageBox(text, kConfirmBox) == IDYES) {
                StartFileOperation(kFileOperationRecycle, std::move(targets), std::wstring());
            }
            break;
        }
        case 9:
            if (entry.IsFolder && !libraryMode) ToggleFavorite(entry.FullPath);
            break;
        default:
            break;
    }
}

// Works like ShowListMenu for a single folder: find the tree item, select it quietly, then act on
// its path.
void PlayerGalleryWindow::ShowNavigatorMenu(LPARAM point) {
    const HWND tree = Controls.Tree;
    HTREEITEM item = nullptr;
    POINT screen{GET_X_LPARAM(point), GET_Y_LPARAM(point)};
    const auto caret = [tree] { return TreeView_GetSelection(tree); };
    if (KeyboardInvocation(point)) {
        item = caret();
        RECT text{};
        // TRUE asks for the rectangle of the item's text alone, so the menu opens under the label
        // and not under the middle of the full-width row.
        if (item && TreeView_GetItemRect(tree, item, &text, TRUE)) {
            screen = POINT{text.left + (text.right - text.left) / 2, text.bottom};
            ClientToScreen(tree, &screen);
        }
    } else {
        TVHITTESTINFO hit{};
        hit.pt = screen;
        ScreenToClient(tree, &hit.pt);
        item = TreeView_HitTest(tree, &hit);
        // A click that hits no item falls back to the selected one, and the menu still opens at
        // the cursor.
        if (!item) item = caret();
    }
    const auto found = item ? Tree.Paths.find(item) : Tree.Paths.end();
    if (found == Tree.Paths.end()) return;  // roots and placeholders have no menu
    // Copied out of the map, because the tree may change while the menu is open and the iterator
    // would not survive the removal of its item.
    const std::wstring path = found->second;
    const bool muted = Tree.TreeChangeMuted;
    // Selecting an item makes the tree report a selection change before the call returns. The flag
    // marks that change as one made here, and the earlier value is put back afterwards.
    Tree.TreeChangeMuted = true;
    TreeView_SelectItem(tree, item);
    Tree.TreeChangeMuted = muted;

    PopupMenu menu;
    menu.Add(1, L"Open folder");
    menu.Add(2, InFavorites(Stored.Favorites, path) ? L"Remove from Favorites" : L"Add to Favorites");
    menu.Separator();
    menu.Add(3, L"Copy folder path");
    menu.Add(4, L"Open in Windows Explorer");
    switch (TrackGalleryMenu(menu.Get(), screen)) {
        case 1:
            NavigateTo(path, false);
            break;
        case 2:
            ToggleFavorite(path);
            break;
        case 3:
            CopyTextToClipboard(Controls.Window, path);
            break;
        case 4:
            ShowInExplorer(Controls.Window, path, false);
            break;
        default:
            break;
    }
}

// The receiving end of sendMutation: the parent calls this with the id from the message. It has to
// do so while handling that message, since the sender claims whatever is left as soon as the send
// returns.
bool PlayerGalleryWindow::ClaimPayload(std::uint64_t id, HistoryMutationRequest& request) {
    return SentMutations.Claim(id, request);
}
