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
    EXPECT_EQ(10u, uniform.mean);
    EXPECT_EQ(10u, uniform.p95);
    // Rows and columns 2 to 12 of 16, every second one: 6 x 6.
    EXPECT_EQ(36u, uniform.samples);

    const auto small = UniformFrame(7, 7, 200, 200, 200);
    EXPECT_EQ(0u, ComputeFrameLumaStats(small.data(), 7, 7, small.size()).samples);
    EXPECT_EQ(0u, ComputeFrameLumaStats(grey.data(), 16, 16, grey.size() - 1).samples);
    EXPECT_EQ(0u, ComputeFrameLumaStats(nullptr, 16, 16, grey.size()).samples);
    // 65536 x 65536 x 4 wraps to 0 in 32 bits: the short buffer must still be refused.
    EXPECT_EQ(0u, ComputeFrameLumaStats(grey.data(), 65536, 65536, grey.size()).samples);

    // Pure white clamps at 255; the border outside the centre never counts.
    auto framed = UniformFrame(100, 100, 255, 255, 255);
    for (size_t i = 0; i < 100 * 4 * 10; ++i) framed[i] = 0;  // top ten rows black
    const FrameLumaStats white = ComputeFrameLumaStats(framed.data(), 100, 100, framed.size());
    EXPECT_EQ(255u, white.mean);
    EXPECT_EQ(255u, white.p95);

    // p95 is the smallest value reaching 95 % of the 35 x 35 samples (1164 of 1225):
    // 61 bright samples leave it dark, 62 lift it.
    for (int bright : {61, 62}) {
        auto mixed = UniformFrame(100, 100, 0, 0, 0);
        int lit = 0;
        for (std::uint32_t y = 15; y < 85 && lit < bright; y += 2)
            for (std::uint32_t x = 15; x < 85 && lit < bright; x += 2, ++lit)
                for (int c = 0; c < 3; ++c) mixed[(y * 100 + x) * 4 + c] = 200;
        const FrameLumaStats stats = ComputeFrameLumaStats(mixed.data(), 100, 100, mixed.size());
        ASSERT_EQ(35u * 35u, stats.samples);
        EXPECT_EQ(bright == 61 ? 0u : 200u, stats.p95) << bright;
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
    struct Case {
        OutputHealthSample sample;
        std::int32_t kind;
    };
    auto S = [](std::uint64_t since, std::uint64_t updates, std::uint64_t failures, std::uint64_t rejections,
                std::uint64_t renders) {
        OutputHealthSample s;
        s.sinceRequestMs = since;
        s.updates = updates;
        s.updateFailures = failures;
        s.converterRejections = rejections;
        s.renderBegins = renders;
        s.playing = true;
        s.hasLength = true;
        return s;
    };
    OutputHealthSample presentFailure = S(0, 0, 0, 0, 0);
    presentFailure.presentFailed = true;
    presentFailure.swapped = true;
    OutputHealthSample presentNoSwap = presentFailure;
    presentNoSwap.swapped = false;
    OutputHealthSample late = S(9000, 20, 0, 0, 5);
    late.presented = true;
    late.lateStall = true;
    OutputHealthSample lateSuppressed = late;
    lateSuppressed.suppressed = true;
    OutputHealthSample suppressed = S(9000, 3, 3, 6, 0);
    suppressed.suppressed = true;
    OutputHealthSample notPlaying = S(8000, 12, 0, 0, 0);
    notPlaying.playing = false;
    OutputHealthSample noLength = S(8000, 12, 0, 0, 0);
    noLength.hasLength = false;
    const Case cases[] = {
        {presentFailure, 4},  {presentNoSwap, 0},   {late, 3},          {lateSuppressed, 0},
        {suppressed, 0},      {S(399, 3, 0, 6, 0), 0}, {S(400, 3, 0, 6, 0), 1}, {S(400, 3, 0, 6, 1), 0},
        {S(1999, 3, 3, 0, 0), 0}, {S(2000, 3, 3, 0, 0), 1}, {notPlaying, 0},   {noLength, 0},
        {S(6999, 3, 0, 0, 0), 0}, {S(7000, 3, 0, 0, 0), 2}, {S(7000, 11, 0, 0, 1), 0}, {S(7000, 12, 0, 0, 1), 2},
        {S(4999, 12, 0, 0, 0), 0}, {S(5000, 12, 0, 0, 0), 2}, {S(5000, 11, 0, 0, 0), 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].kind, ClassifyOutputFailure(cases[i].sample)) << i;

    EXPECT_EQ(750u, OutputFailureGraceMs(1));
    EXPECT_EQ(0u, OutputFailureGraceMs(4));
    for (std::int32_t other : {0, 2, 3, 5, -1}) EXPECT_EQ(2500u, OutputFailureGraceMs(other));

    // The native fallback's wait: inside the grace, then the 3000 ms extra, then due.
    struct Wait {
        bool pending, ready;
        std::uint64_t elapsed;
        bool open, due;
    };
    const Wait waits[] = {
        {true, false, 2499, false, false}, {true, false, 2500, true, false}, {true, false, 5499, true, false},
        {true, false, 5500, false, true},  {false, false, 9000, false, false}, {true, true, 9000, false, false},
    };
    for (const Wait& w : waits) {
        EXPECT_EQ(w.open, IsPreflightWaitOpen(w.pending, w.ready, w.elapsed, 2500, 3000)) << w.elapsed;
        EXPECT_EQ(w.due, IsOutputFailureDue(w.pending, w.ready, w.elapsed, 2500, 3000)) << w.elapsed;
    }
    // Kind 4 has no grace: the wait for the preflight opens at once.
    EXPECT_TRUE(IsPreflightWaitOpen(true, false, 0, OutputFailureGraceMs(4), 3000));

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
    EXPECT_EQ(0u, state.mediaToken);
    EXPECT_FALSE(TrackFirstProgress(state, true, true, 0, 5, 8, 5));
    EXPECT_FALSE(TrackFirstProgress(state, true, false, 1, 5, 8, 5));
}

