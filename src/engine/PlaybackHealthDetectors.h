// Pure detectors over the samples the main window takes at its 300 ms poll: luma
// statistics of a captured frame, near-black RTX HDR output, the custom output's failure
// kind and its grace periods, the first frames of a native output, the progress sampler
// and the stall classifier. They never call libVLC, never log and never act; each keeps
// its own small state record. UI thread only. Ticks are GetTickCount64 milliseconds,
// media times signed microseconds (negative = none).
#pragma once

#include <cstddef>
#include <cstdint>

struct FrameLumaStats {
    std::uint32_t P95 = 0;
    std::uint32_t Mean = 0;
    std::uint64_t Samples = 0;  // 0 means no statistics
};

// BGRA pixels, rows tightly packed; all zero for a frame under 8x8 or a short buffer.
FrameLumaStats ComputeFrameLumaStats(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                                     std::size_t bytes);

class HdrBlackOutputDetector {
public:
    // True once per key, when near-black output is confirmed within the key's first 12 s.
    bool Observe(std::uint64_t key, std::uint64_t frame, std::uint64_t now, const FrameLumaStats& out,
                 const FrameLumaStats& ref);
    void Reset();

private:
    std::uint64_t Key = 0;  // output epoch the observation belongs to
    std::uint64_t LastFrame = 0;
    std::uint64_t WindowStart = 0;
    std::uint64_t FirstSuspect = 0;  // first frame of the current run of suspects
    std::uint32_t SuspectCount = 0;
    bool Fired = false;
};

// Counts are relative to the values recorded when the current output began.
struct OutputHealthSample {
    std::uint64_t SinceRequestMs = 0;
    std::uint64_t Updates = 0;
    std::uint64_t UpdateFailures = 0;
    std::uint64_t ConverterRejections = 0;  // the engine's OutputFailureLineCount
    std::uint64_t RenderBegins = 0;
    bool Presented = false;
    bool Playing = false;
    bool HasLength = false;
    bool Suppressed = false;
    bool LateStall = false;
    bool PresentFailed = false;
    bool Swapped = false;
};

// Why the custom output failed; the codes OutputFailureKindName names.
enum class OutputFailureKind : std::int32_t {
    None = 0,
    OutputFormatRejected = 1,
    StartupNoFrames = 2,
    LateFrameStall = 3,
    PresentFailure = 4,
};

OutputFailureKind ClassifyOutputFailure(const OutputHealthSample& s);
std::uint64_t OutputFailureGraceMs(OutputFailureKind kind);
bool IsOutputFailureDue(bool pending, bool ready, std::uint64_t elapsed, std::uint64_t grace, std::uint64_t extra);
bool IsPreflightWaitOpen(bool pending, bool ready, std::uint64_t elapsed, std::uint64_t grace, std::uint64_t extra);
// True only the first time for `flag`.
bool SetOnce(bool& flag);

struct FirstProgressState {
    std::uint64_t SessionId = 0;
    std::uint64_t OutputGeneration = 0;
    std::uint64_t MediaToken = 0;
    std::uint64_t Baseline = 0;  // displayed-picture count
};

bool TrackFirstProgress(FirstProgressState& state, bool enabled, bool hasMedia, std::uint64_t sessionId,
                        std::uint64_t outputGeneration, std::uint64_t mediaToken, std::uint64_t displayed);

struct PlaybackHealthSample {
    std::uint64_t Tick = 0;
    std::uint64_t MediaToken = 0;  // 0 = none
    std::uint64_t SessionId = 0;
    bool Active = false;
    bool Paused = false;
    bool Suppressed = false;
    bool Switching = false;
    bool StatsValid = false;
    std::int64_t MediaTimeUs = -1;  // negative = none
    std::uint64_t ReadBytes = 0;
    std::uint64_t DemuxReadBytes = 0;
    std::uint64_t DecodedVideo = 0;
    std::uint64_t DecodedAudio = 0;
    std::uint64_t DisplayedPictures = 0;
    std::uint64_t PlayedAudioBuffers = 0;
};

struct ProgressObservationState {
    PlaybackHealthSample Last;
    std::uint64_t ReadTick = 0;
    std::uint64_t DemuxTick = 0;
    std::uint64_t DecodeTick = 0;
    std::uint64_t OutputTick = 0;
    std::uint64_t ObservationStart = 0;
    bool HasSample = false;
    bool Observing = false;
    bool InputSeen = false;
    bool OutputSeen = false;
};

// What the progress sampler saw; the codes IoProgressStateName names.
enum class IoProgressState : std::int32_t { None = 0, Suspected = 1, Recovered = 2, Invalidated = 3 };

struct ProgressObservation {
    IoProgressState Kind = IoProgressState::None;
    bool Observing = false;
    std::uint64_t ReadAgeMs = 0;
    std::uint64_t DemuxAgeMs = 0;
    std::uint64_t DecodeAgeMs = 0;
    std::uint64_t OutputAgeMs = 0;
    std::uint64_t ObservationAgeMs = 0;
};

ProgressObservation SamplePlaybackProgress(ProgressObservationState& state, const PlaybackHealthSample& sample);

// The stage at which playback stopped making progress; the codes StallKindName names.
enum class StallKind : std::int32_t {
    None = 0,
    SourceReadNoProgress = 1,
    DemuxNoProgress = 2,
    DecodeNoProgress = 3,
    OutputNoProgress = 4,
    MediaClockNoProgress = 5,
};

struct PlaybackStallState {
    bool Valid = false;
    bool StallActive = false;
    StallKind ActiveKind = StallKind::None;
    std::uint64_t MediaToken = 0;
    std::uint64_t SessionId = 0;
    std::uint64_t LastSampleTick = 0;
    std::uint64_t LastProgressTick = 0;
    std::uint64_t ReadTick = 0;
    std::uint64_t DemuxTick = 0;
    std::uint64_t DecodeTick = 0;
    std::uint64_t OutputTick = 0;
    std::uint64_t MediaClockTick = 0;
    std::int64_t LastMediaTimeUs = -1;
    std::uint64_t ReadBytes = 0;
    std::uint64_t DemuxReadBytes = 0;
    std::uint64_t DecodedVideo = 0;
    std::uint64_t DecodedAudio = 0;
    std::uint64_t DisplayedPictures = 0;
    std::uint64_t PlayedAudioBuffers = 0;
    bool CountersValid = false;
};

struct PlaybackStallResult {
    StallKind Kind = StallKind::None;
    std::uint64_t NoProgressMs = 0;
    bool IsNew = false;
};

// `sourceThresholdMs` 0 means the same as `thresholdMs`.
PlaybackStallResult ClassifyPlaybackStall(PlaybackStallState& state, const PlaybackHealthSample& sample,
                                          std::uint64_t thresholdMs, std::uint64_t sourceThresholdMs);
void InitPlaybackProgressSampler(PlaybackStallState& state, const PlaybackHealthSample& sample);
