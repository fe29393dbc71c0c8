// Playback health detectors: plain functions over the poll's samples.
#include "engine/PlaybackHealthDetectors.h"

#include <algorithm>

FrameLumaStats ComputeFrameLumaStats(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                                     std::size_t bytes) {
    FrameLumaStats result;
    if (pixels == nullptr || width < 8 || height < 8) return result;
    if (static_cast<std::uint64_t>(bytes) < static_cast<std::uint64_t>(width) * height * 4) return result;

    // The centre 70 %, every second row and column: the chrome and letterbox stay out.
    const std::uint64_t rowBegin = static_cast<std::uint64_t>(height) * 15 / 100;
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
            const std::uint32_t luma = std::min<std::uint32_t>((19u * p[0] + 183u * p[1] + 54u * p[2] + 128u) >> 8, 255u);
            ++histogram[luma];
            sum += luma;
            ++samples;
        }
    }
    if (samples == 0) return result;
    result.samples = samples;
    result.mean = static_cast<std::uint32_t>(sum / samples);
    const std::uint64_t needed = (samples * 95 + 99) / 100;
    std::uint64_t cumulative = 0;
    for (std::uint32_t value = 0; value < 256; ++value) {
        cumulative += histogram[value];
        if (cumulative >= needed) {
            result.p95 = value;
            break;
        }
    }
    return result;
}

bool HdrBlackOutputDetector::Observe(std::uint64_t key, std::uint64_t frame, std::uint64_t now,
                                     const FrameLumaStats& out, const FrameLumaStats& ref) {
    if (key != Key) {
        Reset();
        Key = key;
        WindowStart = now;
    }
    if (Fired || frame == 0 || frame == LastFrame) return false;
    LastFrame = frame;
    if (now < WindowStart || now - WindowStart > 12000) return false;

    const bool absolute = out.samples >= 64 && out.mean <= 6 && out.p95 <= 14;
    const bool relative = out.samples >= 64 && ref.samples >= 64 && ref.p95 >= 85 && ref.mean >= 36 &&
                          out.p95 <= 64 && 4ull * out.p95 <= ref.p95 && 4ull * out.mean <= ref.mean;
    if (!absolute && !relative) {
        SuspectCount = 0;
        FirstSuspect = 0;
        return false;
    }
    if (SuspectCount == 0) FirstSuspect = now;
    ++SuspectCount;
    // A clock that went back behind the run's start proves nothing yet.
    const std::uint64_t run = now >= FirstSuspect ? now - FirstSuspect : 0;
    if ((absolute && SuspectCount >= 5 && run >= 1200) || (relative && SuspectCount >= 9 && run >= 3000)) {
        Fired = true;
        return true;
    }
    return false;
}

void HdrBlackOutputDetector::Reset() { *this = HdrBlackOutputDetector{}; }

std::int32_t ClassifyOutputFailure(const OutputHealthSample& s) {
    if (s.presentFailed && s.swapped) return 4;
    if (s.presented) return s.lateStall && !s.suppressed ? 3 : 0;
    if (s.suppressed) return 0;
    if (s.sinceRequestMs >= 400 && s.updates >= 3 && s.converterRejections >= 6 && s.renderBegins == 0) return 1;
    if (s.sinceRequestMs >= 2000 && s.updates >= 3 && s.updateFailures >= 3 && s.renderBegins == 0) return 1;
    if (!s.playing || !s.hasLength) return 0;
    if (s.sinceRequestMs >= 7000) {
        if (s.updates >= 3 && s.renderBegins == 0) return 2;
        return s.updates >= 12 ? 2 : 0;
    }
    if (s.sinceRequestMs >= 5000) return s.updates >= 12 ? 2 : 0;
    return 0;
}

std::uint64_t OutputFailureGraceMs(std::int32_t kind) {
    if (kind == 1) return 750;
    if (kind == 4) return 0;
    return 2500;
}

bool IsOutputFailureDue(bool pending, bool ready, std::uint64_t elapsed, std::uint64_t grace, std::uint64_t extra) {
    return pending && !ready && elapsed >= grace && elapsed - grace >= extra;
}

bool IsPreflightWaitOpen(bool pending, bool ready, std::uint64_t elapsed, std::uint64_t grace, std::uint64_t extra) {
    return pending && !ready && elapsed >= grace && elapsed - grace < extra;
}

bool SetOnce(bool& flag) {
    if (flag) return false;
    flag = true;
    return true;
}

