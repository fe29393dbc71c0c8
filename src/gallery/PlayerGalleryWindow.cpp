/*
 * Builds the gallery window with its child controls, shows and hides it, and routes its messages
 * to the parts that do the work. Create loads the stored settings, makes the controls and starts
 * the workers; Destroy stops the workers before it drains their messages and destroys the window.
 * The parts get their data through views built afresh for each call from the shared listing, scan
 * and theme state. Worker results come back as posted messages, several of them carrying an id
 * that is claimed once. Shown is the wanted state, which Show brings into line with the real
 * window.
 */
#include "gallery/PlayerGalleryWindow.h"

#include "common/WindowClassRegistration.h"
#include "gallery/GalleryGeometry.h"
#include "gallery/GalleryMessageIds.h"
#include "gallery/GalleryTimerIds.h"
#include "gallery/PathKey.h"
#include "gallery/ThumbnailCache.h"

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>
#include <uxtheme.h>

#include <algorithm>
#include <array>
#include <cwctype>
#include <exception>
#include <utility>

namespace {

constexpr DWORD kButtonStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;
constexpr UINT kFrameChange = SWP_FRAMECHANGED | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE;
// SWP_NOZORDER is left out so that HWND_BOTTOM takes effect.
constexpr UINT kHideToBottom = SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE;
// Without SWP_NOZORDER, the null insert-after handle used with these flags means HWND_TOP, so
// showing the gallery also raises it above its sibling windows.
constexpr UINT kShowInPlace = SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE;
constexpr std::int32_t kLibraryKind = 8;

// For a child window the menu argument is the control id. Every control starts at 0,0 and gets its
// real place from a later layout; the result is null on failure.
HWND MakeChild(HWND parent, const wchar_t* className, const wchar_t* text, DWORD style, int width, int height, int id,
               LPVOID parameter = nullptr) {
    return CreateWindowExW(0, className, text, style, 0, 0, width, height, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), parameter);
}

bool IsWindowHandle(HWND window) { return window && IsWindow(window); }

// Windows caches the frame styles, so the SetWindowPos with SWP_FRAMECHANGED is needed for the new
// extended style to take effect.
void SetLayered(HWND child, bool layered) {
    const LONG_PTR style = GetWindowLongPtrW(child, GWL_EXSTYLE);
    SetWindowLongPtrW(child, GWL_EXSTYLE, layered ? (style | WS_EX_LAYERED) : (style & ~LONG_PTR{WS_EX_LAYERED}));
    SetWindowPos(child, nullptr, 0, 0, 0, 0, kFrameChange);
}

bool IsLayered(HWND child) { return (GetWindowLongPtrW(child, GWL_EXSTYLE) & WS_EX_LAYERED) != 0; }

