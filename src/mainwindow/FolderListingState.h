// The gallery's folder listing as the main window keeps it: the last listing a scan
// delivered, the folder of the scan in flight, a previous/next step waiting for the
// playing file's folder, and the start-up folders tried in turn. A part of
// PlayerHostWindow; UI thread only. Reset by assigning FolderListingState{}; the scan
// result handler and every new request clear their own fields.
#pragma once

#include "gallery/GalleryEntry.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A listed folder and its entries.
template <typename Entry>
struct NamedList {
    std::wstring Name;
    std::vector<Entry> Entries;
    // Moves both in, releasing what was held; the arguments are left empty.
    void Assign(std::wstring&& name, std::vector<Entry>&& entries) {
        Name = std::exchange(name, std::wstring());
        Entries = std::exchange(entries, std::vector<Entry>());
    }
};

struct FolderListingState {
    NamedList<GalleryEntry> Listing;  // in the gallery's order: an index names an entry on both sides
    std::wstring RequestedFolder;     // of the scan in flight; empty when none
    // A previous (-1) or next (+1) step from AdjacentPath, waiting for its folder's listing.
    std::int32_t AdjacentStep = 0;
    std::wstring AdjacentPath;
    std::vector<std::wstring> Candidates;  // the start-up folders, tried in order
    std::size_t NextCandidate = 0;
    bool CandidatesActive = false;  // until a listing arrives, none is left or another scan is asked
};
