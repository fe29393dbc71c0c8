/*
 * Each build reads the environment switches afresh, combines them with the engine's requests into
 * gates, and asks a runtime probe only once its gate is open. Later assignments override earlier
 * ones, so the order of the decisions sets their precedence. The results then feed two outputs:
 * the options libVLC receives and a summary that also records requests which were refused. Some
 * probe results reach only the summary or the log and add no option.
 */
#include "engine/LibVlcArguments.h"

#include "common/EnvironmentSwitches.h"
#include "engine/BackendStep.h"

#include <windows.h>

namespace {

// Exactly the one-character value `digit`.
bool EnvIsExactly(const wchar_t* name, wchar_t digit) {
    // A value that fits returns its length without the terminator, and a longer one returns the
    // size it needs, so a result of 1 means exactly one character. "10" returns 2 and an unset
    // variable 0; both fail.
    wchar_t value[4] = {};
    return GetEnvironmentVariableW(name, value, 4) == 1 && value[0] == digit;
}

std::wstring SamplerSetting() {
    wchar_t value[32] = {};
    // An unset, empty or over-long value (more than 31 characters) counts as "auto"; a readable
    // but unknown one is reported as "invalid_auto".
    const DWORD length = GetEnvironmentVariableW(L"Q9_D3D11_S0_SAMPLER", value, 32);
    const std::wstring sampler = length >= 1 && length <= 31 ? std::wstring(value, length) : L"auto";
    return sampler == L"auto" || sampler == L"point" || sampler == L"linear" ? sampler : L"invalid_auto";
}

const wchar_t* Flag(bool on) { return on ? L"1" : L"0"; }

}  // namespace

RuntimeProbes RuntimeProbes::Process() {
    return RuntimeProbes{&IsVsrWindowLiveRuntimeAvailable,           &IsTrueHdrPq10RuntimeAvailable,
                         [] { return GetCombinedVpRuntimeProbe(); }, &IsCombinedVpPluginAvailable,
                         [] { return GetFp16RuntimeProbe(); },       [] { return GetSw420RuntimeProbe(); }};
}

bool IsExperimentalFp16CallbackRequested() { return EnvIsExactly(L"Q9_VIDEO_EXPERIMENTAL_FP16_CALLBACK", L'1'); }

std::wstring Fp16RuntimeReason() {
    return IsExperimentalFp16CallbackRequested() ? GetFp16RuntimeProbe().Reason : L"part880_regression_quarantine";
}

