// The open road of the main window: OpenMediaRequest, the lazy engine start, and the
// openers that belong to playback control (dialogs, previous/next).
#include "mainwindow/PlayerHostWindow.h"

#include "common/EnvironmentSwitches.h"
#include "common/MainWindowTimerIds.h"
#include "common/NextSerial.h"
#include "common/PathCompare.h"
#include "common/VideoFileName.h"
#include "engine/RuntimeEnvironment.h"
#include "mainwindow/AdjacentFileWalk.h"
#include "mainwindow/ProcessStartTick.h"
#include "mainwindow/VideoSurfaceWindow.h"
#include "mainwindow/WelcomeArt.h"
#include "mainwindow/WindowProperties.h"
#include "persistence/PlaybackStateStore.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Positions must lie beyond this floor to be resumed: one of exactly 3 s starts from the
// beginning.
constexpr std::int64_t kResumeFloorUs = 3'000'000;
constexpr int kResumeAbBeginning = 2;
constexpr DWORD kOpenFileBufferUnits = 32768;

std::wstring Flag(bool value) { return value ? L"1" : L"0"; }

// A library entry resumes at its first open when it is the probed file, was not finished
// and leaves more than the completed margin to its end.
bool AcceptsLibraryResume(const GalleryResumeHint& hint, const MediaFileIdentity& identity) {
    // Path, size and last write time must all agree. A file replaced under the same name would
    // otherwise start at a position from its predecessor.
    if (!SameIdentityPath(hint.IdentityPath, identity.IdentityPath) || hint.SizeBytes != identity.SizeBytes ||
        hint.LastWriteTicks != identity.LastWriteTicks || hint.Completed) {
        return false;
    }
    if (hint.PositionUs <= kResumeFloorUs || hint.DurationUs <= 0 || hint.PositionUs >= hint.DurationUs) return false;
    // The margin is a twentieth of the duration, at most 30 s. A file of 120 s gets 6 s: at 113 s
    // it still resumes, at 114 s it does not. A file of two hours would get 360 s and is held to
    // 30 s.
    const std::int64_t margin = std::min<std::int64_t>(std::max<std::int64_t>(hint.DurationUs / 20, 1), 30'000'000);
    return hint.DurationUs - hint.PositionUs > margin;
}

}  // namespace

// The text is built by the caller before the check here, so places that gather more for a line,
// such as OnVideoOutputFault, test IsEnabled themselves first.
void PlayerHostWindow::LogLine(const std::wstring& line) {
    if (Diagnostics.IsEnabled()) Diagnostics.Log(line);
}

void PlayerHostWindow::ShowWelcomeArt(bool show) {
    if (!VideoSurface || !IsWindow(VideoSurface)) return;
    if (!show) {
        HideWelcomeArt(VideoSurface);
        return;
    }
    KillTimer(VideoSurface, TIMER_WELCOME_REPAINT);
    SetPropertyValue(VideoSurface, kPropFirstLaunchWelcome, 1);
    // The mark of an already presented frame has to go from both windows, since it stands for the
    // picture the welcome art now covers.
    RemovePropW(VideoSurface, kPropFirstFramePresented);
    if (WelcomeOverlay && IsWindow(WelcomeOverlay)) {
        RemovePropW(WelcomeOverlay, kPropFirstFramePresented);
        SetPropertyValue(WelcomeOverlay, kPropFirstLaunchWelcome, 1);
        PlaceBehind(VideoSurface, WelcomeOverlay);
        // If the layered drawing fails, the overlay is invalidated and gets an ordinary paint
        // instead.
        if (!RenderWelcomeLayered(WelcomeOverlay)) InvalidateRect(WelcomeOverlay, nullptr, FALSE);
    }
    SetTimer(VideoSurface, TIMER_WELCOME_REPAINT, kWelcomeRepaintMs, nullptr);
    InvalidateRect(VideoSurface, nullptr, FALSE);
}

