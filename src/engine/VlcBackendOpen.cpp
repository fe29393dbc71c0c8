// Media open and the non-blocking media switch.
#include "engine/VlcBackend.h"

#include "engine/RuntimeEnvironment.h"

#include <mutex>
#include <utility>

namespace {

enum class FileCache { Ms1500, Ms5000, LibVlcDefault };

FileCache ReadFileCacheMode() {
    wchar_t value[32] = {};
    const DWORD length = GetEnvironmentVariableW(L"Q9_VIDEO_FILE_CACHE", value, 32);
    if (length >= 1 && length <= 31) {
        const std::wstring text(value, length);
        if (text == L"default") return FileCache::LibVlcDefault;
        if (text == L"5000") return FileCache::Ms5000;
    }
    return FileCache::Ms1500;
}

int ReadLocalPrefetchKib() {
    wchar_t value[16] = {};
    const DWORD length = GetEnvironmentVariableW(L"Q9_VIDEO_LOCAL_PREFETCH_AB", value, 16);
    if (length != 2) return 0;
    const std::wstring text(value, 2);
    if (text == L"16") return 16384;
    if (text == L"32") return 32768;
    return 0;
}

bool IsAsciiLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

bool QualifiesForLocalPrefetch(const std::wstring& path) {
    if (path.size() < 7 || !IsAsciiLetter(path[0]) || path[1] != L':' || (path[2] != L'\\' && path[2] != L'/'))
        return false;
    const wchar_t* tail = path.c_str() + path.size() - 4;
    static const wchar_t mkv[] = L".mkv";
    for (int i = 0; i < 4; ++i) {
        wchar_t c = tail[i];
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
        if (c != mkv[i]) return false;
    }
    return true;
}

bool IsUncPath(const std::wstring& path) {
    return path.size() >= 2 && ((path[0] == L'\\' && path[1] == L'\\') || (path[0] == L'/' && path[1] == L'/'));
}

bool IsBusyState(int state) {
    return state == libvlc_Opening || state == libvlc_Playing || state == libvlc_Paused || state == libvlc_Stopping;
}

}  // namespace

std::atomic<std::uint64_t>& VlcBackend::ProcessMediaTokens() {
    static std::atomic<std::uint64_t> counter{1};
    return counter;
}

std::uint64_t VlcBackend::DrawMediaToken() {
    std::uint64_t token = MediaTokens->fetch_add(1);
    if (token == 0) token = MediaTokens->fetch_add(1);
    return token;
}

void VlcBackend::Log(const std::wstring& line) const {
    if (DiagnosticsSession* diagnostics = Diagnostics; IsDiagnosticsOn(diagnostics)) diagnostics->Log(line);
}

void VlcBackend::AddMediaOptions(libvlc_media_t* media, const std::wstring& path) {
    static std::once_flag cacheOnce;
    static FileCache cache = FileCache::Ms1500;
    std::call_once(cacheOnce, [] { cache = ReadFileCacheMode(); });
    if (cache == FileCache::Ms1500) libvlc_media_add_option(media, ":file-caching=1500");
    if (cache == FileCache::Ms5000) libvlc_media_add_option(media, ":file-caching=5000");

    int prefetchKib = 0;
    if (QualifiesForLocalPrefetch(path)) {
        static std::once_flag prefetchOnce;
        static int prefetch = 0;
        std::call_once(prefetchOnce, [] { prefetch = ReadLocalPrefetchKib(); });
        prefetchKib = prefetch;
    }
    if (prefetchKib != 0) {
        libvlc_media_add_option_flag(media, ":q9-local-prefetch-ab", libvlc_media_option_trusted);
        libvlc_media_add_option_flag(
            media, prefetchKib == 16384 ? ":prefetch-buffer-size=16384" : ":prefetch-buffer-size=32768",
            libvlc_media_option_trusted);
    }
    const bool logs = LogsOn();
    if (logs)
        Log(L"VLC_LOCAL_PREFETCH_REQUEST | requested_kib=" + std::to_wstring(prefetchKib) + L" | active_unverified=1");
    const bool unc = IsUncPath(path);
    if (unc) libvlc_media_add_option(media, ":network-caching=1500");
    if (logs) {
        const wchar_t* cacheText =
            cache == FileCache::Ms1500 ? L"1500" : (cache == FileCache::Ms5000 ? L"5000" : L"vlc_default");
        Log(std::wstring(L"VLC_MEDIA_IO_POLICY | file_caching_ms=") + cacheText + L" | unc=" + (unc ? L"1" : L"0") +
            L" | media_option_scope=per_media");
    }
}

