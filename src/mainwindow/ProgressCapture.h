// What the progress capture owes the writer: the terminal record waiting for it, the
// open's history record, and the clock of the periodic capture. A part of
// PlayerHostWindow; UI thread only.
#pragma once

#include "persistence/PlaybackProgressWriter.h"

#include <cstdint>
#include <optional>

// The terminal record waiting to be written once the writer can take it.
struct HistoryEntryDraft {
    std::optional<ProgressRecord> Record;
    void Reset() { Record.reset(); }
};

struct ProgressCapture {
    HistoryEntryDraft TerminalDraft;
    bool OpenRecordDeferred = false;
    std::uint64_t OpenRecordSession = 0;
    std::uint64_t LastCaptureTick = 0;  // 0: the next poll tick captures
    // A history clear was asked: no record of the current media until the next open, which
    // lifts it (the resume A/B mode suspends the same records through its own flag).
    bool HistoryWritesSuspended = false;
};
