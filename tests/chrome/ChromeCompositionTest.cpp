// The composed chrome through a composition platform of the test's own over a real Direct3D
// device: the switch and its objects, every failing step falling back to layered bars with
// each object released once, the mode requests, failures while composed, the real attempt
// under Wine, and the Direct2D frames read back from the chains' textures.
#include "chrome/BarRenderingD2D.h"
#include "chrome/ChromeBarGeometry.h"
#include "chrome/GlassDrawing.h"
#include "chrome/ViewerChromeWindows.h"
#include "common/ChromeCommandIds.h"

#include "ChromeTestHost.h"
#include "FakeComposition.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using chrometest::CompositionScript;
using chrometest::FakeCompositionPlatform;
using chrometest::FakeSwapChain;
using chrometest::FakeVisual;
using chrometest::KeepingPush;
using chrometest::Posted;
using chrometest::RecordingHost;

namespace {

// Sets the two switches for one scope. They are process-wide, so the destructor removes them even
// when an ASSERT leaves a test early. A null value deletes a variable, which makes an omitted
// layered argument mean "not set". Declare it ahead of the chrome, so that the chrome is destroyed
// while the variables still hold.
struct Environment {
    Environment(const wchar_t* dcomp, const wchar_t* layered = nullptr) {
        SetEnvironmentVariableW(L"Q9_PLAYER_UI_DCOMP_HUD", dcomp);
        SetEnvironmentVariableW(L"Q9_PLAYER_UI_LAYERED", layered);
    }
    ~Environment() {
        SetEnvironmentVariableW(L"Q9_PLAYER_UI_DCOMP_HUD", nullptr);
        SetEnvironmentVariableW(L"Q9_PLAYER_UI_LAYERED", nullptr);
    }
};

// A chrome on a fake composition platform, still layered after construction. The member order
// matters: Bars is built from Push and Platform, and Platform from Script, so Bars must come last
// to be destroyed first, while the script can still count its releases.
struct ComposedChrome {
    CompositionScript Script;
    FakeCompositionPlatform Platform{Script};
    KeepingPush Push;
    RecordingHost Host;
    ViewerChromeWindows Bars{Push, Platform};
    int Width, Height;
    // Leaves the switch to composition to each test, so that a failure can be scripted before it.
    // The checks here are EXPECT because ASSERT returns from its function and cannot be used in a
    // constructor.
    ComposedChrome(int width, int height, const ViewerChromeState& state = chrometest::ModernState())
        : Host(width, height), Width(width), Height(height) {
        EXPECT_TRUE(Bars.Create(Host.Window));
        Bars.ApplyState(state);
        Bars.Layout(width, height);
    }
    // The root's children are read by bar index, so child 0 has to belong to bar 0. Null comes
    // back without a root or past the last child; a negative index turns into a huge unsigned one
    // and is refused by the same comparison.
    FakeVisual* Visual(int index) const {
        FakeVisual* root = Platform.Root();
        return root && static_cast<std::size_t>(index) < root->Children.size() ? root->Children[index].Get() : nullptr;
    }
    FakeSwapChain* Chain(int index) const { return Visual(index) ? Visual(index)->Chain() : nullptr; }
    // Both bits count: a bar is back to layered only when WS_EX_LAYERED is set and
    // WS_EX_NOREDIRECTIONBITMAP is gone. Having one right without the other is reported as not
    // layered.
    bool Layered(int index) const {
        const HWND window = Bars.Bar(index).Window;
        const LONG_PTR style = GetWindowLongPtrW(window, GWL_EXSTYLE);
        return (style & WS_EX_LAYERED) && !(style & WS_EX_NOREDIRECTIONBITMAP);
    }
    // Layered, shown, repainted by GDI+ and nothing of the composition left alive.
    void ExpectLayeredFallback(int pushesBefore, const std::string& where) const {
        EXPECT_FALSE(Bars.IsCompositionActive()) << where;
        EXPECT_FALSE(IsWindowVisible(Bars.OverlayWindow())) << where;
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(Layered(i)) << where << " bar " << i;
            EXPECT_TRUE(IsWindowVisible(Bars.Bar(i).Window)) << where << " bar " << i;
        }
        // The caller takes the push count just before the step under test. Three more pushes is
        // the least that a repaint of the three bars can add, and further ones are allowed.
        EXPECT_GE(Push.Total, pushesBefore + 3) << where;
        // The two counters catch opposite mistakes: Live above zero is an object never released,
        // OverReleased above zero is one released too often.
        EXPECT_EQ(Script.Live, 0) << where;
        EXPECT_EQ(Script.OverReleased, 0) << where;
    }
};

