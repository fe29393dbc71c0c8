// The position and track restore of a reopened file, run one small step per poll: the
// track choice in force, the pending track restore with its verification, the pending
// position with its one seek, the two gates and the tick of the last restore action.
// User-interface thread.
#pragma once

#include "engine/PositionRestoreGate.h"
#include "engine/TransportProgressGate.h"
#include "persistence/TrackSelection.h"

#include <cstdint>

struct PositionRestore {
    std::int64_t ResumeTargetUs = -1;     // -1 none
    std::uint32_t RestoreSeekIssued = 0;  // 1 while the one seek awaits confirmation
    std::uint64_t WaitSeekableSince = 0;
    bool WaitSeekableLogged = false;
};

struct TrackRestore {
    bool TrackRestorePending = false;  // CurrentTracks holds a choice still to apply
    std::uint32_t TrackRestoreAttempts = 0;
    bool TrackRestoreApplying = false;  // set while the restore applies the choice
    bool ExternalSubtitleDone = false;  // attached or given up
    std::uint32_t ExternalSubtitleAttempts = 0;
    bool TrackVerifyPending = false;
    TrackSelection VerifyTracks;
    std::uint64_t VerifyMediaToken = 0;
    std::uint32_t VerifyAttempts = 0;
};

struct RestoreState {
    TrackSelection CurrentTracks;  // the audio and subtitle selection in force
    TrackRestore Tracks;
    PositionRestore Position;
    PositionRestoreGate RestoreGate;
    TransportProgressGate ProgressGate;
    std::uint64_t LastRestoreActionTick = 0;
};
