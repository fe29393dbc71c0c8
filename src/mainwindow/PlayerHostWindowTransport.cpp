// Transport commands of the main window: the dispatcher of media keys and media
// buttons, play/pause, volume steps, 30 s seeks and the check that a seek settled.
#include "mainwindow/PlayerHostWindow.h"

#include "common/MainWindowTimerIds.h"
#include "common/NextSerial.h"
#include "chrome/ChromeMetrics.h"

#include <algorithm>

namespace {

constexpr std::uint64_t kDuplicateWindowMs = 175;
constexpr std::int64_t kSettleToleranceUs = 2'500'000;
// Counts checks, not re-arms: the timer is set again after failures 1 to 8, and the ninth drops
// the target.
constexpr int kSettleTries = 9;
constexpr int kVolumeStep = 5;

// Equal actions, or the toggle against play or pause.
bool RelatedActions(int a, int b) {
    // Action codes: 1 toggles, 2 plays, 3 pauses. Play and pause are not related to each other, so
    // a quick pause after a play still goes through.
    const auto playOrPause = [](int action) { return action == 2 || action == 3; };
    return a == b || (a == 1 && playOrPause(b)) || (b == 1 && playOrPause(a));
}

}  // namespace

// Runs one action code after filtering echoes of the same press. A related action from a different
// source within 175 ms is dropped: play at tick 1000 from one source swallows a toggle from the
// other up to 1175, but not at 1176. Repeats from the same source pass.
void PlayerHostWindow::DispatchTransportAction(int action, int source) {
    if (action == 0) return;
    const std::uint64_t now = Now();
    if (RelatedActions(action, Transport.LastAction) && source != Transport.LastSource && now >= Transport.LastTick &&
        now - Transport.LastTick <= kDuplicateWindowMs) {
        return;
    }
    // Recorded before the action runs, so an action that ends up ignored still suppresses its
    // echo. A suppressed echo does not reach this point and does not extend the window.
    Transport.LastAction = action;
    Transport.LastSource = source;
    Transport.LastTick = now;

    // While RetireState is non-zero the commands edit the waiting reopen request instead of
    // driving the engine; relative seeks fall to the default and do nothing.
    if (Life.RetireState != 0) {
        switch (action) {
            case 4:
                // Stop has to clear the request, the pending path and the queued selection
                // together, so that none of them is left to start playback after the user stopped.
                Life.RetireRequest.Reset();
                Life.PendingOpenPath.clear();
                Open.LatestSelectionQueued = false;
                Open.StoppedByUser = true;
                Resume.Pending = false;
                Diagnostics.LogOrBuffer(L"VLC_RETIRE_REOPEN_CANCELLED | user_stop=1");
                return;
            case 1:
                TogglePlayPause();
                return;
            case 2:
            case 3:
                // Play and pause only decide how the waiting request will start.
                if (Life.RetireRequest.Request) Life.RetireRequest.Request->StartPaused = action == 3;
                return;
            case 5:
            case 6:
                OpenAdjacentFile(action == 5 ? -1 : +1);
                break;
            default:
                return;
        }
    } else {
        switch (action) {
            case 1:
                TogglePlayPause();
                break;
            case 2:
                // The stopped flag tells the engine whether this is a start after a user stop. It
                // is cleared only when Play succeeds, so a failed start remains stopped.
                if (Engine.Play(Open.StoppedByUser)) {
                    // The poll's handled end-of-stream and error tokens are cleared here.
                    if (Open.StoppedByUser) Open.WatchSession = NextSerial(Open.WatchSession);
                    Open.StoppedByUser = false;
                }
                break;
            case 3:
                if (!Open.StoppedByUser && Engine.GetPlayerState() != libvlc_Stopped) {
                    Engine.Pause();
                    QueuePlaybackProgress(true);
                } else {
                    LogLine(L"MEDIA_PAUSE_IGNORED | transport_stopped=1");
                }
                break;
            case 4:
                // Progress is queued before the stop, while the engine has not yet been told to
                // give up its position.
                QueuePlaybackProgress(true);
                Resume.TargetUs = -1;
                if (Engine.Stop()) Open.StoppedByUser = true;
                break;
            case 5:
            case 6:
                OpenAdjacentFile(action == 5 ? -1 : +1);
                break;
            case 7:
            case 8:
                SeekRelative(action == 7 ? -1 : +1);
                break;
            default:
                return;
        }
    }
    LogLine(std::wstring(L"MEDIA_TRANSPORT | source=") +
            (source == kTransportSourceMediaButton ? L"SMTC" : L"APP_COMMAND") + L" | action=" +
            std::to_wstring(action));
    RefreshChromeCaptions();
}

// Has three cases: during a retire it flips the start mode of the waiting request, after a user
// stop it starts playback again, and otherwise it toggles the engine's pause. With no media, or no
// waiting request, it does nothing.
void PlayerHostWindow::TogglePlayPause() {
    if (Life.RetireState != 0) {
        if (Life.RetireRequest.Request)
            Life.RetireRequest.Request->StartPaused = !Life.RetireRequest.Request->StartPaused;
        return;
    }
    if (Engine.CurrentMediaPath().empty()) return;
    if (Open.StoppedByUser) {
        if (Engine.Play(true)) {
            Open.WatchSession = NextSerial(Open.WatchSession);
            // The poll's handled end-of-stream and error tokens are cleared here.
            Open.StoppedByUser = false;
        }
        return;
    }
    // Read before the toggle because the toggle changes the answer; progress is captured only when
    // this press pauses playback.
    const bool wasPlaying = Engine.IsPlaying();
    const std::uint64_t t0 = Now();
    Engine.TogglePause();
    // Separates the engine call from the history capture, so the log line can time each of them.
    const std::uint64_t t1 = Now();
    if (wasPlaying) QueuePlaybackProgress(true);
    LogLine(L"TRANSPORT_UI_DISPATCH | command_ms=" + std::to_wstring(t1 - t0) + L" | history_capture_ms=" +
            std::to_wstring(Now() - t1));
}

