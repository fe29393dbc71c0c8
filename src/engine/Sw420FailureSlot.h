// One software 4:2:0 VSR failure report per player session; used like HdrFailureSlot.
#pragma once

#include <cstdint>
#include <mutex>

struct Sw420FailureSlot {
    std::mutex Mutex;               // guards the fields below
    std::uint64_t SessionId = 0;    // armed session; 0 disarmed
    std::uint64_t FailedSession = 0;
    bool Posted = false;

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
};
