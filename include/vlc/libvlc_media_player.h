/* libVLC 4 media player: callbacks record, transport, tracks, audio and the
 * Direct3D 11 output callbacks. */
#ifndef VLC_LIBVLC_MEDIA_PLAYER_H
#define VLC_LIBVLC_MEDIA_PLAYER_H 1

#include "libvlc.h"
#include "libvlc_video.h"
/* The real header forward-declares the media types and enums it names; an enum
 * cannot be forward-declared in C++, so the media header is included instead. */
#include "libvlc_media.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Declares the player handle and the ways a program works with it: transport, track and audio
   calls go in, and events come back through the callbacks record given at creation. Video can go
   to a window handle or, through the output callbacks, to surfaces the program owns. In the second
   case setup supplies the device, update_output agrees on size and format, frames are drawn and
   swapped, and cleanup ends the session. Times are in microseconds and positions are fractions of
   the length. The structures and enums cross a C ABI, so field order and numeric values must match
   the library. */
typedef struct libvlc_media_player_t libvlc_media_player_t;

typedef struct libvlc_title_description_t
{
    libvlc_time_t i_duration;
    char *psz_name;
    unsigned i_flags;
} libvlc_title_description_t;

/* Both times are in microseconds: a 90-second chapter that starts five minutes in has offset
   300000000 and duration 90000000. */
typedef struct libvlc_chapter_description_t
{
    libvlc_time_t i_time_offset;
    libvlc_time_t i_duration;
    char *psz_name;
} libvlc_chapter_description_t;

/* Values are single bits, so one variable holds a set of them. XOR of the old and new sets in
   on_capabilities_changed gives what changed: 0x03 to 0x01 yields 0x02, so pausing was lost. */
typedef enum libvlc_capability_t
{
    libvlc_capability_seek = 0x01,
    libvlc_capability_pause = 0x02,
    libvlc_capability_change_rate = 0x04,
    libvlc_capability_rewind = 0x08,
} libvlc_capability_t;

typedef enum libvlc_list_action_t
{
    libvlc_list_action_added,
    libvlc_list_action_removed,
    libvlc_list_action_updated,
} libvlc_list_action_t;

/* The error reason is 0, so a zero-filled variable of this type reads as an error, not as an unset
   reason. */
typedef enum libvlc_stopping_reason_t
{
    libvlc_stopping_reason_error,
    libvlc_stopping_reason_eos,
    libvlc_stopping_reason_user,
} libvlc_stopping_reason_t;

/* Every member is "since version 0". on_rate_changed, on_next_frame_status and
 * on_prev_frame_status were inserted mid-record in master without a version bump
 * (revisions 00d93986 and be168d90 lack them): caller and library must share this
 * exact layout. */
