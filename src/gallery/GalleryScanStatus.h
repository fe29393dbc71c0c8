// The gallery's side of a folder scan outside the listing itself: the pending state, the
// status line that says what the scan does and how it ended, and the settling after a scan
// that produced no listing (a vanished folder on a fixed drive drops its favourite and the
// listing). The main window calls the three operations through the gallery; the gallery
// answers the steps through GalleryScanSteps. Gallery window thread only; the texts on any.
#pragma once

#include "gallery/GalleryPaths.h"
#include "gallery/GalleryPreferences.h"

#include <cstdint>
#include <string>

// The status texts, exact.
std::wstring ScanProgressText(const std::wstring& folder, bool recursive);
std::wstring ScanStoppedText();
std::wstring FolderUnavailableText(std::uint32_t error);  // made by the main window
std::wstring NoAccessibleFolderText();                    // made by the main window

// How a successful listing ended, from its FolderScanResult.
struct ScanLimits {
    std::uint64_t SkippedFolders = 0;
    bool Truncated = false;
    bool DepthLimitReached = false;
    bool FolderLimitReached = false;
    bool Cancelled = false;
};
// The status line after a listing; empty for a complete scan of one folder.
std::wstring ScanLimitText(const ScanLimits& limits, bool recursive);

// The gallery's steps that the scan status asks for, in the order the operations need.
class GalleryScanSteps {
public:
    virtual ~GalleryScanSteps() = default;
    virtual bool Recursive() const = 0;  // RecursiveScan
    virtual const std::wstring& CurrentFolder() const = 0;
    virtual bool HasListing() const = 0;  // Listing not empty
    virtual bool ShowsList() const = 0;   // visible and has a list control
    virtual void CancelSortIndex() = 0;   // service cancelled, generation 0
    virtual void CloseSortPopup() = 0;    // the focus not handed back
    virtual void DropListing() = 0;       // thumbnails cancelled, lists emptied
    virtual void RebuildNavigator() = 0;
    virtual void UpdateNavigatorFilterButtons() = 0;
    virtual void UpdateNavigationButtons() = 0;
    virtual void SaveSettings() = 0;
    virtual void RebuildVisibleList() = 0;
    virtual void ScheduleThumbnails() = 0;
    virtual void ArmThumbnailRetryTimer() = 0;
    virtual void InvalidateWindow() = 0;  // whole client, no erase; nothing without a window
};

struct GalleryScanStatus {
    bool ScanPending = false;
    std::wstring PendingScanFolder;
    std::wstring StatusText;        // when not empty, the status bar's text
    bool RebuildRequested = false;  // a visible-list rebuild postponed until the scan ends

    void SetScanProgress(const std::wstring& folder, GalleryScanSteps& steps);
    void SetScanLimitStatus(const ScanLimits& limits, GalleryScanSteps& steps);
    // A scan ended without a listing: status is the line to show, folder the scanned one
    // (empty when no start-up folder could be scanned).
    void FinishFolderScan(std::wstring status, const std::wstring& folder, GalleryPreferences& preferences,
                          GalleryScanSteps& steps, const DriveTypeFunction& driveType);
};
