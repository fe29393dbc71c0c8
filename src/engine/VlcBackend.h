// The media engine the main window holds, one per main window: it starts libVLC off the
// user-interface thread, opens and switches media without waiting for libVLC, carries
// the transport, track, restore and audio operations to the player, owns the player's own
// Direct3D 11 output and gives libVLC back without the user-interface thread waiting.
// Every operation belongs to the user-interface thread. Workers get only their shared
// task records (StartupTask, NativePreflightTask, AsyncReleaseState, TimelinePreviewState);
// libVLC's threads reach the engine only through the player's PlayerEventContext (player
// callbacks, VlcLogCallback), whose log callback touches only the engine's
// LogObservations, and the parser's thumbnail callback, which touches only the preview
// state and its mailbox.
#pragma once

#include "common/Clock.h"
#include "common/EnvironmentSwitches.h"
#include "common/WorkerThread.h"
#include "diagnostics/DiagnosticsSession.h"
#include "engine/AsyncRelease.h"
#include "engine/AudioOutputPlugins.h"
#include "engine/BackendStep.h"
#include "engine/ColdStart.h"
#include "engine/EngineStateRecords.h"
#include "engine/LibVlcArguments.h"
#include "engine/LogObservations.h"
#include "engine/MediaOptions.h"
#include "engine/MediaStatsSnapshot.h"
#include "engine/MediaStreamInfo.h"
#include "engine/MediaSwitch.h"
#include "engine/NativePreflight.h"
#include "engine/PlaybackProgressSample.h"
#include "engine/PlaybackRecovery.h"
#include "engine/PlaybackSettings.h"
#include "engine/PlayerObjects.h"
#include "engine/PositionRestoreGate.h"
#include "engine/QueuedOpenRequest.h"
#include "engine/RendererChoice.h"
#include "engine/RendererTransition.h"
#include "engine/RestoreState.h"
#include "engine/RetiredPlayback.h"
#include "engine/TimelinePreviewMailbox.h"
#include "engine/TimelinePreviewState.h"
#include "engine/TrackListEntry.h"
#include "engine/TransportState.h"
#include "persistence/TrackSelection.h"
#include "video/D3D11VideoOutput.h"

#include <vlc/vlc.h>

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// What the engine takes from its process, fixed at construction. The defaults are the
// real ones; tests hand in their own probes, thread starter, clock, token counter or
// video output platform.
struct EngineEnvironment {
    // The one process-wide media token counter.
    static std::atomic<std::uint64_t>& ProcessMediaTokens();

    RuntimeProbes Probes = RuntimeProbes::Process();
    ThreadStarter StartThread = &StartSystemThread;  // the cold start, the dispose thread, the release workers
    const Clock* Time = &SystemClock::Instance();    // every tick of the engine's rules and its output's
    VideoOutputPlatform* OutputPlatform = &SystemVideoOutputPlatform::Instance();  // the output's system calls
    std::atomic<std::uint64_t>* MediaTokens = &ProcessMediaTokens();
    // Where the audio plug-ins are looked up: beside the loaded libvlc.dll.
    std::wstring (*AudioRuntimeFolder)() = &LoadedRuntimeFolder;
    // Q9_VIDEO_FILE_CACHE and Q9_VIDEO_LOCAL_PREFETCH_AB, read once, here.
    MediaOptionSwitches OpenSwitches = MediaOptionSwitches::FromEnvironment();
    // The process's auxiliary-I/O isolation mode; its value-2 bit turns the timeline preview off.
    int (*AuxIoIsolationMode)() = &GetAuxIoIsolationMode;
};

class VlcBackend {
public:
    explicit VlcBackend(EngineEnvironment environment = {});
    ~VlcBackend();
    VlcBackend(const VlcBackend&) = delete;
    VlcBackend& operator=(const VlcBackend&) = delete;

    // The main window's diagnostics session (not owned; null: no logging).
    void SetDiagnostics(DiagnosticsSession* diagnostics);

