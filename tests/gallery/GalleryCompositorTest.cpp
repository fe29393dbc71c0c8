// The gallery compositor's device resources: the real calls under Wine (they end at the
// composition swap chain), then the test's own composition device, target, visuals and swap
// chains over Wine's real Direct3D device: a full creation, a failure at every step the seam
// reaches, the back-off on a manual clock, resizing and release. DrawEffectOutput with an
// effect of the test's own, by pixels. On a real gallery: Show, Hide, Destroy and a display
// change release what the compositor holds, and the gallery reports it.
#include "gallery/GalleryCompositor.h"
#include "gallery/PlayerGalleryWindow.h"

#include "FakeComposition.h"
#include "GalleryControlWindows.h"
#include "ManualClock.h"
#include "TestComObject.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <d2d1_1.h>
#include <d3d11.h>

#include <functional>
#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

// Each TargetWindow registers and creates its window under this one name, and a test may hold two
// such windows at once, so the registration is repeated within one process.
constexpr wchar_t kWindowClass[] = L"Z9GalleryCompositorTestWindow";

// A plain top-level window the composition targets are made for.
class TargetWindow {
public:
    TargetWindow() {
        RegisterTestWindowClass(kWindowClass, &DefWindowProcW);
        Window = CreateOwnedTestWindow(kWindowClass, L"compositor test", WS_OVERLAPPEDWINDOW, 320, 240, nullptr);
    }
    ~TargetWindow() { DestroyWindow(Window); }
    // A copy would destroy the same window handle a second time.
    TargetWindow(const TargetWindow&) = delete;
    TargetWindow& operator=(const TargetWindow&) = delete;
    HWND Get() const { return Window; }

private:
    HWND Window = nullptr;
};

// The real calls, with the debugger line kept.
class RecordingSystemPlatform final : public CompositionPlatform {
public:
    // The three creation calls are passed straight to the system platform, so their results are
    // those of the machine. DebugLine alone is replaced, so a test can read the text.
    HRESULT CreateD3D11Device(D3D_DRIVER_TYPE driverType, ID3D11Device** device) const override {
        return SystemCompositionPlatform::Instance().CreateD3D11Device(driverType, device);
    }
    HRESULT CreateCompositionDevice(IDXGIDevice* device, IDCompositionDevice** composition) const override {
        return SystemCompositionPlatform::Instance().CreateCompositionDevice(device, composition);
    }
    HRESULT CreateSwapChainForComposition(IDXGIFactory2* factory, ID3D11Device* device,
                                          const DXGI_SWAP_CHAIN_DESC1& description,
                                          IDXGISwapChain1** chain) const override {
        return SystemCompositionPlatform::Instance().CreateSwapChainForComposition(factory, device, description, chain);
    }
    void DebugLine(const wchar_t* text) const override { Lines.emplace_back(text); }
    // Mutable because the platform interface declares DebugLine const, and the test holds the
    // platform as const.
    mutable std::vector<std::wstring> Lines;
};

// The compositor on the fake composition with a manual clock.
struct FakeRig {
    // Declared before Platform, which is constructed from it. Members are built in declaration
    // order, so swapping the two would hand Platform a script that does not exist yet.
    chrometest::CompositionScript Script;
    chrometest::FakeCompositionPlatform Platform{Script};
    testsupport::ManualClock Time{500000};
    HRESULT GraphicsFactoryResult = S_OK;  // a non-failing code other than S_OK hands out nothing
    HRESULT TextFactoryResult = S_OK;

    // Starts from the real system and swaps the composition platform, the clock and the two
    // factory functions. The result points into this rig and its lambdas capture this, so the rig
    // must stay in place and outlive any compositor made from it.
    GalleryCompositorSystem System() {
        GalleryCompositorSystem system = SystemGalleryCompositorSystem();
        system.Composition = &Platform;
        system.TimeSource = &Time;
        // The real function is taken out before the member is overwritten, because the new lambda
        // needs it for the S_OK case.
        const auto graphics = system.CreateGraphicsFactory;
        // GraphicsFactoryResult is read when the compositor calls, not when the system is built.
        // With S_FALSE the lambda returns without touching the output pointer, which gives a
        // success code with no factory.
        system.CreateGraphicsFactory = [this, graphics](ID2D1Factory1** factory) {
            return GraphicsFactoryResult == S_OK ? graphics(factory) : GraphicsFactoryResult;
        };
        const auto text = system.CreateTextFactory;
        system.CreateTextFactory = [this, text](IDWriteFactory** factory) {
            return TextFactoryResult == S_OK ? text(factory) : TextFactoryResult;
        };
        return system;
    }
    // The empty case is handled apart because back() on an empty vector is undefined. A test that
    // expects a line then fails on the comparison instead.
    std::wstring LastLine() const { return Script.DebugLines.empty() ? L"" : Script.DebugLines.back(); }
};

