// The viewer chrome's windows, layout and state on a real host: bar geometry at known and
// unusable sizes, what a changed state repaints or moves, hit tests, the switches, and a
// life cycle with calls out of order.
#include "chrome/ChromeMetrics.h"
#include "chrome/ViewerChromeWindows.h"
#include "common/ChromeCommandIds.h"

#include "ChromeTestHost.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using chrometest::KeepingPush;
using chrometest::Posted;
using chrometest::RecordingHost;

namespace {

// GetWindowRect answers in screen pixels even for a child, while the bars' stored rectangles are
// in host client pixels. The RECT is mapped as its two corner points.
RECT PlacedIn(HWND window, HWND host) {
    RECT placed{};
    GetWindowRect(window, &placed);
    MapWindowPoints(nullptr, host, reinterpret_cast<POINT*>(&placed), 2);
    return placed;
}

// A chrome on its own host, laid out and pushing into a recorder. Bars comes last, so it starts
// with a live push and host and goes before both of them.
struct Chrome {
    KeepingPush Push;
    RecordingHost Host;
    ViewerChromeWindows Bars{Push};
    Chrome(int width, int height, const ViewerChromeState& state = chrometest::ModernState()) : Host(width, height) {
        EXPECT_TRUE(Bars.Create(Host.Window));
        // The state goes in before the layout because the bars' geometry depends on its theme and
        // UI scale.
        Bars.ApplyState(state);
        Bars.Layout(width, height);
    }
    // Index 0 is the command bar, 1 the transport bar and 2 the timeline bar. Tests take
    // differences of this count, since creating and placing the bars may already have pushed.
    int Pushes(int index) const { return Push.PushesOf(Bars.Bar(index).Window); }
};

TEST(ViewerChromeLayout, BarsTakeTheMetricsRectanglesClippedToTheClientAndAtLeastOnePixel) {
    const struct {
        int Width, Height;
        bool Modern;
    } cases[] = {{1304, 781, true}, {1304, 781, false}, {850, 620, true},    {425, 620, true},
                 {200, 100, true},  {0, 0, true},       {100000, 781, true}, {-5, 40, false}};
    for (const auto& c : cases) {
        ViewerChromeState state = chrometest::ModernState();
        state.ModernTheme = c.Modern;
        // The host stays of a size the window system keeps; the layout takes the given one.
        Chrome chrome(std::clamp(c.Width, 1, 2000), std::max(c.Height, 1), state);
        // Repeats the layout with the unclamped size. The constructor used one the host can really
        // have, so this call is the one that brings in 0, -5 or 100000.
        chrome.Bars.Layout(c.Width, c.Height);
        const ChromeMetrics m = ComputeChromeMetrics(c.Width, c.Height, 1.0f, 100, c.Modern, false);
        // These RECTs hold x, y, width and height: right and bottom are sizes here, not edges. The
        // expected rectangle below adds them to left and top.
        const RECT metrics[3] = {{m.TopBarX, m.TopBarY, m.TopBarWidth, m.TopBarHeight},
                                 {m.TransportX, m.TransportY, m.TransportWidth, m.TransportHeight},
                                 {m.TimelineX, m.TimelineY, m.TimelineWidth, m.TimelineHeight}};
        EXPECT_FLOAT_EQ(chrome.Bars.ChromeScale(), m.Scale) << c.Width;
        for (int i = 0; i < 3; ++i) {
            const ChromeBar& bar = chrome.Bars.Bar(i);
            // What is left of the client beyond the bar's left edge, at most the bar's own width.
            // When the client ends at or before that edge the difference is zero or negative, and
            // the bar still gets one pixel.
            const long width = std::max<long>(std::min<long>(c.Width - metrics[i].left, metrics[i].right), 1);
            const long height = std::max<long>(std::min<long>(c.Height - metrics[i].top, metrics[i].bottom), 1);
            const RECT expected{metrics[i].left, metrics[i].top, metrics[i].left + width, metrics[i].top + height};
            EXPECT_TRUE(EqualRect(&bar.Rect, &expected)) << c.Width << "x" << c.Height << " bar " << i;
            const RECT placed = PlacedIn(bar.Window, chrome.Host.Window);
            // The 100000 wide layout is compared through the stored Rect only, since its host was
            // made 2000 wide and the real window's size is up to the window system.
            if (c.Width <= 2000)
                EXPECT_TRUE(EqualRect(&placed, &expected)) << c.Width << "x" << c.Height << " bar " << i;
            EXPECT_GE(chrome.Push.Pictures[bar.Window].Width, 1);
            EXPECT_GE(chrome.Push.Pictures[bar.Window].Height, 1);
        }
    }
}

// One field changed at a time, at each tolerance's edge: which bars are pushed and whether
// the bars move (a UI scale or theme change moves them at this size; fullscreen does not).
TEST(ViewerChromeState, ApplyStateRepaintsWhatChangedAndMovesOnlyForThemeFullscreenOrScale) {
    using Change = std::function<void(ViewerChromeState&)>;
    // A NaN difference makes every ordered comparison false, so a plain "changed by at least the
    // limit" test would ignore it. The row with this value requires a repaint of the command bar.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* Name;
        Change Apply;
        // The extra pushes expected of each bar. Rows in pairs enclose a tolerance: 0.0089 of
        // luminance is ignored and 0.01 counts, 0.0004 of position is ignored and 0.0006 counts,
        // and likewise 0.004 and 0.006 for the rate.
        int Command, Transport, Timeline;
    } cases[] = {
        {"nothing", [](ViewerChromeState&) {}, 0, 0, 0},
        {"opacity", [](ViewerChromeState& s) { s.Opacity = 99; }, 1, 1, 1},
        {"hdr dim", [](ViewerChromeState& s) { s.HdrPresentation = true; }, 1, 1, 1},
        {"glass", [](ViewerChromeState& s) { s.GpuGlassActive = true; }, 1, 1, 1},
        {"theme", [](ViewerChromeState& s) { s.ModernTheme = false; }, 1, 1, 1},
        {"view mode", [](ViewerChromeState& s) { s.ViewMode = 1; }, 1, 0, 0},
        {"gpu label", [](ViewerChromeState& s) { s.GpuLabel = L"iGPU"; }, 1, 0, 1},
        {"top luma 0.009", [](ViewerChromeState& s) { s.LuminanceTop = 0.5f + 0.0089f; }, 0, 0, 0},
        {"top luma 0.01", [](ViewerChromeState& s) { s.LuminanceTop = 0.51f; }, 1, 0, 0},
        {"top luma NaN", [nan](ViewerChromeState& s) { s.LuminanceTop = nan; }, 1, 0, 0},
        {"playing", [](ViewerChromeState& s) { s.Playing = true; }, 0, 1, 0},
        {"bottom luma", [](ViewerChromeState& s) { s.LuminanceBottom = 0.52f; }, 0, 1, 1},
        {"position 0.0004", [](ViewerChromeState& s) { s.Progress = 0.2504f; }, 0, 0, 0},
        {"position 0.0006", [](ViewerChromeState& s) { s.Progress = 0.2506f; }, 0, 0, 1},
        {"rate 0.004", [](ViewerChromeState& s) { s.PlaybackRate = 1.004f; }, 0, 0, 0},
        {"rate 0.006", [](ViewerChromeState& s) { s.PlaybackRate = 1.006f; }, 0, 0, 1},
        {"volume", [](ViewerChromeState& s) { s.Volume = 250; }, 0, 0, 1},
        {"notice", [](ViewerChromeState& s) { s.Notice = L"Notice: x"; }, 0, 0, 1},
        {"halted", [](ViewerChromeState& s) { s.Halted = true; }, 0, 0, 1},
        {"fullscreen", [](ViewerChromeState& s) { s.Fullscreen = true; }, 1, 1, 1},
        {"scale", [](ViewerChromeState& s) { s.Scale = 70; }, 1, 1, 1},
    };
    for (const auto& c : cases) {
        // A new state and a new chrome for each row, so one row's change is not part of the next
        // row's starting point.
        ViewerChromeState state = chrometest::ModernState();
        // Set here because the rows state absolute values: 0.51 is a step of 0.01 from this 0.5,
        // and 0.2504 a step of 0.0004 from the 0.25 below.
        state.LuminanceTop = 0.5f;
        state.LuminanceBottom = 0.5f;
        state.Progress = 0.25f;
        Chrome chrome(1304, 781, state);
        const RECT before = chrome.Bars.Bar(2).Rect;
        // Taken after the first layout, so the differences count the second ApplyState alone.
        const int pushed[3] = {chrome.Pushes(0), chrome.Pushes(1), chrome.Pushes(2)};
        c.Apply(state);
        chrome.Bars.ApplyState(state);
        EXPECT_EQ(chrome.Pushes(0) - pushed[0], c.Command) << c.Name;
        EXPECT_EQ(chrome.Pushes(1) - pushed[1], c.Transport) << c.Name;
        EXPECT_EQ(chrome.Pushes(2) - pushed[2], c.Timeline) << c.Name;
        const RECT after = chrome.Bars.Bar(2).Rect;
        const std::string name = c.Name;
        // EqualRect returns FALSE for a bar that moved. The timeline's rectangle stands for the
        // layout: fullscreen repaints all three bars and yet leaves it where it was.
        EXPECT_EQ(EqualRect(&before, &after) == FALSE, name == "scale" || name == "theme") << c.Name;
    }
}

