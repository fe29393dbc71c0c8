// The texts the main window builds for diagnostics, as pure functions of a source record
// that PlayerHostWindow fills from the engine and its own state: the multi-line text of
// the diagnostics display, the one-line stream description of the status line with the
// video's aspects and the window re-fit rule, and the five-second resolution sample
// (display line and "RESOLUTION_SAMPLE" log line). Any thread may call them.
#pragma once

#include "engine/EngineCodes.h"
#include "engine/EngineStateRecords.h"
#include "engine/MediaStreamInfo.h"

#include <cstdint>
#include <string>

// Everything the diagnostics display's text reads. Parts whose component is not built
// keep the empty value.
struct DiagnosticsTextSource {
    std::wstring MediaPath;  // the engine's current path; empty without a file
    bool Playing = false;
    std::int64_t TimeUs = -1;
    std::int64_t LengthUs = -1;
    std::wstring FrameRateLine;  // as the UI poll last built it
    AudioOutputChoice AudioRequest = AudioOutputChoice::Automatic;
    std::wstring AudioPath;    // VlcBackend::DescribeAudioPath
    std::wstring OutputLabel;  // VlcBackend::OutputLabel
    bool MediaControlsRegistered = false;
    OutputModeState Display;
    bool ChromeComposited = false;
    bool SettingsComposited = false;
    std::wstring SettingsFailure;
    HudGlassState Glass;
    std::wstring GalleryState;  // PlayerGallery::GridStateText
    bool WelcomeExists = false;
    bool WelcomeShowing = false;  // awaiting the first frame
    std::uint32_t WelcomeWidth = 0;
    std::uint32_t WelcomeHeight = 0;
    bool WelcomeVisible = false;
    bool AdaptiveRequested = false;
    GlassLuminanceSnapshot Luminance;
    bool NativeOutput = false;
    RendererStatsSnapshot Stats;
    std::wstring ResolutionLine;  // shown when not empty and made for MediaPath
    std::wstring ResolutionPath;
    bool VsrRequested = false;
    std::int32_t VsrStatus = 0;  // of the RTX request state: 2 verified
    bool HdrRequested = false;
    bool HdrColorSpaceApplied = false;
    std::int32_t HdrStatus = 0;  // 2 frame observed, 3 unavailable with SDR recovered
    bool HostHdrRequested = false;
    std::wstring HdrFailureText;
    std::wstring LastErrorText;
};

std::wstring BuildDiagnosticsText(const DiagnosticsTextSource& source);

// "Video: ..." · "Audio: ..." · "Output: ..." for the parts that are not empty.
std::wstring BuildStreamInfoText(const MediaStreamInfo& info, const std::wstring& decodeLabel);

struct StreamAspects {
    float Storage = 0.0f;  // width / height; 0 without a video size
    float Display = 0.0f;  // corrected by the sample aspect
};
StreamAspects ComputeStreamAspects(const MediaStreamInfo& info);
// The window fitted at `fittedAspect` needs fitting again for a display aspect that
// differs by more than 1 %.
bool NeedsWindowRefit(double fittedAspect, double displayAspect);

// Everything a resolution sample reads.
struct ResolutionSampleSource {
    MediaStreamInfo Media;
    LogEvidence Evidence;
    RendererStatsSnapshot Stats;
    bool NativeOutput = false;
    RendererProcessingStatus Processing;
    bool HostHdrRequested = false;   // VlcBackend::IsHostHdrRequested
    bool HostHdrPresented = false;   // VlcBackend::IsHostHdrActive
    std::wstring UnsupportedChroma;  // VlcBackend::GetUnsupportedUpscaleChroma
    bool Pq10HdrPresented = false;   // a PQ10 swap chain with an HDR colour space applied
    bool MonitorPq = false;
    bool VsrRequested = false;
    VideoViewMode ViewMode = VideoViewMode::Fit;
    bool Fullscreen = false;
    bool WindowAspectCrop = false;
    bool WindowAspectHysteresis = false;
    bool WindowAspectPending = false;
};

struct ResolutionSample {
    std::wstring DisplayLine;  // "Resolution (5s): ..."
    std::wstring LogLine;      // "RESOLUTION_SAMPLE | ..."
};
ResolutionSample BuildResolutionSample(const ResolutionSampleSource& source);
