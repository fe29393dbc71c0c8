// The subclasses of the gallery's native controls: hover and press states of the owner-drawn
// buttons, the list's hot item, wheel rows, group-header clicks and copy keys, the edits'
// Enter and Escape, and the splitter that sets the navigator width.
#include "gallery/GalleryGeometry.h"
#include "gallery/GalleryMessageIds.h"
#include "gallery/GalleryTheme.h"
#include "gallery/PlayerGalleryWindow.h"

#include <windowsx.h>

#include <algorithm>

namespace {

// Routes messages of the native controls into the gallery object, whose pointer travels as the
// subclass reference data. The static procedures are thin: those of the list, the edits and the
// splitter offer each message to HandleKey first, then a handler either consumes it or passes it
// down with DefSubclassProc. Hot, pressed and wheel state lives in Input and drag state in
// Splitter, so the handlers and the painting see the same values. Subclasses are installed once
// the controls exist, and each removes itself on WM_NCDESTROY.
constexpr UINT_PTR kPathEditSubclassId = 1;
constexpr UINT_PTR kListSubclassId = 2;
constexpr UINT_PTR kSplitterSubclassId = 3;
constexpr UINT_PTR kButtonSubclassId = 5;
constexpr UINT_PTR kSearchEditSubclassId = 6;
constexpr int kSplitterKeyStepDip = 16;
constexpr COLORREF kSplitterLine = RGB(0x61, 0x7E, 0x9D);

PlayerGalleryWindow* GalleryOf(DWORD_PTR data) { return reinterpret_cast<PlayerGalleryWindow*>(data); }

void Repaint(HWND window) {
    if (window && IsWindow(window)) InvalidateRect(window, nullptr, FALSE);
}

// These three buttons navigate on the press; the others keep the standard click on release.
bool IsPressButton(HWND button) {
    const int id = GetDlgCtrlID(button);
    return id == IDC_GALLERY_BACK || id == IDC_GALLERY_FORWARD || id == IDC_GALLERY_UP;
}

// The request lasts for one WM_MOUSELEAVE, so callers repeat it when the pointer enters again.
void TrackLeave(HWND window) {
    TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, window, 0};
    TrackMouseEvent(&track);
}

// Takes a point in the list's client coordinates and returns -1 when no item lies there.
int HitItem(HWND list, POINT point) {
    LVHITTESTINFO hit{};
    hit.pt = point;
    return static_cast<int>(SendMessageW(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
}

// The rectangle's left field carries the request code in, and the message overwrites the whole
// rectangle with the item's bounds. A negative item means none and is ignored.
void InvalidateItem(HWND list, int item) {
    if (item < 0) return;
    RECT bounds{};
    bounds.left = LVIR_BOUNDS;
    if (SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&bounds))) {
        InvalidateRect(list, &bounds, FALSE);
    }
}

}  // namespace

// Controls that were not created are skipped. The gallery object must outlive these windows,
// because each procedure uses the stored pointer until WM_NCDESTROY.
void PlayerGalleryWindow::InstallSubclasses() {
    const auto data = reinterpret_cast<DWORD_PTR>(this);
    for (HWND button : {Controls.Back, Controls.Forward, Controls.Up, Controls.Close, Controls.FavoritesFilter,
                        Controls.Menu, Controls.Sidebar, Controls.RecentFilter, Controls.ShowFolders,
                        Controls.ShowLibrary, Controls.Sort, Controls.SelectAll}) {
        if (button) SetWindowSubclass(button, &ButtonSubclassProc, kButtonSubclassId, data);
    }
    if (Controls.PathEdit) SetWindowSubclass(Controls.PathEdit, &PathEditSubclassProc, kPathEditSubclassId, data);
    if (Controls.SearchEdit) {
        SetWindowSubclass(Controls.SearchEdit, &SearchEditSubclassProc, kSearchEditSubclassId, data);
    }
    if (Controls.List) SetWindowSubclass(Controls.List, &ListSubclassProc, kListSubclassId, data);
    if (Controls.Splitter) SetWindowSubclass(Controls.Splitter, &SplitterSubclassProc, kSplitterSubclassId, data);
}

LRESULT CALLBACK PlayerGalleryWindow::ButtonSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                                         UINT_PTR, DWORD_PTR data) {
    return GalleryOf(data)->HandleButtonMessage(window, message, wParam, lParam);
}

