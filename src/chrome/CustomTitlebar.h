// The player's own title bar: two strips over the top of the main window that stand in for
// the system caption. PlayerHostWindow owns one (its WM_CREATE creates it, WM_DESTROY and
// the destructor destroy it); the window frame code runs only while Create succeeded.
// UI thread only. Destroy may be called twice.
#pragma once

#include <windows.h>

#include <cstdint>

class CustomTitlebar {
public:
    virtual ~CustomTitlebar() = default;
    // Creates both strips on the main window; true when both exist.
    virtual bool Create(HWND mainWindow) = 0;
    virtual void Destroy() = 0;
    virtual void Show(bool visible) = 0;
    virtual void BringToTop() = 0;  // the visible strips back on top of the z-order
    // Rebuilds the strips' metrics and colours when the theme differs from the stored one.
    virtual void SetModernTheme(bool modern) = 0;
    virtual void Layout(std::int32_t clientWidth, std::int32_t clientHeight, std::int32_t uiScalePercent) = 0;
};
