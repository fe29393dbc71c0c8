// The media engine's life as the main window sees it: started, starting, or a stuck
// engine being retired and replaced, and the path that waits meanwhile. A part of
// PlayerHostWindow; UI thread only. The retirement's own fields start over with each
// retirement (PlayerHostWindowRetire.cpp).
#pragma once

#include "engine/QueuedOpenRequest.h"

#include <cstdint>
#include <optional>
#include <string>

// The media of a stuck engine, kept for the replacement engine to reopen.
struct EngineRetireRequest {
    std::optional<QueuedOpenRequest> Request;
    void Reset() { Request.reset(); }
};

struct EngineLife {
    bool Ready = false;
    bool Starting = false;
    std::uint64_t StartTick = 0;
    std::int32_t RetireState = 0;  // 0 none, 1 retiring, 2 replacement starting
    EngineRetireRequest RetireRequest;
    std::wstring PendingOpenPath;     // opened once the engine is ready
    bool PendingOpenIsFresh = false;  // the waiting path was queued during a retire
    // The retirement of a stuck engine.
    std::uint64_t RetireStartTick = 0;
    bool StillBlockedReported = false;  // the 15 s warning was given
    std::uint64_t ReplacementStartTick = 0;
};