// The hex text is passed without its prefix, as eight upper-case digits. SetRoot with 8000FFFF
// gives "Z9ER Gallery DComp fallback at SetRoot, hr=0x8000FFFF" and a line feed.
std::wstring FallbackLine(const wchar_t* label, const wchar_t* hex) {
    return std::wstring(L"Z9ER Gallery DComp fallback at ") + label + L", hr=0x" + hex + L"\n";
}

TEST(GalleryCompositor, UnderWineTheRealCallsEndAtTheCompositionSwapChain) {
    TargetWindow window;
    const RecordingSystemPlatform platform;
    GalleryCompositorSystem system = SystemGalleryCompositorSystem();
    system.Composition = &platform;
    GalleryCompositor compositor(system);
    // Measured under Wine 8: the device and factories exist, the composition chain is E_NOTIMPL.
    EXPECT_FALSE(compositor.CreateDeviceResources(window.Get(), 320, 240));
    // This label belongs to the first of the two chains. A failure of the second one is reported
    // as CreateOverlaySwapChain, as the failure table further down shows.
    EXPECT_STREQ(compositor.StatusLabel(), L"CreateSwapChainForComposition");
    EXPECT_EQ(compositor.LastResult(), static_cast<HRESULT>(0x80004001));
    EXPECT_FALSE(compositor.Ready());
    EXPECT_TRUE(compositor.RetryPending());
    EXPECT_FALSE(compositor.HoldsDeviceObjects());
    EXPECT_EQ(platform.Lines, (std::vector<std::wstring>{FallbackLine(L"CreateSwapChainForComposition", L"80004001")}));
    // The real clock runs here, so some of the 1500 ms may have passed and only a range can be
    // checked. The lower bound is 1 because a pending retry does not report 0 even when it is due.
    const std::uint32_t delay = compositor.RetryDelayMs();
    EXPECT_GE(delay, 1u);
    EXPECT_LE(delay, 1500u);
}

TEST(GalleryCompositor, ACreationBuildsBothChainsAndTargetsAndCommitsOnce) {
    TargetWindow window;
    FakeRig rig;
    {
        // The inner scope ends the compositor's life before the rig's, so the counters checked
        // after it also cover the destructor.
        GalleryCompositor compositor(rig.System());
        ASSERT_TRUE(compositor.CreateDeviceResources(window.Get(), 200, 120));
        EXPECT_TRUE(compositor.Ready());
        EXPECT_FALSE(compositor.RetryPending());
        EXPECT_TRUE(compositor.HoldsDeviceObjects());
        // Creating the resources does not count as having content; nothing has been drawn into the
        // chains yet.
        EXPECT_FALSE(compositor.HasRetainedContent());
        EXPECT_STREQ(compositor.StatusLabel(), L"OK");

        const DXGI_SWAP_CHAIN_DESC1& chain = rig.Platform.LastDescription;
        EXPECT_EQ(chain.Width, 200u);
        EXPECT_EQ(chain.Height, 120u);
        EXPECT_EQ(chain.Format, DXGI_FORMAT_B8G8R8A8_UNORM);
        EXPECT_FALSE(chain.Stereo);
        EXPECT_EQ(chain.SampleDesc.Count, 1u);
        EXPECT_EQ(chain.SampleDesc.Quality, 0u);
        EXPECT_EQ(chain.BufferUsage, static_cast<DXGI_USAGE>(DXGI_USAGE_RENDER_TARGET_OUTPUT));
        // A flip-model chain needs at least two buffers and no multisampling, and a composition
        // chain must use stretch scaling. Premultiplied alpha lets what lies behind the window
        // content show through.
        EXPECT_EQ(chain.BufferCount, 2u);
        EXPECT_EQ(chain.Scaling, DXGI_SCALING_STRETCH);
        EXPECT_EQ(chain.SwapEffect, DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL);
        EXPECT_EQ(chain.AlphaMode, DXGI_ALPHA_MODE_PREMULTIPLIED);
        EXPECT_EQ(chain.Flags, 0u);

        // The exact order is fixed here: both chains come before the composition device, the lower
        // tree is finished before the topmost one, and the buffers are fetched before the commit.
        // DirectComposition shows changes only at Commit, so a single one at the end makes both
        // trees appear together. The Direct2D and DirectWrite factories leave no entry, since they
        // come from the system's functions and not from the fake platform.
        EXPECT_EQ(
            rig.Script.Calls,
            (std::vector<std::string>{
                "D3D11CreateDevice hardware", "CreateSwapChainForComposition", "CreateSwapChainForComposition",
                "DCompositionCreateDevice", "CreateTargetForHwnd", "CreateVisual", "SetContent", "SetRoot",
                "CreateTargetForHwnd", "CreateVisual", "SetContent", "SetRoot", "GetBuffer", "GetBuffer", "Commit"}));
        EXPECT_EQ(rig.Platform.Device->TargetWindow, window.Get());
        // The first target is placed behind the window's child windows and the second above them,
        // which is what the topmost flag of CreateTargetForHwnd selects.
        EXPECT_EQ(rig.Platform.Device->TopmostFlags, (std::vector<BOOL>{FALSE, TRUE}));
        // The topmost target shows the overlay chain.
        ASSERT_NE(rig.Platform.Root(), nullptr);
        ASSERT_NE(rig.Platform.Root()->Chain(), nullptr);
        EXPECT_EQ(rig.Platform.Root()->Chain()->Description.Width, 200u);

        // Release detaches both roots, commits and lets go of every object.
        rig.Script.Calls.clear();
        compositor.ReleaseDeviceResources();
        // The log was cleared just before, so the comparison covers the release alone. The commit
        // has to follow the two null roots, or their removal would not take effect.
        EXPECT_EQ(rig.Script.Calls, (std::vector<std::string>{"SetRoot null", "SetRoot null", "Commit"}));
        EXPECT_FALSE(compositor.HoldsDeviceObjects());
        // Checked while the compositor is still alive, so the release itself has to bring the
        // count to zero, not the destructor.
        EXPECT_EQ(rig.Script.Live, 0);

        // Another window: everything is made again for it.
        TargetWindow other;
        ASSERT_TRUE(compositor.CreateDeviceResources(other.Get(), 64, 64));
        EXPECT_EQ(rig.Platform.Device->TargetWindow, other.Get());
        // One device from the first creation and one from this one. Count still sees the first
        // although Calls was cleared in between.
        EXPECT_EQ(rig.Script.Count("D3D11CreateDevice hardware"), 2);
    }
    EXPECT_EQ(rig.Script.Live, 0) << "the destructor released everything";
    EXPECT_EQ(rig.Script.OverReleased, 0);
    // Neither an explicit release nor the destructor may write a fallback line.
    EXPECT_TRUE(rig.Script.DebugLines.empty());
}

