// The frame path of the player's own output on the stand-in libVLC runtime under Wine:
// AttachToPlayer, libVLC's callbacks in libVLC's order, the negotiation of the shared
// format, the shared texture and the window callback's size report. The texture sharing
// that Wine lacks goes through the test platform's seam (one device, our keyed mutex).
#include "video/D3D11VideoOutput.h"

#include <gtest/gtest.h>

#include "ManualClock.h"
#include "StandinPlayback.h"
#include "VideoTestPlatform.h"

#include <string>

using z9test::PumpUntil;
using z9test::StandinPlayback;
using z9test::SurfaceWindow;
using z9test::VideoTestPlatform;

namespace {

std::uint64_t CallbackCount(const D3D11VideoOutput& output, OutputCallback callback) {
    return output.Status().CallbackCount(callback);
}

// An output session on a surface of the given size with the sharing seam, attached to a
// stand-in player.
struct FrameSession {
    explicit FrameSession(int width = 160, int height = 120, OutputCarrier carrier = OutputCarrier::Sdr,
                          bool seam = true)
        : Window(width, height) {
        Platform.ShareOnOneDevice = seam;
        z9test::ArrangeCarrier(Platform, carrier);
    }
    ~FrameSession() {
        Playback.reset();
        Output.Shutdown();
        SetEnvironmentVariableW(L"Q9_VIDEO_HDR10_OUTPUT", nullptr);
    }
    bool Open() {
        std::wstring error;
        if (!Output.Initialize(Window.Surface(), error)) {
            ADD_FAILURE() << "Initialize: " << std::string(error.begin(), error.end());
            return false;
        }
        Playback = std::make_unique<StandinPlayback>();
        std::wstring message;
        return Playback->Attach(Output, message);
    }
    bool WaitPresents(std::size_t count) {
        return PumpUntil([&] { return Platform.PresentCount() >= count; });
    }

    VideoTestPlatform Platform;
    testsupport::ManualClock Clock;
    SurfaceWindow Window;
    D3D11VideoOutput Output{Platform, Clock};
    std::unique_ptr<StandinPlayback> Playback;
};

TEST(OutputCallbacks, AttachNeedsAnOpenSessionAndAPlayer) {
    VideoTestPlatform platform;
    D3D11VideoOutput output(platform);
    StandinPlayback playback;
    std::wstring message;
    EXPECT_FALSE(output.AttachToPlayer(playback.Player(), message));
    EXPECT_EQ(message, L"The Direct3D video output is not initialized.");

    SurfaceWindow window;
    std::wstring error;
    ASSERT_TRUE(output.Initialize(window.Surface(), error));
    message.clear();
    EXPECT_FALSE(output.AttachToPlayer(nullptr, message));
    EXPECT_EQ(message, L"The Direct3D video output is not initialized.");
    EXPECT_TRUE(output.AttachToPlayer(playback.Player(), message));
}

TEST(OutputCallbacks, TransferCodesOfLibVlc) {
    const std::pair<int, TransferCode> cases[] = {
        {1, TransferCode::Linear}, {2, TransferCode::Srgb},  {6, TransferCode::Pq},    {8, TransferCode::Hlg},
        {5, TransferCode::Other},  {0, TransferCode::Other}, {99, TransferCode::Other}};
    for (const auto& [libVlc, code] : cases) EXPECT_EQ(TransferCodeFromLibVlc(libVlc), code) << libVlc;
}

// The shared format for each display, FP16 permission and source transfer: the content
// format word holds the source's code, the output's code and the format class.
TEST(OutputCallbacks, NegotiatesTheSharedFormat) {
    struct Case {
        OutputCarrier Carrier;
        bool Fp16;
        const char* Transfer;
        bool HlgProgram;
        std::uint32_t ContentFormat;
    };
    const Case cases[] = {
        {OutputCarrier::Sdr, true, "pq", true, 0x010102},  // SDR display: always sRGB RGBA8
        {OutputCarrier::Sdr, true, "srgb", true, 0x010101},
        {OutputCarrier::ScRgb, true, "srgb", true, 0x030401},  // FP16 linear BT.709
        {OutputCarrier::ScRgb, true, "bt709", true, 0x030405},
        {OutputCarrier::ScRgb, true, "pq", true, 0x020202},     // PQ sources stay PQ
        {OutputCarrier::ScRgb, false, "srgb", true, 0x010101},  // FP16 not allowed
        {OutputCarrier::Pq, false, "hlg", true, 0x020303},      // HLG pass-through
        {OutputCarrier::Pq, false, "hlg", false, 0x020203},     // without the program as PQ
        {OutputCarrier::Pq, true, "linear", true, 0x030404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Transfer) + " carrier " + std::to_string(static_cast<int>(c.Carrier)));
        FrameSession session(64, 36, c.Carrier);
        if (!c.HlgProgram) {
            session.Platform.Sources = z9test::WithoutEntry(&VideoShaderSources::VideoOutput, "PSHlgToScRgb");
        }
        ASSERT_TRUE(session.Open());
        session.Output.SetFp16CallbackAllowed(c.Fp16);
        ASSERT_TRUE(session.Playback->Play(std::string("width=32\nheight=16\ntransfer=") + c.Transfer));
        ASSERT_TRUE(PumpUntil([&] { return session.Output.Status().ContentFormat != 0; }));
        EXPECT_EQ(session.Output.Status().ContentFormat, c.ContentFormat);
        EXPECT_EQ(session.Output.Status().Fault, FaultStage::None);
    }
}