    // Start-up: true means a cold start is under way on a worker, whose completion
    // message the main window hands to AttachPreparedInstance.
    bool Initialize(HWND videoWindow, bool vsrRequested, bool hdrRequested, std::wstring& errorText, bool keepNative);
    bool AttachPreparedInstance(std::uint64_t taskId, std::wstring& errorText);
    // Synchronous start on this thread, for renderer and GPU transitions.
    bool CreateInstance(std::wstring& errorText);
    bool CreatePlayer(std::wstring& errorText);

    // Native-output preflight: an instance for libVLC's own output, prepared on a worker
    // while the engine's output plays. The queries read the task in force; Current means
    // it was made for this player, output and media.
    bool ScheduleNativePreflight(std::wstring& errorText);
    void CancelNativePreflight();
    bool HasNativePreflight() const;
    bool IsNativePreflightReady() const;
    bool HasNativePreflightFailed() const;
    bool IsNativePreflightPrepared() const;
    bool IsNativePreflightCurrent() const;
    // The GPU (0 automatic, 1 high performance, 2 integrated) and RTX choice of a started
    // engine without media; on failure the previous choice is put back.
    bool ApplyColdStartRenderer(std::int32_t gpu, bool vsr, bool hdr, std::wstring& errorText);

    // Renderer changes of a running engine. Each rebuilds the engine on this thread
    // around the playing media (same file, position, pause, volume, rate and tracks) and,
    // when that fails, runs the same rebuild with the previous configuration; the error
    // text then tells both outcomes. None starts while a media switch, a release, a cold
    // start or another change is under way.
    bool CheckRendererChangeAllowed(std::wstring& errorText, const wchar_t* operation);
    bool ReconfigureWithPositionCapture(bool vsr, bool hdr, std::wstring& errorText, bool force);
    bool EnterSoftwareVsr(bool vsr, std::wstring& errorText);
    bool RearmHdrForNextMedia(bool vsr, bool hdr, std::wstring& errorText);  // reopens nothing
    bool RestoreRenderer(std::int32_t gpu, std::wstring& errorText);
    bool ChangeGpu(std::int32_t gpu, std::wstring& errorText);
    // VSR switched through Q9_RTX_VSR_LIVE, without a rebuild, when the runtime reads it.
    bool SetLiveVsr(bool on, std::wstring& errorText);
    // The move to libVLC's own output on a current prepared preflight; never a libvlc_new
    // here (only a failed commit's rollback to the engine's output makes one).
    bool CommitPreparedNativeOutput(std::wstring& errorText);
    bool SwitchToNativeOutput(std::wstring& errorText);
    // Pictures the native output displayed for the current media; 0 when not known.
    std::uint64_t GetDisplayedPictures() const;
    // The surface changed size or may have moved to another display.
    void ResizeVideoOutput(bool forceProbe);

    // Ordered synchronous release of the player and the instance; always true.
    bool ReleasePlayer();
    // Back to the empty engine, also abandoning a cold start. Waits for a release worker
    // that has not finished, so callers come here only once IsAsyncReleaseDone holds.
    void Teardown();
    // The asynchronous release: a switch stuck behind a previous player that never
    // stopped retires that player; the close hands over everything.
    bool RetireStuckPlayer(RetiredPlayback& retired);
    bool BeginAsyncShutdown();  // always true
    bool IsAsyncReleaseDone() const;
    bool ReapAsyncRelease();  // false while the worker still runs
    // Reopens the current file in place after a stall, once per file.
    bool QueuePlaybackRecovery();

