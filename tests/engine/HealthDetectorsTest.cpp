// The playback health detectors as tables of samples, with the thresholds at their edges.
#include "engine/PlaybackHealthDetectors.h"

#include "PlayingEngine.h"
#include "StandinMedia.h"
#include "TestFolders.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

std::vector<std::uint8_t> UniformFrame(std::uint32_t width, std::uint32_t height, std::uint8_t b, std::uint8_t g,
                                       std::uint8_t r) {
    std::vector<std::uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = b;
        pixels[i + 1] = g;
        pixels[i + 2] = r;
        pixels[i + 3] = 255;
    }
    return pixels;
}

TEST(FrameLuma, StatisticsOfTheCentreOrNoneForBadFrames) {
    const auto grey = UniformFrame(16, 16, 10, 10, 10);
    const FrameLumaStats uniform = ComputeFrameLumaStats(grey.data(), 16, 16, grey.size());
    EXPECT_EQ(10u, uniform.Mean);
    EXPECT_EQ(10u, uniform.P95);
    // Rows and columns 2 to 12 of 16, every second one: 6 x 6.
    EXPECT_EQ(36u, uniform.Samples);

    const auto small = UniformFrame(7, 7, 200, 200, 200);
    EXPECT_EQ(0u, ComputeFrameLumaStats(small.data(), 7, 7, small.size()).Samples);
    EXPECT_EQ(0u, ComputeFrameLumaStats(grey.data(), 16, 16, grey.size() - 1).Samples);
    EXPECT_EQ(0u, ComputeFrameLumaStats(nullptr, 16, 16, grey.size()).Samples);
    // 65536 x 65536 x 4 wraps to 0 in 32 bits: the short buffer must still be refused.
    EXPECT_EQ(0u, ComputeFrameLumaStats(grey.data(), 65536, 65536, grey.size()).Samples);

    // Pure white clamps at 255; the border outside the centre never counts.
    auto framed = UniformFrame(100, 100, 255, 255, 255);
    for (size_t i = 0; i < 100 * 4 * 10; ++i) framed[i] = 0;  // top ten rows black
    const FrameLumaStats white = ComputeFrameLumaStats(framed.data(), 100, 100, framed.size());
    EXPECT_EQ(255u, white.Mean);
    EXPECT_EQ(255u, white.P95);

    // p95 is the smallest value reaching 95 % of the 35 x 35 samples (1164 of 1225):
    // 61 bright samples leave it dark, 62 lift it.
    for (int bright : {61, 62}) {
        auto mixed = UniformFrame(100, 100, 0, 0, 0);
        int lit = 0;
        for (std::uint32_t y = 15; y < 85 && lit < bright; y += 2)
            for (std::uint32_t x = 15; x < 85 && lit < bright; x += 2, ++lit)
                for (int c = 0; c < 3; ++c) mixed[(y * 100 + x) * 4 + c] = 200;
        const FrameLumaStats stats = ComputeFrameLumaStats(mixed.data(), 100, 100, mixed.size());
        ASSERT_EQ(35u * 35u, stats.Samples);
        EXPECT_EQ(bright == 61 ? 0u : 200u, stats.P95) << bright;
    }
}

