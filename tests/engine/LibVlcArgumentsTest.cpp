// The libVLC option list and its summary, from the engine's settings, the environment
// switches and given probe answers.
#include "engine/LibVlcArguments.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

using Options = std::vector<std::string>;

// The environment belongs to the whole process, so a switch set on the machine or left behind by
// an earlier test would change the option list. A switch that is missing here is neither cleared
// before a test nor after it, so a new one has to be added to this list. Q9_RTX_VSR_LIVE is
// included because BuildLibVlcArguments writes it as well.
const wchar_t* const kSwitches[] = {L"Q9_VIDEO_TEST_SDR",
                                    L"Q9_VIDEO_TEST_SOFTWARE_DECODER",
                                    L"Q9_VIDEO_TEST_NATIVE_D3D11",
                                    L"Q9_VIDEO_TEST_SDR_SUPER",
                                    L"Q9_VIDEO_TEST_HDR_AUTO",
                                    L"Q9_VIDEO_TEST_LINEAR",
                                    L"Q9_D3D11_S0_SAMPLER",
                                    L"Q9_VIDEO_DISABLE_FP16_CALLBACK",
                                    L"Q9_VIDEO_EXPERIMENTAL_FP16_CALLBACK",
                                    L"Q9_VIDEO_SW420_VSR_EXPERIMENTAL",
                                    L"Q9_RTX_VSR_LIVE"};

// Clears every switch, then sets the given ones for the life of the object.
class Environment {
public:
    // With the default empty list every switch is simply unset, which is how the tests of the
    // default behaviour begin. A null value makes SetEnvironmentVariableW delete the variable,
    // which is not the same as setting it to "0".
    explicit Environment(std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> values = {}) {
        for (const wchar_t* name : kSwitches) SetEnvironmentVariableW(name, nullptr);
        // Runs after the clearing, so the given pairs are the only listed switches left set. A
        // name outside kSwitches would be set here but never removed.
        for (const auto& [name, value] : values) SetEnvironmentVariableW(name, value);
    }
    // Removes the switches and does not bring back values from before the constructor. It also
    // drops what a test or the code under test wrote in the meantime. Two overlapping objects
    // would disturb each other, since the inner one wipes the values of the outer.
    ~Environment() {
        for (const wchar_t* name : kSwitches) SetEnvironmentVariableW(name, nullptr);
    }
};

// The tests fill this by position, so the field order is part of their meaning: {true} turns on
// VsrLive alone and {false, true} turns on TrueHdr alone. A new field belongs at the end, or the
// existing rows silently change what they test.
struct ProbeAnswers {
    bool VsrLive = false;
    bool TrueHdr = false;
    bool Combined = false;
    bool CombinedPlugin = false;
    bool Fp16 = false;
    bool Sw420 = false;
};

// Replaces the real probes with fixed answers, so the results don't depend on the machine. Each
// lambda copies the answers, because the argument is often a temporary such as Probes({true}) that
// is gone before the probes are called.
RuntimeProbes Probes(const ProbeAnswers& a) {
    // A failed result leaves the fingerprint untouched, and the summary must then print "none".
    // The failure reason is the text that the FP16 test expects to find again in the summary.
    auto result = [](bool verified, const wchar_t* fingerprint) {
        RuntimeProbeResult r;
        r.Verified = verified;
        if (verified) r.Fingerprint = fingerprint;
        r.Reason = verified ? L"verified" : L"format_marker_missing_or_mismatch";
        return r;
    };
    // The order has to match the members of RuntimeProbes. Three entries return a plain bool and
    // three a full result, so swapping two of the same kind would still compile.
    return RuntimeProbes{[a] { return a.VsrLive; },
                         [a] { return a.TrueHdr; },
                         [a, result] { return result(a.Combined, L"00112233aabbccdd"); },
                         [a] { return a.CombinedPlugin; },
                         [a, result] { return result(a.Fp16, L"fp16fp16fp16fp16"); },
                         [a, result] { return result(a.Sw420, L"5420542054205420"); }};
}

// A flag added to ProbeAnswers would be false here until this list gets another true.
const ProbeAnswers kAllPass{true, true, true, true, true, true};

