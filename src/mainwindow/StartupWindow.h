// Where and how the process entry shows the first main window: the initial rectangle
// from the saved settings, the show command and the 16:9 client fit of the Modern
// interface. UI thread of the process entry; tests call them with their own settings.
#pragma once

#include "mainwindow/WindowPlacement.h"
#include "persistence/AppearanceSettings.h"

#include <windows.h>

// The window rectangle (left, top, right, bottom) for CreateWindowExW: the saved one
// brought on screen, at least the default size, at most the work area, 16:9 in the
// Modern interface, centred on the saved place.
RECT ComputeInitialWindowRect(const AppearanceSettings& settings, const DisplayMonitors& monitors = SystemMonitors());
// SW_SHOWMAXIMIZED for a saved maximised window unless the launch asks for a minimised one.
int ChooseShowCommand(const AppearanceSettings& settings, int showCommand);
// Resizes the window about its centre so that its client area is 16:9 within the work area.
void FitClientToSixteenByNine(HWND window);
