// The WM_APP messages the main window receives, with what their wParam and lParam carry.
// A number means one thing per receiving window: these are the main window's (the video
// surface relays the player's messages to it unchanged), and another window may give the
// same numbers other meanings in its own header. The engine, the video output and the main
// window's workers include this header to post; the main window's procedure to receive.
#pragma once

#include "common/DistinctIds.h"

#include <windows.h>

#include <array>

// The engine: libVLC's player and log callbacks, the cold start's worker and the
// timeline preview.
inline constexpr UINT WM_APP_VLC_STATE = WM_APP + 0x31;          // wParam state, lParam session
inline constexpr UINT WM_APP_VLC_ERROR = WM_APP + 0x32;          // wParam media token, lParam session
inline constexpr UINT WM_APP_HDR_FAILURE = WM_APP + 0x36;        // wParam kind 1 or 2, lParam session
inline constexpr UINT WM_APP_VLC_STARTUP_DONE = WM_APP + 0x39;   // wParam start-up task id
inline constexpr UINT WM_APP_SW420_VSR_FAILURE = WM_APP + 0x3A;  // wParam 0, lParam session
// The preview message the main window asks for: wParam 0, lParam the result's id.
inline constexpr UINT WM_APP_TIMELINE_PREVIEW_READY = WM_APP + 0x3B;
inline constexpr UINT WM_APP_VLC_END_OF_STREAM = WM_APP + 0x3C;  // wParam media token, lParam session
inline constexpr UINT WM_APP_VLC_MEDIA_CHANGED = WM_APP + 0x3D;  // wParam media token, lParam session

// The video output.
// wParam the output epoch, lParam the renderer status generation (never 0).
inline constexpr UINT WM_APP_RTX_STATUS = WM_APP + 0x33;
// Posted once per fault: wParam the output epoch, lParam 0.
inline constexpr UINT WM_APP_VIDEO_OUTPUT_FAULT = WM_APP + 0x34;
// wParam the output epoch: the display's HDR state changed under the window.
inline constexpr UINT WM_APP_DISPLAY_RECONFIGURE = WM_APP + 0x35;

// Workers: the media transport controls' button handler (a Windows Runtime thread).
inline constexpr UINT WM_APP_MEDIA_BUTTON = WM_APP + 0x79;  // wParam transport action 2..8, lParam 0

// The sidecar subtitle service's worker: wParam the result's request id, lParam 0; the
// result waits in the service until the main window takes it.
inline constexpr UINT WM_APP_SUBTITLE_READY = WM_APP + 0x7B;
// Workers: the folder scan service, once per delivered listing; lParam the result's id.
inline constexpr UINT WM_APP_FOLDER_SCAN_RESULT = WM_APP + 0x73;

// The main window's own parts, posting on the UI thread.
// The video surface, once the first frame of the current media was presented.
inline constexpr UINT WM_APP_FIRST_FRAME_PRESENTED = WM_APP + 0x7A;
// The hand-off queue, once for every path a second launch handed over that it accepted.
inline constexpr UINT WM_APP_OPEN_QUEUED_PATH = WM_APP + 0x90;
// The video surface's single click: wParam click tick, lParam click wait (0: no timer).
inline constexpr UINT WM_APP_VIDEO_CLICK = WM_APP + 0x91;
// The poll, when a history clear did not complete; its box is shown outside the pass.
inline constexpr UINT WM_APP_HISTORY_CLEAR_FAILED = WM_APP + 0x92;

