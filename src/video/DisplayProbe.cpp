/*
 * Finds the display path that shows one monitor and reads its target's advanced colour state and
 * SDR white level, and writes the trace lines around a probe. The monitor's GDI device name is the
 * link: it is read first, then compared with the source name of every path until one matches. Each
 * platform call goes through the same timed step, so slow calls can be logged. A failure before
 * the match returns the initial values. The trace object is separate and only reports: Begin arms
 * it and End writes its closing line once.
 */
#include "video/DisplayProbe.h"

#include "diagnostics/DiagnosticsSession.h"

#include <vector>

namespace {

// A reported count above these limits ends the query before the vectors are sized, so a wild value
// cannot drive the allocation.
constexpr UINT32 kMaxPaths = 64;
constexpr UINT32 kMaxModes = 128;

std::wstring HandleText(HMONITOR monitor) { return std::to_wstring(reinterpret_cast<std::uintptr_t>(monitor)); }

bool Logging(DiagnosticsSession* diagnostics) { return video_step_detail::DiagnosticsOn(diagnostics); }

}  // namespace

DisplayConfigProbe ProbeDisplayConfig(VideoOutputPlatform& platform, const Clock& clock, HMONITOR monitor,
                                      DiagnosticsSession* diagnostics, std::uint64_t epoch) {
    DisplayConfigProbe result;
    if (monitor == nullptr) return result;
    auto step = [&](const char* stage, auto&& body) {
        return RunDisplayProbeStep(diagnostics, clock, epoch, stage, body);
    };

    MONITORINFOEXW info = {};
    // The size tells Windows that the longer structure with szDevice is wanted; the path loop
    // matches against that name.
    info.cbSize = sizeof(info);
    if (!step("get_monitor_info", [&] { return platform.ReadMonitorInfo(monitor, &info); })) return result;

    UINT32 pathCount = 0;
    UINT32 modeCount = 0;
    if (step("display_config_buffer_sizes",
             [&] { return platform.GetDisplayConfigBufferSizes(&pathCount, &modeCount); }) != ERROR_SUCCESS) {
        return result;
    }
    // No paths means nothing to match, but zero modes is accepted because the modes are never read
    // here.
    if (pathCount < 1 || pathCount > kMaxPaths || modeCount > kMaxModes) return result;
    std::vector<DISPLAYCONFIG_PATH_INFO> paths(pathCount);
    std::vector<DISPLAYCONFIG_MODE_INFO> modes(modeCount);
    // The counts go in as array capacities and come back as the entries written, so the loop
    // checks pathCount again together with the vector's size.
    if (step("query_display_config", [&] {
            return platform.QueryDisplayConfig(&pathCount, paths.data(), &modeCount, modes.data());
        }) != ERROR_SUCCESS) {
        return result;
    }

    // The same instantiation serves the three device-information steps.
    auto deviceInfo = [&](const char* stage, DISPLAYCONFIG_DEVICE_INFO_HEADER& header) {
        return step(stage, [&] { return platform.DisplayConfigGetDeviceInfo(&header); });
    };
    for (UINT32 i = 0; i < pathCount && i < paths.size(); ++i) {
        const DISPLAYCONFIG_PATH_INFO& path = paths[i];
        DISPLAYCONFIG_SOURCE_DEVICE_NAME source = {};
        source.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME;
        source.header.size = sizeof(source);
        source.header.adapterId = path.sourceInfo.adapterId;
        source.header.id = path.sourceInfo.id;
        // An unreadable source name only rules out this path; a later one may still match.
        if (deviceInfo("display_config_source_name", source.header) != ERROR_SUCCESS) continue;
        if (CompareStringOrdinal(source.viewGdiDeviceName, -1, info.szDevice, -1, TRUE) != CSTR_EQUAL) continue;

        // Colour state and white level belong to the target, so the ids now come from targetInfo,
        // not from sourceInfo as for the name.
        DISPLAYCONFIG_GET_ADVANCED_COLOR_INFO color = {};
        color.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_ADVANCED_COLOR_INFO;
        color.header.size = sizeof(color);
        color.header.adapterId = path.targetInfo.adapterId;
        color.header.id = path.targetInfo.id;
        if (deviceInfo("display_config_advanced_color_info", color.header) == ERROR_SUCCESS) {
            result.Found = true;
            // Bit 1 is the enabled flag, while bit 0 only says supported: 0x1 gives false, 0x3
            // gives true.
            result.AdvancedColorEnabled = (color.value & 0x2u) != 0;
        }
        DISPLAYCONFIG_SDR_WHITE_LEVEL white = {};
        white.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_SDR_WHITE_LEVEL;
        white.header.size = sizeof(white);
        white.header.adapterId = path.targetInfo.adapterId;
        white.header.id = path.targetInfo.id;
        // Read even when the colour query failed, so SdrWhiteScale can be valid while Found is
        // false.
        if (deviceInfo("display_config_sdr_white_level", white.header) == ERROR_SUCCESS && white.SDRWhiteLevel >= 100 &&
            white.SDRWhiteLevel <= 10000) {
            // The level is in thousandths of 80 nits: 2500 becomes 2.5, which is 200 nits. The
            // accepted range gives scales from 0.1 to 10.
            result.SdrWhiteScale = static_cast<float>(white.SDRWhiteLevel / 1000.0);
        }
        // The first path with this source name decides, even if one of its two reads failed.
        break;
    }
    return result;
}

