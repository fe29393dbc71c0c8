// The opaque backdrop that the settings panel shows behind itself: the welcome art
// covering the main window's client area, never taking mouse input. The process entry
// registers the class; the main window creates the one window and the settings panel
// side sizes, marks and shows it. UI thread only.
#pragma once

#include <windows.h>

inline constexpr wchar_t kSettingsBackdropClass[] = L"Z9IzevaVuvidaOpaqueSettingsBackdrop";

LRESULT CALLBACK SettingsBackdropWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Registers kSettingsBackdropClass (no class style, arrow cursor, no background brush);
// false when RegisterClassExW fails.
bool RegisterSettingsBackdropClass(HINSTANCE instance);
