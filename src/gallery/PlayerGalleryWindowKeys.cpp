// The gallery's keyboard: the keys its windows see first, the history steps, the focus
// ring of Tab and the path edit that replaces the breadcrumb.
#include "gallery/GalleryPaths.h"
#include "gallery/PathKey.h"
#include "gallery/PlayerGalleryWindow.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Turns key messages and requests for focus into gallery actions. HandleKey decides from the
// modifier keys, the focus and library mode whether a key is the gallery's, and its result tells
// the caller whether the key was used up. History steps go through StepHistory, which picks a
// position and hands its folder to NavigateTo; HistoryIndex itself moves only once that folder is
// listed. The path edit is governed by PathEditMode, which ShowPathEdit sets and HidePathEdit
// clears.
bool KeyDown(int key) { return GetKeyState(key) < 0; }

// Up to 32767 units, the most an edit holds.
std::wstring EditText(HWND edit) {
    // One unit more than the longest text, for the terminating null. A failed read returns 0 and
    // gives an empty string, just as an empty edit does.
    std::wstring text(32768, L'\0');
    const int length = GetWindowTextW(edit, text.data(), static_cast<int>(text.size()));
    text.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return text;
}

std::wstring RecycleQuestion(std::size_t count) {
    return L"Move " + std::to_wstring(count) +
           L" selected item(s) to the Recycle Bin?\n\nIf Windows cannot recycle an item, it must ask again before "
           L"permanent deletion.";
}

}  // namespace

bool PlayerGalleryWindow::FocusInEdits() const {
    const HWND focus = GetFocus();
    return focus && (focus == Controls.SearchEdit || focus == Controls.PathEdit);
}

// True means the key is used up. In the second switch a break means "not handled as a plain key"
// and falls through to the Alt combinations below, where only the three arrows are known.
bool PlayerGalleryWindow::HandleKey(UINT message, WPARAM key) {
    if (message != WM_KEYDOWN && message != WM_SYSKEYDOWN) return false;
    switch (key) {
        case VK_F5:
        case VK_BACK:
        case VK_DELETE:
        case 'L':
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
            break;
        default:
            return false;  // most keys: no key state is read
    }
    const bool ctrl = KeyDown(VK_CONTROL);
    const bool alt = KeyDown(VK_MENU);
    const bool shift = KeyDown(VK_SHIFT);
    const bool plain = !ctrl && !alt && !shift;
    const bool libraryMode = Library.State().LibraryMode;
    switch (key) {
        case VK_F5:
            if (!plain) break;
            Refresh();
            return true;
        case VK_BACK:
            // In an edit Backspace has to delete text, so the key is left to the edit.
            if (!plain || FocusInEdits() || Sort.PopupOpen) break;
            if (libraryMode) {
                LeaveLibrary();
                return true;
            }
            if (Location.HistoryIndex == 0) break;
            if (Shown) StepHistory(-1);
            return true;
        case VK_DELETE: {
            // The test for a null list matters when nothing has the focus: GetFocus would then
            // equal a null Controls.List.
            if (!plain || GetFocus() != Controls.List || !Controls.List || libraryMode || FileOperations.Running) break;
            std::vector<std::wstring> targets = CollectSelectedPaths();
            if (targets.empty()) break;
            // The paths are collected before the question, so the count shown is the count
            // recycled. No is the default button, and the key counts as handled whatever the
            // answer.
            if (ShowGalleryMessageBox(RecycleQuestion(targets.size()), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) ==
                IDYES) {
                StartFileOperation(kFileOperationRecycle, std::move(targets), std::wstring());
            }
            return true;
        }
        case 'L':
            if (!ctrl || !Shown || !Controls.PathEdit) break;
            ShowPathEdit();
            return true;
        default:
            break;
    }
    // With the focus in an edit, Alt and an arrow are left to that edit.
    if (!alt || FocusInEdits()) return false;
    switch (key) {
        case VK_LEFT:
            if (libraryMode) {
                LeaveLibrary();
                return true;
            }
            if (Location.HistoryIndex == 0) return false;
            if (Shown) StepHistory(-1);
            return true;
        case VK_RIGHT:
            if (libraryMode) return true;
            // Written as index + 1 because size() - 1 would wrap to a huge number on an empty
            // history.
            if (Location.HistoryIndex + 1 >= Location.History.size()) return false;
            if (Shown) StepHistory(+1);
            return true;
        case VK_UP: {
            const std::wstring parent = GalleryParentPath(Listing.CurrentFolder);
            if (parent.empty()) return false;
            NavigateTo(parent, false);
            return true;
        }
        default:
            return false;
    }
}

