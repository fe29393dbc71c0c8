// What a renderer transaction carries: the playback it puts back after the rebuild,
// taken once before the first run so that a rollback restores the same state, and the
// holder of a prepared native instance that the native commit adopts. Both live on the
// stack of the engine's entry operation (user-interface thread).
#pragma once

#include "engine/LibVlcArguments.h"
#include "engine/LibVlcHandles.h"

#include <cstdint>
#include <string>

struct TransitionSnapshot {
    std::wstring Path;         // empty when no media is open
    std::int32_t Volume = 75;  // percent
    float Rate = 1.0f;
    std::int64_t PositionUs = -1;  // -1: nothing to restore
    bool Paused = false;
    bool Stopped = false;
    bool HostHdrRequested = false;  // the output's host-HDR request was in force
};

// Marks the engine as inside a transaction for its lifetime: a change or resize that
// arrives through a window message meanwhile is refused or ignored.
class RendererChangeScope {
public:
    explicit RendererChangeScope(bool& flag) : Flag(flag) { Flag = true; }
    ~RendererChangeScope() { Flag = false; }
    RendererChangeScope(const RendererChangeScope&) = delete;
    RendererChangeScope& operator=(const RendererChangeScope&) = delete;

private:
    bool& Flag;
};

// Releases an instance that the commit did not take when the switch ends.
struct PreparedNativeOutput {
    LibVlcInstance Instance;
    LibVlcArguments Arguments;
};
