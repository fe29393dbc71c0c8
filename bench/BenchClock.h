// Timing, verdicts and the summary rows for the benchmark programs.
//
//   z9bench::Summary summary;
//   const z9bench::Paired result = z9bench::RunPairs(9, 200,
//       [&] { return product.Call() == ok; },     // product round: each call checks its result
//       [&] { return BareCall() == ERROR_SUCCESS; });  // bare round, timed right after
//   summary.Ratio("Store::Save vs bare registry calls", result, 1.5);
//   summary.Goal("slowest call", Ms(slowest), "<= 5 ms", slowest <= 5e6);
//   return summary.Finish();  // non-zero when a goal is missed or a result is invalid
//
// Rounds alternate product, bare, product, bare, ... and the ratio is the median of the
// per-pair ratios with their spread, so that a change of machine load hits both sides of a
// pair alike. A benchmark that times its rounds itself (several threads, a writer phase)
// collects one product and one bare figure per pair and hands them to PairsFrom.
// A failed call, a bare round of 0 ns or less, or fewer than kMinPairs pairs make the
// result invalid, which fails the run like a missed goal. Every verdict prints a line for
// the reader and a row starting with kSummaryTag that scripts/bench.sh gathers into its
// closing table.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace z9bench {

inline constexpr int kMinPairs = 9;
inline constexpr char kSummaryTag[] = "@summary";

// Performance counter readings.
inline LONGLONG Ticks() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

inline double NanosOf(LONGLONG startTicks, LONGLONG endTicks) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(endTicks - startTicks) * 1e9 / static_cast<double>(frequency.QuadPart);
}

inline double NanosOf(LARGE_INTEGER start, LARGE_INTEGER end) { return NanosOf(start.QuadPart, end.QuadPart); }

inline double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The outcome of paired rounds. Nanoseconds are per call; ratios are product over bare.
struct Paired {
    int Pairs = 0;
    double ProductNs = 0;                           // median of the product rounds
    double BareNs = 0;                              // median of the bare rounds
    double Ratio = 0;                               // median of the per-pair ratios
    double RatioLow = 0;                            // smallest per-pair ratio
    double RatioHigh = 0;                           // largest per-pair ratio
    std::string Problem;                            // empty when the result can be judged
    std::vector<double> ProductRounds, BareRounds;  // per call, pair by pair

    bool Valid() const { return Problem.empty(); }
};

// One product and one bare figure per pair, in nanoseconds per call. `failure` names a
// call that failed while being timed; it makes the result invalid.
inline Paired PairsFrom(const std::vector<double>& productNs, const std::vector<double>& bareNs,
                        std::string failure = {}) {
    Paired result;
    result.Problem = std::move(failure);
    result.Pairs = static_cast<int>(std::min(productNs.size(), bareNs.size()));
    if (result.Problem.empty() && productNs.size() != bareNs.size()) result.Problem = "unequal rounds";
    if (result.Problem.empty() && result.Pairs < kMinPairs) {
        result.Problem = "only " + std::to_string(result.Pairs) + " pairs";
    }
    std::vector<double> ratios;
    for (int pair = 0; pair < result.Pairs; ++pair) {
        if (bareNs[pair] <= 0 || productNs[pair] <= 0) {
            if (result.Problem.empty()) result.Problem = "a round took 0 ns or less";
            continue;
        }
        ratios.push_back(productNs[pair] / bareNs[pair]);
    }
    result.ProductNs = Median(productNs);
    result.BareNs = Median(bareNs);
    result.ProductRounds = productNs;
    result.BareRounds = bareNs;
    if (!ratios.empty()) {
        result.Ratio = Median(ratios);
        result.RatioLow = *std::min_element(ratios.begin(), ratios.end());
        result.RatioHigh = *std::max_element(ratios.begin(), ratios.end());
    }
    return result;
}

// One round of `calls` calls of `body`, which returns true when its call succeeded:
// nanoseconds per call, or false at the first failure.
template <typename Body>
bool TimeCalls(int calls, Body&& body, double& nanosPerCall) {
    const LONGLONG start = Ticks();
    for (int call = 0; call < calls; ++call) {
        if (!body()) return false;
    }
    nanosPerCall = NanosOf(start, Ticks()) / calls;
    return true;
}

// `pairs` alternating rounds of `callsPerRound` calls, product first. Both bodies return
// true when the call they made succeeded.
template <typename Product, typename Bare>
Paired RunPairs(int pairs, int callsPerRound, Product&& product, Bare&& bare) {
    std::vector<double> productNs, bareNs;
    std::string failure;
    for (int pair = 0; pair < pairs && failure.empty(); ++pair) {
        double productRound = 0, bareRound = 0;
        if (!TimeCalls(callsPerRound, product, productRound)) {
            failure = "a product call failed";
        } else if (!TimeCalls(callsPerRound, bare, bareRound)) {
            failure = "a bare call failed";
        } else {
            productNs.push_back(productRound);
            bareNs.push_back(bareRound);
        }
    }
    return PairsFrom(productNs, bareNs, std::move(failure));
}

