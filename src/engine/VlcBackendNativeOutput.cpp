// libVLC's own output as the engine's fallback: the preflight that prepares its
// instance off the user-interface thread, the guarded switch onto it, its displayed-
// picture count, and the resize of either output.
#include "engine/VlcBackend.h"

#include <algorithm>
#include <utility>

namespace {

// The test hook counts as on when its value begins with the character 1.
bool IsNativePreflightFailureInjected() {
    const wchar_t* const name = L"Q9_VIDEO_TEST_NATIVE_PREFLIGHT_FAIL";
    // With no buffer the call returns the size including the terminator: 0 for an absent variable,
    // 1 for an empty one and 2 for the value "1".
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size < 2) return false;
    std::wstring value(size, L'\0');
    // On success the second call returns the length without the terminator, hence the + 1. If the
    // value changed length between the two calls, the sizes disagree and the hook counts as off.
    return GetEnvironmentVariableW(name, value.data(), size) + 1 == size && value[0] == L'1';
}

}  // namespace

// Built afresh for each comparison, so a task prepared under another session, output epoch or
// media token can be recognised as outdated.
NativePreflightKey VlcBackend::CurrentPreflightKey() const {
    return {Observed.SessionId.load(), CustomOutputEpoch(), Switch.CurrentMediaToken};
}

// Reuses a task that fits the current key and is running or ready; a failed or outdated one is
// cancelled before a new one is scheduled. True therefore means that a task exists, not that its
// instance is ready.
bool VlcBackend::ScheduleNativePreflight(std::wstring& errorText) {
    if (Renderer.NativeOutput || CurrentPath.empty() || Player() == nullptr) {
        errorText = L"Native preflight requires an active custom D3D11 media player";
        return false;
    }
    const NativePreflightKey key = CurrentPreflightKey();
    if (std::shared_ptr<NativePreflightTask> task = Preflight.Task()) {
        if (task->Key.Serves(key)) {
            bool failed;
            {
                // Both fields are read under the task's lock so they belong to the same moment.
                // Done without an instance is a failure, while a task that is not done is still
                // running and is kept.
                std::lock_guard<std::mutex> lock(task->Mutex);
                failed = task->Done && !task->Instance;
            }
            if (!failed) return true;  // the running or ready task serves
            if (LogsOn()) Log(L"VIDEO_OUTPUT_NATIVE_PREFLIGHT_RETRY | previous_result=failed");
        }
        CancelNativePreflight();
    }
    const auto build = [this] {
        LibVlcArgumentInputs inputs = ArgumentInputs();
        // Renderer.NativeOutput was found false above, so the flag is set on this local copy to
        // get arguments for the output being prepared, without touching the active one.
        inputs.NativeOutput = true;
        return BuildLibVlcArguments(inputs, true, Environment.Probes);
    };
    switch (Preflight.Schedule(Environment.StartThread, key, build)) {
        case NativePreflight::ScheduleResult::Started:
            if (LogsOn()) Log(L"VIDEO_OUTPUT_NATIVE_PREFLIGHT | scheduled=1 | ui_thread=0");
            return true;
        case NativePreflight::ScheduleResult::BudgetExhausted:
            errorText = L"Native preflight budget exhausted";
            return false;
        case NativePreflight::ScheduleResult::Failed:
            break;
    }
    errorText = L"Could not schedule async native preflight";
    return false;
}

void VlcBackend::CancelNativePreflight() { Preflight.Cancel(Environment.StartThread); }

bool VlcBackend::HasNativePreflight() const { return Preflight.Has(); }

bool VlcBackend::IsNativePreflightReady() const { return Preflight.IsReady(); }

bool VlcBackend::HasNativePreflightFailed() const { return Preflight.HasFailed(); }

bool VlcBackend::IsNativePreflightPrepared() const { return Preflight.IsPrepared(); }

