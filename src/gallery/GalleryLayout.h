// Places the gallery window's controls for a client size, DPI and text scale, keeps the
// gallery's fonts and tree metrics in step with them, and slides the navigator, splitter and
// list while the folder sidebar animates. The gallery owns one GalleryLayout and calls it on
// its window's thread: Layout from Show, its window procedure, the splitter drag and the
// sidebar animation; SetTextScale before each main-window layout step; ReleaseFonts from
// Destroy. The gallery hands in its controls' handles and flags by value and answers the
// steps that touch its other parts through GalleryLayoutHost.
#pragma once

#include "common/UniqueGdiObject.h"

#include <windows.h>

#include <cstddef>

// The gallery window and its controls; any of the controls may be null (it is skipped).
struct GalleryControls {
    HWND Window = nullptr;
    HWND Back = nullptr, Forward = nullptr, Up = nullptr, Menu = nullptr;
    HWND FavoritesFilter = nullptr, RecentFilter = nullptr, Sidebar = nullptr, Close = nullptr;
    HWND PathEdit = nullptr, SearchEdit = nullptr;
    HWND ShowFolders = nullptr, ShowLibrary = nullptr;  // the "Gallery" and "Library" tabs
    HWND Sort = nullptr, SelectAll = nullptr, SizeSlider = nullptr;
    HWND Tree = nullptr, List = nullptr, Splitter = nullptr;
};

// What the layout reads of the gallery's state at the call.
struct GalleryLayoutFlags {
    bool Visible = false;
    bool PathEditMode = false;
    bool NavigatorVisible = true;
    bool FolderScanRunning = false;
    bool SidebarAnimationRunning = false;
    bool RelayoutAfterAnimation = false;  // cleared by a settled layout
    bool SortPopupOpen = false;
    bool LibraryMode = false;
    // In library mode with the grouped section (kind 8) when one of its two groups is capped,
    // and the column count the groups were capped for.
    bool LibraryGroupsCapped = false;
    int CappedColumns = 0;
    int NavigatorWidthDip = 240;
    float SidebarProgress = 1.0f;  // 0 closed .. 1 open
    int ThumbnailSize = 156;       // DIP
};

// The steps of a layout that belong to the gallery's other parts. Each is called on the
// gallery window's thread from inside Layout.
class GalleryLayoutHost {
public:
    virtual ~GalleryLayoutHost() = default;
    // The DPI changed while visible: leave the composited layering, release the compositor's
    // device resources.
    virtual void LeaveCompositionLayering() = 0;
    virtual void ReleaseCompositor() = 0;
    // `owedToRebuild` false: this layout restores the anchor itself (RestoreScrollAnchor).
    virtual void CaptureScrollAnchor(bool owedToRebuild) = 0;
    // Restores the captured anchor and clears its restore flag.
    virtual void RestoreScrollAnchor() = 0;
    virtual void RebuildImageList() = 0;
    virtual void RebuildVisibleList() = 0;
    // The header moved: rebuild the breadcrumb, place the sort popup again when open, and
    // drop the hot breadcrumb segment.
    virtual void HeaderPlaced(bool sortPopupOpen) = 0;
    virtual void PostSyncChildLayers() = 0;
    virtual void ScheduleThumbnails() = 0;
};

class GalleryLayout {
public:
    enum class Pass { None, Unchanged, SidebarOnly, Full };

    // `dpiOfWindow` answers the gallery window's DPI; tests hand in one that changes.
    using DpiQuery = UINT(WINAPI*)(HWND);
    explicit GalleryLayout(DpiQuery dpiOfWindow = &GetDpiForWindow) : DpiOf(dpiOfWindow) {}
    GalleryLayout(const GalleryLayout&) = delete;
    GalleryLayout& operator=(const GalleryLayout&) = delete;

    // Lays the controls out for a client of `width` × `height`; None without a gallery window.
    // Clears flags.RelayoutAfterAnimation when the layout settles.
    Pass Layout(const GalleryControls& controls, GalleryLayoutFlags& flags, GalleryLayoutHost& host, int width,
                int height);

    // Keeps `percent` within 70..107; a changed value makes the next Layout recompute the
    // fonts and metrics.
    void SetTextScale(int percent);
    int TextScalePercent() const { return TextScale; }
    // ScaleForText at the gallery window's DPI and this text scale.
    int Scale(HWND galleryWindow, int valueDip) const;

    // Deletes the fonts and forgets every laid-out value (Destroy): the next Layout is full.
    void ReleaseFonts();
    // The next Layout places everything even for the same size (the navigator width changed).
    void ForgetClientSize() { LastWidth = -1; }

    HFONT UiFont() const { return UiFontObject.Get(); }
    HFONT HeaderFont() const { return HeaderFontObject.Get(); }
    HFONT NavigatorFont() const { return NavigatorFontObject.Get(); }
    int UiFontHeight() const { return UiFontPixels; }
    int HeaderFontHeight() const { return HeaderFontPixels; }
    int NavigatorFontHeight() const { return NavigatorPixels; }
    int ContentTop() const { return ContentTopRow; }
    RECT HeaderRect() const { return Header; }  // the breadcrumb's and the path edit's box
    // A DPI change seen while hidden; Show rebuilds and clears it.
    bool RebuildOnShow() const { return RebuildPending; }
    void ClearRebuildOnShow() { RebuildPending = false; }

private:
    void PlaceToolbar(const GalleryControls& controls, const GalleryLayoutFlags& flags, int width, int dpi, int margin,
                      int& tabTop);
    void PlaceTabs(const GalleryControls& controls, int width, int dpi, int margin, int tabTop);
    void UpdateFonts(const GalleryControls& controls, int dpi);
    void PlaceContent(const GalleryControls& controls, GalleryLayoutFlags& flags, GalleryLayoutHost& host, int width,
                      int height, int dpi, bool dpiChanged, bool sidebarOnly);

    DpiQuery DpiOf;
    int TextScale = 100;  // TextScalePercent
    int LastWidth = 0, LastHeight = 0, LastDpi = 0, LastTextScale = 100;
    float LastProgress = -1.0f;
    int ContentTopRow = 0;
    RECT Header{};
    bool TreeClipped = false;  // the tree carries the half-open sidebar's region
    UniqueGdiObject<HFONT> UiFontObject, HeaderFontObject, NavigatorFontObject;
    int UiFontPixels = 0, HeaderFontPixels = 0, NavigatorPixels = 0;
    bool RebuildPending = false;
};

// Tiles per row of the gallery list, at least 1 (1 without a list).
int ListColumnCount(HWND list);
// Sets the list's icon spacing for its client size, the thumbnail size and the text scale.
void UpdateIconSpacing(HWND list, int thumbnailSize, int textScalePercent);
// The drawn tile rectangle of list item `item`; false when there is none.
bool TileBounds(HWND list, int item, RECT& tile);

// Back, Forward and Up enabled for the navigation history and the current folder.
void UpdateNavigationButtons(const GalleryControls& controls, bool libraryMode, std::size_t historyIndex,
                             std::size_t historyCount, bool currentFolderHasParent);
// The Favorites filter's star ("★" when the navigator shows the Favorites root, mode 1) and
// both filters' enabled states.
void UpdateNavigatorFilterButtons(const GalleryControls& controls, bool libraryMode, int navigatorMode);
