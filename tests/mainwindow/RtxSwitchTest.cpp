// The RTX side of a real main window on the stand-in runtime and the real Direct3D 11
// output: the request record as operation sequences, the adapter-label rule, SetRtxModes
// over engine states, the first-active lines, the HDR and software-VSR failure handling
// with the engine's real failure slots filled by the runtime's log lines, GPU switching
// and the display reconfiguration timer chain. Wine has no HDR display, no NVIDIA adapter
// and no PQ10 runtime: the display's HDR answer and colour spaces, the adapter's name and
// the runtime probes are handed in through the output platform and the engine's probes.
#include "common/MainWindowTimerIds.h"
#include "mainwindow/RtxRequestState.h"

#include "LogFileText.h"
#include "StandinMedia.h"
#include "TestFolders.h"
#include "TestMainWindow.h"
#include "VideoTestPlatform.h"
#include "HostTestAccess.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using Feature = RtxFeatureState;

TEST(RtxRequest, OperationSequences) {
    enum class Op { Configure, Reset, SetVsr, Pending, Failed, SetHdr };
    struct Step {
        Op Operation;
        bool A = false;
        bool B = false;
    };
    struct Case {
        const char* Name;
        std::vector<Step> Steps;
        Feature Vsr;
        Feature Hdr;
    };
    const std::vector<Case> cases = {
        {"a new request is pending", {{Op::Configure, true, false}}, Feature::Pending, Feature::Off},
        {"confirmed frames make both active",
         {{Op::Configure, true, true}, {Op::SetVsr, true}, {Op::SetHdr, true}},
         Feature::Active,
         Feature::Active},
        {"an unchanged request keeps its state",
         {{Op::Configure, true, true}, {Op::SetVsr, true}, {Op::SetHdr, true}, {Op::Configure, true, true}},
         Feature::Active,
         Feature::Active},
        {"a changed request starts again",
         {{Op::Configure, true, true}, {Op::SetVsr, true}, {Op::SetHdr, true}, {Op::Configure, false, true}},
         Feature::Off,
         Feature::Active},
        {"a reset returns to pending",
         {{Op::Configure, true, true}, {Op::SetVsr, true}, {Op::Reset}},
         Feature::Pending,
         Feature::Pending},
        {"a failure survives a reset",
         {{Op::Configure, false, true}, {Op::Failed}, {Op::Reset}},
         Feature::Off,
         Feature::Failed},
        {"inactive frames keep a failure",
         {{Op::Configure, false, true}, {Op::Failed}, {Op::SetHdr, false}},
         Feature::Off,
         Feature::Failed},
        {"a new attempt ends a failure",
         {{Op::Configure, false, true}, {Op::Failed}, {Op::Pending}},
         Feature::Off,
         Feature::Pending},
        {"a confirmed frame ends a failure",
         {{Op::Configure, false, true}, {Op::Failed}, {Op::SetHdr, true}},
         Feature::Off,
         Feature::Active},
        {"a request off and on again is a new attempt",
         {{Op::Configure, false, true}, {Op::Failed}, {Op::Configure, false, false}, {Op::Configure, false, true}},
         Feature::Off,
         Feature::Pending},
        {"nothing requested, nothing changes",
         {{Op::SetVsr, true}, {Op::SetHdr, true}, {Op::Pending}, {Op::Failed}, {Op::Reset}},
         Feature::Off,
         Feature::Off},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        RtxRequestState state;
        for (const Step& step : c.Steps) {
            switch (step.Operation) {
                case Op::Configure:
                    state.Configure(step.A, step.B);
                    break;
                case Op::Reset:
                    state.Reset();
                    break;
                case Op::SetVsr:
                    state.SetVsrState(step.A);
                    break;
                case Op::Pending:
                    state.SetHdrPending();
                    break;
                case Op::Failed:
                    state.SetHdrFailed();
                    break;
                case Op::SetHdr:
                    state.SetHdrActive(step.A);
                    break;
            }
        }
        EXPECT_EQ(state.VsrState, c.Vsr);
        EXPECT_EQ(state.HdrState, c.Hdr);
    }
}

TEST(RtxRequest, OnlyTheVendorNamesInTheirOwnCaseMarkAnNvidiaAdapter) {
    const std::pair<const wchar_t*, bool> labels[] = {
        {L"NVIDIA GeForce GTX 470", true},
        {L"GeForce RTX 4090", true},
        {L"NVIDIA RTX A2000", true},
        {L"nvidia geforce gtx 470", false},
        {L"Geforce", false},
        {L"Intel(R) UHD Graphics", false},
        {L"", false},
        {L"LibVLC native (automatic GPU)", false},
    };
    for (const auto& [label, nvidia] : labels) EXPECT_EQ(IsNvidiaAdapterLabel(label), nvidia) << label;
}

// A main window whose engine renders through its own output on the test platform, with
// diagnostics on; the adapter, display and runtime answers are set before the first open.
class RtxWindow {
public:
    explicit RtxWindow(const wchar_t* adapter = L"NVIDIA GeForce GTX 470", bool hdrDisplay = true)
        : Main([this](MainWindowEnvironment& e) {
              e.Engine = enginetest::TestEnvironment(Platform);
              e.Engine.Probes.TrueHdrPq10 = [this] { return Pq10; };
              e.Engine.Probes.VsrWindowLive = [this] { return LiveVsr; };
              e.Engine.Probes.CombinedVpPlugin = [this] { return Sw420; };
              e.Engine.Probes.Sw420 = [this] { return RuntimeProbeResult{Sw420, L"0123456789abcdef", L""}; };
          }) {
        KillTimer(Main.Window, TIMER_UI_POLL);  // the tests run the handlers the poll would call
        // The stored choices of an earlier test do not reach this one.
        Inside::Settings(Host()).VSRRequested = false;
        Inside::Settings(Host()).RTXHDRRequested = false;
        Inside::Settings(Host()).GPUChoice = GpuPreference::HighPerformance;
        Platform.AdapterDescription = adapter;
        z9test::ArrangeCarrier(Platform, hdrDisplay ? OutputCarrier::Pq : OutputCarrier::Sdr);
        Inside::Diagnostics(Host()).ToggleFromHotkey();
        LogPath = Inside::Diagnostics(Host()).GetLogPath();
        Clip = Folder.File(L"film.mkv");
        EXPECT_TRUE(standin::WriteStandinMedia(Clip, "duration=60000\n"));
    }
    ~RtxWindow() { z9test::ArrangeCarrier(Platform, OutputCarrier::Sdr); }

