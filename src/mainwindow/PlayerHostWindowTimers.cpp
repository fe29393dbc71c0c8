// The bodies of the main window's one-job timers: chrome auto-hide, display
// reconfiguration, timeline preview and settings-stack snapshot (the resize commit sits
// with the frame code, the rest with the playback routines).
#include "common/AppMessageIds.h"
#include "common/MainWindowTimerIds.h"
#include "mainwindow/MainWindowMessages.h"
#include "mainwindow/RendererEvidence.h"

#include <cmath>

void OnChromeAutoHideTimer(PlayerHostWindow& host) {
    HWND window = host.MainWindow;
    POINT cursor{};
    host.Environment.CursorPos(&cursor);
    ScreenToClient(window, &cursor);
    RECT client{};
    GetClientRect(window, &client);
    const bool inside = PtInRect(&client, cursor) != FALSE;
    const HWND foreground = host.Environment.ForegroundWindow();
    const bool active = foreground && (foreground == window || IsChild(window, foreground));
    const std::uint64_t now = host.Environment.Time->Now();
    const auto showCursor = [&host] {
        host.CursorShown = true;
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    };
    // The settings panel counts here too, with the panel.
    if (host.Fullscreen && host.Settings.Explorer) {
        showCursor();
        host.LastCursorPos = cursor;
        host.LastActivityTick = now;
        return;
    }
    if (!inside || !active) {
        if (!active && host.Fullscreen && !host.CursorShown) showCursor();
        host.LastCursorPos = cursor;
        return;
    }
    const bool moved = cursor.x != host.LastCursorPos.x || cursor.y != host.LastCursorPos.y;
    if (moved) {
        host.LastCursorPos = cursor;
        host.LastActivityTick = now;
        if (host.Fullscreen) {
            showCursor();
            if (host.ChromeHidden) host.SetChromeVisible(true);
        } else if (host.ChromeHidden && !host.CleanView) {
            host.SetChromeVisible(true);
        }
        return;
    }
    const bool idle = now >= host.LastActivityTick && now - host.LastActivityTick >= kChromeIdleHideMs;
    if (host.Fullscreen) {
        if (!idle) return;
        if (!host.ChromeHidden) host.SetChromeVisible(false);
        if (host.CursorShown) {
            SetCursor(nullptr);
            host.CursorShown = false;
        }
        return;
    }
    // A pointer resting on a visible bar (ViewerChrome::HitTestBars) keeps the chrome, with the chrome.
    if (host.CleanView || host.ChromeHidden || !idle) return;
    host.SetChromeVisible(false);
}

void OnTimelinePreviewTimer(PlayerHostWindow& host) {
    KillTimer(host.MainWindow, TIMER_TIMELINE_PREVIEW);
    const std::wstring path = host.Engine.CurrentMediaPath();
    if (!host.TimelinePreviewArmed || path.empty() || host.TimelinePreviewPath != path || !host.IdentityValid) return;
    const std::int64_t length = host.Engine.GetLength();
    if (length <= 0) return;
    const auto timeUs = static_cast<std::int64_t>(static_cast<double>(length) * host.TimelinePreviewPosition / 10000.0);
    host.Engine.RequestTimelinePreview(host.TimelinePreviewPath,
                                       static_cast<std::uint64_t>(host.CurrentIdentity.SizeBytes),
                                       static_cast<std::uint64_t>(host.CurrentIdentity.LastWriteTicks), timeUs,
                                       host.TimelinePreviewSerial, host.MainWindow, WM_APP_TIMELINE_PREVIEW_READY);
}

void OnSettingsStackTimer(PlayerHostWindow& host) {
    KillTimer(host.MainWindow, TIMER_SETTINGS_STACK_SNAPSHOT);
    // With the settings panel visible, LogSettingsStack("after_350ms") goes here, with the panel.
}

bool AnyTrackSelected(const std::vector<TrackListEntry>& tracks) {
    for (const TrackListEntry& track : tracks) {
        if (track.Selected) return true;
    }
    return false;
}
