// The display probe: every outcome and the values it commits, as one table through the
// scripted display; the display configuration's bounds; the factory kept while current;
// the end line with every outcome (also when an exception passes) and the 12 ms edge of the
// step lines; and once the real probe under Wine.
#include "ScriptedDisplay.h"

#include "video/D3D11VideoOutput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using z9test::LogCapture;
using z9test::Narrow;
using z9test::ScriptedDisplay;

// The six status values a row expects after its forced probe. Rows fill it by position, so
// swapping two of the bool members would still compile and silently change what every row means.
struct Committed {
    bool fresh = false;
    bool displayHdr = false;
    // The reported maximum luminance as whole nits: 599.6 becomes 600, NaN and negative values
    // become 0, and infinity becomes the largest 32-bit value.
    std::uint32_t peakNits = 0;
    // White level divided by 1000, so 3000 gives 3.0. Levels 100 to 10000 are accepted, both ends
    // included. Without a usable level an SDR display gets 1.0, while an HDR display keeps the
    // scale it had.
    float sdrWhiteScale = 1.0f;
    // False when the display configuration gave no answer. advancedEnabled then still holds the
    // value of the probe before, which is why such rows expect false followed by true.
    bool advancedValid = false;
    bool advancedEnabled = false;
};

// One case of the table: arrange changes the default monitor just before the forced probe, and
// outcome is the exact word expected at the end of the log line.
struct ProbeRow {
    const char* name;
    std::function<void(ScriptedDisplay&)> arrange;
    const wchar_t* outcome;
    Committed expected;
};

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

