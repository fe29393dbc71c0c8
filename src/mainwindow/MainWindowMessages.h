// The main window's handlers of commands, input, its own frame and size, and its timers
// other than the UI poll and the shutdown poll. PlayerHostWindowProc is the only caller,
// and only with a state object; UI thread only. A handler that answers false leaves the
// message to DefWindowProcW.
#pragma once

#include "mainwindow/PlayerHostWindow.h"

#include <windows.h>

// WM_COMMAND: the command table (PlayerHostWindowCommands.cpp). Ignored while closing;
// always 0.
LRESULT OnCommand(PlayerHostWindow& host, WPARAM wParam, LPARAM lParam);
// Keys, the context menu, double clicks, the wheel, drops, app commands, the legacy
// track bars and the child colours (PlayerHostWindowInput.cpp).
bool HandleInputMessage(PlayerHostWindow& host, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
// The frame, painting, cursor, sizing and the size-move loop (PlayerHostWindowFrame.cpp).
// Also called without a state object, for the answers a bare window gives.
bool HandleFrameMessage(HWND window, PlayerHostWindow* host, UINT message, WPARAM wParam, LPARAM lParam,
                        LRESULT& result);
// The timers' bodies (PlayerHostWindowTimers.cpp), after the UI poll's gating.
void OnChromeAutoHideTimer(PlayerHostWindow& host);
void OnResizeCommitTimer(PlayerHostWindow& host);
void OnTimelinePreviewTimer(PlayerHostWindow& host);
void OnSettingsStackTimer(PlayerHostWindow& host);