// Press buttons are handled entirely in the first switch for the left button's messages; other
// messages, and all those of the remaining buttons, only update hover state and repaints before
// the standard button code runs. The gallery window is repainted along with the button.
LRESULT PlayerGalleryWindow::HandleButtonMessage(HWND button, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto repaintBoth = [&] {
        Repaint(button);
        Repaint(Controls.Window);
    };
    // Back, Forward and Up act on the press: holding one down navigates once.
    if (IsPressButton(button)) {
        switch (message) {
            case WM_LBUTTONDOWN: {
                RECT client{};
                GetClientRect(button, &client);
                const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
                // A disabled button or a point outside swallows the press, so the standard button
                // code does not start a click of its own.
                if (!IsWindowEnabled(button) || !PtInRect(&client, point)) return 0;
                Input.PressedButton = button;
                SetFocus(button);
                SetCapture(button);
                repaintBoth();
                // Sent while the button is marked as pressed, and handled before this returns. The
                // standard code sees neither press nor release, so it adds no second click.
                SendMessageW(Controls.Window, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                             reinterpret_cast<LPARAM>(button));
                return 0;
            }
            // The second press of a quick double click arrives as this message and does not
            // navigate again.
            case WM_LBUTTONDBLCLK:
                return 0;
            case WM_LBUTTONUP:
                if (Input.PressedButton == button) {
                    // Cleared before the capture is released, so the WM_CAPTURECHANGED that
                    // follows finds nothing left to undo.
                    Input.PressedButton = nullptr;
                    if (GetCapture() == button) ReleaseCapture();
                }
                repaintBoth();
                return 0;
            case WM_CAPTURECHANGED:
                // Reached when something else takes the capture during a press; without it the
                // button would stay drawn as pressed.
                if (Input.PressedButton == button) {
                    Input.PressedButton = nullptr;
                    Repaint(button);
                }
                return DefSubclassProc(button, message, wParam, lParam);
            default:
                break;
        }
    }
    switch (message) {
        case WM_MOUSEMOVE:
            // Work is done only on entering: the previously hot button loses its look, this one
            // gains it, and one leave notice is requested.
            if (Input.HotButton != button) {
                Repaint(Input.HotButton);
                Input.HotButton = button;
                repaintBoth();
                TrackLeave(button);
            }
            break;
        case WM_MOUSELEAVE:
            // The pointer may already have made another button hot, so only this button's own mark
            // is cleared.
            if (Input.HotButton == button) Input.HotButton = nullptr;
            repaintBoth();
            break;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case WM_ENABLE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
            // Invalidating only queues a paint, so it may come before the standard code has
            // applied the new focus or enabled state.
            repaintBoth();
            break;
        case WM_NCDESTROY:
            // Input must not keep a handle to a destroyed button, as later hover changes would
            // repaint it.
            if (Input.HotButton == button) Input.HotButton = nullptr;
            if (Input.PressedButton == button) Input.PressedButton = nullptr;
            RemoveWindowSubclass(button, &ButtonSubclassProc, kButtonSubclassId);
            break;
        default:
            break;
    }
    return DefSubclassProc(button, message, wParam, lParam);
}

LRESULT CALLBACK PlayerGalleryWindow::ListSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                                       UINT_PTR, DWORD_PTR data) {
    PlayerGalleryWindow* gallery = GalleryOf(data);
    if (gallery->HandleKey(message, wParam)) return 0;
    return gallery->HandleListMessage(window, message, wParam, lParam);
}

// Repaints both the old and the new item, then the gallery. Moves within one item stop at the
// first test, and -1 stands for no hot item.
void PlayerGalleryWindow::SetListHotItem(HWND list, int item) {
    if (item == Input.ListHotItem) return;
    InvalidateItem(list, Input.ListHotItem);
    InvalidateItem(list, item);
    Input.ListHotItem = item;
    Repaint(Controls.Window);
}

