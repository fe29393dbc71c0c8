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
    std::uint32_t p95 = 0;
    std::uint32_t mean = 0;
    std::uint64_t samples = 0;  // 0 means no statistics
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
    std::uint64_t Key = 0;          // output epoch the observation belongs to
    std::uint64_t LastFrame = 0;
    std::uint64_t WindowStart = 0;
    std::uint64_t FirstSuspect = 0; // first frame of the current run of suspects
    std::uint32_t SuspectCount = 0;
    bool Fired = false;
};

// Counts are relative to the values recorded when the current output began.
struct OutputHealthSample {
    std::uint64_t sinceRequestMs = 0;
    std::uint64_t updates = 0;
    std::uint64_t updateFailures = 0;
    std::uint64_t converterRejections = 0;  // the engine's OutputFailureLineCount
    std::uint64_t renderBegins = 0;
    bool presented = false;
    bool playing = false;
    bool hasLength = false;
    bool suppressed = false;
    bool lateStall = false;
    bool presentFailed = false;
    bool swapped = false;
};

// 0 none, 1 output_format_rejected, 2 startup_no_frames, 3 late_frame_stall, 4 present_failure.
std::int32_t ClassifyOutputFailure(const OutputHealthSample& s);
std::uint64_t OutputFailureGraceMs(std::int32_t kind);
bool IsOutputFailureDue(bool pending, bool ready, std::uint64_t elapsed, std::uint64_t grace, std::uint64_t extra);
bool IsPreflightWaitOpen(bool pending, bool ready, std::uint64_t elapsed, std::uint64_t grace, std::uint64_t extra);
// True only the first time for `flag`.
bool SetOnce(bool& flag);

struct FirstProgressState {
    std::uint64_t sessionId = 0;
    std::uint64_t outputGeneration = 0;
    std::uint64_t mediaToken = 0;
    std::uint64_t baseline = 0;  // displayed-picture count
};

bool TrackFirstProgress(FirstProgressState& state, bool enabled, bool hasMedia, std::uint64_t sessionId,
                        std::uint64_t outputGeneration, std::uint64_t mediaToken, std::uint64_t displayed);

struct PlaybackHealthSample {
    std::uint64_t tick = 0;
    std::uint64_t mediaToken = 0;  // 0 = none
    std::uint64_t sessionId = 0;
    bool active = false;
    bool paused = false;
    bool suppressed = false;
    bool switching = false;
    bool statsValid = false;
    std::int64_t mediaTimeUs = -1;  // negative = none
    std::uint64_t readBytes = 0;
    std::uint64_t demuxReadBytes = 0;
    std::uint64_t decodedVideo = 0;
    std::uint64_t decodedAudio = 0;
    std::uint64_t displayedPictures = 0;
    std::uint64_t playedAudioBuffers = 0;
};

struct ProgressObservationState {
    PlaybackHealthSample last;
    std::uint64_t readTick = 0;
    std::uint64_t demuxTick = 0;
    std::uint64_t decodeTick = 0;
    std::uint64_t outputTick = 0;
    std::uint64_t observationStart = 0;
    bool hasSample = false;
    bool observing = false;
    bool inputSeen = false;
    bool outputSeen = false;
};

// kind: 0 none, 1 suspected, 2 recovered, 3 invalidated.
struct ProgressObservation {
    std::int32_t kind = 0;
    bool observing = false;
    std::uint64_t readAgeMs = 0;
    std::uint64_t demuxAgeMs = 0;
    std::uint64_t decodeAgeMs = 0;
    std::uint64_t outputAgeMs = 0;
    std::uint64_t observationAgeMs = 0;
};

ProgressObservation SamplePlaybackProgress(ProgressObservationState& state, const PlaybackHealthSample& sample);

struct PlaybackStallState {
    bool valid = false;
    bool stallActive = false;
    std::int32_t activeKind = 0;
    std::uint64_t mediaToken = 0;
    std::uint64_t sessionId = 0;
    std::uint64_t lastSampleTick = 0;
    std::uint64_t lastProgressTick = 0;
    std::uint64_t readTick = 0;
    std::uint64_t demuxTick = 0;
    std::uint64_t decodeTick = 0;
    std::uint64_t outputTick = 0;
    std::uint64_t mediaClockTick = 0;
    std::int64_t lastMediaTimeUs = -1;
    std::uint64_t readBytes = 0;
    std::uint64_t demuxReadBytes = 0;
    std::uint64_t decodedVideo = 0;
    std::uint64_t decodedAudio = 0;
    std::uint64_t displayedPictures = 0;
    std::uint64_t playedAudioBuffers = 0;
    bool countersValid = false;
};

// kind: 0 none, 1 source_read_no_progress, 2 demux_no_progress, 3 decode_no_progress,
// 4 output_no_progress, 5 media_clock_no_progress.
struct PlaybackStallResult {
    std::int32_t kind = 0;
    std::uint64_t noProgressMs = 0;
    bool isNew = false;
};

// `sourceThresholdMs` 0 means the same as `thresholdMs`.
PlaybackStallResult ClassifyPlaybackStall(PlaybackStallState& state, const PlaybackHealthSample& sample,
                                          std::uint64_t thresholdMs, std::uint64_t sourceThresholdMs);
void InitPlaybackProgressSampler(PlaybackStallState& state, const PlaybackHealthSample& sample);
