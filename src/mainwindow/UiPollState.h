// The 300 ms poll's own state: the pass on the stack, its samplers and reported counts,
// and the texts it last mirrored. A part of PlayerHostWindow; UI thread only.
#pragma once

#include "engine/PlaybackHealthDetectors.h"

#include <cstdint>
#include <string>

struct UiPollState {
    bool PassRunning = false;                // a pass is on the stack
    std::uint64_t LastOutputResizeTick = 0;  // of the last probing resize
    bool JournalReplayReported = false;
    std::uint64_t LastHealthSampleTick = 0;  // samples at least 1000 ms apart
    ProgressObservationState ProgressSampler;
    PlaybackStallState StallClassifier;
    std::uint64_t LastReportedTerminalFailureCount = 0;
    std::uint64_t LastReportedPersistFailureTotal = 0;
    std::uint64_t LastThemeSessionId = 0;    // the player whose theme the chrome last repainted
    bool KnownCompositorComposited = false;  // the chrome's composition state the poll last saw
    // What the poll last gave the hidden time label and play button: a pass sets a text
    // only when it changed (a WM_SETTEXT costs more than the rest of the pass).
    std::wstring MirroredTimeText;
    std::wstring MirroredPlayText;
};
