// Renderer changes of a running engine: the guard, the transaction bodies with their
// phase lines, the entry operations with their rollbacks, and the live VSR switch.
#include "engine/VlcBackend.h"

#include <functional>
#include <utility>

namespace {

constexpr wchar_t kDeferredText[] =
    L"Previous media is stopping; renderer change deferred. Retry after playback resumes.";
constexpr wchar_t kReenteredText[] = L"Another renderer change is still running; retry when it has finished.";
constexpr wchar_t kBadGpuText[] = L"The GPU preference must be 0 (automatic), 1 (high performance) or 2 (integrated).";

// Checked before the number is cast to GpuPreference, so the cast sees only 0, 1 or 2.
bool IsGpuPreference(std::int32_t gpu) { return gpu >= 0 && gpu <= 2; }

// RecoveryReopen is set for the reopen and restored on every way out, a throw included.
class ReopenScope {
public:
    // The earlier value is kept instead of assuming false, so a scope opened inside another leaves
    // the flag true when it ends.
    explicit ReopenScope(bool& flag) : Flag(flag), Previous(flag) { Flag = true; }
    ~ReopenScope() { Flag = Previous; }
    ReopenScope(const ReopenScope&) = delete;
    ReopenScope& operator=(const ReopenScope&) = delete;

private:
    // A reference to the engine's own flag, which therefore has to outlive the scope.
    bool& Flag;
    const bool Previous;
};

// Writes one phase line of a body: the phase and when it began.
using PhaseLog = std::function<void(const std::wstring& phase, std::uint64_t since)>;

// Runs the step of one phase. A false result logs `phase` + "_failed" and keeps the text
// the step wrote; a throw logs `phase` + "_exception" with `exceptionText`. Success logs
// nothing: the body logs `phase` once the whole phase is over.
template <typename Step>
bool RunPhase(const PhaseLog& log, const wchar_t* phase, std::uint64_t since, const wchar_t* exceptionText,
              std::wstring& errorText, Step&& step) {
    bool done = false;
    try {
        done = step();
    } catch (...) {
        // The step may have written a text of its own before it threw; the fixed one replaces it.
        errorText = exceptionText;
        log(std::wstring(phase) + L"_exception", since);
        return false;
    }
    if (!done) log(std::wstring(phase) + L"_failed", since);
    return done;
}

struct ReopenTexts {
    // Used when the reopen throws.
    const wchar_t* Exception;
    // Used when the reopen returns false.
    const wchar_t* Failure;
    bool LogException;  // only the output commit writes "media_open_exception"
};

// The reopen of the common tail as a body's last phase, begun at `phase`.
template <typename Reopen>
bool ReopenPhase(const PhaseLog& log, std::uint64_t phase, const ReopenTexts& texts, std::wstring& errorText,
                 Reopen&& reopen) {
    // Unlike RunPhase, this writes the success line itself, since the reopen is a whole phase in
    // one step.
    bool opened = false;
    try {
        opened = reopen();
    } catch (...) {
        errorText = texts.Exception;
        if (texts.LogException) log(L"media_open_exception", phase);
        return false;
    }
    log(opened ? L"media_open" : L"media_open_failed", phase);
    // OpenMedia reports no reason, so the fixed text is the only one the caller gets.
    if (!opened) errorText = texts.Failure;
    return opened;
}

}  // namespace

// Always returns false, so a caller can refuse and set the text in one return statement.
bool VlcBackend::DeferRendererChange(std::wstring& errorText, const wchar_t* operation, const wchar_t* text) const {
    errorText = text;
    if (LogsOn()) Log(L"VLC_REBUILD_DEFERRED | operation=" + std::wstring(operation) + L" | no_sync_release=1");
    return false;
}

// The common gate for operations that release the player. It changes nothing except errorText, and
// a refusal leaves the playing media as it is, so the caller may simply try again later.
bool VlcBackend::CheckRendererChangeAllowed(std::wstring& errorText, const wchar_t* operation) {
    // Tested first, so a nested call is told about the running change and not about a stopping
    // media.
    if (Renderer.ChangeInProgress) return DeferRendererChange(errorText, operation, kReenteredText);
    // A cold start still running would later move a second instance under the live player.
    if (!Releasing.Held() && !Switch.PendingMedia && !Switch.SwitchWaitingForStop && Startup.TaskId() == 0 &&
        GetPlayerState() != libvlc_Stopping)
        return true;
    return DeferRendererChange(errorText, operation, kDeferredText);
}