// Compares by ordinal rules, so the user's locale plays no part: "C:\A.MKV" equals "c:\a.mkv".
// Different lengths are unequal without a call.
bool EqualIgnoringCase(const std::wstring& a, const std::wstring& b) {
    return a.size() == b.size() && CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                                        static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

std::unique_ptr<PlayerGallery> MakePlayerGalleryWindow() { return std::make_unique<PlayerGalleryWindow>(); }

// The parts are built from the Environment member, not from the parameter that was moved from, so
// Environment has to be declared before them in the class. History and Timers must not be null, as
// both are dereferenced here.
PlayerGalleryWindow::PlayerGalleryWindow(PlayerGalleryEnvironment environment)
    : Environment(std::move(environment)),
      Thumbnails(Environment.Thumbnails),
      Library(*Environment.History, *Environment.Timers) {
    Listing.SortMode = 3;  // File Explorer order, newest first
    Listing.SortAscending = false;
}

PlayerGalleryWindow::~PlayerGalleryWindow() { Destroy(); }

// A second call while the window exists changes nothing and returns true. The settings are loaded
// before the controls are made, because the size slider takes its start position from the
// thumbnail size. A failure after the window exists goes through Destroy, so a later Create can
// start over.
bool PlayerGalleryWindow::Create(HWND mainWindow) {
    if (Controls.Window) return true;
    ParentWindow = mainWindow;
    Stored.Load(Environment.DriveType);
    // From here on SaveSettings may write; before this it would replace the stored values with
    // defaults.
    PreferencesLoaded = true;
    Thumbnails.SetThumbnailSize(GalleryThumbnailView{}, Stored.ThumbnailSize);
    Listing.SortMode = static_cast<std::int32_t>(Stored.SortMode);
    Listing.SortAscending = Stored.SortAscending;
    Navigator.SidebarProgress = Stored.NavigatorVisible ? 1.0f : 0.0f;
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW galleryClass = WindowClassRecord(kGalleryWindowClass, &WindowProc, instance);
    galleryClass.style = CS_DBLCLKS;
    galleryClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    WNDCLASSEXW popupClass = WindowClassRecord(kGallerySortPopupClass, &SortPopupWndProc, instance);
    popupClass.hCursor = LoadCursorW(nullptr, IDC_HAND);
    // The classes outlive a destroyed gallery, so a second Create in the same process finds them
    // registered already.
    if (!RegisterWindowClass(galleryClass, AlreadyRegistered::CountsAsSuccess) ||
        !RegisterWindowClass(popupClass, AlreadyRegistered::CountsAsSuccess)) {
        return false;
    }
    // The handle is not taken from the return value: WindowProc stores it in Controls.Window at
    // WM_NCCREATE, since messages arrive before this call returns.
    if (!CreateWindowExW(0, kGalleryWindowClass, L"", WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 800, 600,
                         mainWindow, nullptr, instance, this)) {
        // WM_NCCREATE may have stored the handle of a window whose creation then failed, so it is
        // forgotten here.
        Controls = {};
        return false;
    }
    DragAcceptFiles(Controls.Window, TRUE);
    if (!CreateControls()) {
        Destroy();
        return false;
    }
    SetWindowSubclass(Controls.Tree, &TreeSubclassProc, 4, reinterpret_cast<DWORD_PTR>(this));
    InstallSubclasses();
    ShowWindow(SortPopupWindow, SW_HIDE);
    SendMessageW(Controls.List, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_DOUBLEBUFFER | LVS_EX_INFOTIP,
                 LVS_EX_DOUBLEBUFFER | LVS_EX_INFOTIP);
    SendMessageW(Controls.Tree, TVM_SETEXTENDEDSTYLE, TVS_EX_DOUBLEBUFFER, TVS_EX_DOUBLEBUFFER);
    for (HWND control : {Controls.Tree, Controls.List, Controls.Sort, Controls.SearchEdit, Controls.PathEdit}) {
        if (control) SetWindowTheme(control, L"DarkMode_Explorer", nullptr);
    }
    CreateFonts();
    const int dpi = GalleryWindowDpi(Controls.Window);
    // Scales with the window's DPI but never goes below the 96 DPI size: at 144 DPI the height is
    // 31 * 144 / 96 = 46 and the indent 21, at 96 DPI they are 31 and 14.
    SendMessageW(Controls.Tree, TVM_SETITEMHEIGHT, std::max(31, 31 * dpi / 96), 0);
    SendMessageW(Controls.Tree, TVM_SETINDENT, std::max(14, 14 * dpi / 96), 0);
    // A worker that cannot start must not take the process down from inside WM_CREATE.
    bool started = false;
    try {
        started = StartWorkers();
    } catch (const std::exception&) {
        started = false;
    }
    if (!started) {
        Destroy();
        return false;
    }
    // The image list and the colours are sent to the list and tree, so this waits until the
    // controls exist and the thumbnail worker runs.
    Thumbnails.RebuildImageList(ThumbnailView());
    RefreshTheme(Theme.ModernTheme);
    RebuildNavigator();
    UpdateNavigationButtons();
    return true;
}

bool PlayerGalleryWindow::CreateControls() {
    const HWND w = Controls.Window;
    // Each row names the GalleryControls member that receives the handle, so one loop can create
    // the buttons and store them.
    struct ToolbarButton {
        HWND GalleryControls::*Slot;
        int Id;
        const wchar_t* Caption;
    };
    static constexpr std::array<ToolbarButton, 8> kToolbar{{
        {&GalleryControls::Back, IDC_GALLERY_BACK, L"\u2039"},
        {&GalleryControls::Forward, IDC_GALLERY_FORWARD, L"\u203A"},
        {&GalleryControls::Up, IDC_GALLERY_UP, L"\u2191"},
        {&GalleryControls::Menu, IDC_GALLERY_MENU, L"\u2302"},
        {&GalleryControls::FavoritesFilter, IDC_GALLERY_FAVORITES_FILTER, L"\u2606"},
        {&GalleryControls::RecentFilter, IDC_GALLERY_RECENT_FILTER, L"\u21B6"},
        {&GalleryControls::Sidebar, IDC_GALLERY_SIDEBAR, L"\u25A5"},
        {&GalleryControls::Close, IDC_GALLERY_CLOSE, L"\u00D7"},
    }};
    for (const ToolbarButton& button : kToolbar) {
        Controls.*button.Slot = MakeChild(w, WC_BUTTONW, button.Caption, kButtonStyle, 30, 30, button.Id);
    }
    constexpr DWORD kEditStyle = WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL;
    Controls.PathEdit = MakeChild(w, WC_EDITW, L"", kEditStyle, 200, 30, IDC_GALLERY_PATH_EDIT);
    Controls.SearchEdit = MakeChild(w, WC_EDITW, L"", kEditStyle, 120, 30, IDC_GALLERY_SEARCH_EDIT);
    if (Controls.SearchEdit) SendMessageW(Controls.SearchEdit, EM_SETCUEBANNER, FALSE, reinterpret_cast<LPARAM>(L""));
    Controls.ShowFolders = MakeChild(w, WC_BUTTONW, L"Gallery", kButtonStyle, 30, 30, IDC_GALLERY_SHOW_FOLDERS);
    Controls.ShowLibrary = MakeChild(w, WC_BUTTONW, L"Library", kButtonStyle, 30, 30, IDC_GALLERY_SHOW_LIBRARY);
    Controls.Sort = MakeChild(w, WC_BUTTONW, L"", kButtonStyle, 30, 30, IDC_GALLERY_SORT);
    Controls.SelectAll = MakeChild(w, WC_BUTTONW, L"Select all", kButtonStyle, 30, 30, IDC_GALLERY_SELECT_ALL);
    Controls.SizeSlider =
        MakeChild(w, TRACKBAR_CLASSW, L"", WS_CHILD | WS_VISIBLE | TBS_NOTICKS, 150, 30, IDC_GALLERY_SIZE_SLIDER);
    if (Controls.SizeSlider) {
        // The low word is the smallest and the high word the largest position, so the slider runs
        // from 96 to 260. The range is set first, because a position outside the current range
        // would be clamped.
        SendMessageW(Controls.SizeSlider, TBM_SETRANGE, TRUE, MAKELPARAM(96, 260));
        SendMessageW(Controls.SizeSlider, TBM_SETPOS, TRUE, Thumbnails.ThumbnailSize());
    }
    Controls.Tree = MakeChild(
        w, WC_TREEVIEWW, L"",
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS, 250,
        250, IDC_GALLERY_TREE);
    // The image list is the thumbnails part's: the list only borrows it.
    Controls.List = MakeChild(w, WC_LISTVIEWW, L"",
                              WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_ICON | LVS_SHOWSELALWAYS | LVS_AUTOARRANGE |
                                  LVS_NOLABELWRAP | LVS_SHAREIMAGELISTS,
                              200, 250, IDC_GALLERY_LIST);
    // SS_NOTIFY makes the static control take mouse input; without it, hit tests pass through to
    // the gallery window and the splitter could not be dragged.
    Controls.Splitter = MakeChild(w, WC_STATICW, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | SS_NOTIFY, 8, 200, 0);
    SortPopupWindow = MakeChild(w, kGallerySortPopupClass, L"", WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP, 1, 1, 0, this);
    // The toolbar buttons, the edits and the slider may be missing; the gallery works without them.
    return Controls.ShowFolders && Controls.ShowLibrary && Controls.Tree && Controls.List && Controls.Splitter &&
           Controls.Sort && Controls.SelectAll && SortPopupWindow;
}

// Negative heights ask for a character height in pixels rather than a cell height. WM_SETFONT only
// lends a font to a control, so the controls are given the new handles straight after the old
// fonts are replaced.
void PlayerGalleryWindow::CreateFonts() {
    Fonts.Ui.Reset(CreateFontW(-15, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                               CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, L"Segoe UI"));
    const int pixels = std::max(
        1, NearestInt(NavigatorFontPixels(false, GalleryWindowDpi(Controls.Window), Placement.TextScalePercent())));
    Fonts.Navigator.Reset(CreateFontW(-pixels, 0, 0, 0, FW_MEDIUM, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                      OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH,
                                      L"Segoe UI"));
    // 0 records that the navigator font could not be made; the tree then uses the UI font.
    Fonts.NavigatorPixels = Fonts.Navigator ? pixels : 0;
    const auto ui = reinterpret_cast<WPARAM>(Fonts.Ui.Get());
    for (HWND control :
         {Controls.Back, Controls.Forward, Controls.Up, Controls.Menu, Controls.FavoritesFilter, Controls.RecentFilter,
          Controls.Sidebar, Controls.Close, Controls.PathEdit, Controls.SearchEdit, Controls.Sort, Controls.SelectAll,
          Controls.SizeSlider, Controls.List, Controls.ShowFolders, Controls.ShowLibrary}) {
        if (control) SendMessageW(control, WM_SETFONT, ui, FALSE);
    }
    const HFONT tree = Fonts.Navigator ? Fonts.Navigator.Get() : Fonts.Ui.Get();
    SendMessageW(Controls.Tree, WM_SETFONT, reinterpret_cast<WPARAM>(tree), FALSE);
}

// Needs the gallery window, as the workers post their results to it. Only the thumbnail worker
// decides the outcome; the results of the other three starts are not looked at here.
bool PlayerGalleryWindow::StartWorkers() {
    TreeScanner.Start(Controls.Window, WM_APP_GALLERY_TREE_CHILDREN);
    SortIndex.Start(Controls.Window);
    Library.StartLoader(Controls.Window);
    return Thumbnails.Start(Controls.Window);
}

// The order matters: stop the workers, take the borrowed image list from the list, save the
// settings while they are still held, drain the messages, and only then destroy the window. The
// resets at the end let Create run again and make a second Destroy find no window.
void PlayerGalleryWindow::Destroy() {
    // The generation moves on by one and skips 0 when the increment wraps round.
    FileOperations.Generation = FileOperations.Generation + 1 == 0 ? 1 : FileOperations.Generation + 1;
    FileOperations.Running = false;
    CloseSortPopup();
    Sort = {};
    SortIndex.Stop();
    Library.StopLoader();
    if (Controls.Window) {
        // The timer ids are killed as one unbroken range, and killing a timer that is not set does
        // no harm. A timer with an id outside the range needs its own line, as the sidebar
        // animation has.
        for (UINT_PTR id = TIMER_GALLERY_THUMBNAIL_THROTTLE; id <= TIMER_GALLERY_LIBRARY_REFRESH; ++id) {
            KillTimer(Controls.Window, id);
        }
        KillTimer(Controls.Window, TIMER_GALLERY_SIDEBAR_ANIMATION);
    }
    Visible.ListDragging = false;
    Navigator.Animating = false;
    Navigator.SidebarProgress = Stored.NavigatorVisible ? 1.0f : 0.0f;
    // -1 lies outside the 0 to 1 range of real progress values, so it equals none of them.
    Navigator.LastAppliedProgress = -1.0f;
    TreeScanner.Stop();
    // The list only borrows the image list the thumbnails part destroys.
    if (Controls.List) SendMessageW(Controls.List, LVM_SETIMAGELIST, LVSIL_NORMAL, 0);
    Thumbnails.Stop();
    SaveSettings();
    // When the main window goes first, Windows destroys its children with it, so the stored handle
    // may already be dead.
    if (IsWindowHandle(Controls.Window)) {
        DrainWorkerMessages();
        DestroyWindow(Controls.Window);
    }
    Controls = {};
    SortPopupWindow = nullptr;
    Visible = {};
    Tree = {};
    Listing.Listing.clear();
    Listing.SelectedKeys.clear();
    Listing.FocusKey.clear();
    Location.NowPlayingIndex = -1;
    Theme.ListBackgroundBrush.Reset();
    Fonts = {};
    Placement.ReleaseFonts();
    Splitter = {};
    Theme.ChildLayerSyncPending = false;
    Shown = false;
}

// Runs after the workers have stopped and before DestroyWindow, which discards the queued
// messages. An id lost that way would leave its result in the table, so each one is claimed into a
// local that is thrown away.
void PlayerGalleryWindow::DrainWorkerMessages() {
    MSG message{};
    while (PeekMessageW(&message, Controls.Window, WM_APP_GALLERY_TREE_CHILDREN, WM_APP_GALLERY_TREE_CHILDREN,
                        PM_REMOVE)) {
        TreeChildrenResult dropped;
        TreeScanner.ClaimResult(static_cast<std::uint64_t>(message.lParam), dropped);
    }
    // The thumbnails part dropped its waiting results when it stopped.
    while (PeekMessageW(&message, Controls.Window, WM_APP_GALLERY_THUMBNAIL_READY, WM_APP_GALLERY_THUMBNAIL_READY,
                        PM_REMOVE)) {
    }
    while (PeekMessageW(&message, Controls.Window, WM_APP_SORT_INDEX_RESULT, WM_APP_SORT_INDEX_RESULT, PM_REMOVE)) {
        SortIndexResult dropped;
        SortIndex.ClaimResult(static_cast<std::uint64_t>(message.lParam), dropped);
    }
    // The library part's loader dropped its waiting results when it stopped.
    while (PeekMessageW(&message, Controls.Window, WM_APP_LIBRARY_LOADED, WM_APP_LIBRARY_LOADED, PM_REMOVE)) {
    }
    while (
        PeekMessageW(&message, Controls.Window, WM_APP_GALLERY_FILE_OP_DONE, WM_APP_GALLERY_FILE_OP_DONE, PM_REMOVE)) {
        FileOperationResult dropped;
        FileOperationResults->Claim(static_cast<std::uint64_t>(message.lParam), dropped);
    }
}

void PlayerGalleryWindow::HideWindowToBottom() {
    ShowWindow(Controls.Window, SW_HIDE);
    SetWindowPos(Controls.Window, HWND_BOTTOM, 0, 0, 0, 0, kHideToBottom);
}

// A repeated call with the same state only repairs the real window if it has drifted from Shown. A
// real change sets Shown first, because the views, Layout and PostSyncChildLayers all read it. On
// hiding, the window disappears before the clean-up; on showing, it appears only after the content
// has been prepared.
void PlayerGalleryWindow::Show(bool show) {
    if (show && Controls.Window && GetPropW(Controls.Window, kGalleryRetiredClipProperty)) {
        // Takes off the empty region that Hide put on; with it in place the window would be shown
        // but stay invisible.
        SetWindowRgn(Controls.Window, nullptr, FALSE);
        RemovePropW(Controls.Window, kGalleryRetiredClipProperty);
    }
    if (!Controls.Window) {
        Shown = show;
        return;
    }
    if (!show && Splitter.Dragging) {
        // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once, so that message
        // already finds the drag ended.
        Splitter.Dragging = false;
        if (GetCapture() == Controls.Splitter) ReleaseCapture();
        SaveSettings();
    }
    if (show == Shown) {
        if (show) {
            ApplyThumbnailCacheCleared();
            if (!IsWindowVisible(Controls.Window)) SetWindowPos(Controls.Window, nullptr, 0, 0, 0, 0, kShowInPlace);
        } else {
            if (IsWindowVisible(Controls.Window)) HideWindowToBottom();
            LeaveCompositionLayering();
        }
        return;
    }
    Shown = show;
    // The cache clear poll is not among the timers killed here; OnTimer ends it at its next tick
    // when the gallery is hidden.
    if (!show) {
        ShowWindow(Controls.Window, SW_HIDE);
        CloseSortPopup();
        LeaveCompositionLayering();
        SetWindowPos(Controls.Window, HWND_BOTTOM, 0, 0, 0, 0, kHideToBottom);
        Thumbnails.CancelThumbnailRequests();
        for (UINT_PTR id : {TIMER_GALLERY_COMPOSITOR_RETRY, TIMER_GALLERY_THUMBNAIL_THROTTLE,
                            TIMER_GALLERY_THUMBNAIL_RETRY, TIMER_GALLERY_GRID_CHECK, TIMER_GALLERY_LAYER_SYNC,
                            TIMER_GALLERY_LIBRARY_REFRESH, TIMER_GALLERY_GROUP_RECAP, TIMER_GALLERY_INSERT_BATCH}) {
            KillTimer(Controls.Window, id);
        }
        ThumbnailFlags.SchedulePending = false;
        Visible.ListDragging = false;
        Navigator.Animating = false;
        // An animation cut off by hiding jumps to its end: a visible navigator stopped at 0.4 is
        // set to 1, a hidden one to 0.
        Navigator.SidebarProgress = Stored.NavigatorVisible ? 1.0f : 0.0f;
        Theme.ChildLayerSyncPending = false;
        Navigator.RelayoutAfterAnimation = false;
        Listing.ScrollAnchor = {};
        return;
    }
    ApplyThumbnailCacheCleared();
    LeaveCompositionLayering();
    if (Library.State().LibraryMode) ShowLibrarySection(kLibraryKind, true);
    // Layout keeps its size even when called while hidden. It is run again with that size, because
    // the earlier run was given a Visible flag of false.
    if (LaidOutWidth >= 0) Layout(LaidOutWidth, LaidOutHeight);
    if (Placement.RebuildOnShow()) {
        // Cleared before the rebuild, so one request leads to one rebuild and the next Show does
        // not repeat it.
        Placement.ClearRebuildOnShow();
        Thumbnails.RebuildImageList(ThumbnailView());
        // Capturing the scroll anchor and rebuilding the visible list go here.
    }
    ScheduleThumbnails();
    Scene.ShowTimeFullRedraw = true;
    if (Controls.List) InvalidateRect(Controls.List, nullptr, FALSE);
    SetWindowPos(Controls.Window, nullptr, 0, 0, 0, 0, kShowInPlace);
    const HWND focus = GetFocus();
    // The list takes the focus only when it lies outside the gallery, so a user typing in the
    // search box is not interrupted. This comes after the window is shown, as a hidden window is
    // no use as a focus target.
    if (Controls.List && focus != Controls.Window && !IsChild(Controls.Window, focus)) SetFocus(Controls.List);
}

// Hides the window again after Show, so it ends up hidden even if Show threw halfway. It then
// clips the window to nothing, which Show undoes the next time the gallery opens.
void PlayerGalleryWindow::Hide() {
    try {
        Show(false);
    } catch (const std::exception&) {
        // Hiding must finish even when a part failed.
    }
    if (!Controls.Window) return;
    HideWindowToBottom();
    LeaveCompositionLayering();
    // The property marks the empty region as already set, so repeated calls do not make another
    // one.
    if (GetPropW(Controls.Window, kGalleryRetiredClipProperty)) return;
    // An empty region keeps a hidden gallery from showing through other windows' composition.
    HRGN empty = CreateRectRgn(0, 0, 0, 0);
    if (!empty) return;
    if (!SetWindowRgn(Controls.Window, empty, FALSE)) {
        // Windows owns the region once SetWindowRgn succeeds, so it is deleted only on failure.
        DeleteObject(empty);
        return;
    }
    // The value just has to be non-null, because GetPropW returns null for a property that is not
    // set.
    SetPropW(Controls.Window, kGalleryRetiredClipProperty, reinterpret_cast<HANDLE>(1));
}

// Copies the current state into LayoutFlags before each run, so a changed setting shows up only
// when Layout is called again. The size is kept for Show.
void PlayerGalleryWindow::Layout(std::int32_t clientWidth, std::int32_t clientHeight) {
    LaidOutWidth = clientWidth;
    LaidOutHeight = clientHeight;
    // The layout's host steps and flags come with the listing, navigator and sidebar parts.
    LayoutFlags.Visible = Shown;
    LayoutFlags.LibraryMode = Library.State().LibraryMode;
    LayoutFlags.PathEditMode = Breadcrumb.PathEditMode;
    LayoutFlags.FolderScanRunning = Scan.ScanPending;
    LayoutFlags.NavigatorVisible = Stored.NavigatorVisible;
    LayoutFlags.NavigatorWidthDip = Stored.NavigatorWidthDip;
    LayoutFlags.SidebarProgress = Navigator.SidebarProgress;
    LayoutFlags.SidebarAnimationRunning = Navigator.Animating;
    LayoutFlags.SortPopupOpen = Sort.PopupOpen;
    LayoutFlags.ThumbnailSize = Thumbnails.ThumbnailSize();
    Placement.Layout(Controls, LayoutFlags, *this, clientWidth, clientHeight);
    // This flag travels the other way: it is read back after the layout run and kept with the
    // navigator's state.
    Navigator.RelayoutAfterAnimation = LayoutFlags.RelayoutAfterAnimation;
}

void PlayerGalleryWindow::SetTextScale(std::int32_t uiScalePercent) { Placement.SetTextScale(uiScalePercent); }

void PlayerGalleryWindow::ApplyThemeColors(const AppearanceSettings& settings) {
    // Compared before the new settings are stored; afterwards the two would be equal and no change
    // would be seen.
    const bool changed = GalleryThemeChanged(Theme.Appearance, Theme.ModernTheme, settings);
    Theme.Appearance = settings;
    if (changed) RefreshTheme(settings.Modern);
}

// Leaves the layered look first when the modern theme goes off, because that step paints with the
// old background colour, which is then replaced below. Controls that do not exist yet are skipped,
// so the colours are computed and kept even before Create.
void PlayerGalleryWindow::RefreshTheme(bool modern) {
    if (!modern) LeaveCompositionLayering();
    Theme.ListBackgroundBrush.Reset();
    Theme.ModernTheme = modern;
    Theme.ListBackgroundColor = ComputeGalleryListBackground(Theme.Appearance, modern);
    Theme.ListBackgroundBrush.Reset(CreateSolidBrush(Theme.ListBackgroundColor));
    const COLORREF background = Theme.ListBackgroundColor;
    if (Controls.Tree) {
        SendMessageW(Controls.Tree, TVM_SETBKCOLOR, 0, static_cast<LPARAM>(background));
        SendMessageW(Controls.Tree, TVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(kGalleryListTextColor));
        InvalidateRect(Controls.Tree, nullptr, TRUE);
    }
    if (Controls.List) {
        SendMessageW(Controls.List, LVM_SETBKCOLOR, 0, static_cast<LPARAM>(background));
        SendMessageW(Controls.List, LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(background));
        SendMessageW(Controls.List, LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(kGalleryListTextColor));
        InvalidateRect(Controls.List, nullptr, TRUE);
    }
    for (HWND control : {Controls.SearchEdit, Controls.PathEdit, Controls.Sort, Controls.SelectAll,
                         Controls.FavoritesFilter, Controls.RecentFilter, Controls.Splitter}) {
        if (control) InvalidateRect(control, nullptr, TRUE);
    }
    for (HWND control : {Controls.ShowFolders, Controls.ShowLibrary}) {
        if (control) InvalidateRect(control, nullptr, FALSE);
    }
    if (Sort.PopupOpen && SortPopupWindow) InvalidateRect(SortPopupWindow, nullptr, FALSE);
    if (!Controls.Window) return;
    InvalidateRect(Controls.Window, nullptr, TRUE);
    // The layers are brought up to date by a posted message, after the current message has been
    // handled.
    if (Theme.CompositionActive) PostSyncChildLayers();
}

void PlayerGalleryWindow::OnThemeChanged() {
    // Without the compositor there is no retained scene to invalidate or repaint over.
    LeaveCompositionLayering();
}

// Several calls before the message is handled lead to one post. The pending flag is set only when
// the post succeeded, so a failed post does not block the next attempt. A hidden gallery posts
// nothing.
void PlayerGalleryWindow::PostSyncChildLayers() {
    if (!Shown || !Controls.Window || Theme.ChildLayerSyncPending) return;
    Theme.ChildLayerSyncPending = PostMessageW(Controls.Window, WM_APP_GALLERY_SYNC_CHILD_LAYERS, 0, 0) != FALSE;
}

// May be called at any time: with composition off already, it just makes sure that neither child
// is layered. Otherwise it gives the list and tree their solid background back, since they no
// longer draw over a composed scene.
void PlayerGalleryWindow::LeaveCompositionLayering() {
    if (!Theme.CompositionActive) {
        RemoveChildLayering();
        return;
    }
    Theme.CompositionActive = false;
    if (Controls.List) {
        // The first value is the mask and the second the new bits, so this clears the transparent
        // background and leaves the other list styles alone.
        SendMessageW(Controls.List, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_TRANSPARENTBKGND, 0);
        SendMessageW(Controls.List, LVM_SETBKCOLOR, 0, static_cast<LPARAM>(Theme.ListBackgroundColor));
        SendMessageW(Controls.List, LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(Theme.ListBackgroundColor));
    }
    if (Controls.Tree) SendMessageW(Controls.Tree, TVM_SETBKCOLOR, 0, static_cast<LPARAM>(Theme.ListBackgroundColor));
    PostSyncChildLayers();
    RemoveChildLayering();
    for (HWND child : {Controls.Tree, Controls.List}) {
        if (IsWindowHandle(child)) InvalidateRect(child, nullptr, TRUE);
    }
}

void PlayerGalleryWindow::RemoveChildLayering() {
    for (HWND child : {Controls.Tree, Controls.List}) {
        if (IsWindowHandle(child)) SetLayered(child, false);
    }
}

// Layers the child only while composition is active, the theme is modern and the compositor is
// ready; in every other case a leftover layer is removed.
void PlayerGalleryWindow::ApplyChildLayering(HWND child) {
    if (!IsWindowHandle(child)) return;
    if (Theme.CompositionActive && Theme.ModernTheme && Environment.CompositorReady()) {
        // The style is dropped and set again so that the layer starts afresh. A newly layered
        // window is not drawn until its attributes are set, which the next call does.
        if (IsLayered(child)) SetLayered(child, false);
        SetLayered(child, true);
        SetLayeredWindowAttributes(child, 0, kGalleryChildLayerAlpha, LWA_ALPHA);
    } else if (IsLayered(child)) {
        SetLayered(child, false);
    }
    // RDW_UPDATENOW repaints before the call returns, so the old look does not linger until the
    // next paint message.
    RedrawWindow(child, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void PlayerGalleryWindow::ClearSearchCue() {
    if (!Controls.SearchEdit) return;
    SendMessageW(Controls.SearchEdit, EM_SETCUEBANNER, FALSE, reinterpret_cast<LPARAM>(L""));
    InvalidateRect(Controls.SearchEdit, nullptr, TRUE);
}

// The flag is set before scheduling, because ThumbnailView copies it. A gallery resumed while
// hidden schedules nothing; Show does that when it opens.
void PlayerGalleryWindow::SetSuspended(bool suspended) {
    if (suspended == ThumbnailFlags.Suspended) return;
    ThumbnailFlags.Suspended = suspended;
    if (suspended) {
        Thumbnails.CancelThumbnailRequests();
    } else if (Shown) {
        ScheduleThumbnails();
    }
}

void PlayerGalleryWindow::ScheduleThumbnails() { Thumbnails.ScheduleThumbnails(ThumbnailView()); }

// The path is stored even when no listing holds it, so it can be matched again later. The index
// has to be found before the highlight, which works from it.
void PlayerGalleryWindow::SetNowPlayingPath(const std::wstring& path) {
    Location.NowPlayingPath = path;
    FindNowPlayingEntry();
    HighlightNowPlaying();
}

// Leaves -1 when nothing plays or no file matches. Folders are passed over, and the first matching
// entry wins.
void PlayerGalleryWindow::FindNowPlayingEntry() {
    Location.NowPlayingIndex = -1;
    if (Location.NowPlayingPath.empty()) return;
    for (std::size_t i = 0; i < Listing.Listing.size(); ++i) {
        const GalleryEntry& entry = Listing.Listing[i];
        if (!entry.IsFolder && EqualIgnoringCase(entry.FullPath, Location.NowPlayingPath)) {
            Location.NowPlayingIndex = static_cast<std::int32_t>(i);
            return;
        }
    }
}

// Goes from the entry's index in the listing to its row in the list control: entry 12 may be row
// 4. It gives up quietly when the entry has no row, or when the row is not in the control.
void PlayerGalleryWindow::HighlightNowPlaying() {
    const std::int32_t index = Location.NowPlayingIndex;
    if (!Controls.List || index < 0 || static_cast<std::size_t>(index) >= Visible.ItemByEntry.size()) return;
    const int item = Visible.ItemByEntry[static_cast<std::size_t>(index)];
    const auto count = static_cast<int>(SendMessageW(Controls.List, LVM_GETITEMCOUNT, 0, 0));
    if (item < 0 || item >= count) return;
    const std::wstring key = MakePathKey(Listing.Listing[static_cast<std::size_t>(index)].FullPath);
    // A selection the user made is never replaced.
    if (!Listing.SelectedKeys.empty() && !(Listing.SelectedKeys.size() == 1 && Listing.SelectedKeys.contains(key)))
        return;
    LVITEMW read{};
    read.mask = LVIF_PARAM;
    read.iItem = item;
    // The row's stored value must be the entry's own index. If it is not, the map and the control
    // disagree and another file would be selected.
    if (!SendMessageW(Controls.List, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&read)) || read.lParam != index) {
        return;
    }
    LVITEMW state{};
    state.stateMask = LVIS_FOCUSED | LVIS_SELECTED;
    state.state = LVIS_FOCUSED | LVIS_SELECTED;
    SendMessageW(Controls.List, LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&state));
    // Scrolls only when no scroll anchor is held, so a position waiting to be restored is not
    // disturbed. FALSE asks for the whole tile to be visible, not just a part.
    if (Listing.ScrollAnchor.Index == -1) SendMessageW(Controls.List, LVM_ENSUREVISIBLE, item, FALSE);
}

void PlayerGalleryWindow::OnPlaybackHistoryChanged() { Library.OnPlaybackHistoryChanged(LibraryView()); }

std::wstring PlayerGalleryWindow::GridStateText() const {
    // The grid state line's fields come with the list's painting.
    return {};
}

// The leading :: picks the free function of the same name instead of this method.
bool PlayerGalleryWindow::StartThumbnailCacheClear() { return ::StartThumbnailCacheClear(&Thumbnails); }

void PlayerGalleryWindow::ApplyThumbnailCacheCleared() { Thumbnails.ApplyThumbnailCacheCleared(ThumbnailView()); }

// Handles and flags are copied, while the listing and the row map are pointers to the live data. A
// view is therefore good for one call: kept longer, its flags would go stale.
GalleryThumbnailView PlayerGalleryWindow::ThumbnailView() const {
    GalleryThumbnailView view;
    view.GalleryWindow = Controls.Window;
    view.List = Controls.List;
    view.SizeSlider = Controls.SizeSlider;
    view.Listing = &Listing.Listing;
    view.ItemByEntry = &Visible.ItemByEntry;
    view.Shown = Shown;
    view.Suspended = ThumbnailFlags.Suspended;
    view.ScanPending = Scan.ScanPending;
    view.LibraryGrouped = Library.State().LibraryMode && Library.State().LibraryGroupsShown;
    view.Dpi = static_cast<UINT>(GalleryWindowDpi(Controls.Window));
    return view;
}

// Not const, unlike ThumbnailView: it writes the scan state into Listing and hands out a pointer
// to it, through which the library part can change the listing.
GalleryLibraryView PlayerGalleryWindow::LibraryView() {
    GalleryLibraryView view;
    view.GalleryWindow = Controls.Window;
    view.MainWindow = ParentWindow;
    view.ListView = Controls.List;
    view.SearchEdit = Controls.SearchEdit;
    view.PathEdit = Controls.PathEdit;
    view.Dpi = static_cast<UINT>(GalleryWindowDpi(Controls.Window));
    view.HeaderFont = Placement.HeaderFont();
    view.UiFont = Placement.UiFont() ? Placement.UiFont() : Fonts.Ui.Get();
    view.ListBackgroundColor = Theme.ListBackgroundColor;
    view.ModernTheme = Theme.ModernTheme;
    // The library saves and restores the scan state with the folder listing.
    Listing.ScanPending = Scan.ScanPending;
    Listing.PendingScanFolder = Scan.PendingScanFolder;
    Listing.StatusText = Scan.StatusText;
    view.State = &Listing;
    return view;
}

// Does nothing until Create has loaded the settings, so destroying a gallery that was never
// created cannot overwrite them.
void PlayerGalleryWindow::SaveSettings() {
    if (!PreferencesLoaded) return;
    Stored.ThumbnailSize = Thumbnails.ThumbnailSize();
    // In library mode the current sort order is not the folder view's, so the stored folder order
    // is left as it was.
    if (!Library.State().LibraryMode) {
        Stored.SortMode = static_cast<GallerySortMode>(Listing.SortMode);
        Stored.SortAscending = Listing.SortAscending;
    }
    PreferencesSaveView view;
    view.LibraryMode = Library.State().LibraryMode;
    view.CurrentFolder = Listing.CurrentFolder;
    Stored.Save(view, Environment.DriveType);
}

void PlayerGalleryWindow::SetScanProgress(const std::wstring& folder) { Scan.SetScanProgress(folder, *this); }

void PlayerGalleryWindow::SetScanLimitStatus(const ScanLimits& limits) { Scan.SetScanLimitStatus(limits, *this); }

void PlayerGalleryWindow::FinishFolderScan(const std::wstring& status, const std::wstring& folder) {
    Scan.FinishFolderScan(status, folder, Stored, *this, Environment.DriveType);
}

std::wstring PlayerGalleryWindow::CurrentGalleryFolder() const { return CurrentFolder(); }

// Falls back to the stored last folder while no listing has set one. The reference points at a
// member, so it must be copied if that member may change.
const std::wstring& PlayerGalleryWindow::CurrentFolder() const {
    return Listing.CurrentFolder.empty() ? Stored.LastDirectory : Listing.CurrentFolder;
}

void PlayerGalleryWindow::RebuildImageList() { Thumbnails.RebuildImageList(ThumbnailView()); }

void PlayerGalleryWindow::HeaderPlaced(bool sortPopupOpen) {
    BreadcrumbView view;
    view.Window = Controls.Window;
    view.HeaderRect = Placement.HeaderRect();
    view.UiFont = Placement.UiFont() ? Placement.UiFont() : Fonts.Ui.Get();
    view.LibraryMode = Library.State().LibraryMode;
    view.CurrentFolder = CurrentFolder();
    view.LibraryTitle = Library.State().LibraryTitle;
    view.TextScalePercent = Placement.TextScalePercent();
    Breadcrumb.Segments = UpdateBreadcrumb(view);
    // The hot index referred to the old segments and could now point at a different one or past
    // the end.
    Breadcrumb.HotSegment = -1;
    if (sortPopupOpen) PlaceSortPopup();
}

void PlayerGalleryWindow::CancelSortIndex() {
    SortIndex.Cancel();
    Sort.SortIndexGeneration = 0;
}

void PlayerGalleryWindow::CloseSortPopup() { CloseSortPopup(false); }

// The thumbnails part is reset first, while its view still points at the full listing. The
// entries, row map and playing index are cleared before the list control, whose delete
// notifications arrive during that call. NowPlayingPath is kept.
void PlayerGalleryWindow::DropListing() {
    Thumbnails.ResetForListing(ThumbnailView());
    Listing.Listing.clear();
    Visible.ItemByEntry.clear();
    Location.NowPlayingIndex = -1;
    if (Controls.List) SendMessageW(Controls.List, LVM_DELETEALLITEMS, 0, 0);
}

void PlayerGalleryWindow::UpdateNavigatorFilterButtons() {
    ::UpdateNavigatorFilterButtons(Controls, Library.State().LibraryMode, Navigator.NavigatorMode);
}

void PlayerGalleryWindow::UpdateNavigationButtons() {
    const std::wstring& folder = CurrentFolder();
    ::UpdateNavigationButtons(Controls, Library.State().LibraryMode, Location.HistoryIndex, Location.History.size(),
                              !folder.empty() && !GalleryParentPath(folder).empty());
}

void PlayerGalleryWindow::ArmThumbnailRetryTimer() { Thumbnails.ArmThumbnailRetryTimer(ThumbnailView()); }

void PlayerGalleryWindow::InvalidateWindow() {
    if (Controls.Window) InvalidateRect(Controls.Window, nullptr, FALSE);
}

// Ties the window to its object through the creation parameter. Messages that come before
// WM_NCCREATE find no object and get the default handling. At WM_NCDESTROY the link is cut, so
// nothing later reaches a gallery that may be gone.
LRESULT CALLBACK PlayerGalleryWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* gallery = static_cast<PlayerGalleryWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(gallery));
        if (gallery) gallery->Controls.Window = window;
    }
    auto* gallery = reinterpret_cast<PlayerGalleryWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_NCDESTROY) SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    if (!gallery || message == WM_NCCREATE || message == WM_NCDESTROY) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return gallery->HandleMessage(message, wParam, lParam);
}

