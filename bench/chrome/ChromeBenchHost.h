// The viewer chrome benches' host: a 1304 x 781 top-level window of the bench's own class,
// and the loaded-clip state their bars paint. A bench's main thread only.
#pragma once

#include "chrome/ChromeBarGeometry.h"
#include "chrome/ViewerChromeState.h"

#include "BenchWindows.h"

#include <windows.h>

namespace z9bench {

inline constexpr int kChromeHostWidth = 1304;
inline constexpr int kChromeHostHeight = 781;

// Registers `className` and makes the host; null when it was not made.
inline HWND CreateChromeHost(const wchar_t* className) {
    RegisterBenchClass(className, &DefWindowProcW);
    return CreateBenchWindow(className, L"host", WS_CLIPCHILDREN, kChromeHostWidth, kChromeHostHeight);
}

// A clip playing with a title, stream line, time and output label of ordinary length.
inline ViewerChromeState LoadedChromeState() {
    ViewerChromeState state = InitialChromeState();
    state.Title = L"A clip with a title of ordinary length.mkv";
    state.StreamLine = L"Video: H.264 1920x1080 23.976 fps | Audio: AAC 48 kHz stereo";
    state.TimeText = L"12:34 / 1:02:03";
    state.OutputLabel = L"NVIDIA GeForce RTX 4070";
    state.Progress = 0.37f;
    return state;
}

}  // namespace z9bench
