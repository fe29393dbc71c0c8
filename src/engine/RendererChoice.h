// Where and how the engine renders: the video window, libVLC's own output or the
// engine's, the user's RTX requests and what a failure switched off, and the summary of
// the last argument list. User-interface thread; set by Initialize and by the main
// window's failure handling, kept across player rebuilds.
#pragma once

#include <windows.h>

#include <string>

struct RendererChoice {
    HWND VideoWindow = nullptr;  // the surface the output draws into and the player messages go to
    bool NativeOutput = false;   // libVLC's own output draws into VideoWindow
    bool VsrRequested = false;
    bool HdrRequested = false;
    bool StrictVsrReconfigure = false;  // VSR changes need a full renderer rebuild
    bool Sw420Disabled = false;         // the software 4:2:0 VSR path is off for the engine's life
    bool HostHdrFallback = false;       // the host HDR pass may stand in for the media in CurrentPath
    bool ChangeInProgress = false;     // a renderer transaction runs; a change re-entering through a message is refused
    std::int32_t LastResizeWidth = 0;  // the surface size the native output's view mode was last applied for
    std::int32_t LastResizeHeight = 0;
    std::wstring ConfigurationSummary;
};
