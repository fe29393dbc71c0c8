/*
 * Compares each sample with the one before it; samples showing input, output and clock all
 * advancing build a run, which confirms once it has lasted long enough. LastSample and BaseTick
 * must be set before the first call.
 */
#include "engine/TransportProgressGate.h"

namespace {

constexpr std::int64_t kNearUs = 1500000;
constexpr std::uint64_t kRunGapMs = 1500;
constexpr std::uint64_t kConfirmMs = 600;
constexpr std::uint64_t kGiveUpMs = 8000;

}  // namespace

TransportProgressGate::Verdict TransportProgressGate::Evaluate(const PlaybackProgressSample& s, std::int64_t targetUs) {
    if (s.MediaToken != LastSample.MediaToken || s.Tick < BaseTick) return Verdict::Failed;
    const PlaybackProgressSample& last = LastSample;
    const std::uint64_t elapsed = s.Tick - BaseTick;
    // The upper edge moves with elapsed time: for a 60 s target, 2000 ms in, 58.5 s to 63.5 s is
    // near.
    const bool near =
        s.TimeUs >= targetUs - kNearUs && s.TimeUs <= targetUs + static_cast<std::int64_t>(elapsed + 1500) * 1000;
    const bool input = s.ReadBytes > last.ReadBytes || s.DemuxReadBytes > last.DemuxReadBytes;
    const bool output = s.DisplayedPictures > last.DisplayedPictures || s.PlayedAudioBuffers > last.PlayedAudioBuffers;
    // Requiring the previous sample near or past the target keeps the seek's own forward jump from
    // counting.
    const bool clock = last.TimeUs >= targetUs - kNearUs && s.TimeUs > last.TimeUs;
    const bool regressed = s.ReadBytes < last.ReadBytes || s.DemuxReadBytes < last.DemuxReadBytes ||
                           s.DisplayedPictures < last.DisplayedPictures ||
                           s.PlayedAudioBuffers < last.PlayedAudioBuffers;
    const bool playing = s.Playing && !s.Paused;
    const bool stale = AdvanceCount == 0 || s.Tick - LastAdvanceTick > kRunGapMs;

    if (playing && s.StatsValid && last.StatsValid && near && input && output && clock) {
        // One counter can grow while its partner falls, which input and output alone would accept.
        if (regressed) {
            AdvanceCount = 0;
        } else if (stale) {
            RunStartTick = LastAdvanceTick = s.Tick;
            AdvanceCount = 1;
        } else {
            ++AdvanceCount;
            LastAdvanceTick = s.Tick;
        }
    } else {
        const bool survives = !regressed && near && playing && s.StatsValid &&
                              (AdvanceCount == 0 || s.Tick - LastAdvanceTick <= kRunGapMs);
        if (!survives) AdvanceCount = 0;
    }
    LastSample = s;
    // Tested before the time limit, so a run completed after 8000 ms still confirms.
    if (AdvanceCount >= 2 && s.Tick - RunStartTick >= kConfirmMs) return Verdict::Confirmed;
    return elapsed >= kGiveUpMs ? Verdict::Failed : Verdict::Waiting;
}