// Taken before the player is released, because the live position is gone afterwards. It holds
// copies, so the engine can be rebuilt twice from the same snapshot, once for the attempt and once
// for the rollback.
TransitionSnapshot VlcBackend::CaptureTransition() const {
    TransitionSnapshot snapshot;
    snapshot.Path = CurrentPath;
    snapshot.Volume = Settings.Volume;
    snapshot.Rate = Settings.RateFactor;
    const std::int64_t pending = Restore.Position.ResumeTargetUs;
    // A resume target not yet reached wins over the live time. If a file should resume at 90000000
    // us and the player still reports 0, the snapshot keeps 90 seconds instead of sending the
    // viewer back to the start.
    snapshot.PositionUs = pending > 0 ? pending : GetTime();
    snapshot.Paused = Transport.Intent.PausedByUser;
    snapshot.Stopped = Transport.Intent.Stopped;
    snapshot.HostHdrRequested = (Output.Status().HostHdr.RequestGeneration & 1) != 0;
    return snapshot;
}

// Shared by the four phase logs below, which differ only in head and tail. A phase of 250 ms or
// more gets the slow mark, one of 249 ms does not.
void VlcBackend::LogPhase(const std::wstring& head, const wchar_t* phase, std::uint64_t since,
                          const wchar_t* tail) const {
    if (!LogsOn()) return;
    const std::uint64_t elapsed = Now() - since;
    Log(head + L" | phase=" + phase + L" | elapsed_ms=" + std::to_wstring(elapsed) + tail +
        (elapsed >= 250 ? L" | slow=1" : L""));
}

void VlcBackend::LogReconfigurePhase(const wchar_t* phase, std::uint64_t since) const {
    LogPhase(L"VIDEO_RENDERER_RECONFIGURE_PHASE", phase, since, L"");
}

void VlcBackend::LogRestoreCustomPhase(bool native, const wchar_t* phase, std::uint64_t since) const {
    // Here native means the rollback, because this body's normal direction is towards the custom
    // output.
    LogPhase(std::wstring(L"VIDEO_RESTORE_CUSTOM_PHASE | output=") + (native ? L"native_rollback" : L"custom"), phase,
             since, L"");
}

void VlcBackend::LogGpuSwitchPhase(const wchar_t* phase, std::uint64_t since) const {
    LogPhase(L"VIDEO_GPU_SWITCH_PHASE", phase, since, L"");
}

void VlcBackend::LogOutputCommitPhase(bool native, const wchar_t* phase, std::uint64_t since) const {
    // The reverse of the restore log: going native is the normal direction and custom is the
    // rollback.
    LogPhase(std::wstring(L"VIDEO_OUTPUT_COMMIT_PHASE | output=") + (native ? L"native" : L"custom_rollback"), phase,
             since, L" | ui_thread=1");
}

// With no file open there is nothing to do and that counts as success, so a renderer change also
// works on an empty player. The scope ends after OpenMedia returned, so the flag covers the whole
// open.
bool VlcBackend::ReopenInPlace(const std::wstring& path) {
    ReopenScope reopen(Recovery.RecoveryReopen);
    return path.empty() || OpenMedia(path);
}

// Runs after the reopen, because OpenMedia resets the intent and the restore gate. The tracks are
// only marked for restore here; position, pause and stop are likewise recorded for later and not
// forced on media that has barely started.
void VlcBackend::PutPlaybackBack(const TransitionSnapshot& snapshot, std::int32_t volume, float rate,
                                 bool restorePosition) {
    Restore.Tracks.TrackRestorePending = !snapshot.Path.empty();
    Restore.Tracks.TrackRestoreAttempts = 0;
    SetVolume(volume);
    SetRate(rate);
    if (restorePosition) ResetRestoreState(snapshot.PositionUs);
    // Without a file the intent stays untouched, as no start will come that could use up a
    // deferred pause or stop.
    if (restorePosition && !snapshot.Path.empty()) RestorePauseFlags(snapshot.Paused, snapshot.Stopped);
}