    // Media open and switch. A playing media is stopped asynchronously and the new one
    // waits until the player has stopped (the pump runs from the open, the main window's
    // poll and its stopped-state message); WM_APP_VLC_MEDIA_CHANGED then confirms it.
    bool OpenMedia(const std::wstring& path);
    bool OpenQueuedMedia(QueuedOpenRequest request);
    void PumpPendingMediaSwitch();
    bool OnMediaChangedConfirmed(std::uint64_t token);
    bool ConsumeMediaConfirmation();
    void ResetRestoreState(std::int64_t positionUs);
    void SetResumeRecord(TrackSelection selection);
    void RestorePauseFlags(bool paused, bool stopped);
    bool IsPreviousMediaStopping() const;
    bool IsMediaSwitchPending() const;

    // Transport and playback settings. A rate, subtitle scale or seek fraction that is
    // not finite is refused and changes nothing.
    bool Play(bool restart);
    void Pause();
    void TogglePause();
    bool Stop();
    void Seek(std::int64_t targetUs);
    void SeekToFraction(double fraction);
    bool SetRate(float rate);
    void SetVolume(std::int32_t percent);
    void SetSubtitleScale(float scale);
    void SetViewMode(std::int32_t mode);  // 0 fit, 1 fill, 2 original size; clamped
    void ApplyViewMode();
    void SetHold(bool hold);
    void RecordTransportAck(bool paused, std::uint64_t commandTick);
    void LogTransportAck(std::int32_t observedState);

    // Tracks.
    std::vector<TrackListEntry> ListTracks(TrackKind kind) const;
    bool SelectTrack(TrackKind kind, std::int64_t index);
    bool DisableSubtitles();
    bool AddSubtitleFile(const std::wstring& path);
    bool DetectCurrentTracks(bool* audioTracksExist, bool* subtitleTracksExist);
    bool IsTrackSelected(TrackKind kind, const std::wstring& key, const std::wstring& label) const;

    // Position and track restore, driven by the main window's poll (tracks first).
    void RestoreTracks();
    void RestorePosition();
    PositionRestoreGate::Verdict EvaluateRestoreStartupGate();
    PlaybackProgressSample SnapshotPlaybackProgress() const;

    // Audio output: the modes for the next start, the switch of a running player, the
    // WASAPI endpoint recovery of the 300 ms poll and the proven audio path.
    void StoreAudioModes(std::int32_t output, std::int32_t clock);
    bool SetAudioOutput(std::int32_t output, std::wstring& errorText);
    void RecoverWasapiEndpoint();
    std::wstring DescribeAudioPath() const;

    // The main window's answers to its failure reports.
    void AllowHostHdrFallback(bool allowed);  // for the media in CurrentPath
    void DisableSw420Vsr();                   // for the rest of the engine's life
    void ClearVsrUnsupportedChroma();         // VSR runs: the chroma it refused no longer counts

    // Player and media information; -1 (0 for the delay) without a player.
    int GetPlayerState() const;
    std::int64_t GetTime() const;
    std::int64_t GetLength() const;
    std::int64_t GetAudioDelay() const;
    bool IsPlaying() const;
    bool IsTransitionActive() const;
    MediaStatsSnapshot GetMediaStats() const;
    MediaStreamInfo CollectMediaInfo() const;
    std::wstring GetAudioDecodeLabel() const;

    // Copies of the engine's parts; no libVLC call, no side effects.
    std::wstring CurrentMediaPath() const;
    bool HasCurrentMedia() const { return !CurrentPath.empty(); }
    std::uint64_t PlayerSessionId() const;    // an atomic load; 0 while no player exists
    std::uint64_t CurrentMediaToken() const;  // 0 while no media is set
    TrackSelection GetTrackSelection() const;
    PlayerStatus GetPlayerStatus() const;
    MediaSwitchStatus GetSwitchStatus() const;
    TransportStatus GetTransportStatus() const;
    RestoreStatus GetRestoreStatus() const;
    PlaybackSettingsStatus GetPlaybackSettings() const;
    LogEvidence GetLogEvidence() const;
    PendingHdrFailure GetPendingHdrFailure() const;  // under the slot's mutex
    std::uint64_t GetPendingSw420Failure() const;    // under the slot's mutex
    // The one claim of a reported failure, compared and cleared under the slot's mutex.
    bool ClaimHdrFailure(std::uint64_t session, HdrFailureKind kind);
    bool ClaimSw420Failure(std::uint64_t session);
    std::wstring GetUnsupportedUpscaleChroma() const;
    bool IsSw420BridgeActiveWithVsrOff() const;

