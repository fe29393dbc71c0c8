// The previous/next step through a folder listing: which entries to try, in order, when
// the user asks for the previous or next video of the current one. A pure function; any
// thread.
#pragma once

#include "persistence/MediaFileIdentity.h"

#include <cstddef>
#include <string>
#include <vector>

struct ListingEntry {
    std::wstring FullPath;
    bool IsFolder = false;
};

// Indices of the files to try for `direction` (-1 previous, +1 next) from the first file
// whose FullPath equals `currentPath` (case ignored): walking from it with wrap-around,
// folders skipped, ending with the current file itself. Empty when the current file is not
// listed or the direction is 0. `Entry` has FullPath and IsFolder (a GalleryEntry, say).
template <typename Entry>
std::vector<std::size_t> AdjacentCandidates(const std::vector<Entry>& entries, const std::wstring& currentPath,
                                            int direction) {
    std::vector<std::size_t> candidates;
    if (direction == 0) return candidates;
    const std::size_t count = entries.size();
    std::size_t current = count;
    for (std::size_t i = 0; i < count; ++i) {
        if (!entries[i].IsFolder && SameIdentityPath(entries[i].FullPath, currentPath)) {
            current = i;
            break;
        }
    }
    if (current == count) return candidates;
    const long long signedCount = static_cast<long long>(count);
    const long long step = direction > 0 ? 1 : -1;
    for (long long j = 1; j <= signedCount; ++j) {
        const long long k = ((static_cast<long long>(current) + step * j) % signedCount + signedCount) % signedCount;
        if (!entries[static_cast<std::size_t>(k)].IsFolder) candidates.push_back(static_cast<std::size_t>(k));
    }
    return candidates;
}
