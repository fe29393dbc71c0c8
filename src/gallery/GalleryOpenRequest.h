// A library item the gallery hands to the main window to open: the file's path and, when
// the playback history knows the file, the identity and position the main window may
// resume from. The gallery keeps the record in its payload table and posts only its id
// (WM_APP_GALLERY_OPEN_REQUEST); the main window takes it, once, through
// PlayerGallery::ClaimPayload and decides what to do with it. A plain value, any thread.
#pragma once

#include <cstdint>
#include <string>

struct GalleryOpenRequest {
    std::wstring Path;          // the entry's full path; never empty in a posted request
    std::wstring IdentityPath;  // Path again when the entry carries a history identity, else empty
    // The identity and history data, all set together with IdentityPath or all zero.
    std::int64_t SizeBytes = 0;
    std::int64_t LastWriteTicks = 0;  // FILETIME of the last write the history recorded
    std::int64_t PositionUs = 0;
    std::int64_t DurationUs = 0;
    bool Completed = false;
};