bool VlcBackend::OpenMedia(const std::wstring& path) {
    // Every check that can still refuse the open comes first: a refused open leaves the
    // playing media, its frame and its per-media state as they were.
    if (AsyncRelease || Player == nullptr) return false;
    const std::string utf8 = WideToUtf8(path);
    if (utf8.empty()) return false;
    const bool logs = LogsOn();
    const std::uint64_t createStart = Now();
    libvlc_media_t* media = libvlc_media_new_path(utf8.c_str());
    if (logs) Log(L"VLC_MEDIA_NEW_PATH | elapsed_ms=" + std::to_wstring(Now() - createStart));
    if (media == nullptr) return false;

    LastOpenTick = Now();
    Hold = false;
    if (!RecoveryReopen) {
        const bool samePath = !CurrentPath.empty() &&
                              CompareStringOrdinal(path.c_str(), static_cast<int>(path.size()), CurrentPath.c_str(),
                                                   static_cast<int>(CurrentPath.size()), TRUE) == CSTR_EQUAL;
        if (!(HostHdrFallback && samePath)) {
            HostHdrFallback = false;
            Output.SetHostHdrRequested(false);
        }
        LastSeekTick = 0;
        LastSeekTargetUs = -1;
        TrackedReopenPath.clear();
        TrackedReopenToken = 0;
        TrackedReopenConfirmedToken = 0;
    }
    Sw420Failure.Arm(SessionId);
    HdrFailure.Arm(SessionId);
    WasapiRecovery.Arm(SessionId);
    if ((Output.Status().HostHdr.RequestGeneration & 1) != 0) {
        // An odd generation is a request in force: each media gets a generation of its own.
        Output.SetHostHdrRequested(false);
        Output.SetHostHdrRequested(true);
    }
    Output.SetAspects(0.0f, 0.0f);
    if (logs) Log(L"VLC_TEST_PROFILE | " + ConfigurationSummary);
    ResetVsrObservations();
    PassthroughFallbackSeen = false;
    Sw420BridgeSeen = false;
    HostHdrFallbackSeen = false;
    AckCommandTick = 0;
    AppliedVideoScale = -1.0f;

    AddMediaOptions(media, path);

    const bool wasWaiting = SwitchWaitingForStop;
    const std::uint64_t previousStart = SwitchStartTick;
    const bool previousTimedOut = SwitchStopTimedOut;
    const bool previousTimeoutLogged = SwitchTimeoutLogged;
    if (PendingMedia != nullptr) libvlc_media_release(std::exchange(PendingMedia, nullptr));
    SwitchWaitingForStop = false;
    AwaitingMediaChanged = false;
    PlayRequested = false;
    SwitchStopTimedOut = false;
    SwitchTimeoutLogged = false;

    const std::uint64_t now = Now();
    SwitchStartTick = wasWaiting && previousStart != 0 && previousStart <= now ? previousStart : now;

    const std::uint64_t token = DrawMediaToken();
    PendingMedia = media;
    PendingMediaToken = token;
    CurrentMediaToken = token;
    CurrentPath = path;

    RestoreGate.Reset();
    LastRestoreActionTick = 0;
    PlayQueued = true;
    ClearIntentFlags();
    PlayGraceUntil = 0;
    if (!RecoveryReopen) {
        CurrentTracks = TrackSelection{};
        TrackRestorePending = false;
        ExternalSubtitleAttempts = 0;
        ResumeTargetUs = -1;
        RestoreSeekIssued = 0;
    }

    const int state = libvlc_media_player_get_state(Player);
    if (IsBusyState(state)) {
        SwitchWaitingForStop = true;
        int stopResult = 0;
        bool stopSent = false;
        if (wasWaiting) {
            SwitchStopTimedOut = previousTimedOut;
            SwitchTimeoutLogged = previousTimeoutLogged;
        } else if (state != libvlc_Stopping) {
            stopResult = libvlc_media_player_stop_async(Player);
            stopSent = true;
        }
        if (logs)
            Log(L"VLC_MEDIA_SWITCH_STOP_REQUEST | state=" + std::to_wstring(state) +
                L" | stop_async_rc=" + std::to_wstring(stopResult) + L" | wait_for_stopped=1 | stop_sent=" +
                (stopSent ? L"1" : L"0") + L" | stop_start_tick=" + std::to_wstring(SwitchStartTick));
        return true;
    }
    PumpPendingMediaSwitch();
    return true;
}

