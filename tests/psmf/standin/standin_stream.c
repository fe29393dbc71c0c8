/*
 * Stand-in libvlccore, part 2: stream and demuxer objects. Streams dispatch through
 * `ops` when it is set and through the pf_* members otherwise, as libVLC 4 does; peeks
 * are buffered here over the stream's read; demux_New runs the module registered
 * under the name asked for, and deleting a demuxer closes it and deletes its source.
 */
#define PSMFHOST_BUILDING 1
#include "psmfhost.h"

#include <vlc_demux.h>
#include <vlc_stream.h>

typedef struct host_stream {
    stream_t s; /* first: the object itself */
    void (*destroy)(stream_t*);
    bool is_demux;                /* made by demux_New: owns its source stream */
    void (*close)(vlc_object_t*); /* its module's close callback */
    /* Invariant: peek holds peek_len bytes starting at offset, so the underlying stream stands at
       offset + peek_len. Reads, peeks and seeks must all keep this true. */
    uint8_t* peek;                /* bytes from offset on, already read */
    size_t peek_len;
    size_t peek_cap;
    size_t peek_limit;
    uint64_t offset;
    unsigned peeks;
    unsigned reads;
} host_stream;

typedef struct host_module {
    char name[32];
    int (*open)(vlc_object_t*);
    void (*close)(vlc_object_t*);
} host_module;

static host_module modules[8];
static size_t module_count;
static long live_objects;

/* Valid only for objects made by vlc_stream_CommonNew, which allocates the whole host_stream. */
static host_stream* HostOf(const stream_t* s) { return (host_stream*)s; }

int psmfhost_RegisterDemux(const char* name, int (*open)(vlc_object_t*), void (*close)(vlc_object_t*)) {
    /* A name may have at most 31 characters, leaving room for the terminator. Registrations are
       never removed, so the ninth fails. */
    if (module_count == ARRAY_SIZE(modules) || strlen(name) >= sizeof(modules[0].name)) return VLC_EGENERIC;
    strcpy(modules[module_count].name, name);
    modules[module_count].open = open;
    modules[module_count].close = close;
    module_count++;
    return VLC_SUCCESS;
}

void psmfhost_SetPeekLimit(stream_t* s, size_t limit) { HostOf(s)->peek_limit = limit; }

unsigned psmfhost_PeekCount(const stream_t* s) { return HostOf(s)->peeks; }

unsigned psmfhost_ReadCount(const stream_t* s) { return HostOf(s)->reads; }

long psmfhost_LiveObjects(void) { return live_objects; }

stream_t* vlc_stream_CommonNew(vlc_object_t* parent, void (*destroy)(stream_t*)) {
    /* Zeroing leaves ops and the pf_* members null, so a new object fails reads, seeks and
       controls until its maker fills them in. */
    host_stream* h = calloc(1, sizeof(*h));
    if (h == NULL) return NULL;
    h->s.obj.logger = parent != NULL ? parent->logger : NULL;
    h->destroy = destroy;
    /* Zero would refuse every peek, so the unlimited value has to be set explicitly. */
    h->peek_limit = SIZE_MAX;
    live_objects++;
    return &h->s;
}

void vlc_stream_Delete(stream_t* s) {
    host_stream* h = HostOf(s);
    if (s->ops != NULL && s->ops->close != NULL) s->ops->close(s);
    /* The module closes before its source goes, since its close callback may still use the stream.
       Deleting the source recurses here, so a chain of demuxers is torn down from the outside in. */
    if (h->is_demux) {
        if (h->close != NULL) h->close(VLC_OBJECT(s));
        if (s->s != NULL) vlc_stream_Delete(s->s);
    }
    /* Runs while the object and its p_sys are still there, so the owner can release its private
       data. */
    if (h->destroy != NULL) h->destroy(s);
    free(s->psz_name);
    free(s->psz_url);
    free(h->peek);
    free(h);
    live_objects--;
}

static ssize_t RawRead(stream_t* s, void* buf, size_t len) {
    /* Once ops is set, pf_read is not consulted, even when ops has no read operation. */
    if (s->ops != NULL) return s->ops->stream.read != NULL ? s->ops->stream.read(s, buf, len) : -1;
    return s->pf_read != NULL ? s->pf_read(s, buf, len) : -1;
}

ssize_t vlc_stream_ReadPartial(stream_t* s, void* buf, size_t len) {
    host_stream* h = HostOf(s);
    h->reads++;
    /* Peeked bytes come first and are not topped up from the stream: with 15 bytes buffered, a
       read of 100 returns 15. Callers that need an exact count must loop. */
    if (h->peek_len > 0) {
        size_t n = len < h->peek_len ? len : h->peek_len;
        if (buf != NULL) memcpy(buf, h->peek, n);
        memmove(h->peek, h->peek + n, h->peek_len - n);
        h->peek_len -= n;
        h->offset += n;
        return (ssize_t)n;
    }
    uint8_t scratch[4096];
    /* The read callbacks are not given a null buffer: skipped bytes go through scratch, at most
       4096 per call. */
    if (buf == NULL && len > sizeof(scratch)) len = sizeof(scratch);
    ssize_t got = RawRead(s, buf != NULL ? buf : scratch, len);
    if (got > 0) h->offset += (uint64_t)got;
    return got;
}

/* Returns up to len bytes without moving offset. The pointer stays valid only until the next peek,
   read or seek on s, because growing may move the buffer and a read shifts its contents. */
