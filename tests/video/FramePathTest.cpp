// The frame path of the player's own output on the stand-in libVLC runtime under Wine:
// AttachToPlayer, libVLC's callbacks in libVLC's order, the negotiation of the shared
// format, the shared texture and the window callback's size report; the hand-over, the
// present and its faults, the composition with captions and glass, redraws and the
// backdrop capture, read back from the presented back buffers. The texture sharing that
// Wine lacks goes through the test platform's seam (one device, our keyed mutex).
#include "video/D3D11VideoOutput.h"

#include <gtest/gtest.h>

#include "ManualClock.h"
#include "StandinMedia.h"
#include "StandinPlayback.h"
#include "VideoTestPlatform.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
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
        z9test::ThawStandinClock();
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
        return Pump([&] { return Platform.PresentCount() >= count; });
    }
    // Pumps the test thread's messages, counting the fault messages of this session.
    bool Pump(const std::function<bool()>& done, DWORD limitMs = 10000) {
        const ULONGLONG end = GetTickCount64() + limitMs;
        for (;;) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                if (message.message == WM_APP_VIDEO_OUTPUT_FAULT && message.hwnd == Window.Host() &&
                    message.wParam == Output.Status().OutputEpoch) {
                    ++FaultMessages;
                }
                DispatchMessageW(&message);
            }
            if (done()) return true;
            if (GetTickCount64() >= end) return false;
            Sleep(5);
        }
    }
    // With the stand-in's clock frozen: makes `frames` frames at 50 fps and waits until
    // libVLC's output thread has been through them.
    bool StepFrames(int frames) {
        for (int i = 0; i < frames; ++i) {
            const std::uint64_t enters = Output.Status().CallbackCount(OutputCallback::MakeCurrent);
            const std::uint64_t swaps = Output.Status().CallbackCount(OutputCallback::Swap);
            const std::uint64_t updates = Output.Status().CallbackCount(OutputCallback::UpdateOutput);
            z9test::AdvanceStandinClock(20000);
            // A refused frame makes one enter call, a shown one a swap too.
            if (!Pump([&] {
                    const VideoOutputStatus status = Output.Status();
                    return status.CallbackCount(OutputCallback::MakeCurrent) > enters &&
                           (status.CallbackCount(OutputCallback::Swap) > swaps || status.Fault != FaultStage::None ||
                            status.CallbackCount(OutputCallback::UpdateOutput) > updates);
                })) {
                return false;
            }
            Pump([] { return false; }, 30);
        }
        return true;
    }
    int FaultMessages = 0;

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

// The RGB of a presented RGBA8 back buffer at (x, y), 0x00RRGGBB.
std::uint32_t PixelAt(const VideoTestPlatform::PresentCall& present, UINT x, UINT y) {
    const std::uint8_t* p = present.Pixels.data() + (static_cast<std::size_t>(y) * present.Width + x) * 4;
    return std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
}

bool IsFrameColour(std::uint32_t colour) {
    for (std::uint64_t n = 0; n < 5000; ++n) {
        if (standin::FrameColour(n) == colour) return true;
    }
    return false;
}

int Channel(std::uint32_t colour, int shift) { return static_cast<int>((colour >> shift) & 0xFF); }

// Presents made after the first one (Initialize's cleared frame) that carry pixels.
std::vector<VideoTestPlatform::PresentCall> FramePresents(const VideoTestPlatform& platform) {
    std::vector<VideoTestPlatform::PresentCall> presents = platform.PresentsSoFar();
    presents.erase(presents.begin());
    return presents;
}