void PlayerHostWindow::ResetForFreshOpen(const std::wstring& path, bool keepWindowFit) {
    // A resume hint from the gallery survives only for the file it was made for. A different file
    // opened in between must not inherit it.
    if (Open.GalleryHint && !SameIdentityPath(Open.GalleryHint->Path, path)) Open.GalleryHint.reset();
    Open.Serial = NextSerial(Open.Serial);
    Poll.ProgressSampler = ProgressObservationState{};
    Poll.StallClassifier = PlaybackStallState{};
    Poll.LastHealthSampleTick = 0;
    // Has to come before the new watch session and the clearing of the identity below: the last
    // progress of the outgoing file belongs to its own session and identity.
    QueuePlaybackProgress(true);
    // Each fresh open starts with the custom output and a full budget, so a fault of the previous
    // file does not deny this one its fallback.
    NativeFallback.Pending = false;
    NativeFallback.BudgetUsed = false;
    NativeFallback.Reason = NativeFallbackRequest::kDefaultReason;
    Engine.CancelNativePreflight();
    Open.WatchSession = NextSerial(Open.WatchSession);
    DisarmTimelinePreview();
    Open.IdentityValid = false;
    Open.LastKnownDurationUs = 0;
    Open.EndOfStreamToken = 0;
    Open.ErrorToken = 0;
    Open.PlaybackError = false;
    Resume.Drop();
    RequestViewModeApply(path, keepWindowFit);
    Status.StreamInfoPath.clear();
    Status.StreamInfoText.clear();
    Status.DecodeLabel.clear();
    Status.StreamInfoTick = 0;
    RtxRequest.Reset();
    ResetOutputWatch();
    FirstFrames.Shown = false;
    FirstFrames.MediaSwitchWaitingReported = false;
    // Token 0 because the new media has none yet; OnMediaChangedMessage puts in the real one when
    // the engine confirms it.
    FirstFrames.Baseline = FirstFrameBaseline{0, Engine.GetRendererStatsSnapshot().PresentedFrames};
    FirstFrames.NativeProgress = FirstProgressState{};
    Open.StartTick = Now();
    AbandonExternalSubtitles(false);
    SubtitleWatch = {};
    ShowWelcomeArt(true);
    Diagnostics.LogOrBuffer(L"MEDIA_OPEN_BEGIN | uptime_ms=" + std::to_wstring(MillisecondsSinceProcessStart()) +
                            L" | " + path);
}

void PlayerHostWindow::RestoreOutgoingMedia(const OutgoingMedia& outgoing) {
    // Restoring makes sense only if the engine still holds the outgoing file. If it has let go of
    // it, the old session and identity would be attached to the wrong media.
    if (outgoing.Path.empty() || Engine.CurrentMediaPath() != outgoing.Path) return;
    Open.WatchSession = outgoing.WatchSession;
    Open.IdentityValid = outgoing.IdentityValid;
    Open.Identity = outgoing.Identity;
    Resume.TargetUs = outgoing.AppliedResumeUs;
    Resume.Pending = outgoing.DeferredPending;
    Resume.Path = outgoing.DeferredPath;
    Resume.Session = outgoing.DeferredSession;
    // The reset put up the welcome art over a running picture; it is taken down again unless it
    // was already showing before.
    if (!outgoing.WelcomeShowing) ShowWelcomeArt(false);
}

