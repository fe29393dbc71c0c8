/* Umbrella header of the project's libVLC 4 declarations (the subset it uses). */
#ifndef VLC_VLC_H
#define VLC_VLC_H 1

#ifdef __cplusplus
extern "C" {
#endif

#include "libvlc.h"
#include "libvlc_picture.h"
#include "libvlc_media.h"
#include "libvlc_media_player.h"
#include "libvlc_version.h"

#ifdef __cplusplus
}
#endif

#endif