    // Timeline preview: a picture of `path` at `timeUs` reaches `window` as `message`
    // (wParam 0, lParam an id that ClaimTimelinePreviewResult exchanges for the result
    // once), answered from the cache or made in the background. False when refused.
    using TimelinePreviewState = ::TimelinePreviewState;
    using TimelinePreviewPixels = ::TimelinePreviewPixels;
    bool RequestTimelinePreview(const std::wstring& path, std::uint64_t sizeBytes, std::uint64_t lastWriteTicks,
                                std::int64_t timeUs, std::uint64_t generation, HWND window, UINT message);
    // Cancels what is in flight; `generation` 0 is the current one plus one.
    void InvalidateTimelinePreview(std::uint64_t generation);
    // False for an id that holds nothing (forged, claimed already, or evicted).
    bool ClaimTimelinePreviewResult(std::uint64_t id, TimelinePreviewResult& result);
    std::size_t TimelinePreviewResultsWaiting() const;

    // The output's state. Custom-output values read false or 0 while the native output
    // draws; the setters are the only side effects.
    std::wstring OutputLabel() const;
    bool IsOutputFrameInvalid() const;
    bool IsOutputResizePending() const;   // the player's own output owes a swap-chain resize; no lock
    bool IsOutputResizeDeferred() const;  // the last resize owes the display probe's commit
    bool ReadLockedOutputFlag() const;    // the renderer's published type-2 report

    GlassLuminanceSnapshot GetGlassLuminanceSnapshot() const;
    RendererStatsSnapshot GetRendererStatsSnapshot();  // takes the output's callback-status lock
    OutputModeState GetOutputModeState() const;
    HudGlassState GetHudGlassState() const;
    RendererProcessingStatus ReadHdrStateLocked();  // takes the output's callback-status lock
    void SetLastFrameCapture(bool enable, std::int32_t intervalMs);
    // The last frame presented again behind the settings panel, without waiting.
    bool RedrawLastFrame();
    // The output's last captured 960 x 540 frame.
    bool CopyLastFrame(CapturedFrame& frame);
    bool SetHostHdr(bool on);
    std::uint64_t OutputGeneration() const;
    std::uint64_t OutputEpochStartTick() const;
    std::uint64_t CustomOutputEpoch() const;
    bool IsPq10OutputActive() const;
    bool IsPq10HdrReady() const;
    bool IsHdrColorSpaceActive() const;
    std::uint32_t GetHostHdrFailure() const;
    bool IsHostHdrActive() const;
    bool IsHostHdrRequested() const;

    // The player's own Direct3D 11 output, whose header is its contract.
    D3D11VideoOutput& VideoOutput() { return Output; }
    // libVLC's media player, for callers that read libVLC directly; null without one.
    libvlc_media_player_t* MediaPlayer() const { return Objects.Player.Get(); }

private:
    // The engine's state, one part per concern, each reset in one place (see its header).
    EngineEnvironment Environment;  // fixed at construction
    RendererChoice Renderer;        // window, output choice, RTX requests
    PlaybackSettings Settings;      // what every new player gets
    LogObservations Observed;       // the only state libVLC's log threads touch
    D3D11VideoOutput Output;        // the player's own output; outlives the player
    PlayerObjects Objects;          // instance, player, event context; released in one order
    MediaSwitch Switch;             // tokens, the pending media, the switch's flags
    std::wstring CurrentPath;       // the media in the player or on its way; kept across rebuilds
    TransportState Transport;       // intent, user seek, acknowledgement
    RestoreState Restore;           // position and track restore
    PlaybackRecovery Recovery;      // the one stall recovery per file
    ColdStart Startup;              // the cold start in flight
    NativePreflight Preflight;      // the native-output preflight in flight
    AsyncRelease Releasing;         // the player handed to a release worker
    std::shared_ptr<TimelinePreviewMailbox> PreviewMailbox;  // results waiting for their window
    std::shared_ptr<TimelinePreviewState> TimelinePreview;   // the preview of the current player

