// Compile-time checks of the libVLC 4 structs that the program fills or reads, against
// the sizes and offsets of the real ABI (x64 and x86 Windows). Included by the
// stand-in engine and by a test built against z9::libvlc, so an edit of the
// declarations (or an SDK with another layout) that breaks the ABI fails the build.
#pragma once

#include <vlc/vlc.h>

#include <cstddef>

namespace libvlc_layout {

// Checks struct layouts, enum values and the ABI number from vlc.h while compiling; nothing here
// runs or needs to be called. Each check line expands to a static_assert that compares sizeof or
// offsetof with a pair of literals. P picks one of the pair by the pointer size of the current
// build, so a single build proves only its own half and both architectures must be compiled to
// cover the table. The two macros are undefined at the end so that they do not leak into the
// including file.
constexpr bool X64 = sizeof(void*) == 8;
constexpr size_t P(size_t x64, size_t x86) { return X64 ? x64 : x86; }

// The expected numbers go in x64 first, then x86. The member may be a nested path such as
// u.d3d11.context_mutex, and type and member are stringized so that a failed build names the
// field.
#define Z9_AT(type, member, x64, x86) static_assert(offsetof(type, member) == P(x64, x86), #type "." #member)
#define Z9_SIZE(type, x64, x86) static_assert(sizeof(type) == P(x64, x86), "sizeof " #type)

Z9_SIZE(libvlc_media_stats_t, 104, 104);
Z9_AT(libvlc_media_stats_t, f_input_bitrate, 8, 8);
Z9_AT(libvlc_media_stats_t, i_decoded_video, 48, 48);
Z9_AT(libvlc_media_stats_t, i_displayed_pictures, 64, 64);
Z9_AT(libvlc_media_stats_t, i_lost_pictures, 80, 80);
Z9_AT(libvlc_media_stats_t, i_lost_abuffers, 96, 96);

Z9_SIZE(libvlc_media_slave_t, 16, 12);
Z9_AT(libvlc_media_slave_t, i_type, 8, 4);
Z9_AT(libvlc_media_slave_t, i_priority, 12, 8);

Z9_SIZE(libvlc_audio_track_t, 8, 8);
Z9_SIZE(libvlc_video_viewpoint_t, 16, 16);
Z9_SIZE(libvlc_video_track_t, 52, 52);
Z9_AT(libvlc_video_track_t, i_frame_rate_den, 20, 20);
Z9_AT(libvlc_video_track_t, pose, 32, 32);
Z9_AT(libvlc_video_track_t, i_multiview, 48, 48);
Z9_SIZE(libvlc_subtitle_track_t, 8, 4);

Z9_SIZE(libvlc_media_track_t, 88, 56);
Z9_AT(libvlc_media_track_t, i_type, 12, 12);
Z9_AT(libvlc_media_track_t, u, 24, 24);
// i_bitrate ends at 36 on x64, so 4 bytes of padding put the next pointer at 40. On x86 it ends at
// 32, where psz_language follows directly.
Z9_AT(libvlc_media_track_t, i_bitrate, 32, 28);
Z9_AT(libvlc_media_track_t, psz_language, 40, 32);
Z9_AT(libvlc_media_track_t, psz_description, 48, 36);
Z9_AT(libvlc_media_track_t, psz_id, 56, 40);
Z9_AT(libvlc_media_track_t, id_stable, 64, 44);
Z9_AT(libvlc_media_track_t, psz_name, 72, 48);
Z9_AT(libvlc_media_track_t, selected, 80, 52);

Z9_SIZE(libvlc_title_description_t, 24, 16);
Z9_AT(libvlc_title_description_t, i_flags, 16, 12);
// The size is 24 on both: on x86 the name pointer ends at 20, and the 64-bit times before it align
// the struct to 8, which pads it to 24.
Z9_SIZE(libvlc_chapter_description_t, 24, 24);
Z9_AT(libvlc_chapter_description_t, psz_name, 16, 16);
Z9_SIZE(libvlc_audio_output_t, 24, 12);
Z9_AT(libvlc_audio_output_t, p_next, 16, 8);

// The table is 29 pointer-sized slots: 232 / 8 on x64 and 116 / 4 on x86. A callback inserted or
// moved shifts the later slots, and the library would then call through the wrong pointer. The
// offsets below pin slots at the start, middle and end.
Z9_SIZE(struct libvlc_media_player_cbs, 232, 116);
Z9_AT(struct libvlc_media_player_cbs, on_media_changed, 8, 4);
Z9_AT(struct libvlc_media_player_cbs, on_rate_changed, 40, 20);
Z9_AT(struct libvlc_media_player_cbs, on_position_changed, 56, 28);
Z9_AT(struct libvlc_media_player_cbs, on_next_frame_status, 176, 88);
Z9_AT(struct libvlc_media_player_cbs, on_prev_frame_status, 184, 92);
Z9_AT(struct libvlc_media_player_cbs, on_audio_device_changed, 224, 112);

Z9_SIZE(libvlc_video_setup_device_cfg_t, 1, 1);
Z9_SIZE(libvlc_video_setup_device_info_t, 16, 8);
Z9_AT(libvlc_video_setup_device_info_t, u.d3d11.context_mutex, 8, 4);
Z9_AT(libvlc_video_setup_device_info_t, u.d3d9.adapter, 8, 4);
Z9_SIZE(libvlc_video_render_cfg_t, 40, 32);
Z9_AT(libvlc_video_render_cfg_t, full_range, 12, 12);
Z9_AT(libvlc_video_render_cfg_t, transfer, 24, 24);
Z9_AT(libvlc_video_render_cfg_t, device, 32, 28);
Z9_SIZE(libvlc_video_output_cfg_t, 40, 28);
Z9_AT(libvlc_video_output_cfg_t, full_range, 16, 8);
Z9_AT(libvlc_video_output_cfg_t, transfer, 28, 20);
Z9_AT(libvlc_video_output_cfg_t, orientation, 32, 24);
Z9_SIZE(libvlc_video_frame_hdr10_metadata_t, 28, 28);
Z9_AT(libvlc_video_frame_hdr10_metadata_t, WhitePoint, 12, 12);
Z9_AT(libvlc_video_frame_hdr10_metadata_t, MinMasteringLuminance, 20, 20);
Z9_AT(libvlc_video_frame_hdr10_metadata_t, MaxFrameAverageLightLevel, 26, 26);

Z9_SIZE(struct libvlc_parser_cbs, 24, 12);
Z9_AT(struct libvlc_parser_cbs, on_attachments_added, 16, 8);
Z9_SIZE(libvlc_parser_request_t, 24, 12);
Z9_AT(libvlc_parser_request_t, parse_flags, 16, 8);
Z9_SIZE(struct libvlc_thumbnailer_cbs, 16, 8);
Z9_SIZE(libvlc_thumbnailer_request_t, 64, 56);
Z9_AT(libvlc_thumbnailer_request_t, width, 16, 8);
Z9_AT(libvlc_thumbnailer_request_t, crop, 24, 16);
Z9_AT(libvlc_thumbnailer_request_t, type, 28, 20);
Z9_AT(libvlc_thumbnailer_request_t, seek.type, 32, 24);
Z9_AT(libvlc_thumbnailer_request_t, seek.value, 40, 32);
Z9_AT(libvlc_thumbnailer_request_t, seek.speed, 48, 40);
Z9_AT(libvlc_thumbnailer_request_t, hw_dec, 56, 48);
Z9_SIZE(struct libvlc_parser_cfg, 24, 24);
Z9_AT(struct libvlc_parser_cfg, timeout, 16, 16);

// Enum values cross the DLL boundary as plain integers, and the player tests compare them as text,
// for example "state=4" for Stopped.
static_assert(libvlc_Error == 6 && libvlc_Stopping == 5 && libvlc_Stopped == 4, "libvlc_state_t");
static_assert(libvlc_video_engine_d3d11 == 3, "libvlc_video_engine_t");
static_assert(libvlc_picture_Rgba == 4, "libvlc_picture_type_t");
static_assert(libvlc_stopping_reason_user == 2, "libvlc_stopping_reason_t");
// This is the number the headers were compiled with; PlayerTest.cpp expects the same one from
// libvlc_abi_version at run time.
static_assert(LIBVLC_ABI_VERSION_INT == 0x040C0000, "ABI version");

#undef Z9_AT
#undef Z9_SIZE

}  // namespace libvlc_layout