// Tells only whether the task matches the present state; it may still be running or have failed.
bool VlcBackend::IsNativePreflightCurrent() const {
    const std::shared_ptr<NativePreflightTask> task = Preflight.Task();
    return task && task->Key.Serves(CurrentPreflightKey());
}

bool VlcBackend::CommitPreparedNativeOutput(std::wstring& errorText) {
    if (Renderer.NativeOutput) return true;
    // Both tests are needed: a current task may be unfinished, and a prepared one may belong to
    // earlier media. Failing either one is reported for an asynchronous retry instead of building
    // an instance here.
    if (IsNativePreflightCurrent() && IsNativePreflightPrepared()) return SwitchToNativeOutput(errorText);
    errorText = L"Prepared native VLC output is unavailable or stale; async retry required";
    if (LogsOn()) Log(L"VIDEO_OUTPUT_PREPARED_COMMIT_REJECTED | no_sync_preflight=1");
    return false;
}

// Takes the prepared instance out of the task, commits the transition to it and, if that fails,
// commits back to the custom output from the same snapshot. Failures before the commit leave the
// custom output in place.
bool VlcBackend::SwitchToNativeOutput(std::wstring& errorText) {
    if (Renderer.NativeOutput) return true;
    if (!CheckRendererChangeAllowed(errorText, L"native_output")) return false;
    // Captured before anything is changed, because both the commit and a rollback work from it.
    const TransitionSnapshot snapshot = CaptureTransition();
    DetectCurrentTracks(nullptr, nullptr);
    if (IsNativePreflightFailureInjected()) {
        errorText = L"Diagnostic native preflight failure injected; custom playback retained";
        if (LogsOn()) Log(L"VIDEO_OUTPUT_PREFLIGHT | result=injected_failure | custom_retained=1");
        return false;
    }

    PreparedNativeOutput prepared;  // releases an instance the commit did not take
    bool done = false;
    std::uint64_t instanceMs = 0, playerMs = 0;
    if (std::shared_ptr<NativePreflightTask> task = Preflight.Task()) {
        if (!task->Key.Serves(CurrentPreflightKey())) {
            // An outdated task leaves done false, so control reaches the rejection after this
            // block.
            CancelNativePreflight();
        } else {
            std::wstring failure;
            {
                std::lock_guard<std::mutex> lock(task->Mutex);
                done = task->Done;
                if (done && task->Instance) {
                    try {
                        // The arguments are copied before the instance is moved. If the copy
                        // throws, the task still owns its instance and has not been cancelled.
                        prepared.Arguments = task->Arguments;
                    } catch (...) {
                        errorText = L"Could not copy prepared native VLC options";
                        return false;
                    }
                    // Ownership passes to prepared under the lock and before the cancellation
                    // below, so the cancelled task no longer holds the instance that is about to
                    // be committed.
                    prepared.Instance = std::move(task->Instance);
                    instanceMs = task->InstanceMs;
                    playerMs = task->PlayerMs;
                } else if (done) {
                    failure = task->Error;
                }
            }
            // An unfinished task is abandoned here; its worker releases its instance.
            CancelNativePreflight();
            // A finished task without an instance reports its own error, with a general text when
            // it left none. An unfinished one goes on to the next check.
            if (done && !prepared.Instance) {
                errorText = failure.empty() ? L"Async native preflight finished without a usable player" : failure;
                return false;
            }
        }
    }
    // Covers three cases: no task, an outdated task and one that had not finished. None of them
    // builds an instance on this thread.
    if (!done) {
        errorText = L"Prepared native preflight was not consumable; asynchronous retry required";
        if (LogsOn()) Log(L"VIDEO_OUTPUT_PREPARED_COMMIT_REJECTED | sync_fallback_blocked=1");
        return false;
    }
    if (LogsOn()) {
        Log(L"VIDEO_OUTPUT_PREFLIGHT_TIMING | phase=instance | elapsed_ms=" + std::to_wstring(instanceMs) +
            L" | ui_thread=0");
        Log(L"VIDEO_OUTPUT_PREFLIGHT_TIMING | phase=player | elapsed_ms=" + std::to_wstring(playerMs) +
            L" | ui_thread=0");
        Log(L"VIDEO_OUTPUT_PREFLIGHT | result=ready | custom_retained_until_commit=1");
    }

    // Lasts until the method returns, so it covers the rollback as well as the commit.
    // ResizeVideoOutput does nothing while the flag is set.
    RendererChangeScope change(Renderer.ChangeInProgress);
    const std::uint64_t commitStart = Now();
    if (CommitOutputTransition(snapshot, prepared, true, errorText)) {
        if (LogsOn()) {
            Log(L"VIDEO_OUTPUT_TRANSITION_TIMING | phase=commit | elapsed_ms=" + std::to_wstring(Now() - commitStart) +
                L" | ui_thread=1");
            Log(L"VIDEO_OUTPUT_TRANSITION | custom->native | committed | position_restored=queued");
        }
        return true;
    }
    // The commit's error is saved and the rollback writes to a separate string, so the final
    // message can carry both causes.
    const std::wstring first = errorText;
    const std::uint64_t rollbackStart = Now();
    std::wstring second;
    // The same call with false goes back to the custom output, using the snapshot taken at the
    // start.
    const bool restored = CommitOutputTransition(snapshot, prepared, false, second);
    const std::uint64_t rollbackEnd = Now();
    if (restored) {
        errorText = first + L" | custom D3D11 rollback succeeded; native fallback not available";
        if (LogsOn()) Log(L"VIDEO_OUTPUT_TRANSITION | custom->native | failed | custom_rollback=ok | " + first);
    } else {
        errorText = first + L" | custom D3D11 rollback also failed: " + second;
        if (LogsOn()) Log(L"VIDEO_OUTPUT_TRANSITION | custom->native | failed | custom_rollback=failed | " + errorText);
    }
    if (LogsOn())
        Log(L"VIDEO_OUTPUT_TRANSITION_TIMING | phase=failed_commit_and_rollback | commit_ms=" +
            std::to_wstring(rollbackStart - commitStart) + L" | rollback_ms=" +
            std::to_wstring(rollbackEnd - rollbackStart) + L" | ui_thread=1");
    // Returned even after a successful rollback, because the native output that was asked for is
    // not active.
    return false;
}

