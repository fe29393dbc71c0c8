// The plug-in's overhead (custom stream and output wrapper, ATRAC3plus reassembly
// included) over the scripted inner "ps" demuxer reading the same program stream
// straight from the file, in the same run. Goal: within 10% (the libVLC calls the plug-in
// must make cost about 6% on their own).
// Nearly all of the overhead is work the plug-in must do, not its own code: a frame
// allocated and released for each ATRAC3plus frame, and one more stream layer (a
// position query and a partial read of the source) under each read of the inner demuxer.
#include "BenchClock.h"

#include "PsmfFileWriter.h"
#include "PsmfHost.h"
#include "psmfhost.h"

#include <vlc_demux.h>
#include <vlc_frame.h>

#include <windows.h>

#include <string>

using namespace psmftest;

namespace {

// An output that only counts what it is sent.
struct CountingOut {
    es_out_t out;
    uint64_t frames = 0;
    uint64_t bytes = 0;
    char ids[8] = {};
    int added = 0;
};

es_out_id_t* Add(es_out_t* out, input_source_t*, const es_format_t*) {
    auto* self = reinterpret_cast<CountingOut*>(out);
    return self->added < 8 ? reinterpret_cast<es_out_id_t*>(&self->ids[self->added++]) : nullptr;
}
int Send(es_out_t* out, es_out_id_t*, block_t* frame) {
    auto* self = reinterpret_cast<CountingOut*>(out);
    self->frames++;
    self->bytes += frame->i_buffer;
    vlc_frame_Release(frame);
    return VLC_SUCCESS;
}
void Del(es_out_t*, es_out_id_t*) {}
int Control(es_out_t*, input_source_t*, int, va_list) { return VLC_SUCCESS; }
void Destroy(es_out_t*) {}
const es_out_callbacks kCallbacks = {Add, Send, Del, Control, Destroy};

constexpr uint64_t kTargetSize = 200ull * 1024 * 1024;
constexpr uint32_t kPsOffset = 2048;

// One group of records: a video access unit, two ATRAC3plus frames, an LPCM block.
std::string RecordGroup(int64_t pts) {
    static const std::string video(4000, 'V');
    static const std::string atracFrame = AtracHeader(1, 2, 46) + std::string(376, 'A');
    static const std::string pcm(2000, 'P');
    return PesRecord(0xE0, video, pts) + PesRecord(0xBD, PrivatePayload(0x00, atracFrame + atracFrame), pts) +
           PesRecord(0xBD, PrivatePayload(0x10, pcm), pts);
}

bool WriteBenchFile(const std::wstring& path, uint64_t& psSize) {
    std::string chunk;
    for (int64_t i = 0; chunk.size() < 4 * 1024 * 1024; ++i) chunk += RecordGroup(1 + i * 3000);
    psSize = (kTargetSize / chunk.size()) * chunk.size();

    PsmfFileWriter file;
    file.psOffset = kPsOffset;
    file.psSize = static_cast<uint32_t>(psSize);
    file.streams = {{0xE0}, {0xBD, 0x00}, {0xBD, 0x10, 0, 0, 2, 2}};
    file.marks = {{0x05, "Opening", 90000}};
    const std::string header = file.Build();

    HANDLE out = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool ok = ::WriteFile(out, header.data(), static_cast<DWORD>(header.size()), &written, nullptr);
    for (uint64_t at = 0; ok && at < psSize; at += chunk.size())
        ok = ::WriteFile(out, chunk.data(), static_cast<DWORD>(chunk.size()), &written, nullptr) != 0;
    CloseHandle(out);
    return ok;
}

// What a demuxer delivered to its output.
struct Delivered {
    uint64_t frames = 0;
    uint64_t bytes = 0;
    bool operator==(const Delivered&) const = default;
};

// One demuxer over the bench file, from `skip` bytes in, writing to an output that counts.
class DemuxRun {
public:
    DemuxRun(const std::wstring& path, const char* module, uint64_t skip) {
        stream_t* source = OpenSourceStream(path, &Options);
        if (source == nullptr) return;
        if (vlc_stream_Seek(source, skip) == VLC_SUCCESS)
            Demux = demux_New(nullptr, module, "file:///bench.pmf", source, &Out.out);
        if (Demux == nullptr) vlc_stream_Delete(source);
    }
    ~DemuxRun() {
        if (Demux != nullptr) demux_Delete(Demux);
    }
    DemuxRun(const DemuxRun&) = delete;
    DemuxRun& operator=(const DemuxRun&) = delete;

