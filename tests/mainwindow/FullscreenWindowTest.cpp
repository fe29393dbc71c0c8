// Fullscreen on a real top-level window over Wine's one 1920 x 1080 monitor: the fast
// restyle, each step of the smooth entry and exit ticked by the test clock (once by the
// real timer), the rollbacks of a refused placement and of a renderer rebuild in each
// phase, a drag begun in the exit's barrier, and the lines the switch logs.
#include "FakeMonitors.h"
#include "LogFileText.h"
#include "StandinMedia.h"
#include "TestFolders.h"
#include "TestMainWindow.h"
#include "HostTestAccess.h"
#include "common/MainWindowTimerIds.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

using z9test::MainWindow;

namespace {

// Toggles a real main window in and out of fullscreen and compares what Windows reports (style,
// rectangle, window region) with the host's own state and its log. Tests that step an animation
// advance the test clock first and then run a tick, because the tick works out its progress from
// the clock. A smooth exit passes through two phases, the shrinking region and then a barrier
// after the windowed endpoint is committed, and the tests read the transition's flags to tell them
// apart. Settings are chosen before the toggle they should affect, and a log is read after the
// last step it should hold.
constexpr RECT kMonitor{0, 0, 1920, 1080};
// The parts of a normal window frame. WS_CAPTION is itself two bits, so masking with this set and
// comparing with 0 fails if even a border is left behind.
constexpr LONG_PTR kFrameBits = WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

// The region half way from the created window to the monitor: halves rounded away from zero.
RECT HalfWay(const RECT& window) {
    // Integer division drops the half, so 1 is added first: 101 and 0 give 102 / 2 = 51, while 100
    // and 0 give 101 / 2 = 50. The rounding holds for sums that are not negative.
    const auto half = [](LONG a, LONG b) { return (a + b + 1) / 2; };
    // Window rectangles are in screen coordinates and regions in window coordinates. The two can
    // be mixed here because the fullscreen window has its corner at (0, 0), which makes them
    // equal.
    return RECT{half(window.left, kMonitor.left), half(window.top, kMonitor.top), half(window.right, kMonitor.right),
                half(window.bottom, kMonitor.bottom)};
}

::testing::AssertionResult Equal(const RECT& actual, const RECT& expected) {
    // Returning an AssertionResult instead of a bool makes a failed EXPECT_TRUE print both
    // rectangles.
    if (EqualRect(&actual, &expected)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.left << ", " << actual.top << ", " << actual.right << ", "
                                         << actual.bottom << "), wanted (" << expected.left << ", " << expected.top
                                         << ", " << expected.right << ", " << expected.bottom << ")";
}

RECT WindowRect(HWND window) {
    RECT rect{};
    // Screen coordinates, frame included. If the call fails the rectangle stays zero, so a
    // comparison with a real window rectangle fails too.
    GetWindowRect(window, &rect);
    return rect;
}

// The window region's box; the zero rectangle when the window has none.
RECT RegionBox(HWND window) {
    RECT box{};
    // The box is relative to the window's own top left corner, not to the screen. An empty region
    // also gives a zero rectangle, so use HasRegion to ask whether a region is set.
    if (GetWindowRgnBox(window, &box) == ERROR) return {};
    return box;
}

bool HasRegion(HWND window) {
    RECT box{};
    // An empty region still counts as one: Windows answers NULLREGION for it and ERROR when no
    // region is set.
    return GetWindowRgnBox(window, &box) != ERROR;
}

// Diagnostics on from now; Lines closes the log and reads it back.
class LogCapture {
public:
    // Where a test creates the capture decides where its log begins. The smooth exit test creates
    // it after the fast entry, which keeps the entry's lines out of the expected list.
    explicit LogCapture(PlayerHostWindow& host) : Host(host) {
        Inside::Diagnostics(Host).ToggleFromHotkey();
        Path = Inside::Diagnostics(Host).GetLogPath();
    }
    std::vector<std::wstring> Lines() {
        // Call this after the last step whose lines matter, because the log is closed from here
        // on.
        Inside::Diagnostics(Host).Close();
        return z9test::ReadLogLines(Path);
    }

private:
    // Not owned. The window must outlive the capture, so tests declare it first.
    PlayerHostWindow& Host;
    std::wstring Path;
};

// The lines containing any of the given markers, from the marker on, in their order.
std::vector<std::wstring> Select(const std::vector<std::wstring>& lines, const std::vector<std::wstring>& markers) {
    std::vector<std::wstring> picked;
    for (const std::wstring& line : lines) {
        for (const std::wstring& marker : markers) {
            // Markers are tried in the order given. "VIEWER_HOST_FULLSCREEN | ON" does not contain
            // "FULLSCREEN_", since a space follows the word, so tests that want those lines pass
            // both markers.
            const std::size_t at = line.find(marker);
            if (at != std::wstring::npos) {
                picked.push_back(line.substr(at));
                // A line holding several markers is taken once, cut at the first marker in the
                // list's order, which need not be the leftmost in the line.
                break;
            }
        }
    }
    return picked;
}

// With a start position of 0, rfind can match at the beginning and nowhere else, so the rest of
// the text is not searched.
bool StartsWith(const std::wstring& text, const std::wstring& prefix) { return text.rfind(prefix, 0) == 0; }

// The window's state object with the settings these tests rely on: each window saves its
// settings record when destroyed, so one test's choices would reach the next.
PlayerHostWindow& Prepared(MainWindow& main, bool smooth, bool modern = true) {
    // The reference is good while the window and its state object live, so main must outlast it.
    PlayerHostWindow& host = *main.Host();
    Inside::Settings(host).SmoothFullscreenTransitions = smooth;
    Inside::Settings(host).Modern = modern;
    return host;
}

TEST(FullscreenWindow, TheFastWayRestylesOnceAndComesBackWhereItWas) {
    MainWindow main;
    PlayerHostWindow& host = Prepared(main, false, false);  // Classic: the exit repaints the underlay
    // Taken before the first toggle and later compared for equality, so the exit has to bring back
    // the full style, not just the frame bits.
    const LONG_PTR windowed = GetWindowLongPtrW(main.Window, GWL_STYLE);
    LogCapture log(host);

    host.ToggleFullscreen();
    EXPECT_TRUE(Inside::Frame(host).Fullscreen);
    const LONG_PTR popup = GetWindowLongPtrW(main.Window, GWL_STYLE);
    EXPECT_EQ(popup & kFrameBits, 0);
    // Comparing with the mask itself requires both bits; a test for nonzero would pass with one of
    // them.
    EXPECT_EQ(popup & (WS_POPUP | WS_CLIPCHILDREN), WS_POPUP | WS_CLIPCHILDREN);
    EXPECT_TRUE(Equal(WindowRect(main.Window), kMonitor));
    EXPECT_FALSE(HasRegion(main.Window));

    host.ToggleFullscreen();
    EXPECT_FALSE(Inside::Frame(host).Fullscreen);
    EXPECT_EQ(GetWindowLongPtrW(main.Window, GWL_STYLE), windowed);
    EXPECT_TRUE(Equal(WindowRect(main.Window), main.CreatedRect));
    EXPECT_FALSE(HasRegion(main.Window));

    const auto lines = Select(log.Lines(), {L"VIEWER_HOST_FULLSCREEN", L"FULLSCREEN_"});
    // One line comes from the entry and five from the exit. ASSERT stops the test here, as the
    // indexes below would otherwise run past the end.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], L"VIEWER_HOST_FULLSCREEN | ON | FAST | flash_policy=retain_presented_frame_no_erase");
    EXPECT_EQ(lines[1], L"FULLSCREEN_FAST_EXIT_VIEWPORT_COMMITTED | media_reopen=0");
    // Just the fixed part is compared; what follows "client=" is left open.
    EXPECT_TRUE(StartsWith(lines[2],
                           L"FULLSCREEN_EXIT_HOST_UNDERLAY_REFRESH | path=fast_exit | refreshed=1 | "
                           L"region=client_minus_video | parent_only=1 | no_children=1 | "
                           L"clip_children_temporarily_disabled=1 | video_excluded=1 | client="))
        << lines[2];
    EXPECT_TRUE(StartsWith(lines[3], L"FULLSCREEN_DWM_FLUSH_BEGIN | stage=fast_exit_underlay | thread="));
    EXPECT_EQ(lines[4], L"FULLSCREEN_DWM_FLUSH_END | stage=fast_exit_underlay | hr=0x00000000 | elapsed_ms=0");
    EXPECT_EQ(lines[5], L"VIEWER_HOST_FULLSCREEN | OFF | FAST | flash_policy=retain_presented_frame_no_erase");
}

TEST(FullscreenWindow, TheSmoothEntryGrowsItsRegionAndIgnoresASecondToggle) {
    MainWindow main;
    PlayerHostWindow& host = Prepared(main, true);
    LogCapture log(host);

    host.ToggleFullscreen();
    // The checks below need a running transition, so the test stops here if none began.
    ASSERT_TRUE(Inside::FullscreenTransition(host).Active);
    // Moved once at the begin; only the old window area shows.
    EXPECT_TRUE(Inside::Frame(host).Fullscreen);
    EXPECT_TRUE(Equal(WindowRect(main.Window), kMonitor));
    EXPECT_TRUE(Equal(RegionBox(main.Window), main.CreatedRect));

    main.Clock.Advance(100);
    host.ToggleFullscreen();  // within the 240 ms: nothing
    EXPECT_TRUE(Inside::Frame(host).Fullscreen);
    // 100 + 20 = 120 ms, half of 240. Had the second toggle restarted the animation at 100 ms, the
    // region would be only 20 ms along.
    main.Clock.Advance(20);
    host.OnFullscreenTransitionTick();
    EXPECT_TRUE(Equal(RegionBox(main.Window), HalfWay(main.CreatedRect)));  // half way at 120 ms

    // A clock that reads earlier than the begin counts as no time at all.
    main.Clock.Set(main.Clock.Now() - 1000);
    // The clock now reads 120 - 1000 = -880 ms from the begin. Progress is held at zero, so the
    // region returns to its starting box and the transition goes on.
    host.OnFullscreenTransitionTick();
    EXPECT_TRUE(Equal(RegionBox(main.Window), main.CreatedRect));
    // -880 + 1120 = 240 ms, exactly the duration, so the next tick is the one that ends the
    // animation.
    main.Clock.Advance(1000 + 120);

    // No media: nothing to wait for once the animation is over.
    host.OnFullscreenTransitionTick();
    EXPECT_FALSE(Inside::FullscreenTransition(host).Active);
    EXPECT_TRUE(Inside::Frame(host).Fullscreen);
    EXPECT_FALSE(HasRegion(main.Window));
    EXPECT_TRUE(Equal(WindowRect(main.Window), kMonitor));

    const auto lines = Select(log.Lines(), {L"VIEWER_HOST_FULLSCREEN", L"FULLSCREEN_"});
    const std::vector<std::wstring> expected{
        L"FULLSCREEN_TRANSITION_BEGIN | ENTRY | mode=SMOOTH | duration_ms=240",
        L"FULLSCREEN_VISUAL_ENDPOINT | ENTRY | completed | guard=primed_gpu_frame_or_bounded_timeout | video_reinit=0",
    };
    // Comparing whole lists also fails on an extra line, so this shows that the ignored toggle
    // logged nothing under these markers.
    EXPECT_EQ(lines, expected);
}

TEST(FullscreenWindow, TheSmoothExitCommitsTheWindowThenReleasesTheRegion) {
    MainWindow main;
    PlayerHostWindow& host = Prepared(main, false, false);
    const LONG_PTR windowed = GetWindowLongPtrW(main.Window, GWL_STYLE);
    // Entering the fast way gives a settled fullscreen window with no entry transition to finish
    // first. The smooth setting is then turned on for the exit alone.
    host.ToggleFullscreen();
    Inside::Settings(host).SmoothFullscreenTransitions = true;
    LogCapture log(host);

    host.ToggleFullscreen();
    ASSERT_TRUE(Inside::FullscreenTransition(host).Active);
    ASSERT_TRUE(Inside::FullscreenTransition(host).Exiting);
    // The flag stays true through the whole animation and turns false at the endpoint, together
    // with the style and the rectangle.
    EXPECT_TRUE(Inside::Frame(host).Fullscreen);
    main.Clock.Advance(120);
    host.OnFullscreenTransitionTick();
    EXPECT_TRUE(Equal(RegionBox(main.Window), HalfWay(main.CreatedRect)));
    EXPECT_TRUE(Equal(WindowRect(main.Window), kMonitor));  // not moved during the animation

    // 120 + 120 = 240 ms. This tick gives the window its frame and place back, but the region
    // stays until a later tick releases it.
    main.Clock.Advance(120);
    host.OnFullscreenTransitionTick();  // the windowed endpoint
    EXPECT_TRUE(Inside::FullscreenTransition(host).ExitCommitted);
    EXPECT_FALSE(Inside::Frame(host).Fullscreen);
    EXPECT_EQ(GetWindowLongPtrW(main.Window, GWL_STYLE), windowed);
    EXPECT_TRUE(Equal(WindowRect(main.Window), main.CreatedRect));
    // Once the window has moved back, its region is measured from its own corner. A window at
    // (100, 100, 900, 700) would have the box (0, 0, 800, 600).
    EXPECT_TRUE(Equal(RegionBox(main.Window),
                      RECT{0, 0, main.CreatedRect.right - main.CreatedRect.left,
                           main.CreatedRect.bottom - main.CreatedRect.top}));  // the whole window, still a region

    main.Clock.Advance(16);
    host.OnFullscreenTransitionTick();  // no media: the barrier ends at once, completed
    EXPECT_FALSE(Inside::FullscreenTransition(host).Active);
    EXPECT_FALSE(HasRegion(main.Window));

    const auto lines = Select(log.Lines(), {L"FULLSCREEN_"});
    std::vector<std::wstring> heads;
    // Keeps the event name before the first separator. A line without one is kept whole, because
    // substr accepts npos as a length.
    for (const std::wstring& line : lines) heads.push_back(line.substr(0, line.find(L" | ")));
    const std::vector<std::wstring> order{
        L"FULLSCREEN_GPU_PROTECTOR_PRIME",  L"FULLSCREEN_TRANSITION_BEGIN", L"FULLSCREEN_EXIT_ENDPOINT_COMMIT",
        L"FULLSCREEN_EXIT_PRESENT_BARRIER", L"FULLSCREEN_EXIT_UI_PREPARED", L"FULLSCREEN_EXIT_HOST_UNDERLAY_REFRESH",
        L"FULLSCREEN_DWM_FLUSH_BEGIN",      L"FULLSCREEN_DWM_FLUSH_END",    L"FULLSCREEN_VISUAL_ENDPOINT",
    };
    // Names and order are checked for the full sequence first; after that, selected lines are
    // checked for their values. The flush must follow the underlay refresh and come before the
    // final endpoint line.
    EXPECT_EQ(heads, order);
    ASSERT_EQ(lines.size(), order.size());
    EXPECT_EQ(lines[0], L"FULLSCREEN_GPU_PROTECTOR_PRIME | ready=0 | fallback=legacy_visibility_region");
    EXPECT_EQ(lines[1], L"FULLSCREEN_TRANSITION_BEGIN | EXIT | mode=SMOOTH | duration_ms=240");
    EXPECT_TRUE(StartsWith(lines[2], L"FULLSCREEN_EXIT_ENDPOINT_COMMIT | awaiting_new_windowed_surface=1 | expected="));
    EXPECT_TRUE(StartsWith(lines[3],
                           L"FULLSCREEN_EXIT_PRESENT_BARRIER | frame_ready=0 | source_ready=0 | "
                           L"matching_source_surface=0 | generic_present_surface=0x0 | vlc_media_delta=0 | "
                           L"cached_resize_delta=0 | media_required=0 | settled=0 | timed_out=0"))
        << lines[3];
    EXPECT_TRUE(StartsWith(lines[5], L"FULLSCREEN_EXIT_HOST_UNDERLAY_REFRESH | path=smooth_exit | refreshed=1"));
    EXPECT_TRUE(StartsWith(lines[7], L"FULLSCREEN_DWM_FLUSH_END | stage=after_region_release | hr=0x00000000"));
    EXPECT_EQ(
        lines[8],
        L"FULLSCREEN_VISUAL_ENDPOINT | EXIT | completed | guard=primed_gpu_frame_or_bounded_timeout | video_reinit=0");
}

TEST(FullscreenWindow, ARefusedPlacementLeavesTheWindowAsItWas) {
    FakeMonitors monitors;
    monitors.List = {{1, kMonitor, kMonitor}};
    // The monitor is listed but cannot be described, so there is no rectangle to go fullscreen on.
    monitors.DescribeFails = true;
    // The environment keeps a pointer to the local fake, which is declared before the window and
    // so outlives it.
    MainWindow main([&](MainWindowEnvironment& environment) { environment.Monitors = &monitors; });
    PlayerHostWindow& host = Prepared(main, false);
    const LONG_PTR windowed = GetWindowLongPtrW(main.Window, GWL_STYLE);
    // Both ways run on the same window, so the second pass also shows that the first refusal left
    // it fit for another toggle.
    for (const bool smooth : {false, true}) {
        Inside::Settings(host).SmoothFullscreenTransitions = smooth;
        host.ToggleFullscreen();
        EXPECT_FALSE(Inside::Frame(host).Fullscreen) << smooth;
        EXPECT_FALSE(Inside::FullscreenTransition(host).Active) << smooth;
        EXPECT_EQ(GetWindowLongPtrW(main.Window, GWL_STYLE), windowed) << smooth;
        EXPECT_TRUE(Equal(WindowRect(main.Window), main.CreatedRect)) << smooth;
        EXPECT_FALSE(HasRegion(main.Window)) << smooth;
    }
}

TEST(FullscreenWindow, ARendererRebuildInAnyPhaseEndsTheTransitionInterrupted) {
    z9test::TempFolder folder;
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"clip.mkv"), "duration=600000\n"));
    enum class Phase { EntryAnimating, ExitAnimating, ExitBarrier };
    const struct {
        const char* Name;
        Phase At;
        bool FullscreenAfter;  // an entry stays fullscreen; an exit ends windowed
    } cases[] = {
        {"entry animating", Phase::EntryAnimating, true},
        {"exit animating", Phase::ExitAnimating, false},
        {"exit barrier", Phase::ExitBarrier, false},
    };
    for (const auto& c : cases) {
        MainWindow main;
        PlayerHostWindow& host = Prepared(main, true);
        // The exit cases must start from settled fullscreen, so they enter the fast way. The entry
        // case skips this, and the toggle below then begins an entry.
        if (c.At != Phase::EntryAnimating) {
            Inside::Settings(host).SmoothFullscreenTransitions = false;
            host.ToggleFullscreen();
            Inside::Settings(host).SmoothFullscreenTransitions = true;
        }
        host.ToggleFullscreen();
        ASSERT_TRUE(Inside::FullscreenTransition(host).Active) << c.Name;
        // One tick at the full 240 ms commits the windowed endpoint. No further tick is made by
        // hand, which leaves the transition waiting in its barrier.
        if (c.At == Phase::ExitBarrier) {
            main.Clock.Advance(240);
            host.OnFullscreenTransitionTick();
            ASSERT_TRUE(Inside::FullscreenTransition(host).ExitCommitted) << c.Name;
        }
        // Started after the transition began, so the lines chosen below come from the abort and
        // its endpoint.
        LogCapture log(host);
        // Starting the engine and its first player is a new output generation; the real
        // 16 ms timer ticks while the clip opens.
        ASSERT_TRUE(main.Play(folder.File(L"clip.mkv"))) << c.Name;
        // The test does not advance its clock here, so in the animating cases the end comes from
        // the rebuild and not from elapsed time. The "interrupted" line below confirms it for each
        // case.
        ASSERT_TRUE(main.PumpUntil([&] { return !Inside::FullscreenTransition(host).Active; }, 3000)) << c.Name;
        EXPECT_EQ(Inside::Frame(host).Fullscreen, c.FullscreenAfter) << c.Name;
        EXPECT_FALSE(HasRegion(main.Window)) << c.Name;
        EXPECT_TRUE(Equal(WindowRect(main.Window), c.FullscreenAfter ? kMonitor : main.CreatedRect)) << c.Name;
        const auto lines = Select(log.Lines(), {L"FULLSCREEN_TRANSITION_EPOCH_ABORT", L"FULLSCREEN_VISUAL_ENDPOINT"});
        // Exactly two lines, the abort and then one endpoint: a transition that is broken off must
        // not report its end twice.
        ASSERT_EQ(lines.size(), 2u) << c.Name;
        EXPECT_TRUE(StartsWith(lines[0], L"FULLSCREEN_TRANSITION_EPOCH_ABORT | expected=0 | actual=")) << c.Name;
        EXPECT_TRUE(StartsWith(lines[1], c.At == Phase::EntryAnimating
                                             ? L"FULLSCREEN_VISUAL_ENDPOINT | ENTRY | interrupted"
                                             : L"FULLSCREEN_VISUAL_ENDPOINT | EXIT | interrupted"))
            << c.Name;
    }
}

