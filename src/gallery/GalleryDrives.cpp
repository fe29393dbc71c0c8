/*
 * Names and lists the system's drives through functions the caller passes in. The roots
 * FixedDriveRoots returns can go to DriveDisplayLabel, which takes SystemVolumeName or a
 * substitute to look up the volume.
 */
#include "gallery/GalleryDrives.h"

#include <array>

bool SystemVolumeName(LPCWSTR root, std::wstring& name) {
    std::array<wchar_t, 260> buffer{};
    if (!GetVolumeInformationW(root, buffer.data(), static_cast<DWORD>(buffer.size()), nullptr, nullptr, nullptr,
                               nullptr, 0)) {
        return false;
    }
    name.assign(buffer.data());
    return true;
}

std::wstring DriveDisplayLabel(const std::wstring& root, const DriveTypeFunction& driveType,
                               const VolumeNameFunction& volumeName) {
    const UINT type = driveType(root.c_str());
    std::wstring label = type == DRIVE_REMOTE      ? L"Network drive"
                         : type == DRIVE_REMOVABLE ? L"Removable disk"
                         : type == DRIVE_CDROM     ? L"Optical drive"
                                                   : L"Local disk";
    std::wstring name;
    if (type == DRIVE_FIXED && volumeName(root.c_str(), name) && !name.empty()) label += L" \u2014 " + name;
    if (root.size() > 1) label += L" (" + root.substr(0, 2) + L")";
    return label;
}

std::vector<std::wstring> FixedDriveRoots(const LogicalDrivesFunction& logicalDrives,
                                          const DriveTypeFunction& driveType) {
    std::vector<std::wstring> roots;
    const DWORD length = logicalDrives(0, nullptr);
    if (length == 0 || length >= 65536) return roots;
    std::wstring buffer(length + 2, L'\0');
    if (logicalDrives(length + 2, buffer.data()) == 0) return roots;
    for (const wchar_t* root = buffer.c_str(); *root != L'\0'; root += std::wstring_view(root).size() + 1) {
        if (driveType(root) == DRIVE_FIXED) roots.emplace_back(root);
    }
    return roots;
}
