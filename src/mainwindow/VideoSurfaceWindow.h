// The video surface window and the welcome overlay, two windows of one class: the
// surface is libVLC's and the video output's drawing window, the overlay a layered,
// click-through sibling over it that shows the welcome art until the first frame. The
// surface turns clicks into WM_APP_VIDEO_CLICK and a double click into the fullscreen
// command, leaves the main window's borders and caption band to the main window's hit
// test, forwards cursor, context-menu and drop requests, and relays the player's event
// messages to the main window. The process entry registers the class; the main window
// creates both windows. UI thread only.
#pragma once

#include "mainwindow/CommandIds.h"

#include <windows.h>

constexpr UINT kWelcomeRepaintMs = 900;

LRESULT CALLBACK VideoSurfaceWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Registers the surface class (CS_DBLCLKS, arrow cursor, no background brush).
bool RegisterVideoSurfaceClass(HINSTANCE instance);
// Called by the main window when the first frame of the current media was presented:
// dismisses the welcome art and posts WM_APP_FIRST_FRAME_PRESENTED to the main window.
void OnFirstFramePresented(HWND surface);
// The dismissal alone, without the message: true when the welcome art was showing.
bool HideWelcomeArt(HWND surface);
// Shows `upper` at the bottom of its siblings with `lower` directly behind it.
void PlaceBehind(HWND lower, HWND upper);
