// The libVLC objects of one player: the instance, the media player, and the event
// context whose address libVLC's player and log callbacks hold until both are gone.
// Owned here and given back in one order only, by Release: the player, then the
// instance with its log callback unset first, then the context. Used on the
// user-interface thread, or on the release worker the engine handed them to.
#pragma once

#include "common/Clock.h"
#include "diagnostics/DiagnosticsSession.h"
#include "engine/LibVlcHandles.h"
#include "engine/PlayerEventContext.h"

#include <memory>

struct PlayerObjects {
    PlayerObjects() = default;
    ~PlayerObjects() { Release(nullptr); }
    PlayerObjects(PlayerObjects&& other) noexcept = default;
    // Releases what this one holds, in order, then takes over the other's objects.
    PlayerObjects& operator=(PlayerObjects&& other) noexcept;

    // The ordered release; while `diagnostics` are on each call is a timed step, and the
    // context step runs even when nothing is held.
    void Release(DiagnosticsSession* diagnostics, const Clock& clock = SystemClock::Instance());

    LibVlcInstance Instance;
    MediaPlayerHandle Player;
    std::unique_ptr<PlayerEventContext> EventContext;
};
