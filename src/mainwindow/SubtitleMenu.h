// The subtitle text sizes of the main window's menus: the five percentages with their
// command identifiers (8310 to 8314) and the "Text size" submenu built from them. UI
// thread (the menus are built there).
#pragma once

#include <windows.h>

#include <cstdint>

// The percentage of a text-size command; 0 for any other identifier.
std::int32_t SubtitleSizePercent(UINT id);
// Appends the "Text size" submenu, the item of `currentPercent` checked (none when it is
// not one of the five); nothing when the submenu cannot be made.
void AppendSubtitleSizeItems(HMENU menu, std::int32_t currentPercent);
