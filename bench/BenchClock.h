// Minimal timing and helpers for the benchmarks: the median of repeated runs of a
// callable, in nanoseconds per call, on the performance counter. Each benchmark prints its result
// as a ratio against the bare platform calls measured in the same run.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace z9bench {

template <typename Body>
double MedianNanosPerCall(int rounds, int callsPerRound, Body&& body) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    std::vector<double> samples;
    samples.reserve(rounds);
    for (int round = 0; round < rounds; ++round) {
        LARGE_INTEGER start, end;
        QueryPerformanceCounter(&start);
        for (int call = 0; call < callsPerRound; ++call) {
            body();
        }
        QueryPerformanceCounter(&end);
        samples.push_back(static_cast<double>(end.QuadPart - start.QuadPart) * 1e9 /
                          static_cast<double>(frequency.QuadPart) / callsPerRound);
    }
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// Nanoseconds between two performance-counter readings.
inline double NanosOf(LARGE_INTEGER start, LARGE_INTEGER end) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(end.QuadPart - start.QuadPart) * 1e9 / static_cast<double>(frequency.QuadPart);
}

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Path of `name` in the temporary folder.
inline std::wstring TempPath(const wchar_t* name) {
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder) + name;
}

// Dispatches the calling thread's messages for about `ms` milliseconds.
inline void PumpFor(DWORD ms) {
    const ULONGLONG end = GetTickCount64() + ms;
    while (GetTickCount64() < end) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        Sleep(5);
    }
}

inline void Report(const char* name, double measuredNs, double baselineNs, double goalRatio) {
    const double ratio = baselineNs > 0 ? measuredNs / baselineNs : 0;
    std::printf("%-48s %12.0f ns  baseline %12.0f ns  ratio %6.2f  goal <= %.2f  %s\n", name, measuredNs,
                baselineNs, ratio, goalRatio, ratio <= goalRatio ? "met" : "MISSED");
}

}  // namespace z9bench
