// The gallery's side of opening an entry: which road an activated tile takes, and the open
// requests a library item travels to the main window in.
#include "common/AppMessageIds.h"
#include "gallery/GalleryPaths.h"
#include "gallery/PlayerGalleryWindow.h"

#include <windows.h>

#include <commctrl.h>

#include <new>
#include <utility>

bool PlayerGalleryWindow::ClaimPayload(std::uint64_t id, GalleryOpenRequest& request) {
    return OpenRequests.Claim(id, request);
}

void PlayerGalleryWindow::OpenEntry(const GalleryEntry& entry) {
    if (entry.FullPath.empty() || !ParentWindow) return;
    std::uint64_t id = 0;
    try {
        GalleryOpenRequest request;
        request.Path = entry.FullPath;
        // The identity fields travel all together or not at all: a position without the
        // file version it was recorded for would resume another file.
        if (entry.HasIdentityLastWriteTicks) {
            request.IdentityPath = request.Path;
            request.SizeBytes = static_cast<std::int64_t>(entry.SizeBytes);
            request.LastWriteTicks = entry.IdentityLastWriteTicks;
            request.PositionUs = entry.PositionUs;
            request.DurationUs = entry.DurationUs;
            request.Completed = entry.Completed;
        }
        id = OpenRequests.Put(std::move(request));
    } catch (const std::bad_alloc&) {
        return;
    }
    if (id == 0) return;
    if (!PostMessageW(ParentWindow, WM_APP_GALLERY_OPEN_REQUEST, 0, static_cast<LPARAM>(id))) {
        GalleryOpenRequest dropped;
        OpenRequests.Claim(id, dropped);
    }
}

void PlayerGalleryWindow::ActivateListItem(const NMITEMACTIVATE& activation) {
    int item = activation.iItem;
    if (item < 0) {
        item = static_cast<int>(
            SendMessageW(Controls.List, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), MAKELPARAM(LVNI_SELECTED, 0)));
    }
    if (item < 0) return;
    LVITEMW read{};
    read.mask = LVIF_PARAM;
    read.iItem = item;
    if (!SendMessageW(Controls.List, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&read))) return;
    if (read.lParam < 0 || static_cast<std::size_t>(read.lParam) >= Listing.Listing.size()) return;
    const auto index = static_cast<std::size_t>(read.lParam);
    if (Library.State().LibraryMode) {
        OpenEntry(Listing.Listing[index]);
    } else if (IsThisPcPath(Listing.CurrentFolder)) {
        // The drives are the gallery's own listing, which the main window does not know.
        if (Listing.Listing[index].IsFolder) NavigateTo(Listing.Listing[index].FullPath, false);
    } else if (ParentWindow) {
        PostMessageW(ParentWindow, WM_APP_GALLERY_ACTIVATE_ENTRY, static_cast<WPARAM>(index), 0);
    }
}