// Packs a colour as a B8G8R8A8 pixel reads in a 32-bit integer: alpha on top, then red, green,
// blue. With alpha fixed at 255 the premultiplied and the plain colour are the same, so (244, 250,
// 255) gives 0xFFF4FAFF. Channels must lie in 0 to 255, or they spill into their neighbours.
std::uint32_t Premultiplied(int red, int green, int blue) {
    return 0xFF000000u | static_cast<std::uint32_t>(red) << 16 | static_cast<std::uint32_t>(green) << 8 |
           static_cast<std::uint32_t>(blue);
}

// Compares the four bytes one by one, alpha included, since a difference of the whole integers
// would weigh red far above blue. With tolerance 1, 0xFF102030 is near 0xFF112030 but not
// 0xFF122030.
bool Near(std::uint32_t a, std::uint32_t b, int tolerance) {
    for (int shift = 0; shift < 32; shift += 8) {
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance) {
            return false;
        }
    }
    return true;
}

TEST(ChromeComposition, SwitchBuildsTheChainInOrderAndComposesEveryBar) {
    Environment environment(L"1");
    ComposedChrome chrome(1304, 781);
    ASSERT_TRUE(chrome.Bars.SetCompositionMode(true))
        << std::string(chrome.Bars.LastCompositionFailure().begin(), chrome.Bars.LastCompositionFailure().end());
    EXPECT_TRUE(chrome.Bars.IsCompositionActive());
    EXPECT_TRUE(chrome.Bars.LastCompositionFailure().empty());
    // Five calls for the device and the root plus eight for each of three bars make 29. Only this
    // head is compared, because the first frames add calls of their own after it. The script must
    // hold at least 29 calls for the range to be valid.
    const std::vector<std::string> head(chrome.Script.Calls.begin(), chrome.Script.Calls.begin() + 29);
    std::vector<std::string> expected = {"D3D11CreateDevice hardware", "DCompositionCreateDevice",
                                         "CreateTargetForHwnd", "CreateVisual", "SetRoot"};
    // Each bar is built and committed completely before the next one starts. The failure cases of
    // the next test count on this order when they pick the n-th call of a name.
    for (int i = 0; i < 3; ++i) {
        for (const char* call : {"CreateVisual", "CreateEffectGroup", "SetOpacity", "SetEffect", "AddVisual",
                                 "CreateSwapChainForComposition", "SetContent", "Commit"}) {
            expected.emplace_back(call);
        }
    }
    EXPECT_EQ(head, expected);
    EXPECT_EQ(chrome.Platform.Device->TargetWindow, chrome.Bars.OverlayWindow());
    EXPECT_TRUE(chrome.Platform.Device->Topmost);
    // The description of the swap chain asked for last. Premultiplied alpha is what lets the video
    // show through the rounded corners, and the flip model needs at least two buffers.
    const DXGI_SWAP_CHAIN_DESC1& d = chrome.Platform.LastDescription;
    EXPECT_EQ(d.Format, DXGI_FORMAT_B8G8R8A8_UNORM);
    EXPECT_EQ(d.BufferCount, 2u);
    EXPECT_EQ(d.SwapEffect, DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL);
    EXPECT_EQ(d.AlphaMode, DXGI_ALPHA_MODE_PREMULTIPLIED);
    EXPECT_EQ(d.Scaling, DXGI_SCALING_STRETCH);
    EXPECT_EQ(d.BufferUsage, static_cast<DXGI_USAGE>(DXGI_USAGE_RENDER_TARGET_OUTPUT));

    EXPECT_TRUE(IsWindowVisible(chrome.Bars.OverlayWindow()));
    // GetWindowRgn copies into a region that already exists, hence the empty one made here. It
    // returns ERROR when the window has no region at all, which would leave the overlay covering
    // the whole host. The copy belongs to the test and is deleted below.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    EXPECT_NE(GetWindowRgn(chrome.Bars.OverlayWindow(), region), ERROR);
    for (int i = 0; i < 3; ++i) {
        const RECT& r = chrome.Bars.Bar(i).Rect;
        SCOPED_TRACE(i);
        EXPECT_FALSE(chrome.Layered(i));
        // While composed, the bar windows are hidden and the overlay alone is on screen; the bars'
        // rectangles still place the visuals.
        EXPECT_FALSE(IsWindowVisible(chrome.Bars.Bar(i).Window));
        ASSERT_NE(chrome.Visual(i), nullptr);
        EXPECT_FLOAT_EQ(chrome.Visual(i)->OffsetX, static_cast<float>(r.left));
        EXPECT_FLOAT_EQ(chrome.Visual(i)->OffsetY, static_cast<float>(r.top));
        EXPECT_FLOAT_EQ(chrome.Visual(i)->EffectGroup()->Opacity, 1.0f);
        // The first frame grew the 10 x 10 chain to the bar and presented it without waiting.
        ASSERT_NE(chrome.Chain(i), nullptr);
        EXPECT_EQ(chrome.Chain(i)->Description.Width, static_cast<UINT>(r.right - r.left));
        EXPECT_EQ(chrome.Chain(i)->Description.Height, static_cast<UINT>(r.bottom - r.top));
        EXPECT_EQ(chrome.Chain(i)->Interval, 0u);
        EXPECT_EQ(chrome.Chain(i)->Flags, static_cast<UINT>(DXGI_PRESENT_DO_NOT_WAIT));
        // The overlay's region: the bar's middle, not its rounded corner, nor outside the bars.
        EXPECT_TRUE(PtInRegion(region, (r.left + r.right) / 2, (r.top + r.bottom) / 2));
        EXPECT_FALSE(PtInRegion(region, r.left, r.top));
        EXPECT_TRUE(chrome.Bars.HitTestBars((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    }
    // The middle of the client area lies between the bars, so the region must be made of separate
    // pieces and not of one box around them.
    EXPECT_FALSE(PtInRegion(region, chrome.Width / 2, chrome.Height / 2));
    DeleteObject(region);

    // Taken while composed, so the pushes counted by the fallback check can only come from
    // switching back.
    const int pushes = chrome.Push.Total;
    EXPECT_TRUE(chrome.Bars.SetCompositionMode(false));
    chrome.ExpectLayeredFallback(pushes, "asked back");
}

// Step -> text (with or without a debugger line); each leaves layered, shown bars.
TEST(ChromeComposition, EveryFailingStepFallsBackToLayeredBarsAndNamesTheStep) {
    // The n-th call follows from the build order: the first CreateVisual makes the root and the
    // next three the bars, so number 4 fails at the last bar, with two bars already complete. Rows
    // with later calls therefore also test the release of a half-built chain.
    Environment environment(L"1");
    const struct {
        // The name of a scripted call, except "overlay", which stands for destroying the overlay
        // window before the switch.
        const char* Call;
        int Nth;
        HRESULT Result;
        // The step and its HRESULT in eight upper-case digits. In the overlay row the code is not
        // the row's Result: no call fails there, and 0x80070006 is the HRESULT form of an invalid
        // handle.
        const wchar_t* Text;
    } cases[] = {
        {"D3D11CreateDevice WARP", 0, DXGI_ERROR_UNSUPPORTED, L"D3D11CreateDevice | HRESULT=0x887A0004"},
        {"DCompositionCreateDevice", 0, E_NOTIMPL, L"DCompositionCreateDevice | HRESULT=0x80004001"},
        {"CreateTargetForHwnd", 0, E_ACCESSDENIED, L"CreateTargetForHwnd | HRESULT=0x80070005"},
        {"CreateVisual", 1, E_OUTOFMEMORY, L"CreateVisual root | HRESULT=0x8007000E"},
        {"SetRoot", 0, E_FAIL, L"SetRoot | HRESULT=0x80004005"},
        {"CreateVisual", 4, E_OUTOFMEMORY, L"CreateVisual bar | HRESULT=0x8007000E"},
        {"CreateEffectGroup", 2, E_OUTOFMEMORY, L"CreateEffectGroup | HRESULT=0x8007000E"},
        {"SetOpacity", 3, E_INVALIDARG, L"SetOpacity | HRESULT=0x80070057"},
        {"SetEffect", 1, E_FAIL, L"SetEffect | HRESULT=0x80004005"},
        {"AddVisual", 3, E_FAIL, L"AddVisual | HRESULT=0x80004005"},
        {"CreateSwapChainForComposition", 1, E_NOTIMPL, L"CreateSwapChainForComposition | HRESULT=0x80004001"},
        {"SetContent", 2, E_FAIL, L"Visual SetContent | HRESULT=0x80004005"},
        {"Commit", 1, DXGI_ERROR_DEVICE_REMOVED, L"DComp Commit | HRESULT=0x887A0005"},
        {"overlay", 0, S_OK, L"Missing overlay HWND | HRESULT=0x80070006"},
    };
    for (const auto& c : cases) {
        const std::string where = std::string(c.Call) + " #" + std::to_string(c.Nth);
        // A new chrome for each case, so that call numbers, live objects and debugger lines start
        // from nothing.
        ComposedChrome chrome(1304, 781);
        // WARP is tried only after the hardware device has failed, so that row has to fail both.
        // The reported step carries no driver type.
        if (std::string(c.Call) == "D3D11CreateDevice WARP") chrome.Script.Fail("D3D11CreateDevice hardware", E_FAIL);
        if (std::string(c.Call) == "overlay") {
            DestroyWindow(chrome.Bars.OverlayWindow());
        } else {
            chrome.Script.Fail(c.Call, c.Result, c.Nth);
        }
        const int pushes = chrome.Push.Total;
        EXPECT_FALSE(chrome.Bars.SetCompositionMode(true)) << where;
        EXPECT_EQ(chrome.Bars.LastCompositionFailure(), c.Text) << where;
        // The debugger gets the same text behind a fixed prefix and ended by a newline, so the
        // string returned to the caller and the traced one cannot drift apart.
        EXPECT_EQ(chrome.Script.Debugged(), std::wstring(L"Z9ER_DCOMP_FAILURE | ") + c.Text + L"\n") << where;
        // Without an overlay only the mode and the object counts are checked; no repaint or window
        // style is asked of this row.
        if (std::string(c.Call) == "overlay") {
            EXPECT_FALSE(chrome.Bars.IsCompositionActive());
            EXPECT_EQ(chrome.Script.Live, 0);
            EXPECT_EQ(chrome.Script.OverReleased, 0);
            continue;
        }
        chrome.ExpectLayeredFallback(pushes, where);
    }
}

// Falling back from hardware to WARP is part of a successful switch: it ends composed, with one
// WARP attempt and no debugger line. Only the failure of both devices counts as a failure.
TEST(ChromeComposition, HardwareDeviceFailingComposesOnWarp) {
    Environment environment(L"1");
    ComposedChrome chrome(1304, 781);
    chrome.Script.Fail("D3D11CreateDevice hardware", E_FAIL);
    EXPECT_TRUE(chrome.Bars.SetCompositionMode(true));
    EXPECT_EQ(chrome.Script.Count("D3D11CreateDevice WARP"), 1);
    EXPECT_TRUE(chrome.Script.DebugLines.empty());
}

TEST(ChromeComposition, RequestsThatTouchNothing) {
    {
        CompositionScript script;
        FakeCompositionPlatform platform(script);
        KeepingPush push;
        ViewerChromeWindows bars(push, platform);
        // Before Create either request is refused, even the one for the layered mode. After
        // Create, a request for the mode already in force returns true.
        EXPECT_FALSE(bars.SetCompositionMode(true)) << "before Create";
        EXPECT_FALSE(bars.SetCompositionMode(false)) << "before Create";
    }
    // Two outcomes are separated here. With the composition variable missing or not accepted, the
    // request returns true with no text, and the bars simply stay layered. With the layered
    // override present, it returns false and names the override. "11111111" does not switch
    // composition on, while "1x" does count as the override.
    const struct {
        const wchar_t* Dcomp;
        const wchar_t* Layered;
        bool Result;
        const wchar_t* Text;
    } cases[] = {
        {nullptr, nullptr, true, L""},
        {L"0", nullptr, true, L""},
        {L"11111111", nullptr, true, L""},
        {L"1", L"1", false, L"Explicit Q9_PLAYER_UI_LAYERED=1 override"},
        {L"1", L"1x", false, L"Explicit Q9_PLAYER_UI_LAYERED=1 override"},
    };
    for (const auto& c : cases) {
        Environment environment(c.Dcomp, c.Layered);
        ComposedChrome chrome(800, 600);
        EXPECT_EQ(chrome.Bars.SetCompositionMode(true), c.Result) << (c.Dcomp ? "dcomp" : "-");
        EXPECT_EQ(chrome.Bars.LastCompositionFailure(), c.Text);
        // No call at all was recorded, so the variables are looked at before the first device is
        // created.
        EXPECT_TRUE(chrome.Script.Calls.empty());
        EXPECT_TRUE(chrome.Script.DebugLines.empty());
        EXPECT_TRUE(chrome.Layered(0));
    }
    // The mode in force, asked again: true, nothing touched, the failure text cleared.
    Environment environment(L"1");
    ComposedChrome chrome(800, 600);
    ASSERT_TRUE(chrome.Bars.SetCompositionMode(true));
    // The whole call list is compared by length: a second request may neither rebuild nor commit
    // nor draw anything through the platform.
    const std::size_t calls = chrome.Script.Calls.size();
    EXPECT_TRUE(chrome.Bars.SetCompositionMode(true));
    EXPECT_EQ(chrome.Script.Calls.size(), calls);
}

TEST(ChromeComposition, LeavingTwiceReleasesNothingTwice) {
    Environment environment(L"1");
    ComposedChrome chrome(1304, 781);
    ASSERT_TRUE(chrome.Bars.SetCompositionMode(true));
    const int pushes = chrome.Push.Total;
    // The second call finds nothing left to release, and the Layout after it has to work on
    // layered bars without reaching for a visual or a chain that is gone.
    chrome.Bars.LeaveComposition();
    chrome.Bars.LeaveComposition();
    chrome.Bars.Layout(chrome.Width, chrome.Height);
    chrome.ExpectLayeredFallback(pushes, "left twice");
    // Destroyed while composed: everything released once.
    ASSERT_TRUE(chrome.Bars.SetCompositionMode(true));
    // Shows that composing again after leaving really built new objects. Without this check the
    // zero expected after Destroy could be met by a switch that made nothing.
    EXPECT_GT(chrome.Script.Live, 0);
    chrome.Bars.Destroy();
    chrome.Bars.Destroy();
    EXPECT_EQ(chrome.Script.Live, 0);
    EXPECT_EQ(chrome.Script.OverReleased, 0);
}

// Failures while composed: each falls back and repaints every bar by GDI+.
TEST(ChromeComposition, FailuresWhileComposedFallBack) {
    Environment environment(L"1");
    // The text names the stage as well as the call: a failing Commit reads "Layout Commit" or
    // "Opacity Commit" depending on what asked for it. The last row has no text because its branch
    // makes its own checks and never reads this field.
    const struct {
        const char* Name;
        const wchar_t* Text;
    } cases[] = {
        {"layout commit", L"Layout Commit | HRESULT=0x887A0005"},
        {"opacity", L"Opacity SetOpacity | HRESULT=0x80004005"},
        {"opacity commit", L"Opacity Commit | HRESULT=0x887A0005"},
        {"present removed", L"DrawD2D frame failed (see GPU state)"},
        {"clip region", L"Composition host clip region | HRESULT=0x80004005"},
        {"destroyed overlay", nullptr},
    };
    for (const auto& c : cases) {
        const std::string name = c.Name;
        ComposedChrome chrome(1304, 781);
        ASSERT_TRUE(chrome.Bars.SetCompositionMode(true)) << name;
        const int pushes = chrome.Push.Total;
        if (name == "layout commit") {
            // Scripted only after the switch succeeded, so the commits of the build have passed
            // and the next one is the layout's.
            chrome.Script.Fail("Commit", DXGI_ERROR_DEVICE_REMOVED);
            chrome.Bars.Layout(chrome.Width, chrome.Height);
        } else if (name == "opacity") {
            chrome.Script.Fail("SetOpacity", E_FAIL);
            // The chrome is already visible, yet showing it again still sets the opacity and
            // commits. That makes it a short way to reach both calls: this branch fails the first,
            // the next branch lets it pass and fails the Commit behind it.
            chrome.Bars.SetVisible(true);
        } else if (name == "opacity commit") {
            chrome.Script.Fail("Commit", DXGI_ERROR_DEVICE_REMOVED);
            chrome.Bars.SetVisible(true);
        } else if (name == "clip region") {
            // A region the overlay cannot take: the overlay went while composed.
            DestroyWindow(chrome.Bars.OverlayWindow());
            chrome.Bars.Layout(chrome.Width, chrome.Height);
            // Checked here and not by the shared helper, which would also ask for a count of
            // repaints and for the layered style; this row asks only that the bars are shown and
            // everything is released.
            EXPECT_EQ(chrome.Bars.LastCompositionFailure(), c.Text);
            EXPECT_FALSE(chrome.Bars.IsCompositionActive());
            EXPECT_EQ(chrome.Script.Live, 0);
            for (int i = 0; i < 3; ++i) EXPECT_TRUE(IsWindowVisible(chrome.Bars.Bar(i).Window)) << i;
            continue;
        } else if (name == "present removed") {
            // The result is returned by presents from here on, so the next repaint meets a removed
            // device. The text has no HRESULT, unlike those of the other failing calls.
            chrome.Script.PresentResult = DXGI_ERROR_DEVICE_REMOVED;
            chrome.Bars.InvalidateAndRepaint();
        } else {
            // The overlay gone: the next switch names it, the bars stay.
            chrome.Bars.SetCompositionMode(false);
            DestroyWindow(chrome.Bars.OverlayWindow());
            EXPECT_FALSE(chrome.Bars.SetCompositionMode(true));
            EXPECT_EQ(chrome.Bars.LastCompositionFailure(), L"Missing overlay HWND | HRESULT=0x80070006");
            EXPECT_TRUE(IsWindowVisible(chrome.Bars.Bar(0).Window));
            continue;
        }
        EXPECT_EQ(chrome.Bars.LastCompositionFailure(), c.Text) << name;
        chrome.ExpectLayeredFallback(pushes, name);
        // The total in the helper could be reached by one bar pushed three times, so each bar's
        // own window is asked for a push too.
        for (int i = 0; i < 3; ++i) EXPECT_GE(chrome.Push.PushesOf(chrome.Bars.Bar(i).Window), 1) << name << i;
    }
}

// Hiding is not leaving: the visuals go to opacity 0 and the overlay is hidden, but the
// composition stays active and the same visuals return to 1 when shown. A point 5 pixels inside
// the first bar must not hit while hidden, or an invisible bar would take the mouse.
TEST(ChromeComposition, HiddenChromeSetsOpacityZeroAndHidesTheOverlay) {
    Environment environment(L"1");
    ComposedChrome chrome(1304, 781);
    ASSERT_TRUE(chrome.Bars.SetCompositionMode(true));
    chrome.Bars.SetVisible(false);
    EXPECT_FALSE(IsWindowVisible(chrome.Bars.OverlayWindow()));
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(chrome.Visual(i)->EffectGroup()->Opacity, 0.0f);
    EXPECT_FALSE(chrome.Bars.HitTestBars(chrome.Bars.Bar(0).Rect.left + 5, chrome.Bars.Bar(0).Rect.top + 5));
    chrome.Bars.SetVisible(true);
    EXPECT_TRUE(IsWindowVisible(chrome.Bars.OverlayWindow()));
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(chrome.Visual(i)->EffectGroup()->Opacity, 1.0f);
    EXPECT_TRUE(chrome.Bars.IsCompositionActive());
}

TEST(ChromeComposition, RealAttemptUnderWineEndsAtTheCompositionDevice) {
    Environment environment(L"1");
    KeepingPush push;
    RecordingHost host(1304, 781);
    // No platform is passed, so the default one makes real calls. The result depends on the
    // system: the text expected below holds where DCompositionCreateDevice answers E_NOTIMPL, and
    // getting that far means a Direct3D device was created first.
    ViewerChromeWindows bars(push);
    ASSERT_TRUE(bars.Create(host.Window));
    bars.Layout(1304, 781);
    const int pushes = push.Total;
    EXPECT_FALSE(bars.SetCompositionMode(true));
    EXPECT_EQ(bars.LastCompositionFailure(), L"DCompositionCreateDevice | HRESULT=0x80004001");
    EXPECT_FALSE(bars.IsCompositionActive());
    EXPECT_GE(push.Total, pushes + 3);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(IsWindowVisible(bars.Bar(i).Window));
}

// Frames: the same size reuses each chain and commits nothing; a new size makes one chain
// per resized bar; a frame the queue cannot take stays composed.
TEST(ChromeDirect2DFrames, ChainsFollowTheBarSizeAndABusyQueueIsNoFailure) {
    Environment environment(L"1");
    ComposedChrome chrome(1304, 781);
    ASSERT_TRUE(chrome.Bars.SetCompositionMode(true));
    // Baselines after the switch, which has already made chains, commits and presents; everything
    // below is counted as a difference from them.
    const int chains = chrome.Script.Count("CreateSwapChainForComposition");
    const int commits = chrome.Script.Count("Commit");
    const int presents = chrome.Script.Count("Present");
    chrome.Bars.InvalidateAndRepaint();
    EXPECT_EQ(chrome.Script.Count("CreateSwapChainForComposition"), chains);
    EXPECT_EQ(chrome.Script.Count("Commit"), commits);
    EXPECT_EQ(chrome.Script.Count("Present"), presents + 3);
    // The answer of a present made with DO_NOT_WAIT when the queue is full. It is a failure code
    // by value, so it has to be told apart from a lost device: the frame is dropped and the mode
    // stays.
    chrome.Script.PresentResult = DXGI_ERROR_WAS_STILL_DRAWING;
    chrome.Bars.InvalidateAndRepaint();
    EXPECT_TRUE(chrome.Bars.IsCompositionActive());
    EXPECT_TRUE(chrome.Bars.LastCompositionFailure().empty());
    // Put back before the resize, so that the new chains present normally.
    chrome.Script.PresentResult = S_OK;
    chrome.Bars.Layout(1000, 700);  // the timeline bar narrows; the others keep their size
    const int made = chrome.Script.Count("CreateSwapChainForComposition") - chains;
    EXPECT_GE(made, 1);
    // Each new chain has to be committed once to become the visual's content, and Layout commits
    // the moved visuals once more: one resized bar gives 2 commits, two give 3.
    EXPECT_EQ(chrome.Script.Count("Commit") - commits, made + 1) << "one per chain and the layout's";
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(chrome.Chain(i)->Description.Width,
                  static_cast<UINT>(chrome.Bars.Bar(i).Rect.right - chrome.Bars.Bar(i).Rect.left));
    }
    EXPECT_EQ(chrome.Script.Live > 0, true);
}

// Points where the scene gives one value: the opaque thumb and fill, the Classic body.
TEST(ChromeDirect2DFrames, BarsDrawTheirOpaqueElementsExactly) {
    Environment environment(L"1");
    // Both looks at a wide and a narrow window. Which timeline layout a width leads to is not
    // assumed here but asked of IsCompactTimeline below.
    for (const bool modern : {true, false}) {
        for (const int width : {1304, 700}) {
            SCOPED_TRACE(std::to_string(modern) + " " + std::to_string(width));
            ViewerChromeState state = chrometest::ModernState();
            state.ModernTheme = modern;
            // Half progress puts the thumb at the middle of the track and the fill to its left, so
            // a quarter of the track is surely fill and clear of the thumb.
            state.Progress = 0.5f;
            state.Title = L"A clip with a longer title for the text.mkv";
            ComposedChrome chrome(width, 781, state);
            ASSERT_TRUE(chrome.Bars.SetCompositionMode(true));
            const float scale = chrome.Bars.ChromeScale();
            const ChromeBar& timeline = chrome.Bars.Bar(2);
            // The slot functions work in DIPs and the rectangles in pixels. The width is divided
            // by the chrome scale here, and each probe is multiplied by it again before a pixel is
            // read.
            const float w = static_cast<float>(timeline.Rect.right - timeline.Rect.left) / scale;
            // Start and length of the seek track and the row of its middle, in DIPs. The row
            // differs by layout: 66 compact, 71 modern, 59 Classic.
            float start = 0, length = 0, y = 0;
            if (IsCompactTimeline(w, modern)) {
                const SeekTrack track = ComputeCompactSeekTrack(w);
                start = track.Start, length = track.Length, y = 66;
            } else {
                const TimelineBarSlots slots = ComputeTimelineBarSlots(w, modern);
                start = slots.SeekStart, length = slots.SeekLength, y = modern ? 71.0f : 59.0f;
            }
            const FakeSwapChain* chain = chrome.Chain(2);
            ASSERT_NE(chain, nullptr);
            ASSERT_FALSE(chain->Frame.empty());
            // With a track from 100 of length 200 at scale 1, the thumb is read at 200 and the
            // fill at 150. Both elements are opaque, so the exact colour is expected whatever lies
            // beneath.
            const int thumbX = static_cast<int>((start + length * 0.5f) * scale);
            const int py = static_cast<int>(y * scale);
            EXPECT_EQ(chain->At(thumbX, py), Premultiplied(244, 250, 255)) << "thumb";
            const int fillX = static_cast<int>((start + length * 0.25f) * scale);
            EXPECT_EQ(chain->At(fillX, py), Premultiplied(86, 167, 251)) << "fill";
            EXPECT_EQ(chain->Alpha(0, 0), 0) << "outside the rounded body";
            // DirectWrite draws the title (the prefix maps "Segoe UI" to an installed family).
            int ink = 0;
            const int textTop = static_cast<int>((modern ? 8.0f : 6.0f) * scale);
            for (int py2 = textTop; py2 < textTop + static_cast<int>(16 * scale); ++py2) {
                for (int px = static_cast<int>(60 * scale); px < static_cast<int>(160 * scale); ++px) {
                    ink += ((chain->At(px, py2) >> 8) & 0xFF) > 200 ? 1 : 0;
                }
            }
            EXPECT_GT(ink, 20) << "title text";
            // The command bar's grid squares are filled opaque in both looks.
            const ChromeBar& command = chrome.Bars.Bar(0);
            // One of six cells in DIPs. The next two lines repeat the icon's proportions: the
            // square's side, then the gap, each held within limits. Half their sum is the way from
            // the icon's centre to a square's centre. A cell of 40 gives a side of 6.4, a gap of
            // 3.712 and an offset of 5.056.
            const float c = static_cast<float>(command.Rect.right - command.Rect.left) / scale / 6.0f;
            const float e = std::clamp(0.16f * c, 4.864f, 8.208f);
            const float offset = (e + std::clamp(0.58f * e, 2.28f, 4.256f)) / 2.0f;
            const float hDips = static_cast<float>(command.Rect.bottom - command.Rect.top) / scale;
            // 3.5 cells is the centre of the fourth cell. Adding the offset both ways lands in the
            // lower right square, not in the gap at the icon's centre.
            EXPECT_EQ(chrome.Chain(0)->At(static_cast<int>((3.5f * c + offset) * scale),
                                          static_cast<int>((hDips / 2.0f + offset) * scale)),
                      Premultiplied(232, 244, 255))
                << "grid square";
            // Only the Classic body has one known colour, so only there is the background
            // compared. A tolerance of 1 per channel covers the rounding of the float tint to
            // bytes.
            if (!modern) {
                const InterfaceColor tint = ComputeInterfaceColor(0, 100, 0);
                const std::uint32_t body =
                    Premultiplied(static_cast<int>(std::lround(tint.Red)), static_cast<int>(std::lround(tint.Green)),
                                  static_cast<int>(std::lround(tint.Blue)));
                const ChromeBar& transport = chrome.Bars.Bar(1);
                const std::uint32_t transportBody =
                    chrome.Chain(1)->At(static_cast<int>(6 * scale), (transport.Rect.bottom - transport.Rect.top) / 2);
                EXPECT_TRUE(Near(transportBody, body, 1)) << std::hex << transportBody;
                // Three DIPs into the fifth cell, at half height: inside the body, but left of
                // that cell's icon.
                const int bodyX = static_cast<int>((4.0f * c + 3.0f) * scale);
                const int bodyY = (command.Rect.bottom - command.Rect.top) / 2;
                EXPECT_TRUE(Near(chrome.Chain(0)->At(bodyX, bodyY), body, 1))
                    << std::hex << chrome.Chain(0)->At(bodyX, bodyY);
            }
        }
    }
}

TEST(ChromeDirect2DFrames, GearHasItsHoleAndTeeth) {
    Microsoft::WRL::ComPtr<ID2D1Factory1> factory;
    ASSERT_HRESULT_SUCCEEDED(D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory1), nullptr,
                                               reinterpret_cast<void**>(factory.GetAddressOf())));
    const Microsoft::WRL::ComPtr<ID2D1PathGeometry> gear = CreateGearGeometry(factory.Get());
    ASSERT_TRUE(gear);
    // The gear is drawn around the origin with y growing downwards, so negative y is up. The rows
    // go up from the hole through the body and a tooth to beyond the tip. The last one turns
    // 0.3927 radians, or 22.5 degrees, from the top at the same radius 0.9 and falls between two
    // teeth.
    const struct {
        float X, Y;
        bool Inside;
    } points[] = {{0, 0, false},     {0, 0.3f, false},
                  {0, -0.5f, true},  {0, -0.9f, true},
                  {0, -1.1f, false}, {0.9f * std::cos(-1.5708f + 0.3927f), 0.9f * std::sin(-1.5708f + 0.3927f), false}};
    for (const auto& p : points) {
        BOOL inside = FALSE;
        // The small tolerance is needed because the shape is only about one unit in radius; the
        // usual 0.25 would flatten its curves too coarsely for these points.
        ASSERT_HRESULT_SUCCEEDED(gear->FillContainsPoint(D2D1::Point2F(p.X, p.Y), nullptr, 0.001f, &inside));
        EXPECT_EQ(inside != FALSE, p.Inside) << p.X << "," << p.Y;
    }
    EXPECT_FALSE(CreateGearGeometry(nullptr));
    // Nothing to draw into: no context, no chain, no pixels.
    CompositionScript script;
    FakeCompositionPlatform platform(script);
    // Never started, so there is no context to draw with. The usable size and the zero width both
    // have to return false without a single platform call.
    ChromeComposition idle(platform);
    EXPECT_FALSE(DrawBarD2D(idle, 0, chrometest::ModernState(), 100, 40, 1.0f));
    EXPECT_FALSE(DrawBarD2D(idle, 0, chrometest::ModernState(), 0, 40, 1.0f));
    EXPECT_TRUE(script.Calls.empty());
}

