// How the gallery orders and filters a listing: the sort comparison of two entries under a
// sort mode, the extension the type order compares, and the search that a name must pass.
// Pure functions on plain values; any thread.
#pragma once

#include "gallery/GalleryEntry.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What the sort comparison reads of each entry besides the entry itself.
struct EntrySortKeys {
    std::int32_t SortMode = 3;  // 0 date taken, 1 modified, 4 size, 5 type, else Explorer order
    bool SortAscending = true;
};

// The two names by StrCmpLogicalW (clip2 before clip10), reversed when not ascending.
bool EntryNameLess(const GalleryEntry& a, const GalleryEntry& b, bool ascending);
// True when a goes before b. Folders go first in every mode. `extensionA/B` matter in the
// type order only, `positionA/B` (Explorer positions, -1 none) in the Explorer order only.
bool EntrySortLess(const GalleryEntry& a, const GalleryEntry& b, const EntrySortKeys& keys,
                   std::wstring_view extensionA, std::wstring_view extensionB, std::int64_t positionA,
                   std::int64_t positionB);
// The file name's extension as the type order compares it: the name is cut at its first ':';
// none for a name under two units and for ".."; "." for a name ending in '.'; otherwise from
// the last '.' that does not begin the name (a.b.mkv gives .mkv, .mkv gives none).
std::wstring EntryExtension(const std::wstring& fullPath);
// The listing indices in display order: a stable sort by EntrySortLess. `positions` holds one
// Explorer position per entry (-1 none) or is empty.
std::vector<std::uint64_t> OrderListing(const std::vector<GalleryEntry>& listing, const EntrySortKeys& keys,
                                        const std::vector<std::int64_t>& positions);

// Whether the name passes the search: every alphanumeric token of the search, in order, starts
// a word of the name at or after the previous match. An empty search passes every name; a
// search without a token (only spaces or punctuation) passes none.
bool SearchMatches(std::wstring_view search, std::wstring_view name);

// The entry a scroll anchor lands on in a new listing: the first whose FullPath equals `path`
// ('/' as '\', case folded unit by unit); else, or for an empty path, the old index capped
// at the last entry; -1 for an empty listing.
std::int64_t FindAnchorEntry(const std::vector<GalleryEntry>& listing, const std::wstring& path, std::int64_t oldIndex);
// Same length and the same units after '/' becomes '\' and each unit is lower-cased.
bool SamePathSpelling(std::wstring_view a, std::wstring_view b);
