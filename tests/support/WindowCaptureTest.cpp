// The pixel-capture helper reads what a window really shows and writes a PNG.
#include "TestFolders.h"
#include "WindowCapture.h"

#include <gtest/gtest.h>

namespace {

// One window with a known two-colour picture is shown, read back from the screen and compared, and
// the same image is then written to disk, where only the first bytes of the file are read. The
// window procedure paints from these two constants and the expected pixels are converted from them
// too, so the picture and the check cannot drift apart. Painting happens while PumpMessagesFor
// dispatches messages on the test's own thread, so the capture has to come after it.
constexpr COLORREF kLeft = RGB(200, 30, 40);
constexpr COLORREF kRight = RGB(20, 60, 220);

LRESULT CALLBACK TwoColourProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(hwnd, &paint);
        RECT client;
        GetClientRect(hwnd, &client);
        RECT left = client;
        left.right = client.right / 2;
        RECT right = client;
        right.left = left.right;
        HBRUSH red = CreateSolidBrush(kLeft);
        HBRUSH blue = CreateSolidBrush(kRight);
        FillRect(dc, &left, red);
        FillRect(dc, &right, blue);
        DeleteObject(red);
        DeleteObject(blue);
        EndPaint(hwnd, &paint);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// COLORREF keeps red in its lowest byte while captured pixels keep blue there, so the channels are
// repacked: RGB(200, 30, 40) is 0x00281EC8 and becomes 0xFFC81E28.
uint32_t Argb(COLORREF colour) {
    return 0xFF000000u | (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
}

}  // namespace

TEST(WindowCapture, ReadsShownPixelsAndSavesPng) {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = TwoColourProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"Z9TestTwoColour";
    ASSERT_NE(RegisterClassW(&windowClass), 0);
    HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"capture", WS_POPUP | WS_VISIBLE, 100, 100, 200, 100,
                                  nullptr, nullptr, windowClass.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    z9test::PumpMessagesFor(1200);

    z9test::CapturedImage image;
    ASSERT_TRUE(z9test::CaptureWindow(window, image));
    ASSERT_EQ(image.Width, 200);
    ASSERT_EQ(image.Height, 100);
    // The colours meet at x = 100, so both samples lie well inside their halves.
    EXPECT_EQ(image.At(10, 50), Argb(kLeft));
    EXPECT_EQ(image.At(190, 50), Argb(kRight));

    z9test::TempFolder folder;
    const std::wstring png = folder.File(L"capture.png");
    ASSERT_TRUE(z9test::SavePng(image, png));
    HANDLE file = CreateFileW(png.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    unsigned char signature[8] = {};
    DWORD read = 0;
    ReadFile(file, signature, sizeof(signature), &read, nullptr);
    CloseHandle(file);
    EXPECT_EQ(read, 8u);
    EXPECT_EQ(signature[1], 'P');
    EXPECT_EQ(signature[2], 'N');
    EXPECT_EQ(signature[3], 'G');

    DestroyWindow(window);
    CoUninitialize();
}
