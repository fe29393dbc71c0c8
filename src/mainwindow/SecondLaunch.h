// The hand-off of a second launch: it finds the running main window, passes its path on
// with WM_COPYDATA and brings that window forward. Called by wWinMain of a process that
// found the single-instance mutex taken; it never initialises COM or creates a window.
#pragma once

#include "common/Clock.h"

#include <windows.h>

#include <string>

// The tag of a hand-off record (dwData of WM_COPYDATA).
constexpr ULONG_PTR kHandOffRecordTag = 0x51395650;
// Longest path handed over, in UTF-16 units without the terminating NUL.
constexpr std::size_t kHandOffPathLimit = 32767;

// Process exit codes of a second launch.
enum SecondLaunchOutcome : int {
    kSecondLaunchHandedOff = 0,  // handed off, or no path to hand off
    kSecondLaunchRefused = 4,    // unresolvable, too long or not a video name; send failed or refused
    kSecondLaunchNoWindow = 5,   // no main window in 60 attempts 100 ms apart
};

// The argument is made absolute against this launch's own folder first, so that the
// running instance does not resolve it against its own. The clock paces the window
// search.
int HandOffToRunningInstance(const std::wstring& argument, const Clock& clock);
