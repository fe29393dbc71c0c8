// The results of the timeline preview waiting for the window that asked: the engine owns
// one mailbox and every preview state shares it, so a result outlives a released player.
// A result travels to the window only as its id (the lParam of the preview message): a
// forged or repeated id claims nothing, and no window message ever carries a pointer.
// Any thread may put; the user-interface thread claims and clears.
#pragma once

#include "common/PostedPayloadTable.h"

#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

// One preview picture, shared by the cache, the results and the chrome; never changed
// once built. Rows top-down, premultiplied B, G, R, A bytes, Stride = Width x 4.
struct TimelinePreviewPixels {
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    std::uint32_t Stride = 0;
    std::int64_t TimeUs = -1;  // the picture's own time as libVLC reports it
    std::vector<std::uint8_t> Bytes;
};

// What a preview message stands for.
struct TimelinePreviewResult {
    std::uint64_t Generation = 0;                         // the request's serial
    std::int64_t RequestTimeUs = 0;                       // the time asked for, not the picture's
    std::shared_ptr<const TimelinePreviewPixels> Pixels;  // never empty in a stored result
};

// The engine holds one and every preview state shares it; at most 16 results wait.
using TimelinePreviewMailbox = PostedPayloadTable<TimelinePreviewResult, 16>;