// Resets the results of an earlier probe and clears Ended, without which End would write nothing.
// This happens before the logging checks, so the state is right even when no begin line is
// written.
void DisplayProbeTrace::Begin(DiagnosticsSession* diagnostics, std::uint64_t outputEpoch, HMONITOR monitor) {
    Diagnostics = diagnostics;
    OutputEpoch = outputEpoch;
    Monitor = monitor;
    Outcome = L"not_completed";
    Fresh = false;
    Hdr = false;
    StartTick = Ticks.Now();
    Ended = false;
    if (!IsVerboseStagesEnabled() || !Logging(Diagnostics)) return;
    try {
        Diagnostics->Log(L"DISPLAY_PROBE_BEGIN | output_epoch=" + std::to_wstring(OutputEpoch) + L" | monitor=" +
                         HandleText(Monitor) + L" | thread=" + std::to_wstring(GetCurrentThreadId()));
    } catch (...) {
        // A lost trace line never stops the probe.
    }
}

void DisplayProbeTrace::SetTarget(HMONITOR monitor) {
    Monitor = monitor;
    if (!IsVerboseStagesEnabled() || !Logging(Diagnostics)) return;
    try {
        Diagnostics->Log(L"DISPLAY_PROBE_TARGET | output_epoch=" + std::to_wstring(OutputEpoch) + L" | monitor=" +
                         HandleText(Monitor));
    } catch (...) {
        // A lost trace line never stops the probe.
    }
}

// Unlike the begin and target lines, this one needs only diagnostics, not verbose stages. Ended is
// set before logging, so the destructor cannot write a second line after an explicit call. The
// catch matters here: an exception leaving a noexcept function would end the process.
void DisplayProbeTrace::End() noexcept {
    if (Ended) return;
    Ended = true;
    if (!Logging(Diagnostics)) return;
    try {
        Diagnostics->Log(L"DISPLAY_PROBE_END | output_epoch=" + std::to_wstring(OutputEpoch) + L" | elapsed_ms=" +
                         std::to_wstring(Ticks.Now() - StartTick) + L" | fresh=" + (Fresh ? L"1" : L"0") + L" | hdr=" +
                         (Hdr ? L"1" : L"0") + L" | outcome=" + Outcome);
    } catch (...) {
        // A lost trace line never stops the probe.
    }
}
