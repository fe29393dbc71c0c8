// The GPU switcher on a real child window of a recording owner, with a manual clock: its
// dimming rules as tables, the click rule (only a release that ends a press on the
// button posts 6007), the light's lifetime on timer 49 by the clock, the repaint filter
// by pushes, and the Classic picture's exact body.
#include "chrome/ChromeMetrics.h"
#include "chrome/ChromeTimerIds.h"
#include "chrome/PlayerGpuSwitcher.h"
#include "ChromeTestWindows.h"
#include "ManualClock.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using chrometest::KeepingPush;
using chrometest::OwnerMessage;
using chrometest::Picture;
using chrometest::RecordingOwner;

// A NaN compares false with every number, so a plain range check or clamp can let it through; the
// tables below therefore give it rows of its own.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Matte arrives here as a ready factor held between 0.58 and 1.08: 9.0 gives 0.066 x 1.08 =
// 0.07128 and 0.1 gives 0.066 x 0.58 = 0.03828. A NaN factor counts as 1, while a NaN, infinite or
// negative luminance gives no dimming at all.
TEST(GpuSwitcher, DimmingOnlyForMeasuredBrightVideoUnderAdaptiveModernGlass) {
    const struct {
        bool Modern, Adaptive;
        int Dark;
        bool Strong;
        float Luminance;
        bool Medium;
        float Matte, Expected;
    } cases[] = {
        {true, true, 0, false, 1.0f, false, 1.0f, 0.066f},
        {true, true, 0, false, 0.5f, true, 1.0f, 0.049f},
        {true, true, 0, true, 0.5f, true, 1.0f, 0.075f},    // strong wins over medium
        {true, true, 0, false, 3.0f, false, 1.0f, 0.066f},  // luminance clamps at 1
        {true, true, 0, false, 1.0f, false, 9.0f, 0.066f * 1.08f},
        {true, true, 0, false, 1.0f, false, 0.1f, 0.066f * 0.58f},
        {true, true, 0, false, 1.0f, false, kNaN, 0.066f},
        {true, true, 1, false, 1.0f, false, 1.0f, 0.0f},  // any dark mode turns it off
        {false, true, 0, false, 1.0f, false, 1.0f, 0.0f},
        {true, false, 0, false, 1.0f, false, 1.0f, 0.0f},
        {true, true, 0, false, -1.0f, false, 1.0f, 0.0f},  // not measured
        {true, true, 0, false, kNaN, false, 1.0f, 0.0f},
        {true, true, 0, false, kInf, false, 1.0f, 0.0f},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(ComputeGlassDimming(c.Modern, c.Adaptive, c.Dark, c.Strong, c.Luminance, c.Medium, c.Matte),
                    c.Expected, 1e-6f)
            << c.Modern << c.Adaptive << " dark=" << c.Dark << " lum=" << c.Luminance << " matte=" << c.Matte;
    }
    // Raw matte values and the factor made from them. Minus infinity gives the neutral 1.0 and not
    // the lower bound 0.58, so a non-finite value is replaced rather than clamped.
    const float matte[][2] = {{0.158f, 1.0f}, {0.0f, 0.58f}, {1.0f, 1.08f}, {kNaN, 1.0f}, {-kInf, 1.0f}};
    for (const auto& m : matte) EXPECT_NEAR(GlassMatteFactor(m[0]), m[1], 1e-6f) << m[0];
}

