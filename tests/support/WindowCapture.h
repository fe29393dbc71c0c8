// Reads a window's pixels off the screen and saves them as PNG, so tests can check
// drawing by pixels. Under Wine PrintWindow draws nothing, so this copies from the
// window's DC with BitBlt; pump messages for about a second after showing the window
// first (X gets the window surface lazily), and re-present GL-backed content.
// Windows of parallel tests overlap on one X screen: give a pixel test its own
// display (PRIVATE_DISPLAY in z9_add_wine_test).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace z9test {

struct CapturedImage {
    int Width = 0;
    int Height = 0;
    std::vector<uint32_t> Pixels;  // 0xAARRGGBB, top row first, Width * Height

    uint32_t At(int x, int y) const { return Pixels[static_cast<size_t>(y) * Width + x]; }
};

// Dispatches the calling thread's messages for the given time.
void PumpMessagesFor(DWORD milliseconds);

// Copies the client area of `window` as it is on the screen now.
bool CaptureWindow(HWND window, CapturedImage& image);

// Copies an area of the screen as it is now, in screen coordinates: under Wine a
// layered window's pixels reach the screen but not its own DC.
bool CaptureScreenArea(const RECT& area, CapturedImage& image);

// Writes the image as a 32-bit PNG through WIC. COM must be initialised on the thread.
bool SavePng(const CapturedImage& image, const std::wstring& path);

}  // namespace z9test
