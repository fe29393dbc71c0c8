/*
 * Maps sort modes to button text and popup rows and back, and computes the popup's geometry from
 * plain numbers. ComputeSortPopupMetrics comes first: ComputeSortPopupRect and SortPopupRowAt take
 * its result, and both need the same one for placement and hit test to agree.
 */
#include "gallery/GallerySortPopup.h"

#include "gallery/GalleryGeometry.h"

#include <algorithm>

std::wstring SortModeDisplayName(std::int32_t mode) {
    switch (mode) {
        case 0:
            return L"Date taken";
        case 1:
            return L"Modified";
        case 4:
            return L"Size";
        case 5:
            return L"Type";
        default:
            return L"Explorer";
    }
}

std::int32_t SortModeForPopupRow(std::int32_t row) {
    return row >= 1 && row <= 4 ? kSortPopupRows[static_cast<std::size_t>(row)].Mode : 3;
}

std::int32_t PopupRowForSortMode(std::int32_t mode) {
    // Row 0 is left out of the search because it is also the answer when nothing matches.
    for (std::size_t row = 1; row < kSortPopupRows.size(); ++row) {
        if (kSortPopupRows[row].Mode == mode) return static_cast<std::int32_t>(row);
    }
    return 0;
}

bool SortModeHasDirection(std::int32_t mode) { return mode == 0 || mode == 1 || mode == 4; }

SortPopupMetrics ComputeSortPopupMetrics(int dpi, int textScalePercent) {
    const int d = ClampGalleryDpi(dpi);
    // One rounding for both scales: 32 at 144 dpi and 125 percent gives 4608 * 125 / 9600 = 60.
    const auto scaled = [&](int dip) { return MulDiv(d * dip, textScalePercent, 9600); };
    SortPopupMetrics metrics;
    metrics.Pad = std::max(1, scaled(5));
    metrics.RowHeight = std::max(1, scaled(32));
    metrics.Width = std::max(148, scaled(184));
    metrics.Gap = std::max(3, scaled(4));
    metrics.Height = 5 * std::max(24, metrics.RowHeight) + 2 * std::max(3, metrics.Pad);
    metrics.FlipZoneWidth = std::max(24, scaled(30));
    return metrics;
}

RECT ComputeSortPopupRect(const RECT& button, const RECT& client, const SortPopupMetrics& metrics) {
    const LONG x = std::clamp<LONG>(button.left, 4, std::max<LONG>(4, client.right - metrics.Width - 4));
    LONG y = button.bottom + metrics.Gap;
    if (client.bottom - 4 < y + metrics.Height) y = button.top - metrics.Gap - metrics.Height;
    // The inner max keeps the upper bound from falling below 4, which std::clamp requires, when
    // the client is shorter than the popup.
    y = std::clamp<LONG>(y, 4, std::max<LONG>(4, client.bottom - metrics.Height - 4));
    return RECT{x, y, x + metrics.Width, y + metrics.Height};
}

std::int32_t SortPopupRowAt(const RECT& client, int y, const SortPopupMetrics& metrics) {
    const int pad = std::max(3, metrics.Pad);
    // Taken from the real client height: 170 high with a pad of 5 gives rows of 32, so y = 37 is
    // row 1.
    const int rowHeight = std::max(1, static_cast<int>(client.bottom - 2 * pad - client.top) / 5);
    const int offset = y - static_cast<int>(client.top) - pad;
    // Division truncates towards zero: the margin above the first row would count as row 0.
    if (offset < 0) return -1;
    const int row = offset / rowHeight;
    return row < static_cast<int>(kSortPopupRows.size()) ? row : -1;
}
