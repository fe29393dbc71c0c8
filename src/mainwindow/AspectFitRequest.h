// The window aspect request a size or view-mode change armed, and its last decision. A
// part of PlayerHostWindow; UI thread only.
#pragma once

#include <string>

struct AspectFitRequest {
    bool Armed = false;
    bool KeepWindowFit = false;  // the request may keep the window when the matte is small
    std::wstring PendingMediaPath;
    std::wstring AppliedMediaPath;
    double Applied = 0.0;         // the aspect last applied to the window
    bool MatteTolerated = false;  // raises the tolerance from 0.16 to 0.20
    bool TemporaryFillResetDeferred = false;
};
