// The user's appearance and playback preferences and the main window's last placement,
// kept as REG_DWORD values under HKCU\Software\Q9\Z9IzevaVuvida\Appearance. A plain value
// copied whole. UI thread only: the main window is its one writer; other components hold
// read-only copies.
#pragma once

#include "common/GpuPreference.h"

#include <cstdint>

// The numbers are the stored ones.
enum class VideoScaling : int32_t {
    Fit = 0,
    Fill = 1,        // cover the window, centred crop
    ActualSize = 2,  // one video pixel per output pixel
};

enum class AudioOutputKind : int32_t {
    WaveOut = 1,
    Wasapi = 2,  // the mmdevice output
};

struct AppearanceSettings {
    bool Modern = true;
    bool Explorer = false;  // saved, never restored: the gallery never shows at start-up
    bool VideoFit = true;   // older form of the view mode: true exactly for Fit
    VideoScaling VideoViewMode = VideoScaling::Fit;
    int WindowX = 70;
    int WindowY = 70;
    int WindowWidth = 1320;
    int WindowHeight = 820;
    bool WindowMaximized = false;
    GpuPreference GPUChoice = GpuPreference::HighPerformance;
    int Volume = 75;
    int PlaybackRatePercent = 100;
    AudioOutputKind AudioOutputMode = AudioOutputKind::Wasapi;
    int SubtitleScalePercent = 85;
    bool VSRRequested = false;
    bool RTXHDRRequested = false;
    bool AutoHideWindowedUi = false;
    bool SmoothFullscreenTransitions = true;
    bool RememberCleanView = false;
    bool RememberedCleanViewState = false;
    bool AdaptiveInterface = false;
    int UiOpacityPercent = 100;
    int UiSaturationPercent = 100;
    int UiColorPosition = 0;  // 0..1000
    int UiHaloPercent = 100;
    int UiMatteGlassPercent = 100;
    int UiDarkModePercent = 0;
    int UiScalePercent = 100;

    // Defaults, then whatever the key holds, clamped; never fails.
    static AppearanceSettings Load();
    // Writes every value (clamped, the fields unchanged); failures are ignored.
    void Save() const;
};