// One attempt without a rollback of its own: after false the engine may have no player.
// ReconfigureWithPositionCapture then runs the same body again with the previous flags.
bool VlcBackend::ReconfigureRenderer(const TransitionSnapshot& snapshot, bool vsr, bool hdr, std::wstring& errorText) {
    const PhaseLog log = [this](const std::wstring& phase, std::uint64_t since) {
        LogReconfigurePhase(phase.c_str(), since);
    };
    std::uint64_t phase = Now();
    // The player goes before the output is shut down, since the output is attached to it.
    TimedStep(L"reconfigure_release_player", [this] { return ReleasePlayer(); });
    log(L"release", phase);

    phase = Now();
    // Set after the old player is gone and before anything new is built. A rollback puts the old
    // pair back through these same two assignments.
    Renderer.VsrRequested = vsr;
    Renderer.HdrRequested = hdr;
    // Native output has no D3D11 side to rebuild; its phase line is still written, with next to no
    // time in it.
    if (!Renderer.NativeOutput) {
        if (!RunPhase(
                log, L"d3d11_init", phase, L"Exception reinitializing D3D11 after HDR/VSR change", errorText, [&] {
                    TimedStep(L"reconfigure_d3d11_output_shutdown", [this] { Output.Shutdown(); });
                    return TimedStep(L"reconfigure_d3d11_output_initialize",
                                     [this, &errorText] { return Output.Initialize(Renderer.VideoWindow, errorText); });
                }))
            return false;
        // The host RTX HDR pass keeps running for this media when RTX HDR goes off.
        if (!hdr && snapshot.HostHdrRequested) Output.SetHostHdrRequested(true);
    }
    log(L"d3d11_init", phase);

    phase = Now();
    if (!RunPhase(log, L"libvlc_create", phase, L"Exception recreating libVLC after HDR/VSR change", errorText, [&] {
            return TimedStep(L"reconfigure_create_libvlc_player",
                             [this, &errorText] { return CreateInstance(errorText); });
        }))
        return false;
    log(L"libvlc_create", phase);

    const ReopenTexts texts{L"Exception reopening video after changing rendering mode",
                            L"Could not reopen video after changing rendering mode.", false};
    if (!ReopenPhase(log, Now(), texts, errorText, [&] {
            return TimedStep(L"reconfigure_reopen_media", [this, &snapshot] { return ReopenInPlace(snapshot.Path); });
        }))
        return false;
    // Reached only once the file is open again, so a failed attempt leaves no half-restored
    // playback state to the rollback.
    PutPlaybackBack(snapshot, snapshot.Volume, snapshot.Rate, true);
    return true;
}

// Serves both directions: native false is the wanted change to the custom output, native true is
// the way back when that failed.
bool VlcBackend::RestoreCustomOutput(const TransitionSnapshot& snapshot, bool native, std::int32_t gpu,
                                     std::wstring& errorText) {
    const PhaseLog log = [this, native](const std::wstring& phase, std::uint64_t since) {
        LogRestoreCustomPhase(native, phase.c_str(), since);
    };
    std::uint64_t phase = Now();
    ReleasePlayer();
    Output.Shutdown();
    log(L"release_shutdown", phase);

    phase = Now();
    Renderer.NativeOutput = native;
    // Placed between shutdown and initialize, so the new output starts on the chosen adapter
    // class.
    Output.SetGpuPreference(static_cast<GpuPreference>(gpu));
    // Going native skips the initialization altogether, and the preference is merely recorded.
    if (!native && !RunPhase(log, L"d3d11_init", phase, L"Exception initializing D3D11 while restoring native output",
                             errorText, [&] { return Output.Initialize(Renderer.VideoWindow, errorText); }))
        return false;
    log(L"d3d11_init", phase);

    phase = Now();
    if (!RunPhase(log, L"libvlc_create", phase, L"Exception creating libVLC player while restoring output", errorText,
                  [&] { return CreateInstance(errorText); }))
        return false;
    log(L"libvlc_create", phase);

    const ReopenTexts texts{L"Exception reopening media after renderer recovery",
                            L"Could not reopen video after renderer recovery", false};
    if (!ReopenPhase(log, Now(), texts, errorText, [&] { return ReopenInPlace(snapshot.Path); })) return false;
    PutPlaybackBack(snapshot, snapshot.Volume, snapshot.Rate, true);
    return true;
}