TEST(DisplayProbe, EveryOutcomeCommitsWhatItFound) {
    const ProbeRow rows[] = {
        {"sdr success",
         [](ScriptedDisplay& d) { d.Display.SdrWhiteLevel = 3000; },
         L"success",
         {true, false, 270, 3.0f, true, false}},
        {"hdr10 full range, 599.6 nits",
         [](ScriptedDisplay& d) {
             // The values are colour space, peak luminance, 10, advanced colour value and white
             // level. 599.6 tells rounding from truncation: the row wants 600, not 599.
             d.Display = {DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020, 599.6f, 10, 0x3, 1000};
         },
         L"success",
         {true, true, 600, 1.0f, true, true}},
        {"hdr10 studio range",
         [](ScriptedDisplay& d) {
             // A luminance of 0 still counts as HDR with a peak of 0, because the colour space
             // alone decides the HDR flag.
             d.Display = {DXGI_COLOR_SPACE_RGB_STUDIO_G2084_NONE_P2020, 0.0f, 10, 0x3, 1000};
         },
         L"success",
         {true, true, 0, 1.0f, true, true}},
        {"linear scRGB is no HDR",
         [](ScriptedDisplay& d) {
             // Advanced colour is on here, yet displayHdr must be false: the flag follows the PQ
             // colour spaces and not the advanced colour state.
             d.Display.ColorSpace = DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709;
             d.Display.AdvancedColorValue = 0x3;
         },
         L"success",
         {true, false, 270, 1.0f, true, true}},
        {"NaN nits",
         [](ScriptedDisplay& d) { d.Display.MaxLuminance = kNaN; },
         L"success",
         {true, false, 0, 1.0f, true, false}},
        {"negative nits",
         [](ScriptedDisplay& d) { d.Display.MaxLuminance = -5.0f; },
         L"success",
         {true, false, 0, 1.0f, true, false}},
        {"infinite nits",
         [](ScriptedDisplay& d) { d.Display.MaxLuminance = kInfinity; },
         L"success",
         {true, false, 0xFFFFFFFFu, 1.0f, true, false}},
        {"white 99 on SDR",
         [](ScriptedDisplay& d) { d.Display.SdrWhiteLevel = 99; },
         L"success",
         {true, false, 270, 1.0f, true, false}},
        {"white 10001 on SDR",
         [](ScriptedDisplay& d) { d.Display.SdrWhiteLevel = 10001; },
         L"success",
         {true, false, 270, 1.0f, true, false}},
        {"white 100",
         [](ScriptedDisplay& d) { d.Display.SdrWhiteLevel = 100; },
         L"success",
         {true, false, 270, 0.1f, true, false}},
        {"white 10000",
         [](ScriptedDisplay& d) { d.Display.SdrWhiteLevel = 10000; },
         L"success",
         {true, false, 270, 10.0f, true, false}},
        {"white 99 on HDR keeps the scale",
         [](ScriptedDisplay& d) {
             // Level 99 is just below the accepted range. The scale of 2.0 that Initialize
             // committed (2000 / 1000) has to survive, where the SDR row with the same level falls
             // back to 1.0.
             d.Display = {DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020, 1000.0f, 10, 0x3, 99};
         },
         L"success",
         {true, true, 1000, 2.0f, true, true}},
        {"white level refused",
         [](ScriptedDisplay& d) { d.SdrWhiteResult = ERROR_INVALID_PARAMETER; },
         L"success",
         {true, false, 270, 1.0f, true, false}},
        {"advanced colour refused",
         [](ScriptedDisplay& d) { d.AdvancedColorResult = ERROR_INVALID_PARAMETER; },
         L"success",
         {true, false, 270, 1.0f, false, true}},
        {"65 paths", [](ScriptedDisplay& d) { d.PathCount = 65; }, L"success", {true, false, 270, 1.0f, false, true}},
        {"64 paths, the last matching",
         [](ScriptedDisplay& d) {
             // 64 is the largest path count accepted, as the row with 65 shows. Index 63 is the
             // last path, so the search has to reach the very end of the list.
             d.PathCount = 64;
             d.MatchingPath = 63;
         },
         L"success",
         {true, false, 270, 1.0f, true, false}},
        {"129 modes", [](ScriptedDisplay& d) { d.ModeCount = 129; }, L"success", {true, false, 270, 1.0f, false, true}},
        {"configuration changed between the calls",
         [](ScriptedDisplay& d) { d.QueryResult = ERROR_INSUFFICIENT_BUFFER; },
         L"success",
         {true, false, 270, 1.0f, false, true}},
        {"no path for the monitor",
         [](ScriptedDisplay& d) { d.MatchingPath = 5; },
         L"success",
         {true, false, 270, 1.0f, false, true}},
        {"no monitor",
         [](ScriptedDisplay& d) { d.Under = nullptr; },
         L"monitor_not_found",
         {false, true, 1000, 2.0f, false, true}},
        {"no matching output",
         [](ScriptedDisplay& d) { d.OutputMatches = false; },
         L"no_matching_output",
         {false, true, 1000, 2.0f, false, true}},
        {"no IDXGIOutput6",
         [](ScriptedDisplay& d) { d.Output6Result = E_NOINTERFACE; },
         L"output6_query_failed",
         {false, true, 1000, 2.0f, false, true}},
        {"GetDesc1 fails",
         [](ScriptedDisplay& d) { d.Desc1Result = E_FAIL; },
         L"output_desc1_failed",
         {false, true, 1000, 2.0f, false, true}},
        {"stale factory not replaced",
         [](ScriptedDisplay& d) {
             // Both settings are needed: while the factory of Initialize is current the probe
             // keeps it, and the failing creation would never be reached.
             d.FactoryCurrent = FALSE;
             d.FactoryResult = E_OUTOFMEMORY;
         },
         L"factory_create_failed",
         {false, true, 1000, 2.0f, false, true}},
    };
    // Before each row the probe of Initialize commits an HDR display with white level 2000
    // (scale 2.0) and advanced colour on, so a failing probe, or a configuration without an
    // answer, shows that it keeps what was there.
    for (const ProbeRow& row : rows) {
        SCOPED_TRACE(row.name);
        testsupport::ManualClock clock;
        ScriptedDisplay display;
        display.Display = {DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020, 1000.0f, 10, 0x3, 2000};
        z9test::SurfaceWindow window;
        D3D11VideoOutput output(display, clock);
        std::wstring error;
        ASSERT_TRUE(output.Initialize(window.Surface(), error)) << Narrow(error);
        // Back to the default monitor, SDR with a peak of 270 nits, so that a row only names what
        // differs from it.
        display.Display = ScriptedDisplay::Monitor{};
        row.arrange(display);

        // The log is connected only after Initialize, so the probe of Initialize leaves no line in
        // it and exactly one end line is expected below.
        LogCapture log;
        output.SetDiagnostics(log.Get());
        output.Resize(true);
        // Status and epoch are taken before Shutdown, so the checks are about what the probe
        // committed.
        const VideoOutputStatus::DisplayStatus got = output.Status().Display;
        const std::uint64_t epoch = output.Status().OutputEpoch;
        output.Shutdown();

        const Committed& want = row.expected;
        EXPECT_EQ(got.ProbeFresh, want.fresh);
        EXPECT_EQ(got.DisplayHdr, want.displayHdr);
        EXPECT_EQ(got.PeakNits, want.peakNits);
        EXPECT_FLOAT_EQ(got.SdrWhiteScale, want.sdrWhiteScale);
        EXPECT_EQ(got.AdvancedColorValid, want.advancedValid);
        EXPECT_EQ(got.AdvancedColorEnabled, want.advancedEnabled);
        const std::vector<std::wstring> ends = log.Lines(L"DISPLAY_PROBE_END");
        ASSERT_EQ(ends.size(), 1u);
        // Nothing advances the manual clock in this test, so the elapsed time is exactly 0 and the
        // whole line can be compared.
        const std::wstring prefix = L"DISPLAY_PROBE_END | output_epoch=" + std::to_wstring(epoch) + L" | elapsed_ms=0";
        // The line's hdr describes this probe and not the kept status: with no monitor the status
        // still says HDR from before, but the line must read fresh=0 and hdr=0.
        EXPECT_EQ(ends[0], prefix + L" | fresh=" + (want.fresh ? L"1" : L"0") + L" | hdr=" +
                               (want.fresh && want.displayHdr ? L"1" : L"0") + L" | outcome=" + row.outcome);
    }
}