// Callers scroll first and pass the result through. The pointer stays still while items move
// beneath it, so the hot item is found again from the cursor position.
LRESULT PlayerGalleryWindow::AfterListScroll(HWND list, LRESULT result) {
    POINT cursor{};
    RECT client{};
    GetCursorPos(&cursor);
    GetClientRect(list, &client);
    ScreenToClient(list, &cursor);
    if (PtInRect(&client, cursor)) {
        SetListHotItem(list, HitItem(list, cursor));
    } else {
        SetListHotItem(list, -1);
    }
    PostLayerSyncTimer();
    if (Shown) {
        Repaint(Controls.Window);
        // Many scroll messages share one posted request. If posting fails the flag stays false,
        // and the next scroll tries again.
        if (!ThumbnailFlags.SchedulePending) {
            ThumbnailFlags.SchedulePending =
                PostMessageW(Controls.Window, WM_APP_GALLERY_SCHEDULE_THUMBNAILS, 0, 0) != FALSE;
        }
    }
    return result;
}

// Returns true when the message belongs to a group header and must not reach the list. The two
// Input flags carry a click across its messages: a press toggles the group, its release is
// swallowed, and a following double click with its own release is swallowed too. This applies only
// in the grouped library section.
bool PlayerGalleryWindow::ListGroupHeaderClick(HWND list, UINT message, LPARAM lParam, LRESULT& result) {
    const GalleryLibraryState& library = Library.State();
    if (!library.LibraryMode || library.LibrarySectionKind != static_cast<std::int32_t>(kLibrarySectionKind) ||
        !library.LibraryGroupsShown || !SendMessageW(list, LVM_ISGROUPVIEWENABLED, 0, 0)) {
        return false;
    }
    result = 0;
    if (message == WM_LBUTTONUP) {
        // A release is consumed only if the matching press was, so the list does not see half a
        // click.
        if (!Input.HeaderClickConsumed) return false;
        Input.HeaderClickConsumed = false;
        return true;
    }
    if (message == WM_LBUTTONDOWN) {
        Input.HeaderClickConsumed = false;
        Input.DoubleClickPending = false;
    } else if (Input.DoubleClickPending) {
        // The rebuild after the first press may have moved the header away from the pointer. The
        // second press is therefore consumed by flag, without a hit test, so it cannot open an
        // item that slid into its place.
        Input.HeaderClickConsumed = true;
        Input.DoubleClickPending = false;
        return true;
    }
    RECT client{};
    GetClientRect(list, &client);
    const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    for (const std::int32_t group : {10, 20}) {
        RECT header{};
        // The top field selects which rectangle is wanted, and the message replaces it with the
        // header's bounds. A group that gives no rectangle is passed over.
        header.top = LVGGR_HEADER;
        if (!SendMessageW(list, LVM_GETGROUPRECT, static_cast<WPARAM>(group), reinterpret_cast<LPARAM>(&header))) {
            continue;
        }
        // Clipped to the client area; a header scrolled out of view becomes empty and contains no
        // point.
        IntersectRect(&header, &header, &client);
        if (!PtInRect(&header, point)) continue;
        // A double click on a header without a pending first press is swallowed but toggles
        // nothing.
        if (message == WM_LBUTTONDBLCLK) return true;
        Input.HeaderClickConsumed = true;
        Input.DoubleClickPending = true;
        Library.ToggleGroupCapped(group);
        // The anchor is taken while the list still holds its old rows, before the rebuild replaces
        // them.
        CaptureScrollAnchor();
        RebuildVisibleList();
        return true;
    }
    return false;
}

