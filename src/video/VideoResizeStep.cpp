/*
 * Decides whether step lines are written and builds them for RunVideoResizeStep, which asks
 * DiagnosticsOn before it calls the writers because they use diagnostics without a null check.
 */
#include "video/VideoResizeStep.h"

#include "diagnostics/DiagnosticsSession.h"

bool IsVerboseStagesEnabled() {
    static const bool enabled = [] {
        wchar_t value[4] = {};
        // The length excludes the terminator when the value fits, so 1 means exactly one
        // character: "10" gives 2, and an unset or empty variable gives 0.
        const DWORD length = GetEnvironmentVariableW(L"Q9_VIDEO_VERBOSE_STAGES", value, 4);
        return length == 1 && value[0] == L'1';
    }();
    return enabled;
}

namespace video_step_detail {

bool DiagnosticsOn(DiagnosticsSession* diagnostics) { return diagnostics != nullptr && diagnostics->IsEnabled(); }

void WriteBegin(const wchar_t* tag, DiagnosticsSession* diagnostics, std::uint64_t epoch, const char* stage) noexcept {
    // Building the line can throw when memory runs out, and the writers are noexcept, so an
    // exception let out here would end the process.
    try {
        std::wstring line = std::wstring(tag) + L" | stage=";
        for (const char* c = stage; *c != '\0'; ++c) line += static_cast<wchar_t>(*c);
        line += L" | output_epoch=" + std::to_wstring(epoch);
        diagnostics->Log(line);
    } catch (...) {
        // A lost step line never stops the step.
    }
}

void WriteEnd(const wchar_t* tag, DiagnosticsSession* diagnostics, std::uint64_t epoch, const char* stage,
              std::uint64_t elapsedMs) noexcept {
    try {
        std::wstring line = std::wstring(tag) + L" | stage=";
        for (const char* c = stage; *c != '\0'; ++c) line += static_cast<wchar_t>(*c);
        line += L" | output_epoch=" + std::to_wstring(epoch) + L" | thread=" + std::to_wstring(GetCurrentThreadId()) +
                L" | elapsed_ms=" + std::to_wstring(elapsedMs);
        diagnostics->Log(line);
    } catch (...) {
        // A lost step line never stops the step.
    }
}

}  // namespace video_step_detail
