// The settings panel: the card over the video with the appearance and playback settings,
// the file information and the about page. PlayerHostWindow owns one (WM_CREATE creates it,
// WM_DESTROY and the destructor destroy it) and hands it copies of the settings; the panel
// answers with the settings messages and WM_APP_SETTINGS_VISIBILITY to the main window.
// UI thread only. Destroy may be called twice.
#pragma once

#include "persistence/AppearanceSettings.h"

#include <windows.h>

#include <array>
#include <cstdint>
#include <string>

class SettingsPanel {
public:
    virtual ~SettingsPanel() = default;
    virtual bool Create(HWND mainWindow) = 0;
    virtual void Destroy() = 0;
    virtual void Show(bool show) = 0;
    virtual bool IsVisible() const = 0;
    virtual HWND PanelWindow() const = 0;  // null before Create and after Destroy
    virtual void ShowAbout() = 0;
    // Title, path, output label, position, renderer, VSR, RTX HDR, size, modified, video
    // codec, resolution, frame rate, audio codec, audio format, tracks, video bitrate, audio
    // bitrate, audio decode.
    virtual void ShowFileInfo(const std::array<std::wstring, 18>& texts) = 0;
    virtual void SetAppearance(const AppearanceSettings& settings) = 0;
    virtual void SetRendererStatus(bool nativeOutput, bool scRgbReady, bool vsrActive, bool hdrFrameObserved,
                                   bool hdrUnavailable) = 0;
    virtual void SetGlassActive(bool active) = 0;
    virtual void InvalidateScene() = 0;
    virtual void Resize(std::int32_t width, std::int32_t height, bool windowed) = 0;
    virtual bool IsCompositionActive() const = 0;  // the "dcomp_settings" of the logs
    // Why composition was given up; empty while composed or before Create.
    virtual std::wstring LastCompositionFailure() const = 0;
};
