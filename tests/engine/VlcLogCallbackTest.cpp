// libVLC's log lines as the engine reads them: observations, once-per-session failure
// reports posted to a real main window, the WASAPI recovery, converter rejections and
// the bounded copy into the diagnostics log. Lines arrive on threads other than the
// window's, as they do from libVLC.
#include "common/AppMessageIds.h"
#include "engine/LogObservations.h"
#include "engine/PlayerEventContext.h"
#include "engine/VlcLogCallback.h"

#include "../diagnostics/LogFileText.h"
#include "EngineWindows.h"
#include "ManualClock.h"
#include "StandinInternal.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <thread>
#include <vector>

namespace {

using enginetest::EngineWindows;
using enginetest::PostedMessage;

// Nonzero on purpose: a cleared HDR failure slot shows session 0, so a pending report for this
// session can't be mistaken for an empty slot. kSession + 1 serves as the other session in the
// tests.
constexpr std::uint64_t kSession = 5;

// Sends one line through the real callback. The format and its va_list go in unexpanded, as libVLC
// hands them over, so expanding the text is the callback's job. The log context lives on this
// stack frame and is valid only during the call.
void Line(PlayerEventContext* context, int level, const char* module, const char* format, ...) {
    const vlc_log_t logContext{module, __FILE__, __LINE__, "generic", 0};
    va_list arguments;
    va_start(arguments, format);
    // A null module passes no log context at all, instead of a context whose module is null.
    VlcLogCallback(context, level, module ? &logContext : nullptr, format, arguments);
    va_end(arguments);
}

// The engine's log observations with a player session whose reports go to a real main
// window, on a manual clock.
class LogFixture : public testing::Test {
protected:
    // The context and the observations must name the same session. Lines whose context carries
    // another session than the one given to BeginPlayer are ignored, and every later expectation
    // would then see nothing.
    LogFixture() : Observed(Clock) {
        Context.Observations = &Observed;
        Context.VideoWindow = Windows.Video();
        Context.HostWindow = Windows.Main();
        Context.SessionId = kSession;
        Observed.BeginPlayer(kSession);
    }
    // A new instance of the player's engine with its two decisions, then the player.
    void StartInstance(bool hdrGenerate, bool sw420Vsr) {
        Observed.BeginInstance(hdrGenerate, sw420Vsr);
        Observed.BeginPlayer(kSession);
    }
    // One failing WASAPI line at error level. The error code is a format argument, so it shows up
    // only in the expanded text.
    void Invalidated() {
        OnLibVlcThread([this] { Line(&Context, 4, "wasapi", "cannot get device period (error 0x%x)", 0x88890004u); });
    }
    // Runs `lines` on a thread of its own, then lets the window receive what was posted.
    template <typename Lines>
    void OnLibVlcThread(Lines lines) {
        // Joining first guarantees that whatever the lines post is already queued when pumping
        // starts. The predicate never becomes true, so the pump uses its whole wait, which lets a
        // test also conclude that no message came.
        std::thread thread(lines);
        thread.join();
        Windows.PumpUntil([] { return false; }, 50);
    }
    // Messages pile up over the whole test. Call Windows.Clear() before a step that should see
    // only its own reports.
    std::vector<PostedMessage> Reports() const { return Windows.MainMessages(); }
    void TurnDiagnosticsOn() {
        Session.ToggleFromHotkey();
        LogPath = Session.GetLogPath();
        Observed.Diagnostics = &Session;
    }
    // Closes the diagnostics session before reading its file, so call this once, after the last
    // line has been sent.
    std::vector<std::wstring> VlcLogLines() {
        Session.Close();
        std::vector<std::wstring> lines;
        for (const std::wstring& line : z9test::ReadLogLines(LogPath)) {
            // Keeps a line only if "VLC_" directly follows the first "] ", and strips what stands
            // before it. With "] " at index 20, "VLC_" must start at 22. Other entries of the log
            // are left out, so tests can compare the whole list.
            const size_t at = line.find(L"] ");
            if (at != std::wstring::npos && line.find(L"VLC_", at) == at + 2) lines.push_back(line.substr(at + 2));
        }
        return lines;
    }

