// The open road of the main window: OpenMediaRequest, the lazy engine start, and the
// openers that belong to playback control (dialogs, previous/next).
#include "mainwindow/PlayerHostWindow.h"

#include "common/EnvironmentSwitches.h"
#include "common/MainWindowTimerIds.h"
#include "common/NextSerial.h"
#include "common/VideoFileName.h"
#include "mainwindow/ProcessStartTick.h"
#include "mainwindow/VideoSurfaceWindow.h"
#include "mainwindow/WelcomeArt.h"
#include "mainwindow/WindowProperties.h"
#include "persistence/PlaybackStateStore.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t kResumeFloorUs = 3'000'000;
constexpr int kResumeAbBeginning = 2;
constexpr DWORD kOpenFileBufferUnits = 32768;

std::wstring Flag(bool value) { return value ? L"1" : L"0"; }

// A library entry resumes at its first open when it is the probed file, was not finished
// and leaves more than the completed margin to its end.
bool AcceptsLibraryResume(const GalleryResumeHint& hint, const MediaFileIdentity& identity) {
    if (!SameIdentityPath(hint.IdentityPath, identity.IdentityPath) || hint.SizeBytes != identity.SizeBytes ||
        hint.LastWriteTicks != identity.LastWriteTicks || hint.Completed) {
        return false;
    }
    if (hint.PositionUs <= kResumeFloorUs || hint.DurationUs <= 0 || hint.PositionUs >= hint.DurationUs) return false;
    const std::int64_t margin = std::min<std::int64_t>(std::max<std::int64_t>(hint.DurationUs / 20, 1), 30'000'000);
    return hint.DurationUs - hint.PositionUs > margin;
}

}  // namespace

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
    RemovePropW(VideoSurface, kPropFirstFramePresented);
    if (WelcomeOverlay && IsWindow(WelcomeOverlay)) {
        RemovePropW(WelcomeOverlay, kPropFirstFramePresented);
        SetPropertyValue(WelcomeOverlay, kPropFirstLaunchWelcome, 1);
        PlaceBehind(VideoSurface, WelcomeOverlay);
        if (!RenderWelcomeLayered(WelcomeOverlay)) InvalidateRect(WelcomeOverlay, nullptr, FALSE);
    }
    SetTimer(VideoSurface, TIMER_WELCOME_REPAINT, kWelcomeRepaintMs, nullptr);
    InvalidateRect(VideoSurface, nullptr, FALSE);
}

void PlayerHostWindow::ResetForFreshOpen(const std::wstring& path, bool keepWindowFit) {
    if (GalleryHint && !SameIdentityPath(GalleryHint->Path, path)) GalleryHint.reset();
    OpenSerial = NextSerial(OpenSerial);
    ProgressSampler = ProgressObservationState{};
    StallClassifier = PlaybackStallState{};
    LastHealthSampleTick = 0;
    QueuePlaybackProgress(true);
    NativeFallback.Pending = false;
    NativeFallback.BudgetUsed = false;
    NativeFallback.Reason = NativeFallbackRequest::kDefaultReason;
    Engine.CancelNativePreflight();
    WatchSessionSerial = NextSerial(WatchSessionSerial);
    DisarmTimelinePreview();
    IdentityValid = false;
    LastKnownDurationUs = 0;
    EndOfStreamToken = 0;
    ErrorToken = 0;
    PlaybackError = false;
    DeferredResumeTargetUs = -1;
    DeferredResumePending = false;
    DeferredResumePath.clear();
    RequestViewModeApply(path, keepWindowFit);
    StreamInfoPath.clear();
    StreamInfoText.clear();
    DecodeLabel.clear();
    StreamInfoTick = 0;
    RtxRequest.Reset();
    ResetOutputWatch();
    FirstFrameShown = false;
    MediaSwitchWaitingReported = false;
    FirstFrame = FirstFrameBaseline{0, Engine.GetRendererStatsSnapshot().PresentedFrames};
    FirstProgress = FirstProgressState{};
    OpenStartTick = Now();
    // The external subtitles are abandoned here: the request serial moves on.
    SidecarRequestId = NextSerial(SidecarRequestId);
    ShowWelcomeArt(true);
    Diagnostics.LogOrBuffer(L"MEDIA_OPEN_BEGIN | uptime_ms=" + std::to_wstring(MillisecondsSinceProcessStart()) +
                            L" | " + path);
}

