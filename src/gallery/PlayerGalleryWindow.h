// The product's gallery: the window over the video that browses folders, drives and the
// library, with its controls, fonts, theme and background workers. A face over parts: the
// state lives in the parts of GalleryWindowParts.h and the services it owns (tree scanner,
// sort index, thumbnails, library, layout); this class creates and destroys them in order
// and answers the host's calls. PlayerHostWindow makes one through MainWindowEnvironment's
// MakeGallery. UI thread of the main window only.
#pragma once

#include "common/Clock.h"
#include "common/PostedPayloadTable.h"
#include "gallery/GalleryCompositor.h"
#include "gallery/GalleryDrives.h"
#include "gallery/GalleryFileOperation.h"
#include "gallery/GalleryLayout.h"
#include "gallery/GalleryLibrary.h"
#include "gallery/GalleryOpenRequest.h"
#include "gallery/GalleryPainter.h"
#include "gallery/GalleryPreferences.h"
#include "gallery/GalleryRenderFeed.h"
#include "gallery/GalleryScanStatus.h"
#include "gallery/GallerySortIndexService.h"
#include "gallery/GalleryThumbnails.h"
#include "gallery/GalleryWindowParts.h"
#include "gallery/PlayerGallery.h"
#include "gallery/PlayerGalleryTreeScanner.h"

#include <windows.h>

#include <commctrl.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Control ids of the gallery window's children.
inline constexpr int IDC_GALLERY_BACK = 7201;
inline constexpr int IDC_GALLERY_FORWARD = 7202;
inline constexpr int IDC_GALLERY_UP = 7203;
inline constexpr int IDC_GALLERY_CLOSE = 7204;
inline constexpr int IDC_GALLERY_FAVORITES_FILTER = 7205;
inline constexpr int IDC_GALLERY_MENU = 7206;
inline constexpr int IDC_GALLERY_PATH_EDIT = 7207;
inline constexpr int IDC_GALLERY_SEARCH_EDIT = 7208;
inline constexpr int IDC_GALLERY_SORT = 7209;
inline constexpr int IDC_GALLERY_SIZE_SLIDER = 7210;
inline constexpr int IDC_GALLERY_TREE = 7211;
inline constexpr int IDC_GALLERY_LIST = 7212;
inline constexpr int IDC_GALLERY_SIDEBAR = 7213;
inline constexpr int IDC_GALLERY_SELECT_ALL = 7214;
inline constexpr int IDC_GALLERY_SHOW_FOLDERS = 7216;
inline constexpr int IDC_GALLERY_SHOW_LIBRARY = 7217;
inline constexpr int IDC_GALLERY_RECENT_FILTER = 7220;

inline constexpr wchar_t kGalleryWindowClass[] = L"Z9IzevaVuvidaViewerExplorer";
inline constexpr wchar_t kGallerySortPopupClass[] = L"Z9IzevaVuvidaGallerySortPopup";
// The property Hide leaves on the window with its empty region; showing removes both.
inline constexpr wchar_t kGalleryRetiredClipProperty[] = L"Z9ER_SettingsRetiredGalleryClip";

// What the gallery asks of the system; tests hand in their own.
struct PlayerGalleryEnvironment {
    GalleryThumbnailsEnvironment Thumbnails;
    LibraryHistorySource* History = &SystemLibraryHistorySource();
    GalleryTimers* Timers = &SystemGalleryTimers();
    // Which drives a stale favourite may be dropped from (fixed ones only).
    DriveTypeFunction DriveType = [](LPCWSTR root) { return GetDriveTypeW(root); };
    // File operations: the worker's engine, items, posting and thread; the destination
    // picker (a FileOpenDialog) and the message boxes, both modal.
    FileOperationSystem FileOperations;
    std::function<HRESULT(IFileDialog** dialog)> CreateFolderPicker = [](IFileDialog** dialog) {
        return CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(dialog));
    };
    std::function<int(HWND owner, const std::wstring& text, const wchar_t* caption, UINT type)> ShowMessageBox =
        [](HWND owner, const std::wstring& text, const wchar_t* caption, UINT type) {
            return MessageBoxW(owner, text.c_str(), caption, type);
        };
    // The drives This PC lists and their volume names.
    LogicalDrivesFunction LogicalDrives = [](DWORD length, LPWSTR buffer) {
        return GetLogicalDriveStringsW(length, buffer);
    };
    VolumeNameFunction VolumeName = &SystemVolumeName;
    // What the window procedure's throttle and sidebar animation read as now.
    const Clock* TimeSource = &SystemClock::Instance();
    // The compositor's system calls; tests script the composition through their own.
    GalleryCompositorSystem Compositor = SystemGalleryCompositorSystem();
    // The painter's Direct2D and DirectWrite factories and DC render target.
    GalleryPainterSystem Painter = SystemGalleryPainterSystem();
};

