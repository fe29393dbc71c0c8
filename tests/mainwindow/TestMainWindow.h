// A main window of the real class for the tests of one program: the manual clock, the
// recording force-exit prompt and an engine without runtime extensions.
#pragma once

#include "mainwindow/MainWindowProc.h"
#include "mainwindow/SettingsBackdropWindow.h"
#include "mainwindow/VideoSurfaceWindow.h"
#include "mainwindow/WindowClassNames.h"

#include "ManualClock.h"
#include "PlayingEngine.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>

// The prompt of the shutdown poll, answering with Answer and counting its showings.
struct PromptRecorder {
    static inline int Shown = 0;
    static inline int Answer = IDNO;
    static int WINAPI Show(HWND, LPCWSTR, LPCWSTR, UINT) {
        ++Shown;
        return Answer;
    }
};

inline void RegisterClassesOnce() {
    static const bool registered = [] {
        HINSTANCE instance = GetModuleHandleW(nullptr);
        return RegisterVideoSurfaceClass(instance) && RegisterSettingsBackdropClass(instance) &&
               RegisterMainWindowClass(instance);
    }();
    ASSERT_TRUE(registered);
}

// One main window of the real class, made with a test environment: manual clock, the
// recording prompt, an engine without runtime extensions.
class MainWindow {
public:
    MainWindow() {
        RegisterClassesOnce();
        PromptRecorder::Shown = 0;
        PromptRecorder::Answer = IDNO;
        Environment.Time = &Clock;
        Environment.Prompt = &PromptRecorder::Show;
        Environment.Engine = enginetest::TestEnvironment();
        Window = CreateWindowExW(WS_EX_ACCEPTFILES, kMainWindowClass, kMainWindowTitle,
                                 WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 100, 80, 800, 500, nullptr,
                                 nullptr, GetModuleHandleW(nullptr), &Environment);
        if (Window) ShowWindow(Window, SW_SHOW);
    }
    ~MainWindow() {
        if (IsWindow(Window)) DestroyWindow(Window);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
    }

    PlayerHostWindow* Host() const { return HostOf(Window); }

    // Dispatches until `done` holds, WM_QUIT arrives (Quit set) or `limitMs` passed.
    bool PumpUntil(const std::function<bool()>& done, DWORD limitMs = 10000) {
        const ULONGLONG end = GetTickCount64() + limitMs;
        while (!done()) {
            if (GetTickCount64() > end) return false;
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                if (message.message == WM_QUIT) {
                    Quit = true;
                    QuitCode = static_cast<int>(message.wParam);
                } else if (message.message == WM_APP_VLC_STARTUP_DONE && message.hwnd == Window) {
                    StartupTask = message.wParam;
                }
                DispatchMessageW(&message);
            }
            if (!done()) MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        }
        return true;
    }

    // Starts the engine on the video surface and plays `clip`, as the open road will.
    bool Play(const std::wstring& clip) {
        VlcBackend& engine = Host()->Engine;
        enginetest::ScopedEnv native(L"Q9_VIDEO_NATIVE_OUTPUT", L"1");
        std::wstring error;
        if (!engine.Initialize(Host()->VideoSurface, false, false, error, true)) return false;
        if (!PumpUntil([&] { return StartupTask != 0; })) return false;
        if (!engine.AttachPreparedInstance(StartupTask, error) || !engine.OpenMedia(clip)) return false;
        return PumpUntil([&] {
            engine.PumpPendingMediaSwitch();
            return engine.IsPlaying();
        });
    }

    testsupport::ManualClock Clock;
    MainWindowEnvironment Environment;
    HWND Window = nullptr;
    WPARAM StartupTask = 0;
    bool Quit = false;
    int QuitCode = -1;
};
