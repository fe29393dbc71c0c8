// Pure decisions over what the engine and its output report: whether a posted output
// epoch is still the live one, and whether RTX HDR really reaches the screen. Any
// thread; the main window's messages, timers and poll call them.
#pragma once

#include <cstdint>

// True when the player's own output draws (not libVLC's native one), a media player
// exists and both epochs are non-zero and equal.
bool IsSameActiveHandle(std::uint64_t pendingEpoch, std::uint64_t activeEpoch, bool nativeOutput,
                        bool mediaPlayerExists);

// What the engine, its output and the runtime say about RTX HDR for the current media.
struct RtxHdrRuntimeEvidence {
    bool HdrRequested = false;         // the user asks for RTX HDR
    bool HdrGenerateActive = false;    // libVLC's HDR-generate option is in force
    bool HdrColorSpaceActive = false;  // the swap chain carries an HDR colour space
    bool TrueHdrPq10Available = false;
    bool StatusKnown = false;            // the renderer reported its processing
    bool StatusHdrActive = false;        // and said RTX HDR ran
    std::uint32_t CallbackTransfer = 0;  // output transfer code of the negotiated format
    std::uint32_t SurfaceFormat = 0;     // format class of the shared texture
};

// True when all six flags hold, the callback transfer is PQ and the surface is RGB10A2.
bool IsRuntimeRtxHdrConfirmed(const RtxHdrRuntimeEvidence& evidence);
