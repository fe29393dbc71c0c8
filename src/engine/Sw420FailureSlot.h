// One software 4:2:0 VSR failure report per player session; used like HdrFailureSlot.
#pragma once

#include <cstdint>
#include <mutex>

class Sw420FailureSlot {
public:
    void Arm(std::uint64_t session) {
        std::lock_guard<std::mutex> lock(Mutex);
        SessionId = session;
        FailedSession = 0;
        Posted = false;
    }
    void Clear() { Arm(0); }
    bool TryReport(std::uint64_t session) {
        std::lock_guard<std::mutex> lock(Mutex);
        if (session == 0 || SessionId != session || Posted) return false;
        FailedSession = session;
        Posted = true;
        return true;
    }
    // Takes the stored failure of `session` once, as HdrFailureSlot::Claim.
    bool Claim(std::uint64_t session) {
        std::lock_guard<std::mutex> lock(Mutex);
        if (session == 0 || SessionId != session || FailedSession != session) return false;
        FailedSession = 0;
        return true;
    }
    // The session that reported a failure; 0 none.
    std::uint64_t Failed() const {
        std::lock_guard<std::mutex> lock(Mutex);
        return FailedSession;
    }

private:
    mutable std::mutex Mutex;     // guards the fields below
    std::uint64_t SessionId = 0;  // armed session; 0 disarmed
    std::uint64_t FailedSession = 0;
    bool Posted = false;
};
