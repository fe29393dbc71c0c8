// The single logging entry of the player and the owner of the diagnostics display's
// state. Logging is off until the user presses Ctrl+Shift+I; from then on every line
// goes into one new log file, and logging stays on until Close. Log and LogOrBuffer
// may be called from any thread; everything else belongs to the user-interface thread
// of the main window, whose state object owns the one session.
#pragma once

#include "diagnostics/DiagnosticsLogger.h"

#include <windows.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <string>

class DiagnosticsSession {
public:
    static constexpr std::size_t kEarlyLineLimit = 128;

    DiagnosticsSession();
    ~DiagnosticsSession();
    DiagnosticsSession(const DiagnosticsSession&) = delete;
    DiagnosticsSession& operator=(const DiagnosticsSession&) = delete;

    // One time-stamped line into the log when logging is on; dropped otherwise.
    void Log(const std::wstring& text);
    // As Log when logging is on; before that the line waits in the early ring of the
    // newest 128 lines, replayed into the log when it is switched on.
    void LogOrBuffer(const std::wstring& text);
    // The Ctrl+Shift+I action: the first press switches logging on and shows the
    // display, later presses show or hide it.
    void ToggleFromHotkey();
    // True once the user has switched logging on (never cleared); any thread may ask.
    bool IsEnabled() const { return Enabled.load(); }
    // Path of the open log file; empty when logging is off, after Close, or when the
    // file could not be created.
    std::wstring GetLogPath();
    // Ends the session: writes "SESSION | shutdown", stops the logger; afterwards every
    // operation does nothing.
    void Close();

private:
    friend class DiagnosticsLogger;  // reads Enabled for every line

    // Enabled and Closed are written on the user-interface thread and read by every
    // thread that logs.
    std::atomic<bool> Enabled{false};  // set by the first Ctrl+Shift+I, never cleared
    bool HudVisible = false;
    std::atomic<bool> Closed{false};
    HWND HudWindow = nullptr;             // the display window, destroyed by Close
    std::mutex EarlyLock;                 // guards EarlyLines only
    std::deque<std::wstring> EarlyLines;  // the early ring, oldest first, at most kEarlyLineLimit
    DiagnosticsLogger Logger;
};
