/*
 * Turns a path into the normalised form the stores compare and hash, and reads the size and time
 * that tell one version of a file from another. ProbeMediaFileIdentity normalises first and then
 * queries the normalised path; RecordKeyName hashes that same text, so differently spelled paths
 * reach one key only after passing through MakeIdentityPath.
 */
#include "persistence/MediaFileIdentity.h"

#include <windows.h>

#include <cstdio>
#include <new>
#include <vector>

namespace {

constexpr DWORD kFullPathUnits = 32768;

}  // namespace

std::wstring MakeIdentityPath(const std::wstring& path) {
    if (path.empty()) {
        return {};
    }
    try {
        std::vector<wchar_t> buffer(kFullPathUnits);
        const DWORD length = GetFullPathNameW(path.c_str(), kFullPathUnits, buffer.data(), nullptr);
        // A result that does not fit is reported as the needed size, so it is refused here along
        // with plain failure.
        if (length == 0 || length >= kFullPathUnits) {
            return {};
        }
        std::wstring result(buffer.data(), length);
        for (wchar_t& unit : result) {
            if (unit == L'/') {
                unit = L'\\';
            }
        }
        // Stopping at 3 units leaves "C:\" whole, since "C:" alone would mean the current folder
        // of that drive.
        while (result.size() > 3 && result.back() == L'\\') {
            result.pop_back();
        }
        if (!result.empty()) {
            CharUpperBuffW(result.data(), static_cast<DWORD>(result.size()));
        }
        return result;
    } catch (...) {
        return {};
    }
}

bool ProbeMediaFileIdentity(const std::wstring& path, MediaFileIdentity& identity) {
    std::wstring identityPath = MakeIdentityPath(path);
    if (identityPath.empty()) {
        return false;
    }
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(identityPath.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return false;
    }
    // The output is touched only from here on, after the last check that can fail.
    identity.IdentityPath = std::move(identityPath);
    identity.SizeBytes = static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    identity.LastWriteTicks = static_cast<int64_t>((static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                                                   data.ftLastWriteTime.dwLowDateTime);
    return true;
}

std::wstring RecordKeyName(const std::wstring& identityPath) {
    // The start value, the multiplier and the low-byte-first order below decide the names of
    // stored keys; changing one would leave existing records under names that are no longer looked
    // up.
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (const wchar_t unit : identityPath) {
        const auto value = static_cast<uint16_t>(unit);
        for (const uint8_t byte : {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)}) {
            hash ^= byte;
            hash *= 0x100000001b3ULL;
        }
    }
    wchar_t text[17];
    std::swprintf(text, 17, L"%016llX", static_cast<unsigned long long>(hash));
    return text;
}

std::wstring RecordKeyName(const MediaFileIdentity& identity) { return RecordKeyName(identity.IdentityPath); }

bool SameIdentityPath(const std::wstring& a, const std::wstring& b) {
    // Lengths are passed explicitly, so the comparison does not depend on a terminator.
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

bool MatchesIdentity(const MediaFileIdentity& identity, const std::wstring& path, int64_t sizeBytes,
                     int64_t lastWriteTicks) {
    return SameIdentityPath(identity.IdentityPath, path) && identity.SizeBytes == sizeBytes &&
           identity.LastWriteTicks == lastWriteTicks;
}

bool IsWatchedToEnd(int64_t positionUs, int64_t durationUs) {
    // For 60 s the margin is 3 s; for two hours a twentieth would be 6 minutes, so it is cut to 30
    // s. Durations under 20 us divide to 0 and are raised to 1.
    int64_t threshold = durationUs / 20;
    if (threshold < 1) {
        threshold = 1;
    } else if (threshold > 30'000'000) {
        threshold = 30'000'000;
    }
    return durationUs - positionUs <= threshold;
}