// A switcher laid out on a 1304 x 781 owner at 96 dpi, with adaptive Modern glass.
class SwitcherFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so the tests can use Button
        // without checking it for null.
        ASSERT_TRUE(Switcher.Create(Owner.Window));
        Settings.AdaptiveInterface = true;
        Switcher.SetAppearance(Settings);
        Switcher.Layout(1304, 781, true, 100, false);
        Button = Switcher.ButtonWindow();
        ASSERT_NE(Button, nullptr);
    }
    // Gives a reference to the button's entry, which the next push changes. A test that compares
    // before and after has to copy the picture first.
    const Picture& Last() { return Push.Last[Button]; }
    int Pushes() { return Push.Count[Button]; }
    // Counts the commands that reached the owner since the previous call, so each table case
    // starts from zero. A message other than command 6007 with a zero LParam fails the test that
    // asked.
    int Commands() {
        int n = 0;
        for (const OwnerMessage& m : Owner.Take()) {
            EXPECT_EQ(m.Message, static_cast<UINT>(WM_COMMAND));
            EXPECT_EQ(m.WParam, MAKEWPARAM(6007, 0));
            EXPECT_EQ(m.LParam, 0);
            ++n;
        }
        return n;
    }
    // Sends the timer message straight to the button, so a frame is drawn at the manual clock's
    // time without waiting for a real timer.
    void Tick() { SendMessageW(Button, WM_TIMER, TIMER_GPU_SWITCHER_ANIMATION, 0); }
    bool TimerRunning() {
        // KillTimer answers whether the timer was set; set it again when it was.
        const bool running = KillTimer(Button, TIMER_GPU_SWITCHER_ANIMATION) != FALSE;
        // This starts a fresh period, which the tests don't notice because Tick delivers the timer
        // message itself.
        if (running) SetTimer(Button, TIMER_GPU_SWITCHER_ANIMATION, kGpuSwitcherAnimationMs, nullptr);
        return running;
    }

    // Members are destroyed in reverse order, so Switcher goes before the owner, push and clock it
    // was built with. Keep it declared after them.
    testsupport::ManualClock Clock;
    KeepingPush Push;
    RecordingOwner Owner{1304, 781};
    PlayerGpuSwitcher Switcher{Clock, Push};
    AppearanceSettings Settings;
    HWND Button = nullptr;
};

TEST_F(SwitcherFixture, SitsInTheMetricsRectangleClippedToTheClient) {
    // Scale 1.0 stands for the 96 dpi of the fixture, and the other arguments repeat those of
    // SetUp's Layout; the two must change together.
    const ChromeMetrics m = ComputeChromeMetrics(1304, 781, 1.0f, 100, true, false);
    const RECT r = chrometest::ChildRect(Button);
    EXPECT_EQ(r.left, m.SwitcherX);
    EXPECT_EQ(r.top, m.SwitcherY);
    EXPECT_EQ(r.right - r.left, m.SwitcherWidth);
    EXPECT_EQ(Last().Width, m.SwitcherWidth);
    // Empty, extremely wide and negative client sizes, together with an opacity of -5, must still
    // leave a button at least one pixel wide and high.
    for (const auto& size : {std::pair{0, 0}, std::pair{100000, 40}, std::pair{-3, 9}}) {
        Switcher.Layout(size.first, size.second, true, -5, false);
        const RECT s = chrometest::ChildRect(Button);
        EXPECT_GE(s.right - s.left, 1) << size.first;
        EXPECT_GE(s.bottom - s.top, 1) << size.first;
    }
    EXPECT_EQ(Commands(), 0);
}

