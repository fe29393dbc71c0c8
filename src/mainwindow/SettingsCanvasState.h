// What the UI poll keeps for the canvas behind an open settings panel. Set by the settings
// messages (the panel opening), read by the poll. A part of
// PlayerHostWindow; UI thread only; reset field by field where the panel opens or closes.
#pragma once

#include <cstdint>

struct SettingsCanvasState {
    bool RetainedPresentPending = false;
    bool CanvasHandoff = false;  // the panel opened over the gallery; cleared when it closes
    std::uint64_t RetainedPresentEpoch = 0;
    std::uint64_t PresentCount = 0;
    std::uint64_t MediaToken = 0;
    std::int32_t Tries = 0;
};
