// The welcome art in a program that carries neither resource 201 nor a version block:
// the process-wide picture and label are empty, nothing paints, and the settings
// backdrop shows the plain fill and loses its artwork mark.
#include "mainwindow/SettingsBackdropWindow.h"
#include "mainwindow/WelcomeArt.h"
#include "mainwindow/WindowProperties.h"

#include "WindowCapture.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

constexpr std::uint32_t kFallback = 0xFF101827;  // COLORREF 0x271810 read as 0xAARRGGBB

TEST(WelcomeFallback, NoPictureAndNoLabel) {
    EXPECT_EQ(ProgramWelcomeArt().Picture(), nullptr);
    EXPECT_EQ(BuildVersionLabel(), L"");
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_FALSE(PaintWelcomeArtContain(dc, RECT{0, 0, 64, 36}));
    EXPECT_FALSE(PaintWelcomeArtCover(dc, RECT{0, 0, 64, 36}));
    DeleteDC(dc);
}

TEST(WelcomeFallback, BackdropShowsThePlainFillAndDropsItsMark) {
    ASSERT_TRUE(RegisterSettingsBackdropClass(GetModuleHandleW(nullptr)));
    HWND backdrop =
        CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, kSettingsBackdropClass, L"", WS_POPUP | WS_VISIBLE, 0, 0,
                        320, 180, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(backdrop, nullptr);
    SetPropertyValue(backdrop, kPropSettingsArtworkReady, 1);
    InvalidateRect(backdrop, nullptr, FALSE);
    UpdateWindow(backdrop);
    EXPECT_EQ(GetPropW(backdrop, kPropSettingsArtworkReady), nullptr);
    z9test::PumpMessagesFor(1000);
    z9test::CapturedImage screen;
    ASSERT_TRUE(z9test::CaptureWindow(backdrop, screen));
    EXPECT_EQ(screen.At(0, 0), kFallback);
    EXPECT_EQ(screen.At(319, 179), kFallback);
    DestroyWindow(backdrop);
}

}  // namespace
