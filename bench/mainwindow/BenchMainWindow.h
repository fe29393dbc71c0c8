// The player's main window of the real class for the main window's benchmarks: the
// video surface, the welcome overlay and the settings backdrop as the program makes them,
// shown and focused. The program must sit beside the stand-in runtime.
#pragma once

#include "mainwindow/MainWindowProc.h"
#include "mainwindow/SettingsBackdropWindow.h"
#include "mainwindow/VideoSurfaceWindow.h"
#include "mainwindow/WindowClassNames.h"

#include <windows.h>

namespace z9bench {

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
