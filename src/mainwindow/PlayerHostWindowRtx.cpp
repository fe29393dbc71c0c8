// The main window's RTX side: the user's VSR and RTX HDR switches, the first confirmed
// frame of each, the reaction to HDR and software-VSR failures the runtime logs, GPU
// switching, the display reconfiguration that follows an HDR change of the display, and
// the open road's and the start-up's RTX steps. UI thread only; every renderer rebuild
// goes through the engine's transactions, which restore the previous renderer on failure.
#include "mainwindow/PlayerHostWindow.h"

#include "common/EnvironmentSwitches.h"
#include "common/MainWindowTimerIds.h"
#include "mainwindow/RendererEvidence.h"
#include "mainwindow/WindowProperties.h"

#include <algorithm>
#include <string>

namespace {

std::wstring Flag(bool value) { return value ? L"1" : L"0"; }

std::wstring Number(std::uint64_t value) { return std::to_wstring(value); }

// RollbackFailed searches for this exact wording, case included, in the engine's error text. If
// the engine's phrase changes and this one does not, RebuildWithSdrFallbacks would retry where it
// must stop, and ReconfigureForDisplayChange would no longer hand over to the native output.
constexpr wchar_t kPreviousModeRecoveryFailed[] = L"Previous mode recovery failed";

// Searches the whole string rather than comparing it, because RebuildWithSdrFallbacks joins the
// errors of several attempts into one text and the phrase may come from any of them.
bool RollbackFailed(const std::wstring& error) { return error.find(kPreviousModeRecoveryFailed) != std::wstring::npos; }

// The poll drops a fallback whose player, output or media is gone as stale before anything
// is prepared; a rebuild whose rollback failed too leaves none of them.
bool HasNativeFallbackTarget(const VlcBackend& engine) {
    return engine.GetPlayerStatus().SessionId != 0 && engine.CustomOutputEpoch() != 0 &&
           engine.GetSwitchStatus().CurrentMediaToken != 0;
}

}  // namespace

// A case-sensitive match on the adapter's name: "NVIDIA GeForce RTX" passes, "nvidia" does not,
// and an empty label counts as not NVIDIA.
bool IsNvidiaAdapterLabel(const std::wstring& label) {
    return label.find(L"NVIDIA") != std::wstring::npos || label.find(L"GeForce") != std::wstring::npos;
}

// The probe is an optional callable. An unset one counts as unavailable, and a set one runs again
// on each call because no result is kept here.
bool PlayerHostWindow::TrueHdrPq10Available() const {
    const auto& probe = Environment.Engine.Probes.TrueHdrPq10;
    return probe && probe();
}

// Decides whether a rebuild may ask for RTX HDR at all. With `hdr` false it returns before
// touching the engine, so callers can pass the user's setting directly and read the result as
// "wanted and possible".
bool PlayerHostWindow::IsRtxHdrEligible(bool hdr) const {
    if (!hdr || Engine.GetPlayerStatus().NativeOutput || !IsNvidiaAdapterLabel(Engine.OutputLabel()) ||
        !TrueHdrPq10Available())
        return false;
    // The display flag counts only with a valid probe. A failed reading is treated as an SDR
    // display, so HDR is not built on a guess.
    const OutputModeState display = Engine.GetOutputModeState();
    return display.ProbeValid && display.DisplayHdr;
}

// Called around rebuilds so that activity confirmed on an earlier renderer is not shown for the
// next one. The user's requests in Settings stay as they are.
void PlayerHostWindow::ClearRtxActivity() {
    RtxRequest.SetVsrState(false);
    RtxRequest.SetHdrActive(false);
}

// Marks the fallback as begun before the preflight is scheduled. The result only tells whether
// scheduling worked, with `detail` for the log; the output itself is not ready on return.
bool PlayerHostWindow::RequestNativeFallback(const wchar_t* reason, std::wstring& detail) {
    BeginUrgentFallback(reason);
    // libVLC starts for the native output on the preflight worker, never here.
    return Engine.ScheduleNativePreflight(detail);
}

void PlayerHostWindow::HideRtxWaitBadges() {
    for (const int id : {IDC_VSR_WAIT_BADGE, IDC_HDR_WAIT_BADGE}) {
        if (HWND badge = MainWindow ? GetDlgItem(MainWindow, id) : nullptr) ShowWindow(badge, SW_HIDE);
    }
}

