// The gallery's requests to the main window: opening an entry or a library item, the folder
// navigations that ask for scans, the history clear and changes, and the first-frame
// message of the video surface.
#include "mainwindow/PlayerHostWindow.h"

#include "common/AppMessageIds.h"
#include "mainwindow/WindowProperties.h"

#include <algorithm>
#include <climits>
#include <string>
#include <utility>

namespace {

// Carries out what the gallery asks of the main window. Requests arrive either as an index into
// the current folder listing or as an id that Gallery->ClaimPayload exchanges for the data; a
// failed claim ends the handler with nothing changed. Opens go through OpenMediaRequest and hide
// the gallery on success, while a failure leaves a notice. A history clear and a history mutation
// exclude each other: neither starts while the other is active, and a clear first suspends the
// progress writes so that they cannot mix with it.
constexpr wchar_t kBoxCaption[] = L"Z9 Izeva Vuvida";
constexpr std::int64_t kDrainWaitMs = 250;

std::wstring Bit(bool value) { return value ? L"1" : L"0"; }

// Takes the request as an rvalue and moves its strings out, so a caller that still needs the path
// must copy it first.
GalleryResumeHint HintOf(GalleryOpenRequest&& request) {
    GalleryResumeHint hint;
    hint.Path = std::move(request.Path);
    hint.IdentityPath = std::move(request.IdentityPath);
    hint.SizeBytes = request.SizeBytes;
    hint.LastWriteTicks = request.LastWriteTicks;
    hint.PositionUs = request.PositionUs;
    hint.DurationUs = request.DurationUs;
    hint.Completed = request.Completed;
    return hint;
}

}  // namespace

// Called once an open has succeeded, so a failed open leaves the stored gallery setting as it was.
void PlayerHostWindow::HideGalleryAfterOpen() {
    Settings.Explorer = false;
    Settings.Save();
    RefreshChromeCaptions();
    LayoutChildren();
}

void PlayerHostWindow::OnGalleryActivateEntry(WPARAM index) {
    // The listing may have shrunk since the message was sent. With 3 entries, index 3 is already
    // ignored; WPARAM is unsigned, so no test for negatives is needed.
    if (index >= Folders.Listing.Entries.size()) return;
    // A copy: the open below may replace the listing under it.
    const GalleryEntry entry = Folders.Listing.Entries[index];
    if (entry.IsFolder) {
        // -1 means no history index, the same value OnGalleryNavigate derives from a wParam of 0.
        // The gallery stays open for a folder.
        RequestFolderScan(entry.FullPath, -1, false, false);
        return;
    }
    if (OpenMediaRequest(entry.FullPath, false, true)) {
        HideGalleryAfterOpen();
        return;
    }
    Status.LastNotice = L"MEDIA_OPEN_FAILED | Gallery";
    LogLine(Status.LastNotice);
    RefreshChromeCaptions();
}

void PlayerHostWindow::OnGalleryClose() {
    Settings.Explorer = false;
    Settings.Save();
    LayoutChildren();
}

LRESULT PlayerHostWindow::OnGalleryNavigate(UINT message, WPARAM wParam, LPARAM id) {
    std::wstring path;
    if (!Gallery || !Gallery->ClaimPayload(static_cast<std::uint64_t>(id), path)) return 0;
    if (message == WM_APP_GALLERY_RESCAN) return RequestFolderScan(path, -1, false, true) ? 1 : 0;
    // wParam holds the history index plus one, leaving 0 free for "none": 0 gives -1, 1 gives 0
    // and 5 gives 4. The limit is applied before the narrowing cast, since a huge value could
    // otherwise turn negative.
    const std::int32_t historyIndex =
        wParam == 0 ? -1 : static_cast<std::int32_t>(std::min<WPARAM>(wParam - 1, static_cast<WPARAM>(INT32_MAX)));
    return RequestFolderScan(path, historyIndex, false, false) ? 1 : 0;
}

void PlayerHostWindow::OnGalleryOpenRequest(LPARAM id) {
    GalleryOpenRequest request;
    if (!Gallery || !Gallery->ClaimPayload(static_cast<std::uint64_t>(id), request) || request.Path.empty()) return;
    // Copied before HintOf empties the request, because the probe, the open and the unavailable
    // mark below all use the path.
    const std::wstring path = request.Path;
    Open.GalleryHint = HintOf(std::move(request));
    Gallery->LeaveLibrary();
    // The engine takes any path and would only fail later: an item whose file is gone (or
    // is a folder now) is refused here, so that its entry is marked unavailable.
    MediaFileIdentity identity;
    const bool present = ProbeMediaFileIdentity(path, identity);
    if (present && OpenMediaRequest(path, false, true)) {
        HideGalleryAfterOpen();
        return;
    }
    // The hint belongs to this one open. Dropping it on failure keeps it from being applied to a
    // later, unrelated one.
    Open.GalleryHint.reset();
    // A file that exists but does not open keeps its history state; just a failed probe marks the
    // entry. The mark is skipped during a clear, and a busy worker costs the mark but not the
    // notice below.
    if (!present && !HistoryClear.IsActive()) {
        HistoryMutationRequest unavailable;
        unavailable.Kind = HistoryMutationKind::SetUnavailable;
        unavailable.Identity.IdentityPath = MakeIdentityPath(path);
        unavailable.Value = true;
        if (!HistoryMutation.Start(std::move(unavailable))) LogLine(L"PLAYBACK_HISTORY_UNAVAILABLE_QUEUE_BUSY");
    }
    Status.LastNotice = L"MEDIA_OPEN_FAILED | Playback history";
    LogLine(Status.LastNotice);
    RefreshChromeCaptions();
}