// Returns true when the file was opened and also when it was queued for an engine that is not
// ready, so true does not mean that playback has begun. With afterEngineStart set, the reset for
// this path has been done by an earlier call.
bool PlayerHostWindow::OpenMediaRequest(const std::wstring& path, bool afterEngineStart, bool keepWindowFit) {
    // Checked before anything is touched, so a refused open leaves the current file and its state
    // as they are.
    if (HistoryClear.IsActive()) {
        Status.LastNotice = L"Playback history is being cleared. Retry opening the video shortly.";
        LogLine(L"MEDIA_OPEN_DEFERRED | history_clear_pending=1");
        return false;
    }
    if (Life.RetireState != 0) {
        // The newest choice replaces any earlier one. The stored engine request is dropped too,
        // because OnEngineStartupDone would otherwise prefer it to this path. The fresh flag
        // records that the reset has yet to run.
        Life.PendingOpenPath = path;
        Life.PendingOpenIsFresh = true;
        Life.RetireRequest.Reset();
        Open.LatestSelectionQueued = true;
        Status.LastNotice = L"Previous media engine is releasing; latest selection queued.";
        Diagnostics.LogOrBuffer(L"VLC_RETIRE_LATEST_OPEN | queued=1");
        return true;
    }

    // Taken before the reset, which overwrites these values. RestoreOutgoingMedia needs them if
    // the new file is turned down while the old one is still loaded.
    const OutgoingMedia outgoing{Engine.CurrentMediaPath(), Open.WatchSession, Open.IdentityValid, Open.Identity,
                                 Resume.TargetUs,           Resume.Pending,    Resume.Path,        Resume.Session,
                                 IsWelcomeOverlayShowing()};
    if (!afterEngineStart) ResetForFreshOpen(path, keepWindowFit);

    switch (EnsureVlcInitialized()) {
        case kEngineStarting:
            Life.PendingOpenPath = path;
            // The reset has run above, so OnEngineStartupDone must not repeat it when it opens
            // this path.
            Life.PendingOpenIsFresh = false;
            Status.LastNotice.clear();
            RefreshChromeCaptions();
            return true;
        case kEngineStartFailed:
            return false;
        default:
            break;
    }
    if (!ReconcileRtxForOpen(path)) {
        // The outgoing file keeps playing: it keeps its watch session, identity and picture.
        if (!afterEngineStart) RestoreOutgoingMedia(outgoing);
        return false;
    }
    if (Settings.RTXHDRRequested) {
        const PlayerStatus player = Engine.GetPlayerStatus();
        Diagnostics.LogOrBuffer(L"RTX_MEDIA_REARM | previous_hdr_recovery=" + Flag(Rtx.HdrFailureHandled) +
                                L" | output_epoch=" + std::to_wstring(Engine.CustomOutputEpoch()) +
                                L" | player_epoch=" + std::to_wstring(player.SessionId) + L" | native_output=" +
                                Flag(player.NativeOutput) + L" | hdr_presentation_ready=" +
                                Flag(Engine.IsHdrColorSpaceActive()));
    }
    Rtx.HdrFailureHandled = false;
    // The gallery's thumbnail work waits while the engine opens; the poll lifts it.
    SuspendGallery(true);
    if (Gallery) {
        Diagnostics.LogOrBuffer(L"AUX_IO_OPEN_PRIORITY | gallery_inflight=" + Flag(Gallery->IsThumbnailWorkerBusy()));
    }

    // A renderer re-armed above, or an engine started since the reset, counts from here.
    Watch.StatsBaseline = Engine.GetRendererStatsSnapshot();
    const bool accepted = Engine.OpenMedia(path);
    // Read once, so that the watch and the logged duration refer to the same moment.
    const std::uint64_t now = Now();
    if (accepted) {
        // This media's output is watched from its accepted open, on the player it opened on.
        Watch.RequestTick = now;
        FirstFrames.LastSeenPlayerSessionId = Engine.GetPlayerStatus().SessionId;
    } else {
        SuspendGallery(false);
    }
    Diagnostics.LogOrBuffer(L"MEDIA_OPEN_REQUEST | elapsed_ms=" +
                            std::to_wstring(now >= Open.StartTick ? now - Open.StartTick : 0) + L" | accepted=" +
                            Flag(accepted));
    if (accepted) {
        Open.PlaybackHalted = false;
        Open.StoppedByUser = false;  // the engine plays every file it opens
        const bool terminalWaiting = Capture.TerminalDraft.Record.has_value();
        // Stored progress can be trusted as current only when the writer has nothing left to
        // write. Reopening a file at once could otherwise read a position older than the one still
        // in the queue. A waiting final record counts as unfinished work too.
        const bool writerIdle = !terminalWaiting && ProgressWriter.WaitIdle(0);
        if (!writerIdle) LogLine(L"PLAYBACK_RESUME_SKIPPED | reason=previous_session_registry_busy");
        ProgressWriter.Resume();
        const int mode = GetResumeAbMode();
        Resume.AbActive = mode != 0;
        Capture.HistoryWritesSuspended = false;  // a history clear holds records back until here
        if (Resume.AbActive) {
            Diagnostics.LogOrBuffer(std::wstring(L"RESUME_AB_OPEN | mode=") +
                                    (mode == kResumeAbBeginning ? L"beginning" : L"resume") +
                                    L" | history_session_writes=0 | saved_track_restore=1");
        }
        const std::uint64_t probeStart = Now();
        // The identity is probed after the engine has accepted the file; the open record, the
        // stored resume and the library hint below all depend on it.
        Open.IdentityValid = ProbeMediaFileIdentity(path, Open.Identity);
        const std::uint64_t probeMs = Now() - probeStart;
        // A probe of 40 ms or more is reported even when diagnostics are off.
        if (probeMs >= 40 || Diagnostics.IsEnabled()) {
            Diagnostics.LogOrBuffer(L"MEDIA_OPEN_IDENTITY | elapsed_ms=" + std::to_wstring(probeMs) + L" | valid=" +
                                    Flag(Open.IdentityValid));
        }
        Capture.OpenRecordDeferred = false;
        // The final record of the previous file goes into the queue ahead of the new open record,
        // which keeps the history in the order of viewing.
        if (Capture.TerminalDraft.Record && ProgressWriter.Enqueue(*Capture.TerminalDraft.Record)) {
            Capture.TerminalDraft.Reset();
            LogLine(L"PLAYBACK_TERMINAL_QUEUE_RETRY_ACCEPTED | before_new_open=1");
        }
        if (!Resume.AbActive && Open.IdentityValid &&
            (Capture.TerminalDraft.Record || !ProgressWriter.EnqueueOpenRecord(Open.Identity, Open.WatchSession))) {
            Capture.OpenRecordDeferred = true;
            Capture.OpenRecordSession = Open.WatchSession;
            LogLine(L"PLAYBACK_OPEN_QUEUE_DEFERRED | ui_registry_write=0");
        }
        Capture.LastCaptureTick = Now();
        // -1 stands for no resume target; the two resume functions below replace it if they find
        // one.
        Resume.TargetUs = -1;
        Resume.Session = Open.WatchSession;
        // A busy writer merely postpones the stored resume. Path and session are kept with it so
        // that the later attempt can tell whether it still concerns the same viewing.
        Resume.Pending = !writerIdle && Open.IdentityValid;
        if (Resume.Pending) {
            Resume.Path = path;
            LogLine(L"PLAYBACK_RESUME_DEFERRED | reason=registry_fifo_busy | session=" +
                    std::to_wstring(Open.WatchSession));
        } else {
            Resume.Path.clear();
        }
        // The stored record comes first. The library hint is consulted when there is no record,
        // the identity is invalid or the writer is busy.
        if (!(writerIdle && Open.IdentityValid && ApplyStoredResume(path, Resume.Pending))) {
            ApplyLibraryResume(path, Resume.Pending);
        }
        // Applies to the first accepted open and then switches itself off.
        if (View.CleanViewAtStart) {
            View.CleanView = true;
            View.CleanViewAtStart = false;
        }
        OnUserActivity();
        // The folder is scanned if the listing shows another one, and also if a scan is still
        // outstanding, since its result could replace a listing that is right at the moment.
        if (const std::wstring folder = ParentFolderOf(path);
            !folder.empty() &&
            (DifferentPathNormalized(Folders.Listing.Name, folder) || !Folders.RequestedFolder.empty())) {
            RequestFolderScan(folder, -1, false, false);
        }
        if (GalleryShown()) {
            Settings.Explorer = false;
            Settings.Save();
            LayoutChildren();
        }
    } else if (!afterEngineStart) {
        // A call after the engine start took its snapshot without a reset, so there is nothing to
        // put back.
        RestoreOutgoingMedia(outgoing);
    }
    if (!accepted) Aspect.Armed = false;
    Status.LastNotice = accepted ? L"" : L"libVLC media open/play request failed";
    LogLine(std::wstring(L"MEDIA_OPEN | ") + (accepted ? L"accepted" : L"failed") + L" | " + path);
    RefreshDiagnosticsText();
    return accepted;
}

