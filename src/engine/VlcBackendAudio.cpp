// Audio output: mode requests, the output switch, the WASAPI endpoint recovery and the
// audio path label.
#include "engine/VlcBackend.h"

#include <algorithm>

namespace {

const char* ModuleOf(std::int32_t output) { return output == 1 ? "waveout" : "mmdevice"; }

}  // namespace

void VlcBackend::StoreAudioModes(std::int32_t output, std::int32_t clock) {
    AudioOutputRequest.exchange(std::clamp(output, 0, 2));
    AudioClockRequest.exchange(std::clamp(clock, 0, 1));
}

bool VlcBackend::SetAudioOutput(std::int32_t output, std::wstring& errorText) {
    if (output != 1 && output != 2) {
        errorText = L"Unsupported audio output selection";
        return false;
    }
    if (output == AudioOutputRequest.load()) return true;
    const std::wstring runtime = AudioRuntimeFolder();
    if (output == 1 && !HasWaveOutAudioPluginIn(runtime)) {
        errorText = L"WaveOut plugin is missing from this VLC runtime";
        return false;
    }
    if (output == 2 && !HasWasapiAudioPluginsIn(runtime)) {
        errorText = L"Windows WASAPI (mmdevice + wasapi) plugins are missing";
        return false;
    }
    const std::int32_t previous = AudioOutputRequest.load();
    const std::uint64_t start = Now();
    const std::int32_t previousPath = AudioPathState.exchange(0);
    if (Player != nullptr) {
        const int result = libvlc_audio_output_set(Player, ModuleOf(output));
        if (result != 0) {
            AudioPathState = previousPath;
            errorText = L"libVLC rejected the selected audio output module";
            if (LogsOn())
                Log(L"AUDIO_OUTPUT_SWITCH | result=rejected | from=" + std::to_wstring(previous) + L" | to=" +
                    std::to_wstring(output) + L" | libvlc_rc=" + std::to_wstring(result));
            return false;
        }
    }
    AudioOutputRequest.exchange(output);
    WasapiRecovery.Arm(SessionId);
    if (LogsOn())
        Log(L"AUDIO_OUTPUT_SWITCH | result=request_accepted | from=" + std::to_wstring(previous) + L" | requested=" +
            (output == 1 ? L"waveout" : L"mmdevice_wasapi") + L" | player_active=" + (Player != nullptr ? L"1" : L"0") +
            L" | elapsed_ms=" + std::to_wstring(Now() - start) +
            L" | effective_device=unverified | effective_format=unverified | clock=vlc4_default");
    return true;
}

void VlcBackend::RecoverWasapiEndpoint() {
    if (Player == nullptr || CurrentPath.empty() || AudioOutputRequest.load() != 2 || Stopped || PausedByUser ||
        ResumeTargetUs > 0 || libvlc_media_player_get_state(Player) != libvlc_Playing)
        return;
    const std::uint64_t session = SessionId.load();
    const std::uint64_t now = Now();
    {
        std::lock_guard<std::mutex> lock(WasapiRecovery.Mutex);
        if (session == 0 || session != WasapiRecovery.SessionId || !WasapiRecovery.Pending ||
            now < WasapiRecovery.DueTick || WasapiRecovery.Attempts >= WasapiRecoverySlot::kAttemptLimit)
            return;
        WasapiRecovery.Pending = false;
        ++WasapiRecovery.Attempts;
        WasapiRecovery.NotBeforeTick = now + 5000;
    }
    // Re-selecting the output rebuilds it on the new endpoint; the media keeps playing.
    const std::int32_t previousPath = AudioPathState.exchange(0);
    const bool accepted = libvlc_audio_output_set(Player, "mmdevice") == 0;
    if (!accepted) AudioPathState = previousPath;
    if (LogsOn())
        Log(std::wstring(L"WASAPI_ENDPOINT_RECOVERY | reason=device_invalidated | aout_reset_only=1 | "
                         L"media_reopened=0 | result=") +
            (accepted ? L"request_accepted" : L"rejected") + L" | generation=" + std::to_wstring(session));
}

std::wstring VlcBackend::DescribeAudioPath() const {
    switch (AudioPathState.load()) {
    case 1: return L"waveout_selected";
    case 2: return L"mmdevice_selected";
    case 3: return L"wasapi_module_activity";
    case 4: return L"wasapi_stream_selected";
    default: return L"unverified";
    }
}
