// Player creation: event context, failure slots, log callback, player and output.
#include "engine/VlcBackend.h"

#include "engine/VlcLogCallback.h"

#include <algorithm>

namespace {

// Counting starts at 1, and the atomic increment gives each new player context its own number.
std::atomic<std::uint64_t> g_NextSessionId{1};

// Built once with static lifetime, so the pointer handed to libVLC stays valid for later players.
// Callbacks not assigned here stay null.
const libvlc_media_player_cbs kPlayerCallbacks = [] {
    libvlc_media_player_cbs callbacks{};
    callbacks.version = 0;
    callbacks.on_media_changed = &OnPlayerMediaChanged;
    callbacks.on_media_stopping = &OnPlayerMediaStopped;
    callbacks.on_state_changed = &OnPlayerStateChanged;
    return callbacks;
}();

}  // namespace

// Needs Objects.Instance to be set. A failure releases whatever was built so far and leaves its
// reason in errorText.
bool VlcBackend::CreatePlayer(std::wstring& errorText) {
    auto context = std::make_unique<PlayerEventContext>();
    context->Observations = &Observed;
    context->VideoWindow = Renderer.VideoWindow;
    context->HostWindow = Renderer.VideoWindow != nullptr ? GetParent(Renderer.VideoWindow) : nullptr;
    context->SessionId = g_NextSessionId.fetch_add(1);
    // The address stays the same when ownership moves to Objects, so libVLC can hold this raw
    // pointer for as long as Objects.EventContext lives.
    PlayerEventContext* const callbackContext = context.get();
    Objects.EventContext = std::move(context);
    // The session is open before the log and player callbacks are registered with this context.
    Observed.BeginPlayer(callbackContext->SessionId);

    libvlc_log_set(Objects.Instance.Get(), &VlcLogCallback, callbackContext);
    if (DiagnosticsSession* diagnostics = Diagnostics(); IsDiagnosticsOn(diagnostics))
        diagnostics->Log(L"VLC_TEST_PROFILE | " + Renderer.ConfigurationSummary);

    Objects.Player.Reset(libvlc_media_player_new(Objects.Instance.Get(), &kPlayerCallbacks, callbackContext));
    if (!Objects.Player) {
        errorText = L"libVLC 4 failed to create the player.";
        ReleasePlayer();
        return false;
    }
    // Native output lets libVLC draw into the window itself; otherwise the engine's own output is
    // attached and supplies the error text if that fails.
    if (Renderer.NativeOutput) {
        libvlc_media_player_set_hwnd(Player(), Renderer.VideoWindow);
    } else if (!Output.AttachToPlayer(Player(), errorText)) {
        ReleasePlayer();
        return false;
    }

    // Stored values are applied again because the player is new; a volume of 130 is sent as 100.
    libvlc_audio_set_volume(Player(), std::clamp(Settings.Volume, 0, 100));
    libvlc_video_set_spu_text_scale(Player(), Settings.SubtitleTextScale);
    libvlc_media_player_set_rate(Player(), Settings.RateFactor);
    Settings.ViewMode = static_cast<VideoViewMode>(std::clamp(static_cast<std::int32_t>(Settings.ViewMode), 0, 2));
    if (!Releasing.Held()) {
        Output.SetViewMode(static_cast<std::int32_t>(Settings.ViewMode));
        // The new player starts from display fit, so a later fill apply is never skipped
        // as unchanged.
        ApplyViewMode();
    }
    return true;
}