// The value of `key` in a summary line of "key=value" pairs.
std::wstring SummaryValue(const std::wstring& summary, const std::wstring& key) {
    // The space in front makes the key match as a whole: looking for "requested" does not hit
    // "hdr_requested=0". The summary is padded with the same space so that its first pair can be
    // found too.
    const std::wstring needle = L" " + key + L"=";
    const std::wstring padded = L" " + summary;
    const size_t at = padded.find(needle);
    if (at == std::wstring::npos) return L"<missing>";
    const size_t start = at + needle.size();
    // In " output=native sdr=0" the value starts at 8 and the next space is at 14, which gives the
    // six characters "native". For the last pair the search finds no space, and substr cuts the
    // huge count down to the rest of the text.
    return padded.substr(start, padded.find(L' ', start) - start);
}

// A variable that is set but empty also has length 0 and reads as "<unset>". The buffer takes
// values of up to 63 characters.
std::wstring Env(const wchar_t* name) {
    wchar_t value[64] = {};
    const DWORD length = GetEnvironmentVariableW(name, value, 64);
    return length == 0 ? L"<unset>" : std::wstring(value, length);
}

TEST(LibVlcArguments, DefaultsForTheOwnOutput) {
    Environment env;
    LibVlcArgumentInputs inputs;
    const LibVlcArguments args = BuildLibVlcArguments(inputs, false, Probes({}));
    // Comparing the whole vector fixes the order too, on which other tests rely when they read
    // entries 3, 4 and 6 by index. The engine's own output asks for verbosity 2, the native one
    // for 1.
    EXPECT_EQ(args.Options, (Options{"--no-video-title-show", "--sub-margin=132", "--verbose=2",
                                     "--d3d11-upscale-mode=linear", "--d3d11-hdr-mode=auto", "--stats"}));
    // The full text is compared only here, so a renamed, added or moved key fails in this test,
    // while the others look up single keys.
    EXPECT_EQ(args.Summary,
              L"output=callback sdr=0 software_requested=0 combined_vp_probe=not_applicable "
              L"combined_vp_binary_verified=0 combined_vp_fingerprint=none strict_vsr_reconfigure=0 "
              L"sw420_vsr_requested=0 sw420_vsr_explicit_off=0 sw420_vsr_runtime_verified=0 "
              L"sw420_vsr_experimental=0 hdr_requested=0 fp16_scrgb_ready=0 fp16_format_patch_staged=0 "
              L"fp16_callback_authorized=0 truehdr_pq10_runtime_verified=0 fp16_experimental_opt_in=0 "
              L"fp16_emergency_disabled=0 fp16_runtime_reason=part880_regression_quarantine upscale=linear "
              L"s0_sampler=auto s0_effective=linear s1_sampler=point hdr_mode=auto force_d3d11=0 "
              L"sub_margin_source_px=132 subpicture_plane=vlc_precomposited audio_output_request=auto "
              L"audio_clock_request=default actual_wasapi_format=unverified");
    EXPECT_FALSE(args.HdrGenerate);
    EXPECT_FALSE(args.Fp16CallbackAuthorized);
    EXPECT_FALSE(args.Sw420Vsr);
    EXPECT_EQ(Env(L"Q9_RTX_VSR_LIVE"), L"<unset>");
}

// Everything is requested and every probe passes, yet HDR generation and software VSR must stay
// off, because the second argument selects the native output. The VSR request still turns the
// upscale mode to "super".
TEST(LibVlcArguments, NativeOutputWithoutSwitches) {
    Environment env;
    LibVlcArgumentInputs inputs;
    inputs.VsrRequested = inputs.HdrRequested = true;
    inputs.HdrColorSpaceApplied = true;
    const LibVlcArguments args = BuildLibVlcArguments(inputs, true, Probes(kAllPass));
    EXPECT_EQ(args.Options, (Options{"--no-video-title-show", "--sub-margin=132", "--verbose=1",
                                     "--d3d11-upscale-mode=super", "--d3d11-hdr-mode=auto", "--stats"}));
    EXPECT_FALSE(args.HdrGenerate);
    EXPECT_FALSE(args.Sw420Vsr);
    EXPECT_EQ(SummaryValue(args.Summary, L"output"), L"native");
    // The reason is not "native_output": without the experimental switch the missing opt-in is
    // reported first.
    EXPECT_EQ(SummaryValue(args.Summary, L"fp16_runtime_reason"), L"part880_regression_quarantine");
    EXPECT_EQ(Env(L"Q9_RTX_VSR_LIVE"), L"<unset>");  // the native output never changes it
}

