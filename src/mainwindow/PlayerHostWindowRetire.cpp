// The retirement of a media engine whose player does not stop: the stuck player goes to
// the engine's release worker, the poll watches it without waiting, warns after 15 s and
// starts a replacement engine once the release returned; the replacement's start-up
// completion reopens the media. UI thread only.
#include "mainwindow/PlayerHostWindow.h"

#include "mainwindow/CommandIds.h"
#include "chrome/StatusText.h"
#include "mainwindow/UiPollRules.h"

#include <string>
#include <utility>

namespace {

constexpr wchar_t kReleasingNotice[] = L"Releasing previous media engine in background...";
constexpr wchar_t kStillBlockedNotice[] = L"Old media engine is still blocked. Close/restart if it does not recover.";

// The notice, also as the text of the hidden status label.
}  // namespace

void PlayerHostWindow::SetRetireNotice(const wchar_t* notice) {
    Status.LastNotice = notice;
    SetWindowTextFromString(GetDlgItem(MainWindow, IDC_STATUS_LABEL), notice);
}

bool PlayerHostWindow::StartEngineRetirement() {
    RetiredPlayback retired;
    if (!Engine.RetireStuckPlayer(retired)) {
        Diagnostics.LogOrBuffer(L"VLC_RETIRE_NOT_STARTED | existing_stop_wait_retained=1");
        return false;
    }
    Life.RetireRequest.Request = QueuedOpenRequest{std::move(retired.Path), retired.Tracks,
                                                   retired.PositionUs > 0 ? retired.PositionUs : 0, retired.Paused};
    Life.RetireState = 1;
    Life.RetireStartTick = Now();
    Life.StillBlockedReported = false;
    Life.PendingOpenIsFresh = false;
    Life.PendingOpenPath.clear();
    Life.Ready = false;
    Life.Starting = true;
    NativeFallback.Pending = false;
    DisarmTimelinePreview();
    SuspendGallery(true);
    SetRetireNotice(kReleasingNotice);
    Diagnostics.LogOrBuffer(L"VLC_RETIRE_BEGIN | release_worker=1 | callback_owner_retained=1 | replacement_started=0");
    return true;
}

void PlayerHostWindow::WatchRetiredEngine() {
    const std::uint64_t now = Now();
    switch (ClassifyRetiredEngineWait(Life.RetireState, Engine.IsAsyncReleaseDone(), now, Life.RetireStartTick,
                                      Life.StillBlockedReported)) {
        case RetiredEngineWait::StillBlocked:
            Life.StillBlockedReported = true;
            SetRetireNotice(kStillBlockedNotice);
            Diagnostics.LogOrBuffer(L"VLC_RETIRE_STILL_BLOCKED | release_wait_ms=15000 | replacement_started=0");
            break;
        case RetiredEngineWait::ReleaseReturned: {
            if (Frame.InSizeMoveLoop) break;  // the next tick after the loop starts it
            Engine.ReapAsyncRelease();
            Life.RetireState = 2;
            Life.ReplacementStartTick = now;
            const PlayerStatus player = Engine.GetPlayerStatus();
            std::wstring error;
            if (Engine.Initialize(VideoSurface, player.VsrRequested, player.HdrRequested, error, player.NativeOutput)) {
                Diagnostics.LogOrBuffer(L"VLC_RETIRE_REPLACEMENT_START | old_release_returned=1");
                break;
            }
            Life.RetireState = 0;
            Life.Starting = false;
            Life.RetireRequest.Reset();
            Life.PendingOpenIsFresh = false;
            Life.PendingOpenPath.clear();
            Resume.Pending = false;
            Resume.Path.clear();
            SuspendGallery(false);
            Status.LastNotice = L"Media engine restart failed: " + error;
            Diagnostics.LogOrBuffer(Status.LastNotice);
            RefreshChromeCaptions();
            break;
        }
        default:
            break;
    }
}