// The layout and scan status parts call back through the step interfaces it implements.
class PlayerGalleryWindow final : public PlayerGallery, private GalleryLayoutHost, private GalleryScanSteps {
public:
    explicit PlayerGalleryWindow(PlayerGalleryEnvironment environment = {});
    ~PlayerGalleryWindow() override;
    PlayerGalleryWindow(const PlayerGalleryWindow&) = delete;
    PlayerGalleryWindow& operator=(const PlayerGalleryWindow&) = delete;

    bool Create(HWND mainWindow) override;
    void Destroy() override;
    void Show(bool show) override;
    void Hide() override;
    bool IsVisible() const override { return Shown; }
    HWND GalleryWindow() const override { return Controls.Window; }
    void Layout(std::int32_t clientWidth, std::int32_t clientHeight) override;
    void ApplyThemeColors(const AppearanceSettings& settings) override;
    void RefreshTheme(bool modern) override;
    void OnThemeChanged() override;
    void SetTextScale(std::int32_t uiScalePercent) override;
    void SetSuspended(bool suspended) override;
    void OnPlaybackHistoryChanged() override;
    std::wstring GridStateText() const override;
    void SetNowPlayingPath(const std::wstring& path) override;
    bool IsThumbnailWorkerBusy() const override { return Thumbnails.IsThumbnailWorkerBusy(); }
    bool StartThumbnailCacheClear() override;
    void ApplyThumbnailCacheCleared() override;
    void SetScanProgress(const std::wstring& folder) override;
    void SetScanLimitStatus(const ScanLimits& limits) override;
    void FinishFolderScan(const std::wstring& status, const std::wstring& folder) override;
    std::wstring CurrentGalleryFolder() const override;
    // What the main window asks of the gallery around its requests
    // (PlayerGalleryWindowHostRequests.cpp).
    void LeaveLibrary() override;
    bool IncludeSubfolders() const override { return Listing.RecursiveScan; }

    // The controls as they are now (null before Create and after Destroy).
    const GalleryControls& ControlHandles() const { return Controls; }
    HWND SortPopup() const { return SortPopupWindow; }
    COLORREF ListBackgroundColor() const { return Theme.ListBackgroundColor; }
    bool ThumbnailsSuspended() const { return ThumbnailFlags.Suspended; }
    std::int32_t NowPlayingIndex() const { return Location.NowPlayingIndex; }
    const GalleryPreferences& Preferences() const { return Stored; }
    const std::wstring& StatusText() const { return Scan.StatusText; }
    bool SortPopupOpen() const override { return Sort.PopupOpen; }
    std::int32_t SortMode() const { return Listing.SortMode; }
    bool SortAscending() const { return Listing.SortAscending; }
    const GallerySortState& SortPopupState() const { return Sort; }

    // Taken over by the composited scene's paint; cleared only by LeaveCompositionLayering.
    void SetCompositionActive(bool active) { Theme.CompositionActive = active; }
    void LeaveCompositionLayering() override;
    void ApplyChildLayering(HWND child);
    void RemoveChildLayering();
    void ClearSearchCue();
    void PostSyncChildLayers() override;
    void SaveSettings() override;

