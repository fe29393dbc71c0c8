// WM_COMMAND identifiers the chrome over the video posts to the main window (the keys and
// menus use some of them too); the main window's command table handles them.
#pragma once

#include <windows.h>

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