TEST(HdrBlackOutput, FiresOnceAfterARunOfSuspectFramesInTheFirstTwelveSeconds) {
    const FrameLumaStats black{5, 3, 1000};
    const FrameLumaStats normal{200, 120, 1000};
    const FrameLumaStats none{};

    HdrBlackOutputDetector detector;
    // Five absolute suspects are not enough before 1200 ms have passed since the first.
    EXPECT_FALSE(detector.Observe(1, 1, 1000, black, none));
    EXPECT_FALSE(detector.Observe(1, 2, 1100, black, none));
    EXPECT_FALSE(detector.Observe(1, 2, 2500, black, none));  // same frame: ignored
    EXPECT_FALSE(detector.Observe(1, 3, 1200, black, none));
    EXPECT_FALSE(detector.Observe(1, 4, 1300, black, none));
    EXPECT_FALSE(detector.Observe(1, 5, 2199, black, none));
    EXPECT_TRUE(detector.Observe(1, 6, 2200, black, none));
    EXPECT_FALSE(detector.Observe(1, 7, 2300, black, none));  // once per key

    // A new key restarts it; a normal frame in between resets the run.
    for (std::uint64_t f = 1; f <= 4; ++f) EXPECT_FALSE(detector.Observe(2, f, 10000 + f * 400, black, none));
    EXPECT_FALSE(detector.Observe(2, 5, 12000, normal, none));
    EXPECT_FALSE(detector.Observe(2, 6, 12400, black, none));
    for (std::uint64_t f = 7; f <= 10; ++f) EXPECT_FALSE(detector.Observe(2, f, 12400 + (f - 6) * 100, black, none));
    EXPECT_TRUE(detector.Observe(2, 11, 13600, black, none));

    // Frames more than 12 s after the key changed, and a clock behind it, are ignored.
    detector.Reset();
    EXPECT_FALSE(detector.Observe(3, 1, 50000, normal, none));
    for (std::uint64_t f = 2; f <= 8; ++f) EXPECT_FALSE(detector.Observe(3, f, 62001 + f * 1000, black, none));
    EXPECT_FALSE(detector.Observe(3, 20, 40000, black, none));

    // Relative: much darker than the reference, nine frames over 3 s.
    HdrBlackOutputDetector relative;
    const FrameLumaStats dim{40, 20, 1000};
    const FrameLumaStats reference{160, 80, 1000};
    for (std::uint64_t f = 1; f <= 8; ++f) EXPECT_FALSE(relative.Observe(9, f, f * 500, dim, reference));
    EXPECT_TRUE(relative.Observe(9, 9, 4500, dim, reference));
    // Too few reference samples: no suspect at all.
    HdrBlackOutputDetector unsure;
    for (std::uint64_t f = 1; f <= 12; ++f)
        EXPECT_FALSE(unsure.Observe(9, f, f * 500, dim, FrameLumaStats{160, 80, 63}));
}

TEST(OutputFailure, KindsAtTheirEdges) {
    using Kind = OutputFailureKind;
    struct Case {
        OutputHealthSample Sample;
        Kind Expected;
    };
    auto S = [](std::uint64_t since, std::uint64_t updates, std::uint64_t failures, std::uint64_t rejections,
                std::uint64_t renders) {
        OutputHealthSample s;
        s.SinceRequestMs = since;
        s.Updates = updates;
        s.UpdateFailures = failures;
        s.ConverterRejections = rejections;
        s.RenderBegins = renders;
        s.Playing = true;
        s.HasLength = true;
        return s;
    };
    OutputHealthSample presentFailure = S(0, 0, 0, 0, 0);
    presentFailure.PresentFailed = true;
    presentFailure.Swapped = true;
    OutputHealthSample presentNoSwap = presentFailure;
    presentNoSwap.Swapped = false;
    OutputHealthSample late = S(9000, 20, 0, 0, 5);
    late.Presented = true;
    late.LateStall = true;
    OutputHealthSample lateSuppressed = late;
    lateSuppressed.Suppressed = true;
    OutputHealthSample suppressed = S(9000, 3, 3, 6, 0);
    suppressed.Suppressed = true;
    OutputHealthSample notPlaying = S(8000, 12, 0, 0, 0);
    notPlaying.Playing = false;
    OutputHealthSample noLength = S(8000, 12, 0, 0, 0);
    noLength.HasLength = false;
    const Case cases[] = {
        {presentFailure, Kind::PresentFailure},
        {presentNoSwap, Kind::None},
        {late, Kind::LateFrameStall},
        {lateSuppressed, Kind::None},
        {suppressed, Kind::None},
        {S(399, 3, 0, 6, 0), Kind::None},
        {S(400, 3, 0, 6, 0), Kind::OutputFormatRejected},
        {S(400, 3, 0, 6, 1), Kind::None},
        {S(1999, 3, 3, 0, 0), Kind::None},
        {S(2000, 3, 3, 0, 0), Kind::OutputFormatRejected},
        {notPlaying, Kind::None},
        {noLength, Kind::None},
        {S(6999, 3, 0, 0, 0), Kind::None},
        {S(7000, 3, 0, 0, 0), Kind::StartupNoFrames},
        {S(7000, 11, 0, 0, 1), Kind::None},
        {S(7000, 12, 0, 0, 1), Kind::StartupNoFrames},
        {S(4999, 12, 0, 0, 0), Kind::None},
        {S(5000, 12, 0, 0, 0), Kind::StartupNoFrames},
        {S(5000, 11, 0, 0, 0), Kind::None},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].Expected, ClassifyOutputFailure(cases[i].Sample)) << i;
    // The codes stay the ones the names and the log use.
    EXPECT_EQ(4, static_cast<std::int32_t>(Kind::PresentFailure));

    EXPECT_EQ(750u, OutputFailureGraceMs(Kind::OutputFormatRejected));
    EXPECT_EQ(0u, OutputFailureGraceMs(Kind::PresentFailure));
    for (std::int32_t other : {0, 2, 3, 5, -1}) EXPECT_EQ(2500u, OutputFailureGraceMs(static_cast<Kind>(other)));

    // The native fallback's wait: inside the grace, then the 3000 ms extra, then due.
    struct Wait {
        bool pending, ready;
        std::uint64_t elapsed;
        bool open, due;
    };
    const Wait waits[] = {
        {true, false, 2499, false, false}, {true, false, 2500, true, false},   {true, false, 5499, true, false},
        {true, false, 5500, false, true},  {false, false, 9000, false, false}, {true, true, 9000, false, false},
    };
    for (const Wait& w : waits) {
        EXPECT_EQ(w.open, IsPreflightWaitOpen(w.pending, w.ready, w.elapsed, 2500, 3000)) << w.elapsed;
        EXPECT_EQ(w.due, IsOutputFailureDue(w.pending, w.ready, w.elapsed, 2500, 3000)) << w.elapsed;
    }
    // Kind 4 has no grace: the wait for the preflight opens at once.
    EXPECT_TRUE(IsPreflightWaitOpen(true, false, 0, OutputFailureGraceMs(Kind::PresentFailure), 3000));

    bool flag = false;
    EXPECT_TRUE(SetOnce(flag));
    EXPECT_FALSE(SetOnce(flag));
}