struct libvlc_media_player_cbs
{
    /* First in the record, so the library can read it before relying on the layout of the rest. */
    uint32_t version;
    void (*on_media_changed)(void *opaque, libvlc_media_t *media);
    /* The one callback that carries a reason. on_state_changed reports just the state, so code
       that must tell the end of a stream from a user's stop has to note the reason here. */
    void (*on_media_stopping)(void *opaque, libvlc_media_t *media,
                              libvlc_stopping_reason_t stopping_reason);
    void (*on_state_changed)(void *opaque, libvlc_state_t state);
    void (*on_buffering_changed)(void *opaque, float buffering);
    /* On x64 this slot is at byte 40: version and padding take 8, and four pointers take 32. A
       library without the member has on_capabilities_changed there and would call this function
       with two enum arguments. */
    void (*on_rate_changed)(void *opaque, float rate);
    void (*on_capabilities_changed)(void *opaque, libvlc_capability_t old_caps,
                                    libvlc_capability_t new_caps);
    /* The same moment in two forms: ten minutes into a 40-minute file gives time 600000000 and pos
       0.25. */
    void (*on_position_changed)(void *opaque, libvlc_time_t time, double pos);
    void (*on_length_changed)(void *opaque, libvlc_time_t length);
    /* Names the track by its string id; libvlc_media_player_get_track_from_id turns that into a
       track object. */
    void (*on_track_list_changed)(void *opaque, libvlc_list_action_t action,
                                  libvlc_track_type_t type, const char *id);
    /* Either id can be NULL: the first when nothing was selected before, the second when nothing
       is selected now. */
    void (*on_track_selection_changed)(void *opaque, libvlc_track_type_t type,
                                       const char *unselected_id, const char *selected_id);
    void (*on_program_list_changed)(void *opaque, libvlc_list_action_t action, int group_id);
    void (*on_program_selection_changed)(void *opaque, int unselected_group_id,
                                         int selected_group_id);
    /* Carries neither list nor count, just the news that the titles differ. */
    void (*on_titles_changed)(void *opaque);
    void (*on_title_selection_changed)(void *opaque, const libvlc_title_description_t *title,
                                       unsigned idx);
    void (*on_chapter_selection_changed)(void *opaque, const libvlc_title_description_t *title,
                                         unsigned title_idx,
                                         const libvlc_chapter_description_t *chapter,
                                         unsigned chapter_idx);
    /* The path is meaningful when recording is false, that is, once the file has been finished. */
    void (*on_recording_changed)(void *opaque, bool recording, const char *file_path);
    void (*on_screenshot_taken)(void *opaque, const char *file_path);
    void (*on_media_parsed)(void *opaque, libvlc_media_t *media);
    void (*on_media_meta_changed)(void *opaque, libvlc_media_t *media);
    void (*on_media_subitems_changed)(void *opaque, libvlc_media_t *media);
    void (*on_media_attachments_added)(void *opaque, libvlc_media_t *media,
                                       libvlc_picture_list_t *list);
    void (*on_next_frame_status)(void *opaque, int status);
    void (*on_prev_frame_status)(void *opaque, int status);
    /* With on_rate_changed and the two frame-status members ahead of it, this slot sits three
       pointers later than in a library that lacks them, 24 bytes on x64. */
    void (*on_vout_changed)(void *opaque, unsigned vout_count);
    void (*on_cork_changed)(void *opaque, bool corked);
    /* A factor where 1.0 is full volume, whereas libvlc_audio_set_volume takes a percentage: 0.5
       here matches 50 there. */
    void (*on_audio_volume_changed)(void *opaque, float volume);
    void (*on_audio_mute_changed)(void *opaque, bool muted);
    void (*on_audio_device_changed)(void *opaque, const char *device);
};

/* cbs_opaque comes back as the first argument of each callback, so what it points to must outlive
   the player. Callbacks can arrive on the library's own threads, so state shared with the user
   interface needs its own protection. */
LIBVLC_API libvlc_media_player_t *
libvlc_media_player_new(libvlc_instance_t *p_libvlc_instance,
                        const struct libvlc_media_player_cbs *cbs, void *cbs_opaque);
/* The player takes its own reference to the media, so the caller still releases the one it holds.
   The same goes for libvlc_media_player_set_media. */
LIBVLC_API libvlc_media_player_t *
libvlc_media_player_new_from_media(libvlc_instance_t *inst, libvlc_media_t *p_md,
                                   const struct libvlc_media_player_cbs *cbs,
                                   void *cbs_opaque);
LIBVLC_API void libvlc_media_player_release(libvlc_media_player_t *p_mi);
LIBVLC_API libvlc_media_player_t *libvlc_media_player_retain(libvlc_media_player_t *p_mi);
LIBVLC_API void libvlc_media_player_set_media(libvlc_media_player_t *p_mi,
                                              libvlc_media_t *p_md);
