// The sort popup's pure rules: its five rows and their sort modes, the names the sort
// button shows, its sizes at a DPI and text scale, where it opens beside the sort button and
// which row lies under a point. No state and no window calls; any thread may call them, the
// gallery calls them on its window's thread.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <string>

// One row of the popup; `CanFlip`: a click on its right end turns the direction instead.
struct SortPopupRow {
    const wchar_t* Label;
    std::int32_t Mode;
    bool CanFlip;
};

inline constexpr std::array<SortPopupRow, 5> kSortPopupRows{{
    {L"Explorer", 3, false},
    {L"Date taken", 0, true},
    {L"Modified", 1, true},
    {L"Size", 4, true},
    {L"Type", 5, false},
}};

// "Date taken", "Modified", "Explorer", "Size" or "Type"; "Explorer" for an unknown mode.
std::wstring SortModeDisplayName(std::int32_t mode);
// The mode of a row; Explorer order (3) for a row outside 1..4.
std::int32_t SortModeForPopupRow(std::int32_t row);
// The row showing `mode`; row 0 (Explorer) for an unknown mode.
std::int32_t PopupRowForSortMode(std::int32_t mode);
// Whether `mode` sorts in both directions (date taken, modified, size).
bool SortModeHasDirection(std::int32_t mode);

struct SortPopupMetrics {
    int Pad = 0;
    int RowHeight = 0;
    int Width = 0;
    int Gap = 0;  // between the sort button and the popup
    int Height = 0;
    int FlipZoneWidth = 0;  // the right end of a row that flips the direction
};
// The sizes at `dpi` (clamped to 96..144) and `textScalePercent`.
SortPopupMetrics ComputeSortPopupMetrics(int dpi, int textScalePercent);

// Where the popup opens in the gallery's client area: below the sort button `button`, above
// it when it does not fit below, kept 4 px inside `client` where it can be.
RECT ComputeSortPopupRect(const RECT& button, const RECT& client, const SortPopupMetrics& metrics);

// The row at height `y` of the popup's client rectangle `client`; -1 above the first row,
// below the last or in the margins.
std::int32_t SortPopupRowAt(const RECT& client, int y, const SortPopupMetrics& metrics);
