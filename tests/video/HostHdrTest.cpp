// Host RTX HDR on the stand-in's SDR frames with a PQ display and carrier (through the
// display and colour-space seams): the request generations; under Wine the real first frame
// failing at the video-device query once per generation; a non-NVIDIA adapter failing before
// any video call; and through our video processor the first blit, the frame composed from
// its PQ output by pixels, the presented generation, and a refused later blit.
#include "PlayingOutput.h"

#include <gtest/gtest.h>

namespace {

using z9test::LogCapture;
using z9test::PlayingOutput;

constexpr char kSdrMedia[] = "width=64\nheight=32\nfps=50\nduration=60000\ntransfer=srgb";

TEST(HostHdr, EveryChangeOfTheRequestIsANewGeneration) {
    z9test::VideoTestPlatform platform;
    D3D11VideoOutput output(platform);
    const std::uint64_t g = output.Status().HostHdr.RequestGeneration;
    const std::pair<bool, std::uint64_t> steps[] = {{true, g + 1}, {true, g + 1}, {false, g + 2}, {true, g + 3}};
    for (const auto& [requested, generation] : steps) {
        output.SetHostHdrRequested(requested);
        EXPECT_EQ(output.Status().HostHdr.RequestGeneration, generation);
    }
}

// A PQ session playing SDR frames with host HDR requested; diagnostics into log.
struct HostHdrSession {
    explicit HostHdrSession(LogCapture& log) {
        Session.Output.SetDiagnostics(log.Get());
        EXPECT_TRUE(Session.Open(kSdrMedia));
        EXPECT_EQ(Session.Output.Status().Carrier, OutputCarrier::Pq);
        Session.Output.SetHostHdrRequested(true);
    }
    bool Frames(int count) {
        for (int i = 0; i < count; ++i) {
            if (!Session.NextFrame()) return false;
        }
        return true;
    }
    PlayingOutput Session{160, 120, OutputCarrier::Pq};
};

TEST(HostHdr, UnderWineTheFirstFrameFailsAtTheVideoDeviceOncePerGeneration) {
    LogCapture log;
    HostHdrSession host(log);
    ASSERT_TRUE(host.Frames(3));
    const VideoOutputStatus::HostHdrStatus first = host.Session.Output.Status().HostHdr;
    EXPECT_EQ(first.FailedGeneration, first.RequestGeneration);
    EXPECT_EQ(first.Error, E_NOINTERFACE);
    EXPECT_EQ(first.PresentedGeneration, 0u);
    EXPECT_EQ(host.Session.Display.TrueHdrOpens, 1);
    EXPECT_EQ(host.Session.Display.Blts, 0);

    host.Session.Output.SetHostHdrRequested(false);
    host.Session.Output.SetHostHdrRequested(true);
    ASSERT_TRUE(host.Frames(2));
    EXPECT_EQ(host.Session.Display.TrueHdrOpens, 2);  // the new generation tries once
    host.Session.Output.SetDiagnostics(nullptr);
    const std::wstring line = L"HOST_HDR_FAILURE | stage=initialize_or_first_blt | hr=2147500034 | sdr_retained=1";
    EXPECT_EQ(log.Lines(L"HOST_HDR_"), (std::vector<std::wstring>{line, line}));
}

TEST(HostHdr, AnotherVendorFailsBeforeAnyVideoCall) {
    LogCapture log;
    HostHdrSession host(log);
    host.Session.Display.VendorId = 0x1002;
    ASSERT_TRUE(host.Frames(3));
    EXPECT_EQ(host.Session.Display.TrueHdrOpens, 0);
    EXPECT_EQ(host.Session.Output.Status().HostHdr.Error, E_NOINTERFACE);
    host.Session.Output.SetDiagnostics(nullptr);
    EXPECT_EQ(log.Lines(L"HOST_HDR_").size(), 1u);
}

std::uint32_t RedCodeAt(const z9test::VideoTestPlatform::PresentCall& present, UINT x, UINT y) {
    std::uint32_t word = 0;
    std::memcpy(&word, present.Pixels.data() + (static_cast<std::size_t>(y) * present.Width + x) * 4, 4);
    return word & 0x3FF;
}

TEST(HostHdr, TheProcessorsOutputIsComposedAndPresented) {
    LogCapture log;
    HostHdrSession host(log);
    host.Session.Display.FakeTrueHdr = true;
    ASSERT_TRUE(host.Frames(3));
    const VideoOutputStatus::HostHdrStatus status = host.Session.Output.Status().HostHdr;
    EXPECT_EQ(status.FailedGeneration, 0u);
    EXPECT_EQ(status.PresentedGeneration, status.RequestGeneration);
    EXPECT_EQ(host.Session.Display.TrueHdrOpens, 1);  // made once, blitted every frame
    EXPECT_EQ(host.Session.Display.Blts, 3);
    // The video area carries the processor's PQ code (through PQ to scRGB and back), not the frame.
    const auto shown = host.Session.Display.PresentsSoFar().back();
    ASSERT_EQ(shown.Format, DXGI_FORMAT_R10G10B10A2_UNORM);
    EXPECT_NEAR(static_cast<int>(RedCodeAt(shown, 150, 60)), 700, 3);
    EXPECT_EQ(RedCodeAt(shown, 80, 10), 0u);  // the bars stay black

    // A refused later blit ends the generation: that frame and the next are SDR again.
    host.Session.Display.BltResults = {E_FAIL};
    ASSERT_TRUE(host.Frames(2));
    const VideoOutputStatus::HostHdrStatus failed = host.Session.Output.Status().HostHdr;
    EXPECT_EQ(failed.FailedGeneration, failed.RequestGeneration);
    EXPECT_EQ(failed.PresentedGeneration, 0u);
    EXPECT_EQ(host.Session.Display.Blts, 4);
    EXPECT_NE(RedCodeAt(host.Session.Display.PresentsSoFar().back(), 150, 60), RedCodeAt(shown, 150, 60));
    host.Session.Output.SetDiagnostics(nullptr);
    EXPECT_EQ(log.Lines(L"HOST_HDR_"),
              (std::vector<std::wstring>{
                  L"HOST_HDR_FIRST_BLT | input=RGB8 | output=RGB10_PQ_BT2020 | nvidia_extension=accepted | "
                  L"pixels=unverified",
                  L"HOST_HDR_FAILURE | stage=blt | hr=2147500037 | sdr_retained=1"}));
}

// A new frame that the processor did not take (a new media's frames before its format is
// negotiated) is composed from the texture, not from the processor's output of an older one.
TEST(HostHdr, ANewFrameTheProcessorDidNotTakeIsNotShownThroughIt) {
    LogCapture log;
    HostHdrSession host(log);
    host.Session.Display.FakeTrueHdr = true;
    ASSERT_TRUE(host.Frames(2));
    const auto processed = host.Session.Display.PresentsSoFar().back();
    ASSERT_EQ(host.Session.Output.Status().HostHdr.PresentedGeneration,
              host.Session.Output.Status().HostHdr.RequestGeneration);

    host.Session.Output.InvalidateFrameForNewMedia();
    ASSERT_TRUE(host.Frames(1));
    EXPECT_EQ(host.Session.Display.Blts, 2);
    const VideoOutputStatus::HostHdrStatus status = host.Session.Output.Status().HostHdr;
    EXPECT_EQ(status.FailedGeneration, 0u);  // the request holds for later frames
    EXPECT_EQ(status.PresentedGeneration, 0u);
    EXPECT_NE(RedCodeAt(host.Session.Display.PresentsSoFar().back(), 150, 60), RedCodeAt(processed, 150, 60));
    host.Session.Output.SetDiagnostics(nullptr);
}

}  // namespace
