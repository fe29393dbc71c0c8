// The gallery's side of the main window's requests: leaving library mode before the main
// window opens a library item.
#include "gallery/PlayerGalleryWindow.h"

void PlayerGalleryWindow::LeaveLibrary() {
    if (!LeaveLibraryMode()) return;
    Thumbnails.CancelThumbnailRequests();
    CancelSortIndex();
    CloseSortPopup();
    UpdateNavigatorFilterButtons();
    UpdateNavigationButtons();
    HeaderPlaced(false);  // the breadcrumb of the folder again
    RebuildImageList();
    SetNowPlayingPath(Location.NowPlayingPath);
    RebuildVisibleList();
    RequestSortIndex(false);
    InvalidateWindow();
}
