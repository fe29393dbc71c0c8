/*
 * Classifies root captions, shortens folder paths to labels and measures tree rows.
 * ComputeNavigatorRow has to run before the two zone tests, which only compare a point with its
 * result, so point and row must share one coordinate system.
 */
#include "gallery/NavigatorRows.h"

#include <algorithm>
#include <cmath>

NavigatorRootKind RootKindOfText(const std::wstring& text) {
    if (text.find(L"Favorites") != std::wstring::npos) return NavigatorRootKind::Favorites;
    if (text.find(L"Recent") != std::wstring::npos) return NavigatorRootKind::Recent;
    if (text.find(L"This PC") != std::wstring::npos) return NavigatorRootKind::ThisPc;
    return NavigatorRootKind::None;
}

std::wstring NavigatorFolderLabel(const std::wstring& path) {
    std::size_t start = path.find_last_of(L"\\/");
    start = start == std::wstring::npos ? 0 : start + 1;
    // "C:name" keeps its drive out of the label as a separator would.
    if (start == 0 && path.size() >= 2 && path[1] == L':') start = 2;
    // "C:\Videos" gives "Videos"; "C:\", "C:" and a path with a trailing separator leave nothing
    // here and return whole.
    const std::wstring name = path.substr(start);
    return name.empty() ? path : name;
}

NavigatorRowGeometry ComputeNavigatorRow(int dpi, int textScalePercent, int depth, const RECT& row, int clientWidth) {
    NavigatorRowGeometry geometry;
    geometry.Scale = textScalePercent / 100.0 * dpi / 96.0;
    geometry.Unit = std::clamp(geometry.Scale, 0.7, 4.28);
    const double u = geometry.Unit;
    // At 144 dpi and 100 % text u is 1.5, so depth 2 centres the glyph at 42 + 13.5 = 55.5.
    geometry.GlyphCenterX = std::clamp(depth, 0, 64) * 14.0 * u + 9.0 * u;
    geometry.StarLeft = clientWidth - 24.0 * u;
    geometry.StarTop = row.top + 3.0 * u;
    geometry.StarBottom = std::max(row.bottom - 3.0 * u, geometry.StarTop + 3.0 * u);
    geometry.StarRight = clientWidth;
    return geometry;
}

bool InNavigatorStarZone(const NavigatorRowGeometry& geometry, POINT point) {
    return point.x >= geometry.StarLeft && point.x < geometry.StarRight && point.y >= geometry.StarTop &&
           point.y < geometry.StarBottom;
}

bool InNavigatorGlyphZone(const NavigatorRowGeometry& geometry, POINT point) {
    // Tests the column alone; the caller must already know that the point is in this row.
    return std::abs(point.x - geometry.GlyphCenterX) <= 8.0 * geometry.Scale;
}
