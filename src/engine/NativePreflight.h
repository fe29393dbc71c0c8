// The native-output preflight: while the engine's own output still plays, a detached
// worker builds a libVLC instance for libVLC's own output and proves it with a trial
// player, so that the switch to that output never waits for libvlc_new on the
// user-interface thread. At most two workers are unfinished per process, abandoned ones
// included. A task the engine gives up is abandoned: a running worker releases what it
// made, and a prepared instance nobody took is released on a dispose thread (on the
// calling thread when no thread starts).
// NativePreflight is the engine's member (user-interface thread); the worker touches only
// the NativePreflightTask it shares with it.
#pragma once

#include "common/WorkerThread.h"
#include "engine/LibVlcArguments.h"
#include "engine/LibVlcHandles.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

// The player, output and media a task was made for.
struct NativePreflightKey {
    std::uint64_t PlayerSessionId = 0;
    std::uint64_t OutputEpoch = 0;  // 0 while the native output draws or a release is in flight
    std::uint64_t MediaToken = 0;

    // All three are set and equal to `now`.
    bool Serves(const NativePreflightKey& now) const {
        return PlayerSessionId != 0 && OutputEpoch != 0 && MediaToken != 0 && PlayerSessionId == now.PlayerSessionId &&
               OutputEpoch == now.OutputEpoch && MediaToken == now.MediaToken;
    }
};

// One scheduled preflight, shared by the engine, its worker and a dispose thread. Key and
// Arguments are fixed before the worker starts; its destructor releases a held instance.
struct NativePreflightTask {
    std::mutex Mutex;  // guards Abandoned, Done, Instance, Error, InstanceMs and PlayerMs
    bool Abandoned = false;
    bool Done = false;  // set last by the worker
    NativePreflightKey Key;
    LibVlcArguments Arguments;  // the native option list
    LibVlcInstance Instance;    // the prepared instance, until the switch takes it
    std::wstring Error;         // empty on success
    std::uint64_t InstanceMs = 0;
    std::uint64_t PlayerMs = 0;
};

// Preflight workers started and not yet ended in this process.
std::atomic<int>& NativePreflightsInFlight();

// The worker's body: the instance, the trial player, the outcome stored in `task`.
void RunNativePreflight(NativePreflightTask& task);

class NativePreflight {
public:
    static constexpr int kPreflightLimit = 2;

    enum class ScheduleResult { Started, BudgetExhausted, Failed };
    // Claims a budget slot, makes a task for `key` with the arguments `build` returns and
    // starts its worker. A task that could not start leaves no slot taken and no task.
    ScheduleResult Schedule(const ThreadStarter& start, const NativePreflightKey& key,
                            const std::function<LibVlcArguments()>& build);
    // Gives the task up (CancelNativePreflight).
    void Cancel(const ThreadStarter& start);
    // The task for the shutdown release, marked abandoned; none is kept.
    std::shared_ptr<NativePreflightTask> HandOver();

    // A reference to the task, or null.
    std::shared_ptr<NativePreflightTask> Task() const { return Current; }
    bool Has() const { return Current != nullptr; }
    bool IsReady() const;
    bool HasFailed() const;
    bool IsPrepared() const;

private:
    std::shared_ptr<NativePreflightTask> Current;  // the engine's Preflight
};
