// The main window's geometry (chrome metrics, glass regions, aspects, window fit, seek
// step), media time text and the renderer evidence rules.
#include "mainwindow/ChromeMetrics.h"
#include "mainwindow/LayoutPass.h"
#include "mainwindow/PlayerHostWindow.h"
#include "mainwindow/RendererEvidence.h"
#include "mainwindow/StatusText.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

ChromeMetrics Metrics(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::int32_t sx, std::int32_t sw,
                      std::int32_t by, std::int32_t tw, std::int32_t bh, std::int32_t lx, std::int32_t lw,
                      std::int32_t px, float scale) {
    return {x, y, w, h, sx, y, sw, h, px, by, tw, bh, lx, by, lw, bh, scale};
}

TEST(MainWindowHelpers, ChromeMetricsOfKnownWindows) {
    const struct {
        std::int32_t W, H;
        float Dpi;
        bool Modern, Fullscreen;
        ChromeMetrics Expected;
    } cases[] = {
        {1920, 1080, 1.0f, true, false, Metrics(654, 11, 611, 58, 1272, 112, 970, 248, 94, 276, 1628, 16, 1.0f)},
        {1920, 1080, 1.0f, false, false, Metrics(690, 3, 531, 39, 1228, 112, 996, 194, 84, 194, 1726, 0, 1.0f)},
        {1280, 720, 1.5f, true, true,
         Metrics(285, 13, 710, 67, 1003, 130, 592, 288, 109, 321, 940, 19, 720.0f / 620.0f)},
    };
    for (const auto& c : cases) {
        const ChromeMetrics m = ComputeChromeMetrics(c.W, c.H, c.Dpi, 100, c.Modern, c.Fullscreen);
        EXPECT_EQ(m, c.Expected) << c.W << "x" << c.H << " modern=" << c.Modern << " top=(" << m.TopBarX << ","
                                 << m.TopBarY << "," << m.TopBarWidth << "," << m.TopBarHeight << ") switch=("
                                 << m.SwitcherX << "," << m.SwitcherWidth << ") bottom=(" << m.TransportX << ","
                                 << m.TransportY << "," << m.TransportWidth << "," << m.TransportHeight << ","
                                 << m.TimelineX << "," << m.TimelineWidth << ")";
    }
}

TEST(MainWindowHelpers, ChromeMetricsOfUnusableInputsStayInsideTheClient) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        std::int32_t W, H;
        float Dpi;
        std::int32_t Percent;
    } cases[] = {{1, 1, 1.0f, 100},       {0, 0, 1.0f, 100},      {-50, -7, 1.0f, 100},
                 {1920, 1080, 0.0f, 100}, {1920, 1080, nan, 100}, {1920, 1080, inf, 100},
                 {1920, 1080, -2.0f, 0},  {640, 360, 1.0f, 5000}, {INT32_MAX, INT32_MAX, 3.0f, 107}};
    for (const auto& c : cases) {
        for (const bool modern : {true, false}) {
            for (const bool fullscreen : {true, false}) {
                const ChromeMetrics m = ComputeChromeMetrics(c.W, c.H, c.Dpi, c.Percent, modern, fullscreen);
                const std::int32_t w = std::max(c.W, 1);
                const std::int32_t h = std::max(c.H, 1);
                const std::int32_t rects[4][4] = {{m.TopBarX, m.TopBarY, m.TopBarWidth, m.TopBarHeight},
                                                  {m.SwitcherX, m.SwitcherY, m.SwitcherWidth, m.SwitcherHeight},
                                                  {m.TransportX, m.TransportY, m.TransportWidth, m.TransportHeight},
                                                  {m.TimelineX, m.TimelineY, m.TimelineWidth, m.TimelineHeight}};
                for (const auto& r : rects) {
                    EXPECT_TRUE(r[0] >= 0 && r[0] <= w - 1 && r[1] >= 0 && r[1] <= h - 1 && r[2] >= 1 && r[3] >= 1)
                        << c.W << "x" << c.H << " dpi=" << c.Dpi << " rect=(" << r[0] << "," << r[1] << "," << r[2]
                        << "," << r[3] << ")";
                }
                EXPECT_TRUE(m.Scale >= 0.65f && m.Scale <= 3.0f) << m.Scale;
            }
        }
    }
    EXPECT_FLOAT_EQ(ComputeChromeMetrics(1, 1, 1.0f, 100, true, false).Scale, 0.65f);
}

