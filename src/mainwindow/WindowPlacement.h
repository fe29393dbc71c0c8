// The main window's fullscreen placement record and the helpers that keep a window
// rectangle on screen when monitors were added, removed or moved. UI thread (they ask
// for the monitors and move the window). Free of the main window's state object: the
// process entry, the chrome and the settings panel may call the helpers.
#pragma once

#include <windows.h>

#include <cstdint>

// The monitors the placement asks about: their monitor and work rectangles and the one
// nearest to a rectangle, a point or a window. SystemMonitors() makes the real calls;
// tests hand in lists of their own (Wine shows one monitor only).
class DisplayMonitors {
public:
    virtual ~DisplayMonitors() = default;
    // Calls `visit` for each monitor until it returns FALSE (EnumDisplayMonitors).
    virtual void Enumerate(MONITORENUMPROC visit, LPARAM data) const = 0;
    // GetMonitorInfoW: false for a monitor that is gone or cannot be read.
    virtual bool Describe(HMONITOR monitor, MONITORINFO& info) const = 0;
    // The nearest monitor (MONITOR_DEFAULTTONEAREST); null when there is none.
    virtual HMONITOR NearestToRect(const RECT& rect) const = 0;
    virtual HMONITOR NearestToPoint(POINT point) const = 0;
    virtual HMONITOR NearestToWindow(HWND window) const = 0;
};

const DisplayMonitors& SystemMonitors();

// The rectangle unchanged when some monitor's work area shows at least `minimumVisible`
// pixels of it in both directions (or all of a smaller side), else moved into the work
// area of the nearest monitor.
RECT ClampRectToMonitors(const RECT& rect, int minimumVisible, const DisplayMonitors& monitors = SystemMonitors());
// The rectangle shrunk to and moved into its nearest monitor's work area; an empty
// rectangle or an unreadable monitor leaves it unchanged.
RECT FitRectToWorkArea(const RECT& rect, const DisplayMonitors& monitors = SystemMonitors());
// The work area or the whole rectangle of the monitor under the window's centre (a
// minimised window: the one nearest the window); the zero rectangle when unreadable.
RECT MonitorRectForWindow(HWND window, bool workArea, const DisplayMonitors& monitors = SystemMonitors());

enum class PlacementMode : std::uint8_t { Windowed = 0, Maximized = 1, Fullscreen = 2 };

// What the record remembers, in this order.
struct PlacementRecord {
    HWND Window = nullptr;  // the main window, set by CaptureWindowRect
    PlacementMode Mode = PlacementMode::Windowed;
    RECT NormalRect{};           // the last windowed (not maximized) window rectangle
    RECT LastRect{};             // the window rectangle when captured or when fullscreen was entered
    RECT RestoreRect{};          // where fullscreen returns to
    bool WasMaximized = false;   // the mode at the last fullscreen entry was maximized
    HMONITOR Monitor = nullptr;  // the monitor nearest the window at the last fullscreen entry
    std::uint32_t Dpi = 96;      // the window's dpi at the last fullscreen entry, at least 96
};

// Where the main window was before fullscreen and how it gets back to a visible place.
// Held by the main window's state object; its fullscreen routine and resize commit call it.
class WindowPlacement {
public:
    explicit WindowPlacement(const DisplayMonitors& monitors = SystemMonitors()) : Monitors(&monitors) {}

    // Stores the window; its rectangle becomes the normal, last and restore rectangles.
    bool CaptureWindowRect(HWND window);
    // Enters fullscreen mode and gives the monitor rectangle to place the window on.
    bool EnterFullscreen(RECT& target);
    // In fullscreen mode: moves the window onto a valid rectangle.
    bool ApplyRect(const RECT& rect);
    // Leaves fullscreen at GetTargetRect's rectangle.
    bool ExitFullscreen();
    bool ExitFullscreenTo(const RECT& target);
    // The windowed rectangle ExitFullscreen would apply.
    RECT GetTargetRect() const;
    // Outside fullscreen: follows IsZoomed after a resize commit.
    void SetMaximized(bool maximized);
    // The normal rectangle becomes the rectangle brought on screen.
    void StoreClampedRect(const RECT& rect);

    const PlacementRecord& Record() const { return Saved; }

private:
    RECT ClampOnScreen(const RECT& rect) const;

    const DisplayMonitors* Monitors;
    PlacementRecord Saved;
};
