// Test equipment: the "real" output a demuxer writes to. It records every format
// added, every frame sent (and releases it), every deletion and every control query,
// and can refuse adds or fail sends and format changes on demand.
#pragma once

#include <vlc_common.h>
#include <vlc_es_out.h>

#include <string>
#include <vector>

namespace psmftest {

struct SentFrame {
    int es;  // index into added
    std::string bytes;
    vlc_tick_t pts, dts, length;
    uint32_t flags;
    unsigned samples;
};

struct ControlCall {
    int query;
    int es;              // ES_OUT_SET_ES_FMT: the ES; else -1
    es_format_t format;  // ES_OUT_SET_ES_FMT: the format announced
};

class RecordingEsOut {
public:
    RecordingEsOut();
    RecordingEsOut(const RecordingEsOut&) = delete;
    RecordingEsOut& operator=(const RecordingEsOut&) = delete;
    es_out_t* Out() { return &Base.out; }

    std::vector<es_format_t> added;  // copies; the plug-in's formats own no memory
    std::vector<SentFrame> sent;
    std::vector<int> deleted;
    std::vector<ControlCall> controls;

    bool refuseAdds = false;
    int failSendAt = 0;  // the nth send (1-based) returns sendError
    int sendError = VLC_EGENERIC;
    int formatChangeResult = VLC_SUCCESS;

    int EsIndex(es_out_id_t* id) const;
    es_out_id_t* Id(int index) { return reinterpret_cast<es_out_id_t*>(&Ids[index]); }
    std::vector<SentFrame> SentTo(int es) const;

private:
    static es_out_id_t* Add(es_out_t*, input_source_t*, const es_format_t*);
    static int Send(es_out_t*, es_out_id_t*, block_t*);
    static void Del(es_out_t*, es_out_id_t*);
    static int Control(es_out_t*, input_source_t*, int, va_list);
    static void Destroy(es_out_t*);

    struct Carrier {
        es_out_t out;  // first, so that the callbacks find the recorder from it
        RecordingEsOut* self;
    };
    friend RecordingEsOut* SelfOf(es_out_t*);
    Carrier Base;
    int Sends = 0;
    std::vector<char> Ids;  // the ES ids handed out are addresses into this
};

}  // namespace psmftest
