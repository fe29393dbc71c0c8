// The gallery window's painting rules that need no window: the status line's text, the
// status band's height, a tile's progress bar and the navigator's focus bar. Pure; any
// thread may call them, the gallery calls them while it paints.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// What the status line says, read from the gallery at the paint.
struct GalleryStatusInputs {
    std::wstring ScanStatus;  // the scan's own line; wins when not empty
    bool LibraryMode = false;
    // Folder mode.
    std::uint64_t Videos = 0, Folders = 0, Selected = 0;
    // Library mode.
    bool LibraryLoading = false, SilentRefresh = false, LibraryUnavailable = false, LibraryPartial = false;
    std::uint64_t LibraryVideos = 0, Completed = 0, InProgress = 0;
    int ClientWidth = 0, Dpi = 96, TextScalePercent = 100;
};
std::wstring ComposeGalleryStatusText(const GalleryStatusInputs& in);

// The status band at the client's bottom: 28 DIP at the text scale.
int GalleryStatusBarHeight(int dpi, int textScalePercent);

// The bar along the bottom of a tile's picture: Track in #202D3A, Fill (possibly empty) in
// FillColor; Shown false for a negative percent or a picture too small to hold one.
struct TileProgressBar {
    bool Shown = false;
    RECT Track{}, Fill{};
    COLORREF FillColor = 0;
};
TileProgressBar ComputeTileProgressBar(const RECT& image, std::int32_t percent, int dpi);
inline constexpr COLORREF kProgressTrackColor = RGB(0x20, 0x2D, 0x3A);
inline constexpr COLORREF kProgressDoneColor = RGB(0x6E, 0xDD, 0xAE);
inline constexpr COLORREF kProgressPartColor = RGB(0x61, 0xB9, 0xF8);

// The navigator caret's bar at the left of its row (the row already widened to the client).
RECT ComputeNavigatorFocusBar(const RECT& row, int dpi);
inline constexpr COLORREF kNavigatorFocusBarColor = RGB(0xAB, 0xCD, 0xEC);
