// The frame path of the player's own output on the stand-in libVLC runtime under Wine:
// AttachToPlayer, libVLC's callbacks in libVLC's order, the negotiation of the shared
// format, the shared texture and the window callback's size report; the hand-over, the
// present and its faults, the composition with captions and glass, redraws and the
// backdrop capture, read back from the presented back buffers. The texture sharing that
// Wine lacks goes through the test platform's seam (one device, our keyed mutex).
#include "common/AppMessageIds.h"
#include "video/D3D11VideoOutput.h"

#include <gtest/gtest.h>

#include "ManualClock.h"
#include "StandinMedia.h"
#include "StandinPlayback.h"
#include "VideoTestPlatform.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>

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

// libVLC's calls out of order or out of range, made straight on the callbacks the stand-in
// was given: a leave without an enter, plane 2, plane 1 outside a frame, a missing
// configuration.
TEST(OutputCallbacks, CallsOutOfOrderOrOutOfRangeAreRefusedAndChangeNothing) {
    FrameSession session;
    ASSERT_TRUE(session.Open());
    z9test::OutputCallbacks cb;
    ASSERT_TRUE(z9test::AttachedCallbacks(session.Playback->Player(), cb));
    void* opaque = cb.Opaque;
    const libvlc_video_setup_device_cfg_t config{true};
    libvlc_video_setup_device_info_t device{};
    ASSERT_TRUE(cb.Setup(&opaque, &config, &device));
    EXPECT_NE(device.u.d3d11.device_context, nullptr);
    EXPECT_EQ(device.u.d3d11.context_mutex, nullptr);
    EXPECT_TRUE(cb.MakeCurrent(opaque, false));  // no enter before it

    libvlc_video_render_cfg_t render{};
    render.width = 32;
    render.height = 16;
    render.transfer = libvlc_video_transfer_func_BT709;
    libvlc_video_output_cfg_t output{};
    EXPECT_FALSE(cb.Update(opaque, nullptr, &output));
    ASSERT_TRUE(cb.Update(opaque, &render, &output));
    EXPECT_EQ(output.u.dxgi_format, DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_TRUE(output.full_range);
    EXPECT_EQ(output.colorspace, libvlc_video_colorspace_BT709);
    EXPECT_EQ(output.primaries, libvlc_video_primaries_BT709);
    EXPECT_EQ(output.transfer, libvlc_video_transfer_func_SRGB);
    EXPECT_EQ(output.orientation, libvlc_video_orient_top_left);

    void* target = nullptr;
    EXPECT_FALSE(cb.SelectPlane(opaque, 1, &target));  // the caption plane is armed only in a frame
    ASSERT_TRUE(cb.MakeCurrent(opaque, true));
    EXPECT_FALSE(cb.SelectPlane(opaque, 2, &target));
    EXPECT_FALSE(cb.SelectPlane(opaque, 0, nullptr));
    EXPECT_TRUE(cb.SelectPlane(opaque, 0, &target));
    EXPECT_NE(target, nullptr);
    EXPECT_TRUE(cb.SelectPlane(opaque, 1, &target));
    EXPECT_TRUE(cb.MakeCurrent(opaque, false));
    EXPECT_TRUE(cb.MakeCurrent(opaque, false));  // a second leave changes nothing
    cb.Swap(opaque);
    cb.Cleanup(opaque);

    const VideoOutputStatus status = session.Output.Status();
    EXPECT_EQ(status.CallbackCount(OutputCallback::MakeCurrent), 1u);
    EXPECT_EQ(status.CallbackCount(OutputCallback::SelectPlane), 2u);
    EXPECT_EQ(status.CallbackCount(OutputCallback::Swap), 1u);
    EXPECT_EQ(status.PresentedFrames, 1u);
    EXPECT_EQ(status.Fault, FaultStage::None);
}

// libVLC holds the render lock from enter to leave: a shutdown on another thread waits for
// the leave. A fault of one session does not keep the next one from posting its own.
TEST(FrameHandOver, ShutdownWaitsForTheFrameAndANewSessionPostsItsOwnFault) {
    FrameSession session;
    std::atomic<bool> failPresents{false};
    session.Platform.PresentAnswer = [&] { return failPresents ? DXGI_ERROR_DEVICE_HUNG : S_OK; };
    ASSERT_TRUE(session.Open());
    z9test::OutputCallbacks cb;
    ASSERT_TRUE(z9test::AttachedCallbacks(session.Playback->Player(), cb));
    void* opaque = cb.Opaque;
    const libvlc_video_setup_device_cfg_t config{true};
    libvlc_video_setup_device_info_t device{};
    libvlc_video_render_cfg_t render{};
    render.width = 32;
    render.height = 16;
    render.transfer = libvlc_video_transfer_func_SRGB;
    libvlc_video_output_cfg_t output{};
    ASSERT_TRUE(cb.Setup(&opaque, &config, &device));
    ASSERT_TRUE(cb.Update(opaque, &render, &output));

    failPresents = true;
    ASSERT_TRUE(cb.MakeCurrent(opaque, true));
    ASSERT_TRUE(cb.MakeCurrent(opaque, false));
    cb.Swap(opaque);
    session.Pump([] { return true; });
    EXPECT_EQ(session.Output.Status().Fault, FaultStage::Present);
    EXPECT_EQ(session.FaultMessages, 1);

    std::wstring error;
    ASSERT_TRUE(session.Output.Initialize(session.Window.Surface(), error));
    cb.Swap(opaque);  // the new session is not faulted: it presents, fails and posts
    session.Pump([] { return true; });
    EXPECT_EQ(session.FaultMessages, 2);

    failPresents = false;
    ASSERT_TRUE(cb.Update(opaque, &render, &output));
    ASSERT_TRUE(cb.MakeCurrent(opaque, true));
    std::atomic<bool> shutDown{false};
    std::thread other([&] {
        session.Output.Shutdown();
        shutDown = true;
    });
    Sleep(50);
    EXPECT_FALSE(shutDown);
    EXPECT_TRUE(cb.MakeCurrent(opaque, false));
    other.join();
    EXPECT_TRUE(shutDown);
    cb.Cleanup(opaque);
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

// libVLC scales the frame to the window in its storage aspect; the display aspect then
// decides the viewport, and the texture is cropped to it.
TEST(FrameHandOver, TheDisplayAspectPlacesAndCropsAFrameLibVlcScaledToTheWindow) {
    FrameSession session(160, 90);
    ASSERT_TRUE(session.Open());
    session.Output.SetAspects(16.0f / 9.0f, 4.0f / 3.0f);
    ASSERT_TRUE(session.Playback->Play("width=64\nheight=36\nfps=50\nduration=60000"));
    ASSERT_TRUE(session.WaitPresents(3));
    session.Playback->Stop();
    const auto present = FramePresents(session.Platform).back();
    // A 4:3 viewport of 120 x 90 from x 20; u scale 0.75 crops the bar at the frame's left edge.
    EXPECT_EQ(PixelAt(present, 10, 45), 0u);
    EXPECT_EQ(PixelAt(present, 150, 45), 0u);
    const std::uint32_t video = PixelAt(present, 80, 45);
    EXPECT_TRUE(IsFrameColour(video)) << std::hex << video;
    EXPECT_EQ(PixelAt(present, 21, 45), video);
    EXPECT_EQ(PixelAt(present, 138, 45), video);
}

TEST(FrameHandOver, LegacySharingHandsFramesOverWithoutKeyedMutexes) {
    SetEnvironmentVariableW(L"Q9_VIDEO_D3D11_KEYED", L"0");
    FrameSession session;
    const bool opened = session.Open();
    SetEnvironmentVariableW(L"Q9_VIDEO_D3D11_KEYED", nullptr);
    ASSERT_TRUE(opened);
    ASSERT_FALSE(session.Output.Status().KeyedSharing);
    ASSERT_TRUE(session.Playback->Play("width=64\nheight=32\nfps=50\nduration=60000\ncaption_box=8,8,16,8"));
    ASSERT_TRUE(session.WaitPresents(4));
    session.Playback->Stop();
    const auto present = FramePresents(session.Platform).back();
    EXPECT_TRUE(IsFrameColour(PixelAt(present, 100, 50)));
    EXPECT_NE(PixelAt(present, 40, 50), PixelAt(present, 100, 50));  // the caption box
    EXPECT_TRUE(session.Platform.KeyedStates.empty() ||
                session.Platform.LastKeyedState(DXGI_FORMAT_R8G8B8A8_UNORM)->AskedTimeouts().empty());
    EXPECT_EQ(session.Output.Status().Fault, FaultStage::None);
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

TEST(FrameHandOver, AFailingCaptionHandOverTurnsThePlaneOffAndTheVideoPlaysOn) {
    FrameSession session;
    ASSERT_TRUE(session.Open());
    z9test::FreezeStandinClock();
    ASSERT_TRUE(session.Playback->Play("width=64\nheight=32\nfps=50\nduration=60000\ncaption_box=8,8,16,8"));
    ASSERT_TRUE(session.StepFrames(2));
    session.Platform.LastKeyedState(DXGI_FORMAT_B8G8R8A8_UNORM)->FailReleases(1);
    const std::size_t presents = session.Platform.PresentCount();
    ASSERT_TRUE(session.StepFrames(3));
    // At least the three frames: a heavily loaded run once presented one more.
    EXPECT_GE(session.Platform.PresentCount(), presents + 3);
    const auto last = session.Platform.PresentsSoFar().back();
    EXPECT_EQ(PixelAt(last, 40, 50), PixelAt(last, 100, 50));  // no box
    EXPECT_TRUE(IsFrameColour(PixelAt(last, 100, 50)));
    EXPECT_EQ(session.Output.Status().Fault, FaultStage::None);
    EXPECT_EQ(session.FaultMessages, 0);
}

// FP16 and HDR10 carriers compose on the real device: a linear FP16 frame reaches an
// scRGB back buffer as it is, a PQ frame goes straight into an HDR10 back buffer.
TEST(FrameHandOver, LinearAndPqFramesReachTheirHdrBackBuffers) {
    for (const OutputCarrier carrier : {OutputCarrier::ScRgb, OutputCarrier::Pq}) {
        SCOPED_TRACE(static_cast<int>(carrier));
        FrameSession session(160, 120, carrier);
        ASSERT_TRUE(session.Open());
        session.Output.SetFp16CallbackAllowed(true);
        ASSERT_TRUE(session.Playback->Play(std::string("width=64\nheight=32\nfps=50\nduration=60000\ntransfer=") +
                                           (carrier == OutputCarrier::Pq ? "pq" : "srgb")));
        ASSERT_TRUE(session.WaitPresents(3));
        session.Playback->Stop();
        const auto present = FramePresents(session.Platform).back();
        const std::size_t at = static_cast<std::size_t>(60) * present.Width + 150;
        double rgb[3];
        if (carrier == OutputCarrier::ScRgb) {
            ASSERT_EQ(present.Format, DXGI_FORMAT_R16G16B16A16_FLOAT);
            const auto* half = reinterpret_cast<const std::uint16_t*>(present.Pixels.data()) + at * 4;
            for (int i = 0; i < 3; ++i) {
                const int exponent = (half[i] >> 10) & 0x1F;
                rgb[i] = std::ldexp(1.0 + (half[i] & 0x3FF) / 1024.0, exponent - 15);
            }
        } else {
            ASSERT_EQ(present.Format, DXGI_FORMAT_R10G10B10A2_UNORM);
            std::uint32_t packed = 0;
            std::memcpy(&packed, present.Pixels.data() + at * 4, 4);
            for (int i = 0; i < 3; ++i) rgb[i] = ((packed >> (10 * i)) & 0x3FF) / 1023.0;
        }
        bool matched = false;
        for (std::uint64_t n = 0; n < 5000 && !matched; ++n) {
            const std::uint32_t colour = standin::FrameColour(n);
            matched = std::abs(rgb[0] - Channel(colour, 16) / 255.0) < 0.004 &&
                      std::abs(rgb[1] - Channel(colour, 8) / 255.0) < 0.004 &&
                      std::abs(rgb[2] - Channel(colour, 0) / 255.0) < 0.004;
        }
        EXPECT_TRUE(matched) << rgb[0] << " " << rgb[1] << " " << rgb[2];
    }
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

// BGRA of the capture at (x, y) as 0x00RRGGBB.
std::uint32_t CapturedAt(const CapturedFrame& frame, UINT x, UINT y) {
    const std::uint8_t* p = frame.Pixels.data() + (static_cast<std::size_t>(y) * frame.Width + x) * 4;
    return std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
}

TEST(BackdropCapture, CapturesFilledAtTheIntervalAndForgetsTheFrameOfAnOldMedia) {
    FrameSession session;
    std::atomic<HRESULT> readBack{S_OK};
    session.Platform.MapAnswer = [&] { return readBack.load(); };
    session.Output.SetLastFrameCapture(true, 330);
    ASSERT_TRUE(session.Open());
    z9test::FreezeStandinClock();
    // 2.39:1 into 960 x 540: filled, cropped at the sides.
    ASSERT_TRUE(session.Playback->Play("width=478\nheight=200\nfps=50\nduration=60000"));
    CapturedFrame frame;
    ASSERT_TRUE(session.StepFrames(1));
    EXPECT_FALSE(session.Output.CopyLastFrameInfo(frame));  // the first frame only starts a copy
    ASSERT_TRUE(session.StepFrames(1));
    ASSERT_TRUE(session.Output.CopyLastFrameInfo(frame));
    EXPECT_EQ(frame.Width, 960u);
    EXPECT_EQ(frame.Height, 540u);
    EXPECT_EQ(frame.Sequence, 1u);
    EXPECT_FALSE(frame.NeedsToneMap);
    ASSERT_EQ(frame.Pixels.size(), 960u * 540u * 4u);
    EXPECT_TRUE(IsFrameColour(CapturedAt(frame, 900, 270))) << std::hex << CapturedAt(frame, 900, 270);
    EXPECT_EQ(CapturedAt(frame, 900, 2), CapturedAt(frame, 900, 270));
    EXPECT_EQ(CapturedAt(frame, 900, 537), CapturedAt(frame, 900, 270));

    // Within the interval no capture starts; after it one does.
    ASSERT_TRUE(session.StepFrames(3));
    ASSERT_TRUE(session.Output.CopyLastFrameInfo(frame));
    EXPECT_EQ(frame.Sequence, 1u);
    session.Clock.Advance(330);
    ASSERT_TRUE(session.StepFrames(2));
    ASSERT_TRUE(session.Output.CopyLastFrameInfo(frame));
    EXPECT_EQ(frame.Sequence, 2u);

    // A read-back still busy is retried on later frames, and given up after 2500 ms.
    readBack = DXGI_ERROR_WAS_STILL_DRAWING;
    session.Clock.Advance(330);
    ASSERT_TRUE(session.StepFrames(3));
    ASSERT_TRUE(session.Output.CopyLastFrameInfo(frame));
    EXPECT_EQ(frame.Sequence, 2u);
    session.Clock.Advance(2501);
    ASSERT_TRUE(session.StepFrames(1));
    EXPECT_FALSE(session.Output.CopyLastFrameInfo(frame));
    readBack = S_OK;
    ASSERT_TRUE(session.StepFrames(2));
    ASSERT_TRUE(session.Output.CopyLastFrameInfo(frame));
    EXPECT_EQ(frame.Sequence, 3u);
    // A failing read-back releases the capture at once.
    readBack = E_FAIL;
    session.Clock.Advance(330);
    ASSERT_TRUE(session.StepFrames(2));
    EXPECT_FALSE(session.Output.CopyLastFrameInfo(frame));
    readBack = S_OK;

    // A new media: nothing of the old one until its format is negotiated and captured.
    ASSERT_TRUE(session.StepFrames(2));
    ASSERT_TRUE(session.Output.CopyLastFrameInfo(frame));
    session.Output.InvalidateFrameForNewMedia();
    EXPECT_FALSE(session.Output.CopyLastFrameInfo(frame));
    ASSERT_TRUE(session.StepFrames(2));
    EXPECT_FALSE(session.Output.CopyLastFrameInfo(frame));
    EXPECT_TRUE(session.Output.Status().FrameInvalid);
    ASSERT_TRUE(session.Playback->Play("width=64\nheight=32\nfps=50\nduration=60000"));
    ASSERT_TRUE(session.StepFrames(3));
    EXPECT_FALSE(session.Output.Status().FrameInvalid);
    ASSERT_TRUE(session.Output.CopyLastFrameInfo(frame));
    EXPECT_GT(frame.Sequence, 3u);

    session.Output.SetLastFrameCapture(false, 330);
    EXPECT_FALSE(session.Output.CopyLastFrameInfo(frame));
}

// The backdrop's program for PQ frames: light from the PQ code, BT.2020 to BT.709, a
// soft tone curve and sRGB encoding.
double BackdropOfPq(const double code[3], int channel) {
    double light[3];
    for (int i = 0; i < 3; ++i) {
        const double p = std::pow(std::clamp(code[i], 0.0, 1.0), 1.0 / 78.84375);
        light[i] = std::pow(std::max(p - 0.8359375, 0.0) / std::max(18.8515625 - 18.6875 * p, 0.00001),
                            1.0 / 0.1593017578125) *
                   125.0;
    }
    static const double kToBt709[3][3] = {
        {1.660491, -0.587641, -0.072850}, {-0.124550, 1.132899, -0.008349}, {-0.018151, -0.100579, 1.118730}};
    double c = 0.0;
    for (int i = 0; i < 3; ++i) c += kToBt709[channel][i] * light[i];
    c = std::max(c, 0.0);
    const double tone = std::clamp(c / (1.0 + c / 3.0), 0.0, 1.0);
    const double encoded = tone < 0.0031308 ? 12.92 * tone : 1.055 * std::pow(tone, 1.0 / 2.4) - 0.055;
    return encoded * 255.0;
}

TEST(BackdropCapture, PqFramesAreStoredToneMapped) {
    FrameSession session(160, 120, OutputCarrier::Pq);
    session.Output.SetLastFrameCapture(true, 40);
    ASSERT_TRUE(session.Open());
    ASSERT_TRUE(session.Playback->Play("width=64\nheight=32\nfps=50\nduration=60000\ntransfer=pq"));
    CapturedFrame frame;
    ASSERT_TRUE(PumpUntil([&] { return session.Output.CopyLastFrameInfo(frame); }));
    session.Playback->Stop();
    EXPECT_EQ(session.Output.Status().ContentFormat, 0x020202u);
    EXPECT_TRUE(frame.NeedsToneMap);
    const std::uint32_t captured = CapturedAt(frame, 900, 270);
    bool matched = false;
    for (std::uint64_t n = 0; n < 5000 && !matched; ++n) {
        const std::uint32_t colour = standin::FrameColour(n);
        const double code[3] = {Channel(colour, 16) / 255.0, Channel(colour, 8) / 255.0, Channel(colour, 0) / 255.0};
        matched = std::abs(BackdropOfPq(code, 0) - Channel(captured, 16)) <= 3 &&
                  std::abs(BackdropOfPq(code, 1) - Channel(captured, 8)) <= 3 &&
                  std::abs(BackdropOfPq(code, 2) - Channel(captured, 0)) <= 3;
    }
    EXPECT_TRUE(matched) << std::hex << captured;
}

// libVLC draws on its output thread while the user-interface thread redraws, opens media,
// sets glass, copies the capture and shuts the output down, round after round: nothing
// deadlocks or crashes, and frames keep being presented.
TEST(FramePathStress, TheUiThreadWorksTheOutputWhileFramesRun) {
    VideoTestPlatform platform;
    platform.ShareOnOneDevice = true;
    platform.RecordPixels = false;
    platform.PresentableSpaces = z9test::EveryCarrierSpace();  // the endpoint protector can stand
    testsupport::ManualClock clock;
    SurfaceWindow window;
    D3D11VideoOutput output(platform, clock);
    output.SetLastFrameCapture(true, 40);
    std::uint64_t redraws = 0;
    for (int round = 0; round < 10; ++round) {
        std::wstring error;
        ASSERT_TRUE(output.Initialize(window.Surface(), error));
        const std::uint64_t epoch = output.Status().OutputEpoch;
        StandinPlayback playback;
        std::wstring message;
        ASSERT_TRUE(playback.Attach(output, message));
        ASSERT_TRUE(playback.Play("width=64\nheight=32\nfps=200\nduration=60000\ncaption_box=4,4,8,8"));
        const std::uint64_t swaps = output.Status().CallbackCount(OutputCallback::Swap);
        ASSERT_TRUE(PumpUntil([&] { return output.Status().CallbackCount(OutputCallback::Swap) > swaps; }));
        const ULONGLONG end = GetTickCount64() + 200;
        for (int i = 0; GetTickCount64() < end; ++i) {
            redraws += output.RedrawLastFrame(epoch) ? 1 : 0;
            if (i % 5 == 0) output.InvalidateFrameForNewMedia();
            output.SetGlassRegions({GlassRegion{0, 0, 80 + i % 50, 40, 8}}, i % 3 != 0, 70);
            CapturedFrame frame;
            output.CopyLastFrameInfo(frame);
            // Odd rounds also resize with forced probes, switch host HDR and the luminance
            // sampling, and make, align and take down the protector (each of which holds
            // RenderMutex or refuses redraws for a while, so the redraws are counted in the
            // even rounds).
            if (round % 2 == 1) {
                SetWindowPos(window.Surface(), nullptr, 0, 0, 320 - i % 3 * 40, 180, SWP_NOMOVE | SWP_NOZORDER);
                output.Resize(i % 4 == 0);
                output.SetHostHdrRequested(i % 6 < 3);
                output.SetLuminanceSampling(i % 5 < 3);
                if (i % 7 == 0) output.CreateEndpointProtector();
                output.AlignEndpointProtector();
                if (i % 7 == 3) output.DestroyEndpointProtector();
            }
            clock.Advance(20);
            PumpUntil([] { return true; });
        }
        // Every other round the output goes while libVLC still draws into it.
        if (round % 2 == 0) output.Shutdown();
        playback.Stop();
        output.Shutdown();
    }
    EXPECT_GE(platform.PresentCount(), 20u);
    EXPECT_GT(redraws, 0u);
}

// libVLC's thread played by the test thread: the callbacks the stand-in was given, in
// libVLC's order, each frame filled with one colour.
struct DrivenCallbacks {
    explicit DrivenCallbacks(FrameSession& session) : Session(session) {}
    ~DrivenCallbacks() {
        if (Context != nullptr) Cb.Cleanup(Opaque);
    }
    DrivenCallbacks(const DrivenCallbacks&) = delete;
    DrivenCallbacks& operator=(const DrivenCallbacks&) = delete;

    bool Start(unsigned width, unsigned height) {
        if (!z9test::AttachedCallbacks(Session.Playback->Player(), Cb)) return false;
        Opaque = Cb.Opaque;
        const libvlc_video_setup_device_cfg_t config{true};
        libvlc_video_setup_device_info_t device{};
        if (!Cb.Setup(&Opaque, &config, &device)) return false;
        Context = static_cast<ID3D11DeviceContext*>(device.u.d3d11.device_context);
        return Update(width, height);
    }
    bool Update(unsigned width, unsigned height, libvlc_video_output_cfg_t* answer = nullptr) {
        libvlc_video_render_cfg_t render{};
        render.width = width;
        render.height = height;
        render.transfer = libvlc_video_transfer_func_SRGB;
        libvlc_video_output_cfg_t output{};
        return Cb.Update(Opaque, &render, answer != nullptr ? answer : &output);
    }
    // Enter, plane 0 filled with colour (0xRRGGBB), inside, leave; gap; swap.
    bool Frame(std::uint32_t colour, const std::function<void()>& inside = {}, const std::function<void()>& gap = {}) {
        if (!Cb.MakeCurrent(Opaque, true)) return false;
        ID3D11RenderTargetView* target = nullptr;
        const bool selected = Cb.SelectPlane(Opaque, 0, &target);
        if (selected) {
            const float fill[4] = {Channel(colour, 16) / 255.0f, Channel(colour, 8) / 255.0f,
                                   Channel(colour, 0) / 255.0f, 1.0f};
            Context->ClearRenderTargetView(target, fill);
        }
        if (inside) inside();
        if (!Cb.MakeCurrent(Opaque, false) || !selected) return false;
        if (gap) gap();
        Cb.Swap(Opaque);
        return true;
    }

    FrameSession& Session;
    z9test::OutputCallbacks Cb;
    void* Opaque = nullptr;
    ID3D11DeviceContext* Context = nullptr;  // libVLC's reference is the output's until cleanup
};

std::uint32_t CentreOf(const VideoTestPlatform::PresentCall& present) {
    return PixelAt(present, present.Width / 2, present.Height / 2);
}

void ResizeSurface(FrameSession& session, int width, int height) {
    SetWindowPos(session.Window.Surface(), nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    session.Output.Resize(false);
}

// libVLC's Prepare calls update_output between enter and leave when a decoded picture's
// size differs: the output answers from the texture libVLC is drawing into and lets go of
// its lock at the leave as always.
TEST(FrameHandOver, UpdateOutputInsideTheFrameAnswersFromTheCurrentTexture) {
    FrameSession session;
    ASSERT_TRUE(session.Open());
    DrivenCallbacks vlc(session);
    ASSERT_TRUE(vlc.Start(32, 16));
    libvlc_video_output_cfg_t answer{};
    bool answered = false;
    ASSERT_TRUE(vlc.Frame(0x00FF00, [&] { answered = vlc.Update(64, 48, &answer); }));
    EXPECT_TRUE(answered);
    EXPECT_EQ(answer.u.dxgi_format, DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(answer.transfer, libvlc_video_transfer_func_SRGB);
    EXPECT_TRUE(answer.full_range);
    const VideoOutputStatus status = session.Output.Status();
    EXPECT_EQ(status.CallbackCount(OutputCallback::UpdateOutput), 2u);
    EXPECT_EQ(status.SharedTextureWidth, 32u);
    EXPECT_EQ(status.PresentedFrames, 1u);
    EXPECT_EQ(CentreOf(session.Platform.PresentsSoFar().back()), 0x00FF00u);
    session.Output.InvalidateFrameForNewMedia();  // waits for RenderMutex: it is free
    ASSERT_TRUE(vlc.Frame(0xFF0000));
}

// The stand-in calls update_output inside the bracket now and then and hands the metadata
// over after enter, as libVLC does: frames go on and the reports are published.
TEST(FrameHandOver, TheStandinsCallsInsideTheFrameReachTheOutput) {
    FrameSession session;
    ASSERT_TRUE(session.Open());
    z9test::FreezeStandinClock();
    ASSERT_TRUE(
        session.Playback->Play("width=64\nheight=32\nfps=50\nduration=60000\nupdate_in_frame=2\n"
                               "renderer_status=1,0\nreport_byte=5"));
    // Frame 0 is made at once: stepping the clock before it is shown would skip it.
    ASSERT_TRUE(session.Pump([&] { return session.Output.Status().PresentedFrames >= 1; }));
    ASSERT_TRUE(session.StepFrames(4));
    ASSERT_TRUE(session.Pump([&] { return session.Output.Status().PresentedFrames >= 5; }));
    const VideoOutputStatus status = session.Output.Status();
    EXPECT_GE(status.CallbackCount(OutputCallback::UpdateOutput), 3u);  // the first and frames 0, 2 and 4
    EXPECT_EQ(status.SharedTextureReuses, 0u);
    EXPECT_EQ(status.Fault, FaultStage::None);
    EXPECT_TRUE(status.Renderer.Known);
    EXPECT_EQ(status.Renderer.VsrActive, 1);
    EXPECT_TRUE(status.Renderer.ReportBytePublished);
    session.Output.InvalidateFrameForNewMedia();
}

// A resize or a redraw between leave and swap takes the buffer the leave composed: the swap
// composes it again, so both presents show the frame libVLC drew.
TEST(FrameHandOver, TheSwapShowsTheFrameAfterAResizeOrARedrawInTheGap) {
    for (const bool resize : {true, false}) {
        SCOPED_TRACE(resize ? "resize" : "redraw");
        FrameSession session;
        ASSERT_TRUE(session.Open());
        DrivenCallbacks vlc(session);
        ASSERT_TRUE(vlc.Start(32, 16));
        ASSERT_TRUE(vlc.Frame(0xFF0000));
        const std::size_t before = session.Platform.PresentCount();
        const std::uint64_t epoch = session.Output.SessionEpoch();
        ASSERT_TRUE(vlc.Frame(0x00FF00, {}, [&] {
            if (resize) {
                ResizeSurface(session, 200, 150);
            } else {
                EXPECT_TRUE(session.Output.RedrawLastFrame(epoch));
            }
        }));
        const auto presents = session.Platform.PresentsSoFar();
        ASSERT_EQ(presents.size(), before + 2);  // the gap's and the swap's
        EXPECT_EQ(presents[before].Width, resize ? 200u : 160u);
        EXPECT_EQ(CentreOf(presents[before]), 0x00FF00u);
        EXPECT_EQ(CentreOf(presents[before + 1]), 0x00FF00u);
        EXPECT_EQ(session.Output.Status().PresentedFrames, 2u);
    }
}

// The host reads the keyed shared texture (redraw, resize guard, protector) only while it
// holds its keyed mutex, without waiting: while another user holds it they skip.
TEST(FrameHandOver, HostReadsOfTheTextureTakeItsKeyedMutexWithoutWaiting) {
    FrameSession session;
    ASSERT_TRUE(session.Open());
    DrivenCallbacks vlc(session);
    ASSERT_TRUE(vlc.Start(32, 16));
    ASSERT_TRUE(vlc.Frame(0xFF0000));
    const std::shared_ptr<z9test::KeyedMutexState> keyed = session.Platform.LastKeyedState(DXGI_FORMAT_R8G8B8A8_UNORM);
    ASSERT_NE(keyed, nullptr);
    const std::uint64_t epoch = session.Output.SessionEpoch();
    const std::size_t presents = session.Platform.PresentCount();
    const std::size_t asked = keyed->AskedTimeouts().size();

    keyed->HoldByTest(true);
    EXPECT_FALSE(session.Output.RedrawLastFrame(epoch));
    ResizeSurface(session, 200, 150);
    EXPECT_EQ(session.Output.Status().SwapChainWidth, 200u);  // resized; the guard skipped its redraw
    EXPECT_EQ(session.Output.Status().Resize.GuardPresents, 0u);
    EXPECT_FALSE(session.Output.CreateEndpointProtector());
    EXPECT_EQ(session.Platform.PresentCount(), presents);
    const std::vector<DWORD> timeouts = keyed->AskedTimeouts();
    EXPECT_EQ(std::vector<DWORD>(timeouts.begin() + asked, timeouts.end()), (std::vector<DWORD>{0, 0, 0}));

    keyed->HoldByTest(false);
    ASSERT_TRUE(session.Output.RedrawLastFrame(epoch));
    EXPECT_EQ(CentreOf(session.Platform.PresentsSoFar().back()), 0xFF0000u);
    ASSERT_TRUE(session.Output.CreateEndpointProtector());
    session.Output.DestroyEndpointProtector();
    ASSERT_TRUE(vlc.Frame(0x00FF00));  // libVLC still gets its key
    EXPECT_EQ(CentreOf(session.Platform.PresentsSoFar().back()), 0x00FF00u);
}

// What the last session presented does not count for the next one: before its own first
// frame it neither redraws in the resize guard nor raises a protector.
TEST(FrameHandOver, ANewSessionShowsNoOldFrameBeforeItsOwnFirstOne) {
    FrameSession session;
    ASSERT_TRUE(session.Open());
    {
        DrivenCallbacks vlc(session);
        ASSERT_TRUE(vlc.Start(32, 16));
        ASSERT_TRUE(vlc.Frame(0xFF0000));
    }
    std::wstring error;
    ASSERT_TRUE(session.Output.Initialize(session.Window.Surface(), error));
    DrivenCallbacks vlc(session);
    ASSERT_TRUE(vlc.Start(32, 16));  // the new session's texture
    const std::size_t presents = session.Platform.PresentCount();
    ResizeSurface(session, 200, 150);
    EXPECT_EQ(session.Output.Status().SwapChainWidth, 200u);
    EXPECT_FALSE(session.Output.CreateEndpointProtector());
    EXPECT_FALSE(session.Output.RedrawLastFrame(session.Output.SessionEpoch()));
    EXPECT_EQ(session.Platform.PresentCount(), presents);
    EXPECT_EQ(session.Output.Status().Resize.GuardPresents, 0u);
}

// A renderer report pending when update_output makes a new texture stays for the frame it
// came with.
TEST(FrameHandOver, ARendererReportOutlivesANewTextureUntilItsFrameIsPresented) {
    FrameSession session;
    ASSERT_TRUE(session.Open());
    DrivenCallbacks vlc(session);
    ASSERT_TRUE(vlc.Start(32, 16));
    ASSERT_TRUE(vlc.Frame(0xFF0000));
    const std::uint8_t report[2] = {1, 0};
    vlc.Cb.Metadata(vlc.Opaque, static_cast<libvlc_video_metadata_type_t>(1), report);
    ASSERT_TRUE(vlc.Update(64, 32));
    ASSERT_EQ(session.Output.Status().SharedTextureWidth, 64u);
    ASSERT_TRUE(vlc.Frame(0x00FF00));
    const VideoOutputStatus::RendererStatus status = session.Output.Status().Renderer;
    EXPECT_TRUE(status.Known);
    EXPECT_EQ(status.VsrActive, 1);
}

// libVLC's size function is called with no lock of the output held: libVLC's thread may
// store new report functions (its window callback) while the size function waits for it.
void ReportWaitingForAWindowCallback(void* opaque, unsigned, unsigned);

struct WaitingReport {
    DrivenCallbacks* Vlc = nullptr;
    int Reports = 0;
    std::thread LibVlc;  // joined by the test, after the report returned
    std::atomic<bool> Stored{false};
    bool StoredMeanwhile = false;
};

void ReportNothing(void*, unsigned, unsigned) {}

void ReportWaitingForAWindowCallback(void* opaque, unsigned, unsigned) {
    auto& report = *static_cast<WaitingReport*>(opaque);
    if (++report.Reports == 1) return;  // the window callback's own report
    report.LibVlc = std::thread([&report] {
        report.Vlc->Cb.Window(report.Vlc->Opaque, &ReportNothing, nullptr, nullptr, nullptr, nullptr);
        report.Stored = true;
    });
    const ULONGLONG end = GetTickCount64() + 2000;
    while (!report.Stored && GetTickCount64() < end) Sleep(5);
    report.StoredMeanwhile = report.Stored;
}

TEST(OutputCallbacks, LibVlcsSizeFunctionIsCalledWithNoLockHeld) {
    FrameSession session;
    ASSERT_TRUE(session.Open());
    DrivenCallbacks vlc(session);
    ASSERT_TRUE(vlc.Start(32, 16));
    WaitingReport report;
    report.Vlc = &vlc;
    vlc.Cb.Window(vlc.Opaque, &ReportWaitingForAWindowCallback, nullptr, nullptr, nullptr, &report);
    ResizeSurface(session, 200, 150);
    if (report.LibVlc.joinable()) report.LibVlc.join();
    EXPECT_EQ(report.Reports, 2);
    EXPECT_TRUE(report.StoredMeanwhile);
    session.Output.ResetSizeCallback();
}

}  // namespace
