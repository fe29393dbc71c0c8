// Transport as the user drives it: rate and volume, the media-key duplicate filter,
// the settle check after a seek, and the held arrow keys. A part of PlayerHostWindow;
// UI thread only.
#pragma once

#include <cstdint>
#include <string>

struct TransportInput {
    float Rate = 1.0f;
    std::int32_t Volume = 75;
    // The last dispatched action, its source and tick: the duplicate filter.
    std::int32_t LastAction = 0;
    std::int32_t LastSource = 0;
    std::uint64_t LastTick = 0;
    // The seek settle check (TIMER_SEEK_SETTLE).
    std::int64_t SettleTargetUs = -1;
    std::uint64_t SettleToken = 0;
    std::int32_t SettleTries = 0;
    // Held Left or Right seeks from the last target rather than from the player's
    // reported time, which may lag behind.
    std::uint64_t LastArrowTick = 0;
    std::uint64_t LastArrowKey = 0;  // 0 after its key-up
    std::int64_t PendingSeekTargetUs = -1;
    std::wstring SeekAnchorPath;      // the media for which the pending target holds
    bool SeekSliderDragging = false;  // the hidden seek slider reports a thumb track
};
