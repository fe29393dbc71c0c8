// Names of the window properties that carry the welcome and backdrop state between the
// main window, the open routine and the window procedures of the video surface, the
// welcome overlay and the settings backdrop. A property counts as set when its value is
// not zero. UI thread only.
#pragma once

#include <windows.h>

#include <cstdint>

// The property's value as a number; 0 when it is not set.
inline int GetPropertyValue(HWND window, const wchar_t* name) {
    return static_cast<int>(reinterpret_cast<std::intptr_t>(GetPropW(window, name)));
}
inline bool SetPropertyValue(HWND window, const wchar_t* name, int value) {
    return SetPropW(window, name, reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(value))) != FALSE;
}

inline constexpr wchar_t kPropFirstLaunchWelcome[] = L"Z9ER_FirstLaunchWelcome";
inline constexpr wchar_t kPropWelcomePixelWidth[] = L"Z9ER_WelcomePixelWidth";
inline constexpr wchar_t kPropWelcomePixelHeight[] = L"Z9ER_WelcomePixelHeight";
inline constexpr wchar_t kPropSettingsArtworkReady[] = L"Z9ER_SettingsArtworkReady";
inline constexpr wchar_t kPropSettingsStaticBackdrop[] = L"Z9ER_SettingsStaticBackdrop";
inline constexpr wchar_t kPropFirstFramePresented[] = L"Z9ER_FirstFramePresented";
inline constexpr wchar_t kPropWelcomeOverlay[] = L"Z9ER_WelcomeOverlay";  // on the surface: the overlay's handle
inline constexpr wchar_t kPropIsWelcomeOverlay[] = L"Z9ER_IsWelcomeOverlay";
