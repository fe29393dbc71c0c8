/*
 * The path passes through two forms: its UTF-16 characters are checked first, then its UTF-8 bytes
 * are escaped one at a time. The escaping step relies on the check having run, because it tells a
 * share from a drive path by the first character alone.
 */
#include "engine/FileMrl.h"

#include "engine/RuntimeEnvironment.h"

namespace {

// The longest path the system takes.
constexpr size_t kLongestPath = 32767;

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

}  // namespace

bool IsWellFormedFilePath(const std::wstring& path) {
    if (path.empty() || path.size() > kLongestPath || IsSeparator(path.back())) return false;
    for (const wchar_t c : path) {
        // Rejects the C0 controls, DEL and the C1 controls.
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
    }
    if (path.size() >= 3 && ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
        path[1] == L':' && IsSeparator(path[2]))
        return true;
    // UNC: a server name must follow; "\\?\" and "\\.\" name devices or raw namespaces.
    return path.size() >= 5 && IsSeparator(path[0]) && IsSeparator(path[1]) && !IsSeparator(path[2]) &&
           path[2] != L'?' && path[2] != L'.';
}

std::string FileMrlFromPath(const std::wstring& path) {
    if (!IsWellFormedFilePath(path)) return {};
    const std::string bytes = WideToUtf8(path);
    if (bytes.empty()) return {};
    static const char hex[] = "0123456789ABCDEF";
    const bool unc = IsSeparator(path[0]);
    std::string mrl = unc ? "file:" : "file:///";
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Unsigned, so that bytes from 0x80 up index the hex table correctly: 0xC3 gives "%C3".
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == '\\' || c == '/') {
            mrl += '/';
        } else if (IsUnreserved(c) || (!unc && i == 1 && c == ':')) {
            mrl += static_cast<char>(c);
        } else {
            mrl += '%';
            mrl += hex[c >> 4];
            mrl += hex[c & 0xF];
        }
    }
    return mrl;
}
