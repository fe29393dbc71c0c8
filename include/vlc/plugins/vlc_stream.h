/* Byte streams: the objects accesses, stream filters and demuxers are made of. */
#ifndef VLC_STREAM_H
#define VLC_STREAM_H 1

#include "vlc_common.h"
#include "vlc_block.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Defines the object that accesses, stream filters and demuxers share, and the calls that operate
   on one. The module behind a stream_t is reached through its pf_* pointers or its ops table, and
   keeps its state in p_sys. A demuxer pulls bytes from the stream in s and passes what it extracts
   to out. Requests that are neither reads nor seeks go through vlc_stream_Control, where the query
   number fixes the argument types. Core and plug-ins share these structs in memory, so the
   assertions pin down their offsets. */
typedef struct input_title_t input_title_t;

/*
 * Typed operations of a stream or demuxer (used instead of pf_* when set). This is
 * the newest of three layouts seen during libVLC 4 development; which one the target
 * build has must be read from its SDK before a release.
 */
struct vlc_stream_operations {
    /* Nine callbacks come before close, which puts it at 9 * 8 = 72 and the union at 80. They
       apply to streams and demuxers alike. */
    bool (*can_seek)(stream_t *);
    bool (*can_pause)(stream_t *);
    bool (*can_control_pace)(stream_t *);
    int (*get_signal)(stream_t *, double *, double *);
    int (*get_meta)(stream_t *, vlc_meta_t *);
    int (*get_type)(stream_t *, int *);
    int (*set_pause_state)(stream_t *, bool);
    int (*set_seek_point)(stream_t *, int);
    int (*set_title)(stream_t *, int);
    void (*close)(stream_t *);
    /* Both branches start at the same offset, so one slot has two meanings: offset 88 is
       stream.read in one and demux.can_control_rate in the other. Fill and read only the branch
       that fits the object, or a function is called with the wrong signature. */
    union {
        struct {
            bool (*can_fastseek)(stream_t *);
            ssize_t (*read)(stream_t *, void *buf, size_t len);
            /* The end of the stream is reported through *eof, because a NULL block can also mean
               that no data is ready yet. */
            block_t *(*block)(stream_t *, bool *eof);
            int (*readdir)(stream_t *, input_item_node_t *);
            int (*seek)(stream_t *, uint64_t);
            int (*get_title)(stream_t *, unsigned *);
            int (*get_seekpoint)(stream_t *, unsigned *);
            int (*get_size)(stream_t *, uint64_t *);
            int (*get_mtime)(stream_t *, uint64_t *);
            int (*get_title_info)(stream_t *, input_title_t ***, int *);
            int (*get_content_type)(stream_t *, char **);
            int (*get_tags)(stream_t *, const block_t **);
            int (*get_private_id_state)(stream_t *, int, bool *);
            /* Returns the delay itself and so has no error code, unlike the demux version, which
               returns a status and writes the delay through a pointer. */
            vlc_tick_t (*get_pts_delay)(stream_t *);
            int (*set_record_state)(stream_t *, bool, const char *, const char *);
            int (*set_private_id_state)(stream_t *, int, bool);
            int (*set_private_id_ca)(stream_t *, void *);
        } stream;
        struct {
            bool (*can_record)(demux_t *);
            bool (*can_control_rate)(demux_t *);
            int (*demux)(demux_t *);
            int (*readdir)(demux_t *, input_item_node_t *);
            bool (*has_unsupported_meta)(demux_t *);
            /* Writes an int, while the stream version writes an unsigned; the same goes for
               get_seekpoint. */
            int (*get_title)(demux_t *, int *);
            int (*get_seekpoint)(demux_t *, int *);
            double (*get_position)(demux_t *);
            vlc_tick_t (*get_length)(demux_t *);
            vlc_tick_t (*get_time)(demux_t *);
            int (*get_normal_time)(demux_t *, vlc_tick_t *);
            int (*get_title_info)(demux_t *, input_title_t ***, int *, int *, int *);
            int (*get_fps)(demux_t *, double *);
            int (*get_attachments)(demux_t *, input_attachment_t ***);
            int (*get_pts_delay)(stream_t *, vlc_tick_t *);
            int (*set_position)(demux_t *, double, bool);
            int (*set_time)(demux_t *, vlc_tick_t, bool);
            int (*set_next_demux_time)(demux_t *, vlc_tick_t);
            int (*set_record_state)(demux_t *, bool, const char *);
            int (*set_rate)(demux_t *, float *);
            int (*set_group_default)(demux_t *);
            int (*set_group_all)(demux_t *);
            int (*set_group_list)(demux_t *, size_t, const int *);
            int (*set_es)(demux_t *, int);
            int (*set_es_list)(demux_t *, size_t, const int *);
            int (*nav_activate)(demux_t *);
            int (*nav_up)(demux_t *);
            int (*nav_down)(demux_t *);
            int (*nav_left)(demux_t *);
            int (*nav_right)(demux_t *);
            int (*nav_popup)(demux_t *);
            int (*nav_menu)(demux_t *);
            int (*filter_enable)(demux_t *);
            int (*filter_disable)(demux_t *);
            /* The 35th demux entry, at 80 + 34 * 8 = 352. It makes this branch the longer one and
               sets the table's size to 360. */
            int (*test_and_clear_flags)(demux_t *, unsigned *);
        } demux;
    };
};

static_assert(offsetof(struct vlc_stream_operations, close) == 72, "ops.close");
static_assert(offsetof(struct vlc_stream_operations, stream.read) == 88, "ops.stream.read");
static_assert(offsetof(struct vlc_stream_operations, stream.seek) == 112, "ops.stream.seek");
static_assert(offsetof(struct vlc_stream_operations, stream.get_size) == 136, "ops.stream.get_size");
static_assert(offsetof(struct vlc_stream_operations, stream.get_pts_delay) == 184,
               "ops.stream.get_pts_delay");
