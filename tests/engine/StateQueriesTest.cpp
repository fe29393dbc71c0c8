// The engine's state queries over a real engine object and its video output's values:
// the native/custom output rule, the release rule, the two setters and the text queries.
#include "engine/LogObservations.h"
#include "engine/VlcBackend.h"

#include "EngineWindows.h"
#include "PlayingEngine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using enginetest::HeldThreads;
using enginetest::ScopedEnv;
using enginetest::TestEnvironment;

// An output as the renderer leaves it: HDR10 swap chain on a PQ display, host HDR
// requested and presented in generation 3, glass composed.
void FillOutput(D3D11VideoOutput& output) {
    output.adapterName = L"Stand-in Adapter";
    output.outputEpoch = 6;
    output.initializedTick = 4242;
    output.frameInvalid = true;
    output.pqOutput = true;
    output.hdrColorSpaceApplied = true;
    output.hostHdrRequestGeneration = 3;
    output.hostHdrPresentedGeneration = 3;
    output.displayColorSpace = DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020;
    output.displayBitsPerColor = 10;
    output.displayPeakNits = 1000;
    output.probeFresh = true;
    output.advancedColorValid = true;
    output.advancedColorEnabled = true;
    output.glassRequested = true;
    output.glassShadersReady = true;
    output.glassCompositeCount = 12;
    output.luminanceMeasured = true;
    output.luminanceTop = 0.25f;
    output.luminanceBottom = 0.75f;
    output.callbackCounters[5] = 40;
    output.swapChainWidth = 1280;
    std::lock_guard<std::mutex> lock(output.callbackStatusMutex);
    output.contentFormat = 0x030102;  // PQ content, sRGB output, FP16 frames
    output.statusKnown = true;
    output.statusVsrActive = 1;
    output.statusHdrActive = 1;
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
    EngineEnvironment environment = TestEnvironment();
    environment.Probes = WithTrueHdr();
    VlcBackend engine(environment);
    FillOutput(engine.VideoOutput());

    EXPECT_EQ(L"Stand-in Adapter", engine.OutputLabel());
    EXPECT_TRUE(engine.IsOutputFrameInvalid());
    EXPECT_TRUE(engine.IsPq10OutputActive());
    EXPECT_TRUE(engine.IsPq10HdrReady());
    EXPECT_TRUE(engine.IsHdrColorSpaceActive());
    EXPECT_TRUE(engine.IsHostHdrActive());
    EXPECT_TRUE(engine.IsHostHdrRequested());
    EXPECT_EQ(6u, engine.CustomOutputEpoch());
    EXPECT_EQ(4242u, engine.OutputEpochStartTick());
    EXPECT_EQ(12u, engine.OutputGeneration());
    EXPECT_TRUE(engine.GetGlassLuminanceSnapshot().Measured);
    EXPECT_EQ(0.75f, engine.GetGlassLuminanceSnapshot().Bottom);
    const RendererProcessingStatus status = engine.ReadHdrStateLocked();
    EXPECT_TRUE(status.Known && status.VsrActive && status.RtxHdrActive);

    // During an asynchronous release the generation and the epoch read 0.
    ASSERT_TRUE(engine.BeginAsyncShutdown());
    ASSERT_TRUE(engine.GetPlayerStatus().ReleaseHeld);
    EXPECT_EQ(0u, engine.OutputGeneration());
    EXPECT_EQ(0u, engine.CustomOutputEpoch());
    while (!engine.IsAsyncReleaseDone()) Sleep(1);
    EXPECT_EQ(0u, engine.OutputGeneration());
    EXPECT_TRUE(engine.ReapAsyncRelease());
    EXPECT_EQ(12u, engine.OutputGeneration());

    // libVLC's own output with a player, over the same output values.
    enginetest::PlayingEngine p(false, [](EngineEnvironment& e) { e.Probes = WithTrueHdr(); });
    ASSERT_TRUE(p.Started());
    VlcBackend& native = p.Engine;
    ASSERT_TRUE(native.GetPlayerStatus().NativeOutput);
    FillOutput(native.VideoOutput());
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
    EXPECT_EQ(40u, native.GetRendererStatsSnapshot().SwapCalls);  // not gated
    const RendererStatsSnapshot stats = native.GetRendererStatsSnapshot();
    EXPECT_EQ(1280u, stats.SwapChainWidth);
    EXPECT_EQ(2u, stats.ContentTransfer);
    EXPECT_EQ(1u, stats.OutputTransfer);
    EXPECT_EQ(3u, stats.FrameFormat);
    // Odd, from the player's session: the parity tells the outputs apart.
    const std::uint64_t session = native.GetPlayerStatus().SessionId;
    ASSERT_NE(0u, session);
    EXPECT_EQ(session * 2 + 1, native.OutputGeneration());
    // Not gated: the display and glass state are the output's stored values.
    const OutputModeState mode = native.GetOutputModeState();
    EXPECT_TRUE(mode.PqActive);
    EXPECT_TRUE(mode.ProbeValid);
    EXPECT_TRUE(mode.AdvancedColorKnown);
    EXPECT_EQ(10u, mode.BitsPerColor);
    EXPECT_EQ(1000u, mode.PeakNits);
    const HudGlassState glass = native.GetHudGlassState();
    EXPECT_TRUE(glass.Requested && glass.ShaderReady);
    EXPECT_EQ(12u, glass.SameFrameComposites);

    // A failed host-HDR generation is reported whatever the output, and is not active.
    for (VlcBackend* e : {&native, &engine}) {
        e->VideoOutput().hostHdrFailedGeneration = 3;
        e->VideoOutput().hostHdrError = static_cast<HRESULT>(0x887A0004);
        EXPECT_EQ(0x887A0004u, e->GetHostHdrFailure());
    }
    EXPECT_FALSE(engine.IsHostHdrActive());
    engine.VideoOutput().hostHdrRequestGeneration = 4;  // no longer requested
    EXPECT_EQ(0u, engine.GetHostHdrFailure());
}