PlaybackHealthSample Playing(std::uint64_t tick, std::uint64_t counter, std::int64_t timeUs = -1) {
    PlaybackHealthSample s;
    s.tick = tick;
    s.mediaToken = 4;
    s.sessionId = 2;
    s.active = true;
    s.statsValid = true;
    s.mediaTimeUs = timeUs;
    s.readBytes = s.demuxReadBytes = s.decodedVideo = s.displayedPictures = counter;
    return s;
}

TEST(ProgressSampler, SuspectsRecoversAndInvalidates) {
    ProgressObservationState state;
    EXPECT_EQ(0, SamplePlaybackProgress(state, Playing(1000, 10)).kind);
    EXPECT_EQ(0, SamplePlaybackProgress(state, Playing(3000, 10)).kind);
    ProgressObservation suspected = SamplePlaybackProgress(state, Playing(4000, 10));
    EXPECT_EQ(1, suspected.kind);
    EXPECT_TRUE(suspected.observing);
    EXPECT_EQ(3000u, suspected.outputAgeMs);

    // Input moves first, then output: recovered.
    PlaybackHealthSample input = Playing(4500, 10);
    input.readBytes = 20;
    ProgressObservation partly = SamplePlaybackProgress(state, input);
    EXPECT_EQ(0, partly.kind);
    EXPECT_TRUE(partly.observing);
    EXPECT_EQ(500u, partly.observationAgeMs);
    PlaybackHealthSample both = input;
    both.tick = 5000;
    both.displayedPictures = 11;
    ProgressObservation recovered = SamplePlaybackProgress(state, both);
    EXPECT_EQ(2, recovered.kind);
    EXPECT_FALSE(recovered.observing);

    // A gap of 2501 ms resets instead of pairing; a running observation is invalidated.
    for (std::uint64_t t = 5500; t <= 8000; t += 500) {
        both.tick = t;
        SamplePlaybackProgress(state, both);
    }
    ASSERT_TRUE(state.observing);
    both.tick = 8000 + 2501;
    ProgressObservation invalidated = SamplePlaybackProgress(state, both);
    EXPECT_EQ(3, invalidated.kind);
    EXPECT_FALSE(invalidated.observing);
    EXPECT_EQ(0u, invalidated.outputAgeMs);

    // A clock that goes back, a counter that goes down and a paused sample reset too.
    ProgressObservationState other;
    SamplePlaybackProgress(other, Playing(1000, 10));
    EXPECT_EQ(0u, SamplePlaybackProgress(other, Playing(900, 10)).readAgeMs);
    SamplePlaybackProgress(other, Playing(4000, 10));
    EXPECT_EQ(0u, SamplePlaybackProgress(other, Playing(4100, 9)).outputAgeMs);
    PlaybackHealthSample paused = Playing(4200, 9);
    paused.paused = true;
    SamplePlaybackProgress(other, paused);
    EXPECT_FALSE(other.hasSample);
    // An exactly 2500 ms step still pairs.
    SamplePlaybackProgress(other, Playing(5000, 9));
    EXPECT_EQ(2500u, SamplePlaybackProgress(other, Playing(7500, 9)).outputAgeMs);
}

