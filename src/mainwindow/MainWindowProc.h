// The main window procedure: creation builds PlayerHostWindow and its components, close
// hands libVLC to a release thread and waits for it with the shutdown poll (timer 14),
// destruction saves the placement, stops and destroys every component and posts
// WM_QUIT; it also receives the second launches' hand-offs. The process entry registers
// the class; tests create the window with a MainWindowEnvironment as the creation
// parameter (none: the real one). UI thread only.
#pragma once

#include "mainwindow/PlayerHostWindow.h"
#include "chrome/ThemeColors.h"

#include <windows.h>

#include <string>

constexpr UINT kEngineShutdownPollMs = 100;
constexpr std::uint64_t kShutdownPromptIntervalMs = 15000;

LRESULT CALLBACK PlayerHostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Registers "Z9IzevaVuvidaHost" (CS_DBLCLKS, icon resource 101, black background).
bool RegisterMainWindowClass(HINSTANCE instance);
// The state object in the window's user-data slot; null before WM_CREATE stored it and
// after WM_DESTROY took it out.
PlayerHostWindow* HostOf(HWND window);
// After CreateWindowExW returned: a window whose custom title bar is active recomputes
// its frame (SWP_FRAMECHANGED), so the custom frame takes effect.
void ApplyCustomFrame(HWND window);
