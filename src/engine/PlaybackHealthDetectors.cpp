// Playback health detectors: plain functions over the poll's samples.
#include "engine/PlaybackHealthDetectors.h"

#include <algorithm>

// Samples the luma of a frame with four bytes per pixel and no padding between rows, and gives its
// mean and 95th percentile. A null, tiny or too short buffer gives the untouched default result.
FrameLumaStats ComputeFrameLumaStats(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                                     std::size_t bytes) {
    FrameLumaStats result;
    if (pixels == nullptr || width < 8 || height < 8) return result;
    // The product is taken in 64 bits, so large dimensions cannot wrap in 32 bits and slip past
    // the size check.
    if (static_cast<std::uint64_t>(bytes) < static_cast<std::uint64_t>(width) * height * 4) return result;

    // The centre 70 %, every second row and column: the chrome and letterbox stay out.
    const std::uint64_t rowBegin = static_cast<std::uint64_t>(height) * 15 / 100;
    // For 1920 x 1080 the rows run from 162 to 918 and the columns from 288 to 1632, which gives
    // 378 * 672 = 254016 samples. An 8 x 8 frame gives only 9, too few for HdrBlackOutputDetector,
    // which wants 64.
    const std::uint64_t rowEnd = static_cast<std::uint64_t>(height) * 85 / 100;
    const std::uint64_t columnBegin = static_cast<std::uint64_t>(width) * 15 / 100;
    const std::uint64_t columnEnd = static_cast<std::uint64_t>(width) * 85 / 100;
    std::uint64_t histogram[256] = {};
    std::uint64_t sum = 0;
    std::uint64_t samples = 0;
    for (std::uint64_t y = rowBegin; y < rowEnd; y += 2) {
        const std::uint8_t* row = pixels + y * width * 4;
        for (std::uint64_t x = columnBegin; x < columnEnd; x += 2) {
            const std::uint8_t* p = row + x * 4;
            // The weights match Rec. 709 luma for bytes in blue, green, red order. They add up to
            // 256, so the shift by 8 divides by their sum and the 128 rounds. White gives 255,
            // which keeps the histogram index in range.
            const std::uint32_t luma =
                std::min<std::uint32_t>((19u * p[0] + 183u * p[1] + 54u * p[2] + 128u) >> 8, 255u);
            ++histogram[luma];
            sum += luma;
            ++samples;
        }
    }
    if (samples == 0) return result;
    result.Samples = samples;
    result.Mean = static_cast<std::uint32_t>(sum / samples);
    // Rounds 95 % of the samples up: 100 samples need 95, and 9 need all 9. P95 is the lowest luma
    // at which the running count reaches this number.
    const std::uint64_t needed = (samples * 95 + 99) / 100;
    std::uint64_t cumulative = 0;
    for (std::uint32_t value = 0; value < 256; ++value) {
        cumulative += histogram[value];
        if (cumulative >= needed) {
            result.P95 = value;
            break;
        }
    }
    return result;
}

// Returns true once for a key, when a long enough run of distinct frames looked black. Only frames
// seen within 12000 ms of the key's first call are judged.
bool HdrBlackOutputDetector::Observe(std::uint64_t key, std::uint64_t frame, std::uint64_t now,
                                     const FrameLumaStats& out, const FrameLumaStats& ref) {
    if (key != Key) {
        // Reset comes first, because it also clears Key and WindowStart.
        Reset();
        Key = key;
        WindowStart = now;
    }
    // A repeated frame neither lengthens nor ends the run, so polling faster than frames arrive
    // adds no evidence.
    if (Fired || frame == 0 || frame == LastFrame) return false;
    LastFrame = frame;
    // The first comparison keeps the unsigned subtraction from wrapping when the clock went back.
    if (now < WindowStart || now - WindowStart > 12000) return false;

    // Black by itself, whatever the reference shows.
    const bool absolute = out.Samples >= 64 && out.Mean <= 6 && out.P95 <= 14;
    // Far darker than a clearly lit reference: with a reference P95 of 200 and mean of 80, the
    // output may reach at most 50 and 20. The 64-bit factor keeps the products from overflowing.
    const bool relative = out.Samples >= 64 && ref.Samples >= 64 && ref.P95 >= 85 && ref.Mean >= 36 && out.P95 <= 64 &&
                          4ull * out.P95 <= ref.P95 && 4ull * out.Mean <= ref.Mean;
    if (!absolute && !relative) {
        // One frame that meets neither test ends the run, and so does one with too few samples.
        SuspectCount = 0;
        FirstSuspect = 0;
        return false;
    }
    if (SuspectCount == 0) FirstSuspect = now;
    ++SuspectCount;
    // A clock that went back behind the run's start proves nothing yet.
    const std::uint64_t run = now >= FirstSuspect ? now - FirstSuspect : 0;
    // Both tests share one run, and the current frame's kind picks the limit. Four relative
    // suspects followed by an absolute one fire if the run has lasted 1200 ms; relative evidence
    // alone needs nine frames and 3000 ms.
    if ((absolute && SuspectCount >= 5 && run >= 1200) || (relative && SuspectCount >= 9 && run >= 3000)) {
        Fired = true;
        return true;
    }
    return false;
}

