/*
 * PlayStation Movie Format demuxer for libVLC 4: reads the PSMF header, opens libVLC's
 * own "ps" demuxer over the program-stream window through a custom stream and an
 * output wrapper, and answers time, position, length, title and seekpoint queries
 * from the header's duration, EntryPoint map and marks. libVLC calls Open, Close,
 * Demux and Control on its input thread.
 */
#define VLC_MODULE_COPYRIGHT VLC_COPYRIGHT_VIDEOLAN
#define VLC_MODULE_LICENSE VLC_LICENSE_LGPL_2_1_PLUS

#include "psmf.h"

#include <math.h>

#include <vlc_plugin.h>

static int Open(vlc_object_t* obj);
static void Close(vlc_object_t* obj);

vlc_module_begin() set_shortname("PSMF") set_description("PlayStation Movie Format demuxer")
    set_subcategory(SUBCAT_INPUT_DEMUX) set_capability("demux", 10) set_callbacks(Open, Close)
        add_shortcut("psmf", "ext-pmf") vlc_module_end()

            static int SeekTime(psmf_sys_t* sys, vlc_tick_t t, bool precise) {
    /* Clamping to the range from 0 to duration also makes the casts to uint64_t below valid. A
       duration of 0 means that the header gave none, so the upper bound is skipped then. */
    if (t < 0) t = 0;
    if (sys->duration > 0 && t > sys->duration) t = sys->duration;

    /* Without an EntryPoint map, a known duration turns the time into a fraction of the stream, so
       30 s of 120 s becomes 0.25. With neither, the inner demuxer gets the time itself and has to
       find the place from its own timestamps. */
    if (sys->ep_count == 0) {
        if (sys->duration > 0) {
            double position = (double)t / (double)sys->duration;
            return demux_Control(sys->inner, DEMUX_SET_POSITION, position > 1.0 ? 1.0 : position, (int)precise);
        }
        return demux_Control(sys->inner, DEMUX_SET_TIME, t, (int)precise);
    }

    /* t * 90000 / 1000000 = t * 9 / 100, split so that it cannot overflow. */
    uint64_t units = (uint64_t)t / 100 * 9 + (uint64_t)t % 100 * 9 / 100;
    uint64_t target = sys->start_time + units; /* both below 2^63: no wrap-around */
    uint32_t target32 = target > UINT32_MAX ? UINT32_MAX : (uint32_t)target;

    /* Upper-bound search: low ends as the number of entries whose pts is at most target32. It
       relies on the non-decreasing pts order that WalkEntryPointMap enforces. With pts 90000,
       180000 and 270000 and a target of 200000, low ends at 2 and entry 1 is used, so the seek
       lands at or before the requested time. */
    uint64_t low = 0, high = sys->ep_count;
    while (low < high) {
        uint64_t mid = low + (high - low) / 2;
        if (sys->ep[mid].pts <= target32) low = mid + 1;
        else high = mid;
    }
    /* A target before the first entry leaves low at 0 and falls back to the start of the program
       stream. The division below needs a non-zero ps_size, which psmf_CheckHeader guarantees. */
    uint64_t offset = low >= 1 ? (uint64_t)sys->ep[low - 1].sector * PSMF_SECTOR_SIZE : 0;
    double position = (double)offset / (double)sys->ps_size;
    if (position > 1.0) position = 1.0;
    return demux_Control(sys->inner, DEMUX_SET_POSITION, position, (int)precise);
}

static void UpdateSeekpoint(psmf_sys_t* sys, vlc_tick_t t) {
    if (sys->title == NULL || sys->title->i_seekpoint <= 0) return;
    int count = sys->title->i_seekpoint;
    /* The scan stops at the first seekpoint that starts after t and takes the one before it; if
       there is none, the last one stands. It starts at 1, so a time before the first seekpoint
       still yields index 0. With offsets of 0, 10 and 20 s, t = 15 s gives index 1. */
    int index = count - 1;
    for (int k = 1; k < count; k++) {
        if (t < sys->title->seekpoint[k]->i_time_offset) {
            index = k - 1;
            break;
        }
    }
    /* The flag is raised on a change alone, and stays set until DEMUX_TEST_AND_CLEAR_FLAGS
       collects it. */
    if (index != sys->current_seekpoint) {
        sys->updates |= INPUT_UPDATE_SEEKPOINT;
        sys->current_seekpoint = index;
    }
}

static int Demux(demux_t* demux) {
    psmf_sys_t* sys = demux->p_sys;
    /* The inner demuxer reads from the window stream and writes to the wrapper in sys->out, so its
       return value serves unchanged as the status of this demuxer. */
    return demux_Demux(sys->inner);
}

