// One RTX HDR failure report per player session: armed with the session by the engine
// on the user-interface thread, filled by the libVLC log callback on libVLC's threads,
// read back by the main window. Every field is used under Mutex only.
#pragma once

#include <cstdint>
#include <mutex>

struct HdrFailureSlot {
    std::mutex Mutex;               // guards the fields below
    std::uint64_t SessionId = 0;    // armed session; 0 disarmed
    std::uint64_t FailedSession = 0;
    std::uint32_t Kind = 0;         // 1 TrueHDR failure, 2 RTX HDR failure together with VSR
    bool Posted = false;

    void Arm(std::uint64_t session) {
        std::lock_guard<std::mutex> lock(Mutex);
        SessionId = session;
        FailedSession = 0;
        Kind = 0;
        Posted = false;
    }
    void Clear() { Arm(0); }
    // Stores the failure when `session` is the armed one and none was stored yet; true
    // when this call stored it, so the caller posts the one report.
    bool TryReport(std::uint64_t session, std::uint32_t kind) {
        std::lock_guard<std::mutex> lock(Mutex);
        if (session == 0 || SessionId != session || Posted) return false;
        FailedSession = session;
        Kind = kind;
        Posted = true;
        return true;
    }
};
