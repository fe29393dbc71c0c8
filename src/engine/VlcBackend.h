// The media engine: owns the libVLC instance, the media player, the player event
// context handed to libVLC's callbacks, the player's own Direct3D 11 output and the
// shared states of its worker threads. One per main window, a member of its state
// object; every operation belongs to the user-interface thread. Workers get only the
// shared task records, and libVLC's threads reach the engine only through
// PlayerEventContext (player callbacks, VlcLogCallback).
#pragma once

#include "diagnostics/DiagnosticsSession.h"
#include "engine/AudioOutputPlugins.h"
#include "engine/EngineStateRecords.h"
#include "engine/HdrFailureSlot.h"
#include "engine/LibVlcArguments.h"
#include "engine/MediaStatsSnapshot.h"
#include "engine/MediaStreamInfo.h"
#include "engine/PlaybackProgressSample.h"
#include "engine/PlayerEventContext.h"
#include "engine/PositionRestoreGate.h"
#include "engine/QueuedOpenRequest.h"
#include "engine/RetiredPlayback.h"
#include "engine/Sw420FailureSlot.h"
#include "engine/TrackListEntry.h"
#include "engine/TransportProgressGate.h"
#include "engine/WasapiRecoverySlot.h"
#include "persistence/TrackSelection.h"
#include "video/D3D11VideoOutput.h"

#include <vlc/vlc.h>

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

inline constexpr UINT WM_APP_VLC_STARTUP_DONE = WM_APP + 0x39;  // wParam start-up task id

// True while `diagnostics` is set and its log is on.
bool IsDiagnosticsOn(DiagnosticsSession* diagnostics);

// Runs `step` once and returns its result (true for a step without one). While
// diagnostics are on, it is framed by "VIDEO_BACKEND_STEP_BEGIN | stage=..." and
// "VIDEO_BACKEND_STEP_END | stage=... | elapsed_ms=..." lines; a failure to write either
// line never stops the step. `tick` reads milliseconds.
template <typename Step>
bool RunBackendStep(DiagnosticsSession* diagnostics, const wchar_t* stage, Step&& step,
                    std::uint64_t (*tick)() = [] { return static_cast<std::uint64_t>(GetTickCount64()); }) {
    auto run = [&step]() -> bool {
        if constexpr (std::is_void_v<std::invoke_result_t<Step&>>) {
            step();
            return true;
        } else {
            return static_cast<bool>(step());
        }
    };
    if (diagnostics == nullptr || !IsDiagnosticsOn(diagnostics)) return run();
    const std::uint64_t start = tick();
    try {
        diagnostics->Log(L"VIDEO_BACKEND_STEP_BEGIN | stage=" + std::wstring(stage) +
                         L" | thread=" + std::to_wstring(GetCurrentThreadId()));
    } catch (...) {
    }
    const bool result = run();
    try {
        diagnostics->Log(L"VIDEO_BACKEND_STEP_END | stage=" + std::wstring(stage) + L" | thread=" +
                         std::to_wstring(GetCurrentThreadId()) + L" | elapsed_ms=" + std::to_wstring(tick() - start));
    } catch (...) {
    }
    return result;
}

class VlcBackend {
public:
    // Starts `proc(argument)` on a detached thread; false when no thread was started.
    using ThreadStarter = std::function<bool(LPTHREAD_START_ROUTINE proc, void* argument)>;
    static bool StartDetachedThread(LPTHREAD_START_ROUTINE proc, void* argument);

    static constexpr int kColdStartLimit = 3;

    // One cold start, shared by the engine's Startup and the worker's argument block.
    struct StartupTask {
        StartupTask() = default;
        ~StartupTask();  // releases an instance nobody took over
        StartupTask(const StartupTask&) = delete;
        StartupTask& operator=(const StartupTask&) = delete;

