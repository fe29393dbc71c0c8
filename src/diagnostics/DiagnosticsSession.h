// The single logging entry of the player and the owner of the diagnostics display: a
// translucent layered child of the main window that shows the diagnostics text, drawn
// with GDI+, dragged by its top strip, compacted or hidden by its two buttons (the
// display's operations are in DiagnosticsHud.cpp). Logging is off until the user presses
// Ctrl+Shift+I; from then on every line goes into one new log file, and logging stays on
// until Close. Log and LogOrBuffer may be called from any thread; everything else
// belongs to the user-interface thread of the main window, whose state object owns the
// one session.
#pragma once

#include "diagnostics/DiagnosticsHudPlatform.h"
#include "diagnostics/DiagnosticsLogger.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

class DiagnosticsSession {
public:
    static constexpr std::size_t kEarlyLineLimit = 128;

    explicit DiagnosticsSession(DiagnosticsHudPlatform& hudPlatform = DiagnosticsHudPlatform::System());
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
    // Ends the session: writes "SESSION | shutdown", destroys the display, ends GDI+ and
    // stops the logger; afterwards every operation does nothing.
    void Close();

    // The display. CreateHudWindow makes the hidden window once (the main window's
    // WM_CREATE); a failure leaves the session without a display, and the other
    // operations then only keep their values.
    void CreateHudWindow(HWND parent);
    HWND HudWindowHandle() const { return HudWindow; }  // null before CreateHudWindow and after Close
    // Whether the user shows the display, and the text it holds (shown, or shown once it
    // is visible again). UI thread.
    bool IsHudVisible() const { return HudVisible; }
    const std::wstring& CurrentHudText() const { return HudText; }
    // Stores a changed text while logging is on and the display exists, and lays it out
    // again when shown; an unchanged text costs one comparison.
    void SetHudText(const std::wstring& text);
    // The appearance's Modern flag and opacity (kept within 20..100); redraws on a change.
    void SetHudStyle(bool modern, std::int32_t opacityPercent);
    // Sizes and places the display inside a parent client of this size, and redraws it.
    void LayoutHud(std::int32_t parentWidth, std::int32_t parentHeight);
    void ToggleCompact();

private:
    friend class DiagnosticsLogger;  // reads Enabled for every line

    static LRESULT CALLBACK DiagnosticsHudWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleHudMessage(UINT message, WPARAM wParam, LPARAM lParam);
    float Scale();
    void RenderHud();

    // Enabled and Closed are written on the user-interface thread and read by every
    // thread that logs.
    std::atomic<bool> Enabled{false};  // set by the first Ctrl+Shift+I, never cleared
    bool HudVisible = false;
    bool Compact = false;  // the display shows its compact text
    bool ModernStyle = true;
    std::int32_t OpacityPercent = 100;  // 20..100
    std::atomic<bool> Closed{false};
    bool Dragging = false;
    POINT DragOffset{};       // the user's displacement from the default place; not limited
    POINT DragStartCursor{};  // screen position where the current drag began
    POINT DragStartOffset{};  // DragOffset when the current drag began
    HWND ParentWindow = nullptr;
    HWND HudWindow = nullptr;    // the display window, destroyed by Close
    ULONG_PTR GdiplusToken = 0;  // ended by Close
    std::int32_t HudWidth = 0;   // the display window's size
    std::int32_t HudHeight = 0;
    std::int32_t ParentWidth = 0;  // the client size of the last LayoutHud
    std::int32_t ParentHeight = 0;
    float FontSize = 12.0f;  // in pixels at 96 DPI, chosen by the last layout
    std::wstring HudText;
    DiagnosticsHudPlatform& HudPlatform;
    std::mutex EarlyLock;                 // guards EarlyLines only
    std::deque<std::wstring> EarlyLines;  // the early ring, oldest first, at most kEarlyLineLimit
    DiagnosticsLogger Logger;
};