void VlcBackend::PumpPendingMediaSwitch() {
    if (Player == nullptr) return;
    const std::uint64_t now = Now();
    const bool logs = LogsOn();
    if (PendingMedia != nullptr) {
        const int state = libvlc_media_player_get_state(Player);
        if ((state == libvlc_NothingSpecial || state == libvlc_Stopped || state == libvlc_Error) &&
            PendingMediaToken != 0) {
            libvlc_media_t* media = std::exchange(PendingMedia, nullptr);
            const std::uint64_t token = std::exchange(PendingMediaToken, 0);
            if (EventContext != nullptr) {
                std::lock_guard<std::mutex> lock(EventContext->Mutex);
                EventContext->PlayingMedia = EventContext->AwaitedMedia = media;
                EventContext->PlayingToken = EventContext->AwaitedToken = token;
            }
            SwitchWaitingForStop = false;
            AwaitingMediaChanged = true;
            PlayRequested = false;
            SwitchStopTimedOut = false;
            SwitchTimeoutLogged = false;
            SwitchStartTick = now;

            const std::uint64_t setStart = Now();
            libvlc_media_player_set_media(Player, media);
            const std::uint64_t setMs = Now() - setStart;
            libvlc_media_release(media);
            AppliedMediaToken = token;
            if (logs)
                Log(L"VLC_MEDIA_SET_MEDIA | elapsed_ms=" + std::to_wstring(setMs) +
                    L" | awaiting_on_media_changed=1 | media_identity=" + std::to_wstring(token));

            if (!PlayQueued) {
                // A stop arrived during the switch: the media stays loaded and unplayed.
                PlayRequested = false;
                Stopped = true;
                return;
            }
            const std::uint64_t playStart = Now();
            const int played = libvlc_media_player_play(Player);
            if (logs)
                Log(L"VLC_MEDIA_PLAYER_PLAY | elapsed_ms=" + std::to_wstring(Now() - playStart) + L" | accepted=" +
                    (played == 0 ? L"1" : L"0") + L" | after_set_media=1 | callback_gate=0");
            PlayQueued = false;
            if (played == 0) {
                PlayRequested = true;
                Stopped = false;
                StopWhenStarted = false;
                PlayGraceUntil = 0;
                if (PausedByUser) {
                    libvlc_media_player_set_pause(Player, 1);
                    PauseWhenStarted = false;
                }
                if (token == TrackedReopenToken) TrackedReopenConfirmedToken = token;
            } else {
                AwaitingMediaChanged = false;
                PlayRequested = false;
                AppliedMediaToken = 0;
                Stopped = true;
                if (logs) Log(L"VLC_MEDIA_PLAYER_PLAY_REJECTED | media_identity=" + std::to_wstring(token));
            }
            return;
        }
        if (SwitchStartTick != 0 && SwitchStartTick <= now && now - SwitchStartTick >= 3000 && !SwitchTimeoutLogged) {
            SwitchStopTimedOut = true;
            SwitchTimeoutLogged = true;
            if (logs)
                Log(L"VLC_MEDIA_SWITCH_STOP_TIMEOUT | state=" + std::to_wstring(state) +
                    L" | pending_media_retained=1 | ui_thread_blocked=0 | notice_ms=3000 | no_sync_release=1");
        }
        return;
    }
    if (AwaitingMediaChanged && SwitchStartTick != 0 && SwitchStartTick <= now && now - SwitchStartTick >= 12000 &&
        !SwitchTimeoutLogged) {
        SwitchTimeoutLogged = true;
        if (logs)
            Log(L"VLC_MEDIA_CHANGED_CALLBACK_TIMEOUT | media_identity=" + std::to_wstring(CurrentMediaToken) +
                L" | play_already_requested=" + (PlayRequested ? L"1" : L"0") + L" | playback_blocked=0");
    }
}

