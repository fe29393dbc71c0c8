// The one stall recovery per file: the path it reopened (emptied by every fresh open)
// and the flag set around its reopen, which keeps the watch session's state. User-
// interface thread; kept across player rebuilds.
#pragma once

#include <string>

struct PlaybackRecovery {
    std::wstring TrackedReopenPath;
    bool RecoveryReopen = false;
};
