/*
 * Builds the display strings for media times and titles, and puts text into a window.
 */
#include "mainwindow/StatusText.h"

#include <algorithm>
#include <cwchar>
#include <filesystem>

std::wstring FormatMediaTime(std::int64_t microseconds) {
    if (microseconds < 0) return L"--:--";
    // Fractions are cut, not rounded: 59,999,999 shows 00:59. Hours appear from 3600 s on, so 3725
    // s shows 1:02:05.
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

std::wstring MediaTitle(const std::wstring& path) {
    if (path.empty()) return L"No video selected";
    // The root name is cut first because a drive-relative path such as C:clip.mp4 has no slash to
    // split at; the title is then clip.mp4.
    const std::size_t root = std::filesystem::path(path).root_name().native().size();
    const std::wstring rest = path.substr(std::min(root, path.size()));
    const std::size_t slash = rest.find_last_of(L"\\/");
    return slash == std::wstring::npos ? rest : rest.substr(slash + 1);
}

std::wstring FormatTimeText(std::int64_t timeUs, std::int64_t lengthUs) {
    // A negative value on either side shows as dashes, as in 01:05 / --:--.
    return FormatMediaTime(timeUs) + L" / " + FormatMediaTime(lengthUs);
}

void SetWindowTextFromString(HWND window, const std::wstring& text) {
    if (window != nullptr) SetWindowTextW(window, text.c_str());
}
