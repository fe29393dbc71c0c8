// HDR10 metadata and the renderer's reports from the stand-in's frames: SetHDRMetaData once
// per change (and none for an empty record or while RTX HDR is active), the real call without
// IDXGISwapChain4 under Wine, reports published only after an S_OK present, RTX HDR on an
// sRGB output published off, the reset and its message, and the callback's bad input.
#include "PlayingOutput.h"

#include "common/AppMessageIds.h"
#include "diagnostics/DiagnosticsSession.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

using z9test::LogCapture;
using z9test::PlayingOutput;

// The first eight values are the primaries and the white point, then come maximum and minimum
// mastering luminance, MaxCLL and MaxFALL. Only the ninth changes scale on its way to DXGI:
// 10000000 / 10000 = 1000 nits, while the minimum of 50 stays 50.
constexpr char kMastering[] = "mastering=34000,16000,13250,34500,7500,3000,15635,16450,10000000,50,1000,400";
// Differs from kMastering only in MaxCLL, 1200 instead of 1000. At fps=50 the frames are 20 ms
// apart, so the sixth, at 100 ms, is the first to carry it.
constexpr char kBrighter[] = "mastering_at=100|34000,16000,13250,34500,7500,3000,15635,16450,10000000,50,1200,400";

// LastGeneration is the lParam of the newest message, for comparison with Renderer.Generation. It
// stays 0 when no message came.
struct StatusMessages {
    int Count = 0;
    LPARAM LastGeneration = 0;
};

// Counts the WM_APP_RTX_STATUS messages of the session's epoch that reach its host window,
// however the test thread pumps them.
class StatusCounter {
public:
    explicit StatusCounter(const PlayingOutput& session) : Session(session) {
        // Set before the procedure is installed, because Proc finds its object only through this
        // static. For the same reason just one counter may exist at a time.
        Active = this;
        Previous = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(session.Window.Host(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Proc)));
    }
    // Puts the old procedure back while the host window still exists: the tests declare the
    // counter after the session, so it is destroyed first.
    ~StatusCounter() {
        SetWindowLongPtrW(Session.Window.Host(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Previous));
        Active = nullptr;
    }
    // The messages since the last call.
    StatusMessages Take() {
        // The condition never holds, so this pumps for the full 10 ms and messages already posted
        // reach Proc before the count is taken.
        z9test::PumpUntil([] { return false; }, 10);
        return std::exchange(Seen, {});
    }

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        StatusCounter* self = Active;
        // The epoch is read when the message arrives, so one posted under an earlier epoch is
        // passed on but not counted.
        if (message == WM_APP_RTX_STATUS && wParam == self->Session.Output.Status().OutputEpoch) {
            ++self->Seen.Count;
            self->Seen.LastGeneration = lParam;
        }
        return CallWindowProcW(self->Previous, window, message, wParam, lParam);
    }

    static inline StatusCounter* Active = nullptr;
    const PlayingOutput& Session;
    WNDPROC Previous = nullptr;
    StatusMessages Seen;
};

TEST(Hdr10Metadata, SentOncePerChangeToThePqSwapChain) {
    PlayingOutput session(160, 120, OutputCarrier::Pq);
    LogCapture log;
    // Attached before Open so that the line for the first record is captured too.
    session.Output.SetDiagnostics(log.Get());
    ASSERT_TRUE(session.Open(std::string("width=64\nheight=32\nfps=50\nhdr10=1\n") + kMastering + "\n" + kBrighter));
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(session.NextFrame());  // frames at 0 to 140 ms
    // Detached before Lines closes the diagnostics session, and before log, declared after
    // session, is destroyed ahead of the output.
    session.Output.SetDiagnostics(nullptr);

    const auto& sent = session.Display.MetadataSent;
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].first, DXGI_HDR_METADATA_TYPE_HDR10);
    EXPECT_EQ(sent[0].second.MaxMasteringLuminance, 1000u);
    EXPECT_EQ(sent[0].second.MinMasteringLuminance, 50u);
    EXPECT_EQ(sent[0].second.RedPrimary[0], 34000);
    EXPECT_EQ(sent[0].second.WhitePoint[1], 16450);
    EXPECT_EQ(sent[0].second.MaxContentLightLevel, 1000);
    EXPECT_EQ(sent[1].second.MaxContentLightLevel, 1200);
    EXPECT_EQ(log.Lines(L"HDR10_METADATA"),
              (std::vector<std::wstring>{
                  L"HDR10_METADATA | present=1 | max_mastering_nits=1000 | maxcll=1000 | maxfall=400 | hr=0",
                  L"HDR10_METADATA | present=1 | max_mastering_nits=1000 | maxcll=1200 | maxfall=400 | hr=0"}));
}

