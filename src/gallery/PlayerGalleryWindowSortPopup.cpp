// The gallery's sort popup: opening it from the sort button, placing it, its window
// procedure (rows, keys, focus and capture) and the choice of a sort order.
#include "gallery/GalleryGeometry.h"
#include "gallery/GallerySortPopup.h"
#include "gallery/PlayerGalleryWindow.h"

#include <windows.h>

#include <windowsx.h>

#include <algorithm>

namespace {

// Runs the sort popup as a small window that holds the focus and the mouse capture while it is
// open. Mouse and key messages change the hot and focused rows or choose an order; a choice goes
// through one path that updates the listing's mode and direction, asks for the sort index,
// rebuilds the list and saves. The open flag, the rows and the tracking flag in Sort are shared by
// painting, input and closing. Closing clears that state before it hides the window, because
// hiding and releasing the capture send messages back to the same procedure.
constexpr COLORREF kSortPopupRowHighlight = RGB(0x36, 0x4F, 0x6B);
constexpr COLORREF kSortPopupLabel = RGB(0xEE, 0xF4, 0xFA);

bool IsWindowHandle(HWND window) { return window && IsWindow(window); }

}  // namespace

// The gallery pointer arrives as the creation parameter and is kept in the window's user data.
// Messages sent before WM_NCCREATE find it null and go to the default procedure, and WM_NCDESTROY
// clears it so that no later message can reach the gallery.
LRESULT CALLBACK PlayerGalleryWindow::SortPopupWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    }
    auto* gallery = reinterpret_cast<PlayerGalleryWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_NCDESTROY) SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    if (!gallery || message == WM_NCCREATE || message == WM_NCDESTROY) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return gallery->HandleSortPopupMessage(window, message, wParam, lParam);
}

LRESULT PlayerGalleryWindow::HandleSortPopupMessage(HWND popup, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT paint{};
            const HDC dc = BeginPaint(popup, &paint);
            // The fallback draws with plain GDI only when the painter reports that it could not
            // draw.
            if (dc && !PaintSortPopupWithPainter(popup, dc)) PaintSortPopupFallback(popup, dc);
            EndPaint(popup, &paint);
            return 0;
        }
        case WM_SETCURSOR:
            SetCursor(LoadCursorW(nullptr, IDC_HAND));
            return TRUE;
        // Reports the background as done, which avoids an erase before each paint.
        case WM_ERASEBKGND:
            return TRUE;
        case WM_MOUSEMOVE: {
            if (!Sort.PopupTracking) {
                // A leave request is used up by one WM_MOUSELEAVE, so the flag is cleared there
                // and the next move asks again. A failed request leaves it false and is retried on
                // the next move.
                TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, popup, 0};
                Sort.PopupTracking = TrackMouseEvent(&track) != FALSE;
            }
            RECT client{};
            GetClientRect(popup, &client);
            const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            // With the capture held, moves outside the popup arrive too: no row lies there.
            const std::int32_t hot = PtInRect(&client, point)
                                         ? SortPopupRowAt(client, point.y,
                                                          ComputeSortPopupMetrics(GalleryWindowDpi(Controls.Window),
                                                                                  Placement.TextScalePercent()))
                                         : -1;
            // Most moves stay within one row; stopping here keeps them from repainting both the
            // popup and the gallery.
            if (hot == Sort.HotRow) return 0;
            Sort.HotRow = hot;
            RepaintSortPopup();
            return 0;
        }
        case WM_MOUSELEAVE:
            Sort.PopupTracking = false;
            Sort.HotRow = -1;
            RepaintSortPopup();
            return 0;
        case WM_LBUTTONDOWN: {
            RECT client{};
            GetClientRect(popup, &client);
            const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            const SortPopupMetrics metrics =
                ComputeSortPopupMetrics(GalleryWindowDpi(Controls.Window), Placement.TextScalePercent());
            // The capture also delivers presses made outside the popup. They give row -1 and
            // dismiss it without moving the focus to the sort button.
            const std::int32_t row = PtInRect(&client, point) ? SortPopupRowAt(client, point.y, metrics) : -1;
            if (row < 0) {
                CloseSortPopup(false);
                return 0;
            }
            // Only the right-hand strip of a row that can flip reverses the direction. With a
            // client 220 wide and a zone of 40, x = 180 flips and x = 179 makes a plain choice.
            const bool flip = point.x >= client.right - metrics.FlipZoneWidth &&
                              kSortPopupRows[static_cast<std::size_t>(row)].CanFlip;
            ApplySortChoice(row, flip);
            return 0;
        }
        case WM_KEYDOWN:
            // Keys the popup does not know go to the default procedure. Page Up and Page Down are
            // listed so that they are swallowed without effect.
            if (wParam != VK_ESCAPE && wParam != VK_HOME && wParam != VK_END && wParam != VK_UP && wParam != VK_DOWN &&
                wParam != VK_PRIOR && wParam != VK_NEXT && wParam != VK_RETURN && wParam != VK_SPACE &&
                wParam != VK_LEFT && wParam != VK_RIGHT) {
                return DefWindowProcW(popup, message, wParam, lParam);
            }
            OnSortPopupKey(wParam);
            return 0;
        case WM_KILLFOCUS: {
            const auto next = reinterpret_cast<HWND>(wParam);
            // Focus moving to the sort button or the gallery window itself leaves the popup open;
            // any other target, including none, closes it.
            if (Sort.PopupOpen && next != popup && next != Controls.Sort && next != Controls.Window) {
                CloseSortPopup(false);
            }
            return DefWindowProcW(popup, message, wParam, lParam);
        }
        case WM_CAPTURECHANGED:
            // CloseSortPopup clears the open flag before it releases the capture, so the message
            // caused by that release does not close the popup a second time.
            if (Sort.PopupOpen && GetCapture() != popup) CloseSortPopup(false);
            return DefWindowProcW(popup, message, wParam, lParam);
        default:
            return DefWindowProcW(popup, message, wParam, lParam);
    }
}

