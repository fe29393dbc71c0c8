// The main window's side of RTX: what the engine's start-up owes, why RTX HDR is not in
// effect, the first confirmed frames and the claimed HDR failure. A part of
// PlayerHostWindow beside its RtxRequestState; UI thread only.
#pragma once

#include <cstdint>
#include <string>

// The last (open serial, output epoch, player session) for which a feature's first
// active frame was logged.
struct RtxFirstActiveRecord {
    std::uint64_t OpenSerial = 0;
    std::uint64_t OutputEpoch = 0;
    std::uint64_t PlayerSessionId = 0;
};

struct RtxControl {
    std::wstring HdrStatusText;           // why RTX HDR is not in effect; empty: nothing to explain
    bool SwitchDeferred = false;          // an RTX switch made while the engine started
    std::int32_t DeferredGpuChoice = -1;  // a GPU choice made meanwhile; -1 none
    bool ColdModeReconciled = false;      // the first media's RTX reconcile ran; never cleared
    RtxFirstActiveRecord VsrFirstActive;
    RtxFirstActiveRecord HdrFirstActive;
    bool HdrFailureHandled = false;                    // an HDR failure was claimed for the current media
    std::uint64_t PendingDisplayReconfigureEpoch = 0;  // output epoch waiting for TIMER_DISPLAY_RECONFIGURE
};
