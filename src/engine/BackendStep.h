// The engine's timed steps: RunBackendStep frames one step of start-up, reconfiguration
// or release with a begin and an end line while diagnostics are on. Any thread; a step
// run without a session (or with its log off) is only run.
#pragma once

#include "common/Clock.h"
#include "diagnostics/DiagnosticsSession.h"

#include <windows.h>

#include <string>
#include <type_traits>

// True while `diagnostics` is set and its log is on.
bool IsDiagnosticsOn(DiagnosticsSession* diagnostics);

// Runs `step` once and returns its result (true for a step without one). While
// diagnostics are on, it is framed by "VIDEO_BACKEND_STEP_BEGIN | stage=..." and
// "VIDEO_BACKEND_STEP_END | stage=... | elapsed_ms=..." lines timed on `clock`; a failure
// to write either line never stops the step.
template <typename Step>
bool RunBackendStep(DiagnosticsSession* diagnostics, const wchar_t* stage, Step&& step,
                    const Clock& clock = SystemClock::Instance()) {
    auto run = [&step]() -> bool {
        if constexpr (std::is_void_v<std::invoke_result_t<Step&>>) {
            step();
            return true;
        } else {
            return static_cast<bool>(step());
        }
    };
    if (diagnostics == nullptr || !IsDiagnosticsOn(diagnostics)) return run();
    const std::uint64_t start = clock.Now();
    try {
        diagnostics->Log(L"VIDEO_BACKEND_STEP_BEGIN | stage=" + std::wstring(stage) + L" | thread=" +
                         std::to_wstring(GetCurrentThreadId()));
    } catch (...) {
        // A line that cannot be built or written must not keep the step from running.
    }
    const bool result = run();
    try {
        diagnostics->Log(L"VIDEO_BACKEND_STEP_END | stage=" + std::wstring(stage) + L" | thread=" +
                         std::to_wstring(GetCurrentThreadId()) + L" | elapsed_ms=" +
                         std::to_wstring(clock.Now() - start));
    } catch (...) {
        // The step has run; its result counts even when its end line is lost.
    }
    return result;
}
