// Audio output: mode requests, the output switch, the WASAPI endpoint recovery and the
// audio path label.
#include "engine/VlcBackend.h"

#include <algorithm>

// Audio output choices live in Settings as requests, while Observed records how far the resulting
// path is known. Storing modes only clamps and saves them; switching checks the plugins, calls
// libVLC if a player exists and saves the choice once nothing has refused it. A successful switch
// also arms the recovery state with the session id, and the endpoint recovery asks that state
// whether it is due before selecting the same module again. Both routes mark the path unverified
// before calling libVLC and put the former value back on rejection.
void VlcBackend::StoreAudioModes(std::int32_t output, std::int32_t clock) {
    // The clamp keeps the cast within 0 to 2, so 7 is stored as 2 and -3 as 0. Zero can be stored
    // here, although SetAudioOutput accepts only 1 and 2.
    Settings.AudioOutputRequest.exchange(static_cast<AudioOutputChoice>(std::clamp(output, 0, 2)));
    Settings.AudioClockRequest.exchange(static_cast<AudioClockChoice>(std::clamp(clock, 0, 1)));
}

bool VlcBackend::SetAudioOutput(std::int32_t output, std::wstring& errorText) {
    if (output != 1 && output != 2) {
        errorText = L"Unsupported audio output selection";
        return false;
    }
    const auto choice = static_cast<AudioOutputChoice>(output);
    // A choice equal to the stored request succeeds at once: no plugin check, no libVLC call and
    // no new arming of the recovery.
    if (choice == Settings.AudioOutputRequest.load()) return true;
    const std::wstring runtime = Environment.AudioRuntimeFolder();
    if (choice == AudioOutputChoice::WaveOut && !HasWaveOutAudioPluginIn(runtime)) {
        errorText = L"WaveOut plugin is missing from this VLC runtime";
        return false;
    }
    if (choice == AudioOutputChoice::Mmdevice && !HasWasapiAudioPluginsIn(runtime)) {
        errorText = L"Windows WASAPI (mmdevice + wasapi) plugins are missing";
        return false;
    }
    const auto previous = static_cast<std::int32_t>(Settings.AudioOutputRequest.load());
    const std::uint64_t start = Now();
    // Set before the libVLC call, so a path state written during an accepted call is not
    // overwritten afterwards. The old value is kept for the rejected case.
    const AudioPath previousPath = Observed.AudioPathState.exchange(AudioPath::Unverified);
    if (Player() != nullptr) {
        const int result = libvlc_audio_output_set(Player(), AudioOutputModule(choice));
        if (result != 0) {
            Observed.AudioPathState = previousPath;
            errorText = L"libVLC rejected the selected audio output module";
            if (LogsOn())
                Log(L"AUDIO_OUTPUT_SWITCH | result=rejected | from=" + std::to_wstring(previous) + L" | to=" +
                    std::to_wstring(output) + L" | libvlc_rc=" + std::to_wstring(result));
            return false;
        }
    }
    // Stored only after libVLC has accepted, or when there is no player to ask. A rejected choice
    // therefore leaves the old request in place, and trying it again is not cut short by the
    // equality test above.
    Settings.AudioOutputRequest.exchange(choice);
    Observed.WasapiRecovery.Arm(Observed.SessionId);
    if (LogsOn())
        Log(L"AUDIO_OUTPUT_SWITCH | result=request_accepted | from=" + std::to_wstring(previous) + L" | requested=" +
            AudioOutputRequestName(choice) + L" | player_active=" + (Player() != nullptr ? L"1" : L"0") +
            L" | elapsed_ms=" + std::to_wstring(Now() - start) +
            L" | effective_device=unverified | effective_format=unverified | clock=vlc4_default");
    return true;
}

void VlcBackend::RecoverWasapiEndpoint() {
    if (Player() == nullptr || CurrentPath.empty() ||
        Settings.AudioOutputRequest.load() != AudioOutputChoice::Mmdevice || Transport.Intent.Stopped ||
        Transport.Intent.PausedByUser || Restore.Position.ResumeTargetUs > 0 ||
        libvlc_media_player_get_state(Player()) != libvlc_Playing)
        return;
    const std::uint64_t session = Observed.SessionId.load();
    // Asked only after the guards above, so a stopped, paused or still resuming player never
    // reaches TakeDue.
    if (!Observed.WasapiRecovery.TakeDue(session, Now())) return;
    // Re-selecting the output rebuilds it on the new endpoint; the media keeps playing.
    const AudioPath previousPath = Observed.AudioPathState.exchange(AudioPath::Unverified);
    const bool accepted = libvlc_audio_output_set(Player(), AudioOutputModule(AudioOutputChoice::Mmdevice)) == 0;
    if (!accepted) Observed.AudioPathState = previousPath;
    if (LogsOn())
        Log(std::wstring(L"WASAPI_ENDPOINT_RECOVERY | reason=device_invalidated | aout_reset_only=1 | "
                         L"media_reopened=0 | result=") +
            (accepted ? L"request_accepted" : L"rejected") + L" | generation=" + std::to_wstring(session));
}

std::wstring VlcBackend::DescribeAudioPath() const { return AudioPathLabel(Observed.AudioPathState.load()); }