LibVlcArguments BuildLibVlcArguments(const LibVlcArgumentInputs& inputs, bool native, const RuntimeProbes& probes) {
    const bool testSdr = EnvFlagIsOne(L"Q9_VIDEO_TEST_SDR");
    const bool testSoftware = EnvFlagIsOne(L"Q9_VIDEO_TEST_SOFTWARE_DECODER");
    const bool testNativeD3d11 = EnvFlagIsOne(L"Q9_VIDEO_TEST_NATIVE_D3D11");
    const bool testSdrSuper = EnvFlagIsOne(L"Q9_VIDEO_TEST_SDR_SUPER");
    const bool testHdrAuto = EnvFlagIsOne(L"Q9_VIDEO_TEST_HDR_AUTO");
    const bool testLinear = EnvFlagIsOne(L"Q9_VIDEO_TEST_LINEAR");
    const bool vsr = inputs.VsrRequested;
    const bool hdr = inputs.HdrRequested;
    const bool strict = inputs.StrictVsrReconfigure;

    // The native output is tested first, so its builds skip this probe.
    const bool vsrLiveRuntime = !native && probes.VsrWindowLive();
    const bool liveVsr = vsrLiveRuntime && !strict;
    // The value follows the VSR request, not liveVsr, so a strict reconfigure still updates it.
    // Without the live runtime, or for the native output, the variable keeps its earlier value.
    if (vsrLiveRuntime) SetEnvironmentVariableW(L"Q9_RTX_VSR_LIVE", vsr ? L"1" : L"0");

    // With the live runtime, super mode stays on even while VSR is off. The SDR-super test can
    // override the SDR test, except in a strict reconfigure without VSR, and the linear test is
    // applied last so that it beats both.
    bool super = !testSdr && (vsr || liveVsr);
    if (testSdrSuper && !(strict && !vsr)) super = true;
    if (testLinear) super = false;

    // Uses the engine's output choice rather than `native`; the two can differ, which is why the
    // gates below test `native` as well.
    const bool scrgbReady = !inputs.NativeOutput && inputs.HdrColorSpaceApplied;

    const bool optIn = EnvFlagIsOne(L"Q9_VIDEO_EXPERIMENTAL_FP16_CALLBACK");
    const bool disabled = EnvFlagIsOne(L"Q9_VIDEO_DISABLE_FP16_CALLBACK");
    bool fp16Verified = false;
    std::wstring fp16Reason;
    RuntimeProbeResult fp16;
    // The probe runs only when every condition holds. Otherwise the reason names the first
    // obstacle in the order of the branches, so by the time scrgbReady is tested alone, the
    // disable switch is the only cause left.
    if (optIn && !native && hdr && scrgbReady && !disabled) {
        fp16 = probes.Fp16();
        fp16Verified = fp16.Verified;
        fp16Reason = fp16.Reason;
    } else if (!optIn) {
        fp16Reason = L"part880_regression_quarantine";
    } else if (native) {
        fp16Reason = L"native_output";
    } else if (!hdr) {
        fp16Reason = L"hdr_not_requested";
    } else if (scrgbReady) {
        fp16Reason = L"emergency_disabled";
    } else {
        fp16Reason = L"scrgb_not_ready";
    }
    const bool formatPatchStaged = fp16Verified;

    const wchar_t* hdrMode = testSdr ? L"never" : L"auto";
    bool truehdrVerified = false;
    // The probe comes last in the chain, so it is asked only when "generate" is otherwise allowed.
    if (!native && hdr && scrgbReady && !testSdr && !testHdrAuto && probes.TrueHdrPq10()) {
        hdrMode = L"generate";
        truehdrVerified = true;
    }
    // The condition above already keeps "generate" out under this test; what this line changes is
    // the "never" of the SDR test, which becomes "auto".
    if (testHdrAuto) hdrMode = L"auto";

    const bool sw420ExplicitOff = EnvIsExactly(L"Q9_VIDEO_SW420_VSR_EXPERIMENTAL", L'0');
    // An explicit "0" beats everything, then a VSR request or live VSR turns it on. A strict
    // reconfigure without VSR turns it off whatever the variable says; the variable can turn it on
    // only after those cases.
    bool sw420Requested;
    if (sw420ExplicitOff) sw420Requested = false;
    else if (vsr || liveVsr) sw420Requested = true;
    else if (strict) sw420Requested = false;
    else sw420Requested = EnvFlagIsOne(L"Q9_VIDEO_SW420_VSR_EXPERIMENTAL");

    const bool combinedApplicable = !native && vsr && hdr && scrgbReady && !testSdr && !testLinear;
    RuntimeProbeResult combined;
    if (combinedApplicable) combined = probes.CombinedVp();
    // Goes into the summary only; no option depends on it.
    const bool combinedVerified = combinedApplicable && combined.Verified;

    bool sw420Verified = false;
    RuntimeProbeResult sw420;
    if (sw420Requested) {
        // Both probes are asked even when the first fails, and both must succeed.
        const bool plugin = probes.CombinedVpPlugin();
        sw420 = probes.Sw420();
        sw420Verified = plugin && sw420.Verified;
    }

    LibVlcArguments result;
    // Being verified is not enough. With the variable set but neither VSR nor live VSR, the
    // summary can show sw420_vsr_runtime_verified=1 next to sw420_vsr_experimental=0.
    result.Sw420Vsr = sw420Verified && (vsr || liveVsr) && !native && !inputs.Sw420Disabled;
    // The std::wstring makes this compare text; two bare pointers would compare addresses.
    result.HdrGenerate = !native && std::wstring(hdrMode) == L"generate";
    const bool forceD3d11 = testNativeD3d11 && native;
    const AudioOutputChoice audioOutput = inputs.AudioOutput;
    const AudioClockChoice audioClock = inputs.AudioClock;

    std::vector<std::string>& options = result.Options;
    options.push_back("--no-video-title-show");
    options.push_back("--sub-margin=132");
    options.push_back(!native || testSdr ? "--verbose=2" : "--verbose=1");
    options.push_back(super ? "--d3d11-upscale-mode=super" : "--d3d11-upscale-mode=linear");
    // Copying wide characters into a narrow string is lossless here because hdrMode is one of
    // three ASCII literals.
    options.push_back("--d3d11-hdr-mode=" + std::string(hdrMode, hdrMode + wcslen(hdrMode)));
    options.push_back("--stats");
    // The automatic choice has no module, so no --aout is passed and libVLC picks the output
    // itself.
    if (const char* module = AudioOutputModule(audioOutput)) options.push_back(std::string("--aout=") + module);
    if (audioClock == AudioClockChoice::Input) options.push_back("--clock-master=input");
    if (result.Sw420Vsr) options.push_back("--q9-sw420-vsr");
    if (testSoftware) options.push_back("--avcodec-hw=none");
    if (forceD3d11) options.push_back("--vout=direct3d11");

    const std::wstring sampler = SamplerSetting();
    std::wstring& s = result.Summary;
    s = std::wstring(L"output=") + (native ? L"native" : L"callback");
    s += L" sdr=" + std::wstring(Flag(testSdr));
    s += L" software_requested=" + std::wstring(Flag(testSoftware));
    s += std::wstring(L" combined_vp_probe=") + (combinedApplicable ? L"checked" : L"not_applicable");
    s += L" combined_vp_binary_verified=" + std::wstring(Flag(combinedVerified));
    s += L" combined_vp_fingerprint=" + (combinedVerified ? combined.Fingerprint : std::wstring(L"none"));
    s += L" strict_vsr_reconfigure=" + std::wstring(Flag(strict));
    s += L" sw420_vsr_requested=" + std::wstring(Flag(sw420Requested));
    s += L" sw420_vsr_explicit_off=" + std::wstring(Flag(sw420ExplicitOff));
    s += L" sw420_vsr_runtime_verified=" + std::wstring(Flag(sw420Verified));
    s += L" sw420_vsr_experimental=" + std::wstring(Flag(result.Sw420Vsr));
    s += L" hdr_requested=" + std::wstring(Flag(hdr));
    s += L" fp16_scrgb_ready=" + std::wstring(Flag(scrgbReady));
    s += L" fp16_format_patch_staged=" + std::wstring(Flag(formatPatchStaged));
    s += L" fp16_callback_authorized=0";
    s += L" truehdr_pq10_runtime_verified=" + std::wstring(Flag(truehdrVerified));
    s += L" fp16_experimental_opt_in=" + std::wstring(Flag(optIn));
    s += L" fp16_emergency_disabled=" + std::wstring(Flag(disabled));
    s += L" fp16_runtime_reason=" + fp16Reason;
    s += std::wstring(L" upscale=") + (super ? L"super" : L"linear");
    s += L" s0_sampler=" + sampler;
    // "auto" and "invalid_auto" both take effect as linear.
    s += std::wstring(L" s0_effective=") + (sampler == L"point" ? L"point" : L"linear");
    s += L" s1_sampler=point";
    s += L" hdr_mode=" + std::wstring(hdrMode);
    s += L" force_d3d11=" + std::wstring(Flag(forceD3d11));
    s += L" sub_margin_source_px=132 subpicture_plane=vlc_precomposited";
    s += std::wstring(L" audio_output_request=") + AudioOutputRequestName(audioOutput);
    s += std::wstring(L" audio_clock_request=") + (audioClock == AudioClockChoice::Input ? L"input" : L"default");
    s += L" actual_wasapi_format=unverified";

    // Records the FP16 and software 4:2:0 fingerprints, which the summary leaves out.
    if (DiagnosticsSession* diagnostics = inputs.Diagnostics; IsDiagnosticsOn(diagnostics)) {
        diagnostics->Log(L"VLC_RUNTIME_IDENTITY | fp16_verified=" + std::wstring(Flag(fp16Verified)) +
                         L" | fp16_fingerprint=" + (fp16Verified ? fp16.Fingerprint : std::wstring(L"none")) +
                         L" | sw420_verified=" + Flag(sw420Verified) + L" | sw420_fingerprint=" +
                         (sw420Verified ? sw420.Fingerprint : std::wstring(L"none")));
    }
    return result;
}
