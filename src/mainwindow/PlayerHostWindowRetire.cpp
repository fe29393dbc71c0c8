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
void SetRetireNotice(PlayerHostWindow& host, const wchar_t* notice) {
    host.LastNotice = notice;
    SetWindowTextFromString(GetDlgItem(host.MainWindow, IDC_STATUS_LABEL), notice);
}

}  // namespace

bool PlayerHostWindow::StartEngineRetirement() {
    RetiredPlayback retired;
    if (!Engine.RetireStuckPlayer(retired)) {
        Diagnostics.LogOrBuffer(L"VLC_RETIRE_NOT_STARTED | existing_stop_wait_retained=1");
        return false;
    }
    RetireRequest.Request = QueuedOpenRequest{std::move(retired.Path), retired.Tracks,
                                              retired.PositionUs > 0 ? retired.PositionUs : 0, retired.Paused};
    EngineRetireState = 1;
    RetireStartTick = Now();
    StillBlockedReported = false;
    PendingOpenIsFresh = false;
    PendingOpenPath.clear();
    EngineReady = false;
    EngineStarting = true;
    NativeFallback.Pending = false;
    DisarmTimelinePreview();
    // PlayerGallery::SetSuspended(true) comes with the gallery.
    SetRetireNotice(*this, kReleasingNotice);
    Diagnostics.LogOrBuffer(L"VLC_RETIRE_BEGIN | release_worker=1 | callback_owner_retained=1 | replacement_started=0");
    return true;
}

void PlayerHostWindow::WatchRetiredEngine() {
    const std::uint64_t now = Now();
    switch (ClassifyRetiredEngineWait(EngineRetireState, Engine.IsAsyncReleaseDone(), now, RetireStartTick,
                                      StillBlockedReported)) {
        case RetiredEngineWait::StillBlocked:
            StillBlockedReported = true;
            SetRetireNotice(*this, kStillBlockedNotice);
            Diagnostics.LogOrBuffer(L"VLC_RETIRE_STILL_BLOCKED | release_wait_ms=15000 | replacement_started=0");
            break;
        case RetiredEngineWait::ReleaseReturned: {
            if (InSizeMoveLoop) break;  // the next tick after the loop starts it
            Engine.ReapAsyncRelease();
            EngineRetireState = 2;
            ReplacementStartTick = now;
            const PlayerStatus player = Engine.GetPlayerStatus();
            std::wstring error;
            if (Engine.Initialize(VideoSurface, player.VsrRequested, player.HdrRequested, error, player.NativeOutput)) {
                Diagnostics.LogOrBuffer(L"VLC_RETIRE_REPLACEMENT_START | old_release_returned=1");
                break;
            }
            EngineRetireState = 0;
            EngineStarting = false;
            RetireRequest.Reset();
            PendingOpenIsFresh = false;
            PendingOpenPath.clear();
            DeferredResumePending = false;
            DeferredResumePath.clear();
            // PlayerGallery::SetSuspended(false) comes with the gallery.
            LastNotice = L"Media engine restart failed: " + error;
            Diagnostics.LogOrBuffer(LastNotice);
            RefreshChromeCaptions();
            break;
        }
        default:
            break;
    }
}