void HdrBlackOutputDetector::Reset() { *this = HdrBlackOutputDetector{}; }

// The first matching rule wins, so the order of the tests is their priority. Both format
// rejections stand before the Playing and HasLength check and therefore apply without them.
OutputFailureKind ClassifyOutputFailure(const OutputHealthSample& s) {
    using Kind = OutputFailureKind;
    // Tested before Suppressed, so a failed present is reported even while other failures are held
    // back.
    if (s.PresentFailed && s.Swapped) return Kind::PresentFailure;
    // Once something was presented, only a late stall can be reported; the startup rules below no
    // longer apply.
    if (s.Presented) return s.LateStall && !s.Suppressed ? Kind::LateFrameStall : Kind::None;
    if (s.Suppressed) return Kind::None;
    if (s.SinceRequestMs >= 400 && s.Updates >= 3 && s.ConverterRejections >= 6 && s.RenderBegins == 0)
        return Kind::OutputFormatRejected;
    if (s.SinceRequestMs >= 2000 && s.Updates >= 3 && s.UpdateFailures >= 3 && s.RenderBegins == 0)
        return Kind::OutputFormatRejected;
    if (!s.Playing || !s.HasLength) return Kind::None;
    // Evidence needed falls with time: four updates without a render begin give None at 6000 ms
    // but StartupNoFrames at 7000 ms. Twelve updates are enough from 5000 ms on.
    if (s.SinceRequestMs >= 7000) {
        if (s.Updates >= 3 && s.RenderBegins == 0) return Kind::StartupNoFrames;
        return s.Updates >= 12 ? Kind::StartupNoFrames : Kind::None;
    }
    if (s.SinceRequestMs >= 5000) return s.Updates >= 12 ? Kind::StartupNoFrames : Kind::None;
    return Kind::None;
}

// The wait in milliseconds for a failure kind. A present failure gets none, and kinds not named
// here, None included, get 2500.
std::uint64_t OutputFailureGraceMs(OutputFailureKind kind) {
    if (kind == OutputFailureKind::OutputFormatRejected) return 750;
    if (kind == OutputFailureKind::PresentFailure) return 0;
    return 2500;
}

// Checking elapsed >= grace first keeps the subtraction from wrapping, and subtracting avoids the
// overflow that grace + extra could have. With a grace of 2500 and an extra of 1000 the failure is
// due from 3500 ms.
bool IsOutputFailureDue(bool pending, bool ready, std::uint64_t elapsed, std::uint64_t grace, std::uint64_t extra) {
    return pending && !ready && elapsed >= grace && elapsed - grace >= extra;
}

// Covers the extra time just before IsOutputFailureDue turns true: 2500 to 3499 ms in the same
// example. For equal arguments the two are never both true.
bool IsPreflightWaitOpen(bool pending, bool ready, std::uint64_t elapsed, std::uint64_t grace, std::uint64_t extra) {
    return pending && !ready && elapsed >= grace && elapsed - grace < extra;
}

// Returns true only for the call that raises the flag. The flag is a plain bool, so callers on
// several threads would need their own lock.
bool SetOnce(bool& flag) {
    if (flag) return false;
    flag = true;
    return true;
}

