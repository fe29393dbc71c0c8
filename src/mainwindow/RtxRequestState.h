// The main window's record of the user's two RTX requests (Video Super Resolution and
// RTX HDR) and how far the output confirmed each. A state is Off exactly when its
// feature is not requested; only RTX HDR can be Failed, and a failure stays through a
// reset until a new attempt (SetHdrPending) or a confirmed frame. Every operation but
// Configure and Reset leaves a feature that is not requested alone. A by-value member
// of PlayerHostWindow; UI thread only.
#pragma once

#include <cstdint>

enum class RtxFeatureState : std::int32_t { Off = 0, Pending = 1, Active = 2, Failed = 3 };

struct RtxRequestState {
    bool VsrRequested = false;
    bool HdrRequested = false;
    RtxFeatureState VsrState = RtxFeatureState::Off;
    RtxFeatureState HdrState = RtxFeatureState::Off;

    // Stores both requests; a feature whose request changed starts again (Off or Pending).
    void Configure(bool vsr, bool hdr) {
        if (vsr != VsrRequested) VsrState = vsr ? RtxFeatureState::Pending : RtxFeatureState::Off;
        if (hdr != HdrRequested) HdrState = hdr ? RtxFeatureState::Pending : RtxFeatureState::Off;
        VsrRequested = vsr;
        HdrRequested = hdr;
    }
    // A fresh open: both back to pending (or off), an RTX HDR failure kept.
    void Reset() {
        VsrState = VsrRequested ? RtxFeatureState::Pending : RtxFeatureState::Off;
        if (!HdrRequested) HdrState = RtxFeatureState::Off;
        else if (HdrState != RtxFeatureState::Failed) HdrState = RtxFeatureState::Pending;
    }
    void SetVsrState(bool active) {
        if (VsrRequested) VsrState = active ? RtxFeatureState::Active : RtxFeatureState::Pending;
    }
    void SetHdrPending() {
        if (HdrRequested) HdrState = RtxFeatureState::Pending;
    }
    void SetHdrFailed() {
        if (HdrRequested) HdrState = RtxFeatureState::Failed;
    }
    void SetHdrActive(bool active) {
        if (!HdrRequested) return;
        if (active) HdrState = RtxFeatureState::Active;
        else if (HdrState != RtxFeatureState::Failed) HdrState = RtxFeatureState::Pending;
    }
};
