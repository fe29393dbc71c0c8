/* The elementary-stream output a demuxer writes to. */
#ifndef VLC_ES_OUT_H
#define VLC_ES_OUT_H 1

#include "vlc_common.h"
#include "vlc_es.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Query numbers of libVLC 4 master; from 19 on they differ between revisions. */
enum es_out_query_e {
    /* Values follow from position alone, so adding or removing an entry renumbers those after it
       up to ES_OUT_PRIVATE_START. The two assertions below catch this only up to ES_OUT_SET_META. */
    ES_OUT_SET_ES,
    ES_OUT_UNSET_ES,
    ES_OUT_RESTART_ES,
    ES_OUT_SET_ES_DEFAULT,
    ES_OUT_SET_ES_STATE,
    ES_OUT_GET_ES_STATE,
    ES_OUT_SET_ES_CAT_POLICY,
    ES_OUT_SET_GROUP,
    ES_OUT_SET_PCR,
    ES_OUT_SET_GROUP_PCR,
    ES_OUT_RESET_PCR,
    ES_OUT_SET_ES_FMT,
    ES_OUT_SET_NEXT_DISPLAY_TIME,
    ES_OUT_SET_GROUP_META,
    ES_OUT_SET_GROUP_EPG,
    ES_OUT_SET_GROUP_EPG_EVENT,
    ES_OUT_SET_EPG_TIME,
    ES_OUT_DEL_GROUP,
    ES_OUT_SET_ES_SCRAMBLED_STATE,
    ES_OUT_DRAIN,
    ES_OUT_IS_EMPTY,
    ES_OUT_SET_META,
    ES_OUT_POST_SUBNODE,
    ES_OUT_VOUT_SET_MOUSE_EVENT,
    ES_OUT_VOUT_ADD_OVERLAY,
    ES_OUT_VOUT_DEL_OVERLAY,
    ES_OUT_SPU_SET_HIGHLIGHT,
    ES_OUT_PRIVATE_START = 0x10000,
};
static_assert(ES_OUT_SET_ES_FMT == 11, "ES_OUT_SET_ES_FMT");
static_assert(ES_OUT_SET_META == 21, "ES_OUT_SET_META");

/* Master has five callbacks; an earlier revision appends a sixth (priv_control). */
struct es_out_callbacks {
    es_out_id_t *(*add)(es_out_t *, input_source_t *in, const es_format_t *);
    int (*send)(es_out_t *, es_out_id_t *, block_t *);
    void (*del)(es_out_t *, es_out_id_t *);
    int (*control)(es_out_t *, input_source_t *in, int query, va_list);
    void (*destroy)(es_out_t *);
};
static_assert(offsetof(struct es_out_callbacks, destroy) == 32, "es_out_callbacks.destroy");
static_assert(sizeof(struct es_out_callbacks) == 40, "es_out_callbacks size");

/* Holds nothing but the callback table, so an implementation with state of its own has to embed
   this struct in a larger one and get back to it from the pointer each callback receives. */
struct es_out_t {
    const struct es_out_callbacks *cbs;
};

/* Passes NULL for the input source, as es_out_vaControl does; a caller that has a source to name
   must use the callback directly. */
static inline es_out_id_t *es_out_Add(es_out_t *out, const es_format_t *fmt)
{
    return out->cbs->add(out, NULL, fmt);
}

static inline void es_out_Del(es_out_t *out, es_out_id_t *id)
{
    out->cbs->del(out, id);
}

static inline int es_out_Send(es_out_t *out, es_out_id_t *id, block_t *frame)
{
    return out->cbs->send(out, id, frame);
}

static inline int es_out_vaControl(es_out_t *out, int query, va_list args)
{
    return out->cbs->control(out, NULL, query, args);
}

/* The compiler can't check the arguments after query: each must have exactly the type the query
   reads. ES_OUT_SET_PCR reads a vlc_tick_t, so a plain literal 0, being an int, needs a cast. */
static inline int es_out_Control(es_out_t *out, int query, ...)
{
    va_list args;
    va_start(args, query);
    int ret = es_out_vaControl(out, query, args);
    va_end(args);
    return ret;
}

/* The destroy callback ends the life of out, so the pointer must not be used afterwards. */
static inline void es_out_Delete(es_out_t *out)
{
    out->cbs->destroy(out);
}

#ifdef __cplusplus
}
#endif

#endif
