/*
 * Reads two environment switches and turns them, together with the path of a file, into options on
 * one libVLC media. AddMediaOptions works from the switches it is handed and does not read the
 * environment itself. File caching follows its switch alone, prefetch needs both its switch and a
 * fitting path, and network caching depends only on the path.
 */
#include "engine/MediaOptions.h"

#include "engine/BackendStep.h"

#include <windows.h>

namespace {

FileCache ReadFileCacheMode() {
    wchar_t value[32] = {};
    const DWORD length = GetEnvironmentVariableW(L"Q9_VIDEO_FILE_CACHE", value, 32);
    // GetEnvironmentVariableW gives 0 for a missing or empty variable and the needed size, 32 or
    // more here, for one that does not fit, so only 1 to 31 means a complete value in the buffer.
    if (length >= 1 && length <= 31) {
        const std::wstring text(value, length);
        if (text == L"default") return FileCache::LibVlcDefault;
        if (text == L"5000") return FileCache::Ms5000;
    }
    return FileCache::Ms1500;
}

std::int32_t ReadLocalPrefetchKib() {
    wchar_t value[16] = {};
    const DWORD length = GetEnvironmentVariableW(L"Q9_VIDEO_LOCAL_PREFETCH_AB", value, 16);
    if (length != 2) return 0;
    const std::wstring text(value, 2);
    if (text == L"16") return 16384;
    if (text == L"32") return 32768;
    return 0;
}

bool IsAsciiLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

bool QualifiesForLocalPrefetch(const std::wstring& path) {
    // Seven characters are the three of a drive root and the four of ".mkv", so the indexing and
    // the tail below stay inside the text and do not overlap.
    if (path.size() < 7 || !IsAsciiLetter(path[0]) || path[1] != L':' || (path[2] != L'\\' && path[2] != L'/'))
        return false;
    const wchar_t* tail = path.c_str() + path.size() - 4;
    static const wchar_t mkv[] = L".mkv";
    for (int i = 0; i < 4; ++i) {
        wchar_t c = tail[i];
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
        if (c != mkv[i]) return false;
    }
    return true;
}

bool IsUncPath(const std::wstring& path) {
    return path.size() >= 2 && ((path[0] == L'\\' && path[1] == L'\\') || (path[0] == L'/' && path[1] == L'/'));
}

}  // namespace

MediaOptionSwitches MediaOptionSwitches::FromEnvironment() { return {ReadFileCacheMode(), ReadLocalPrefetchKib()}; }

void AddMediaOptions(libvlc_media_t* media, const std::wstring& path, const MediaOptionSwitches& switches,
                     DiagnosticsSession* diagnostics) {
    const FileCache cache = switches.Cache;
    // LibVlcDefault adds no option, which leaves libVLC its own value.
    if (cache == FileCache::Ms1500) libvlc_media_add_option(media, ":file-caching=1500");
    if (cache == FileCache::Ms5000) libvlc_media_add_option(media, ":file-caching=5000");

    const std::int32_t prefetchKib = QualifiesForLocalPrefetch(path) ? switches.LocalPrefetchKib : 0;
    if (prefetchKib != 0) {
        libvlc_media_add_option_flag(media, ":q9-local-prefetch-ab", libvlc_media_option_trusted);
        // Any nonzero value other than 16384 asks for 32768, so a third size in
        // ReadLocalPrefetchKib needs its own branch here.
        libvlc_media_add_option_flag(
            media, prefetchKib == 16384 ? ":prefetch-buffer-size=16384" : ":prefetch-buffer-size=32768",
            libvlc_media_option_trusted);
    }
    const bool logs = IsDiagnosticsOn(diagnostics);
    if (logs)
        diagnostics->Log(L"VLC_LOCAL_PREFETCH_REQUEST | requested_kib=" + std::to_wstring(prefetchKib) +
                         L" | active_unverified=1");
    const bool unc = IsUncPath(path);
    if (unc) libvlc_media_add_option(media, ":network-caching=1500");
    if (logs) {
        const wchar_t* cacheText =
            cache == FileCache::Ms1500 ? L"1500" : (cache == FileCache::Ms5000 ? L"5000" : L"vlc_default");
        diagnostics->Log(std::wstring(L"VLC_MEDIA_IO_POLICY | file_caching_ms=") + cacheText + L" | unc=" +
                         (unc ? L"1" : L"0") + L" | media_option_scope=per_media");
    }
}
