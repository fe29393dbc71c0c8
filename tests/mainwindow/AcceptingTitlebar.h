// A title bar whose Create answers true and that does nothing else: the main window's
// frame code runs behind it without strip windows of its own.
#pragma once

#include "chrome/CustomTitlebar.h"

class AcceptingTitlebar final : public CustomTitlebar {
public:
    bool Create(HWND) override { return true; }
    void Destroy() override {}
    void Show(bool) override {}
    void BringToTop() override {}
    void SetModernTheme(bool) override {}
    void Layout(std::int32_t, std::int32_t, std::int32_t) override {}
};