void PlayerHostWindow::RestoreOutgoingMedia(const OutgoingMedia& outgoing) {
    if (outgoing.Path.empty() || Engine.CurrentMediaPath() != outgoing.Path) return;
    WatchSessionSerial = outgoing.WatchSession;
    IdentityValid = outgoing.IdentityValid;
    CurrentIdentity = outgoing.Identity;
    DeferredResumeTargetUs = outgoing.AppliedResumeUs;
    DeferredResumePending = outgoing.DeferredPending;
    DeferredResumePath = outgoing.DeferredPath;
    DeferredResumeSession = outgoing.DeferredSession;
    if (!outgoing.WelcomeShowing) ShowWelcomeArt(false);
}

bool PlayerHostWindow::OpenMediaRequest(const std::wstring& path, bool afterEngineStart, bool keepWindowFit) {
    if (HistoryClear.IsActive()) {
        LastNotice = L"Playback history is being cleared. Retry opening the video shortly.";
        LogLine(L"MEDIA_OPEN_DEFERRED | history_clear_pending=1");
        return false;
    }
    if (EngineRetireState != 0) {
        PendingOpenPath = path;
        PendingOpenIsFresh = true;
        RetireRequest.Reset();
        LatestSelectionQueued = true;
        LastNotice = L"Previous media engine is releasing; latest selection queued.";
        Diagnostics.LogOrBuffer(L"VLC_RETIRE_LATEST_OPEN | queued=1");
        return true;
    }

    const OutgoingMedia outgoing{Engine.CurrentMediaPath(), WatchSessionSerial,     IdentityValid,
                                 CurrentIdentity,           DeferredResumeTargetUs, DeferredResumePending,
                                 DeferredResumePath,        DeferredResumeSession,  IsWelcomeOverlayShowing()};
    if (!afterEngineStart) ResetForFreshOpen(path, keepWindowFit);

    switch (EnsureVlcInitialized()) {
        case kEngineStarting:
            PendingOpenPath = path;
            PendingOpenIsFresh = false;
            LastNotice.clear();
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
        Diagnostics.LogOrBuffer(L"RTX_MEDIA_REARM | previous_hdr_recovery=" + Flag(HdrFailureHandled) +
                                L" | output_epoch=" + std::to_wstring(Engine.CustomOutputEpoch()) +
                                L" | player_epoch=" + std::to_wstring(player.SessionId) + L" | native_output=" +
                                Flag(player.NativeOutput) + L" | hdr_presentation_ready=" +
                                Flag(Engine.IsHdrColorSpaceActive()));
    }
    HdrFailureHandled = false;
    // The gallery's thumbnail work is suspended here while the engine opens.

    // A renderer re-armed above, or an engine started since the reset, counts from here.
    RendererStatsBaseline = Engine.GetRendererStatsSnapshot();
    const bool accepted = Engine.OpenMedia(path);
    const std::uint64_t now = Now();
    if (accepted) {
        // This media's output is watched from its accepted open, on the player it opened on.
        OutputRequestTick = now;
        LastSeenPlayerSessionId = Engine.GetPlayerStatus().SessionId;
    }
    Diagnostics.LogOrBuffer(L"MEDIA_OPEN_REQUEST | elapsed_ms=" +
                            std::to_wstring(now >= OpenStartTick ? now - OpenStartTick : 0) + L" | accepted=" +
                            Flag(accepted));
    if (accepted) {
        PlaybackHalted = false;
        StoppedByUser = false;  // the engine plays every file it opens
        const bool terminalWaiting = PendingTerminalRecord.Record.has_value();
        const bool writerIdle = !terminalWaiting && ProgressWriter.WaitIdle(0);
        if (!writerIdle) LogLine(L"PLAYBACK_RESUME_SKIPPED | reason=previous_session_registry_busy");
        ProgressWriter.Resume();
        const int mode = GetResumeAbMode();
        ResumeAbActive = mode != 0;
        if (ResumeAbActive) {
            Diagnostics.LogOrBuffer(std::wstring(L"RESUME_AB_OPEN | mode=") +
                                    (mode == kResumeAbBeginning ? L"beginning" : L"resume") +
                                    L" | history_session_writes=0 | saved_track_restore=1");
        }
        const std::uint64_t probeStart = Now();
        IdentityValid = ProbeMediaFileIdentity(path, CurrentIdentity);
        const std::uint64_t probeMs = Now() - probeStart;
        if (probeMs >= 40 || Diagnostics.IsEnabled()) {
            Diagnostics.LogOrBuffer(L"MEDIA_OPEN_IDENTITY | elapsed_ms=" + std::to_wstring(probeMs) + L" | valid=" +
                                    Flag(IdentityValid));
        }
        OpenRecordDeferred = false;
        if (PendingTerminalRecord.Record && ProgressWriter.Enqueue(*PendingTerminalRecord.Record)) {
            PendingTerminalRecord.Reset();
            LogLine(L"PLAYBACK_TERMINAL_QUEUE_RETRY_ACCEPTED | before_new_open=1");
        }
        if (!ResumeAbActive && IdentityValid &&
            (PendingTerminalRecord.Record || !ProgressWriter.EnqueueOpenRecord(CurrentIdentity, WatchSessionSerial))) {
            OpenRecordDeferred = true;
            OpenRecordSession = WatchSessionSerial;
            LogLine(L"PLAYBACK_OPEN_QUEUE_DEFERRED | ui_registry_write=0");
        }
        LastProgressCaptureTick = Now();
        DeferredResumeTargetUs = -1;
        DeferredResumeSession = WatchSessionSerial;
        DeferredResumePending = !writerIdle && IdentityValid;
        if (DeferredResumePending) {
            DeferredResumePath = path;
            LogLine(L"PLAYBACK_RESUME_DEFERRED | reason=registry_fifo_busy | session=" +
                    std::to_wstring(WatchSessionSerial));
        } else {
            DeferredResumePath.clear();
        }
        if (!(writerIdle && IdentityValid && ApplyStoredResume(path, DeferredResumePending))) {
            ApplyLibraryResume(path, DeferredResumePending);
        }
        if (CleanViewAtStart) {
            CleanView = true;
            CleanViewAtStart = false;
        }
        OnUserActivity();
        // The scan of the video's folder comes with the folder scanner.
        if (Settings.Explorer) {
            Settings.Explorer = false;
            Settings.Save();
            LayoutChildren();
        }
    } else if (!afterEngineStart) {
        RestoreOutgoingMedia(outgoing);
    }
    if (!accepted) AspectEnvelopeArmed = false;
    LastNotice = accepted ? L"" : L"libVLC media open/play request failed";
    LogLine(std::wstring(L"MEDIA_OPEN | ") + (accepted ? L"accepted" : L"failed") + L" | " + path);
    RefreshDiagnosticsText();
    return accepted;
}

