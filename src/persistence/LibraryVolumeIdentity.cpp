/*
 * Identifies volumes by opening handles, so the answer describes what is mounted now and not what
 * the path text suggests. ProbeFileVolume opens the path itself first; only when that reports "not
 * found" does it climb to the nearest existing folder, take that folder's volume and look for the
 * file once more. Each doubtful outcome ends in a default result, so callers have to treat an
 * empty VolumeId as "not known", not as "gone". LibraryVolumeIdOf reduces the probe to the id of a
 * file that still has the given size and time.
 */
#include "persistence/LibraryVolumeIdentity.h"

#include <vector>

namespace {

constexpr DWORD kFinalPathUnits = 32768;
// The shortest usable result: 11 units of prefix, 36 of GUID and the closing "}\" make 49.
constexpr size_t kMinGuidPathLength = 49;
constexpr wchar_t kGuidPrefix[] = L"\\\\?\\Volume{";

// Opens a file or folder for its attributes only; `error` is the failure's code.
UniqueHandle OpenForAttributes(const std::wstring& path, DWORD& error) {
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder cannot be opened, and the climb in
    // ProbeFileVolume opens folders. Sharing everything keeps the probe from blocking others who
    // read, write or delete the file.
    HANDLE handle =
        CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    error = handle == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    return UniqueHandle(handle);
}

bool IsMissing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// The halves are joined unsigned, so a low half with its top bit set does not spill into the high
// one: high 1 and low 0 give 4294967296.
int64_t Joined(DWORD high, DWORD low) { return static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low); }

VolumeProbeResult ProbeOpenPath(HANDLE handle, int64_t sizeBytes, int64_t lastWriteTicks) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info)) {
        return {};
    }
    VolumeProbeResult result;
    // The id can come back empty while the other fields are filled; a folder at the path leaves
    // IsFile and SizeAndTimeMatch false.
    result.VolumeId = GetVolumeGuidOfHandle(handle);
    result.IsFile = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    result.SizeAndTimeMatch =
        result.IsFile && Joined(info.nFileSizeHigh, info.nFileSizeLow) == sizeBytes &&
        Joined(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime) == lastWriteTicks;
    return result;
}

}  // namespace

ThreadErrorModeGuard::ThreadErrorModeGuard(DWORD mode) { Changed = SetThreadErrorMode(mode, &Previous) != FALSE; }

ThreadErrorModeGuard::~ThreadErrorModeGuard() {
    if (Changed) {
        SetThreadErrorMode(Previous, nullptr);
    }
}

std::wstring GetVolumeGuidOfHandle(HANDLE handle) {
    std::vector<wchar_t> buffer(kFinalPathUnits);
    const DWORD length = GetFinalPathNameByHandleW(handle, buffer.data(), kFinalPathUnits, VOLUME_NAME_GUID);
    // On a short buffer the call returns the size it needs, so a length at or above the capacity
    // is a failure too.
    if (length == 0 || length >= kFinalPathUnits) {
        return {};
    }
    std::wstring path(buffer.data(), length);
    const size_t prefixLength = std::size(kGuidPrefix) - 1;
    if (path.size() < kMinGuidPathLength ||
        CompareStringOrdinal(path.c_str(), static_cast<int>(prefixLength), kGuidPrefix, static_cast<int>(prefixLength),
                             TRUE) != CSTR_EQUAL) {
        return {};
    }
    const size_t brace = path.find(L'}');
    if (brace == std::wstring::npos || brace + 1 >= path.size() || path[brace + 1] != L'\\') {
        return {};
    }
    // Keeps the brace and its backslash and drops the rest, so all files of one volume give the
    // same string.
    path.resize(brace + 2);
    CharUpperBuffW(path.data(), static_cast<DWORD>(path.size()));
    return path;
}

VolumeProbeResult ProbeFileVolume(const std::wstring& path, int64_t sizeBytes, int64_t lastWriteTicks) {
    // Has to precede the first drive access, since a removable drive without a medium could
    // otherwise raise a system dialog.
    ThreadErrorModeGuard errorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    if (path.size() <= 3 || path[1] != L':' || path[2] != L'\\') {
        return {};
    }
    const UINT driveType = GetDriveTypeW(path.substr(0, 3).c_str());
    if (driveType != DRIVE_REMOVABLE && driveType != DRIVE_FIXED) {
        return {};
    }
    DWORD error = 0;
    {
        UniqueHandle file = OpenForAttributes(path, error);
        if (file) {
            return ProbeOpenPath(file.Get(), sizeBytes, lastWriteTicks);
        }
    }
    // Denied access or a device error does not prove that the file is gone, so only "not found"
    // goes on.
    if (!IsMissing(error)) {
        return {};
    }
    // Walk up to the nearest folder that exists.
    std::wstring current = path;
    UniqueHandle ancestor;
    for (;;) {
        const size_t slash = current.rfind(L'\\');
        if (slash == std::wstring::npos) {
            return {};
        }
        // Cutting to 3 units keeps the root's backslash: "D:\A\B.MKV" becomes "D:\A", then "D:\".
        // If the root is missing as well, the size test below ends the climb.
        current.resize(slash <= 3 ? 3 : slash);
        ancestor = OpenForAttributes(current, error);
        if (ancestor) {
            break;
        }
        if (!IsMissing(error) || current.size() <= 3) {
            return {};
        }
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(ancestor.Get(), &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return {};
    }
    std::wstring volume = GetVolumeGuidOfHandle(ancestor.Get());
    if (volume.empty()) {
        return {};
    }
    {
        // Looks again after the volume was identified, because the file may have come back during
        // the climb.
        UniqueHandle again = OpenForAttributes(path, error);
        if (again || !IsMissing(error)) {
            return {};  // the file has appeared, or the path cannot be told apart
        }
    }
    VolumeProbeResult result;
    result.VolumeId = std::move(volume);
    result.MissingOnMountedVolume = true;
    return result;
}

std::wstring LibraryVolumeIdOf(const MediaFileIdentity& identity) {
    try {
        VolumeProbeResult probe = ProbeFileVolume(identity.IdentityPath, identity.SizeBytes, identity.LastWriteTicks);
        // A file changed since its identity was taken yields no id, even though its volume is
        // known.
        return probe.SizeAndTimeMatch ? std::move(probe.VolumeId) : std::wstring();
    } catch (...) {
        return {};
    }
}
