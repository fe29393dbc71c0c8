// The timed-step wrapper of the video output's device calls (resize, Shutdown,
// renderer-status notification): with diagnostics on it writes a step's end line
// when the step took 12 ms or more, and begin and end lines for every step under
// Q9_VIDEO_VERBOSE_STAGES=1. It never changes what the step does. Any thread.
#pragma once

#include "common/Clock.h"

#include <cstdint>
#include <string>
#include <type_traits>

class DiagnosticsSession;

// Q9_VIDEO_VERBOSE_STAGES is exactly "1"; read once per process.
bool IsVerboseStagesEnabled();

namespace video_step_detail {
bool DiagnosticsOn(DiagnosticsSession* diagnostics);
// tag begins the line: "VIDEO_RESIZE_STEP_BEGIN", "DISPLAY_PROBE_STEP_END", ...
void WriteBegin(const wchar_t* tag, DiagnosticsSession* diagnostics, std::uint64_t epoch, const char* stage) noexcept;
void WriteEnd(const wchar_t* tag, DiagnosticsSession* diagnostics, std::uint64_t epoch, const char* stage,
              std::uint64_t elapsedMs) noexcept;
}  // namespace video_step_detail

// Runs body and returns its result; a body that returns nothing makes the step true. The
// step is timed on clock.
template <typename Body>
auto RunVideoResizeStep(DiagnosticsSession* diagnostics, const Clock& clock, std::uint64_t epoch, const char* stage,
                        Body&& body) {
    using Result = std::invoke_result_t<Body&>;
    constexpr bool returnsNothing = std::is_void_v<Result>;
    auto run = [&]() {
        if constexpr (returnsNothing) {
            body();
            return true;
        } else {
            return body();
        }
    };
    if (!video_step_detail::DiagnosticsOn(diagnostics)) return run();

    const std::uint64_t start = clock.Now();
    const bool verbose = IsVerboseStagesEnabled();
    if (verbose) video_step_detail::WriteBegin(L"VIDEO_RESIZE_STEP_BEGIN", diagnostics, epoch, stage);
    auto result = run();
    const std::uint64_t elapsed = clock.Now() - start;
    if (verbose || elapsed >= 12) {
        video_step_detail::WriteEnd(L"VIDEO_RESIZE_STEP_END", diagnostics, epoch, stage, elapsed);
    }
    return result;
}