// Tries the cheapest way first and returns at the first that fits: defer during start-up, save
// only without an engine, caption only on a locked output, host HDR toggle, VSR in place, and last
// a full rebuild. The order matters, since a later branch would also accept cases that an earlier
// one settles without touching the renderer.
void PlayerHostWindow::SetRtxModes(bool vsr, bool hdr) {
    const PlayerStatus engine = Engine.GetPlayerStatus();
    // The user changed VSR while RTX HDR stays requested but unavailable.
    const bool vsrOnlyToggle = hdr && (RtxRequest.HdrState == RtxFeatureState::Failed || engine.HostHdrFallback) &&
                               hdr == Settings.RTXHDRRequested && vsr != Settings.VSRRequested;
    // Saved first: a failed switch still starts the next engine with the new choice.
    Settings.VSRRequested = vsr;
    // The `vsrOnlyToggle` test above compares the arguments with the saved settings, so these
    // assignments must stay below it. Moved up, both comparisons would see equal values and the
    // flag could never be true.
    Settings.RTXHDRRequested = hdr;
    Settings.Save();
    RtxRequest.Configure(vsr, hdr);

    // Only a mark is kept, not the values. ApplyStartupDeferrals reads Settings when the engine is
    // up, so several clicks during start-up collapse into one switch to the last choice.
    if (Life.Starting) {
        Rtx.SwitchDeferred = true;
        LogLine(L"RTX_SWITCH_DEFERRED | startup_pending=1 | vsr=" + Flag(vsr) + L" | hdr=" + Flag(hdr));
        RefreshChromeCaptions();
        return;
    }
    if (!Life.Ready) {
        RefreshChromeCaptions();
        return;
    }
    // With a locked output and an unchanged VSR request, an HDR click changes just the preference
    // and its caption. A click that changes VSR falls through to the branches below.
    if (Engine.ReadLockedOutputFlag() && vsr == engine.VsrRequested) {
        Rtx.HdrStatusText.clear();
        RtxRequest.SetHdrActive(false);
        Diagnostics.LogOrBuffer(L"RTX_NATIVE_HDR_NO_REBUILD | preference=" + Flag(hdr) + L" | original_source=1");
        RefreshChromeCaptions();
        return;
    }
    // After OnHdrFailure the engine runs with its own HDR request off while the host may add HDR
    // behind it. In that state HDR is toggled through SetHostHdr alone, with no rebuild. Switching
    // on ends in pending or failed, depending on the answer; switching off clears the state
    // whatever the answer is.
    if (engine.HostHdrFallback && !engine.HdrRequested && vsr == engine.VsrRequested) {
        const bool accepted = Engine.SetHostHdr(hdr);
        if (hdr && accepted) {
            RtxRequest.SetHdrPending();
            Rtx.HdrStatusText.clear();
            Status.LastNotice.clear();
        } else if (hdr) {
            RtxRequest.SetHdrFailed();
            Rtx.HdrStatusText = L"Host RTX HDR is unavailable on this output";
        } else {
            Rtx.HdrStatusText.clear();
            RtxRequest.SetHdrActive(false);
        }
        Diagnostics.LogOrBuffer(L"HOST_HDR_SWITCH | requested=" + Flag(hdr) + L" | accepted=" + Flag(accepted) +
                                L" | media_reopened=0");
        RefreshChromeCaptions();
        return;
    }
    // Covers a pure VSR change, also while HDR is wanted but failed. Example: the engine runs
    // vsr=0, hdr=0 and the user, with HDR still requested, turns VSR on. The arguments are vsr=1,
    // hdr=1, so HDR differs from the engine, but `vsrOnlyToggle` keeps the click here instead of
    // starting another HDR attempt.
    if ((hdr == engine.HdrRequested || vsrOnlyToggle) && vsr != engine.VsrRequested) {
        const LogEvidence evidence = Engine.GetLogEvidence();
        std::wstring error;
        if (evidence.Sw420BridgeSeen || (evidence.Sw420Active && !engine.VsrRequested)) {
            Diagnostics.LogOrBuffer(L"RTX_VSR_SW420_RECONFIGURE | requested=" + Flag(vsr) +
                                    L" | preserve_effective_hdr=1");
            // The software-decoded path cannot take the in-place switch below and goes through its
            // own engine transaction. Only its success clears the activity and gives back the
            // native fallback budget; on failure both stay as they were.
            if (Engine.EnterSoftwareVsr(vsr, error)) {
                ClearRtxActivity();
                NativeFallback.BudgetUsed = false;
            } else {
                Status.LastNotice = L"Software VSR switch failed: " + error;
                Diagnostics.LogOrBuffer(L"RTX_VSR_SW420_RECONFIGURE_FAILED | " + error);
            }
        } else if (Engine.SetLiveVsr(vsr, error)) {
            // The picture keeps running here, so activity confirmed under the old setting has to
            // be dropped by hand.
            RtxRequest.SetVsrState(false);
            Diagnostics.LogOrBuffer(L"RTX_VSR_SWITCH_IN_PLACE | requested=" + Flag(vsr) + L" | open_serial=" +
                                    Number(Open.Serial) + L" | time_preserved=1");
        } else {
            // Takes effect with the next renderer build.
            Diagnostics.LogOrBuffer(L"RTX_VSR_LIVE_UNAVAILABLE | action=defer_until_next_media | " + error);
        }
        RefreshChromeCaptions();
        return;
    }
    // What is left is an HDR change or a request the engine already matches. The latter happens
    // when a VSR click was deferred because the live switch failed and the user then clicks back:
    // vsr=0 is asked and the engine still has 0. RebuildForRtxModes sorts that out without
    // building.
    RebuildForRtxModes(vsr, hdr, vsrOnlyToggle);
}

// Makes up to three builds: the requested modes, SDR when HDR was built but its output is not
// PQ10-ready, and a last SDR attempt when `retryInSdr` is set. `Ok` tells that some renderer was
// built, `InSdrFallback` that it came from a fallback step, and `Error` gathers the texts of the
// failed steps.
PlayerHostWindow::RtxRebuild PlayerHostWindow::RebuildWithSdrFallbacks(bool vsr, bool hdr, bool retryInSdr, bool force,
                                                                       const wchar_t* sdrFallbackText,
                                                                       const wchar_t* retryText) {
    RtxRebuild rebuild;
    rebuild.Ok = Engine.ReconfigureWithPositionCapture(vsr, hdr, rebuild.Error, force);
    // A successful HDR build is not enough; the output must also report PQ10. If the SDR build
    // then succeeds, `Ok` is still true from the first build, so the early return means "built,
    // but in SDR". If it fails, `Ok` is withdrawn and the last retry below may still run.
    if (rebuild.Ok && hdr && !Engine.IsPq10HdrReady()) {
        std::wstring second;
        rebuild.InSdrFallback = Engine.ReconfigureWithPositionCapture(vsr, false, second, force);
        if (rebuild.InSdrFallback) return rebuild;
        rebuild.Error += sdrFallbackText + second;
        rebuild.Ok = false;
    }
    // A failed rollback leaves no renderer but the engine's requests at their old values: a
    // retry that is not forced would answer from them without building anything.
    if (rebuild.Ok || !retryInSdr || (!force && RollbackFailed(rebuild.Error))) return rebuild;
    // This may repeat the first request exactly, when HDR is wanted by the user but the first
    // build was already SDR. `InSdrFallback` is set then too, which callers read as HDR being
    // unavailable rather than as a plain success.
    std::wstring third;
    rebuild.Ok = rebuild.InSdrFallback = Engine.ReconfigureWithPositionCapture(vsr, false, third, force);
    if (!rebuild.Ok) rebuild.Error += retryText + third;
    return rebuild;
}

