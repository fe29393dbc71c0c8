// The main window's own life: how deep its window procedure and its modal loops are on
// the stack, and how far closing went. A part of PlayerHostWindow; UI thread only. Never
// reset: it lives from WM_CREATE to the outermost frame that deletes the object.
#pragma once

#include <cstdint>

struct WindowLifetime {
    // The window procedure's frames for this object on the stack, and the modal loops
    // (ModalScope) among them. WM_CLOSE waits for ModalDepth 0 (CloseDeferred), the
    // release's destroy as well; after WM_DESTROY (Destroyed) the outermost frame deletes.
    std::int32_t ProcedureDepth = 0;
    std::int32_t ModalDepth = 0;
    bool CloseDeferred = false;
    bool Destroyed = false;
    bool Closing = false;  // WM_CLOSE started the release; never cleared
    std::uint64_t ShutdownStartTick = 0;
};