// Per-pair sums of two results, for a figure that covers both operations.
inline Paired Sum(const Paired& a, const Paired& b) {
    std::vector<double> productNs, bareNs;
    for (size_t pair = 0; pair < std::min(a.ProductRounds.size(), b.ProductRounds.size()); ++pair) {
        productNs.push_back(a.ProductRounds[pair] + b.ProductRounds[pair]);
        bareNs.push_back(a.BareRounds[pair] + b.BareRounds[pair]);
    }
    return PairsFrom(productNs, bareNs, !a.Valid() ? a.Problem : b.Problem);
}

inline std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

inline std::string Ms(double nanos) { return Format("%.3f ms", nanos / 1e6); }

// The verdicts of one benchmark program. Finish's result is the program's exit code.
class Summary {
public:
    // Met when the result is valid and its median ratio is at most `goal`.
    void Ratio(const std::string& name, const Paired& result, double goal) {
        const char* verdict = !result.Valid() ? "invalid" : result.Ratio <= goal ? "met" : "MISSED";
        PrintRatio(name, result, Format("goal <= %.2f  ", goal) + verdict);
        Row(name, Format("%.2f", result.Ratio),
            Format("%.2f", result.RatioLow) + "-" + Format("%.2f", result.RatioHigh), Format("<= %.2f", goal), verdict);
    }

    // A ratio printed for the reader, with no goal and no summary row.
    void RatioFigure(const std::string& name, const Paired& result) { PrintRatio(name, result, "reported only"); }

    // A goal that is not a ratio: the measured figure and the goal as text.
    void Goal(const std::string& name, const std::string& figure, const std::string& goal, bool met) {
        const char* verdict = met ? "met" : "MISSED";
        std::printf("%-52s %s  goal %s  %s\n", name.c_str(), figure.c_str(), goal.c_str(), verdict);
        Row(name, figure, "-", goal, verdict);
    }

    // Something the benchmark needed went wrong, so a goal cannot be judged.
    void Invalid(const std::string& name, const std::string& why) {
        std::printf("%-52s invalid (%s)\n", name.c_str(), why.c_str());
        Row(name, "-", "-", "-", "invalid");
    }

    // A figure printed for the reader, with no goal and no summary row.
    void Figure(const std::string& name, const std::string& figure) {
        std::printf("%-52s %s\n", name.c_str(), figure.c_str());
    }

    int Finish() const {
        std::fflush(stdout);
        return Failed ? 1 : 0;
    }

private:
    static void PrintRatio(const std::string& name, const Paired& result, const std::string& verdict) {
        std::printf("%-52s ratio %6.2f  spread %.2f-%.2f  %2d pairs  product %11.0f ns  bare %11.0f ns  %s",
                    name.c_str(), result.Ratio, result.RatioLow, result.RatioHigh, result.Pairs, result.ProductNs,
                    result.BareNs, verdict.c_str());
        std::printf(result.Valid() ? "\n" : " (%s)\n", result.Problem.c_str());
    }

    void Row(const std::string& name, const std::string& figure, const std::string& spread, const std::string& goal,
             const char* verdict) {
        if (std::string(verdict) != "met") Failed = true;
        std::printf("%s\t%s\t%s\t%s\t%s\t%s\n", kSummaryTag, name.c_str(), figure.c_str(), spread.c_str(), goal.c_str(),
                    verdict);
    }

    bool Failed = false;
};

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

// Unpaired medians, kept for the benchmarks that still time each side on its own; new
// ratios go through RunPairs or PairsFrom.
template <typename Body>
double MedianNanosPerCall(int rounds, int callsPerRound, Body&& body) {
    std::vector<double> samples;
    for (int round = 0; round < rounds; ++round) {
        const LONGLONG start = Ticks();
        for (int call = 0; call < callsPerRound; ++call) body();
        samples.push_back(NanosOf(start, Ticks()) / callsPerRound);
    }
    return Median(samples);
}

// Its row has no spread, and the program's exit code does not carry its verdict; the
// closing table of scripts/bench.sh does.
inline void Report(const char* name, double measuredNs, double baselineNs, double goalRatio) {
    const double ratio = baselineNs > 0 ? measuredNs / baselineNs : 0;
    const char* verdict = baselineNs <= 0 ? "invalid" : ratio <= goalRatio ? "met" : "MISSED";
    std::printf("%-48s %12.0f ns  baseline %12.0f ns  ratio %6.2f  goal <= %.2f  %s\n", name, measuredNs, baselineNs,
                ratio, goalRatio, verdict);
    std::printf("%s\t%s (unpaired)\t%.2f\t-\t<= %.2f\t%s\n", kSummaryTag, name, ratio, goalRatio, verdict);
}

}  // namespace z9bench
