// The timer identifiers of the main window and of its video surface. Any component that
// sets, kills or serves one of these timers includes this header (component folders take
// it from here, never from the main window's folder); the intervals stay with their
// users. The numbers are fixed: logs and the UI poll's gate name them.
#pragma once

#include "common/DistinctIds.h"

#include <windows.h>

#include <array>

// Set on the main window.
constexpr UINT_PTR TIMER_UI_POLL = 1;                   // the 300 ms poll pass
constexpr UINT_PTR TIMER_CHROME_AUTOHIDE = 2;           // hides the idle chrome
constexpr UINT_PTR TIMER_DISPLAY_RECONFIGURE = 3;       // re-probes the output after a display change
constexpr UINT_PTR TIMER_APPEARANCE_SAVE = 4;           // writes a run of appearance changes once
constexpr UINT_PTR TIMER_VLC_PREWARM = 5;               // starts the engine early when nothing opens
constexpr UINT_PTR TIMER_RESIZE_COMMIT = 6;             // commits the output size after a resize settles
constexpr UINT_PTR TIMER_FULLSCREEN_TRANSITION = 7;     // steps the fullscreen transition's region
constexpr UINT_PTR TIMER_SUBTITLE_OVERLAY = 9;          // the subtitle overlay's refresh
constexpr UINT_PTR TIMER_TIMELINE_PREVIEW = 10;         // asks for the hovered preview picture
constexpr UINT_PTR TIMER_SEEK_SETTLE = 11;              // ends the seek's settle window
constexpr UINT_PTR TIMER_NEVER_SET = 12;                // reserved: a tick of it is ignored
constexpr UINT_PTR TIMER_SETTINGS_STACK_SNAPSHOT = 13;  // logs the settings panel's stack once it settled
constexpr UINT_PTR TIMER_ENGINE_SHUTDOWN_POLL = 14;     // waits for the closing engine's release

// Set on the video surface and the welcome overlay.
constexpr UINT_PTR TIMER_SURFACE_CLICK = 201;    // a single click once no double click followed
constexpr UINT_PTR TIMER_WELCOME_REPAINT = 203;  // repaints the welcome art until the first frame

// Unique across both windows, so an id served by the wrong procedure is never taken for another.
static_assert(AllDistinct(std::array{TIMER_UI_POLL, TIMER_CHROME_AUTOHIDE, TIMER_DISPLAY_RECONFIGURE,
                                     TIMER_APPEARANCE_SAVE, TIMER_VLC_PREWARM, TIMER_RESIZE_COMMIT,
                                     TIMER_FULLSCREEN_TRANSITION, TIMER_SUBTITLE_OVERLAY, TIMER_TIMELINE_PREVIEW,
                                     TIMER_SEEK_SETTLE, TIMER_NEVER_SET, TIMER_SETTINGS_STACK_SNAPSHOT,
                                     TIMER_ENGINE_SHUTDOWN_POLL, TIMER_SURFACE_CLICK, TIMER_WELCOME_REPAINT}),
              "two timers of the main window share an identifier");
