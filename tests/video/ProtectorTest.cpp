// The GPU endpoint protector on the stand-in's frames: refused before a frame, while
// faulted or while libVLC draws; under Wine its colour-space step fails and nothing is left;
// through the colour-space seam it stands over the surface showing the last frame from its
// own buffer 0, lets hit tests through and goes after two occluded re-presents.
#include "PlayingOutput.h"

#include "video/EndpointProtector.h"

#include <gtest/gtest.h>

namespace {

using z9test::PlayingOutput;

HWND ProtectorOf(const PlayingOutput& session) {
    return FindWindowExW(session.Window.Host(), nullptr, kEndpointProtectorClass, nullptr);
}

std::uint32_t PixelAt(const z9test::VideoTestPlatform::PresentCall& present, UINT x, UINT y) {
    const std::uint8_t* p = present.Pixels.data() + (static_cast<std::size_t>(y) * present.Width + x) * 4;
    return std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
}

TEST(EndpointProtector, RefusedBeforeAFrameAndUnderWinesColourSpaces) {
    PlayingOutput session;
    ASSERT_TRUE(session.Open("width=64\nheight=32\nfps=50\nduration=60000"));
    EXPECT_FALSE(session.Output.CreateEndpointProtector());  // nothing presented yet
    ASSERT_TRUE(session.NextFrame());

    // The real IDXGISwapChain3 calls: Wine has none, so the protector cannot take the colour space.
    session.Display.PresentableSpaces.reset();
    const std::size_t swapChains = session.Display.SwapChains.size();
    EXPECT_FALSE(session.Output.CreateEndpointProtector());
    EXPECT_EQ(session.Display.SwapChains.size(), swapChains + 1);
    EXPECT_EQ(session.Display.SwapChains.back()->AddRef(), 2u);  // ours and the one just taken: the output kept none
    session.Display.SwapChains.back()->Release();
    EXPECT_EQ(ProtectorOf(session), nullptr);
    session.Output.DestroyEndpointProtector();  // without a protector: nothing
}

TEST(EndpointProtector, StandsOverTheSurfaceWithTheLastFrame) {
    PlayingOutput session(160, 120);
    ASSERT_TRUE(session.Open("width=64\nheight=32\nfps=50\nduration=60000"));
    ASSERT_TRUE(session.NextFrame());
    ASSERT_TRUE(session.NextFrame());
    const auto frame = session.Display.PresentsSoFar().back();

    ASSERT_TRUE(session.Output.CreateEndpointProtector());
    const HWND protector = ProtectorOf(session);
    ASSERT_NE(protector, nullptr);
    EXPECT_TRUE(IsWindowVisible(protector));
    RECT surface = {};
    RECT over = {};
    GetWindowRect(session.Window.Surface(), &surface);
    GetWindowRect(protector, &over);
    EXPECT_TRUE(EqualRect(&surface, &over));
    EXPECT_EQ(GetWindow(session.Window.Host(), GW_CHILD), protector);  // on top of its siblings
    EXPECT_NE(GetWindowLongPtrW(protector, GWL_EXSTYLE) & WS_EX_NOACTIVATE, 0);

    // Its own buffer 0 holds the frame the output showed last.
    const auto shown = session.Display.PresentsSoFar().back();
    ASSERT_EQ(shown.Width, 160u);
    ASSERT_EQ(shown.SyncInterval, 0u);
    EXPECT_EQ(PixelAt(shown, 150, 60), PixelAt(frame, 150, 60));
    EXPECT_EQ(PixelAt(shown, 80, 10), 0u);  // the bar stays black

    // Clicks pass through to the surface below.
    const POINT centre = {(surface.left + surface.right) / 2, (surface.top + surface.bottom) / 2};
    EXPECT_EQ(WindowFromPoint(centre), session.Window.Surface());
    EXPECT_EQ(SendMessageW(protector, WM_NCHITTEST, 0, MAKELPARAM(centre.x, centre.y)), HTTRANSPARENT);

    const std::size_t swapChains = session.Display.SwapChains.size();
    EXPECT_TRUE(session.Output.CreateEndpointProtector());  // one already stands
    EXPECT_EQ(session.Display.SwapChains.size(), swapChains);
    session.Output.DestroyEndpointProtector();
    EXPECT_EQ(ProtectorOf(session), nullptr);
    EXPECT_FALSE(IsWindow(protector));
}

TEST(EndpointProtector, OccludedTwiceAtMostThenGone) {
    PlayingOutput session;
    ASSERT_TRUE(session.Open("width=64\nheight=32\nfps=50\nduration=60000"));
    ASSERT_TRUE(session.NextFrame());
    int presents = 0;
    session.Display.PresentAnswer = [&] {
        ++presents;
        return DXGI_STATUS_OCCLUDED;
    };
    // The first present counts as shown; the alignment that ends the creation presents again.
    ASSERT_TRUE(session.Output.CreateEndpointProtector());
    EXPECT_EQ(presents, 2);
    ASSERT_NE(ProtectorOf(session), nullptr);
    session.Output.AlignEndpointProtector();  // the second re-present is still occluded
    EXPECT_EQ(presents, 3);
    EXPECT_EQ(ProtectorOf(session), nullptr);

    // A re-present that works ends the occlusion: later alignments only move it.
    presents = 0;
    ASSERT_TRUE(session.Output.CreateEndpointProtector());
    session.Display.PresentAnswer = [&] {
        ++presents;
        return S_OK;
    };
    session.Output.AlignEndpointProtector();
    session.Output.AlignEndpointProtector();
    EXPECT_EQ(presents, 3);  // the two occluded presents of the creation and one that worked
    EXPECT_NE(ProtectorOf(session), nullptr);
}

TEST(EndpointProtector, RefusedWhileLibVlcDrawsOrTheOutputIsFaulted) {
    PlayingOutput session;
    z9test::PresentGate gate;
    session.Display.PresentAnswer = [&] { return gate.Pass(); };
    ASSERT_TRUE(session.Open("width=64\nheight=32\nfps=50\nduration=60000"));
    ASSERT_TRUE(session.NextFrame());
    gate.Close();
    z9test::AdvanceStandinClock(20000);
    ASSERT_TRUE(gate.WaitUntilHeld());
    EXPECT_FALSE(session.Output.CreateEndpointProtector());
    EXPECT_EQ(ProtectorOf(session), nullptr);
    gate.Open();
    z9test::PumpUntil([] { return false; }, 50);

    session.Display.PresentAnswer = [] { return DXGI_ERROR_DEVICE_REMOVED; };
    z9test::AdvanceStandinClock(20000);
    ASSERT_TRUE(z9test::PumpUntil([&] { return session.Output.Status().Fault == FaultStage::Present; }));
    session.Display.PresentAnswer = nullptr;
    EXPECT_FALSE(session.Output.CreateEndpointProtector());
}

}  // namespace
