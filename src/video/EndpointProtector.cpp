/*
 * Keeps the protector window from drawing anything itself or catching the mouse, and registers its
 * window class.
 */
#include "video/EndpointProtector.h"

#include "common/WindowClassRegistration.h"

LRESULT CALLBACK GpuEndpointProtectorWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ERASEBKGND:
            // Nonzero tells Windows the background is done, so no brush paints over the presented
            // frame.
            return 1;
        case WM_NCHITTEST:
            return HTTRANSPARENT;
        case WM_NCPAINT:
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

bool RegisterEndpointProtectorClass() {
    // The static runs the registration once, even with concurrent first callers, and keeps its
    // result.
    static const bool registered = [] {
        const WNDCLASSEXW windowClass =
            WindowClassRecord(kEndpointProtectorClass, GpuEndpointProtectorWndProc, GetModuleHandleW(nullptr));
        return RegisterWindowClass(windowClass, AlreadyRegistered::CountsAsSuccess);
    }();
    return registered;
}