// Both the keys' steps and the loop's: the position past the end steps to the last folder.
void PlayerGalleryWindow::StepHistory(int direction) {
    const std::size_t n = Location.History.size();
    const std::size_t i = Location.HistoryIndex;
    if (n == 0) return;
    std::size_t target = n - 1;
    // With 3 folders, index 1 and direction -1 give 0, while index 2 and direction +1 stay at 2
    // and end below as no step. An index of 3, past the end, gives 2 in either direction.
    if (i < n) target = direction < 0 ? (i == 0 ? 0 : i - 1) : (i + 1 < n ? i + 1 : i);
    if (target == i) return;
    // Must be set before the call, since NavigateTo reads it for a history step. HistoryIndex
    // stays as it is, so a folder that never arrives leaves the position unchanged.
    Location.HistoryTarget = target;
    NavigateTo(Location.History[target], true);
}

void PlayerGalleryWindow::FocusPathEdit() {
    if (Controls.Window && Shown) ShowPathEdit();
}

void PlayerGalleryWindow::FocusSearch() {
    if (!Controls.SearchEdit || !Shown) return;
    SetFocus(Controls.SearchEdit);
    SendMessageW(Controls.SearchEdit, EM_SETSEL, 0, -1);
}

// The array gives the Tab order. Controls that are missing, hidden or disabled are left out on
// each call, so the ring follows the current layout.
bool PlayerGalleryWindow::CycleFocus(bool backward) {
    if (!Shown || !Controls.Window) return false;
    const HWND ring[] = {Controls.Back,
                         Controls.Forward,
                         Controls.Up,
                         Controls.Menu,
                         Controls.FavoritesFilter,
                         Controls.RecentFilter,
                         Controls.Sidebar,
                         Controls.PathEdit,
                         Controls.SearchEdit,
                         Controls.Sort,
                         Controls.SelectAll,
                         Controls.SizeSlider,
                         Controls.ShowFolders,
                         Controls.ShowLibrary,
                         Controls.Tree,
                         Controls.Splitter,
                         Controls.List,
                         Controls.Close};
    std::vector<HWND> candidates;
    for (HWND control : ring) {
        if (control && IsWindow(control) && IsWindowVisible(control) && IsWindowEnabled(control)) {
            candidates.push_back(control);
        }
    }
    if (candidates.empty()) return false;
    const auto found = std::find(candidates.begin(), candidates.end(), GetFocus());
    const std::size_t m = candidates.size();
    // Used when the focus is on none of the candidates: forward starts at the first, backward at
    // the last.
    std::size_t next = backward ? m - 1 : 0;
    if (found != candidates.end()) {
        const auto k = static_cast<std::size_t>(found - candidates.begin());
        // Wraps at both ends: with 5 candidates, backward from 0 goes to 4 and forward from 4 goes
        // to 0.
        next = backward ? (k == 0 ? m - 1 : k - 1) : (k + 1) % m;
    }
    SetFocus(candidates[next]);
    return true;
}

void PlayerGalleryWindow::NavigateHistory(int direction) {
    if (!Shown || direction == 0) return;
    if (Library.State().LibraryMode) {
        // Library mode counts as one step ahead of the folder view: back leaves it, forward does
        // nothing.
        if (direction < 0) LeaveLibrary();
        return;
    }
    StepHistory(direction);
}

void PlayerGalleryWindow::ShowPathEdit() {
    if (!Controls.PathEdit || Library.State().LibraryMode) return;
    Breadcrumb.PathEditMode = true;
    // Filled afresh each time, so text typed and cancelled earlier does not return. All of it is
    // selected below, so typing replaces it.
    SetWindowTextW(Controls.PathEdit, Listing.CurrentFolder.c_str());
    ShowWindow(Controls.PathEdit, SW_SHOW);
    SetFocus(Controls.PathEdit);
    SendMessageW(Controls.PathEdit, EM_SETSEL, 0, -1);
}

void PlayerGalleryWindow::HidePathEdit(bool cancel) {
    if (!Breadcrumb.PathEditMode) return;
    // Cleared first: the focus loss that hiding the edit causes finds nothing to do.
    Breadcrumb.PathEditMode = false;
    // Only a confirmed edit navigates, and an empty one just closes. The text is taken before
    // NavigateTo, which can lead to a new listing that rewrites the edit.
    if (!cancel && Controls.PathEdit) {
        const std::wstring typed = EditText(Controls.PathEdit);
        if (!typed.empty()) NavigateTo(typed, false);
    }
    if (Controls.PathEdit) ShowWindow(Controls.PathEdit, SW_HIDE);
    HeaderPlaced(Sort.PopupOpen);
}