// Steps by 5 within 0 to 100: 98 goes up to 100, and 3 goes down to 0.
void PlayerHostWindow::StepVolume(int direction) {
    const int current = std::clamp(Transport.Volume, 0, 100);
    int next = current;
    if (direction > 0) next = std::min(current + kVolumeStep, 100);
    if (direction < 0) next = std::max(current - kVolumeStep, 0);
    // Compares with the unclamped volume, so a stored value outside the range is still corrected:
    // 120 stepped up becomes 100 and is applied.
    if (next == Transport.Volume) return;
    Transport.Volume = next;
    Engine.SetVolume(next);
    Settings.Volume = next;
    ScheduleAppearanceSave();
    UpdateStatusText();
}

void PlayerHostWindow::OnAppearanceSaveTimer() {
    KillTimer(MainWindow, TIMER_APPEARANCE_SAVE);
    Settings.Save();
}

// Does nothing without media, without a known time or for direction 0; ClampSeekWindow picks the
// target from the current time and length.
void PlayerHostWindow::SeekRelative(int direction) {
    if (Engine.CurrentMediaPath().empty()) return;
    const std::int64_t length = Engine.GetLength();
    const std::int64_t time = Engine.GetTime();
    if (time < 0 || direction == 0) return;
    const std::int64_t target = ClampSeekWindow(time, length, direction);
    SeekFromUser(target);
}

// Common path of user seeks: it drops the resume state before seeking, then arms the check that
// stores progress once playback reaches the target.
void PlayerHostWindow::SeekFromUser(std::int64_t target) {
    Resume.Drop();
    Engine.Seek(target);
    ArmSeekSettleCheck(target);
    UpdateStatusText();
}

void PlayerHostWindow::ArmSeekSettleCheck(std::int64_t targetUs) {
    if (!MainWindow || !IsWindow(MainWindow) || targetUs < 0 || Engine.CurrentMediaPath().empty()) return;
    // The token ties the target to the current media, so the timer can tell when another file has
    // taken its place.
    const std::uint64_t token = Engine.GetSwitchStatus().CurrentMediaToken;
    if (token == 0) return;
    Transport.SettleTargetUs = targetUs;
    Transport.SettleToken = token;
    Transport.SettleTries = 0;
    // Setting a timer with an id already in use replaces it, so a newer seek restarts both the
    // wait and the try count.
    SetTimer(MainWindow, TIMER_SEEK_SETTLE, kSeekSettleMs, nullptr);
}

// Each firing ends in one of three ways: the check is dropped because its premise no longer holds,
// progress is queued because the position arrived, or the timer is armed again for another try.
void PlayerHostWindow::OnSeekSettleTimer() {
    KillTimer(MainWindow, TIMER_SEEK_SETTLE);
    const auto drop = [this] {
        Transport.SettleTargetUs = -1;
        Transport.SettleToken = 0;
    };
    // A slider drag ends the check too, since the position is about to be chosen anew.
    if (Transport.SettleTargetUs < 0 || Transport.SettleToken == 0 ||
        Transport.SettleToken != Engine.GetSwitchStatus().CurrentMediaToken || Transport.SeekSliderDragging ||
        Open.PlaybackError) {
        drop();
        return;
    }
    // A negative time counts as not settled. With a target of 60,000,000 us, 62,500,000 is
    // accepted and 62,500,001 waits for another try.
    const std::int64_t time = Engine.GetTime();
    // Both values are non-negative here, so the difference cannot overflow.
    if (time >= 0 && (time > Transport.SettleTargetUs ? time - Transport.SettleTargetUs
                                                      : Transport.SettleTargetUs - time) <= kSettleToleranceUs) {
        drop();
        QueuePlaybackProgress(true);
        return;
    }
    if (++Transport.SettleTries < kSettleTries) {
        SetTimer(MainWindow, TIMER_SEEK_SETTLE, kSeekSettleMs, nullptr);
    } else {
        drop();
    }
}

// Pushes the current playback state to the settings panel, the system media controls and the
// status text. It stands back only in retire state 1; other retire states still refresh.
void PlayerHostWindow::RefreshChromeCaptions() {
    if (Life.RetireState == 1) return;
    RtxRequest.Configure(Settings.VSRRequested, Settings.RTXHDRRequested);
    // The settings panel's no-media flag waits for an operation to hand it over.
    if (Panel) {
        const bool stopped = Open.StoppedByUser;
        // A user stop masks both active flags, but a failed HDR state is still passed on.
        Panel->SetRendererStatus(Engine.GetPlayerStatus().NativeOutput, Engine.IsHdrColorSpaceActive(),
                                 !stopped && RtxRequest.VsrState == RtxFeatureState::Active,
                                 !stopped && RtxRequest.HdrState == RtxFeatureState::Active,
                                 RtxRequest.HdrState == RtxFeatureState::Failed);
    }
    // A playback error is published as stopped, which Update ranks above playing.
    MediaControls.Update(Engine.CurrentMediaPath(), Engine.IsPlaying(), Open.StoppedByUser || Open.PlaybackError);
    UpdateStatusText();
    if (MainWindow) InvalidateRect(MainWindow, nullptr, FALSE);
}
