// The gallery window's painting: WM_PAINT with its status line and last-resort chrome, the
// owner-drawn buttons, the list's and the navigator's custom draw, the hand over the path
// bar and the control colours. The owner-drawn buttons go to the Direct2D painter first
// (PlayerGalleryWindowButtons.cpp); what it cannot draw gets its plain GDI fallback here.
#include "gallery/PlayerGalleryWindow.h"

#include "gallery/GalleryGeometry.h"
#include "gallery/GalleryPaintRules.h"
#include "gallery/GallerySortPopup.h"
#include "gallery/GalleryTilePath.h"
#include "gallery/GalleryToolbarButtons.h"

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <array>
#include <string>

namespace {

// These colours serve only the plain GDI paths: the chrome drawn when neither the composed frame
// nor the painter succeeds, the buttons that PaintOwnerDrawnButton declines, and the colours
// handed to child controls. In the modern theme several fills give way to
// Theme.ListBackgroundColor, so changing one here may show in one theme only.
constexpr COLORREF kBarFill = RGB(0x29, 0x2D, 0x36);
constexpr COLORREF kBarOutline = RGB(0x4F, 0x69, 0x85);
constexpr COLORREF kBarText = RGB(0xE0, 0xED, 0xFA);
constexpr COLORREF kHotSegment = RGB(0x37, 0x53, 0x71);
constexpr COLORREF kChevron = RGB(0x79, 0x92, 0xAE);
constexpr COLORREF kStatusFill = RGB(0x26, 0x2A, 0x31);
constexpr COLORREF kStatusText = RGB(0x9F, 0xB4, 0xCA);
constexpr COLORREF kButtonText = RGB(0xEA, 0xF2, 0xFB);
constexpr COLORREF kControlText = RGB(0xE9, 0xF4, 0xFB);
constexpr COLORREF kModernSearchBack = RGB(0x12, 0x1C, 0x2E);
constexpr int kCorner = 12;

// The stock DC_BRUSH takes its colour from the device context, so no brush is created or has to be
// deleted. The brush colour stays changed afterwards; code that uses DC_BRUSH must set its own
// colour first.
void FillSolid(HDC dc, const RECT& rect, COLORREF colour) {
    SetDCBrushColor(dc, colour);
    FillRect(dc, &rect, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

// A rounded outline in `pen` over whatever `rect` holds.
void OutlineRounded(HDC dc, const RECT& rect, COLORREF pen) {
    // The null brush keeps RoundRect from filling the inside, so the caller's fill survives. Both
    // pen and brush are stock objects: they are put back but never deleted.
    const HGDIOBJ oldPen = SelectObject(dc, GetStockObject(DC_PEN));
    const HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    SetDCPenColor(dc, pen);
    RoundRect(dc, rect.left, rect.top, rect.right, rect.bottom, kCorner, kCorner);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
}

// `rect` is a copy because DrawTextW takes a writable rectangle. DT_NOPREFIX is added for every
// caller, since folder names and labels may hold an ampersand that would otherwise turn into an
// underline. Text colour and background mode stay changed in `dc`.
void DrawTextIn(HDC dc, const std::wstring& text, RECT rect, COLORREF colour, UINT format) {
    SetTextColor(dc, colour);
    SetBkMode(dc, TRANSPARENT);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect, format | DT_NOPREFIX);
}

// Maps the child's screen rectangle as two points, its top-left and bottom-right corners. If
// GetWindowRect fails, both corners move by the same amount and the result is still empty, which
// OnPaint tests for.
RECT InGallery(HWND gallery, HWND child) {
    RECT rect{};
    GetWindowRect(child, &rect);
    MapWindowPoints(HWND_DESKTOP, gallery, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// GetWindowTextW counts the terminator in its limit, hence the extra character. Text longer than
// `maximum` is cut, and a window without text, or a failed call, gives an empty string.
std::wstring WindowText(HWND window, int maximum) {
    std::wstring text(static_cast<std::size_t>(maximum) + 1, L'\0');
    text.resize(static_cast<std::size_t>(std::max(0, GetWindowTextW(window, text.data(), maximum + 1))));
    return text;
}

}  // namespace

// Tries the placement's font, then the window's own, then the stock GUI font. The handle is
// borrowed in all three cases: callers select it and put the old font back, but must not delete
// it.
HFONT PlayerGalleryWindow::PaintFont() const {
    if (Placement.UiFont()) return Placement.UiFont();
    if (Fonts.Ui) return Fonts.Ui.Get();
    return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// The brush belongs to the theme or to the system, so callers must not delete it. That also makes
// it fit to return from OnControlColor, because Windows does not free the brush it gets there.
HBRUSH PlayerGalleryWindow::ThemeBrushOrBlack() const {
    return Theme.ListBackgroundBrush ? Theme.ListBackgroundBrush.Get()
                                     : static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
}

// Takes a fresh snapshot of the scan, listing, library and window state on each call and leaves
// the wording to ComposeGalleryStatusText. Folder counts and library counts are both filled in
// whatever the mode; LibraryMode travels with them.
std::wstring PlayerGalleryWindow::BuildStatusText() const {
    const GalleryLibraryState& library = Library.State();
    GalleryStatusInputs in;
    in.ScanStatus = Scan.StatusText;
    in.LibraryMode = library.LibraryMode;
    in.Videos = Listing.FileCount;
    in.Folders = Listing.FolderCount;
    in.Selected = Listing.SelectedKeys.size();
    in.LibraryLoading = library.LibraryLoading;
    in.SilentRefresh = library.LibrarySilentRefresh;
    in.LibraryUnavailable = library.LibraryUnavailable;
    in.LibraryPartial = library.LibraryPartial;
    in.LibraryVideos = library.LibraryVideoCount;
    in.Completed = library.LibraryCompletedCount;
    in.InProgress = library.LibraryInProgressCount;
    RECT client{};
    // Without a window the rectangle stays zero and the status text is composed for a width of 0.
    if (Controls.Window) GetClientRect(Controls.Window, &client);
    in.ClientWidth = client.right - client.left;
    in.Dpi = GalleryWindowDpi(Controls.Window);
    in.TextScalePercent = Placement.TextScalePercent();
    return ComposeGalleryStatusText(in);
}

// Tries three ways to draw, best first: the composed frame, the painter's scene, then plain GDI
// chrome. The status text is built once and shared by all three, and every way out passes through
// EndPaint.
void PlayerGalleryWindow::OnPaint() {
    const HWND window = Controls.Window;
    PAINTSTRUCT paint{};
    const HDC dc = BeginPaint(window, &paint);
    // A hidden gallery still goes through BeginPaint and EndPaint, because that pair validates the
    // update region; without it Windows would keep sending WM_PAINT.
    if (!dc || !Shown) {
        EndPaint(window, &paint);
        return;
    }
    RECT client{};
    GetClientRect(window, &client);
    // Behind the two pill buttons, whose rounded corners show what lies under them.
    RECT pills{};
    for (const HWND pill : {Controls.ShowFolders, Controls.ShowLibrary}) {
        if (!pill || !IsWindowVisible(pill)) continue;
        const RECT rect = InGallery(window, pill);
        // UnionRect ignores an empty rectangle, so the first visible pill becomes the union by
        // itself. With both visible, pills at 100..180 and 184..264 give 100..264, which covers
        // the gap between them too.
        if (!IsRectEmpty(&rect)) UnionRect(&pills, &pills, &rect);
    }
    if (!IsRectEmpty(&pills)) {
        // Two pixels of margin are added and then cut to the client area. This fill comes before
        // all three ways of drawing, so the composed frame, which returns early, has it as well.
        InflateRect(&pills, 2, 2);
        IntersectRect(&pills, &pills, &client);
        FillRect(dc, &pills, ThemeBrushOrBlack());
    }
    const std::wstring status = BuildStatusText();
    if (RenderComposedFrame(client, status)) {
        EndPaint(window, &paint);
        return;
    }
    // While the path is being edited the painter gets an empty bar rectangle;
    // PaintLastResortChrome applies the same rule with its own test of PathEditMode.
    const RECT pathBar = Breadcrumb.PathEditMode ? RECT{} : Placement.HeaderRect();
    const bool searchFocused = Controls.SearchEdit && GetFocus() == Controls.SearchEdit;
    // If the painter reports failure, the last resort starts by filling the whole client area, so
    // whatever the scene had already drawn is covered.
    if (!Painter.PaintScene(dc, client, pathBar, RECT{}, searchFocused, Breadcrumb.Segments, Breadcrumb.HotSegment,
                            status, Theme.Appearance, Theme.ModernTheme, Theme.ListBackgroundColor,
                            GalleryWindowDpi(window), Placement.TextScalePercent()))
        PaintLastResortChrome(dc, client, status);
    EndPaint(window, &paint);
}

// Draws the background, the path bar with its segments, and the status band, in that order, since
// each lies on top of the first fill. It uses the segment positions already held in Breadcrumb and
// computes no layout of its own.
void PlayerGalleryWindow::PaintLastResortChrome(HDC dc, const RECT& client, const std::wstring& status) const {
    FillRect(dc, &client, ThemeBrushOrBlack());
    const COLORREF background = Theme.ListBackgroundColor;
    const bool modern = Theme.ModernTheme;
    const HGDIOBJ oldFont = SelectObject(dc, PaintFont());
    const RECT bar = Placement.HeaderRect();
    if (!Breadcrumb.PathEditMode && !IsRectEmpty(&bar)) {
        FillSolid(dc, bar, modern ? background : kBarFill);
        OutlineRounded(dc, RECT{bar.left + 1, bar.top + 1, bar.right - 1, bar.bottom - 1}, kBarOutline);
        const auto& segments = Breadcrumb.Segments;
        for (std::size_t i = 0; i < segments.size(); ++i) {
            const int left = NearestInt(segments[i].X);
            // The right edge is converted from the sum of position and width, not by adding a
            // converted width to `left`, so the error of one rounding is not added to another.
            const int right = NearestInt(segments[i].X + segments[i].Width);
            const RECT rect{left, bar.top + 2, right, bar.bottom - 2};
            // The comparison is signed: a negative HotSegment matches no index and nothing is
            // highlighted. The highlight reaches two pixels past the label on both sides and must
            // be filled before the text.
            if (static_cast<std::int32_t>(i) == Breadcrumb.HotSegment) {
                FillSolid(dc, RECT{rect.left - 2, rect.top, rect.right + 2, rect.bottom}, kHotSegment);
            }
            DrawTextIn(dc, segments[i].Label, rect, kBarText, DT_SINGLELINE | DT_VCENTER);
            // A chevron goes only between segments, in the 14 pixels right of the label, so three
            // segments get two chevrons.
            if (i + 1 < segments.size()) {
                DrawTextIn(dc, L"\u203A", RECT{right, rect.top, right + 14, rect.bottom}, kChevron,
                           DT_SINGLELINE | DT_VCENTER | DT_CENTER);
            }
        }
    }
    const int dpi = GalleryWindowDpi(Controls.Window);
    RECT band = client;
    // The clamp keeps the band inside a window shorter than the bar: with a client height of 20
    // and a bar of 28, the top would be -8 and becomes 0.
    band.top = std::max(client.top, client.bottom - GalleryStatusBarHeight(dpi, Placement.TextScalePercent()));
    FillSolid(dc, band, modern ? background : kStatusFill);
    // The indent is applied after the fill, so the band's colour still reaches the left edge. It
    // is 14 pixels at 96 DPI and 21 at 144.
    band.left += MulDiv(14, dpi, 96);
    DrawTextIn(dc, status, band, kStatusText, DT_SINGLELINE | DT_VCENTER);
    SelectObject(dc, oldFont);
}

// Answers only for the gallery's own buttons and passes anything else to DefWindowProcW.
// PaintOwnerDrawnButton gets the first try; the switch below is reached only when it returns
// false.
LRESULT PlayerGalleryWindow::OnDrawItem(WPARAM wParam, LPARAM lParam) {
    const HWND window = Controls.Window;
    // A send from another thread: its structure is not ours to read.
    if (InSendMessageEx(nullptr) != ISMEX_NOSEND || !lParam) {
        return DefWindowProcW(window, WM_DRAWITEM, wParam, lParam);
    }
    const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    const std::array<HWND, 12> buttons{Controls.Back,    Controls.Forward,         Controls.Up,
                                       Controls.Close,   Controls.FavoritesFilter, Controls.Menu,
                                       Controls.Sidebar, Controls.SelectAll,       Controls.RecentFilter,
                                       Controls.Sort,    Controls.ShowFolders,     Controls.ShowLibrary};
    // The handle must be in the list and its real control id must equal CtlID, because the
    // fallback below picks its drawing by CtlID alone. The check for a null hwndItem keeps it from
    // matching a button that has not been created.
    const bool ours = item.CtlType == ODT_BUTTON && item.hwndItem &&
                      std::find(buttons.begin(), buttons.end(), item.hwndItem) != buttons.end() &&
                      GetDlgCtrlID(item.hwndItem) == static_cast<int>(item.CtlID);
    if (!ours) return DefWindowProcW(window, WM_DRAWITEM, wParam, lParam);
    if (PaintOwnerDrawnButton(item)) return TRUE;

    const HDC dc = item.hDC;
    const RECT rect = item.rcItem;
    const bool pressed = (item.itemState & ODS_SELECTED) != 0;
    const bool modern = Theme.ModernTheme;
    const COLORREF background = Theme.ListBackgroundColor;
    const HGDIOBJ oldFont = SelectObject(dc, PaintFont());
    switch (item.CtlID) {
        // The label comes from Listing.SortMode, not from the button's window text.
        case IDC_GALLERY_SORT:
            FillSolid(dc, rect, background);
            DrawTextIn(dc, SortButtonLabel(Listing.SortMode), rect, kButtonText,
                       DT_SINGLELINE | DT_VCENTER | DT_CENTER);
            break;
        case IDC_GALLERY_SHOW_FOLDERS:
        case IDC_GALLERY_SHOW_LIBRARY: {
            const bool library = Library.State().LibraryMode;
            // One comparison serves both pills: with LibraryMode false, the folders pill compares
            // false with false and is active, while the library pill compares true with false and
            // is not.
            const bool active = (item.CtlID == IDC_GALLERY_SHOW_LIBRARY) == library;
            const COLORREF fill = !active ? background : modern ? RGB(0x22, 0x3E, 0x51) : RGB(0x48, 0x5B, 0x71);
            FillSolid(dc, rect, fill);
            OutlineRounded(dc, RECT{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1},
                           active ? RGB(0x7A, 0xB1, 0xD8) : RGB(0x4C, 0x62, 0x71));
            DrawTextIn(dc, WindowText(item.hwndItem, 32), RECT{rect.left + 3, rect.top, rect.right - 3, rect.bottom},
                       active ? RGB(0xFA, 0xFD, 0xFF) : RGB(0xD1, 0xE0, 0xED),
                       DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_END_ELLIPSIS);
            break;
        }
        default: {
            FillSolid(dc, rect, modern ? RGB(0x24, 0x31, 0x42) : RGB(0x33, 0x37, 0x3E));
            OutlineRounded(dc, RECT{rect.left + 1, rect.top + 2, rect.right - 1, rect.bottom - 2},
                           pressed ? RGB(0x62, 0xA5, 0xF1) : RGB(0x4A, 0x5E, 0x73));
            // The accent is a strip two pixels wide at the left edge. It follows
            // Stored.NavigatorVisible for the sidebar button and NavigatorMode for the recent
            // filter, not the button's pressed state.
            const bool accent = (item.CtlID == IDC_GALLERY_SIDEBAR && Stored.NavigatorVisible) ||
                                (item.CtlID == IDC_GALLERY_RECENT_FILTER && Navigator.NavigatorMode == 2);
            if (accent)
                FillSolid(dc, RECT{rect.left + 2, rect.top + 3, rect.left + 4, rect.bottom - 3}, RGB(0x62, 0xB9, 0xFF));
            const bool enabled = (item.itemState & ODS_DISABLED) == 0;
            // The star's state is read from the button's caption: it is filled only when the
            // caption is exactly the single character U+2605. Code that changes the caption
            // therefore changes this drawing too.
            const bool filledStar =
                item.CtlID == IDC_GALLERY_FAVORITES_FILTER && WindowText(item.hwndItem, 4) == L"\u2605";
            DrawToolbarGlyph(dc, static_cast<std::int32_t>(item.CtlID), rect,
                             enabled ? RGB(0xEA, 0xF2, 0xFB) : RGB(0x7F, 0x8C, 0x9E), filledStar);
            break;
        }
    }
    SelectObject(dc, oldFont);
    return TRUE;
}

// The return value steers the list view: CDRF_NOTIFYITEMDRAW asks for a call per item,
// CDRF_SKIPDEFAULT says the drawing is done, and 0 lets the list draw by itself. Failures return
// 0, so an item falls back to the control's own look.
LRESULT PlayerGalleryWindow::OnListCustomDraw(NMLVCUSTOMDRAW& draw) {
    const HWND list = Controls.List;
    const HDC dc = draw.nmcd.hdc;
    switch (draw.nmcd.dwDrawStage) {
        case CDDS_PREPAINT: {
            std::wstring title, detail;
            // The empty-state text is looked up only when the compositor is not ready. With no
            // text to show, drawing goes on item by item.
            if (Compositor.Ready() || !Library.EmptyStateText(LibraryView(), title, detail)) {
                return CDRF_NOTIFYITEMDRAW;
            }
            PaintEmptyState(dc, title, detail);
            return CDRF_SKIPDEFAULT;
        }
        case CDDS_ITEMPREPAINT:
            break;
        default:
            return 0;
    }
    if (draw.dwItemType == LVCDI_GROUP) {
        // For a group, dwItemSpec holds the group id and not an item number, so groups must be
        // handled before the tile code below.
        const auto group = static_cast<std::int32_t>(draw.nmcd.dwItemSpec);
        if (!Library.PaintLibraryGroupHeader(LibraryView(), dc, group)) return 0;
        // Bit 1 records that the recent group's header was drawn, bit 2 that of any other group.
        // The bits are only added here, and only after a successful paint.
        GroupHeadersDrawn |= group == kRecentGroupId ? 1u : 2u;
        return CDRF_SKIPDEFAULT;
    }
    // Two numbers are in play: lItemlParam is the index into Listing.Listing, as in
    // ActivateListItem, while dwItemSpec is the item's number in the list control. Entries and
    // thumbnails use the first, list messages the second.
    const auto entry = static_cast<std::size_t>(draw.nmcd.lItemlParam);
    RECT tile{};
    if (draw.nmcd.lItemlParam < 0 || entry >= Listing.Listing.size() ||
        !TileBounds(list, static_cast<int>(draw.nmcd.dwItemSpec), tile)) {
        return 0;
    }
    const HGDIOBJ oldFont = SelectObject(dc, PaintFont());
    // SaveDC comes after the font is selected, so RestoreDC brings back the clipping but leaves
    // the gallery font in place; the SelectObject after it then restores the caller's font. Keep
    // the two in that order.
    const int saved = SaveDC(dc);
    RECT client{};
    GetClientRect(list, &client);
    // The clip region set in the DC is dropped first because IntersectClipRect can only shrink it.
    // Afterwards drawing is confined to the part of the tile inside the client area and cannot
    // spill onto neighbours.
    SelectClipRgn(dc, nullptr);
    IntersectClipRect(dc, client.left, client.top, client.right, client.bottom);
    IntersectClipRect(dc, tile.left, tile.top, tile.right, tile.bottom);
    if (Theme.ListBackgroundBrush) FillRect(dc, &tile, Theme.ListBackgroundBrush.Get());
    const int dpi = GalleryWindowDpi(Controls.Window);
    const int item = static_cast<int>(draw.nmcd.dwItemSpec);
    const auto state = static_cast<UINT>(
        SendMessageW(list, LVM_GETITEMSTATE, static_cast<WPARAM>(item), LVIS_SELECTED | LVIS_FOCUSED));
    const GalleryEntry& shown = Listing.Listing[entry];
    const HIMAGELIST images = Thumbnails.ImageList();
    // Slot 1 is for folders and slot 0 for files without a usable thumbnail; real thumbnails start
    // at 2. With 10 images, a mapped value of 7 is used as it is, while 1 or 10 falls back to 0,
    // as does a missing image list.
    const int mapped = Thumbnails.SlotOf(entry);
    const int slot =
        shown.IsFolder ? 1 : (images && mapped >= 2 && mapped < ImageList_GetImageCount(images) ? mapped : 0);
    const bool hot = static_cast<int>(SendMessageW(list, LVM_GETHOTITEM, 0, 0)) == item;
    DrawGalleryTile(dc, tile, images, slot, shown.DisplayLabel.empty() ? shown.Name : shown.DisplayLabel,
                    FormatProgressPercent(shown.ProgressPercent), shown.IsFolder, (state & LVIS_SELECTED) != 0,
                    (state & LVIS_FOCUSED) != 0, hot, Theme.ModernTheme,
                    Thumbnails.ThumbnailPixelWidth(ThumbnailView()), Theme.Appearance, Theme.ListBackgroundColor,
                    Painter, dpi);
    // The image rectangle is computed from the same tile, thumbnail width and DPI that
    // DrawGalleryTile received. The bar is painted after the tile, track first and fill over it,
    // or it would be covered.
    const RECT image = ComputeTileImageRect(tile, Thumbnails.ThumbnailPixelWidth(ThumbnailView()), dpi);
    const TileProgressBar bar = ComputeTileProgressBar(image, Listing.Listing[entry].ProgressPercent, dpi);
    if (bar.Shown) {
        FillSolid(dc, bar.Track, kProgressTrackColor);
        if (bar.Fill.right > bar.Fill.left) FillSolid(dc, bar.Fill, bar.FillColor);
    }
    RestoreDC(dc, saved);
    SelectObject(dc, oldFont);
    return CDRF_SKIPDEFAULT;
}

// Fills the list's whole client area and sets two texts around its middle. In a list 400 pixels
// high the centre is 200: the title takes 173 to 203 on one line, and the detail wraps between 205
// and 392.
void PlayerGalleryWindow::PaintEmptyState(HDC dc, const std::wstring& title, const std::wstring& detail) const {
    const bool modern = Theme.ModernTheme;
    RECT client{};
    GetClientRect(Controls.List, &client);
    if (Theme.ListBackgroundBrush) {
        FillRect(dc, &client, Theme.ListBackgroundBrush.Get());
    } else {
        FillSolid(dc, client, modern ? Theme.ListBackgroundColor : RGB(0x2C, 0x2F, 0x36));
    }
    const HGDIOBJ oldFont = SelectObject(dc, PaintFont());
    const int centre = (client.top + client.bottom) / 2;
    DrawTextIn(dc, title, RECT{client.left + 12, centre - 27, client.right - 12, centre + 3},
               modern ? RGB(0xE8, 0xF1, 0xFA) : RGB(0xE0, 0xE5, 0xEB), DT_CENTER | DT_SINGLELINE | DT_VCENTER);
    DrawTextIn(dc, detail, RECT{client.left + 20, centre + 5, client.right - 20, client.bottom - 8},
               modern ? RGB(0xB1, 0xC1, 0xD2) : RGB(0xA5, 0xAC, 0xB5), DT_CENTER | DT_WORDBREAK);
    SelectObject(dc, oldFont);
}

// A row is left to the composed frame, then to PaintTreeRow, and last to the tree itself with
// changed colours. Only that last case asks for CDRF_NOTIFYPOSTPAINT, so the post-paint branch
// adds marks just to rows the tree drew.
LRESULT PlayerGalleryWindow::OnTreeCustomDraw(NMTVCUSTOMDRAW& draw) {
    const HWND tree = Controls.Tree;
    switch (draw.nmcd.dwDrawStage) {
        case CDDS_PREPAINT:
            return CDRF_NOTIFYITEMDRAW;
        case CDDS_ITEMPREPAINT:
            if (ComposedRowShown(draw)) return CDRF_SKIPDEFAULT;
            if (PaintTreeRow(draw)) return CDRF_SKIPDEFAULT;
            // The painter failed: the tree draws the row in the gallery's colours.
            draw.clrText = RGB(0xE5, 0xF0, 0xFA);
            draw.clrTextBk = (draw.nmcd.uItemState & CDIS_SELECTED) ? RGB(0x2E, 0x42, 0x5A) : Theme.ListBackgroundColor;
            return CDRF_NOTIFYPOSTPAINT;
        case CDDS_ITEMPOSTPAINT: {
            // The focus bar below is the substitute for a caret marker that could not be painted,
            // and only the selected row gets it.
            if (PaintTreeCaretMarker(draw)) return 0;
            const auto item = reinterpret_cast<HTREEITEM>(draw.nmcd.dwItemSpec);
            if (!item || item != TreeView_GetSelection(tree)) return 0;
            RECT client{};
            GetClientRect(tree, &client);
            RECT row = draw.nmcd.rc;
            // The row is widened to the client area before the bar is computed, so the bar's place
            // does not depend on the horizontal extent the tree reported.
            row.left = client.left;
            row.right = client.right;
            FillSolid(draw.nmcd.hdc, ComputeNavigatorFocusBar(row, GalleryWindowDpi(Controls.Window)),
                      kNavigatorFocusBarColor);
            return 0;
        }
        default:
            return 0;
    }
}

LRESULT PlayerGalleryWindow::OnSetCursor(WPARAM wParam, LPARAM lParam) {
    const HWND window = Controls.Window;
    if (LOWORD(lParam) == HTCLIENT && !Breadcrumb.PathEditMode) {
        // WM_SETCURSOR carries no coordinates, so the position is fetched and converted to the
        // gallery's client area, the space HeaderRect and the segments use.
        POINT cursor{};
        GetCursorPos(&cursor);
        ScreenToClient(window, &cursor);
        const RECT bar = Placement.HeaderRect();
        if (PtInRect(&bar, cursor)) {
            const int hit = BreadcrumbHitTest(Breadcrumb.Segments, static_cast<float>(cursor.x), kBreadcrumbHitSlop);
            // Only even results show the hand: 0 and 2 do, while 1, 3 and negative results fall
            // through to DefWindowProcW. Returning TRUE ends the processing, so the default cursor
            // does not replace the hand.
            if (hit >= 0 && hit % 2 == 0) {
                SetCursor(LoadCursorW(nullptr, IDC_HAND));
                return TRUE;
            }
        }
    }
    return DefWindowProcW(window, WM_SETCURSOR, wParam, lParam);
}

// Sets the colours in the control's DC and returns the brush for its background. Buttons get a
// transparent text background; the other controls get an opaque one.
LRESULT PlayerGalleryWindow::OnControlColor(UINT message, WPARAM wParam, LPARAM lParam) {
    const HDC dc = reinterpret_cast<HDC>(wParam);
    if (message == WM_CTLCOLORBTN) {
        SetBkMode(dc, TRANSPARENT);
        SetBkColor(dc, Theme.ListBackgroundColor);
        return reinterpret_cast<LRESULT>(ThemeBrushOrBlack());
    }
    SetTextColor(dc, kControlText);
    SetBkMode(dc, OPAQUE);
    if (message == WM_CTLCOLOREDIT && Theme.ModernTheme && Controls.SearchEdit &&
        reinterpret_cast<HWND>(lParam) == Controls.SearchEdit) {
        SetBkColor(dc, kModernSearchBack);
        // DC_BRUSH paints in the colour held by the control's DC, so it must be set before the
        // brush is returned. It matches the text background, or the search text would stand in a
        // box of another shade.
        SetDCBrushColor(dc, kModernSearchBack);
        return reinterpret_cast<LRESULT>(GetStockObject(DC_BRUSH));
    }
    SetBkColor(dc, Theme.ListBackgroundColor);
    return reinterpret_cast<LRESULT>(ThemeBrushOrBlack());
}
