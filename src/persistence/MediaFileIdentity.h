// A media file's identity across runs (normalised upper-case full path, size, last-write
// time), the registry key name derived from it, and the completed rule the resume and
// history stores share. Stateless free functions: any thread may call them.
#pragma once

#include <cstdint>
#include <string>

struct MediaFileIdentity {
    std::wstring IdentityPath;  // made by MakeIdentityPath; empty means no identity
    int64_t SizeBytes = 0;
    int64_t LastWriteTicks = 0;  // FILETIME, 100 ns ticks since 1601 UTC
};

// Full path, '/' turned into '\', trailing backslashes dropped (a drive root keeps its
// own), upper case. Empty when the input is empty or cannot be made full.
std::wstring MakeIdentityPath(const std::wstring& path);

// Fills `identity` for an existing file that is not a directory; false otherwise, and
// `identity` is left as it was.
bool ProbeMediaFileIdentity(const std::wstring& path, MediaFileIdentity& identity);

// 16 upper-case hex digits of the 64-bit FNV-1a hash of the path's UTF-16LE bytes.
std::wstring RecordKeyName(const std::wstring& identityPath);
std::wstring RecordKeyName(const MediaFileIdentity& identity);

// Ordinal comparison ignoring case, as stored records are matched against identities.
bool SameIdentityPath(const std::wstring& a, const std::wstring& b);

// True when `identity` has this path (case ignored), size and last-write time.
bool MatchesIdentity(const MediaFileIdentity& identity, const std::wstring& path, int64_t sizeBytes,
                     int64_t lastWriteTicks);

// Watched to the end: at most a twentieth of the duration left, that margin bounded to
// 1 us .. 30 s. Only meaningful for 0 <= position <= duration and duration > 0.
bool IsWatchedToEnd(int64_t positionUs, int64_t durationUs);