TEST(MainWindowHelpers, InterfaceScaleIsClampedAndDpiCountsAtLeastHalf) {
    const auto at = [](float dpi, std::int32_t percent) {
        return ComputeChromeMetrics(2560, 1440, dpi, percent, true, false);
    };
    EXPECT_EQ(at(1.0f, -20), at(1.0f, 70));
    EXPECT_EQ(at(1.0f, 69), at(1.0f, 70));
    EXPECT_EQ(at(1.0f, 108), at(1.0f, 107));
    EXPECT_EQ(at(1.0f, INT32_MAX), at(1.0f, 107));
    EXPECT_FLOAT_EQ(at(1.0f, 70).Scale, 0.7f);
    EXPECT_FLOAT_EQ(at(1.0f, 107).Scale, 1.07f);
    // In the chrome scale a DPI scale below 0.5 counts as 0.5.
    EXPECT_FLOAT_EQ(at(0.0f, 107).Scale, 0.65f);
    EXPECT_FLOAT_EQ(at(0.1f, 107).Scale, at(0.5f, 107).Scale);
    EXPECT_FLOAT_EQ(ComputeChromeMetrics(2560, 1440, 0.0f, 100, true, false).Scale,
                    ComputeChromeMetrics(2560, 1440, 0.5f, 100, true, false).Scale);
}