        std::mutex Mutex;                   // guards everything below except Id and ParentWindow
        std::atomic<bool> Abandoned{false}; // the engine gave the task up (also read once unlocked)
        bool Done = false;
        std::uint64_t Id = 0;
        HWND ParentWindow = nullptr;        // receives WM_APP_VLC_STARTUP_DONE
        libvlc_instance_t* Instance = nullptr;  // owned until AttachPreparedInstance takes it
        std::wstring ErrorText;
        std::uint64_t RuntimeSetupMs = 0;
        std::uint64_t LibvlcNewMs = 0;
        std::uint64_t WorkerTotalMs = 0;
    };

    // Everything a release worker gives back, shared by the engine's AsyncRelease and the
    // one worker. The UI thread fills it while GoWord is 0; after GoWord is 1 only the
    // worker touches the handed-over fields, and the UI thread reads only Released.
    struct AsyncReleaseState {
        AsyncReleaseState() = default;
        ~AsyncReleaseState();  // never calls libVLC; deletes an event context still held
        AsyncReleaseState(const AsyncReleaseState&) = delete;
        AsyncReleaseState& operator=(const AsyncReleaseState&) = delete;

        libvlc_media_player_t* Player = nullptr;     // owned
        libvlc_instance_t* Instance = nullptr;       // owned; its log callback is unset first
        PlayerEventContext* EventContext = nullptr;  // owned; deleted after the player is gone
        libvlc_media_t* PendingMedia = nullptr;      // owned
        std::shared_ptr<StartupTask> Startup;        // shutdown only, marked abandoned
        bool SkipStop = false;                       // shutdown only: a stop is in flight or done
        std::atomic<std::uint32_t> GoWord{0};        // 0 while being filled, 1 release now
        std::atomic<bool> Released{false};           // written last by the worker
    };

    // Tests hand in the video output's platform; it must outlive the engine.
    explicit VlcBackend(RuntimeProbes probes = RuntimeProbes::Process(),
                        ThreadStarter startThread = &VlcBackend::StartDetachedThread,
                        VideoOutputPlatform& outputPlatform = SystemVideoOutputPlatform::Instance());
    ~VlcBackend();
    VlcBackend(const VlcBackend&) = delete;
    VlcBackend& operator=(const VlcBackend&) = delete;

    // Start-up: true means a cold start is under way on a worker, whose completion
    // message the main window hands to AttachPreparedInstance.
    bool Initialize(HWND videoWindow, bool vsrRequested, bool hdrRequested, std::wstring& errorText,
                    bool keepNative);
    bool AttachPreparedInstance(std::uint64_t taskId, std::wstring& errorText);
    // Synchronous start on this thread, for renderer and GPU transitions.
    bool CreateInstance(std::wstring& errorText);
    bool CreatePlayer(std::wstring& errorText);

    // Ordered synchronous release of the player and the instance; always true.
    bool ReleasePlayer();
    // Back to the empty engine, also abandoning a cold start. Waits for a release worker
    // that has not finished, so callers come here only once IsAsyncReleaseDone holds.
    void Teardown();

    // The asynchronous release: the UI thread hands every libVLC object to a detached
    // worker and only polls. A switch stuck behind a previous player that never stopped
    // retires that player; the close hands over everything.
    bool RetireStuckPlayer(RetiredPlayback& retired);
    bool BeginAsyncShutdown();  // always true
    bool IsAsyncReleaseDone() const;
    bool ReapAsyncRelease();    // false while the worker still runs
    // Reopens the current file in place after a stall, once per file.
    bool QueuePlaybackRecovery();

    int GetPlayerState() const;   // -1 without a player
    std::int64_t GetAudioDelay() const;  // 0 without a player
    bool ConsumeMediaConfirmation();