bool TrackFirstProgress(FirstProgressState& state, bool enabled, bool hasMedia, std::uint64_t sessionId,
                        std::uint64_t outputGeneration, std::uint64_t mediaToken, std::uint64_t displayed) {
    if (!enabled || !hasMedia || sessionId == 0 || mediaToken == 0) {
        state = FirstProgressState{};
        return false;
    }
    if (sessionId != state.sessionId || mediaToken != state.mediaToken) {
        state.outputGeneration = outputGeneration;
        state.baseline = 0;
        state.sessionId = sessionId;
        state.mediaToken = mediaToken;
    } else if (outputGeneration != state.outputGeneration) {
        // A new output counts its pictures from where the old one left them.
        state.outputGeneration = outputGeneration;
        state.baseline = displayed;
        return false;
    }
    if (displayed < state.baseline) {
        state.baseline = displayed;
        return false;
    }
    return displayed > state.baseline;
}

namespace {

bool CountersWentDown(const PlaybackHealthSample& now, std::uint64_t read, std::uint64_t demux, std::uint64_t video,
                      std::uint64_t audio, std::uint64_t displayed, std::uint64_t played) {
    return now.readBytes < read || now.demuxReadBytes < demux || now.decodedVideo < video ||
           now.decodedAudio < audio || now.displayedPictures < displayed || now.playedAudioBuffers < played;
}

std::uint64_t AgeOf(std::uint64_t tick, std::uint64_t stamp) { return stamp > tick ? 0 : tick - stamp; }

}  // namespace

ProgressObservation SamplePlaybackProgress(ProgressObservationState& state, const PlaybackHealthSample& sample) {
    ProgressObservation result;
    const bool usable =
        sample.active && !sample.paused && !sample.switching && sample.statsValid && sample.mediaToken != 0;
    const PlaybackHealthSample& last = state.last;
    const bool pairs = state.hasSample && usable && sample.sessionId == last.sessionId &&
                       sample.mediaToken == last.mediaToken && sample.tick >= last.tick &&
                       sample.tick - last.tick <= 2500 &&
                       !CountersWentDown(sample, last.readBytes, last.demuxReadBytes, last.decodedVideo,
                                         last.decodedAudio, last.displayedPictures, last.playedAudioBuffers);
    if (!pairs) {
        const bool wasObserving = state.observing;
        state = ProgressObservationState{};
        if (usable) {
            state.last = sample;
            state.hasSample = true;
            state.readTick = state.demuxTick = state.decodeTick = state.outputTick = sample.tick;
        }
        result.kind = wasObserving ? 3 : 0;
        return result;
    }

    const bool read = sample.readBytes > last.readBytes;
    const bool demux = sample.demuxReadBytes > last.demuxReadBytes;
    const bool decode = sample.decodedVideo > last.decodedVideo || sample.decodedAudio > last.decodedAudio;
    const bool output =
        sample.displayedPictures > last.displayedPictures || sample.playedAudioBuffers > last.playedAudioBuffers;
    if (read) state.readTick = sample.tick;
    if (demux) state.demuxTick = sample.tick;
    if (decode) state.decodeTick = sample.tick;
    if (output) state.outputTick = sample.tick;
    state.last = sample;
    result.readAgeMs = sample.tick - state.readTick;
    result.demuxAgeMs = sample.tick - state.demuxTick;
    result.decodeAgeMs = sample.tick - state.decodeTick;
    result.outputAgeMs = sample.tick - state.outputTick;

    if (state.observing) {
        if (read || demux) state.inputSeen = true;
        if (output) state.outputSeen = true;
        result.observationAgeMs = sample.tick - state.observationStart;
        if (state.inputSeen && state.outputSeen) {
            state.observing = false;
            result.kind = 2;
        }
    } else if (std::min({result.readAgeMs, result.demuxAgeMs, result.decodeAgeMs, result.outputAgeMs}) >= 3000) {
        state.observing = true;
        state.observationStart = sample.tick;
        state.inputSeen = false;
        state.outputSeen = false;
        result.kind = 1;
    }
    result.observing = state.observing;
    return result;
}

namespace {

bool UsableForStall(const PlaybackHealthSample& s) {
    return s.active && !s.paused && !s.suppressed && !s.switching && s.mediaToken != 0;
}

void StoreCounters(PlaybackStallState& state, const PlaybackHealthSample& s) {
    state.readBytes = s.readBytes;
    state.demuxReadBytes = s.demuxReadBytes;
    state.decodedVideo = s.decodedVideo;
    state.decodedAudio = s.decodedAudio;
    state.displayedPictures = s.displayedPictures;
    state.playedAudioBuffers = s.playedAudioBuffers;
}

}  // namespace

void InitPlaybackProgressSampler(PlaybackStallState& state, const PlaybackHealthSample& sample) {
    state = PlaybackStallState{};
    if (!UsableForStall(sample)) return;
    state.valid = true;
    state.mediaToken = sample.mediaToken;
    state.sessionId = sample.sessionId;
    state.lastSampleTick = state.lastProgressTick = sample.tick;
    state.readTick = state.demuxTick = state.decodeTick = state.outputTick = state.mediaClockTick = sample.tick;
    state.lastMediaTimeUs = sample.mediaTimeUs < 0 ? -1 : sample.mediaTimeUs;
    StoreCounters(state, sample);
    state.countersValid = sample.statsValid;
}