TEST(MainWindowHelpers, OverlayLimitIsTheBottomBarsEdgeWithinTheHeight) {
    const struct {
        std::int32_t W, H;
        bool Modern;
        std::int32_t Limit;
    } cases[] = {{1920, 1080, true, 970}, {1920, 1080, false, 996}, {1920, 0, true, 0},
                 {1920, -40, true, 0},    {0, 0, false, 0},         {1, 1, true, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(OverlayBottomLimit(c.W, c.H, 1.0f, 100, c.Modern, false), c.Limit) << c.W << "x" << c.H;
    for (const std::int32_t h : {1, 2, 5, 30, 100, 700}) {
        const std::int32_t limit = OverlayBottomLimit(400, h, 0.0f, 500, true, true);
        EXPECT_TRUE(limit >= 0 && limit <= h) << h << " -> " << limit;
    }
}

TEST(MainWindowHelpers, GlassIsOnOnlyWhenEveryConditionHolds) {
    GlassConditions on;
    on.WindowsExist = on.EngineReady = on.HasMediaPath = on.MediaPresented = on.Modern = true;
    on.PresentedFrames = 1;
    on.MatteGlassPercent = 100;
    ASSERT_TRUE(IsGlassEnabled(on));

    const struct {
        const char* Failing;
        void (*Break)(GlassConditions&);
    } cases[] = {
        {"no windows", [](GlassConditions& c) { c.WindowsExist = false; }},
        {"engine not ready", [](GlassConditions& c) { c.EngineReady = false; }},
        {"no media", [](GlassConditions& c) { c.HasMediaPath = false; }},
        {"before the first presented frame", [](GlassConditions& c) { c.MediaPresented = false; }},
        {"no frame counted", [](GlassConditions& c) { c.PresentedFrames = 0; }},
        {"Classic theme", [](GlassConditions& c) { c.Modern = false; }},
        {"chrome auto-hidden, panel closed", [](GlassConditions& c) { c.ChromeHidden = true; }},
        {"gallery shown", [](GlassConditions& c) { c.GalleryShown = true; }},
        {"native output", [](GlassConditions& c) { c.NativeOutput = true; }},
        {"strength 0", [](GlassConditions& c) { c.MatteGlassPercent = 0; }},
        {"strength negative", [](GlassConditions& c) { c.MatteGlassPercent = -5; }},
    };
    for (const auto& c : cases) {
        GlassConditions conditions = on;
        c.Break(conditions);
        EXPECT_FALSE(IsGlassEnabled(conditions)) << c.Failing;
    }
    // The open settings panel keeps glass on over hidden chrome and floors the strength at 35.
    GlassConditions panel = on;
    panel.SettingsPanelVisible = true;
    panel.ChromeHidden = true;
    panel.MatteGlassPercent = 0;
    EXPECT_TRUE(IsGlassEnabled(panel));
    panel.GalleryShown = true;
    EXPECT_FALSE(IsGlassEnabled(panel));
}

TEST(MainWindowHelpers, LayoutPassIsLoggedOnChangedInputsOnly) {
    HMONITOR one = reinterpret_cast<HMONITOR>(std::uintptr_t{0x10001});
    HMONITOR two = reinterpret_cast<HMONITOR>(std::uintptr_t{0x10002});
    const LayoutInputs last{one, 96, 800, 500, false};
    const LayoutInputs lastPending{one, 96, 800, 500, true};
    const struct {
        const char* Name;
        bool DiagnosticsOn;
        LayoutInputs Current, Last;
        bool Logged;
    } cases[] = {
        {"first pass after the log starts", true, last, LayoutInputs{}, true},
        {"the same inputs", true, last, last, false},
        {"diagnostics off", false, LayoutInputs{two, 144, 1, 1, true}, last, false},
        {"another monitor", true, LayoutInputs{two, 96, 800, 500, false}, last, true},
        {"another DPI", true, LayoutInputs{one, 144, 800, 500, false}, last, true},
        {"another width", true, LayoutInputs{one, 96, 801, 500, false}, last, true},
        {"another height", true, LayoutInputs{one, 96, 800, 499, false}, last, true},
        {"a resize became pending", true, lastPending, last, true},
        {"a resize stopped being pending", true, last, lastPending, false},
        {"a resize still pending", true, lastPending, lastPending, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsLayoutPassLogged(c.DiagnosticsOn, c.Current, c.Last), c.Logged) << c.Name;
    }
}

TEST(MainWindowHelpers, GlassRegionsAreTheBarsRelativeToTheSurface) {
    const ChromeMetrics m = ComputeChromeMetrics(1920, 1080, 1.0f, 100, true, false);
    const GlassRegionSet atOrigin = {GlassRegion{654, 11, 1265, 69, 0}, GlassRegion{1274, 17, 1382, 63, 0},
                                     GlassRegion{16, 970, 264, 1064, 0}, GlassRegion{276, 970, 1904, 1064, 0}};
    EXPECT_EQ(ComputeGlassRegions(m, 0, 0), atOrigin);
    const GlassRegionSet shifted = ComputeGlassRegions(m, 10, -20);
    for (std::size_t i = 0; i < shifted.size(); ++i) {
        EXPECT_EQ(shifted[i].Left, atOrigin[i].Left - 10) << i;
        EXPECT_EQ(shifted[i].Bottom, atOrigin[i].Bottom + 20) << i;
    }
    // A wider switcher keeps its inset in proportion: k = 130 / 112.
    const GlassRegion switcher = ComputeGlassRegions(ComputeChromeMetrics(1280, 720, 1.5f, 100, true, true), 0, 0)[1];
    EXPECT_EQ(switcher, (GlassRegion{1005, 20, 1131, 73, 0}));
}

TEST(MainWindowHelpers, GlassRegionsOfRealWindowsAreRelativeToTheSurface) {
    HWND main = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 30, 50, 1280, 720, nullptr, nullptr, nullptr,
                                nullptr);
    ASSERT_NE(main, nullptr);
    HWND surface =
        CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 40, 1280, 600, main, nullptr, nullptr, nullptr);
    ASSERT_NE(surface, nullptr);
    const float dpiScale = static_cast<float>(GetDpiForWindow(main)) / 96.0f;
    const GlassRegionSet regions = ComputeWindowGlassRegions(main, surface, 100, false);
    EXPECT_EQ(regions, ComputeGlassRegions(ComputeChromeMetrics(1280, 720, dpiScale, 100, true, false), 0, 40));
    // The top bar lies above a surface that starts 40 pixels down.
    EXPECT_LT(regions[0].Top, 0);
    DestroyWindow(surface);
    EXPECT_EQ(ComputeWindowGlassRegions(main, surface, 100, false), GlassRegionSet{});
    DestroyWindow(main);
}

TEST(MainWindowHelpers, DpiHelpers) {
    const struct {
        std::int32_t Value, Dpi, Scaled;
    } cases[] = {{10, 96, 10},   {10, 0, 10}, {10, -300, 10}, {10, 144, 15},
                 {10, 1000, 80}, {1, 120, 1}, {3, 120, 4},    {INT32_MAX, 768, INT32_MAX}};
    for (const auto& c : cases) EXPECT_EQ(ScaleForDpi(c.Value, c.Dpi), c.Scaled) << c.Value << "@" << c.Dpi;

    EXPECT_EQ(DpiScaledGap(nullptr), 6);  // no window: DPI 0
    HWND window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(DpiScaledGap(window), std::max(MulDiv(12, static_cast<int>(GetDpiForWindow(window)), 96), 6));
    EXPECT_GE(DpiScaledGap(window), 12);
    DestroyWindow(window);
}

