/*
 * The custom stream that shows the inner demuxer only the program-stream window
 * (PS offset, PS size) of the PSMF file. Every operation runs on the outer
 * demuxer's source stream; the stream adds no buffering of its own.
 */
#include "psmf.h"

/* Holds the window and a borrowed source. The source is never closed here, so the demuxer's stream
   must outlive this one. Nothing changes the window after psmf_stream_New. */
typedef struct psmf_stream_sys_t {
    stream_t* source;
    uint64_t ps_offset;
    uint64_t ps_size;
} psmf_stream_sys_t;

static bool SourceFlag(stream_t* s, int query) {
    psmf_stream_sys_t* sys = s->p_sys;
    /* A query that leaves the flag untouched is reported as false, that is, as not supported. */
    bool flag = false;
    vlc_stream_Control(sys->source, query, &flag);
    return flag;
}

static bool psmf_stream_CanSeek(stream_t* s) { return SourceFlag(s, STREAM_CAN_SEEK); }

static bool psmf_stream_CanFastSeek(stream_t* s) { return SourceFlag(s, STREAM_CAN_FASTSEEK); }

static bool psmf_stream_CanPause(stream_t* s) { return SourceFlag(s, STREAM_CAN_PAUSE); }

static bool psmf_stream_CanControlPace(stream_t* s) { return SourceFlag(s, STREAM_CAN_CONTROL_PACE); }

static vlc_tick_t psmf_stream_GetPtsDelay(stream_t* s) {
    psmf_stream_sys_t* sys = s->p_sys;
    vlc_tick_t delay = 0;
    vlc_stream_Control(sys->source, STREAM_GET_PTS_DELAY, &delay);
    return delay;
}

static int psmf_stream_SetPauseState(stream_t* s, bool paused) {
    psmf_stream_sys_t* sys = s->p_sys;
    return vlc_stream_Control(sys->source, STREAM_SET_PAUSE_STATE, paused);
}

static int psmf_stream_GetSize(stream_t* s, uint64_t* size) {
    psmf_stream_sys_t* sys = s->p_sys;
    *size = sys->ps_size;
    return VLC_SUCCESS;
}

/* Works from the source's own position, so any other user that moves the source moves this stream
   too. Outside the window it returns 0, which a reader takes as the end. */
static ssize_t psmf_stream_Read(stream_t* s, void* buf, size_t len) {
    psmf_stream_sys_t* sys = s->p_sys;
    uint64_t pos = vlc_stream_Tell(sys->source);
    /* Unsigned: a position before the window wraps to a large value too. */
    if (pos - sys->ps_offset >= sys->ps_size) return 0;
    /* The check above guarantees 1 to ps_size bytes here. With offset 100, size 50 and position
       130, 20 bytes are left, so a request for 64 is cut to 20. */
    uint64_t left = sys->ps_offset + sys->ps_size - pos;
    return vlc_stream_ReadPartial(sys->source, buf, len < left ? len : (size_t)left);
}

static int psmf_stream_Seek(stream_t* s, uint64_t offset) {
    psmf_stream_sys_t* sys = s->p_sys;
    /* An offset equal to ps_size is allowed and makes the next read return 0. The second test
       keeps ps_offset + offset from wrapping. */
    if (offset > sys->ps_size || offset > UINT64_MAX - sys->ps_offset) return VLC_EGENERIC;
    return vlc_stream_Seek(sys->source, sys->ps_offset + offset);
}

static void psmf_stream_Destroy(stream_t* s) { free(s->p_sys); }

static const struct vlc_stream_operations stream_ops = {
    .can_seek = psmf_stream_CanSeek,
    .can_pause = psmf_stream_CanPause,
    .can_control_pace = psmf_stream_CanControlPace,
    .set_pause_state = psmf_stream_SetPauseState,
    .stream =
        {
            .can_fastseek = psmf_stream_CanFastSeek,
            .read = psmf_stream_Read,
            .seek = psmf_stream_Seek,
            .get_size = psmf_stream_GetSize,
            .get_pts_delay = psmf_stream_GetPtsDelay,
        },
};

/* Does not seek: until the source stands inside the window, reads return 0. Returns NULL if either
   allocation fails. */
stream_t* psmf_stream_New(demux_t* demux, uint64_t ps_offset, uint64_t ps_size) {
    psmf_stream_sys_t* sys = malloc(sizeof(*sys));
    if (sys == NULL) return NULL;
    sys->source = demux->s;
    sys->ps_offset = ps_offset;
    sys->ps_size = ps_size;

    stream_t* s = vlc_stream_CommonNew(VLC_OBJECT(demux), psmf_stream_Destroy);
    if (s == NULL) {
        /* p_sys is not set yet, so nothing else would free sys. */
        free(sys);
        return NULL;
    }
    s->ops = &stream_ops;
    s->p_sys = sys;
    return s;
}