TEST(FrameHandOver, FramesChangeAndSitWhereTheFitPutsThemWithBlackBars) {
    FrameSession session;  // 160 x 120
    ASSERT_TRUE(session.Open());
    ASSERT_TRUE(session.Playback->Play("width=64\nheight=32\nfps=50\nduration=60000"));
    ASSERT_TRUE(session.WaitPresents(8));
    session.Playback->Stop();

    std::set<std::uint32_t> colours;
    for (const auto& present : FramePresents(session.Platform)) {
        ASSERT_EQ(present.Width, 160u);
        ASSERT_EQ(present.SyncInterval, 1u);
        // A 2:1 frame fits as 160 x 80 from row 20; the bars stay black.
        EXPECT_EQ(PixelAt(present, 80, 10), 0u);
        EXPECT_EQ(PixelAt(present, 80, 110), 0u);
        const std::uint32_t colour = PixelAt(present, 150, 60);
        EXPECT_TRUE(IsFrameColour(colour)) << std::hex << colour;
        EXPECT_EQ(PixelAt(present, 150, 21), colour);
        EXPECT_EQ(PixelAt(present, 150, 98), colour);
        colours.insert(colour);
    }
    EXPECT_GE(colours.size(), 3u);

    // The keys went back and forth: libVLC's and the host's acquires wait up to 1000 ms for
    // the frame, and the caption plane's never wait.
    const auto frameTimeouts = session.Platform.LastKeyedState(DXGI_FORMAT_R8G8B8A8_UNORM)->AskedTimeouts();
    ASSERT_GE(frameTimeouts.size(), 14u);
    EXPECT_EQ(std::set<DWORD>(frameTimeouts.begin(), frameTimeouts.end()), std::set<DWORD>{1000});
    const auto captionTimeouts = session.Platform.LastKeyedState(DXGI_FORMAT_B8G8R8A8_UNORM)->AskedTimeouts();
    ASSERT_FALSE(captionTimeouts.empty());
    EXPECT_EQ(std::set<DWORD>(captionTimeouts.begin(), captionTimeouts.end()), std::set<DWORD>{0});

    const VideoOutputStatus status = session.Output.Status();
    EXPECT_EQ(status.Fault, FaultStage::None);
    EXPECT_GE(status.PresentedFrames, 7u);
    EXPECT_GE(status.CallbackCount(OutputCallback::Swap), status.PresentedFrames);
    // Plane 0 and the armed caption plane at every frame.
    EXPECT_GE(status.CallbackCount(OutputCallback::SelectPlane), 2 * status.PresentedFrames);
    EXPECT_EQ(status.Timing.LastPresentedFrameSize, (std::uint64_t{160} << 32) | 120);
}

TEST(FrameHandOver, CaptionsAndGlassAreComposedOverTheVideo) {
    FrameSession session;
    ASSERT_TRUE(session.Open());
    // One region over the top bar and the video's upper edge (row 20); the others are
    // outside the client or inverted and are skipped.
    session.Output.SetGlassRegions({GlassRegion{0, 10, 160, 30, 0}, GlassRegion{200, 0, 300, 50, 4},
                                    GlassRegion{50, 50, 40, 60, 0}, GlassRegion{-40, -40, -1, -1, 0}},
                                   true, 150);
    ASSERT_TRUE(session.Playback->Play("width=64\nheight=32\nfps=50\nduration=60000\ncaption_box=8,8,16,8"));
    ASSERT_TRUE(session.WaitPresents(5));
    session.Playback->Stop();

    const auto presents = FramePresents(session.Platform);
    const auto& present = presents.back();
    // The box covers plane pixels 8..24 x 8..16: back-buffer 20..60 x 40..60, 50 % white.
    const std::uint32_t video = PixelAt(present, 100, 50);
    const std::uint32_t caption = PixelAt(present, 40, 50);
    for (int shift : {16, 8, 0}) EXPECT_NEAR(Channel(caption, shift), (Channel(video, shift) + 255) / 2, 3);
    EXPECT_EQ(PixelAt(present, 100, 70), video);
    // The glass frosts the video into the black bar inside its region, not outside.
    const std::uint32_t frosted = PixelAt(present, 80, 17);
    EXPECT_GT(Channel(frosted, 16) + Channel(frosted, 8) + Channel(frosted, 0), 20) << std::hex << frosted;
    EXPECT_EQ(PixelAt(present, 80, 5), 0u);
    const VideoOutputStatus status = session.Output.Status();
    EXPECT_TRUE(status.Glass.Requested);
    EXPECT_GE(status.Glass.CompositeCount, 4u);
    EXPECT_EQ(status.Glass.Error, S_OK);
}

