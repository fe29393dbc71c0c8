/*
 * Time comes from the system tick count, which typically advances in steps of 10 to 16 ms.
 */
#include "common/Clock.h"

#include <windows.h>

std::uint64_t SystemClock::Now() const { return static_cast<std::uint64_t>(GetTickCount64()); }

void SystemClock::SleepFor(std::uint32_t milliseconds) const { Sleep(milliseconds); }

const Clock& SystemClock::Instance() {
    static const SystemClock clock;
    return clock;
}