// Rebuilds the custom output and the player on another GPU. Like the other bodies it can leave the
// engine without a player on false, and ChangeGpu calls it again with the previous preference.
bool VlcBackend::SwitchGpu(const TransitionSnapshot& snapshot, std::int32_t gpu, std::wstring& errorText) {
    const PhaseLog log = [this](const std::wstring& phase, std::uint64_t since) {
        LogGpuSwitchPhase(phase.c_str(), since);
    };
    std::uint64_t phase = Now();
    ReleasePlayer();
    log(L"release", phase);

    phase = Now();
    // A failure keeps the output's text, for example that no adapter of the class exists.
    if (!RunPhase(log, L"d3d11_init", phase, L"Exception initializing D3D11 during GPU switch", errorText, [&] {
            // Shutdown belongs to the guarded step, so a throw from it is also turned into an
            // error text and still allows a rollback.
            Output.Shutdown();
            Output.SetGpuPreference(static_cast<GpuPreference>(gpu));
            return Output.Initialize(Renderer.VideoWindow, errorText);
        }))
        return false;
    log(L"d3d11_init", phase);

    phase = Now();
    if (!RunPhase(log, L"libvlc_create", phase, L"Exception creating libVLC player during GPU switch", errorText,
                  [&] { return CreateInstance(errorText); }))
        return false;
    log(L"libvlc_create", phase);

    const ReopenTexts texts{L"Exception reopening video after GPU change",
                            L"Failed to reopen the selected file after GPU change", false};
    if (!ReopenPhase(log, Now(), texts, errorText, [&] { return ReopenInPlace(snapshot.Path); })) return false;
    // Volume and rate come from Settings, the same source CreatePlayer uses for the new player.
    PutPlaybackBack(snapshot, Settings.Volume, Settings.RateFactor, true);
    return true;
}

// Swaps between native and custom output, using an instance prepared beforehand if there is one.
// It does not roll back: on false the old player is already gone.
bool VlcBackend::CommitOutputTransition(const TransitionSnapshot& snapshot, PreparedNativeOutput& prepared, bool native,
                                        std::wstring& errorText) {
    const PhaseLog log = [this, native](const std::wstring& phase, std::uint64_t since) {
        LogOutputCommitPhase(native, phase.c_str(), since);
    };
    const std::uint64_t total = Now();
    // The first phase and the total share one start time, so the total includes the release.
    std::uint64_t phase = total;
    ReleasePlayer();
    Output.Shutdown();
    log(L"release_shutdown", phase);
    Renderer.NativeOutput = native;

    if (!native) {
        phase = Now();
        if (!RunPhase(log, L"initialize", phase, L"Exception initializing custom D3D11 output during native rollback",
                      errorText, [&] { return Output.Initialize(Renderer.VideoWindow, errorText); }))
            return false;
        log(L"initialize", phase);
    }

    phase = Now();
    if (!RunPhase(log, L"attach", phase, L"Exception attaching prepared libVLC output", errorText, [&] {
            // Going back to custom, or going native without a prepared instance, builds a new
            // instance here and costs that time within this phase.
            if (!native || !prepared.Instance) return CreateInstance(errorText);
            // Ownership passes to Objects, which CreatePlayer reads the instance from.
            Objects.Instance = std::move(prepared.Instance);
            // The prepared list's summary and HDR decision; the HDR failure slot starts clean.
            ApplyArgumentDecisions(prepared.Arguments);
            return CreatePlayer(errorText);
        }))
        return false;
    log(L"attach", phase);

    const ReopenTexts texts{L"Exception reopening media after output transition",
                            L"Could not reopen video after output transition", true};
    if (!ReopenPhase(log, Now(), texts, errorText, [&] { return ReopenInPlace(snapshot.Path); })) return false;
    // With no file open, a resume position already recorded stays as it is instead of being
    // overwritten.
    PutPlaybackBack(snapshot, snapshot.Volume, snapshot.Rate, !snapshot.Path.empty());
    log(L"total", total);
    return true;
}

