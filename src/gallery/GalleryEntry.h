// One row of a gallery listing: a folder's video or subfolder, a drive of This PC, or a
// library row drawn from the playback history. A plain value; whoever holds a listing owns
// its entries. Any thread.
#pragma once

#include <cstdint>
#include <string>

struct GalleryEntry {
    std::wstring Name;      // shown name; a recursive scan's deeper files carry their relative path
    std::wstring FullPath;  // the key other parts find, open and compare the entry by
    bool IsFolder = false;  // a folder or a drive
    std::uint64_t SizeBytes = 0;
    std::uint64_t ModifiedTime = 0;  // last-write FILETIME; 0 none
    std::uint64_t DateTaken = 0;     // meaningful only with HasDateTaken
    bool HasDateTaken = false;
    std::int64_t IdentityLastWriteTicks = 0;  // the file version the history knows
    bool HasIdentityLastWriteTicks = false;
    std::wstring DisplayLabel;  // replaces Name where set (a drive's label)
    bool Unavailable = false;
    std::int32_t ProgressPercent = -1;  // -1: no progress to show
    std::int64_t PositionUs = 0;
    std::int64_t DurationUs = 0;
    bool Completed = false;
};
