#include "mainwindow/ChromeMetrics.h"

#include <cmath>

double ComputeDisplayAspect(std::uint32_t width, std::uint32_t height, std::uint32_t sarNumerator,
                            std::uint32_t sarDenominator) {
    if (width == 0 || height == 0) return 0.0;
    const double sar = sarNumerator != 0 && sarDenominator != 0
                           ? static_cast<double>(sarNumerator) / static_cast<double>(sarDenominator)
                           : 1.0;
    const double aspect = static_cast<double>(width) / static_cast<double>(height) * sar;
    return std::isfinite(aspect) && aspect > 0.01 && aspect < 100.0 ? aspect : 0.0;
}