// Cases that break continue to the list's own handling at the end; cases that return have either
// consumed the message or already called it. Calls that scroll pass through AfterListScroll.
LRESULT PlayerGalleryWindow::HandleListMessage(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT: {
            const GalleryLibraryState& library = Library.State();
            if (!Shown || !library.LibraryMode ||
                library.LibrarySectionKind != static_cast<std::int32_t>(kLibrarySectionKind))
                break;
            // Bit 1 stands for group 10 and bit 2 for group 20. The mask is cleared before the
            // default paint, so it tells afterwards which headers that paint drew: a value of 1
            // leaves only group 20 to be drawn here.
            Input.GroupHeadersDrawn = 0;
            const LRESULT result = DefSubclassProc(list, message, wParam, lParam);
            // Headers the list's custom draw did not reach (Wine has no groups) are drawn over it.
            if ((Input.GroupHeadersDrawn & 3) != 3) {
                // The default paint has already validated the update region, so a plain device
                // context is used to draw over the result.
                if (HDC dc = GetDC(list)) {
                    const GalleryLibraryView view = LibraryView();
                    if ((Input.GroupHeadersDrawn & 1) == 0) Library.PaintLibraryGroupHeader(view, dc, 10);
                    if ((Input.GroupHeadersDrawn & 2) == 0) Library.PaintLibraryGroupHeader(view, dc, 20);
                    ReleaseDC(list, dc);
                }
            }
            return result;
        }
        case WM_MOUSEMOVE:
            SetListHotItem(list, HitItem(list, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}));
            // Tracking is requested once per visit; WM_MOUSELEAVE clears the flag for the next
            // one.
            if (!Input.ListMouseTracked) {
                TrackLeave(list);
                Input.ListMouseTracked = true;
            }
            break;
        case WM_MOUSELEAVE:
            InvalidateItem(list, Input.ListHotItem);
            Input.ListHotItem = -1;
            Input.ListMouseTracked = false;
            Repaint(Controls.Window);
            break;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_LBUTTONUP: {
            LRESULT result = 0;
            if (ListGroupHeaderClick(list, message, lParam, result)) return result;
            break;
        }
        case WM_SETFOCUS:
        case WM_KILLFOCUS: {
            // The list handles the focus change first, so the gallery is repainted with the new
            // state.
            const LRESULT result = DefSubclassProc(list, message, wParam, lParam);
            Repaint(Controls.Window);
            return result;
        }
        case WM_KEYDOWN: {
            const bool ctrl = GetKeyState(VK_CONTROL) < 0;
            if (ctrl && wParam == 'A') {
                SelectAll();
                return 0;
            }
            if (ctrl && (wParam == 'C' || wParam == VK_INSERT)) {
                // Starting after -1 finds the first selected item, so only one path is copied even
                // with several selected. With no selection, or an lParam outside the listing, the
                // key goes on to the list.
                const int item =
                    static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
                LVITEMW read{};
                read.mask = LVIF_PARAM;
                read.iItem = item;
                if (item >= 0 && SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&read)) &&
                    read.lParam >= 0 && static_cast<std::size_t>(read.lParam) < Listing.Listing.size()) {
                    CopyTextToClipboard(Controls.Window,
                                        Listing.Listing[static_cast<std::size_t>(read.lParam)].FullPath);
                    return 0;
                }
            }
            break;
        }
        case WM_MOUSEWHEEL: {
            const WORD keys = GET_KEYSTATE_WPARAM(wParam);
            // Control turns the wheel into thumbnail zoom and leaves the row remainder untouched;
            // Shift leaves the scrolling to the list itself.
            if (keys & MK_CONTROL) {
                Thumbnails.ZoomThumbnailsByWheel(ThumbnailView(), GET_WHEEL_DELTA_WPARAM(wParam));
                return 0;
            }
            if (keys & MK_SHIFT) return AfterListScroll(list, DefSubclassProc(list, message, wParam, lParam));
            // Small deltas (precision touchpads) add up to whole rows.
            const int delta = std::clamp(GET_WHEEL_DELTA_WPARAM(wParam) + Input.WheelRemainder, -32760, 32760);
            // Division truncates toward zero and the rest is carried in either direction. Three
            // deltas of 50 add up to 150, which gives one notch and leaves 30.
            const int notches = delta / WHEEL_DELTA;
            Input.WheelRemainder = delta - WHEEL_DELTA * notches;
            if (notches != 0) {
                // The high word is the vertical distance between items, at least 1 here, so that a
                // notch moves one row.
                const auto spacing = static_cast<DWORD>(SendMessageW(list, LVM_GETITEMSPACING, FALSE, 0));
                const int row = std::max(1, static_cast<int>(HIWORD(spacing)));
                // A positive delta means the wheel turned away from the user, which scrolls up,
                // hence the minus: 2 notches with rows of 180 pixels scroll by -360. The limit of
                // 32 notches bounds a single jump.
                SendMessageW(list, LVM_SCROLL, 0, -(row * std::clamp(notches, -32, 32)));
            }
            return AfterListScroll(list, 0);
        }
        // Keys can scroll the list as well, so the hot item and thumbnails are refreshed once the
        // key is released.
        case WM_KEYUP:
        case WM_HSCROLL:
        case WM_VSCROLL:
            return AfterListScroll(list, DefSubclassProc(list, message, wParam, lParam));
        case WM_NCDESTROY:
            Input.ListHotItem = -1;
            Input.ListMouseTracked = false;
            RemoveWindowSubclass(list, &ListSubclassProc, kListSubclassId);
            break;
        default:
            break;
    }
    return DefSubclassProc(list, message, wParam, lParam);
}

