// The previous/next step through a folder listing: which entries to try, in order, when
// the user asks for the previous or next video of the current one. A pure function; any
// thread.
#pragma once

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
// listed or the direction is 0.
std::vector<std::size_t> AdjacentCandidates(const std::vector<ListingEntry>& entries, const std::wstring& currentPath,
                                            int direction);
