// The gallery's listing of one folder: its subfolders and videos, or with `recursive` the
// videos of its whole subtree, bounded for huge or hostile trees (no recursion, no reparse
// point entered, at most 10000 folders entered, depth 64, 50000 entries) and stoppable
// before every folder and every entry. Runs on the folder scan service's worker; any thread
// may call it. The folders are read through a DirectoryListing so that tests can script a
// listing that blocks or denies access; the system one makes the real calls.
#pragma once

#include "gallery/DirectoryListing.h"
#include "gallery/GalleryEntry.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

inline constexpr std::uint64_t kScanFolderLimit = 10000;
inline constexpr std::int32_t kScanDepthLimit = 64;
inline constexpr std::size_t kScanEntryLimit = 50000;

struct FolderScanOutcome {
    std::wstring FolderPath;  // as the caller gave it
    std::vector<GalleryEntry> Entries;
    std::error_code Error;   // only a failure to read the top folder (or an internal one)
    bool Abandoned = false;  // superseded or stopping: Entries empty, nothing delivered
    std::uint64_t SkippedFolders = 0;
    bool Truncated = false;
    bool DepthLimitReached = false;
    bool FolderLimitReached = false;
    bool Cancelled = false;  // the user's stop: Entries keeps what was found
};

struct PendingFolder {
    std::wstring Path;
    std::int32_t Depth = 0;  // the top folder is 0
};

using ScanCheck = std::function<bool()>;

// `stop`: the scan must end now; `cancelledByUser`: it ends because the user cancelled this
// very scan. Never throws: memory exhaustion gives error 12, any other failure 5 (generic).
FolderScanOutcome ScanVideoFolder(const std::wstring& folderPath, const ScanCheck& stop, bool recursive,
                                  const ScanCheck& cancelledByUser,
                                  DirectoryListing& listing = SystemDirectoryListing());

// The path of entryPath below folderPath ("Season 1\Episode 01.mkv", "." for the folder
// itself); empty when the two cannot be related. May throw std::bad_alloc.
std::wstring MakeRelativePath(const std::wstring& entryPath, const std::wstring& folderPath);
