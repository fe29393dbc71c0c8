// The owner window of the settings benches: it answers the panel's settings command for
// Interface opacity as the main window does, handing the changed settings back. A bench's
// main thread only.
#pragma once

#include "common/AppMessageIds.h"
#include "settings/PlayerSettingsPanel.h"

#include "BenchWindows.h"

#include <windows.h>

namespace z9bench {

class SettingsBenchOwner {
public:
    // The class is registered once; the window is a visible popup of the given size.
    SettingsBenchOwner(const wchar_t* className, int width, int height) {
        RegisterBenchClass(className, &Proc);
        Window = CreateBenchWindow(className, L"owner", 0, width, height);
    }
    ~SettingsBenchOwner() {
        Detach();
        if (Window) DestroyWindow(Window);
    }
    SettingsBenchOwner(const SettingsBenchOwner&) = delete;
    SettingsBenchOwner& operator=(const SettingsBenchOwner&) = delete;

    // The panel the commands go back to, shown with fresh settings; Detach before it goes.
    void Attach(PlayerSettingsPanel& panel) {
        Panel() = &panel;
        Settings() = {};
        panel.SetAppearance(Settings());
    }
    void Detach() { Panel() = nullptr; }
    // The settings as the commands left them.
    static AppearanceSettings& Settings() {
        static AppearanceSettings settings;
        return settings;
    }

    HWND Window = nullptr;

private:
    static PlayerSettingsPanel*& Panel() {
        static PlayerSettingsPanel* panel = nullptr;
        return panel;
    }
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_APP_SETTINGS_COMMAND) {
            if (wParam == 3) Settings().UiOpacityPercent = static_cast<int>(lParam);
            if (Panel()) Panel()->SetAppearance(Settings());
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }
};

}  // namespace z9bench
