/*
 * Builds the strings for playback time and media title and puts text on a window.
 */
#include "chrome/StatusText.h"

#include <algorithm>
#include <cwchar>

// Whole seconds are cut, not rounded: 3599999999 gives "59:59" and 3600000000 gives "1:00:00".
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

namespace {

// The length of the root name: "C:", or "\\server" (also "\\?" and "\\."); 0 for none.
std::size_t RootNameLength(const std::wstring& path) {
    if (path.size() >= 2 && path[1] == L':') return 2;
    const auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    if (path.size() >= 3 && separator(path[0]) && separator(path[1]) && !separator(path[2])) {
        std::size_t end = 2;
        while (end < path.size() && !separator(path[end])) ++end;
        return end;
    }
    return 0;
}

}  // namespace

std::wstring MediaTitle(const std::wstring& path) {
    if (path.empty()) return L"No video selected";
    const std::size_t root = RootNameLength(path);
    const std::size_t slash = path.find_last_of(L"\\/");
    // The last separator counts only when it lies past the root. "C:film.mkv" has none, so the
    // title starts at 2, "film.mkv"; in "\\server" the last one, at index 1, is below the root
    // length 8, so the title is empty, as it also is for a path that ends in a separator.
    const std::size_t start = slash == std::wstring::npos || slash < root ? root : slash + 1;
    return path.substr(start);
}

std::wstring FormatTimeText(std::int64_t timeUs, std::int64_t lengthUs) {
    return FormatMediaTime(timeUs) + L" / " + FormatMediaTime(lengthUs);
}

void SetWindowTextFromString(HWND window, const std::wstring& text) {
    if (window != nullptr) SetWindowTextW(window, text.c_str());
}