// Has two layers: it first looks for a reason not to rebuild, then rebuilds and translates the
// result into caption, request state and notice. A failed HDR attempt does not change the saved
// request, so a later display or GPU change can try again.
void PlayerHostWindow::RebuildForRtxModes(bool vsr, bool hdr, bool vsrOnlyToggle) {
    const PlayerStatus engine = Engine.GetPlayerStatus();
    if (!hdr) {
        Rtx.HdrStatusText.clear();
    } else if (!vsrOnlyToggle) {
        // A new HDR attempt may fail anew. Without this reset OnHdrFailure would ignore that
        // failure as already handled. A VSR-only toggle makes no attempt and so keeps the mark.
        Rtx.HdrFailureHandled = false;
        RtxRequest.SetHdrPending();
    }
    const bool eligible = IsRtxHdrEligible(hdr);
    // Nothing is built when the result would equal the running SDR mode. Example: the engine has
    // vsr=1, hdr=0 and the user turns HDR on with an SDR display. `eligible` is false and VSR is
    // unchanged, so only the failed state and its text are set and playback is not disturbed.
    if ((vsrOnlyToggle || !eligible) && vsr == engine.VsrRequested && !engine.HdrRequested) {
        if (hdr && !vsrOnlyToggle) {
            Rtx.HdrStatusText = engine.NativeOutput
                                    ? L"RTX HDR requires custom D3D11 video output with a verified PQ10 runtime"
                                    : L"RTX HDR is unavailable on this GPU/display or the PQ10 runtime";
            RtxRequest.SetHdrFailed();
        }
        Diagnostics.LogOrBuffer(L"RTX_MODE_NO_REBUILD | reason=effective_sdr_mode_unchanged | requested_vsr=" +
                                Flag(vsr) + L" | requested_hdr=" + Flag(hdr) + L" | effective_hdr=0 | output_epoch=" +
                                Number(Engine.CustomOutputEpoch()));
        RefreshChromeCaptions();
        return;
    }

    enum class Outcome { Built, HdrUnavailableForDisplay, HdrUnavailableForEligibility, Failed };
    // A VSR-only toggle keeps HDR out of the rebuild even on an eligible display, so a known HDR
    // failure is not repeated by a VSR click.
    const bool rebuildHdr = eligible && !vsrOnlyToggle;
    // The retry flag is the user's request `hdr`, not `rebuildHdr`. A user who wants HDR therefore
    // gets the extra SDR attempt even when the first build was SDR already, while a plain SDR
    // switch fails at once.
    const RtxRebuild rebuild = RebuildWithSdrFallbacks(vsr, rebuildHdr, hdr, false, L" | SDR fallback failed: ",
                                                       L" | VSR/SDR fallback failed: ");
    const std::wstring& error = rebuild.Error;
    Outcome outcome = Outcome::Built;
    if (!rebuild.Ok) {
        outcome = Outcome::Failed;
    } else if (rebuild.InSdrFallback) {
        // A fallback after a real HDR attempt blames the display; one without such an attempt
        // blames eligibility. This test has to come before the next one, which would miss the
        // first case.
        outcome = rebuildHdr ? Outcome::HdrUnavailableForDisplay : Outcome::HdrUnavailableForEligibility;
    } else if (hdr && !rebuildHdr) {
        outcome = Outcome::HdrUnavailableForEligibility;
    } else if (rebuildHdr) {
        Rtx.HdrStatusText.clear();
    }

    if (outcome == Outcome::HdrUnavailableForDisplay || outcome == Outcome::HdrUnavailableForEligibility) {
        // The state and text of the earlier HDR failure still hold, so a VSR click leaves both
        // alone and only logs.
        if (vsrOnlyToggle) {
            LogLine(L"RTX_HDR_UNAVAILABLE_PRESERVED | vsr_only_toggle=1");
        } else {
            Rtx.HdrStatusText = outcome == Outcome::HdrUnavailableForDisplay
                                    ? L"Current display/output cannot generate RTX HDR; SDR output retained"
                                    : L"RTX HDR requires an eligible NVIDIA HDR display and PQ10-capable custom output";
            RtxRequest.SetHdrFailed();
            LogLine(L"RTX_HDR_UNAVAILABLE | requested=1 | vsr_kept=" + Flag(vsr));
        }
    }
    // Runs for each outcome, failure included, so no confirmed activity is carried across a
    // rebuild attempt.
    ClearRtxActivity();
    if (outcome == Outcome::Failed) {
        // The engine has put the previous renderer back, unless the error says it could not.
        Status.LastNotice = L"Video processing switch failed: " + error;
        LogLine(L"VIDEO_MODE_SWITCH_FAILED | " + error);
    } else {
        // The new renderer may ask for its own native fallback.
        NativeFallback.BudgetUsed = false;
    }
    RefreshChromeCaptions();
}

