/*
 * Computes, from sizes and DPI alone, how much height the control bars take, how small a fitted
 * window may get, how much room stays free around it, and whether the bars beside a video are
 * small enough to leave the window as it is.
 */
#include "mainwindow/WindowAspectFit.h"

#include <windows.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr std::int32_t kTitlebarHeight = 52;
constexpr std::int32_t kTransportBarHeight = 84;
constexpr std::int32_t kTimelineBarHeight = 48;

}  // namespace

std::int32_t ChromeHeightFor(std::uint32_t dpi, std::int32_t width, std::int32_t height, std::int32_t uiScalePercent,
                             bool modern, bool fullscreen, bool titlebar) {
    if (modern || fullscreen) return 0;
    // The tightest of DPI, width and height sets the scale: 1275 x 930 at 144 dpi gives 1.5, but
    // 850 x 620 at 144 dpi gives 1.0.
    float scale = std::min(
        {static_cast<float>(dpi) / 96.0f, static_cast<float>(width) / 850.0f, static_cast<float>(height) / 620.0f});
    scale = std::clamp(scale, 0.65f, 3.0f);
    const int effectiveDpi = static_cast<int>(std::lround(scale * 96.0f));
    const int uiScale = std::clamp(uiScalePercent, 70, 107);
    // At scale 1.0 and 100 percent this is 52 + 84 + 48 = 184. The divisor 9600 is 96 times the
    // 100 of the percentage, so each bar is rounded once.
    return (titlebar ? MulDiv(kTitlebarHeight, effectiveDpi, 96) : 0) +
           MulDiv(uiScale * kTransportBarHeight, effectiveDpi, 9600) +
           MulDiv(uiScale * kTimelineBarHeight, effectiveDpi, 9600);
}

AspectMinimumSize AspectFitMinimumSize(std::uint32_t dpi) {
    const int d = static_cast<int>(dpi);
    // At 144 dpi the width 1110 is capped to 960, while the height 600 stays.
    return {std::min(960, MulDiv(740, d, 96)), std::min(640, MulDiv(400, d, 96))};
}

std::int32_t AspectFitReserve(std::uint32_t dpi, std::int32_t workHeight) {
    return std::min(std::max(8, MulDiv(24, static_cast<int>(dpi), 96)), workHeight / 10);
}

AspectTolerance EvaluateAspectTolerance(double aspect, std::int32_t videoWidth, std::int32_t videoHeight,
                                        bool toleratedBefore) {
    AspectTolerance result;
    if (!std::isfinite(aspect) || aspect <= 0.0) return result;
    const double vw = std::max(1, videoWidth);
    const double vh = std::max(1, videoHeight);
    const bool wideVideo = aspect >= 1.0;
    const bool wideArea = vw / vh >= 1.0;
    const double matteX = std::max(vw - std::min(vh * aspect, vw), 0.0);
    const double matteY = std::max(vh - std::min(vw / aspect, vh), 0.0);
    // Aspect 2.0 in 1640 x 1000 fills 820 rows, so the matte is 180 and the fraction 0.18: kept if
    // a matte was tolerated before, otherwise not. The two thresholds stop the decision from
    // flipping at one limit.
    result.Fraction = std::max(matteX, matteY) <= 1.25 ? 0.0 : std::max(matteY / vh, matteX / vw);
    result.Threshold = toleratedBefore ? 0.20 : 0.16;
    // A portrait video in a landscape area (or the reverse) is never kept.
    result.Keep = wideVideo == wideArea && result.Fraction <= result.Threshold;
    return result;
}

bool IsViewportMismatch(std::int32_t videoWidth, std::int32_t videoHeight, double aspect) {
    const double shape = static_cast<double>(videoWidth) / std::max(1, videoHeight);
    // The difference is relative: 1280 x 700 against 16:9 is about 2.9 percent off and counts as a
    // mismatch.
    return std::fabs(shape / aspect - 1.0) > 0.017;
}
