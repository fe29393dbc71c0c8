// The command table of the main window: every WM_COMMAND of the chrome, the keys, the
// menus and the video surface ends here.
#include "mainwindow/PlayerHostWindow.h"
#include "common/GpuPreference.h"
#include "common/MainWindowTimerIds.h"
#include "common/NextSerial.h"
#include "mainwindow/CommandIds.h"
#include "chrome/ThemeColors.h"

#include <algorithm>
#include <cmath>

// Turns commands into changes of settings, engine and window state. OnCommand picks a case by
// identifier and either acts directly or calls a helper. The toggles and setters here first change
// Settings or Transport, then hand the new value to the engine or the layout, which read those
// same fields. Repost queues an identifier as a fresh WM_COMMAND with a zero lParam, so it
// re-enters OnCommand on a later message instead of nesting; the menu and key identifiers use it
// to share the button cases.
void PlayerHostWindow::Repost(WORD identifier) { PostMessageW(MainWindow, WM_COMMAND, identifier, 0); }

// One flag, Settings.Explorer, decides whether the gallery or the video is in front; the layout
// pass at the end reads it, so it must be flipped before LayoutChildren.
void PlayerHostWindow::ToggleGallery() {
    // LayOutComponents shows the gallery only when the panel is not visible, so a panel left open
    // would keep the gallery hidden after the flip. A visible panel also proves that Panel is not
    // null, hence no separate check.
    if (!Settings.Explorer && SettingsPanelVisible()) {  // the panel closes before the gallery shows
        Panel->Show(false);
        Panel->InvalidateScene();
    }
    Settings.Explorer = !Settings.Explorer;
    Settings.Save();
    RefreshChromeCaptions();
    LayoutChildren();
}

