// Pure geometry of the main window. Plain computations, callable from any thread.
#pragma once

#include <cstdint>

// Width over height times the sample aspect (1 when either part is 0); 0 when a side
// is 0 or the result is not finite or not strictly between 0.01 and 100.
double ComputeDisplayAspect(std::uint32_t width, std::uint32_t height, std::uint32_t sarNumerator,
                            std::uint32_t sarDenominator);

struct WindowSize {
    int Width = 0;
    int Height = 0;
    bool operator==(const WindowSize&) const = default;
};

// The first window's default size at `dpi` in a work area of the given size: the base
// size scaled, at least half the work width, grown by a tenth, at most the work area.
WindowSize ComputeDefaultWindowSize(int dpi, int workWidth, int workHeight, bool modern);
// A 16:9 size at least as wide as `width` and the minimum width (and as high as the
// minimum height), scaled down to fit the maximum.
WindowSize FitSixteenByNine(int width, int height, int minimumWidth, int minimumHeight, int maximumWidth,
                            int maximumHeight);
