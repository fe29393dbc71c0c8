// Asynchronous release and retirement of the player, and the one stall recovery per file.
#include "engine/VlcBackend.h"

#include <synchapi.h>

#include <utility>

VlcBackend::AsyncReleaseState::~AsyncReleaseState() { delete EventContext; }

void VlcBackend::ResetPlayerBoundState() {
    AudioPathState = 0;
    HdrGenerateActive = false;
    Sw420Active = false;
    SessionId = 0;
    // Under their own mutexes: the log callback may use them until the player is gone.
    WasapiRecovery.Clear();
    Sw420Failure.Clear();
    HdrFailure.Clear();
    CurrentMediaToken = 0;
    AppliedMediaToken = 0;
    AckCommandTick = 0;
}

void VlcBackend::ClearSwitchState() {
    PendingMediaToken = 0;
    SwitchWaitingForStop = false;
    AwaitingMediaChanged = false;
    PlayRequested = false;
    PlayQueued = false;
    SwitchStopTimedOut = false;
    SwitchTimeoutLogged = false;
    SwitchStartTick = 0;
    TrackedReopenToken = 0;
    TrackedReopenConfirmedToken = 0;
}

namespace {

using StateReference = std::shared_ptr<VlcBackend::AsyncReleaseState>;

// Returns the go word once the UI thread has set it.
std::uint32_t AwaitGoWord(VlcBackend::AsyncReleaseState& state) {
    std::uint32_t word = state.GoWord.load(std::memory_order_acquire);
    while (word == 0) {
        std::uint32_t zero = 0;
        WaitOnAddress(&state.GoWord, &zero, sizeof zero, INFINITE);
        word = state.GoWord.load(std::memory_order_acquire);
    }
    return word;
}

void ReleaseHandedOver(VlcBackend::AsyncReleaseState& state) {
    if (state.PendingMedia != nullptr) libvlc_media_release(std::exchange(state.PendingMedia, nullptr));
    if (state.Player != nullptr) libvlc_media_player_release(std::exchange(state.Player, nullptr));
    if (libvlc_instance_t* instance = std::exchange(state.Instance, nullptr)) {
        libvlc_log_unset(instance);
        libvlc_release(instance);
    }
    // libVLC's callbacks held the context's address until the player and instance were gone.
    delete std::exchange(state.EventContext, nullptr);
}

}  // namespace

std::shared_ptr<VlcBackend::AsyncReleaseState> VlcBackend::StartReleaseWorker(LPTHREAD_START_ROUTINE proc) {
    auto state = std::make_shared<AsyncReleaseState>();
    auto* reference = new StateReference(state);
    if (!StartThread(proc, reference)) {
        delete reference;
        return nullptr;
    }
    return state;
}

DWORD WINAPI VlcBackend::AsyncRetireThreadProc(void* argument) {
    std::unique_ptr<StateReference> reference(static_cast<StateReference*>(argument));
    AsyncReleaseState& state = **reference;
    if (AwaitGoWord(state) == 1) {
        // No stop call: the player is already stuck in its stop.
        ReleaseHandedOver(state);
        state.Released.store(true, std::memory_order_release);
    }
    return 0;
}

DWORD WINAPI VlcBackend::ShutdownReleaseThreadProc(void* argument) {
    std::unique_ptr<StateReference> reference(static_cast<StateReference*>(argument));
    RunShutdownRelease(**reference);
    return 0;
}

void VlcBackend::RunShutdownRelease(AsyncReleaseState& state) {
    if (AwaitGoWord(state) != 1) return;
    if (state.Player != nullptr && !state.SkipStop) {
        const libvlc_state_t playerState = libvlc_media_player_get_state(state.Player);
        if (playerState == libvlc_Opening || playerState == libvlc_Playing || playerState == libvlc_Paused)
            libvlc_media_player_stop_async(state.Player);
    }
    ReleaseHandedOver(state);
    // Its destructor releases an instance the abandoned start still holds, here.
    state.Startup.reset();
    state.Released.store(true, std::memory_order_release);
}

