// What the engine benchmarks share: an engine started on libVLC's own output (or on its
// own), the way the main window starts it (a cold start on its worker, then attached),
// outside the timed rounds.
#pragma once

#include "engine/VlcBackend.h"

#include <windows.h>

#include <string>

namespace z9bench {

// Starts `engine` drawing into `window` with libVLC's own output (or the engine's own
// when `native` is false); false when it did not start within 10 s.
inline bool StartNativeEngine(VlcBackend& engine, HWND window, bool native = true) {
    SetEnvironmentVariableW(L"Q9_VIDEO_NATIVE_OUTPUT", native ? L"1" : nullptr);
    std::wstring error;
    const bool started = engine.Initialize(window, false, false, error, false);
    SetEnvironmentVariableW(L"Q9_VIDEO_NATIVE_OUTPUT", nullptr);
    if (!started) return false;
    const std::uint64_t task = engine.GetPlayerStatus().StartupTaskId;
    const ULONGLONG end = GetTickCount64() + 10000;
    while (!engine.AttachPreparedInstance(task, error)) {
        if (!error.empty() || GetTickCount64() >= end) return false;
        Sleep(5);
    }
    return true;
}

}  // namespace z9bench
