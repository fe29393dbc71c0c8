/*
 * PSMF demux plug-in: shared state and the pieces psmf.c puts around libVLC's "ps"
 * demuxer. Everything here runs on the libVLC input thread that owns the demuxer.
 * psmf_header.c and the ATRAC reassembly in psmf_es_out.c are plain C over the module
 * interface, so that the fuzz harnesses can drive them without a libVLC host.
 */
#ifndef PSMF_H
#define PSMF_H 1

#include <vlc_common.h>
#include <vlc_demux.h>
#include <vlc_es.h>
#include <vlc_es_out.h>
#include <vlc_frame.h>
#include <vlc_input.h>
#include <vlc_stream.h>

#define PSMF_FIXED_HEADER_SIZE 130
#define PSMF_STREAM_ENTRY_SIZE 16
#define PSMF_MAX_STREAMS 128
#define PSMF_SECTOR_SIZE 2048
#define PSMF_EP_ENTRY_SIZE 10
#define PSMF_MARK_SIZE 40
#define PSMF_MARK_NAME_MAX 24

typedef struct psmf_ep_entry_t {
    uint32_t pts;    /* 90 kHz */
    uint32_t sector; /* 2048-byte sectors from the PS offset */
} psmf_ep_entry_t;

/* What the fixed part of the header says, after the checks of psmf_CheckHeader. */
typedef struct psmf_header_t {
    char version[4];
    uint32_t ps_offset;
    uint32_t ps_size;
    uint32_t marks_offset;
    uint32_t marks_size;
    uint64_t start_time; /* 90 kHz */
    uint64_t end_time;   /* 90 kHz */
    vlc_tick_t duration; /* 0: none */
    unsigned stream_count;
} psmf_header_t;

typedef struct psmf_stream_info_t {
    uint16_t key; /* 0xBD00 | private id for private stream 1, else the stream id */
    uint8_t entry[PSMF_STREAM_ENTRY_SIZE];
} psmf_stream_info_t;

typedef struct psmf_atrac_track_t {
    es_out_id_t* es;
    es_format_t fmt; /* as last announced to the real output */
    uint32_t sample_rate;
    uint32_t channel_config;
    uint32_t frame_size;
    uint32_t frame_length;
    uint32_t bitrate;
    uint8_t format_known;
    uint8_t header[8];
    uint64_t header_fill; /* 0..7 bytes collected */
    vlc_frame_t* frame;   /* under assembly; i_buffer is its fill */
    struct psmf_atrac_track_t* next;
} psmf_atrac_track_t;

typedef struct psmf_es_out_t {
    es_out_t* real;
    es_out_t own; /* handed to the inner demuxer */
    psmf_stream_info_t* streams;
    uint64_t stream_count;
    psmf_atrac_track_t* tracks; /* newest first */
} psmf_es_out_t;

typedef struct psmf_sys_t {
    psmf_es_out_t* out;
    demux_t* inner;
    uint32_t ps_offset;
    uint32_t ps_size;
    uint64_t start_time;
    uint64_t end_time;
    vlc_tick_t duration;
    psmf_ep_entry_t* ep;
    uint64_t ep_count;
    input_title_t* title;
    int32_t current_seekpoint;
    uint32_t updates;
} psmf_sys_t;

/* psmf_header.c: p holds len bytes peeked from the start of the file. */
int psmf_CheckHeader(const uint8_t* p, size_t len, psmf_header_t* header);
/* p holds the stream table too: 130 + 16 x stream count bytes. */
size_t psmf_RequiredHeaderLength(const uint8_t* p, const psmf_header_t* header);
int psmf_ParseEntryPointMap(vlc_object_t* obj, const uint8_t* p, size_t len, const psmf_header_t* header,
                            psmf_ep_entry_t** entries, uint64_t* count);
int psmf_ParseMarks(vlc_object_t* obj, const uint8_t* p, size_t len, const psmf_header_t* header,
                    input_title_t** title);
vlc_tick_t psmf_TicksFrom90kHz(uint64_t units);

/* psmf_stream.c */
stream_t* psmf_stream_New(demux_t* demux, uint64_t ps_offset, uint64_t ps_size);

/* psmf_es_out.c */
psmf_es_out_t* psmf_es_out_New(es_out_t* real, const uint8_t* table, unsigned count);

#endif
