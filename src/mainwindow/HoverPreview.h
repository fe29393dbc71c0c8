// The timeline preview the pointer asked for over the seek track: armed for its 120 ms
// timer, then handed to the engine under a serial. A part of PlayerHostWindow; UI thread
// only. Disarming keeps the serial, so stale pictures stay stale.
#pragma once

#include <cstdint>
#include <string>

struct HoverPreview {
    std::uint64_t Serial = 0;   // the last generation handed to the engine; 0 skipped
    bool Armed = false;         // a hover preview waits for its 120 ms timer
    std::int32_t Position = 0;  // ten-thousandths of the media length
    std::wstring Path;
};