TEST(OutputCallbacks, SharedTextureIsAtLeastEightSquareAndReusedForTheSameSize) {
    FrameSession session;
    ASSERT_TRUE(session.Open());
    // 4 x 4, then a size change to 0 x 0: both need the same 8 x 8 texture.
    ASSERT_TRUE(session.Playback->Play("width=4\nheight=4\nresize_at=100|0|0\nfps=50"));
    ASSERT_TRUE(PumpUntil([&] { return CallbackCount(session.Output, OutputCallback::UpdateOutput) >= 2; }));
    const VideoOutputStatus status = session.Output.Status();
    EXPECT_EQ(status.SharedTextureWidth, 8u);
    EXPECT_EQ(status.SharedTextureHeight, 8u);
    EXPECT_EQ(status.SharedTextureReuses, 1u);
    EXPECT_EQ(status.SharedTextureError, S_OK);
    EXPECT_EQ(status.CallbackCount(OutputCallback::UpdateFailure), 0u);
    EXPECT_EQ(status.CallbackCount(OutputCallback::Setup), 1u);
}

TEST(OutputCallbacks, TextureWiderThanTheDeviceAllowsFailsTheUpdateWithoutAMessage) {
    FrameSession session;
    ASSERT_TRUE(session.Open());
    ASSERT_TRUE(session.Playback->Play("width=40000\nheight=16\nfps=50"));
    // libVLC tries the display again for later pictures.
    ASSERT_TRUE(PumpUntil([&] { return CallbackCount(session.Output, OutputCallback::UpdateFailure) >= 3; }));
    const VideoOutputStatus status = session.Output.Status();
    EXPECT_EQ(status.Fault, FaultStage::UpdateOutputTexture);
    EXPECT_EQ(status.SharedTextureError, E_INVALIDARG);
    EXPECT_EQ(status.SharedTextureWidth, 0u);
    EXPECT_EQ(status.CallbackCount(OutputCallback::MakeCurrent), 0u);
    MSG message;
    EXPECT_FALSE(
        PeekMessageW(&message, session.Window.Host(), WM_APP_VIDEO_OUTPUT_FAULT, WM_APP_VIDEO_OUTPUT_FAULT, PM_REMOVE));
}

TEST(OutputCallbacks, WindowCallbackReportsTheSurfaceSizeAtLeastOneByOne) {
    for (const auto& [width, height, reported] :
         {std::tuple{160, 120, std::pair{160u, 120u}}, std::tuple{0, 0, std::pair{1u, 1u}}}) {
        FrameSession session(width, height);
        ASSERT_TRUE(session.Open());
        const long before = z9test::StandinSizeReports().Count;
        ASSERT_TRUE(session.Playback->Play("width=32\nheight=16"));
        ASSERT_TRUE(PumpUntil([&] { return z9test::StandinSizeReports().Count > before; }));
        const z9test::SizeReports reports = z9test::StandinSizeReports();
        EXPECT_EQ(reports.Width, reported.first);
        EXPECT_EQ(reports.Height, reported.second);
        EXPECT_EQ(reports.Overlaps, 0);
        // After the reset no report reaches the released player's output.
        session.Output.ResetSizeCallback();
    }
}

}  // namespace
