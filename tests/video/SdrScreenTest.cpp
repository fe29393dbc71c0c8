// The SDR carrier for real: a cleared frame of a session's devices reaches the screen
// as opaque black over the surface's white background. Wine often loses the session's
// own first present on screen, so what that present shows is checked from the back
// buffer in video.output.
#include "TestFolders.h"
#include "WindowCapture.h"

#include "video/VideoOutputDevices.h"

#include <gtest/gtest.h>

namespace {

TEST(SdrScreen, ClearedFrameReachesTheScreenAsOpaqueBlack) {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"Z9WhiteSurface";
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    ASSERT_NE(RegisterClassW(&windowClass), 0);
    // A top-level surface: under Wine on Xvfb a swap chain of a child window never
    // reaches the screen, so only a top-level one can be read back.
    HWND surface = CreateWindowExW(0, windowClass.lpszClassName, L"sdr", WS_POPUP | WS_VISIBLE, 50, 50, 200, 120,
                                   nullptr, nullptr, windowClass.hInstance, nullptr);
    ASSERT_NE(surface, nullptr);
    z9test::PumpMessagesFor(1000);

    // The session's devices and swap chain on the real platform throughout.
    VideoOutputDevices devices(SystemVideoOutputPlatform::Instance());
    std::wstring error;
    ASSERT_TRUE(devices.Create(
        surface, GpuPreference::Automatic, [] { return false; }, error))
        << error;
    DXGI_SWAP_CHAIN_DESC1 desc = {};
    devices.SwapChain->GetDesc1(&desc);
    EXPECT_EQ(desc.Format, DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(devices.Carrier.load(), OutputCarrier::Sdr);
    EXPECT_FALSE(devices.HdrColorSpaceApplied.load());

    // Wine often loses the one present made right after the swap chain appeared:
    // show the same cleared frame again, then read the screen.
    z9test::PumpMessagesFor(500);
    devices.ClearTargets();
    ASSERT_HRESULT_SUCCEEDED(devices.SwapChain->Present(0, 0));
    z9test::PumpMessagesFor(300);

    z9test::CapturedImage image;
    ASSERT_TRUE(z9test::CaptureWindow(surface, image));
    ASSERT_EQ(image.Width, 200);
    ASSERT_EQ(image.Height, 120);
    int black = 0;
    for (std::uint32_t pixel : image.Pixels) black += pixel == 0xFF000000u;
    EXPECT_EQ(black, 200 * 120);
    if (black != 200 * 120) z9test::SavePng(image, z9test::ProgramFolder() + L"\\video-sdr-screen.png");

    devices.ReleaseBackBuffer();
    devices.ReleaseSwapChain();
    devices.ReleaseDevices();
    DestroyWindow(surface);
}

}  // namespace
