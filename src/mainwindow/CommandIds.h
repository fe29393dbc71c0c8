// WM_COMMAND identifiers of the main window, shared by the shortcuts, the menus and the
// chrome; the command table handles them.
#pragma once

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
// The chrome and the keyboard.
constexpr WORD IDM_OPEN_FILE = 6001;
constexpr WORD IDM_TOGGLE_GALLERY = 6002;
constexpr WORD IDM_TOGGLE_SETTINGS = 6003;
constexpr WORD IDM_TOGGLE_FULLSCREEN = 6004;
constexpr WORD IDM_VIEW_FIT = 6005;
constexpr WORD IDM_VIEW_FILL = 6006;
constexpr WORD IDM_GPU_SWITCH = 6007;
constexpr WORD IDM_PREVIOUS_FILE = 6008;
constexpr WORD IDM_PLAY_PAUSE = 6009;
constexpr WORD IDM_NEXT_FILE = 6010;
constexpr WORD IDM_SEEK_TO = 6011;     // lParam: 0..10000 of the length
constexpr WORD IDM_SET_VOLUME = 6012;  // lParam: 0..100
constexpr WORD IDM_AUDIO_TRACK_MENU = 6013;
constexpr WORD IDM_SUBTITLE_MENU = 6014;
constexpr WORD IDM_SPEED_MENU = 6015;
constexpr WORD IDM_CONTEXT_MENU = 6016;
constexpr WORD IDM_TOGGLE_THEME = 6017;
constexpr WORD IDM_FILE_INFO = 6018;
constexpr WORD IDM_VIEW_ORIGINAL = 6019;
constexpr WORD IDM_TIMELINE_PREVIEW = 6020;  // lParam: the hover position, 0..10000
constexpr WORD IDM_TIMELINE_PREVIEW_CANCEL = 6021;
// The menus and the keyboard.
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