/* Returns a new reference, or NULL when no media is set; the caller releases it. */
LIBVLC_API libvlc_media_t *libvlc_media_player_get_media(libvlc_media_player_t *p_mi);
LIBVLC_API bool libvlc_media_player_is_playing(libvlc_media_player_t *p_mi);
LIBVLC_API int libvlc_media_player_play(libvlc_media_player_t *p_mi);
/* Sets a definite state: nonzero pauses and 0 resumes. Repeating the call is harmless, unlike
   libvlc_media_player_pause, which toggles. */
LIBVLC_API void libvlc_media_player_set_pause(libvlc_media_player_t *mp, int do_pause);
LIBVLC_API void libvlc_media_player_pause(libvlc_media_player_t *p_mi);
/* Returns before playback has ended. The end shows up later as libvlc_Stopped in on_state_changed,
   so work that needs a stopped player belongs after that event, not after this call. */
LIBVLC_API int libvlc_media_player_stop_async(libvlc_media_player_t *p_mi);
LIBVLC_API libvlc_state_t libvlc_media_player_get_state(libvlc_media_player_t *p_mi);
LIBVLC_API bool libvlc_media_player_is_seekable(libvlc_media_player_t *p_mi);
LIBVLC_API bool libvlc_media_player_can_pause(libvlc_media_player_t *p_mi);
LIBVLC_API libvlc_time_t libvlc_media_player_get_time(libvlc_media_player_t *p_mi);
LIBVLC_API libvlc_time_t libvlc_media_player_get_length(libvlc_media_player_t *p_mi);
/* i_time is in microseconds, so 3 seconds is 3000000. b_fast gives up accuracy for speed and can
   land away from the exact time. */
LIBVLC_API int libvlc_media_player_set_time(libvlc_media_player_t *p_mi,
                                            libvlc_time_t i_time, bool b_fast);
LIBVLC_API double libvlc_media_player_get_position(libvlc_media_player_t *p_mi);
/* f_pos is a fraction of the length, from 0.0 to 1.0; 0.5 is the middle. */
LIBVLC_API int libvlc_media_player_set_position(libvlc_media_player_t *p_mi,
                                                double f_pos, bool b_fast);
LIBVLC_API float libvlc_media_player_get_rate(libvlc_media_player_t *p_mi);
LIBVLC_API int libvlc_media_player_set_rate(libvlc_media_player_t *p_mi, float rate);
LIBVLC_API void libvlc_media_player_set_hwnd(libvlc_media_player_t *p_mi, void *drawable);
LIBVLC_API void *libvlc_media_player_get_hwnd(libvlc_media_player_t *p_mi);
/* Takes a URI, not a plain file path. Where libvlc_media_slaves_add takes a priority, this takes
   b_select, which asks for the new track to be selected as soon as it is loaded. */
LIBVLC_API int libvlc_media_player_add_slave(libvlc_media_player_t *p_mi,
                                             libvlc_media_slave_type_t i_type,
                                             const char *psz_uri, bool b_select);

/* With selected true the list holds just the selected tracks of that type. The caller owns the
   returned list and must delete it. */
LIBVLC_API libvlc_media_tracklist_t *
libvlc_media_player_get_tracklist(libvlc_media_player_t *p_mi, libvlc_track_type_t type,
                                  bool selected);
LIBVLC_API libvlc_media_track_t *
libvlc_media_player_get_selected_track(libvlc_media_player_t *p_mi, libvlc_track_type_t type);
LIBVLC_API libvlc_media_track_t *
libvlc_media_player_get_track_from_id(libvlc_media_player_t *p_mi, const char *psz_id);
LIBVLC_API void libvlc_media_player_select_track(libvlc_media_player_t *p_mi,
                                                 const libvlc_media_track_t *track);
LIBVLC_API void libvlc_media_player_unselect_track_type(libvlc_media_player_t *p_mi,
                                                        libvlc_track_type_t type);
/* Selects several tracks of one type in a single call; the array and its count must agree, since
   the array has no end mark. */