// True means a record exists, not that a position was applied. A finished file thus starts from
// the beginning without the library hint being asked.
bool PlayerHostWindow::ApplyStoredResume(const std::wstring& path, bool deferredPending) {
    PlaybackStateRecord record;
    if (!PlaybackStateStore::TryLoad(Open.Identity, record)) return false;
    Open.GalleryHint.reset();
    // The comparison mode that starts at the beginning skips the position, yet the track choice
    // further down is still restored.
    if (GetResumeAbMode() != kResumeAbBeginning && !record.Completed && record.PositionUs > kResumeFloorUs) {
        Engine.ResetRestoreState(record.PositionUs);
        Resume.TargetUs = record.PositionUs;
        LogLine(L"PER_FILE_RESUME_QUEUED | position_ms=" + std::to_wstring(record.PositionUs / 1000) +
                L" | duration_ms=" + std::to_wstring(record.DurationUs / 1000));
    }
    // Subtitle files beside the video are looked for only when no saved track choice was applied.
    // With a deferred resume the search waits, as that resume may still bring a choice.
    if (!ApplyResumeTracks(record.Tracks) && !deferredPending) QueueSidecarSubtitleLookup(path);
    return true;
}

void PlayerHostWindow::ApplyLibraryResume(const std::wstring& path, bool deferredPending) {
    if (Open.GalleryHint && Open.IdentityValid && GetResumeAbMode() != kResumeAbBeginning &&
        AcceptsLibraryResume(*Open.GalleryHint, Open.Identity)) {
        Engine.ResetRestoreState(Open.GalleryHint->PositionUs);
        Resume.TargetUs = Open.GalleryHint->PositionUs;
        LogLine(L"PER_FILE_RESUME_QUEUED | source=library_first_open | position_ms=" +
                std::to_wstring(Open.GalleryHint->PositionUs / 1000));
    }
    // The hint is good for one open, whether or not it was used.
    Open.GalleryHint.reset();
    if (!deferredPending) QueueSidecarSubtitleLookup(path);
}