    // Media open and switch. The UI thread never waits for the player: a playing media is
    // stopped asynchronously and the new one waits as PendingMedia until the player has
    // stopped (the pump runs from the open, the main window's poll and its stopped-state
    // message); WM_APP_VLC_MEDIA_CHANGED then confirms it through OnMediaChangedConfirmed.
    bool OpenMedia(const std::wstring& path);
    bool OpenQueuedMedia(QueuedOpenRequest request);
    void PumpPendingMediaSwitch();
    bool OnMediaChangedConfirmed(std::uint64_t token);
    void ResetRestoreState(std::int64_t positionUs);
    void SetResumeRecord(TrackSelection selection);
    void RestorePauseFlags(bool paused, bool stopped);
    bool IsPreviousMediaStopping() const;
    // A media token that is never 0, drawn from MediaTokens.
    std::uint64_t DrawMediaToken();
    // The one process-wide token counter; MediaTokens points at it unless a test hands in
    // a counter of its own.
    static std::atomic<std::uint64_t>& ProcessMediaTokens();

    // Transport and playback settings (main window's dispatcher and 300 ms poll). A rate,
    // subtitle scale or seek fraction that is not finite is refused and changes nothing.
    bool Play(bool restart);
    void Pause();
    void TogglePause();
    bool Stop();
    void Seek(std::int64_t targetUs);
    void SeekToFraction(double fraction);
    std::int64_t GetTime() const;  // -1 without a player
    bool IsPlaying() const;
    bool IsTransitionActive() const;
    bool SetRate(float rate);
    void SetVolume(std::int32_t percent);
    void SetSubtitleScale(float scale);
    void SetViewMode(std::int32_t mode);
    void ApplyViewMode();
    void SetHold(bool hold);
    void RecordTransportAck(bool paused, std::uint64_t commandTick);
    void LogTransportAck(std::int32_t observedState);

    // Tracks: kind 0 audio, any other kind subtitles.
    std::vector<TrackListEntry> ListTracks(int kind) const;
    bool SelectTrack(int kind, std::int64_t index);
    bool DisableSubtitles();
    bool AddSubtitleFile(const std::wstring& path);

    // Media information.
    MediaStatsSnapshot GetMediaStats() const;
    MediaStreamInfo CollectMediaInfo() const;
    void CollectTrackInfo(libvlc_track_type_t type, MediaStreamInfo& info) const;
    std::int64_t GetLength() const;  // -1 without a player
    std::wstring GetAudioDecodeLabel() const;

    // Position and track restore, driven by the main window's poll (tracks first).
    void RestorePosition();
    void RestoreTracks();
    int EvaluateRestoreStartupGate();
    PlaybackProgressSample SnapshotPlaybackProgress() const;
    bool DetectCurrentTracks(bool* audioTracksExist, bool* subtitleTracksExist);
    bool IsTrackSelected(int kind, const std::wstring& key, const std::wstring& label) const;

    // Audio output: the requested modes for the next start, the switch of a running
    // player, the WASAPI endpoint recovery of the 300 ms poll and the proven audio path.
    void StoreAudioModes(std::int32_t output, std::int32_t clock);
    bool SetAudioOutput(std::int32_t output, std::wstring& errorText);
    void RecoverWasapiEndpoint();
    std::wstring DescribeAudioPath() const;
    // Where the audio plug-ins are looked up: beside the loaded libvlc.dll unless a test
    // hands in its own runtime folder.
    std::wstring (*AudioRuntimeFolder)() = &LoadedRuntimeFolder;

    // State queries of the main window, the diagnostics text and the resolution sample:
    // copies of engine and output values, no libVLC call, no side effects except the two
    // setters. Custom-output values read false or 0 while the native output draws.
    std::wstring OutputLabel() const;
    bool IsOutputFrameInvalid() const;
    GlassLuminanceSnapshot GetGlassLuminanceSnapshot() const;
    RendererStatsSnapshot GetRendererStatsSnapshot();  // takes the output's callback-status lock
    TrackSelection GetTrackSelection() const { return CurrentTracks; }
    OutputModeState GetOutputModeState() const;
    void SetLastFrameCapture(bool enable, std::int32_t intervalMs);
    bool SetHostHdr(bool on);
    std::uint64_t OutputGeneration() const;
    HudGlassState GetHudGlassState() const;
    bool IsPq10OutputActive() const;
    bool IsPq10HdrReady() const;
    bool IsHdrColorSpaceActive() const;
    std::uint32_t GetHostHdrFailure() const;
    bool IsHostHdrActive() const;
    bool IsHostHdrRequested() const;
    bool IsMediaSwitchPending() const { return IsSwitching(); }
    bool IsSw420BridgeActiveWithVsrOff() const { return !VsrRequested && !StrictVsrReconfigure && Sw420BridgeSeen; }
    std::uint64_t OutputEpochStartTick() const;
    std::uint64_t CustomOutputEpoch() const;
    PendingHdrFailure GetPendingHdrFailure();
    std::uint64_t GetPendingSw420Failure();
    RendererProcessingStatus ReadHdrStateLocked();
    std::wstring GetUnsupportedUpscaleChroma() const;

