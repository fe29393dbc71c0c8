// The folder glyph's outline in unit coordinates (x -0.5..0.5, y -0.395312..0.395312, y down),
// one table for every painter that draws a folder: the settings card's glyph, the gallery's
// tiles, navigator rows and navigator panel. Free functions over a Direct2D factory the caller
// owns; no state. UI thread (the factories are single-threaded).
#pragma once

#include <windows.h>
#include <d2d1.h>

enum class FolderShape {
    FilledBody,  // the closed body, begun filled
    HollowBody,  // the same closed body begun hollow (an outline to stroke)
    TabLine,     // the open tab line along the body's upper edge
};

// On success `path` holds the new geometry (the old one released); on failure it is left as it
// was. E_INVALIDARG for a null factory or slot.
HRESULT BuildFolderShape(ID2D1Factory* factory, FolderShape shape, ID2D1PathGeometry** path);