// Logs the first confirmed frame of each feature once per combination of open, output epoch and
// player session. If the same media gets a new output, say epoch 4 becomes 5, the line is written
// again for the new one.
void PlayerHostWindow::ObserveRtxFirstActive(bool vsrActive, bool hdrActive, const wchar_t* source) {
    const std::wstring from = source ? source : L"unknown";
    const RtxFirstActiveRecord now{Open.Serial, Engine.CustomOutputEpoch(), Engine.GetPlayerStatus().SessionId};
    // A zero in any of the three means there is no complete playback to attach the frame to, so
    // nothing is logged or remembered.
    if (now.OpenSerial == 0 || now.OutputEpoch == 0 || now.PlayerSessionId == 0) return;
    const std::uint64_t tick = Now();
    // Unsigned subtraction would wrap to a huge number if the start lay ahead of the tick. A start
    // of 500 with a tick of 400 gives 0, as does an unset start.
    const std::uint64_t elapsed = Open.StartTick == 0 || Open.StartTick > tick ? 0 : tick - Open.StartTick;
    // Stores the triple only when the feature is active. An inactive call leaves the record
    // untouched, so a feature that goes off and on again within the same output is not logged
    // twice.
    const auto firstTime = [&](bool active, RtxFirstActiveRecord& record) {
        if (!active || (record.OpenSerial == now.OpenSerial && record.OutputEpoch == now.OutputEpoch &&
                        record.PlayerSessionId == now.PlayerSessionId))
            return false;
        record = now;
        return true;
    };
    const auto line = [&](const wchar_t* kind) {
        return std::wstring(L"RTX_FIRST_ACTIVE | kind=") + kind + L" | source=" + from + L" | output_epoch=" +
               Number(now.OutputEpoch) + L" | player_epoch=" + Number(now.PlayerSessionId) + L" | media_open_serial=" +
               Number(now.OpenSerial) + L" | elapsed_since_media_open_ms=" + Number(elapsed) + L" | media_presents=" +
               Number(Engine.VideoOutput().Status().PresentedFrames) + L" | gpu_choice=" +
               std::to_wstring(static_cast<std::int32_t>(Settings.GPUChoice)) + L" | actual_adapter=" +
               Engine.OutputLabel();
    };
    if (firstTime(vsrActive, Rtx.VsrFirstActive)) Diagnostics.LogOrBuffer(line(L"vsr"));
    // The evidence field names which side applied HDR. The two fields after it are fixed text:
    // neither the vendor's app nor the pixels are examined here.
    if (firstTime(hdrActive, Rtx.HdrFirstActive)) {
        Diagnostics.LogOrBuffer(line(L"hdr") + L" | evidence=" +
                                (Engine.IsHostHdrActive() ? L"host_vp_blt_present" : L"vlc_vp_frame_only") +
                                L" | nvidia_app=unchecked | hdr_pixels=unverified");
    }
}

// The poll and the window message can both report the same failure. The session check drops
// reports about a player that has been replaced, HdrFailureHandled drops repeats, and the range
// check on `kind` comes before its cast to the enum.
void PlayerHostWindow::OnHdrFailure(std::uint64_t sessionId, int kind, bool fromPoll) {
    const PlayerStatus engine = Engine.GetPlayerStatus();
    if (sessionId == 0 || sessionId != engine.SessionId || engine.NativeOutput || !Settings.RTXHDRRequested ||
        Rtx.HdrFailureHandled || (kind != 1 && kind != 2))
        return;
    // The claim decides between the two reporters. It comes before any state is changed, so the
    // loser returns without a trace.
    if (!Engine.ClaimHdrFailure(sessionId, static_cast<HdrFailureKind>(kind))) return;

    Rtx.HdrFailureHandled = true;
    LogLine(std::wstring(L"HDR_FAILURE_TICKET_CLAIM | owner=") + (fromPoll ? L"ui_watchdog" : L"wm_app"));
    // Read once before the rebuild, so that the cause shown to the user and the host HDR step
    // further down rest on the same observation.
    const bool cpuInput = Engine.GetLogEvidence().HostHdrFallbackSeen;
    const wchar_t* cause = L"processor_init";
    Rtx.HdrStatusText = L"TrueHDR processor could not initialize";
    // CPU input takes precedence over `kind`: a kind 2 failure with that evidence is reported as a
    // decoder matter, not as a VSR one. Kind 1 without it keeps the initialization text set above.
    if (cpuInput) {
        cause = L"cpu_input_unsupported";
        Rtx.HdrStatusText = L"RTX HDR: pinned VLC processor rejects CPU-decoded video (SW420)";
    } else if (kind == 2) {
        cause = L"after_vsr";
        Rtx.HdrStatusText = L"TrueHDR could not process the VSR output";
    }
    LogLine(std::wstring(L"HDR_UNAVAILABLE | cause=") + cause + L" | renegotiating SDR while retaining user request");
    // The request stays on while the state is failed. SetRtxModes relies on this pair to recognize
    // a VSR-only click, and SwitchGpu to know that an HDR retry is worthwhile.
    RtxRequest.Configure(Settings.VSRRequested, Settings.RTXHDRRequested);
    RtxRequest.SetHdrFailed();

    std::wstring error;
    // HDR is passed as false although the setting stays true. From here on the engine's request
    // and the user's differ on purpose.
    if (Engine.ReconfigureWithPositionCapture(Settings.VSRRequested, false, error, false)) {
        // The rebuilt output gets its own first-frame detection while the welcome art still shows.
        const std::uint64_t token = Engine.CurrentMediaToken();
        if (IsWelcomeOverlayShowing() && token != 0 && token != FirstFrames.Baseline.MediaToken) {
            const std::uint64_t epoch = Engine.CustomOutputEpoch();
            const std::uint64_t presents = Engine.GetRendererStatsSnapshot().PresentedFrames;
            // The present count is taken after the rebuild and used both as baseline and as last
            // count, so frames presented up to now are not mistaken for the first frame of the new
            // output.
            FirstFrames.Baseline = FirstFrameBaseline{token, presents};
            FirstFrames.LastMediaPresentCount = presents;
            Watch.CustomOutputEpoch = epoch;
            FirstFrames.Shown = false;
            Diagnostics.LogOrBuffer(L"FIRST_FRAME_GATE_HDR_FALLBACK_REBOUND | media_identity=" + Number(token) +
                                    L" | output_epoch=" + Number(epoch));
        }
        Status.LastNotice = Rtx.HdrStatusText + L"; SDR output restored.";
        // For CPU-decoded video HDR can still be added by the host after VLC's processing. If the
        // attempt is accepted, the failure texts set just above are withdrawn and HDR is pending
        // again; if it is refused, they stay as the explanation.
        if (cpuInput) {
            Engine.AllowHostHdrFallback(true);
            const bool attempted = Engine.SetHostHdr(true);
            Diagnostics.LogOrBuffer(L"HOST_HDR_CPU_FALLBACK | attempted=" + Flag(attempted) +
                                    L" | vlc_dll_rebuild=0 | processing=VLC_SW420_VSR_then_HOST_HDR"
                                    L" | video_processors=2_when_vsr_active | driver_badge_overlap_possible=1"
                                    L" | evidence=pending");
            if (attempted) {
                RtxRequest.SetHdrPending();
                Rtx.HdrStatusText.clear();
                Status.LastNotice.clear();
            }
        }
        LogLine(L"HDR_FALLBACK_OK | renderer=custom SDR | requested=1 active=0");
    } else if (!HasNativeFallbackTarget(Engine)) {
        ClearRtxActivity();
        Status.LastNotice = L"HDR SDR recovery failed: " + error;
        Diagnostics.LogOrBuffer(L"HDR_FALLBACK_SKIPPED | no_player=1 | " + error);
    } else if (NativeFallback.BudgetUsed) {
        // With the budget used up, no second native fallback is started. The cause stays visible
        // through HdrStatusText, which was set before the rebuild.
        Diagnostics.LogOrBuffer(L"HDR_FALLBACK_SKIPPED | native_retry_budget_exhausted");
    } else {
        RtxRequest.SetVsrState(false);
        std::wstring detail;
        const bool scheduled = RequestNativeFallback(L"RTX HDR recovery failure", detail);
        Status.LastNotice = L"HDR SDR recovery failed; preparing native VLC output asynchronously.";
        LogLine(L"HDR_FALLBACK_ASYNC_HANDOFF | scheduled=" + Flag(scheduled) + L" | ui_thread_libvlc_new=0 | " +
                detail);
    }
    RefreshChromeCaptions();
}

