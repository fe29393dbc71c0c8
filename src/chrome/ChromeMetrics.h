// Pure geometry of the main window: the chrome's rectangles, the glass regions behind
// them, video aspects, window sizes and the seek step. Plain computations on their
// arguments, callable from any thread; only DpiScaledGap and ComputeWindowGlassRegions
// read windows. The layout, the control bars, the GPU switcher, the title bar and the
// settings panel place themselves by ComputeChromeMetrics.
#pragma once

#include "video/GlassRegion.h"

#include <windows.h>

#include <array>
#include <cstdint>

// Client coordinates of the window whose size was measured.
struct ChromeMetrics {
    std::int32_t TopBarX = 0, TopBarY = 0, TopBarWidth = 0, TopBarHeight = 0;
    std::int32_t SwitcherX = 0, SwitcherY = 0, SwitcherWidth = 0, SwitcherHeight = 0;
    std::int32_t TransportX = 0, TransportY = 0, TransportWidth = 0, TransportHeight = 0;
    std::int32_t TimelineX = 0, TimelineY = 0, TimelineWidth = 0, TimelineHeight = 0;
    float Scale = 1.0f;  // the chrome scale, 0.65..3
    bool operator==(const ChromeMetrics&) const = default;
};

// `dpiScale` is the window's DPI / 96; `uiScalePercent` is clamped into 70..107. Every
// rectangle is at least 1 x 1 and starts inside the client.
ChromeMetrics ComputeChromeMetrics(std::int32_t clientWidth, std::int32_t clientHeight, float dpiScale,
                                   std::int32_t uiScalePercent, bool modern, bool fullscreen);

// The y of the bottom bars' upper edge for a client of this size, within 0..height.
std::int32_t OverlayBottomLimit(std::int32_t width, std::int32_t height, float dpiScale, std::int32_t uiScalePercent,
                                bool modern, bool fullscreen);

// What decides whether the output draws glass behind the chrome.
struct GlassConditions {
    bool WindowsExist = false;  // the main window and the video surface
    bool EngineReady = false;
    bool HasMediaPath = false;
    bool MediaPresented = false;  // the poll saw a frame of this media
    std::uint64_t PresentedFrames = 0;
    bool Modern = false;
    bool SettingsPanelVisible = false;
    bool ChromeHidden = false;
    bool GalleryShown = false;
    bool NativeOutput = false;  // libVLC's own output draws
    std::int32_t MatteGlassPercent = 0;
};
// The panel floors the strength at 35 for this test only; the output gets the raw value.
bool IsGlassEnabled(const GlassConditions& conditions);
// What the main window hands the player's own output: zero regions when glass is off.
struct ChromeGlass {
    GlassRegionSet Regions{};
    bool Enabled = false;
    std::int32_t MatteStrength = 0;  // UiMatteGlassPercent as stored
    bool operator==(const ChromeGlass&) const = default;
};
// The bars of Modern `metrics` relative to a surface at (surfaceX, surfaceY); the switcher
// is inset by its rounded corners.
GlassRegionSet ComputeGlassRegions(const ChromeMetrics& metrics, std::int32_t surfaceX, std::int32_t surfaceY);
// The same for the Modern chrome of `mainWindow`'s client at its DPI, relative to
// `surface`, a window inside it. All zero when either window is gone.
GlassRegionSet ComputeWindowGlassRegions(HWND mainWindow, HWND surface, std::int32_t uiScalePercent, bool fullscreen);

// max(MulDiv(12, window DPI, 96), 6): the gap between the subtitles and the bars.
std::int32_t DpiScaledGap(HWND window);
// `value` at `dpi` clamped into 96..768, rounded.
std::int32_t ScaleForDpi(std::int32_t value, std::int32_t dpi);

// The target of a 30 s step: -1 when the position is negative or the direction 0;
// backwards not below 0, forwards saturated and not past a positive length.
std::int64_t ClampSeekWindow(std::int64_t positionUs, std::int64_t lengthUs, std::int32_t direction);

// Width over height times the sample aspect (1 when either part is 0); 0 when a side
// is 0 or the result is not finite or not strictly between 0.01 and 100.
double ComputeDisplayAspect(std::uint32_t width, std::uint32_t height, std::uint32_t sarNumerator,
                            std::uint32_t sarDenominator);

struct WindowSize {
    int Width = 0;
    int Height = 0;
    bool operator==(const WindowSize&) const = default;
};

// The first window's default size at `dpi` in a work area of the given size: the base
// size scaled, at least half the work width, grown by a tenth, at most the work area.
WindowSize ComputeDefaultWindowSize(int dpi, int workWidth, int workHeight, bool modern);
// A 16:9 size at least as wide as `width` and the minimum width (and as high as the
// minimum height), scaled down to fit the maximum.
WindowSize FitSixteenByNine(int width, int height, int minimumWidth, int minimumHeight, int maximumWidth,
                            int maximumHeight);

struct AspectFitWindowResult {
    RECT Rect{};
    bool Valid = false;         // false when the inputs were unusable
    bool MeetsMinimum = false;  // the width and height reach the minimums
};
// A window of the video's aspect (plus the chrome height) inside the work area, kept near
// the current window's size and centred on it, with `margin` above and below.
AspectFitWindowResult ComputeAspectFitWindow(const RECT& current, const RECT& workArea, double aspect,
                                             std::int32_t chromeHeight, std::int32_t minimumWidth,
                                             std::int32_t minimumHeight, std::int32_t margin);
