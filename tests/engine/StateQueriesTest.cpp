// The engine's state queries over a real engine object and its video output, opened on
// an HDR display through the output's test platform: the native/custom output rule, the
// release rule, the two setters and the text queries.
#include "engine/VlcBackend.h"

#include "../video/VideoTestPlatform.h"
#include "PlayingEngine.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

// An engine whose own output is open on a PQ display as a start leaves it: the HDR10
// carrier with its colour space applied, a named adapter, the glass built, and host HDR
// requested in generation 3 (on, off, on).
struct OpenOutput {
    explicit OpenOutput(RuntimeProbes probes = enginetest::NoExtensions())
        : Engine(std::move(probes), &VlcBackend::StartDetachedThread, Platform) {
        z9test::ArrangeCarrier(Platform, OutputCarrier::Pq);
        Platform.AdapterDescription = L"Stand-in Adapter";
        std::wstring error;
        Opened = Engine.Output.Initialize(Window.Surface(), error);
        for (bool requested : {true, false, true}) Engine.Output.SetHostHdrRequested(requested);
    }

    z9test::VideoTestPlatform Platform;
    z9test::SurfaceWindow Window{1280, 720};
    VlcBackend Engine;
    bool Opened = false;
};

TEST(StateQueries, CustomOutputValuesReadAsOffWhileTheNativeOutputDraws) {
    RuntimeProbes probes = enginetest::NoExtensions();
    probes.TrueHdrPq10 = [] { return true; };
    OpenOutput open(probes);
    ASSERT_TRUE(open.Opened);
    VlcBackend& engine = open.Engine;
    engine.SessionId = 7;
    const VideoOutputStatus output = engine.Output.Status();
    ASSERT_EQ(OutputCarrier::Pq, output.Carrier);
    ASSERT_EQ(3u, output.HostHdr.RequestGeneration);

    EXPECT_EQ(L"Stand-in Adapter", engine.OutputLabel());
    EXPECT_TRUE(engine.IsPq10OutputActive());
    EXPECT_TRUE(engine.IsPq10HdrReady());
    EXPECT_TRUE(engine.IsHdrColorSpaceActive());
    EXPECT_TRUE(engine.IsHostHdrRequested());
    EXPECT_FALSE(engine.IsHostHdrActive());  // requested, but no host-HDR frame was presented
    EXPECT_NE(0u, output.OutputEpoch);
    EXPECT_EQ(output.OutputEpoch, engine.CustomOutputEpoch());
    EXPECT_NE(0u, engine.OutputEpochStartTick());
    EXPECT_EQ(output.InitializedTick, engine.OutputEpochStartTick());
    EXPECT_EQ(output.OutputEpoch * 2, engine.OutputGeneration());
    EXPECT_EQ(-1.0f, engine.GetGlassLuminanceSnapshot().top);  // the sampler's "nothing measured"

    engine.NativeOutput = true;
    EXPECT_EQ(L"LibVLC native (automatic GPU)", engine.OutputLabel());
    EXPECT_FALSE(engine.IsOutputFrameInvalid());
    EXPECT_FALSE(engine.IsPq10OutputActive());
    EXPECT_FALSE(engine.IsPq10HdrReady());
    EXPECT_FALSE(engine.IsHdrColorSpaceActive());
    EXPECT_FALSE(engine.IsHostHdrActive());
    EXPECT_FALSE(engine.IsHostHdrRequested());
    EXPECT_EQ(0u, engine.CustomOutputEpoch());
    EXPECT_EQ(0u, engine.OutputEpochStartTick());
    EXPECT_FALSE(engine.ReadHdrStateLocked().known);
    EXPECT_FALSE(engine.GetGlassLuminanceSnapshot().measured);
    EXPECT_EQ(0.0f, engine.GetGlassLuminanceSnapshot().top);
    const RendererStatsSnapshot stats = engine.GetRendererStatsSnapshot();  // not gated
    EXPECT_EQ(1280u, stats.swapChainWidth);
    EXPECT_EQ(720u, stats.swapChainHeight);
    EXPECT_TRUE(stats.keyedMutex);
    EXPECT_EQ(15u, engine.OutputGeneration());  // odd: the parity tells the outputs apart
    // Not gated: the glass state is the output's stored value.
    const HudGlassState glass = engine.GetHudGlassState();
    EXPECT_TRUE(glass.shaderReady);
    EXPECT_FALSE(glass.requested);
    EXPECT_EQ(0u, glass.lastGlassHresult);

    // During an asynchronous release the generation and the epoch read 0.
    engine.NativeOutput = false;
    engine.AsyncRelease = std::make_shared<VlcBackend::AsyncReleaseState>();
    engine.AsyncRelease->Released = true;
    EXPECT_EQ(0u, engine.OutputGeneration());
    EXPECT_EQ(0u, engine.CustomOutputEpoch());
    engine.AsyncRelease.reset();
    EXPECT_EQ(output.OutputEpoch * 2, engine.OutputGeneration());
}

