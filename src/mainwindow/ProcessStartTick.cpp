#include "mainwindow/ProcessStartTick.h"

#include <windows.h>

namespace {

// Initialised with the other statics, before wWinMain; ProcessStartTick keeps this
// object file in the program.
const std::uint64_t gProcessStartTick = RecordProcessStartTick();

}  // namespace

std::uint64_t RecordProcessStartTick() { return GetTickCount64(); }

std::uint64_t ProcessStartTick() { return gProcessStartTick; }

std::uint64_t MillisecondsSinceProcessStart() { return GetTickCount64() - gProcessStartTick; }
