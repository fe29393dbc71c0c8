// The settings card's vocabulary and its layout arithmetic: the pages, the control types
// (the wParam of WM_APP_SETTINGS_COMMAND), one entry of the control table, and the pure
// functions that place the card, its tabs and its content in layout units (device pixels
// divided by the panel's scale). Pure computations; any thread.
#pragma once

#include <windows.h>

#include <cstdint>

enum class SettingsPage : std::int32_t { Interface = 0, Playback = 1, Shortcuts = 2, About = 3, FileInfo = 4 };

enum class SettingsControlType : std::int32_t {
    Modern = 1,
    Classic = 2,
    Opacity = 3,
    Saturation = 4,
    Color = 5,
    Halo = 6,
    MatteGlass = 7,
    DarkMode = 8,
    ToolbarScale = 9,
    AutoHide = 10,
    SmoothFullscreen = 12,
    RememberCleanView = 13,
    RtxVsr = 14,
    RtxHdr = 15,
    GpuAuto = 16,
    GpuHighPerformance = 17,
    GpuPowerSaving = 18,
    Close = 21,
    TabInterface = 22,
    TabPlayback = 23,
    TabShortcuts = 24,
    TabAbout = 25,
    TabFileInfo = 26,
    LicensesLink = 28,
    StoreLink = 29,
    AdaptiveGlass = 30,
    DonationLink = 31,
    ClearThumbnailCache = 32,
    AudioWaveOut = 33,
    AudioWasapi = 34,
};

// One control of the card: its rectangle in layout units (page controls after scrolling).
struct SettingsHitRegion {
    std::int32_t Type = 0;
    float X = 0.0f, Y = 0.0f, Width = 0.0f, Height = 0.0f;
    std::int32_t Minimum = 0, Maximum = 1;
    bool IsSlider = false;
};

struct SettingsLayout {
    float Scale = 1.0f;                                                     // device pixels per layout unit
    std::int32_t TopInset = 0;                                              // pixels kept clear for the command bar
    float CardX = 0.0f, CardY = 0.0f, CardWidth = 0.0f, CardHeight = 0.0f;  // layout units
};

// The card for a client of width x height pixels; `dpiScale` is the owner's DPI / 96.
SettingsLayout ComputeSettingsLayout(std::int32_t width, std::int32_t height, float dpiScale, bool windowed,
                                     bool modern, std::int32_t uiScalePercent);
// 2 below 350 layout units, 3 below 600, else 5.
std::int32_t SettingsTabColumns(float cardWidth);
// The content's offset below the card top: 198, 157 or 116 for 3, 2 or 1 tab rows.
float SettingsContentTop(float cardWidth);
struct SettingsRect {
    float Left = 0.0f, Top = 0.0f, Right = 0.0f, Bottom = 0.0f;
};
SettingsRect SettingsTabRect(float cardX, float cardY, float cardWidth, std::int32_t index, std::int32_t columns);
// A text size in pixels never below 10.4 device pixels.
float SettingsFontSize(float base, float panelScale, float dpiScale);
// Each side times `scale`, rounded half away from zero.
RECT SettingsCardPixelRect(float x, float y, float width, float height, float scale);

// Each page's fixed content height in layout units (Interface depends on the theme).
float SettingsPageHeight(SettingsPage page, bool modern);
