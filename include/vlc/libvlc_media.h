/* libVLC 4 media: creation from a path, options, statistics. */
#ifndef VLC_LIBVLC_MEDIA_H
#define VLC_LIBVLC_MEDIA_H 1

#include "libvlc.h"
#include "libvlc_picture.h"
#include "libvlc_media_track.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Declares the media handle that a player is given: made from a path or a location, adjusted with
   options and slaves, then asked for its duration, statistics and tracks. The handle is opaque and
   reference counted, so a reference from a new or retain call is given back with a release.
   Durations use the microsecond time type of libvlc.h. */
typedef struct libvlc_media_t libvlc_media_t;

/* The numbers do not follow the course of playback: Stopped is 4 and Stopping is 5, so compare
   states by name, not with < or >. */
typedef enum libvlc_state_t
{
    libvlc_NothingSpecial = 0,
    libvlc_Opening,
    libvlc_Playing,
    libvlc_Paused,
    libvlc_Stopped,
    libvlc_Stopping,
    libvlc_Error
} libvlc_state_t;

/* Separate bits, to be joined with | for i_flags: both together give 0x102. */
enum
{
    libvlc_media_option_trusted = 0x2,
    libvlc_media_option_unique = 0x100
};

typedef struct libvlc_media_stats_t
{
    uint64_t i_read_bytes;
    float f_input_bitrate;
    uint64_t i_demux_read_bytes;
    float f_demux_bitrate;
    uint64_t i_demux_corrupted;
    uint64_t i_demux_discontinuity;
    uint64_t i_decoded_video;
    uint64_t i_decoded_audio;
    uint64_t i_displayed_pictures;
    uint64_t i_late_pictures;
    uint64_t i_lost_pictures;
    uint64_t i_played_abuffers;
    uint64_t i_lost_abuffers;
} libvlc_media_stats_t;

typedef enum libvlc_media_slave_type_t
{
    libvlc_media_slave_type_subtitle,
    libvlc_media_slave_type_generic,
    /* An alias: audio and generic are both 1, so a switch cannot have a case for each. */
    libvlc_media_slave_type_audio = libvlc_media_slave_type_generic,
} libvlc_media_slave_type_t;

typedef struct libvlc_media_slave_t
{
    char *psz_uri;
    libvlc_media_slave_type_t i_type;
    unsigned int i_priority;
} libvlc_media_slave_t;

LIBVLC_API libvlc_media_t *libvlc_media_new_path(const char *path);
LIBVLC_API libvlc_media_t *libvlc_media_new_location(const char *psz_mrl);
LIBVLC_API void libvlc_media_add_option(libvlc_media_t *p_md, const char *psz_options);
LIBVLC_API void libvlc_media_add_option_flag(libvlc_media_t *p_md,
                                             const char *psz_options, unsigned i_flags);
LIBVLC_API libvlc_media_t *libvlc_media_retain(libvlc_media_t *p_md);
LIBVLC_API void libvlc_media_release(libvlc_media_t *p_md);
/* The string belongs to the caller, who frees it with libvlc_free. */
LIBVLC_API char *libvlc_media_get_mrl(libvlc_media_t *p_md);
LIBVLC_API libvlc_time_t libvlc_media_get_duration(libvlc_media_t *p_md);
LIBVLC_API bool libvlc_media_get_stats(libvlc_media_t *p_md, libvlc_media_stats_t *p_stats);
LIBVLC_API libvlc_media_tracklist_t *libvlc_media_get_tracklist(libvlc_media_t *p_md,
                                                                libvlc_track_type_t type);
LIBVLC_API const char *libvlc_media_get_codec_description(libvlc_track_type_t i_type,
                                                          uint32_t i_codec);
LIBVLC_API int libvlc_media_slaves_add(libvlc_media_t *p_md, libvlc_media_slave_type_t i_type,
                                       unsigned int i_priority, const char *psz_uri);

#ifdef __cplusplus
}
#endif

#include "libvlc_parser.h"

#endif
