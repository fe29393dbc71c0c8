#include "mainwindow/StatusText.h"

#include <cwchar>

std::wstring FormatMediaTime(std::int64_t microseconds) {
    if (microseconds < 0) return L"--:--";
    const std::int64_t s = microseconds / 1000000;
    wchar_t text[32];
    if (s < 3600) {
        std::swprintf(text, 32, L"%02d:%02d", static_cast<int>(s / 60), static_cast<int>(s % 60));
    } else {
        std::swprintf(text, 32, L"%d:%02d:%02d", static_cast<int>(s / 3600), static_cast<int>((s / 60) % 60),
                      static_cast<int>(s % 60));
    }
    return text;
}