LIBVLC_API void libvlc_media_player_select_tracks(libvlc_media_player_t *p_mi,
                                                  libvlc_track_type_t type,
                                                  const libvlc_media_track_t **tracks,
                                                  size_t track_count);
/* psz_ids is one string with ids separated by commas. Because it needs no track objects, it can be
   set before playback has discovered the tracks. */
LIBVLC_API void libvlc_media_player_select_tracks_by_ids(libvlc_media_player_t *p_mi,
                                                         libvlc_track_type_t type,
                                                         const char *psz_ids);

/* A linked list that ends with p_next NULL. Pass the head to libvlc_audio_output_list_release,
   which frees the whole chain. */
typedef struct libvlc_audio_output_t
{
    char *psz_name;
    char *psz_description;
    struct libvlc_audio_output_t *p_next;
} libvlc_audio_output_t;

LIBVLC_API libvlc_audio_output_t *libvlc_audio_output_list_get(libvlc_instance_t *p_instance);
LIBVLC_API void libvlc_audio_output_list_release(libvlc_audio_output_t *p_list);
LIBVLC_API int libvlc_audio_output_set(libvlc_media_player_t *p_mi, const char *psz_name);
LIBVLC_API int libvlc_audio_get_volume(libvlc_media_player_t *p_mi);
LIBVLC_API int libvlc_audio_set_volume(libvlc_media_player_t *p_mi, int i_volume);
LIBVLC_API libvlc_time_t libvlc_audio_get_delay(libvlc_media_player_t *p_mi);
/* In microseconds: a delay of 250 ms is 250000. A positive value plays the sound later, a negative
   one earlier. */
LIBVLC_API int libvlc_audio_set_delay(libvlc_media_player_t *p_mi, libvlc_time_t i_delay);
LIBVLC_API void libvlc_audio_set_mute(libvlc_media_player_t *p_mi, int status);
/* Can return -1 when the state is undefined, which a plain truth test would take for muted. */
LIBVLC_API int libvlc_audio_get_mute(libvlc_media_player_t *p_mi);

/* Values here and in the next two enums start at 1, so a zero-filled configuration names none of
   them. The numbering also differs between enums: BT2020 is 4 as primaries but 3 as a colour
   space, so do not cast one to the other. */
typedef enum libvlc_video_color_primaries_t
{
    libvlc_video_primaries_BT601_525 = 1,
    libvlc_video_primaries_BT601_625 = 2,
    libvlc_video_primaries_BT709 = 3,
    libvlc_video_primaries_BT2020 = 4,
    libvlc_video_primaries_DCI_P3 = 5,
    libvlc_video_primaries_BT470_M = 6,
} libvlc_video_color_primaries_t;

typedef enum libvlc_video_color_space_t
{
    libvlc_video_colorspace_BT601 = 1,
    libvlc_video_colorspace_BT709 = 2,
    libvlc_video_colorspace_BT2020 = 3,
} libvlc_video_color_space_t;

typedef enum libvlc_video_transfer_func_t
{
    libvlc_video_transfer_func_LINEAR = 1,
    libvlc_video_transfer_func_SRGB = 2,
    libvlc_video_transfer_func_BT470_BG = 3,
    libvlc_video_transfer_func_BT470_M = 4,
    libvlc_video_transfer_func_BT709 = 5,
    libvlc_video_transfer_func_PQ = 6,
    libvlc_video_transfer_func_SMPTE_240 = 7,
    libvlc_video_transfer_func_HLG = 8,
} libvlc_video_transfer_func_t;

typedef struct libvlc_video_setup_device_cfg_t
{
    bool hardware_decoding;
} libvlc_video_setup_device_cfg_t;

/* An output of the setup callback: the program fills the member of the union that matches the
   engine it chose, d3d11 or d3d9. */
