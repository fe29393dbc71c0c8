/* The block_* names of frames (taken from a copy of the header of unknown revision). */
#ifndef VLC_BLOCK_H
#define VLC_BLOCK_H 1

#include "vlc_frame.h"

#define BLOCK_FLAG_DISCONTINUITY VLC_FRAME_FLAG_DISCONTINUITY
#define BLOCK_FLAG_TYPE_I VLC_FRAME_FLAG_TYPE_I
#define BLOCK_FLAG_TYPE_P VLC_FRAME_FLAG_TYPE_P
#define BLOCK_FLAG_TYPE_B VLC_FRAME_FLAG_TYPE_B
#define BLOCK_FLAG_HEADER VLC_FRAME_FLAG_HEADER
#define BLOCK_FLAG_CORRUPTED VLC_FRAME_FLAG_CORRUPTED
#define block_Alloc vlc_frame_Alloc
#define block_Release vlc_frame_Release
#define block_CopyProperties vlc_frame_CopyProperties

#endif
