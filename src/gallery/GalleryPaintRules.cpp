/*
 * Turns plain state and sizes into status text and pixel rectangles for the gallery's painting.
 * The status text takes the first condition that applies, and the geometry scales 96-dpi measures
 * to the given dpi.
 */
#include "gallery/GalleryPaintRules.h"

#include <algorithm>

namespace {
constexpr wchar_t kDot[] = L"   \u2022   ";
}

std::wstring ComposeGalleryStatusText(const GalleryStatusInputs& in) {
    if (!in.ScanStatus.empty()) return in.ScanStatus;
    if (!in.LibraryMode) {
        std::wstring text = std::to_wstring(in.Videos) + L" videos" + kDot + std::to_wstring(in.Folders) + L" folders";
        if (in.Selected > 0) text += kDot + std::to_wstring(in.Selected) + L" selected";
        return text;
    }
    // A silent refresh skips the loading line, so the text goes on to the error lines or the
    // counts.
    if (in.LibraryLoading && !in.SilentRefresh) return L"Loading video library\u2026";
    if (in.LibraryUnavailable) return L"Video library unavailable  \u2022  F5 to retry";
    if (in.LibraryPartial) return L"Library partially unavailable  \u2022  F5 to retry";
    std::wstring text = std::to_wstring(in.LibraryVideos) + L" videos";
    // 9600 is 96 dpi times 100 percent, so the limit is 900 pixels at 96 dpi and 100 percent, and
    // 1125 at 120 dpi.
    if (in.ClientWidth >= MulDiv(in.TextScalePercent * 900, in.Dpi, 9600)) {
        text += kDot + std::to_wstring(in.Completed) + L" completed" + kDot + std::to_wstring(in.InProgress) +
                L" in progress";
    }
    return text;
}

int GalleryStatusBarHeight(int dpi, int textScalePercent) { return MulDiv(textScalePercent * 28, dpi, 9600); }

TileProgressBar ComputeTileProgressBar(const RECT& image, std::int32_t percent, int dpi) {
    TileProgressBar bar;
    if (percent < 0) return bar;
    int inset = dpi * 5 / 96;
    if (inset < 4) inset = 3;
    if (image.right - image.left < 16 || image.bottom - image.top < 8) return bar;
    if (image.left + inset >= image.right - inset || image.bottom - 2 * inset < image.top) return bar;
    bar.Shown = true;
    // The bar is one inset high and ends one inset above the bottom. A 200 x 100 picture at 96 dpi
    // has inset 5 and a track from (5, 90) to (195, 95).
    bar.Track = RECT{image.left + inset, image.bottom - 2 * inset, image.right - inset, image.bottom - inset};
    const int width = bar.Track.right - bar.Track.left;
    bar.Fill = bar.Track;
    // Capped so that the fill stays inside the track; 50 percent of 190 pixels fills 95.
    bar.Fill.right = bar.Track.left + width * std::min(percent, 100) / 100;
    bar.FillColor = percent >= 100 ? kProgressDoneColor : kProgressPartColor;
    return bar;
}

RECT ComputeNavigatorFocusBar(const RECT& row, int dpi) {
    const int centre = (row.top + row.bottom) / 2;
    const int half = MulDiv(7, dpi, 96);
    return RECT{row.left + MulDiv(2, dpi, 96), centre - half, row.left + MulDiv(5, dpi, 96), centre + half};
}