// Neighbouring rows mostly differ in one condition, so a failure points at one rule: the
// "generate" row loses its mode once the probe fails or scRGB is missing. The switch rows show
// that the first character decides, as "10" counts and "01" does not, but that a value of eight
// characters is ignored even if it starts with 1.
TEST(LibVlcArguments, UpscaleAndHdrModeFollowRequestsSwitchesAndProbes) {
    const struct {
        const char* Name;
        std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> Env;
        // The four flags in each row stand in this order: VSR request, HDR request, strict
        // reconfigure, scRGB colour space applied.
        bool Vsr, Hdr, Strict, ScRgb;
        ProbeAnswers Answers;
        const char* Upscale;
        const char* HdrMode;
        bool Generate;
    } cases[] = {
        {"vsr", {}, true, false, false, false, {}, "super", "auto", false},
        {"live vsr runtime", {}, false, false, false, false, {true}, "super", "auto", false},
        {"strict live vsr", {}, false, false, true, false, {true}, "linear", "auto", false},
        {"sdr test", {{L"Q9_VIDEO_TEST_SDR", L"1"}}, true, false, false, false, {}, "linear", "never", false},
        {"sdr super", {{L"Q9_VIDEO_TEST_SDR_SUPER", L"1"}}, false, false, false, false, {}, "super", "auto", false},
        {"sdr super, strict without vsr",
         {{L"Q9_VIDEO_TEST_SDR_SUPER", L"1"}},
         false,
         false,
         true,
         false,
         {},
         "linear",
         "auto",
         false},
        {"linear wins",
         {{L"Q9_VIDEO_TEST_LINEAR", L"1"}, {L"Q9_VIDEO_TEST_SDR_SUPER", L"1"}},
         true,
         false,
         false,
         false,
         {},
         "linear",
         "auto",
         false},
        {"switch value 10 counts",
         {{L"Q9_VIDEO_TEST_LINEAR", L"10"}},
         true,
         false,
         false,
         false,
         {},
         "linear",
         "auto",
         false},
        {"switch value 01 does not",
         {{L"Q9_VIDEO_TEST_LINEAR", L"01"}},
         true,
         false,
         false,
         false,
         {},
         "super",
         "auto",
         false},
        {"8-character switch does not",
         {{L"Q9_VIDEO_TEST_LINEAR", L"11111111"}},
         true,
         false,
         false,
         false,
         {},
         "super",
         "auto",
         false},
        {"generate", {}, false, true, false, true, {false, true}, "linear", "generate", true},
        {"generate needs the probe", {}, false, true, false, true, {}, "linear", "auto", false},
        {"generate needs scRGB", {}, false, true, false, false, {false, true}, "linear", "auto", false},
        {"hdr auto wins",
         {{L"Q9_VIDEO_TEST_HDR_AUTO", L"1"}},
         false,
         true,
         false,
         true,
         {false, true},
         "linear",
         "auto",
         false},
        {"hdr auto over sdr",
         {{L"Q9_VIDEO_TEST_HDR_AUTO", L"1"}, {L"Q9_VIDEO_TEST_SDR", L"1"}},
         false,
         true,
         false,
         true,
         {false, true},
         "linear",
         "auto",
         false},
    };
    for (const auto& c : cases) {
        // Made anew for each row, so neither the row's switches nor a value written to
        // Q9_RTX_VSR_LIVE reaches the next one.
        Environment env(c.Env);
        LibVlcArgumentInputs inputs;
        inputs.VsrRequested = c.Vsr;
        inputs.HdrRequested = c.Hdr;
        inputs.StrictVsrReconfigure = c.Strict;
        inputs.HdrColorSpaceApplied = c.ScRgb;
        const LibVlcArguments args = BuildLibVlcArguments(inputs, false, Probes(c.Answers));
        EXPECT_EQ(args.Options[3], std::string("--d3d11-upscale-mode=") + c.Upscale) << c.Name;
        EXPECT_EQ(args.Options[4], std::string("--d3d11-hdr-mode=") + c.HdrMode) << c.Name;
        EXPECT_EQ(args.HdrGenerate, c.Generate) << c.Name;
        // Follows the final decision and not the bare probe answer: in the "generate needs scRGB"
        // row the probe passes, but the summary must still say 0.
        EXPECT_EQ(SummaryValue(args.Summary, L"truehdr_pq10_runtime_verified"), c.Generate ? L"1" : L"0") << c.Name;
    }
}

