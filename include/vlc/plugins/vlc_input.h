/* Titles and seekpoints. The inline helpers allocate with the caller's C runtime,
 * and the core frees what a demuxer hands out with its own: both must be the same. */
#ifndef VLC_INPUT_H
#define VLC_INPUT_H 1

#include "vlc_common.h"
#include "vlc_arrays.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Creates, deep-copies and frees titles and the seekpoints they own. A title owns its name, an
   array of pointers and each seekpoint behind them, so deleting it releases them all, and a
   duplicate shares no memory with its source. The delete helpers accept NULL and also clean up
   half-built objects, which works because i_seekpoint counts only entries that are already valid. */
struct seekpoint_t {
    vlc_tick_t i_time_offset;
    char *psz_name;
};

#define INPUT_TITLE_MENU 0x01
#define INPUT_TITLE_INTERACTIVE 0x02
#define INPUT_TITLE_MAIN 0x04

typedef struct input_title_t {
    char *psz_name;
    vlc_tick_t i_length; /* 0 if unknown */
    unsigned i_flags;
    int i_seekpoint;
    seekpoint_t **seekpoint;
} input_title_t;

static_assert(sizeof(seekpoint_t) == 16, "seekpoint_t size");
static_assert(offsetof(input_title_t, i_flags) == 16, "input_title_t.i_flags");
static_assert(offsetof(input_title_t, seekpoint) == 24, "input_title_t.seekpoint");
static_assert(sizeof(input_title_t) == 32, "input_title_t size");

static inline seekpoint_t *vlc_seekpoint_New(void)
{
    seekpoint_t *point = (seekpoint_t *)malloc(sizeof(*point));
    if (point == NULL)
        return NULL;
    /* malloc leaves the memory unset, so both fields are filled here. An offset of -1 can't be
       mistaken for 0, and a NULL name is fine for free(). */
    point->i_time_offset = -1;
    point->psz_name = NULL;
    return point;
}

static inline void vlc_seekpoint_Delete(seekpoint_t *point)
{
    if (point == NULL)
        return;
    free(point->psz_name);
    free(point);
}

static inline seekpoint_t *vlc_seekpoint_Duplicate(const seekpoint_t *src)
{
    seekpoint_t *point = vlc_seekpoint_New();
    if (point == NULL)
        return NULL;
    if (src->psz_name != NULL) {
        point->psz_name = strdup(src->psz_name);
        if (point->psz_name == NULL) {
            /* Only the struct needs freeing, as the name is still NULL. */
            free(point);
            return NULL;
        }
    }
    point->i_time_offset = src->i_time_offset;
    return point;
}

static inline input_title_t *vlc_input_title_New(void)
{
    /* Zeroed memory is already a valid empty title: length unknown, no seekpoints, NULL pointers.
       It can be deleted at any moment from here on. */
    input_title_t *title = (input_title_t *)calloc(1, sizeof(*title));
    return title;
}

static inline void vlc_input_title_Delete(input_title_t *title)
{
    if (title == NULL)
        return;
    free(title->psz_name);
    for (int i = 0; i < title->i_seekpoint; i++)
        vlc_seekpoint_Delete(title->seekpoint[i]);
    free(title->seekpoint);
    free(title);
}

static inline input_title_t *vlc_input_title_Duplicate(const input_title_t *src)
{
    input_title_t *dup = vlc_input_title_New();
    if (dup == NULL)
        return NULL;
    if (src->psz_name != NULL && (dup->psz_name = strdup(src->psz_name)) == NULL)
        goto error;
    dup->i_flags = src->i_flags;
    dup->i_length = src->i_length;
    if (src->i_seekpoint > 0) {
        /* The new entries are uninitialised, so i_seekpoint stays 0 until they are filled. */
        dup->seekpoint = (seekpoint_t **)vlc_alloc((size_t)src->i_seekpoint, sizeof(*dup->seekpoint));
        if (dup->seekpoint == NULL)
            goto error;
        for (int i = 0; i < src->i_seekpoint; i++) {
            dup->seekpoint[i] = vlc_seekpoint_Duplicate(src->seekpoint[i]);
            if (dup->seekpoint[i] == NULL)
                goto error;
            /* Raised only after the entry is valid. If copying entry 2 fails, the count is 2, and
               the cleanup frees entries 0 and 1 without touching the rest. */
            dup->i_seekpoint = i + 1;
        }
    }
    return dup;
error:
    vlc_input_title_Delete(dup);
    return NULL;
}

#ifdef __cplusplus
}
#endif

#endif