// Follows the same pattern as OnHdrFailure: a stale session is dropped, one reporter claims the
// failure, the custom output is rebuilt, and native output is the last resort. The requested modes
// are kept throughout.
void PlayerHostWindow::OnSw420VsrFailure(std::uint64_t sessionId, bool fromPoll) {
    const PlayerStatus engine = Engine.GetPlayerStatus();
    if (sessionId == 0 || sessionId != engine.SessionId || engine.NativeOutput || !Engine.GetLogEvidence().Sw420Active)
        return;
    if (!Engine.ClaimSw420Failure(sessionId)) return;

    // Later engine starts in this process leave "--q9-sw420-vsr" out.
    Engine.DisableSw420Vsr();
    RtxRequest.SetVsrState(false);
    Diagnostics.LogOrBuffer(
        std::wstring(L"SW420_VSR_FAILURE | disabling experimental bridge | restoring standard output | owner=") +
        (fromPoll ? L"ui_watchdog" : L"wm_app"));
    std::wstring error;
    // The rebuild is forced because the modes may equal those the engine already has. An unforced
    // call could then succeed without building anything and leave the failed output in place.
    if (Engine.ReconfigureWithPositionCapture(Settings.VSRRequested, Settings.RTXHDRRequested, error, true)) {
        Status.LastNotice = L"Experimental I420 VSR failed; standard output restored.";
        Diagnostics.LogOrBuffer(L"SW420_VSR_FALLBACK_OK | standard D3D11 output");
    } else if (!HasNativeFallbackTarget(Engine)) {
        Status.LastNotice = L"Software VSR recovery failed: " + error;
        Diagnostics.LogOrBuffer(L"SW420_VSR_FALLBACK_FAILED | " + Status.LastNotice);
    } else if (NativeFallback.BudgetUsed) {
        Status.LastNotice = L"Software VSR recovery failed: " + error + L"; native fallback budget exhausted";
        Diagnostics.LogOrBuffer(L"SW420_VSR_FALLBACK_FAILED | " + Status.LastNotice);
    } else {
        std::wstring detail;
        // The native output is not eligible for RTX HDR, so its active state is dropped before the
        // handoff.
        RtxRequest.SetHdrActive(false);
        const bool scheduled = RequestNativeFallback(L"Experimental software VSR failure", detail);
        Status.LastNotice = L"Experimental I420 VSR failed; preparing native VLC asynchronously.";
        Diagnostics.LogOrBuffer(L"SW420_VSR_ASYNC_HANDOFF | scheduled=" + Flag(scheduled) +
                                L" | ui_thread_libvlc_new=0 | " + detail);
    }
    RefreshChromeCaptions();
}

// Out-of-range choices are clamped, so 7 becomes 2 and -1 becomes 0. Without a ready engine the
// choice is saved at once; with one, only after the engine has accepted it.
void PlayerHostWindow::SwitchGpu(int choice) {
    const std::int32_t c = std::clamp(choice, 0, 2);
    const GpuPreference gpu = static_cast<GpuPreference>(c);
    if (Life.Starting) {
        Settings.GPUChoice = gpu;
        Settings.Save();
        Rtx.DeferredGpuChoice = c;
        // With HDR wanted, both marks are set so that ApplyStartupDeferrals changes GPU and RTX
        // modes in one renderer build instead of two.
        if (Settings.RTXHDRRequested) Rtx.SwitchDeferred = true;
        SetGpuMode(c);
        FlashGpu();
        LogLine(L"GPU_SWITCH_DEFERRED | startup_pending=1 | latest_choice=" + std::to_wstring(c));
        RefreshChromeCaptions();
        return;
    }
    // Must be taken before ChangeGpu and ClearRtxActivity, since both may change what it reads.
    const bool hdrWasFailed = Life.Ready && Settings.RTXHDRRequested &&
                              RtxRequest.HdrState == RtxFeatureState::Failed && TrueHdrPq10Available();
    const bool ownOutput = !Engine.GetPlayerStatus().NativeOutput;
    // Choosing the current GPU again does nothing on the custom output, except to retry a failed
    // HDR that has become eligible. On native output the same choice goes on to ChangeGpu.
    if (gpu == Settings.GPUChoice && ownOutput) {
        const bool eligible = IsRtxHdrEligible(Settings.RTXHDRRequested);
        if (hdrWasFailed && eligible && !Engine.GetPlayerStatus().HdrRequested)
            SetRtxModes(Settings.VSRRequested, Settings.RTXHDRRequested);
        return;
    }
    if (!Life.Ready) {
        Settings.GPUChoice = gpu;
        Engine.VideoOutput().SetGpuPreference(gpu);
        Settings.Save();
        SetGpuMode(c);
        RefreshChromeCaptions();
        return;
    }
    FlashGpu();
    std::wstring error;
    const bool ok = Engine.ChangeGpu(c, error);
    ClearRtxActivity();
    if (!ok) {
        Status.LastNotice = L"GPU_SWITCH_FAILED | " + error;
        LogLine(Status.LastNotice);
        PulseGpu(false);
        RefreshChromeCaptions();
        return;
    }
    // Saved only now, so a failed switch leaves the previous choice for the next start.
    Settings.GPUChoice = gpu;
    Settings.Save();
    NativeFallback.BudgetUsed = false;
    SetGpuMode(c);
    PulseGpu(true);
    LogLine(L"GPU_SWITCH_OK | preference=" + std::to_wstring(c) + L" | active=" + Engine.OutputLabel());
    if (hdrWasFailed && !Engine.GetPlayerStatus().NativeOutput) {
        // The engine is asked again because the adapter has changed. SetRtxModes gets the saved
        // values unchanged, so `vsrOnlyToggle` comes out false and the call counts as a fresh HDR
        // attempt.
        if (IsRtxHdrEligible(Settings.RTXHDRRequested) && !Engine.GetPlayerStatus().HdrRequested) {
            LogLine(L"GPU_SWITCH_HDR_RETRY | requested=1 | source=eligible_new_adapter");
            SetRtxModes(Settings.VSRRequested, Settings.RTXHDRRequested);  // refreshes the captions
            return;
        }
        LogLine(L"GPU_SWITCH_HDR_RETRY_SKIPPED | unsupported_output=1 | preference_kept=1");
    }
    RefreshChromeCaptions();
}