    // Opening entries and the sort index: the main window claims the open requests it is
    // posted; a library item goes to the main window as one; the sort modes that need dates
    // or the File Explorer order ask the sort index service, whose answer re-sorts the list.
    bool ClaimPayload(std::uint64_t id, GalleryOpenRequest& request) override;
    void OpenEntry(const GalleryEntry& entry);
    void RequestSortIndex(bool force);
    void ApplySortIndexResult(SortIndexResult result);
    // The navigator tree (PlayerGalleryWindowNavigator.cpp).
    // Follows a new listing: prunes the open folders to the new folder's ancestors and selects its item.
    void SyncNavigator();
    // Selects the folder's item or opens the way towards it, one level per child delivery.
    void SelectNavigatorPath(const std::wstring& path);
    // The navigator filter commands: mode 1 Favorites or 2 Recent folders on, or back to This
    // PC when that mode is on; the tree is rebuilt.
    void ToggleNavigatorFilter(std::int32_t mode);
    std::int32_t NavigatorMode() const { return Navigator.NavigatorMode; }
    const GalleryNavigatorTree& NavigatorTree() const { return Tree; }
    // The listing, the visible list and the navigation (PlayerGalleryWindowListing.cpp).
    void ApplyListing(const std::wstring& folder, const std::vector<GalleryEntry>& entries,
                      std::int64_t historyIndex) override;
    bool ClaimPayload(std::uint64_t id, std::wstring& path) override;
    // Asks the main window for another folder; a back or forward step stores its target in
    // HistoryTarget first (SetHistoryTarget) and passes fromHistory.
    void NavigateTo(const std::wstring& path, bool fromHistory);
    void SetHistoryTarget(std::size_t position) { Location.HistoryTarget = position; }
    void Refresh() override;  // F5
    // The drives; historyIndex the position of a back or forward step, -1 a new navigation.
    void ShowThisPc(std::int64_t historyIndex);
    const GalleryListingState& ListingState() const { return Listing; }
    const GalleryLocation& LocationState() const { return Location; }
    const GalleryVisibleList& VisibleListState() const { return Visible; }
    const std::vector<std::wstring>& Recents() const { return Stored.Recents; }

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnTimer(UINT_PTR id);
    bool CreateControls();
    void CreateFonts();
    bool StartWorkers();
    void DrainWorkerMessages();
    void FindNowPlayingEntry();
    void HighlightNowPlaying();
    void ScheduleThumbnails() override;
    // The layout's steps.
    void CaptureScrollAnchor(bool owedToRebuild) override;
    void RestoreScrollAnchor() override;
    void RebuildImageList() override;
    void RebuildVisibleList() override;
    void HeaderPlaced(bool sortPopupOpen) override;
    // The scan status' steps.
    bool Recursive() const override { return Listing.RecursiveScan; }
    const std::wstring& CurrentFolder() const override;
    bool HasListing() const override { return !Listing.Listing.empty(); }
    bool ShowsList() const override { return Shown && Controls.List; }
    void CancelSortIndex() override;
    void CloseSortPopup() override;
    void DropListing() override;
    void RebuildNavigator() override;
    void UpdateNavigatorFilterButtons() override;
    void UpdateNavigationButtons() override;
    void ArmThumbnailRetryTimer() override;
    void InvalidateWindow() override;
    void HideWindowToBottom();
    GalleryThumbnailView ThumbnailView() const;
    GalleryLibraryView LibraryView();
    // The sort popup (PlayerGalleryWindowSortPopup.cpp). CloseSortPopup() hands the focus
    // nowhere; with `focusSortButton` the sort button gets it back.
    static LRESULT CALLBACK SortPopupWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleSortPopupMessage(HWND popup, UINT message, WPARAM wParam, LPARAM lParam);
    void OnSortPopupKey(WPARAM key);
    void PaintSortPopupFallback(HWND popup, HDC dc);
    void RepaintSortPopup();
    void OpenSortPopup();
    void PlaceSortPopup();
    void ApplySortChoice(std::int32_t row, bool flip);
    void ResortAfterChoice(bool forceIndex);
    void CloseSortPopup(bool focusSortButton);
    // LVN_ITEMACTIVATE of the list: the entry opens, plays or is navigated into by mode.
    void ActivateListItem(const NMITEMACTIVATE& activation);
    // The navigator tree's members.
    static LRESULT CALLBACK TreeSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                             DWORD_PTR data);
    LRESULT HandleTreeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleTreeButton(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnTreeNotify(const NMHDR& header);
    void ApplyTreeChildren(TreeChildrenResult result);
    void RequestNavigatorChildren(HTREEITEM item);
    void ForgetNavigatorSubtree(HTREEITEM item);
    void DeleteNavigatorChildren(HTREEITEM item);
    void ReloadNavigatorNode(HTREEITEM item);
    bool RetryUnavailableNode(HTREEITEM item);
    void RecordNavigatorExpansion(HTREEITEM item, bool expanded);
    void ToggleNavigatorItem(HTREEITEM item);
    void ToggleFavorite(const std::wstring& path);
    HTREEITEM InsertNavigatorItem(HTREEITEM parent, const std::wstring& label, const std::wstring& path,
                                  bool hasChildren);
    HTREEITEM InsertNavigatorRoot(const wchar_t* label);
    void InsertPathItems(HTREEITEM parent, const std::vector<std::wstring>& paths);
    void ExpandNavigatorItem(HTREEITEM item, UINT action);
    void SelectNavigatorItem(HTREEITEM item, DWORD how);
    bool IsUnderThisPc(HTREEITEM item) const;
    std::wstring CurrentNavigatorKey() const;
    void PostLayerSyncTimer();
    // The listing's steps (PlayerGalleryWindowListing.cpp).
    void CaptureScrollAnchor();
    void RememberSelection();
    void InsertNextBatch(std::uint64_t generation);
    bool PostInsertBatch(std::uint64_t generation);
    void TryScrollAnchorItem(int item, const RECT& client, std::int32_t& bestTop);
    void ApplyHistoryStep(const std::wstring& folder, std::int64_t historyIndex);
    bool LeaveLibraryMode();
    // Sends `message` to the main window with `path` as a claimable id; the id is taken back after.
    void SendPathToMain(UINT message, WPARAM wParam, const std::wstring& path);

    PlayerGalleryEnvironment Environment;
    HWND ParentWindow = nullptr;
    GalleryControls Controls;
    HWND SortPopupWindow = nullptr;
    GalleryCreateFonts Fonts;
    GalleryThemeState Theme;
    GalleryListingState Listing;
    GalleryPreferences Stored;
    bool PreferencesLoaded = false;  // a gallery never created saves nothing over the stored values
    GalleryScanStatus Scan;
    GalleryBreadcrumbState Breadcrumb;
    GalleryLocation Location;
    GalleryVisibleList Visible;
    GalleryNavigatorState Navigator;
    GalleryNavigatorTree Tree;
    GallerySortState Sort;
    GalleryThumbnailFlags ThumbnailFlags;
    GalleryFileOperations FileOperations;
    GallerySplitterDrag Splitter;
    GalleryLayoutFlags LayoutFlags;
    PostedPayloadTable<std::wstring, 8> SentPaths;  // paths lent to the main window during a send
    std::int32_t LaidOutWidth = -1;                 // the last Layout's client size; -1 none yet
    std::int32_t LaidOutHeight = -1;
    bool Shown = false;

    PlayerGalleryTreeScanner TreeScanner;
    GallerySortIndexService SortIndex;
    GalleryThumbnails Thumbnails;
    GalleryLibrary Library;
    GalleryLayout Placement;
    // Open requests posted to the main window and not yet claimed; a request is claimed at
    // once by the main window's handler, so only a main window that stops reading fills this.
    PostedPayloadTable<GalleryOpenRequest, 16> OpenRequests;

    // The Direct2D painter of the chrome, the owner-drawn controls and the tiles; the
    // breadcrumb measures with it.
    GalleryPainter Painter;
    // The owner-drawn buttons and the sort popup through the Direct2D painter
    // (PlayerGalleryWindowButtons.cpp); false: the GDI fallback draws.
    bool PaintOwnerDrawnButton(const DRAWITEMSTRUCT& item);
    bool PaintSortPopupWithPainter(HWND popup, HDC dc);

public:
    // File operations (operation kFileOperationRecycle, Copy or Move; the paths are consumed).
    bool StartFileOperation(std::int32_t operation, std::vector<std::wstring> paths, const std::wstring& destination);
    bool PickDestinationFolder(std::wstring& destination, bool forMove);
    bool IsFileOperationRunning() const override { return FileOperations.Running; }
    bool IsInModalLoop() const override { return ModalLoops > 0; }

private:
    void OnFileOperationDone(WPARAM wParam, LPARAM lParam);
    int ShowGalleryMessageBox(const std::wstring& text, UINT icon);
    std::shared_ptr<FileOperationResultTable> FileOperationResults = std::make_shared<FileOperationResultTable>();
    int ModalLoops = 0;  // pickers and boxes running their own loops now

    // The window procedure's own cases (PlayerGalleryWindowProc.cpp).
    // A send from another thread: its lParam may point into that thread's memory.
    static bool IsSentFromOtherThread();
    // False for a notification the list's handlers here leave to others.
    bool OnListNotify(const NMHDR& header, LRESULT& result);
    void OnListItemChanged(const NMLISTVIEW& change);
    LRESULT OnBreadcrumbMouse(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnSizeSlider(WPARAM wParam, LPARAM lParam);
    void OnScheduleThumbnailsRequest();
    void StepSidebarAnimation();
    void RepairGridArrangement();
    // False for a timer id that is not one of these cases'.
    bool OnProcTimer(UINT_PTR id);
    // The owner's steps after the library part showed its section: the list and the chrome
    // follow the new rows.
    void LibrarySectionShown();
    struct {
        bool MouseTracked = false;  // mouse-leave tracking armed on the gallery window
    } Proc;

public:
    // Shows the Library section (kind 8); force asks for a new load. False when nothing showed.
    bool ShowLibrarySection(std::int32_t kind, bool force);
    std::int32_t ThumbnailSize() const { return Thumbnails.ThumbnailSize(); }
    const GalleryThumbnailFlags& ThumbnailScheduling() const { return ThumbnailFlags; }
    const GalleryLibraryState& LibraryState() const { return Library.State(); }

    // Painting (PlayerGalleryWindowPaint.cpp). The status line's text as the next paint draws it.
    std::wstring BuildStatusText() const;
    // The path bar's box and segments as the paint draws them.
    RECT BreadcrumbBar() const { return Placement.HeaderRect(); }
    const GalleryBreadcrumbState& BreadcrumbState() const { return Breadcrumb; }

private:
    void OnPaint();
    void PaintLastResortChrome(HDC dc, const RECT& client, const std::wstring& status) const;
    void PaintEmptyState(HDC dc, const std::wstring& title, const std::wstring& detail) const;
    LRESULT OnDrawItem(WPARAM wParam, LPARAM lParam);
    LRESULT OnListCustomDraw(NMLVCUSTOMDRAW& draw);
    LRESULT OnTreeCustomDraw(NMTVCUSTOMDRAW& draw);
    LRESULT OnSetCursor(WPARAM wParam, LPARAM lParam);
    LRESULT OnControlColor(UINT message, WPARAM wParam, LPARAM lParam);
    HFONT PaintFont() const;  // the UI font, DEFAULT_GUI_FONT when none
    HBRUSH ThemeBrushOrBlack() const;
    // The group headers custom draw has drawn (bit 1 group 10, bit 2 the other); the list's
    // subclass draws those it missed.
    std::uint32_t GroupHeadersDrawn = 0;

public:
    // The keyboard (PlayerGalleryWindowKeys.cpp). HandleKey sees the keys of the gallery's
    // windows before anything else: true when it took the key.
    bool HandleKey(UINT message, WPARAM key);
    void FocusPathEdit() override;
    void FocusSearch() override;
    bool CycleFocus(bool backward) override;
    void NavigateHistory(int direction) override;
    // The path edit over the breadcrumb; hiding it goes to the typed folder unless cancelled.
    void ShowPathEdit();
    void HidePathEdit(bool cancel);
    bool PathEditShown() const { return Breadcrumb.PathEditMode; }

private:
    bool FocusInEdits() const;
    void StepHistory(int direction);  // one step of the history; folder mode

public:
    // The control subclasses (PlayerGalleryWindowSubclasses.cpp), installed by Create with the
    // gallery as reference data; each removes itself at WM_NCDESTROY.
    static LRESULT CALLBACK ButtonSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                               DWORD_PTR data);
    static LRESULT CALLBACK ListSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                             DWORD_PTR data);
    static LRESULT CALLBACK PathEditSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                                 DWORD_PTR data);
    static LRESULT CALLBACK SearchEditSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                                   DWORD_PTR data);
    static LRESULT CALLBACK SplitterSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                                 DWORD_PTR data);
    const GalleryControlInput& ControlInput() const { return Input; }
    std::int32_t NavigatorWidthDip() const { return Stored.NavigatorWidthDip; }

