// What the main window keeps to reopen a file on the replacement engine after
// VlcBackend::RetireStuckPlayer handed its stuck player to a release worker.
#pragma once

#include "persistence/TrackSelection.h"

#include <cstdint>
#include <string>

struct RetiredPlayback {
    std::wstring Path;
    TrackSelection Tracks;         // the selection in force
    std::int64_t PositionUs = -1;  // the pending resume target; -1 none
    bool Paused = false;           // paused by the user
};