bool VlcBackend::RetireStuckPlayer(RetiredPlayback& retired) {
    if (AsyncRelease || Player == nullptr || Instance == nullptr || PendingMedia == nullptr ||
        !SwitchWaitingForStop || !SwitchStopTimedOut || !PlayQueued || Stopped || CurrentPath.empty())
        return false;
    RetiredPlayback snapshot{CurrentPath, CurrentTracks, ResumeTargetUs, PausedByUser};
    std::shared_ptr<AsyncReleaseState> state = StartReleaseWorker(&VlcBackend::AsyncRetireThreadProc);
    // Nothing was handed over yet: the engine stays as it was and the caller keeps waiting.
    if (!state) return false;
    retired = std::move(snapshot);
    ResetPlayerBoundState();
    state->Player = std::exchange(Player, nullptr);
    state->Instance = std::exchange(Instance, nullptr);
    state->PendingMedia = std::exchange(PendingMedia, nullptr);
    state->EventContext = std::exchange(EventContext, nullptr);
    ClearSwitchState();
    AsyncRelease = state;
    state->GoWord.store(1, std::memory_order_release);
    WakeByAddressSingle(&state->GoWord);
    return true;
}

bool VlcBackend::BeginAsyncShutdown() {
    if (AsyncRelease) return true;  // a retirement is what the close waits for
    std::shared_ptr<AsyncReleaseState> state = StartReleaseWorker(&VlcBackend::ShutdownReleaseThreadProc);
    // No worker: everything stays here and Teardown releases it at WM_DESTROY.
    if (!state) return true;
    ResetPlayerBoundState();
    state->SkipStop = SwitchWaitingForStop || Stopped;
    state->Player = std::exchange(Player, nullptr);
    state->Instance = std::exchange(Instance, nullptr);
    state->PendingMedia = std::exchange(PendingMedia, nullptr);
    state->EventContext = std::exchange(EventContext, nullptr);
    state->Startup = std::move(Startup);
    if (state->Startup) state->Startup->Abandoned = true;
    ClearSwitchState();
    AsyncRelease = state;
    state->GoWord.store(1, std::memory_order_release);
    WakeByAddressSingle(&state->GoWord);
    return true;
}

bool VlcBackend::IsAsyncReleaseDone() const {
    return !AsyncRelease || AsyncRelease->Released.load(std::memory_order_acquire);
}

bool VlcBackend::ReapAsyncRelease() {
    if (!IsAsyncReleaseDone()) return false;
    AsyncRelease.reset();
    return true;
}

bool VlcBackend::QueuePlaybackRecovery() {
    if (Player == nullptr || CurrentPath.empty() || PendingMedia != nullptr || SwitchWaitingForStop) return false;
    if (TrackedReopenPath == CurrentPath) return false;
    const std::wstring path = CurrentPath;
    const std::int64_t timeUs = libvlc_media_player_get_time(Player);
    const bool paused = PausedByUser;
    TrackedReopenPath = path;
    RecoveryReopen = true;
    const bool opened = OpenMedia(path);
    RecoveryReopen = false;
    if (!opened) {
        TrackedReopenPath.clear();
        return false;
    }
    TrackedReopenToken = CurrentMediaToken;
    TrackedReopenConfirmedToken = 0;
    ResetRestoreState(timeUs);
    TrackRestorePending = true;
    TrackRestoreAttempts = 0;
    StopWhenStarted = false;
    Stopped = false;
    PauseWhenStarted = PausedByUser = paused;
    PlayGraceUntil = 0;
    if (LogsOn())
        Log(L"VLC_PLAYBACK_RECOVERY_QUEUED | media_identity=" + std::to_wstring(TrackedReopenToken) +
            L" | position_ms=" + std::to_wstring(timeUs < 1 ? 0 : timeUs / 1000) + L" | paused=" +
            (paused ? L"1" : L"0") + L" | stop_async_before_set_media=1 | attempt=1");
    return true;
}
