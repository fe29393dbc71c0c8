// The drives of the gallery's This PC view and their captions, which the navigator shows
// too. The system calls come through function seams so that tests can name drives Wine does
// not have. Any thread.
#pragma once

#include "gallery/GalleryPaths.h"

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// GetLogicalDriveStringsW, or a test's answer in its place.
using LogicalDrivesFunction = std::function<DWORD(DWORD length, LPWSTR buffer)>;
// The volume name of a root by GetVolumeInformationW (260 units), or a test's; false when
// it cannot be read.
using VolumeNameFunction = std::function<bool(LPCWSTR root, std::wstring& name)>;
bool SystemVolumeName(LPCWSTR root, std::wstring& name);

// The caption of a drive root: its kind ("Local disk", "Network drive", "Removable disk",
// "Optical drive"), " — " and the volume name of a named fixed drive, and "(X:)".
std::wstring DriveDisplayLabel(const std::wstring& root, const DriveTypeFunction& driveType,
                               const VolumeNameFunction& volumeName);
// The fixed drives' roots in the system's order; none when the strings cannot be read or
// are 65536 units or longer.
std::vector<std::wstring> FixedDriveRoots(const LogicalDrivesFunction& logicalDrives,
                                          const DriveTypeFunction& driveType);