// Moves the focused row or acts on it. Up, Down, Home and End only change the focus; Enter and
// Space choose and close; Left and Right set a direction and keep the popup open.
void PlayerGalleryWindow::OnSortPopupKey(WPARAM key) {
    const std::int32_t focused = Sort.FocusedRow;
    switch (key) {
        case VK_ESCAPE:
            CloseSortPopup(true);
            return;
        case VK_HOME:
            Sort.FocusedRow = 0;
            break;
        case VK_END:
            Sort.FocusedRow = 4;
            break;
        case VK_UP:
            // Adding 4 modulo 5 steps back with wrap-around and no negative value: row 0 goes to
            // 4, row 3 to 2.
            Sort.FocusedRow = (focused + 4) % 5;
            break;
        case VK_DOWN:
            Sort.FocusedRow = (focused + 1) % 5;
            break;
        case VK_RETURN:
        case VK_SPACE:
            ApplySortChoice(focused, false);
            return;
        case VK_LEFT:
        case VK_RIGHT: {
            // Only rows 1 to 3 take a direction here. Left means ascending and Right descending,
            // and the focused row's mode is adopted even if another mode was active.
            if (focused < 1 || focused > 3) return;
            const std::int32_t mode = SortModeForPopupRow(focused);
            const bool ascending = key == VK_LEFT;
            if (mode == Listing.SortMode && ascending == Listing.SortAscending) return;
            Listing.SortMode = mode;
            Listing.SortAscending = ascending;
            ResortAfterChoice(false);
            RepaintSortPopup();
            return;
        }
        default:  // Page Up and Page Down
            return;
    }
    if (Sort.FocusedRow != focused) RepaintSortPopup();
}

