// One audio or subtitle track as VlcBackend::ListTracks lists it for the main window's
// track menus and for the engine's own track restore.
#pragma once

#include <cstdint>
#include <string>

struct TrackListEntry {
    std::wstring Name;    // display name
    std::wstring Detail;  // audio: codec, channel layout and rate; empty for subtitles
    bool Selected = false;
    std::int64_t Index = 0;  // position in libVLC's track list of its type
    std::wstring Identity;   // upper-case key that finds the same track after a reopen
};
