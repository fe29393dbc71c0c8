/* Elementary-stream tracks of a libVLC 4 media or player. */
#ifndef VLC_LIBVLC_MEDIA_TRACK_H
#define VLC_LIBVLC_MEDIA_TRACK_H 1

#include "libvlc.h"
#include "libvlc_video.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Describes the elementary streams of a media or player as plain records, handed out by index from
   an opaque track list. Each record holds common fields plus one pointer to audio, video or
   subtitle details, and i_type says which of them applies. Retain and release manage references to
   a single track, separately from deleting the list. */
typedef enum libvlc_track_type_t
{
    /* Negative, so a track type must be checked before it is used as an array index. */
    libvlc_track_unknown = -1,
    libvlc_track_audio = 0,
    libvlc_track_video = 1,
    libvlc_track_text = 2
} libvlc_track_type_t;

typedef struct libvlc_audio_track_t
{
    unsigned i_channels;
    unsigned i_rate;
} libvlc_audio_track_t;

typedef struct libvlc_video_viewpoint_t
{
    float f_yaw;
    float f_pitch;
    float f_roll;
    float f_field_of_view;
} libvlc_video_viewpoint_t;

typedef struct libvlc_video_track_t
{
    unsigned i_height;
    unsigned i_width;
    /* Shape of one pixel as a fraction: 720 stored columns at 16:15 display as 720 * 16 / 15 =
       768. Check for a zero denominator before dividing. */
    unsigned i_sar_num;
    unsigned i_sar_den;
    /* Kept as a fraction so that rates such as 30000/1001 (about 29.97) stay exact. */
    unsigned i_frame_rate_num;
    unsigned i_frame_rate_den;

    libvlc_video_orient_t i_orientation;
    libvlc_video_projection_t i_projection;
    libvlc_video_viewpoint_t pose;
    libvlc_video_multiview_t i_multiview;
} libvlc_video_track_t;

typedef struct libvlc_subtitle_track_t
{
    char *psz_encoding;
} libvlc_subtitle_track_t;

/* Master names the union (u); older copies had it anonymous, at the same offset. */
typedef struct libvlc_media_track_t
{
    uint32_t i_codec;
    uint32_t i_original_fourcc;
    int i_id;
    libvlc_track_type_t i_type;
    int i_profile;
    int i_level;
    /* The three pointers share the same storage, so following one that does not match i_type reads
       the wrong structure. For libvlc_track_unknown no member applies. */
    union libvlc_media_track_data {
        libvlc_audio_track_t *audio;
        libvlc_video_track_t *video;
        libvlc_subtitle_track_t *subtitle;
    } u;
    unsigned int i_bitrate;
    char *psz_language;
    char *psz_description;
    const char *psz_id;
    bool id_stable;
    char *psz_name;
    bool selected;
} libvlc_media_track_t;

typedef struct libvlc_media_tracklist_t libvlc_media_tracklist_t;

LIBVLC_API size_t libvlc_media_tracklist_count(const libvlc_media_tracklist_t *list);
LIBVLC_API libvlc_media_track_t *libvlc_media_tracklist_at(libvlc_media_tracklist_t *list,
                                                           size_t index);
LIBVLC_API void libvlc_media_tracklist_delete(libvlc_media_tracklist_t *list);
/* Master; older copies called it libvlc_media_track_hold. */
LIBVLC_API libvlc_media_track_t *libvlc_media_track_retain(libvlc_media_track_t *track);
LIBVLC_API void libvlc_media_track_release(libvlc_media_track_t *track);

#ifdef __cplusplus
}
#endif

#endif
