// One RTX HDR failure report per player session: armed with the session by the engine
// on the user-interface thread, filled by the libVLC log callback on libVLC's threads,
// read back by the main window. Every field is used under Mutex only.
#pragma once

#include "engine/EngineStateRecords.h"

#include <cstdint>
#include <mutex>

class HdrFailureSlot {
public:
    void Arm(std::uint64_t session) {
        std::lock_guard<std::mutex> lock(Mutex);
        SessionId = session;
        FailedSession = 0;
        Kind = HdrFailureKind::None;
        Posted = false;
    }
    void Clear() { Arm(0); }
    // Stores the failure when `session` is the armed one and none was stored yet; true
    // when this call stored it, so the caller posts the one report.
    bool TryReport(std::uint64_t session, HdrFailureKind kind) {
        std::lock_guard<std::mutex> lock(Mutex);
        if (session == 0 || SessionId != session || Posted) return false;
        FailedSession = session;
        Kind = kind;
        Posted = true;
        return true;
    }
    // Takes the stored failure once: true when `session` is the armed and failed one and
    // `kind` (1 or 2) is the stored kind; the failure is then cleared, so the message and
    // the main window's poll that both report it handle it once.
    bool Claim(std::uint64_t session, HdrFailureKind kind) {
        std::lock_guard<std::mutex> lock(Mutex);
        if (session == 0 || SessionId != session || FailedSession != session || kind != Kind ||
            (kind != HdrFailureKind::TrueHdr && kind != HdrFailureKind::RtxHdrWithVsr))
            return false;
        FailedSession = 0;
        Kind = HdrFailureKind::None;
        return true;
    }
    PendingHdrFailure Pending() const {
        std::lock_guard<std::mutex> lock(Mutex);
        return {FailedSession, Kind};
    }

private:
    mutable std::mutex Mutex;     // guards the fields below
    std::uint64_t SessionId = 0;  // armed session; 0 disarmed
    std::uint64_t FailedSession = 0;
    HdrFailureKind Kind = HdrFailureKind::None;
    bool Posted = false;
};
