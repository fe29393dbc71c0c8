// The gallery window's fixed chrome in Direct2D: background, header band and line, search
// box, path bar with the breadcrumb, status bar and its text. The painter's scene pass and
// the compositor's chrome pass both draw it, each with its own target and brush; it uses
// the painter only for the body format. Gallery window thread only.
#pragma once

#include "gallery/GalleryBreadcrumb.h"
#include "persistence/AppearanceSettings.h"

#include <windows.h>
#include <d2d1.h>

#include <cstdint>
#include <string>
#include <vector>

class GalleryPainter;

// Everything is drawn relative to the client rect's top-left corner; an empty path bar or
// search rect skips that element. False when target or brush is missing, the client rect is
// empty or the body format cannot be made; true after drawing.
bool DrawGalleryChrome(GalleryPainter& painter, ID2D1RenderTarget* target, ID2D1SolidColorBrush* brush,
                       const RECT& client, const RECT& pathBar, const RECT& search, bool searchFocused,
                       const std::vector<BreadcrumbSegment>& segments, std::int32_t hoverIndex,
                       const std::wstring& status, const AppearanceSettings& appearance, bool modern,
                       COLORREF background, std::int32_t dpi, std::int32_t textScalePercent);