// Returns 0 both when the count is unavailable and when no picture has been shown yet, so callers
// cannot tell the two apart. The custom output always gives 0 here.
std::uint64_t VlcBackend::GetDisplayedPictures() const {
    // Pending media or a switch waiting for a stop could leave the former media in the player, and
    // its count would be taken for the current one's.
    if (!Renderer.NativeOutput || Player() == nullptr || CurrentPath.empty() || Switch.CurrentMediaToken == 0 ||
        Switch.CurrentMediaToken != Switch.AppliedMediaToken || Switch.PendingMedia || Switch.SwitchWaitingForStop)
        return 0;
    MediaHandle media(libvlc_media_player_get_media(Player()));
    if (!media) return 0;
    libvlc_media_stats_t stats{};
    return libvlc_media_get_stats(media.Get(), &stats) ? static_cast<std::uint64_t>(stats.i_displayed_pictures) : 0;
}

// On the native output a resize reapplies the view mode, and only if the size has changed. The
// custom output receives each call that passes the guard, and forceProbe has an effect only there.
void VlcBackend::ResizeVideoOutput(bool forceProbe) {
    // A release in flight owns the player; a resize sent while a transaction rebuilds
    // the engine would reach a half-built output.
    if (Releasing.Held() || Renderer.ChangeInProgress) return;
    const std::uint64_t start = Now();
    const HWND window = Renderer.VideoWindow;
    RECT client{};
    // A null window or a failed query gives 0 x 0, which is handled below like any other size.
    if (window != nullptr && !GetClientRect(window, &client)) client = RECT{};
    const std::int32_t width = std::max<LONG>(client.right - client.left, 0);
    const std::int32_t height = std::max<LONG>(client.bottom - client.top, 0);
    const bool native = Renderer.NativeOutput;
    const bool logs = LogsOn();
    // A lambda, so the epoch is read anew for the begin and end lines and a change made by the
    // resize shows up between them. The native output reports 0.
    const auto epoch = [this, native] { return native ? 0 : Output.Status().OutputEpoch; };
    const int pendingBefore = IsOutputResizePending() ? 1 : 0;
    if (logs) {
        // Building the line can throw, for instance when memory runs out; catching it here lets
        // the resize below still run.
        try {
            const HMONITOR monitor = window != nullptr ? MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST) : nullptr;
            Log(std::wstring(L"VIDEO_OUTPUT_RESIZE_BEGIN | force_probe=") + (forceProbe ? L"1" : L"0") + L" | native=" +
                (native ? L"1" : L"0") + L" | media=" + (CurrentPath.empty() ? L"0" : L"1") + L" | client=" +
                std::to_wstring(width) + L"x" + std::to_wstring(height) + L" | monitor=" +
                std::to_wstring(reinterpret_cast<std::uintptr_t>(monitor)) + L" | output_epoch=" +
                std::to_wstring(epoch()) + L" | thread=" + std::to_wstring(GetCurrentThreadId()) +
                L" | pending_before=" + std::to_wstring(pendingBefore));
        } catch (...) {
            // The begin line is diagnostics only.
        }
    }
    if (native) {
        // Repeated calls with an unchanged client size stop here, so ApplyViewMode is not run
        // again for them.
        if (width != Renderer.LastResizeWidth || height != Renderer.LastResizeHeight) {
            Renderer.LastResizeWidth = width;
            Renderer.LastResizeHeight = height;
            // Reset before ApplyViewMode runs, so the scale applied for the old size no longer
            // stands as the current one.
            Settings.AppliedVideoScale = -1.0f;
            ApplyViewMode();
        }
    } else {
        Output.Resize(forceProbe);
    }
    if (!logs) return;
    try {
        // Read after the resize, so the line shows its outcome. On the native path these fields
        // still come from the custom output object.
        const VideoOutputStatus status = Output.Status();
        const int pendingAfter = IsOutputResizePending() ? 1 : 0;
        const std::uint64_t fullscreenYields = 0;  // the output counts none
        const std::uint64_t resizeFailures = status.Resize.FailureCount;
        // The cast prints a negative result code as its unsigned 32-bit value; -1 would appear as
        // 4294967295.
        const std::uint32_t resizeResult = static_cast<std::uint32_t>(status.Resize.BackBufferError);
        Log(L"VIDEO_OUTPUT_RESIZE_END | elapsed_ms=" + std::to_wstring(Now() - start) + L" | output_epoch=" +
            std::to_wstring(epoch()) + L" | pending_after=" + std::to_wstring(pendingAfter) + L" | advanced_color=" +
            (status.Display.AdvancedColorEnabled ? L"1" : L"0") + L" | probe_fresh=" +
            (status.Display.ProbeFresh ? L"1" : L"0") + L" | bits_per_color=" +
            std::to_wstring(status.Display.BitsPerColor) + L" | color_space=" +
            std::to_wstring(status.Display.ColorSpace) + L" | peak_nits=" + std::to_wstring(status.Display.PeakNits) +
            L" | fullscreen_yields=" + std::to_wstring(fullscreenYields) + L" | resize_failures=" +
            std::to_wstring(resizeFailures) + L" | resize_hr=" + std::to_wstring(resizeResult) + L" | swap=" +
            std::to_wstring(status.SwapChainWidth) + L"x" + std::to_wstring(status.SwapChainHeight));
    } catch (...) {
        // The end line is diagnostics only.
    }
}
