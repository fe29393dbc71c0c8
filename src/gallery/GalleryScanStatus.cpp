/*
 * Turns a folder scan's progress and outcome into the status line and drives the gallery through
 * the steps that follow. SetScanProgress marks the scan pending. A listing's limits then pass
 * through ScanLimitText into SetScanLimitStatus, while a scan that gave no listing ends in
 * FinishFolderScan. Of these, FinishFolderScan alone clears ScanPending and RebuildRequested. It
 * splits on whether the folder counts as stale: a stale one loses its favourite and the listing,
 * any other leaves the listing as it is.
 */
#include "gallery/GalleryScanStatus.h"

#include "common/PathCompare.h"

#include <algorithm>

std::wstring ScanProgressText(const std::wstring& folder, bool recursive) {
    return (recursive ? L"Scanning videos in subfolders: " : L"Scanning videos: ") + folder;
}

std::wstring ScanStoppedText() { return L"Scan stopped \u2014 partial results; press F5 to restart"; }

std::wstring FolderUnavailableText(std::uint32_t error) {
    return L"Folder unavailable (" + std::to_wstring(error) + L").";
}

std::wstring NoAccessibleFolderText() { return L"No accessible video folder. Open a folder to continue."; }

// One line is shown, so the first matching limit hides those below it: a recursive scan with
// DepthLimitReached and SkippedFolders at 3 reports the depth limit and not the 3 folders.
std::wstring ScanLimitText(const ScanLimits& limits, bool recursive) {
    if (limits.Cancelled) return ScanStoppedText();
    if (!recursive) return limits.Truncated ? L"Folder list reached the 50,000-entry safety limit" : L"";
    if (limits.Truncated) return L"Recursive video list reached the 50,000-entry safety limit";
    if (limits.FolderLimitReached) return L"Recursive scan stopped at the 10,000-folder safety limit";
    if (limits.DepthLimitReached) return L"Some deeper folders skipped at the 64-level safety limit";
    if (limits.SkippedFolders > 0) return L"Some subfolders unavailable: " + std::to_wstring(limits.SkippedFolders);
    return L"Videos from all subfolders";
}

void GalleryScanStatus::SetScanProgress(const std::wstring& folder, GalleryScanSteps& steps) {
    steps.CancelSortIndex();
    steps.CloseSortPopup();
    ScanPending = true;
    PendingScanFolder = folder;
    StatusText = ScanProgressText(folder, steps.Recursive());
    steps.InvalidateWindow();
}

void GalleryScanStatus::SetScanLimitStatus(const ScanLimits& limits, GalleryScanSteps& steps) {
    StatusText = ScanLimitText(limits, steps.Recursive());
    // A complete scan of one folder: the listing's install has repainted already.
    if (StatusText.empty()) return;
    steps.InvalidateWindow();
}

void GalleryScanStatus::FinishFolderScan(std::wstring status, const std::wstring& folder,
                                         GalleryPreferences& preferences, GalleryScanSteps& steps,
                                         const DriveTypeFunction& driveType) {
    ScanPending = false;
    // The folder argument must not refer to PendingScanFolder itself, because this clear would
    // empty it before the stale test below reads it.
    PendingScanFolder.clear();
    StatusText = std::move(status);
    const bool gone = !folder.empty() && IsStaleFavorite(folder, driveType);
    if (gone) {
        if (IsStaleFavorite(folder, driveType)) {
            const std::size_t before = preferences.Favorites.size();
            std::erase_if(preferences.Favorites,
                          [&](const std::wstring& favorite) { return EqualsIgnoreCase(favorite, folder); });
            if (preferences.Favorites.size() != before) {
                steps.RebuildNavigator();
                steps.UpdateNavigatorFilterButtons();
                steps.SaveSettings();
            }
        }
        const std::wstring& current = steps.CurrentFolder();
        if (!current.empty() && EqualsIgnoreCase(current, folder)) {
            steps.DropListing();
            preferences.LastDirectory.clear();
        }
        if (steps.HasListing()) steps.DropListing();
        // The rebuild on the next line also serves a postponed one, so the request is dropped
        // here.
        RebuildRequested = false;
        steps.RebuildVisibleList();
        steps.SaveSettings();
        steps.UpdateNavigatorFilterButtons();
    } else {
        steps.UpdateNavigationButtons();
        if (RebuildRequested) {
            // Cleared before the call, so a request raised during the rebuild is kept.
            RebuildRequested = false;
            steps.RebuildVisibleList();
            if (steps.ShowsList()) steps.ArmThumbnailRetryTimer();
        } else if (steps.ShowsList()) {
            steps.ScheduleThumbnails();
            steps.ArmThumbnailRetryTimer();
        }
    }
    steps.InvalidateWindow();
}
