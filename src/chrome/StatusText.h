// Texts of the main window's status and chrome. Callable from any thread; a window's text
// is set from the thread that owns the window.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// Media time in microseconds as "--:--" (negative), "mm:ss" below one hour, else "h:mm:ss".
std::wstring FormatMediaTime(std::int64_t microseconds);

// The title of a media path: the text after its root name and its last '\' or '/', or
// "No video selected" for an empty path.
std::wstring MediaTitle(const std::wstring& path);
// "mm:ss / mm:ss" of a time and a length (microseconds; -1 without a player).
std::wstring FormatTimeText(std::int64_t timeUs, std::int64_t lengthUs);
// SetWindowTextW of `text` on `window` when the handle is not null.
void SetWindowTextFromString(HWND window, const std::wstring& text);
