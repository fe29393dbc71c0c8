// Keeping a window rectangle on screen when monitors were added, removed or moved.
// UI thread (they ask the system for its monitors).
#pragma once

#include <windows.h>

// The rectangle unchanged when some monitor's work area shows at least `minimumVisible`
// pixels of it in both directions (or all of a smaller side), else moved into the work
// area of the nearest monitor.
RECT ClampRectToMonitors(const RECT& rect, int minimumVisible);
// The rectangle shrunk to and moved into its nearest monitor's work area; an empty
// rectangle or an unreadable monitor leaves it unchanged.
RECT FitRectToWorkArea(const RECT& rect);
