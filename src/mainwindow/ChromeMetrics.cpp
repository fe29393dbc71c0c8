/*
 * Computes the display aspect and window sizes from plain numbers, keeping no state; unusable
 * sizes get a fallback or are raised to 1.
 */
#include "mainwindow/ChromeMetrics.h"

#include <algorithm>
#include <cmath>

double ComputeDisplayAspect(std::uint32_t width, std::uint32_t height, std::uint32_t sarNumerator,
                            std::uint32_t sarDenominator) {
    if (width == 0 || height == 0) return 0.0;
    const double sar = sarNumerator != 0 && sarDenominator != 0
                           ? static_cast<double>(sarNumerator) / static_cast<double>(sarDenominator)
                           : 1.0;
    // 720 by 576 with sample aspect 16:15 gives 1.25 * 1.0667, about 1.333.
    const double aspect = static_cast<double>(width) / static_cast<double>(height) * sar;
    return std::isfinite(aspect) && aspect > 0.01 && aspect < 100.0 ? aspect : 0.0;
}

WindowSize ComputeDefaultWindowSize(int dpi, int workWidth, int workHeight, bool modern) {
    const int d = std::clamp(dpi, 96, 768);
    const int ww = std::max(workWidth, 1);
    const int hh = std::max(workHeight, 1);
    // A tenth more, rounded up: ceiling(v * 1.1) in integers.
    const auto grow = [](int v) { return (11 * std::max(v, 1) + 9) / 10; };
    // Adding 48 before dividing by 96 rounds to nearest. At 96 dpi in a 1920 by 1040 work area,
    // modern gives 990 by 616, grown to 1089 by 678.
    const int w = std::max(((modern ? 990 : 1056) * d + 48) / 96, ww / 2);
    const int h = ((modern ? 616 : 704) * d + 48) / 96;
    return {std::min(grow(w), ww), std::min(grow(h), hh)};
}

WindowSize FitSixteenByNine(int width, int height, int minimumWidth, int minimumHeight, int maximumWidth,
                            int maximumHeight) {
    if (maximumWidth <= 0 || maximumHeight <= 0) return {std::max(width, 1), std::max(height, 1)};
    constexpr double k = 16.0 / 9.0;
    double tw = std::max({1, width, minimumWidth});
    double th = tw / k;
    // Raising the width along with the height keeps both minimums; the maximum still wins in the
    // scaling below.
    if (minimumHeight > th) {
        th = minimumHeight;
        tw = th * k;
    }
    // Never enlarges. 1600 by 900 with a maximum of 1280 by 1000 scales by 0.8 to 1280 by 720.
    const double s = std::min({1.0, maximumWidth / tw, maximumHeight / th});
    int w = std::clamp(static_cast<int>(std::lround(s * tw)), 1, maximumWidth);
    int h = std::clamp(static_cast<int>(std::lround(s * th)), 1, maximumHeight);
    // Whole pixels can miss the ratio. The height is then derived from the width, or the width
    // from the height if that would exceed the maximum.
    if (h > 0 && std::fabs(static_cast<double>(w) / h - k) > 0.002) {
        if (maximumHeight >= w / k) {
            h = std::max(static_cast<int>(std::lround(w / k)), 1);
        } else {
            w = std::max(static_cast<int>(std::lround(h * k)), 1);
        }
    }
    return {w, h};
}
