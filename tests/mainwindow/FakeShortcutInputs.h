// Modifiers, focus class and time of the shortcut rules, as a test sets them.
#pragma once

#include "mainwindow/MessageLoop.h"

#include "ManualClock.h"

#include <string>

class FakeShortcutInputs final : public ShortcutInputs {
public:
    ModifierKeys Modifiers() const override { return {Ctrl, Shift, Alt}; }
    std::wstring FocusClassName() const override { return Focus; }
    std::uint64_t NowMs() const override { return Time.Now(); }

    bool Ctrl = false, Shift = false, Alt = false;
    std::wstring Focus;
    testsupport::ManualClock Time;
};
