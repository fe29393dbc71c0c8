// The main window of the real class for tests: made with a test environment, pumped
// until a condition holds, and a clip opened through the open road on the stand-in runtime.
#pragma once

#include "mainwindow/MainWindowProc.h"
#include "mainwindow/SettingsBackdropWindow.h"
#include "mainwindow/VideoSurfaceWindow.h"
#include "mainwindow/WindowClassNames.h"

#include "FakeMonitors.h"
#include "ManualClock.h"
#include "PlayingEngine.h"
#include "HostTestAccess.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>

namespace z9test {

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
// recording prompt, an engine without runtime extensions, no title bar, GPU switcher or
// gallery (a test hands in its own), and a 400 x 300 work area for the minimum size, so tests may
// size the window freely above that; `adjust` may change the environment before the
// window is made. CreatedRect is the window right after its creation (the system's monitor bounds it until the state
// object answers).
class MainWindow {
public:
    explicit MainWindow(const std::function<void(MainWindowEnvironment&)>& adjust = {}) {
        RegisterClassesOnce();
        PromptRecorder::Shown = 0;
        PromptRecorder::Answer = IDNO;
        Environment.Time = &Clock;
        Environment.Prompt = &PromptRecorder::Show;
        Environment.Engine = enginetest::TestEnvironment();
        SmallWorkArea.List = {{1, {0, 0, 1920, 1080}, {0, 0, 400, 300}}};
        Environment.Monitors = &SmallWorkArea;
        Environment.MakeTitlebar = {};
        Environment.MakeGpuSwitcher = {};
        Environment.MakeSettingsPanel = {};
        Environment.MakeGallery = {};
        if (adjust) adjust(Environment);
        Window = CreateWindowExW(WS_EX_ACCEPTFILES, kMainWindowClass, kMainWindowTitle,
                                 WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 100, 80, 800, 500, nullptr,
                                 nullptr, GetModuleHandleW(nullptr), &Environment);
        if (Window) {
            GetWindowRect(Window, &CreatedRect);
            ShowWindow(Window, SW_SHOW);
        }
    }
    ~MainWindow() {
        if (IsWindow(Window)) DestroyWindow(Window);
        MSG message;
        // Dispatched, not only removed: another window's pending paint repeats until painted.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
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
                }
                DispatchMessageW(&message);
            }
            if (!done()) MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        }
        return true;
    }

    // Opens `clip` through the open road, which starts the engine, and waits until it plays.
    bool Play(const std::wstring& clip) {
        VlcBackend& engine = Inside::Engine(*Host());
        {
            enginetest::ScopedEnv native(L"Q9_VIDEO_NATIVE_OUTPUT", L"1");
            if (!Host()->OpenMediaRequest(clip, false, false)) return false;
        }
        return PumpUntil([&] {
            engine.PumpPendingMediaSwitch();
            return engine.IsPlaying();
        });
    }

    testsupport::ManualClock Clock;
    FakeMonitors SmallWorkArea;
    MainWindowEnvironment Environment;
    RECT CreatedRect{};
    HWND Window = nullptr;
    bool Quit = false;
    int QuitCode = -1;
};

// Pumps, moving the media switch on, until `path` plays with no switch pending.
inline bool WaitPlaying(MainWindow& main, const std::wstring& path) {
    VlcBackend& engine = Inside::Engine(*main.Host());
    return main.PumpUntil([&] {
        engine.PumpPendingMediaSwitch();
        return engine.CurrentMediaPath() == path && engine.IsPlaying() && !engine.IsMediaSwitchPending();
    });
}

}  // namespace z9test
