/*
 * Judges a path by its text alone and builds the open dialog's filter from the same extension
 * table, so the two agree. The check strips the root name, takes what follows the last separator,
 * cuts it at a colon and compares the lower-cased extension. The disk is not asked, so a folder
 * named "a.mp4" passes too.
 */
#include "common/VideoFileName.h"

#include <cwctype>
#include <iterator>
#include <string_view>

namespace {

// Entries must be lower case and keep their dot: the check lower-cases the name's extension, dot
// included, before comparing.
constexpr std::wstring_view kVideoExtensions[] = {L".mp4",  L".mkv", L".mov",  L".avi",  L".webm", L".m4v", L".mpg",
                                                  L".mpeg", L".ts",  L".mts",  L".m2ts", L".wmv",  L".flv", L".3gp",
                                                  L".3g2",  L".asf", L".divx", L".f4v",  L".m2t",  L".m2v", L".mpe",
                                                  L".mpv",  L".mxf", L".ogv",  L".vob"};

bool IsSeparator(wchar_t unit) { return unit == L'\\' || unit == L'/'; }

// Length of the path's root name: a drive ("D:"), a device prefix (\\?\, \\.\, \??\) or a
// server introduced by two separators; 0 when it has none.
std::size_t RootNameLength(std::wstring_view path) {
    if (path.size() >= 2 && path[1] == L':' &&
        ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')))
        return 2;
    if (path.size() >= 4 && IsSeparator(path[0]) && IsSeparator(path[3]) &&
        ((IsSeparator(path[1]) && (path[2] == L'?' || path[2] == L'.')) || (path[1] == L'?' && path[2] == L'?'))) {
        return 4;
    }
    if (path.size() >= 3 && IsSeparator(path[0]) && IsSeparator(path[1]) && !IsSeparator(path[2])) {
        std::size_t end = 2;
        while (end < path.size() && !IsSeparator(path[end])) ++end;
        return end;
    }
    return 0;
}

}  // namespace

bool IsVideoFileName(const std::wstring& path) {
    std::wstring_view rest(path);
    // Without this, the colon of "D:clip.mkv" would cut the name to "D", and "\\host.mp4" would
    // pass as a file.
    rest.remove_prefix(RootNameLength(rest));
    std::size_t start = 0;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (IsSeparator(rest[i])) start = i + 1;
    }
    std::wstring_view name = rest.substr(start);
    name = name.substr(0, name.find(L':'));  // a stream name follows the colon
    if (name.empty() || name == L"." || name == L"..") return false;
    const std::size_t dot = name.rfind(L'.');
    // A leading dot alone starts a name, not an extension: ".mp4" is refused.
    if (dot == std::wstring_view::npos || dot == 0) return false;
    std::wstring extension(name.substr(dot));
    for (wchar_t& unit : extension) unit = static_cast<wchar_t>(std::towlower(unit));
    for (const std::wstring_view known : kVideoExtensions) {
        if (extension == known) return true;
    }
    return false;
}

std::wstring BuildOpenFileFilter() {
    std::wstring filter = L"Videos";
    filter.push_back(L'\0');
    for (std::size_t i = 0; i < std::size(kVideoExtensions); ++i) {
        if (i != 0) filter.push_back(L';');
        filter += L'*';
        filter += kVideoExtensions[i];
    }
    filter.push_back(L'\0');
    filter += L"All files";
    filter.push_back(L'\0');
    filter += L"*.*";
    filter.push_back(L'\0');
    filter.push_back(L'\0');
    return filter;
}
