// The per-media options of every opened file: file caching and the local prefetch of a
// drive path to a Matroska file, chosen by two environment switches that the engine's
// owner reads once, when the engine is constructed, and network caching for a UNC path.
// User-interface thread.
#pragma once

#include "diagnostics/DiagnosticsSession.h"

#include <vlc/vlc.h>

#include <cstdint>
#include <string>

enum class FileCache { Ms1500, Ms5000, LibVlcDefault };

struct MediaOptionSwitches {
    FileCache Cache = FileCache::Ms1500;  // Q9_VIDEO_FILE_CACHE: "default", "5000", else 1500 ms
    std::int32_t LocalPrefetchKib = 0;    // Q9_VIDEO_LOCAL_PREFETCH_AB: "16" gives 16384, "32" 32768, else 0

    // The two switches as the process environment has them now.
    static MediaOptionSwitches FromEnvironment();
};

// Adds the options for `path` to `media` and, while diagnostics are on, logs the
// "VLC_LOCAL_PREFETCH_REQUEST" and "VLC_MEDIA_IO_POLICY" lines.
void AddMediaOptions(libvlc_media_t* media, const std::wstring& path, const MediaOptionSwitches& switches,
                     DiagnosticsSession* diagnostics);