// With a live runtime, the call passes the VSR request on as "1" or "0" in a process-wide
// variable. Without one it must leave the variable alone.
TEST(LibVlcArguments, LiveVsrRuntimeGetsTheRequestThroughTheEnvironment) {
    Environment env;
    LibVlcArgumentInputs inputs;
    inputs.VsrRequested = true;
    // The returned options are dropped, because only the side effect on the environment matters
    // here.
    BuildLibVlcArguments(inputs, false, Probes({true}));
    EXPECT_EQ(Env(L"Q9_RTX_VSR_LIVE"), L"1");
    inputs.VsrRequested = false;
    inputs.StrictVsrReconfigure = true;
    BuildLibVlcArguments(inputs, false, Probes({true}));
    EXPECT_EQ(Env(L"Q9_RTX_VSR_LIVE"), L"0");
    // "kept" is neither of the two values seen above, so a write of "0" or "1" by the next call
    // would show.
    SetEnvironmentVariableW(L"Q9_RTX_VSR_LIVE", L"kept");
    BuildLibVlcArguments(inputs, false, Probes({}));
    EXPECT_EQ(Env(L"Q9_RTX_VSR_LIVE"), L"kept");
}

// Each condition is taken away in turn from a row that works. The summary goes on reporting the
// request as 1 when the plug-in, the runtime or the output rules the option out, and only the
// explicit off turns it to 0. The experimental switch can stand in for the VSR request, but only
// with a live VSR runtime.
TEST(LibVlcArguments, SoftwareVsrNeedsRequestPluginAndRuntime) {
    const struct {
        const char* Name;
        // Null leaves the switch unset, which differs from L"0", the explicit off. Only that exact
        // text turns it off: "00" leaves the option on.
        const wchar_t* Experimental;
        bool Vsr, Native, Disabled;
        ProbeAnswers Answers;
        bool Option;
        const wchar_t* Requested;
        const wchar_t* ExplicitOff;
    } cases[] = {
        {"vsr and verified", nullptr, true, false, false, kAllPass, true, L"1", L"0"},
        {"explicit off", L"0", true, false, false, kAllPass, false, L"0", L"1"},
        {"two zeros are not off", L"00", true, false, false, kAllPass, true, L"1", L"0"},
        {"no plug-in token", nullptr, true, false, false, {true, true, true, false, true, true}, false, L"1", L"0"},
        {"runtime not verified", nullptr, true, false, false, {true, true, true, true, true, false}, false, L"1", L"0"},
        {"experimental without vsr",
         L"1",
         false,
         false,
         false,
         {false, true, true, true, true, true},
         false,
         L"1",
         L"0"},
        {"experimental with live vsr", L"1", false, false, false, kAllPass, true, L"1", L"0"},
        {"native", nullptr, true, true, false, kAllPass, false, L"1", L"0"},
        {"disabled after a failure", nullptr, true, false, true, kAllPass, false, L"1", L"0"},
    };
    for (const auto& c : cases) {
        Environment env;
        // Set by hand because the value may be null. The destructor of env still removes it, since
        // the name is in kSwitches.
        if (c.Experimental) SetEnvironmentVariableW(L"Q9_VIDEO_SW420_VSR_EXPERIMENTAL", c.Experimental);
        LibVlcArgumentInputs inputs;
        inputs.VsrRequested = c.Vsr;
        inputs.Sw420Disabled = c.Disabled;
        const LibVlcArguments args = BuildLibVlcArguments(inputs, c.Native, Probes(c.Answers));
        bool hasOption = false;
        // Looks through the whole list, so this test does not depend on the option's position.
        for (const std::string& option : args.Options) hasOption |= option == "--q9-sw420-vsr";
        EXPECT_EQ(hasOption, c.Option) << c.Name;
        EXPECT_EQ(args.Sw420Vsr, c.Option) << c.Name;
        EXPECT_EQ(SummaryValue(args.Summary, L"sw420_vsr_requested"), c.Requested) << c.Name;
        EXPECT_EQ(SummaryValue(args.Summary, L"sw420_vsr_explicit_off"), c.ExplicitOff) << c.Name;
    }
}