TEST(ViewerChromeState, TheRepaintPushesEveryBarAndAnUnchangedStateNone) {
    Chrome chrome(850, 620);
    const int total = chrome.Push.Total;
    // Hands the chrome its own state back, which has to compare as unchanged in every field.
    chrome.Bars.ApplyState(chrome.Bars.State());
    EXPECT_EQ(chrome.Push.Total, total);
    chrome.Bars.InvalidateAndRepaint();
    // One push for each of the three bars. The preview popup and the overlay add none, as neither
    // is showing.
    EXPECT_EQ(chrome.Push.Total, total + 3);
}

TEST(ViewerChromeHitTest, APointOnAVisibleBarHitsWithTheRightAndBottomEdgesExcluded) {
    Chrome chrome(1304, 781);
    const RECT r = chrome.Bars.Bar(1).Rect;
    EXPECT_TRUE(chrome.Bars.HitTestBars(r.left, r.top));
    EXPECT_TRUE(chrome.Bars.HitTestBars(r.right - 1, r.bottom - 1));
    // The point just right of the transport bar may lie on the timeline bar, where a hit is
    // correct. The expectation fails only for a hit that the timeline does not explain.
    EXPECT_FALSE(chrome.Bars.HitTestBars(r.right, r.top) && !PtInRect(&chrome.Bars.Bar(2).Rect, {r.right, r.top}));
    EXPECT_FALSE(chrome.Bars.HitTestBars(r.left, r.bottom));
    EXPECT_FALSE(chrome.Bars.HitTestBars(-1, -1));
    // Compares addresses: FindBarAt has to return the chrome's own bar, not a copy of it.
    EXPECT_EQ(chrome.Bars.FindBarAt({r.left, r.top}), &chrome.Bars.Bar(1));
    chrome.Bars.SetVisible(false);
    // The rectangle is still stored while the bars are hidden, so the hit test must look at
    // visibility too.
    EXPECT_FALSE(chrome.Bars.HitTestBars(r.left, r.top));
    EXPECT_FALSE(IsWindowVisible(chrome.Bars.Bar(0).Window));
    chrome.Bars.SetVisible(true);
    EXPECT_TRUE(chrome.Bars.HitTestBars(r.left, r.top));
    EXPECT_FALSE(IsWindowVisible(chrome.Bars.OverlayWindow())) << "the overlay shows only when composed";
}

