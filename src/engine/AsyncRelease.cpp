#include "engine/AsyncRelease.h"

#include <synchapi.h>

#include <utility>

namespace {

// Returns the go word once the user-interface thread has set it.
std::uint32_t AwaitGoWord(AsyncReleaseState& state) {
    std::uint32_t word = state.GoWord.load(std::memory_order_acquire);
    while (word == 0) {
        std::uint32_t zero = 0;
        WaitOnAddress(&state.GoWord, &zero, sizeof zero, INFINITE);
        word = state.GoWord.load(std::memory_order_acquire);
    }
    return word;
}

void ReleaseHandedOver(AsyncReleaseState& state) {
    if (state.TimelinePreview) {
        state.TimelinePreview->Stop();
        state.TimelinePreview.reset();
    }
    state.PendingMedia.Reset();
    state.Objects.Release(nullptr);
}

void RunAsyncRetire(AsyncReleaseState& state) {
    if (AwaitGoWord(state) != 1) return;
    // No stop call: the player is already stuck in its stop.
    ReleaseHandedOver(state);
    state.Released.store(true, std::memory_order_release);
}

void RunShutdownRelease(AsyncReleaseState& state) {
    if (AwaitGoWord(state) != 1) return;
    if (state.Objects.Player && !state.SkipStop) {
        libvlc_media_player_t* player = state.Objects.Player.Get();
        const libvlc_state_t playerState = libvlc_media_player_get_state(player);
        if (playerState == libvlc_Opening || playerState == libvlc_Playing || playerState == libvlc_Paused)
            libvlc_media_player_stop_async(player);
    }
    ReleaseHandedOver(state);
    // Their destructors release an instance the abandoned start or preflight still
    // holds, here.
    state.Startup.reset();
    state.Preflight.reset();
    state.Released.store(true, std::memory_order_release);
}

}  // namespace

AsyncReleaseState* AsyncRelease::Begin(const ThreadStarter& start, Kind kind) {
    std::shared_ptr<AsyncReleaseState> state = MakeSharedState<AsyncReleaseState>();
    if (!state) return nullptr;
    const bool started = kind == Kind::Retirement ? StartDetachedWorker(start, state, &RunAsyncRetire)
                                                  : StartDetachedWorker(start, state, &RunShutdownRelease);
    if (!started) return nullptr;
    State = std::move(state);
    return State.get();
}

void AsyncRelease::Go() {
    State->GoWord.store(1, std::memory_order_release);
    WakeByAddressSingle(&State->GoWord);
}

bool AsyncRelease::Reap() {
    if (!IsDone()) return false;
    State.reset();
    return true;
}

void AsyncRelease::WaitAndForget() {
    // The worker still calls into libVLC, whose output callbacks may reach the engine's
    // output: the wait has no limit, and callers come here only once IsDone holds.
    while (State && !State->Released.load(std::memory_order_acquire)) Sleep(10);
    State.reset();
}