TEST(StateQueries, FrameCaptureAndHostHdrSetters) {
    VlcBackend engine(enginetest::NoExtensions());
    const std::pair<std::int32_t, std::uint32_t> intervals[] = {{10, 40}, {40, 40}, {330, 330}, {1000, 1000},
                                                                {5000, 1000}, {-1, 1000}, {0, 40}};
    for (const auto& [interval, stored] : intervals) {
        engine.SetLastFrameCapture(true, interval);
        EXPECT_EQ(stored, engine.Output.Status().CaptureIntervalMs) << interval;
        EXPECT_TRUE(engine.Output.Status().CaptureEnabled);
    }
    engine.NativeOutput = true;
    engine.SetLastFrameCapture(true, 100);
    EXPECT_FALSE(engine.Output.Status().CaptureEnabled);
    EXPECT_EQ(100u, engine.Output.Status().CaptureIntervalMs);

    // Host HDR: only with the fallback seen, the own output, no HDR request, an HDR colour
    // space applied and a fresh probe of a PQ display; switching it off always works.
    EXPECT_FALSE(engine.SetHostHdr(true));  // native
    EXPECT_TRUE(engine.SetHostHdr(false));
    OpenOutput open;
    ASSERT_TRUE(open.Opened);
    VlcBackend& own = open.Engine;
    own.HostHdrFallback = true;
    EXPECT_TRUE(own.SetHostHdr(false));
    EXPECT_EQ(4u, own.Output.Status().HostHdr.RequestGeneration);
    EXPECT_TRUE(own.SetHostHdr(false));  // already off: the same generation
    EXPECT_EQ(4u, own.Output.Status().HostHdr.RequestGeneration);
    // No session has probed its display yet, so the request is refused and left alone.
    EXPECT_FALSE(own.SetHostHdr(true));
    EXPECT_EQ(4u, own.Output.Status().HostHdr.RequestGeneration);
}

TEST(StateQueries, SlotsAndChromaText) {
    VlcBackend engine(enginetest::NoExtensions());
    engine.HdrFailure.Arm(9);
    ASSERT_TRUE(engine.HdrFailure.TryReport(9, 2));
    const PendingHdrFailure hdr = engine.GetPendingHdrFailure();
    EXPECT_EQ(9u, hdr.sessionId);
    EXPECT_EQ(2u, hdr.kind);
    engine.Sw420Failure.Arm(5);
    ASSERT_TRUE(engine.Sw420Failure.TryReport(5));
    EXPECT_EQ(5u, engine.GetPendingSw420Failure());

    const auto fourcc = [](char a, char b, char c, char d) {
        return static_cast<std::uint32_t>(static_cast<std::uint8_t>(a)) |
               static_cast<std::uint32_t>(static_cast<std::uint8_t>(b)) << 8 |
               static_cast<std::uint32_t>(static_cast<std::uint8_t>(c)) << 16 |
               static_cast<std::uint32_t>(static_cast<std::uint8_t>(d)) << 24;
    };
    const std::pair<std::uint32_t, const wchar_t*> chromas[] = {
        {fourcc('N', 'V', '1', '2'), L"NV12"}, {fourcc('Y', 'V', '1', ' '), L""},
        {fourcc('!', '~', 'a', 'b'), L"!~ab"}, {fourcc('a', 'b', 'c', '\x7f'), L""}, {0, L""},
    };
    for (const auto& [value, text] : chromas) {
        engine.VsrUnsupportedChroma = value;
        EXPECT_EQ(text, engine.GetUnsupportedUpscaleChroma()) << value;
    }
}

}  // namespace