// Timer 7 is served inside a size-move loop (the timer gate's order): a drag begun in the
// exit's present barrier does not hold the window region until the drag ends.
TEST(FullscreenWindow, ADragBegunInTheExitBarrierDoesNotHoldTheTransition) {
    MainWindow main;
    PlayerHostWindow& host = Prepared(main, false);
    host.ToggleFullscreen();
    Inside::Settings(host).SmoothFullscreenTransitions = true;
    host.ToggleFullscreen();
    main.Clock.Advance(240);
    // Sent as a message instead of calling the tick directly, so that it passes through the window
    // procedure, where timers are let through or held back.
    SendMessageW(main.Window, WM_TIMER, TIMER_FULLSCREEN_TRANSITION, 0);
    ASSERT_TRUE(Inside::FullscreenTransition(host).ExitCommitted);
    // Sent by hand to put the host in its size-move state without a real mouse drag or the
    // system's modal loop.
    SendMessageW(main.Window, WM_ENTERSIZEMOVE, 0, 0);
    ASSERT_TRUE(Inside::Frame(host).InSizeMoveLoop);
    main.Clock.Advance(16);
    SendMessageW(main.Window, WM_TIMER, TIMER_FULLSCREEN_TRANSITION, 0);
    EXPECT_FALSE(Inside::FullscreenTransition(host).Active);
    EXPECT_FALSE(HasRegion(main.Window));
    SendMessageW(main.Window, WM_EXITSIZEMOVE, 0, 0);
    // The end of the drag can leave a resize commit pending; the test waits for it to finish
    // before the window is destroyed.
    EXPECT_TRUE(main.PumpUntil([&] { return !Inside::Frame(host).ResizeCommitPending; }));
}

