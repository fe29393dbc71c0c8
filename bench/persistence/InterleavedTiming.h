// Times a measured call and its baseline in alternating rounds, so that a change of
// machine load during the run shifts both medians alike instead of skewing their ratio.
#pragma once

#include <windows.h>

#include <algorithm>
#include <vector>

namespace z9bench {

struct PairedMedians {
    double MeasuredNs = 0;
    double BaselineNs = 0;
};

template <typename Measured, typename Baseline>
PairedMedians InterleavedMedians(int rounds, int callsPerRound, Measured&& measured, Baseline&& baseline) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    auto time = [&](auto& body) {
        LARGE_INTEGER start, end;
        QueryPerformanceCounter(&start);
        for (int call = 0; call < callsPerRound; ++call) body();
        QueryPerformanceCounter(&end);
        return static_cast<double>(end.QuadPart - start.QuadPart) * 1e9 / static_cast<double>(frequency.QuadPart) /
               callsPerRound;
    };
    std::vector<double> a, b;
    for (int round = 0; round < rounds; ++round) {
        b.push_back(time(baseline));
        a.push_back(time(measured));
    }
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return {a[a.size() / 2], b[b.size() / 2]};
}

}  // namespace z9bench
