// Select all, the paths a file operation or a context action applies to, copying a path to
// the clipboard, and the sidebar toggle with its animation's start and end.
#include "gallery/PlayerGalleryWindow.h"

#include "gallery/GalleryTimerIds.h"
#include "gallery/PathKey.h"

namespace {

// Keeps the selection as path keys beside the list's own item states and turns it into full paths
// for actions. Selecting everything writes both forms with notifications muted; collecting targets
// later intersects the keys with the visible entries. The sidebar toggle flips a stored setting,
// then either starts a timer-driven animation or snaps to the end state, and finishes with a
// layout and a save.
constexpr std::int32_t kLibraryOverviewKind = 8;
constexpr UINT kSidebarStepMs = 16;

}  // namespace

// Gives the item's lParam, or -1 when there is no list or the read fails. SelectAll treats a
// negative value as a row that must not stay selected.
LPARAM PlayerGalleryWindow::ListItemIndex(int item) const {
    LVITEMW read{};
    read.mask = LVIF_PARAM;
    read.iItem = item;
    read.lParam = -1;
    if (!Controls.List || !SendMessageW(Controls.List, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&read))) return -1;
    return read.lParam;
}

void PlayerGalleryWindow::SelectAll() {
    if (!Controls.List || Listing.VisibleEntries.empty()) return;
    Listing.SelectedKeys.clear();
    Listing.FocusKey.clear();
    for (const std::uint64_t index : Listing.VisibleEntries) {
        if (index < Listing.Listing.size()) Listing.SelectedKeys.insert(MakePathKey(Listing.Listing[index].FullPath));
    }
    // The previous value is put back afterwards, so a caller that had already muted notifications
    // stays muted.
    const bool muted = Visible.ListNotificationsMuted;
    Visible.ListNotificationsMuted = true;
    const auto count = static_cast<int>(SendMessageW(Controls.List, LVM_GETITEMCOUNT, 0, 0));
    if (count > 0) {
        LVITEMW state{};
        state.stateMask = LVIS_SELECTED;
        state.state = LVIS_SELECTED;
        // Item -1 applies the state to all items in one message; the overview section then has to
        // clear its rows with a negative lParam one by one.
        SendMessageW(Controls.List, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state));
        const GalleryLibraryState& library = Library.State();
        if (library.LibraryMode && library.LibrarySectionKind == kLibraryOverviewKind) {
            state.state = 0;
            for (int item = 0; item < count; ++item) {
                if (ListItemIndex(item) < 0) {
                    SendMessageW(Controls.List, LVM_SETITEMSTATE, static_cast<WPARAM>(item),
                                 reinterpret_cast<LPARAM>(&state));
                }
            }
        }
    }
    Visible.ListNotificationsMuted = muted;
    RememberSelection();
    InvalidateWindow();
}

// Paths come out in listing order, not in display or click order. Library mode yields none, even
// if keys remain.
std::vector<std::wstring> PlayerGalleryWindow::CollectSelectedPaths() const {
    std::vector<std::wstring> paths;
    if (Library.State().LibraryMode || Listing.SelectedKeys.empty()) return paths;
    // Keys outlive a search that hides their tiles: only what the user can see is a target.
    std::vector<bool> visible(Listing.Listing.size(), false);
    for (const std::uint64_t index : Listing.VisibleEntries) {
        if (index < visible.size()) visible[index] = true;
    }
    for (std::size_t index = 0; index < Listing.Listing.size(); ++index) {
        const GalleryEntry& entry = Listing.Listing[index];
        if (visible[index] && Listing.SelectedKeys.contains(MakePathKey(entry.FullPath))) {
            paths.push_back(entry.FullPath);
        }
    }
    return paths;
}

// A selected entry stands for the whole visible selection, an unselected one for itself: with A
// and B selected, a call for C returns only C.
std::vector<std::wstring> PlayerGalleryWindow::ContextActionTargets(const GalleryEntry& entry) const {
    if (Library.State().LibraryMode || entry.FullPath.empty()) return {};
    if (Listing.SelectedKeys.contains(MakePathKey(entry.FullPath))) {
        std::vector<std::wstring> selected = CollectSelectedPaths();
        if (!selected.empty()) return selected;
    }
    // Also reached when the entry's key is selected but no selected entry is visible.
    return {entry.FullPath};
}

// Returns true only once the clipboard has accepted the text. Empty text fails before the
// clipboard is opened, so the old content stays.
bool CopyTextToClipboard(HWND owner, const std::wstring& text) {
    if (text.empty()) return false;
    if (!OpenClipboard(owner)) return false;
    bool copied = false;
    if (EmptyClipboard()) {
        // Counts the terminator that CF_UNICODETEXT requires: "abc" takes 4 units, 8 bytes.
        const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
        if (HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
            if (void* memory = GlobalLock(block)) {
                memcpy(memory, text.c_str(), bytes);
                GlobalUnlock(block);
                copied = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
            }
            if (!copied) GlobalFree(block);  // the clipboard owns it only once set
        }
    }
    CloseClipboard();
    return copied;
}

void PlayerGalleryWindow::ToggleSidebar() {
    // The anchor must be taken before the layout changes the space for the list, and one still
    // pending is not overwritten by a second toggle.
    if (Shown && !Scan.ScanPending && !Listing.ScrollAnchor.Pending && Controls.List) {
        CaptureScrollAnchor();
        // Pending only when an anchor was found: the layout at the animation's end puts it back.
        Listing.ScrollAnchor.Pending = Listing.ScrollAnchor.Index >= 0;
    }
    Stored.NavigatorVisible = !Stored.NavigatorVisible;
    if (!Stored.NavigatorVisible && Controls.List) {
        // The tree and the splitter are being hidden, so keyboard focus moves to the list first.
        const HWND focus = GetFocus();
        if (focus && (focus == Controls.Tree || focus == Controls.Splitter)) SetFocus(Controls.List);
    }
    if (!Controls.Window) {
        StopSidebarAnimation(true);
    } else if (Shown) {
        Navigator.AnimationStartTick = Environment.TimeSource->Now();
        // If the timer cannot be armed, the sidebar jumps to its end state instead of waiting for
        // steps that would not come.
        Navigator.Animating = Environment.Timers->Arm(Controls.Window, TIMER_GALLERY_SIDEBAR_ANIMATION, kSidebarStepMs);
        if (!Navigator.Animating) StopSidebarAnimation(true);
    } else {
        StopSidebarAnimation(true);
    }
    // Lies outside the 0 to 1 range of the progress, so it cannot equal a real value.
    Navigator.LastAppliedProgress = -1.0f;
    if (LaidOutWidth > 0 && LaidOutHeight > 0) Layout(LaidOutWidth, LaidOutHeight);
    SaveSettings();
}

// Without snap the progress stays where it was and only the timer, start tick and running flag are
// reset. With snap it becomes 1 for a visible navigator and 0 for a hidden one.
void PlayerGalleryWindow::StopSidebarAnimation(bool snap) {
    if (Controls.Window && IsWindow(Controls.Window)) {
        Environment.Timers->Kill(Controls.Window, TIMER_GALLERY_SIDEBAR_ANIMATION);
    }
    Navigator.AnimationStartTick = 0;
    Navigator.Animating = false;
    if (!snap) return;
    Navigator.SidebarProgress = Stored.NavigatorVisible ? 1.0f : 0.0f;
    Navigator.LastAppliedProgress = -1.0f;
}
