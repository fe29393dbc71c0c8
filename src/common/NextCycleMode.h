// The GPU choice cycle of the switcher's command: automatic (0), high performance (1),
// power saving (2), automatic. Pure; any thread.
#pragma once

#include <cstdint>

// (value clamped to 0..2, plus 1) modulo 3.
constexpr std::int32_t NextCycleMode(std::int32_t value) { return ((value < 0 ? 0 : value > 2 ? 2 : value) + 1) % 3; }