// Enter and Escape both close the edit and differ only in the flag passed on, which is true for
// Escape. They are consumed, so the edit control does not handle them itself.
LRESULT CALLBACK PlayerGalleryWindow::PathEditSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                                           UINT_PTR, DWORD_PTR data) {
    PlayerGalleryWindow* gallery = GalleryOf(data);
    if (gallery->HandleKey(message, wParam)) return 0;
    if (message == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
        gallery->HidePathEdit(wParam == VK_ESCAPE);
        return 0;
    }
    if (message == WM_NCDESTROY) RemoveWindowSubclass(window, &PathEditSubclassProc, kPathEditSubclassId);
    return DefSubclassProc(window, message, wParam, lParam);
}

// The edit does its own work first, because the decorations are drawn on top of its finished
// paint. WM_NCDESTROY is handled apart, before anything could draw on a dying window.
LRESULT CALLBACK PlayerGalleryWindow::SearchEditSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                                             UINT_PTR, DWORD_PTR data) {
    PlayerGalleryWindow* gallery = GalleryOf(data);
    if (gallery && gallery->HandleKey(message, wParam)) return 0;
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(window, &SearchEditSubclassProc, kSearchEditSubclassId);
        return DefSubclassProc(window, message, wParam, lParam);
    }
    const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
    if (message == WM_SETFOCUS || message == WM_KILLFOCUS) {
        // A focus change redraws the whole edit with its background, so that decorations from the
        // earlier state do not remain.
        InvalidateRect(window, nullptr, TRUE);
    } else if (message == WM_PAINT) {
        PaintSearchDecorations(window, gallery ? gallery->Placement.TextScalePercent() : 100);
    }
    return result;
}

LRESULT CALLBACK PlayerGalleryWindow::SplitterSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                                           UINT_PTR, DWORD_PTR data) {
    PlayerGalleryWindow* gallery = GalleryOf(data);
    if (gallery->HandleKey(message, wParam)) return 0;
    return gallery->HandleSplitterMessage(window, message, wParam, lParam);
}

// Gives the allowed navigator width in DIPs. The maximum is a third of the laid-out width less two
// margins, capped at 1200: at 96 DPI and 100% text a width of 1000 leaves 976 and gives 325. The
// minimum is 200 but drops to the maximum in a narrow window, which keeps the range valid for
// std::clamp.
void PlayerGalleryWindow::SplitterLimits(std::int32_t& minimum, std::int32_t& maximum) const {
    const int dpi = GalleryWindowDpi(Controls.Window);
    // Scales 12 units by DPI and text size: 12 pixels at 96 DPI and 100%, 27 at 144 DPI and 150%.
    const int margin = MulDiv(dpi * Placement.TextScalePercent() * 12, 1, 9600);
    const int available = std::max(1, LaidOutWidth - 2 * margin);
    maximum = std::clamp(MulDiv(available, 32, dpi), 1, 1200);
    minimum = std::min(maximum, 200);
}

// Does not clamp, so callers must pass a width within SplitterLimits. Before the first layout the
// width is only stored. The remembered client size is dropped because this layout runs again at
// the same size.
void PlayerGalleryWindow::ApplyNavigatorWidth(std::int32_t widthDip) {
    Stored.NavigatorWidthDip = widthDip;
    if (LaidOutWidth <= 0 || LaidOutHeight <= 0) return;
    Placement.ForgetClientSize();
    Layout(LaidOutWidth, LaidOutHeight);
}