TEST_F(SwitcherFixture, OnlyAReleaseEndingAPressOnTheButtonPostsTheSwitch) {
    // Message is a real window message or one of the two markers below. X is the client x of a
    // mouse message; y is fixed at 10, and the markers ignore X.
    struct Step {
        UINT Message;
        int X;
    };
    // The values 0 and 1 are free as markers because no case sends the real messages with those
    // numbers.
    constexpr UINT kLoseCapture = 0;  // another window takes the capture
    constexpr UINT kLateRelease = 1;  // the release of an earlier press reported after this press
    // The press decides, not the place of the release: dragged to x = -40, it still posts once.
    // MAKELPARAM stores -40 as the word 0xFFD8, which reads as -40 again only when taken as
    // signed.
    const struct {
        const char* Name;
        std::vector<Step> Steps;
        int Posted;
    } cases[] = {
        {"press, release", {{WM_LBUTTONDOWN, 20}, {WM_LBUTTONUP, 20}}, 1},
        {"release after a press elsewhere", {{WM_LBUTTONUP, 20}}, 0},
        {"release dragged off the button", {{WM_LBUTTONDOWN, 20}, {WM_MOUSEMOVE, -40}, {WM_LBUTTONUP, -40}}, 1},
        {"capture lost mid-press", {{WM_LBUTTONDOWN, 20}, {kLoseCapture, 0}, {WM_LBUTTONUP, 20}}, 0},
        {"a second release", {{WM_LBUTTONDOWN, 20}, {WM_LBUTTONUP, 20}, {WM_LBUTTONUP, 20}}, 1},
        {"an earlier release reported late", {{WM_LBUTTONDOWN, 20}, {kLateRelease, 0}, {WM_LBUTTONUP, 20}}, 1},
        {"right button", {{WM_RBUTTONDOWN, 20}, {WM_RBUTTONUP, 20}}, 0},
        {"moves and leave", {{WM_MOUSEMOVE, 20}, {WM_MOUSELEAVE, 0}}, 0},
    };
    HWND other = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    for (const auto& c : cases) {
        for (const Step& step : c.Steps) {
            if (step.Message == kLoseCapture) {
                // Taking the capture makes Windows tell the button it has lost it, which ends the
                // press. Releasing it at once leaves no window with the capture for the check
                // below and the next case.
                SetCapture(other);
                ReleaseCapture();
                continue;
            }
            if (step.Message == kLateRelease) {
                // Here the message names the button itself as the window gaining the capture, so
                // the press under way has to survive it, unlike the loss above.
                SendMessageW(Button, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(Button));
                continue;
            }
            // Moves carry the held-button flag even in the case without a press, so that flag
            // alone must not count as a press.
            const WPARAM keys = step.Message == WM_LBUTTONDOWN || step.Message == WM_MOUSEMOVE ? MK_LBUTTON : 0;
            SendMessageW(Button, step.Message, keys, MAKELPARAM(step.X, 10));
        }
        EXPECT_EQ(Commands(), c.Posted) << c.Name;
        EXPECT_NE(GetCapture(), Button) << c.Name << ": the capture is let go";
    }
    Switcher.Pulse(true);  // a click during the pulse switches again
    SendMessageW(Button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 10));
    SendMessageW(Button, WM_LBUTTONUP, 0, MAKELPARAM(20, 10));
    EXPECT_EQ(Commands(), 1);
    DestroyWindow(other);
}

TEST_F(SwitcherFixture, ThePulseLightRunsBy1250MsOfTheClockAndAFlashUntilAPulse) {
    // A copy, so that it stays the still picture while later pushes replace the last one.
    const Picture idle = Last();
    Switcher.Pulse(true);
    const Picture start = Last();
    EXPECT_NE(start, idle) << "the light replaces the accent ring";
    EXPECT_TRUE(TimerRunning());
    // The light's position and end follow the clock, not the number of ticks. With half a lap at
    // 550 ms a lap takes 1100 ms, so the 1250 ms light runs slightly more than one lap.
    Clock.Advance(550);
    Tick();
    EXPECT_NE(Last(), start) << "half a lap later the head moved";
    Clock.Advance(699);  // 1249 ms
    Tick();
    EXPECT_NE(Last(), idle);
    EXPECT_TRUE(TimerRunning());
    Clock.Advance(1);  // 1250 ms
    Tick();
    EXPECT_EQ(Last(), idle) << "back to the still button";
    EXPECT_FALSE(TimerRunning()) << "timer 49 was killed";

    Switcher.Flash();
    Clock.Advance(60000);
    Tick();
    EXPECT_NE(Last(), idle) << "a flash has no end of its own";
    EXPECT_TRUE(TimerRunning());
    // The pulse takes over from the endless flash and brings its own end, counted from this call
    // and not from the flash.
    Switcher.Pulse(true);
    Clock.Advance(1250);
    Tick();
    EXPECT_EQ(Last(), idle);
}

// Pixels whose red clearly leads green and blue: the failure light, never the blue GPU accent.
int RedPixels(const Picture& p) {
    int n = 0;
    for (std::uint32_t px : p.Pixels) {
        const int r = (px >> 16) & 0xFF, g = (px >> 8) & 0xFF, b = px & 0xFF;
        n += r > g + 60 && r > b + 60;
    }
    return n;
}

TEST_F(SwitcherFixture, AFailedSwitchRunsARedLightAndModesClampToTheirRange) {
    Switcher.Pulse(true);
    EXPECT_EQ(RedPixels(Last()), 0);
    Switcher.Pulse(false);
    EXPECT_GT(RedPixels(Last()), 10);
    // Lets the red light run out, so that the mode pictures below differ by mode alone.
    Clock.Advance(1250);
    Tick();

    const struct { int Given, Stored; } modes[] = {{5, 2}, {-1, 0}, {1, 1}};
    for (const auto& m : modes) {
        // The picture of the in-range mode is taken first; the out-of-range value must then leave
        // exactly the same one, as 5 does for 2.
        Switcher.SetMode(m.Stored);
        const Picture expected = Last();
        Switcher.SetMode(m.Given);
        EXPECT_EQ(Last(), expected) << m.Given;
    }
    Switcher.SetMode(0);
    const Picture automatic = Last();
    Switcher.SetMode(2);
    EXPECT_NE(Last(), automatic) << "\"iGPU\" and its green accent";
}

