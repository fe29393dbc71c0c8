// Owners of libVLC objects: each gives its one reference back with the matching libVLC
// release function when it dies or lets go. Any thread may use its own owner.
#pragma once

#include "common/UniqueResource.h"

#include <vlc/vlc.h>

using LibVlcInstance = UniqueResource<libvlc_instance_t*, &libvlc_release>;
using MediaPlayerHandle = UniqueResource<libvlc_media_player_t*, &libvlc_media_player_release>;
using MediaHandle = UniqueResource<libvlc_media_t*, &libvlc_media_release>;
using TrackListHandle = UniqueResource<libvlc_media_tracklist_t*, &libvlc_media_tracklist_delete>;
using TrackHandle = UniqueResource<libvlc_media_track_t*, &libvlc_media_track_release>;