// Checks the order in which the conditions win. The decision is a plain function of its arguments,
// so no window or device is needed.
TEST(GalleryCompositor, TheDeviceActionFollowsReadinessWindowAndSize) {
    struct Row {
        bool Ready, OtherWindow;
        std::uint32_t BoundWidth, BoundHeight, Width, Height;
        DeviceAction Expected;
    };
    // A zero width or height gives None first, whatever the other values say. Then a compositor
    // that is not ready, or is bound to another window, gives Create even at an equal size. After
    // that a difference in either dimension gives Resize, as with 100 to 101 wide or 80 to 79
    // high, and an exact match gives Keep.
    const Row rows[] = {
        {true, false, 100, 80, 0, 80, DeviceAction::None},     {false, true, 0, 0, 100, 0, DeviceAction::None},
        {false, false, 0, 0, 100, 80, DeviceAction::Create},   {true, true, 100, 80, 100, 80, DeviceAction::Create},
        {true, false, 100, 80, 101, 80, DeviceAction::Resize}, {true, false, 100, 80, 100, 79, DeviceAction::Resize},
        {true, false, 100, 80, 100, 80, DeviceAction::Keep},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(
            ChooseDeviceAction(row.Ready, row.OtherWindow, row.BoundWidth, row.BoundHeight, row.Width, row.Height),
            row.Expected)
            << row.Ready << row.OtherWindow << " " << row.BoundWidth << "x" << row.BoundHeight << " -> " << row.Width
            << "x" << row.Height;
    }
}