TEST(Hdr10Metadata, EmptyRecordsAndRtxHdrSendNone) {
    // In the first case 9999 is less than one nit in units of 1/10000, so integer division gives 0
    // and the record counts as empty. The second has a usable record, but RTX HDR is active.
    for (const char* extra : {"mastering=0,0,0,0,0,0,0,0,9999,0,0,0", "renderer_status=0,1\n"}) {
        SCOPED_TRACE(extra);
        PlayingOutput session(160, 120, OutputCarrier::Pq);
        ASSERT_TRUE(session.Open(std::string("width=64\nheight=32\nfps=50\nhdr10=1\n") + kMastering + "\n" + extra));
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(session.NextFrame());
        // Guards back(), and shows that the metadata is cleared by an explicit call of type NONE
        // rather than by sending nothing. Only the last call is checked, so an earlier one may
        // differ.
        ASSERT_FALSE(session.Display.MetadataSent.empty());
        EXPECT_EQ(session.Display.MetadataSent.back().first, DXGI_HDR_METADATA_TYPE_NONE);
    }
}

// Uses VideoTestPlatform directly, because ScriptedDisplay's SetHdrMetadata answers S_OK by itself
// and would hide the refusal.
TEST(Hdr10Metadata, WithoutSwapChain4UnderWineNothingIsSent) {
    z9test::VideoTestPlatform platform;
    platform.ShareOnOneDevice = true;
    z9test::ArrangeCarrier(platform, OutputCarrier::Pq);
    z9test::SurfaceWindow window;
    D3D11VideoOutput output(platform);
    LogCapture log;
    std::wstring error;
    ASSERT_TRUE(output.Initialize(window.Surface(), error));
    output.SetDiagnostics(log.Get());
    {
        // The inner block releases the player before the output is shut down, as the output must
        // outlive the playback.
        z9test::StandinPlayback playback;
        ASSERT_TRUE(playback.Attach(output, error));
        ASSERT_TRUE(playback.Play(std::string("width=64\nheight=32\nfps=50\nhdr10=1\n") + kMastering));
        // Three presented frames carry the same record, which gives a repeated attempt the chance
        // to show up as a second log line.
        ASSERT_TRUE(z9test::PumpUntil([&] { return output.Status().PresentedFrames >= 3; }));
    }
    output.SetDiagnostics(nullptr);
    output.Shutdown();
    const auto lines = log.Lines(L"HDR10_METADATA");
    ASSERT_EQ(lines.size(), 1u);  // refused once; the same record is not tried again
    // The log prints the HRESULT as unsigned: E_NOINTERFACE, 0x80004002, appears as 2147500034.
    // Without the cast the expected text would be negative.
    EXPECT_EQ(lines[0], L"HDR10_METADATA | present=1 | max_mastering_nits=1000 | maxcll=1000 | maxfall=400 | hr=" +
                            std::to_wstring(static_cast<std::uint32_t>(E_NOINTERFACE)));
}