void PlayerHostWindow::QueueSidecarSubtitleLookup(const std::wstring& path) {
    if (path.empty()) return;
    // A new number for every request lets an answer to an earlier lookup be told from the current
    // one.
    Open.SidecarRequestId = NextSerial(Open.SidecarRequestId);
    if (!Sidecar.RequestAuto(MainWindow, Open.SidecarRequestId, path)) LogLine(L"EXTERNAL_SUBTITLE_AUTO_QUEUE_FAILED");
}

// A successful Initialize only schedules the start, so the first call reports kEngineStarting and
// the work is finished in OnEngineStartupDone. kEngineReady is returned once that has set
// Life.Ready.
int PlayerHostWindow::EnsureVlcInitialized() {
    // A retiring engine is reported as starting, so callers wait instead of creating a second one
    // beside it.
    if (Life.RetireState != 0) return kEngineStarting;
    if (Life.Ready) return kEngineReady;
    if (Life.Starting) return kEngineStarting;
    Engine.VideoOutput().SetGpuPreference(Settings.GPUChoice);
    Life.StartTick = Now();
    Diagnostics.LogOrBuffer(L"VLC_INIT_BEGIN | uptime_ms=" + std::to_wstring(MillisecondsSinceProcessStart()));
    std::wstring error;
    bool ok = Engine.Initialize(VideoSurface, Settings.VSRRequested, Settings.RTXHDRRequested, error, false);
    // The second try is limited to the high performance choice and to this one failure, recognised
    // by its text. If the engine's wording changes, this search has to change with it.
    if (!ok && Settings.GPUChoice == GpuPreference::HighPerformance &&
        error.find(L"Requested GPU class was not found") != std::wstring::npos) {
        Engine.VideoOutput().SetGpuPreference(GpuPreference::Automatic);
        std::wstring second;
        ok = Engine.Initialize(VideoSurface, Settings.VSRRequested, Settings.RTXHDRRequested, second, false);
        if (ok) {
            // The saved choice is altered only after the automatic adapter has worked; a failed
            // second try leaves the user's setting as it was.
            Settings.GPUChoice = GpuPreference::Automatic;
            SetGpuMode(0);
            Settings.Save();
        } else {
            error += L"; automatic GPU fallback: " + second;
        }
    }
    if (!ok) {
        Status.LastNotice = L"VLC_INIT_FAILED | " + error;
        Diagnostics.LogOrBuffer(Status.LastNotice);
        RefreshDiagnosticsText();
        return kEngineStartFailed;
    }
    // Set once the start is scheduled. Until the completion arrives, it keeps further calls from
    // initialising again.
    Life.Starting = true;
    Diagnostics.LogOrBuffer(L"VLC_INIT_ASYNC | scheduled in_ms=" + std::to_wstring(Now() - Life.StartTick));
    return kEngineStarting;
}

