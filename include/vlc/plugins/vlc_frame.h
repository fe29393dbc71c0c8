/* Frames (blocks): byte buffers with timestamps, owned by one holder at a time. */
#ifndef VLC_FRAME_H
#define VLC_FRAME_H 1

#include "vlc_common.h"

#ifdef __cplusplus
extern "C" {
#endif

struct vlc_ancillary;

struct vlc_frame_callbacks {
    void (*free)(vlc_frame_t *);
};

struct vlc_frame_t {
    vlc_frame_t *p_next;
    uint8_t *p_buffer; /* payload start */
    size_t i_buffer;   /* payload length */
    uint8_t *p_start;  /* allocation start */
    size_t i_size;     /* allocation size */
    uint32_t i_flags;
    unsigned i_nb_samples;
    vlc_tick_t i_pts;
    vlc_tick_t i_dts;
    vlc_tick_t i_length;
    struct {
        size_t cap;
        size_t size;
        struct vlc_ancillary **data;
    } ancillaries; /* private */
    const struct vlc_frame_callbacks *cbs;
};

/* libVLC 4 master's layout (ancillary vector at 72); a real SDK's header may differ. */
static_assert(offsetof(vlc_frame_t, i_flags) == 40, "vlc_frame_t.i_flags");
static_assert(offsetof(vlc_frame_t, i_pts) == 48, "vlc_frame_t.i_pts");
static_assert(offsetof(vlc_frame_t, i_length) == 64, "vlc_frame_t.i_length");
static_assert(offsetof(vlc_frame_t, cbs) == 96, "vlc_frame_t.cbs");
static_assert(sizeof(vlc_frame_t) == 104, "vlc_frame_t size");

#define VLC_FRAME_FLAG_DISCONTINUITY 0x0001
#define VLC_FRAME_FLAG_TYPE_I 0x0002
#define VLC_FRAME_FLAG_TYPE_P 0x0004
#define VLC_FRAME_FLAG_TYPE_B 0x0008
#define VLC_FRAME_FLAG_TYPE_PB 0x0010
#define VLC_FRAME_FLAG_HEADER 0x0020
#define VLC_FRAME_FLAG_END_OF_SEQUENCE 0x0040
#define VLC_FRAME_FLAG_SCRAMBLED 0x0100
#define VLC_FRAME_FLAG_PREROLL 0x0200
#define VLC_FRAME_FLAG_CORRUPTED 0x0400
#define VLC_FRAME_FLAG_AU_END 0x0800

VLC_API vlc_frame_t *vlc_frame_Alloc(size_t size) VLC_USED;
VLC_API void vlc_frame_Release(vlc_frame_t *frame);
VLC_API void vlc_frame_CopyProperties(vlc_frame_t *dst, const vlc_frame_t *src);

#ifdef __cplusplus
}
#endif

#endif