    std::uint64_t Now() const { return Environment.Time->Now(); }
    DiagnosticsSession* Diagnostics() const { return Observed.Diagnostics; }
    bool LogsOn() const { return IsDiagnosticsOn(Diagnostics()); }
    void Log(const std::wstring& line) const;  // only while diagnostics are on
    template <typename Step>
    bool TimedStep(const wchar_t* stage, Step&& step) {
        return RunBackendStep(Diagnostics(), stage, static_cast<Step&&>(step), *Environment.Time);
    }
    libvlc_media_player_t* Player() const { return Objects.Player.Get(); }
    bool IsSwitching() const { return Switch.IsSwitching(); }
    // A media token that is never 0.
    std::uint64_t DrawMediaToken();
    LibVlcArgumentInputs ArgumentInputs() const;
    void ApplyArgumentDecisions(const LibVlcArguments& arguments);
    // Attaches `path` as a subtitle slave of the player; false when refused.
    bool AttachSubtitleSlave(const std::wstring& path);
    void CollectTrackInfo(libvlc_track_type_t type, MediaStreamInfo& info) const;
    void DropPositionRestore();
    void DropResumeTarget();
    // The player's session is over: steps shared by the synchronous and the asynchronous
    // release.
    void EndPlayerSession();
    // Moves every libVLC object of the engine into a release worker's state.
    void HandOver(AsyncReleaseState& state);
    // A new preview state with its parser and worker for the new player, or none.
    void CreateTimelinePreview();

    // The renderer transactions: each body tears the engine down, writes one
    // configuration, builds it again and puts the snapshot's playback back.
    NativePreflightKey CurrentPreflightKey() const;
    bool TryColdStartRenderer(bool native, std::int32_t gpu, bool vsr, bool hdr, std::wstring& errorText);
    TransitionSnapshot CaptureTransition() const;
    bool ReconfigureRenderer(const TransitionSnapshot& snapshot, bool vsr, bool hdr, std::wstring& errorText);
    bool RestoreCustomOutput(const TransitionSnapshot& snapshot, bool native, std::int32_t gpu,
                             std::wstring& errorText);
    bool SwitchGpu(const TransitionSnapshot& snapshot, std::int32_t gpu, std::wstring& errorText);
    bool CommitOutputTransition(const TransitionSnapshot& snapshot, PreparedNativeOutput& prepared, bool native,
                                std::wstring& errorText);
    bool PrepareNextMediaRenderer(bool vsr, bool hdr, std::wstring& errorText);
    // The common tail: the media reopened in place (an empty path counts as reopened),
    // then its tracks, volume, rate, position and pause put back.
    bool ReopenInPlace(const std::wstring& path);
    void PutPlaybackBack(const TransitionSnapshot& snapshot, std::int32_t volume, float rate, bool restorePosition);
    // Refuses a change with `text` and the deferral line.
    bool DeferRendererChange(std::wstring& errorText, const wchar_t* operation, const wchar_t* text) const;
    void LogPhase(const std::wstring& head, const wchar_t* phase, std::uint64_t since, const wchar_t* tail) const;
    void LogReconfigurePhase(const wchar_t* phase, std::uint64_t since) const;
    void LogRestoreCustomPhase(bool native, const wchar_t* phase, std::uint64_t since) const;
    void LogGpuSwitchPhase(const wchar_t* phase, std::uint64_t since) const;
    void LogOutputCommitPhase(bool native, const wchar_t* phase, std::uint64_t since) const;
};
