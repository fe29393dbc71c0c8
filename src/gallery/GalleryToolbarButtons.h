// The gallery's owner-drawn buttons drawn into any Direct2D target whose origin is the
// button's top-left corner: toolbar buttons by kind (ChromeButtonKind of the render feed;
// an unknown kind gets the body only), the text buttons (the Gallery and Library tabs) and
// the sort button's label. Modern bodies are glass slabs, classic ones flat rounded
// rectangles. The painter supplies formats and the sheen cache. Gallery window thread only,
// between the caller's BeginDraw and EndDraw; each answers whether it drew.
#pragma once

#include "gallery/GalleryPainter.h"
#include "persistence/AppearanceSettings.h"

#include <windows.h>
#include <d2d1.h>

#include <cstdint>
#include <string>

// False without drawing when the target or brush is missing, width or height is 1 or less,
// or the target gives no factory.
bool DrawToolbarButton(GalleryPainter& painter, ID2D1RenderTarget* target, ID2D1SolidColorBrush* brush,
                       ID2D1LinearGradientBrush* sheenBrush, float width, float height, std::int32_t kind, bool active,
                       bool hover, bool pressed, bool enabled, bool focused, const AppearanceSettings& appearance,
                       bool modern, COLORREF background, std::int32_t dpi, std::int32_t textScalePercent, bool glass);
// The body and `text` centred; false as above, also for a missing text or label format (then
// nothing is drawn).
bool DrawTextButton(GalleryPainter& painter, ID2D1RenderTarget* target, ID2D1SolidColorBrush* brush,
                    ID2D1LinearGradientBrush* sheenBrush, float width, float height, const wchar_t* text, bool active,
                    bool hover, bool pressed, bool focused, const AppearanceSettings& appearance, bool modern,
                    COLORREF background, std::int32_t dpi, std::int32_t textScalePercent, bool glass);
// "Sort " and the initial of the mode's name ("E" for a mode without one), centred.
bool DrawSortLabel(GalleryPainter& painter, ID2D1RenderTarget* target, ID2D1SolidColorBrush* brush, float width,
                   float height, std::int32_t sortMode, bool modern, std::int32_t dpi, std::int32_t textScalePercent);
// The label DrawSortLabel writes.
std::wstring SortButtonLabel(std::int32_t sortMode);
