// Test equipment: the outer demuxer's source stream over a real file, as libVLC's
// file access would give it (pf_read, pf_seek, pf_control). It records the pause
// state it is given and can refuse the PTS delay and capability queries.
#pragma once

#include <vlc_common.h>
#include <vlc_stream.h>

#include <string>

namespace psmftest {

struct SourceOptions {
    bool answersQueries = true;  // false: every control query fails
    vlc_tick_t ptsDelay = 12345;
    bool failSeeks = false;
    int pauseCalls = 0;  // out: STREAM_SET_PAUSE_STATE calls
    bool lastPause = false;
};

// A new stream over `path` (nullptr when it cannot be opened). `options` must outlive it.
stream_t* OpenSourceStream(const std::wstring& path, SourceOptions* options);

}  // namespace psmftest