ssize_t vlc_stream_Peek(stream_t* s, const uint8_t** bufp, size_t len) {
    host_stream* h = HostOf(s);
    h->peeks++;
    if (len > h->peek_cap) {
        uint8_t* grown = realloc(h->peek, len);
        /* A failed realloc leaves the old buffer in place, so bytes already peeked are not lost. */
        if (grown == NULL) return -1;
        h->peek = grown;
        h->peek_cap = len;
    }
    while (h->peek_len < len) {
        ssize_t got = RawRead(s, h->peek + h->peek_len, len - h->peek_len);
        /* End of stream or an error ends the filling; the caller sees it as a count below len. */
        if (got <= 0) break;
        h->peek_len += (size_t)got;
    }
    *bufp = h->peek;
    size_t n = h->peek_len < len ? h->peek_len : len;
    /* The limit cuts only the count reported: a peek of 15 with limit 10 returns 10, yet all 15
       bytes stay buffered for later reads. */
    return (ssize_t)(n < h->peek_limit ? n : h->peek_limit);
}

uint64_t vlc_stream_Tell(const stream_t* s) { return HostOf(s)->offset; }

int vlc_stream_Seek(stream_t* s, uint64_t offset) {
    host_stream* h = HostOf(s);
    int (*seek)(stream_t*, uint64_t) = s->ops != NULL ? s->ops->stream.seek : s->pf_seek;
    if (seek == NULL) return VLC_EGENERIC;
    int ret = seek(s, offset);
    /* Only a successful seek drops the buffer. After a failure, offset and the peeked bytes still
       match the stream, so reading can go on. */
    if (ret == VLC_SUCCESS) {
        h->offset = offset;
        h->peek_len = 0;
    }
    return ret;
}

static int OpsControl(stream_t* s, int query, va_list args) {
    const struct vlc_stream_operations* ops = s->ops;
    /* The capability queries only choose a callback here; the shared code at the end calls it. A
       missing callback is answered with false and VLC_SUCCESS, not with an error. */
    bool (*flag)(stream_t*) = NULL;
    switch (query) {
        case STREAM_CAN_SEEK:
            flag = ops->can_seek;
            break;
        case STREAM_CAN_FASTSEEK:
            flag = ops->stream.can_fastseek;
            break;
        case STREAM_CAN_PAUSE:
            flag = ops->can_pause;
            break;
        case STREAM_CAN_CONTROL_PACE:
            flag = ops->can_control_pace;
            break;
        case STREAM_GET_SIZE:
            return ops->stream.get_size != NULL ? ops->stream.get_size(s, va_arg(args, uint64_t*)) : VLC_EGENERIC;
        case STREAM_GET_PTS_DELAY: /* without the operation: a default of the core's kind */
            *va_arg(args, vlc_tick_t*) =
                ops->stream.get_pts_delay != NULL ? ops->stream.get_pts_delay(s) : VLC_TICK_FROM_MS(300);
            return VLC_SUCCESS;
        case STREAM_SET_PAUSE_STATE:
            return ops->set_pause_state != NULL ? ops->set_pause_state(s, va_arg(args, int) != 0) : VLC_EGENERIC;
        default:
            return VLC_EGENERIC;
    }
    *va_arg(args, bool*) = flag != NULL && flag(s);
    return VLC_SUCCESS;
}

int vlc_stream_vaControl(stream_t* s, int query, va_list args) {
    if (s->ops != NULL) return OpsControl(s, query, args);
    return s->pf_control != NULL ? s->pf_control(s, query, args) : VLC_EGENERIC;
}

/* On success the new demuxer owns s and deletes it with itself. On any failure the result is NULL
   and s still belongs to the caller. */
demux_t* demux_New(vlc_object_t* parent, const char* name, const char* url, stream_t* s, es_out_t* out) {
    const host_module* module = NULL;
    /* The search does not stop at a match, so of two modules with one name the later registration
       is used. */
    for (size_t i = 0; i < module_count; i++)
        if (strcmp(modules[i].name, name) == 0) module = &modules[i];
    if (module == NULL) return NULL;

    demux_t* demux = vlc_stream_CommonNew(parent, NULL);
    if (demux == NULL) return NULL;
    demux->obj.force = true;
    demux->psz_name = strdup(name);
    demux->psz_url = strdup(url);
    if (demux->psz_name == NULL || demux->psz_url == NULL) {
        /* s is not attached yet, so this frees only the object and whichever string was copied. */
        vlc_stream_Delete(demux);
        return NULL;
    }
    const char* scheme_end = strstr(demux->psz_url, "://");
    demux->psz_location = scheme_end != NULL ? scheme_end + 3 : demux->psz_url;
    demux->s = s;
    demux->out = out;
    if (module->open(VLC_OBJECT(demux)) != VLC_SUCCESS) {
        demux->s = NULL; /* the caller keeps its stream when no module takes it */
        vlc_stream_Delete(demux);
        return NULL;
    }
    /* Set only after open succeeds, so that deleting a refused demuxer does not run the close
       callback of a module that never opened. */
    HostOf(demux)->is_demux = true;
    HostOf(demux)->close = module->close;
    return demux;
}

int demux_Demux(demux_t* demux) {
    /* As with streams, a set ops table rules out the pf_* member. A demuxer without a demux
       function reports end of stream, which ends a caller's loop. */
    if (demux->ops != NULL) return demux->ops->demux.demux != NULL ? demux->ops->demux.demux(demux) : VLC_DEMUXER_EOF;
    return demux->pf_demux != NULL ? demux->pf_demux(demux) : VLC_DEMUXER_EOF;
}

/* Demuxers here install pf_control; the typed demux operations are not dispatched. */
int demux_vaControl(demux_t* demux, int query, va_list args) {
    return demux->pf_control != NULL ? demux->pf_control(demux, query, args) : VLC_EGENERIC;
}