// Resizes the navigator by arrow key or drag. Widths are stored in DIPs and pointer distances
// measured in pixels; a drag lays out as it moves but saves only when it ends.
LRESULT PlayerGalleryWindow::HandleSplitterMessage(HWND splitter, UINT message, WPARAM wParam, LPARAM lParam) {
    std::int32_t minimum = 0;
    std::int32_t maximum = 0;
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT paint{};
            if (HDC dc = BeginPaint(splitter, &paint)) {
                RECT client{};
                GetClientRect(splitter, &client);
                const HBRUSH background = CreateSolidBrush(Theme.ListBackgroundColor);
                FillRect(dc, &client, background);
                DeleteObject(background);
                // The line is two pixels wide around the middle: a client from 0 to 8 gives 3 to
                // 5.
                const int centre = (client.left + client.right) / 2;
                RECT line{centre - 1, client.top, centre + 1, client.bottom};
                const HBRUSH lineBrush = CreateSolidBrush(kSplitterLine);
                FillRect(dc, &line, lineBrush);
                DeleteObject(lineBrush);
            }
            EndPaint(splitter, &paint);
            return 0;
        }
        case WM_SETCURSOR:
            SetCursor(LoadCursorW(nullptr, IDC_SIZEWE));
            return TRUE;
        case WM_ERASEBKGND:
            return TRUE;
        case WM_KEYDOWN:
            if (wParam != VK_LEFT && wParam != VK_RIGHT) break;
            SplitterLimits(minimum, maximum);
            // Each key press moves 16 DIPs, stops at the limits and is saved at once, since there
            // is no end of a drag to wait for.
            ApplyNavigatorWidth(
                std::clamp(Stored.NavigatorWidthDip + (wParam == VK_LEFT ? -kSplitterKeyStepDip : kSplitterKeyStepDip),
                           minimum, maximum));
            SaveSettings();
            return 0;
        case WM_LBUTTONDOWN: {
            // Screen coordinates are used because the splitter itself moves during the drag, which
            // would shift its client coordinates under a still pointer.
            POINT cursor{};
            GetCursorPos(&cursor);
            Splitter.Dragging = true;
            Splitter.StartX = cursor.x;
            Splitter.StartWidthDip = Stored.NavigatorWidthDip;
            SetFocus(splitter);
            SetCapture(splitter);
            return 0;
        }
        case WM_MOUSEMOVE: {
            // Moves without an active drag, or after the capture has gone elsewhere, must not
            // change the width.
            if (!Splitter.Dragging || GetCapture() != splitter) return 0;
            POINT cursor{};
            GetCursorPos(&cursor);
            SplitterLimits(minimum, maximum);
            const int dpi = GalleryWindowDpi(Controls.Window);
            // Measured from the start of the drag, so rounding does not build up from move to
            // move. At 144 DPI, 30 pixels are 20 DIPs, and a start width of 240 becomes 260.
            const std::int32_t width =
                std::clamp(Splitter.StartWidthDip + MulDiv(cursor.x - Splitter.StartX, 96, dpi), minimum, maximum);
            // Movements too small to change the width, or past a limit, skip the layout.
            if (width == Stored.NavigatorWidthDip) return 0;
            RECT before{};
            // Taken before the layout moves the splitter, so that the strip it leaves can be
            // repainted as well as the one it covers.
            GetWindowRect(splitter, &before);
            MapWindowPoints(nullptr, Controls.Window, reinterpret_cast<POINT*>(&before), 2);
            ApplyNavigatorWidth(width);
            RECT after{};
            GetWindowRect(splitter, &after);
            MapWindowPoints(nullptr, Controls.Window, reinterpret_cast<POINT*>(&after), 2);
            InvalidateRect(Controls.Window, &before, TRUE);
            InvalidateRect(Controls.Window, &after, TRUE);
            return 0;
        }
        case WM_LBUTTONUP:
            if (!Splitter.Dragging) break;
            Splitter.Dragging = false;
            if (GetCapture() == splitter) ReleaseCapture();  // its WM_CAPTURECHANGED finds the drag over
            SaveSettings();
            return 0;
        case WM_CAPTURECHANGED:
            // Losing the capture in mid-drag ends it where it stands; the width reached is kept
            // and saved.
            if (!Splitter.Dragging) break;
            Splitter.Dragging = false;
            SaveSettings();
            return 0;
        case WM_NCDESTROY:
            RemoveWindowSubclass(splitter, &SplitterSubclassProc, kSplitterSubclassId);
            break;
        default:
            break;
    }
    return DefSubclassProc(splitter, message, wParam, lParam);
}