// Tells whether pictures were displayed beyond the baseline of this session, media and output. It
// stays true on later calls while that holds, so a caller that wants a single event must remember
// it.
bool TrackFirstProgress(FirstProgressState& state, bool enabled, bool hasMedia, std::uint64_t sessionId,
                        std::uint64_t outputGeneration, std::uint64_t mediaToken, std::uint64_t displayed) {
    if (!enabled || !hasMedia || sessionId == 0 || mediaToken == 0) {
        state = FirstProgressState{};
        return false;
    }
    if (sessionId != state.SessionId || mediaToken != state.MediaToken) {
        state.OutputGeneration = outputGeneration;
        // New media starts from zero and falls through to the last test, so this same call can
        // already report progress.
        state.Baseline = 0;
        state.SessionId = sessionId;
        state.MediaToken = mediaToken;
    } else if (outputGeneration != state.OutputGeneration) {
        // A new output counts its pictures from where the old one left them.
        state.OutputGeneration = outputGeneration;
        // If the count stands at 120 when the output changes, the first true comes at 121.
        state.Baseline = displayed;
        return false;
    }
    if (displayed < state.Baseline) {
        // The count restarted, so the baseline follows it down; otherwise progress would stay
        // hidden until the old value was passed.
        state.Baseline = displayed;
        return false;
    }
    return displayed > state.Baseline;
}

namespace {

// One smaller counter is enough to show that the statistics restarted; equal counters do not count
// as going down.
bool CountersWentDown(const PlaybackHealthSample& now, std::uint64_t read, std::uint64_t demux, std::uint64_t video,
                      std::uint64_t audio, std::uint64_t displayed, std::uint64_t played) {
    return now.ReadBytes < read || now.DemuxReadBytes < demux || now.DecodedVideo < video || now.DecodedAudio < audio ||
           now.DisplayedPictures < displayed || now.PlayedAudioBuffers < played;
}

// A stamp later than the tick gives age 0 instead of a huge wrapped number.
std::uint64_t AgeOf(std::uint64_t tick, std::uint64_t stamp) { return stamp > tick ? 0 : tick - stamp; }

}  // namespace

// Compares each sample with the one before and reports an input and output standstill as
// Suspected, then Recovered or Invalidated. The state must be kept between calls.
ProgressObservation SamplePlaybackProgress(ProgressObservationState& state, const PlaybackHealthSample& sample) {
    ProgressObservation result;
    const bool usable =
        sample.Active && !sample.Paused && !sample.Switching && sample.StatsValid && sample.MediaToken != 0;
    const PlaybackHealthSample& last = state.Last;
    // Two samples compare only within one session and media, at most 2500 ms apart and with no
    // counter going down. HasSample is tested first, and the tick order before the subtraction.
    const bool pairs = state.HasSample && usable && sample.SessionId == last.SessionId &&
                       sample.MediaToken == last.MediaToken && sample.Tick >= last.Tick &&
                       sample.Tick - last.Tick <= 2500 &&
                       !CountersWentDown(sample, last.ReadBytes, last.DemuxReadBytes, last.DecodedVideo,
                                         last.DecodedAudio, last.DisplayedPictures, last.PlayedAudioBuffers);
    if (!pairs) {
        // Read before the reset below wipes it, so an observation that was cut off is reported as
        // Invalidated once.
        const bool wasObserving = state.Observing;
        state = ProgressObservationState{};
        if (usable) {
            state.Last = sample;
            state.HasSample = true;
            // The ages start at zero here, so nothing can be suspected until 3000 ms after this
            // sample.
            state.ReadTick = state.DemuxTick = state.DecodeTick = state.OutputTick = sample.Tick;
        }
        result.Kind = wasObserving ? IoProgressState::Invalidated : IoProgressState::None;
        return result;
    }

    const bool read = sample.ReadBytes > last.ReadBytes;
    const bool demux = sample.DemuxReadBytes > last.DemuxReadBytes;
    const bool decode = sample.DecodedVideo > last.DecodedVideo || sample.DecodedAudio > last.DecodedAudio;
    const bool output =
        sample.DisplayedPictures > last.DisplayedPictures || sample.PlayedAudioBuffers > last.PlayedAudioBuffers;
    if (read) state.ReadTick = sample.Tick;
    if (demux) state.DemuxTick = sample.Tick;
    if (decode) state.DecodeTick = sample.Tick;
    if (output) state.OutputTick = sample.Tick;
    // last refers to state.Last, so this assignment must follow the comparisons above; earlier,
    // the sample would be compared with itself.
    state.Last = sample;
    result.ReadAgeMs = sample.Tick - state.ReadTick;
    result.DemuxAgeMs = sample.Tick - state.DemuxTick;
    result.DecodeAgeMs = sample.Tick - state.DecodeTick;
    result.OutputAgeMs = sample.Tick - state.OutputTick;

    if (state.Observing) {
        // Recovery needs input and output after the start of the observation, though not in the
        // same sample. Decoding alone does not count.
        if (read || demux) state.InputSeen = true;
        if (output) state.OutputSeen = true;
        result.ObservationAgeMs = sample.Tick - state.ObservationStart;
        if (state.InputSeen && state.OutputSeen) {
            state.Observing = false;
            result.Kind = IoProgressState::Recovered;
        }
    } else if (std::min({result.ReadAgeMs, result.DemuxAgeMs, result.DecodeAgeMs, result.OutputAgeMs}) >= 3000) {
        // The smallest of the four ages reached 3000 ms, so reading, demuxing, decoding and output
        // have all stood still that long.
        state.Observing = true;
        state.ObservationStart = sample.Tick;
        state.InputSeen = false;
        state.OutputSeen = false;
        result.Kind = IoProgressState::Suspected;
    }
    result.Observing = state.Observing;
    return result;
}

