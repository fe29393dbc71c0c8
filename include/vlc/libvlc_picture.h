/* Reference-counted pictures of libVLC 4 (thumbnails, attachments). */
#ifndef VLC_LIBVLC_PICTURE_H
#define VLC_LIBVLC_PICTURE_H 1

#include "libvlc.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct libvlc_picture_t libvlc_picture_t;
typedef struct libvlc_picture_list_t libvlc_picture_list_t;

typedef enum libvlc_picture_type_t
{
    libvlc_picture_Argb,
    libvlc_picture_Png,
    libvlc_picture_Jpg,
    libvlc_picture_WebP,
    libvlc_picture_Rgba, /* master; absent from the earlier 4.0 header */
} libvlc_picture_type_t;

LIBVLC_API libvlc_picture_t *libvlc_picture_retain(libvlc_picture_t *pic);
LIBVLC_API void libvlc_picture_release(libvlc_picture_t *pic);
LIBVLC_API int libvlc_picture_save(const libvlc_picture_t *pic, const char *path);
LIBVLC_API const unsigned char *libvlc_picture_get_buffer(const libvlc_picture_t *pic,
                                                          size_t *size);
LIBVLC_API libvlc_picture_type_t libvlc_picture_type(const libvlc_picture_t *pic);
/* Master allows Argb and Rgba; the earlier header Argb only. */
LIBVLC_API unsigned int libvlc_picture_get_stride(const libvlc_picture_t *pic);
LIBVLC_API unsigned int libvlc_picture_get_width(const libvlc_picture_t *pic);
LIBVLC_API unsigned int libvlc_picture_get_height(const libvlc_picture_t *pic);
/* Microseconds in master; the earlier header documented milliseconds. */
LIBVLC_API libvlc_time_t libvlc_picture_get_time(const libvlc_picture_t *pic);
LIBVLC_API size_t libvlc_picture_list_count(const libvlc_picture_list_t *list);
/* Master: a borrowed reference owned by the list. */
LIBVLC_API libvlc_picture_t *libvlc_picture_list_at(const libvlc_picture_list_t *list,
                                                    size_t index);
LIBVLC_API void libvlc_picture_list_destroy(libvlc_picture_list_t *list);

#ifdef __cplusplus
}
#endif

#endif
