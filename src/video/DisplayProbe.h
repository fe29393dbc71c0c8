// The parts of the display probe that need no output object: the display-configuration
// query of one monitor (advanced colour and SDR white level), the probe's trace of begin,
// target and end lines, and its timed-step wrapper. D3D11VideoOutput::ProbeDisplay uses
// them on the user-interface thread; the lines only report, they never change an answer.
#pragma once

#include "common/Clock.h"
#include "video/VideoOutputPlatform.h"
#include "video/VideoResizeStep.h"

#include <windows.h>

#include <cstdint>

class DiagnosticsSession;

struct DisplayConfigProbe {
    bool Found = false;  // the advanced-colour query for the monitor's target succeeded
    bool AdvancedColorEnabled = false;
    float SdrWhiteScale = -1.0f;  // SDR white level over 80 nits; -1 until a valid level is read
};

// Advanced colour and SDR white level of the display target that shows monitor. At most
// 64 active paths and 128 modes are accepted; any failure leaves the initial values.
DisplayConfigProbe ProbeDisplayConfig(VideoOutputPlatform& platform, const Clock& clock, HMONITOR monitor,
                                      DiagnosticsSession* diagnostics, std::uint64_t epoch);

// One probe's trace, on the probe's stack: the end line is written when it goes out of
// scope, also when an exception passes, with outcome "not_completed" unless it was set.
class DisplayProbeTrace {
public:
    explicit DisplayProbeTrace(const Clock& clock) : Ticks(clock) {}
    ~DisplayProbeTrace() { End(); }
    DisplayProbeTrace(const DisplayProbeTrace&) = delete;
    DisplayProbeTrace& operator=(const DisplayProbeTrace&) = delete;

    void Begin(DiagnosticsSession* diagnostics, std::uint64_t outputEpoch, HMONITOR monitor);
    void SetTarget(HMONITOR monitor);
    void End() noexcept;

    const wchar_t* Outcome = L"not_completed";
    bool Fresh = false;  // the probe ran to the end
    bool Hdr = false;    // it found an HDR colour space

private:
    const Clock& Ticks;
    DiagnosticsSession* Diagnostics = nullptr;  // not owned; null means no lines
    std::uint64_t OutputEpoch = 0;
    HMONITOR Monitor = nullptr;
    std::uint64_t StartTick = 0;
    bool Ended = true;  // nothing begun, or the end line is out
};

// Runs body and returns its result. With diagnostics on, the end line is written when the
// step took 12 ms or more, and begin and end lines for every step under
// Q9_VIDEO_VERBOSE_STAGES=1.
template <typename Body>
auto RunDisplayProbeStep(DiagnosticsSession* diagnostics, const Clock& clock, std::uint64_t epoch, const char* stage,
                         Body&& body) {
    const std::uint64_t start = clock.Now();
    const bool verbose = IsVerboseStagesEnabled();
    if (verbose && video_step_detail::DiagnosticsOn(diagnostics)) {
        video_step_detail::WriteBegin(L"DISPLAY_PROBE_STEP_BEGIN", diagnostics, epoch, stage);
    }
    auto result = body();
    const std::uint64_t elapsed = clock.Now() - start;
    if ((verbose || elapsed >= 12) && video_step_detail::DiagnosticsOn(diagnostics)) {
        video_step_detail::WriteEnd(L"DISPLAY_PROBE_STEP_END", diagnostics, epoch, stage, elapsed);
    }
    return result;
}
