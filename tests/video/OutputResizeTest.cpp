// The swap-chain resize and the display change on the stand-in libVLC runtime: successive
// Resize calls as one table (monitor moves to the same or another HDR state, busy render
// lock held by libVLC's thread inside a present, ResizeBuffers failing once, twice, three
// times, a success in between, a 0 x 0 client), each checked for the flags, the log lines,
// the messages on the real parent window and the size libVLC's report function got; and
// the resize guard's frame by its pixels.
#include "PlayingOutput.h"

#include "common/AppMessageIds.h"
#include "video/D3D11VideoOutput.h"

#include <gtest/gtest.h>

namespace {

using z9test::FakeMonitor;
using z9test::LogCapture;
using z9test::Narrow;
using z9test::ScriptedDisplay;

// The two SDR handles let a table row move the window between monitors without changing the HDR
// state. In the fixture's initial answers only kHdrMonitor reports HDR10.
const HMONITOR kSdrMonitor = FakeMonitor(0x51);
const HMONITOR kOtherSdrMonitor = FakeMonitor(0x52);
const HMONITOR kHdrMonitor = FakeMonitor(0x53);

struct Messages {
    int Reconfigure = 0;
    int Fault = 0;
    int RtxStatus = 0;
};

// A session on a 160 x 120 surface whose display answers per monitor: the HDR monitor in
// HDR10, every other in SDR. libVLC's stand-in plays frozen frames through the sharing seam.
class ResizeSession : public ::testing::Test {
protected:
    // The monitor and the present hook are set before Open, so the session starts in SDR and its
    // presents go through the gate, which returns S_OK at once while it is open. The final Drain
    // throws away messages from start-up, so that the first check counts only its own.
    void SetUp() override {
        display.PerMonitor = [](HMONITOR monitor) {
            ScriptedDisplay::Monitor m;
            if (monitor == kHdrMonitor) m.ColorSpace = DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020;
            return m;
        };
        display.Under = kSdrMonitor;
        display.PresentAnswer = [this] { return gate.Pass(); };
        output.SetDiagnostics(log.Get());
        ASSERT_TRUE(session.Open("width=64\nheight=32\nfps=50\nduration=60000"));
        ASSERT_TRUE(session.NextFrame());
        ASSERT_TRUE(session.NextFrame());
        Drain();
    }
    // A test that fails while the gate is closed would leave libVLC's thread waiting in Pass. The
    // gate has to open before the session's destructor tears down playback.
    void TearDown() override { gate.Open(); }

