/*
 * Acts as the inner demuxer: each demux call finds the next record in the stream, turns its
 * payload into one frame and sends it to the ES for its stream key, adding that ES on first sight.
 * Control queries are answered from the shared script and logged. The script and the logs are
 * static, so they outlast the instance, while the table of ESs belongs to one instance and goes
 * with Close.
 */
#include "ScriptedPsDemuxer.h"

#include "PsmfFileWriter.h"
#include "psmfhost.h"

#include <vlc_es.h>
#include <vlc_frame.h>

#include <map>

namespace psmftest {

ScriptedPsScript ScriptedPsDemuxer::script;
std::vector<InnerControl> ScriptedPsDemuxer::controls;
std::vector<int> ScriptedPsDemuxer::sendResults;
stream_t* ScriptedPsDemuxer::lastStream = nullptr;
es_out_t* ScriptedPsDemuxer::lastOut = nullptr;
std::string ScriptedPsDemuxer::lastUrl;

namespace {

struct Instance {
    std::map<int, es_out_id_t*> es;  // null: refused by the output
};

// Loops because a partial read may return fewer bytes than asked. A null buf discards the bytes;
// end of stream or an error before len bytes gives false.
bool ReadExact(stream_t* s, uint8_t* buf, size_t len) {
    while (len > 0) {
        ssize_t got = vlc_stream_ReadPartial(s, buf, len);
        if (got <= 0) return false;
        if (buf != nullptr) buf += got;
        len -= static_cast<size_t>(got);
    }
    return true;
}

int Demux(demux_t* demux) {
    auto* self = static_cast<Instance*>(demux->p_sys);
    const uint8_t* p;
    for (;;) {
        ssize_t got = vlc_stream_Peek(demux->s, &p, PesRecordHeaderSize);
        if (got < static_cast<ssize_t>(PesRecordHeaderSize)) return VLC_DEMUXER_EOF;
        if (p[0] == 0 && p[1] == 0 && p[2] == 1) break;
        // Drops one byte and looks again, so a seek into the middle of a record goes on at the
        // next 00 00 01.
        if (!ReadExact(demux->s, nullptr, 1)) return VLC_DEMUXER_EOF;  // resync after a seek
    }
    // The fields are decoded before the header is consumed, because p points into the stream's
    // peek buffer and the read shifts its contents.
    const uint8_t id = p[3];
    const size_t length = GetWBE(p + 4);
    const bool discontinuity = (p[6] & 1) != 0;
    const vlc_tick_t pts = static_cast<vlc_tick_t>(GetQWBE(p + 7));
    if (!ReadExact(demux->s, nullptr, PesRecordHeaderSize)) return VLC_DEMUXER_EOF;

    vlc_frame_t* frame = vlc_frame_Alloc(length);
    if (frame == nullptr) return VLC_DEMUXER_EGENERIC;
    if (!ReadExact(demux->s, frame->p_buffer, length)) {
        vlc_frame_Release(frame);
        return VLC_DEMUXER_EOF;
    }
    frame->i_pts = frame->i_dts = pts;
    frame->i_flags = discontinuity ? VLC_FRAME_FLAG_DISCONTINUITY : 0;

    // Private stream 1 is split by the first payload byte: id 0xBD with sub-stream 1 gives 0xBD01,
    // while id 0xE0 stays 0xE0. An empty payload has no such byte, so the id alone is the key.
    const int key = id == 0xBD && length > 0 ? (0xBD00 | frame->p_buffer[0]) : id;
    auto found = self->es.find(key);
    if (found == self->es.end()) {
        es_format_t fmt;
        es_format_Init(&fmt, id >= 0xE0 && id <= 0xEF ? VIDEO_ES : AUDIO_ES, VLC_CODEC_MPGV);
        fmt.i_id = key;
        // A refusal is stored as null, so the stream is not offered again and its later frames are
        // dropped below.
        found = self->es.emplace(key, es_out_Add(demux->out, &fmt)).first;
        es_format_Clean(&fmt);
    }
    if (found->second == nullptr) {
        vlc_frame_Release(frame);
        return VLC_DEMUXER_SUCCESS;
    }
    // The output takes over the frame. Its result is kept for the test but does not stop the
    // demuxer.
    ScriptedPsDemuxer::sendResults.push_back(es_out_Send(demux->out, found->second, frame));
    return VLC_DEMUXER_SUCCESS;
}

int Control(demux_t* demux, int query, va_list args) {
    const ScriptedPsScript& script = ScriptedPsDemuxer::script;
    InnerControl call{query};
    int result = script.otherResult;
    switch (query) {
        case DEMUX_SET_POSITION: {
            call.position = va_arg(args, double);
            call.precise = va_arg(args, int) != 0;
            uint64_t size = 0;
            vlc_stream_Control(demux->s, STREAM_GET_SIZE, &size);
            // Position 0.5 in a 4096-byte stream gives byte 2048. The target is logged even when
            // the script makes the seek fail and the stream stays put.
            call.seekedTo = static_cast<uint64_t>(call.position * static_cast<double>(size));
            result = script.seekResult;
            if (result == VLC_SUCCESS && vlc_stream_Seek(demux->s, call.seekedTo) != VLC_SUCCESS) result = VLC_EGENERIC;
            break;
        }
        case DEMUX_SET_TIME:
            call.time = va_arg(args, vlc_tick_t);
            call.precise = va_arg(args, int) != 0;
            // Only the script's answer is returned; the stream does not move.
            result = script.seekResult;
            break;
        case DEMUX_GET_TIME:
            // The comma expression stores the scripted value and yields VLC_SUCCESS; without one
            // the caller's variable is untouched.
            result = script.time ? (*va_arg(args, vlc_tick_t*) = *script.time, VLC_SUCCESS) : VLC_EGENERIC;
            break;
        case DEMUX_GET_LENGTH:
            result = script.length ? (*va_arg(args, vlc_tick_t*) = *script.length, VLC_SUCCESS) : VLC_EGENERIC;
            break;
        case DEMUX_GET_POSITION:
            result = script.position ? (*va_arg(args, double*) = *script.position, VLC_SUCCESS) : VLC_EGENERIC;
            break;
        default:
            break;
    }
    ScriptedPsDemuxer::controls.push_back(call);
    return result;
}

}  // namespace

int ScriptedPsDemuxer::Open(vlc_object_t* obj) {
    demux_t* demux = reinterpret_cast<demux_t*>(obj);
    if (script.refuseOpen) return VLC_EGENERIC;
    demux->p_sys = new Instance;
    demux->pf_demux = Demux;
    demux->pf_control = Control;
    lastStream = demux->s;
    lastOut = demux->out;
    // Copied, so that a test can read it after the demuxer is gone.
    lastUrl = demux->psz_url != nullptr ? demux->psz_url : "";
    return VLC_SUCCESS;
}

void ScriptedPsDemuxer::Close(vlc_object_t* obj) {
    delete static_cast<Instance*>(reinterpret_cast<demux_t*>(obj)->p_sys);
}

void ScriptedPsDemuxer::Register() { psmfhost_RegisterDemux("ps", Open, Close); }

}  // namespace psmftest
