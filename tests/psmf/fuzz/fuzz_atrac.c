/*
 * Fuzzes the output wrapper's ATRAC3plus reassembly: the input is cut into payloads
 * (2-byte length, 1 flag byte, then the bytes) sent to one ATRAC track. The real
 * output checks that every frame it receives is complete, and fails format changes
 * and sends when the flag byte says so; nothing may leak.
 */
#include "psmf.h"
#include "psmfhost.h"

#include <stdlib.h>
#include <string.h>

const char vlc_module_name[] = "psmf";

static uint8_t flags_now;
static char es_token;

static es_out_id_t* Add(es_out_t* out, input_source_t* in, const es_format_t* fmt) {
    (void)out, (void)in, (void)fmt;
    return (es_out_id_t*)&es_token;
}

static int Send(es_out_t* out, es_out_id_t* id, block_t* frame) {
    (void)out, (void)id;
    if (frame->i_buffer != frame->i_size || frame->i_buffer == 0 || frame->i_nb_samples != 2048)
        abort(); /* a frame is sent only when complete */
    vlc_frame_Release(frame);
    return (flags_now & 0x40) ? VLC_EGENERIC : VLC_SUCCESS;
}

static void Del(es_out_t* out, es_out_id_t* id) { (void)out, (void)id; }

static int Control(es_out_t* out, input_source_t* in, int query, va_list args) {
    (void)out, (void)in, (void)query, (void)args;
    return (flags_now & 0x20) ? VLC_EGENERIC : VLC_SUCCESS;
}

static void Destroy(es_out_t* out) { (void)out; }

static const struct es_out_callbacks callbacks = {Add, Send, Del, Control, Destroy};

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    es_out_t real = {&callbacks};
    uint8_t table[PSMF_STREAM_ENTRY_SIZE] = {0xBD, 0x00};
    psmf_es_out_t* w = psmf_es_out_New(&real, table, 1);
    if (w == NULL) return 0;
    es_format_t fmt;
    es_format_Init(&fmt, AUDIO_ES, VLC_CODEC_ATRAC3P);
    fmt.i_id = 0xBD00;
    es_out_id_t* es = es_out_Add(&w->own, &fmt);

    size_t pos = 0;
    while (es != NULL && size - pos >= 3) {
        size_t length = (size_t)GetWBE(data + pos) % 4096;
        flags_now = data[pos + 2];
        pos += 3;
        if (length > size - pos) length = size - pos;
        vlc_frame_t* payload = vlc_frame_Alloc(length);
        if (payload == NULL) abort();
        memcpy(payload->p_buffer, data + pos, length);
        payload->i_flags = (flags_now & 0x01) ? VLC_FRAME_FLAG_DISCONTINUITY : 0;
        payload->i_pts = pos;
        pos += length;
        es_out_Send(&w->own, es, payload);
    }
    if (es != NULL && (flags_now & 0x80)) es_out_Del(&w->own, es);
    es_out_Delete(&w->own);
    if (psmfhost_LiveFrames() != 0) abort(); /* a frame leaked */
    return 0;
}
