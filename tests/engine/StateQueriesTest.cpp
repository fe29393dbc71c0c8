// The engine's state queries over a real engine object and its video output, opened on
// an HDR display through the output's test platform: the native/custom output rule, the
// release rule, the two setters and the text queries.
#include "engine/LogObservations.h"
#include "engine/VlcBackend.h"

#include "../video/VideoTestPlatform.h"
#include "EngineWindows.h"
#include "PlayingEngine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using enginetest::HeldThreads;
using enginetest::ScopedEnv;
using enginetest::TestEnvironment;

// Opens the engine's own output on a PQ display as a start leaves it: the HDR10 carrier
// with its colour space applied, a named adapter, the glass built, and host HDR requested
// in generation 3 (on, off, on).
bool OpenHdrSession(VlcBackend& engine, z9test::VideoTestPlatform& platform, const z9test::SurfaceWindow& window) {
    z9test::ArrangeCarrier(platform, OutputCarrier::Pq);
    platform.AdapterDescription = L"Stand-in Adapter";
    std::wstring error;
    if (!engine.VideoOutput().Initialize(window.Surface(), error)) return false;
    for (bool requested : {true, false, true}) engine.VideoOutput().SetHostHdrRequested(requested);
    return engine.VideoOutput().Status().Carrier == OutputCarrier::Pq;
}

RuntimeProbes WithTrueHdr() {
    RuntimeProbes probes = enginetest::NoExtensions();
    probes.TrueHdrPq10 = [] { return true; };
    return probes;
}

// An engine on libVLC's own output whose cold start never runs.
struct NativeEngine {
    NativeEngine() : Engine(TestEnvironment(Threads.Starter())) {
        ScopedEnv native(L"Q9_VIDEO_NATIVE_OUTPUT", L"1");
        std::wstring error;
        Started = Engine.Initialize(nullptr, false, false, error, false) && Engine.GetPlayerStatus().NativeOutput;
    }
    HeldThreads Threads;
    VlcBackend Engine;
    bool Started = false;
};

TEST(StateQueries, CustomOutputValuesReadAsOffWhileTheNativeOutputDraws) {
    z9test::VideoTestPlatform platform;
    const z9test::SurfaceWindow window(1280, 720);
    EngineEnvironment environment = TestEnvironment(platform);
    environment.Probes = WithTrueHdr();
    VlcBackend engine(environment);
    ASSERT_TRUE(OpenHdrSession(engine, platform, window));
    const VideoOutputStatus output = engine.VideoOutput().Status();

    EXPECT_EQ(L"Stand-in Adapter", engine.OutputLabel());
    EXPECT_TRUE(engine.IsPq10OutputActive());
    EXPECT_TRUE(engine.IsPq10HdrReady());
    EXPECT_TRUE(engine.IsHdrColorSpaceActive());
    EXPECT_TRUE(engine.IsHostHdrRequested());
    EXPECT_FALSE(engine.IsHostHdrActive());  // requested, but no host-HDR frame was presented
    EXPECT_NE(0u, output.OutputEpoch);
    EXPECT_EQ(output.OutputEpoch, engine.CustomOutputEpoch());
    EXPECT_EQ(output.InitializedTick, engine.OutputEpochStartTick());
    EXPECT_EQ(output.OutputEpoch * 2, engine.OutputGeneration());
    EXPECT_EQ(-1.0f, engine.GetGlassLuminanceSnapshot().Top);  // the sampler's "nothing measured"
    // The session's probe of the PQ display reaches the engine's records.
    EXPECT_TRUE(engine.GetOutputModeState().DisplayHdr);
    EXPECT_TRUE(engine.GetOutputModeState().ProbeValid);
    EXPECT_TRUE(engine.GetRendererStatsSnapshot().ProbeFresh);
    EXPECT_FALSE(engine.IsOutputResizePending());
    EXPECT_FALSE(engine.IsOutputResizeDeferred());
    EXPECT_FALSE(engine.ReadLockedOutputFlag());

    // During an asynchronous release the generation and the epoch read 0.
    ASSERT_TRUE(engine.BeginAsyncShutdown());
    ASSERT_TRUE(engine.GetPlayerStatus().ReleaseHeld);
    EXPECT_EQ(0u, engine.OutputGeneration());
    EXPECT_EQ(0u, engine.CustomOutputEpoch());
    while (!engine.IsAsyncReleaseDone()) Sleep(1);
    EXPECT_EQ(0u, engine.OutputGeneration());
    EXPECT_TRUE(engine.ReapAsyncRelease());
    EXPECT_EQ(output.OutputEpoch * 2, engine.OutputGeneration());

    // libVLC's own output with a player, while a session of the own output is open too.
    z9test::VideoTestPlatform nativePlatform;
    enginetest::PlayingEngine p(false, [&](EngineEnvironment& e) {
        e.Probes = WithTrueHdr();
        e.OutputPlatform = &nativePlatform;
    });
    ASSERT_TRUE(p.Started());
    VlcBackend& native = p.Engine;
    ASSERT_TRUE(native.GetPlayerStatus().NativeOutput);
    ASSERT_TRUE(OpenHdrSession(native, nativePlatform, window));
    EXPECT_EQ(L"LibVLC native (automatic GPU)", native.OutputLabel());
    EXPECT_FALSE(native.IsOutputFrameInvalid());
    EXPECT_FALSE(native.IsPq10OutputActive());
    EXPECT_FALSE(native.IsPq10HdrReady());
    EXPECT_FALSE(native.IsHdrColorSpaceActive());
    EXPECT_FALSE(native.IsHostHdrActive());
    EXPECT_FALSE(native.IsHostHdrRequested());
    EXPECT_EQ(0u, native.CustomOutputEpoch());
    EXPECT_EQ(0u, native.OutputEpochStartTick());
    EXPECT_FALSE(native.ReadHdrStateLocked().Known);
    EXPECT_FALSE(native.GetGlassLuminanceSnapshot().Measured);
    EXPECT_EQ(0.0f, native.GetGlassLuminanceSnapshot().Top);
    const RendererStatsSnapshot stats = native.GetRendererStatsSnapshot();  // not gated
    EXPECT_EQ(1280u, stats.SwapChainWidth);
    EXPECT_EQ(720u, stats.SwapChainHeight);
    EXPECT_TRUE(stats.KeyedMutex);
    // Odd, from the player's session: the parity tells the outputs apart.
    const std::uint64_t session = native.GetPlayerStatus().SessionId;
    ASSERT_NE(0u, session);
    EXPECT_EQ(session * 2 + 1, native.OutputGeneration());
    // Not gated: the glass state is the output's stored value.
    const HudGlassState glass = native.GetHudGlassState();
    EXPECT_TRUE(glass.ShaderReady);
    EXPECT_FALSE(glass.Requested);
    EXPECT_EQ(0u, glass.LastGlassHresult);
}

