// The tick at which the process started, stored before wWinMain runs: every
// "uptime_ms=" field of the log counts from it. Any thread may read it.
#pragma once

#include <cstdint>

// GetTickCount64 now; the static initializer of the process start tick calls it once.
std::uint64_t RecordProcessStartTick();
std::uint64_t ProcessStartTick();
std::uint64_t MillisecondsSinceProcessStart();
