// A clock that moves only when a test moves it: Now reads the set time, SleepFor advances
// it at once, so code that waits in a loop sees time pass without sleeping. Any thread may
// read or advance it.
#pragma once

#include "common/Clock.h"

#include <atomic>
#include <cstdint>

namespace testsupport {

class ManualClock final : public Clock {
public:
    explicit ManualClock(std::uint64_t start = 100000) : Value(start) {}
    std::uint64_t Now() const override { return Value.load(); }
    void SleepFor(std::uint32_t milliseconds) const override { Value.fetch_add(milliseconds); }
    void Advance(std::uint64_t milliseconds) { Value.fetch_add(milliseconds); }
    void Set(std::uint64_t milliseconds) { Value.store(milliseconds); }

private:
    mutable std::atomic<std::uint64_t> Value;
};

}  // namespace testsupport
