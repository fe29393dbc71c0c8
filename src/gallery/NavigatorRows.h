// The navigator tree's fixed texts and row geometry: the root captions, the placeholder
// lines, which root a caption names, a folder item's label, and where a row's expand
// glyph and star sit. The gallery's navigator hit-tests with them and its painter draws
// the same rows. Pure; any thread.
#pragma once

#include <windows.h>

#include <string>

inline constexpr wchar_t kFavoritesRootText[] = L"\u2605  Favorites";
inline constexpr wchar_t kRecentRootText[] = L"\u21B6  Recent folders";
inline constexpr wchar_t kThisPcRootText[] = L"\u25A3  This PC";
inline constexpr wchar_t kLoadingFoldersText[] = L"Loading folders\u2026";
inline constexpr wchar_t kScannerUnavailableText[] = L"Folder scanner unavailable";
inline constexpr wchar_t kFolderUnavailableText[] = L"Unavailable \u2014 refresh to retry";
inline constexpr wchar_t kSomeFoldersUnavailableText[] = L"Some folders unavailable";
inline constexpr wchar_t kFoldersOmittedText[] = L"More folders omitted (16k limit)";

enum class NavigatorRootKind { None, Favorites, Recent, ThisPc };

// The root a caption names by containing "Favorites", "Recent" or "This PC" (first match).
NavigatorRootKind RootKindOfText(const std::wstring& text);

// A favourite's or recent folder's label: its last name element, or the whole path when
// that is empty (a drive root).
std::wstring NavigatorFolderLabel(const std::wstring& path);

struct NavigatorRowGeometry {
    double Scale = 1.0;       // text scale x dpi / 96
    double Unit = 1.0;        // Scale within 0.7..4.28
    double GlyphCenterX = 0;  // of the expand glyph
    double StarLeft = 0;      // the star zone: the row's last 24 units
    double StarRight = 0;
    double StarTop = 0;
    double StarBottom = 0;
};

// The geometry of a row (its full-width rectangle) of an item with `depth` ancestors (at
// most 64 count) in a tree whose client area is clientWidth wide.
NavigatorRowGeometry ComputeNavigatorRow(int dpi, int textScalePercent, int depth, const RECT& row, int clientWidth);
bool InNavigatorStarZone(const NavigatorRowGeometry& geometry, POINT point);
// Within 8 unclamped units of the glyph's centre, horizontally.
bool InNavigatorGlyphZone(const NavigatorRowGeometry& geometry, POINT point);
