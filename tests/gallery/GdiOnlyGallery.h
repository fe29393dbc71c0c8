// Test equipment: a gallery environment whose painter cannot make its Direct2D factory, so
// that every owner-drawn button, the sort popup and the chrome are drawn by their GDI
// fallbacks. For the gallery's GDI painting tests, on their UI thread.
#pragma once

#include "gallery/PlayerGalleryWindow.h"

inline PlayerGalleryEnvironment GdiOnlyGalleryEnvironment() {
    PlayerGalleryEnvironment environment;
    environment.Painter.CreateGraphicsFactory = [](ID2D1Factory** factory) {
        *factory = nullptr;
        return E_FAIL;
    };
    return environment;
}
