// The transport's state: the user's intent (pause, stop, their start-up variants and
// the grace of a resume), the last user seek, the command awaiting its acknowledgement
// line, the hold verdict and the tick of the last open. User-interface thread.
#pragma once

#include <cstdint>

struct TransportIntent {
    bool PauseWhenStarted = false;  // pause the media once it plays
    bool StopWhenStarted = false;   // stop it once it plays
    bool PausedByUser = false;
    bool Stopped = false;              // playback held stopped
    std::uint64_t PlayGraceUntil = 0;  // a paused player still counts as playing until this tick
};

struct UserSeek {
    std::uint64_t LastSeekTick = 0;
    std::int64_t LastSeekTargetUs = -1;
    std::uint64_t LastSeekMediaToken = 0;  // of the last accepted seek
};

// Only meaningful while AckCommandTick is not 0.
struct TransportAck {
    std::uint64_t AckCommandTick = 0;
    std::uint64_t AckMediaToken = 0;
    std::int64_t AckTimeUs = -1;
    bool AckPaused = false;
};

struct TransportState {
    TransportIntent Intent;
    UserSeek Seek;
    std::uint64_t SeekSerial = 0;  // user seeks issued, for the log
    TransportAck Ack;
    bool Hold = false;  // the main window's progress sampler holds playback
    std::uint64_t LastOpenTick = 0;
};
