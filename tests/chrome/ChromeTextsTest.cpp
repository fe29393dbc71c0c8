// The chrome's texts (media time, title) and its state: the notice timing, the reuse of
// the previous build's texts and every field from the settings, the window and the engine.
#include "chrome/StatusText.h"
#include "chrome/ViewerChromeState.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Checks the words and flags the chrome displays. FormatMediaTime, MediaTitle and TakeFreshNotice
// are tested alone; BuildViewerChromeState is then tested as the step that joins settings, window
// and engine values from a ChromeStateSource into one ViewerChromeState. The notice test and the
// reuse test carry state from step to step, so the order of their rows matters. The rows of the
// last test are independent, each starting from reset settings and the same base source.
TEST(StatusTexts, MediaTimeText) {
    const struct {
        // Microseconds. Parts of a second are cut, not rounded, so 59999999 reads 00:59. The hour
        // appears only from 3600000000 on and is not padded, and a negative time gives the
        // placeholder.
        std::int64_t Us;
        const wchar_t* Text;
    } cases[] = {{-1, L"--:--"},           {0, L"00:00"},
                 {59999999, L"00:59"},     {3599000000, L"59:59"},
                 {3600000000, L"1:00:00"}, {36000000000, L"10:00:00"}};
    for (const auto& c : cases) EXPECT_EQ(FormatMediaTime(c.Us), c.Text) << c.Us;
}

// The title is what follows the last separator, of either kind, once the root name is taken off. A
// bare drive therefore has an empty title, and a path relative to a drive loses its "C:". Only an
// empty path gives the placeholder sentence.
TEST(StatusTexts, TitleOfAPathAfterItsRootName) {
    EXPECT_EQ(MediaTitle(L""), L"No video selected");
    EXPECT_EQ(MediaTitle(L"C:\\v\\a.mkv"), L"a.mkv");
    EXPECT_EQ(MediaTitle(L"C:/v/b.mkv"), L"b.mkv");
    EXPECT_EQ(MediaTitle(L"C:"), L"");
    EXPECT_EQ(MediaTitle(L"C:c.mkv"), L"c.mkv");
    EXPECT_EQ(MediaTitle(L"\\\\server\\share\\d.mkv"), L"d.mkv");
    EXPECT_EQ(MediaTitle(L"e.mkv"), L"e.mkv");
}

TEST(ChromeState, NoticeShowsForEightSecondsAfterItChanged) {
    // Both variables live across the calls: the function keeps in them which notice it saw last
    // and when that one ends.
    std::wstring shown;
    std::uint64_t expiry = 0;
    // A notice first seen at 1000 ends at 1000 + 8000 = 9000. It still shows at 8999 and is gone
    // at 9000 itself, so the end is exclusive.
    struct Step {
        const wchar_t* Last;
        std::uint64_t Now;
        const wchar_t* Expected;
    } steps[] = {
        {L"", 100, L""},
        {L"Disk full", 1000, L"Notice: Disk full"},
        {L"Disk full", 8999, L"Notice: Disk full"},
        {L"Disk full", 9000, L""},
        {L"Disk full", 20000, L""},  // the same text again shows nothing new
        {L"Other", 20000, L"Notice: Other"},
        {L"", 21000, L""},
        {L"Other", 22000, L"Notice: Other"},  // back after an empty notice: a change again
    };
    // The calls form one sequence over the shared variables; reordering or dropping a step changes
    // what later ones expect.
    for (const Step& s : steps) EXPECT_EQ(TakeFreshNotice(s.Last, shown, expiry, s.Now), s.Expected) << s.Now;
}

