// Draws single lines of caption text centred on a point, anti-aliased, in "Segoe UI".
// Holds the GDI+ graphics object it draws on, which the caller owns and keeps alive.
// UI thread only.
#pragma once

#include <windows.h>
#include <gdiplus.h>

class GdiTextPainter {
public:
    explicit GdiTextPainter(Gdiplus::Graphics& graphics) : Graphics(&graphics) {}

    // Centres `text` on (centreX, centreY) at `sizePixels`; a line wider than 1000
    // pixels wraps and is clipped. Does nothing for a null or empty text.
    void DrawCentered(const wchar_t* text, float centreX, float centreY, float sizePixels, Gdiplus::ARGB colour) const;

private:
    Gdiplus::Graphics* Graphics;
};