typedef struct libvlc_video_setup_device_info_t
{
    union libvlc_video_setup_device_data {
        struct {
            void *device_context; /* ID3D11DeviceContext* */
            void *context_mutex;  /* Win32 mutex HANDLE, or NULL */
        } d3d11;
        struct {
            void *device;         /* IDirect3D9* */
            int adapter;
        } d3d9;
    } u;
} libvlc_video_setup_device_info_t;

/* What the library proposes to render. The program answers in libvlc_video_output_cfg_t and may
   choose another format or colour description, to which the library then converts. */
typedef struct libvlc_video_render_cfg_t
{
    unsigned width;
    unsigned height;
    unsigned bitdepth;
    bool full_range;
    libvlc_video_color_space_t colorspace;
    libvlc_video_color_primaries_t primaries;
    libvlc_video_transfer_func_t transfer;
    /* Set for Direct3D 9, where it is the IDirect3DDevice9 used for rendering. */
    void *device;
} libvlc_video_render_cfg_t;

typedef struct libvlc_video_output_cfg_t
{
    /* The member to fill follows the engine; for Direct3D 11 it is dxgi_format, a DXGI_FORMAT
       value held as an int. */
    union libvlc_video_output_format {
        int dxgi_format;
        uint32_t d3d9_format;
        int opengl_format;
        void *p_surface;
        struct {
            void *video;
            void *subtitle;
        } anw;
    } u;
    bool full_range;
    libvlc_video_color_space_t colorspace;
    libvlc_video_color_primaries_t primaries;
    libvlc_video_transfer_func_t transfer;
    libvlc_video_orient_t orientation;
} libvlc_video_output_cfg_t;

/* Fields have the order and integer widths of DXGI_HDR_METADATA_HDR10: eight 16-bit coordinates,
   two 32-bit luminances and two 16-bit light levels, 28 bytes in total. */
typedef struct libvlc_video_frame_hdr10_metadata_t
{
    uint16_t RedPrimary[2];
    uint16_t GreenPrimary[2];
    uint16_t BluePrimary[2];
    uint16_t WhitePoint[2];
    unsigned int MaxMasteringLuminance;
    unsigned int MinMasteringLuminance;
    uint16_t MaxContentLightLevel;
    uint16_t MaxFrameAverageLightLevel;
} libvlc_video_frame_hdr10_metadata_t;

/* Says what the untyped metadata pointer of the frame metadata callback refers to; check it before
   casting. */
typedef enum libvlc_video_metadata_type_t
{
    libvlc_video_metadata_frame_hdr10,
} libvlc_video_metadata_type_t;

typedef enum libvlc_video_engine_t
{
    libvlc_video_engine_disable,
    libvlc_video_engine_opengl,
    libvlc_video_engine_gles2,
    libvlc_video_engine_d3d11,
    libvlc_video_engine_d3d9,
    libvlc_video_engine_anw,
} libvlc_video_engine_t;

typedef enum libvlc_video_output_mouse_button_t
{
    libvlc_video_output_mouse_button_left = 0,
    libvlc_video_output_mouse_button_middle = 1,
    libvlc_video_output_mouse_button_right = 2
} libvlc_video_output_mouse_button_t;

/* opaque is a pointer to a pointer: setup may replace the value, and the later output callbacks
   then receive the new one. Returning false refuses the session. */
typedef bool (*libvlc_video_output_setup_cb)(void **opaque,
                                             const libvlc_video_setup_device_cfg_t *cfg,
                                             libvlc_video_setup_device_info_t *out);
typedef void (*libvlc_video_output_cleanup_cb)(void *opaque);
/* Called again when the rendering size or format changes, so targets made for an earlier size have
   to be replaced here. */
typedef bool (*libvlc_video_update_output_cb)(void *opaque,
                                              const libvlc_video_render_cfg_t *cfg,
                                              libvlc_video_output_cfg_t *output);
typedef void (*libvlc_video_swap_cb)(void *opaque);
/* enter is true before the library renders and false afterwards, so the two calls can bracket use
   of the device. */