void PlayerHostWindow::OnDisplayReconfigureTimer() {
    // Window timers repeat until killed, so this makes the tick one-shot. Each path that has to
    // wait arms the timer again itself.
    KillTimer(MainWindow, TIMER_DISPLAY_RECONFIGURE);
    // Never in the middle of a fullscreen transition: its region and placement would meet the rebuild.
    if (FullscreenTransition.Active) {
        SetTimer(MainWindow, TIMER_DISPLAY_RECONFIGURE, kDisplayReconfigureMs, nullptr);
        return;
    }
    const std::uint64_t current = Engine.CustomOutputEpoch();
    // Waiting for the old media makes sense only while the pending epoch is still the current one.
    // If the output has been replaced meanwhile, control falls through and the request is
    // cancelled.
    if (Rtx.PendingDisplayReconfigureEpoch == current && Engine.IsPreviousMediaStopping()) {
        SetTimer(MainWindow, TIMER_DISPLAY_RECONFIGURE, kDisplayReconfigureStoppingMs, nullptr);
        return;
    }
    // The pending epoch is cleared before the rebuild, so another tick cannot start the same
    // reconfiguration twice.
    const std::uint64_t pending = std::exchange(Rtx.PendingDisplayReconfigureEpoch, 0);
    if (IsSameActiveHandle(pending, current, Engine.GetPlayerStatus().NativeOutput, Engine.HasCurrentMedia())) {
        ReconfigureForDisplayChange();
        return;
    }
    LogLine(L"DISPLAY_RECONFIGURE_CANCELLED | pending_epoch=" + Number(pending) + L" | active_epoch=" +
            Number(current));
}

void PlayerHostWindow::ReconfigureForDisplayChange() {
    if (!Life.Ready) return;
    const OutputModeState display = Engine.GetOutputModeState();
    const bool scrgbBefore = Engine.IsHdrColorSpaceActive();
    const bool eligible = IsRtxHdrEligible(Settings.RTXHDRRequested);
    const PlayerStatus engine = Engine.GetPlayerStatus();
    const bool vsr = Settings.VSRRequested;
    const bool hdrRequested = Settings.RTXHDRRequested;

    // If the display change leaves the effective HDR mode as it was, resizing the output is enough
    // and the media stays open. Moving from one SDR display to another with HDR requested gives
    // eligible=0 against engine 0: no rebuild, only the unavailable text.
    if (eligible == engine.HdrRequested && !engine.NativeOutput) {
        const std::int64_t timeUs = Engine.GetTime();
        Engine.ResizeVideoOutput(true);
        if (hdrRequested && eligible) {
            Rtx.HdrStatusText.clear();
        } else if (hdrRequested) {
            Rtx.HdrStatusText = L"RTX HDR unavailable on current display/GPU; SDR/VSR retained";
            RtxRequest.SetHdrFailed();
        }
        Diagnostics.LogOrBuffer(L"DISPLAY_RECONFIGURE_NO_REOPEN | media_time_us=" + std::to_wstring(timeUs) +
                                L" | output_epoch=" + Number(Engine.CustomOutputEpoch()) + L" | hdr_generation=" +
                                Flag(eligible) + L" | hdr_requested=" + Flag(hdrRequested) +
                                L" | playback_preserved=1");
        RefreshChromeCaptions();
        return;
    }

    Diagnostics.LogOrBuffer(L"DISPLAY_RECONFIGURE_BEGIN | output_hdr_pq=" + Flag(display.DisplayHdr) +
                            L" | probe_fresh=" + Flag(display.ProbeValid) + L" | bits_per_color=" +
                            std::to_wstring(display.BitsPerColor) + L" | colorspace=" +
                            std::to_wstring(display.ColorSpace) + L" | scrgb_before=" + Flag(scrgbBefore));
    // A different display is a new chance for HDR, so a failure handled earlier must not silence
    // the next one.
    Rtx.HdrFailureHandled = false;
    Rtx.HdrStatusText.clear();
    RtxRequest.SetHdrPending();

    enum class Outcome { Reconfigured, HdrFallback, Failed };
    // Forced, so the output is rebuilt even for equal modes, and the SDR retry runs even after a
    // failed rollback. The user's request, not `eligible`, again decides on the retry.
    const RtxRebuild rebuild = RebuildWithSdrFallbacks(vsr, eligible, hdrRequested, true, L" | Display SDR fallback: ",
                                                       L" | VSR/SDR fallback: ");
    const std::wstring& error = rebuild.Error;
    Outcome outcome = Outcome::Reconfigured;
    if (!rebuild.Ok) {
        outcome = Outcome::Failed;
    } else if (rebuild.InSdrFallback || (!eligible && hdrRequested)) {
        // The second half covers HDR that was wanted but not tried. Going from an HDR to an SDR
        // display gives eligible=0, the first SDR build succeeds with `InSdrFallback` false, and
        // the outcome is still a fallback.
        outcome = Outcome::HdrFallback;
    }

    if (outcome == Outcome::Failed) {
        ClearRtxActivity();
        Status.LastNotice = L"Display output reconfiguration failed: " + error;
        LogLine(L"MONITOR_RECONFIGURE_FAILED | " + error);
        // Only when the engine could not put its previous renderer back either, and still
        // has a player to leave; the budget is not consulted.
        if (RollbackFailed(error) && !HasNativeFallbackTarget(Engine)) {
            LogLine(L"MONITOR_FALLBACK_SKIPPED | no_player=1");
        } else if (RollbackFailed(error)) {
            std::wstring detail;
            const bool scheduled = RequestNativeFallback(L"Monitor output reconfiguration failure", detail);
            Status.LastNotice += L" | preparing native VLC asynchronously";
            LogLine(L"MONITOR_FALLBACK_ASYNC_HANDOFF | scheduled=" + Flag(scheduled) + L" | ui_thread_libvlc_new=0 | " +
                    detail);
        }
        RefreshChromeCaptions();
        return;
    }
    if (outcome == Outcome::HdrFallback) {
        Rtx.HdrStatusText = eligible ? L"Display/output is not currently FP16 HDR-capable; SDR/VSR retained"
                                     : L"RTX HDR FP16 callback runtime is unavailable on this output; SDR/VSR retained";
        RtxRequest.SetHdrFailed();
        Diagnostics.LogOrBuffer(L"DISPLAY_RECONFIGURE_HDR_FALLBACK | requested=1 | vsr=" + Flag(vsr));
    } else if (hdrRequested) {
        Rtx.HdrStatusText.clear();
        RtxRequest.SetHdrPending();
    }
    ClearRtxActivity();
    NativeFallback.BudgetUsed = false;
    Diagnostics.LogOrBuffer(L"DISPLAY_RECONFIGURE_OK | scrgb_after=" + Flag(Engine.IsHdrColorSpaceActive()) +
                            L" | native=" + Flag(Engine.GetPlayerStatus().NativeOutput));
    RefreshChromeCaptions();
}