TEST(FirstProgress, CountsPicturesFromTheBaselineOfEachOutput) {
    FirstProgressState state;
    EXPECT_FALSE(TrackFirstProgress(state, true, true, 1, 3, 7, 0));
    EXPECT_TRUE(TrackFirstProgress(state, true, true, 1, 3, 7, 2));
    // A new output generation takes the count it finds as the baseline.
    EXPECT_FALSE(TrackFirstProgress(state, true, true, 1, 5, 7, 40));
    EXPECT_FALSE(TrackFirstProgress(state, true, true, 1, 5, 7, 40));
    EXPECT_TRUE(TrackFirstProgress(state, true, true, 1, 5, 7, 41));
    // A count that went down becomes the baseline.
    EXPECT_FALSE(TrackFirstProgress(state, true, true, 1, 5, 7, 10));
    EXPECT_TRUE(TrackFirstProgress(state, true, true, 1, 5, 7, 11));
    // Another media starts from zero; disabled, no media or zero ids clear the state.
    EXPECT_TRUE(TrackFirstProgress(state, true, true, 1, 5, 8, 1));
    EXPECT_FALSE(TrackFirstProgress(state, false, true, 1, 5, 8, 5));
    EXPECT_EQ(0u, state.MediaToken);
    EXPECT_FALSE(TrackFirstProgress(state, true, true, 0, 5, 8, 5));
    EXPECT_FALSE(TrackFirstProgress(state, true, false, 1, 5, 8, 5));
}

PlaybackHealthSample Playing(std::uint64_t tick, std::uint64_t counter, std::int64_t timeUs = -1) {
    PlaybackHealthSample s;
    s.Tick = tick;
    s.MediaToken = 4;
    s.SessionId = 2;
    s.Active = true;
    s.StatsValid = true;
    s.MediaTimeUs = timeUs;
    s.ReadBytes = s.DemuxReadBytes = s.DecodedVideo = s.DisplayedPictures = counter;
    return s;
}