TEST(ViewerChromeLife, CreateAndDestroyTwiceAndCallsBeforeCreateOrAfterTheHostLeaveNothing) {
    KeepingPush push;
    ViewerChromeWindows chrome(push);
    // The calls up to BringToTop run with no windows at all. Each has to return quietly, and the
    // push count of 0 below shows that nothing was drawn for a missing bar.
    chrome.Layout(800, 600);
    chrome.ApplyState(chrometest::ModernState());
    chrome.InvalidateAndRepaint();
    chrome.SetVisible(true);
    chrome.BringToTop();
    EXPECT_FALSE(chrome.HitTestBars(0, 0));
    EXPECT_EQ(push.Total, 0);
    EXPECT_FALSE(chrome.Create(nullptr));
    {
        RecordingHost host(800, 600);
        ASSERT_TRUE(chrome.Create(host.Window));
        // The answer is true without a second set of windows being needed, so callers may ask for
        // the chrome again.
        ASSERT_TRUE(chrome.Create(host.Window)) << "a second Create answers true";
        const HWND bar = chrome.Bar(0).Window;
        EXPECT_EQ(GetParent(bar), host.Window);
        EXPECT_EQ(GetWindowLongW(bar, GWL_EXSTYLE) & (WS_EX_LAYERED | WS_EX_ACCEPTFILES),
                  WS_EX_LAYERED | WS_EX_ACCEPTFILES);
        chrome.Destroy();
        chrome.Destroy();
        EXPECT_FALSE(IsWindow(bar));
        // Left alive on purpose: the end of this block destroys the host, and Windows destroys the
        // child bars with it, without a call to Destroy.
        ASSERT_TRUE(chrome.Create(host.Window)) << "created again after Destroy";
    }
    // The host is gone and took the bars with it.
    chrome.InvalidateAndRepaint();
    chrome.Layout(800, 600);
    // The cast is allowed because the chrome itself is not const; Bar() just returns a const view
    // of it.
    ChromeBar& bar = const_cast<ChromeBar&>(chrome.Bar(2));
    // The bar's record outlives its window here, so a click on it has no host left to post to and
    // must simply return.
    chrome.OnBarClick(bar, 10, 10);
    chrome.Destroy();
}

