// The records the engine's state queries return to the main window, the diagnostics
// text and the tests: copies of the engine's parts (player, media switch, transport,
// restore, playback settings, libVLC log evidence) and of its video output's state
// (display mode, HUD glass, renderer report, luminance sample, callback counters), and a
// pending HDR failure. Plain values; none refers back into the engine.
#pragma once

#include "engine/EngineCodes.h"
#include "video/VideoOutputStatus.h"

#include <windows.h>

#include <cstdint>
#include <string>

// The libVLC objects and the start-up and release work the engine holds.
struct PlayerStatus {
    bool HasInstance = false;
    bool HasPlayer = false;
    bool HasEventContext = false;
    std::uint64_t SessionId = 0;  // 0 while no player exists
    HWND VideoWindow = nullptr;   // the surface the output draws into
    bool NativeOutput = false;    // libVLC's own output draws instead of the engine's
    bool VsrRequested = false;
    bool HdrRequested = false;
    bool HostHdrFallback = false;        // the host HDR pass may stand in for the current media
    std::wstring ConfigurationSummary;   // of the last argument list
    std::uint64_t StartupTaskId = 0;     // the cold start in flight; 0 none
    HWND StartupParentWindow = nullptr;  // where its completion message goes
    bool ReleaseHeld = false;            // a player was handed to a release worker
};

// The media switch of the media in CurrentMediaPath.
struct MediaSwitchStatus {
    std::uint64_t CurrentMediaToken = 0;
    std::uint64_t AppliedMediaToken = 0;  // last handed to the player and not rejected
    bool MediaPending = false;            // a media waits for the player to stop
    std::uint64_t PendingMediaToken = 0;
    bool SwitchWaitingForStop = false;
    bool AwaitingMediaChanged = false;
    bool PlayRequested = false;
    bool PlayQueued = false;
    bool SwitchStopTimedOut = false;  // the previous media took 3000 ms or more to stop
    std::uint64_t SwitchStartTick = 0;
    std::uint64_t LastOpenTick = 0;
    std::uint64_t TrackedReopenToken = 0;  // the reopen whose confirmation is watched
};

// The user's transport intent, the last user seek and a transport command awaiting its
// acknowledgement line.
struct TransportStatus {
    bool PausedByUser = false;
    bool Stopped = false;
    bool PauseWhenStarted = false;
    bool StopWhenStarted = false;
    std::uint64_t PlayGraceUntil = 0;  // a paused player counts as playing until this tick
    bool Hold = false;
    std::uint64_t SeekSerial = 0;
    std::uint64_t LastSeekTick = 0;
    std::int64_t LastSeekTargetUs = -1;
    std::uint64_t LastSeekMediaToken = 0;  // 0 after a refused seek
    std::uint64_t AckCommandTick = 0;      // 0: no command awaits its line
    std::int64_t AckTimeUs = -1;
};

// The position and track restore of the current media, and the stall recovery's file.
struct RestoreStatus {
    std::int64_t ResumeTargetUs = -1;
    bool RestoreSeekIssued = false;
    bool TrackRestorePending = false;
    bool TrackVerifyPending = false;
    bool TrackRestoreApplying = false;
    bool ExternalSubtitleDone = false;
    std::uint32_t ExternalSubtitleAttempts = 0;
    std::uint64_t LastRestoreActionTick = 0;
    std::wstring TrackedReopenPath;  // the file the stall recovery reopened once
};

// The settings every new player gets, and the audio requests for the next start.
struct PlaybackSettingsStatus {
    std::int32_t Volume = 75;
    float RateFactor = 1.0f;
    float SubtitleTextScale = 0.85f;
    VideoViewMode ViewMode = VideoViewMode::Fit;
    float AppliedVideoScale = -1.0f;  // -1: display fit is in force
    AudioOutputChoice AudioOutputRequest = AudioOutputChoice::Automatic;
    AudioClockChoice AudioClockRequest = AudioClockChoice::Default;
};

// What libVLC's log has shown for the current player and media; hints, read unlocked.
struct LogEvidence {
    std::int32_t VsrUpscaleWidth = 0;
    std::int32_t VsrUpscaleHeight = 0;
    bool LiveVsrReported = false;
    bool D3d11OpenSeen = false;
    bool Hdr10ColorspaceSeen = false;
    std::uint32_t VsrUnsupportedChroma = 0;  // FourCC, first character in the low byte
    bool PassthroughFallbackSeen = false;
    bool Sw420BridgeSeen = false;
    bool HostHdrFallbackSeen = false;
    AudioPath Audio = AudioPath::Unverified;
    std::uint32_t LoggedLineCount = 0;
    std::uint32_t OutputFailureLineCount = 0;  // converter rejections, counted with logging off too
    bool HdrGenerateActive = false;            // the instance generates RTX HDR
    bool Sw420Active = false;                  // the instance runs software 4:2:0 VSR
    bool WasapiRecoveryPending = false;        // an endpoint recovery waits for its tick
    std::uint32_t WasapiRecoveryAttempts = 0;  // recoveries run for the current media
};