namespace {

// Unlike the check in SamplePlaybackProgress, this one accepts a sample without statistics,
// because a stall can also be judged by the media time.
bool UsableForStall(const PlaybackHealthSample& s) {
    return s.Active && !s.Paused && !s.Suppressed && !s.Switching && s.MediaToken != 0;
}

void StoreCounters(PlaybackStallState& state, const PlaybackHealthSample& s) {
    state.ReadBytes = s.ReadBytes;
    state.DemuxReadBytes = s.DemuxReadBytes;
    state.DecodedVideo = s.DecodedVideo;
    state.DecodedAudio = s.DecodedAudio;
    state.DisplayedPictures = s.DisplayedPictures;
    state.PlayedAudioBuffers = s.PlayedAudioBuffers;
}

}  // namespace

// Makes the sample the new baseline with all stamps at its tick, so no stall can inherit an older
// age. An unusable sample leaves the state cleared.
void InitPlaybackProgressSampler(PlaybackStallState& state, const PlaybackHealthSample& sample) {
    state = PlaybackStallState{};
    if (!UsableForStall(sample)) return;
    state.Valid = true;
    state.MediaToken = sample.MediaToken;
    state.SessionId = sample.SessionId;
    state.LastSampleTick = state.LastProgressTick = sample.Tick;
    state.ReadTick = state.DemuxTick = state.DecodeTick = state.OutputTick = state.MediaClockTick = sample.Tick;
    // Negative means unknown and is kept as -1.
    state.LastMediaTimeUs = sample.MediaTimeUs < 0 ? -1 : sample.MediaTimeUs;
    StoreCounters(state, sample);
    state.CountersValid = sample.StatsValid;
}

