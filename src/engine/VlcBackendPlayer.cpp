// Player creation: event context, failure slots, log callback, player and output.
#include "engine/VlcBackend.h"

#include "engine/VlcLogCallback.h"

#include <algorithm>

namespace {

std::atomic<std::uint64_t> g_NextSessionId{1};

const libvlc_media_player_cbs kPlayerCallbacks = [] {
    libvlc_media_player_cbs callbacks{};
    callbacks.version = 0;
    callbacks.on_media_changed = &OnPlayerMediaChanged;
    callbacks.on_media_stopping = &OnPlayerMediaStopped;
    callbacks.on_state_changed = &OnPlayerStateChanged;
    return callbacks;
}();

}  // namespace

bool VlcBackend::CreatePlayer(std::wstring& errorText) {
    LoggedLineCount = 0;
    OutputFailureLineCount = 0;

    delete EventContext;
    EventContext = new PlayerEventContext;
    EventContext->Engine = this;
    EventContext->VideoWindow = VideoWindow;
    EventContext->HostWindow = VideoWindow != nullptr ? GetParent(VideoWindow) : nullptr;
    EventContext->SessionId = g_NextSessionId.fetch_add(1);
    SessionId = EventContext->SessionId;

    Sw420Failure.Arm(SessionId);
    HdrFailure.Arm(SessionId);
    WasapiRecovery.Arm(SessionId);

    libvlc_log_set(Instance, &VlcLogCallback, EventContext);
    if (DiagnosticsSession* diagnostics = Diagnostics; IsDiagnosticsOn(diagnostics))
        diagnostics->Log(L"VLC_TEST_PROFILE | " + ConfigurationSummary);

    Player = libvlc_media_player_new(Instance, &kPlayerCallbacks, EventContext);
    if (Player == nullptr) {
        errorText = L"libVLC 4 failed to create the player.";
        ReleasePlayer();
        return false;
    }
    if (NativeOutput) libvlc_media_player_set_hwnd(Player, VideoWindow);

    libvlc_audio_set_volume(Player, std::clamp(Volume, 0, 100));
    libvlc_video_set_spu_text_scale(Player, SubtitleTextScale);
    libvlc_media_player_set_rate(Player, RateFactor);
    ViewMode = std::clamp(ViewMode, 0, 2);
    if (!AsyncRelease) {
        Output.SetViewMode(ViewMode);
        // The new player starts from display fit, so a later fill apply is never skipped
        // as unchanged.
        ApplyViewMode();
    }
    return true;
}
