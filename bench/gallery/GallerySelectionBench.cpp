// The gallery's select all over 50,000 inserted entries on a real gallery window, against the
// bare LVM_SETITEMSTATE that selects every item and the MakePathKey calls select all makes
// (one per entry for the set, one per selected item when the selection is remembered); and the
// list's context menu built by BuildGalleryListMenu against bare CreatePopupMenu and
// AppendMenuW of the same nine items.
#include "BenchClock.h"
#include "GalleryBenchHost.h"

#include "gallery/GalleryMessageIds.h"
#include "gallery/PathKey.h"
#include "gallery/PlayerGalleryWindow.h"

#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

namespace {

constexpr int kEntries = 50000;
}  // namespace

int main() {
    z9bench::Summary summary;
    z9bench::GalleryBenchHost host;
    PlayerGalleryWindow& gallery = host.Gallery;
    if (!host.Ready()) {
        summary.Invalid("SelectAll of 50,000 entries", "no gallery window");
        return summary.Finish();
    }
    // The gallery is shown and given its listing once, outside the timing, so the rounds measure
    // selection and not insertion.
    gallery.Show(true);
    const std::vector<GalleryEntry> entries = z9bench::BenchListing(L"C:\\bench\\select", kEntries);
    gallery.ApplyListing(L"C:\\bench\\select", entries, -1);
    MSG message;
    // No message loop runs in this program, so the queued insert batches are dispatched by hand.
    // The filter takes that one message and leaves others queued; the loop ends when none is left,
    // including one posted while another was being handled.
    while (PeekMessageW(&message, gallery.GalleryWindow(), WM_APP_GALLERY_INSERT_BATCH, WM_APP_GALLERY_INSERT_BATCH,
                        PM_REMOVE)) {
        DispatchMessageW(&message);
    }
    const HWND list = gallery.ControlHandles().List;
    // Index -1 addresses all items at once, and a mask with a zero state removes the selection.
    // Both sides call this first, so each round selects from nothing.
    const auto clear = [list] {
        LVITEMW state{};
        state.stateMask = LVIS_SELECTED;
        SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state));
    };
    // Both sides compare against kEntries, so a partly filled list would fail every round. The
    // menu comparison below does not use the list and still runs.
    if (SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) != kEntries) {
        summary.Invalid("SelectAll of 50,000 entries", "the listing was not inserted");
    } else {
        std::size_t keyBytes = 0;
        const z9bench::Paired selection = z9bench::RunPairs(
            9, 1,
            [&] {
                clear();
                gallery.SelectAll();
                // The count reaches 50,000 only if each entry has contributed a key.
                return gallery.ListingState().SelectedKeys.size() == kEntries;
            },
            [&] {
                clear();
                LVITEMW state{};
                state.stateMask = LVIS_SELECTED;
                state.state = LVIS_SELECTED;
                SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state));
                // Two passes over the entries make 100,000 keys in a bare round. Their lengths are
                // summed and reported below, so the work has a visible result.
                for (int pass = 0; pass < 2; ++pass) {
                    for (const GalleryEntry& entry : entries) keyBytes += MakePathKey(entry.FullPath).size();
                }
                return SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0) == kEntries;
            });
        summary.Ratio("SelectAll of 50,000 vs bare LVM_SETITEMSTATE and MakePathKey", selection, 1.5);
        summary.Figure("key characters made by the bare rounds", std::to_string(keyBytes));
    }

    GalleryListMenuState state;
    state.OperationsGrayed = true;
    const z9bench::Paired menu = z9bench::RunPairs(
        9, 2000,
        [&] {
            HMENU built = BuildGalleryListMenu(state);
            // The separator counts as an item, so seven texts and one separator make eight.
            const bool ok = built && GetMenuItemCount(built) == 8;
            // A menu not attached to a window is freed only by DestroyMenu or at process exit, so
            // each iteration destroys its own.
            DestroyMenu(built);
            return ok;
        },
        [&] {
            // If creation fails, GetMenuItemCount returns -1 and the iteration counts as failed.
            HMENU built = CreatePopupMenu();
            AppendMenuW(built, MF_STRING, 1, L"Play video");
            AppendMenuW(built, MF_STRING, 4, L"Add to Video Favorites");
            AppendMenuW(built, MF_STRING, 2, L"Show in Windows Explorer");
            AppendMenuW(built, MF_STRING, 3, L"Copy full path");
            AppendMenuW(built, MF_SEPARATOR, 0, nullptr);
            AppendMenuW(built, MF_STRING | MF_GRAYED, 6, L"Copy selected items to...");
            AppendMenuW(built, MF_STRING | MF_GRAYED, 7, L"Move selected items to...");
            AppendMenuW(built, MF_STRING | MF_GRAYED, 8, L"Move selected items to Recycle Bin...");
            const bool ok = GetMenuItemCount(built) == 8;
            DestroyMenu(built);
            return ok;
        });
    summary.Ratio("list context menu vs bare CreatePopupMenu and AppendMenuW", menu, 1.2);
    return summary.Finish();
}
