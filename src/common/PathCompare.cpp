/*
 * Paths are compared as text only, so a link or short 8.3 name never matches its target's long
 * path.
 */
#include "common/PathCompare.h"

#include <cwctype>
#include <filesystem>

bool EqualsIgnoreCase(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::towlower(a[i]) != std::towlower(b[i])) return false;
    }
    return true;
}

bool SamePathNormalized(const std::wstring& a, const std::wstring& b) {
    if (a.empty() || b.empty()) return false;
    try {
        // C:\a\x\..\B.mkv and c:/a/b.mkv match: both normalize to C:\a\b.mkv apart from case.
        return EqualsIgnoreCase(std::filesystem::path(a).lexically_normal().wstring(),
                                std::filesystem::path(b).lexically_normal().wstring());
    } catch (...) {  // memory ran out: nothing can be said to be the same
        return false;
    }
}

bool DifferentPathNormalized(const std::wstring& a, const std::wstring& b) {
    // An empty a differs from any non-empty b, as SamePathNormalized rejects empty input.
    return !b.empty() && !SamePathNormalized(a, b);
}