TEST(MainWindowHelpers, SeekStep) {
    constexpr std::int64_t max = INT64_MAX;
    const struct {
        std::int64_t Position, Length;
        std::int32_t Direction;
        std::int64_t Target;
    } cases[] = {{20000000, 0, -1, 0},
                 {10000000, 25000000, +1, 25000000},
                 {100, 0, 0, -1},
                 {-1, 0, +1, -1},
                 {45000000, 600000000, -7, 15000000},
                 {45000000, 600000000, +3, 75000000},
                 {45000000, 0, +1, 75000000},
                 {max, 0, +1, max},
                 {max - 1, -5, +1, max},
                 {max - 30000000, 0, +1, max},
                 {max, 100, +1, 100},
                 {max, 0, -1, max - 30000000},
                 {max, max, +1, max}};
    for (const auto& c : cases)
        EXPECT_EQ(ClampSeekWindow(c.Position, c.Length, c.Direction), c.Target)
            << c.Position << " " << c.Length << " " << c.Direction;
}

TEST(MainWindowHelpers, AspectFitWindow) {
    const RECT work{0, 0, 1920, 1040};
    const RECT window{100, 100, 1420, 920};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const double aspect : {0.0, -1.0, nan, inf, -inf})
        EXPECT_FALSE(ComputeAspectFitWindow(window, work, aspect, 80, 740, 400, 24).Valid) << aspect;
    EXPECT_FALSE(ComputeAspectFitWindow(RECT{5, 5, 5, 100}, work, 1.5, 80, 740, 400, 24).Valid);
    EXPECT_FALSE(ComputeAspectFitWindow(window, RECT{0, 10, 100, 10}, 1.5, 80, 740, 400, 24).Valid);

    const struct {
        RECT Current, Work;
        double Aspect;
        std::int32_t Chrome, MinW, MinH, Margin;
        RECT Expected;
        bool Meets;
    } cases[] = {
        // 16:9 keeps the window's height and centres the new width on it.
        {window, work, 16.0 / 9.0, 80, 740, 400, 24, {102, 100, 1418, 920}, true},
        // Aspect 4 in a work area 1000 wide: at most 1000 x 250, below the minimums.
        {{100, 100, 900, 700}, {0, 0, 1000, 1000}, 4.0, 0, 740, 400, 0, {100, 300, 900, 500}, false},
        // A small window grows to the minimum and stays inside the band below the margin.
        {{0, 0, 300, 200}, work, 16.0 / 9.0, 0, 740, 400, 24, {0, 24, 740, 440}, true},
    };
    for (const auto& c : cases) {
        const AspectFitWindowResult r =
            ComputeAspectFitWindow(c.Current, c.Work, c.Aspect, c.Chrome, c.MinW, c.MinH, c.Margin);
        EXPECT_TRUE(r.Valid);
        EXPECT_EQ(r.MeetsMinimum, c.Meets) << c.Aspect;
        EXPECT_TRUE(EqualRect(&r.Rect, &c.Expected))
            << "(" << r.Rect.left << "," << r.Rect.top << "," << r.Rect.right << "," << r.Rect.bottom << ")";
    }

    // Rectangles at the INT32 extremes: the result lies inside the work area.
    const RECT huge{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
    const RECT farWork{INT32_MAX - 2000, INT32_MAX - 1200, INT32_MAX, INT32_MAX};
    for (const auto& [current, area] : {std::pair{huge, work}, std::pair{window, farWork}, std::pair{huge, huge}}) {
        const AspectFitWindowResult r = ComputeAspectFitWindow(current, area, 16.0 / 9.0, 80, 740, 400, 24);
        ASSERT_TRUE(r.Valid);
        EXPECT_TRUE(r.Rect.left >= area.left && r.Rect.right <= area.right && r.Rect.top >= area.top &&
                    r.Rect.bottom <= area.bottom && r.Rect.right > r.Rect.left && r.Rect.bottom > r.Rect.top)
            << "(" << r.Rect.left << "," << r.Rect.top << "," << r.Rect.right << "," << r.Rect.bottom << ")";
    }
}