static_assert(offsetof(struct vlc_stream_operations, demux.test_and_clear_flags) == 352,
               "ops.demux.test_and_clear_flags");
static_assert(sizeof(struct vlc_stream_operations) == 360, "vlc_stream_operations size");

struct stream_t {
    /* Has to stay first: the offsets below count from its 24 bytes, and VLC_OBJECT() takes its
       address to get the common header. */
    struct vlc_object_t obj;
    char *psz_name;           /* for a demuxer: the module name asked for */
    char *psz_url;            /* full MRL, may be NULL; freed by the core */
    const char *psz_location; /* MRL without the scheme */
    char *psz_filepath;       /* local path or NULL */
    /* Followed by 7 bytes of padding, as the next pointer must start at 64. */
    bool b_preparsing;
    input_item_t *p_input_item;
    stream_t *s; /* a demuxer's source byte stream */
    es_out_t *out;
    /* An access normally supplies one of pf_read, pf_block and pf_readdir, depending on whether it
       yields bytes, whole blocks or a directory; a demuxer supplies pf_demux instead. */
    ssize_t (*pf_read)(stream_t *, void *buf, size_t len);
    block_t *(*pf_block)(stream_t *, bool *eof);
    int (*pf_readdir)(stream_t *, input_item_node_t *);
    int (*pf_demux)(stream_t *);
    int (*pf_seek)(stream_t *, uint64_t);
    int (*pf_control)(stream_t *, int i_query, va_list);
    const struct vlc_stream_operations *ops; /* see above: layout to confirm with the SDK */
    /* Untyped, so each module must cast it back to the type it stored. */
    void *p_sys;
};

static_assert(offsetof(stream_t, psz_name) == 24, "stream_t.psz_name");
static_assert(offsetof(stream_t, s) == 72, "stream_t.s");
static_assert(offsetof(stream_t, out) == 80, "stream_t.out");
static_assert(offsetof(stream_t, pf_demux) == 112, "stream_t.pf_demux");
static_assert(offsetof(stream_t, pf_control) == 128, "stream_t.pf_control");
static_assert(offsetof(stream_t, ops) == 136, "stream_t.ops");
static_assert(offsetof(stream_t, p_sys) == 144, "stream_t.p_sys");
static_assert(sizeof(stream_t) == 152, "stream_t size");

enum stream_query_e {
    STREAM_CAN_SEEK,
    STREAM_CAN_FASTSEEK,
    STREAM_CAN_PAUSE,
    STREAM_CAN_CONTROL_PACE,
    STREAM_CAN_DOWNLOAD,
    /* The explicit value leaves 5 unused. Without it this query would become 5 and
       STREAM_GET_MTIME 6. */
    STREAM_GET_SIZE = 6,
    STREAM_GET_MTIME,

    /* The numbers restart here, at 0x200 and at 0x1000, so adding a query to one group leaves the
       later groups unchanged. */
    STREAM_GET_PTS_DELAY = 0x101,
    STREAM_GET_TITLE_INFO,
    STREAM_GET_TITLE,
    STREAM_GET_SEEKPOINT,
    STREAM_GET_META,
    STREAM_GET_CONTENT_TYPE,
    STREAM_GET_SIGNAL,
    STREAM_GET_TAGS,
    STREAM_GET_TYPE,

    STREAM_SET_PAUSE_STATE = 0x200,
    STREAM_SET_TITLE,
    STREAM_SET_SEEKPOINT,
    STREAM_SET_RECORD_STATE,

    STREAM_SET_PRIVATE_ID_STATE = 0x1000,
    STREAM_SET_PRIVATE_ID_CA,
    STREAM_GET_PRIVATE_ID_STATE,
};

/* The result can be smaller than len at the end of the stream and negative on error, so compare it
   with len before using the buffer. */
VLC_API ssize_t vlc_stream_Read(stream_t *s, void *buf, size_t len) VLC_USED;
VLC_API ssize_t vlc_stream_ReadPartial(stream_t *s, void *buf, size_t len) VLC_USED;
/* Doesn't move the read position. The bytes belong to the stream, so copy what must outlast the
   next read or seek. */
VLC_API ssize_t vlc_stream_Peek(stream_t *s, const uint8_t **bufp, size_t len) VLC_USED;
VLC_API uint64_t vlc_stream_Tell(const stream_t *s);
VLC_API int vlc_stream_Seek(stream_t *s, uint64_t offset) VLC_USED;
VLC_API int vlc_stream_vaControl(stream_t *s, int query, va_list args);
VLC_API void vlc_stream_Delete(stream_t *s);
/* The destroy function is the new stream's own cleanup, run when vlc_stream_Delete() disposes of
   it. */
VLC_API stream_t *vlc_stream_CommonNew(vlc_object_t *parent, void (*destroy)(stream_t *));

/* Arguments are passed on unchecked. STREAM_GET_SIZE, for one, writes 8 bytes through its pointer,
   so the address of a 32-bit variable would let it overwrite whatever follows. */
static inline int vlc_stream_Control(stream_t *s, int query, ...)
{
    va_list ap;
    va_start(ap, query);
    int ret = vlc_stream_vaControl(s, query, ap);
    va_end(ap);
    return ret;
}

/* The typed parameter gives the compiler the check that the variable arguments lack. Read *size
   only if the call succeeded. */
static inline int vlc_stream_GetSize(stream_t *s, uint64_t *size)
{
    return vlc_stream_Control(s, STREAM_GET_SIZE, size);
}

#ifdef __cplusplus
}
#endif

#endif
