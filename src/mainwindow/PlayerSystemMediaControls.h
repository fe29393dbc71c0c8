// Binds the main window to the Windows media transport controls: publishes the playing
// file's title and playback state to the system's media overlay and turns its buttons
// into WM_APP_MEDIA_BUTTON posts to the main window. A by-value member of
// PlayerHostWindow; Initialize, Update and Shutdown belong to the UI thread, the button
// handler runs on a Windows Runtime thread and touches only the shared CallbackState.
// Unbound when the runtime refuses (as under Wine): media keys still arrive as
// WM_APPCOMMAND.
#pragma once

#include "mainwindow/SmtcAbi.h"

#include <windows.h>

#include <roapi.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

// How the controls obtain the runtime's activation factory; RoGetActivationFactory in the
// product, a test's own factory otherwise.
using ActivationFactoryGetter = HRESULT(WINAPI*)(HSTRING classId, REFIID iid, void** factory);

// The transport action of a media button (2..8), 0 for Record, channels and unknown values.
std::int32_t MediaButtonAction(std::int32_t button);

class PlayerSystemMediaControls {
public:
    // Shared with the button handler, which holds it weakly.
    struct CallbackState {
        std::atomic<HWND> Window{nullptr};  // null once Shutdown began: a press posts nothing
    };

    explicit PlayerSystemMediaControls(ActivationFactoryGetter activate = &RoGetActivationFactory);
    ~PlayerSystemMediaControls();
    PlayerSystemMediaControls(const PlayerSystemMediaControls&) = delete;
    PlayerSystemMediaControls& operator=(const PlayerSystemMediaControls&) = delete;

    // Drops an earlier binding, then binds the controls of `window` with all transport
    // buttons enabled and the overlay disabled; false, and unbound, on any failure.
    bool Initialize(HWND window);
    // Publishes the title when the path changed and the state when it changed; a failing
    // call leaves the caches for the next update to try again.
    void Update(const std::wstring& mediaPath, bool playing, bool stopped);
    void Shutdown();
    bool IsBound() const { return static_cast<bool>(ControlsObject); }

    // The button handler's body: maps the pressed button and posts it to the state's window.
    static void OnButtonPressed(const std::weak_ptr<CallbackState>& state, smtc::ButtonPressedArgs* args);

private:
    // Publishes the title of `mediaPath` (or clears it); true when every call succeeded.
    bool PublishTitle(const std::wstring& mediaPath);

    ActivationFactoryGetter Activate;
    std::shared_ptr<CallbackState> Callback;
    smtc::AbiRef<smtc::Controls> ControlsObject;  // bound while set
    EventRegistrationToken ButtonToken{};
    std::wstring PublishedPath;
    int PublishedState = -1;  // -1 none sent; 0 closed, 1 paused, 2 playing, 3 stopped
};
