// The bars' pushed pictures: the glass body's colour and shades at chosen interior points
// (GDI+ under Wine does not anti-alias fills: interiors only, never edges), the Fit and
// Fill highlight, play and pause, the seek thumb's clamp, the compact divider; the text
// rules, the speed text and the gear outline as tables.
#include "chrome/BarPainting.h"
#include "chrome/ChromeBarGeometry.h"
#include "chrome/ViewerChromeWindows.h"

#include "ChromeTestHost.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <limits>
#include <string>

using chrometest::KeepingPush;
using chrometest::RecordingHost;

namespace {

// Creates the bars in a host window, applies a state and lays them out, then lets a test read the
// pushed pictures. Bars is declared after Push and Host, so it is built after them and destroyed
// before them. Test coordinates are DIPs within a bar; Width, Height and Px convert with
// ChromeScale.
struct Painted {
    KeepingPush Push;
    RecordingHost Host;
    ViewerChromeWindows Bars{Push};
    Painted(const ViewerChromeState& state, int width = 1304, int height = 781) : Host(width, height) {
        EXPECT_TRUE(Bars.Create(Host.Window));
        Bars.ApplyState(state);
        Bars.Layout(width, height);
    }
    const KeepingPush::Picture& Picture(int bar) { return Push.Pictures[Bars.Bar(bar).Window]; }
    float Width(int bar) const {
        return static_cast<float>(Bars.Bar(bar).Rect.right - Bars.Bar(bar).Rect.left) / Bars.ChromeScale();
    }
    float Height(int bar) const {
        return static_cast<float>(Bars.Bar(bar).Rect.bottom - Bars.Bar(bar).Rect.top) / Bars.ChromeScale();
    }
    int Px(float dip) const { return static_cast<int>(std::lround(dip * Bars.ChromeScale())); }
    int Alpha(int bar, float x, float y) { return Picture(bar).Alpha(Px(x), Px(y)); }
    std::uint32_t At(int bar, float x, float y) { return Picture(bar).At(Px(x), Px(y)); }
};

ViewerChromeState Plain(bool modern) {
    ViewerChromeState state = chrometest::ModernState();
    state.ModernTheme = modern;
    state.Halo = 0;  // the halo's wide strokes reach the interior points
    return state;
}

TEST(BarPainting, TheClassicBodyIsOpaqueInTheInterfaceBaseColour) {
    Painted painted(Plain(false));
    // The body is sampled 5 DIPs past the first of six equal cells, at half height, well away from
    // the rounded corner that the second check reads at (0, 0).
    const float cell = painted.Width(0) / 6.0f;
    EXPECT_EQ(painted.At(0, cell + 5, painted.Height(0) / 2), 0xFF192739u);  // (25, 39, 57)
    EXPECT_EQ(painted.Alpha(0, 0, 0), 0) << "outside the rounded body stays transparent";
}

TEST(BarPainting, TheModernGlassAlphaFollowsOpacityDarkModeAndTheAdaptiveShade) {
    // Plain glass at full opacity has alpha 40, which opacity 50 halves to 20. A bright top adds
    // shade, more with HDR (72) than without (55). A luminance of -1 means unmeasured, and like
    // NaN it must leave the plain 40 even with adaptive glass on.
    const struct {
        const char* Name;
        int Opacity, DarkMode;
        bool Adaptive, Strong;
        float LumaTop;
        int Alpha;
    } cases[] = {
        {"plain", 100, 0, false, false, 1.0f, 40},
        {"half opacity", 50, 0, false, false, 1.0f, 20},
        {"dark mode", 100, 100, false, false, 1.0f, 182},
        {"adaptive, HDR, bright", 100, 0, true, true, 1.0f, 72},
        {"adaptive, SDR, bright", 100, 0, true, false, 1.0f, 55},
        {"adaptive, unmeasured", 100, 0, true, true, -1.0f, 40},
        {"adaptive, NaN", 100, 0, true, true, std::numeric_limits<float>::quiet_NaN(), 40},
    };
    for (const auto& c : cases) {
        ViewerChromeState state = Plain(true);
        state.Opacity = c.Opacity;
        state.DarkMode = c.DarkMode;
        state.AdaptiveGlass = c.Adaptive;
        state.HdrPresentation = c.Strong;
        state.LuminanceTop = c.LumaTop;
        state.LuminanceBottom = 1.0f;  // the command bar reads the top value only
        Painted painted(state);
        const float cell = painted.Width(0) / 6.0f;
        EXPECT_NEAR(painted.Alpha(0, cell + 5, painted.Height(0) / 2), c.Alpha, 2) << c.Name;
    }
}

TEST(BarPainting, TheViewModeHighlightsFitFillOrNeither) {
    // Samples 3 DIPs past the pill's left radius, clear of its rounded end: for a bar 66 high the
    // radius is 22 and the point lies 32 DIPs into the cell. Cell 4 stands for Fit, cell 5 for
    // Fill.
    const auto pillAlpha = [](Painted& painted, int cell) {
        const float c = painted.Width(0) / 6.0f;
        const float radius = (painted.Height(0) - 22) / 2;
        return painted.Alpha(0, c * cell + 7 + radius + 3, painted.Height(0) / 2);
    };
    // View mode 2 highlights neither cell, so its alpha is the base that the other two modes are
    // compared with.
    Painted none([] {
        ViewerChromeState s = Plain(true);
        s.ViewMode = 2;
        return s;
    }());
    const int base = pillAlpha(none, 4);
    EXPECT_EQ(pillAlpha(none, 5), base);
    for (const int mode : {0, 1}) {
        ViewerChromeState state = Plain(true);
        state.ViewMode = mode;
        Painted painted(state);
        EXPECT_GT(pillAlpha(painted, mode == 0 ? 4 : 5), base) << mode;
        EXPECT_EQ(pillAlpha(painted, mode == 0 ? 5 : 4), base) << mode;
    }
}

TEST(BarPainting, ThePlayButtonShowsATriangleWhenPausedAndTwoBarsWhenPlaying) {
    for (const bool modern : {true, false}) {
        ViewerChromeState state = Plain(modern);
        Painted paused(state);
        state.Playing = true;
        Painted playing(state);
        // Both pictures have the same size, so the paused bar's centre serves for the two. The
        // triangle covers it, while the pause bars lie beside it, which is why playing is read 5
        // DIPs to the left.
        const float cx = paused.Width(1) / 2;
        const float cy = paused.Height(1) / 2;
        EXPECT_GE(paused.Alpha(1, cx, cy), 0xF0) << modern;  // inside the triangle
        EXPECT_GE(playing.Alpha(1, cx - 5, cy), 0xF0) << modern;
        if (modern) EXPECT_LT(playing.Alpha(1, cx, cy), 0x80) << "the gap between the pause bars";
    }
}

TEST(BarPainting, TheSeekThumbSitsAtTheClampedPosition) {
    // The positions clamp to 0, 0.5, 1 and 1. NaN could not simply join them, because std::clamp
    // in the expected x would pass it through.
    for (const float position : {-0.2f, 0.5f, 1.7f, std::numeric_limits<float>::infinity()}) {
        ViewerChromeState state = Plain(true);
        state.Progress = position;
        Painted painted(state);
        const float w = painted.Width(2);
        ASSERT_FALSE(IsCompactTimeline(w, true));
        // These slots hold for the full layout, hence the check above. For a bar 1000 wide,
        // position 0.5 gives x = 184 + 391 * 0.5 = 379.5; 10 DIPs further right the opaque thumb
        // must have ended.
        const TimelineBarSlots s = ComputeTimelineBarSlots(w, true);
        const float x = s.SeekStart + s.SeekLength * std::clamp(position, 0.0f, 1.0f);
        EXPECT_EQ(painted.Alpha(2, x, 71), 255) << position;
        EXPECT_LT(painted.Alpha(2, x + 10, 71), 255) << position;
    }
}

TEST(BarPainting, TheCompactTimelineDrawsItsDividerBelowTheTitle) {
    Painted painted(Plain(true), 425, 400);
    const float w = painted.Width(2);
    ASSERT_TRUE(IsCompactTimeline(w, true)) << w;
    // The divider's row is compared with the glass 4 DIPs higher rather than with a fixed alpha,
    // so the body's own shade does not decide the result.
    EXPECT_GT(painted.Alpha(2, w / 2, 49), painted.Alpha(2, w / 2, 45) + 20);
    ASSERT_GE(painted.Picture(2).Width, 1);
}

TEST(BarPainting, ATitleLeavesInkInItsBox) {
    Painted painted(Plain(true));
    int ink = 0;
    // Samples 100 by 28 points, 2800 in all; an alpha above 200 counts as ink, since plain glass
    // stays far below it.
    for (float x = 34; x < 134; ++x) {
        for (float y = 8; y < 36; ++y) ink += painted.Alpha(2, x, y) > 200 ? 1 : 0;
    }
    EXPECT_GT(ink, 20);
}

TEST(BarTexts, TheTitleAndGpuRules) {
    // One state is carried from check to check, so their order matters: a notice wins over the
    // title, the title over the placeholder, and the GPU checks run with both still set.
    ViewerChromeState state;
    state.ModernTheme = true;
    EXPECT_EQ(TimelineTitleText(state), L"No video selected");
    state.Title = L"clip.mkv";
    EXPECT_EQ(TimelineTitleText(state), L"clip.mkv");
    state.Notice = L"Notice: switched";
    EXPECT_EQ(TimelineTitleText(state), L"Notice: switched") << "a notice hides the title";
    EXPECT_EQ(TimelineGpuText(state), L"GPU: waiting for video output");
    state.ModernTheme = false;
    EXPECT_EQ(TimelineGpuText(state), L"GPU: waiting");
    state.OutputLabel = L"D3D11";
    EXPECT_EQ(TimelineGpuText(state), L"GPU: D3D11");
}

// At most two decimals with the trailing zeros dropped: 1.25 is not "1.2x" or "1.3x".
TEST(BarTexts, TheSpeedTextKeepsTwoDecimals) {
    const double inf = std::numeric_limits<double>::infinity();
    // Rates that are not finite fall back to 1x, a tiny negative one rounds to 0x without a minus
    // sign, and 1e30 stops at 9999x.
    const struct {
        double Rate;
        bool Modern;
        const wchar_t* Text;
    } cases[] = {
        {1.25, false, L"1.25x"},      {1.0, false, L"1x"},       {0.5, false, L"0.5x"},
        {2.0, true, L"2x \x25BE"},    {1.333, false, L"1.33x"},  {-0.001, false, L"0x"},
        {std::nan(""), false, L"1x"}, {inf, true, L"1x \x25BE"}, {1e30, false, L"9999x"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatRateLabel(c.Rate, c.Modern), c.Text) << c.Rate;
}

TEST(BarGeometry, TheGearOutlineRunsClockwiseFromTheTopInFivePointsPerTooth) {
    const std::array<Gdiplus::PointF, 40> gear = ComputeGearOutline();
    const double pi = 3.14159265358979;
    // Index / 5 is the tooth and index % 5 the point on it: 5 is the first point of tooth 1, an
    // eighth of a turn after point 0, and 39 the last point of tooth 7. Angles start around -pi/2,
    // the top, and grow clockwise because y points down.
    const struct {
        int Index;
        double Angle, Radius;
    } cases[] = {{0, -pi / 2 - pi / 8, 0.693},
                 {2, -pi / 2 - 0.165, 1.0},
                 {3, -pi / 2 + 0.165, 1.0},
                 {4, -pi / 2 + 0.245, 0.735},
                 {5, -pi / 2 + pi / 4 - pi / 8, 0.693},
                 {39, -pi / 2 + 7 * pi / 4 + 0.245, 0.735}};
    for (const auto& c : cases) {
        EXPECT_NEAR(gear[c.Index].X, c.Radius * std::cos(c.Angle), 1e-5) << c.Index;
        EXPECT_NEAR(gear[c.Index].Y, c.Radius * std::sin(c.Angle), 1e-5) << c.Index;
    }
}

TEST(BarGeometry, TimelineSlotsAndCompactTrackAtTheirBounds) {
    const TimelineBarSlots modern = ComputeTimelineBarSlots(1000, true);
    EXPECT_FLOAT_EQ(modern.SeekStart, 184);
    EXPECT_FLOAT_EQ(modern.SeekLength, 391);
    // At width 1000 the seek, volume, audio and speed slots start at 184, 637, 730 and 917, which
    // leaves 1000 - 917 - 49 = 34 for the speed width.
    EXPECT_FLOAT_EQ(modern.VolumeStart, 184 + 391 + 17 + 45);
    EXPECT_FLOAT_EQ(modern.AudioStart, modern.VolumeStart + 72 + 21);
    EXPECT_FLOAT_EQ(modern.SpeedStart, modern.AudioStart + 80 + 20 + 67 + 20);
    EXPECT_FLOAT_EQ(modern.SpeedWidth, 1000 - modern.SpeedStart - 49);
    EXPECT_FLOAT_EQ(ComputeTimelineBarSlots(520, false).SeekLength, 50) << "never shorter than 50";
    EXPECT_FLOAT_EQ(ComputeTimelineBarSlots(0, false).SpeedWidth, 1);
    // The length is the width less the start and 16: 300 - 87 - 16 = 197. At width 50 that would
    // be -38, so the floor of 1 applies.
    const struct {
        float Width, Start, Length;
    } tracks[] = {{100, 72, 12}, {300, 87, 197}, {500, 112, 372}, {50, 72, 1}};
    for (const auto& t : tracks) {
        EXPECT_FLOAT_EQ(ComputeCompactSeekTrack(t.Width).Start, t.Start) << t.Width;
        EXPECT_FLOAT_EQ(ComputeCompactSeekTrack(t.Width).Length, t.Length) << t.Width;
    }
    // The limits themselves, 660 modern and 520 classic, belong to the full layout.
    EXPECT_TRUE(IsCompactTimeline(659.9f, true));
    EXPECT_FALSE(IsCompactTimeline(660, true));
    EXPECT_TRUE(IsCompactTimeline(519, false));
    EXPECT_FALSE(IsCompactTimeline(520, false));
    // A volume held in the compact layout posts nothing; a drag 30 DIPs left of the seek
    // track posts 0, one past its end 10000.
    EXPECT_EQ(ComputeDragCommand(6012, 100, 400, true).Command, 0);
    EXPECT_EQ(ComputeDragCommand(6011, 184 - 30, 1000, true).Value, 0);
    EXPECT_EQ(ComputeDragCommand(6011, 184 + 391 + 1, 1000, true).Value, 10000);
    EXPECT_EQ(ComputeDragCommand(6011, std::nanf(""), 1000, true).Value, 0);
}

}  // namespace