TEST_F(SwitcherFixture, BrightnessRepaintsOnlyWhenTheDarkeningMovesMoreThan0006) {
    // Matte 100, opacity 100: darkening = 0.066 x luminance.
    Switcher.SetVideoBrightness(0.5f, false, false);
    // The starting point is a darkening of 0.066 x 0.5 = 0.033. The first step makes it 0.038, a
    // move of 0.005 that is not painted; the second makes it 0.045, which is 0.012 from the
    // painted value and is.
    int pushes = Pushes();
    const struct {
        float Luminance;
        bool Repaints;
    } steps[] = {
        {0.5f + 0.005f / 0.066f, false},
        {0.5f + 0.005f / 0.066f + 0.007f / 0.066f, true},
        {kNaN, true},  // unmeasured: the darkening drops to 0
        {kNaN, false},
        {kInf, false},
        {-1.0f, false},
        {1.0f, true},
    };
    for (const auto& s : steps) {
        Switcher.SetVideoBrightness(s.Luminance, false, false);
        EXPECT_EQ(Pushes() - pushes, s.Repaints ? 1 : 0) << s.Luminance;
        // The count is taken anew after each step, so one wrong step doesn't fail those after it.
        pushes = Pushes();
    }
    Settings.UiDarkModePercent = 20;
    Switcher.SetAppearance(Settings);
    EXPECT_EQ(Pushes() - pushes, 1) << "an appearance change repaints";
    pushes = Pushes();
    Switcher.SetAppearance(Settings);
    // Volume has no part in the button's look, so settings that differ only in it must not cause a
    // push.
    Settings.Volume = 3;
    Switcher.SetAppearance(Settings);
    Switcher.SetVideoBrightness(0.0f, true, false);
    EXPECT_EQ(Pushes(), pushes) << "unchanged looks and no dimming under dark mode";
}

TEST_F(SwitcherFixture, ClassicBodyIsOpaqueGreyWithoutHalo) {
    Settings.Modern = false;
    Switcher.SetAppearance(Settings);
    Switcher.Layout(1304, 781, false, 100, false);
    const Picture& p = Last();
    // The body is probed at x = 9 of a picture 112 units wide, scaled to the real width: at 224
    // pixels the probe reads x = 18.
    const float s = static_cast<float>(p.Width) / 112.0f;
    const int cy = p.Height / 2;
    EXPECT_EQ(p.At(static_cast<int>(9 * s), cy), 0xFF373B43u) << "inside the body, left of the label";
    EXPECT_EQ(p.Alpha(0, cy), 0) << "outside the body: no halo";
    EXPECT_EQ(p.Alpha(p.Width / 2, 0), 0);
}

// Before Create there is no window to draw, so the calls push nothing, and Destroy may be
// repeated. Create still works afterwards, and a second Create succeeds while keeping the first
// window.
TEST(GpuSwitcher, WithoutAWindowEveryCallIsHarmless) {
    testsupport::ManualClock clock;
    KeepingPush push;
    PlayerGpuSwitcher switcher(clock, push);
    switcher.Layout(800, 600, true, 100, false);
    switcher.Flash();
    switcher.Pulse(false);
    switcher.SetMode(2);
    switcher.SetVideoBrightness(kNaN, true, true);
    switcher.Show(true);
    switcher.Destroy();
    switcher.Destroy();
    EXPECT_EQ(switcher.ButtonWindow(), nullptr);
    EXPECT_TRUE(push.Count.empty());
    RecordingOwner owner(400, 300);
    ASSERT_TRUE(switcher.Create(owner.Window));
    HWND first = switcher.ButtonWindow();
    ASSERT_TRUE(switcher.Create(owner.Window));
    EXPECT_EQ(switcher.ButtonWindow(), first);
}

}  // namespace