// A fresh output whose display probe runs on the given scripted display and manual clock.
class ProbedOutput : public ::testing::Test {
protected:
    void SetUp() override {
        // Gives the scripted display the clock that the output reads, so that a scripted call can
        // appear to take time.
        display.Clock = &clock;
        std::wstring error;
        ASSERT_TRUE(output.Initialize(window.Surface(), error)) << Narrow(error);
        output.SetDiagnostics(log.Get());
    }
    // Some tests have already shut the output down to read the log, so this may be a second
    // Shutdown, which has to be harmless.
    void TearDown() override { output.Shutdown(); }

    testsupport::ManualClock clock;
    ScriptedDisplay display;
    z9test::SurfaceWindow window;
    // Declared after the display and the clock it is built from, so it is destroyed before them.
    // The log below goes even earlier, which is why TearDown shuts the output down while the log
    // still exists.
    D3D11VideoOutput output{display, clock};
    LogCapture log;
};

TEST_F(ProbedOutput, KeepsTheFactoryWhileItIsCurrent) {
    EXPECT_EQ(display.FactoriesMade, 1);  // the probe of Initialize
    output.Resize(true);
    EXPECT_EQ(display.FactoriesMade, 1);
    // From here the probe has to replace its factory, which takes the count from 1 to 2.
    display.FactoryCurrent = FALSE;
    output.Resize(true);
    EXPECT_EQ(display.FactoriesMade, 2);
    EXPECT_TRUE(output.Status().Display.ProbeFresh);
}

