// The next value of a serial that uses 0 for "none": it skips 0 when it wraps. Any code
// that numbers requests, sessions or generations may call it.
#pragma once

#include <cstdint>

constexpr std::uint64_t NextSerial(std::uint64_t serial) { return serial + 1 == 0 ? 1 : serial + 1; }
