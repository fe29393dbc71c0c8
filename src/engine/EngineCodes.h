// The media engine's integer codes as named values. The numbers are the ones logged,
// posted in window messages and stored in the settings, so they never change.
#pragma once

#include <cstdint>

// The audio path libVLC's log has shown for the current player.
enum class AudioPath : std::int32_t {
    Unverified = 0,
    WaveOutSelected = 1,
    MmdeviceSelected = 2,
    WasapiModuleActivity = 3,
    WasapiStreamSelected = 4,
};

// The audio output asked for at the next start (the settings' audio output value).
enum class AudioOutputChoice : std::int32_t { Automatic = 0, WaveOut = 1, Mmdevice = 2 };

// The libVLC module of a choice; null for the automatic one.
inline const char* AudioOutputModule(AudioOutputChoice choice) {
    switch (choice) {
        case AudioOutputChoice::WaveOut:
            return "waveout";
        case AudioOutputChoice::Mmdevice:
            return "mmdevice";
        default:
            return nullptr;
    }
}

// A choice as the configuration summary and the log name it.
inline const wchar_t* AudioOutputRequestName(AudioOutputChoice choice) {
    switch (choice) {
        case AudioOutputChoice::WaveOut:
            return L"waveout";
        case AudioOutputChoice::Mmdevice:
            return L"mmdevice_wasapi";
        default:
            return L"auto";
    }
}

// The audio clock asked for at the next start.
enum class AudioClockChoice : std::int32_t { Default = 0, Input = 1 };

// How the picture fills the video window.
enum class VideoViewMode : std::int32_t { Fit = 0, Fill = 1, Original = 2 };

// The two kinds of track lists; every value other than Audio is read as Subtitle.
enum class TrackKind : std::int32_t { Audio = 0, Subtitle = 1 };

// An RTX HDR failure, the wParam of WM_APP_HDR_FAILURE.
enum class HdrFailureKind : std::uint32_t { None = 0, TrueHdr = 1, RtxHdrWithVsr = 2 };
