// The switch of the player to a new media without waiting for libVLC: the tokens of the
// current and the applied media, the media that waits for the previous one to stop, the
// switch's flags and start tick, and the reopen whose confirmation the main window
// watches. User-interface thread. The release of a player resets it whole:
// Switch = MediaSwitch{}.
#pragma once

#include "engine/LibVlcHandles.h"

#include <cstdint>

struct MediaSwitch {
    std::uint64_t CurrentMediaToken = 0;  // of the media in CurrentPath; 0 before the first open
    std::uint64_t AppliedMediaToken = 0;  // last handed to the player and not rejected
    MediaHandle PendingMedia;             // created by the open, waits for the player to stop
    std::uint64_t PendingMediaToken = 0;
    bool SwitchWaitingForStop = false;
    bool AwaitingMediaChanged = false;  // handed to the player, its confirmation not yet in
    bool PlayRequested = false;         // play accepted after the last set_media
    bool PlayQueued = false;            // play right after set_media
    bool SwitchStopTimedOut = false;    // the previous media took 3000 ms or more to stop
    bool SwitchTimeoutLogged = false;
    std::uint64_t SwitchStartTick = 0;
    std::uint64_t TrackedReopenToken = 0;           // the watched reopen's media
    std::uint64_t TrackedReopenConfirmedToken = 0;  // set once it was confirmed or played

    bool IsSwitching() const { return PendingMedia || SwitchWaitingForStop; }
};