// A build from the previous state keeps its title and time text only while they would
// read the same: each step's texts equal those of a build from nothing.
TEST(ChromeState, ABuildFromThePreviousStateShowsTheSameTexts) {
    AppearanceSettings settings;
    // Neighbouring steps mostly differ in one input, so that a text kept by mistake shows up.
    // 1200000 and 1900000 both read 00:01 and may share a text, while 2000000 must give 00:02.
    // Later steps change only the length, the path or the starting flag, and the last one crosses
    // the hour by a single microsecond.
    struct Step {
        const wchar_t* Path;
        bool Starting;
        std::int64_t TimeUs, LengthUs;
    } steps[] = {
        {L"C:\\v\\a.mkv", false, 1200000, 60000000},
        {L"C:\\v\\a.mkv", false, 1900000, 60000000},
        {L"C:\\v\\a.mkv", false, 2000000, 60000000},
        {L"C:\\v\\a.mkv", false, 2000000, 61000000},
        {L"C:\\v\\b.mkv", false, 2000000, 61000000},
        {L"C:\\v\\b.mkv", true, 2000000, 61000000},
        {L"", true, -1, -1},
        {L"", false, -1, -1},
        {L"C:\\v\\b.mkv", false, -1, 61000000},
        {L"C:\\v\\b.mkv", false, 0, 61000000},
        {L"C:\\v\\b.mkv", false, 3599999999, 3600000000},
        {L"C:\\v\\b.mkv", false, 3600000000, 3600000000},
    };
    ViewerChromeState state;
    for (const Step& step : steps) {
        // Makes a new source per call, so the two builds of a step get equal inputs and differ
        // only in the previous state.
        const auto source = [&] {
            ChromeStateSource s;
            s.Settings = &settings;
            s.MediaPath = step.Path;
            s.EngineStarting = step.Starting;
            s.TimeUs = step.TimeUs;
            s.LengthUs = step.LengthUs;
            return s;
        };
        const ViewerChromeState fresh = BuildViewerChromeState(source());
        // The result becomes the next step's previous state, so a stale text would be carried
        // along the whole chain and not just into one build.
        state = BuildViewerChromeState(source(), std::move(state));
        EXPECT_EQ(state.Title, fresh.Title) << step.TimeUs;
        EXPECT_EQ(state.TimeText, fresh.TimeText) << step.TimeUs;
        // The path has to follow the step even when the texts are kept.
        EXPECT_EQ(state.MediaPath, step.Path);
    }
}