TEST(FullscreenWindow, TheRealTimerCarriesBothWays) {
    // The system clock replaces the test clock, so time passes by itself and pumping messages is
    // enough to deliver the timer's ticks.
    MainWindow main([](MainWindowEnvironment& environment) { environment.Time = &SystemClock::Instance(); });
    PlayerHostWindow& host = Prepared(main, true);
    host.ToggleFullscreen();
    ASSERT_TRUE(Inside::FullscreenTransition(host).Active);
    ASSERT_TRUE(main.PumpUntil([&] { return !Inside::FullscreenTransition(host).Active; }, 3000));
    EXPECT_TRUE(Inside::Frame(host).Fullscreen);
    EXPECT_TRUE(Equal(WindowRect(main.Window), kMonitor));

    // The exit begins after the entry has fully ended, because a toggle during a running entry is
    // ignored.
    host.ToggleFullscreen();
    ASSERT_TRUE(Inside::FullscreenTransition(host).Exiting);
    ASSERT_TRUE(main.PumpUntil([&] { return !Inside::FullscreenTransition(host).Active; }, 3000));
    EXPECT_FALSE(Inside::Frame(host).Fullscreen);
    EXPECT_TRUE(Equal(WindowRect(main.Window), main.CreatedRect));
    EXPECT_FALSE(HasRegion(main.Window));
}

}  // namespace
