// Milliseconds on a monotonic clock, and a wait on it. Every rule that depends on elapsed
// time reads one of these, so tests can hand in a manual clock instead of sleeping.
// SystemClock reads GetTickCount64 and sleeps with Sleep; any thread may use it.
#pragma once

#include <cstdint>

class Clock {
public:
    virtual ~Clock() = default;
    virtual std::uint64_t Now() const = 0;
    virtual void SleepFor(std::uint32_t milliseconds) const = 0;
};

class SystemClock final : public Clock {
public:
    std::uint64_t Now() const override;
    void SleepFor(std::uint32_t milliseconds) const override;
    // The one process-wide instance, for owners that take a clock by reference.
    static const Clock& Instance();
};
