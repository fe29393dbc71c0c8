// The main window's frame: fullscreen, maximised or minimised, the rectangles kept for
// the placement and the aspect fit, and the size-move loop with its resize commit. A
// part of PlayerHostWindow; UI thread only.
#pragma once

#include <windows.h>

#include <cstdint>

struct WindowFrameState {
    bool Fullscreen = false;
    bool Maximized = false;         // the last WM_SIZE was SIZE_MAXIMIZED and no restore followed
    bool Minimized = false;         // the last WM_SIZE was SIZE_MINIMIZED
    LONG_PTR SavedWindowStyle = 0;  // GWL_STYLE when fullscreen was entered; restored on exit
    RECT WindowRect{};              // kept for saving the placement
    bool WindowRectValid = false;
    RECT StartRect{};  // the window rectangle at WM_ENTERSIZEMOVE
    bool StartRectValid = false;
    bool InSizeMoveLoop = false;                  // between WM_ENTERSIZEMOVE and WM_EXITSIZEMOVE
    bool ResizeCommitPending = false;             // TIMER_RESIZE_COMMIT armed, or its tick found the loop running
    bool ResizeCommitRunning = false;             // its handler runs the layout and the aspect fit
    bool SettingsSavePendingAfterResize = false;  // the commit saves the copied window rectangle
    std::uint64_t ResizeCommitCount = 0;          // commits run; the 800 ms sample looks for one in its interval
    bool FirstPaintLogged = false;
    // Screen: the size the user gave the window; a fit never exceeds it. A user resize or
    // a DPI change replaces it and a user move moves it along.
    RECT CapacityRect{};
    bool CapacityRectCaptured = false;
    bool ProgrammaticResize = false;  // set only around the fit's own SetWindowPos
};