// Three calls from the test and one nested in the first give four end lines. The nested probe runs
// on the same thread, so waiting for the lock instead of giving up would hang the test.
TEST_F(ProbedOutput, BusyFactoryLockAndAnExceptionEndTheirTraces) {
    // A probe that starts while another holds the factory lock fails at once.
    display.OnIsCurrent = [this] { output.Resize(true); };
    output.Resize(true);
    display.Desc1Throws = true;
    EXPECT_THROW(output.Resize(true), std::runtime_error);
    // The probe before this one succeeded, so a false value shows that a probe cut short by an
    // exception withdraws the freshness.
    EXPECT_FALSE(output.Status().Display.ProbeFresh);
    display.Desc1Throws = false;
    output.Resize(true);  // the lock was released on the way out
    EXPECT_TRUE(output.Status().Display.ProbeFresh);

    output.Shutdown();
    const std::vector<std::wstring> ends = log.Lines(L"DISPLAY_PROBE_END");
    ASSERT_EQ(ends.size(), 4u);
    // The nested probe ends inside the outer one, so its line comes first and the outer success
    // second.
    EXPECT_NE(ends[0].find(L"| fresh=0 | hdr=0 | outcome=factory_mutex_busy"), std::wstring::npos) << Narrow(ends[0]);
    EXPECT_NE(ends[1].find(L"| fresh=1 | hdr=0 | outcome=success"), std::wstring::npos) << Narrow(ends[1]);
    // The exception passes before an outcome is set, and the line is still written while the call
    // unwinds.
    EXPECT_NE(ends[2].find(L"| fresh=0 | hdr=0 | outcome=not_completed"), std::wstring::npos) << Narrow(ends[2]);
    EXPECT_NE(ends[3].find(L"outcome=success"), std::wstring::npos);
}

TEST_F(ProbedOutput, StepsOf12MsOrMoreWriteTheirEndLine) {
    display.Desc1AdvancesClockBy = 11;
    output.Resize(true);
    display.Desc1AdvancesClockBy = 12;
    output.Resize(true);
    const std::uint64_t epoch = output.Status().OutputEpoch;
    output.Shutdown();
    // The prefix matches any step line, so a line for the 11 ms step, or a second one for the 12
    // ms step, would raise the count above one.
    const std::vector<std::wstring> steps = log.Lines(L"DISPLAY_PROBE_STEP_");
    ASSERT_EQ(steps.size(), 1u);
    // The thread is the test's own, because Resize runs the probe on the thread that calls it.
    EXPECT_EQ(steps[0], L"DISPLAY_PROBE_STEP_END | stage=get_dxgi_output_desc1 | output_epoch=" +
                            std::to_wstring(epoch) + L" | thread=" + std::to_wstring(GetCurrentThreadId()) +
                            L" | elapsed_ms=12");
}

// No manual clock is passed here, so the elapsed time is unknown and the end line is only searched
// for its last fields.
TEST(DisplayProbeUnderWine, TheRealProbeFindsAnSdrDisplay) {
    z9test::VideoTestPlatform platform;
    z9test::SurfaceWindow window;
    D3D11VideoOutput output(platform);
    std::wstring error;
    ASSERT_TRUE(output.Initialize(window.Surface(), error)) << Narrow(error);
    LogCapture log;
    output.SetDiagnostics(log.Get());
    output.Resize(true);
    const VideoOutputStatus status = output.Status();
    output.Shutdown();

    EXPECT_TRUE(status.Display.ProbeFresh);
    EXPECT_FALSE(status.Display.DisplayHdr);
    EXPECT_FALSE(status.Display.AdvancedColorValid);  // the advanced-colour query answers 87
    EXPECT_FLOAT_EQ(status.Display.SdrWhiteScale, 1.0f);
    // 0 is DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709, the ordinary SDR desktop space.
    EXPECT_EQ(status.Display.ColorSpace, 0u);
    EXPECT_EQ(status.Carrier, OutputCarrier::Sdr);
    const std::vector<std::wstring> ends = log.Lines(L"DISPLAY_PROBE_END");
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_NE(ends[0].find(L"| fresh=1 | hdr=0 | outcome=success"), std::wstring::npos) << Narrow(ends[0]);
}

}  // namespace