void PlayerHostWindow::OnGalleryStopRecursiveScan() {
    // Unlike OnGalleryCancelFolderScan, this keeps the requested folder and the navigation state.
    if (Gallery && Gallery->IncludeSubfolders() && !Folders.RequestedFolder.empty()) FolderScanner.CancelCurrentScan();
}

void PlayerHostWindow::OnGalleryClearHistory() {
    if (Life.RetireState != 0 || HistoryClear.IsActive() || HistoryMutation.IsActive()) {
        LogLine(L"PLAYBACK_HISTORY_CLEAR_DEFERRED | mutation_or_clear_pending=1");
        return;
    }
    // The earlier value is kept so that a failed start restores it; writes that were already
    // suspended then stay suspended.
    const bool suspendedBefore = std::exchange(Capture.HistoryWritesSuspended, true);
    if (!ProgressWriter.SuspendAndDrain(kDrainWaitMs)) {
        Capture.HistoryWritesSuspended = suspendedBefore;
        LogLine(L"PLAYBACK_HISTORY_CLEAR_DEFERRED | reason=registry_busy");
        Status.LastNotice = L"History is busy saving. Please retry Clear history.";
    } else {
        // A record of the media that ended before the clear would land in the cleared history.
        Capture.TerminalDraft.Reset();
        // A successful start returns with the writes still suspended, because the clear goes on
        // after this method ends.
        if (HistoryClear.Start()) {
            LogLine(L"PLAYBACK_HISTORY_CLEAR_STARTED | registry_thread=background");
            return;
        }
        ProgressWriter.Resume();
        Capture.HistoryWritesSuspended = suspendedBefore;
        Status.LastNotice = L"History could not start clearing. Please try again.";
        LogLine(L"PLAYBACK_HISTORY_CLEAR_START_FAILED");
    }
    // The notice is copied because a message box runs its own message loop, in which another
    // handler may replace Status.LastNotice.
    const std::wstring text = Status.LastNotice;
    const ModalScope modal(*this);
    Environment.Prompt(MainWindow, text.c_str(), kBoxCaption, MB_ICONWARNING);
}

LRESULT PlayerHostWindow::OnGalleryHistoryMutation(LPARAM id) {
    HistoryMutationRequest request;
    if (!Gallery || !Gallery->ClaimPayload(static_cast<std::uint64_t>(id), request)) return 0;
    // The payload is already claimed here, so a refused change is not kept for later and the user
    // has to repeat it.
    if (!HistoryClear.IsActive() && HistoryMutation.Start(std::move(request))) return 1;
    LogLine(L"PLAYBACK_HISTORY_MUTATION_DEFERRED | registry_worker_busy=1");
    Status.LastNotice = L"History is busy. Retry the operation after it finishes.";
    RefreshChromeCaptions();
    return 0;
}

LRESULT PlayerHostWindow::OnGalleryCancelFolderScan() {
    FolderScanner.Cancel();  // the cancelled scan's result comes back with an old generation
    // With this empty, OnGalleryStopRecursiveScan does nothing until a folder is requested again.
    Folders.RequestedFolder.clear();
    Folders.AdjacentStep = 0;
    Folders.AdjacentPath.clear();
    Folders.CandidatesActive = false;
    LogLine(L"FOLDER_SCAN_CANCELLED_FOR_LIBRARY | late_generation_rejected=1");
    return 1;
}

void PlayerHostWindow::OnFirstFrameMessage() {
    // This block just logs. It runs before the layout so that the logged visibility is the one
    // from before it.
    if (Diagnostics.IsEnabled() && WelcomeOverlay && IsWindow(WelcomeOverlay)) {
        const bool firstFrame = VideoSurface && GetPropW(VideoSurface, kPropFirstFramePresented);
        Diagnostics.Log(L"WELCOME_OVERLAY_DISMISSED | visible=" + Bit(IsWindowVisible(WelcomeOverlay)) +
                        L" | media_identity=" + std::to_wstring(Engine.CurrentMediaToken()) + L" | first_frame=" +
                        Bit(firstFrame));
    }
    LayoutChildren();
    RefreshChromeCaptions();
}