// Builds a renderer for a file yet to come: the old media is closed and not reopened. CurrentPath
// is already empty on failure too, so a rollback can bring back the renderer but not the file.
bool VlcBackend::PrepareNextMediaRenderer(bool vsr, bool hdr, std::wstring& errorText) {
    ReleasePlayer();
    CurrentPath.clear();
    Renderer.VsrRequested = vsr;
    Renderer.HdrRequested = hdr;
    Output.Shutdown();
    try {
        // If the output fails, the instance is not attempted, and errorText keeps the output's
        // reason.
        if (!Output.Initialize(Renderer.VideoWindow, errorText) || !CreateInstance(errorText)) return false;
    } catch (...) {
        errorText = L"Exception preparing next-media RTX renderer";
        return false;
    }
    // Nothing of the old media reaches the next one.
    Restore.CurrentTracks = TrackSelection{};
    Restore.Tracks.TrackRestorePending = false;
    Restore.Tracks.TrackVerifyPending = false;
    Restore.Position = PositionRestore{};
    Transport.Intent = TransportIntent{};
    return true;
}

bool VlcBackend::ReconfigureWithPositionCapture(bool vsr, bool hdr, std::wstring& errorText, bool force) {
    // Asking for what is already set succeeds before the gate is consulted, so it works even
    // during a media switch. force skips this for callers that need a rebuild with unchanged
    // flags.
    if (!force && vsr == Renderer.VsrRequested && hdr == Renderer.HdrRequested) return true;
    if (!CheckRendererChangeAllowed(errorText, L"renderer")) return false;
    CancelNativePreflight();
    // Used only for the log line; the position that is restored comes from the snapshot.
    const std::int64_t liveUs = GetTime();
    const TransitionSnapshot snapshot = CaptureTransition();
    if (LogsOn()) {
        const std::int64_t pendingUs = Restore.Position.ResumeTargetUs;
        try {
            Log(L"RECONFIGURE_POSITION_CAPTURE | live_ms=" + std::to_wstring(liveUs / 1000) + L" | pending_ms=" +
                std::to_wstring(pendingUs > 0 ? pendingUs / 1000 : -1) + L" | saved_ms=" +
                std::to_wstring(snapshot.PositionUs > 0 ? snapshot.PositionUs / 1000 : -1));
        } catch (...) {
            // A lost capture line changes nothing of the transaction.
        }
    }
    // Read before the attempt, which overwrites both flags.
    const bool previousVsr = Renderer.VsrRequested;
    const bool previousHdr = Renderer.HdrRequested;
    // Must happen while the old player still exists, because the attempt begins by releasing it.
    DetectCurrentTracks(nullptr, nullptr);

    // From here a nested renderer change is refused by the gate, until the scope ends on return.
    RendererChangeScope change(Renderer.ChangeInProgress);
    if (ReconfigureRenderer(snapshot, vsr, hdr, errorText)) return true;
    // The first reason is kept and the rollback writes into its own string. A successful rollback
    // still returns false, since the requested mode is not active; the text then reads for example
    // "Could not reopen video after changing rendering mode. Previous rendering mode restored."
    const std::wstring first = errorText;
    std::wstring second;
    errorText = ReconfigureRenderer(snapshot, previousVsr, previousHdr, second)
                    ? first + L" Previous rendering mode restored."
                    : first + L" Previous mode recovery failed: " + second;
    return false;
}

bool VlcBackend::EnterSoftwareVsr(bool vsr, std::wstring& errorText) {
    // The gate is asked here as well as in the call below, so that a refusal leaves
    // StrictVsrReconfigure unchanged.
    if (!CheckRendererChangeAllowed(errorText, L"software_vsr")) return false;
    // While this is set and VSR is off, SetLiveVsr refuses to turn VSR on in place and asks for a
    // rebuild.
    Renderer.StrictVsrReconfigure = true;
    // Forced, because the VSR flag may already have the requested value while the renderer still
    // has to be rebuilt.
    return ReconfigureWithPositionCapture(vsr, Renderer.HdrRequested, errorText, true);
}

