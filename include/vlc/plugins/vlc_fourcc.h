/* Codec fourccs. */
#ifndef VLC_FOURCC_H
#define VLC_FOURCC_H 1

#include "vlc_common.h"

/* Gives codecs readable names for their packed four-character codes, in which each character
   counts: s16l and s16b differ only in the last one. */
#define VLC_CODEC_H264 VLC_FOURCC('h', '2', '6', '4')
#define VLC_CODEC_ATRAC3P VLC_FOURCC('a', 't', 'r', 'p')
#define VLC_CODEC_ATRAC3 VLC_FOURCC('a', 't', 'r', 'c')
#define VLC_CODEC_S16L VLC_FOURCC('s', '1', '6', 'l')
#define VLC_CODEC_S16B VLC_FOURCC('s', '1', '6', 'b')
#define VLC_CODEC_DVD_LPCM VLC_FOURCC('l', 'p', 'c', 'm')
#define VLC_CODEC_MPGV VLC_FOURCC('m', 'p', 'g', 'v')
#define VLC_CODEC_UNKNOWN VLC_FOURCC('u', 'n', 'd', 'f')

#endif