TEST(StallClassifier, ReportsEachStallOnceAtItsStage) {
    struct Case {
        const char* name;
        bool read, demux, decode, output, clock;  // which keep progressing
        std::int32_t kind;
    };
    const Case cases[] = {
        {"demux", true, false, false, false, true, 2},  // the media clock moving does not hide it
        {"decode", true, true, false, false, false, 3},
        {"output", true, true, true, false, false, 4},
        {"clock", true, true, true, true, false, 5},
        {"source", false, false, false, false, false, 1},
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
            s.readBytes = c.read ? counter : 0;
            s.demuxReadBytes = c.demux ? counter : 0;
            s.decodedVideo = c.decode ? counter : 0;
            s.displayedPictures = c.output ? counter : 0;
            last = ClassifyPlaybackStall(state, s, 12000, c.kind == 1 ? 12000 : 45000);
            if (last.isNew) ++news;
        }
        EXPECT_EQ(1, news) << c.name;
        EXPECT_EQ(c.kind, state.activeKind) << c.name;
        EXPECT_EQ(0, last.kind) << c.name;  // later calls while it lasts
    }

    // Demux stalled while the source still reads: kind 2, at the threshold exactly.
    PlaybackStallState state;
    PlaybackHealthSample s = Playing(0, 1, 0);
    ClassifyPlaybackStall(state, s, 12000, 0);
    for (std::uint64_t tick = 500; tick <= 12000; tick += 500) {
        s.tick = tick;
        ++s.readBytes;
        const PlaybackStallResult r = ClassifyPlaybackStall(state, s, 12000, 0);
        EXPECT_EQ(tick == 12000 ? 2 : 0, r.kind) << tick;
        if (tick == 12000) {
            EXPECT_EQ(12000u, r.noProgressMs);
        }
    }
    // The stall ends only when its own stage moves.
    s.tick += 500;
    ++s.decodedVideo;
    ++s.readBytes;
    ClassifyPlaybackStall(state, s, 12000, 0);
    EXPECT_TRUE(state.stallActive);
    s.tick += 500;
    ++s.demuxReadBytes;
    ++s.displayedPictures;
    s.mediaTimeUs += 1000000;
    ClassifyPlaybackStall(state, s, 12000, 0);
    EXPECT_FALSE(state.stallActive);
}

TEST(StallClassifier, ResetsOnBackwardsClockCounterOrMediaTimeOnlyPastHalfASecond) {
    PlaybackStallState state;
    PlaybackHealthSample s = Playing(10000, 5, 2000000);
    ClassifyPlaybackStall(state, s, 12000, 0);
    s.tick = 11000;
    s.mediaTimeUs = 1500000;  // exactly 0.5 s back: kept
    ClassifyPlaybackStall(state, s, 12000, 0);
    EXPECT_EQ(10000u, state.readTick);
    EXPECT_EQ(2000000, state.lastMediaTimeUs);
    s.tick = 12000;
    s.mediaTimeUs = 1499999;  // one microsecond more: a new start
    ClassifyPlaybackStall(state, s, 12000, 0);
    EXPECT_EQ(12000u, state.readTick);
    EXPECT_EQ(1499999, state.lastMediaTimeUs);

    s.tick = 11000;  // the clock went back
    ClassifyPlaybackStall(state, s, 12000, 0);
    EXPECT_EQ(11000u, state.lastSampleTick);
    EXPECT_EQ(11000u, state.readTick);
    s.tick = 11500;
    s.readBytes = 4;  // a counter went down
    ClassifyPlaybackStall(state, s, 12000, 0);
    EXPECT_EQ(11500u, state.demuxTick);

    // Unusable samples clear the state; a negative media time counts as none.
    s.suppressed = true;
    EXPECT_EQ(0, ClassifyPlaybackStall(state, s, 12000, 0).kind);
    EXPECT_FALSE(state.valid);
    s.suppressed = false;
    s.mediaTimeUs = -5;
    ClassifyPlaybackStall(state, s, 12000, 0);
    EXPECT_EQ(-1, state.lastMediaTimeUs);

    // Without statistics only the age of any progress counts, as a media-clock stall.
    PlaybackStallState noStats;
    PlaybackHealthSample bare = Playing(0, 0, -1);
    bare.statsValid = false;
    ClassifyPlaybackStall(noStats, bare, 12000, 0);
    bare.tick = 11999;
    EXPECT_EQ(0, ClassifyPlaybackStall(noStats, bare, 12000, 0).kind);
    bare.tick = 12000;
    const PlaybackStallResult clockStall = ClassifyPlaybackStall(noStats, bare, 12000, 0);
    EXPECT_EQ(5, clockStall.kind);
    EXPECT_TRUE(clockStall.isNew);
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
    ASSERT_TRUE(p.PumpUntil([&] { return p.Engine.OutputFailureLineCount.load() >= 6; }));

    OutputHealthSample sample;
    sample.sinceRequestMs = 400;
    sample.updates = 3;
    sample.converterRejections = p.Engine.OutputFailureLineCount.load();
    sample.playing = true;
    sample.hasLength = true;
    EXPECT_EQ(1, ClassifyOutputFailure(sample));
}

}  // namespace
