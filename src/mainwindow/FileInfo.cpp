/*
 * Builds the texts of the file information page from a record the caller has filled. Reading the
 * metadata is a separate, earlier step: the path is first classified by its form and drive type,
 * and the file system is asked for attributes only if it is neither network nor removable. The
 * resulting size and date then travel in the source record to BuildFileInfoTexts, which only
 * formats and arranges.
 */
#include "mainwindow/FileInfo.h"

#include "engine/MediaInfoText.h"
#include "chrome/StatusText.h"

#include <cwchar>

namespace {

constexpr wchar_t kNotQueried[] = L"Not queried (network/removable path)";
// The prefix is four characters long, \\?\, and the literal 4 in the comparison and in substr
// below depends on that.
constexpr wchar_t kExtendedPrefix[] = L"\\\\?\\";

bool IsDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Any value outside 1 to 3 reads as Off, including 0.
const wchar_t* RtxStateText(std::int32_t state) {
    switch (state) {
        case 1:
            return L"Requested, not verified";
        case 2:
            return L"Confirmed active";
        case 3:
            return L"Unavailable";
        default:
            return L"Off";
    }
}

// The order decides: the carrier is looked at only for custom output with an applied HDR colour
// space. There, every carrier other than PQ reads as FP16/scRGB.
std::wstring RendererText(const FileInfoRenderer& renderer) {
    if (renderer.NativeOutput) return L"Native LibVLC (automatic GPU)";
    if (!renderer.HdrColorSpaceApplied) return L"Custom D3D11 \u2014 SDR RGBA8";
    return renderer.Carrier == OutputCarrier::Pq ? L"Custom D3D11 \u2014 HDR10/PQ" : L"Custom D3D11 \u2014 FP16/scRGB";
}

// Without a request the bare state is enough. State 3 is tested before the surface, so a failed
// request reports the SDR fallback even if an HDR colour space is still applied.
std::wstring RtxHdrText(const FileInfoRenderer& renderer) {
    std::wstring text = RtxStateText(renderer.HdrState);
    if (!renderer.RtxHdrRequested) return text;
    if (renderer.HdrState == 3) return text + L" | SDR fallback (retry on another monitor)";
    if (!renderer.NativeOutput && renderer.HdrColorSpaceApplied) {
        return text + (renderer.Carrier == OutputCarrier::Pq ? L" | HDR10/PQ ready" : L" | FP16/scRGB ready");
    }
    return text + L" | HDR surface not ready";
}

std::wstring JoinCounts(const MediaStreamInfo& media) {
    return std::to_wstring(media.VideoTrackCount) + L" / " + std::to_wstring(media.AudioTrackCount) + L" / " +
           std::to_wstring(media.TextTrackCount);
}

}  // namespace

bool IsNetworkOrRemovablePath(const std::wstring& path, DriveTypeQuery driveType) {
    if (path.empty()) return false;
    const bool extended = path.size() >= 4 && path.compare(0, 4, kExtendedPrefix) == 0;
    if (!extended && path.compare(0, 2, L"\\\\") == 0) return true;
    const std::wstring examined = extended ? path.substr(4) : path;
    if (examined.size() >= 3 && IsDriveLetter(examined[0]) && examined[1] == L':' && IsSeparator(examined[2])) {
        const wchar_t root[4] = {examined[0], L':', L'\\', L'\0'};
        const UINT type = driveType(root);
        return type == DRIVE_REMOVABLE || type == DRIVE_REMOTE || type == DRIVE_CDROM;
    }
    // What is left has no drive root. \\?\UNC\server\share lands here and counts as network, while
    // a relative path does not.
    return extended;
}

// The unit changes at exactly 1024 of the smaller one: 1536 gives "1.50 KiB (1536 bytes)" and
// 1048576 gives "1.00 MiB (1048576 bytes)". An empty file reads 0.00 KiB.
std::wstring FormatFileSize(std::uint64_t bytes) {
    double value = 0.0;
    const wchar_t* unit = L"KiB";
    if (bytes < 1048576ull) {
        value = static_cast<double>(bytes) / 1024.0;
    } else if (bytes < 1073741824ull) {
        value = static_cast<double>(bytes) / 1048576.0;
        unit = L"MiB";
    } else {
        value = static_cast<double>(bytes) / 1073741824.0;
        unit = L"GiB";
    }
    wchar_t text[96];
    std::swprintf(text, 96, L"%.2f %ls (%llu bytes)", value, unit, static_cast<unsigned long long>(bytes));
    return text;
}

std::wstring FormatModifiedTime(const FILETIME& lastWrite) {
    FILETIME local{};
    SYSTEMTIME time{};
    if (!FileTimeToLocalFileTime(&lastWrite, &local) || !FileTimeToSystemTime(&local, &time)) return {};
    wchar_t text[48];
    std::swprintf(text, 48, L"%04u-%02u-%02u  %02u:%02u", time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute);
    return text;
}

// The path test must stay ahead of the attribute call, which could otherwise block on a slow share
// or wake a removable drive.
FileMetadataTexts ReadFileMetadataTexts(const std::wstring& path, DriveTypeQuery driveType) {
    FileMetadataTexts texts;
    if (path.empty()) return texts;
    if (IsNetworkOrRemovablePath(path, driveType)) {
        texts.Size = texts.Modified = kNotQueried;
        texts.Skipped = true;
        return texts;
    }
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return texts;
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // High 1 and low 0 give 4294967296 bytes, shown as 4.00 GiB.
    texts.Size = FormatFileSize((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    texts.Modified = FormatModifiedTime(data.ftLastWriteTime);
    return texts;
}

// The page tells the texts apart by position only. All are plain strings, so two swapped entries
// would still compile and show under the wrong labels.
FileInfoTexts BuildFileInfoTexts(const FileInfoSource& source) {
    const MediaStreamInfo& media = source.Media;
    return {MediaTitle(source.Path),
            source.Path,
            source.OutputLabel,
            FormatTimeText(source.TimeUs, source.LengthUs),
            RendererText(source.Renderer),
            RtxStateText(source.Renderer.VsrState),
            RtxHdrText(source.Renderer),
            source.Metadata.Size,
            source.Metadata.Modified,
            media.VideoCodec,
            media.VideoSize,
            media.FrameRateText,
            media.AudioCodec,
            media.AudioFormat,
            JoinCounts(media),
            FormatBitrate(media.VideoBitrate),
            FormatBitrate(media.AudioBitrate),
            source.AudioDecode};
}
