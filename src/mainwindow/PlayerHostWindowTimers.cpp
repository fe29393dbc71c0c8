// The bodies of the main window's one-job timers: chrome auto-hide, display
// reconfiguration, timeline preview and settings-stack snapshot (the resize commit sits
// with the frame code, the rest with the playback routines).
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
        host.View.CursorShown = true;
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    };
    // The settings panel counts here too, with the panel.
    if (host.Frame.Fullscreen && host.Settings.Explorer) {
        showCursor();
        host.View.LastCursorPos = cursor;
        host.View.LastActivityTick = now;
        return;
    }
    if (!inside || !active) {
        if (!active && host.Frame.Fullscreen && !host.View.CursorShown) showCursor();
        host.View.LastCursorPos = cursor;
        return;
    }
    const bool moved = cursor.x != host.View.LastCursorPos.x || cursor.y != host.View.LastCursorPos.y;
    if (moved) {
        host.View.LastCursorPos = cursor;
        host.View.LastActivityTick = now;
        if (host.Frame.Fullscreen) {
            showCursor();
            if (host.View.ChromeHidden) host.SetChromeVisible(true);
        } else if (host.View.ChromeHidden && !host.View.CleanView) {
            host.SetChromeVisible(true);
        }
        return;
    }
    const bool idle = now >= host.View.LastActivityTick && now - host.View.LastActivityTick >= kChromeIdleHideMs;
    if (host.Frame.Fullscreen) {
        if (!idle) return;
        if (!host.View.ChromeHidden) host.SetChromeVisible(false);
        if (host.View.CursorShown) {
            SetCursor(nullptr);
            host.View.CursorShown = false;
        }
        return;
    }
    // A pointer resting on a visible bar (ViewerChrome::HitTestBars) keeps the chrome, with the chrome.
    if (host.View.CleanView || host.View.ChromeHidden || !idle) return;
    host.SetChromeVisible(false);
}

void OnTimelinePreviewTimer(PlayerHostWindow& host) {
    KillTimer(host.MainWindow, TIMER_TIMELINE_PREVIEW);
    const std::wstring path = host.Engine.CurrentMediaPath();
    if (!host.Preview.Armed || path.empty() || host.Preview.Path != path || !host.Open.IdentityValid) return;
    const std::int64_t length = host.Engine.GetLength();
    if (length <= 0) return;
    const auto timeUs = static_cast<std::int64_t>(static_cast<double>(length) * host.Preview.Position / 10000.0);
    host.Engine.RequestTimelinePreview(host.Preview.Path,
                                       static_cast<std::uint64_t>(host.Open.Identity.SizeBytes),
                                       static_cast<std::uint64_t>(host.Open.Identity.LastWriteTicks), timeUs,
                                       host.Preview.Serial, host.MainWindow, WM_APP_TIMELINE_PREVIEW_READY);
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
