// The system calls of the diagnostics display that tests need to decide: the DPI it
// scales by, the screen device context it measures and draws with, GDI+ start-up and
// shutdown, and the one push of its bitmap to the layered window. System() calls
// Windows; a test derives from it and overrides a call (another DPI, no screen, GDI+
// failing, reading the pushed pixels). The session calls it on the UI thread only.
#pragma once

#include <windows.h>

class DiagnosticsHudPlatform {
public:
    virtual ~DiagnosticsHudPlatform() = default;
    static DiagnosticsHudPlatform& System();

    virtual UINT DpiForWindow(HWND window);
    virtual HDC GetScreenDc();  // GetDC(nullptr); null when there is none
    virtual void ReleaseScreenDc(HDC dc);
    // GdiplusStartup, version 1, no debug callback; false on failure.
    virtual bool StartGdiplus(ULONG_PTR& token);
    virtual void StopGdiplus(ULONG_PTR token);
    // UpdateLayeredWindow of `size` pixels from `source` at 0, 0, position unchanged,
    // AC_SRC_OVER with constant alpha 255 and AC_SRC_ALPHA, ULW_ALPHA.
    virtual bool PushLayered(HWND window, HDC screen, SIZE size, HDC source);
};
