/* Orientation, projection and multiview enums of libVLC 4 video tracks. */
#ifndef VLC_LIBVLC_VIDEO_H
#define VLC_LIBVLC_VIDEO_H 1

#ifdef __cplusplus
extern "C" {
#endif

/* Names how a video track's picture is oriented, projected and packed for stereo, as stored in
   libvlc_video_track_t. Values without an initialiser count up from zero, so inserting one in the
   middle would renumber those after it. An all-zero track reads as top-left, rectangular and 2D. */
typedef enum libvlc_video_orient_t
{
    libvlc_video_orient_top_left,
    libvlc_video_orient_top_right,
    libvlc_video_orient_bottom_left,
    libvlc_video_orient_bottom_right,
    libvlc_video_orient_left_top,
    libvlc_video_orient_left_bottom,
    libvlc_video_orient_right_top,
    libvlc_video_orient_right_bottom
} libvlc_video_orient_t;

typedef enum libvlc_video_projection_t
{
    libvlc_video_projection_rectangular,
    libvlc_video_projection_equirectangular,
    /* Set explicitly, leaving a gap after 1, so projections cannot index a dense table. */
    libvlc_video_projection_cubemap_layout_standard = 0x100,
} libvlc_video_projection_t;

typedef enum libvlc_video_multiview_t
{
    libvlc_video_multiview_2d,
    libvlc_video_multiview_stereo_sbs,
    libvlc_video_multiview_stereo_tb,
    libvlc_video_multiview_stereo_row,
    libvlc_video_multiview_stereo_col,
    libvlc_video_multiview_stereo_frame,
    libvlc_video_multiview_stereo_checkerboard,
} libvlc_video_multiview_t;

#ifdef __cplusplus
}
#endif

#endif