// Fails one step per row and checks that the objects made by the earlier steps are gone
// afterwards. A new creation step needs a row here with its own label.
TEST(GalleryCompositor, EveryFailingStepFallsBackWithItsLabelAndReleasesEverything) {
    struct Row {
        const char* Call;  // the fake's call; empty: a factory function of the system
        // Counts calls of the same name from 1. In a creation the first call belongs to the main
        // chain or target and the second to the overlay, which is why the two rows carry different
        // labels. For the factory rows, 1 means graphics and 2 means text.
        int Nth;
        HRESULT Result;
        const wchar_t* Label;
        const wchar_t* Hex;
    };
    // Hex is the code that gets reported, and it can differ from Result. S_FALSE is not a failure
    // code, so a missing factory is reported as 80004005, which is E_FAIL. In the other rows the
    // step's own code is passed on unchanged.
    const Row rows[] = {
        {"D3D11CreateDevice hardware", 1, DXGI_ERROR_UNSUPPORTED, L"D3D11CreateDevice", L"887A0004"},
        {"CreateSwapChainForComposition", 1, E_NOTIMPL, L"CreateSwapChainForComposition", L"80004001"},
        {"CreateSwapChainForComposition", 2, E_OUTOFMEMORY, L"CreateOverlaySwapChain", L"8007000E"},
        {"DCompositionCreateDevice", 1, E_NOTIMPL, L"DCompositionCreateDevice", L"80004001"},
        {"CreateTargetForHwnd", 1, E_ACCESSDENIED, L"CreateTargetForHwnd", L"80070005"},
        {"CreateVisual", 1, E_FAIL, L"CreateVisual", L"80004005"},
        {"SetContent", 1, E_INVALIDARG, L"SetContent", L"80070057"},
        {"SetRoot", 1, E_UNEXPECTED, L"SetRoot", L"8000FFFF"},
        {"CreateTargetForHwnd", 2, static_cast<HRESULT>(0x88980800), L"CreateTopmostTarget", L"88980800"},
        {"CreateVisual", 2, E_OUTOFMEMORY, L"CreateOverlayVisual", L"8007000E"},
        {"SetContent", 2, E_INVALIDARG, L"SetOverlayContent", L"80070057"},
        {"SetRoot", 2, E_FAIL, L"SetOverlayRoot", L"80004005"},
        {"", 1, static_cast<HRESULT>(D2DERR_NO_HARDWARE_DEVICE), L"D2D1CreateFactory", L"8899000B"},
        {"", 1, S_FALSE, L"D2D1CreateFactory", L"80004005"},  // success without a factory
        {"", 2, E_NOTIMPL, L"DWriteCreateFactory", L"80004001"},
        {"GetBuffer", 1, DXGI_ERROR_DEVICE_REMOVED, L"GetBuffer", L"887A0005"},
        {"GetBuffer", 2, DXGI_ERROR_DEVICE_RESET, L"OverlayGetBuffer", L"887A0007"},
        {"Commit", 1, E_FAIL, L"DCompositionCommit", L"80004005"},
    };
    TargetWindow window;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.Call) + " #" + std::to_string(row.Nth));
        // A new rig for each row keeps scripted failures, call counts and the failure count from
        // carrying over, so FailureCount is 1 each time.
        FakeRig rig;
        if (*row.Call) {
            rig.Script.Fail(row.Call, row.Result, row.Nth);
        } else if (row.Nth == 1) {
            rig.GraphicsFactoryResult = row.Result;
        } else {
            rig.TextFactoryResult = row.Result;
        }
        {
            GalleryCompositor compositor(rig.System());
            EXPECT_FALSE(compositor.CreateDeviceResources(window.Get(), 96, 64));
            EXPECT_STREQ(compositor.StatusLabel(), row.Label);
            EXPECT_EQ(rig.LastLine(), FallbackLine(row.Label, row.Hex));
            // One line per failure: the clean-up that follows the failing step adds none.
            EXPECT_EQ(rig.Script.DebugLines.size(), 1u);
            EXPECT_FALSE(compositor.Ready());
            EXPECT_TRUE(compositor.RetryPending());
            EXPECT_EQ(compositor.FailureCount(), 1u);
            // The manual clock stands still, so the full first delay is left and can be compared
            // exactly.
            EXPECT_EQ(compositor.RetryDelayMs(), 1500u);
            EXPECT_FALSE(compositor.HoldsDeviceObjects());
            // Still inside the compositor's scope: the fallback has to release the partly built
            // objects itself, without waiting for the destructor.
            EXPECT_EQ(rig.Script.Live, 0);
        }
        // Checked after the destructor, which runs on a compositor that has already let go of its
        // objects and must not release them a second time.
        EXPECT_EQ(rig.Script.OverReleased, 0);
    }
}

TEST(GalleryCompositor, ResizingKeepsTheDeviceAndChainsAndItsFailuresFallBack) {
    TargetWindow window;
    FakeRig rig;
    GalleryCompositor compositor(rig.System());
    // Without a chain Resize only returns false. It is not treated as a failure, so no retry is
    // scheduled and nothing is logged.
    EXPECT_FALSE(compositor.Resize(50, 50)) << "no chain yet";
    EXPECT_FALSE(compositor.RetryPending());
    EXPECT_TRUE(rig.Script.DebugLines.empty());

    ASSERT_TRUE(compositor.CreateDeviceResources(window.Get(), 100, 80));
    ASSERT_TRUE(compositor.Resize(180, 90));
    EXPECT_TRUE(compositor.Ready());
    EXPECT_EQ(rig.Script.Count("D3D11CreateDevice hardware"), 1);
    EXPECT_EQ(rig.Script.Count("CreateSwapChainForComposition"), 2);
    EXPECT_EQ(rig.Script.Count("ResizeBuffers"), 2);
    // Two buffers fetched by the creation and two more by the resize. DXGI refuses ResizeBuffers
    // while a buffer is still referenced, so the old ones have to be let go first and new ones
    // fetched afterwards.
    EXPECT_EQ(rig.Script.Count("GetBuffer"), 4);
    EXPECT_EQ(rig.Platform.Root()->Chain()->Description.Width, 180u);
    EXPECT_EQ(rig.Platform.Root()->Chain()->Description.Height, 90u);
    // After a successful resize, asking again with the same size leads to no further work.
    EXPECT_EQ(ChooseDeviceAction(compositor.Ready(), false, 180, 90, 180, 90), DeviceAction::Keep);

    const struct {
        int Chain;  // 1 main, 2 overlay
        const wchar_t* Label;
    } failures[] = {{1, L"ResizeBuffers"}, {2, L"OverlayResizeBuffers"}};
    for (const auto& failure : failures) {
        // On the first pass the compositor is still ready from the resize above. On the second the
        // fallback has released everything, so the right side creates it again.
        ASSERT_TRUE(compositor.Ready() || compositor.CreateDeviceResources(window.Get(), 100, 80));
        // The call to fail is counted from the calls made so far. On the first pass two have been
        // made, so the third one, for the main chain, fails. With Chain 2 the main chain's call
        // goes through and the overlay's, one later, fails.
        rig.Script.Fail("ResizeBuffers", DXGI_ERROR_INVALID_CALL, rig.Script.Count("ResizeBuffers") + failure.Chain);
        EXPECT_FALSE(compositor.Resize(60, 40));
        EXPECT_STREQ(compositor.StatusLabel(), failure.Label);
        EXPECT_EQ(rig.LastLine(), FallbackLine(failure.Label, L"887A0001"));
        EXPECT_FALSE(compositor.HoldsDeviceObjects());
        EXPECT_EQ(rig.Script.Live, 0);
        // The device objects are already gone at this point; the call clears the recorded failure
        // and its pending retry before the next pass.
        compositor.ReleaseDeviceResources();
    }
}

