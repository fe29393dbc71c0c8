/*
 * Releases one player's libVLC objects in dependency order, and does so before a move assignment
 * takes over another set.
 */
#include "engine/PlayerObjects.h"

#include "engine/BackendStep.h"

#include <utility>

PlayerObjects& PlayerObjects::operator=(PlayerObjects&& other) noexcept {
    if (this != &other) {
        // Must come first: the moves below start with Instance, while the old player has to go
        // before its instance.
        Release(nullptr);
        Instance = std::move(other.Instance);
        Player = std::move(other.Player);
        EventContext = std::move(other.EventContext);
    }
    return *this;
}

void PlayerObjects::Release(DiagnosticsSession* diagnostics, const Clock& clock) {
    if (Player) {
        RunBackendStep(
            diagnostics, L"libvlc_media_player_release", [this] { Player.Reset(); }, clock);
    }
    if (Instance) {
        // A plain copy of the pointer; Instance stays the owner until its Reset below.
        libvlc_instance_t* instance = Instance.Get();
        RunBackendStep(
            diagnostics, L"libvlc_log_unset", [instance] { libvlc_log_unset(instance); }, clock);
        RunBackendStep(
            diagnostics, L"libvlc_instance_release", [this] { Instance.Reset(); }, clock);
    }
    // Only now: libVLC's callbacks held the context's address until player and instance were gone.
    RunBackendStep(
        diagnostics, L"player_event_context_destroy", [this] { EventContext.reset(); }, clock);
}
