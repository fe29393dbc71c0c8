/* Demuxers: queries, return codes and the calls that create and drive one. */
#ifndef VLC_DEMUX_H
#define VLC_DEMUX_H 1

#include "vlc_common.h"
#include "vlc_es_out.h"
#include "vlc_stream.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Defines how a demuxer is created, run and queried. demux_New ties a stream to an output,
   demux_Demux is then called repeatedly, and demux_Control carries queries until demux_Delete ends
   its life. Here 0 means end of stream and 1 means success, unlike VLC_SUCCESS, which is 0. */
#define VLC_DEMUXER_EOF 0
#define VLC_DEMUXER_EGENERIC -1
#define VLC_DEMUXER_SUCCESS 1

#define INPUT_UPDATE_TITLE 0x0010
#define INPUT_UPDATE_SEEKPOINT 0x0020
#define INPUT_UPDATE_META 0x0040
#define INPUT_UPDATE_TITLE_LIST 0x0100

/* These numbers are shared with the library, and unnumbered entries follow the one before, so
   order matters: DEMUX_GET_TITLE_INFO is six places after 0x300, giving 0x306. */
enum demux_query_e {
    DEMUX_CAN_SEEK = 0,
    DEMUX_CAN_PAUSE = 0x002,
    DEMUX_CAN_CONTROL_PACE,
    DEMUX_GET_PTS_DELAY = 0x101,
    DEMUX_GET_META = 0x105,
    DEMUX_GET_SIGNAL = 0x107,
    DEMUX_GET_TYPE = 0x109,
    DEMUX_SET_PAUSE_STATE = 0x200,
    DEMUX_SET_TITLE,
    DEMUX_SET_SEEKPOINT,
    DEMUX_TEST_AND_CLEAR_FLAGS,
    DEMUX_GET_TITLE,
    DEMUX_GET_SEEKPOINT,
    DEMUX_GET_POSITION = 0x300,
    DEMUX_SET_POSITION,
    DEMUX_GET_LENGTH,
    DEMUX_GET_TIME,
    DEMUX_SET_TIME,
    DEMUX_GET_NORMAL_TIME,
    DEMUX_GET_TITLE_INFO,
    DEMUX_SET_GROUP_DEFAULT,
    DEMUX_SET_GROUP_ALL,
    DEMUX_SET_GROUP_LIST,
    DEMUX_SET_ES,
    DEMUX_SET_ES_LIST,
    DEMUX_SET_NEXT_DEMUX_TIME,
    DEMUX_GET_FPS,
    DEMUX_HAS_UNSUPPORTED_META,
    DEMUX_GET_ATTACHMENTS,
    DEMUX_CAN_RECORD,
    DEMUX_SET_RECORD_STATE,
    DEMUX_CAN_CONTROL_RATE,
    DEMUX_SET_RATE,
    DEMUX_NAV_ACTIVATE,
    DEMUX_NAV_UP,
    DEMUX_NAV_DOWN,
    DEMUX_NAV_LEFT,
    DEMUX_NAV_RIGHT,
    DEMUX_NAV_POPUP,
    DEMUX_NAV_MENU,
    DEMUX_FILTER_ENABLE,
    DEMUX_FILTER_DISABLE,
};
/* The two checks stop the build if an entry added or dropped earlier in the 0x300 run shifts the
   later values. */
static_assert(DEMUX_GET_TITLE_INFO == 0x306, "DEMUX_GET_TITLE_INFO");
static_assert(DEMUX_FILTER_DISABLE == 0x31C, "DEMUX_FILTER_DISABLE");

VLC_API demux_t *demux_New(vlc_object_t *parent, const char *module_name, const char *url,
                           stream_t *s, es_out_t *out);
VLC_API int demux_Demux(demux_t *demux);
VLC_API int demux_vaControl(demux_t *demux, int query, va_list args);

/* Works because demux_t and stream_t are the same structure type. */
static inline void demux_Delete(demux_t *demux)
{
    vlc_stream_Delete(demux);
}

/* Wraps the variable arguments for demux_vaControl. The compiler cannot check them against the
   query, so each must have exactly the type that query reads. */
static inline int demux_Control(demux_t *demux, int query, ...)
{
    va_list args;
    va_start(args, query);
    int ret = demux_vaControl(demux, query, args);
    va_end(args);
    return ret;
}

#ifdef __cplusplus
}
#endif

#endif
