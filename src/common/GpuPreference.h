// Which adapter the video output asks DXGI for. The appearance settings store it (the
// numbers are the stored ones) and the video output takes it; both include it from here.
#pragma once

#include <cstdint>

enum class GpuPreference : int32_t {
    Automatic = 0,
    HighPerformance = 1,
    Integrated = 2,  // power saving
};

// The GPU switch command's cycle: automatic, high performance, power saving, automatic;
// a stored value out of range is clamped first.
constexpr int32_t NextCycleMode(int32_t value) { return ((value < 0 ? 0 : value > 2 ? 2 : value) + 1) % 3; }
