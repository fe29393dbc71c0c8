// What the swap-chain resize leaves owed for a later call and how often it failed. Only
// the user-interface thread resizes; libVLC's thread reads InProgress (present without
// waiting while the swap chain does not follow the window) and the media engine reads the
// rest through the output's status.
#pragma once

#include <atomic>
#include <cstdint>

struct OutputResizeState {
    void ForgetSession() {
        InProgress.store(false);
        ProbeCommitMissed = false;
        DisplayTransitionPending = false;
        ConsecutiveFailures.store(0);
    }

    std::atomic<bool> InProgress{false};               // the swap chain does not follow the window yet
    bool ProbeCommitMissed = false;                    // a fresh probe found CallbackStatusMutex busy
    bool DisplayTransitionPending = false;             // an HDR change the main window was not told of yet
    std::atomic<std::uint64_t> FailureCount{0};        // failed back-buffer resizes, never reset
    std::atomic<std::int32_t> ConsecutiveFailures{0};  // since the last successful resize
    std::atomic<std::uint64_t> GuardPresents{0};       // last frames shown again by the resize guard
};