TEST(StateQueries, FrameCaptureAndHostHdrSetters) {
    VlcBackend engine(TestEnvironment());
    const std::pair<std::int32_t, std::uint32_t> intervals[] = {{10, 40},     {40, 40},   {330, 330}, {1000, 1000},
                                                                {5000, 1000}, {-1, 1000}, {0, 40}};
    for (const auto& [interval, stored] : intervals) {
        engine.SetLastFrameCapture(true, interval);
        EXPECT_EQ(stored, engine.VideoOutput().Status().CaptureIntervalMs) << interval;
        EXPECT_TRUE(engine.VideoOutput().Status().CaptureEnabled);
    }
    NativeEngine native;
    ASSERT_TRUE(native.Started);
    native.Engine.SetLastFrameCapture(true, 100);
    EXPECT_FALSE(native.Engine.VideoOutput().Status().CaptureEnabled);
    EXPECT_EQ(100u, native.Engine.VideoOutput().Status().CaptureIntervalMs);

    // Host HDR: only with the fallback allowed, the own output, no HDR request, an HDR
    // colour space applied and a fresh probe of a PQ display; switching it off always works.
    native.Engine.AllowHostHdrFallback(true);
    EXPECT_FALSE(native.Engine.SetHostHdr(true));
    EXPECT_TRUE(native.Engine.SetHostHdr(false));
    z9test::VideoTestPlatform platform;
    const z9test::SurfaceWindow window;
    VlcBackend own(TestEnvironment(platform));
    ASSERT_TRUE(OpenHdrSession(own, platform, window));
    own.AllowHostHdrFallback(true);
    EXPECT_TRUE(own.SetHostHdr(false));
    EXPECT_EQ(4u, own.VideoOutput().Status().HostHdr.RequestGeneration);
    EXPECT_TRUE(own.SetHostHdr(false));  // already off: the same generation
    EXPECT_EQ(4u, own.VideoOutput().Status().HostHdr.RequestGeneration);
    // The session's probe found the PQ display: the request is taken, a new odd generation.
    EXPECT_TRUE(own.VideoOutput().Status().Display.ProbeFresh);
    EXPECT_TRUE(own.SetHostHdr(true));
    EXPECT_EQ(5u, own.VideoOutput().Status().HostHdr.RequestGeneration);
}

TEST(StateQueries, SlotsAndChromaText) {
    VlcBackend engine(TestEnvironment());
    EXPECT_EQ(0u, engine.GetPendingHdrFailure().SessionId);
    EXPECT_EQ(HdrFailureKind::None, engine.GetPendingHdrFailure().Kind);
    EXPECT_EQ(0u, engine.GetPendingSw420Failure());
    EXPECT_EQ(L"", engine.GetUnsupportedUpscaleChroma());

    const auto fourcc = [](char a, char b, char c, char d) {
        return static_cast<std::uint32_t>(static_cast<std::uint8_t>(a)) |
               static_cast<std::uint32_t>(static_cast<std::uint8_t>(b)) << 8 |
               static_cast<std::uint32_t>(static_cast<std::uint8_t>(c)) << 16 |
               static_cast<std::uint32_t>(static_cast<std::uint8_t>(d)) << 24;
    };
    const std::pair<std::uint32_t, const wchar_t*> chromas[] = {
        {fourcc('N', 'V', '1', '2'), L"NV12"},
        {fourcc('Y', 'V', '1', ' '), L""},
        {fourcc('!', '~', 'a', 'b'), L"!~ab"},
        {fourcc('a', 'b', 'c', '\x7f'), L""},
        {0, L""},
    };
    for (const auto& [value, text] : chromas) EXPECT_EQ(text, ChromaText(value)) << value;

    // The chroma the player's runtime named reaches the query.
    enginetest::PlayingEngine p;
    ASSERT_TRUE(p.Started());
    enginetest::StandinLog(p.Engine.MediaPlayer(), 0, "direct3d11", "chroma upscale of NV12 not supported");
    EXPECT_EQ(L"NV12", p.Engine.GetUnsupportedUpscaleChroma());
}

}  // namespace