    // Milliseconds on the engine's clock (GetTickCount64 unless a test hands in its own).
    std::uint64_t (*Clock)() = [] { return static_cast<std::uint64_t>(GetTickCount64()); };
    std::uint64_t Now() const { return Clock(); }
    std::atomic<std::uint64_t>* MediaTokens = &ProcessMediaTokens();  // where media tokens come from

    static DWORD WINAPI StartupThreadProc(void* argument);
    static DWORD WINAPI PreflightDisposeThreadProc(void* argument);
    static DWORD WINAPI AsyncRetireThreadProc(void* argument);
    static DWORD WINAPI ShutdownReleaseThreadProc(void* argument);
    static void RunShutdownRelease(AsyncReleaseState& state);

    // Members read and written by the engine's Parts and the main window; libVLC's threads
    // write the log-observed ones with plain stores, which the UI thread reads as hints.
    HWND VideoWindow = nullptr;
    bool VsrRequested = false;
    bool HdrRequested = false;
    std::atomic<std::int32_t> AudioOutputRequest{0};  // 0 automatic, 1 waveout, 2 mmdevice
    std::atomic<std::int32_t> AudioClockRequest{0};   // 0 default, 1 input clock
    bool NativeOutput = false;       // libVLC's own output draws into VideoWindow
    std::int32_t Volume = 75;
    std::int32_t ViewMode = 0;
    std::atomic<bool> PassthroughFallbackSeen{false};
    std::atomic<bool> Sw420BridgeSeen{false};
    std::atomic<bool> HostHdrFallbackSeen{false};
    WasapiRecoverySlot WasapiRecovery;
    std::atomic<std::int32_t> AudioPathState{0};  // 0 unverified .. 4 WASAPI stream selected
    bool StrictVsrReconfigure = false;
    bool HostHdrFallback = false;
    std::uint64_t SeekSerial = 0;
    std::uint64_t LastSeekTick = 0;
    std::int64_t LastSeekTargetUs = -1;
    std::uint64_t LastSeekMediaToken = 0;
    std::uint64_t AckCommandTick = 0;
    std::uint64_t AckMediaToken = 0;
    std::int64_t AckTimeUs = -1;
    bool AckPaused = false;
    float AppliedVideoScale = -1.0f;
    std::int32_t LastResizeWidth = 0;
    std::int32_t LastResizeHeight = 0;
    float RateFactor = 1.0f;
    float SubtitleTextScale = 0.85f;
    std::atomic<DiagnosticsSession*> Diagnostics{nullptr};  // not owned; null means no logging
    std::atomic<std::uint32_t> LoggedLineCount{0};
    std::atomic<std::uint32_t> OutputFailureLineCount{0};
    HdrFailureSlot HdrFailure;
    std::atomic<bool> HdrGenerateActive{false};
    bool Sw420Disabled = false;
    std::atomic<bool> Sw420Active{false};
    Sw420FailureSlot Sw420Failure;
    std::wstring ConfigurationSummary;
    TrackSelection CurrentTracks;
    bool TrackRestorePending = false;
    TrackSelection VerifyTracks;
    std::uint64_t VerifyMediaToken = 0;
    std::uint32_t VerifyAttempts = 0;
    bool TrackVerifyPending = false;
    bool TrackRestoreApplying = false;
    bool ExternalSubtitleDone = false;
    std::uint32_t ExternalSubtitleAttempts = 0;
    bool RecoveryReopen = false;
    std::uint32_t TrackRestoreAttempts = 0;
    std::int64_t ResumeTargetUs = -1;
    std::uint32_t RestoreSeekIssued = 0;
    std::uint64_t RestoreSeekTick = 0;
    std::uint64_t WaitSeekableSince = 0;
    bool WaitSeekableLogged = false;
    std::uint64_t LastRestoreActionTick = 0;
    std::uint64_t LastOpenTick = 0;
    bool Hold = false;
    bool PauseWhenStarted = false;
    bool StopWhenStarted = false;
    bool PausedByUser = false;
    bool Stopped = false;
    std::uint64_t PlayGraceUntil = 0;
    libvlc_instance_t* Instance = nullptr;     // owned reference
    libvlc_media_player_t* Player = nullptr;   // owned
    PlayerEventContext* EventContext = nullptr;  // owned
    std::atomic<std::uint64_t> SessionId{0};   // 0 while no player exists
    std::uint64_t CurrentMediaToken = 0;
    std::uint64_t AppliedMediaToken = 0;
    libvlc_media_t* PendingMedia = nullptr;    // one owned reference
    std::uint64_t PendingMediaToken = 0;
    bool SwitchWaitingForStop = false;
    bool AwaitingMediaChanged = false;
    bool PlayRequested = false;
    bool PlayQueued = false;
    bool SwitchStopTimedOut = false;
    bool SwitchTimeoutLogged = false;
    std::uint64_t SwitchStartTick = 0;
    // Bookkeeping of the one stall recovery per file: set only by the playback recovery,
    // emptied by every fresh open (never set by a queued open).
    std::wstring TrackedReopenPath;
    std::uint64_t TrackedReopenToken = 0;
    std::uint64_t TrackedReopenConfirmedToken = 0;
    std::wstring CurrentPath;
    // The VSR observation block, written by the log callback.
    std::atomic<std::int32_t> VsrUpscaleWidth{0};
    std::atomic<std::int32_t> VsrUpscaleHeight{0};
    std::atomic<bool> LiveVsrReported{false};
    std::atomic<bool> D3d11OpenSeen{false};
    std::atomic<bool> Hdr10ColorspaceSeen{false};
    std::atomic<std::uint32_t> VsrUnsupportedChroma{0};
    PositionRestoreGate RestoreGate;
    TransportProgressGate ProgressGate;
    D3D11VideoOutput Output;
    std::shared_ptr<StartupTask> Startup;
    std::shared_ptr<AsyncReleaseState> AsyncRelease;  // the player handed to a release worker

private:
    bool IsSwitching() const { return PendingMedia != nullptr || SwitchWaitingForStop; }
    void ClearIntentFlags();
    void DropPositionRestore();
    void DropResumeTarget();
    void AddMediaOptions(libvlc_media_t* media, const std::wstring& path);
    // Attaches `path` as a subtitle slave of the player; false when refused.
    bool AttachSubtitleSlave(const std::wstring& path);
    bool LogsOn() const { return IsDiagnosticsOn(Diagnostics); }
    void Log(const std::wstring& line) const;  // only while diagnostics are on
    struct StartupArguments {
        std::shared_ptr<StartupTask> Task;
        std::vector<std::string> Options;
    };
    static void RunColdStartup(StartupArguments& arguments);
    void ResetVsrObservations();
    void ApplyArgumentDecisions(const LibVlcArguments& arguments);
    void AbandonStartup();
    // Steps shared by the synchronous and the asynchronous release.
    void ResetPlayerBoundState();
    void ClearSwitchState();
    // A new release state with its worker waiting on the go word; null when no thread started.
    std::shared_ptr<AsyncReleaseState> StartReleaseWorker(LPTHREAD_START_ROUTINE proc);

    RuntimeProbes Probes;
    ThreadStarter StartThread;
};