// Keys are tried first, then the list and tree notifications whose return value matters to the
// control, and then the rest by message.
LRESULT PlayerGalleryWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    const HWND window = Controls.Window;
    if (HandleKey(message, wParam)) return 0;
    // Another thread's notification points into memory that is not ours to read.
    if (message == WM_NOTIFY && IsSentFromOtherThread()) return DefWindowProcW(window, message, wParam, lParam);
    // The list's activations are opening's; its other notifications go on to the switch.
    if (message == WM_NOTIFY && lParam) {
        const auto& header = *reinterpret_cast<const NMHDR*>(lParam);
        if (Controls.List && header.hwndFrom == Controls.List && header.code == LVN_ITEMACTIVATE) {
            ActivateListItem(*reinterpret_cast<const NMITEMACTIVATE*>(lParam));
            return 0;
        }
        // The control reads the returned value to decide which drawing steps to ask for next, so
        // it has to be passed back unchanged.
        if (header.code == NM_CUSTOMDRAW && header.hwndFrom && header.hwndFrom == Controls.List) {
            return OnListCustomDraw(*reinterpret_cast<NMLVCUSTOMDRAW*>(lParam));
        }
        if (header.code == NM_CUSTOMDRAW && header.hwndFrom && header.hwndFrom == Controls.Tree) {
            return OnTreeCustomDraw(*reinterpret_cast<NMTVCUSTOMDRAW*>(lParam));
        }
    }
    switch (message) {
        case WM_PAINT:
            OnPaint();
            return 0;
        case WM_DRAWITEM:
            return OnDrawItem(wParam, lParam);
        case WM_SETCURSOR:
            return OnSetCursor(wParam, lParam);
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
            return OnControlColor(message, wParam, lParam);
        case WM_ERASEBKGND:
            // Reports the background as erased, which leaves the drawing to WM_PAINT and avoids a
            // flash of the class background.
            return 1;
        case WM_DROPFILES:
            // The drop handle goes on to the main window with the message and is not released
            // here.
            return SendMessageW(ParentWindow, WM_DROPFILES, wParam, lParam);
        case WM_DISPLAYCHANGE:
            KillTimer(window, TIMER_GALLERY_COMPOSITOR_RETRY);
            LeaveCompositionLayering();
            if (Controls.List) RedrawWindow(Controls.List, nullptr, nullptr, RDW_INVALIDATE);
            RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE);
            return 0;
        case WM_TIMER:
            OnTimer(static_cast<UINT_PTR>(wParam));
            return 0;
        case WM_COMMAND:
            OnCommand(wParam, lParam);
            return 0;
        case WM_CONTEXTMENU:
            if (OnContextMenu(reinterpret_cast<HWND>(wParam), lParam)) return 0;
            return DefWindowProcW(window, message, wParam, lParam);
        case WM_APP_GALLERY_SYNC_CHILD_LAYERS:
            // Cleared before the test below, so a sync skipped during an animation does not block
            // later posts.
            Theme.ChildLayerSyncPending = false;
            if (Shown && IsWindow(window) && !Navigator.Animating) {
                Compositor.ClearRetainedScene();
                ApplyChildLayering(Controls.Tree);
                ApplyChildLayering(Controls.List);
                RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE);
            }
            return 0;
        case WM_APP_GALLERY_INSERT_BATCH:
            InsertNextBatch(static_cast<std::uint64_t>(wParam));
            return 0;
        case WM_APP_GALLERY_THUMBNAIL_READY:
            Thumbnails.ApplyThumbnailResult(ThumbnailView(), static_cast<std::uint64_t>(lParam));
            return 0;
        case WM_APP_LIBRARY_LOADED:
            if (Library.OnLibraryLoaded(LibraryView(), lParam)) LibrarySectionShown();
            return 0;
        case WM_APP_GALLERY_FILE_OP_DONE:
            OnFileOperationDone(wParam, lParam);
            return 0;
        case WM_APP_LIBRARY_LOAD_FAILED:
            // A failure for a section that is no longer the current one is ignored.
            if (lParam == Library.State().LibrarySectionKind && Library.OnLibraryLoadFailed(LibraryView(), wParam, lParam)) {
                LibrarySectionShown();
            }
            return 0;
        case WM_APP_GALLERY_TREE_CHILDREN: {
            TreeChildrenResult result;
            // The claim gives the result once; a message with an unknown or already used id
            // changes nothing.
            if (TreeScanner.ClaimResult(static_cast<std::uint64_t>(lParam), result)) ApplyTreeChildren(std::move(result));
            return 0;
        }
        case WM_NOTIFY: {
            const auto& header = *reinterpret_cast<const NMHDR*>(lParam);
            if (header.hwndFrom == Controls.Tree && Controls.Tree) return OnTreeNotify(header);
            // The result is returned only when the handler says it dealt with the notification;
            // otherwise the default handling follows.
            if (LRESULT result = 0; header.hwndFrom == Controls.List && Controls.List && OnListNotify(header, result)) {
                return result;
            }
            return DefWindowProcW(window, message, wParam, lParam);
        }
        case WM_APP_SORT_INDEX_RESULT: {
            SortIndexResult result;
            if (SortIndex.ClaimResult(static_cast<std::uint64_t>(lParam), result)) {
                ApplySortIndexResult(std::move(result));
            }
            return 0;
        }
        case WM_HSCROLL:
            return OnSizeSlider(wParam, lParam);
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_MOUSELEAVE:
            return OnBreadcrumbMouse(message, wParam, lParam);
        case WM_APP_GALLERY_SCHEDULE_THUMBNAILS:
            OnScheduleThumbnailsRequest();
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

