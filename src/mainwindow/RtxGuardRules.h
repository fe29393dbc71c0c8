// The rules of the UI poll's HDR and RTX guard and of its playback sample, as pure
// functions of what the poll reads: the luminance mode, the SDR reference and its
// freshness, the cause of a backward media clock and of a frame-pacing event. Any
// thread; the poll (UI thread) keeps the records.
#pragma once

#include "engine/MediaStatsSnapshot.h"
#include "engine/PlaybackHealthDetectors.h"

#include <cstdint>

enum class LuminanceMode { None, SdrReference, RtxSampling };

struct LuminanceModeInputs {
    bool RtxHdrRequested = false;
    bool OwnOutput = false;  // the player's own output, not libVLC's native one
    bool HasPlayer = false;
    bool HostHdrRequested = false;
    bool HdrGenerateActive = false;  // libVLC's HDR-generate option
    bool FailureLatch = false;       // RTX HDR turned near black for this media
    bool HdrSwapChain = false;       // the swap chain has an HDR colour space
    bool MediaPresented = false;     // the output presented a media frame
};
LuminanceMode ChooseLuminanceMode(const LuminanceModeInputs& in);

// The brightness of the last SDR frames, the yardstick for RTX HDR output.
struct SdrReference {
    FrameLumaStats Stats;
    std::uint64_t CaptureTick = 0;
    std::uint64_t FrameSequence = 0;
    std::uint64_t OpenSerial = 0;
    std::uint64_t SeekSerial = 0;
    std::int64_t MediaTimeUs = -1;
    std::uint32_t Count = 0;  // 0..100, restarted after a seek
};

// What the engine says at the moment of a sample.
struct GuardMoment {
    bool RestorePending = false;  // restore or seek steps pending
    std::uint64_t SeekSerial = 0;
    std::int64_t MediaTimeUs = -1;
    std::uint64_t OpenSerial = 0;
    std::uint64_t Now = 0;
};

// Takes an SDR frame's statistics into the reference; false when they were skipped
// (under 64 samples, or restore steps pending).
bool TakeSdrReference(SdrReference& reference, const FrameLumaStats& stats, std::uint64_t frameSequence,
                      const GuardMoment& moment);
bool IsSdrReferenceFresh(const SdrReference& reference, const GuardMoment& moment);

// What the 800 ms sample compares with the previous one.
struct SampleIdentity {
    std::uint64_t MediaToken = 0;
    std::uint64_t SessionId = 0;
    std::uint64_t OutputEpoch = 0;
    std::uint64_t UserSeekSerial = 0;
    bool RestorePending = false;
};
// "user_seek", "player_generation_change", "position_restore", "recent_user_seek" or
// "undetermined", in that order of precedence.
const wchar_t* BackwardJumpCause(const SampleIdentity& previous, const SampleIdentity& current, bool recentUserSeek);

struct PacingInputs {
    std::uint64_t MoveSkips = 0;  // deltas since the previous sample
    std::uint64_t DxgiDrops = 0;
    std::uint64_t LongGaps = 0;
    std::uint64_t Presents = 0;
    std::uint64_t IntervalMs = 0;
    bool OwnOutput = false;
    double SourceFps = 0.0;  // 0 when unknown
    float PlaybackRate = 1.0f;
    bool ResizePending = false;
    bool SettingsVisible = false;
};
// The cause hint of a FRAME_PACING_EVENT on a steady sample, or null for no event.
const wchar_t* FramePacingCause(const PacingInputs& in);

// What the next 800 ms sample compares with; kept across diagnostics off and on.
struct PlaybackSampleRecord {
    std::uint64_t Tick = 0;
    std::int64_t MediaTimeUs = -1;
    std::uint64_t OpenSerial = 0;
    SampleIdentity Identity;
    std::int32_t PlayerState = 0;
    MediaStatsSnapshot Stats;
    std::uint64_t MediaPresents = 0;
    std::uint64_t Swaps = 0;
    std::uint64_t MoveSkips = 0;
    std::uint64_t DxgiDrops = 0;
    std::uint64_t LongGaps = 0;
    std::uint64_t ResizeCommits = 0;  // the main window's count of resize commits
};

// A counter's growth since the previous sample; 0 when it went backwards.
inline std::uint64_t CounterDelta(std::uint64_t current, std::uint64_t previous) {
    return current >= previous ? current - previous : 0;
}
