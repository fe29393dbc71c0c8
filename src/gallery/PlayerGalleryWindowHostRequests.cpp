// The gallery's side of its requests to the main window: leaving library mode for an open,
// and the paths and history changes that a send carries as ids of the gallery's tables.
#include "gallery/PlayerGalleryWindow.h"
#include "common/AppMessageIds.h"

namespace {

// Sends with the payload held under an id for the length of the send; whatever the main
// window did not claim is taken back, so a payload never outlives its message.
template <typename Payload, std::size_t Capacity>
LRESULT SendHeld(HWND mainWindow, UINT message, WPARAM wParam, PostedPayloadTable<Payload, Capacity>& table,
                 Payload payload) {
    if (!mainWindow) return 0;
    const std::uint64_t id = table.Put(std::move(payload));
    if (id == 0) return 0;
    const LRESULT result = SendMessageW(mainWindow, message, wParam, static_cast<LPARAM>(id));
    table.Claim(id, payload);
    return result;
}

}  // namespace

void PlayerGalleryWindow::LeaveLibrary() {
    if (!Library.LeaveLibrary(LibraryView())) return;
    Thumbnails.CancelThumbnailRequests();
    CancelSortIndex();
    CloseSortPopup();
    UpdateNavigatorFilterButtons();
    UpdateNavigationButtons();
    HeaderPlaced(false);  // the breadcrumb of the folder again
    RebuildImageList();
    SetNowPlayingPath(Location.NowPlayingPath);
    RebuildVisibleList();
    // Asking for the folder's sort index again comes with the sorting.
    InvalidateWindow();
}

bool PlayerGalleryWindow::ClaimPayload(std::uint64_t id, std::wstring& path) { return SentPaths.Claim(id, path); }

bool PlayerGalleryWindow::ClaimPayload(std::uint64_t id, HistoryMutationRequest& request) {
    return SentMutations.Claim(id, request);
}

LRESULT PlayerGalleryWindow::SendPathRequest(UINT message, WPARAM wParam, const std::wstring& path) {
    return SendHeld(ParentWindow, message, wParam, SentPaths, path);
}

LRESULT PlayerGalleryWindow::SendHistoryMutation(const HistoryMutationRequest& request) {
    return SendHeld(ParentWindow, WM_APP_GALLERY_HISTORY_MUTATION, 0, SentMutations, request);
}
