// Watches the main window from a thread of its own while Windows runs the window's
// modal move/size loop: after 2500 ms without a message it probes the window with
// WM_NULL, and when that probe times out too it appends one line to a per-process
// report file (not the diagnostics log), at most once per loop. The main window's state
// object owns one; its UI thread calls Start, SetModalLoop, NoteMessage and Stop. The
// watchdog thread reads only the watchdog's own fields (the atomics, and Window, written
// before the thread starts and after it is joined); it never suspends or inspects the
// UI thread.
#pragma once

#include "common/WorkerThread.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>

// The system calls of the watchdog. System() calls Windows; a test derives from it and
// overrides the clock, the sleep, the probe or the report file. The watchdog thread makes
// every call but NoteMessage's and SetModalLoop's clock reads, which the UI thread makes.
class UiMoveWatchdogPlatform {
public:
    virtual ~UiMoveWatchdogPlatform() = default;
    static const UiMoveWatchdogPlatform& System();

    virtual std::uint64_t Now() const;  // GetTickCount64
    virtual void Sleep(std::uint32_t milliseconds) const;
    virtual bool IsWindow(HWND window) const;
    // SendMessageTimeoutW(WM_NULL, SMTO_BLOCK | SMTO_ABORTIFHUNG, 250 ms) after
    // SetLastError(0): true when the window answered, else false with GetLastError.
    virtual bool Probe(HWND window, DWORD& error) const;
    // Appends `line` in one write to this process's report file; failures are ignored.
    virtual void AppendReport(const std::string& line) const;
};

class UiMoveWatchdog {
public:
    static constexpr std::uint32_t kSleepMs = 200;
    static constexpr std::uint64_t kSilenceMs = 2500;
    static constexpr std::uint32_t kProbeTimeoutMs = 250;

    explicit UiMoveWatchdog(const UiMoveWatchdogPlatform& platform = UiMoveWatchdogPlatform::System())
        : Platform(platform) {}
    ~UiMoveWatchdog() { Stop(); }
    UiMoveWatchdog(const UiMoveWatchdog&) = delete;
    UiMoveWatchdog& operator=(const UiMoveWatchdog&) = delete;

    // Once per object: records the window and starts the thread. A failed thread start
    // leaves the watchdog idle, and a later Start may try again.
    void Start(HWND window);
    // The main window entered (true) or left (false) its modal move/size loop.
    void SetModalLoop(bool inLoop);
    // The window procedure's prelude, for every message: inside the loop it stamps the
    // tick (WM_NULL too, so an answered probe restarts the silence) and keeps the last
    // non-zero message.
    void NoteMessage(UINT message);
    // Ends the thread and waits for it; nothing when it never started.
    void Stop();

private:
    void WatchLoop();
    void WriteReport(std::uint64_t noMessageMs);

    const UiMoveWatchdogPlatform& Platform;
    HWND Window = nullptr;  // written only while no thread runs
    WorkerThread Thread;
    std::atomic<bool> Running{false};
    std::atomic<bool> InModalLoop{false};
    std::atomic<bool> Reported{false};  // a line was written for the current loop
    std::atomic<std::uint64_t> LastActivityTick{0};
    std::atomic<std::uint32_t> LastMessage{0};
};

// "UI_MODAL_PROBE_TIMEOUT | no_message_ms=..." with its CR LF.
std::string FormatWatchdogReport(std::uint64_t noMessageMs, std::uint32_t lastMessage, DWORD processId);
// The report folder's base: the shell's local application-data folder when it gave one,
// else the LOCALAPPDATA value when it is an absolute path of 1..32767 characters, else
// empty (no report). Either argument may be null.
std::wstring ChooseWatchdogBase(const wchar_t* shellFolder, const wchar_t* variable);
