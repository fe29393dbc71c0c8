// The messages the video output posts to the main window. wParam is always the output
// epoch (never 0: a session without an epoch posts nothing); the main window drops a
// message of another epoch.
#pragma once

#include <windows.h>

inline constexpr UINT WM_APP_RTX_STATUS = WM_APP + 0x33;           // lParam the status generation (never 0)
inline constexpr UINT WM_APP_VIDEO_OUTPUT_FAULT = WM_APP + 0x34;   // lParam 0; once per fault
inline constexpr UINT WM_APP_DISPLAY_RECONFIGURE = WM_APP + 0x35;  // lParam 0; the display's HDR state changed
