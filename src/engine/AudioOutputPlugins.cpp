// Audio output plug-in checks against the runtime folder.
#include "engine/AudioOutputPlugins.h"

#include "engine/RuntimeEnvironment.h"

#include <windows.h>

#include <filesystem>
#include <system_error>

namespace {

// A regular file, links followed; a missing file and every other error are false.
bool IsPluginFile(const std::wstring& runtimeFolder, const wchar_t* name) {
    if (runtimeFolder.empty()) return false;
    std::error_code error;
    const std::filesystem::path path = std::filesystem::path(runtimeFolder) / L"plugins" / L"audio_output" / name;
    return std::filesystem::is_regular_file(path, error) && !error;
}

}  // namespace

std::wstring LoadedRuntimeFolder() {
    HMODULE module = GetModuleHandleW(L"libvlc.dll");
    // The program's folder is where the runtime is laid out before libvlc.dll is loaded.
    return GetModuleDirectory(module);
}

bool HasWaveOutAudioPluginIn(const std::wstring& runtimeFolder) {
    return IsPluginFile(runtimeFolder, L"libwaveout_plugin.dll");
}

bool HasWasapiAudioPluginsIn(const std::wstring& runtimeFolder) {
    return IsPluginFile(runtimeFolder, L"libmmdevice_plugin.dll") &&
           IsPluginFile(runtimeFolder, L"libwasapi_plugin.dll");
}

AudioOutputChoice DefaultAudioOutput(AudioOutputChoice saved, bool waveOutPresent, bool wasapiPresent) {
    using C = AudioOutputChoice;
    if (saved == C::WaveOut) return waveOutPresent ? C::WaveOut : wasapiPresent ? C::Mmdevice : C::Automatic;
    return wasapiPresent ? C::Mmdevice : waveOutPresent ? C::WaveOut : C::Automatic;
}

bool HasWaveOutAudioPlugin() { return HasWaveOutAudioPluginIn(LoadedRuntimeFolder()); }
bool HasWasapiAudioPlugins() { return HasWasapiAudioPluginsIn(LoadedRuntimeFolder()); }
