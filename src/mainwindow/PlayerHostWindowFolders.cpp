// The gallery's folder scans: requests, the start-up candidates, the scanner's results and
// the listing the gallery is handed.
#include "mainwindow/PlayerHostWindow.h"
#include "common/AppMessageIds.h"
#include "common/PathCompare.h"
#include "engine/RuntimeEnvironment.h"

#include <knownfolders.h>
#include <shlobj.h>

#include <vector>

namespace {

// Serves as both the notice and the log line when RequestScan returns generation 0.
constexpr wchar_t kScanUnavailableNotice[] = L"FOLDER_SCAN_UNAVAILABLE | background scanner could not start";

const wchar_t* YesNo(bool value) { return value ? L"YES" : L"NO"; }

// The start-up folders after the gallery's own: the Videos known folder, then
// %USERPROFILE%\Videos and %USERPROFILE%.
void AppendStartupCandidates(std::vector<std::wstring>& candidates) {
    PWSTR videos = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Videos, 0, nullptr, &videos)) && videos && videos[0] != L'\0') {
        candidates.emplace_back(videos);
    }
    // Freed whether or not the call succeeded, as the shell function requires; CoTaskMemFree
    // accepts null.
    CoTaskMemFree(videos);
    // 32768 characters is the largest size Windows allows for an environment variable, terminator
    // included.
    std::vector<wchar_t> profile(32768, L'\0');
    const DWORD length = GetEnvironmentVariableW(L"USERPROFILE", profile.data(), static_cast<DWORD>(profile.size()));
    // Zero means the variable is missing or empty; a value above 32767 would be a required size
    // rather than a copied length. Ruling out zero also makes home.back() valid below.
    if (length == 0 || length > 32767) return;
    const std::wstring home(profile.data(), length);
    const wchar_t last = home.back();
    candidates.push_back(home + (last == L'\\' || last == L'/' ? L"Videos" : L"\\Videos"));
    candidates.push_back(home);
}

}  // namespace

// Asks the scanner for a folder and returns at once; the outcome arrives in OnFolderScanResult.
// True means a scan of that folder is under way, not that it has succeeded.
bool PlayerHostWindow::RequestFolderScan(const std::wstring& folder, std::int32_t historyIndex, bool keepCandidates,
                                         bool force) {
    if (folder.empty()) return false;
    // RequestedFolder is cleared when a current result arrives, so this catches a repeat of the
    // scan still running. It returns before the candidates and the waiting step are touched, so a
    // repeat cancels neither.
    if (!force && SamePathNormalized(folder, Folders.RequestedFolder)) return true;
    // A request from outside the start-up search ends that search, so a later failure is reported
    // instead of moving on to another candidate.
    if (!keepCandidates) Folders.CandidatesActive = false;
    Folders.AdjacentStep = 0;  // a new scan supersedes the step that waited
    Folders.AdjacentPath.clear();
    // The gallery's include-subfolders flag comes with the gallery window; until then flat.
    const std::uint64_t generation = FolderScanner.RequestScan(folder, historyIndex, false);
    if (generation == 0) {
        Status.LastNotice = kScanUnavailableNotice;
        LogLine(Status.LastNotice);
        return false;
    }
    // Recorded only once the scanner has accepted the request; otherwise a retry after a failed
    // start would be mistaken for a running scan.
    Folders.RequestedFolder = folder;
    if (Gallery) Gallery->SetScanProgress(folder);
    LogLine(L"FOLDER_SCAN_REQUEST | generation=" + std::to_wstring(generation) + L" | " + folder);
    return true;
}

// Starts the next start-up candidate that the scanner accepts, then returns. If that scan fails,
// OnFolderScanResult calls this again, so the search advances one result at a time.
void PlayerHostWindow::TryNextVideoFolder() {
    while (Folders.NextCandidate < Folders.Candidates.size()) {
        // The index moves on before the request, so a candidate that fails is not tried again.
        const std::wstring candidate = Folders.Candidates[Folders.NextCandidate++];
        if (!candidate.empty() && RequestFolderScan(candidate, -1, true, false)) return;
    }
    // Reached only when the list is used up without an accepted request.
    Folders.CandidatesActive = false;
    if (Gallery) Gallery->FinishFolderScan(NoAccessibleFolderText(), L"");
}

void PlayerHostWindow::SyncGalleryNowPlaying(std::int32_t historyIndex) {
    // An empty name means no listing has been committed yet, so there is nothing to hand over.
    if (Folders.Listing.Name.empty()) return;
    if (Gallery) Gallery->ApplyListing(Folders.Listing.Name, Folders.Listing.Entries, historyIndex);
    const std::wstring playing = Engine.CurrentMediaPath();
    if (Gallery && !playing.empty()) Gallery->SetNowPlayingPath(playing);
}

