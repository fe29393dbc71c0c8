/*
 * Answers questions about gallery paths, by string work alone or by asking the shell and the file
 * system. Going up leads from a folder to its parent, from a drive root to the This PC token and
 * from there to nothing. No state is kept between calls, and a failed system query yields an empty
 * path or leaves a favourite in place.
 */
#include "gallery/GalleryPaths.h"

#include <shlobj.h>

#include <filesystem>

bool IsAncestorKey(const std::wstring& ancestorKey, const std::wstring& key) {
    if (ancestorKey.empty() || ancestorKey.size() >= key.size()) return false;
    if (key.compare(0, ancestorKey.size(), ancestorKey) != 0) return false;
    // Stops a match in mid-name: "C:\A" is no ancestor of "C:\AB", while "C:\" passes by its own
    // backslash.
    return ancestorKey.back() == L'\\' || key[ancestorKey.size()] == L'\\';
}

bool IsThisPcPath(const std::wstring& path) { return path == kThisPcPath; }

namespace {

bool IsDriveRoot(std::wstring path) {
    for (wchar_t& unit : path) {
        if (unit == L'/') unit = L'\\';
    }
    if (path.size() != 3 || path[1] != L':' || path[2] != L'\\') return false;
    const wchar_t letter = path[0];
    return (letter >= L'A' && letter <= L'Z') || (letter >= L'a' && letter <= L'z');
}

}  // namespace

std::wstring GalleryParentPath(const std::wstring& path) {
    if (IsThisPcPath(path)) return {};
    const std::wstring parent = std::filesystem::path(path).parent_path().native();
    // The parent of "C:\" is "C:\" itself, so the comparison lets drive roots fall through to the
    // next check.
    if (!parent.empty() && parent != path) return parent;
    if (IsDriveRoot(path)) return kThisPcPath;
    return {};
}

std::wstring ProbeKnownFolderPath(REFKNOWNFOLDERID folder) {
    PWSTR found = nullptr;
    const HRESULT result = SHGetKnownFolderPath(folder, 0, nullptr, &found);
    std::wstring path = SUCCEEDED(result) && found != nullptr ? std::wstring(found) : std::wstring();
    // Freed on failure too, as the shell function requires; null is allowed.
    CoTaskMemFree(found);
    return path;
}

bool IsStaleFavorite(const std::wstring& path, const DriveTypeFunction& driveType) {
    if (path.size() < 3 || path[1] != L':' || path[2] != L'\\') return false;
    const std::wstring root = path.substr(0, 3);
    if (!driveType || driveType(root.c_str()) != DRIVE_FIXED) return false;
    const DWORD rootAttributes = GetFileAttributesW(root.c_str());
    if (rootAttributes == INVALID_FILE_ATTRIBUTES || (rootAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return false;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        // Only these two errors prove the folder is gone; a denied access, for example, keeps the
        // favourite.
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}