TEST(ProgressSampler, SuspectsRecoversAndInvalidates) {
    using State = IoProgressState;
    ProgressObservationState state;
    EXPECT_EQ(State::None, SamplePlaybackProgress(state, Playing(1000, 10)).Kind);
    EXPECT_EQ(State::None, SamplePlaybackProgress(state, Playing(3000, 10)).Kind);
    ProgressObservation suspected = SamplePlaybackProgress(state, Playing(4000, 10));
    EXPECT_EQ(State::Suspected, suspected.Kind);
    EXPECT_TRUE(suspected.Observing);
    EXPECT_EQ(3000u, suspected.OutputAgeMs);

    // Input moves first, then output: recovered.
    PlaybackHealthSample input = Playing(4500, 10);
    input.ReadBytes = 20;
    ProgressObservation partly = SamplePlaybackProgress(state, input);
    EXPECT_EQ(State::None, partly.Kind);
    EXPECT_TRUE(partly.Observing);
    EXPECT_EQ(500u, partly.ObservationAgeMs);
    PlaybackHealthSample both = input;
    both.Tick = 5000;
    both.DisplayedPictures = 11;
    ProgressObservation recovered = SamplePlaybackProgress(state, both);
    EXPECT_EQ(State::Recovered, recovered.Kind);
    EXPECT_FALSE(recovered.Observing);

    // A gap of 2501 ms resets instead of pairing; a running observation is invalidated.
    for (std::uint64_t t = 5500; t <= 8000; t += 500) {
        both.Tick = t;
        SamplePlaybackProgress(state, both);
    }
    ASSERT_TRUE(state.Observing);
    both.Tick = 8000 + 2501;
    ProgressObservation invalidated = SamplePlaybackProgress(state, both);
    EXPECT_EQ(State::Invalidated, invalidated.Kind);
    EXPECT_FALSE(invalidated.Observing);
    EXPECT_EQ(0u, invalidated.OutputAgeMs);

    // A clock that goes back, a counter that goes down and a paused sample reset too.
    ProgressObservationState other;
    SamplePlaybackProgress(other, Playing(1000, 10));
    EXPECT_EQ(0u, SamplePlaybackProgress(other, Playing(900, 10)).ReadAgeMs);
    SamplePlaybackProgress(other, Playing(4000, 10));
    EXPECT_EQ(0u, SamplePlaybackProgress(other, Playing(4100, 9)).OutputAgeMs);
    PlaybackHealthSample paused = Playing(4200, 9);
    paused.Paused = true;
    SamplePlaybackProgress(other, paused);
    EXPECT_FALSE(other.HasSample);
    // An exactly 2500 ms step still pairs.
    SamplePlaybackProgress(other, Playing(5000, 9));
    EXPECT_EQ(2500u, SamplePlaybackProgress(other, Playing(7500, 9)).OutputAgeMs);
}

TEST(StallClassifier, ReportsEachStallOnceAtItsStage) {
    struct Case {
        const char* name;
        bool read, demux, decode, output, clock;  // which keep progressing
        StallKind Kind;
    };
    const Case cases[] = {
        // The media clock moving does not hide a demux stall.
        {"demux", true, false, false, false, true, StallKind::DemuxNoProgress},
        {"decode", true, true, false, false, false, StallKind::DecodeNoProgress},
        {"output", true, true, true, false, false, StallKind::OutputNoProgress},
        {"clock", true, true, true, true, false, StallKind::MediaClockNoProgress},
        {"source", false, false, false, false, false, StallKind::SourceReadNoProgress},
    };
    for (const Case& c : cases) {
        PlaybackStallState state;
        PlaybackStallResult last;
        int news = 0;
        std::uint64_t counter = 0;
        std::int64_t time = 0;
        for (std::uint64_t tick = 1000; tick <= 1000 + 13000; tick += 500) {
            ++counter;
            time += 500000;
            PlaybackHealthSample s = Playing(tick, 0, c.clock ? time : 0);
            s.ReadBytes = c.read ? counter : 0;
            s.DemuxReadBytes = c.demux ? counter : 0;
            s.DecodedVideo = c.decode ? counter : 0;
            s.DisplayedPictures = c.output ? counter : 0;
            last = ClassifyPlaybackStall(state, s, 12000, c.Kind == StallKind::SourceReadNoProgress ? 12000 : 45000);
            if (last.IsNew) ++news;
        }
        EXPECT_EQ(1, news) << c.name;
        EXPECT_EQ(c.Kind, state.ActiveKind) << c.name;
        EXPECT_EQ(StallKind::None, last.Kind) << c.name;  // later calls while it lasts
    }

    // Demux stalled while the source still reads: kind 2, at the threshold exactly.
    PlaybackStallState state;
    PlaybackHealthSample s = Playing(0, 1, 0);
    ClassifyPlaybackStall(state, s, 12000, 0);
    for (std::uint64_t tick = 500; tick <= 12000; tick += 500) {
        s.Tick = tick;
        ++s.ReadBytes;
        const PlaybackStallResult r = ClassifyPlaybackStall(state, s, 12000, 0);
        EXPECT_EQ(tick == 12000 ? StallKind::DemuxNoProgress : StallKind::None, r.Kind) << tick;
        if (tick == 12000) {
            EXPECT_EQ(12000u, r.NoProgressMs);
        }
    }
    // The stall ends only when its own stage moves.
    s.Tick += 500;
    ++s.DecodedVideo;
    ++s.ReadBytes;
    ClassifyPlaybackStall(state, s, 12000, 0);
    EXPECT_TRUE(state.StallActive);
    s.Tick += 500;
    ++s.DemuxReadBytes;
    ++s.DisplayedPictures;
    s.MediaTimeUs += 1000000;
    ClassifyPlaybackStall(state, s, 12000, 0);
    EXPECT_FALSE(state.StallActive);
}

