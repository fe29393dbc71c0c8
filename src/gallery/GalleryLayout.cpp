/*
 * Positions the gallery's child windows and keeps their fonts, window regions and list spacing in
 * step with size, DPI, text scale and the navigator's slide. Layout compares its inputs with those
 * of the previous pass and does nothing, moves only the content, or redoes everything. A full pass
 * goes from fonts to toolbar to tabs to content, each step handing its lower edge to the next.
 * ContentTopRow outlives the pass, so a sidebar-only pass can reuse it. Work on the list's
 * contents, layering and scroll position goes through the host. The free functions at the end
 * measure the list and update button states.
 */
#include "gallery/GalleryLayout.h"

#include "gallery/GalleryGeometry.h"
#include "gallery/GalleryTimerIds.h"

#include <commctrl.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Missing controls are skipped, so callers need no null checks. Stacking order and activation stay
// as they are.
void Place(HWND control, int x, int y, int width, int height) {
    if (control != nullptr) SetWindowPos(control, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Hands `region` to `control` with redraw; a region the window refuses is deleted here.
void SetRegion(HWND control, HRGN region) {
    if (region != nullptr && SetWindowRgn(control, region, TRUE) == 0) DeleteObject(region);
}

struct ClientExtent {
    int cx = 0, cy = 0;
};

ClientExtent ClientSize(HWND control) {
    RECT client{};
    GetClientRect(control, &client);
    return {static_cast<int>(client.right - client.left), static_cast<int>(client.bottom - client.top)};
}

// A rounded region over the whole client with corner diameter `diameter`, when at least 2 × 2.
void RoundCorners(HWND control, int diameter) {
    if (control == nullptr) return;
    const ClientExtent size = ClientSize(control);
    if (size.cx < 2 || size.cy < 2) return;
    // The right and bottom edges of a GDI region are exclusive, so one is added to cover the last
    // column and row.
    SetRegion(control, CreateRoundRectRgn(0, 0, size.cx + 1, size.cy + 1, diameter, diameter));
}

HFONT MakeFont(int pixelHeight, int weight) {
    // A negative height asks for the character height rather than the cell height, which would
    // include internal leading.
    return CreateFontW(-pixelHeight, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, L"Segoe UI");
}

void SendFont(HWND control, HFONT font) {
    if (control != nullptr) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

void ShowIfChanged(HWND control, bool show) {
    // ShowWindow is called only when the visibility differs. SW_SHOWNA shows the control without
    // activating it.
    if (control != nullptr && (IsWindowVisible(control) != FALSE) != show) {
        ShowWindow(control, show ? SW_SHOWNA : SW_HIDE);
    }
}

}  // namespace

GalleryLayout::Pass GalleryLayout::Layout(const GalleryControls& controls, GalleryLayoutFlags& flags,
                                          GalleryLayoutHost& host, int width, int height) {
    if (controls.Window == nullptr) return Pass::None;
    const int dpi = ClampGalleryDpi(static_cast<int>(DpiOf(controls.Window)));
    const int textScale = TextScale;
    const bool sameMetrics = width == LastWidth && height == LastHeight && dpi == LastDpi && textScale == LastTextScale;
    // Progress is compared with a tolerance, the other inputs exactly. ReleaseFonts stores -1 as
    // progress, which no real progress comes close to.
    if (sameMetrics && std::fabs(LastProgress - flags.SidebarProgress) < 0.0001f) return Pass::Unchanged;
    const bool sidebarOnly = sameMetrics;

    // A LastDpi of 0 means there has been no pass yet, so the first one does not count as a DPI
    // change.
    const bool dpiChanged = LastDpi != 0 && LastDpi != dpi;
    if (dpiChanged) {
        if (flags.Visible) {
            // Layering is left before the compositor it belongs to is released. A hidden gallery
            // only notes in RebuildPending that work is due.
            host.LeaveCompositionLayering();
            host.ReleaseCompositor();
        } else {
            RebuildPending = true;
        }
        if (controls.List != nullptr) InvalidateRect(controls.List, nullptr, FALSE);
    }
    const bool textScaleChanged = textScale != LastTextScale;
    // The scroll position has to be captured before any control moves, while the tiles still stand
    // where the user saw them. Passes during a folder scan or a slide are left out, and a DPI
    // change captures its own anchor further down.
    if (!sidebarOnly && flags.Visible && !flags.FolderScanRunning && !flags.SidebarAnimationRunning &&
        !flags.RelayoutAfterAnimation && !dpiChanged && !textScaleChanged && LastWidth > 0 && LastHeight > 0) {
        host.CaptureScrollAnchor(false);
    }
    // Stored before any window is moved. MoveWindow sends WM_SIZE synchronously, so a nested call
    // with the same values ends as Unchanged instead of starting over.
    LastDpi = dpi;
    LastWidth = width;
    LastHeight = height;
    LastTextScale = textScale;
    LastProgress = flags.SidebarProgress;
    const int margin = ScaleForText(12, dpi, textScale);

    // A pass in which only the slide moved skips fonts, toolbar and tabs, which do not depend on
    // progress.
    if (!sidebarOnly) {
        MoveWindow(controls.Window, 0, 0, width, height, TRUE);
        UpdateFonts(controls, dpi);
        if (dpiChanged) {
            if (flags.Visible) {
                // The anchor is taken before the image list and the list are rebuilt, since
                // rebuilding replaces what it refers to.
                host.CaptureScrollAnchor(true);
                host.RebuildImageList();
                host.RebuildVisibleList();
                RebuildPending = false;
            } else {
                RebuildPending = true;
            }
        } else if (textScaleChanged) {
            UpdateIconSpacing(controls.List, flags.ThumbnailSize, textScale);
            if (flags.Visible && !flags.FolderScanRunning) host.RebuildVisibleList();
        }
        // PlaceToolbar sets tabTop according to whether it used one row or two, so it must run
        // before PlaceTabs.
        int tabTop = 0;
        PlaceToolbar(controls, flags, width, dpi, margin, tabTop);
        PlaceTabs(controls, width, dpi, margin, tabTop);

        if (controls.SearchEdit != nullptr) {
            SendMessageW(controls.SearchEdit, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN,
                         MAKELPARAM(std::max(1, ScaleForText(36, dpi, textScale)),
                                    std::max(2, ScaleForText(12, dpi, textScale))));
            // Measured after PlaceToolbar, so the region fits the new size. Using the height as
            // corner diameter makes both ends half circles.
            const ClientExtent size = ClientSize(controls.SearchEdit);
            if (size.cx > 1 && size.cy > 1) {
                SetRegion(controls.SearchEdit, CreateRoundRectRgn(0, 0, size.cx + 1, size.cy + 1, size.cy, size.cy));
            }
        }
        host.HeaderPlaced(flags.SortPopupOpen);

        // Window regions do not follow a resize, so they are cut again after each placement.
        for (HWND round : {controls.Back, controls.Forward, controls.Up, controls.Menu, controls.FavoritesFilter,
                           controls.RecentFilter, controls.Sidebar, controls.Close, controls.SelectAll}) {
            if (round != nullptr) RoundCorners(round, ClientSize(round).cy);
        }
        if (controls.Sort != nullptr) {
            // The corner diameter is 22 DIP, but at least 6 pixels and never more than the
            // control's height.
            RoundCorners(controls.Sort,
                         std::min(std::max(6, ScaleForText(22, dpi, textScale)), ClientSize(controls.Sort).cy));
        }
    }

    PlaceContent(controls, flags, host, width, height, dpi, dpiChanged, sidebarOnly);
    InvalidateRect(controls.Window, nullptr, FALSE);
    return sidebarOnly ? Pass::SidebarOnly : Pass::Full;
}

// Recreates a font only when its pixel height changed. If creation fails, the old font and its
// recorded height stay, so the next full pass tries again.
void GalleryLayout::UpdateFonts(const GalleryControls& controls, int dpi) {
    const int minimum = std::max(1, static_cast<int>(std::ceil(dpi * 10.4 / 96)));
    const int uiHeight = std::max(ScaleForText(16, dpi, TextScale), minimum);
    if (uiHeight != UiFontPixels) {
        if (HFONT font = MakeFont(uiHeight, FW_NORMAL)) {
            for (HWND control : {controls.Back, controls.Forward, controls.Up, controls.Menu, controls.FavoritesFilter,
                                 controls.RecentFilter, controls.Sidebar, controls.Close, controls.PathEdit,
                                 controls.SearchEdit, controls.Sort, controls.SelectAll, controls.SizeSlider,
                                 controls.List, controls.ShowFolders, controls.ShowLibrary}) {
                SendFont(control, font);
            }
            // The tree borrows the UI font only until its own navigator font exists; after that,
            // this send would overwrite it.
            if (!NavigatorFontObject) SendFont(controls.Tree, font);
            // The controls received the new font before this. WM_SETFONT does not give them
            // ownership, so the old font must not be let go while they still use it.
            UiFontObject.Reset(font);
            UiFontPixels = uiHeight;
        }
    }
    const int headerHeight = std::max(ScaleForText(17, dpi, TextScale), minimum);
    if (headerHeight != HeaderFontPixels || !HeaderFontObject) {
        // No control is sent this font here; it is only kept together with its height.
        if (HFONT font = MakeFont(headerHeight, FW_SEMIBOLD)) {
            HeaderFontObject.Reset(font);
            HeaderFontPixels = headerHeight;
        }
    }
    if (controls.Tree == nullptr) return;
    const float navigatorPixels = NavigatorFontPixels(false, dpi, TextScale);
    const int navigatorHeight = std::max(1, NearestInt(navigatorPixels));
    if (navigatorHeight != NavigatorPixels || !NavigatorFontObject) {
        if (HFONT font = MakeFont(navigatorHeight, FW_MEDIUM)) {
            SendFont(controls.Tree, font);
            NavigatorFontObject.Reset(font);
            NavigatorPixels = navigatorHeight;
        }
    }
    const double scale = std::clamp(dpi, 96, 384) / 96.0 * ClampTextScale(TextScale) / 100.0;
    // A row takes the larger of 31 scaled DIP and the font height plus 8 scaled DIP. At 96 DPI and
    // 100 percent that is 31 against 24.
    const int itemHeight =
        std::max(std::max(1, NearestInt(31 * scale)), static_cast<int>(std::ceil(navigatorPixels + 8 * scale)));
    if (SendMessageW(controls.Tree, TVM_GETITEMHEIGHT, 0, 0) != itemHeight) {
        SendMessageW(controls.Tree, TVM_SETITEMHEIGHT, itemHeight, 0);
    }
    const int indent = ScaleForText(14, dpi, TextScale);
    if (static_cast<int>(SendMessageW(controls.Tree, TVM_GETINDENT, 0, 0)) != indent) {
        SendMessageW(controls.Tree, TVM_SETINDENT, indent, 0);
    }
}

// Lays out the top row and, in a narrow window, a second one, then returns through tabTop where
// the tabs begin. Header is left equal to the path box.
void GalleryLayout::PlaceToolbar(const GalleryControls& controls, const GalleryLayoutFlags& flags, int width, int dpi,
                                 int margin, int& tabTop) {
    const auto S = [&](int value) { return ScaleForText(value, dpi, TextScale); };
    const int gap = S(6), button = S(34), top = S(11), rowHeight = S(36), closeWidth = S(43);
    int x = margin;
    // x advances for a missing control too, so the others keep their places.
    for (HWND control : {controls.Back, controls.Forward, controls.Up, controls.Menu, controls.FavoritesFilter,
                         controls.RecentFilter, controls.Sidebar}) {
        Place(control, x, top, button, rowHeight);
        x += button + gap;
    }
    // Close sits at the right margin, but in a very narrow window it stops one gap beyond the
    // buttons rather than sliding over them.
    const int closeX = std::max(x + gap, width - closeWidth - margin);
    Place(controls.Close, closeX, top, closeWidth, rowHeight);
    int pathWidth = std::max(1, closeX - x - gap);
    Place(controls.PathEdit, x, top, pathWidth, rowHeight);
    Header = {x, top, x + pathWidth, top + rowHeight};
    // The box is positioned in either mode, so switching the edit mode on finds it in the right
    // place.
    if (controls.PathEdit != nullptr) ShowWindow(controls.PathEdit, flags.PathEditMode ? SW_SHOW : SW_HIDE);
    tabTop = top + rowHeight + S(12);

    if (width < S(1120)) {
        const int row = top + rowHeight + gap;
        // Three gaps separate four controls. At 96 DPI, 100 percent and width 1000 the total is
        // 958: sort takes 106, slider 130, select 38 and search the remaining 684, ending at 988,
        // the right margin.
        const int total = std::max(S(100), width - 2 * margin - 3 * gap);
        const int sortWidth = std::min(S(106), total / 5);
        const int sliderWidth = std::min(S(130), total / 5);
        const int selectWidth = std::min(S(38), total / 7);
        const int searchWidth = std::max(1, total - selectWidth - sliderWidth - sortWidth);
        int next = margin;
        Place(controls.SearchEdit, next, row, searchWidth, rowHeight);
        next += searchWidth + gap;
        Place(controls.Sort, next, row, sortWidth, rowHeight);
        next += sortWidth + gap;
        Place(controls.SelectAll, next, row, selectWidth, rowHeight);
        next += selectWidth + gap;
        Place(controls.SizeSlider, next, row + 2, sliderWidth, rowHeight);
        tabTop = row + rowHeight + S(12);
        return;
    }
    // Four gaps separate path, search, sort, select and slider. At 96 DPI, 100 percent and width
    // 1200, x is 292 and the total 829, leaving the path 352 after 220, 102, 115 and 40.
    const int total = std::max(S(100), width - 4 * gap - closeWidth - x - margin);
    const int searchWidth = std::min(S(220), total / 3);
    const int sortWidth = std::min(S(102), total / 5);
    const int sliderWidth = std::min(S(115), total / 5);
    const int selectWidth = std::min(S(40), total / 10);
    // Replaces the width set above, which assumed the path could reach to Close. The path keeps at
    // least 120 DIP even if the row then runs too long.
    pathWidth = std::max(S(120), total - selectWidth - sliderWidth - sortWidth - searchWidth);
    Place(controls.PathEdit, x, top, pathWidth, rowHeight);
    Header = {x, top, x + pathWidth, top + rowHeight};
    int next = x + pathWidth + gap;
    Place(controls.SearchEdit, next, top, searchWidth, rowHeight);
    next += searchWidth + gap;
    Place(controls.Sort, next, top, sortWidth, rowHeight);
    next += sortWidth + gap;
    Place(controls.SelectAll, next, top, selectWidth, rowHeight);
    next += selectWidth + gap;
    Place(controls.SizeSlider, next, top + 2, sliderWidth, rowHeight);
}

void GalleryLayout::PlaceTabs(const GalleryControls& controls, int width, int dpi, int margin, int tabTop) {
    const int tabHeight = ScaleForText(34, dpi, TextScale);
    const int tabGap = ScaleForText(1, dpi, TextScale);
    const int tabMaxWidth = ScaleForText(112, dpi, TextScale);
    const int columns = ModeTabColumns(width, margin, tabGap, tabMaxWidth);
    // Integer division gives 2 rows for one column and 3 / 2 = 1 row for two.
    const int rows = (columns + 1) / columns;
    const int tabWidth = std::max(
        1, std::min(std::max(1, tabMaxWidth),
                    (std::max(1, width - 2 * std::max(0, margin)) - std::max(0, tabGap) * (columns - 1)) / columns));
    const std::array<HWND, 2> tabs{controls.ShowFolders, controls.ShowLibrary};
    for (int index = 0; index < 2; ++index) {
        if (tabs[index] == nullptr) continue;
        Place(tabs[index], margin + (index % columns) * (tabWidth + tabGap),
              tabTop + (index / columns) * (tabGap + tabHeight), tabWidth, tabHeight);
        const int diameter = std::max(4, tabHeight);
        SetRegion(tabs[index], CreateRoundRectRgn(0, 0, tabWidth + 1, tabHeight + 1, diameter, diameter));
    }
    // The content starts 10 DIP below the last tab row. Sidebar-only passes rely on this value
    // until the next full pass.
    ContentTopRow = tabTop + rows * tabHeight + (rows - 1) * tabGap + ScaleForText(10, dpi, TextScale);
}

void GalleryLayout::PlaceContent(const GalleryControls& controls, GalleryLayoutFlags& flags, GalleryLayoutHost& host,
                                 int width, int height, int dpi, bool dpiChanged, bool sidebarOnly) {
    const auto S = [&](int value) { return ScaleForText(value, dpi, TextScale); };
    const int margin = S(12);
    const int top = ContentTopRow;
    const int bottomGap = S(28);
    // Right and bottom are kept from falling below left and top, so a tiny window gives an empty
    // area instead of an inverted one.
    const GalleryRectF area{static_cast<float>(margin), static_cast<float>(top),
                            static_cast<float>(std::max(margin, width - margin)),
                            static_cast<float>(std::max(top, height - bottomGap - margin))};
    const int listHeight = std::max(1, height - bottomGap - top - margin);
    const float progress = flags.SidebarProgress;
    const NavigatorLayout navigator = ComputeNavigatorLayout(area, flags.NavigatorWidthDip, progress, dpi);
    const int navigatorWidth = std::max(1, NearestInt(navigator.Navigator.Right - navigator.Navigator.Left));

    // While the navigator slides out its flag may already be off, so remaining progress keeps it
    // on screen until it has almost gone.
    const bool shown = flags.NavigatorVisible || progress > 0.002f;
    float listLeft = static_cast<float>(margin);
    if (shown) {
        // The list moves along with the navigator plus a gap of 10 DIP. With margin 12 and width
        // 300 at 96 DPI it starts at 167 at half progress and at 322 when open, but never beyond
        // the area's right edge.
        listLeft =
            std::min(margin + (10.0f * dpi / 96 + navigator.PixelWidth) * std::clamp(progress, 0.0f, 1.0f), area.Right);
    }
    const int listX = std::max(margin, NearestInt(listLeft));

    ShowIfChanged(controls.Tree, shown);
    ShowIfChanged(controls.Splitter, shown);
    // The splitter accepts input only once the navigator is fully open.
    if (controls.Splitter != nullptr) EnableWindow(controls.Splitter, flags.NavigatorVisible && progress >= 0.9999f);
    if (controls.Sidebar != nullptr) InvalidateRect(controls.Sidebar, nullptr, FALSE);

    const bool clip = shown && progress < 0.9999f;
    if (controls.Tree != nullptr && shown) {
        Place(controls.Tree, NearestInt(navigator.Navigator.Left), top, navigatorWidth, listHeight);
        if (clip) {
            // Region coordinates count from the tree's own left edge. At progress 0.25 with width
            // 300 the tree starts at -213 and the area at 12, so from is 225 and to is 300: only
            // the last 75 columns show.
            const int from = std::clamp(static_cast<int>(std::ceil(navigator.Clip.Left - navigator.Navigator.Left)), 0,
                                        navigatorWidth);
            const int to = std::clamp(static_cast<int>(std::ceil(navigator.Clip.Right - navigator.Navigator.Left)),
                                      from, navigatorWidth);
            SetRegion(controls.Tree, CreateRectRgn(from, 0, to, listHeight));
        }
    }
    // A null region removes the clip once the slide is over. TreeClipped limits this to passes
    // that follow a clipped one.
    if (controls.Tree != nullptr && !clip && TreeClipped) SetWindowRgn(controls.Tree, nullptr, TRUE);
    TreeClipped = controls.Tree != nullptr && clip;
    if (shown) {
        Place(controls.Splitter, NearestInt(navigator.Splitter.Left), top,
              std::max(1, NearestInt(navigator.Splitter.Right - navigator.Splitter.Left)), listHeight);
    }
    Place(controls.List, listX, top, std::max(1, width - listX - margin), listHeight);

    // Costly list work waits until the slide rests. The comparison is exact, so an animation must
    // finish on precisely 0 or 1 for this block to run.
    if (!flags.SidebarAnimationRunning && (progress == 0.0f || progress == 1.0f)) {
        // Must follow the placing of the list, as the spacing is computed from its new client
        // size. The arrange message then moves the tiles onto that spacing, and the column check
        // below reads it back.
        UpdateIconSpacing(controls.List, flags.ThumbnailSize, TextScale);
        if (controls.List != nullptr) SendMessageW(controls.List, LVM_ARRANGE, LVA_DEFAULT, 0);
        if (flags.LibraryMode && flags.LibraryGroupsCapped && ListColumnCount(controls.List) != flags.CappedColumns) {
            // Setting a timer with the same id again restarts it, so a series of passes leads to
            // one tick after the last.
            SetTimer(controls.Window, TIMER_GALLERY_GROUP_RECAP, 100, nullptr);
        }
        // A plain sidebar pass does not post this unless a relayout was waiting for the animation.
        // The flag is therefore cleared only afterwards.
        if (flags.Visible && !(sidebarOnly && !flags.RelayoutAfterAnimation)) host.PostSyncChildLayers();
        // Comes after arranging, since that changes the tile positions the anchor is applied to.
        if (!dpiChanged) host.RestoreScrollAnchor();
        flags.RelayoutAfterAnimation = false;
        if (flags.Visible && !flags.FolderScanRunning) {
            host.ScheduleThumbnails();
            if (!flags.LibraryMode) SetTimer(controls.Window, TIMER_GALLERY_GRID_CHECK, 160, nullptr);
        }
    }
}

void GalleryLayout::SetTextScale(int percent) {
    const int clamped = ClampTextScale(percent);
    if (clamped == TextScale) return;
    TextScale = clamped;
    // No clamped scale equals -1, so the next Layout runs in full even at the same size. Nothing
    // is moved here.
    LastTextScale = -1;
}

int GalleryLayout::Scale(HWND galleryWindow, int valueDip) const {
    return ScaleForText(valueDip, GalleryWindowDpi(galleryWindow), TextScale);
}

// Puts the state back to before the first pass. Zero heights make the next UpdateFonts create
// every font, and a zero LastDpi keeps that pass from counting as a DPI change. The chosen text
// scale survives.
void GalleryLayout::ReleaseFonts() {
    NavigatorFontObject.Reset();
    HeaderFontObject.Reset();
    UiFontObject.Reset();
    UiFontPixels = HeaderFontPixels = NavigatorPixels = 0;
    LastWidth = LastHeight = LastDpi = 0;
    LastTextScale = TextScale;
    LastProgress = -1.0f;
    ContentTopRow = 0;
    Header = RECT{};
    TreeClipped = false;
    RebuildPending = false;
}

int ListColumnCount(HWND list) {
    if (list == nullptr) return 1;
    const int dpi = GalleryWindowDpi(GetParent(list));
    const ClientExtent client = ClientSize(list);
    const int cellWidth = LOWORD(SendMessageW(list, LVM_GETITEMSPACING, FALSE, 0));
    const int inset = std::max(1, MulDiv(8, dpi, 96));
    const bool hasScrollBar = (GetWindowLongPtrW(list, GWL_STYLE) & WS_VSCROLL) != 0;
    // A visible scroll bar is already missing from the client width. Otherwise its width is
    // reserved, so the count stays the same when it appears. A client 1000 wide with cells of 192
    // and a bar of 17 gives 967 / 192, so 5.
    const int scrollBar = hasScrollBar ? 0 : GetSystemMetricsForDpi(SM_CXVSCROLL, dpi);
    return std::max(1, (client.cx - 2 * inset - std::max(0, scrollBar)) / std::max(1, cellWidth));
}

// Only sets the spacing; tiles already placed move when PlaceContent sends LVM_ARRANGE.
void UpdateIconSpacing(HWND list, int thumbnailSize, int textScalePercent) {
    if (list == nullptr) return;
    const ClientExtent client = ClientSize(list);
    const TileSpacing spacing =
        ComputeTileSpacing(client.cx, client.cy, thumbnailSize, GalleryWindowDpi(GetParent(list)), textScalePercent);
    SendMessageW(list, LVM_SETICONSPACING, 0, MAKELPARAM(spacing.SpacingX, spacing.SpacingY));
}

// Fills `tile` with the item's box in list client coordinates. Once the item's bounds have been
// read, `tile` is written even if the result is empty and the function returns false.
bool TileBounds(HWND list, int item, RECT& tile) {
    if (list == nullptr || item < 0) return false;
    // LVM_GETITEMRECT reads from the left field which part is wanted, then overwrites the whole
    // rectangle.
    RECT bounds{LVIR_BOUNDS, 0, 0, 0};
    if (SendMessageW(list, LVM_GETITEMRECT, item, reinterpret_cast<LPARAM>(&bounds)) == 0) return false;
    tile = bounds;
    RECT icon{LVIR_ICON, 0, 0, 0};
    const bool iconRead = SendMessageW(list, LVM_GETITEMRECT, item, reinterpret_cast<LPARAM>(&icon)) != 0;
    const DWORD spacing = static_cast<DWORD>(SendMessageW(list, LVM_GETITEMSPACING, FALSE, 0));
    const int cellWidth = LOWORD(spacing), cellHeight = HIWORD(spacing);
    const int clientWidth = ClientSize(list).cx;
    const int dpi = GalleryWindowDpi(GetParent(list));
    if (bounds.bottom > bounds.top && cellWidth > 0 && cellHeight > 0) {
        const int inset = std::max(2, NearestInt(dpi * 2 / 96.0));
        const int tileHeight = std::max(1, cellHeight - inset);
        // The tile is its cell less 2 scaled pixels and never wider than the client. A 192 x 156
        // cell at 96 DPI gives 190 x 154.
        const int tileWidth =
            std::max(1, std::min(std::max(1, cellWidth - inset), std::max(1, std::max(1, clientWidth) - inset)));
        // Centred on the icon; the item's bounds stand in when the icon rectangle is unavailable
        // or empty.
        const int center =
            iconRead && !IsRectEmpty(&icon) ? (icon.left + icon.right) / 2 : (bounds.left + bounds.right) / 2;
        tile.left = center - tileWidth / 2;
        tile.right = tile.left + tileWidth;
        tile.top = bounds.top;
        tile.bottom = bounds.top + tileHeight;
    }
    return !IsRectEmpty(&tile);
}

void UpdateNavigationButtons(const GalleryControls& controls, bool libraryMode, std::size_t historyIndex,
                             std::size_t historyCount, bool currentFolderHasParent) {
    const bool back = libraryMode || historyIndex > 0;
    // Adding to the index instead of subtracting from the count keeps an empty history from
    // wrapping the unsigned value. With 3 entries, index 2 disables Forward.
    const bool forward = !libraryMode && historyIndex + 1 < historyCount;
    const bool up = !libraryMode && currentFolderHasParent;
    if (controls.Back != nullptr) EnableWindow(controls.Back, back);
    if (controls.Forward != nullptr) EnableWindow(controls.Forward, forward);
    if (controls.Up != nullptr) EnableWindow(controls.Up, up);
}

void UpdateNavigatorFilterButtons(const GalleryControls& controls, bool libraryMode, int navigatorMode) {
    if (controls.FavoritesFilter != nullptr) {
        SetWindowTextW(controls.FavoritesFilter, navigatorMode == 1 ? L"\u2605" : L"\u2606");
        EnableWindow(controls.FavoritesFilter, !libraryMode);
    }
    if (controls.RecentFilter != nullptr) {
        EnableWindow(controls.RecentFilter, !libraryMode);
        // The caption of this button does not change, so the repaint has to be requested.
        InvalidateRect(controls.RecentFilter, nullptr, FALSE);
    }
}
