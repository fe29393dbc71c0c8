// Proves, by marker and binding files beside the program and by tokens in the
// Direct3D 11 plug-in, that the libVLC runtime is the build with the player's own
// extensions before the engine asks it for one of them. A failed probe only withholds
// its feature and logs nothing. The Is.../Get... accessors probe the program's folder
// once per process (thread-safe) and keep the result until exit; the Probe... functions
// take the folder to probe and run every time. Any thread may call them.
#pragma once

#include <string>

// The libVLC source revision the shipped runtime was built from: the build setting
// Z9_PINNED_LIBVLC_REVISION (40 lowercase hexadecimal digits).
extern const char PinnedLibVlcRevision[];
inline constexpr char Direct3D11PluginRelativePath[] = "plugins/video_output/libdirect3d11_plugin.dll";

struct RuntimeProbeResult {
    bool Verified = false;
    std::wstring Fingerprint;  // 16 lowercase hexadecimal characters when verified
    std::wstring Reason;       // FP16 probe only: which check decided
};

bool ProbeTrueHdrPq10Runtime(const std::wstring& programFolder);
bool ProbeVsrWindowLiveRuntime(const std::wstring& programFolder);
RuntimeProbeResult ProbeCombinedVpRuntime(const std::wstring& programFolder);
RuntimeProbeResult ProbeFp16Runtime(const std::wstring& programFolder);
RuntimeProbeResult ProbeSw420Runtime(const std::wstring& programFolder);
bool HasCombinedVpPlugin(const std::wstring& programFolder);

bool IsTrueHdrPq10RuntimeAvailable();
bool IsVsrWindowLiveRuntimeAvailable();
const RuntimeProbeResult& GetCombinedVpRuntimeProbe();
const RuntimeProbeResult& GetFp16RuntimeProbe();
const RuntimeProbeResult& GetSw420RuntimeProbe();
bool IsCombinedVpPluginAvailable();

// The value of the one line "key=value" of `text`; not found when the key is empty or
// holds "=", CR or LF, or when no line or more than one line carries it.
bool ReadMarkerValue(const std::string& text, const std::string& key, std::string& value);
// The value, or empty when ReadMarkerValue finds none.
std::string LookupMarkerValue(const std::string& text, const std::string& key);
