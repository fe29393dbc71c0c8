// Process entry of the player: the single-instance guard, the hand-off of a second
// launch, and for the first instance the main window, the command-line open and the
// message loop.
#include "common/UniqueHandle.h"
#include "mainwindow/LaunchPaths.h"
#include "mainwindow/MainWindowProc.h"
#include "mainwindow/MessageLoop.h"
#include "mainwindow/SecondLaunch.h"
#include "mainwindow/SettingsBackdropWindow.h"
#include "mainwindow/StartupWindow.h"
#include "mainwindow/VideoSurfaceWindow.h"
#include "mainwindow/WindowClassNames.h"

#include <windows.h>
#include <commctrl.h>
#include <roapi.h>

namespace {

// Also the preset result in RunFirstInstance, so it is what the process returns when the main
// window cannot be created.
constexpr int kExitWindowFailed = 1;
constexpr int kExitMutexFailed = 3;

int RunMessageLoop(HWND mainWindow) {
    // Built once, before the loop, and handed to the shortcut rules with each message.
    const SystemShortcutInputs inputs;
    MSG message{};
    // GetMessageW gives 0 for WM_QUIT and -1 on an error; comparing with > 0 ends the loop on
    // both.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        // The rules run before TranslateMessage, so a key they consume produces no WM_CHAR and
        // never reaches a window procedure.
        if (ApplyShortcutRules(mainWindow, message, inputs)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

void OpenCommandLinePath(HWND mainWindow) {
    const std::wstring path = FirstCommandLineArgument(GetCommandLineW());
    PlayerHostWindow* host = HostOf(mainWindow);
    if (path.empty() || !host || !IsRegularVideoFile(path)) return;
    host->OpenWithNotice(path, L"MEDIA_OPEN_FAILED | Explorer association");
}

int RunFirstInstance(HINSTANCE instance, int showCommand) {
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // WinRT joins the same single-threaded apartment. E_FAIL stands in when COM did not start, so
    // the matching RoUninitialize is skipped below; startup goes on either way.
    const HRESULT runtime = SUCCEEDED(com) ? RoInitialize(RO_INIT_SINGLETHREADED) : E_FAIL;
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    // Registration precedes CreateWindowExW, which finds the main class by name and runs its
    // WM_CREATE before returning.
    RegisterVideoSurfaceClass(instance);
    RegisterSettingsBackdropClass(instance);
    RegisterMainWindowClass(instance);

    const AppearanceSettings settings = AppearanceSettings::Load();
    const RECT rect = ComputeInitialWindowRect(settings);
    HWND window = CreateWindowExW(WS_EX_ACCEPTFILES, kMainWindowClass, kMainWindowTitle,
                                  WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, rect.left, rect.top,
                                  rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr, instance, nullptr);
    int exitCode = kExitWindowFailed;
    if (window) {
        ApplyCustomFrame(window);
        const int command = ChooseShowCommand(settings, showCommand);
        // A maximised or minimised start keeps its rectangle; the fit comes before ShowWindow so
        // that the reshaping is not seen.
        if (settings.Modern && !settings.WindowMaximized && command != SW_SHOWMAXIMIZED &&
            command != SW_SHOWMINIMIZED) {
            FitClientToSixteenByNine(window);
        }
        ShowWindow(window, command);
        // Paints at once instead of waiting for the loop, so the window has content before the
        // command-line file is opened.
        UpdateWindow(window);
        OpenCommandLinePath(window);
        exitCode = RunMessageLoop(window);
    }
    // Undone in reverse order, and just for the calls that succeeded.
    if (SUCCEEDED(runtime)) RoUninitialize();
    if (SUCCEEDED(com)) CoUninitialize();
    return exitCode;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    UniqueHandle mutex(CreateMutexW(nullptr, FALSE, kSingleInstanceMutexName));
    if (!mutex) return kExitMutexFailed;
    // Read right after the creation, before another API call can replace the error code. The mutex
    // is never owned; the existence of its name is the whole signal, so the handle stays open
    // through the message loop.
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        return HandOffToRunningInstance(FirstCommandLineArgument(GetCommandLineW()), SystemClock::Instance());
    }
    return RunFirstInstance(instance, showCommand);
}
