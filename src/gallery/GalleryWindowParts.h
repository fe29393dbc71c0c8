// The gallery window object's state, one part per concern, each reset in one place by
// assigning a fresh value (Destroy). PlayerGalleryWindow alone holds them; the gallery
// window's thread only. Listing, thumbnails, library and layout are parts of their own
// (GalleryListingState, GalleryThumbnails, GalleryLibrary, GalleryLayout, GalleryPreferences,
// GalleryScanStatus).
#pragma once

#include "common/UniqueGdiObject.h"
#include "persistence/AppearanceSettings.h"

#include "gallery/GalleryBreadcrumb.h"
#include "gallery/GalleryTheme.h"

#include <windows.h>

#include <commctrl.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

// Create's fonts, kept until Destroy; Layout replaces them on the controls with its own.
struct GalleryCreateFonts {
    UniqueGdiObject<HFONT> Ui;
    UniqueGdiObject<HFONT> Navigator;
    int NavigatorPixels = 0;  // 0 while the navigator font is absent
};

struct GalleryThemeState {
    AppearanceSettings Appearance;
    bool ModernTheme = true;
    COLORREF ListBackgroundColor = kGalleryDefaultBackground;
    UniqueGdiObject<HBRUSH> ListBackgroundBrush;
    bool CompositionActive = false;      // the composited scene draws the list and tree
    bool ChildLayerSyncPending = false;  // one layer sync message is queued
};

// The recent folders and the last real folder are GalleryPreferences' (persisted).
struct GalleryLocation {
    std::vector<std::wstring> History;  // visited folders and This PC, oldest first, at most 100
    std::size_t HistoryIndex = 0;
    std::size_t HistoryTarget = 0;  // the position a back or forward step asked for
    std::wstring NowPlayingPath;
    std::int32_t NowPlayingIndex = -1;  // into the listing
};

struct GalleryVisibleList {
    std::vector<int> ItemByEntry;  // listing index -> list item, -1 none
    std::uint64_t ListGeneration = 0;
    bool ListNotificationsMuted = false;
    bool ListDragging = false;
    bool PaintInProgress = false;
};

// The persisted navigator values (favourites, recents, open folders, width, visibility) are
// GalleryPreferences'.
struct GalleryNavigatorState {
    float SidebarProgress = 1.0f;
    float LastAppliedProgress = -1.0f;
    std::uint64_t AnimationStartTick = 0;
    bool Animating = false;
    bool RelayoutAfterAnimation = false;
    std::int32_t NavigatorMode = 0;  // 0 This PC, 1 Favorites, 2 Recent folders
};

struct GallerySortState {
    std::uint64_t SortIndexGeneration = 0;  // of the sort index request whose answer is awaited; 0 none
    bool PopupOpen = false;
    std::int32_t HotRow = -1;
    // The sort popup's.
    bool PopupTracking = false;  // mouse-leave tracking armed
    std::int32_t FocusedRow = 0;
    RECT PopupRect{};  // in gallery coordinates, where it last opened
};

struct GalleryThumbnailFlags {
    bool Suspended = false;
    bool SchedulePending = false;
    std::uint64_t LastScheduleTick = 0;
};

struct GalleryFileOperations {
    bool Running = false;
    std::uint64_t Generation = 1;  // never 0
};

struct GallerySplitterDrag {
    bool Dragging = false;
    std::int32_t StartX = 0;
    std::int32_t StartWidthDip = 0;
};

struct GalleryBreadcrumbState {
    std::vector<BreadcrumbSegment> Segments;
    std::int32_t HotSegment = -1;
    bool PathEditMode = false;  // the path edit covers the breadcrumb
};

// The navigator tree's content and bookkeeping; the persisted values (favourites, recents,
// open folders, collapsed roots) are GalleryPreferences'. Tree item handles are those of
// the gallery's tree control.
struct GalleryNavigatorTree {
    std::unordered_map<HTREEITEM, std::wstring> Paths;      // folder items only
    std::unordered_map<HTREEITEM, std::uint64_t> Requests;  // child listings awaited
    HTREEITEM ThisPcRoot = nullptr;
    HTREEITEM RecentRoot = nullptr;
    std::wstring SyncedFolderKey;  // empty for This PC
    bool CollapseHold = false;     // the user collapsed a branch while CollapseHoldKey was current
    std::wstring CollapseHoldKey;
    std::wstring PendingSelectPath;
    std::wstring PendingFirstVisiblePath;
    bool TreeChangeMuted = false;    // the program changes the tree: selection and expansion record nothing
    bool TreeAutoExpanding = false;  // the program opens items: children load, nothing is recorded
    HTREEITEM TreeHotItem = nullptr;
    bool TreeMouseTracked = false;
};

// The mouse and wheel state of the subclassed controls (buttons, list, splitter).
struct GalleryControlInput {
    HWND HotButton = nullptr;
    HWND PressedButton = nullptr;
    int ListHotItem = -1;
    bool ListMouseTracked = false;
    int WheelRemainder = 0;  // of the list's wheel, under one notch
    bool HeaderClickConsumed = false;
    bool DoubleClickPending = false;
    unsigned GroupHeadersDrawn = 0;  // bit 1 group 10, bit 2 group 20, by the list's custom draw
};
