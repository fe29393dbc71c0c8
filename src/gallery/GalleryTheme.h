// The gallery's colours: the background of its native list and tree derived from the
// player's appearance, and the decoration painted over the search edit (outline,
// magnifier, "Search" cue). The colour rules are pure and any thread may call them;
// PaintSearchDecorations runs on the edit's thread, after the edit painted itself.
#pragma once

#include "persistence/AppearanceSettings.h"

#include <windows.h>

#include <cstdint>

inline constexpr COLORREF kGalleryListTextColor = RGB(230, 238, 248);
inline constexpr COLORREF kGalleryClassicBackground = RGB(46, 49, 54);
inline constexpr COLORREF kGalleryDefaultBackground = RGB(29, 40, 55);
// The list and tree's constant alpha while the composited scene shows through them.
inline constexpr BYTE kGalleryChildLayerAlpha = 194;

// Whether going from `applied` (with the Modern flag last applied) to `next` recolours the
// gallery: Modern or one of the six tint values differs; scale, placement or volume do not.
bool GalleryThemeChanged(const AppearanceSettings& applied, bool appliedModern, const AppearanceSettings& next);

// The list and tree background: Classic's fixed grey, or an eighth of the way from a dark
// base towards the interface tint lifted by the matte glass.
COLORREF ComputeGalleryListBackground(const AppearanceSettings& appearance, bool modern);

// Draws the decoration on the edit's window DC; nothing for a hidden or too small edit or
// without GDI+ (started on first use, once per process).
void PaintSearchDecorations(HWND edit, std::int32_t textScalePercent);