void PlayerHostWindow::OnPrewarmTimer() {
    // Window timers repeat until they are killed, and the prewarm is meant to run once.
    KillTimer(MainWindow, TIMER_VLC_PREWARM);
    if (Life.Ready || Life.Starting) return;
    Diagnostics.LogOrBuffer(L"VLC_PREWARM_BEGIN | post_first_paint=1");
    // A start that gets under way needs nothing more here: with no path pending, the completion
    // leaves an engine ready for the first open.
    if (EnsureVlcInitialized() == kEngineStartFailed) {
        Diagnostics.LogOrBuffer(L"VLC_PREWARM_FAILED | deferred manual retry available");
    }
}

void PlayerHostWindow::ShowOpenFileDialog() {
    // The zero fill matters: the dialog reads this buffer as the initial file name, and an empty
    // one means none.
    std::vector<wchar_t> buffer(kOpenFileBufferUnits, L'\0');
    const std::wstring filter = BuildOpenFileFilter();
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = MainWindow;
    dialog.lpstrFilter = filter.c_str();
    dialog.lpstrFile = buffer.data();
    dialog.nMaxFile = kOpenFileBufferUnits;
    dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    const ModalScope modal(*this);
    if (!Environment.OpenFileDialog(&dialog)) return;
    // Guarantees a terminated string before the buffer is read as a path.
    buffer.back() = L'\0';
    if (!OpenMediaRequest(buffer.data(), false, false)) {
        Status.LastNotice = L"MEDIA_OPEN_FAILED | File dialog";
        LogLine(Status.LastNotice);
    }
    RefreshChromeCaptions();
}

void PlayerHostWindow::ShowChooseFolderDialog() {
    BROWSEINFOW browse{};
    browse.hwndOwner = MainWindow;
    browse.lpszTitle = L"Choose folder containing videos";
    browse.ulFlags = BIF_NEWDIALOGSTYLE | BIF_RETURNONLYFSDIRS;
    const ModalScope modal(*this);
    PIDLIST_ABSOLUTE chosen = Environment.BrowseForFolder(&browse);
    if (!chosen) return;
    // SHGetPathFromIDListW is given no length and requires a buffer of at least MAX_PATH
    // characters.
    wchar_t folder[MAX_PATH] = {};
    const bool read = SHGetPathFromIDListW(chosen, folder) != FALSE;
    // The returned id list belongs to the caller. It is freed before the checks, so the early
    // return does not leak it.
    CoTaskMemFree(chosen);
    if (!read || folder[0] == L'\0') return;
    // If the scan is not accepted, the settings panel, the saved view and the layout stay
    // unchanged.
    if (!RequestFolderScan(folder, -1, false, false)) return;
    if (SettingsPanelVisible()) {
        Panel->Show(false);
        Panel->InvalidateScene();
    }
    Settings.Explorer = true;
    Settings.Save();
    LayoutChildren();
}

void PlayerHostWindow::OpenAdjacentFile(int direction) {
    const std::wstring current = Engine.CurrentMediaPath();
    // With no file loaded there is no neighbour to step to, so the user is asked for a file
    // instead.
    if (current.empty()) {
        ShowOpenFileDialog();
        return;
    }
    const std::wstring folder = ParentFolderOf(current);
    if (DifferentPathNormalized(Folders.Listing.Name, folder)) {
        // The step waits for the listing of the file's folder.
        if (RequestFolderScan(folder, -1, false, false)) {
            Folders.AdjacentStep = direction;
            Folders.AdjacentPath = current;
        }
        return;
    }
    // Candidates are tried in turn until one is accepted or queued, so a file that cannot be
    // opened is stepped over. If none is taken, the function ends without a change of its own.
    for (const std::size_t index : AdjacentCandidates(Folders.Listing.Entries, current, direction)) {
        // Copied out of the listing, because OpenMediaRequest may ask for a new folder scan while
        // it is still using the path.
        const std::wstring candidate = Folders.Listing.Entries[index].FullPath;
        if (OpenMediaRequest(candidate, false, true)) {
            RefreshChromeCaptions();
            return;
        }
    }
}

void PlayerHostWindow::OpenWithNotice(const std::wstring& path, const std::wstring& failureNotice) {
    if (!OpenMediaRequest(path, false, false)) {
        // Replaces whatever notice the failed open has set, so the caller's wording is the one
        // that shows.
        Status.LastNotice = failureNotice;
        if (Diagnostics.IsEnabled()) Diagnostics.Log(failureNotice);
    }
    RefreshChromeCaptions();
}