bool VlcBackend::OnMediaChangedConfirmed(std::uint64_t token) {
    if (Player == nullptr || token == 0 || token != CurrentMediaToken || !AwaitingMediaChanged) return false;
    AwaitingMediaChanged = false;
    AppliedMediaToken = token;
    SwitchStopTimedOut = false;
    SwitchTimeoutLogged = false;
    if (LogsOn())
        Log(L"VLC_MEDIA_CHANGED_CONFIRMED | media_identity=" + std::to_wstring(token) + L" | play_already_requested=" +
            (PlayRequested ? L"1" : L"0"));
    if (token == TrackedReopenToken) TrackedReopenConfirmedToken = token;
    return true;
}

bool VlcBackend::OpenQueuedMedia(QueuedOpenRequest request) {
    if (Player == nullptr || request.Path.empty()) return false;
    if (!OpenMedia(request.Path)) return false;
    // The confirmation is watched by token only; TrackedReopenPath stays the stall
    // recovery's, so a file opened from the queue still gets its one recovery.
    TrackedReopenToken = CurrentMediaToken;
    TrackedReopenConfirmedToken = 0;
    SetResumeRecord(std::move(request.Tracks));
    ResetRestoreState(request.ResumePositionUs);
    StopWhenStarted = false;
    Stopped = false;
    PauseWhenStarted = PausedByUser = request.StartPaused;
    PlayGraceUntil = 0;
    return true;
}

void VlcBackend::ResetRestoreState(std::int64_t positionUs) {
    ResumeTargetUs = positionUs > 0 ? positionUs : -1;
    // A gate that latched stable stays latched: a later deferred position needs no new wait.
    if (RestoreGate.TimedOut) RestoreGate.Reset();
    ProgressGate.Reset();
    RestoreSeekIssued = 0;
    RestoreSeekTick = 0;
    WaitSeekableSince = 0;
    WaitSeekableLogged = false;
}

void VlcBackend::SetResumeRecord(TrackSelection selection) {
    TrackRestorePending = selection.SelectedAudio || selection.SelectedSubtitle || selection.SubtitlesDisabled ||
                          !selection.ExternalSubtitlePath.empty();
    CurrentTracks = std::move(selection);
    VerifyAttempts = 0;
    TrackRestoreAttempts = 0;
    ExternalSubtitleDone = false;
    ExternalSubtitleAttempts = 0;
    TrackVerifyPending = false;
}

void VlcBackend::RestorePauseFlags(bool paused, bool stopped) {
    StopWhenStarted = stopped;
    if (paused && !stopped) {
        PauseWhenStarted = true;
        PausedByUser = true;
        Stopped = false;
    } else {
        PauseWhenStarted = false;
        PausedByUser = false;
        Stopped = stopped;
    }
    PlayGraceUntil = 0;
}

bool VlcBackend::IsPreviousMediaStopping() const {
    if (AsyncRelease || IsSwitching()) return true;
    return Player != nullptr && libvlc_media_player_get_state(Player) == libvlc_Stopping;
}
