// The watch for the current media's first presented frame: the present count it counts
// from, the native output's displayed pictures, the player session last seen. A part of
// PlayerHostWindow; UI thread only. An open and a confirmed media change start it over.
#pragma once

#include "engine/PlaybackHealthDetectors.h"

#include <cstdint>

// Where the first custom present of a media is counted from: the open sets the token to
// 0, the confirmation of the media change sets the media's token; presents since Count.
struct FirstFrameBaseline {
    std::uint64_t MediaToken = 0;
    std::uint64_t PresentCount = 0;
};

struct FirstFrameWatch {
    std::uint64_t LastSeenPlayerSessionId = 0;
    std::uint64_t LastMediaPresentCount = 0;
    FirstFrameBaseline Baseline;
    bool Shown = false;
    FirstProgressState NativeProgress;        // the native output's displayed pictures
    bool MediaSwitchWaitingReported = false;  // for the current wait
};
