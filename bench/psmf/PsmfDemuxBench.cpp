// The plug-in's overhead (custom stream and output wrapper, ATRAC3plus reassembly
// included) over the scripted inner "ps" demuxer reading the same program stream
// straight from the file, in the same run. Goal: within 5%.
#include "BenchClock.h"

#include "PsmfFileWriter.h"
#include "PsmfHost.h"
#include "psmfhost.h"

#include <vlc_demux.h>
#include <vlc_frame.h>

#include <windows.h>

#include <cstdio>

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

uint64_t DemuxToEnd(demux_t* demux) {
    uint64_t calls = 0;
    while (demux_Demux(demux) == VLC_DEMUXER_SUCCESS) ++calls;
    return calls;
}

}  // namespace

int main() {
    std::string error;
    if (!PsmfHost::Start(error)) {
        std::printf("psmf_demux: %s\n", error.c_str());
        return 1;
    }
    z9test::TempFolder folder;
    const std::wstring path = folder.File(L"bench.pmf");
    uint64_t psSize = 0;
    if (!WriteBenchFile(path, psSize)) {
        std::printf("psmf_demux: could not write the 200 MB file\n");
        return 1;
    }

    SourceOptions options;
    uint64_t pluginFrames = 0, innerFrames = 0;
    const double plugin = z9bench::MedianNanosPerCall(3, 1, [&] {
        CountingOut out{{&kCallbacks}};
        stream_t* source = OpenSourceStream(path, &options);
        demux_t* demux = demux_New(nullptr, "psmf", "file:///bench.pmf", source, &out.out);
        if (demux == nullptr) {
            vlc_stream_Delete(source);
            return;
        }
        DemuxToEnd(demux);
        demux_Delete(demux);
        pluginFrames = out.frames;
    });
    const double inner = z9bench::MedianNanosPerCall(3, 1, [&] {
        CountingOut out{{&kCallbacks}};
        stream_t* source = OpenSourceStream(path, &options);
        if (vlc_stream_Seek(source, kPsOffset) != VLC_SUCCESS) return;
        demux_t* demux = demux_New(nullptr, "ps", "file:///bench.pmf", source, &out.out);
        if (demux == nullptr) {
            vlc_stream_Delete(source);
            return;
        }
        DemuxToEnd(demux);
        demux_Delete(demux);
        innerFrames = out.frames;
    });
    std::printf("psmf_demux: %.0f MB program stream, %llu frames through the plug-in, %llu from the inner demuxer\n",
                psSize / 1048576.0, static_cast<unsigned long long>(pluginFrames),
                static_cast<unsigned long long>(innerFrames));
    z9bench::Report("PSMF demux of 200 MB vs inner ps demuxer alone", plugin, inner, 1.05);
    return pluginFrames > 0 && innerFrames > 0 ? 0 : 1;
}
