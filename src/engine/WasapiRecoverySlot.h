// The pending recovery of the WASAPI endpoint after libVLC reported it invalidated:
// armed per player session by the engine, requested by the log callback on libVLC's
// threads, taken by the main window's poll through the engine. At most two recoveries
// per session, 5 s apart. Every field is used under Mutex only.
#pragma once

#include <cstdint>
#include <mutex>

class WasapiRecoverySlot {
public:
    static constexpr std::uint64_t kRecoveryDelayMs = 400;
    static constexpr std::uint64_t kRecoveryIntervalMs = 5000;
    static constexpr std::uint32_t kAttemptLimit = 2;

    struct State {
        bool Pending = false;
        std::uint64_t DueTick = 0;
        std::uint64_t NotBeforeTick = 0;
        std::uint32_t Attempts = 0;
    };

    void Arm(std::uint64_t session) {
        std::lock_guard<std::mutex> lock(Mutex);
        SessionId = session;
        Current = State{};
    }
    void Clear() { Arm(0); }
    // An invalidation seen by `session` at tick `now`; true when it armed a recovery.
    bool RequestRecovery(std::uint64_t session, std::uint64_t now) {
        std::lock_guard<std::mutex> lock(Mutex);
        if (session == 0 || SessionId != session || Current.Pending || Current.Attempts >= kAttemptLimit ||
            now < Current.NotBeforeTick)
            return false;
        Current.Pending = true;
        Current.DueTick = now + kRecoveryDelayMs;
        return true;
    }
    // Takes the recovery that is due for `session` at tick `now`; true when the caller
    // runs it now, which counts as one attempt.
    bool TakeDue(std::uint64_t session, std::uint64_t now) {
        std::lock_guard<std::mutex> lock(Mutex);
        if (session == 0 || session != SessionId || !Current.Pending || now < Current.DueTick ||
            Current.Attempts >= kAttemptLimit)
            return false;
        Current.Pending = false;
        ++Current.Attempts;
        Current.NotBeforeTick = now + kRecoveryIntervalMs;
        return true;
    }
    State Snapshot() const {
        std::lock_guard<std::mutex> lock(Mutex);
        return Current;
    }

private:
    mutable std::mutex Mutex;     // guards the fields below
    std::uint64_t SessionId = 0;  // armed session; 0 disarmed
    State Current;
};