void PlayerGalleryWindow::OnTimer(UINT_PTR id) {
    // Gets every timer first; the cases below see only the ids it did not handle.
    if (OnProcTimer(id)) return;
    switch (id) {
        case TIMER_GALLERY_CACHE_CLEAR_POLL:
            // Re-arms itself while the clear still runs; ends the poll and remakes the pictures after.
            ApplyThumbnailCacheCleared();
            if (!Shown) KillTimer(Controls.Window, TIMER_GALLERY_CACHE_CLEAR_POLL);
            break;
        case TIMER_GALLERY_THUMBNAIL_RETRY:
            // Armed again below only while retries are due; a scan or a hidden gallery leaves it off.
            KillTimer(Controls.Window, TIMER_GALLERY_THUMBNAIL_RETRY);
            if (Shown && !Scan.ScanPending) {
                ScheduleThumbnails();
                Thumbnails.ArmThumbnailRetryTimer(ThumbnailView());
            }
            break;
        case TIMER_GALLERY_INSERT_BATCH:
            // Windows timers repeat until they are killed, so this one is stopped to act as a
            // single shot. With 200 of 500 entries inserted the next batch runs; at 500 of 500, or
            // while hidden, nothing happens.
            KillTimer(Controls.Window, TIMER_GALLERY_INSERT_BATCH);
            if (Shown && Listing.InsertCursor < Listing.VisibleEntries.size()) InsertNextBatch(Visible.ListGeneration);
            break;
        default:
            break;
    }
}
