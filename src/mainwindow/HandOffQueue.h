// The paths second launches handed to this main window, oldest first, at most 16. The
// main window's procedure fills it from WM_COPYDATA (after its own closing check) and
// empties it one WM_APP_OPEN_QUEUED_PATH at a time. UI thread only.
#pragma once

#include <windows.h>

#include <cstddef>
#include <deque>
#include <string>

class HandOffQueue {
public:
    static constexpr std::size_t kLimit = 16;

    // Checks a hand-off record and queues its path, posting WM_APP_OPEN_QUEUED_PATH to
    // the main window. Answers 1 when queued; 0 leaves the queue as it was. The record is
    // read only inside its checked bounds.
    LRESULT Accept(HWND mainWindow, const COPYDATASTRUCT* record);
    // Moves the oldest path out; false when the queue is empty.
    bool TakeOldest(std::wstring& path);
    bool Empty() const { return Paths.empty(); }
    std::size_t Size() const { return Paths.size(); }

private:
    std::deque<std::wstring> Paths;
};