static int GetTitleInfo(psmf_sys_t* sys, va_list args) {
    /* The four pointers must be fetched in this order, because a va_list carries neither names nor
       types. */
    input_title_t*** titles = va_arg(args, input_title_t***);
    int* count = va_arg(args, int*);
    int* title_offset = va_arg(args, int*);
    int* seekpoint_offset = va_arg(args, int*);
    *title_offset = 0;
    *seekpoint_offset = 0;
    if (sys->title == NULL) return VLC_EGENERIC;
    /* libVLC frees both with its own free(): see the README on the C runtime. */
    *titles = malloc(sizeof(**titles));
    /* The caller receives a copy of the title, so sys->title remains owned by this demuxer and is
       freed in FreeSys. The count is written on success alone. */
    if (*titles == NULL) return VLC_ENOMEM;
    (*titles)[0] = vlc_input_title_Duplicate(sys->title);
    if ((*titles)[0] == NULL) {
        free(*titles);
        *titles = NULL;
        return VLC_ENOMEM;
    }
    *count = 1;
    return VLC_SUCCESS;
}

static int Control(demux_t* demux, int query, va_list args) {
    psmf_sys_t* sys = demux->p_sys;
    switch (query) {
        case DEMUX_SET_TITLE:
            /* There is at most one title, number 0, so selecting it needs no seek. */
            return (va_arg(args, int) == 0 && sys->title != NULL) ? VLC_SUCCESS : VLC_EGENERIC;

        case DEMUX_SET_SEEKPOINT: {
            int index = va_arg(args, int);
            if (sys->title == NULL || index < 0 || index >= sys->title->i_seekpoint) return VLC_EGENERIC;
            /* The index is recorded after the seek has succeeded; a failed seek leaves the current
               seekpoint and the pending flags as they were. */
            int ret = SeekTime(sys, sys->title->seekpoint[index]->i_time_offset, true);
            if (ret != VLC_SUCCESS) return ret;
            sys->updates |= INPUT_UPDATE_SEEKPOINT;
            sys->current_seekpoint = index;
            return VLC_SUCCESS;
        }

        case DEMUX_TEST_AND_CLEAR_FLAGS: {
            unsigned* flags = va_arg(args, unsigned*);
            *flags &= sys->updates;
            /* The caller passes the flags it asks about and gets back those that are pending. Just
               the reported bits are cleared, so an update it did not ask about stays pending for a
               later query. */
            sys->updates &= ~*flags;
            return VLC_SUCCESS;
        }

        case DEMUX_GET_TITLE:
            if (sys->title == NULL) return VLC_EGENERIC;
            *va_arg(args, int*) = 0;
            return VLC_SUCCESS;

        case DEMUX_GET_SEEKPOINT:
            if (sys->title == NULL) return VLC_EGENERIC;
            *va_arg(args, int*) = sys->current_seekpoint;
            return VLC_SUCCESS;

        case DEMUX_GET_POSITION: {
            vlc_tick_t time;
            /* The time is read into a local before anything is taken from args. If that fails,
               args is still unconsumed and can be forwarded whole to the inner demuxer. */
            if (sys->duration > 0 && demux_Control(sys->inner, DEMUX_GET_TIME, &time) == VLC_SUCCESS) {
                double position = (double)time / (double)sys->duration;
                *va_arg(args, double*) = position < 0.0 ? 0.0 : position > 1.0 ? 1.0 : position;
                return VLC_SUCCESS;
            }
            return demux_vaControl(sys->inner, query, args);
        }

        case DEMUX_SET_POSITION: {
            double position = va_arg(args, double);
            bool precise = va_arg(args, int) != 0;
            /* NaN fails both range comparisons, so it needs its own test to keep it out of the
               conversion to vlc_tick_t. */
            if (isnan(position) || position < 0.0) position = 0.0;
            else if (position > 1.0) position = 1.0;
            if (sys->duration > 0) {
                /* Going through SeekTime lets a position seek use the EntryPoint map as well: 0.5
                   of a 60 s file becomes a seek to 30 s. */
                vlc_tick_t t = (vlc_tick_t)((double)sys->duration * position);
                int ret = SeekTime(sys, t, precise);
                if (ret == VLC_SUCCESS) UpdateSeekpoint(sys, t);
                return ret;
            }
            return demux_Control(sys->inner, DEMUX_SET_POSITION, position, (int)precise);
        }

        case DEMUX_GET_LENGTH:
            if (sys->duration != 0) {
                *va_arg(args, vlc_tick_t*) = sys->duration;
                return VLC_SUCCESS;
            }
            return demux_vaControl(sys->inner, query, args);

        case DEMUX_SET_TIME: {
            vlc_tick_t t = va_arg(args, vlc_tick_t);
            bool precise = va_arg(args, int) != 0;
            int ret = SeekTime(sys, t, precise);
            if (ret == VLC_SUCCESS) UpdateSeekpoint(sys, t);
            return ret;
        }

        case DEMUX_GET_TITLE_INFO:
            return GetTitleInfo(sys, args);

        default:
            /* Queries not handled above reach the inner demuxer with their arguments untouched. */
            return demux_vaControl(sys->inner, query, args);
    }
}

