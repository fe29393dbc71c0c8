/* The common header of every libVLC object. */
#ifndef VLC_OBJECTS_H
#define VLC_OBJECTS_H 1

#include <assert.h>
#include <stdbool.h>
#include <stddef.h>

struct vlc_logger;
struct vlc_object_internals;
struct vlc_object_marker;

struct vlc_object_t {
    struct vlc_logger *logger;
    union {
        struct vlc_object_internals *priv;
        struct vlc_object_marker *obj;
    };
    bool no_interact;
    bool force; /* the probe was forced by name */
};

/* Layout checked against libVLC 4's; a real SDK's header is the authority. */
static_assert(offsetof(struct vlc_object_t, priv) == 8, "vlc_object_t.priv");
static_assert(offsetof(struct vlc_object_t, force) == 17, "vlc_object_t.force");
static_assert(sizeof(struct vlc_object_t) == 24, "vlc_object_t size");

#ifndef __cplusplus
# define VLC_OBJECT(x) \
    _Generic((x)->obj, struct vlc_object_marker *: (x), default: (&((x)->obj)))
#else
# define VLC_OBJECT(x) vlc_object_cast(x)
static inline vlc_object_t *vlc_object_cast(vlc_object_t *o) { return o; }
template <typename T> static inline vlc_object_t *vlc_object_cast(T *d) { return &d->obj; }
#endif

static inline struct vlc_logger *vlc_object_logger(vlc_object_t *obj)
{
    return obj->logger;
}

#endif
