// The player's keyboard shortcuts, applied by the UI thread's message loop to each
// message before TranslateMessage. Most keys post a WM_COMMAND to the main window; the
// diagnostics keys and the arrow keys act directly. wWinMain's loop is the only caller;
// tests hand in their own inputs to drive the rules with chosen modifiers, focus and time.
#pragma once

#include "common/Clock.h"

#include <windows.h>

#include <cstdint>
#include <string>

// Ctrl, Shift and Alt as the thread's key state has them for the message being handled.
struct ModifierKeys {
    bool Ctrl = false;
    bool Shift = false;
    bool Alt = false;
};

// What the rules read of the keyboard, the focus and the time.
class ShortcutInputs {
public:
    virtual ~ShortcutInputs() = default;
    virtual ModifierKeys Modifiers() const = 0;
    virtual std::wstring FocusClassName() const = 0;  // of GetFocus(), empty without focus
    virtual std::uint64_t NowMs() const = 0;
};

// GetKeyboardState (the state GetKeyState reads, all three keys in one call),
// GetClassNameW(GetFocus()) and the given clock.
class SystemShortcutInputs final : public ShortcutInputs {
public:
    explicit SystemShortcutInputs(const Clock& time = SystemClock::Instance()) : Time(time) {}
    ModifierKeys Modifiers() const override;
    std::wstring FocusClassName() const override;
    std::uint64_t NowMs() const override;

private:
    const Clock& Time;
};

// Applies the shortcut rules to one message. True when a rule consumed it: the caller
// neither translates nor dispatches it. The main window's state object is read from the
// window's user-data slot at each call; without one the rules that need it do nothing.
bool ApplyShortcutRules(HWND mainWindow, const MSG& message, const ShortcutInputs& inputs);
