/*
 * The project's own declarations of the part of libVLC 4's plug-in interface that
 * the PSMF demux plug-in uses, under libVLC's header names, so that the same sources
 * also build against a real libVLC 4 plug-in SDK. Common types, error codes, byte
 * helpers and allocation helpers.
 */
#ifndef VLC_COMMON_H
#define VLC_COMMON_H 1

#include <assert.h>
#include <stdarg.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>

#ifdef __cplusplus
# define VLC_EXTERN extern "C"
#else
# define VLC_EXTERN
#endif
#define VLC_API VLC_EXTERN
#define VLC_USED __attribute__((warn_unused_result))
#define VLC_MALLOC __attribute__((malloc))
#if defined(_WIN32) && !defined(__clang__)
# define VLC_FORMAT(x, y) __attribute__((format(gnu_printf, x, y)))
#else
# define VLC_FORMAT(x, y) __attribute__((format(printf, x, y)))
#endif
#define VLC_UNUSED(x) (void)(x)

#define ARRAY_SIZE(x) (sizeof(x) / sizeof((x)[0]))
#define container_of(ptr, type, member) ((type *)(((char *)(ptr)) - offsetof(type, member)))

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t vlc_fourcc_t;
#define VLC_FOURCC(a, b, c, d) \
    (((uint32_t)(a)) | ((uint32_t)(b) << 8) | ((uint32_t)(c) << 16) | ((uint32_t)(d) << 24))

/* Error codes: the errno values must come from the C runtime libVLC was built with. */
#define VLC_SUCCESS 0
#define VLC_EGENERIC (-2 * (1 << (sizeof(int) * 8 - 2)))
#define VLC_ENOMEM (-ENOMEM)
#define VLC_ETIMEOUT (-ETIMEDOUT)
#define VLC_ENOENT (-ENOENT)
#define VLC_EINVAL (-EINVAL)
#define VLC_EACCES (-EACCES)
#define VLC_ENOTSUP (-ENOTSUP)

typedef struct vlc_object_t vlc_object_t;
typedef struct stream_t stream_t;
typedef struct stream_t demux_t;
typedef struct vlc_frame_t vlc_frame_t;
typedef struct vlc_frame_t block_t;
typedef struct es_out_t es_out_t;
typedef struct es_out_id_t es_out_id_t;
typedef struct input_source_t input_source_t;
typedef struct es_format_t es_format_t;
typedef struct video_format_t video_format_t;
typedef struct audio_format_t audio_format_t;
typedef struct subs_format_t subs_format_t;
typedef struct seekpoint_t seekpoint_t;
typedef struct input_item_t input_item_t;
typedef struct input_item_node_t input_item_node_t;
typedef struct input_attachment_t input_attachment_t;
typedef struct vlc_meta_t vlc_meta_t;
typedef struct module_t module_t;

/* malloc of count x size with an overflow check. */
VLC_USED VLC_MALLOC static inline void *vlc_alloc(size_t count, size_t size)
{
    return (size != 0 && count > SIZE_MAX / size) ? NULL : malloc(count * size);
}

static inline uint16_t GetWBE(const void *p)
{
    const uint8_t *b = (const uint8_t *)p;
    return (uint16_t)((b[0] << 8) | b[1]);
}

static inline uint32_t GetDWBE(const void *p)
{
    const uint8_t *b = (const uint8_t *)p;
    return ((uint32_t)b[0] << 24) | ((uint32_t)b[1] << 16) | ((uint32_t)b[2] << 8) | b[3];
}

static inline uint64_t GetQWBE(const void *p)
{
    const uint8_t *b = (const uint8_t *)p;
    return ((uint64_t)GetDWBE(b) << 32) | GetDWBE(b + 4);
}

#define U16_AT(p) GetWBE(p)
#define U32_AT(p) GetDWBE(p)
#define U64_AT(p) GetQWBE(p)

#ifdef __cplusplus
}
#endif

#include <errno.h>

#include "vlc_tick.h"
#include "vlc_objects.h"
#include "vlc_messages.h"

#endif
