// How the chrome shows: hidden or clean view, the cursor and the last activity, the
// glass and the state last handed to the chrome, and the layout pass's log record. A
// part of PlayerHostWindow; UI thread only.
#pragma once

#include "chrome/ChromeMetrics.h"
#include "mainwindow/LayoutPass.h"
#include "chrome/ViewerChromeState.h"

#include <windows.h>

#include <cstdint>

struct ChromeView {
    bool ChromeHidden = false;  // written only by SetChromeVisible
    bool CleanView = false;
    bool CleanViewAtStart = false;
    bool CursorShown = true;
    POINT LastCursorPos{};  // client coordinates, at the last activity or pointer movement
    std::uint64_t LastActivityTick = 0;
    // The glass freshness test of the last ReturnToVideoView and the composite count it
    // compared against; the settings panel takes the flag.
    bool SettingsGlassActive = false;
    std::uint64_t GlassCompositeSnapshot = 0;
    bool TitlebarActive = false;  // the custom title bar was created
    // The composed bars were asked for at start (Q9_PLAYER_UI_DCOMP_HUD with smooth
    // transitions), and a switch to them waits for the first presented frame: set at
    // creation, by the end of a resize and by the smooth-fullscreen setting; the poll acts.
    bool DCompHudRequested = false;
    bool CompositorSwitchAfterFirstFrame = false;
    ChromeGlass GpuGlass;           // the glass last computed for the player's own output
    ViewerChromeState ChromeState;  // the value last handed to the chrome
    // The layout pass: logged passes so far, and the inputs of the last one (all zero
    // until the first, so the first pass after diagnostics start is always logged).
    std::uint64_t LayoutSerial = 0;
    LayoutInputs LastLoggedLayout;
};
