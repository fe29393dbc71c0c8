// The engine's state queries over a real engine object and its video output's values:
// the native/custom output rule, the release rule, the two setters and the text queries.
#include "engine/VlcBackend.h"

#include "PlayingEngine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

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

TEST(StateQueries, CustomOutputValuesReadAsOffWhileTheNativeOutputDraws) {
    RuntimeProbes probes = enginetest::NoExtensions();
    probes.TrueHdrPq10 = [] { return true; };
    VlcBackend engine(probes);
    FillOutput(engine.Output);
    engine.SessionId = 7;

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
    EXPECT_TRUE(engine.GetGlassLuminanceSnapshot().measured);
    EXPECT_EQ(0.75f, engine.GetGlassLuminanceSnapshot().bottom);
    const RendererProcessingStatus status = engine.ReadHdrStateLocked();
    EXPECT_TRUE(status.known && status.vsrActive && status.rtxHdrActive);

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
    EXPECT_EQ(40u, engine.GetRendererStatsSnapshot().swapCalls);  // not gated
    const RendererStatsSnapshot stats = engine.GetRendererStatsSnapshot();
    EXPECT_EQ(1280u, stats.swapChainWidth);
    EXPECT_EQ(2u, stats.contentTransfer);
    EXPECT_EQ(1u, stats.outputTransfer);
    EXPECT_EQ(3u, stats.frameFormat);
    EXPECT_EQ(15u, engine.OutputGeneration());  // odd: the parity tells the outputs apart
    // Not gated: the display and glass state are the output's stored values.
    const OutputModeState mode = engine.GetOutputModeState();
    EXPECT_TRUE(mode.pqActive);
    EXPECT_TRUE(mode.probeValid);
    EXPECT_TRUE(mode.advancedColorKnown);
    EXPECT_EQ(10u, mode.bitsPerColor);
    EXPECT_EQ(1000u, mode.peakNits);
    const HudGlassState glass = engine.GetHudGlassState();
    EXPECT_TRUE(glass.requested && glass.shaderReady);
    EXPECT_EQ(12u, glass.sameFrameComposites);

    // A failed host-HDR generation is reported whatever the output, and is not active.
    engine.Output.hostHdrFailedGeneration = 3;
    engine.Output.hostHdrError = static_cast<HRESULT>(0x887A0004);
    EXPECT_EQ(0x887A0004u, engine.GetHostHdrFailure());
    engine.NativeOutput = false;
    EXPECT_FALSE(engine.IsHostHdrActive());
    engine.Output.hostHdrRequestGeneration = 4;  // no longer requested
    EXPECT_EQ(0u, engine.GetHostHdrFailure());

    // During an asynchronous release the generation and the epoch read 0.
    engine.AsyncRelease = std::make_shared<VlcBackend::AsyncReleaseState>();
    engine.AsyncRelease->Released = true;
    EXPECT_EQ(0u, engine.OutputGeneration());
    EXPECT_EQ(0u, engine.CustomOutputEpoch());
    engine.AsyncRelease.reset();
    EXPECT_EQ(12u, engine.OutputGeneration());
}

TEST(StateQueries, FrameCaptureAndHostHdrSetters) {
    VlcBackend engine(enginetest::NoExtensions());
    const std::pair<std::int32_t, std::uint32_t> intervals[] = {{10, 40}, {40, 40}, {330, 330}, {1000, 1000},
                                                                {5000, 1000}, {-1, 1000}, {0, 40}};
    for (const auto& [interval, stored] : intervals) {
        engine.SetLastFrameCapture(true, interval);
        EXPECT_EQ(stored, engine.Output.captureIntervalMs) << interval;
        EXPECT_TRUE(engine.Output.captureEnabled);
    }
    engine.NativeOutput = true;
    engine.SetLastFrameCapture(true, 100);
    EXPECT_FALSE(engine.Output.captureEnabled);
    EXPECT_EQ(100u, engine.Output.captureIntervalMs);

    // Host HDR: only with the fallback seen, the own output, no HDR request, an HDR colour
    // space applied and a valid probe of a PQ display.
    EXPECT_FALSE(engine.SetHostHdr(true));  // native
    EXPECT_TRUE(engine.SetHostHdr(false));
    engine.NativeOutput = false;
    FillOutput(engine.Output);
    engine.Output.hostHdrRequestGeneration = 2;
    engine.HostHdrFallback = true;
    SetEnvironmentVariableW(L"Q9_VIDEO_HOST_HDR_FALLBACK", L"0");
    EXPECT_FALSE(engine.SetHostHdr(true));
    EXPECT_EQ(2u, engine.Output.hostHdrRequestGeneration.load());
    SetEnvironmentVariableW(L"Q9_VIDEO_HOST_HDR_FALLBACK", L"00");
    EXPECT_TRUE(engine.SetHostHdr(true));
    EXPECT_EQ(3u, engine.Output.hostHdrRequestGeneration.load());
    SetEnvironmentVariableW(L"Q9_VIDEO_HOST_HDR_FALLBACK", nullptr);
    EXPECT_TRUE(engine.SetHostHdr(true));  // already requested: the same generation
    EXPECT_EQ(3u, engine.Output.hostHdrRequestGeneration.load());
    EXPECT_TRUE(engine.SetHostHdr(false));
    EXPECT_EQ(4u, engine.Output.hostHdrRequestGeneration.load());

    struct Refusal {
        const char* name;
        void (*apply)(VlcBackend&);
    };
    const Refusal refusals[] = {
        {"no fallback", [](VlcBackend& e) { e.HostHdrFallback = false; }},
        {"hdr requested", [](VlcBackend& e) { e.HdrRequested = true; }},
        {"no hdr colour space", [](VlcBackend& e) { e.Output.hdrColorSpaceApplied = false; }},
        {"stale probe", [](VlcBackend& e) { e.Output.probeFresh = false; }},
        {"sdr display", [](VlcBackend& e) { e.Output.displayColorSpace = DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709; }},
    };
    for (const Refusal& r : refusals) {
        VlcBackend other(enginetest::NoExtensions());
        FillOutput(other.Output);
        other.Output.hostHdrRequestGeneration = 2;
        other.HostHdrFallback = true;
        r.apply(other);
        EXPECT_FALSE(other.SetHostHdr(true)) << r.name;
        EXPECT_EQ(2u, other.Output.hostHdrRequestGeneration.load()) << r.name;
    }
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
