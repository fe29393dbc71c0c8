// The asynchronous release: the engine hands every libVLC object to a detached worker
// and only polls, so the user-interface thread never waits for libVLC. A retirement
// releases a player stuck in its stop (no stop call); the shutdown release at close
// stops a playing player first and also drops an abandoned start. The engine fills
// the shared AsyncReleaseState while its go word is 0; after the go word is 1 only the
// worker touches the handed-over objects, and the engine reads only Released.
// AsyncRelease is the engine's member (user-interface thread).
#pragma once

#include "common/WorkerThread.h"
#include "engine/ColdStart.h"
#include "engine/LibVlcHandles.h"
#include "engine/NativePreflight.h"
#include "engine/PlayerObjects.h"
#include "engine/TimelinePreviewState.h"

#include <atomic>
#include <cstdint>
#include <memory>

struct AsyncReleaseState {
    // Owned. The worker releases them in order before it sets Released, so a state
    // that reached its worker holds nothing when it dies.
    MediaHandle PendingMedia;
    PlayerObjects Objects;
    // Stopped first by the worker.
    std::shared_ptr<TimelinePreviewState> TimelinePreview;
    std::shared_ptr<StartupTask> Startup;            // shutdown only, marked abandoned
    std::shared_ptr<NativePreflightTask> Preflight;  // shutdown only, marked abandoned
    bool SkipStop = false;                           // shutdown only: a stop is in flight or done
    std::atomic<std::uint32_t> GoWord{0};            // 0 while being filled, 1 release now
    std::atomic<bool> Released{false};               // written last by the worker
};

class AsyncRelease {
public:
    enum class Kind { Retirement, Shutdown };

    // Starts the worker of `kind`, waiting on the go word, and holds its new state for the
    // engine to fill; null when no worker started (nothing is held then).
    AsyncReleaseState* Begin(const ThreadStarter& start, Kind kind);
    // The filled state is the worker's from now on.
    void Go();
    bool Held() const { return State != nullptr; }
    bool IsDone() const { return !State || State->Released.load(std::memory_order_acquire); }
    // Forgets a finished release; false while the worker still runs.
    bool Reap();
    // Waits, without a limit, until the worker has finished, then forgets it.
    void WaitAndForget();

private:
    std::shared_ptr<AsyncReleaseState> State;  // the player handed to a release worker
};