TEST(FrameHandOver, GlassStrengthAndEnableDecideTheRequest) {
    VideoTestPlatform platform;
    D3D11VideoOutput output(platform);
    const GlassRegionSet regions = {GlassRegion{0, 0, 10, 10, 0}};
    for (const auto& [enabled, strength, requested] :
         {std::tuple{true, 70, true}, std::tuple{true, 0, false}, std::tuple{false, 70, false},
          std::tuple{true, -5, false}, std::tuple{true, 150, true}}) {
        output.SetGlassRegions(regions, enabled, strength);
        EXPECT_EQ(output.Status().Glass.Requested, requested) << enabled << " " << strength;
    }
}

// Each fault posts one message and refuses frames, each refusal an enter fault, until
// update_output makes a new texture (here at a size change at 1000 ms media time).
TEST(FrameHandOver, EachFaultPostsOnceAndRefusesFramesUntilANewTexture) {
    enum class Fault { EnterTimeOut, LeaveRelease, Present };
    const std::pair<Fault, FaultStage> cases[] = {{Fault::EnterTimeOut, FaultStage::EnterTexture},
                                                  {Fault::LeaveRelease, FaultStage::LeaveHandOver},
                                                  {Fault::Present, FaultStage::Present}};
    for (const auto& [fault, stage] : cases) {
        SCOPED_TRACE(static_cast<int>(stage));
        FrameSession session;
        session.Platform.RecordPixels = false;
        std::atomic<bool> failPresents{false};
        session.Platform.PresentAnswer = [&] { return failPresents ? DXGI_ERROR_DEVICE_REMOVED : S_OK; };
        ASSERT_TRUE(session.Open());
        z9test::FreezeStandinClock();
        ASSERT_TRUE(session.Playback->Play("width=64\nheight=32\nfps=50\nduration=60000\nresize_at=1000|48|24"));
        ASSERT_TRUE(session.StepFrames(3));
        const std::size_t presents = session.Platform.PresentCount();
        ASSERT_GE(presents, 3u);
        const auto frameState = session.Platform.LastKeyedState(DXGI_FORMAT_R8G8B8A8_UNORM);
        switch (fault) {
            case Fault::EnterTimeOut:
                frameState->HoldByTest(true);
                break;
            case Fault::LeaveRelease:
                frameState->FailReleases(1);
                break;
            case Fault::Present:
                failPresents = true;
                break;
        }
        ASSERT_TRUE(session.StepFrames(1));
        EXPECT_EQ(session.Output.Status().Fault, stage);
        failPresents = false;
        ASSERT_TRUE(session.StepFrames(4));
        EXPECT_EQ(session.Platform.PresentCount(), presents + (fault == Fault::Present ? 1 : 0));
        EXPECT_EQ(session.Output.Status().Fault, FaultStage::EnterTexture);
        EXPECT_EQ(session.FaultMessages, 1);

        // The size change's new texture ends the fault.
        z9test::ThawStandinClock();
        ASSERT_TRUE(session.Pump([&] { return session.Platform.PresentCount() >= presents + 4; }));
        EXPECT_EQ(session.Output.Status().SharedTextureWidth, 48u);
        EXPECT_EQ(session.FaultMessages, 1);
        frameState->HoldByTest(false);
    }
}