PlaybackStallResult ClassifyPlaybackStall(PlaybackStallState& state, const PlaybackHealthSample& sample,
                                          std::uint64_t thresholdMs, std::uint64_t sourceThresholdMs) {
    const std::uint64_t t = thresholdMs;
    const std::uint64_t tSource = sourceThresholdMs == 0 ? thresholdMs : sourceThresholdMs;
    const std::uint64_t tick = sample.tick;
    if (!UsableForStall(sample)) {
        state = PlaybackStallState{};
        return {};
    }
    if (!state.valid || sample.mediaToken != state.mediaToken || sample.sessionId != state.sessionId ||
        tick < state.lastSampleTick) {
        InitPlaybackProgressSampler(state, sample);
        return {};
    }
    const bool timeKnown = sample.mediaTimeUs >= 0;
    const bool bothTimes = timeKnown && state.lastMediaTimeUs >= 0;
    const bool bothCounters = sample.statsValid && state.countersValid;
    if ((bothCounters && CountersWentDown(sample, state.readBytes, state.demuxReadBytes, state.decodedVideo,
                                          state.decodedAudio, state.displayedPictures, state.playedAudioBuffers)) ||
        (bothTimes && state.lastMediaTimeUs - sample.mediaTimeUs > 500000)) {
        InitPlaybackProgressSampler(state, sample);
        return {};
    }

    bool progressed = false;
    bool clock = false, read = false, demux = false, decode = false, output = false;
    if (bothTimes && sample.mediaTimeUs - state.lastMediaTimeUs > 50000) {
        state.lastMediaTimeUs = sample.mediaTimeUs;
        state.mediaClockTick = tick;
        clock = progressed = true;
    }
    if (sample.statsValid) {
        if (!state.countersValid) {
            state.countersValid = true;
            state.readTick = state.demuxTick = state.decodeTick = state.outputTick = tick;
        } else {
            read = sample.readBytes > state.readBytes;
            demux = sample.demuxReadBytes > state.demuxReadBytes;
            decode = sample.decodedVideo > state.decodedVideo || sample.decodedAudio > state.decodedAudio;
            output = sample.displayedPictures > state.displayedPictures ||
                     sample.playedAudioBuffers > state.playedAudioBuffers;
            if (read) state.readTick = tick;
            if (demux) state.demuxTick = tick;
            if (decode) state.decodeTick = tick;
            if (output) state.outputTick = tick;
            progressed = progressed || read || demux || decode || output;
        }
        StoreCounters(state, sample);
    } else if (state.countersValid) {
        state.countersValid = false;
        state.readTick = state.demuxTick = state.decodeTick = state.outputTick = tick;
    }
    if (progressed) state.lastProgressTick = tick;
    if (state.stallActive) {
        const bool own[] = {false, read, demux, decode, output, clock};
        if (state.activeKind >= 1 && state.activeKind <= 5 && own[state.activeKind]) {
            state.stallActive = false;
            state.activeKind = 0;
        }
    }
    state.lastSampleTick = tick;
    if (timeKnown && state.lastMediaTimeUs < 0) state.lastMediaTimeUs = sample.mediaTimeUs;

    const std::uint64_t readAge = AgeOf(tick, state.readTick);
    const std::uint64_t demuxAge = AgeOf(tick, state.demuxTick);
    const std::uint64_t decodeAge = AgeOf(tick, state.decodeTick);
    const std::uint64_t outputAge = AgeOf(tick, state.outputTick);
    const std::uint64_t clockAge = AgeOf(tick, state.mediaClockTick);
    const std::uint64_t anyAge = AgeOf(tick, state.lastProgressTick);
    const bool stats = sample.statsValid;
    std::int32_t kind = 0;
    std::uint64_t age = 0;
    if (stats && demuxAge >= t && readAge < t && decodeAge >= t && outputAge >= t) {
        kind = 2, age = demuxAge;
    } else if (stats && decodeAge >= t && demuxAge < t && outputAge >= t) {
        kind = 3, age = decodeAge;
    } else if (stats && outputAge >= t && decodeAge < t) {
        kind = 4, age = outputAge;
    } else if (clockAge >= t && outputAge < t) {
        kind = 5, age = clockAge;
    } else if (stats && readAge >= tSource && demuxAge >= tSource && decodeAge >= t && outputAge >= t &&
               clockAge >= t) {
        kind = 1, age = readAge;
    } else if (!stats && anyAge >= t) {
        kind = 5, age = anyAge;
    } else {
        return {};
    }
    if (state.stallActive) return {0, age, false};
    state.stallActive = true;
    state.activeKind = kind;
    return {kind, age, true};
}