    PlayerHostWindow& Host() { return *Main.Host(); }
    VlcBackend& Engine() { return Inside::Engine(Host()); }

    // The open road with the stored choices; the engine starts on the way.
    bool Play(bool vsr = false, bool hdr = false, const std::wstring& path = {}) {
        const std::wstring clip = path.empty() ? Clip : path;
        Inside::Settings(Host()).VSRRequested = vsr;
        Inside::Settings(Host()).RTXHDRRequested = hdr;
        Inside::RtxRequest(Host()).Configure(vsr, hdr);
        if (!Host().OpenMediaRequest(clip, false, false)) return false;
        return WaitPlaying(clip);
    }
    bool WaitPlaying(const std::wstring& clip) {
        return Main.PumpUntil([&] {
            Engine().PumpPendingMediaSwitch();
            return Engine().CurrentMediaPath() == clip && Engine().IsPlaying() && !Engine().IsMediaSwitchPending();
        });
    }
    // The lines that contain `text`; the first call closes the log, so a test reads
    // them once it has done everything.
    std::vector<std::wstring> Lines(const std::wstring& text) {
        if (!Closed) {
            Inside::Diagnostics(Host()).Close();
            Read = z9test::ReadLogLines(LogPath);
            Closed = true;
        }
        std::vector<std::wstring> found;
        for (const std::wstring& line : Read) {
            if (line.find(text) != std::wstring::npos) found.push_back(line);
        }
        return found;
    }
    std::size_t Count(const std::wstring& text) { return Lines(text).size(); }

    bool Pq10 = true;
    bool LiveVsr = false;
    bool Sw420 = false;
    z9test::VideoTestPlatform Platform;  // outlives the window's engine
    z9test::TempFolder Folder;
    std::wstring Clip;
    z9test::MainWindow Main;
    std::wstring LogPath;
    bool Closed = false;
    std::vector<std::wstring> Read;
};

