/* libVLC 4 parser tasks: preparsing and thumbnails. */
#ifndef VLC_LIBVLC_PARSER_H
#define VLC_LIBVLC_PARSER_H 1

#include "libvlc.h"
#include "libvlc_picture.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Sets up background work on a media, either parsing it or making a thumbnail, and reports the
   outcome through callbacks. A configuration creates the parser, a request plus a callback table
   creates a task, and submitting the task starts the work. The opaque pointer given at task
   creation comes back as the first callback argument, which is how a caller finds its own state
   again. Tasks are released one by one, apart from destroying the parser. */
typedef struct libvlc_media_t libvlc_media_t;

typedef struct libvlc_parser_t libvlc_parser_t;
typedef struct libvlc_parser_request_t libvlc_parser_request_t;
typedef struct libvlc_thumbnailer_request_t libvlc_thumbnailer_request_t;
/* Both kinds of request yield this one type, so submit, cancel, get_media and release serve
   parsing and thumbnail tasks alike. */
typedef struct libvlc_parser_task libvlc_parser_task;

/* Each value is a separate bit, so options combine with OR: parse plus network fetch is 0x01 |
   0x04 = 0x05. In C++ the result is an int and must be cast back to this type. */
typedef enum libvlc_media_parse_flag_t
{
    libvlc_media_parse = 0x01,
    libvlc_media_fetch_local = 0x02,
    libvlc_media_fetch_network = 0x04,
    libvlc_media_do_interact = 0x08,
} libvlc_media_parse_flag_t;

/* Failure is 0, but timeout (1) and cancelled (2) are nonzero as well, so compare with
   libvlc_parser_status_done instead of testing for truth. */
typedef enum libvlc_parser_status_t
{
    libvlc_parser_status_failed,
    libvlc_parser_status_timeout,
    libvlc_parser_status_cancelled,
    libvlc_parser_status_done,
} libvlc_parser_status_t;

typedef enum libvlc_thumbnailer_seek_type_t
{
    libvlc_thumbnailer_seek_none,
    libvlc_thumbnailer_seek_time,
    libvlc_thumbnailer_seek_pos,
} libvlc_thumbnailer_seek_type_t;

typedef enum libvlc_thumbnailer_seek_speed_t
{
    libvlc_media_thumbnail_seek_precise,
    libvlc_media_thumbnail_seek_fast,
} libvlc_thumbnailer_seek_speed_t;

typedef union libvlc_thumbnailer_seek_value_t
{
    libvlc_time_t time;
    double pos;
} libvlc_thumbnailer_seek_value_t;

/* Unlike the request types, the callback and configuration structures have no typedef, so C code
   must write the struct keyword. */
struct libvlc_parser_cbs
{
    /* Stands first in the structure so that the library can tell which layout the caller was built
       with before it reads the other fields. */
    uint32_t version;
    void (*on_parsed)(void *opaque, libvlc_parser_task *task, libvlc_parser_status_t status);
    void (*on_attachments_added)(void *opaque, libvlc_parser_task *task,
                                 libvlc_picture_list_t *list);
};

struct libvlc_parser_request_t
{
    uint32_t version;
    libvlc_media_t *media;
    libvlc_media_parse_flag_t parse_flags;
};

struct libvlc_thumbnailer_cbs
{
    uint32_t version;
    void (*on_ended)(void *opaque, libvlc_parser_task *task, libvlc_picture_t *picture);
};

struct libvlc_thumbnailer_request_t
{
    uint32_t version;
    libvlc_media_t *media;
    unsigned int width;
    unsigned int height;
    bool crop;
    libvlc_picture_type_t type;
    struct
    {
        /* Selects the union member in use: time for seek_time, pos for seek_pos, and neither for
           seek_none. */
        libvlc_thumbnailer_seek_type_t type;
        libvlc_thumbnailer_seek_value_t value;
        libvlc_thumbnailer_seek_speed_t speed;
    } seek;
    bool hw_dec;
};

struct libvlc_parser_cfg
{
    uint32_t version;
    uint32_t max_parser_threads;
    uint32_t max_thumbnailer_threads;
    libvlc_time_t timeout;
};

LIBVLC_API libvlc_parser_t *libvlc_parser_new(libvlc_instance_t *inst,
                                              const struct libvlc_parser_cfg *cfg);
LIBVLC_API void libvlc_parser_destroy(libvlc_parser_t *parser);
LIBVLC_API libvlc_parser_task *
libvlc_parser_task_new_parse(libvlc_parser_t *parser, const libvlc_parser_request_t *req,
                             const struct libvlc_parser_cbs *cbs, void *cbs_opaque);
LIBVLC_API libvlc_parser_task *
libvlc_parser_task_new_thumbnail(libvlc_parser_t *parser,
                                 const libvlc_thumbnailer_request_t *req,
                                 const struct libvlc_thumbnailer_cbs *cbs, void *cbs_opaque);
LIBVLC_API int libvlc_parser_submit(libvlc_parser_t *parser, libvlc_parser_task *task);
/* The result is a count, not a status code like the int from submit. */
LIBVLC_API size_t libvlc_parser_cancel_request(libvlc_parser_t *parser,
                                               libvlc_parser_task *task);
LIBVLC_API libvlc_media_t *libvlc_parser_task_get_media(libvlc_parser_task *task);
LIBVLC_API void libvlc_parser_task_release(libvlc_parser_task *task);

#ifdef __cplusplus
}
#endif

#endif
