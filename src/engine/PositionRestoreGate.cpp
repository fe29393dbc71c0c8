/*
 * Compares each sample with the one before it and counts those in which playback moved. Input must
 * grow together with output or the media clock for a sample to count; such samples close enough
 * together form a run, and a long enough run gives Stable. A pause, a new media token or a tick
 * running backwards starts the observation over.
 */
#include "engine/PositionRestoreGate.h"

namespace {

constexpr std::uint64_t kRunGapMs = 1500;
constexpr std::int64_t kClockAdvanceUs = 50000;

}  // namespace

void PositionRestoreGate::EndRun() {
    RunStartTick = 0;
    LastAdvanceTick = 0;
    AdvanceCount = 0;
}

void PositionRestoreGate::StoreCounters(const PlaybackProgressSample& s) {
    ReadBytes = s.ReadBytes;
    DemuxReadBytes = s.DemuxReadBytes;
    DecodedVideo = s.DecodedVideo;
    DecodedAudio = s.DecodedAudio;
    DisplayedPictures = s.DisplayedPictures;
    PlayedAudioBuffers = s.PlayedAudioBuffers;
}

PositionRestoreGate::Verdict PositionRestoreGate::Evaluate(const PlaybackProgressSample& s, std::uint64_t stableMs,
                                                           std::uint64_t timeoutMs) {
    // A latched verdict is returned before the token is looked at, so another media needs Reset
    // first.
    if (Stable) return Verdict::Stable;
    if (TimedOut) return Verdict::TimedOut;

    auto restart = [this, &s] {
        EndRun();
        FirstTick = s.Tick;
        LastSampleTick = s.Tick;
        LastTimeUs = s.TimeUs;
        StoreCounters(s);
        HaveBaseline = s.StatsValid;
    };
    const bool follows = Active && MediaToken == s.MediaToken;
    if (s.MediaToken == 0 || !s.Playing || s.Paused) {
        // A pause restarts the observation, and with it the time-out.
        if (!follows) return Verdict::Waiting;
        restart();
        return Verdict::Waiting;
    }
    if (!follows || s.Tick < LastSampleTick) {
        Reset();
        Active = true;
        MediaToken = s.MediaToken;
        restart();
        return Verdict::Waiting;
    }

    const std::uint64_t elapsed = s.Tick > FirstTick ? s.Tick - FirstTick : 0;
    if (s.StatsValid) {
        // The first valid counters become the baseline, so this sample itself shows no growth.
        if (!HaveBaseline) {
            StoreCounters(s);
            HaveBaseline = true;
        }
        const bool regressed = s.ReadBytes < ReadBytes || s.DemuxReadBytes < DemuxReadBytes ||
                               s.DecodedVideo < DecodedVideo || s.DecodedAudio < DecodedAudio ||
                               s.DisplayedPictures < DisplayedPictures || s.PlayedAudioBuffers < PlayedAudioBuffers;
        // A counter that went down breaks the run but does not restart the time-out; the lower
        // values become the new baseline.
        if (regressed) {
            EndRun();
        } else {
            const bool inputGrew = s.ReadBytes > ReadBytes || s.DemuxReadBytes > DemuxReadBytes;
            const bool outputGrew = s.DecodedVideo > DecodedVideo || s.DecodedAudio > DecodedAudio ||
                                    s.DisplayedPictures > DisplayedPictures ||
                                    s.PlayedAudioBuffers > PlayedAudioBuffers;
            const bool clockGrew = s.TimeUs >= 0 && LastTimeUs >= 0 && s.TimeUs - LastTimeUs > kClockAdvanceUs;
            // A flat sample does not end a run at once: after an advance at tick 1600, one at 3100
            // still keeps it and one at 3101 ends it.
            const bool stale = LastAdvanceTick == 0 || s.Tick - LastAdvanceTick > kRunGapMs;
            if (inputGrew && (outputGrew || clockGrew)) {
                if (RunStartTick == 0 || stale) {
                    RunStartTick = s.Tick;
                    AdvanceCount = 1;
                } else {
                    ++AdvanceCount;
                }
                LastAdvanceTick = s.Tick;
            } else if (stale) {
                EndRun();
            }
        }
        StoreCounters(s);
    }
    LastSampleTick = s.Tick;
    LastTimeUs = s.TimeUs;

    // With stableMs 500, advances at ticks 1000, 1300 and 1600 give a count of 3 and a span of
    // 600, hence Stable. Tested before the time-out, so Stable wins when both are met.
    if (AdvanceCount >= 3 && s.Tick - RunStartTick >= stableMs) {
        Stable = true;
        return Verdict::Stable;
    }
    if (elapsed >= timeoutMs) {
        TimedOut = true;
        return Verdict::TimedOut;
    }
    return Verdict::Waiting;
}