// Each row is a switch on a window playing in one engine state: what it leaves in the
// request record, the status text, the notice and the line, and how many libVLC
// instances the rebuilds made (each rebuild makes one).
TEST(RtxSwitch, SetRtxModesOverEngineStates) {
    struct Row {
        const char* Name;
        const wchar_t* Adapter;
        std::function<void(RtxWindow&)> Arrange;  // before the open
        int FailNew;                              // libvlc_new calls failing after it
        bool StartVsr, StartHdr;
        bool Vsr, Hdr;
        int Instances;
        Feature VsrState, HdrState;
        const wchar_t* StatusText;
        const wchar_t* Line;
        bool EngineHdrAfter;
    };
    const auto none = [](RtxWindow&) {};
    const std::vector<Row> rows = {
        {"native output: no rebuild, RTX HDR failed", L"NVIDIA GeForce GTX 470",
         [](RtxWindow&) { SetEnvironmentVariableW(L"Q9_VIDEO_NATIVE_OUTPUT", L"1"); }, 0, false, false, false, true, 0,
         Feature::Off, Feature::Failed, L"RTX HDR requires custom D3D11 video output with a verified PQ10 runtime",
         L"RTX_MODE_NO_REBUILD | reason=effective_sdr_mode_unchanged | requested_vsr=0 | requested_hdr=1 | "
         L"effective_hdr=0 | output_epoch=0",
         false},
        {"lower-case vendor name is not eligible", L"nvidia geforce", none, 0, false, false, false, true, 0,
         Feature::Off, Feature::Failed, L"RTX HDR is unavailable on this GPU/display or the PQ10 runtime",
         L"RTX_MODE_NO_REBUILD", false},
        {"no PQ10 runtime is not eligible", L"GeForce GTX 470", [](RtxWindow& w) { w.Pq10 = false; }, 0, false, false,
         false, true, 0, Feature::Off, Feature::Failed,
         L"RTX HDR is unavailable on this GPU/display or the PQ10 runtime", L"RTX_MODE_NO_REBUILD", false},
        {"eligible: one rebuild with RTX HDR", L"NVIDIA GeForce GTX 470", none, 0, false, false, false, true, 1,
         Feature::Off, Feature::Pending, L"", L"RECONFIGURE_POSITION_CAPTURE", true},
        {"HDR not ready after the rebuild: SDR fallback", L"NVIDIA GeForce GTX 470",
         [](RtxWindow& w) { w.Platform.PresentableSpaces = std::set{DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709}; }, 0,
         false, false, false, true, 2, Feature::Off, Feature::Failed,
         L"Current display/output cannot generate RTX HDR; SDR output retained",
         L"RTX_HDR_UNAVAILABLE | requested=1 | vsr_kept=0", false},
        {"a failed first rebuild keeps SDR through the VSR/SDR fallback", L"NVIDIA GeForce GTX 470", none, 1, false,
         false, false, true, 2, Feature::Off, Feature::Failed,
         L"Current display/output cannot generate RTX HDR; SDR output retained",
         L"RTX_HDR_UNAVAILABLE | requested=1 | vsr_kept=0", false},
        {"VSR without live switching waits for the next build", L"NVIDIA GeForce GTX 470", none, 0, false, false, true,
         false, 0, Feature::Pending, Feature::Off, L"",
         L"RTX_VSR_LIVE_UNAVAILABLE | action=defer_until_next_media | Current libVLC does not support live VSR "
         L"switching",
         false},
        {"VSR switched live", L"NVIDIA GeForce GTX 470", [](RtxWindow& w) { w.LiveVsr = true; }, 0, false, false, true,
         false, 0, Feature::Pending, Feature::Off, L"",
         L"RTX_VSR_SWITCH_IN_PLACE | requested=1 | open_serial=1 | time_preserved=1", false},
        {"RTX HDR off rebuilds without it", L"NVIDIA GeForce GTX 470", none, 0, false, true, false, false, 1,
         Feature::Off, Feature::Off, L"", L"RECONFIGURE_POSITION_CAPTURE", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        RtxWindow w(row.Adapter);
        row.Arrange(w);
        ASSERT_TRUE(w.Play(row.StartVsr, row.StartHdr));
        SetEnvironmentVariableW(L"Q9_VIDEO_NATIVE_OUTPUT", nullptr);
        enginetest::StandinNewClear();
        if (row.FailNew > 0) enginetest::StandinFailNext("libvlc_new", row.FailNew);
        w.Host().SetRtxModes(row.Vsr, row.Hdr);
        EXPECT_EQ(enginetest::StandinNewCount(), row.Instances);
        EXPECT_EQ(Inside::Settings(w.Host()).VSRRequested, row.Vsr);
        EXPECT_EQ(Inside::Settings(w.Host()).RTXHDRRequested, row.Hdr);
        EXPECT_EQ(Inside::RtxRequest(w.Host()).VsrState, row.VsrState);
        EXPECT_EQ(Inside::RtxRequest(w.Host()).HdrState, row.HdrState);
        EXPECT_EQ(Inside::Rtx(w.Host()).HdrStatusText, row.StatusText);
        EXPECT_EQ(Inside::Status(w.Host()).LastNotice, L"");
        EXPECT_EQ(w.Engine().GetPlayerStatus().HdrRequested, row.EngineHdrAfter);
        EXPECT_TRUE(w.WaitPlaying(w.Clip));
        EXPECT_EQ(w.Count(row.Line), 1u);
        SetEnvironmentVariableW(L"Q9_RTX_VSR_LIVE", nullptr);
    }
}

// Starting, stopped, and a rebuild that fails with its rollback: the engine keeps playing
// and the notice tells.
TEST(RtxSwitch, DeferredWhileStartingAndAFailedSwitchKeepsPlaying) {
    RtxWindow w;
    ASSERT_TRUE(w.Host().OpenMediaRequest(w.Clip, false, false));
    ASSERT_TRUE(Inside::Life(w.Host()).Starting);
    w.Host().SetRtxModes(true, false);
    EXPECT_TRUE(Inside::Rtx(w.Host()).SwitchDeferred);
    EXPECT_EQ(Inside::RtxRequest(w.Host()).VsrState, Feature::Pending);
    ASSERT_TRUE(w.WaitPlaying(w.Clip));
    EXPECT_FALSE(Inside::Rtx(w.Host()).SwitchDeferred);

    // RTX HDR on, then off with every rebuild failing: the previous renderer stays.
    w.Host().SetRtxModes(true, true);
    ASSERT_TRUE(w.Engine().GetPlayerStatus().HdrRequested);
    ASSERT_TRUE(w.WaitPlaying(w.Clip));
    enginetest::StandinFailNext("libvlc_new", 2);
    w.Host().SetRtxModes(true, false);
    EXPECT_EQ(Inside::Status(w.Host()).LastNotice.rfind(L"Video processing switch failed: ", 0), 0u)
        << Inside::Status(w.Host()).LastNotice;
    EXPECT_NE(Inside::Status(w.Host()).LastNotice.find(L"Previous mode recovery failed"), std::wstring::npos);
    EXPECT_TRUE(Inside::Settings(w.Host()).VSRRequested);  // saved before anything was tried
    EXPECT_FALSE(Inside::Settings(w.Host()).RTXHDRRequested);
    EXPECT_EQ(w.Count(L"RTX_SWITCH_DEFERRED | startup_pending=1 | vsr=1 | hdr=0"), 1u);
    EXPECT_EQ(w.Count(L"RTX_SWITCH_DEFERRED_COMMITTED | vsr_requested=1 | hdr_requested=0"), 1u);
    EXPECT_EQ(w.Count(L"VIDEO_MODE_SWITCH_FAILED | "), 1u);
}

// Each switch on and off with its rebuild and the rollback both failing: no player is left,
// so the switch failed, whatever the engine's requests still say; no SDR output is claimed
// and no native fallback is asked for.
TEST(RtxSwitch, ARebuildWhoseRollbackFailsTooIsAFailedSwitch) {
    struct Row {
        const char* Name;
        bool Sw420;  // the runtime's software-VSR bridge: VSR switches rebuild through it
        bool StartVsr, StartHdr;
        bool Vsr, Hdr;
        const wchar_t* Notice;
        const wchar_t* Line;
    };
    constexpr wchar_t kSwitch[] = L"Video processing switch failed: ";
    constexpr wchar_t kSwitchLine[] = L"VIDEO_MODE_SWITCH_FAILED | ";
    constexpr wchar_t kSoftware[] = L"Software VSR switch failed: ";
    constexpr wchar_t kSoftwareLine[] = L"RTX_VSR_SW420_RECONFIGURE_FAILED | ";
    const Row rows[] = {
        {"RTX HDR on", false, false, false, false, true, kSwitch, kSwitchLine},
        {"RTX HDR on, VSR kept on", false, true, false, true, true, kSwitch, kSwitchLine},
        {"RTX HDR off", false, false, true, false, false, kSwitch, kSwitchLine},
        {"RTX HDR off, VSR kept on", false, true, true, true, false, kSwitch, kSwitchLine},
        {"VSR on", true, false, false, true, false, kSoftware, kSoftwareLine},
        {"VSR off", true, true, false, false, false, kSoftware, kSoftwareLine},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        RtxWindow w;
        w.Sw420 = row.Sw420;
        ASSERT_TRUE(w.Play(row.StartVsr, row.StartHdr));
        ASSERT_EQ(w.Engine().GetPlayerStatus().HdrRequested, row.StartHdr);
        if (row.Sw420) enginetest::StandinLog(w.Engine().MediaPlayer(), 3, "direct3d11", "Q9 SW420 VSR bridge ready");
        enginetest::StandinNewClear();
        enginetest::StandinFailNext("libvlc_new", 2);
        w.Host().SetRtxModes(row.Vsr, row.Hdr);
        EXPECT_EQ(enginetest::StandinNewCount(), 2);
        EXPECT_FALSE(w.Engine().GetPlayerStatus().HasPlayer);
        const std::wstring& notice = Inside::Status(w.Host()).LastNotice;
        EXPECT_EQ(notice.rfind(row.Notice, 0), 0u) << notice;
        EXPECT_NE(notice.find(L"Previous mode recovery failed"), std::wstring::npos) << notice;
        EXPECT_EQ(Inside::Rtx(w.Host()).HdrStatusText, L"");
        EXPECT_NE(Inside::RtxRequest(w.Host()).HdrState, Feature::Failed);
        EXPECT_FALSE(Inside::NativeFallback(w.Host()).Pending);
        EXPECT_EQ(w.Count(row.Line), 1u);
        EXPECT_EQ(w.Count(L"RTX_HDR_UNAVAILABLE"), 0u);
    }
}

TEST(RtxSwitch, FirstActiveIsLoggedOncePerOpenEpochAndSession) {
    RtxWindow w;
    ASSERT_TRUE(w.Play(true, false));
    w.Host().ObserveRtxFirstActive(true, true, L"wm_app");
    w.Host().ObserveRtxFirstActive(true, true, L"ui_poll");
    w.Host().ObserveRtxFirstActive(false, false, nullptr);
    const std::wstring epoch = std::to_wstring(w.Engine().CustomOutputEpoch());
    const std::wstring session = std::to_wstring(w.Engine().GetPlayerStatus().SessionId);
    // A rebuild (new output epoch and player session), then a new open: logged again.
    std::wstring error;
    ASSERT_TRUE(w.Engine().ReconfigureWithPositionCapture(true, false, error, true)) << error;
    ASSERT_TRUE(w.WaitPlaying(w.Clip));
    w.Host().ObserveRtxFirstActive(true, false, nullptr);
    const std::wstring next = w.Folder.File(L"next.mkv");
    ASSERT_TRUE(standin::WriteStandinMedia(next, "duration=60000\n"));
    ASSERT_TRUE(w.Play(true, false, next));
    w.Host().ObserveRtxFirstActive(true, false, L"ui_poll");

    const std::vector<std::wstring> vsr =
        w.Lines(L"RTX_FIRST_ACTIVE | kind=vsr | source=wm_app | output_epoch=" + epoch + L" | player_epoch=" + session +
                L" | media_open_serial=1 | elapsed_since_media_open_ms=");
    ASSERT_EQ(vsr.size(), 1u);
    EXPECT_NE(vsr[0].find(L" | gpu_choice="), std::wstring::npos);
    EXPECT_NE(vsr[0].find(L" | actual_adapter=NVIDIA GeForce GTX 470"), std::wstring::npos);
    const std::vector<std::wstring> hdr = w.Lines(L"RTX_FIRST_ACTIVE | kind=hdr | source=wm_app");
    ASSERT_EQ(hdr.size(), 1u);
    EXPECT_NE(hdr[0].find(L" | evidence=vlc_vp_frame_only | nvidia_app=unchecked | hdr_pixels=unverified"),
              std::wstring::npos);
    EXPECT_EQ(w.Count(L"RTX_FIRST_ACTIVE | kind=hdr"), 1u);
    EXPECT_EQ(w.Count(L"RTX_FIRST_ACTIVE | kind=vsr"), 3u);
    EXPECT_EQ(w.Count(L"RTX_FIRST_ACTIVE | kind=vsr | source=unknown | output_epoch="), 1u);
    const std::vector<std::wstring> reopened = w.Lines(L"RTX_FIRST_ACTIVE | kind=vsr | source=ui_poll");
    ASSERT_EQ(reopened.size(), 1u);
    EXPECT_NE(reopened[0].find(L" | media_open_serial=2 | "), std::wstring::npos);
}

constexpr char kTrueHdrFailed[] = "TrueHDR processor unavailable; host will fall back to SDR output";

// One failure reported by the runtime reaches the window by both routes; the first claims
// it. Identities of another session, kind 3 and -1, and a second report are ignored.
TEST(RtxFailure, AnHdrFailureIsClaimedOnceAndRebuiltInSdr) {
    RtxWindow w;
    ASSERT_TRUE(w.Play(false, true));
    ASSERT_TRUE(w.Engine().GetLogEvidence().HdrGenerateActive);
    const std::uint64_t session = w.Engine().GetPlayerStatus().SessionId;
    enginetest::StandinLog(w.Engine().MediaPlayer(), 3, "direct3d11", kTrueHdrFailed);
    const PendingHdrFailure pending = w.Engine().GetPendingHdrFailure();
    ASSERT_EQ(pending.SessionId, session);
    for (const auto& [id, kind] : std::vector<std::pair<std::uint64_t, int>>{
             {0, 1}, {session + 1, 1}, {session, 3}, {session, -1}, {session, 2}}) {
        w.Host().OnHdrFailure(id, kind, false);
    }
    EXPECT_FALSE(Inside::Rtx(w.Host()).HdrFailureHandled);
    enginetest::StandinNewClear();
    w.Host().OnHdrFailure(pending.SessionId, static_cast<int>(pending.Kind), true);  // the poll
    w.Main.PumpUntil([] { return false; }, 300);  // the log callback's WM_APP_HDR_FAILURE comes second
    EXPECT_EQ(enginetest::StandinNewCount(), 1);
    EXPECT_TRUE(Inside::Rtx(w.Host()).HdrFailureHandled);
    EXPECT_EQ(Inside::RtxRequest(w.Host()).HdrState, Feature::Failed);
    EXPECT_TRUE(Inside::Settings(w.Host()).RTXHDRRequested);
    EXPECT_EQ(Inside::Rtx(w.Host()).HdrStatusText, L"TrueHDR processor could not initialize");
    EXPECT_EQ(Inside::Status(w.Host()).LastNotice, L"TrueHDR processor could not initialize; SDR output restored.");
    EXPECT_FALSE(w.Engine().GetPlayerStatus().HdrRequested);
    // The welcome art still covers the video (Wine shows no frame): the rebuilt output's
    // first frame is watched for anew.
    ASSERT_TRUE(w.Host().IsWelcomeOverlayShowing());
    EXPECT_EQ(Inside::FirstFrames(w.Host()).Baseline.MediaToken, w.Engine().CurrentMediaToken());
    EXPECT_FALSE(Inside::FirstFrames(w.Host()).Shown);
    EXPECT_TRUE(w.WaitPlaying(w.Clip));
    EXPECT_EQ(w.Count(L"FIRST_FRAME_GATE_HDR_FALLBACK_REBOUND | media_identity=" +
                      std::to_wstring(Inside::FirstFrames(w.Host()).Baseline.MediaToken) + L" | output_epoch="),
              1u);
    EXPECT_EQ(w.Count(L"HDR_FAILURE_TICKET_CLAIM"), 1u);
    EXPECT_EQ(w.Count(L"HDR_FAILURE_TICKET_CLAIM | owner=ui_watchdog"), 1u);
    EXPECT_EQ(w.Count(L"HDR_UNAVAILABLE | cause=processor_init | renegotiating SDR while retaining user request"), 1u);
    EXPECT_EQ(w.Count(L"HDR_FALLBACK_OK | renderer=custom SDR | requested=1 active=0"), 1u);
    EXPECT_FALSE(Inside::NativeFallback(w.Host()).Pending);
}

// CPU-decoded video: the SDR rebuild hands RTX HDR to the output's own TrueHDR pass.
TEST(RtxFailure, CpuDecodedVideoMovesToTheHostHdrPass) {
    RtxWindow w;
    ASSERT_TRUE(w.Play(false, true));
    enginetest::StandinLog(w.Engine().MediaPlayer(), 3, "direct3d11",
                           "VideoProcessor tone mapping not supported by CPU formats");
    enginetest::StandinLog(w.Engine().MediaPlayer(), 3, "direct3d11",
                           "RTX HDR processing failed after VSR; SDR/VSR reconfigure required");
    w.Host().OnHdrFailure(w.Engine().GetPlayerStatus().SessionId, 2, false);
    EXPECT_TRUE(w.Engine().GetPlayerStatus().HostHdrFallback);
    EXPECT_TRUE(w.Engine().IsHostHdrRequested());
    EXPECT_EQ(Inside::RtxRequest(w.Host()).HdrState, Feature::Pending);
    EXPECT_EQ(Inside::Rtx(w.Host()).HdrStatusText, L"");
    EXPECT_EQ(Inside::Status(w.Host()).LastNotice, L"");
    EXPECT_EQ(w.Count(L"HDR_UNAVAILABLE | cause=cpu_input_unsupported"), 1u);
    EXPECT_EQ(w.Count(L"HOST_HDR_CPU_FALLBACK | attempted=1 | vlc_dll_rebuild=0 | "
                      L"processing=VLC_SW420_VSR_then_HOST_HDR | video_processors=2_when_vsr_active | "
                      L"driver_badge_overlap_possible=1 | evidence=pending"),
              1u);
}

// Two rebuild failures in a row, RTX HDR then software VSR: the first hands over to the
// native output, the second finds the budget spent.
TEST(RtxFailure, OneNativeFallbackPerBudget) {
    RtxWindow w;
    w.Sw420 = true;
    ASSERT_TRUE(w.Play(true, true));
    ASSERT_TRUE(w.Engine().GetLogEvidence().Sw420Active);
    KillTimer(w.Main.Window, TIMER_UI_POLL);  // the poll would move to the native output meanwhile
    const std::uint64_t session = w.Engine().GetPlayerStatus().SessionId;
    w.Main.Clock.Advance(5000);
    enginetest::StandinLog(w.Engine().MediaPlayer(), 3, "direct3d11", kTrueHdrFailed);

    enginetest::StandinFailNext("libvlc_new", 1);  // the rebuild fails, its rollback does not
    w.Host().OnHdrFailure(session, 1, false);
    // The ids are those of the rolled-back renderer the poll will replace.
    const NativeFallbackRequest request = Inside::NativeFallback(w.Host());
    EXPECT_TRUE(request.BudgetUsed);
    EXPECT_TRUE(request.Pending);
    EXPECT_EQ(request.Reason, L"RTX HDR recovery failure");
    EXPECT_EQ(request.PlayerSessionId, w.Engine().GetPlayerStatus().SessionId);
    EXPECT_NE(request.PlayerSessionId, session);
    EXPECT_EQ(request.MediaToken, w.Engine().GetSwitchStatus().CurrentMediaToken);
    EXPECT_EQ(request.OutputEpoch, w.Engine().CustomOutputEpoch());
    EXPECT_EQ(request.RequestTick, w.Main.Clock.Now());
    EXPECT_EQ(request.LastRetryTick, w.Main.Clock.Now());
    EXPECT_EQ(Inside::Status(w.Host()).LastNotice,
              L"HDR SDR recovery failed; preparing native VLC output asynchronously.");
    EXPECT_EQ(Inside::RtxRequest(w.Host()).VsrState, Feature::Pending);

    // The rolled-back player reports its software-VSR failure, once the preflight's own
    // libvlc_new on its worker is over.
    ASSERT_TRUE(
        w.Main.PumpUntil([&] { return w.Engine().IsNativePreflightReady() || w.Engine().HasNativePreflightFailed(); }));
    ASSERT_TRUE(w.WaitPlaying(w.Clip));
    const std::uint64_t rolledBack = w.Engine().GetPlayerStatus().SessionId;
    ASSERT_TRUE(w.Engine().GetLogEvidence().Sw420Active);
    enginetest::StandinLog(w.Engine().MediaPlayer(), 3, "direct3d11", "Q9 SW420 VSR: bridge failed");
    ASSERT_EQ(w.Engine().GetPendingSw420Failure(), rolledBack);
    enginetest::StandinFailNext("libvlc_new", 1);
    w.Host().OnSw420VsrFailure(rolledBack, true);
    w.Host().OnSw420VsrFailure(rolledBack, false);  // claimed already
    EXPECT_EQ(Inside::Status(w.Host()).LastNotice.rfind(L"Software VSR recovery failed: ", 0), 0u)
        << Inside::Status(w.Host()).LastNotice;
    EXPECT_NE(Inside::Status(w.Host()).LastNotice.find(L"; native fallback budget exhausted"), std::wstring::npos);
    EXPECT_EQ(w.Count(L"SW420_VSR_FAILURE | disabling experimental bridge | restoring standard output | "
                      L"owner=ui_watchdog"),
              1u);
    EXPECT_EQ(w.Count(L"SW420_VSR_FALLBACK_FAILED | Software VSR recovery failed: "), 1u);
    EXPECT_FALSE(w.Engine().GetLogEvidence().Sw420Active);
    EXPECT_EQ(w.Count(L"HDR_FALLBACK_ASYNC_HANDOFF | scheduled="), 1u);
    EXPECT_EQ(w.Count(L"SW420_VSR_ASYNC_HANDOFF"), 0u);
}

// A recovery rebuild whose rollbacks fail too leaves no player: a native fallback for it
// would be dropped by the next poll as stale, so none is asked for and the notice says
// that the recovery failed. The display change retries in SDR, with a rollback of its own.
TEST(RtxFailure, ARecoveryWhoseRollbackFailsTooAsksForNoNativeFallback) {
    struct Row {
        const char* Name;
        bool Vsr, Hdr, Sw420;
        int Failures;  // of libvlc_new: every build and rollback
        void (*Report)(RtxWindow&, std::uint64_t session);
        const wchar_t* Notice;
        const wchar_t* Line;
        const wchar_t* Handoff;
    };
    const Row rows[] = {
        {"RTX HDR failure", false, true, false, 2,
         [](RtxWindow& w, std::uint64_t session) {
             enginetest::StandinLog(w.Engine().MediaPlayer(), 3, "direct3d11", kTrueHdrFailed);
             w.Host().OnHdrFailure(session, 1, false);
         },
         L"HDR SDR recovery failed: ", L"HDR_FALLBACK_SKIPPED | no_player=1 | ", L"HDR_FALLBACK_ASYNC_HANDOFF"},
        {"software VSR failure", true, false, true, 2,
         [](RtxWindow& w, std::uint64_t session) {
             enginetest::StandinLog(w.Engine().MediaPlayer(), 3, "direct3d11", "Q9 SW420 VSR: bridge failed");
             w.Host().OnSw420VsrFailure(session, false);
         },
         L"Software VSR recovery failed: ", L"SW420_VSR_FALLBACK_FAILED | Software VSR recovery failed: ",
         L"SW420_VSR_ASYNC_HANDOFF"},
        {"display change", false, true, false, 4,
         [](RtxWindow& w, std::uint64_t) {
             z9test::ArrangeCarrier(w.Platform, OutputCarrier::Sdr);
             w.Engine().ResizeVideoOutput(true);
             w.Host().ReconfigureForDisplayChange();
         },
         L"Display output reconfiguration failed: ", L"MONITOR_FALLBACK_SKIPPED | no_player=1",
         L"MONITOR_FALLBACK_ASYNC_HANDOFF"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        RtxWindow w;
        w.Sw420 = row.Sw420;
        ASSERT_TRUE(w.Play(row.Vsr, row.Hdr));
        enginetest::StandinFailNext("libvlc_new", row.Failures);
        row.Report(w, w.Engine().GetPlayerStatus().SessionId);
        EXPECT_FALSE(w.Engine().GetPlayerStatus().HasPlayer);
        const NativeFallbackRequest& request = Inside::NativeFallback(w.Host());
        EXPECT_FALSE(request.Pending);
        EXPECT_FALSE(request.BudgetUsed);
        const std::wstring& notice = Inside::Status(w.Host()).LastNotice;
        EXPECT_EQ(notice.rfind(row.Notice, 0), 0u) << notice;
        EXPECT_NE(notice.find(L"Previous mode recovery failed"), std::wstring::npos) << notice;
        EXPECT_EQ(notice.find(L"native"), std::wstring::npos) << notice;
        w.Main.PumpUntil([] { return false; }, 300);  // the runtime's own message finds no player
        EXPECT_EQ(w.Count(row.Line), 1u);
        EXPECT_EQ(w.Count(row.Handoff), 0u);
    }
}

TEST(RtxFailure, ASoftwareVsrFailureRebuildsTheStandardOutput) {
    RtxWindow w;
    w.Sw420 = true;
    ASSERT_TRUE(w.Play(true, false));
    const std::uint64_t session = w.Engine().GetPlayerStatus().SessionId;
    enginetest::StandinLog(w.Engine().MediaPlayer(), 3, "direct3d11", "Q9 SW420 VSR: bridge failed");
    enginetest::StandinNewClear();
    ASSERT_TRUE(
        w.Main.PumpUntil([&] { return !Inside::Status(w.Host()).LastNotice.empty(); }));  // WM_APP_SW420_VSR_FAILURE
    EXPECT_EQ(w.Engine().GetPendingSw420Failure(), 0u);
    EXPECT_NE(w.Engine().GetPlayerStatus().SessionId, session);
    EXPECT_EQ(enginetest::StandinNewCount(), 1);
    EXPECT_EQ(enginetest::StandinNewOptions(0).find("--q9-sw420-vsr"), std::string::npos);
    EXPECT_EQ(Inside::Status(w.Host()).LastNotice, L"Experimental I420 VSR failed; standard output restored.");
    EXPECT_TRUE(w.WaitPlaying(w.Clip));
    EXPECT_EQ(w.Count(L"owner=wm_app"), 1u);
    EXPECT_EQ(w.Count(L"SW420_VSR_FALLBACK_OK | standard D3D11 output"), 1u);
}

TEST(GpuSwitch, DeferredStoredAppliedAndFailed) {
    RtxWindow w(L"Intel(R) UHD Graphics");
    // Before the engine: stored for its start; out-of-range choices are clamped.
    w.Host().SwitchGpu(-1);
    EXPECT_EQ(Inside::Settings(w.Host()).GPUChoice, GpuPreference::Automatic);
    EXPECT_EQ(w.Engine().VideoOutput().Status().Gpu, GpuPreference::Automatic);
    // While it starts: deferred, then applied by the start-up.
    Inside::Settings(w.Host()).RTXHDRRequested = true;
    ASSERT_TRUE(w.Host().OpenMediaRequest(w.Clip, false, false));
    w.Host().SwitchGpu(3);
    EXPECT_EQ(Inside::Rtx(w.Host()).DeferredGpuChoice, 2);
    EXPECT_TRUE(Inside::Rtx(w.Host()).SwitchDeferred);
    w.Host().SwitchGpu(1);
    EXPECT_EQ(Inside::Rtx(w.Host()).DeferredGpuChoice, 1);
    EXPECT_EQ(Inside::Settings(w.Host()).GPUChoice, GpuPreference::HighPerformance);
    ASSERT_TRUE(w.WaitPlaying(w.Clip));
    EXPECT_EQ(Inside::Rtx(w.Host()).DeferredGpuChoice, -1);
    EXPECT_EQ(w.Engine().VideoOutput().Status().Gpu, GpuPreference::HighPerformance);

    // The same adapter rebuilds nothing.
    enginetest::StandinNewClear();
    w.Host().SwitchGpu(1);
    EXPECT_EQ(enginetest::StandinNewCount(), 0);
    // Wine has no integrated adapter: the switch rolls back and the choice stays.
    w.Host().SwitchGpu(2);
    EXPECT_EQ(Inside::Settings(w.Host()).GPUChoice, GpuPreference::HighPerformance);
    EXPECT_EQ(Inside::Status(w.Host()).LastNotice.rfind(L"GPU_SWITCH_FAILED | Requested GPU class was not found", 0),
              0u)
        << Inside::Status(w.Host()).LastNotice;
    EXPECT_TRUE(w.WaitPlaying(w.Clip));
    // A real switch keeps playing and spends no budget.
    Inside::NativeFallback(w.Host()).BudgetUsed = true;
    w.Host().SwitchGpu(0);
    EXPECT_EQ(Inside::Settings(w.Host()).GPUChoice, GpuPreference::Automatic);
    EXPECT_FALSE(Inside::NativeFallback(w.Host()).BudgetUsed);
    EXPECT_TRUE(w.WaitPlaying(w.Clip));
    EXPECT_EQ(w.Count(L"GPU_SWITCH_DEFERRED | startup_pending=1 | latest_choice="), 2u);
    EXPECT_EQ(w.Count(L"STARTUP_GPU_RTX_COALESCED | result=applied | gpu=1 | vsr_requested=0 | hdr_requested=1 | "
                      L"hdr_unavailable=0"),
              1u);
    EXPECT_EQ(w.Count(L"GPU_SWITCH_OK | preference=0 | active=Intel(R) UHD Graphics"), 1u);
}

// RTX HDR failed on a non-NVIDIA adapter: a switch to an adapter whose label is NVIDIA's
// retries it; a display in SDR skips the retry.
TEST(GpuSwitch, AFailedRtxHdrIsRetriedOnAnEligibleAdapter) {
    for (const bool hdrDisplay : {true, false}) {
        SCOPED_TRACE(hdrDisplay ? "HDR display" : "SDR display");
        RtxWindow w(L"Intel(R) UHD Graphics", hdrDisplay);
        ASSERT_TRUE(w.Play(false, false));
        w.Host().SetRtxModes(false, true);
        ASSERT_EQ(Inside::RtxRequest(w.Host()).HdrState, Feature::Failed);
        w.Platform.AdapterDescription = L"NVIDIA GeForce GTX 470";
        w.Host().SwitchGpu(0);  // from the high-performance start
        EXPECT_TRUE(w.WaitPlaying(w.Clip));
        EXPECT_EQ(w.Engine().GetPlayerStatus().HdrRequested, hdrDisplay);
        EXPECT_EQ(w.Count(L"GPU_SWITCH_HDR_RETRY | requested=1 | source=eligible_new_adapter"), hdrDisplay ? 1u : 0u);
        EXPECT_EQ(w.Count(L"GPU_SWITCH_HDR_RETRY_SKIPPED | unsupported_output=1 | preference_kept=1"),
                  hdrDisplay ? 0u : 1u);
        EXPECT_TRUE(Inside::Settings(w.Host()).RTXHDRRequested);
    }
}

// The display change's timer: stale, cancelled, waiting for a stopping media, and each
// outcome of the reconfiguration.
TEST(DisplayReconfigure, TheTimerChainAndEachOutcome) {
    RtxWindow w;
    ASSERT_TRUE(w.Play(false, false));
    PlayerHostWindow& host = w.Host();
    const auto fire = [&](std::uint64_t epoch) {
        Inside::Rtx(host).PendingDisplayReconfigureEpoch = epoch;
        SendMessageW(w.Main.Window, WM_TIMER, TIMER_DISPLAY_RECONFIGURE, 0);
    };
    const std::uint64_t epoch = w.Engine().CustomOutputEpoch();
    fire(epoch + 7);
    EXPECT_EQ(Inside::Rtx(host).PendingDisplayReconfigureEpoch, 0u);
    // Nothing requested and nothing changed: resized in place.
    enginetest::StandinNewClear();
    fire(epoch);
    EXPECT_EQ(enginetest::StandinNewCount(), 0);

    // RTX HDR requested on an eligible display: rebuilt with it, the position kept.
    Inside::Settings(host).RTXHDRRequested = true;
    Inside::RtxRequest(host).Configure(false, true);
    Inside::RtxRequest(host).SetHdrFailed();
    Inside::Rtx(host).HdrFailureHandled = true;
    Inside::NativeFallback(host).BudgetUsed = true;
    host.ReconfigureForDisplayChange();
    EXPECT_TRUE(w.Engine().GetPlayerStatus().HdrRequested);
    EXPECT_EQ(Inside::RtxRequest(host).HdrState, Feature::Pending);
    EXPECT_FALSE(Inside::Rtx(host).HdrFailureHandled);
    EXPECT_FALSE(Inside::NativeFallback(host).BudgetUsed);
    ASSERT_TRUE(w.WaitPlaying(w.Clip));

    // The window moves to an SDR display: rebuilt without RTX HDR.
    z9test::ArrangeCarrier(w.Platform, OutputCarrier::Sdr);
    w.Engine().ResizeVideoOutput(true);
    host.ReconfigureForDisplayChange();
    EXPECT_FALSE(w.Engine().GetPlayerStatus().HdrRequested);
    EXPECT_EQ(Inside::RtxRequest(host).HdrState, Feature::Failed);
    EXPECT_EQ(Inside::Rtx(host).HdrStatusText,
              L"RTX HDR FP16 callback runtime is unavailable on this output; SDR/VSR retained");
    ASSERT_TRUE(w.WaitPlaying(w.Clip));

    // Back on the HDR display, every build failing: the rollback fails too, so the native
    // output is prepared whatever the budget says.
    z9test::ArrangeCarrier(w.Platform, OutputCarrier::Pq);
    w.Engine().ResizeVideoOutput(true);
    Inside::NativeFallback(host).BudgetUsed = true;
    enginetest::StandinFailNext("libvlc_new", 3);
    host.ReconfigureForDisplayChange();
    EXPECT_TRUE(Inside::NativeFallback(host).Pending);
    EXPECT_EQ(Inside::NativeFallback(host).Reason, L"Monitor output reconfiguration failure");
    EXPECT_EQ(Inside::Status(host).LastNotice.rfind(L"Display output reconfiguration failed: ", 0), 0u)
        << Inside::Status(host).LastNotice;
    EXPECT_NE(Inside::Status(host).LastNotice.find(L" | preparing native VLC asynchronously"), std::wstring::npos);

    EXPECT_EQ(w.Count(L"DISPLAY_RECONFIGURE_CANCELLED | pending_epoch=" + std::to_wstring(epoch + 7) +
                      L" | active_epoch=" + std::to_wstring(epoch)),
              1u);
    EXPECT_EQ(w.Count(L"DISPLAY_RECONFIGURE_NO_REOPEN | media_time_us="), 1u);
    EXPECT_EQ(w.Count(L" | output_epoch=" + std::to_wstring(epoch) +
                      L" | hdr_generation=0 | hdr_requested=0 | playback_preserved=1"),
              1u);
    EXPECT_EQ(w.Count(L"DISPLAY_RECONFIGURE_BEGIN | output_hdr_pq=1 | probe_fresh=1"), 2u);
    EXPECT_EQ(w.Count(L"DISPLAY_RECONFIGURE_OK | scrgb_after=1 | native=0"), 1u);
    EXPECT_EQ(w.Count(L"DISPLAY_RECONFIGURE_HDR_FALLBACK | requested=1 | vsr=0"), 1u);
    EXPECT_EQ(w.Count(L"MONITOR_RECONFIGURE_FAILED | "), 1u);
    EXPECT_EQ(w.Count(L"MONITOR_FALLBACK_ASYNC_HANDOFF | scheduled="), 1u);
}

TEST(DisplayReconfigure, WaitsForAFullscreenTransitionAndAStoppingMedia) {
    RtxWindow w;
    ASSERT_TRUE(w.Play(false, false));
    Inside::FullscreenTransition(w.Host()).Active = true;
    Inside::Rtx(w.Host()).PendingDisplayReconfigureEpoch = w.Engine().CustomOutputEpoch();
    SendMessageW(w.Main.Window, WM_TIMER, TIMER_DISPLAY_RECONFIGURE, 0);
    EXPECT_EQ(Inside::Rtx(w.Host()).PendingDisplayReconfigureEpoch,
              w.Engine().CustomOutputEpoch());  // re-armed for 350 ms
    Inside::FullscreenTransition(w.Host()).Active = false;
    KillTimer(w.Main.Window, TIMER_DISPLAY_RECONFIGURE);

    const std::wstring next = w.Folder.File(L"next.mkv");
    ASSERT_TRUE(standin::WriteStandinMedia(next, "duration=60000\n"));
    enginetest::StandinHold("stopping", true);
    ASSERT_TRUE(w.Engine().OpenMedia(next));
    ASSERT_TRUE(w.Main.PumpUntil([] { return enginetest::StandinHeldCalls("stopping") == 1; }));
    const std::uint64_t epoch = w.Engine().CustomOutputEpoch();
    Inside::Rtx(w.Host()).PendingDisplayReconfigureEpoch = epoch;
    SendMessageW(w.Main.Window, WM_TIMER, TIMER_DISPLAY_RECONFIGURE, 0);
    EXPECT_EQ(Inside::Rtx(w.Host()).PendingDisplayReconfigureEpoch, epoch);  // re-armed for 1000 ms
    enginetest::StandinHold("stopping", false);
    ASSERT_TRUE(w.WaitPlaying(next));
    SendMessageW(w.Main.Window, WM_TIMER, TIMER_DISPLAY_RECONFIGURE, 0);
    EXPECT_EQ(Inside::Rtx(w.Host()).PendingDisplayReconfigureEpoch, 0u);
    EXPECT_EQ(w.Count(L"DISPLAY_RECONFIGURE_NO_REOPEN"), 1u);
}

// The open road's RTX steps: RTX HDR on for another file is re-armed before it opens;
// RTX HDR off when the engine cannot be re-armed refuses the open. The re-arm let the
// outgoing file go, so nothing of it comes back: no identity, and the welcome art shows.
TEST(RtxOpenRoad, RearmsForTheNextMediaAndARefusalAfterAFailedRearmLeavesNoMedia) {
    RtxWindow w;
    ASSERT_TRUE(w.Play(false, false));
    const std::wstring next = w.Folder.File(L"next.mkv");
    ASSERT_TRUE(standin::WriteStandinMedia(next, "duration=60000\n"));
    ASSERT_TRUE(w.Play(false, true, next));
    EXPECT_TRUE(w.Engine().GetPlayerStatus().HdrRequested);
    EXPECT_EQ(Inside::RtxRequest(w.Host()).HdrState, Feature::Pending);

    OnFirstFramePresented(Inside::VideoSurface(w.Host()));  // as the poll does at the first frame
    ASSERT_FALSE(w.Host().IsWelcomeOverlayShowing());
    const std::uint64_t watch = Inside::Open(w.Host()).WatchSession;
    ASSERT_TRUE(Inside::Open(w.Host()).IdentityValid);
    Inside::Settings(w.Host()).RTXHDRRequested = false;
    enginetest::StandinFailNext("libvlc_new", 1);
    EXPECT_FALSE(w.Host().OpenMediaRequest(w.Clip, false, false));
    EXPECT_EQ(Inside::Status(w.Host()).LastNotice.rfind(L"Cannot apply RTX HDR off for new media: ", 0), 0u)
        << Inside::Status(w.Host()).LastNotice;
    EXPECT_FALSE(w.Engine().HasCurrentMedia());
    EXPECT_NE(Inside::Open(w.Host()).WatchSession, watch);
    EXPECT_FALSE(Inside::Open(w.Host()).IdentityValid);
    EXPECT_FALSE(Inside::Resume(w.Host()).Pending);
    EXPECT_TRUE(w.Host().IsWelcomeOverlayShowing());
    EXPECT_EQ(w.Count(L"HDR_NEXT_MEDIA_REARM | attempted=1 | success=1 | prior_media_reopened=0"), 1u);
    EXPECT_EQ(w.Count(L"HDR_NEXT_MEDIA_DISABLE_FAILED | "), 1u);
}

// The first media of an engine started with another VSR choice than the stored one is
// rebuilt once with the stored one; the reconcile never runs again.
TEST(RtxOpenRoad, TheFirstMediaReconcilesTheColdChoice) {
    RtxWindow w;
    ASSERT_TRUE(w.Host().OpenMediaRequest(w.Clip, false, false));
    Inside::Settings(w.Host()).VSRRequested = true;  // changed while the engine started with VSR off
    ASSERT_TRUE(w.WaitPlaying(w.Clip));
    EXPECT_TRUE(Inside::Rtx(w.Host()).ColdModeReconciled);
    EXPECT_TRUE(w.Engine().GetPlayerStatus().VsrRequested);
    EXPECT_EQ(w.Count(L"RTX_COLD_MODE_RECONCILE | attempted=1 | vsr_mismatch=1 | hdr_option_mismatch=0 | "
                      L"applied_vsr=1 | generate_option=0 | output_epoch="),
              1u);
}

TEST(RtxBadges, TheLayoutAndTheRtxStateHideBothBadges) {
    RtxWindow w;
    HWND vsr = GetDlgItem(w.Main.Window, IDC_VSR_WAIT_BADGE);
    HWND hdr = GetDlgItem(w.Main.Window, IDC_HDR_WAIT_BADGE);
    ASSERT_NE(vsr, nullptr);
    ASSERT_NE(hdr, nullptr);
    for (HWND badge : {vsr, hdr}) ShowWindow(badge, SW_SHOW);
    w.Host().LayoutChildren();
    EXPECT_FALSE(IsWindowVisible(vsr));
    EXPECT_FALSE(IsWindowVisible(hdr));
    DestroyWindow(hdr);  // a missing badge changes nothing for the other
    ShowWindow(vsr, SW_SHOW);
    w.Host().HideRtxWaitBadges();
    EXPECT_FALSE(IsWindowVisible(vsr));
}

}  // namespace
