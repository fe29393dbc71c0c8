// The GPU switcher: the small button beside the control bars that shows and cycles the GPU
// choice. PlayerHostWindow owns one (WM_CREATE creates it, WM_DESTROY and the destructor
// destroy it); a click posts WM_COMMAND IDM_GPU_SWITCH to the main window. UI thread only.
// Destroy may be called twice.
#pragma once

#include "persistence/AppearanceSettings.h"

#include <windows.h>

#include <cstdint>

class GpuSwitcher {
public:
    virtual ~GpuSwitcher() = default;
    virtual bool Create(HWND mainWindow) = 0;
    virtual void Destroy() = 0;
    virtual void Layout(std::int32_t clientWidth, std::int32_t clientHeight, bool modern, std::int32_t uiScalePercent,
                        bool fullscreen) = 0;
    virtual void Show(bool visible) = 0;
    virtual void SetMode(std::int32_t mode) = 0;  // the GPU choice, 0..2
    virtual void SetAppearance(const AppearanceSettings& settings) = 0;
    // Luminance under the top bar (-1 unmeasured); strong: HDR presentation; medium: SDR on an HDR display.
    virtual void SetVideoBrightness(float luminance, bool strong, bool medium) = 0;
    virtual void Flash() = 0;              // a switch started or waits for the engine
    virtual void Pulse(bool success) = 0;  // a switch ended
    // The button's window, for the layout's raise over the settings backdrop; null without one.
    virtual HWND ButtonWindow() const = 0;
};