bool PlayerHostWindow::ApplyStoredResume(const std::wstring& path, bool deferredPending) {
    PlaybackStateRecord record;
    if (!PlaybackStateStore::TryLoad(CurrentIdentity, record)) return false;
    GalleryHint.reset();
    if (GetResumeAbMode() != kResumeAbBeginning && !record.Completed && record.PositionUs > kResumeFloorUs) {
        Engine.ResetRestoreState(record.PositionUs);
        DeferredResumeTargetUs = record.PositionUs;
        LogLine(L"PER_FILE_RESUME_QUEUED | position_ms=" + std::to_wstring(record.PositionUs / 1000) +
                L" | duration_ms=" + std::to_wstring(record.DurationUs / 1000));
    }
    if (!ApplyResumeTracks(record.Tracks) && !deferredPending) QueueSidecarSubtitleLookup(path);
    return true;
}

void PlayerHostWindow::ApplyLibraryResume(const std::wstring& path, bool deferredPending) {
    if (GalleryHint && IdentityValid && GetResumeAbMode() != kResumeAbBeginning &&
        AcceptsLibraryResume(*GalleryHint, CurrentIdentity)) {
        Engine.ResetRestoreState(GalleryHint->PositionUs);
        DeferredResumeTargetUs = GalleryHint->PositionUs;
        LogLine(L"PER_FILE_RESUME_QUEUED | source=library_first_open | position_ms=" +
                std::to_wstring(GalleryHint->PositionUs / 1000));
    }
    GalleryHint.reset();
    if (!deferredPending) QueueSidecarSubtitleLookup(path);
}