// Changes VSR and HDR between two files. The current media is let go for good, so this suits a
// caller about to open another one.
bool VlcBackend::RearmHdrForNextMedia(bool vsr, bool hdr, std::wstring& errorText) {
    if (!CheckRendererChangeAllowed(errorText, L"next_media")) return false;
    if (Player() == nullptr || Renderer.NativeOutput) {
        errorText = L"Next-media RTX rearm requires the active custom libVLC renderer";
        return false;
    }
    // Unchanged flags leave the renderer and the current media alone.
    if (vsr == Renderer.VsrRequested && hdr == Renderer.HdrRequested) return true;
    CancelNativePreflight();
    const bool previousVsr = Renderer.VsrRequested;
    const bool previousHdr = Renderer.HdrRequested;
    const std::uint64_t start = Now();

    RendererChangeScope change(Renderer.ChangeInProgress);
    if (PrepareNextMediaRenderer(vsr, hdr, errorText)) {
        if (LogsOn())
            Log(std::wstring(L"HDR_NEXT_MEDIA_REARM_COMMITTED | hdr=") + (hdr ? L"1" : L"0") + L" | elapsed_ms=" +
                std::to_wstring(Now() - start) + L" | old_media_reopened=0");
        return true;
    }
    const std::wstring first = errorText;
    std::wstring second;
    // The rollback prepares an empty renderer with the old flags; the closed file does not come
    // back.
    errorText = PrepareNextMediaRenderer(previousVsr, previousHdr, second)
                    ? first + L"; previous SDR renderer restored for next media"
                    : first + L"; SDR renderer rollback failed: " + second;
    if (LogsOn()) Log(L"HDR_NEXT_MEDIA_REARM_FAILED | " + errorText);
    return false;
}

bool VlcBackend::RestoreRenderer(std::int32_t gpu, std::wstring& errorText) {
    if (!IsGpuPreference(gpu)) {
        errorText = kBadGpuText;
        return false;
    }
    if (!CheckRendererChangeAllowed(errorText, L"custom_output")) return false;
    // RestoreRenderer and ChangeGpu hand over to each other by NativeOutput, which neither changes
    // before the hand-over, so there is one hop at most. It also has to happen before the change
    // scope opens, or the gate in the other method would refuse.
    if (!Renderer.NativeOutput) return ChangeGpu(gpu, errorText);
    const TransitionSnapshot snapshot = CaptureTransition();
    // Needed for the rollback, because the attempt sets the new preference on the output.
    const std::int32_t previousGpu = static_cast<std::int32_t>(Output.Status().Gpu);
    DetectCurrentTracks(nullptr, nullptr);

    RendererChangeScope change(Renderer.ChangeInProgress);
    if (RestoreCustomOutput(snapshot, false, gpu, errorText)) {
        if (LogsOn()) Log(L"VIDEO_RENDERER_RESTORE | custom D3D11 selected; frame delivery pending");
        return true;
    }
    const std::wstring first = errorText;
    std::wstring second;
    // Back to native with the earlier preference, which is stored although native output
    // initializes no D3D11 device.
    errorText = RestoreCustomOutput(snapshot, true, previousGpu, second)
                    ? first + L" Native VLC output was restored."
                    : first + L" Native rollback failed: " + second;
    return false;
}

bool VlcBackend::ChangeGpu(std::int32_t gpu, std::wstring& errorText) {
    if (!IsGpuPreference(gpu)) {
        errorText = kBadGpuText;
        return false;
    }
    if (!CheckRendererChangeAllowed(errorText, L"gpu")) return false;
    CancelNativePreflight();
    if (Renderer.NativeOutput) return RestoreRenderer(gpu, errorText);
    const std::int32_t previousGpu = static_cast<std::int32_t>(Output.Status().Gpu);
    // The same preference needs no rebuild, so playback goes on without a break.
    if (gpu == previousGpu) return true;
    const TransitionSnapshot snapshot = CaptureTransition();
    DetectCurrentTracks(nullptr, nullptr);

    RendererChangeScope change(Renderer.ChangeInProgress);
    if (SwitchGpu(snapshot, gpu, errorText)) return true;
    const std::wstring first = errorText;
    std::wstring second;
    // The rollback goes through the whole body again and reopens the file from the same snapshot,
    // so the position is the one from before the first attempt.
    errorText = SwitchGpu(snapshot, previousGpu, second) ? first + L". Previous GPU restored."
                                                         : first + L". GPU rollback failed: " + second;
    return false;
}

