// The gallery: the window over the player that browses folders, drives and the library.
// PlayerHostWindow owns one (WM_CREATE creates it, WM_DESTROY and the destructor destroy it)
// and hands it copies of the settings; the gallery answers with window messages to the main
// window. UI thread only. Destroy may be called twice.
#pragma once

#include "gallery/GalleryEntry.h"
#include "gallery/GalleryOpenRequest.h"
#include "gallery/GalleryScanStatus.h"
#include "persistence/PlaybackHistoryMutationService.h"
#include "persistence/AppearanceSettings.h"

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class PlayerGallery {
public:
    virtual ~PlayerGallery() = default;
    virtual bool Create(HWND mainWindow) = 0;
    virtual void Destroy() = 0;
    virtual void Show(bool show) = 0;
    virtual void Hide() = 0;
    virtual bool IsVisible() const = 0;      // the "gallery shown" state
    virtual HWND GalleryWindow() const = 0;  // null before Create and after Destroy
    virtual void Layout(std::int32_t clientWidth, std::int32_t clientHeight) = 0;
    virtual void ApplyThemeColors(const AppearanceSettings& settings) = 0;
    virtual void RefreshTheme(bool modern) = 0;  // the Modern flag of the host's settings
    virtual void OnThemeChanged() = 0;
    virtual void SetTextScale(std::int32_t uiScalePercent) = 0;
    // Holds thumbnail work back while a seek drag or a renderer transition runs.
    virtual void SetSuspended(bool suspended) = 0;
    virtual void OnPlaybackHistoryChanged() = 0;
    virtual std::wstring GridStateText() const = 0;  // the GALLERY_GRID_STATE line's fields
    // The composed scene: it shows the gallery now; it holds any composition object.
    virtual bool CompositorActive() const = 0;
    virtual bool CompositorRetained() const = 0;
    // The playing file changed: its tile is highlighted unless the user selected others.
    virtual void SetNowPlayingPath(const std::wstring& path) = 0;
    // The thumbnail worker is reading a picture now (an open waits for it to finish).
    virtual bool IsThumbnailWorkerBusy() const = 0;
    // The settings' cache clear: starts it unless one runs; true when one runs now.
    virtual bool StartThumbnailCacheClear() = 0;
    // The clear has ended: the pictures are made again.
    virtual void ApplyThumbnailCacheCleared() = 0;
    // Around the main window's folder scans: the scan of `folder` started; a listing arrived
    // with these limits; the scan ended without a listing, `status` the line to show.
    virtual void SetScanProgress(const std::wstring& folder) = 0;
    virtual void SetScanLimitStatus(const ScanLimits& limits) = 0;
    virtual void FinishFolderScan(const std::wstring& status, const std::wstring& folder) = 0;
    // The folder the gallery shows, or the last one it showed before any listing.
    virtual std::wstring CurrentGalleryFolder() const = 0;
    // The gallery's mode flag: while the sort popup is open, the message loop leaves Esc to
    // the gallery.
    virtual bool SortPopupOpen() const = 0;

    // The listing and the navigation.
    // A folder scan for the gallery succeeded: `entries` in the main window's order (the
    // gallery names an entry by its index there); `historyIndex` the one that came back with
    // the scan, -1 for a new navigation.
    virtual void ApplyListing(const std::wstring& folder, const std::vector<GalleryEntry>& entries,
                              std::int64_t historyIndex) = 0;
    // The path a WM_APP_GALLERY_NAVIGATE or WM_APP_GALLERY_RESCAN carries as its lParam id,
    // claimed during that send; false for an id not held (forged, claimed already, 0).
    virtual bool ClaimPayload(std::uint64_t id, std::wstring& path) = 0;
    // The library item a WM_APP_GALLERY_OPEN_REQUEST carries as its lParam id: that request,
    // once; false, reading nothing, for an id not held (forged, claimed already, evicted, 0).
    virtual bool ClaimPayload(std::uint64_t id, GalleryOpenRequest& request) = 0;
    // A copy, move or recycle was started and its completion not yet handled; the main
    // window does not close while it is.
    virtual bool IsFileOperationRunning() const = 0;
    // A picker or message box of the gallery runs its own message loop now: destroying the
    // gallery would pull it from under the handler that waits for it.
    virtual bool IsInModalLoop() const = 0;
    // The change a sent WM_APP_GALLERY_HISTORY_MUTATION carries as its lParam id (the list
    // menu's, to come), as above.
    virtual bool ClaimPayload(std::uint64_t /*id*/, HistoryMutationRequest& /*request*/) { return false; }
    // Back from a library section to the folder view, before the main window opens a
    // library item; nothing outside library mode.
    virtual void LeaveLibrary() = 0;
    // The scans the gallery asks for include the videos of nested folders.
    virtual bool IncludeSubfolders() const = 0;

    // The message loop's gallery keys, while the gallery is shown: Ctrl+L, Ctrl+F and F3,
    // Tab (false when nothing took the focus), Alt+Left and Alt+Right and Backspace
    // (direction -1 or +1), F5.
    virtual void FocusPathEdit() = 0;
    virtual void FocusSearch() = 0;
    virtual bool CycleFocus(bool backward) = 0;
    virtual void NavigateHistory(int direction) = 0;
    virtual void Refresh() = 0;
};

// The product's gallery (PlayerGalleryWindow) on the system's services.
std::unique_ptr<PlayerGallery> MakePlayerGalleryWindow();