    // Must stay above Observed, which is constructed from it: members are initialised in
    // declaration order.
    testsupport::ManualClock Clock;
    EngineWindows Windows;
    LogObservations Observed;
    PlayerEventContext Context;
    DiagnosticsSession Session;
    std::wstring LogPath;
};

// The observations follow session 6 while the context still says 5. Each of the three lines would
// otherwise leave a trace: a report, since HDR generation is on, the open flag, and the failure
// count.
TEST_F(LogFixture, LinesOfAnOlderPlayerHaveNoEffect) {
    Observed.BeginInstance(true, false);
    Observed.BeginPlayer(kSession + 1);
    OnLibVlcThread([this] {
        Line(&Context, 4, "direct3d11", "TrueHDR processor unavailable; host will fall back to SDR output");
        Line(&Context, 2, "direct3d11", "Direct3D11 Open Succeeded");
        Line(&Context, 4, "direct3d11", "Failed to create video converter");
    });
    EXPECT_TRUE(Reports().empty());
    EXPECT_FALSE(Observed.Evidence().D3d11OpenSeen);
    EXPECT_EQ(Observed.Evidence().OutputFailureLineCount, 0u);
}

// The first failure takes the slot and posts kind 1 with the session. The two that follow, one
// with another text and one from another module, add no second message.
TEST_F(LogFixture, HdrFailureIsReportedOncePerArmedSession) {
    StartInstance(true, false);
    OnLibVlcThread([this] {
        Line(&Context, 4, "direct3d11", "TrueHDR processor unavailable; host will fall back to SDR output");
        Line(&Context, 4, "direct3d11", "TrueHDR frame processing failed; host will fall back to SDR output");
        Line(&Context, 4, "vout", "TrueHDR processor unavailable; host will fall back to SDR output");
    });
    EXPECT_EQ(Reports(), (std::vector<PostedMessage>{{WM_APP_HDR_FAILURE, 1, kSession}}));
    EXPECT_EQ(Observed.HdrFailure.Pending().Kind, HdrFailureKind::TrueHdr);
    EXPECT_EQ(Observed.HdrFailure.Pending().SessionId, kSession);

    // The next media open re-arms the slot: a failure together with VSR is kind 2.
    Observed.BeginMedia();
    EXPECT_EQ(Observed.HdrFailure.Pending().SessionId, 0u);
    Windows.Clear();
    OnLibVlcThread([this] {
        // The text arrives as an argument of "%s", so it can be recognised only after expansion,
        // not by looking at the format. Warning level is enough here.
        Line(&Context, 3, "direct3d11", "%s", "RTX HDR processing failed after VSR; SDR/VSR reconfigure required");
    });
    EXPECT_EQ(Reports(), (std::vector<PostedMessage>{{WM_APP_HDR_FAILURE, 2, kSession}}));
    EXPECT_EQ(Observed.HdrFailure.Pending().Kind, HdrFailureKind::RtxHdrWithVsr);

    // Without HDR generation nothing is reported.
    StartInstance(false, false);
    Windows.Clear();
    OnLibVlcThread([this] {
        Line(&Context, 4, "direct3d11", "Q9_TRUEHDR_CONTRACT_V5: invalid PQ10 processor/shader/texture contract");
    });
    EXPECT_TRUE(Reports().empty());
}

// The fixture starts a player without an instance, so the first failure finds software VSR
// inactive. Once active, two failures still give a single report.
TEST_F(LogFixture, SoftwareVsrFailureIsReportedOnlyWhileActive) {
    OnLibVlcThread([this] { Line(&Context, 4, "direct3d11", "Q9 SW420 VSR: bridge failed"); });
    EXPECT_TRUE(Reports().empty());
    StartInstance(false, true);
    OnLibVlcThread([this] {
        Line(&Context, 4, "direct3d11", "Q9 SW420 VSR: bridge failed");
        Line(&Context, 0, "direct3d11", "Q9 SW420 VSR: again");
    });
    EXPECT_EQ(Reports(), (std::vector<PostedMessage>{{WM_APP_SW420_VSR_FAILURE, 0, kSession}}));
}

// The recovery is armed only within its limits: two per session, 5 s apart, one
// pending at a time, 400 ms after the line.
TEST_F(LogFixture, WasapiInvalidationArmsOneRecoveryWithinItsLimits) {
    // A reference to the live slot, while the states taken from it below are copies that don't
    // follow later changes.
    WasapiRecoverySlot& slot = Observed.WasapiRecovery;
    Invalidated();
    WasapiRecoverySlot::State state = slot.Snapshot();
    ASSERT_TRUE(state.Pending);
    EXPECT_EQ(state.DueTick, Clock.Now() + 400);
    Clock.Advance(100);
    Invalidated();  // already pending: the due tick stays
    EXPECT_EQ(slot.Snapshot().DueTick, state.DueTick);

    // 100 + 300 brings the clock exactly to the due tick, so a recovery can be taken at that tick
    // and not just after it.
    Clock.Advance(300);
    ASSERT_TRUE(slot.TakeDue(kSession, Clock.Now()));
    EXPECT_FALSE(slot.TakeDue(kSession, Clock.Now()));  // taken once
    // One tick short of the 5000 between recoveries. The refused line isn't remembered: after the
    // last tick it takes a new line to arm the slot.
    Clock.Advance(4999);
    Invalidated();  // too early after the first recovery
    EXPECT_FALSE(slot.Snapshot().Pending);
    Clock.Advance(1);
    Invalidated();  // the second attempt
    ASSERT_TRUE(slot.Snapshot().Pending);
    // The time is passed in without moving the clock. The refused take leaves the recovery
    // pending, which is why the next call with the right session succeeds.
    EXPECT_FALSE(slot.TakeDue(kSession + 1, Clock.Now() + 400));  // another session takes nothing
    ASSERT_TRUE(slot.TakeDue(kSession, Clock.Now() + 400));
    // Far beyond the 5 s gap, so only the limit of two attempts can refuse this line.
    Clock.Advance(60000);
    Invalidated();  // attempts used up
    EXPECT_FALSE(slot.Snapshot().Pending);
    EXPECT_EQ(slot.Snapshot().Attempts, 2u);

    // The next media's session arms it again.
    Observed.BeginMedia();
    Invalidated();
    EXPECT_TRUE(slot.Snapshot().Pending);
    // Pending with no attempts yet: an attempt is counted when the recovery is taken, not when it
    // is armed.
    EXPECT_EQ(slot.Snapshot().Attempts, 0u);

    EXPECT_EQ(Observed.Evidence().Audio, AudioPath::Unverified);  // error-level lines do not count as module activity
    OnLibVlcThread([this] { Line(&Context, 0, "wasapi", "endpoint ready"); });
    EXPECT_EQ(Observed.Evidence().Audio, AudioPath::WasapiModuleActivity);
}

TEST_F(LogFixture, AudioModuleChoiceSetsTheAudioPath) {
    // The path before comes from an earlier line; the module activity (3) from a
    // notice of the WASAPI module itself.
    const struct {
        AudioPath Before;
        const char* Module;
        AudioPath After;
    } cases[] = {{AudioPath::Unverified, "wasapi", AudioPath::WasapiStreamSelected},
                 {AudioPath::WasapiModuleActivity, "waveout", AudioPath::WaveOutSelected},
                 {AudioPath::Unverified, "mmdevice", AudioPath::MmdeviceSelected},
                 {AudioPath::WasapiModuleActivity, "mmdevice", AudioPath::WasapiModuleActivity},
                 {AudioPath::WasapiStreamSelected, "alsa", AudioPath::Unverified}};
    for (const auto& c : cases) {
        // Restarting the player puts the path back to Unverified. Without it, the result of one
        // case would leak into the starting point of the next.
        Observed.EndPlayer();
        Observed.BeginPlayer(kSession);
        OnLibVlcThread([&] {
            if (c.Before == AudioPath::WasapiModuleActivity) Line(&Context, 0, "wasapi", "endpoint ready");
            if (c.Before == AudioPath::WasapiStreamSelected)
                Line(&Context, 0, "main", "using %s module \"%s\"", "audio output", "wasapi");
        });
        ASSERT_EQ(Observed.Evidence().Audio, c.Before) << c.Module;
        // "mmdevice" gives way to WASAPI activity seen before, whereas "waveout" replaces it. An
        // unknown module such as "alsa" resets even a selected WASAPI stream to Unverified.
        OnLibVlcThread([&] { Line(&Context, 0, "main", "using %s module \"%s\"", "audio output", c.Module); });
        EXPECT_EQ(Observed.Evidence().Audio, c.After) << c.Module;
    }
    OnLibVlcThread([this] {
        Line(&Context, 3, "main", "failed to start passthrough audio output, failing back to linear format");
    });
    EXPECT_TRUE(Observed.Evidence().PassthroughFallbackSeen);
    Observed.BeginMedia();  // a new media starts without it
    EXPECT_FALSE(Observed.Evidence().PassthroughFallbackSeen);
}

TEST_F(LogFixture, Direct3D11LinesSetTheObservations) {
    OnLibVlcThread([this] {
        // Debug level and no diagnostics: still examined.
        Line(&Context, 0, "direct3d11", "Q9 SW420 VSR bridge ready");
        Line(&Context, 0, "direct3d11", "Q9_SW420_COMBINED_VP_V1: fallback to host HDR");
        Line(&Context, 0, "direct3d11", "Q9_VSR_WINDOW_LIVE_V1: live VSR=1");
        Line(&Context, 0, "direct3d11", "upscale resolution %ux%u", 3840u, 2160u);
        Line(&Context, 0, "direct3d11", "chroma upscale of NV12 not supported");
        Line(&Context, 0, "direct3d11", "using colorspace RGB Rec.2020 gamma:2084 primaries");
        Line(&Context, 0, "direct3d11", "Direct3D11 Open Succeeded");
    });
    LogEvidence seen = Observed.Evidence();
    EXPECT_TRUE(seen.Sw420BridgeSeen);
    EXPECT_TRUE(seen.HostHdrFallbackSeen);
    EXPECT_TRUE(seen.LiveVsrReported);
    EXPECT_EQ(seen.VsrUpscaleWidth, 3840);
    EXPECT_EQ(seen.VsrUpscaleHeight, 2160);
    // The four characters are packed with the first in the lowest byte: 'N' 0x4E, 'V' 0x56, '1'
    // 0x31, '2' 0x32 give 0x3231564E.
    EXPECT_EQ(seen.VsrUnsupportedChroma, 'N' | ('V' << 8) | ('1' << 16) | ('2' << 24));
    EXPECT_TRUE(seen.Hdr10ColorspaceSeen);
    EXPECT_TRUE(seen.D3d11OpenSeen);

    OnLibVlcThread([this] {
        // This observation follows the latest line and can go back to false within one media.
        Line(&Context, 0, "direct3d11", "Q9_VSR_WINDOW_LIVE_V1: live VSR=0");
        // A chroma name with a control character is ignored and the earlier NV12 stays. The
        // literal is split because "\x012" would be read as one hex escape that swallows the '2'.
        Line(&Context, 0, "direct3d11",
             "chroma upscale of NV\x01"
             "2 not supported");
        Line(&Context, 0, "vout", "Direct3D11 Open Succeeded");  // other modules are not observed
    });
    seen = Observed.Evidence();
    EXPECT_FALSE(seen.LiveVsrReported);
    EXPECT_EQ(seen.VsrUnsupportedChroma, 'N' | ('V' << 8) | ('1' << 16) | ('2' << 24));

    // A new media clears what the last one showed.
    Observed.BeginMedia();
    seen = Observed.Evidence();
    EXPECT_FALSE(seen.Sw420BridgeSeen || seen.HostHdrFallbackSeen || seen.Hdr10ColorspaceSeen || seen.D3d11OpenSeen);
    EXPECT_EQ(seen.VsrUpscaleWidth, 0);
    EXPECT_EQ(seen.VsrUnsupportedChroma, 0u);
}

// Width and height must lie between 1 and 32767, and the size must be followed by the end of the
// text or whitespace: " done" passes, "2160p" doesn't. The phrase has to open the line, and digits
// too long for an int are refused.
TEST(ParseUpscaleResolution, ReadsOnlyAWellFormedSize) {
    const struct {
        const char* Text;
        bool Parsed;
        int Width, Height;
    } cases[] = {{"upscale resolution 3840x2160", true, 3840, 2160},
                 {"upscale resolution 1x1 done", true, 1, 1},
                 {"upscale resolution 32767x32767\n", true, 32767, 32767},
                 {"upscale resolution 0x2160", false, 0, 0},
                 {"upscale resolution 40000x2160", false, 0, 0},
                 {"upscale resolution 3840x2160p", false, 0, 0},
                 {"upscale resolution 99999999999x1", false, 0, 0},
                 {"upscale resolution x2160", false, 0, 0},
                 {"upscale resolution ", false, 0, 0},
                 {"the upscale resolution 3840x2160", false, 0, 0}};
    for (const auto& c : cases) {
        // The -1 shows that a failed parse leaves both outputs untouched, so no half-read size
        // such as a width without a height gets out.
        int width = -1, height = -1;
        EXPECT_EQ(ParseUpscaleResolution(c.Text, width, height), c.Parsed) << c.Text;
        EXPECT_EQ(width, c.Parsed ? c.Width : -1) << c.Text;
        EXPECT_EQ(height, c.Parsed ? c.Height : -1) << c.Text;
    }
}

// The output-failure classifier reads this count, so it is taken with logging off too,
// also for lines of modules that are not otherwise looked at.
TEST_F(LogFixture, ConverterRejectionsAreCountedWithoutDiagnostics) {
    // Three of the four lines count, from three different modules, and the one from "vout" counts
    // at level 0 too.
    OnLibVlcThread([this] {
        Line(&Context, 4, "direct3d11", "Failed to create video converter");
        Line(&Context, 4, "main", "Failed to adapt decoder format to display");
        Line(&Context, 0, "vout", "video output display creation failed");
        Line(&Context, 0, "main", "unrelated");
    });
    EXPECT_EQ(Observed.Evidence().OutputFailureLineCount, 3u);
    EXPECT_EQ(Observed.Evidence().LoggedLineCount, 0u);
    Observed.BeginPlayer(kSession);  // the counts restart with every player
    EXPECT_EQ(Observed.Evidence().OutputFailureLineCount, 0u);
}

// The first 12 of the 100 converter errors are written, then the 100th, although their numbers
// differ. Some lines add a second entry right after their own. A missing module leaves its field
// empty.
TEST_F(LogFixture, DiagnosticsGetABoundedCopyOfTheLines) {
    TurnDiagnosticsOn();
    OnLibVlcThread([this] {
        Line(&Context, 2, "direct3d11", "Direct3D11 Open Succeeded");
        Line(&Context, 2, "d3d11va", "Using D3D11VA (%s)", "NVIDIA");
        Line(&Context, 0, "main", "ignored: not interesting at debug level");
        Line(&Context, 3, nullptr, "a warning without a module");
        for (int i = 1; i <= 100; ++i) Line(&Context, 4, "chroma", "Failed to create video converter #%d", i);
    });
    const std::vector<std::wstring> lines = VlcLogLines();
    std::vector<std::wstring> expected = {L"VLC_LOG | level=2 | module=direct3d11 | Direct3D11 Open Succeeded",
                                          L"VLC_VOUT_INITIALIZED | direct3d11 (frame delivery not yet proven)",
                                          L"VLC_LOG | level=2 | module=d3d11va | Using D3D11VA (NVIDIA)",
                                          L"VLC_DECODER_OBSERVED | d3d11va | Using D3D11VA (NVIDIA)",
                                          L"VLC_LOG | level=3 | module= | a warning without a module"};
    for (int i = 1; i <= 12; ++i)
        expected.push_back(L"VLC_LOG | level=4 | module=chroma | Failed to create video converter #" +
                           std::to_wstring(i));
    expected.push_back(L"VLC_LOG | level=4 | module=chroma | Failed to create video converter #100");
    EXPECT_EQ(lines, expected);
    // The failure count includes the errors that were kept out of the log.
    EXPECT_EQ(Observed.Evidence().OutputFailureLineCount, 100u);
}

// Four threads send 500 warnings each, 2000 in all, of which 1800 may be written. These warnings
// aren't thinned out like the repeated converter errors, so the cap alone decides.
TEST_F(LogFixture, AtMost1800LinesPerPlayerFromConcurrentThreads) {
    TurnDiagnosticsOn();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value because the loop changes it while the threads
        // run.
        threads.emplace_back([this, t] {
            for (int i = 0; i < 500; ++i) Line(&Context, 3, "vout", "thread %d line %d", t, i);
        });
    }
    for (std::thread& thread : threads) thread.join();
    Line(&Context, 0, "prefetch", "Q9_LOCAL_PREFETCH_ACTIVE bytes=%d", 4096);
    Line(&Context, 3, "vout", "dropped");
    // 2002 lines were sent in total. The counter runs on past the 1800 written, so it can't be
    // read as the number of lines in the file.
    EXPECT_EQ(Observed.Evidence().LoggedLineCount, 2001u);

