// Decides the option list of every new libVLC instance from the user's RTX choices,
// the audio requests, the test and diagnostic environment switches (read at every
// build) and the runtime probes, with a one-line summary of that decision.
// User-interface thread only.
#pragma once

#include "diagnostics/DiagnosticsSession.h"
#include "engine/EngineCodes.h"
#include "engine/RuntimeFeatureProbes.h"

#include <functional>
#include <string>
#include <vector>

// What the engine's state contributes to the list.
struct LibVlcArgumentInputs {
    bool VsrRequested = false;
    bool HdrRequested = false;
    bool StrictVsrReconfigure = false;
    bool NativeOutput = false;          // the engine's output choice, which scRGB readiness follows
    bool HdrColorSpaceApplied = false;  // the engine's own output has an HDR colour space
    bool Sw420Disabled = false;
    AudioOutputChoice AudioOutput = AudioOutputChoice::Automatic;
    AudioClockChoice AudioClock = AudioClockChoice::Default;
    DiagnosticsSession* Diagnostics = nullptr;  // not owned; null means no logging
};

struct LibVlcArguments {
    std::vector<std::string> Options;  // in order; must outlive the libvlc_new that uses them
    std::wstring Summary;
    bool HdrGenerate = false;  // own output with "--d3d11-hdr-mode=generate"
    bool Fp16CallbackAuthorized = false;
    bool Sw420Vsr = false;  // "--q9-sw420-vsr" is in Options
};

// The runtime probe results the builder consults. The process-wide set probes the
// program's folder once per process; tests hand in their own answers.
struct RuntimeProbes {
    std::function<bool()> VsrWindowLive;
    std::function<bool()> TrueHdrPq10;
    std::function<RuntimeProbeResult()> CombinedVp;
    std::function<bool()> CombinedVpPlugin;
    std::function<RuntimeProbeResult()> Fp16;
    std::function<RuntimeProbeResult()> Sw420;

    static RuntimeProbes Process();
};

// Sets Q9_RTX_VSR_LIVE for the own output when the runtime has live VSR and logs
// "VLC_RUNTIME_IDENTITY | ..." when diagnostics are on; nothing else changes.
// `native`: the instance is for libVLC's own output.
LibVlcArguments BuildLibVlcArguments(const LibVlcArgumentInputs& inputs, bool native,
                                     const RuntimeProbes& probes = RuntimeProbes::Process());

// Q9_VIDEO_EXPERIMENTAL_FP16_CALLBACK is exactly "1".
bool IsExperimentalFp16CallbackRequested();
// The FP16 probe's reason when the opt-in is set, else "part880_regression_quarantine".
std::wstring Fp16RuntimeReason();
