// The bodies of the main window's one-job timers: chrome auto-hide, display
// reconfiguration, timeline preview and settings-stack snapshot (the resize commit sits
// with the frame code, the rest with the playback routines).
#include "mainwindow/PlayerHostWindow.h"
#include "common/AppMessageIds.h"
#include "common/MainWindowTimerIds.h"
#include "mainwindow/RendererEvidence.h"

#include <cmath>

// Samples the cursor on each tick and compares it with the last stored position, so movement is
// noticed without mouse messages. A move restarts the idle clock and brings the chrome back; a
// resting pointer lets it run until kChromeIdleHideMs. Only fullscreen hides the cursor as well.
void PlayerHostWindow::OnChromeAutoHideTimer() {
    HWND window = MainWindow;
    POINT cursor{};
    Environment.CursorPos(&cursor);
    ScreenToClient(window, &cursor);
    RECT client{};
    GetClientRect(window, &client);
    const bool inside = PtInRect(&client, cursor) != FALSE;
    const HWND foreground = Environment.ForegroundWindow();
    const bool active = foreground && (foreground == window || IsChild(window, foreground));
    const std::uint64_t now = Environment.Time->Now();
    const auto showCursor = [this] {
        View.CursorShown = true;
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    };
    // An open panel or gallery keeps renewing the activity tick, so the idle countdown starts
    // afresh once it closes.
    if (Frame.Fullscreen && (SettingsPanelVisible() || GalleryShown())) {
        showCursor();
        View.LastCursorPos = cursor;
        View.LastActivityTick = now;
        return;
    }
    if (!inside || !active) {
        if (!active && Frame.Fullscreen && !View.CursorShown) showCursor();
        // The position is stored but the activity tick is not: time spent outside or inactive does
        // not count as activity.
        View.LastCursorPos = cursor;
        return;
    }
    const bool moved = cursor.x != View.LastCursorPos.x || cursor.y != View.LastCursorPos.y;
    if (moved) {
        View.LastCursorPos = cursor;
        View.LastActivityTick = now;
        if (Frame.Fullscreen) {
            showCursor();
            if (View.ChromeHidden) SetChromeVisible(true);
        } else if (View.ChromeHidden && !View.CleanView) {
            SetChromeVisible(true);
        }
        return;
    }
    // The first test guards the unsigned subtraction, which would wrap to a huge idle time if the
    // stored tick were ahead of now.
    const bool idle = now >= View.LastActivityTick && now - View.LastActivityTick >= kChromeIdleHideMs;
    if (Frame.Fullscreen) {
        if (!idle) return;
        if (!View.ChromeHidden) SetChromeVisible(false);
        if (View.CursorShown) {
            SetCursor(nullptr);
            View.CursorShown = false;
        }
        return;
    }
    if (View.CleanView || View.ChromeHidden || !idle) return;
    if (Chrome && Chrome->HitTestBars(cursor.x, cursor.y)) return;  // a pointer resting on a bar keeps it
    SetChromeVisible(false);
}

void PlayerHostWindow::OnTimelinePreviewTimer() {
    // Window timers repeat until killed, so killing it first makes this run once per arming.
    KillTimer(MainWindow, TIMER_TIMELINE_PREVIEW);
    const std::wstring path = Engine.CurrentMediaPath();
    // The media may have changed since the timer was armed; a preview for another path is dropped.
    if (!Preview.Armed || path.empty() || Preview.Path != path || !Open.IdentityValid) return;
    const std::int64_t length = Engine.GetLength();
    if (length <= 0) return;
    // Position counts ten-thousandths of the length: 2500 in a file of 7,200,000,000 us gives
    // 1,800,000,000 us.
    const auto timeUs = static_cast<std::int64_t>(static_cast<double>(length) * Preview.Position / 10000.0);
    Engine.RequestTimelinePreview(Preview.Path, static_cast<std::uint64_t>(Open.Identity.SizeBytes),
                                  static_cast<std::uint64_t>(Open.Identity.LastWriteTicks), timeUs, Preview.Serial,
                                  MainWindow, WM_APP_TIMELINE_PREVIEW_READY);
}

void PlayerHostWindow::OnSettingsStackTimer() {
    KillTimer(MainWindow, TIMER_SETTINGS_STACK_SNAPSHOT);
    if (SettingsPanelVisible()) LogSettingsStack(L"after_350ms");
}

bool AnyTrackSelected(const std::vector<TrackListEntry>& tracks) {
    for (const TrackListEntry& track : tracks) {
        if (track.Selected) return true;
    }
    return false;
}