TEST(FrameHandOver, HoldSkipsPresentsAndGraceAndStillDrawingDoNotWait) {
    FrameSession session;
    session.Platform.RecordPixels = false;
    std::atomic<bool> stillDrawing{false};
    session.Platform.PresentAnswer = [&] { return stillDrawing ? DXGI_ERROR_WAS_STILL_DRAWING : S_OK; };
    ASSERT_TRUE(session.Open());
    ASSERT_TRUE(session.Playback->Play("width=64\nheight=32\nfps=50\nduration=60000"));
    ASSERT_TRUE(session.WaitPresents(3));

    session.Output.SetPresentHold(true, 0);
    const std::size_t beforeHold = session.Platform.PresentCount() + 1;  // one may be under way
    const std::uint64_t skipped = session.Output.Status().Timing.SkippedWhileHeld;
    ASSERT_TRUE(session.Pump([&] { return session.Output.Status().Timing.SkippedWhileHeld >= skipped + 3; }));
    EXPECT_LE(session.Platform.PresentCount(), beforeHold);
    EXPECT_FALSE(session.Output.RedrawLastFrame(session.Output.Status().OutputEpoch));

    // For 1500 ms after the hold presents do not wait.
    session.Output.SetPresentHold(false, session.Clock.Now() + 1500);
    std::size_t from = session.Platform.PresentCount();
    ASSERT_TRUE(session.WaitPresents(from + 3));
    auto presents = session.Platform.PresentsSoFar();
    EXPECT_EQ(presents.back().SyncInterval, 0u);
    EXPECT_EQ(presents.back().Flags, static_cast<UINT>(DXGI_PRESENT_DO_NOT_WAIT));
    session.Clock.Advance(1500);
    from = session.Platform.PresentCount();
    ASSERT_TRUE(session.WaitPresents(from + 3));
    presents = session.Platform.PresentsSoFar();
    EXPECT_EQ(presents.back().SyncInterval, 1u);
    EXPECT_EQ(presents.back().Flags, 0u);

    // A GPU still drawing drops the frame: counted, no fault, nothing presented.
    stillDrawing = true;
    const std::uint64_t presented = session.Output.Status().PresentedFrames;
    ASSERT_TRUE(session.Pump([&] { return session.Output.Status().Timing.StillDrawing >= 3; }));
    const VideoOutputStatus status = session.Output.Status();
    EXPECT_LE(status.PresentedFrames, presented + 1);
    EXPECT_EQ(status.Fault, FaultStage::None);
    EXPECT_EQ(status.LastPresentResult, DXGI_ERROR_WAS_STILL_DRAWING);
    EXPECT_EQ(session.FaultMessages, 0);
}

TEST(FrameHandOver, RedrawNeedsThisSessionsEpochAndAPresentedFrame) {
    FrameSession session;
    ASSERT_TRUE(session.Open());
    const std::uint64_t epoch = session.Output.Status().OutputEpoch;
    EXPECT_FALSE(session.Output.RedrawLastFrame(epoch));  // no frame yet
    ASSERT_TRUE(session.Playback->Play("width=64\nheight=32\nfps=50\nduration=60000"));
    ASSERT_TRUE(session.WaitPresents(3));
    session.Playback->Stop();

    EXPECT_FALSE(session.Output.RedrawLastFrame(0));
    EXPECT_FALSE(session.Output.RedrawLastFrame(epoch + 1));
    const std::uint64_t presents = session.Output.Status().Timing.Presents;
    ASSERT_TRUE(session.Output.RedrawLastFrame(epoch));
    const auto redraw = session.Platform.PresentsSoFar().back();
    EXPECT_EQ(redraw.Flags, static_cast<UINT>(DXGI_PRESENT_DO_NOT_WAIT));
    EXPECT_TRUE(IsFrameColour(PixelAt(redraw, 150, 60)));
    EXPECT_EQ(PixelAt(redraw, 80, 10), 0u);
    EXPECT_EQ(session.Output.Status().Timing.Presents, presents + 1);
}

}  // namespace