    // The output's messages posted to the parent since the last call.
    Messages Drain() {
        Messages seen;
        MSG message;
        // The two ids are the ends of an inclusive range, so the fault message is counted only if
        // its id lies between them. PM_REMOVE also takes out messages of another epoch, which the
        // next line then leaves uncounted.
        while (PeekMessageW(&message, window.Host(), WM_APP_RTX_STATUS, WM_APP_DISPLAY_RECONFIGURE, PM_REMOVE)) {
            if (message.wParam != output.Status().OutputEpoch) continue;
            if (message.message == WM_APP_DISPLAY_RECONFIGURE) ++seen.Reconfigure;
            if (message.message == WM_APP_VIDEO_OUTPUT_FAULT) ++seen.Fault;
            if (message.message == WM_APP_RTX_STATUS) ++seen.RtxStatus;
        }
        return seen;
    }
    void SizeSurface(int width, int height) {
        SetWindowPos(window.Surface(), nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    // The order of these members matters. Members are destroyed in reverse, so gate and log
    // outlive the session, whose presents call the gate and whose output holds the log pointer.
    // The references bind to parts of session and must follow it.
    z9test::PresentGate gate;
    LogCapture log;
    z9test::PlayingOutput session;
    ScriptedDisplay& display = session.Display;
    z9test::SurfaceWindow& window = session.Window;
    D3D11VideoOutput& output = session.Output;
};

// Rows build on each other: each starts from the window size, display answers and failure count
// the previous one left. Moving or removing a row changes what the later ones must expect.
struct ResizeCall {
    const char* name;
    std::function<void()> arrange;  // before the call
    bool forceProbe;
    bool renderBusy;  // libVLC's thread is inside a present
    // After the call:
    UINT swapWidth;
    // Set when a resize is still owed, after a busy lock or a failed ResizeBuffers. The third
    // failure in a row clears it.
    bool inProgress;
    // An HDR change has been noticed but not yet announced to the parent window.
    bool transitionPending;
    // Goes back to 0 with a successful resize, unlike the total that the loop keeps in failures.
    std::int32_t consecutiveFailures;
    FaultStage fault;
    int reconfigure;
    int faultMessages;
    const wchar_t* line;  // the display line this call writes, null for none
};

// Each row changes the window or display, calls Resize once, then checks the status, the posted
// messages and the size report. The log is compared once, after the last row.
TEST_F(ResizeSession, SuccessiveCallsFollowTheWindowAndTheDisplay) {
    const std::wstring epoch = std::to_wstring(output.Status().OutputEpoch);
    const std::wstring moved =
        L"DISPLAY_MONITOR_MOVED_NO_RECONFIGURE | pq_unchanged=1 | d3d11_device_retained=1 | output_epoch=" + epoch;
    const std::wstring deferred =
        L"DISPLAY_TRANSITION_DEFERRED | reason=resize_uncommitted | monitor_changed=0 | output_epoch=" + epoch;
    const std::wstring notFresh =
        L"DISPLAY_TRANSITION_DEFERRED | reason=probe_not_fresh | monitor_changed=0 | output_epoch=" + epoch;
    // The rows keep pointers into the strings above, so those must stay alive and unchanged until
    // the expected lines are built.
    const ResizeCall calls[] = {
        {"nothing changed", [] {}, false, false, 160, false, false, 0, FaultStage::None, 0, 0, nullptr},
        {"another SDR monitor", [&] { display.Under = kOtherSdrMonitor; }, false, false, 160, false, false, 0,
         FaultStage::None, 0, 0, moved.c_str()},
        {"a new size", [&] { SizeSurface(200, 100); }, false, false, 200, false, false, 0, FaultStage::None, 0, 0,
         nullptr},
        {"HDR monitor and a new size while libVLC draws",
         [&] {
             // With the lock busy neither change is carried out: the swap chain stays 200 wide
             // although the client is 220, and no message goes out. The next row arranges nothing
             // and gets both.
             display.Under = kHdrMonitor;
             SizeSurface(220, 100);
         },
         false, true, 200, true, true, 0, FaultStage::None, 0, 0, nullptr},
        {"the owed resize completes and announces the change", [] {}, false, false, 220, false, false, 0,
         FaultStage::None, 1, 0, nullptr},
        {"announced once", [] {}, false, false, 220, false, false, 0, FaultStage::None, 0, 0, nullptr},
        {"HDR state changes in place", [&] { display.PerMonitor = nullptr; }, true, false, 220, false, false, 0,
         FaultStage::None, 1, 0, nullptr},
        {"a change with a busy render lock is deferred",
         [&] {
             // The row before cleared PerMonitor, which put the display back in SDR. Answering
             // HDR10 for every monitor flips the state while the monitor stays the same, hence
             // monitor_changed=0 in the line of the row that follows.
             display.Under = kHdrMonitor;
             display.PerMonitor = [](HMONITOR) {
                 ScriptedDisplay::Monitor m;
                 m.ColorSpace = DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020;
                 return m;
             };
             SizeSurface(230, 100);
         },
         true, true, 220, true, true, 0, FaultStage::None, 0, 0, nullptr},
        {"a failing probe keeps it deferred", [&] { display.Desc1Result = E_FAIL; }, true, false, 230, false, true, 0,
         FaultStage::None, 0, 0, notFresh.c_str()},
        {"the next fresh probe announces it", [&] { display.Desc1Result = S_OK; }, true, false, 230, false, false, 0,
         FaultStage::None, 1, 0, nullptr},
        {"an HDR change while ResizeBuffers fails",
         [&] {
             // Clearing PerMonitor makes the forced probe see SDR again, but the change is held
             // back while the buffers keep their old width of 230. The one scripted failure is
             // then used up, so the next row reaches 235 and announces it.
             display.PerMonitor = nullptr;
             SizeSurface(235, 100);
             display.ResizeResults = {E_FAIL};
         },
         true, false, 230, true, true, 1, FaultStage::SwapChainResize, 0, 0, deferred.c_str()},
        {"the retry resizes and announces", [] {}, false, false, 235, false, false, 0, FaultStage::None, 1, 0, nullptr},
        {"first ResizeBuffers failure",
         [&] {
             SizeSurface(240, 100);
             display.ResizeResults = {E_FAIL};
         },
         false, false, 235, true, false, 1, FaultStage::SwapChainResize, 0, 0, nullptr},
        {"second failure", [&] { display.ResizeResults = {E_FAIL}; }, false, false, 235, true, false, 2,
         FaultStage::SwapChainResize, 0, 0, nullptr},
        {"a success in between", [] {}, false, false, 240, false, false, 0, FaultStage::None, 0, 0, nullptr},
        {"failure again",
         [&] {
             // The count restarts at 1 because the resize to 240 succeeded. Without that success
             // this would be the third failure in a row and would fault.
             SizeSurface(250, 100);
             display.ResizeResults = {E_FAIL};
         },
         false, false, 240, true, false, 1, FaultStage::SwapChainResize, 0, 0, nullptr},
        {"zero by zero", [&] { SizeSurface(0, 0); }, false, false, 1, false, false, 0, FaultStage::None, 0, 0, nullptr},
        {"three failures in a row fault once",
         [&] {
             // One answer is used by each of the next three calls. The width stays 1 from the
             // zero-sized client, and only the third call posts the fault message.
             SizeSurface(260, 100);
             display.ResizeResults = {E_FAIL, E_FAIL, E_FAIL};
         },
         false, false, 1, true, false, 1, FaultStage::SwapChainResize, 0, 0, nullptr},
        {"second of three", [] {}, false, false, 1, true, false, 2, FaultStage::SwapChainResize, 0, 0, nullptr},
        {"third of three", [] {}, false, false, 1, false, false, 3, FaultStage::SwapChainResize, 0, 1, nullptr},
        {"a fourth failure only counts", [&] { display.ResizeResults = {E_FAIL}; }, false, false, 1, true, false, 4,
         FaultStage::SwapChainResize, 0, 0, nullptr},
    };
    // The expected running total, which a success does not reset: it ends at 8 while the
    // consecutive count ends at 4.
    std::uint64_t failures = 0;
    for (const ResizeCall& call : calls) {
        SCOPED_TRACE(call.name);
        call.arrange();
        const long reportsBefore = z9test::StandinSizeReports().Count;
        const std::size_t resizesBefore = display.Resizes.size();
        if (call.renderBusy) {
            // At 50 fps a frame lasts 20 ms, so 20000 microseconds make libVLC's thread present
            // once. Waiting until it is held guarantees that RenderMutex is taken before Resize
            // runs.
            gate.Close();
            z9test::AdvanceStandinClock(20000);
            ASSERT_TRUE(gate.WaitUntilHeld());
        }
        // In a busy row the gate opens only after this returns, so a Resize that waited for the
        // render lock would hang the test.
        output.Resize(call.forceProbe);
        if (call.renderBusy) {
            gate.Open();
            // The condition is never true, so this pumps for its full time and lets the thread
            // release the lock before the next row.
            z9test::PumpUntil([] { return false; }, 50);
        }
        const VideoOutputStatus status = output.Status();
        EXPECT_EQ(status.SwapChainWidth, call.swapWidth);
        EXPECT_EQ(status.Resize.InProgress, call.inProgress);
        EXPECT_EQ(status.Resize.DisplayTransitionPending, call.transitionPending);
        EXPECT_EQ(status.Resize.ConsecutiveFailures, call.consecutiveFailures);
        EXPECT_EQ(status.Fault, call.fault);
        if (call.consecutiveFailures > 0 && display.Resizes.size() > resizesBefore) ++failures;
        EXPECT_EQ(status.Resize.FailureCount, failures);
        const Messages seen = Drain();
        EXPECT_EQ(seen.Reconfigure, call.reconfigure);
        EXPECT_EQ(seen.Fault, call.faultMessages);
        // The swap chain got the client size: libVLC was told exactly that.
        const bool resized = display.Resizes.size() > resizesBefore && call.consecutiveFailures == 0;
        const z9test::SizeReports reports = z9test::StandinSizeReports();
        EXPECT_EQ(reports.Count, reportsBefore + (resized ? 1 : 0));
        if (resized) {
            EXPECT_EQ(reports.Width, call.swapWidth);
            // A 0 x 0 client gives 1 x 1 buffers; the other sizes that the table resizes to are
            // 100 high.
            EXPECT_EQ(reports.Height, call.swapWidth == 1 ? 1u : 100u);
        }
        EXPECT_EQ(reports.Overlaps, 0);
    }
    EXPECT_EQ(output.Status().Monitor, kHdrMonitor);
    EXPECT_FALSE(output.Status().Display.DisplayHdrAtInit);  // the last change went back to SDR

    output.SetDiagnostics(nullptr);
    std::vector<std::wstring> lines;
    for (const std::wstring& line : log.Lines(L"DISPLAY_")) {
        // Finding the text at position 0 is a prefix test; it drops other DISPLAY_ lines.
        if (line.rfind(L"DISPLAY_MONITOR_MOVED", 0) == 0 || line.rfind(L"DISPLAY_TRANSITION", 0) == 0) {
            lines.push_back(line);
        }
    }
    std::vector<std::wstring> expected;
    for (const ResizeCall& call : calls) {
        if (call.line != nullptr) expected.push_back(call.line);
    }
    // Comparing whole lists also proves the order, and that rows with a null line wrote none of
    // these.
    EXPECT_EQ(lines, expected);
}

TEST_F(ResizeSession, TheGuardShowsTheLastFrameInTheResizedBuffers) {
    const std::vector<z9test::VideoTestPlatform::PresentCall> before = display.PresentsSoFar();
    ASSERT_GE(before.size(), 2u);
    const auto& last = before.back();
    auto pixel = [](const z9test::VideoTestPlatform::PresentCall& present, UINT x, UINT y) {
        const std::uint8_t* p = present.Pixels.data() + (static_cast<std::size_t>(y) * present.Width + x) * 4;
        return std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
    };
    // The 64 x 32 video fills 160 x 80 here, between bars of 20 rows, so (150, 60) lies inside the
    // picture. The check for non-black keeps the later comparison from passing on two black
    // pixels.
    const std::uint32_t colour = pixel(last, 150, 60);
    ASSERT_NE(colour, 0u);

    SizeSurface(240, 120);
    output.Resize(false);
    const std::vector<z9test::VideoTestPlatform::PresentCall> after = display.PresentsSoFar();
    ASSERT_EQ(after.size(), before.size() + 1);
    const auto& guard = after.back();
    EXPECT_EQ(guard.Width, 240u);
    EXPECT_EQ(guard.SyncInterval, 0u);
    // The 2:1 frame now fits as 240 x 120: the same frame's colour at the right edge.
    EXPECT_EQ(pixel(guard, 230, 60), colour);
    // The guard's present counts in Presents but not in PresentedFrames.
    EXPECT_EQ(output.Status().Timing.Presents, output.Status().PresentedFrames + 1);
}

// Here fetching the back buffer fails instead of ResizeBuffers, and a single failure is enough to
// fault, where ResizeBuffers needs three in a row.
TEST_F(ResizeSession, AFailureToMakeTheViewsFaultsAtOnce) {
    display.BackBufferResult = E_OUTOFMEMORY;
    SizeSurface(200, 100);
    output.Resize(false);
    const VideoOutputStatus status = output.Status();
    EXPECT_EQ(status.Fault, FaultStage::SwapChainResize);
    EXPECT_EQ(status.Resize.FailureCount, 1u);
    EXPECT_EQ(status.Resize.BackBufferError, E_OUTOFMEMORY);
    EXPECT_EQ(Drain().Fault, 1);
    output.Resize(false);
    EXPECT_EQ(Drain().Fault, 0);  // once per fault
}

}  // namespace
