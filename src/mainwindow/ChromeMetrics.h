// Pure geometry of the main window. Plain computations, callable from any thread.
#pragma once

#include <cstdint>

// Width over height times the sample aspect (1 when either part is 0); 0 when a side
// is 0 or the result is not finite or not strictly between 0.01 and 100.
double ComputeDisplayAspect(std::uint32_t width, std::uint32_t height, std::uint32_t sarNumerator,
                            std::uint32_t sarDenominator);
