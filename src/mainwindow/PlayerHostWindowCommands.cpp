// The command table of the main window: every WM_COMMAND of the chrome, the keys, the
// menus and the video surface ends here.
#include "common/MainWindowTimerIds.h"
#include "common/NextSerial.h"
#include "mainwindow/CommandIds.h"
#include "mainwindow/MainWindowMessages.h"
#include "mainwindow/MainWindowProc.h"

#include <algorithm>
#include <cmath>

namespace {

void Repost(PlayerHostWindow& host, WORD identifier) { PostMessageW(host.MainWindow, WM_COMMAND, identifier, 0); }

void ToggleGallery(PlayerHostWindow& host) {
    // Closing the settings panel before the gallery shows comes with the settings panel.
    host.Settings.Explorer = !host.Settings.Explorer;
    host.Settings.Save();
    host.RefreshChromeCaptions();
    host.LayoutChildren();
}

void ToggleTheme(PlayerHostWindow& host) {
    host.Settings.Modern = !host.Settings.Modern;
    host.Settings.Save();
    host.ThemeBrush.Reset(CreateSolidBrush(ThemeBackgroundColor(host.Settings.Modern)));
    host.BackgroundBrush.Reset(CreateSolidBrush(host.ComputeBackgroundColor()));
    // PlayerGallery::RefreshTheme goes here, with the gallery.
    if (!host.Fullscreen && host.CustomTitlebarActive) {
        SetWindowPos(host.MainWindow, nullptr, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
    host.RefreshChromeCaptions();
    host.OnUserActivity();
    host.LayoutChildren();
    if (const std::wstring path = host.Engine.CurrentMediaPath(); !path.empty()) {
        host.RequestViewModeApply(path, false);
        host.ApplyWindowAspectEnvelope();
    }
}

void SetViewModeCommand(PlayerHostWindow& host, std::int32_t mode) {
    host.Settings.VideoViewMode = static_cast<VideoScaling>(mode);
    host.Settings.VideoFit = mode == 0;
    host.Settings.Save();
    host.ApplyPendingViewMode();
    host.Engine.SetViewMode(mode);
    if (host.Diagnostics.IsEnabled()) {
        const bool native = host.Engine.GetPlayerStatus().NativeOutput;
        host.Diagnostics.Log(L"VIDEO_VIEW_MODE_CHANGE | mode=" + std::to_wstring(mode) + L" | output=" +
                             (native ? L"native" : L"custom_d3d11") + L" | media_frames=" +
                             std::to_wstring(host.Engine.VideoOutput().Status().PresentedFrames));
    }
    if (const std::wstring path = host.Engine.CurrentMediaPath(); mode == 0 && !path.empty()) {
        host.RequestViewModeApply(path, false);
        host.ApplyWindowAspectEnvelope();
    }
    host.UpdateStatusText();
}

void SetRateCommand(PlayerHostWindow& host, WORD identifier) {
    float rate = 1.0f;
    switch (identifier) {
        case IDM_SPEED_0_5X:
            rate = 0.5f;
            break;
        case IDM_SPEED_1_25X:
            rate = 1.25f;
            break;
        case IDM_SPEED_1_5X:
            rate = 1.5f;
            break;
        case IDM_SPEED_2_0X:
            rate = 2.0f;
            break;
        default:
            break;
    }
    host.CurrentRate = rate;
    host.Engine.SetRate(rate);
    host.Settings.PlaybackRatePercent = static_cast<int>(std::lround(rate * 100.0f));
    host.Settings.Save();
}

void SetVolumeCommand(PlayerHostWindow& host, LPARAM value) {
    host.CurrentVolume = static_cast<std::int32_t>(std::clamp<LPARAM>(value, 0, 100));
    host.Engine.SetVolume(host.CurrentVolume);
    host.Settings.Volume = host.CurrentVolume;
    ScheduleAppearanceSave(host);
    host.UpdateStatusText();
}

void ArmTimelinePreview(PlayerHostWindow& host, LPARAM value) {
    // The settings panel's open flag joins these conditions with the panel.
    const std::wstring path = host.Engine.CurrentMediaPath();
    if (host.Settings.Explorer || path.empty() || host.Engine.GetLength() < 1) return;
    const auto position = static_cast<std::int32_t>(std::clamp<LPARAM>(value, 0, 10000));
    if (host.TimelinePreviewArmed && host.TimelinePreviewPosition == position && host.TimelinePreviewPath == path) {
        return;
    }
    host.TimelinePreviewArmed = true;
    host.TimelinePreviewPosition = position;
    host.TimelinePreviewPath = path;
    host.TimelinePreviewSerial = NextSerial(host.TimelinePreviewSerial);
    host.Engine.InvalidateTimelinePreview(host.TimelinePreviewSerial);
    // ViewerChrome::HideTimelinePreview goes here, with the chrome.
    KillTimer(host.MainWindow, TIMER_TIMELINE_PREVIEW);
    SetTimer(host.MainWindow, TIMER_TIMELINE_PREVIEW, kTimelinePreviewMs, nullptr);
}

void CancelTimelinePreview(PlayerHostWindow& host) {
    if (host.TimelinePreviewArmed) host.DisarmTimelinePreview();
}

}  // namespace

LRESULT OnCommand(PlayerHostWindow& host, WPARAM wParam, LPARAM lParam) {
    if (host.Closing) return 0;
    const WORD identifier = LOWORD(wParam);
    switch (identifier) {
        case IDC_OPEN_BUTTON:
        case IDM_OPEN_FILE:
            host.ShowOpenFileDialog();
            break;
        case IDC_EXPLORER_BUTTON:
            ToggleGallery(host);
            break;
        case IDC_THEME_BUTTON:
            ToggleTheme(host);
            break;
        case IDC_VSR_BUTTON:
            host.SetRtxModes(!host.Settings.VSRRequested, host.Settings.RTXHDRRequested);
            break;
        case IDC_HDR_BUTTON:
            host.SetRtxModes(host.Settings.VSRRequested, !host.Settings.RTXHDRRequested);
            break;
        case IDC_SETTINGS_BUTTON:
            // With the settings panel: ReturnToVideoView when it is closed, then Show(not open).
            host.ReturnToVideoView();
            break;
        case IDC_ABOUT_BUTTON:
            host.ReturnToVideoView();
            // SettingsPanel::ShowAbout goes here, with the settings panel.
            break;
        case IDC_FULLSCREEN_BUTTON:
            host.ToggleFullscreen();
            host.LayoutChildren();
            break;
        case IDC_PARENT_FOLDER_BUTTON:
            // RequestFolderScan(parent of the listing's folder, -1, false, false) goes here (gallery bridge).
            break;
        case IDC_PLAY_BUTTON:
            host.TogglePlayPause();
            host.RefreshChromeCaptions();
            break;
        case IDM_TOGGLE_GALLERY:
            Repost(host, IDC_EXPLORER_BUTTON);
            break;
        case IDM_TOGGLE_SETTINGS:
            Repost(host, IDC_SETTINGS_BUTTON);
            break;
        case IDM_TOGGLE_FULLSCREEN:
            Repost(host, IDC_FULLSCREEN_BUTTON);
            break;
        case IDM_PLAY_PAUSE:
            Repost(host, IDC_PLAY_BUTTON);
            break;
        case IDM_TOGGLE_THEME:
            Repost(host, IDC_THEME_BUTTON);
            break;
        case IDM_VIEW_FIT:
        case IDM_VIEW_FILL:
        case IDM_VIEW_ORIGINAL:
            SetViewModeCommand(host, identifier == IDM_VIEW_FIT ? 0 : identifier == IDM_VIEW_FILL ? 1 : 2);
            break;
        case IDM_GPU_SWITCH:
            // SwitchGpu(NextCycleMode(GPUChoice)) goes here (RTX state; NextCycleMode: gallery bridge).
            break;
        case IDM_PREVIOUS_FILE:
        case IDM_NEXT_FILE:
            host.OpenAdjacentFile(identifier == IDM_PREVIOUS_FILE ? -1 : +1);
            break;
        case IDM_SEEK_TO:
            host.CancelPendingResume();
            host.Engine.SeekToFraction(static_cast<double>(std::clamp<LPARAM>(lParam, 0, 10000)) / 10000.0);
            break;
        case IDM_SET_VOLUME:
            SetVolumeCommand(host, lParam);
            break;
        case IDM_AUDIO_TRACK_MENU:
        case IDM_SUBTITLE_MENU:
            host.ShowTrackMenu(identifier == IDM_SUBTITLE_MENU);
            break;
        case IDM_SPEED_MENU:
            host.ShowSpeedMenu();
            break;
        case IDM_CONTEXT_MENU: {
            POINT cursor{};
            host.Environment.CursorPos(&cursor);
            host.ShowContextMenu(cursor);
            break;
        }
        case IDM_FILE_INFO:
            host.ShowFileInfo();
            break;
        case IDM_TIMELINE_PREVIEW:
            ArmTimelinePreview(host, lParam);
            break;
        case IDM_TIMELINE_PREVIEW_CANCEL:
            CancelTimelinePreview(host);
            break;
        case IDM_GPU_AUTOMATIC:
        case IDM_GPU_HIGH_PERFORMANCE:
        case IDM_GPU_POWER_SAVING:
            host.SwitchGpu(static_cast<int>(identifier - IDM_GPU_AUTOMATIC));
            break;
        case IDM_OPEN_FOLDER:
            host.ShowChooseFolderDialog();
            break;
        case IDM_SHOW_IN_EXPLORER:
            // With a media path: ShowInExplorer(main window, path, select) goes here (gallery bridge).
            break;
        case IDM_SPEED_0_5X:
        case IDM_SPEED_1_0X:
        case IDM_SPEED_1_25X:
        case IDM_SPEED_1_5X:
        case IDM_SPEED_2_0X:
            SetRateCommand(host, identifier);
            break;
        case IDM_SEEK_BACK_30S:
        case IDM_SEEK_FORWARD_30S:
            host.SeekRelative(identifier == IDM_SEEK_BACK_30S ? -1 : +1);
            break;
        default:
            break;
    }
    return 0;
}
