// The whole value the viewer chrome draws from, and its build from what the main window
// gathers (PlayerHostWindow::UpdateStatusText). Plain values and functions; any thread.
#pragma once

#include "persistence/AppearanceSettings.h"

#include <cstdint>
#include <string>

struct ViewerChromeState {
    bool ModernTheme = false;
    bool Fullscreen = false;
    bool Playing = false;
    bool GpuGlassActive = false;
    bool VsrBadge = false;
    bool RtxHdrBadge = false;
    bool VsrRequested = false;
    bool RtxHdrRequested = false;
    bool MediaLoaded = false;
    bool Halted = false;
    bool FitMode = false;
    std::int32_t ViewMode = 0;
    bool AlwaysSet = true;
    float Progress = 0.0f;  // 0..1
    std::int32_t Volume = 0;
    float PlaybackRate = 1.0f;
    std::int32_t Opacity = 0;
    std::int32_t Saturation = 0;
    std::int32_t ColorPosition = 0;
    std::int32_t Halo = 0;
    std::int32_t MatteGlass = 0;
    std::int32_t DarkMode = 0;
    std::int32_t Scale = 0;
    bool AdaptiveGlass = false;
    bool HdrPresentation = false;
    bool SdrOnHdrDisplay = false;
    float LuminanceTop = -1.0f;  // -1 while nothing was measured
    float LuminanceBottom = -1.0f;
    std::wstring Title;
    std::wstring StreamLine;
    std::wstring AudioDecode;
    std::wstring Notice;
    std::wstring MediaPath;
    std::wstring OutputLabel;
    std::wstring TimeText;
    std::wstring GpuLabel;
    bool LastFlag = false;
    // What Title and TimeText were made from: the next build keeps them while these hold.
    bool TitleForEngineStart = false;
    std::int64_t TimeTextSecond = -2;  // -1 for an unknown time, -2 before the first text
    std::int64_t TimeTextLengthSecond = -2;
};

// What UpdateStatusText gathers from the settings, the main window and the engine.
struct ChromeStateSource {
    const AppearanceSettings* Settings = nullptr;
    bool Fullscreen = false;
    bool Playing = false;
    bool NativeOutput = false;
    bool GlassRequested = false;
    bool GlassShadersReady = false;
    std::uint64_t GlassCompositeCount = 0;
    std::int32_t VsrState = 0;  // as RtxRequestState keeps them; 2 confirmed
    std::int32_t HdrState = 0;
    std::wstring MediaPath;
    bool Halted = false;
    bool EngineStarting = false;
    std::int64_t TimeUs = -1;
    std::int64_t LengthUs = -1;
    std::int32_t Volume = 0;
    float PlaybackRate = 1.0f;
    bool LuminanceMeasured = false;
    float LuminanceTop = -1.0f;
    float LuminanceBottom = -1.0f;
    bool ProbeFresh = false;
    bool DisplayHdr = false;
    bool AdvancedColorEnabled = false;
    bool HdrColorSpaceApplied = false;
    std::wstring StreamInfoPath;  // the media the stream line and decode label were built for
    std::wstring StreamInfoText;
    std::wstring DecodeLabel;
    std::wstring Notice;  // "Notice: ..." while fresh, else empty
    std::wstring OutputLabel;
};

// Modern and adaptive interface on, dark mode 0, the gallery off and the player's own output.
bool IsAdaptiveGlassWanted(const AppearanceSettings& settings, bool nativeOutput);
// The source's texts are moved in; the title and the time text of `previous` are kept
// while their path, engine start and shown seconds are the same.
ViewerChromeState BuildViewerChromeState(ChromeStateSource source, ViewerChromeState previous = {});

// The notice rule: `shown` follows `last`, and a change (to a non-empty text) shows for
// 8000 ms from `now`; the same text again shows nothing new. "Notice: " + the text while fresh.
std::wstring TakeFreshNotice(const std::wstring& last, std::wstring& shown, std::uint64_t& expiry, std::uint64_t now);