// The input of the shown overlay: bar-relative points, the capture only on a track.
TEST(ChromeComposition, OverlayTurnsClicksIntoTheBarsCommands) {
    Environment environment(L"1");
    ComposedChrome chrome(1304, 781);
    ASSERT_TRUE(chrome.Bars.SetCompositionMode(true));
    // Drops whatever creation and the switch have sent, so that the next Take holds the click
    // alone.
    chrome.Host.Take();
    const HWND overlay = chrome.Bars.OverlayWindow();
    const RECT top = chrome.Bars.Bar(0).Rect;
    const int cell = (top.right - top.left) / 6;
    // Presses and releases at a point in overlay coordinates. The capture is read between the two
    // messages, because the release ends it.
    const auto click = [&](int x, int y) {
        SendMessageW(overlay, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        const bool captured = GetCapture() == overlay;
        SendMessageW(overlay, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
        return captured;
    };
    EXPECT_FALSE(click(top.left + cell / 2, top.top + 10));
    const std::vector<Posted> posted = chrome.Host.Take();
    ASSERT_EQ(posted.size(), 1u);
    // The expected command comes from the bar's own slot function, given the point relative to the
    // bar and in DIPs. The message carried the overlay point, so agreement shows that the bar's
    // left edge was subtracted and the scale divided out.
    EXPECT_EQ(posted[0].Command,
              CommandBarSlotCommand(static_cast<float>(cell / 2) / chrome.Bars.ChromeScale(),
                                    static_cast<float>(top.right - top.left) / chrome.Bars.ChromeScale()));
    const RECT timeline = chrome.Bars.Bar(2).Rect;
    const float scale = chrome.Bars.ChromeScale();
    const TimelineBarSlots slots =
        ComputeTimelineBarSlots(static_cast<float>(timeline.right - timeline.left) / scale, true);
    EXPECT_TRUE(click(timeline.left + static_cast<int>((slots.SeekStart + 10) * scale),
                      timeline.top + static_cast<int>(71 * scale)));
    // Only the presence of a seek matters here; other commands around it are allowed.
    bool seek = false;
    for (const Posted& p : chrome.Host.Take()) seek |= p.Command == IDM_SEEK_TO;
    EXPECT_TRUE(seek);
    // The counter is static and shared by hosts, so the wheel is measured as a difference.
    const int wheels = RecordingHost::Wheels;
    SendMessageW(overlay, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
    EXPECT_EQ(RecordingHost::Wheels, wheels + 1);
}

}  // namespace
