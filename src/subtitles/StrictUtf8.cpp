/*
 * Two passes of the same system call: the first validates and measures, the second fills a string
 * of exactly that length, and any mismatch between them empties the result and reports failure.
 */
#include "subtitles/StrictUtf8.h"

#include <windows.h>

#include <climits>

bool StrictUtf8ToUtf16(std::string_view bytes, std::wstring& text) {
    text.clear();
    if (bytes.empty() || bytes.size() > INT_MAX) return false;
    const int count = static_cast<int>(bytes.size());
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), count, nullptr, 0);
    if (length <= 0) return false;
    text.resize(static_cast<std::size_t>(length));
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), count, text.data(), length) != length) {
        text.clear();
        return false;
    }
    return true;
}
