// The HDR and RTX guard of a real main window on the stand-in runtime, with an HDR display
// and the PQ carrier through the output's probe and colour-space seams: the host HDR
// fallback as Wine's missing video device makes it fail, and the near-black guard on a
// dark PQ run measured against the SDR frames before it, tripping once per media.
#include "ManualClock.h"
#include "ScriptedDisplay.h"
#include "StandinMedia.h"
#include "TestFolders.h"
#include "TestMainWindow.h"
#include "HostTestAccess.h"
#include "common/MainWindowTimerIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using z9test::MainWindow;

// SDR frames for 2.5 s, then a near-black PQ run (later while the test holds "bright").
constexpr char kDarkRun[] = "width=320\nheight=180\nfps=25\nduration=600000\ntransfer=srgb\ndark_at=2500|1\n";

struct GuardWindow {
    explicit GuardWindow(bool fakeTrueHdr) {
        Display.ShareOnOneDevice = true;
        z9test::ArrangeCarrier(Display, OutputCarrier::Pq);
        Display.FakeTrueHdr = fakeTrueHdr;
        Main = std::make_unique<MainWindow>(
            [&](MainWindowEnvironment& environment) { environment.Engine = enginetest::TestEnvironment(Display); });
        KillTimer(Main->Window, TIMER_UI_POLL);            // the test runs the guard's steps itself
        Inside::Settings(Host()).RTXHDRRequested = false;  // the settings a previous window saved
        Inside::Settings(Host()).VSRRequested = false;
        Inside::Diagnostics(Host()).ToggleFromHotkey();
        LogPath = Inside::Diagnostics(Host()).GetLogPath();
    }
    PlayerHostWindow& Host() { return *Main->Host(); }
    bool Open(const std::wstring& clip) {
        if (!Host().OpenMediaRequest(clip, false, false)) return false;
        const bool ok = Main->PumpUntil([&] {
            Inside::Engine(Host()).PumpPendingMediaSwitch();
            return Inside::Engine(Host()).IsPlaying() &&
                   Inside::Engine(Host()).VideoOutput().Status().PresentedFrames > 3;
        });
        return ok;
    }
    // Pumps real time until `done`, one guard pass every 120 ms with the manual clock
    // moved on by as much.
    bool GuardUntil(const std::function<bool()>& done, DWORD limitMs = 10000) {
        return Main->PumpUntil(
            [&] {
                Main->Clock.Advance(120);
                Passes.push_back(Host().PollLuminanceGuard(true));
                if (done()) return true;
                Sleep(100);
                return false;
            },
            limitMs);
    }
    std::vector<std::wstring> Lines(const std::wstring& part) {
        Inside::Diagnostics(Host()).Close();
        std::vector<std::wstring> found;
        for (const std::wstring& line : z9test::ReadLogLines(LogPath)) {
            const std::size_t at = line.find(part);
            if (at != std::wstring::npos) found.push_back(line.substr(at));
        }
        return found;
    }
    z9test::ScriptedDisplay Display;
    std::unique_ptr<MainWindow> Main;
    std::wstring LogPath;
    std::vector<bool> Passes;
};

TEST(RtxGuard, AHostHdrRequestThatFailsAtTheVideoDeviceFallsBackToSdr) {
    z9test::TempFolder folder;
    const std::wstring clip = folder.File(L"sdr.mkv");
    ASSERT_TRUE(standin::WriteStandinMedia(clip, "width=320\nheight=180\nduration=600000\ntransfer=srgb\n"));
    GuardWindow guard(false);
    PlayerHostWindow& host = guard.Host();
    ASSERT_TRUE(guard.Open(clip));
    host.PollHostHdrFallback();  // nothing requested: nothing to do
    EXPECT_TRUE(Inside::Rtx(host).HdrStatusText.empty());
    Inside::Engine(host).AllowHostHdrFallback(true);
    ASSERT_TRUE(Inside::Engine(host).SetHostHdr(true));
    ASSERT_TRUE(guard.Main->PumpUntil([&] { return Inside::Engine(host).GetHostHdrFailure() != 0; }));
    host.PollHostHdrFallback();
    EXPECT_FALSE(Inside::Engine(host).IsHostHdrRequested());
    EXPECT_EQ(Inside::Rtx(host).HdrStatusText, L"Host NVIDIA HDR processor rejected RGB8 input; SDR retained");
    host.PollHostHdrFallback();  // the failure was handled: no second line
    EXPECT_EQ(guard.Lines(L"HOST_HDR_FALLBACK_SDR"),
              (std::vector<std::wstring>{L"HOST_HDR_FALLBACK_SDR | hr=2147500034 | media_reopened=0"}));
}

