// WM_COMMAND identifiers of the main window, shared by the shortcuts, the menus and the
// chrome; the command table handles them.
#pragma once

#include <windows.h>

constexpr WORD IDC_VSR_BUTTON = 113;
constexpr WORD IDC_HDR_BUTTON = 114;
constexpr WORD IDM_OPEN_FILE = 6001;
constexpr WORD IDM_TOGGLE_GALLERY = 6002;
constexpr WORD IDM_TOGGLE_FULLSCREEN = 6004;
constexpr WORD IDM_PREVIOUS_FILE = 6008;
constexpr WORD IDM_PLAY_PAUSE = 6009;
constexpr WORD IDM_NEXT_FILE = 6010;
constexpr WORD IDM_FILE_INFO = 6018;
constexpr WORD IDM_VIEW_ORIGINAL = 6019;
constexpr WORD IDM_OPEN_FOLDER = 8010;
constexpr WORD IDM_SHOW_IN_EXPLORER = 8011;
