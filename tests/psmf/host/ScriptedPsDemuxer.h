// Test equipment: the inner "ps" demuxer that demux_New opens under the plug-in. It
// reads the records PesRecord writes through the stream it is given (peeks and
// partial reads only), adds one ES per stream key on first sight, sends each payload
// as one frame, and records every control query; its answers are scripted.
#pragma once

#include <vlc_common.h>
#include <vlc_demux.h>

#include <optional>
#include <string>
#include <vector>

namespace psmftest {

struct InnerControl {
    int query;
    double position = 0;  // DEMUX_SET_POSITION
    vlc_tick_t time = 0;  // DEMUX_SET_TIME
    bool precise = false;
    uint64_t seekedTo = 0;  // DEMUX_SET_POSITION: the byte the stream was moved to
};

struct ScriptedPsScript {
    std::optional<vlc_tick_t> time;    // DEMUX_GET_TIME; none: fails
    std::optional<vlc_tick_t> length;  // DEMUX_GET_LENGTH; none: fails
    std::optional<double> position;    // DEMUX_GET_POSITION; none: fails
    int seekResult = VLC_SUCCESS;      // DEMUX_SET_POSITION and DEMUX_SET_TIME
    int otherResult = 4242;            // any other query
    bool refuseOpen = false;
};

class ScriptedPsDemuxer {
public:
    // Registers the module "ps" with the stand-in core. One script for all instances.
    static void Register();
    static ScriptedPsScript script;
    static std::vector<InnerControl> controls;
    static std::vector<int> sendResults;
    static stream_t* lastStream;  // the stream the latest instance reads
    static es_out_t* lastOut;     // the output it writes to
    static std::string lastUrl;   // the URL it was opened under

    // The module callbacks; demux_New(..., "ps", ...) runs them.
    static int Open(vlc_object_t* obj);
    static void Close(vlc_object_t* obj);
};

}  // namespace psmftest
