// The player's main window of the real class for the main window's benchmarks: the
// video surface, the welcome overlay and the settings backdrop as the program makes them,
// shown and focused, and a wait until a file plays. The program must sit beside the
// stand-in runtime.
#pragma once

#include "mainwindow/MainWindowProc.h"
#include "mainwindow/SettingsBackdropWindow.h"
#include "mainwindow/VideoSurfaceWindow.h"
#include "mainwindow/WindowClassNames.h"

#include "BenchClock.h"
#include "HostTestAccess.h"

#include <windows.h>

#include <string>

namespace z9bench {

// Pumps until the engine plays `path` with no switch pending; false after 30 s.
inline bool PumpUntilPlaying(PlayerHostWindow& host, const std::wstring& path) {
    const ULONGLONG end = GetTickCount64() + 30000;
    while (GetTickCount64() < end) {
        Inside::Engine(host).PumpPendingMediaSwitch();
        if (Inside::Engine(host).CurrentMediaPath() == path && Inside::Engine(host).IsPlaying() &&
            !Inside::Engine(host).IsMediaSwitchPending()) {
            return true;
        }
        PumpFor(10);
    }
    return false;
}

class BenchMainWindow {
public:
    explicit BenchMainWindow(MainWindowEnvironment environment = {}) : Environment(std::move(environment)) {
        HINSTANCE instance = GetModuleHandleW(nullptr);
        if (!RegisterVideoSurfaceClass(instance) || !RegisterSettingsBackdropClass(instance) ||
            !RegisterMainWindowClass(instance)) {
            return;
        }
        Window = CreateWindowExW(0, kMainWindowClass, kMainWindowTitle,
                                 WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 40, 40, 960, 600, nullptr,
                                 nullptr, instance, &Environment);
        if (!Window) return;
        ShowWindow(Window, SW_SHOW);
        SetForegroundWindow(Window);
        SetFocus(Window);
    }
    ~BenchMainWindow() {
        if (IsWindow(Window)) DestroyWindow(Window);
    }
    BenchMainWindow(const BenchMainWindow&) = delete;
    BenchMainWindow& operator=(const BenchMainWindow&) = delete;

    PlayerHostWindow* Host() const { return Window ? HostOf(Window) : nullptr; }

    MainWindowEnvironment Environment;
    HWND Window = nullptr;
};

}  // namespace z9bench