// Drives the compositor through five failures on the manual clock. Creation is called directly
// here, so the delays are only reported, and the test moves the time itself.
TEST(GalleryCompositor, FailuresInARowBackOffToThirtySecondsAndAReleaseForgetsThem) {
    TargetWindow window;
    FakeRig rig;
    GalleryCompositor compositor(rig.System());
    // Without a call number the failure applies to each of the five attempts below, until the
    // script's failures are cleared.
    rig.Script.Fail("D3D11CreateDevice hardware", DXGI_ERROR_DEVICE_HUNG);
    // One value per failure in a row. The fifth repeats the fourth, because the failure count
    // stops at 4 and the wait stays at its longest.
    const std::uint32_t delays[] = {1500, 5000, 15000, 30000, 30000};
    std::uint32_t failures = 0;
    for (const std::uint32_t delay : delays) {
        EXPECT_FALSE(compositor.CreateDeviceResources(window.Get(), 80, 60));
        failures = failures < 4 ? failures + 1 : 4;
        EXPECT_EQ(compositor.FailureCount(), failures);
        EXPECT_EQ(compositor.RetryDelayMs(), delay);
        // For the first delay this advances 1499 of 1500 ms, which leaves 1. One more step makes
        // the retry due and the answer stays 1, since 0 is the answer when no retry is pending.
        rig.Time.Advance(delay - 1);
        EXPECT_EQ(compositor.RetryDelayMs(), 1u);
        rig.Time.Advance(1);
        EXPECT_EQ(compositor.RetryDelayMs(), 1u) << "due, not yet retried";
    }
    // Each attempt writes its own line, also when the failure is the same and the count no longer
    // grows.
    EXPECT_EQ(rig.Script.DebugLines.size(), 5u);
    EXPECT_EQ(rig.LastLine(), FallbackLine(L"D3D11CreateDevice", L"887A0006"));
    // A clock that went back never asks for more than the longest wait.
    rig.Time.Set(1000);
    // The delays add up to 81500 ms, so the clock stood at 581500, when the last retry was due.
    // Seen from 1000 that moment is 580500 ms away, and the answer is capped at 30000.
    EXPECT_EQ(compositor.RetryDelayMs(), 30000u);

    // A release clears more than the objects: the pending retry, the failure count, the last
    // result and the label all go back to their starting values.
    compositor.ReleaseDeviceResources();
    EXPECT_FALSE(compositor.RetryPending());
    EXPECT_EQ(compositor.RetryDelayMs(), 0u);
    EXPECT_EQ(compositor.FailureCount(), 0u);
    EXPECT_EQ(compositor.LastResult(), S_OK);
    EXPECT_STREQ(compositor.StatusLabel(), L"OK");
    rig.Script.Failures.clear();
    EXPECT_TRUE(compositor.CreateDeviceResources(window.Get(), 80, 60));
    // Counting starts again from the first delay; a missing label is "Unknown".
    EXPECT_FALSE(compositor.EnterFallback(nullptr, S_OK));
    // The direct call of EnterFallback counts as a first failure after the release. S_OK is
    // replaced by E_FAIL, so the line never shows a success code, and the resources just created
    // are released as after a failing step.
    EXPECT_EQ(compositor.RetryDelayMs(), 1500u);
    EXPECT_EQ(rig.LastLine(), FallbackLine(L"Unknown", L"80004005"));
    EXPECT_EQ(rig.Script.Live, 0);
}

