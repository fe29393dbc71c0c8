// Engine object, timed steps, release and the small player queries.
#include "engine/VlcBackend.h"

#include <utility>

bool IsDiagnosticsOn(DiagnosticsSession* diagnostics) {
    return diagnostics != nullptr && diagnostics->IsEnabled();
}

bool VlcBackend::StartDetachedThread(LPTHREAD_START_ROUTINE proc, void* argument) {
    HANDLE thread = CreateThread(nullptr, 0, proc, argument, 0, nullptr);
    if (thread == nullptr) return false;
    CloseHandle(thread);
    return true;
}

VlcBackend::StartupTask::~StartupTask() {
    if (Instance != nullptr) libvlc_release(Instance);
}

VlcBackend::VlcBackend(RuntimeProbes probes, ThreadStarter startThread, VideoOutputPlatform& outputPlatform)
    : Output(outputPlatform), Probes(std::move(probes)), StartThread(std::move(startThread)) {}

VlcBackend::~VlcBackend() {
    try {
        Teardown();
    } catch (...) {
    }
    delete EventContext;
}

void VlcBackend::ResetVsrObservations() {
    VsrUpscaleWidth = 0;
    VsrUpscaleHeight = 0;
    LiveVsrReported = false;
    D3d11OpenSeen = false;
    Hdr10ColorspaceSeen = false;
    VsrUnsupportedChroma = 0;
}

DWORD WINAPI VlcBackend::PreflightDisposeThreadProc(void* argument) {
    // Dropping the last reference runs the task's destructor, which releases its instance here.
    delete static_cast<std::shared_ptr<StartupTask>*>(argument);
    return 0;
}

void VlcBackend::AbandonStartup() {
    std::shared_ptr<StartupTask> task = std::move(Startup);
    if (!task) return;
    task->Abandoned = true;
    bool holdsInstance;
    {
        std::lock_guard<std::mutex> lock(task->Mutex);
        holdsInstance = task->Instance != nullptr;
    }
    if (!holdsInstance) return;
    auto* reference = new std::shared_ptr<StartupTask>(task);
    if (!StartThread(&VlcBackend::PreflightDisposeThreadProc, reference)) {
        // No thread: the instance is released here rather than leaked.
        delete reference;
    }
}

bool VlcBackend::ReleasePlayer() {
    ResetPlayerBoundState();

    if (Player != nullptr) {
        RunBackendStep(Diagnostics, L"libvlc_media_player_stop_async_before_release", [this] {
            const int state = libvlc_media_player_get_state(Player);
            if (state != libvlc_NothingSpecial && state != libvlc_Stopped && state != libvlc_Error)
                libvlc_media_player_stop_async(Player);
        });
    }
    if (EventContext != nullptr) {
        RunBackendStep(Diagnostics, L"player_event_context_media_clear_mutex",
                       [this] { return PlayerEventContext::ClearMedia(*this); });
    }
    if (PendingMedia != nullptr) {
        libvlc_media_t* media = std::exchange(PendingMedia, nullptr);
        RunBackendStep(Diagnostics, L"pending_media_release", [media] { libvlc_media_release(media); });
    }
    ClearSwitchState();

    if (Player != nullptr) {
        libvlc_media_player_t* player = std::exchange(Player, nullptr);
        RunBackendStep(Diagnostics, L"libvlc_media_player_release", [player] { libvlc_media_player_release(player); });
    }
    if (Instance != nullptr) {
        libvlc_instance_t* instance = std::exchange(Instance, nullptr);
        RunBackendStep(Diagnostics, L"libvlc_log_unset", [instance] { libvlc_log_unset(instance); });
        RunBackendStep(Diagnostics, L"libvlc_instance_release", [instance] { libvlc_release(instance); });
    }
    // Only now: libVLC's callbacks held the context's address until player and instance were gone.
    RunBackendStep(Diagnostics, L"player_event_context_destroy", [this] {
        delete EventContext;
        EventContext = nullptr;
    });
    ExternalSubtitleDone = false;
    ExternalSubtitleAttempts = 0;
    PlayGraceUntil = 0;
    return true;
}

void VlcBackend::Teardown() {
    AbandonStartup();
    // The worker still calls into libVLC, whose output callbacks may reach Output: wait
    // for it. The main window comes here only once IsAsyncReleaseDone holds.
    while (AsyncRelease && !AsyncRelease->Released.load(std::memory_order_acquire)) Sleep(10);
    AsyncRelease.reset();
    ReleasePlayer();
    RunBackendStep(Diagnostics, L"d3d11_output_shutdown", [this] { Output.Shutdown(); });
    CurrentPath.clear();
    CurrentTracks = TrackSelection{};
    TrackRestorePending = false;
    RecoveryReopen = false;
    ExternalSubtitleDone = false;
    ExternalSubtitleAttempts = 0;
    ResumeTargetUs = -1;
    RestoreSeekIssued = 0;
    PauseWhenStarted = false;
    StopWhenStarted = false;
    PausedByUser = false;
    Stopped = false;
}

int VlcBackend::GetPlayerState() const {
    return Player != nullptr ? static_cast<int>(libvlc_media_player_get_state(Player)) : -1;
}

std::int64_t VlcBackend::GetAudioDelay() const {
    return Player != nullptr ? libvlc_audio_get_delay(Player) : 0;
}

bool VlcBackend::ConsumeMediaConfirmation() {
    if (TrackedReopenConfirmedToken == 0 || TrackedReopenConfirmedToken != CurrentMediaToken) return false;
    TrackedReopenConfirmedToken = 0;
    TrackedReopenToken = 0;
    return true;
}