TEST(LibVlcArguments, AudioRequestsAndTestSwitchesAddTheirOptionsInOrder) {
    Environment env({{L"Q9_VIDEO_TEST_SOFTWARE_DECODER", L"1"}, {L"Q9_VIDEO_TEST_NATIVE_D3D11", L"1"}});
    LibVlcArgumentInputs inputs;
    inputs.AudioOutput = AudioOutputChoice::Mmdevice;
    inputs.AudioClock = AudioClockChoice::Input;
    const LibVlcArguments native = BuildLibVlcArguments(inputs, true, Probes({}));
    // The extra options follow the six that are present without requests: audio output, clock,
    // software decoder and last the forced video output.
    EXPECT_EQ(native.Options,
              (Options{"--no-video-title-show", "--sub-margin=132", "--verbose=1", "--d3d11-upscale-mode=linear",
                       "--d3d11-hdr-mode=auto", "--stats", "--aout=mmdevice", "--clock-master=input",
                       "--avcodec-hw=none", "--vout=direct3d11"}));
    EXPECT_EQ(SummaryValue(native.Summary, L"audio_output_request"), L"mmdevice_wasapi");
    EXPECT_EQ(SummaryValue(native.Summary, L"audio_clock_request"), L"input");
    EXPECT_EQ(SummaryValue(native.Summary, L"force_d3d11"), L"1");

    inputs.AudioOutput = AudioOutputChoice::WaveOut;
    const LibVlcArguments own = BuildLibVlcArguments(inputs, false, Probes({}));
    // The same switch is still set, so only the output argument keeps "--vout=direct3d11" away.
    EXPECT_EQ(own.Options.back(), "--avcodec-hw=none");  // no forced native output on the own output
    // Index 6 is the first place after the six fixed options.
    EXPECT_EQ(own.Options[6], "--aout=waveout");
    EXPECT_EQ(SummaryValue(own.Summary, L"audio_output_request"), L"waveout");
    EXPECT_EQ(SummaryValue(own.Summary, L"force_d3d11"), L"0");
}

// Names are matched exactly, so "POINT" is reported as "invalid_auto". An empty or overlong value
// counts as not set and gives plain "auto". The sampler in effect is linear in every row but
// "point".
TEST(LibVlcArguments, SamplerIsReportedAfterValidation) {
    const struct {
        const wchar_t* Value;
        const wchar_t* Sampler;
        const wchar_t* Effective;
    } cases[] = {{nullptr, L"auto", L"linear"},     {L"point", L"point", L"point"},
                 {L"linear", L"linear", L"linear"}, {L"POINT", L"invalid_auto", L"linear"},
                 {L"", L"auto", L"linear"},         {L"pointpointpointpointpointpointpoint", L"auto", L"linear"}};
    for (const auto& c : cases) {
        Environment env;
        if (c.Value) SetEnvironmentVariableW(L"Q9_D3D11_S0_SAMPLER", c.Value);
        LibVlcArgumentInputs inputs;
        const LibVlcArguments args = BuildLibVlcArguments(inputs, false, Probes({}));
        EXPECT_EQ(SummaryValue(args.Summary, L"s0_sampler"), c.Sampler) << (c.Value ? c.Value : L"unset");
        EXPECT_EQ(SummaryValue(args.Summary, L"s0_effective"), c.Effective);
    }
}

