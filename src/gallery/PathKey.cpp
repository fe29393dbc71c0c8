/*
 * Builds comparison keys in three steps: the system makes the path absolute, LexicalNormalPath
 * tidies its text, and the result is lowered in case. LexicalNormalPath also stands in when the
 * system cannot resolve the path, and then a relative path stays relative.
 */
#include "gallery/PathKey.h"

#include <windows.h>

#include <algorithm>
#include <vector>
#include <new>
#include <system_error>

namespace {

// The path as the system resolves it against the current folder; empty on failure.
std::wstring FullPath(const std::wstring& path) {
    std::wstring buffer(MAX_PATH, L'\0');
    // On success the call returns the length without the terminator, otherwise the size needed
    // with it. It loops because the current folder can change between two calls and lengthen the
    // result.
    for (;;) {
        const DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
        if (length == 0) return {};
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        buffer.resize(length);
    }
}

}  // namespace

// Splits off the root, cuts the rest into elements, then resolves them on the stack `kept`:
// "C:/a/./b/../c" keeps a and c and gives "C:\a\c". One trailing separator survives, so "C:\a" and
// "C:\a\" stay different.
std::wstring LexicalNormalPath(std::wstring path) {
    for (auto& unit : path) {
        if (unit == L'/') unit = L'\\';
    }
    std::size_t at = 0;
    std::wstring root;
    if (path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\') {
        const auto end = path.find(L'\\', 2);
        at = end == std::wstring::npos ? path.size() : end;
    } else if (path.size() >= 2 && path[1] == L':') {
        at = 2;
    }
    root = path.substr(0, at);
    const bool rootDirectory = at < path.size() && path[at] == L'\\';
    if (rootDirectory) root += L'\\';
    std::vector<std::wstring> elements;  // a last empty element stands for a trailing separator
    while (at < path.size()) {
        if (path[at] == L'\\') {
            ++at;
            continue;
        }
        const auto end = std::min(path.find(L'\\', at), path.size());
        elements.push_back(path.substr(at, end - at));
        at = end;
    }
    // Skipped without elements, since "C:\" already has its separator in the root.
    if (!elements.empty() && path.back() == L'\\') elements.emplace_back();
    std::vector<std::wstring> kept;
    const auto keepTrailing = [&] {
        // An empty element at the end makes the join below write a closing separator; after ".."
        // none is kept.
        if (!kept.empty() && !kept.back().empty() && kept.back() != L"..") kept.emplace_back();
    };
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const std::wstring& element = elements[i];
        const bool last = i + 1 == elements.size();
        if (element.empty()) {
            keepTrailing();
        } else if (element == L".") {
            if (last) keepTrailing();
        } else if (element == L"..") {
            if (!kept.empty() && kept.back() != L"..") {
                kept.pop_back();
                if (last) keepTrailing();
            } else if (!(kept.empty() && rootDirectory)) {
                // With no name to cancel, a relative path must keep its "..": "a\..\.." becomes
                // "..", while "C:\.." becomes "C:\".
                kept.push_back(element);
            }
        } else {
            kept.push_back(element);
        }
    }
    std::wstring normal = root;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i > 0) normal += L'\\';
        normal += kept[i];
    }
    return normal.empty() ? L"." : normal;
}

std::wstring MakePathKey(const std::wstring& path) {
    if (path.empty()) return {};
    std::wstring key;
    try {
        std::wstring full = FullPath(path);
        if (full.empty()) full = path;
        key = LexicalNormalPath(full);
    } catch (const std::bad_alloc&) {
        // An empty key therefore means an empty path or memory running out.
        return {};
    } catch (const std::system_error&) {
        key = LexicalNormalPath(path);
    }
    if (!key.empty()) CharLowerBuffW(key.data(), static_cast<DWORD>(key.size()));
    return key;
}