TEST(StateQueries, FrameCaptureAndHostHdrSetters) {
    VlcBackend engine(TestEnvironment());
    const std::pair<std::int32_t, std::uint32_t> intervals[] = {{10, 40}, {40, 40}, {330, 330}, {1000, 1000},
                                                                {5000, 1000}, {-1, 1000}, {0, 40}};
    for (const auto& [interval, stored] : intervals) {
        engine.SetLastFrameCapture(true, interval);
        EXPECT_EQ(stored, engine.VideoOutput().captureIntervalMs) << interval;
        EXPECT_TRUE(engine.VideoOutput().captureEnabled);
    }
    NativeEngine native;
    ASSERT_TRUE(native.Started);
    native.Engine.SetLastFrameCapture(true, 100);
    EXPECT_FALSE(native.Engine.VideoOutput().captureEnabled);
    EXPECT_EQ(100u, native.Engine.VideoOutput().captureIntervalMs);

    // Host HDR: only with the fallback allowed, the own output, no HDR request, an HDR
    // colour space applied and a valid probe of a PQ display.
    FillOutput(native.Engine.VideoOutput());
    native.Engine.AllowHostHdrFallback(true);
    EXPECT_FALSE(native.Engine.SetHostHdr(true));
    EXPECT_TRUE(native.Engine.SetHostHdr(false));
    FillOutput(engine.VideoOutput());
    engine.VideoOutput().hostHdrRequestGeneration = 2;
    engine.AllowHostHdrFallback(true);
    SetEnvironmentVariableW(L"Q9_VIDEO_HOST_HDR_FALLBACK", L"0");
    EXPECT_FALSE(engine.SetHostHdr(true));
    EXPECT_EQ(2u, engine.VideoOutput().hostHdrRequestGeneration.load());
    SetEnvironmentVariableW(L"Q9_VIDEO_HOST_HDR_FALLBACK", L"00");
    EXPECT_TRUE(engine.SetHostHdr(true));
    EXPECT_EQ(3u, engine.VideoOutput().hostHdrRequestGeneration.load());
    SetEnvironmentVariableW(L"Q9_VIDEO_HOST_HDR_FALLBACK", nullptr);
    EXPECT_TRUE(engine.SetHostHdr(true));  // already requested: the same generation
    EXPECT_EQ(3u, engine.VideoOutput().hostHdrRequestGeneration.load());
    EXPECT_TRUE(engine.SetHostHdr(false));
    EXPECT_EQ(4u, engine.VideoOutput().hostHdrRequestGeneration.load());

    struct Refusal {
        const char* name;
        bool hdrRequested;  // the engine was started with RTX HDR asked for
        void (*apply)(VlcBackend&);
    };
    const Refusal refusals[] = {
        {"no fallback", false, [](VlcBackend& e) { e.AllowHostHdrFallback(false); }},
        {"hdr requested", true, [](VlcBackend&) {}},
        {"no hdr colour space", false, [](VlcBackend& e) { e.VideoOutput().hdrColorSpaceApplied = false; }},
        {"stale probe", false, [](VlcBackend& e) { e.VideoOutput().probeFresh = false; }},
        {"sdr display", false,
         [](VlcBackend& e) { e.VideoOutput().displayColorSpace = DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709; }},
    };
    enginetest::EngineWindows windows;
    for (const Refusal& r : refusals) {
        HeldThreads threads;
        VlcBackend other(TestEnvironment(threads.Starter()));
        if (r.hdrRequested) {
            SetEnvironmentVariableW(L"Q9_VIDEO_NATIVE_OUTPUT", nullptr);
            std::wstring error;
            ASSERT_TRUE(other.Initialize(windows.Video(), false, true, error, false)) << error;
            ASSERT_FALSE(other.GetPlayerStatus().NativeOutput);
        }
        FillOutput(other.VideoOutput());
        other.VideoOutput().hostHdrRequestGeneration = 2;
        other.AllowHostHdrFallback(true);
        r.apply(other);
        EXPECT_FALSE(other.SetHostHdr(true)) << r.name;
        EXPECT_EQ(2u, other.VideoOutput().hostHdrRequestGeneration.load()) << r.name;
    }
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
        {fourcc('N', 'V', '1', '2'), L"NV12"}, {fourcc('Y', 'V', '1', ' '), L""},
        {fourcc('!', '~', 'a', 'b'), L"!~ab"}, {fourcc('a', 'b', 'c', '\x7f'), L""}, {0, L""},
    };
    for (const auto& [value, text] : chromas) EXPECT_EQ(text, ChromaText(value)) << value;

    // The chroma the player's runtime named reaches the query.
    enginetest::PlayingEngine p;
    ASSERT_TRUE(p.Started());
    enginetest::StandinLog(p.Engine.MediaPlayer(), 0, "direct3d11", "chroma upscale of NV12 not supported");
    EXPECT_EQ(L"NV12", p.Engine.GetUnsupportedUpscaleChroma());
}

}  // namespace