// Each failing row breaks one condition and leaves the others met, so the reported reason can only
// come from that one. The "probed" row meets them all, and only there is the format patch reported
// as staged.
TEST(LibVlcArguments, Fp16ReasonNamesTheFirstMissingCondition) {
    const struct {
        const char* Name;
        std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> Env;
        bool Native, Hdr, ScRgb, Fp16Passes;
        const wchar_t* Reason;
        const wchar_t* Staged;
    } cases[] = {
        {"no opt-in", {}, false, true, true, true, L"part880_regression_quarantine", L"0"},
        {"native", {{L"Q9_VIDEO_EXPERIMENTAL_FP16_CALLBACK", L"1"}}, true, true, true, true, L"native_output", L"0"},
        {"no hdr",
         {{L"Q9_VIDEO_EXPERIMENTAL_FP16_CALLBACK", L"1"}},
         false,
         false,
         true,
         true,
         L"hdr_not_requested",
         L"0"},
        {"emergency off",
         {{L"Q9_VIDEO_EXPERIMENTAL_FP16_CALLBACK", L"1"}, {L"Q9_VIDEO_DISABLE_FP16_CALLBACK", L"1"}},
         false,
         true,
         true,
         true,
         L"emergency_disabled",
         L"0"},
        {"no scRGB",
         {{L"Q9_VIDEO_EXPERIMENTAL_FP16_CALLBACK", L"1"}},
         false,
         true,
         false,
         true,
         L"scrgb_not_ready",
         L"0"},
        {"probed", {{L"Q9_VIDEO_EXPERIMENTAL_FP16_CALLBACK", L"1"}}, false, true, true, true, L"verified", L"1"},
        {"probe failed",
         {{L"Q9_VIDEO_EXPERIMENTAL_FP16_CALLBACK", L"1"}},
         false,
         true,
         true,
         false,
         L"format_marker_missing_or_mismatch",
         L"0"},
    };
    for (const auto& c : cases) {
        Environment env(c.Env);
        LibVlcArgumentInputs inputs;
        inputs.HdrRequested = c.Hdr;
        inputs.HdrColorSpaceApplied = c.ScRgb;
        ProbeAnswers answers;
        // The other probes stay false, so the reason and the staged flag can't depend on them.
        answers.Fp16 = c.Fp16Passes;
        const LibVlcArguments args = BuildLibVlcArguments(inputs, c.Native, Probes(answers));
        EXPECT_EQ(SummaryValue(args.Summary, L"fp16_runtime_reason"), c.Reason) << c.Name;
        EXPECT_EQ(SummaryValue(args.Summary, L"fp16_format_patch_staged"), c.Staged) << c.Name;
        // Holds for the verified row too: a passing probe and the opt-in together do not authorize
        // the callback.
        EXPECT_FALSE(args.Fp16CallbackAuthorized) << c.Name;
    }
}

TEST(LibVlcArguments, CombinedProcessorIsProbedOnlyWhenApplicable) {
    Environment env;
    LibVlcArgumentInputs inputs;
    inputs.VsrRequested = inputs.HdrRequested = true;
    inputs.HdrColorSpaceApplied = true;
    const LibVlcArguments verified = BuildLibVlcArguments(inputs, false, Probes(kAllPass));
    EXPECT_EQ(SummaryValue(verified.Summary, L"combined_vp_probe"), L"checked");
    EXPECT_EQ(SummaryValue(verified.Summary, L"combined_vp_binary_verified"), L"1");
    EXPECT_EQ(SummaryValue(verified.Summary, L"combined_vp_fingerprint"), L"00112233aabbccdd");

    // A probe that ran and failed still reads "checked", which keeps it apart from one that did
    // not apply.
    const LibVlcArguments failed = BuildLibVlcArguments(inputs, false, Probes({}));
    EXPECT_EQ(SummaryValue(failed.Summary, L"combined_vp_probe"), L"checked");
    EXPECT_EQ(SummaryValue(failed.Summary, L"combined_vp_fingerprint"), L"none");

    inputs.NativeOutput = true;  // scRGB readiness looks at the engine's output choice
    // The output argument is still false and all probes pass, so the changed result comes from
    // inputs.NativeOutput alone.
    const LibVlcArguments notApplicable = BuildLibVlcArguments(inputs, false, Probes(kAllPass));
    EXPECT_EQ(SummaryValue(notApplicable.Summary, L"combined_vp_probe"), L"not_applicable");
    EXPECT_EQ(SummaryValue(notApplicable.Summary, L"fp16_scrgb_ready"), L"0");
}

// Each block has its own Environment, destroyed before the next is built, so the cleanup of one
// can't wipe the switch of another.
TEST(LibVlcArguments, Fp16ReasonForTheMainWindow) {
    {
        Environment env;
        EXPECT_FALSE(IsExperimentalFp16CallbackRequested());
        EXPECT_EQ(Fp16RuntimeReason(), L"part880_regression_quarantine");
    }
    {
        // The value "10" turns on Q9_VIDEO_TEST_LINEAR, but this opt-in is stricter.
        Environment env({{L"Q9_VIDEO_EXPERIMENTAL_FP16_CALLBACK", L"10"}});
        EXPECT_FALSE(IsExperimentalFp16CallbackRequested());  // exactly "1" only
    }
    {
        Environment env({{L"Q9_VIDEO_EXPERIMENTAL_FP16_CALLBACK", L"1"}});
        EXPECT_TRUE(IsExperimentalFp16CallbackRequested());
        // No probe answers are passed in here, so the expected text is asked from the real probe,
        // and the test holds whatever that finds.
        EXPECT_EQ(Fp16RuntimeReason(), GetFp16RuntimeProbe().Reason);
    }
}

}  // namespace