TEST(MainWindowHelpers, EngineAspectsFollowTheSampleAspect) {
    VlcBackend engine;
    const struct {
        std::uint32_t W, H, N, D;
        float Frame, Display;
    } cases[] = {{720, 576, 16, 15, 1.25f, 1.25f * 16.0f / 15.0f},
                 {1920, 1080, 0, 0, 1920.0f / 1080.0f, 1920.0f / 1080.0f},
                 {1920, 1080, 4, 0, 1920.0f / 1080.0f, 1920.0f / 1080.0f},
                 {0, 1080, 1, 1, 0.0f, 0.0f},
                 {1920, 0, 1, 1, 0.0f, 0.0f}};
    for (const auto& c : cases) {
        MediaStreamInfo info;
        info.Width = c.W;
        info.Height = c.H;
        info.SampleAspectNum = c.N;
        info.SampleAspectDen = c.D;
        UpdateDisplayAspect(engine, info);
        const VideoOutputStatus status = engine.VideoOutput().Status();
        EXPECT_FLOAT_EQ(status.StorageAspect, c.Frame) << c.W << "x" << c.H;
        EXPECT_FLOAT_EQ(status.DisplayAspect, c.Display) << c.W << "x" << c.H;
    }
}

TEST(MainWindowHelpers, DisplayAspect) {
    const struct {
        std::uint32_t W, H, N, D;
        double Aspect;
    } cases[] = {{1920, 1080, 0, 0, 1920.0 / 1080.0},
                 {720, 576, 16, 15, 720.0 / 576.0 * 16.0 / 15.0},
                 {720, 576, 16, 0, 1.25},
                 {1, 200, 1, 1, 0.0},
                 {200, 1, 1, 1, 0.0},
                 {0, 1080, 1, 1, 0.0},
                 {1920, 0, 1, 1, 0.0},
                 {100, 1, 1, 1, 0.0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(ComputeDisplayAspect(c.W, c.H, c.N, c.D), c.Aspect) << c.W << "x" << c.H;
}

TEST(MainWindowHelpers, AnEpochIsTheActiveHandleOnlyOnTheOwnOutputWithAPlayer) {
    const struct {
        std::uint64_t Pending, Active;
        bool Native, Player, Expected;
    } cases[] = {
        {7, 7, false, true, true}, {7, 8, false, true, false},  {0, 0, false, true, false},
        {7, 7, true, true, false}, {7, 7, false, false, false}, {0, 7, false, true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsSameActiveHandle(c.Pending, c.Active, c.Native, c.Player), c.Expected)
            << c.Pending << " " << c.Active << " " << c.Native << " " << c.Player;
    }
}

TEST(MainWindowHelpers, RtxHdrIsConfirmedOnlyWithEveryFlagPqAndRgb10A2) {
    const RtxHdrRuntimeEvidence all{true, true, true, true, true, true, 2, 2};
    EXPECT_TRUE(IsRuntimeRtxHdrConfirmed(all));
    // Each flag alone missing, and the other transfers and formats.
    bool RtxHdrRuntimeEvidence::*flags[] = {
        &RtxHdrRuntimeEvidence::HdrRequested,        &RtxHdrRuntimeEvidence::HdrGenerateActive,
        &RtxHdrRuntimeEvidence::HdrColorSpaceActive, &RtxHdrRuntimeEvidence::TrueHdrPq10Available,
        &RtxHdrRuntimeEvidence::StatusKnown,         &RtxHdrRuntimeEvidence::StatusHdrActive};
    for (auto flag : flags) {
        RtxHdrRuntimeEvidence missing = all;
        missing.*flag = false;
        EXPECT_FALSE(IsRuntimeRtxHdrConfirmed(missing));
    }
    for (std::uint32_t code : {0u, 1u, 3u, 4u, 5u}) {
        RtxHdrRuntimeEvidence transfer = all;
        transfer.CallbackTransfer = code;
        EXPECT_FALSE(IsRuntimeRtxHdrConfirmed(transfer)) << "transfer " << code;
        RtxHdrRuntimeEvidence format = all;
        format.SurfaceFormat = code;
        EXPECT_FALSE(IsRuntimeRtxHdrConfirmed(format)) << "format " << code;
    }
}

TEST(MainWindowHelpers, MediaTimeText) {
    const struct {
        std::int64_t Us;
        const wchar_t* Text;
    } cases[] = {{-1, L"--:--"},           {0, L"00:00"},
                 {59999999, L"00:59"},     {3599000000, L"59:59"},
                 {3600000000, L"1:00:00"}, {36000000000, L"10:00:00"}};
    for (const auto& c : cases) EXPECT_EQ(FormatMediaTime(c.Us), c.Text) << c.Us;
}

}  // namespace
