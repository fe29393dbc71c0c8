/*
 * Paints the welcome art, or a fallback fill when the art can't be drawn, and records which of the
 * two happened as a window property that other code can read. The remaining messages keep the
 * window free of flicker and transparent to the mouse, and remove its properties at the end.
 */
#include "mainwindow/SettingsBackdropWindow.h"

#include "common/WindowClassRegistration.h"
#include "mainwindow/WelcomeArt.h"
#include "mainwindow/WindowProperties.h"

LRESULT CALLBACK SettingsBackdropWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT paint{};
            if (HDC dc = BeginPaint(window, &paint)) {
                RECT client{};
                GetClientRect(window, &client);
                if (PaintWelcomeArtCover(dc, client)) {
                    SetPropertyValue(window, kPropSettingsArtworkReady, 1);
                } else {
                    // A repaint that falls back withdraws the mark of an earlier success.
                    RemovePropW(window, kPropSettingsArtworkReady);
                    FillWelcomeFallback(dc, client);
                }
            }
            EndPaint(window, &paint);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;  // WM_PAINT covers every pixel
        case WM_NCHITTEST:
            return HTTRANSPARENT;  // clicks go to what lies under the backdrop
        case WM_NCDESTROY:
            // Window properties must be removed before the window is gone; this is the last
            // message it receives.
            RemovePropW(window, kPropSettingsArtworkReady);
            RemovePropW(window, kPropSettingsStaticBackdrop);
            break;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool RegisterSettingsBackdropClass(HINSTANCE instance) {
    WNDCLASSEXW windowClass = WindowClassRecord(kSettingsBackdropClass, SettingsBackdropWndProc, instance);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    return RegisterWindowClass(windowClass, AlreadyRegistered::Fails);
}
