// The subtitle overlay: the window over the video that shows the cue of an external subtitle
// file at the playback time. PlayerHostWindow owns one (WM_CREATE creates it, WM_DESTROY and
// the destructor destroy it) and drives it from its subtitle timer and layout pass. UI
// thread only. Destroy may be called twice.
#pragma once

#include "subtitles/SubtitleCue.h"

#include <windows.h>

#include <cstdint>
#include <vector>

class SubtitleOverlay {
public:
    virtual ~SubtitleOverlay() = default;
    virtual bool Create(HWND mainWindow) = 0;
    virtual void Destroy() = 0;
    virtual void Clear() = 0;  // forgets the cues and hides the window
    virtual bool HasCues() const = 0;
    // Installs the cues of a parsed file; false, changing nothing, without a window or cues.
    virtual bool SetCues(std::vector<SubtitleCue>&& cues) = 0;
    // Shows, moves, re-renders or hides the window for the moment `timeUs`.
    virtual void Update(std::int64_t timeUs, std::int32_t clientWidth, std::int32_t clientHeight, bool allowed,
                        std::int32_t bottomLimit, std::int32_t gap) = 0;
    virtual void RaiseZOrder() = 0;
    virtual void SetTextScale(float scale) = 0;
};