TEST(ChromeState, FieldsFromTheSettingsTheWindowAndTheEngine) {
    AppearanceSettings settings;
    // A loaded film that is not halted, at 30 of 120 seconds. The source points at the shared
    // settings object, so what a case changes there is seen by the build.
    const auto base = [&] {
        ChromeStateSource s;
        s.Settings = &settings;
        s.MediaPath = L"C:\\v\\Film.mkv";
        s.Halted = false;
        s.TimeUs = 30000000;
        s.LengthUs = 120000000;
        return s;
    };
    // Arrange and Check are plain function pointers, which only lambdas without captures convert
    // to; all they need therefore comes in as arguments.
    struct Case {
        const char* Name;
        void (*Arrange)(ChromeStateSource&, AppearanceSettings&);
        void (*Check)(const ViewerChromeState&);
    } cases[] = {
        {"gpu label 5 is iGPU", [](ChromeStateSource&, AppearanceSettings& a) { a.GPUChoice = GpuPreference(5); },
         [](const ViewerChromeState& v) { EXPECT_EQ(v.GpuLabel, L"iGPU"); }},
        {"gpu label -1 is Auto", [](ChromeStateSource&, AppearanceSettings& a) { a.GPUChoice = GpuPreference(-1); },
         [](const ViewerChromeState& v) { EXPECT_EQ(v.GpuLabel, L"Auto"); }},
        {"native is VLC Auto",
         [](ChromeStateSource& s, AppearanceSettings& a) {
             a.GPUChoice = GpuPreference::HighPerformance;
             // The native output decides the label even though a GPU has been chosen in the
             // settings.
             s.NativeOutput = true;
         },
         [](const ViewerChromeState& v) { EXPECT_EQ(v.GpuLabel, L"VLC Auto"); }},
        {"quarter through", [](ChromeStateSource&, AppearanceSettings&) {},
         [](const ViewerChromeState& v) {
             // 30000000 / 120000000 = 0.25. The cases below hold progress to 0..1: a time beyond
             // the length gives 1, and a length of 0 gives 0 instead of a division by zero.
             EXPECT_FLOAT_EQ(v.Progress, 0.25f);
             EXPECT_EQ(v.TimeText, L"00:30 / 02:00");
             EXPECT_EQ(v.Title, L"Film.mkv");
             EXPECT_TRUE(v.MediaLoaded);
             EXPECT_TRUE(v.AlwaysSet);
             EXPECT_FALSE(v.LastFlag);
         }},
        {"beyond the length", [](ChromeStateSource& s, AppearanceSettings&) { s.TimeUs = 500000000; },
         [](const ViewerChromeState& v) { EXPECT_FLOAT_EQ(v.Progress, 1.0f); }},
        {"length 0", [](ChromeStateSource& s, AppearanceSettings&) { s.LengthUs = 0; },
         [](const ViewerChromeState& v) { EXPECT_FLOAT_EQ(v.Progress, 0.0f); }},
        {"no player",
         [](ChromeStateSource& s, AppearanceSettings&) {
             // -1 stands for an unknown time or length. Both halves of the time text turn into
             // placeholders and progress stays at 0.
             s.TimeUs = -1;
             s.LengthUs = -1;
             s.MediaPath.clear();
         },
         [](const ViewerChromeState& v) {
             EXPECT_FLOAT_EQ(v.Progress, 0.0f);
             EXPECT_EQ(v.TimeText, L"--:-- / --:--");
             EXPECT_EQ(v.Title, L"No video selected");
             EXPECT_FALSE(v.MediaLoaded);
         }},
        {"starting", [](ChromeStateSource& s, AppearanceSettings&) { s.EngineStarting = true; },
         [](const ViewerChromeState& v) { EXPECT_EQ(v.Title, L"Opening video engine..."); }},
        {"confirmed badges and requests",
         [](ChromeStateSource& s, AppearanceSettings& a) {
             // A state of 2 counts as confirmed and lights the badge. A later case sets the HDR
             // state to 1 and gets none.
             s.VsrState = 2;
             s.HdrState = 2;
             a.VSRRequested = true;
             a.RTXHDRRequested = true;
         },
         [](const ViewerChromeState& v) {
             EXPECT_TRUE(v.VsrBadge);
             EXPECT_TRUE(v.RtxHdrBadge);
             EXPECT_TRUE(v.VsrRequested);
             EXPECT_TRUE(v.RtxHdrRequested);
         }},
        {"halted hides the badges",
         [](ChromeStateSource& s, AppearanceSettings& a) {
             s.VsrState = 2;
             s.HdrState = 2;
             // Halting hides badges that are otherwise confirmed, but the request flag still
             // reports what the settings ask for.
             s.Halted = true;
             a.VSRRequested = true;
         },
         [](const ViewerChromeState& v) {
             EXPECT_FALSE(v.VsrBadge);
             EXPECT_FALSE(v.RtxHdrBadge);
             EXPECT_TRUE(v.VsrRequested);
             EXPECT_TRUE(v.Halted);
         }},
        {"requested but not confirmed", [](ChromeStateSource& s, AppearanceSettings&) { s.HdrState = 1; },
         [](const ViewerChromeState& v) { EXPECT_FALSE(v.RtxHdrBadge); }},
        {"fresh probe decides HDR",
         [](ChromeStateSource& s, AppearanceSettings&) {
             // A fresh probe outranks the applied colour space: the display is reported as not
             // HDR, so there is no HDR presentation. Advanced colour being on then makes it SDR on
             // an HDR display.
             s.ProbeFresh = true;
             s.DisplayHdr = false;
             s.HdrColorSpaceApplied = true;
             s.AdvancedColorEnabled = true;
         },
         [](const ViewerChromeState& v) {
             EXPECT_FALSE(v.HdrPresentation);
             EXPECT_TRUE(v.SdrOnHdrDisplay);
         }},
        {"stale probe: the colour space decides",
         [](ChromeStateSource& s, AppearanceSettings&) {
             // ProbeFresh keeps its default here, so the applied colour space alone means HDR
             // presentation, which also rules out the SDR on HDR flag.
             s.HdrColorSpaceApplied = true;
             s.AdvancedColorEnabled = true;
         },
         [](const ViewerChromeState& v) {
             EXPECT_TRUE(v.HdrPresentation);
             EXPECT_FALSE(v.SdrOnHdrDisplay);
         }},
        {"stale probe on the native output",
         [](ChromeStateSource& s, AppearanceSettings&) {
             s.HdrColorSpaceApplied = true;
             // With the native output the applied colour space no longer counts as HDR
             // presentation.
             s.NativeOutput = true;
         },
         [](const ViewerChromeState& v) { EXPECT_FALSE(v.HdrPresentation); }},
        {"glass needs composites",
         [](ChromeStateSource& s, AppearanceSettings&) {
             // Requested glass with ready shaders is not yet active; the next case adds a
             // composite count of 3 and it becomes so.
             s.GlassRequested = true;
             s.GlassShadersReady = true;
         },
         [](const ViewerChromeState& v) { EXPECT_FALSE(v.GpuGlassActive); }},
        {"glass active",
         [](ChromeStateSource& s, AppearanceSettings&) {
             s.GlassRequested = true;
             s.GlassShadersReady = true;
             s.GlassCompositeCount = 3;
         },
         [](const ViewerChromeState& v) { EXPECT_TRUE(v.GpuGlassActive); }},
        {"stream line of the same path only",
         [](ChromeStateSource& s, AppearanceSettings&) {
             s.StreamInfoPath = L"C:\\v\\film.mkv";  // differs in case
             s.StreamInfoText = L"H.264";
             s.DecodeLabel = L"AAC";
         },
         [](const ViewerChromeState& v) {
             // Paths are compared with case, so Film.mkv and film.mkv do not match. The mismatch
             // drops the audio label along with the stream line, which keeps another file's
             // details off the bar.
             EXPECT_TRUE(v.StreamLine.empty());
             EXPECT_TRUE(v.AudioDecode.empty());
         }},
        {"stream line copied",
         [](ChromeStateSource& s, AppearanceSettings&) {
             s.StreamInfoPath = s.MediaPath;
             s.StreamInfoText = L"H.264";
             s.DecodeLabel = L"AAC";
         },
         [](const ViewerChromeState& v) {
             EXPECT_EQ(v.StreamLine, L"H.264");
             EXPECT_EQ(v.AudioDecode, L"AAC");
         }},
        {"luminance only when measured", [](ChromeStateSource& s, AppearanceSettings&) { s.LuminanceTop = 0.4f; },
         [](const ViewerChromeState& v) { EXPECT_FLOAT_EQ(v.LuminanceTop, -1.0f); }},
        {"adaptive glass",
         [](ChromeStateSource&, AppearanceSettings& a) {
             a.AdaptiveInterface = true;
             // View mode 2 is passed through as a number and is not the fit mode.
             a.VideoViewMode = VideoScaling(2);
         },
         [](const ViewerChromeState& v) {
             EXPECT_TRUE(v.AdaptiveGlass);
             EXPECT_FALSE(v.FitMode);
             EXPECT_EQ(v.ViewMode, 2);
         }},
        {"gallery shown: no adaptive glass",
         [](ChromeStateSource&, AppearanceSettings& a) {
             a.AdaptiveInterface = true;
             // This setting alone takes adaptive glass away although the interface option is on.
             a.Explorer = true;
         },
         [](const ViewerChromeState& v) { EXPECT_FALSE(v.AdaptiveGlass); }},
        {"dark mode: no adaptive glass",
         [](ChromeStateSource&, AppearanceSettings& a) {
             a.AdaptiveInterface = true;
             // A dark mode of 10 percent is enough to turn adaptive glass off, and the percent
             // itself still reaches the state.
             a.UiDarkModePercent = 10;
         },
         [](const ViewerChromeState& v) {
             EXPECT_FALSE(v.AdaptiveGlass);
             EXPECT_EQ(v.DarkMode, 10);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The reset has to come before Arrange, or one case's settings would leak into the next.
        // It assigns to the same object, so the pointer in the source stays valid.
        settings = AppearanceSettings{};
        ChromeStateSource source = base();
        c.Arrange(source, settings);
        c.Check(BuildViewerChromeState(source));
    }
}

}  // namespace