typedef bool (*libvlc_video_makeCurrent_cb)(void *opaque, bool enter);
typedef void *(*libvlc_video_getProcAddress_cb)(void *opaque, const char *fct_name);
typedef void (*libvlc_video_frameMetadata_cb)(void *opaque, libvlc_video_metadata_type_t type,
                                              const void *metadata);
typedef void (*libvlc_video_output_resize_cb)(void *report_opaque, unsigned width,
                                              unsigned height);
typedef void (*libvlc_video_output_mouse_move_cb)(void *opaque, int x, int y);
typedef void (*libvlc_video_output_mouse_press_cb)(void *opaque,
                                                   libvlc_video_output_mouse_button_t button);
typedef void (*libvlc_video_output_mouse_release_cb)(void *opaque,
                                                     libvlc_video_output_mouse_button_t button);
/* Reverses the usual direction: the library hands over functions for the program to call on resize
   and mouse input. Their first argument must be the report_opaque given here, not the program's
   own opaque. */
typedef void (*libvlc_video_output_set_window_cb)(
    void *opaque, libvlc_video_output_resize_cb report_size_change,
    libvlc_video_output_mouse_move_cb report_mouse_move,
    libvlc_video_output_mouse_press_cb report_mouse_pressed,
    libvlc_video_output_mouse_release_cb report_mouse_released, void *report_opaque);
typedef bool (*libvlc_video_output_select_plane_cb)(void *opaque, size_t plane, void *output);

/* Set this before playback starts, as the video output is created then. A false result means the
   engine was not accepted and the callbacks are not in use. */
LIBVLC_API bool libvlc_video_set_output_callbacks(
    libvlc_media_player_t *mp, libvlc_video_engine_t engine,
    libvlc_video_output_setup_cb setup_cb, libvlc_video_output_cleanup_cb cleanup_cb,
    libvlc_video_output_set_window_cb window_cb, libvlc_video_update_output_cb update_output_cb,
    libvlc_video_swap_cb swap_cb, libvlc_video_makeCurrent_cb makeCurrent_cb,
    libvlc_video_getProcAddress_cb getProcAddress_cb, libvlc_video_frameMetadata_cb metadata_cb,
    libvlc_video_output_select_plane_cb select_plane_cb, void *opaque);

/* For a 1440 x 1080 picture in a 1920 x 1080 window, smaller keeps it whole at 1440 x 1080, while
   larger fills the window at 1920 x 1440 and crops top and bottom. Width and height fix the named
   side whatever happens to the other. */
typedef enum libvlc_video_fit_mode_t
{
    libvlc_video_fit_none = 0,
    libvlc_video_fit_smaller,
    libvlc_video_fit_larger,
    libvlc_video_fit_width,
    libvlc_video_fit_height,
} libvlc_video_fit_mode_t;

LIBVLC_API void libvlc_video_set_display_fit(libvlc_media_player_t *p_mi,
                                             libvlc_video_fit_mode_t fit);
LIBVLC_API libvlc_video_fit_mode_t libvlc_video_get_display_fit(libvlc_media_player_t *p_mi);
/* A factor of 0 is special: it fits the picture to the window. Other values scale the video's own
   pixel size, so 2.0 shows 640 x 360 as 1280 x 720. */
LIBVLC_API void libvlc_video_set_scale(libvlc_media_player_t *p_mi, float f_factor);
LIBVLC_API float libvlc_video_get_scale(libvlc_media_player_t *p_mi);
/* Scales text subtitles, with 1.0 as their normal size. */
LIBVLC_API void libvlc_video_set_spu_text_scale(libvlc_media_player_t *p_mi, float f_scale);
LIBVLC_API float libvlc_video_get_spu_text_scale(libvlc_media_player_t *p_mi);

#ifdef __cplusplus
}
#endif

#endif
