// The resume position an open could not apply at once (the progress writer was busy or
// the player not ready), applied by a later poll. A part of PlayerHostWindow; UI thread
// only. A fresh open clears it; a refused open puts the outgoing file's back.
#pragma once

#include <cstdint>
#include <string>

struct DeferredResume {
    bool Pending = false;
    std::wstring Path;           // the media the lookup is for
    std::int64_t TargetUs = -1;  // the position applied or waiting; -1 none
    std::uint64_t Session = 0;   // the watch session of the lookup
    bool AbActive = false;

    // A user seek or stop wins over a position still waiting; the session and the A/B
    // mode stay with the file.
    void Drop() {
        Pending = false;
        Path.clear();
        TargetUs = -1;
    }
};
