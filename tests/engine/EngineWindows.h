// A main window with a video surface child for the engine tests: each window records
// the private messages it receives, so tests can check what the engine posted.
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

namespace enginetest {

struct PostedMessage {
    UINT Message = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    DWORD Thread = 0;  // the thread that dispatched it

    bool operator==(const PostedMessage& other) const {
        return Message == other.Message && WParam == other.WParam && LParam == other.LParam;
    }
};

class EngineWindows {
public:
    EngineWindows();
    ~EngineWindows();
    EngineWindows(const EngineWindows&) = delete;
    EngineWindows& operator=(const EngineWindows&) = delete;

    HWND Main() const { return MainWindow; }
    HWND Video() const { return VideoWindow; }
    const std::vector<PostedMessage>& MainMessages() const { return MainReceived; }
    const std::vector<PostedMessage>& VideoMessages() const { return VideoReceived; }
    void Clear() {
        MainReceived.clear();
        VideoReceived.clear();
    }

    // Dispatches messages until `done` holds or `limitMs` has passed; true when it held.
    bool PumpUntil(const std::function<bool()>& done, DWORD limitMs = 10000);
    // The first message `message` received by `window`, or null.
    const PostedMessage* Find(HWND window, UINT message) const;

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND MainWindow = nullptr;
    HWND VideoWindow = nullptr;
    std::vector<PostedMessage> MainReceived;
    std::vector<PostedMessage> VideoReceived;
};

}  // namespace enginetest