// Sent by the gallery window, no payload: the main window cancels the gallery's folder scan
// and answers 1, or answers 0 when it has no state.
inline constexpr UINT WM_APP_GALLERY_CANCEL_FOLDER_SCAN = WM_APP + 0x60;
// Sent by the gallery window: lParam the id of a path the main window claims through
// PlayerGallery::ClaimPayload during the send. Navigate: wParam the history index + 1 of a
// back or forward step, 0 for a new navigation; the main window scans that folder. Rescan:
// wParam 0; the main window scans that folder again even when it is the current one.
inline constexpr UINT WM_APP_GALLERY_NAVIGATE = WM_APP + 0x55;
inline constexpr UINT WM_APP_GALLERY_RESCAN = WM_APP + 0x5A;
// The settings panel, sent on the UI thread (only its File info tab posts).
// wParam the control type 1..34, lParam its value (int32, sign-extended).
inline constexpr UINT WM_APP_SETTINGS_COMMAND = WM_APP + 0x71;
// wParam 1 just before the panel shows, 0 just after it hid; lParam 0.
inline constexpr UINT WM_APP_SETTINGS_VISIBILITY = WM_APP + 0x72;

static_assert(AllDistinct(std::array{WM_APP_VLC_STATE, WM_APP_VLC_ERROR, WM_APP_HDR_FAILURE, WM_APP_VLC_STARTUP_DONE,
                                     WM_APP_SW420_VSR_FAILURE, WM_APP_TIMELINE_PREVIEW_READY, WM_APP_VLC_END_OF_STREAM,
                                     WM_APP_VLC_MEDIA_CHANGED, WM_APP_RTX_STATUS, WM_APP_VIDEO_OUTPUT_FAULT,
                                     WM_APP_DISPLAY_RECONFIGURE, WM_APP_MEDIA_BUTTON, WM_APP_SUBTITLE_READY,
                                     WM_APP_FOLDER_SCAN_RESULT,
                                     WM_APP_FIRST_FRAME_PRESENTED, WM_APP_OPEN_QUEUED_PATH, WM_APP_VIDEO_CLICK,
                                     WM_APP_HISTORY_CLEAR_FAILED,
                                     WM_APP_GALLERY_CANCEL_FOLDER_SCAN, WM_APP_GALLERY_NAVIGATE, WM_APP_GALLERY_RESCAN,
                                     WM_APP_SETTINGS_COMMAND,
                                     WM_APP_SETTINGS_VISIBILITY}),
              "two messages of the main window share a number");

// Posted by the gallery window. An activated entry of a folder listing: wParam its index in
// the listing (the main window's own listing, same order), lParam 0.
inline constexpr UINT WM_APP_GALLERY_ACTIVATE_ENTRY = WM_APP + 0x51;
// A library item to open: wParam 0, lParam the id of a GalleryOpenRequest that the main
// window claims through PlayerGallery::ClaimPayload.
inline constexpr UINT WM_APP_GALLERY_OPEN_REQUEST = WM_APP + 0x5B;
static_assert(AllDistinct(std::array{WM_APP_VLC_STATE, WM_APP_VLC_ERROR, WM_APP_HDR_FAILURE, WM_APP_VLC_STARTUP_DONE,
                                     WM_APP_SW420_VSR_FAILURE, WM_APP_TIMELINE_PREVIEW_READY, WM_APP_VLC_END_OF_STREAM,
                                     WM_APP_VLC_MEDIA_CHANGED, WM_APP_RTX_STATUS, WM_APP_VIDEO_OUTPUT_FAULT,
                                     WM_APP_DISPLAY_RECONFIGURE, WM_APP_MEDIA_BUTTON, WM_APP_SUBTITLE_READY,
                                     WM_APP_FOLDER_SCAN_RESULT, WM_APP_FIRST_FRAME_PRESENTED, WM_APP_OPEN_QUEUED_PATH,
                                     WM_APP_VIDEO_CLICK, WM_APP_HISTORY_CLEAR_FAILED, WM_APP_GALLERY_CANCEL_FOLDER_SCAN,
                                     WM_APP_GALLERY_NAVIGATE, WM_APP_GALLERY_RESCAN, WM_APP_SETTINGS_COMMAND,
                                     WM_APP_SETTINGS_VISIBILITY, WM_APP_GALLERY_ACTIVATE_ENTRY, WM_APP_GALLERY_OPEN_REQUEST}),
              "two messages of the main window share a number");