/* Releases what Open built; the inner demuxer, when there is one, owns the custom
 * stream. */
static void FreeSys(demux_t* demux, psmf_sys_t* sys) {
    /* The inner demuxer goes first because it still holds the output wrapper and the window
       stream; deleting the wrapper before it would leave it with a dangling output. Open clears
       sys with calloc, so the NULL tests here also cover a partly built state. */
    if (sys->inner != NULL) demux_Delete(sys->inner);
    vlc_input_title_Delete(sys->title);
    free(sys->ep);
    if (sys->out != NULL) es_out_Delete(&sys->out->own);
    free(sys);
    demux->p_sys = NULL;
}

static int Open(vlc_object_t* obj) {
    demux_t* demux = (demux_t*)obj;
    const uint8_t* p;
    psmf_header_t header;

    /* Peeking does not consume input, so a rejected file leaves the stream where it was for the
       next demuxer that probes it. */
    if (vlc_stream_Peek(demux->s, &p, PSMF_FIXED_HEADER_SIZE) < PSMF_FIXED_HEADER_SIZE) return VLC_EGENERIC;
    if (psmf_CheckHeader(p, PSMF_FIXED_HEADER_SIZE, &header) != VLC_SUCCESS) return VLC_EGENERIC;

    /* The header is peeked in three growing steps, since the fixed part gives the size of the
       stream table and the table gives the extent of the maps. Every peek replaces p, as the
       earlier pointer may no longer be valid. */
    const size_t table_end = PSMF_FIXED_HEADER_SIZE + PSMF_STREAM_ENTRY_SIZE * (size_t)header.stream_count;
    ssize_t got = vlc_stream_Peek(demux->s, &p, table_end);
    /* The sign is tested before the cast, because a negative result would turn into a huge size_t
       and pass as enough data. */
    if (got < 0 || (size_t)got < table_end) return VLC_EGENERIC;
    const size_t required = psmf_RequiredHeaderLength(p, &header);
    got = vlc_stream_Peek(demux->s, &p, required);
    if (got < 0 || (size_t)got < required) return VLC_EGENERIC;

    psmf_sys_t* sys = calloc(1, sizeof(*sys));
    if (sys == NULL) return VLC_ENOMEM;
    demux->p_sys = sys;

    sys->out = psmf_es_out_New(demux->out, p + PSMF_FIXED_HEADER_SIZE, header.stream_count);
    if (sys->out == NULL) goto error;
    sys->ps_offset = header.ps_offset;
    sys->ps_size = header.ps_size;
    sys->start_time = header.start_time;
    sys->end_time = header.end_time;
    sys->duration = header.duration;

    if (psmf_ParseEntryPointMap(obj, p, required, &header, &sys->ep, &sys->ep_count) != VLC_SUCCESS ||
        psmf_ParseMarks(obj, p, required, &header, &sys->title) != VLC_SUCCESS)
        goto error;
    sys->current_seekpoint = 0;

    stream_t* window = psmf_stream_New(demux, header.ps_offset, header.ps_size);
    if (window == NULL) goto error;
    /* This seek may invalidate p, so everything needed from the header has been copied out by now.
       It places the source at the first byte of the program stream, where the inner demuxer
       begins. */
    if (vlc_stream_Seek(demux->s, header.ps_offset) != VLC_SUCCESS) {
        vlc_stream_Delete(window);
        goto error;
    }
    sys->inner = demux_New(VLC_OBJECT(demux), "ps", "psmf://", window, &sys->out->own);
    if (sys->inner == NULL) {
        /* The window passes to the inner demuxer when demux_New succeeds; on failure it is still
           ours, and FreeSys does not know about it. */
        vlc_stream_Delete(window);
        goto error;
    }

    demux->pf_demux = Demux;
    demux->pf_control = Control;
    msg_Dbg(demux,
            "PSMF version %.4s, PS offset 0x%x, size 0x%x, duration %lld ms, EntryPoint entries "
            "%zu, marks %d",
            header.version, (unsigned)header.ps_offset, (unsigned)header.ps_size,
            header.duration != 0 ? (long long)(header.duration / 1000) : -1LL, (size_t)sys->ep_count,
            sys->title != NULL ? sys->title->i_seekpoint : 0);
    return VLC_SUCCESS;

error:
    FreeSys(demux, sys);
    return VLC_EGENERIC;
}

static void Close(vlc_object_t* obj) {
    demux_t* demux = (demux_t*)obj;
    FreeSys(demux, demux->p_sys);
}
