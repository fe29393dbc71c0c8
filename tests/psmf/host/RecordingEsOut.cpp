/*
 * Implements an es_out_t whose callbacks append what they receive to public vectors that a test
 * reads afterwards. The callbacks are static and get only the es_out_t pointer, so they reach the
 * recorder through the structure wrapped around it. An ES id is the address of a byte in a fixed
 * array, which makes its index a pointer difference.
 */
#include "RecordingEsOut.h"

#include <vlc_frame.h>

namespace psmftest {

RecordingEsOut* SelfOf(es_out_t* out) { return reinterpret_cast<RecordingEsOut::Carrier*>(out)->self; }

RecordingEsOut::RecordingEsOut() : Ids(256) {
    static const es_out_callbacks callbacks = {Add, Send, Del, Control, Destroy};
    Base.out.cbs = &callbacks;
    Base.self = this;
}

int RecordingEsOut::EsIndex(es_out_id_t* id) const {
    if (id == nullptr) return -1;
    return static_cast<int>(reinterpret_cast<const char*>(id) - Ids.data());
}

std::vector<SentFrame> RecordingEsOut::SentTo(int es) const {
    std::vector<SentFrame> out;
    for (const SentFrame& frame : sent)
        if (frame.es == es) out.push_back(frame);
    return out;
}

es_out_id_t* RecordingEsOut::Add(es_out_t* out, input_source_t*, const es_format_t* fmt) {
    RecordingEsOut* self = SelfOf(out);
    // The id array is never resized, as that would invalidate ids already handed out; the add
    // after the 256th is refused.
    if (self->refuseAdds || self->added.size() == self->Ids.size()) return nullptr;
    self->added.push_back(*fmt);
    return reinterpret_cast<es_out_id_t*>(&self->Ids[self->added.size() - 1]);
}

int RecordingEsOut::Send(es_out_t* out, es_out_id_t* id, block_t* frame) {
    RecordingEsOut* self = SelfOf(out);
    ++self->Sends;
    // The payload is copied first, because the release below frees the frame.
    self->sent.push_back({self->EsIndex(id),
                          std::string(reinterpret_cast<const char*>(frame->p_buffer), frame->i_buffer), frame->i_pts,
                          frame->i_dts, frame->i_length, frame->i_flags, frame->i_nb_samples});
    vlc_frame_Release(frame);
    // A failing send is still recorded and its frame released. Sends is at least 1 here, so
    // failSendAt 0 never matches.
    return self->Sends == self->failSendAt ? self->sendError : VLC_SUCCESS;
}

void RecordingEsOut::Del(es_out_t* out, es_out_id_t* id) {
    RecordingEsOut* self = SelfOf(out);
    self->deleted.push_back(self->EsIndex(id));
}

int RecordingEsOut::Control(es_out_t* out, input_source_t*, int query, va_list args) {
    RecordingEsOut* self = SelfOf(out);
    ControlCall call{query, -1, {}};
    if (query == ES_OUT_SET_ES_FMT) {
        call.es = self->EsIndex(va_arg(args, es_out_id_t*));
        call.format = *va_arg(args, es_format_t*);
        // Recorded even when formatChangeResult refuses the change.
        self->controls.push_back(call);
        return self->formatChangeResult;
    }
    self->controls.push_back(call);
    return VLC_SUCCESS;
}

void RecordingEsOut::Destroy(es_out_t*) {}

}  // namespace psmftest