// An effect whose output is a bitmap of the test's: no effect is registered under Wine.
class BitmapEffect final : public TestComObject<ID2D1Effect> {
public:
    explicit BitmapEffect(ID2D1Image* output) : Output(output) {}
    // The property and input methods are defined because the interface requires them, and they
    // report nothing or refuse. The test relies on GetOutput alone.
    UINT32 STDMETHODCALLTYPE GetPropertyCount() const override { return 0; }
    HRESULT STDMETHODCALLTYPE GetPropertyName(UINT32, PWSTR, UINT32) const override { return E_NOTIMPL; }
    UINT32 STDMETHODCALLTYPE GetPropertyNameLength(UINT32) const override { return 0; }
    D2D1_PROPERTY_TYPE STDMETHODCALLTYPE GetType(UINT32) const override { return D2D1_PROPERTY_TYPE_UNKNOWN; }
    UINT32 STDMETHODCALLTYPE GetPropertyIndex(PCWSTR) const override { return UINT32_MAX; }
    HRESULT STDMETHODCALLTYPE SetValueByName(PCWSTR, D2D1_PROPERTY_TYPE, const BYTE*, UINT32) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetValue(UINT32, D2D1_PROPERTY_TYPE, const BYTE*, UINT32) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetValueByName(PCWSTR, D2D1_PROPERTY_TYPE, BYTE*, UINT32) const override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetValue(UINT32, D2D1_PROPERTY_TYPE, BYTE*, UINT32) const override { return E_NOTIMPL; }
    UINT32 STDMETHODCALLTYPE GetValueSize(UINT32) const override { return 0; }
    HRESULT STDMETHODCALLTYPE GetSubProperties(UINT32, ID2D1Properties**) const override { return E_NOTIMPL; }
    void STDMETHODCALLTYPE SetInput(UINT32, ID2D1Image*, BOOL) override {}
    HRESULT STDMETHODCALLTYPE SetInputCount(UINT32) override { return E_NOTIMPL; }
    void STDMETHODCALLTYPE GetInput(UINT32, ID2D1Image** input) const override { *input = nullptr; }
    UINT32 STDMETHODCALLTYPE GetInputCount() const override { return 0; }
    // Hands out a reference of the caller's own, as COM requires of an output pointer, so the code
    // that asks must release it. The count shows how often the output was fetched.
    void STDMETHODCALLTYPE GetOutput(ID2D1Image** output) const override {
        ++Outputs;
        *output = Output.Get();
        if (*output) (*output)->AddRef();
    }
    // The effect keeps its own reference until it is destroyed, which matters for the reference
    // comparison at the end of the test.
    ComPtr<ID2D1Image> Output;
    mutable int Outputs = 0;
};

