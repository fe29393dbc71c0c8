// An open the main window kept while the engine was still starting; handed by value to
// VlcBackend::OpenQueuedMedia, which always consumes it.
#pragma once

#include "persistence/TrackSelection.h"

#include <cstdint>
#include <string>

struct QueuedOpenRequest {
    std::wstring Path;
    TrackSelection Tracks;              // the file's saved track choice
    std::int64_t ResumePositionUs = 0;  // 0 or less: none
    bool StartPaused = false;           // pause as soon as it plays
};