// Draws the five rows without the painter. The focused, hot and current rows share one highlight,
// and a brush that could not be created only costs that highlight.
void PlayerGalleryWindow::PaintSortPopupFallback(HWND popup, HDC dc) {
    RECT client{};
    GetClientRect(popup, &client);
    const HBRUSH background =
        Theme.ListBackgroundBrush ? Theme.ListBackgroundBrush.Get() : static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    FillRect(dc, &client, background);
    const HBRUSH highlight = CreateSolidBrush(kSortPopupRowHighlight);
    const HFONT font = Placement.UiFont() ? Placement.UiFont() : Fonts.Ui.Get();
    const HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, kSortPopupLabel);
    // Integer division can leave a strip at the bottom: a height of 203 gives rows of 40 and 3
    // spare pixels. The lower limit of 1 keeps rows from collapsing in a tiny client.
    const LONG rowHeight = std::max<LONG>(1, (client.bottom - client.top) / 5);
    const std::int32_t current = PopupRowForSortMode(Listing.SortMode);
    for (std::int32_t row = 0; row < 5; ++row) {
        RECT box{client.left + 4, client.top + row * rowHeight, client.right - 4, client.top + (row + 1) * rowHeight};
        if (highlight && (row == Sort.FocusedRow || row == Sort.HotRow || row == current))
            FillRect(dc, &box, highlight);
        DrawTextW(dc, kSortPopupRows[static_cast<std::size_t>(row)].Label, -1, &box,
                  DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
    // The font must leave the device context before it is handed back, since this function does
    // not own it.
    if (oldFont) SelectObject(dc, oldFont);
    if (highlight) DeleteObject(highlight);
}

// The gallery is invalidated as well because its composed frame is fed the popup's hot and focused
// rows.
void PlayerGalleryWindow::RepaintSortPopup() {
    if (SortPopupWindow) InvalidateRect(SortPopupWindow, nullptr, FALSE);
    if (Controls.Window) InvalidateRect(Controls.Window, nullptr, FALSE);
}

// The state is reset before the window is shown and takes focus and capture, so the first paint
// and mouse move already see the new rows. The focus starts on the row of the current mode.
void PlayerGalleryWindow::OpenSortPopup() {
    Sort.PopupOpen = true;
    Sort.PopupTracking = false;
    Sort.FocusedRow = PopupRowForSortMode(Listing.SortMode);
    Sort.HotRow = -1;
    PlaceSortPopup();
    SetFocus(SortPopupWindow);
    SetCapture(SortPopupWindow);
    RepaintSortPopup();
}

// The button's rectangle is mapped from the screen to the gallery's client area, the space in
// which the popup is placed. Without the popup, button or gallery window nothing happens.
void PlayerGalleryWindow::PlaceSortPopup() {
    if (!SortPopupWindow || !Controls.Sort || !Controls.Window) return;
    RECT button{};
    RECT client{};
    GetWindowRect(Controls.Sort, &button);
    MapWindowPoints(nullptr, Controls.Window, reinterpret_cast<POINT*>(&button), 2);
    GetClientRect(Controls.Window, &client);
    const SortPopupMetrics metrics =
        ComputeSortPopupMetrics(GalleryWindowDpi(Controls.Window), Placement.TextScalePercent());
    Sort.PopupRect = ComputeSortPopupRect(button, client, metrics);
    const RECT& r = Sort.PopupRect;
    // Above the list and the other controls it overlaps.
    SetWindowPos(SortPopupWindow, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_SHOWWINDOW | SWP_NOACTIVATE);
}

// Turns a row into a mode and direction. A new mode starts descending; the current mode changes
// direction only on a flip, so an ascending order becomes descending and the popup stays open. A
// plain choice closes it.
void PlayerGalleryWindow::ApplySortChoice(std::int32_t row, bool flip) {
    if (row < 0 || row > 4) return;
    const std::int32_t mode = SortModeForPopupRow(row);
    const std::int32_t oldMode = Listing.SortMode;
    const bool oldAscending = Listing.SortAscending;
    bool ascending = oldAscending;
    if (mode != oldMode) {
        ascending = false;
    } else if (flip && SortModeHasDirection(mode)) {
        ascending = !oldAscending;
    }
    // These two modes are held at descending, whatever the steps above worked out.
    if (mode == 3 || mode == 5) ascending = false;
    Listing.SortMode = mode;
    Listing.SortAscending = ascending;
    if (mode == oldMode && ascending == oldAscending) {
        if (flip) {
            Sort.FocusedRow = row;
            RepaintSortPopup();
            return;
        }
        // The same order again: fetch what it needs when the listing's data is missing.
        if ((mode == 3 && !Listing.ExplorerOrderLoaded) || (mode == 0 && !Listing.DatesLoaded)) {
            RequestSortIndex(true);
        }
        CloseSortPopup(true);
        return;
    }
    const bool modeChanged = mode != oldMode;
    // A request for the old mode is dropped first; the forced request inside ResortAfterChoice
    // then replaces it where the new mode needs one.
    if (modeChanged) CancelSortIndex();
    ResortAfterChoice(modeChanged);
    if (!flip) {
        CloseSortPopup(true);
        return;
    }
    Sort.FocusedRow = row;
    RepaintSortPopup();
}

// The scroll anchor is captured before the rebuild changes the list, and the order is marked
// invalid first so that the rebuild sorts again. forceIndex asks for the index even when its data
// is already loaded.
void PlayerGalleryWindow::ResortAfterChoice(bool forceIndex) {
    Listing.SortOrderValid = false;
    CaptureScrollAnchor();
    RequestSortIndex(forceIndex);
    RebuildVisibleList();
    SaveSettings();
    if (Controls.Sort) InvalidateRect(Controls.Sort, nullptr, TRUE);
}

// Can be called when the popup is already closed: the window is still hidden and the state
// cleared, but the focus is left alone.
void PlayerGalleryWindow::CloseSortPopup(bool focusSortButton) {
    const bool wasOpen = Sort.PopupOpen;
    // Read before the window is hidden, because hiding it can change the focus.
    const bool hadFocus = SortPopupWindow && GetFocus() == SortPopupWindow;
    Sort.PopupOpen = false;
    Sort.PopupTracking = false;
    Sort.HotRow = -1;
    if (IsWindowHandle(SortPopupWindow)) {
        ShowWindow(SortPopupWindow, SW_HIDE);
        if (GetCapture() == SortPopupWindow) ReleaseCapture();
    }
    if (Controls.Sort) InvalidateRect(Controls.Sort, nullptr, TRUE);
    if (!wasOpen) return;
    if (focusSortButton && IsWindowHandle(Controls.Sort) && Shown) {
        SetFocus(Controls.Sort);
    } else if (hadFocus) {
        // Focus is moved only if the popup held it, so closing because another control took the
        // focus does not pull it back.
        SetFocus(Shown && Controls.List ? Controls.List : ParentWindow);
    }
    if (Controls.Window) InvalidateRect(Controls.Window, nullptr, FALSE);
}