struct OutputModeState {
    bool DisplayHdr = false;              // the last successful display probe found HDR10
    bool PqActive = false;                // the display's colour space is PQ BT.2020 (DXGI 12 or 14)
    std::uint8_t AdvancedColorState = 0;  // as the display probe reports it
    bool AdvancedColorKnown = false;
    bool ProbeValid = false;
    std::uint32_t BitsPerColor = 0;
    std::uint32_t ColorSpace = 0;  // DXGI colour space
    std::uint32_t PeakNits = 0;    // 0 when the display reports none
};

struct HudGlassState {
    bool Requested = false;
    bool ShaderReady = false;
    std::uint64_t SameFrameComposites = 0;
    std::uint32_t LastGlassHresult = 0;
};

struct RendererProcessingStatus {
    bool Known = false;
    bool VsrActive = false;
    bool RtxHdrActive = false;
};

struct PendingHdrFailure {
    std::uint64_t SessionId = 0;
    HdrFailureKind Kind = HdrFailureKind::None;
};

// The output's luminance sample of the chrome regions (-1 when not measured).
struct GlassLuminanceSnapshot {
    bool Measured = false;
    float Top = -1.0f;
    float Bottom = -1.0f;
    std::uint32_t SourceWidth = 0;
    std::uint32_t SourceHeight = 0;
    std::int32_t State = 0;
    std::uint64_t Samples = 0;
    std::uint64_t Busy = 0;
    std::uint64_t Failures = 0;
    std::int32_t DecodeMode = 0;     // 1 sRGB 8-bit, 2 FP16, 3 PQ 10-bit, 4 HLG 10-bit
    std::uint32_t SourceFormat = 0;  // DXGI format of the sampled texture
    std::uint32_t StagingFormat = 0;
    std::uint32_t LastResult = 0;  // HRESULT of the last sampling step
    std::int32_t InputTransfer = 0;
    std::int32_t OutputTransfer = 0;
    bool PqOutput = false;
};

// The output's callback counters and sizes, copied field by field; the three format
// codes come from one read of the output's content format word.
struct RendererStatsSnapshot {
    std::uint64_t SetupCalls = 0;
    std::uint64_t UpdateOutputCalls = 0;
    std::uint64_t UpdateFailures = 0;
    std::uint64_t MakeCurrentCalls = 0;
    std::uint64_t SelectPlaneCalls = 0;
    std::uint64_t SwapCalls = 0;
    std::int32_t FaultStage = 0;
    std::uint64_t SharedTextureReuses = 0;
    std::uint32_t SharedTextureWidth = 0;
    std::uint32_t SharedTextureHeight = 0;
    std::uint32_t SharedTextureError = 0;  // HRESULT of the last failed shared texture, 0 after success
    bool KeyedMutex = false;
    std::uint32_t SwapChainWidth = 0;
    std::uint32_t SwapChainHeight = 0;
    std::uint32_t ContentTransfer = 0;  // transfer code of the stream; 0 before a format is known
    std::uint32_t OutputTransfer = 0;   // transfer code the output renders with
    std::uint32_t FrameFormat = 0;      // 1 R8G8B8A8, 2 R10G10B10A2, 3 R16G16B16A16 float
    std::uint64_t PresentedFrames = 0;
    std::uint32_t LastPresentResult = 0;
    std::uint32_t DeviceRemovedReason = 0;
    VideoOutputStatus::PresentTiming Presents;  // waits, gaps, refused and skipped presents, sizes
    std::uint64_t ResizeFailures = 0;           // failed back-buffer resizes, never reset
    std::int32_t ConsecutiveResizeFailures = 0;
    std::uint32_t ResizeResult = 0;  // HRESULT of the last ResizeBuffers
    bool ResizeInProgress = false;
    std::uint64_t ResizeGuardPresents = 0;
    bool ProbeCommitMissed = false;
    bool DisplayTransitionPending = false;
    bool ProbeFresh = false;
    bool DisplayHdr = false;
};
