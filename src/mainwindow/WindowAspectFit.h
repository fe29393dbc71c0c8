// The pure rules of fitting the windowed main window to its video's display aspect: the
// chrome's height in a window, the smallest window a fit may produce and whether a small
// letterbox is tolerated instead of reshaping. Plain computations, any thread;
// PlayerHostWindow::ApplyWindowAspectEnvelope applies them to the window.
#pragma once

#include <cstdint>

// The title bar and the two Classic control bars at this window size, DPI and toolbar
// scale; 0 in the Modern interface and in fullscreen, where the bars float over the video.
std::int32_t ChromeHeightFor(std::uint32_t dpi, std::int32_t width, std::int32_t height, std::int32_t uiScalePercent,
                             bool modern, bool fullscreen, bool titlebar);

struct AspectMinimumSize {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
};
// min(960, 740 at dpi) x min(640, 400 at dpi).
AspectMinimumSize AspectFitMinimumSize(std::uint32_t dpi);

// The vertical space the fit keeps free above and below the window in a work area of
// this height: 24 pixels at dpi, at least 8, at most a tenth of the work height.
std::int32_t AspectFitReserve(std::uint32_t dpi, std::int32_t workHeight);

struct AspectTolerance {
    bool Keep = false;       // the window stays; the matte is small and the orientation the same
    double Fraction = 0.0;   // the larger matte as a share of its side; 0 for at most 1.25 pixels
    double Threshold = 0.0;  // 0.20 once a matte was tolerated, else 0.16
};
// The letterbox or pillarbox the video of `aspect` leaves in a video area vw x vh.
AspectTolerance EvaluateAspectTolerance(double aspect, std::int32_t videoWidth, std::int32_t videoHeight,
                                        bool toleratedBefore);

// The video child's shape differs from the aspect by more than 1.7 %.
bool IsViewportMismatch(std::int32_t videoWidth, std::int32_t videoHeight, double aspect);
