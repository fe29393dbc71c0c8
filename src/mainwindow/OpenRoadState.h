// The current media as the open road left it: its serials and identity, how it ended,
// and the hint a gallery open brought. A part of PlayerHostWindow; UI thread only. A
// fresh open moves the serials on and clears the rest field by field in its order
// (ResetForFreshOpen); a refused open puts the outgoing file's values back.
#pragma once

#include "persistence/MediaFileIdentity.h"

#include <cstdint>
#include <optional>
#include <string>

// A library entry's stored progress, kept from the gallery's open request for the
// entry's first open when the resume store has no record of it.
struct GalleryResumeHint {
    std::wstring Path;
    std::wstring IdentityPath;
    std::int64_t SizeBytes = 0;
    std::int64_t LastWriteTicks = 0;
    std::int64_t PositionUs = 0;
    std::int64_t DurationUs = 0;
    bool Completed = false;
};

struct OpenRoadState {
    std::uint64_t Serial = 0;  // 0 skipped on wrap
    std::uint64_t StartTick = 0;
    std::uint64_t WatchSession = 1;
    MediaFileIdentity Identity;
    bool IdentityValid = false;  // Identity was probed at this open
    std::optional<GalleryResumeHint> GalleryHint;
    bool LatestSelectionQueued = false;
    bool StoppedByUser = false;
    bool PlaybackHalted = true;
    bool PlaybackError = false;  // the current media stopped with an engine error
    std::uint64_t SidecarRequestId = 0;
    // What the engine's and the output's messages accepted. The two tokens make each
    // media's end and error count once; an open clears them and the duration.
    std::uint64_t EndOfStreamToken = 0;
    std::uint64_t ErrorToken = 0;
    std::int64_t LastKnownDurationUs = 0;  // the last positive media length; 0 none
};