// The scanner is started before the first request. The gallery's own folder goes to the front of
// the list, ahead of the standard video folders, and so is tried first.
void PlayerHostWindow::StartFolderScans() {
    FolderScanner.Start(MainWindow);
    Folders.CandidatesActive = true;
    if (Gallery) {
        const std::wstring galleryFolder = Gallery->CurrentGalleryFolder();
        if (!galleryFolder.empty()) Folders.Candidates.push_back(galleryFolder);
    }
    AppendStartupCandidates(Folders.Candidates);
    TryNextVideoFolder();
}

// Runs for each posted scan result. The posted value is only an id, with which the result is
// claimed from the scanner.
void PlayerHostWindow::OnFolderScanResult(LPARAM id) {
    FolderScanResult result;
    if (!FolderScanner.TakeResult(id, result)) return;  // forged, repeated or dropped at shutdown
    // The result is claimed before these checks, so an outdated one is taken from the scanner as
    // well and then discarded. RequestedFolder is left alone, since it may name a newer scan.
    if (Lifetime.Closing || !FolderScanner.IsCurrentGeneration(result.Generation) || result.Abandoned) return;
    // From here the same folder can be requested again without force.
    Folders.RequestedFolder.clear();
    if (result.Error) {
        Folders.AdjacentStep = 0;
        Folders.AdjacentPath.clear();
        // While the start-up search is active and candidates remain, a failure is passed over
        // without a notice: if the first of three fails, the second is tried. Only the last
        // failure, or that of a folder requested otherwise, is reported.
        if (Folders.CandidatesActive && Folders.NextCandidate < Folders.Candidates.size()) {
            TryNextVideoFolder();
            return;
        }
        Folders.CandidatesActive = false;
        Status.LastNotice =
            L"FOLDER_SCAN_FAILED | " + result.FolderPath + L" | " + std::to_wstring(result.Error.value());
        LogLine(Status.LastNotice);
        if (Gallery) {
            Gallery->FinishFolderScan(FolderUnavailableText(static_cast<std::uint32_t>(result.Error.value())),
                                      result.FolderPath);
        }
        RefreshDiagnosticsText();
        return;
    }
    Folders.CandidatesActive = false;
    // The path and entries are moved out of the result, so the code below reads them from
    // Folders.Listing; the flags and counters are still read from result.
    Folders.Listing.Assign(std::move(result.FolderPath), std::move(result.Entries));
    SyncGalleryNowPlaying(result.RequestedHistoryIndex);
    if (Gallery) {
        ScanLimits limits;
        limits.SkippedFolders = result.SkippedFolders;
        limits.Truncated = result.Truncated;
        limits.DepthLimitReached = result.DepthLimitReached;
        limits.FolderLimitReached = result.FolderLimitReached;
        limits.Cancelled = result.Cancelled;
        Gallery->SetScanLimitStatus(limits);
    }
    // The waiting step is taken and cleared before it is used, so it runs at most once and a step
    // stored during OpenAdjacentFile is not wiped afterwards.
    const std::int32_t step = std::exchange(Folders.AdjacentStep, 0);
    const std::wstring from = std::exchange(Folders.AdjacentPath, std::wstring());
    // The step is carried out only if the file it started from is still current and the new
    // listing is that file's folder. If another file was opened during the scan, the step is
    // dropped.
    if (step != 0 && !from.empty() && from == Engine.CurrentMediaPath() &&
        SamePathNormalized(ParentFolderOf(from), Folders.Listing.Name)) {
        OpenAdjacentFile(step);
    }
    LogLine(L"FOLDER_SCAN_COMMIT | " + Folders.Listing.Name + L" | count=" +
            std::to_wstring(Folders.Listing.Entries.size()) + L" | partial=" + YesNo(result.Cancelled) +
            L" | truncated=" + YesNo(result.Truncated) + L" | folder_limit=" + YesNo(result.FolderLimitReached) +
            L" | depth_limit=" + YesNo(result.DepthLimitReached) + L" | skipped=" +
            std::to_wstring(result.SkippedFolders));
}

// The scanner is shut down before the queue is emptied, so the loop works on what has already been
// posted. The filter removes only scan results and leaves the window's other messages queued.
void PlayerHostWindow::StopFolderScans(HWND window) {
    FolderScanner.Shutdown();  // its waiting results go with it: the queued ids claim nothing
    for (MSG queued; PeekMessageW(&queued, window, WM_APP_FOLDER_SCAN_RESULT, WM_APP_FOLDER_SCAN_RESULT, PM_REMOVE);) {
    }
}

void PlayerHostWindow::ScanListingParent() {
    const std::wstring& folder = Folders.Listing.Name;
    const std::wstring parent = ParentFolderOf(folder);
    // At the top of a drive the parent may be empty or the folder itself, and then nothing is
    // scanned. Otherwise this counts as an outside request and ends the start-up search.
    if (!parent.empty() && parent != folder) RequestFolderScan(parent, -1, false, false);
}