// Names the stage at which playback stands still and reports each stall once, when it begins. The
// first usable sample only sets the baseline.
PlaybackStallResult ClassifyPlaybackStall(PlaybackStallState& state, const PlaybackHealthSample& sample,
                                          std::uint64_t thresholdMs, std::uint64_t sourceThresholdMs) {
    const std::uint64_t t = thresholdMs;
    // A source threshold of 0 means that the general one applies.
    const std::uint64_t tSource = sourceThresholdMs == 0 ? thresholdMs : sourceThresholdMs;
    const std::uint64_t tick = sample.Tick;
    if (!UsableForStall(sample)) {
        state = PlaybackStallState{};
        return {};
    }
    if (!state.Valid || sample.MediaToken != state.MediaToken || sample.SessionId != state.SessionId ||
        tick < state.LastSampleTick) {
        InitPlaybackProgressSampler(state, sample);
        return {};
    }
    const bool timeKnown = sample.MediaTimeUs >= 0;
    const bool bothTimes = timeKnown && state.LastMediaTimeUs >= 0;
    const bool bothCounters = sample.StatsValid && state.CountersValid;
    // Restarts the baseline when a counter went down or the media time jumped back by more than
    // 500 ms, as after a backward seek. A smaller step back is neither progress nor a restart.
    if ((bothCounters && CountersWentDown(sample, state.ReadBytes, state.DemuxReadBytes, state.DecodedVideo,
                                          state.DecodedAudio, state.DisplayedPictures, state.PlayedAudioBuffers)) ||
        (bothTimes && state.LastMediaTimeUs - sample.MediaTimeUs > 500000)) {
        InitPlaybackProgressSampler(state, sample);
        return {};
    }

    bool progressed = false;
    bool clock = false, read = false, demux = false, decode = false, output = false;
    // The stored time moves only after more than 50 ms, so small steps add up: three steps of 20
    // ms count as progress at the third.
    if (bothTimes && sample.MediaTimeUs - state.LastMediaTimeUs > 50000) {
        state.LastMediaTimeUs = sample.MediaTimeUs;
        state.MediaClockTick = tick;
        clock = progressed = true;
    }
    if (sample.StatsValid) {
        if (!state.CountersValid) {
            // Statistics that just became available have nothing to be compared with, so their
            // ages start now and no progress is claimed.
            state.CountersValid = true;
            state.ReadTick = state.DemuxTick = state.DecodeTick = state.OutputTick = tick;
        } else {
            read = sample.ReadBytes > state.ReadBytes;
            demux = sample.DemuxReadBytes > state.DemuxReadBytes;
            decode = sample.DecodedVideo > state.DecodedVideo || sample.DecodedAudio > state.DecodedAudio;
            output = sample.DisplayedPictures > state.DisplayedPictures ||
                     sample.PlayedAudioBuffers > state.PlayedAudioBuffers;
            if (read) state.ReadTick = tick;
            if (demux) state.DemuxTick = tick;
            if (decode) state.DecodeTick = tick;
            if (output) state.OutputTick = tick;
            progressed = progressed || read || demux || decode || output;
        }
        StoreCounters(state, sample);
    } else if (state.CountersValid) {
        state.CountersValid = false;
        state.ReadTick = state.DemuxTick = state.DecodeTick = state.OutputTick = tick;
    }
    if (progressed) state.LastProgressTick = tick;
    if (state.StallActive) {
        // Indexed by the number of ActiveKind, so the order must follow StallKind. Only movement
        // of the stalled stage itself ends the stall, and the range check must come before the
        // access.
        const bool own[] = {false, read, demux, decode, output, clock};
        const auto active = static_cast<std::int32_t>(state.ActiveKind);
        if (active >= 1 && active <= 5 && own[active]) {
            state.StallActive = false;
            state.ActiveKind = StallKind::None;
        }
    }
    state.LastSampleTick = tick;
    // The first known time becomes the baseline without counting as progress.
    if (timeKnown && state.LastMediaTimeUs < 0) state.LastMediaTimeUs = sample.MediaTimeUs;

    const std::uint64_t readAge = AgeOf(tick, state.ReadTick);
    const std::uint64_t demuxAge = AgeOf(tick, state.DemuxTick);
    const std::uint64_t decodeAge = AgeOf(tick, state.DecodeTick);
    const std::uint64_t outputAge = AgeOf(tick, state.OutputTick);
    const std::uint64_t clockAge = AgeOf(tick, state.MediaClockTick);
    const std::uint64_t anyAge = AgeOf(tick, state.LastProgressTick);
    const bool stats = sample.StatsValid;
    StallKind kind = StallKind::None;
    std::uint64_t age = 0;
    // The branches look for the first stage that stands still while the one before it moves. With
    // t = 4000, a read age of 500 and 4200 for demux, decode and output, this gives
    // DemuxNoProgress.
    if (stats && demuxAge >= t && readAge < t && decodeAge >= t && outputAge >= t) {
        kind = StallKind::DemuxNoProgress, age = demuxAge;
    } else if (stats && decodeAge >= t && demuxAge < t && outputAge >= t) {
        kind = StallKind::DecodeNoProgress, age = decodeAge;
    } else if (stats && outputAge >= t && decodeAge < t) {
        kind = StallKind::OutputNoProgress, age = outputAge;
    } else if (clockAge >= t && outputAge < t) {
        kind = StallKind::MediaClockNoProgress, age = clockAge;
    } else if (stats && readAge >= tSource && demuxAge >= tSource && decodeAge >= t && outputAge >= t &&
               clockAge >= t) {
        // Nothing moves, not even reading, so the source is named; the read and demux ages are
        // held to their own threshold.
        kind = StallKind::SourceReadNoProgress, age = readAge;
    } else if (!stats && anyAge >= t) {
        // Without statistics only the media time can show progress, so the age since the last
        // progress decides.
        kind = StallKind::MediaClockNoProgress, age = anyAge;
    } else {
        return {};
    }
    // A running stall is not reported again. If its stage moved in this call, the flag is already
    // clear and the next stage can be reported at once: demuxing resumes, decoding still stands,
    // and DecodeNoProgress follows.
    if (state.StallActive) return {StallKind::None, age, false};
    state.StallActive = true;
    state.ActiveKind = kind;
    return {kind, age, true};
}
