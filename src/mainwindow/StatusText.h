// Texts of the main window's status and chrome. Callable from any thread.
#pragma once

#include <cstdint>
#include <string>

// Media time in microseconds as "--:--" (negative), "mm:ss" below one hour, else "h:mm:ss".
std::wstring FormatMediaTime(std::int64_t microseconds);