TEST(StallClassifier, ResetsOnBackwardsClockCounterOrMediaTimeOnlyPastHalfASecond) {
    PlaybackStallState state;
    PlaybackHealthSample s = Playing(10000, 5, 2000000);
    ClassifyPlaybackStall(state, s, 12000, 0);
    s.Tick = 11000;
    s.MediaTimeUs = 1500000;  // exactly 0.5 s back: kept
    ClassifyPlaybackStall(state, s, 12000, 0);
    EXPECT_EQ(10000u, state.ReadTick);
    EXPECT_EQ(2000000, state.LastMediaTimeUs);
    s.Tick = 12000;
    s.MediaTimeUs = 1499999;  // one microsecond more: a new start
    ClassifyPlaybackStall(state, s, 12000, 0);
    EXPECT_EQ(12000u, state.ReadTick);
    EXPECT_EQ(1499999, state.LastMediaTimeUs);

    s.Tick = 11000;  // the clock went back
    ClassifyPlaybackStall(state, s, 12000, 0);
    EXPECT_EQ(11000u, state.LastSampleTick);
    EXPECT_EQ(11000u, state.ReadTick);
    s.Tick = 11500;
    s.ReadBytes = 4;  // a counter went down
    ClassifyPlaybackStall(state, s, 12000, 0);
    EXPECT_EQ(11500u, state.DemuxTick);

    // Unusable samples clear the state; a negative media time counts as none.
    s.Suppressed = true;
    EXPECT_EQ(StallKind::None, ClassifyPlaybackStall(state, s, 12000, 0).Kind);
    EXPECT_FALSE(state.Valid);
    s.Suppressed = false;
    s.MediaTimeUs = -5;
    ClassifyPlaybackStall(state, s, 12000, 0);
    EXPECT_EQ(-1, state.LastMediaTimeUs);

    // Without statistics only the age of any progress counts, as a media-clock stall.
    PlaybackStallState noStats;
    PlaybackHealthSample bare = Playing(0, 0, -1);
    bare.StatsValid = false;
    ClassifyPlaybackStall(noStats, bare, 12000, 0);
    bare.Tick = 11999;
    EXPECT_EQ(StallKind::None, ClassifyPlaybackStall(noStats, bare, 12000, 0).Kind);
    bare.Tick = 12000;
    const PlaybackStallResult clockStall = ClassifyPlaybackStall(noStats, bare, 12000, 0);
    EXPECT_EQ(StallKind::MediaClockNoProgress, clockStall.Kind);
    EXPECT_TRUE(clockStall.IsNew);
}

// The rejections come from libVLC's log thread and are counted with diagnostics off.
TEST(OutputFailure, ConverterRejectionsReachTheClassifierWithDiagnosticsOff) {
    z9test::TempFolder folder;
    std::string media;
    for (int i = 0; i < 6; ++i) media += "log=chroma|4|Failed to create video converter\n";
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"rejected.mkv"), media));
    enginetest::PlayingEngine p(false);
    ASSERT_TRUE(p.Started());
    ASSERT_TRUE(p.OpenAndPlay(folder.File(L"rejected.mkv")));
    ASSERT_TRUE(p.PumpUntil([&] { return p.Engine.GetLogEvidence().OutputFailureLineCount >= 6; }));

    OutputHealthSample sample;
    sample.SinceRequestMs = 400;
    sample.Updates = 3;
    sample.ConverterRejections = p.Engine.GetLogEvidence().OutputFailureLineCount;
    sample.Playing = true;
    sample.HasLength = true;
    EXPECT_EQ(OutputFailureKind::OutputFormatRejected, ClassifyOutputFailure(sample));
}

}  // namespace