// Draws into a texture through Direct2D, copies it to one the processor can read and compares
// single pixels. Afterwards it compares reference counts to see that the fetched output was given
// back.
TEST(GalleryCompositor, DrawEffectOutputDrawsTheOutputImageWhereAsked) {
    ComPtr<ID3D11Device> device;
    ASSERT_HRESULT_SUCCEEDED(
        SystemCompositionPlatform::Instance().CreateD3D11Device(D3D_DRIVER_TYPE_HARDWARE, &device));
    D3D11_TEXTURE2D_DESC description{};
    description.Width = 32;
    description.Height = 24;
    description.MipLevels = 1;
    description.ArraySize = 1;
    description.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    description.SampleDesc = {1, 0};
    description.Usage = D3D11_USAGE_DEFAULT;
    description.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
    ComPtr<ID3D11Texture2D> texture;
    ASSERT_HRESULT_SUCCEEDED(device->CreateTexture2D(&description, nullptr, &texture));
    ComPtr<ID2D1Factory1> factory;
    ASSERT_HRESULT_SUCCEEDED(SystemGalleryCompositorSystem().CreateGraphicsFactory(&factory));
    ComPtr<IDXGIDevice> dxgi;
    ASSERT_HRESULT_SUCCEEDED(device.As(&dxgi));
    ComPtr<ID2D1Device> graphics;
    ASSERT_HRESULT_SUCCEEDED(factory->CreateDevice(dxgi.Get(), &graphics));
    ComPtr<ID2D1DeviceContext> context;
    ASSERT_HRESULT_SUCCEEDED(graphics->CreateDeviceContext(D2D1_DEVICE_CONTEXT_OPTIONS_NONE, &context));
    ComPtr<IDXGISurface> surface;
    ASSERT_HRESULT_SUCCEEDED(texture.As(&surface));
    const D2D1_PIXEL_FORMAT format = D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED);
    // At 96 DPI one Direct2D unit is one pixel, so the offsets and rectangles below can be read as
    // pixel positions.
    const D2D1_BITMAP_PROPERTIES1 targetProperties =
        D2D1::BitmapProperties1(D2D1_BITMAP_OPTIONS_TARGET | D2D1_BITMAP_OPTIONS_CANNOT_DRAW, format, 96.0f, 96.0f);
    ComPtr<ID2D1Bitmap1> target;
    ASSERT_HRESULT_SUCCEEDED(context->CreateBitmapFromDxgiSurface(surface.Get(), &targetProperties, &target));
    context->SetTarget(target.Get());

    // The effect's output: an 8 x 6 opaque red bitmap.
    std::vector<std::uint32_t> red(8 * 6, 0xFFFF0000u);
    ComPtr<ID2D1Bitmap1> picture;
    const D2D1_BITMAP_PROPERTIES1 pictureProperties =
        D2D1::BitmapProperties1(D2D1_BITMAP_OPTIONS_NONE, format, 96.0f, 96.0f);
    ASSERT_HRESULT_SUCCEEDED(context->CreateBitmap(D2D1::SizeU(8, 6), red.data(), 8 * 4, &pictureProperties, &picture));
    auto* effect = new BitmapEffect(picture.Get());  // released at the end

    // Drawn directly: what Wine's context keeps of an image it drew.
    ComPtr<ID2D1Bitmap1> direct;
    // A second bitmap with the same content serves as the reference count to compare with: it goes
    // to DrawImage without passing through DrawEffectOutput.
    ASSERT_HRESULT_SUCCEEDED(context->CreateBitmap(D2D1::SizeU(8, 6), red.data(), 8 * 4, &pictureProperties, &direct));

    const D2D1_POINT_2F offset = D2D1::Point2F(10.0f, 4.0f);
    const D2D1_RECT_F part = D2D1::RectF(0.0f, 0.0f, 4.0f, 3.0f);
    context->BeginDraw();
    // Transparent black, so pixels that nothing draws on read back as 0.
    context->Clear(D2D1::ColorF(0, 0.0f));
    // With no offset and no rectangle the whole 8 x 6 output lands at the origin.
    DrawEffectOutput(context.Get(), effect, nullptr, nullptr, D2D1_INTERPOLATION_MODE_LINEAR,
                     D2D1_COMPOSITE_MODE_SOURCE_OVER);
    // The 4 x 3 part at (10, 4) covers x 10 to 13 and y 4 to 6. Nearest-neighbour sampling keeps
    // its edges free of blended colours.
    DrawEffectOutput(context.Get(), effect, &offset, &part, D2D1_INTERPOLATION_MODE_NEAREST_NEIGHBOR,
                     D2D1_COMPOSITE_MODE_SOURCE_OVER);
    // A null effect must draw nothing and leave the context usable; the EndDraw below would report
    // an error from the drawing calls.
    DrawEffectOutput(context.Get(), nullptr, nullptr, nullptr, D2D1_INTERPOLATION_MODE_LINEAR,
                     D2D1_COMPOSITE_MODE_SOURCE_OVER);
    const D2D1_POINT_2F away = D2D1::Point2F(0.0f, 100.0f);
    // Drawn at y 100, below the 24-pixel-high target, so it reaches the context without changing a
    // sampled pixel.
    context->DrawImage(direct.Get(), &away, nullptr, D2D1_INTERPOLATION_MODE_LINEAR, D2D1_COMPOSITE_MODE_SOURCE_OVER);
    ASSERT_HRESULT_SUCCEEDED(context->EndDraw());
    // One fetch for each of the two calls that had an effect.
    EXPECT_EQ(effect->Outputs, 2);

    // The same description is reused because CopyResource needs equal size and format. A
    // default-usage render target cannot be mapped for reading, and a staging texture may not have
    // bind flags.
    description.Usage = D3D11_USAGE_STAGING;
    description.BindFlags = 0;
    description.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    ComPtr<ID3D11Texture2D> staging;
    ASSERT_HRESULT_SUCCEEDED(device->CreateTexture2D(&description, nullptr, &staging));
    ComPtr<ID3D11DeviceContext> immediate;
    device->GetImmediateContext(&immediate);
    immediate->CopyResource(staging.Get(), texture.Get());
    D3D11_MAPPED_SUBRESOURCE mapped{};
    ASSERT_HRESULT_SUCCEEDED(immediate->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped));
    // Rows are found in bytes because RowPitch may be larger than the 128 bytes that 32 pixels
    // need. Pixel (13, 6) lies 6 * RowPitch + 52 bytes from the start. The lambda is valid only
    // until Unmap.
    const auto pixel = [&](int x, int y) {
        return reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(mapped.pData) +
                                                      static_cast<std::size_t>(y) * mapped.RowPitch)[x];
    };
    struct Sample {
        int X, Y;
        std::uint32_t Expected;
    };
    // The points lie on both sides of the edges: (7, 5) is the last pixel of the full output,
    // while (8, 0) and (0, 6) are just outside. For the part, x 14 is 10 + 4 and y 7 is 4 + 3, the
    // first column and row beyond it.
    const Sample samples[] = {
        {0, 0, 0xFFFF0000u},  {7, 5, 0xFFFF0000u},  {8, 0, 0u},  {0, 6, 0u},   // the whole output at the origin
        {10, 4, 0xFFFF0000u}, {13, 6, 0xFFFF0000u}, {14, 4, 0u}, {10, 7, 0u},  // its 4 x 3 part at the offset
        {20, 12, 0u},
    };
    for (const Sample& sample : samples) {
        EXPECT_EQ(pixel(sample.X, sample.Y), sample.Expected) << sample.X << "," << sample.Y;
    }
    immediate->Unmap(staging.Get(), 0);
    // Has to come before the comparison: destroying the effect drops its own reference to the
    // picture, which the directly drawn bitmap never had.
    effect->Release();
    // AddRef returns the new count, and the Release after it restores the old one. Both bitmaps
    // are measured the same way, so an output that DrawEffectOutput failed to release would make
    // the picture's count higher.
    const ULONG directReferences = direct.Get()->AddRef();
    direct.Get()->Release();
    EXPECT_EQ(picture.Get()->AddRef(), directReferences) << "the output image was released";
    picture.Get()->Release();
}

