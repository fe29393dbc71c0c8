// The gallery: the window over the player that browses folders, drives and the library.
// PlayerHostWindow owns one (WM_CREATE creates it, WM_DESTROY and the destructor destroy it)
// and hands it copies of the settings; the gallery answers with window messages to the main
// window. UI thread only. Destroy may be called twice.
#pragma once

#include "persistence/AppearanceSettings.h"

#include <windows.h>

#include <cstdint>
#include <string>

class PlayerGallery {
public:
    virtual ~PlayerGallery() = default;
    virtual bool Create(HWND mainWindow) = 0;
    virtual void Destroy() = 0;
    virtual void Show(bool show) = 0;
    virtual void Hide() = 0;
    virtual bool IsVisible() const = 0;      // the "gallery shown" state
    virtual HWND GalleryWindow() const = 0;  // null before Create and after Destroy
    virtual void Layout(std::int32_t clientWidth, std::int32_t clientHeight) = 0;
    virtual void ApplyThemeColors(const AppearanceSettings& settings) = 0;
    virtual void RefreshTheme() = 0;
    virtual void OnThemeChanged() = 0;
    virtual void SetTextScale(std::int32_t uiScalePercent) = 0;
    // Holds thumbnail work back while a seek drag or a renderer transition runs.
    virtual void SetSuspended(bool suspended) = 0;
    virtual void OnPlaybackHistoryChanged() = 0;
    virtual std::wstring GridStateText() const = 0;  // the GALLERY_GRID_STATE line's fields
};
