#include "common/VideoFileName.h"

#include <cwctype>
#include <filesystem>
#include <iterator>
#include <string_view>

namespace {

constexpr std::wstring_view kVideoExtensions[] = {L".mp4",  L".mkv", L".mov",  L".avi",  L".webm", L".m4v", L".mpg",
                                                  L".mpeg", L".ts",  L".mts",  L".m2ts", L".wmv",  L".flv", L".3gp",
                                                  L".3g2",  L".asf", L".divx", L".f4v",  L".m2t",  L".m2v", L".mpe",
                                                  L".mpv",  L".mxf", L".ogv",  L".vob"};

}  // namespace

bool IsVideoFileName(const std::wstring& path) {
    std::wstring extension = std::filesystem::path(path).extension().wstring();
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