void PlayerHostWindow::ToggleTheme() {
    Settings.Modern = !Settings.Modern;
    Settings.Save();
    // Both brushes are rebuilt after the flag is flipped, because their colors are computed from
    // the current settings.
    ThemeBrush.Reset(CreateSolidBrush(ThemeBackgroundColor(Settings.Modern)));
    BackgroundBrush.Reset(CreateSolidBrush(ComputeBackgroundColor()));
    if (Gallery) Gallery->RefreshTheme(Settings.Modern);
    // SWP_FRAMECHANGED makes Windows recalculate the non-client frame without moving, sizing or
    // activating the window. In fullscreen, or without the active title bar, this step is skipped.
    if (!Frame.Fullscreen && View.TitlebarActive) {
        SetWindowPos(MainWindow, nullptr, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
    RefreshChromeCaptions();
    OnUserActivity();
    LayoutChildren();
    if (const std::wstring path = Engine.CurrentMediaPath(); !path.empty()) {
        RequestViewModeApply(path, false);
        ApplyWindowAspectEnvelope();
    }
}

// Mode is 0 for fit, 1 for fill and 2 for original, as OnCommand passes it. It is cast to
// VideoScaling unchecked, so callers must stay within that enum's values.
void PlayerHostWindow::SetViewModeCommand(std::int32_t mode) {
    Settings.VideoViewMode = static_cast<VideoScaling>(mode);
    // A second record of the same choice; it has to change together with VideoViewMode, true for
    // mode 0 and false for 1 and 2.
    Settings.VideoFit = mode == 0;
    Settings.Save();
    ApplyPendingViewMode();
    Engine.SetViewMode(mode);
    if (Diagnostics.IsEnabled()) {
        const bool native = Engine.GetPlayerStatus().NativeOutput;
        Diagnostics.Log(L"VIDEO_VIEW_MODE_CHANGE | mode=" + std::to_wstring(mode) + L" | output=" +
                        (native ? L"native" : L"custom_d3d11") + L" | media_frames=" +
                        std::to_wstring(Engine.VideoOutput().Status().PresentedFrames));
    }
    // Only fit asks for the window to be matched to the video's shape, and only with a file open;
    // fill and original skip both calls.
    if (const std::wstring path = Engine.CurrentMediaPath(); mode == 0 && !path.empty()) {
        RequestViewModeApply(path, false);
        ApplyWindowAspectEnvelope();
    }
    UpdateStatusText();
}

// The 1.0 identifier has no case of its own: it takes the default and keeps the initial rate, as
// would an unknown identifier.
void PlayerHostWindow::SetRateCommand(WORD identifier) {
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
    Transport.Rate = rate;
    Engine.SetRate(rate);
    // Stored as a whole percentage, rounded to the nearest: 1.25 becomes 125.
    Settings.PlaybackRatePercent = static_cast<int>(std::lround(rate * 100.0f));
    Settings.Save();
}

void PlayerHostWindow::SetVolumeCommand(LPARAM value) {
    // The clamp works on the full LPARAM before narrowing, so an oversized value becomes 100
    // rather than wrapping: 250 gives 100 and -5 gives 0.
    Transport.Volume = static_cast<std::int32_t>(std::clamp<LPARAM>(value, 0, 100));
    Engine.SetVolume(Transport.Volume);
    Settings.Volume = Transport.Volume;
    // Unlike the rate and view commands, volume does not call Settings.Save itself but leaves the
    // write to the scheduled save.
    ScheduleAppearanceSave();
    UpdateStatusText();
}

// Waits for the pointer to rest on the timeline before a preview is due. The value is a position
// in ten-thousandths of the length, the same scale as IDM_SEEK_TO.
void PlayerHostWindow::ArmTimelinePreview(LPARAM value) {
    const std::wstring path = Engine.CurrentMediaPath();
    // These cases return without touching a preview that is already armed; ending one is left to
    // CancelTimelinePreview.
    if (GalleryShown() || SettingsPanelVisible() || path.empty() || Engine.GetLength() < 1) return;
    const auto position = static_cast<std::int32_t>(std::clamp<LPARAM>(value, 0, 10000));
    // A repeat of the same position in the same file must not restart the timer, or a stream of
    // identical events would keep pushing the preview back.
    if (Preview.Armed && Preview.Position == position && Preview.Path == path) {
        return;
    }
    Preview.Armed = true;
    Preview.Position = position;
    Preview.Path = path;
    // The new serial is handed to the engine at once, so that work for the earlier position is
    // invalidated before the new wait begins.
    Preview.Serial = NextSerial(Preview.Serial);
    Engine.InvalidateTimelinePreview(Preview.Serial);
    if (Chrome) Chrome->HideTimelinePreview();
    // Restarting the timer on each change means it runs out kTimelinePreviewMs after the last new
    // position, not after the first.
    KillTimer(MainWindow, TIMER_TIMELINE_PREVIEW);
    SetTimer(MainWindow, TIMER_TIMELINE_PREVIEW, kTimelinePreviewMs, nullptr);
}

void PlayerHostWindow::CancelTimelinePreview() {
    if (Preview.Armed) DisarmTimelinePreview();
}

LRESULT PlayerHostWindow::OnCommand(WPARAM wParam, LPARAM lParam) {
    // Covers reposted commands too: one still queued when closing begins is dropped here.
    if (Lifetime.Closing) return 0;
    const WORD identifier = LOWORD(wParam);
    switch (identifier) {
        case IDC_OPEN_BUTTON:
        case IDM_OPEN_FILE:
            ShowOpenFileDialog();
            break;
        case IDC_EXPLORER_BUTTON:
            ToggleGallery();
            break;
        case IDC_THEME_BUTTON:
            ToggleTheme();
            break;
        case IDC_VSR_BUTTON:
            // SetRtxModes takes both requests, so the one not being toggled is passed back
            // unchanged.
            SetRtxModes(!Settings.VSRRequested, Settings.RTXHDRRequested);
            break;
        case IDC_HDR_BUTTON:
            SetRtxModes(Settings.VSRRequested, !Settings.RTXHDRRequested);
            break;
        case IDC_SETTINGS_BUTTON: {
            // Read before ReturnToVideoView, so the decision to show or hide rests on the state at
            // the click. Closing the panel skips the return to the video.
            const bool open = SettingsPanelVisible();
            if (!open) ReturnToVideoView();
            if (Panel) Panel->Show(!open);
            break;
        }
        case IDC_ABOUT_BUTTON:
            ReturnToVideoView();
            if (Panel) Panel->ShowAbout();
            break;
        case IDC_FULLSCREEN_BUTTON:
            ToggleFullscreen();
            LayoutChildren();
            break;
        case IDC_PARENT_FOLDER_BUTTON:
            ScanListingParent();
            break;
        case IDC_PLAY_BUTTON:
            TogglePlayPause();
            RefreshChromeCaptions();
            break;
        case IDM_TOGGLE_GALLERY:
            Repost(IDC_EXPLORER_BUTTON);
            break;
        case IDM_TOGGLE_SETTINGS:
            Repost(IDC_SETTINGS_BUTTON);
            break;
        case IDM_TOGGLE_FULLSCREEN:
            Repost(IDC_FULLSCREEN_BUTTON);
            break;
        case IDM_PLAY_PAUSE:
            Repost(IDC_PLAY_BUTTON);
            break;
        case IDM_TOGGLE_THEME:
            Repost(IDC_THEME_BUTTON);
            break;
        case IDM_VIEW_FIT:
        case IDM_VIEW_FILL:
        case IDM_VIEW_ORIGINAL:
            SetViewModeCommand(identifier == IDM_VIEW_FIT ? 0 : identifier == IDM_VIEW_FILL ? 1 : 2);
            break;
        case IDM_GPU_SWITCH:
            SwitchGpu(NextCycleMode(static_cast<std::int32_t>(Settings.GPUChoice)));
            break;
        case IDM_PREVIOUS_FILE:
        case IDM_NEXT_FILE:
            OpenAdjacentFile(identifier == IDM_PREVIOUS_FILE ? -1 : +1);
            break;
        case IDM_SEEK_TO:
            CancelPendingResume();
            // The position is limited to 0 through 10000 and then scaled to a fraction: 2500 seeks
            // to 0.25.
            Engine.SeekToFraction(static_cast<double>(std::clamp<LPARAM>(lParam, 0, 10000)) / 10000.0);
            break;
        case IDM_SET_VOLUME:
            SetVolumeCommand(lParam);
            break;
        case IDM_AUDIO_TRACK_MENU:
        case IDM_SUBTITLE_MENU:
            ShowTrackMenu(identifier == IDM_SUBTITLE_MENU);
            break;
        case IDM_SPEED_MENU:
            ShowSpeedMenu();
            break;
        case IDM_CONTEXT_MENU: {
            // Zeroed first, so the menu gets a defined point even if the cursor position cannot be
            // read.
            POINT cursor{};
            Environment.CursorPos(&cursor);
            ShowContextMenu(cursor);
            break;
        }
        case IDM_FILE_INFO:
            ShowFileInfo();
            break;
        case IDM_TIMELINE_PREVIEW:
            ArmTimelinePreview(lParam);
            break;
        case IDM_TIMELINE_PREVIEW_CANCEL:
            CancelTimelinePreview();
            break;
        case IDM_GPU_AUTOMATIC:
        case IDM_GPU_HIGH_PERFORMANCE:
        case IDM_GPU_POWER_SAVING:
            // The distance from IDM_GPU_AUTOMATIC is itself the mode, automatic being 0, so the
            // numbering of these three identifiers must not be rearranged alone.
            SwitchGpu(static_cast<int>(identifier - IDM_GPU_AUTOMATIC));
            break;
        case IDM_OPEN_FOLDER:
            ShowChooseFolderDialog();
            break;
        case IDM_SHOW_IN_EXPLORER:
            if (const std::wstring path = Engine.CurrentMediaPath(); !path.empty()) {
                ShowInExplorer(MainWindow, path, true, Environment.ShellExecuteProgram);
            }
            break;
        case IDM_SPEED_0_5X:
        case IDM_SPEED_1_0X:
        case IDM_SPEED_1_25X:
        case IDM_SPEED_1_5X:
        case IDM_SPEED_2_0X:
            SetRateCommand(identifier);
            break;
        case IDM_SEEK_BACK_30S:
        case IDM_SEEK_FORWARD_30S:
            // Only the direction is passed; the length of the step is up to SeekRelative.
            SeekRelative(identifier == IDM_SEEK_BACK_30S ? -1 : +1);
            break;
        default:
            break;
    }
    return 0;
}
