// WM_COMMAND identifiers of the main window, shared by the shortcuts, the menus and the
// chrome; the command table handles them.
#pragma once

#include "common/ChromeCommandIds.h"

#include <windows.h>

// The hidden legacy buttons; five toggles still run under these.
constexpr WORD IDC_OPEN_BUTTON = 110;
constexpr WORD IDC_EXPLORER_BUTTON = 111;
constexpr WORD IDC_THEME_BUTTON = 112;
constexpr WORD IDC_VSR_BUTTON = 113;
constexpr WORD IDC_HDR_BUTTON = 114;
constexpr WORD IDC_SETTINGS_BUTTON = 115;
constexpr WORD IDC_ABOUT_BUTTON = 116;
constexpr WORD IDC_FULLSCREEN_BUTTON = 117;
constexpr WORD IDC_PARENT_FOLDER_BUTTON = 125;
constexpr WORD IDC_PLAY_BUTTON = 127;
constexpr WORD IDC_SEEK_SLIDER = 128;
constexpr WORD IDC_VOLUME_SLIDER = 129;
constexpr WORD IDC_TIME_LABEL = 130;
constexpr WORD IDC_STATUS_LABEL = 132;
// The chrome's (6001..6021) are in common/ChromeCommandIds.h. The menus and the keyboard.
constexpr WORD IDM_GPU_AUTOMATIC = 8001;
constexpr WORD IDM_GPU_HIGH_PERFORMANCE = 8002;
constexpr WORD IDM_GPU_POWER_SAVING = 8003;
constexpr WORD IDM_OPEN_FOLDER = 8010;
constexpr WORD IDM_SHOW_IN_EXPLORER = 8011;
constexpr WORD IDM_SPEED_0_5X = 8020;
constexpr WORD IDM_SPEED_1_0X = 8021;
constexpr WORD IDM_SPEED_1_25X = 8022;
constexpr WORD IDM_SPEED_1_5X = 8023;
constexpr WORD IDM_SPEED_2_0X = 8024;
constexpr WORD IDM_SEEK_BACK_30S = 8050;
constexpr WORD IDM_SEEK_FORWARD_30S = 8051;
// Menu results handled inside the menus; they never arrive as WM_COMMAND.
constexpr WORD IDM_AUDIO_TRACK_FIRST = 8100;
constexpr WORD IDM_SUBTITLE_TRACK_FIRST = 8200;
constexpr WORD IDM_SUBTITLES_OFF = 8300;
constexpr WORD IDM_LOAD_SUBTITLES = 8301;
constexpr WORD IDM_SUBTITLE_SIZE_FIRST = 8310;
constexpr WORD IDM_SUBTITLE_SIZE_LAST = 8314;
