// Chrome visibility and view transitions: activity shows the chrome, the auto-hide timer
// hides it, Tab's clean view keeps the windowed chrome hidden, and the gallery gives way
// to the video before the settings panel opens.
#include "mainwindow/PlayerHostWindow.h"

#include "common/MainWindowTimerIds.h"
#include "common/NextSerial.h"
#include "mainwindow/CommandIds.h"

#include <dwmapi.h>

namespace {

// The hidden legacy children of the main window: nine buttons, two track bars, two labels
// and two wait badges. Commands still arrive under some of their identifiers.
constexpr int kLegacyControlIds[] = {IDC_OPEN_BUTTON,  IDC_EXPLORER_BUTTON, IDC_THEME_BUTTON,  IDC_VSR_BUTTON,
                                     IDC_HDR_BUTTON,   IDC_SETTINGS_BUTTON, IDC_ABOUT_BUTTON,  IDC_FULLSCREEN_BUTTON,
                                     IDC_PLAY_BUTTON,  IDC_SEEK_SLIDER,     IDC_TIME_LABEL,    IDC_VOLUME_SLIDER,
                                     IDC_STATUS_LABEL, IDC_VSR_WAIT_BADGE,  IDC_HDR_WAIT_BADGE};

}  // namespace

void PlayerHostWindow::OnUserActivity() {
    if (!MainWindow) return;
    KillTimer(MainWindow, TIMER_CHROME_AUTOHIDE);
    View.CursorShown = true;
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    const bool media = Engine.HasCurrentMedia();
    if (!Frame.Fullscreen) {
        if (!media || !Settings.Modern) {
            SetChromeVisible(true);
            return;
        }
        if (!Settings.AutoHideWindowedUi) {
            SetChromeVisible(!View.CleanView);
            return;
        }
        if (View.CleanView) {
            SetChromeVisible(false);
            return;
        }
    }
    POINT cursor{};
    if (Environment.CursorPos(&cursor)) ScreenToClient(MainWindow, &cursor);
    View.LastCursorPos = cursor;
    View.LastActivityTick = Now();
    SetChromeVisible(true);
    SetTimer(MainWindow, TIMER_CHROME_AUTOHIDE, kChromeAutoHideMs, nullptr);
}

void PlayerHostWindow::SetChromeVisible(bool visible) {
    if (!visible) {
        KillTimer(MainWindow, TIMER_SEEK_SETTLE);
        Transport.SettleTargetUs = -1;
        Transport.SettleToken = 0;
        DisarmTimelinePreview();
    }
    View.ChromeHidden = !visible;
    ShowChromeComponents(visible);
    UpdateGpuGlassRegions();
    HideLegacyControls();
    HideRtxWaitBadges();
}

void PlayerHostWindow::HideLegacyControls() {
    if (!MainWindow) return;
    for (const int id : kLegacyControlIds) {
        if (HWND control = GetDlgItem(MainWindow, id)) ShowWindow(control, SW_HIDE);
    }
}

void PlayerHostWindow::ToggleCleanView() {
    if (Frame.Fullscreen || GalleryShown() || !Settings.Modern || !Engine.HasCurrentMedia()) return;
    View.CleanView = !View.CleanView;
    if (Settings.RememberCleanView) {
        Settings.RememberedCleanViewState = View.CleanView;
        Settings.Save();
    }
    OnUserActivity();
    LogLine(View.CleanView ? L"CLEAN_VIEW | ON | Tab" : L"CLEAN_VIEW | OFF | Tab");
}

void PlayerHostWindow::ReturnToVideoView() {
    const bool galleryShown =
        Settings.Explorer || GalleryShown() || (Gallery && IsWindowVisible(Gallery->GalleryWindow()));
    if (Gallery) Gallery->Hide();
    if (galleryShown) {
        Settings.Explorer = false;
        OnThemeChanged();
        const bool surface = VideoSurface && IsWindow(VideoSurface);
        if (surface) RedrawWindow(VideoSurface, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        DwmFlush();
        if (surface) {
            const bool behindOverlay = IsWelcomeOverlayShowing() && WelcomeOverlay && IsWindow(WelcomeOverlay);
            SetWindowPos(VideoSurface, behindOverlay ? WelcomeOverlay : HWND_TOP, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
        Settings.Save();
        LayoutChildren();
    }
    // The settings panel's retained present is armed here, with the panel. Its glass flag:
    // a glass frame was composited since the previous call.
    const bool media = Life.Ready && Engine.HasCurrentMedia();
    const VideoOutputStatus output = Engine.VideoOutput().Status();
    const bool ownOutput = media && !Engine.GetPlayerStatus().NativeOutput;
    View.SettingsGlassActive = Settings.Modern && ownOutput && Watch.MediaPresented && output.PresentedFrames != 0 &&
                               output.Glass.ShadersReady && SUCCEEDED(output.Glass.Error) &&
                               output.Glass.CompositeCount > View.GlassCompositeSnapshot;
    View.GlassCompositeSnapshot = output.Glass.CompositeCount;
    if (Panel) {
        Panel->SetGlassActive(View.SettingsGlassActive);
        // The panel's no-media flag waits for an operation to hand it over.
        Panel->SetAppearance(Settings);
    }
}

void PlayerHostWindow::DisarmTimelinePreview() {
    KillTimer(MainWindow, TIMER_TIMELINE_PREVIEW);
    Preview.Armed = false;
    Preview.Path.clear();
    Preview.Serial = NextSerial(Preview.Serial);
    Engine.InvalidateTimelinePreview(Preview.Serial);
    if (Chrome) Chrome->HideTimelinePreview();
}

void PlayerHostWindow::CancelPendingResume() { Resume.Drop(); }

void PlayerHostWindow::ScheduleAppearanceSave() {
    if (!MainWindow || !IsWindow(MainWindow) ||
        !SetTimer(MainWindow, TIMER_APPEARANCE_SAVE, kAppearanceSaveMs, nullptr)) {
        Settings.Save();
    }
}
