/*
 * Hands the display's system calls on to Win32 and GDI+ and holds no state, so one static instance
 * can serve all callers of System().
 */
#include "diagnostics/DiagnosticsHudPlatform.h"

#include <gdiplus.h>

DiagnosticsHudPlatform& DiagnosticsHudPlatform::System() {
    static DiagnosticsHudPlatform platform;
    return platform;
}

UINT DiagnosticsHudPlatform::DpiForWindow(HWND window) { return GetDpiForWindow(window); }

HDC DiagnosticsHudPlatform::GetScreenDc() { return GetDC(nullptr); }

void DiagnosticsHudPlatform::ReleaseScreenDc(HDC dc) { ReleaseDC(nullptr, dc); }

bool DiagnosticsHudPlatform::StartGdiplus(ULONG_PTR& token) {
    Gdiplus::GdiplusStartupInput input;
    // The output pointer may be null because a default input leaves the GDI+ background thread on.
    return Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok;
}

void DiagnosticsHudPlatform::StopGdiplus(ULONG_PTR token) { Gdiplus::GdiplusShutdown(token); }

bool DiagnosticsHudPlatform::PushLayered(HWND window, HDC screen, SIZE size, HDC source) {
    POINT origin{0, 0};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    // AC_SRC_ALPHA takes the source as premultiplied: colour channels must already be scaled by
    // their pixel's alpha.
    return UpdateLayeredWindow(window, screen, nullptr, &size, source, &origin, 0, &blend, ULW_ALPHA) != FALSE;
}
