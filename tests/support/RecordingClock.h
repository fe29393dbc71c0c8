// A clock for code whose pauses a test checks but must not wait out: each SleepFor is
// recorded and returns at once, or, while the test holds the clock, when it lets go.
// Now stays at 0. Any thread may sleep on it, hold it or read what it recorded.
#pragma once

#include "common/Clock.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace testsupport {

class RecordingClock final : public Clock {
public:
    std::uint64_t Now() const override { return 0; }
    void SleepFor(std::uint32_t milliseconds) const override {
        std::unique_lock<std::mutex> lock(Lock);
        Sleeps.push_back(milliseconds);
        Released.wait(lock, [this] { return !Held; });
    }

    // Every sleep from now on lasts until Release.
    void Hold() {
        std::lock_guard<std::mutex> lock(Lock);
        Held = true;
    }
    void Release() {
        {
            std::lock_guard<std::mutex> lock(Lock);
            Held = false;
        }
        Released.notify_all();
    }
    std::vector<std::uint32_t> SleepsSoFar() const {
        std::lock_guard<std::mutex> lock(Lock);
        return Sleeps;
    }
    std::vector<std::uint32_t> TakeSleeps() {
        std::lock_guard<std::mutex> lock(Lock);
        return std::exchange(Sleeps, {});
    }

private:
    mutable std::mutex Lock;  // guards Held and Sleeps
    mutable std::condition_variable Released;
    bool Held = false;
    mutable std::vector<std::uint32_t> Sleeps;  // oldest first
};

}  // namespace testsupport