// The gallery window with the fake composition, made ready as a frame would.
struct ComposedGallery {
    // Members are destroyed in reverse order, so the gallery goes first, while its main window and
    // the rig its compositor points into still exist.
    TargetWindow Main;
    FakeRig Rig;
    std::unique_ptr<PlayerGalleryWindow> Gallery;

    ComposedGallery() {
        PlayerGalleryEnvironment environment;
        environment.Compositor = Rig.System();
        Gallery = std::make_unique<PlayerGalleryWindow>(std::move(environment));
        // An EXPECT is used because the fatal ASSERT macros return from the function, which a
        // constructor does not allow.
        EXPECT_TRUE(Gallery->Create(Main.Get()));
        // The gallery has to be shown before composing, since hiding it is one of the steps that
        // release the composition.
        Gallery->Show(true);
    }
    // Creates the resources directly at a fixed size, so the tests do not depend on a paint or a
    // timer.
    bool Compose() { return Gallery->SceneCompositor().CreateDeviceResources(Gallery->GalleryWindow(), 120, 90); }
};

TEST(GalleryCompositor, TheGalleryReleasesTheCompositionWhenHiddenDestroyedOrTheDisplayChanges) {
    const struct {
        const char* Name;
        std::function<void(PlayerGalleryWindow&)> Step;
        bool Releases;
    } rows[] = {
        {"Show(false)", [](PlayerGalleryWindow& gallery) { gallery.Show(false); }, true},
        {"Hide", [](PlayerGalleryWindow& gallery) { gallery.Hide(); }, true},
        {"Destroy", [](PlayerGalleryWindow& gallery) { gallery.Destroy(); }, true},
        {"WM_DISPLAYCHANGE",
         [](PlayerGalleryWindow& gallery) { SendMessageW(gallery.GalleryWindow(), WM_DISPLAYCHANGE, 32, 0); }, true},
        {"Show(true) again", [](PlayerGalleryWindow& gallery) { gallery.Show(true); }, false},
        {"OnThemeChanged", [](PlayerGalleryWindow& gallery) { gallery.OnThemeChanged(); }, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        ComposedGallery composed;
        ASSERT_TRUE(composed.Compose());
        EXPECT_TRUE(composed.Gallery->CompositorActive());
        // True right after a creation, while the compositor's own HasRetainedContent is false at
        // that stage. The two must not be taken for the same state.
        EXPECT_TRUE(composed.Gallery->CompositorRetained());
        row.Step(*composed.Gallery);
        EXPECT_EQ(composed.Gallery->CompositorRetained(), !row.Releases);
        EXPECT_EQ(composed.Gallery->CompositorActive(), !row.Releases);
        // Checked for the releasing rows alone; in the others the objects have to stay alive.
        if (row.Releases) EXPECT_EQ(composed.Rig.Script.Live, 0);
        EXPECT_TRUE(composed.Rig.Script.DebugLines.empty()) << "a release is no failure";
    }
}

TEST(GalleryCompositor, TheGalleryReportsAFallbackAsNeitherActiveNorRetained) {
    ComposedGallery composed;
    // This step comes after both swap chains have been made, so the fallback has objects to
    // release before the gallery can report that nothing is retained.
    composed.Rig.Script.Fail("DCompositionCreateDevice", E_NOTIMPL);
    EXPECT_FALSE(composed.Compose());
    EXPECT_FALSE(composed.Gallery->CompositorActive());
    EXPECT_FALSE(composed.Gallery->CompositorRetained());
    EXPECT_TRUE(composed.Gallery->SceneCompositor().RetryPending());
    // Hiding releases, and a release ends the fallback.
    composed.Gallery->Hide();
    EXPECT_FALSE(composed.Gallery->SceneCompositor().RetryPending());
}

}  // namespace
