// Windows and GDI+ for the benchmark programs that paint layered windows: GDI+ started for
// the run, the bench's own top-level windows, and the UpdateLayeredWindow that ends a bare
// repaint. A bench's main thread only.
#pragma once

#include <windows.h>
#include <gdiplus.h>

namespace z9bench {

// GDI+ for the whole run: made first in main, so that it ends after every GDI+ object.
class GdiplusRun {
public:
    GdiplusRun() {
        const Gdiplus::GdiplusStartupInput input;
        Gdiplus::GdiplusStartup(&Token, &input, nullptr);
    }
    ~GdiplusRun() { Gdiplus::GdiplusShutdown(Token); }
    GdiplusRun(const GdiplusRun&) = delete;
    GdiplusRun& operator=(const GdiplusRun&) = delete;

private:
    ULONG_PTR Token = 0;
};

// Registers the bench's window class; a second registration of the name fails harmlessly.
inline void RegisterBenchClass(const wchar_t* className, WNDPROC procedure) {
    WNDCLASSEXW record{};
    record.cbSize = sizeof(record);
    record.lpfnWndProc = procedure;
    record.hInstance = GetModuleHandleW(nullptr);
    record.lpszClassName = className;
    RegisterClassExW(&record);
}

// A visible top-level popup of a registered bench class at 0, 0; null when it was not made.
inline HWND CreateBenchWindow(const wchar_t* className, const wchar_t* title, DWORD style, int width, int height) {
    return CreateWindowExW(0, className, title, WS_POPUP | WS_VISIBLE | style, 0, 0, width, height, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

// The push at the end of a bare repaint: `memory`'s width x height bitmap with per-pixel
// alpha onto `window`, placed at `screen` (null: where it is).
inline bool PushLayered(HWND window, POINT* screen, HDC memory, int width, int height) {
    SIZE size{width, height};
    POINT origin{0, 0};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    return UpdateLayeredWindow(window, nullptr, screen, &size, memory, &origin, 0, &blend, ULW_ALPHA) != FALSE;
}

}  // namespace z9bench
