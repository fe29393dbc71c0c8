// The runtime feature probes against laid-out copies of the stand-in runtime: one that
// passes every probe (marker and binding files written by the build with the real
// digests) and copies that fail one check each.
#include "engine/RuntimeEnvironment.h"
#include "engine/RuntimeFeatureProbes.h"

#include "TestFolders.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>

namespace {

// Checks that a runtime feature is accepted only when its marker text, its binding lines, the
// digests of the DLLs and the tokens inside the plug-in all fit together. Tests build a
// LaidOutRuntime, change it on disk through Write, Edit or direct file calls, and hand its path to
// a probe, so the program's own folder stays unchanged. Breakages go mostly through the FP16
// probe, whose result carries a reason. Editing the plug-in also changes its digest, so such a
// test must rewrite the binding to get past the digest check. The last test asks the cached
// accessors about the program's folder instead.
const wchar_t* const kMarkerFiles[] = {
    L"Q9_VLC_TRUEHDR_PQ10_MARKER.txt",    L"Q9_VLC_TRUEHDR_PQ10_BINDING.txt",
    L"Q9_VLC_VSR_WINDOW_LIVE_MARKER.txt", L"Q9_VLC_VSR_WINDOW_LIVE_RUNTIME_BINDING.txt",
    L"Q9_VLC_COMBINED_VP_MARKER.txt",     L"Q9_VLC_COMBINED_VP_RUNTIME_BINDING.txt",
    L"Q9_VLC_FP16_FORMAT_MARKER.txt",     L"Q9_VLC_FP16_RUNTIME_BINDING.txt",
    L"Q9_VLC_SW420_RUNTIME_MARKER.txt",   L"Q9_VLC_SW420_RUNTIME_BINDING.txt"};

// Reads the bytes unchanged, without newline translation, since the tests depend on exact CR, LF
// and BOM bytes. A file that cannot be opened gives the same empty string as an empty file.
std::string ReadAll(const std::wstring& path) {
    std::string bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return bytes;
    char block[65536];
    DWORD read = 0;
    while (ReadFile(file, block, sizeof block, &read, nullptr) && read > 0) bytes.append(block, read);
    CloseHandle(file);
    return bytes;
}

// A copy of the stand-in runtime that passes every probe.
class LaidOutRuntime {
public:
    LaidOutRuntime() {
        const std::wstring bin = z9test::ProgramFolder();
        // CreateDirectoryW makes one level at a time, so "plugins" has to exist before
        // "video_output", and both before the plug-in is copied.
        CreateDirectoryW(Folder.File(L"plugins").c_str(), nullptr);
        CreateDirectoryW(Folder.File(L"plugins\\video_output").c_str(), nullptr);
        CopyFileW((bin + L"\\libvlc.dll").c_str(), Folder.File(L"libvlc.dll").c_str(), FALSE);
        CopyFileW((bin + L"\\libvlccore.dll").c_str(), Folder.File(L"libvlccore.dll").c_str(), FALSE);
        CopyFileW((bin + L"\\plugins\\video_output\\libdirect3d11_plugin.dll").c_str(), Plugin().c_str(), FALSE);
        // The markers lie in a subfolder of the program folder but go beside libvlc.dll in the
        // copy, where the probes look for them.
        for (const wchar_t* name : kMarkerFiles)
            CopyFileW((bin + L"\\standin-markers\\" + name).c_str(), Folder.File(name).c_str(), FALSE);
    }
    const std::wstring& Path() const { return Folder.Path(); }
    std::wstring File(const std::wstring& name) const { return Folder.File(name); }
    std::wstring Plugin() const { return Folder.File(L"plugins\\video_output\\libdirect3d11_plugin.dll"); }
    std::string Read(const std::wstring& name) const { return ReadAll(File(name)); }
    void Write(const std::wstring& name, const std::string& bytes) const {
        // ASSERT_TRUE leaves only this helper on failure; the calling test is marked as failed but
        // runs on.
        ASSERT_TRUE(z9test::WriteFileBytes(File(name), bytes));
    }
    // Replaces the first `from` in a file with `to`.
    void Edit(const std::wstring& name, const std::string& from, const std::string& to) const {
        std::string bytes = Read(name);
        const size_t at = bytes.find(from);
        // Without this check an edit whose text is no longer in the file would change nothing, and
        // the case would be probing an intact runtime.
        ASSERT_NE(at, std::string::npos) << "no " << from;
        bytes.replace(at, from.size(), to);
        Write(name, bytes);
    }

private:
    z9test::TempFolder Folder;
};

TEST(RuntimeProbes, TheStandInRuntimePassesEveryProbe) {
    LaidOutRuntime runtime;
    EXPECT_TRUE(ProbeTrueHdrPq10Runtime(runtime.Path()));
    EXPECT_TRUE(ProbeVsrWindowLiveRuntime(runtime.Path()));
    EXPECT_TRUE(HasCombinedVpPlugin(runtime.Path()));
    // These three probes return a record with a reason and a fingerprint, while the three above
    // answer only yes or no.
    for (const RuntimeProbeResult& result : {ProbeCombinedVpRuntime(runtime.Path()), ProbeFp16Runtime(runtime.Path()),
                                             ProbeSw420Runtime(runtime.Path())}) {
        EXPECT_TRUE(result.Verified);
        EXPECT_EQ(result.Fingerprint.size(), 16u);
    }
    EXPECT_EQ(ProbeFp16Runtime(runtime.Path()).Reason, L"verified");

    // The fingerprint is the digest of marker, LF, binding.
    const std::string marker = runtime.Read(L"Q9_VLC_FP16_FORMAT_MARKER.txt");
    const std::string binding = runtime.Read(L"Q9_VLC_FP16_RUNTIME_BINDING.txt");
    // Both files go in with their raw bytes, so the LF between them comes on top of any line
    // ending the marker already has.
    EXPECT_EQ(ProbeFp16Runtime(runtime.Path()).Fingerprint, DigestPrefix16(Sha256TextHex(marker + "\n" + binding)));
}

// Each case breaks one thing of a passing runtime; the FP16 probe names the check.
TEST(RuntimeProbes, EachBrokenCheckFailsTheFp16ProbeWithItsReason) {
    const std::wstring marker = L"Q9_VLC_FP16_FORMAT_MARKER.txt";
    const std::wstring binding = L"Q9_VLC_FP16_RUNTIME_BINDING.txt";
    // Each Break gets a const LaidOutRuntime, which is enough because Write and Edit change files
    // and not the object. The edits are kept narrow: "commit=5" alters only the first digit of the
    // pinned revision, and the leading LF in "\nlibvlccore=" ties the match to the start of a
    // line. Padding of 2100 bytes exceeds the 2048 limit by itself, whatever the size of the
    // binding. Renaming plugin_sha256 makes the key missing, which gives the same reason as a
    // malformed digest.
    const struct {
        const char* Name;
        std::function<void(const LaidOutRuntime&)> Break;
        const wchar_t* Reason;
    } cases[] = {
        {"no marker", [&](auto& r) { DeleteFileW(r.File(marker).c_str()); }, L"format_marker_missing_or_mismatch"},
        {"marker with BOM", [&](auto& r) { r.Write(marker, "\xEF\xBB\xBFQ9_FP16_RENDER_FORMAT_V1\n"); },
         L"format_marker_missing_or_mismatch"},
        {"marker with blank", [&](auto& r) { r.Write(marker, "Q9_FP16_RENDER_FORMAT_V1 \n"); },
         L"format_marker_missing_or_mismatch"},
        {"marker with two lines", [&](auto& r) { r.Write(marker, "Q9_FP16_RENDER_FORMAT_V1\n\n"); },
         L"format_marker_missing_or_mismatch"},
        {"no binding", [&](auto& r) { DeleteFileW(r.File(binding).c_str()); },
         L"runtime_binding_missing_or_bad_header"},
        {"binding over 2048 bytes", [&](auto& r) { r.Write(binding, r.Read(binding) + std::string(2100, '#')); },
         L"runtime_binding_missing_or_bad_header"},
        {"binding with BOM", [&](auto& r) { r.Write(binding, "\xEF\xBB\xBF" + r.Read(binding)); },
         L"runtime_binding_missing_or_bad_header"},
        {"commit twice", [&](auto& r) { r.Write(binding, r.Read(binding) + "commit=" + PinnedLibVlcRevision + "\n"); },
         L"pinned_commit_mismatch"},
        {"other commit", [&](auto& r) { r.Edit(binding, "commit=5", "commit=6"); }, L"pinned_commit_mismatch"},
        {"backslash plugin path", [&](auto& r) { r.Edit(binding, "plugins/video_output/", "plugins\\video_output\\"); },
         L"d3d11_plugin_path_mismatch"},
        {"upper-case digest",
         [&](auto& r) {
             const std::string digest = LookupMarkerValue(r.Read(binding), "libvlc");
             std::string upper = digest;
             for (char& c : upper) c = static_cast<char>(toupper(c));
             // The value is the same number in another spelling, so this fails on the form of the
             // digest, not on a mismatch with the DLL. "libvlc=" cannot hit the libvlccore line,
             // where "core" comes before the equals sign.
             r.Edit(binding, "libvlc=" + digest, "libvlc=" + upper);
         },
         L"runtime_binding_sha_invalid"},
        {"digest with blank", [&](auto& r) { r.Edit(binding, "\nlibvlccore=", "\nlibvlccore= "); },
         L"runtime_binding_sha_invalid"},
        {"missing plugin_sha256", [&](auto& r) { r.Edit(binding, "plugin_sha256=", "plugin_sha="); },
         L"runtime_binding_sha_invalid"},
        {"other libvlc.dll", [&](auto& r) { r.Write(L"libvlc.dll", "not the bound library"); },
         L"libvlc_sha256_mismatch_or_missing"},
        {"no libvlccore.dll", [&](auto& r) { DeleteFileW(r.File(L"libvlccore.dll").c_str()); },
         L"libvlccore_sha256_mismatch_or_missing"},
        {"no plug-in", [&](auto& r) { DeleteFileW(r.Plugin().c_str()); }, L"d3d11_plugin_sha256_mismatch_or_missing"},
    };
    for (const auto& c : cases) {
        // A new copy for each case keeps one breakage from hiding the next.
        LaidOutRuntime runtime;
        c.Break(runtime);
        const RuntimeProbeResult result = ProbeFp16Runtime(runtime.Path());
        EXPECT_FALSE(result.Verified) << c.Name;
        EXPECT_EQ(result.Fingerprint, L"") << c.Name;
        EXPECT_EQ(result.Reason, c.Reason) << c.Name;
    }
    // An empty folder path has its own reason; otherwise it would look like a missing marker.
    const RuntimeProbeResult noFolder = ProbeFp16Runtime(L"");
    EXPECT_EQ(noFolder.Reason, L"exe_directory_unavailable");
}

TEST(RuntimeProbes, MarkerEndingsFollowEachFeature) {
    // The features differ in what may follow the marker text. TrueHDR wants exactly one line
    // ending: CR LF passes, while none or two fail. FP16 also passes with none, but SW420 does
    // not. The last row shows that the text is compared with its case. The lambdas reduce a result
    // record to its Verified flag so that every probe fits one signature.
    const struct {
        const wchar_t* File;
        std::string Bytes;
        std::function<bool(const std::wstring&)> Probe;
        bool Passes;
    } cases[] = {
        {L"Q9_VLC_TRUEHDR_PQ10_MARKER.txt", "Q9_TRUEHDR_PQ10_V1\r\n", ProbeTrueHdrPq10Runtime, true},
        {L"Q9_VLC_TRUEHDR_PQ10_MARKER.txt", "Q9_TRUEHDR_PQ10_V1\r\n\r\n", ProbeTrueHdrPq10Runtime, false},
        {L"Q9_VLC_TRUEHDR_PQ10_MARKER.txt", "Q9_TRUEHDR_PQ10_V1", ProbeTrueHdrPq10Runtime, false},
        {L"Q9_VLC_FP16_FORMAT_MARKER.txt", "Q9_FP16_RENDER_FORMAT_V1",
         [](const std::wstring& f) { return ProbeFp16Runtime(f).Verified; }, true},
        {L"Q9_VLC_FP16_FORMAT_MARKER.txt", "Q9_FP16_RENDER_FORMAT_V1\r\n",
         [](const std::wstring& f) { return ProbeFp16Runtime(f).Verified; }, true},
        {L"Q9_VLC_SW420_RUNTIME_MARKER.txt", "Q9_SW420_NV12_D3D11_V1",
         [](const std::wstring& f) { return ProbeSw420Runtime(f).Verified; }, false},
        {L"Q9_VLC_VSR_WINDOW_LIVE_MARKER.txt", "Q9_VSR_WINDOW_LIVE_V1\n", ProbeVsrWindowLiveRuntime, true},
        {L"Q9_VLC_VSR_WINDOW_LIVE_MARKER.txt", "q9_vsr_window_live_v1\n", ProbeVsrWindowLiveRuntime, false},
    };
    for (const auto& c : cases) {
        LaidOutRuntime runtime;
        runtime.Write(c.File, c.Bytes);
        // PrintToString escapes CR and LF, so a failure message shows which ending was tried.
        EXPECT_EQ(c.Probe(runtime.Path()), c.Passes) << testing::PrintToString(c.Bytes);
    }
}

TEST(RuntimeProbes, BindingHeaderRules) {
    // A binding whose last line has no ending is read in full.
    {
        LaidOutRuntime runtime;
        std::string binding = runtime.Read(L"Q9_VLC_FP16_RUNTIME_BINDING.txt");
        // Drops the LF that ends the file; the value on the last line has to stay whole.
        binding.pop_back();
        runtime.Write(L"Q9_VLC_FP16_RUNTIME_BINDING.txt", binding);
        EXPECT_TRUE(ProbeFp16Runtime(runtime.Path()).Verified);
    }
    // CR LF line endings pass.
    {
        LaidOutRuntime runtime;
        std::string binding = runtime.Read(L"Q9_VLC_COMBINED_VP_RUNTIME_BINDING.txt");
        std::string crlf;
        // Only the binding's own bytes change here. The digests it lists are those of the DLLs, so
        // they still match.
        for (char c : binding) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        runtime.Write(L"Q9_VLC_COMBINED_VP_RUNTIME_BINDING.txt", crlf);
        EXPECT_TRUE(ProbeCombinedVpRuntime(runtime.Path()).Verified);
    }
    // The SW420 binding must carry its header with a line ending; a header-only file fails.
    {
        LaidOutRuntime runtime;
        runtime.Write(L"Q9_VLC_SW420_RUNTIME_BINDING.txt", "Q9_SW420_RUNTIME_BINDING_V1");
        EXPECT_FALSE(ProbeSw420Runtime(runtime.Path()).Verified);
    }
    // A combined probe that fails leaves no fingerprint.
    {
        LaidOutRuntime runtime;
        // Only the version digit differs, so a check of the header's beginning alone would let
        // this through.
        runtime.Edit(L"Q9_VLC_COMBINED_VP_RUNTIME_BINDING.txt", "Q9_COMBINED_VP_RUNTIME_BINDING_V1",
                     "Q9_COMBINED_VP_RUNTIME_BINDING_V2");
        const RuntimeProbeResult result = ProbeCombinedVpRuntime(runtime.Path());
        EXPECT_FALSE(result.Verified);
        EXPECT_EQ(result.Fingerprint, L"");
    }
}

TEST(RuntimeProbes, PluginTokensDecideTheirFeatures) {
    {
        // Digests rebound to the edited plug-in, so only the missing token fails.
        LaidOutRuntime runtime;
        // The old digest has to be taken before the plug-in is overwritten, because it is the text
        // that Edit looks for in the bindings.
        const std::string before = Sha256FileHex(runtime.Plugin());
        std::string plugin = ReadAll(runtime.Plugin());
        // Three bytes replace three, so nothing else in the DLL moves. If the token were not
        // there, replace would throw std::out_of_range and the test would fail.
        plugin.replace(plugin.find("Q9_NATIVE_HDR_LINEAR_V1"), 3, "Z9_");
        ASSERT_TRUE(z9test::WriteFileBytes(runtime.Plugin(), plugin));
        for (const wchar_t* binding : {L"Q9_VLC_TRUEHDR_PQ10_BINDING.txt", L"Q9_VLC_FP16_RUNTIME_BINDING.txt"})
            runtime.Edit(binding, before, Sha256TextHex(plugin));
        EXPECT_FALSE(ProbeTrueHdrPq10Runtime(runtime.Path()));
        // The same edited plug-in still passes here, which shows that the new digest was accepted
        // and that FP16 does not depend on the native HDR token.
        EXPECT_TRUE(ProbeFp16Runtime(runtime.Path()).Verified);
    }
    {
        LaidOutRuntime runtime;
        const std::string before = Sha256FileHex(runtime.Plugin());
        std::string plugin = ReadAll(runtime.Plugin());
        plugin.replace(plugin.find("Q9_RGB16_FLOAT"), 3, "Z9_");
        plugin.replace(plugin.find("Q9_SW420_COMBINED_VP_V1"), 3, "Z9_");
        ASSERT_TRUE(z9test::WriteFileBytes(runtime.Plugin(), plugin));
        // With the old digest left in place, the probe would have a plug-in mismatch to report as
        // well, and the reason expected below might not be the one returned.
        runtime.Edit(L"Q9_VLC_FP16_RUNTIME_BINDING.txt", before, Sha256TextHex(plugin));
        EXPECT_EQ(ProbeFp16Runtime(runtime.Path()).Reason, L"fp16_compiled_format_missing");
        EXPECT_FALSE(HasCombinedVpPlugin(runtime.Path()));
    }
}

TEST(RuntimeProbes, FingerprintFollowsTheFilesBytes) {
    LaidOutRuntime runtime;
    const std::wstring first = ProbeFp16Runtime(runtime.Path()).Fingerprint;
    EXPECT_EQ(ProbeFp16Runtime(runtime.Path()).Fingerprint, first);
    // The extra key is accepted but still counts towards the fingerprint, which covers the
    // binding's full bytes and not just the keys the probe reads.
    runtime.Write(L"Q9_VLC_FP16_RUNTIME_BINDING.txt",
                  runtime.Read(L"Q9_VLC_FP16_RUNTIME_BINDING.txt") + "note=rebuilt\n");
    const RuntimeProbeResult changed = ProbeFp16Runtime(runtime.Path());
    EXPECT_TRUE(changed.Verified);
    EXPECT_NE(changed.Fingerprint, first);
}

TEST(RuntimeProbes, ReadMarkerValueMatchesWholeKeysOnce) {
    // The order of the lines matters: plugin_sha256 stands before plugin and libvlccore before
    // libvlc, so a search by prefix would return the wrong line. The last line has no ending.
    const std::string text =
        "HEADER\r\nplugin_sha256=abc\nplugin=p\r\nlibvlccore=c\nlibvlc=v\ndup=1\ndup=1\nempty=\nlast=x";
    // "plugin" gives "p" without the CR of its line. "dup" is refused although both values are
    // equal, while "empty" is found with an empty value. An empty key, a key that contains an
    // equals sign and a line without one are never found.
    const struct {
        const char* Key;
        bool Found;
        const char* Value;
    } cases[] = {{"plugin", true, "p"}, {"plugin_sha256", true, "abc"},
                 {"libvlc", true, "v"}, {"libvlccore", true, "c"},
                 {"dup", false, ""},    {"empty", true, ""},
                 {"last", true, "x"},   {"", false, ""},
                 {"a=b", false, ""},    {"HEADER", false, ""},
                 {"missing", false, ""}};
    for (const auto& c : cases) {
        // Starting from "stale" shows that a failed lookup clears the output and does not leave
        // the caller's old value in it.
        std::string value = "stale";
        EXPECT_EQ(ReadMarkerValue(text, c.Key, value), c.Found) << c.Key;
        EXPECT_EQ(value, c.Value) << c.Key;
    }
    // LookupMarkerValue has no found flag, so a repeated key looks the same to its caller as a key
    // with an empty value.
    EXPECT_EQ(LookupMarkerValue(text, "dup"), "");
}

// The accessors answer for the program's own folder and keep one record per process.
TEST(RuntimeProbes, CachedAccessorsAnswerForTheProgramFolder) {
    EXPECT_EQ(IsTrueHdrPq10RuntimeAvailable(), ProbeTrueHdrPq10Runtime(z9test::ProgramFolder()));
    EXPECT_EQ(GetFp16RuntimeProbe().Reason, ProbeFp16Runtime(z9test::ProgramFolder()).Reason);
    // Equal addresses prove that both calls return a reference to one record and not a new copy
    // each time.
    EXPECT_EQ(&GetFp16RuntimeProbe(), &GetFp16RuntimeProbe());
}

}  // namespace