// Switches VSR without releasing the player or reopening the media. That is why it checks only for
// a running change and not the full gate.
bool VlcBackend::SetLiveVsr(bool on, std::wstring& errorText) {
    if (Renderer.ChangeInProgress) {
        errorText = kReenteredText;
        return false;
    }
    // These two cases need a rebuild, which this method does not do; the text tells the caller so.
    if (Observed.Sw420BridgeSeen.load() || (Renderer.StrictVsrReconfigure && !Renderer.VsrRequested)) {
        errorText = L"Software planar VSR requires guarded renderer reconfiguration";
        return false;
    }
    if (Renderer.NativeOutput || !Environment.Probes.VsrWindowLive()) {
        errorText = L"Current libVLC does not support live VSR switching";
        return false;
    }
    // The value goes into the process environment first. If that fails, VsrRequested still
    // describes the mode in force.
    if (!SetEnvironmentVariableW(L"Q9_RTX_VSR_LIVE", on ? L"1" : L"0")) {
        errorText = L"Unable to set live NVIDIA VSR mode";
        return false;
    }
    Renderer.StrictVsrReconfigure = false;
    Renderer.VsrRequested = on;
    if (LogsOn())
        Log(std::wstring(L"RTX_VSR_LIVE_SWITCH | requested=") + (on ? L"1" : L"0") +
            L" | player_recreated=0 | media_reopened=0 | time_us=" + std::to_wstring(GetTime()) + L" | output_epoch=" +
            std::to_wstring(CustomOutputEpoch()));
    return true;
}

// One attempt at building a renderer while no file is open, hence no snapshot, no reopen and no
// phase lines. A throw is turned into false, so the rollback after a failed attempt still runs.
bool VlcBackend::TryColdStartRenderer(bool native, std::int32_t gpu, bool vsr, bool hdr, std::wstring& errorText) {
    try {
        ReleasePlayer();
        Output.Shutdown();
        Renderer.NativeOutput = native;
        Renderer.VsrRequested = vsr;
        Renderer.HdrRequested = hdr;
        Output.SetGpuPreference(static_cast<GpuPreference>(gpu));
        // For native output only the instance is built. This path is used when the rollback
        // returns to a native start.
        if (!native && !Output.Initialize(Renderer.VideoWindow, errorText)) return false;
        return CreateInstance(errorText);
    } catch (...) {
        errorText = L"Exception configuring cold-start GPU/RTX renderer";
        return false;
    }
}

// Always aims at the custom output and is allowed only before a file has been opened. With a file
// open, the change has to go through the operations that save and restore playback.
bool VlcBackend::ApplyColdStartRenderer(std::int32_t gpu, bool vsr, bool hdr, std::wstring& errorText) {
    if (!IsGpuPreference(gpu)) {
        errorText = kBadGpuText;
        return false;
    }
    if (!CurrentPath.empty() || Releasing.Held()) {
        errorText = L"Cold-start renderer transaction rejected: media already open";
        return false;
    }
    if (Renderer.ChangeInProgress) return DeferRendererChange(errorText, L"cold_start", kReenteredText);
    // The startup task must be over first, as it would deliver an instance of its own.
    if (Startup.TaskId() != 0) return DeferRendererChange(errorText, L"cold_start", kDeferredText);
    const std::int32_t previousGpu = static_cast<std::int32_t>(Output.Status().Gpu);
    // A native renderer never counts as unchanged, even with equal GPU, VSR and HDR values,
    // because the target here is the custom output.
    if (!Renderer.NativeOutput && previousGpu == gpu && Renderer.VsrRequested == vsr && Renderer.HdrRequested == hdr)
        return true;
    const bool previousNative = Renderer.NativeOutput;
    const bool previousVsr = Renderer.VsrRequested;
    const bool previousHdr = Renderer.HdrRequested;

    RendererChangeScope change(Renderer.ChangeInProgress);
    if (TryColdStartRenderer(false, gpu, vsr, hdr, errorText)) return true;
    const std::wstring first = errorText;
    std::wstring second;
    // The earlier output kind is part of the rollback, so an engine that was native becomes native
    // again.
    errorText = TryColdStartRenderer(previousNative, previousGpu, previousVsr, previousHdr, second)
                    ? first + L" | Previous cold-start renderer restored."
                    : first + L" | Cold-start rollback also failed: " + second;
    return false;
}
