// The gallery window's owner-drawn buttons and sort popup through the Direct2D painter: each
// button's kind and states from its control, then one painter pass; the GDI fallbacks of
// PlayerGalleryWindowPaint.cpp and PlayerGalleryWindowSortPopup.cpp draw when it fails.
#include "gallery/PlayerGalleryWindow.h"

#include "gallery/GalleryGeometry.h"
#include "gallery/GalleryRenderFeed.h"

#include <windows.h>

#include <commctrl.h>

namespace {

// At most 32 characters of the caption, as the fallback reads it.
std::wstring ButtonCaption(HWND button) {
    // The last slot is for the terminator, which GetWindowTextW counts in the size it is given. A
    // failed read leaves the zeroed buffer, so the result is then an empty string.
    wchar_t text[33] = {};
    GetWindowTextW(button, text, static_cast<int>(std::size(text)));
    return text;
}

}  // namespace

// The result tells the caller whether the button was drawn: it is the painter's own answer, or
// false for a control id the switch does not list.
bool PlayerGalleryWindow::PaintOwnerDrawnButton(const DRAWITEMSTRUCT& item) {
    const HWND button = item.hwndItem;
    RECT window{};
    POINT cursor{};
    // Hover is worked out afresh at each paint, with both rectangle and cursor in screen
    // coordinates. If either call fails the button counts as not hovered.
    const bool hover = GetWindowRect(button, &window) && GetCursorPos(&cursor) && PtInRect(&window, cursor);
    const bool pressed = (item.itemState & ODS_SELECTED) != 0;
    const bool focused = (item.itemState & ODS_FOCUS) != 0;
    const bool enabled = IsWindowEnabled(button) != FALSE;
    const AppearanceSettings& appearance = Theme.Appearance;
    const bool modern = Theme.ModernTheme;
    const COLORREF background = Theme.ListBackgroundColor;
    const std::int32_t dpi = GalleryWindowDpi(Controls.Window);
    const std::int32_t textScale = Placement.TextScalePercent();
    const RECT& rect = item.rcItem;

    std::int32_t kind = -1;
    bool active = false;
    switch (item.CtlID) {
        // The sort button and the two pills have painter calls of their own and return from inside
        // the switch; the other buttons only choose a kind and an active flag for the shared call
        // at the end.
        case IDC_GALLERY_SORT:
            return Painter.PaintSortButton(item.hDC, rect, Listing.SortMode, hover, pressed, focused, appearance,
                                           modern, background, dpi, textScale);
        case IDC_GALLERY_SHOW_FOLDERS:
        case IDC_GALLERY_SHOW_LIBRARY: {
            const bool library = Library.State().LibraryMode;
            const std::wstring caption = ButtonCaption(button);
            // In library mode the library pill compares true with true and the folders pill false
            // with true, so exactly one of the two is active in either mode.
            return Painter.PaintTextField(item.hDC, rect, caption.c_str(),
                                          (item.CtlID == IDC_GALLERY_SHOW_LIBRARY) == library, hover, pressed, focused,
                                          appearance, modern, background, dpi, textScale);
        }
        case IDC_GALLERY_BACK:
            kind = kChromeButtonBack;
            break;
        case IDC_GALLERY_FORWARD:
            kind = kChromeButtonForward;
            break;
        case IDC_GALLERY_UP:
            kind = kChromeButtonUp;
            break;
        case IDC_GALLERY_CLOSE:
            kind = kChromeButtonClose;
            break;
        case IDC_GALLERY_MENU:
            kind = kChromeButtonPlaces;
            break;
        case IDC_GALLERY_FAVORITES_FILTER:
            kind = kChromeButtonFavorites;
            // The caption itself carries the filter's state, so whatever sets it must use this
            // same character for the button to look active.
            active = ButtonCaption(button) == L"\u2605";
            break;
        case IDC_GALLERY_SIDEBAR:
            kind = kChromeButtonSidebar;
            active = Stored.NavigatorVisible;
            break;
        case IDC_GALLERY_SELECT_ALL: {
            kind = kChromeButtonSelectAll;
            const int count = Controls.List ? ListView_GetItemCount(Controls.List) : 0;
            // Without the count test an empty list would compare 0 with 0 and look fully selected.
            // With 12 items, 12 selected is active and 11 is not.
            active = count > 0 && static_cast<int>(ListView_GetSelectedCount(Controls.List)) == count;
            break;
        }
        case IDC_GALLERY_RECENT_FILTER:
            kind = kChromeButtonRecent;
            // Mode 2 is the number OnCommand passes to ToggleNavigatorFilter for this button; the
            // two must agree.
            active = Navigator.NavigatorMode == 2;
            break;
        default:
            return false;
    }
    return Painter.PaintToolbarButton(item.hDC, rect, kind, active, hover, pressed, enabled, focused, appearance,
                                      modern, background, dpi, textScale, false);
}

bool PlayerGalleryWindow::PaintSortPopupWithPainter(HWND popup, HDC dc) {
    RECT client{};
    GetClientRect(popup, &client);
    // The DPI is the gallery window's, not the popup's, so the popup scales like the toolbar
    // buttons.
    return Painter.PaintSortPopup(dc, client, Listing.SortMode, Listing.SortAscending, Sort.HotRow, Sort.FocusedRow,
                                  Theme.Appearance, Theme.ModernTheme, Theme.ListBackgroundColor,
                                  GalleryWindowDpi(Controls.Window), Placement.TextScalePercent());
}