// Returns false in a single case: the engine still has HDR on for the next media and cannot turn
// it off. A failed attempt to turn HDR on returns true, since the media can play in SDR.
bool PlayerHostWindow::ReconcileRtxForOpen(const std::wstring& path) {
    const PlayerStatus engine = Engine.GetPlayerStatus();
    const bool hdrRequested = Settings.RTXHDRRequested;
    const bool vsr = Settings.VSRRequested;
    // The cold step applies before the first media. Its mark is set only when a mismatch was
    // found, so an open that finds none leaves the check active for the next.
    if (!Rtx.ColdModeReconciled && Engine.GetSwitchStatus().CurrentMediaToken == 0) {
        const bool vsrMismatch = !engine.NativeOutput && vsr != engine.VsrRequested;
        // The test switches and a missing PQ10 runtime suppress only the HDR mismatch; a VSR
        // mismatch is corrected regardless.
        const bool testOverride = EnvFlagIsOne(L"Q9_VIDEO_TEST_HDR_AUTO") || EnvFlagIsOne(L"Q9_VIDEO_TEST_SDR") ||
                                  EnvFlagIsOne(L"Q9_VIDEO_DISABLE_FP16_CALLBACK") || !TrueHdrPq10Available();
        const bool generateBefore = Engine.GetLogEvidence().HdrGenerateActive;
        const OutputModeState display = Engine.GetOutputModeState();
        const bool hdrOptionMismatch = hdrRequested && !engine.NativeOutput && !testOverride && !generateBefore &&
                                       Engine.IsHdrColorSpaceActive() && display.ProbeValid && display.DisplayHdr;
        if (vsrMismatch || hdrOptionMismatch) {
            Rtx.ColdModeReconciled = true;
            // HDR generation that already runs is kept when only VSR differs. With HDR requested
            // and no HDR mismatch, generateBefore=1 rebuilds with HDR, while 0 rebuilds in SDR.
            const bool hdr = hdrRequested && (hdrOptionMismatch || generateBefore);
            std::wstring error;
            const bool ok = Engine.ReconfigureWithPositionCapture(vsr, hdr, error, true);
            const bool appliedVsr = ok && vsr == Engine.GetPlayerStatus().VsrRequested;
            const bool generate = ok && Engine.GetLogEvidence().HdrGenerateActive;
            Diagnostics.LogOrBuffer(L"RTX_COLD_MODE_RECONCILE | attempted=1 | vsr_mismatch=" + Flag(vsrMismatch) +
                                    L" | hdr_option_mismatch=" + Flag(hdrOptionMismatch) + L" | applied_vsr=" +
                                    Flag(appliedVsr) + L" | generate_option=" + Flag(generate) + L" | output_epoch=" +
                                    Number(Engine.CustomOutputEpoch()) + (error.empty() ? L"" : L" | error=" + error));
            // Judged by the generation evidence after the rebuild, not by `ok`, because a rebuild
            // can succeed without HDR generation.
            if (hdrRequested && generate) {
                Rtx.HdrStatusText.clear();
                RtxRequest.SetHdrPending();
            } else if (hdrRequested) {
                Rtx.HdrStatusText = L"RTX HDR unavailable on this first output; SDR/VSR retained";
                RtxRequest.SetHdrFailed();
            }
        }
    }

    if (Engine.IsPreviousMediaStopping() || engine.NativeOutput || !Engine.HasCurrentMedia()) return true;
    if (!hdrRequested && engine.HdrRequested) {
        std::wstring error;
        if (!Engine.RearmHdrForNextMedia(vsr, false, error)) {
            Status.LastNotice = L"Cannot apply RTX HDR off for new media: " + error;
            Diagnostics.LogOrBuffer(L"HDR_NEXT_MEDIA_DISABLE_FAILED | " + error);
            RefreshChromeCaptions();
            return false;
        }
        return true;
    }
    // HDR is tried again for a different file, or for any file on a locked output. Reopening the
    // same file otherwise keeps SDR, so a failure is not repeated with each reopen.
    if (hdrRequested && !engine.HdrRequested &&
        (!SameIdentityPath(path, Engine.CurrentMediaPath()) || Engine.ReadLockedOutputFlag())) {
        const OutputModeState display = Engine.GetOutputModeState();
        if (!(display.ProbeValid && display.DisplayHdr && TrueHdrPq10Available())) {
            Diagnostics.LogOrBuffer(L"HDR_NEXT_MEDIA_REARM | attempted=0 | reason=display_or_runtime_ineligible");
            return true;
        }
        std::wstring error;
        const bool ok = Engine.RearmHdrForNextMedia(vsr, true, error);
        Diagnostics.LogOrBuffer(L"HDR_NEXT_MEDIA_REARM | attempted=1 | success=" + Flag(ok) +
                                L" | prior_media_reopened=0" + (error.empty() ? L"" : L" | error=" + error));
        if (ok) {
            Rtx.HdrStatusText.clear();
            RtxRequest.SetHdrPending();
        } else {
            Rtx.HdrStatusText = L"RTX HDR retry failed; SDR retained for the next movie";
            RtxRequest.SetHdrFailed();
        }
    }
    return true;
}