private:
    void InstallSubclasses();
    LRESULT HandleButtonMessage(HWND button, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleListMessage(HWND list, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleSplitterMessage(HWND splitter, UINT message, WPARAM wParam, LPARAM lParam);
    bool ListGroupHeaderClick(HWND list, UINT message, LPARAM lParam, LRESULT& result);
    void SetListHotItem(HWND list, int item);
    LRESULT AfterListScroll(HWND list, LRESULT result);
    void SplitterLimits(std::int32_t& minimum, std::int32_t& maximum) const;
    void ApplyNavigatorWidth(std::int32_t widthDip);
    GalleryControlInput Input;

public:
    // Selection, context targets and the sidebar (PlayerGalleryWindowSelection.cpp). The
    // targets are the selected entries the user can see (in VisibleEntries), in listing order;
    // a key kept for an entry a search hides acts on nothing.
    void SelectAll();
    std::vector<std::wstring> CollectSelectedPaths() const;
    std::vector<std::wstring> ContextActionTargets(const GalleryEntry& entry) const;
    void ToggleSidebar();
    // Ends the animation (timer 20017 off); with `snap` the sidebar takes its end state.
    void StopSidebarAnimation(bool snap);
    const GalleryNavigatorState& NavigatorState() const { return Navigator; }
    // Commands and the three popup menus (PlayerGalleryWindowCommands.cpp).
    bool ClaimPayload(std::uint64_t id, HistoryMutationRequest& request) override;

private:
    void OnCommand(WPARAM wParam, LPARAM lParam);
    // WM_CONTEXTMENU: true when the list's or the tree's menu handled it.
    bool OnContextMenu(HWND source, LPARAM point);
    void ShowToolbarMenu();
    void ShowListMenu(LPARAM point);
    void ShowNavigatorMenu(LPARAM point);
    // Tracks `menu` modally at the screen point; the chosen id, 0 none.
    UINT TrackGalleryMenu(HMENU menu, POINT screen);
    // The listing index a list item carries; -1 none or unreadable.
    LPARAM ListItemIndex(int item) const;
    PostedPayloadTable<HistoryMutationRequest, 4> SentMutations;  // lent to the main window during a send

public:
    // The render feed (PlayerGalleryWindowRenderFeed.cpp), called by the paint in this order:
    // each empties its list and refills it from the controls; the reference stays valid until
    // the next feed. Empty while the gallery is not shown (the navigator feed: not visible).
    std::vector<HighlightItem>& FeedHighlights();
    std::vector<ChromeButtonItem>& FeedChromeButtons();
    NavigatorFeed& FeedNavigatorRows();
    const std::vector<HighlightItem>& HighlightList() const { return Highlights; }
    const std::vector<ChromeButtonItem>& ChromeButtonList() const { return ChromeButtons; }
    const NavigatorFeed& NavigatorRowFeed() const { return NavigatorRows; }

private:
    // The Select all button's on state: every row of the list is selected.
    bool EverythingSelected() const;
    std::vector<ChromeButtonItem> ChromeButtons;
    std::vector<HighlightItem> Highlights;
    NavigatorFeed NavigatorRows;
    std::vector<NavigatorRowItem> SpareNavigatorRows;  // rows of earlier feeds, strings kept for reuse

    // The composed paint (PlayerGalleryWindowScene.cpp): WM_PAINT's inputs, gate, frame, search
    // edit, retry timer and children. True when the composition shows the frame.
    bool RenderComposedFrame(const RECT& client, const std::wstring& status);
    // The tree row the custom draw is about to paint is one the composition retained.
    bool ComposedRowShown(const NMTVCUSTOMDRAW& draw);
    struct {
        std::wstring EmptyTitle;  // the empty state's texts, kept from frame to frame
        std::wstring EmptyDetail;
        bool SearchComposed = false;      // the search edit was last drawn over the composition
        bool ShowTimeFullRedraw = false;  // set when shown; the layer sync timer redraws everything once
        RetainedNavigatorRow TreeRow;     // the tree's custom draw record, its text kept
    } Scene;

public:
    // The composed scene (GalleryCompositor.cpp draws it; the window releases it on every
    // change of window, display or DPI). Ready: the composition shows the scene; retained:
    // it holds any composition object.
    bool CompositorActive() const override { return Compositor.Ready(); }
    bool CompositorRetained() const override { return Compositor.HoldsDeviceObjects(); }
    GalleryCompositor& SceneCompositor() { return Compositor; }

private:
    void ReleaseCompositor() override { Compositor.ReleaseDeviceResources(); }
    GalleryCompositor Compositor;
    // The navigator rows through the painter (PlayerGalleryWindowRows.cpp): the whole row at
    // the item's pre-paint and the caret marker at its post-paint; false when the painter did
    // not draw and the tree or GDI must.
    bool PaintTreeRow(const NMTVCUSTOMDRAW& draw);
    bool PaintTreeCaretMarker(const NMTVCUSTOMDRAW& draw);
    std::wstring TreeRowText;  // the painted row's text, its buffer kept
    // One tree item as the row painters, the composition's row record and the render feed
    // read it. Text is in Buffer or in the tree's own buffer, at most 1023 units, valid until
    // the tree changes; Path is null for an item without a folder.
    struct TreeRowRead {
        static constexpr int kTextUnits = 1024;  // with the terminator
        wchar_t Buffer[kTextUnits];
        std::wstring_view Text;
        bool Expanded = false;
        bool HasChildren = false;
        bool Favorite = false;  // its folder is one of the favourite folders
        const std::wstring* Path = nullptr;
    };
    // False (row unchanged but for its buffer) when the tree does not answer for the item.
    bool ReadTreeRow(HWND tree, HTREEITEM item, TreeRowRead& row) const;
};

// Puts `text` on the clipboard as CF_UNICODETEXT; false (clipboard untouched) for an empty
// text, or when the clipboard cannot be opened or set. UI thread of `owner`.
bool CopyTextToClipboard(HWND owner, const std::wstring& text);

// What the list's context menu shows for one entry.
struct GalleryListMenuState {
    bool IsFolder = false;
    bool LibraryMode = false;
    bool FolderFavorite = false;  // the folder is one of the favourite folders
    bool VideoFavorite = false;   // the file is marked in the playback history
    bool Unavailable = false;
    bool OperationsGrayed = false;  // copy, move and recycle cannot start now
};
// The list's context menu (ids 1 to 9); null when it could not be made. The caller destroys it.
HMENU BuildGalleryListMenu(const GalleryListMenuState& state);