    bool Opened() const { return Demux != nullptr; }
    // One record of the program stream.
    bool Step() { return demux_Demux(Demux) == VLC_DEMUXER_SUCCESS; }
    // Demuxes the rest; true when the stream then ends cleanly.
    bool Finish() {
        int result;
        while ((result = demux_Demux(Demux)) == VLC_DEMUXER_SUCCESS) {
        }
        return result == VLC_DEMUXER_EOF;
    }
    Delivered Result() const { return {Out.frames, Out.bytes}; }

private:
    SourceOptions Options;
    CountingOut Out{{&kCallbacks}};
    demux_t* Demux = nullptr;
};

}  // namespace

int main() {
    z9bench::Summary summary;
    const char* name = "PSMF demux of 200 MB vs inner ps demuxer alone";
    std::string error;
    if (!PsmfHost::Start(error)) {
        summary.Invalid(name, error);
        return summary.Finish();
    }
    // Each demuxer reads a copy of its own, so that neither finds the pages the other has
    // just read in the processor's caches.
    z9test::TempFolder folder;
    const std::wstring pluginPath = folder.File(L"plugin.pmf");
    const std::wstring innerPath = folder.File(L"inner.pmf");
    uint64_t psSize = 0;
    if (!WriteBenchFile(pluginPath, psSize) || !WriteBenchFile(innerPath, psSize)) {
        summary.Invalid(name, "could not write the two 200 MB files");
        return summary.Finish();
    }

    // Both demuxers go through the file side by side, a few milliseconds of it at a time,
    // so that the load of the machine weighs on the two sides of each pair alike.
    const uint64_t groups = psSize / RecordGroup(0).size();
    constexpr int kRecordsPerRound = 3 * 200;
    const int pairs = static_cast<int>(groups * 3 / kRecordsPerRound);
    DemuxRun plugin(pluginPath, "psmf", 0);
    DemuxRun inner(innerPath, "ps", kPsOffset);
    if (!plugin.Opened() || !inner.Opened()) {
        summary.Invalid(name, "a demuxer did not open");
        return summary.Finish();
    }
    ScriptedPsDemuxer::sendResults.reserve(2 * groups * 3);
    z9bench::Paired result = z9bench::RunPairs(
        pairs, kRecordsPerRound, [&] { return plugin.Step(); }, [&] { return inner.Step(); });

    // Per group the plug-in passes the video and LPCM payloads on as they are and splits
    // the ATRAC3plus payload into its two frames without their headers.
    const Delivered pluginExpected{groups * 4, groups * (4000 + 2 * 376 + 2002)};
    const Delivered innerExpected{groups * 3, groups * (4000 + 2 + 2 * 384 + 2002)};
    const bool ended = plugin.Finish() && inner.Finish();
    if (result.Valid() && (!ended || plugin.Result() != pluginExpected || inner.Result() != innerExpected))
        result.Problem = "a demuxer did not deliver the whole program stream";
    summary.Figure("PSMF program stream", z9bench::Format("%.0f MB, ", psSize / 1048576.0) +
                                              std::to_string(plugin.Result().frames) + " frames through the plug-in, " +
                                              std::to_string(inner.Result().frames) + " from the inner demuxer");
    summary.Ratio(name, result, 1.10);
    return summary.Finish();
}