    const std::vector<std::wstring> lines = VlcLogLines();
    size_t vout = 0;
    for (const std::wstring& line : lines) vout += line.find(L"module=vout") != std::wstring::npos;
    EXPECT_EQ(vout, 1800u);
    // The prefetch line is written even though the cap is reached and its level is 0. Being last
    // also proves that the warning sent after it was dropped.
    EXPECT_EQ(lines.back(), L"VLC_LOG | level=0 | module=prefetch | Q9_LOCAL_PREFETCH_ACTIVE bytes=4096");
}

// A line over 1499 bytes is cut where a character ends, so it is still logged.
TEST_F(LogFixture, ALongLineIsCutAtACharacterBoundary) {
    TurnDiagnosticsOn();
    // 1497 letters plus the three bytes of the sign make 1500. A cut at 1499 would keep two of its
    // bytes, so the cut moves back to 1497 and the sign goes as a whole.
    std::string text = std::string(1497, 'a') + "\xE2\x82\xAC tail";  // the euro sign straddles byte 1499
    std::string invalid = "bad \xFF byte";
    OnLibVlcThread([&] {
        Line(&Context, 3, "vout", "%s", text.c_str());
        Line(&Context, 3, "vout", "%s", invalid.c_str());
    });
    const std::vector<std::wstring> lines = VlcLogLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], L"VLC_LOG | level=3 | module=vout | " + std::wstring(1497, L'a'));
    EXPECT_EQ(lines[1], L"VLC_LOG | level=3 | module=vout | ");  // invalid UTF-8 is never half converted
}

// Lengths are in bytes. An unfinished sequence at the end is dropped from its lead byte on:
// "a\xE2\x82" has 3 bytes and gives 1, and a text that is nothing but an unfinished sequence gives
// 0. Complete sequences keep their full length.
TEST(Utf8BoundaryLength, NeverEndsInsideASequence) {
    const struct {
        const char* Text;
        size_t Length;
    } cases[] = {{"abc", 3},           {"ab\xC3", 2},       {"ab\xC3\xBC", 4},       {"a\xE2\x82", 1},
                 {"a\xE2\x82\xAC", 4}, {"\xF0\x9F\x8E", 0}, {"\xF0\x9F\x8E\xAC", 4}, {"", 0}};
    for (const auto& c : cases) EXPECT_EQ(Utf8BoundaryLength(c.Text, strlen(c.Text)), c.Length) << c.Text;
}

}  // namespace