TEST(ViewerChromeSwitches, LayeredForcedWinsAndOnlyShortValuesStartingWithOneCount) {
    // Values count when they start with 1 and are short: "1x" and "10" do, the eight characters of
    // "11111111" do not. With both variables set, layered wins and composition is not allowed.
    const struct {
        const wchar_t* Layered;
        const wchar_t* Dcomp;
        bool Forced, Allowed;
    } cases[] = {
        {nullptr, nullptr, false, false},     {nullptr, L"1", false, true},     {L"1", L"1", true, false},
        {L"1x", nullptr, true, false},        {L"11111111", L"1", false, true}, {L"0", L"10", false, true},
        {nullptr, L"11111111", false, false},
    };
    for (const auto& c : cases) {
        // Set before the chrome is made, so the values are in place whenever it reads them. A null
        // value removes the variable, which is how the unset rows are made.
        SetEnvironmentVariableW(L"Q9_PLAYER_UI_LAYERED", c.Layered);
        SetEnvironmentVariableW(L"Q9_PLAYER_UI_DCOMP_HUD", c.Dcomp);
        Chrome chrome(640, 360);
        EXPECT_EQ(chrome.Bars.IsLayeredForced(), c.Forced) << (c.Layered ? "layered" : "-");
        EXPECT_EQ(chrome.Bars.IsCompositionAllowed(), c.Allowed) << (c.Dcomp ? "dcomp" : "-");
        // Creating the chrome does not turn composition on, not even in the rows that allow it; it
        // takes a call to SetCompositionMode.
        EXPECT_FALSE(chrome.Bars.IsCompositionActive());
        // Allowed, the real attempt fails under Wine; not allowed, layered is what was asked.
        EXPECT_EQ(chrome.Bars.SetCompositionMode(true), !c.Forced && !c.Allowed);
        EXPECT_FALSE(chrome.Bars.IsCompositionActive());
        // Going back to layered windows succeeds in every row, also when composition was never
        // active.
        EXPECT_TRUE(chrome.Bars.SetCompositionMode(false));
    }
    // The environment belongs to the whole process, so both variables are removed again for the
    // tests that run later.
    SetEnvironmentVariableW(L"Q9_PLAYER_UI_LAYERED", nullptr);
    SetEnvironmentVariableW(L"Q9_PLAYER_UI_DCOMP_HUD", nullptr);
}

TEST(ViewerChromeVisibility, HidingWithAPendingHoverPostsOneCancel) {
    Chrome chrome(1304, 781);
    ChromeBar& timeline = const_cast<ChromeBar&>(chrome.Bars.Bar(2));
    // The slots are laid out in units before scaling, so the bar's pixel width is divided by the
    // chrome's scale first. SeekStart + 1 below is then a point just inside the seek track in
    // those same units.
    const TimelineBarSlots slots = ComputeTimelineBarSlots(
        static_cast<float>(timeline.Rect.right - timeline.Rect.left) / chrome.Bars.ChromeScale(), true);
    chrome.Bars.OnTimelineHover(timeline, slots.SeekStart + 1, 70);
    // Drops what the hover itself posted, so the list compared at the end holds the messages of
    // hiding alone.
    chrome.Host.Take();
    chrome.Bars.SetVisible(false);
    // The first call has already cancelled the hover. A second one finds nothing pending and must
    // not post the cancel again.
    chrome.Bars.SetVisible(false);
    EXPECT_EQ(chrome.Host.Take(), (std::vector<Posted>{{IDM_TIMELINE_PREVIEW_CANCEL, 0}}));
}

}  // namespace
