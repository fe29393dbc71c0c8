// Windows and GDI+ for the benchmark programs that paint layered windows: GDI+ started for
// the run, the bench's own top-level windows, and the DIB and UpdateLayeredWindow of a bare
// repaint. A bench's main thread only.
#pragma once

#include "common/TopDownDib.h"
#include "common/WindowClassRegistration.h"

#include <windows.h>
#include <gdiplus.h>

#include <cstddef>
#include <cstring>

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

// Registers the bench's window class, or finds it registered already.
inline void RegisterBenchClass(const wchar_t* className, WNDPROC procedure) {
    RegisterWindowClass(WindowClassRecord(className, procedure, GetModuleHandleW(nullptr)),
                        AlreadyRegistered::CountsAsSuccess);
}

// A visible top-level popup of a registered bench class at 0, 0; null when it was not made.
inline HWND CreateBenchWindow(const wchar_t* className, const wchar_t* title, DWORD style, int width, int height) {
    return CreateWindowExW(0, className, title, WS_POPUP | WS_VISIBLE | style, 0, 0, width, height, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

// A bare repaint's picture on the platform calls, and the DIB a painter bench draws into: a
// zeroed top-down 32-bit DIB of width x height selected into a screen-compatible memory DC
// (Bits null when it was not made); Push flushes GDI and puts it on a
// layered window with per-pixel alpha.
class BareDib {
public:
    BareDib(int width, int height) : Width(width), Height(height) {
        MemoryDc = CreateCompatibleDC(nullptr);
        const BITMAPINFO info = TopDownDibInfo(width, height);
        Dib = CreateDIBSection(MemoryDc, &info, DIB_RGB_COLORS, &Pixels, nullptr, 0);
        Previous = SelectObject(MemoryDc, Dib);
        Clear();
    }
    ~BareDib() {
        SelectObject(MemoryDc, Previous);
        DeleteObject(Dib);
        DeleteDC(MemoryDc);
    }
    BareDib(const BareDib&) = delete;
    BareDib& operator=(const BareDib&) = delete;

    HDC Dc() const { return MemoryDc; }
    BYTE* Bits() const { return static_cast<BYTE*>(Pixels); }  // rows width x 4 bytes apart
    void Clear() const {
        if (Pixels) std::memset(Pixels, 0, static_cast<std::size_t>(Width) * Height * 4);
    }
    // Onto `window`, placed at `screen` (null: where it is); true when the push succeeded.
    bool Push(HWND window, POINT* screen = nullptr) const {
        GdiFlush();
        SIZE size{Width, Height};
        POINT origin{0, 0};
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        return UpdateLayeredWindow(window, nullptr, screen, &size, MemoryDc, &origin, 0, &blend, ULW_ALPHA) != FALSE;
    }

private:
    int Width;
    int Height;
    HDC MemoryDc = nullptr;
    HBITMAP Dib = nullptr;
    HGDIOBJ Previous = nullptr;  // the DC's bitmap before the DIB
    void* Pixels = nullptr;
};

}  // namespace z9bench