void PlayerHostWindow::QueueSidecarSubtitleLookup(const std::wstring& path) {
    if (path.empty()) return;
    SidecarRequestId = NextSerial(SidecarRequestId);
    // ExternalSubtitleSidecarService::RequestAuto(MainWindow, SidecarRequestId, path) goes here;
    // its refusal logs "EXTERNAL_SUBTITLE_AUTO_QUEUE_FAILED".
}

int PlayerHostWindow::EnsureVlcInitialized() {
    if (EngineRetireState != 0) return kEngineStarting;
    if (EngineReady) return kEngineReady;
    if (EngineStarting) return kEngineStarting;
    Engine.VideoOutput().SetGpuPreference(Settings.GPUChoice);
    EngineStartTick = Now();
    Diagnostics.LogOrBuffer(L"VLC_INIT_BEGIN | uptime_ms=" + std::to_wstring(MillisecondsSinceProcessStart()));
    std::wstring error;
    bool ok = Engine.Initialize(VideoSurface, Settings.VSRRequested, Settings.RTXHDRRequested, error, false);
    if (!ok && Settings.GPUChoice == GpuPreference::HighPerformance &&
        error.find(L"Requested GPU class was not found") != std::wstring::npos) {
        Engine.VideoOutput().SetGpuPreference(GpuPreference::Automatic);
        std::wstring second;
        ok = Engine.Initialize(VideoSurface, Settings.VSRRequested, Settings.RTXHDRRequested, second, false);
        if (ok) {
            Settings.GPUChoice = GpuPreference::Automatic;
            // GpuSwitcher::SetMode(0) goes here.
            Settings.Save();
        } else {
            error += L"; automatic GPU fallback: " + second;
        }
    }
    if (!ok) {
        LastNotice = L"VLC_INIT_FAILED | " + error;
        Diagnostics.LogOrBuffer(LastNotice);
        RefreshDiagnosticsText();
        return kEngineStartFailed;
    }
    EngineStarting = true;
    Diagnostics.LogOrBuffer(L"VLC_INIT_ASYNC | scheduled in_ms=" + std::to_wstring(Now() - EngineStartTick));
    return kEngineStarting;
}

void PlayerHostWindow::OnPrewarmTimer() {
    KillTimer(MainWindow, TIMER_VLC_PREWARM);
    if (EngineReady || EngineStarting) return;
    Diagnostics.LogOrBuffer(L"VLC_PREWARM_BEGIN | post_first_paint=1");
    if (EnsureVlcInitialized() == kEngineStartFailed) {
        Diagnostics.LogOrBuffer(L"VLC_PREWARM_FAILED | deferred manual retry available");
    }
}

void PlayerHostWindow::ShowOpenFileDialog() {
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
    buffer.back() = L'\0';
    if (!OpenMediaRequest(buffer.data(), false, false)) {
        LastNotice = L"MEDIA_OPEN_FAILED | File dialog";
        LogLine(LastNotice);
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
    wchar_t folder[MAX_PATH] = {};
    const bool read = SHGetPathFromIDListW(chosen, folder) != FALSE;
    CoTaskMemFree(chosen);
    if (!read || folder[0] == L'\0') return;
    // RequestFolderScan(folder, -1, false, false) goes here; when it starts, the settings
    // panel closes, Explorer := true is saved and LayoutChildren shows the gallery.
}

void PlayerHostWindow::OpenAdjacentFile(int direction) {
    const std::wstring current = Engine.CurrentMediaPath();
    if (current.empty()) {
        ShowOpenFileDialog();
        return;
    }
    // With the folder scanner: the current file's folder is scanned when it is not the
    // listed one (the step waits for the listing), else AdjacentCandidates walks the
    // listing, opening each candidate with OpenMediaRequest(path, false, true) until one
    // is accepted, then RefreshChromeCaptions.
    static_cast<void>(direction);
}
