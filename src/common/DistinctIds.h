// A compile-time check for a table of identifiers: true when no two values are equal.
// The headers of timer and message identifiers assert it over their own lists.
#pragma once

#include <array>
#include <cstddef>

template <typename T, std::size_t N>
constexpr bool AllDistinct(const std::array<T, N>& values) {
    for (std::size_t i = 0; i < N; ++i) {
        for (std::size_t j = i + 1; j < N; ++j) {
            if (values[i] == values[j]) return false;
        }
    }
    return true;
}
