// Whether the libVLC runtime carries the audio output plug-ins the player offers:
// WaveOut ("libwaveout_plugin.dll") and WASAPI ("libmmdevice_plugin.dll" with
// "libwasapi_plugin.dll"), in plugins\audio_output beside the loaded libvlc.dll (or the
// program while libvlc.dll is not loaded). Each call looks at the disk again; any error
// reads as "not present" and nothing throws. Any thread; the main window's creation and
// the engine's output switch call them. The creation also maps the saved request onto
// the plug-ins found with DefaultAudioOutput.
#pragma once

#include "engine/EngineCodes.h"

#include <string>

bool HasWaveOutAudioPlugin();
bool HasWasapiAudioPlugins();
// The same checks for a runtime whose libvlc.dll lies in `runtimeFolder`.
bool HasWaveOutAudioPluginIn(const std::wstring& runtimeFolder);
bool HasWasapiAudioPluginsIn(const std::wstring& runtimeFolder);
// The folder of the loaded libvlc.dll, or of the program; empty when unreadable.
std::wstring LoadedRuntimeFolder();
// The output the player starts with: a saved WaveOut request keeps WaveOut while its
// plug-in is there, any other request (automatic or an unknown value too) takes WASAPI;
// the other output stands in for a missing one, and with neither libVLC chooses.
AudioOutputChoice DefaultAudioOutput(AudioOutputChoice saved, bool waveOutPresent, bool wasapiPresent);
