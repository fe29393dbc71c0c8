/*
 * Decides whether the libVLC beside the program offers a given extension. Each probe passes a
 * Feature description to CheckRuntime, which reads the marker and binding files, compares the
 * pinned revision and plug-in path, hashes three DLLs against the binding and finally looks for
 * tokens inside the plug-in. The outcome becomes a plain bool or a RuntimeProbeResult with a
 * fingerprint. The cached accessors run their probe on first use and keep the answer in a
 * function-local static. ReadMarkerValue is the parser beneath the binding checks.
 */
#include "engine/RuntimeFeatureProbes.h"

#include "engine/RuntimeEnvironment.h"

#include "common/SmallTextFile.h"

#include <initializer_list>

const char PinnedLibVlcRevision[] = Z9_PINNED_LIBVLC_REVISION;

namespace {

// LineRequired accepts the token only with LF or CRLF after it; Optional also accepts the bare
// token.
enum class MarkerEndings { LineRequired, Optional };
// FirstLine compares the whole first line and allows the file to end there. FollowedByLineEnd
// insists on the line end, so a file holding only the header text fails.
enum class HeaderRule { FirstLine, FollowedByLineEnd };

// What differs between the features; the order and kind of the checks are the same for all and
// live in CheckRuntime.
struct Feature {
    const wchar_t* MarkerFile;
    const char* MarkerToken;
    MarkerEndings Endings;
    const wchar_t* BindingFile;
    const char* BindingHeader;
    HeaderRule Header;
};

const Feature kTrueHdr{L"Q9_VLC_TRUEHDR_PQ10_MARKER.txt",  "Q9_TRUEHDR_PQ10_V1",         MarkerEndings::LineRequired,
                       L"Q9_VLC_TRUEHDR_PQ10_BINDING.txt", "Q9_TRUEHDR_PQ10_BINDING_V1", HeaderRule::FirstLine};
const Feature kVsrLive{L"Q9_VLC_VSR_WINDOW_LIVE_MARKER.txt",
                       "Q9_VSR_WINDOW_LIVE_V1",
                       MarkerEndings::LineRequired,
                       L"Q9_VLC_VSR_WINDOW_LIVE_RUNTIME_BINDING.txt",
                       "Q9_VSR_WINDOW_LIVE_RUNTIME_BINDING_V1",
                       HeaderRule::FirstLine};
const Feature kCombinedVp{L"Q9_VLC_COMBINED_VP_MARKER.txt",    "Q9_COMBINED_NVIDIA_VP_V1",
                          MarkerEndings::LineRequired,         L"Q9_VLC_COMBINED_VP_RUNTIME_BINDING.txt",
                          "Q9_COMBINED_VP_RUNTIME_BINDING_V1", HeaderRule::FirstLine};
const Feature kFp16{L"Q9_VLC_FP16_FORMAT_MARKER.txt",   "Q9_FP16_RENDER_FORMAT_V1",   MarkerEndings::Optional,
                    L"Q9_VLC_FP16_RUNTIME_BINDING.txt", "Q9_FP16_RUNTIME_BINDING_V1", HeaderRule::FirstLine};
const Feature kSw420{L"Q9_VLC_SW420_RUNTIME_MARKER.txt",  "Q9_SW420_NV12_D3D11_V1",      MarkerEndings::LineRequired,
                     L"Q9_VLC_SW420_RUNTIME_BINDING.txt", "Q9_SW420_RUNTIME_BINDING_V1", HeaderRule::FollowedByLineEnd};

// All of these must be in the plug-in. ProbeTrueHdrPq10Runtime passes them by index, so a token
// added here is not checked until it is added there too.
constexpr const char* kTrueHdrPluginTokens[] = {"Q9_TRUEHDR_PQ10_V1",
                                                "Q9_TRUEHDR_SAMPLE_PQ_V3",
                                                "Q9_TRUEHDR_COLORSPACE_V4",
                                                "Q9_TRUEHDR_CONTRACT_V5",
                                                "Q9_TRUEHDR_CONTRACT_V6_QUAD_COLOR",
                                                "Q9_TRUEHDR_CONTRACT_V7_VP_REBIND",
                                                "Q9_HDR_NATIVE_SETUP_V2",
                                                "Q9_NATIVE_HDR_LINEAR_V1"};
constexpr std::size_t kMarkerFileLimit = 2048;  // marker and binding files are a few lines
constexpr char kFp16PluginToken[] = "Q9_RGB16_FLOAT";
// Searched for by HasCombinedVpPlugin only; ProbeCombinedVpRuntime passes no plug-in tokens.
constexpr char kCombinedVpPluginToken[] = "Q9_SW420_COMBINED_VP_V1: NV12 single VP ready";

std::wstring Join(const std::wstring& folder, const wchar_t* name) { return folder + L"\\" + name; }

std::wstring PluginFile(const std::wstring& folder) {
    return folder + L"\\plugins\\video_output\\libdirect3d11_plugin.dll";
}

// The marker must be the entire file: a second line, a leading space or a blank line at the end
// makes it fail.
bool MarkerMatches(const std::string& bytes, const Feature& feature) {
    const std::string token = feature.MarkerToken;
    if (bytes == token + "\n" || bytes == token + "\r\n") return true;
    return feature.Endings == MarkerEndings::Optional && bytes == token;
}

bool HeaderMatches(const std::string& bytes, const Feature& feature) {
    const std::string header = feature.BindingHeader;
    if (feature.Header == HeaderRule::FollowedByLineEnd) {
        // The line end is part of the comparison, so a header that merely begins alike, such as
        // one ending in V12 instead of V1, does not match. A shorter file compares unequal.
        return bytes.compare(0, header.size() + 1, header + "\n") == 0 ||
               bytes.compare(0, header.size() + 2, header + "\r\n") == 0;
    }
    // Without a line feed find returns npos and substr takes the whole text.
    std::string first = bytes.substr(0, bytes.find('\n'));
    if (!first.empty() && first.back() == '\r') first.pop_back();
    return first == header;
}

// Upper case is refused because the values are later compared as text with the lowercase output of
// Sha256FileHex.
bool IsLowerHex64(const std::string& value) {
    if (value.size() != 64) return false;
    for (char c : value) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

// Starts out as verified, so each failing check has to leave through fail. The two texts are kept
// for the fingerprint.
struct CheckOutcome {
    const wchar_t* Reason = L"verified";
    std::string Marker;
    std::string Binding;
};

// The common probe: stops at the first failing check and names it. Checks without
// hashing come first, and each file is hashed only after the previous digest matched.
CheckOutcome CheckRuntime(const std::wstring& folder, const Feature& feature,
                          std::initializer_list<const char*> pluginTokens) {
    CheckOutcome outcome;
    // Sets the reason on the shared outcome and returns a copy, which keeps whatever text was read
    // before the failure.
    auto fail = [&outcome](const wchar_t* reason) {
        outcome.Reason = reason;
        return outcome;
    };
    if (folder.empty()) return fail(L"exe_directory_unavailable");
    outcome.Marker = ReadSmallTextFile(Join(folder, feature.MarkerFile), kMarkerFileLimit);
    if (!MarkerMatches(outcome.Marker, feature)) return fail(L"format_marker_missing_or_mismatch");
    outcome.Binding = ReadSmallTextFile(Join(folder, feature.BindingFile), kMarkerFileLimit);
    if (outcome.Binding.empty() || !HeaderMatches(outcome.Binding, feature))
        return fail(L"runtime_binding_missing_or_bad_header");
    // A missing or repeated "commit" line looks up as empty and so differs from the revision.
    if (LookupMarkerValue(outcome.Binding, "commit") != PinnedLibVlcRevision) return fail(L"pinned_commit_mismatch");
    // Compares the text with forward slashes; the file itself is opened through PluginFile.
    if (LookupMarkerValue(outcome.Binding, "plugin") != Direct3D11PluginRelativePath)
        return fail(L"d3d11_plugin_path_mismatch");
    const std::string libvlc = LookupMarkerValue(outcome.Binding, "libvlc");
    const std::string libvlccore = LookupMarkerValue(outcome.Binding, "libvlccore");
    const std::string plugin = LookupMarkerValue(outcome.Binding, "plugin_sha256");
    // Must come before the digests are compared. LookupMarkerValue gives empty for a missing key
    // and Sha256FileHex gives empty for an unreadable file, so without this check a missing DLL
    // with a missing entry would count as a match.
    if (!IsLowerHex64(libvlc) || !IsLowerHex64(libvlccore) || !IsLowerHex64(plugin))
        return fail(L"runtime_binding_sha_invalid");
    if (Sha256FileHex(Join(folder, L"libvlc.dll")) != libvlc) return fail(L"libvlc_sha256_mismatch_or_missing");
    if (Sha256FileHex(Join(folder, L"libvlccore.dll")) != libvlccore)
        return fail(L"libvlccore_sha256_mismatch_or_missing");
    if (Sha256FileHex(PluginFile(folder)) != plugin) return fail(L"d3d11_plugin_sha256_mismatch_or_missing");
    // Scans the plug-in from the start for each token, after its digest has matched. The reason
    // text is the same for every feature that passes tokens.
    for (const char* token : pluginTokens) {
        if (!FileContainsText(PluginFile(folder), token)) return fail(L"fp16_compiled_format_missing");
    }
    return outcome;
}

RuntimeProbeResult VerifiedResult(const CheckOutcome& outcome, bool withReason) {
    RuntimeProbeResult result;
    if (withReason) result.Reason = outcome.Reason;
    // Compared as a string: two wchar_t pointers would compare addresses, not text.
    if (std::wstring(outcome.Reason) != L"verified") return result;
    // Covers both files, so a change to either the marker or the binding, with the DLL digests it
    // lists, gives another fingerprint.
    result.Fingerprint = DigestPrefix16(Sha256TextHex(outcome.Marker + "\n" + outcome.Binding));
    // If the text cannot be hashed, the fingerprint is empty and Verified stays false, whatever
    // Reason says.
    result.Verified = !result.Fingerprint.empty();
    return result;
}

bool Passed(const CheckOutcome& outcome) { return std::wstring(outcome.Reason) == L"verified"; }

}  // namespace

bool ProbeTrueHdrPq10Runtime(const std::wstring& programFolder) {
    try {
        return Passed(CheckRuntime(
            programFolder, kTrueHdr,
            {kTrueHdrPluginTokens[0], kTrueHdrPluginTokens[1], kTrueHdrPluginTokens[2], kTrueHdrPluginTokens[3],
             kTrueHdrPluginTokens[4], kTrueHdrPluginTokens[5], kTrueHdrPluginTokens[6], kTrueHdrPluginTokens[7]}));
    } catch (...) {
        return false;
    }
}

bool ProbeVsrWindowLiveRuntime(const std::wstring& programFolder) {
    try {
        return Passed(CheckRuntime(programFolder, kVsrLive, {}));
    } catch (...) {
        return false;
    }
}

RuntimeProbeResult ProbeCombinedVpRuntime(const std::wstring& programFolder) {
    try {
        return VerifiedResult(CheckRuntime(programFolder, kCombinedVp, {}), false);
    } catch (...) {
        return {};
    }
}

RuntimeProbeResult ProbeFp16Runtime(const std::wstring& programFolder) {
    try {
        return VerifiedResult(CheckRuntime(programFolder, kFp16, {kFp16PluginToken}), true);
    } catch (...) {
        // An exception discards the outcome, so the reason is set here for callers that report it.
        RuntimeProbeResult failed;
        failed.Reason = L"probe_exception";
        return failed;
    }
}

RuntimeProbeResult ProbeSw420Runtime(const std::wstring& programFolder) {
    try {
        return VerifiedResult(CheckRuntime(programFolder, kSw420, {}), false);
    } catch (...) {
        return {};
    }
}

// Looks only for the token and checks neither digests nor marker files, so it says less than
// ProbeCombinedVpRuntime.
bool HasCombinedVpPlugin(const std::wstring& programFolder) {
    return !programFolder.empty() && FileContainsText(PluginFile(programFolder), kCombinedVpPluginToken);
}

bool IsTrueHdrPq10RuntimeAvailable() {
    // The first call reads and hashes the files while concurrent callers wait. Files replaced
    // later are noticed only after a restart.
    static const bool available = ProbeTrueHdrPq10Runtime(GetExecutableDirectory());
    return available;
}

bool IsVsrWindowLiveRuntimeAvailable() {
    static const bool available = ProbeVsrWindowLiveRuntime(GetExecutableDirectory());
    return available;
}

const RuntimeProbeResult& GetCombinedVpRuntimeProbe() {
    // The reference stays valid because the static lives until the process exits; callers need no
    // copy.
    static const RuntimeProbeResult result = ProbeCombinedVpRuntime(GetExecutableDirectory());
    return result;
}

const RuntimeProbeResult& GetFp16RuntimeProbe() {
    static const RuntimeProbeResult result = ProbeFp16Runtime(GetExecutableDirectory());
    return result;
}

const RuntimeProbeResult& GetSw420RuntimeProbe() {
    static const RuntimeProbeResult result = ProbeSw420Runtime(GetExecutableDirectory());
    return result;
}

bool IsCombinedVpPluginAvailable() {
    static const bool available = HasCombinedVpPlugin(GetExecutableDirectory());
    return available;
}

bool ReadMarkerValue(const std::string& text, const std::string& key, std::string& value) {
    // Cleared first, so each false return leaves an empty value and not the caller's old one.
    value.clear();
    if (key.empty() || key.find_first_of("=\r\n") != std::string::npos) return false;
    try {
        // The "=" belongs to the prefix: looking up "plugin" does not hit the line
        // "plugin_sha256=...".
        const std::string prefix = key + "=";
        int hits = 0;
        std::string found;
        size_t start = 0;
        // Walks the lines: in "commit=ab\r\nplugin=x" the first ends at 10, loses its CR and gives
        // "ab", and the next starts at 11. Start may equal the size after a final LF; that empty
        // line ends the loop.
        while (start <= text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.compare(0, prefix.size(), prefix) == 0) {
                // A repeated key is refused outright, even with equal values, so neither line can
                // win by position.
                if (++hits > 1) return false;
                found = line.substr(prefix.size());
            }
            if (end == text.size()) break;
            start = end + 1;
        }
        if (hits != 1) return false;
        value = std::move(found);
        return true;
    } catch (...) {
        value.clear();
        return false;
    }
}

// An entry with nothing after the "=" also comes back empty, so use ReadMarkerValue where that
// differs from a missing key.
std::string LookupMarkerValue(const std::string& text, const std::string& key) {
    std::string value;
    return ReadMarkerValue(text, key, value) ? value : std::string();
}
