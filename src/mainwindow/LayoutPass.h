// The main window's layout pass, PlayerHostWindow::LayoutChildren (LayoutPass.cpp): which
// passes write their diagnostics lines, and the wrapper that runs and times each of its
// steps. The pass and its steps are the only callers; UI thread only.
#pragma once

#include "common/Clock.h"

#include <windows.h>

#include <cstdint>

class DiagnosticsSession;

// What a pass reads before its steps; compared with the inputs of the last logged pass.
struct LayoutInputs {
    HMONITOR Monitor = nullptr;
    std::uint32_t Dpi = 0;
    std::uint32_t Width = 0;  // the client size, at least 1 x 1
    std::uint32_t Height = 0;
    bool ResizePending = false;  // the player's own output owes a swap-chain resize
};

// While diagnostics are on, a pass is logged when its monitor, DPI or size differs from
// the last logged pass, or when a resize became pending since; a resize that stopped
// being pending alone is not worth a line.
bool IsLayoutPassLogged(bool diagnosticsOn, const LayoutInputs& current, const LayoutInputs& lastLogged);

// What each step of one pass is told. An unlogged pass has serial 0 and never reads
// the clock.
struct LayoutStepContext {
    bool Logged = false;
    DiagnosticsSession* Diagnostics = nullptr;
    const Clock* Time = nullptr;
    std::uint64_t Serial = 0;
    DWORD ThreadId = 0;
};

namespace layout_step_detail {
// Q9_VIDEO_VERBOSE_STAGES exists (any value); read again at every call.
bool VerboseStagesRequested();
// A line that cannot be built is dropped; the step still runs.
void WriteStepBegin(const LayoutStepContext& context, const wchar_t* stage) noexcept;
void WriteStepEnd(const LayoutStepContext& context, const wchar_t* stage, std::uint64_t elapsedMs) noexcept;
}  // namespace layout_step_detail

// Runs `body` once. In a logged pass the step writes its end line when it took 12 ms or
// more, and a begin and an end line whenever Q9_VIDEO_VERBOSE_STAGES exists.
template <typename Body>
void RunTimedLayoutStep(const LayoutStepContext& context, const wchar_t* stage, Body&& body) {
    if (!context.Logged) {
        body();
        return;
    }
    const std::uint64_t start = context.Time->Now();
    if (layout_step_detail::VerboseStagesRequested()) layout_step_detail::WriteStepBegin(context, stage);
    body();
    const std::uint64_t elapsed = context.Time->Now() - start;
    if (elapsed < 12 && !layout_step_detail::VerboseStagesRequested()) return;
    layout_step_detail::WriteStepEnd(context, stage, elapsed);
}
