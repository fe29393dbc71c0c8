// Which adapter the video output asks DXGI for. The appearance settings store it (the
// numbers are the stored ones) and the video output takes it; both include it from here.
#pragma once

#include <cstdint>

enum class GpuPreference : int32_t {
    Automatic = 0,
    HighPerformance = 1,
    Integrated = 2,  // power saving
};
