// The eighteen texts of the file information page and the test that keeps it from
// touching network or removable storage. Plain functions of what the main window gathers
// (PlayerHostWindow::ShowFileInfo); the metadata read is the only file-system access.
#pragma once

#include "engine/MediaStreamInfo.h"
#include "video/VideoOutputStatus.h"

#include <windows.h>

#include <array>
#include <cstdint>
#include <string>

// GetDriveTypeW, or a test's answer in its place.
using DriveTypeQuery = UINT(WINAPI*)(LPCWSTR root);

// True for UNC, device and extended-length paths other than a drive path, and for drive
// paths on removable, optical or remote drives; false for a relative path or "C:" alone.
bool IsNetworkOrRemovablePath(const std::wstring& path, DriveTypeQuery driveType = &GetDriveTypeW);

// "%.2f KiB|MiB|GiB (%llu bytes)".
std::wstring FormatFileSize(std::uint64_t bytes);
// The last-write time in local time as "YYYY-MM-DD  hh:mm"; empty when a conversion fails.
std::wstring FormatModifiedTime(const FILETIME& lastWrite);

// The size and modified texts of a path: both "Not queried (network/removable path)"
// when skipped, both empty when the attributes cannot be read.
struct FileMetadataTexts {
    std::wstring Size;
    std::wstring Modified;
    bool Skipped = false;
};
FileMetadataTexts ReadFileMetadataTexts(const std::wstring& path, DriveTypeQuery driveType = &GetDriveTypeW);

// The renderer and RTX states the page describes; the two states as RtxRequestState
// keeps them (0 off, 1 requested, 2 confirmed active, 3 failed).
struct FileInfoRenderer {
    bool NativeOutput = false;
    bool HdrColorSpaceApplied = false;
    OutputCarrier Carrier = OutputCarrier::Sdr;
    std::int32_t VsrState = 0;
    std::int32_t HdrState = 0;
    bool RtxHdrRequested = false;
};

struct FileInfoSource {
    std::wstring Path;
    std::wstring OutputLabel;
    std::int64_t TimeUs = -1;
    std::int64_t LengthUs = -1;
    FileMetadataTexts Metadata;
    FileInfoRenderer Renderer;
    MediaStreamInfo Media;
    std::wstring AudioDecode;
};

// In the order SettingsPanel::ShowFileInfo takes them: title, path, output label,
// position, renderer, VSR, RTX HDR, size, modified, video codec, resolution, frame rate,
// audio codec, audio format, tracks, video bitrate, audio bitrate, audio decode.
using FileInfoTexts = std::array<std::wstring, 18>;
FileInfoTexts BuildFileInfoTexts(const FileInfoSource& source);