TEST(RtxGuard, TheNearBlackGuardTakesHostRtxHdrBackOncePerMedia) {
    z9test::TempFolder folder;
    const std::wstring clip = folder.File(L"dark.mkv");
    ASSERT_TRUE(standin::WriteStandinMedia(clip, kDarkRun));
    GuardWindow guard(true);  // our video processor: host HDR works
    PlayerHostWindow& host = guard.Host();
    // A slow start must not let the dark run begin before the SDR reference is built.
    enginetest::StandinHold("bright", true);
    struct Release {
        ~Release() { enginetest::StandinHold("bright", false); }
    } release;
    ASSERT_TRUE(guard.Open(clip));  // the engine starts without RTX HDR: the host processor may stand in
    Inside::Settings(host).RTXHDRRequested = true;
    ASSERT_TRUE(Inside::Engine(host).IsHdrColorSpaceActive());
    // The SDR frames build the reference: the output captures every 600 ms.
    ASSERT_TRUE(guard.GuardUntil([&] { return Inside::Guard(host).Reference.Count >= 3; }));
    EXPECT_GT(Inside::Guard(host).Reference.Stats.Mean, 20u);
    EXPECT_TRUE(Inside::Engine(host).VideoOutput().Status().CaptureEnabled);
    enginetest::StandinHold("bright", false);
    Inside::Engine(host).AllowHostHdrFallback(true);
    ASSERT_TRUE(Inside::Engine(host).SetHostHdr(true));
    // The dark run: RTX sampling every 330 ms until the guard trips and ends its pass.
    ASSERT_TRUE(guard.GuardUntil([&] { return Inside::Rtx(host).HdrFailureHandled; }));
    EXPECT_EQ(std::count(guard.Passes.begin(), guard.Passes.end(), false), 1);  // that pass ended early
    EXPECT_FALSE(Inside::Engine(host).IsHostHdrRequested());
    EXPECT_EQ(Inside::Status(host).LastNotice, L"RTX HDR generated near-black PQ10 frames; safe SDR/VSR fallback");
    // Latched: the dark run goes on and nothing trips again; the capture is back at the SDR
    // reference's pace, which takes no PQ frame.
    const std::uint32_t count = Inside::Guard(host).Reference.Count;
    for (int i = 0; i < 8; ++i) {
        guard.Main->Clock.Advance(300);
        EXPECT_TRUE(host.PollLuminanceGuard(true));
        Sleep(60);
    }
    EXPECT_EQ(Inside::Engine(host).VideoOutput().Status().CaptureIntervalMs, 600u);
    EXPECT_EQ(Inside::Guard(host).Reference.Count, count);
    const std::vector<std::wstring> guardLines = guard.Lines(L"HDR_NEAR_BLACK_GUARD");
    ASSERT_EQ(guardLines.size(), 1u);
    EXPECT_NE(guardLines[0].find(L" | recovered=1"), std::wstring::npos) << guardLines[0];
}

TEST(RtxGuard, WithoutAnSdrReferenceTheDarkRunIsOnlyPreviewed) {
    z9test::TempFolder folder;
    const std::wstring clip = folder.File(L"dark.mkv");
    ASSERT_TRUE(
        standin::WriteStandinMedia(clip, "width=320\nheight=180\nduration=600000\ntransfer=srgb\ndark_at=600|1\n"));
    GuardWindow guard(true);
    PlayerHostWindow& host = guard.Host();
    ASSERT_TRUE(guard.Open(clip));
    Inside::Settings(host).RTXHDRRequested = true;
    Inside::Engine(host).AllowHostHdrFallback(true);
    ASSERT_TRUE(Inside::Engine(host).SetHostHdr(true));
    int passes = 0;
    guard.GuardUntil([&] { return ++passes > 30; });
    EXPECT_FALSE(Inside::Rtx(host).HdrFailureHandled);
    EXPECT_TRUE(Inside::Engine(host).IsHostHdrRequested());
    const std::vector<std::wstring> previews = guard.Lines(L"HDR_SHADER_PREVIEW");
    ASSERT_GE(previews.size(), 1u);
    EXPECT_LE(previews.size(), 3u);  // at most every 1500 ms of the manual clock
    EXPECT_NE(previews[0].find(L" | reference_fresh=0 | fallback_eligible=0 | sdr_mean=0 | sdr_p95=0"),
              std::wstring::npos)
        << previews[0];
}

}  // namespace
