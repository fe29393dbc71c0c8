#include "common/VideoFileName.h"

#include <cwctype>
#include <filesystem>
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
