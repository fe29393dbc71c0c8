/*
 * Orders the files to try around the current one; for ListingEntry vectors this overload is
 * preferred to the header's template, whose steps it shares.
 */
#include "mainwindow/AdjacentFileWalk.h"

#include "persistence/MediaFileIdentity.h"

std::vector<std::size_t> AdjacentCandidates(const std::vector<ListingEntry>& entries, const std::wstring& currentPath,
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
        // The remainder of a negative number is negative, hence the second one: with 5 entries,
        // from index 0 backwards, -1 becomes 4.
        const long long k = ((static_cast<long long>(current) + step * j) % signedCount + signedCount) % signedCount;
        if (!entries[static_cast<std::size_t>(k)].IsFolder) candidates.push_back(static_cast<std::size_t>(k));
    }
    return candidates;
}
