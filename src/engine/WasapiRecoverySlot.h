// The pending recovery of the WASAPI endpoint after libVLC reported it invalidated:
// armed per player session by the engine, set by the log callback on libVLC's threads,
// run later by the main window's poll. Every field is used under Mutex only.
#pragma once

#include <cstdint>
#include <mutex>

struct WasapiRecoverySlot {
    static constexpr std::uint64_t kRecoveryDelayMs = 400;
    static constexpr std::uint32_t kAttemptLimit = 2;

    std::mutex Mutex;                  // guards the fields below
    std::uint64_t SessionId = 0;       // armed session; 0 disarmed
    std::uint64_t DueTick = 0;         // when the recovery should run
    std::uint64_t NotBeforeTick = 0;   // no new recovery before this tick
    std::uint32_t Attempts = 0;
    bool Pending = false;

    void Arm(std::uint64_t session) {
        std::lock_guard<std::mutex> lock(Mutex);
        SessionId = session;
        DueTick = 0;
        NotBeforeTick = 0;
        Attempts = 0;
        Pending = false;
    }
    void Clear() { Arm(0); }
    // An invalidation seen by `session` at tick `now`; true when it armed a recovery.
    bool RequestRecovery(std::uint64_t session, std::uint64_t now) {
        std::lock_guard<std::mutex> lock(Mutex);
        if (session == 0 || SessionId != session || Pending || Attempts >= kAttemptLimit || now < NotBeforeTick)
            return false;
        Pending = true;
        DueTick = now + kRecoveryDelayMs;
        return true;
    }
};