// Applies what was chosen during start-up in three steps: GPU and RTX together, GPU alone, RTX
// alone. The first step takes both marks, so the other two then find nothing to do.
void PlayerHostWindow::ApplyStartupDeferrals() {
    const bool vsr = Settings.VSRRequested;
    const bool hdrRequested = Settings.RTXHDRRequested;
    if (Rtx.DeferredGpuChoice >= 0 && Rtx.SwitchDeferred) {
        // The exchange puts back -1, meaning no choice, before the work starts, so the GPU step
        // below does not apply the same choice again.
        const std::int32_t gpu = std::clamp(std::exchange(Rtx.DeferredGpuChoice, -1), 0, 2);
        Rtx.SwitchDeferred = false;
        const bool hdr = hdrRequested && TrueHdrPq10Available();
        bool hdrUnavailable = hdrRequested && !hdr;
        std::wstring error;
        bool ok = Engine.ApplyColdStartRenderer(gpu, vsr, hdr, error);
        if (ok && hdr && !Engine.IsPq10HdrReady()) {
            std::wstring retry;
            ok = Engine.ApplyColdStartRenderer(gpu, vsr, false, retry);
            hdrUnavailable = ok;
            if (!ok) error += L" | SDR fallback: " + retry;
        }
        // Also reached when the SDR attempt just above failed, so up to three builds are made.
        // `hdrUnavailable` follows the result: if all fail it becomes false, and the failure is
        // reported as a failed transaction instead of missing HDR.
        if (!ok && hdrRequested) {
            std::wstring retry;
            ok = Engine.ApplyColdStartRenderer(gpu, vsr, false, retry);
            hdrUnavailable = ok;
            if (!ok) error += L" | SDR/VSR retry: " + retry;
        }
        PulseGpu(ok);
        if (ok) {
            Diagnostics.LogOrBuffer(L"STARTUP_GPU_RTX_COALESCED | result=applied | gpu=" + std::to_wstring(gpu) +
                                    L" | vsr_requested=" + Flag(vsr) + L" | hdr_requested=" + Flag(hdrRequested) +
                                    L" | hdr_unavailable=" + Flag(hdrUnavailable));
        } else {
            // The choice was saved before it was tried. Writing back the GPU actually in use keeps
            // the setting, the mode display and the renderer in agreement.
            Settings.GPUChoice = Engine.VideoOutput().Status().Gpu;
            Settings.Save();
            SetGpuMode(static_cast<std::int32_t>(Settings.GPUChoice));
            RtxRequest.Configure(vsr, hdrRequested);
            Status.LastNotice = L"Cold-start GPU/RTX transaction failed: " + error;
            Diagnostics.LogOrBuffer(L"STARTUP_GPU_RTX_COALESCED | result=rollback | " + error);
        }
        if (hdrUnavailable) {
            RtxRequest.Configure(vsr, hdrRequested);
            RtxRequest.SetHdrFailed();
            Rtx.HdrStatusText =
                L"RTX HDR requested, but the selected GPU/display cannot generate HDR; SDR/VSR retained";
        } else if (hdrRequested && ok) {
            Rtx.HdrStatusText.clear();
            RtxRequest.SetHdrPending();
        }
    }
    if (Rtx.DeferredGpuChoice >= 0) {
        const std::int32_t gpu = std::clamp(std::exchange(Rtx.DeferredGpuChoice, -1), 0, 2);
        std::wstring error;
        // The engine may have started on the chosen GPU already. That counts as success, and the
        // short-circuit below then skips ChangeGpu and its renderer change.
        const bool inForce = !Engine.GetPlayerStatus().NativeOutput &&
                             Engine.VideoOutput().Status().Gpu == static_cast<GpuPreference>(gpu);
        if (inForce || Engine.ChangeGpu(gpu, error)) {
            PulseGpu(true);
            Diagnostics.LogOrBuffer(L"GPU_SWITCH_DEFERRED_APPLIED | requested=" + std::to_wstring(gpu) + L" | active=" +
                                    Engine.OutputLabel());
        } else {
            PulseGpu(false);
            Settings.GPUChoice = Engine.VideoOutput().Status().Gpu;
            SetGpuMode(static_cast<std::int32_t>(Settings.GPUChoice));
            Settings.Save();
            Status.LastNotice = L"GPU switch deferred during startup failed: " + error;
            Diagnostics.LogOrBuffer(L"GPU_SWITCH_DEFERRED_FAILED | " + error);
        }
    }
    if (Rtx.SwitchDeferred) {
        // Cleared before the call because SetRtxModes sets the mark again if Life.Starting is
        // still true. Cleared afterwards, such a renewed deferral would be lost.
        Rtx.SwitchDeferred = false;
        SetRtxModes(vsr, hdrRequested);
        Diagnostics.LogOrBuffer(L"RTX_SWITCH_DEFERRED_COMMITTED | vsr_requested=" + Flag(vsr) + L" | hdr_requested=" +
                                Flag(hdrRequested));
    }
}