TEST(RendererStatus, ReportsArePublishedAfterAPresentedFrame) {
    struct Row {
        const char* name;
        OutputCarrier carrier;
        const char* media;
        bool presentFails;
        bool fp16;
        bool known;
        std::uint8_t vsr;
        std::uint8_t hdr;
        int messages;
    };
    // renderer_status gives VSR first and HDR second, so "1,0" expects vsr 1 and hdr 0. The sRGB
    // row reports "0,1" yet expects 0 and 0, still with known set and one message: off is a
    // published state, unlike the last row, where nothing is known.
    const Row rows[] = {
        {"VSR on", OutputCarrier::Sdr, "renderer_status=1,0", false, false, true, 1, 0, 1},
        {"RTX HDR on a PQ output", OutputCarrier::Pq, "hdr10=1\nrenderer_status=0,1", false, false, true, 0, 1, 1},
        {"RTX HDR on a linear FP16 output", OutputCarrier::ScRgb, "transfer=srgb\nrenderer_status=0,1", false, true,
         true, 0, 1, 1},
        {"RTX HDR on an sRGB output is off", OutputCarrier::Sdr, "renderer_status=0,1", false, false, true, 0, 0, 1},
        {"nothing presented, nothing published", OutputCarrier::Sdr, "renderer_status=1,1", true, false, false, 0, 0,
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PlayingOutput session(160, 120, row.carrier);
        // Installed before Open so that a message posted during start-up is counted as well.
        StatusCounter messages(session);
        if (row.presentFails) session.Display.PresentAnswer = [] { return DXGI_ERROR_WAS_STILL_DRAWING; };
        session.Fp16Allowed = row.fp16;
        ASSERT_TRUE(session.Open(std::string("width=64\nheight=32\nfps=50\n") + row.media));
        for (int i = 0; i < 3; ++i) {
            // Progress is measured in swap callbacks, not presented frames, because the row with
            // failing presents must advance too. Each step of 20000 us is one frame at 50 fps.
            const std::uint64_t swaps = session.Output.Status().CallbackCount(OutputCallback::Swap);
            z9test::AdvanceStandinClock(20000);
            ASSERT_TRUE(
                z9test::PumpUntil([&] { return session.Output.Status().CallbackCount(OutputCallback::Swap) > swaps; }));
            // Leaves time for the swap to finish publishing and for its message to arrive, since
            // the callback count alone does not show either.
            z9test::PumpUntil([] { return false; }, 30);
        }
        if (row.fp16) EXPECT_EQ(session.Output.Status().ContentFormat >> 16, 3u);  // the FP16 class
        const VideoOutputStatus::RendererStatus status = session.Output.Status().Renderer;
        EXPECT_EQ(status.Known, row.known);
        EXPECT_EQ(status.VsrActive, row.vsr);
        EXPECT_EQ(status.HdrActive, row.hdr);
        const StatusMessages seen = messages.Take();
        EXPECT_EQ(seen.Count, row.messages);  // the same report on later frames changes nothing
        // Skipped without messages, as LastGeneration would then be just its initial 0.
        if (seen.Count > 0) EXPECT_EQ(static_cast<std::uint64_t>(seen.LastGeneration), status.Generation);
    }
}

TEST(RendererStatus, ResetMakesItKnownAndAReportOfNothingPostsNothing) {
    PlayingOutput session;
    StatusCounter messages(session);
    ASSERT_TRUE(session.Open("width=64\nheight=32\nfps=50\nrenderer_status=0,0\nreport_byte=7"));
    // Taken as a base, so the checks below do not depend on how far opening the session moved the
    // generation.
    const std::uint64_t before = session.Output.Status().Renderer.Generation;
    session.Output.NotifyProcessingStatus();  // unknown before: a change
    StatusMessages seen = messages.Take();
    EXPECT_EQ(seen.Count, 1);
    EXPECT_EQ(static_cast<std::uint64_t>(seen.LastGeneration), before + 1);
    session.Output.NotifyProcessingStatus();  // known with nothing active: no change
    EXPECT_EQ(messages.Take().Count, 0);
    // The second call also raised the generation, though it posted nothing: the generation follows
    // the calls, the messages follow the changes.
    EXPECT_EQ(session.Output.Status().Renderer.Generation, before + 2);

    // The media reports 0,0, which equals the state already known, so this frame publishes the
    // report byte without posting a message.
    ASSERT_TRUE(session.NextFrame());
    // The swap publishes after it counts the present: under load past NextFrame's grace.
    z9test::PumpUntil([&] { return session.Output.Status().Renderer.ReportBytePublished; });
    const VideoOutputStatus::RendererStatus status = session.Output.Status().Renderer;
    EXPECT_TRUE(status.Known);
    EXPECT_TRUE(status.ReportBytePublished);
    EXPECT_EQ(status.ReportByte, 7);
    EXPECT_EQ(messages.Take().Count, 0);

    // A new media forgets the report byte and the format until update_output.
    session.Output.ResetContentFormat();
    EXPECT_EQ(session.Output.Status().ContentFormat, 0u);
    EXPECT_FALSE(session.Output.Status().Renderer.ReportBytePublished);
}

TEST(RendererStatus, BadMetadataIsIgnored) {
    PlayingOutput session(160, 120, OutputCarrier::Pq);
    z9test::SurfaceWindow window;
    std::wstring error;
    ASSERT_TRUE(session.Output.Initialize(window.Surface(), error));
    // Before any format: the HDR10 record is dropped.
    libvlc_video_frame_hdr10_metadata_t record{};
    // A nonzero value, so the record cannot be dropped merely for being empty.
    record.MaxContentLightLevel = 500;
    void* opaque = &session.Output;
    D3D11VideoOutput::OutputMetadataCallback(opaque, libvlc_video_metadata_frame_hdr10, &record);
    D3D11VideoOutput::OutputMetadataCallback(opaque, libvlc_video_metadata_frame_hdr10, nullptr);
    D3D11VideoOutput::OutputMetadataCallback(nullptr, libvlc_video_metadata_frame_hdr10, &record);
    const std::uint8_t bytes[2] = {1, 1};
    // The data pointer is valid here, so the unknown type is the only reason to ignore the call.
    // The next call reverses this: type 1, but null data.
    D3D11VideoOutput::OutputMetadataCallback(opaque, static_cast<libvlc_video_metadata_type_t>(9), bytes);
    D3D11VideoOutput::OutputMetadataCallback(opaque, static_cast<libvlc_video_metadata_type_t>(1), nullptr);
    EXPECT_FALSE(session.Output.Status().Renderer.Known);
    // window is declared after session and so is destroyed first. The output has to let go of its
    // surface before that.
    session.Output.Shutdown();
}

}  // namespace
