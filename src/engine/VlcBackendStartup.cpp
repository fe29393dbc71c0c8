// Engine start-up: the cold start on a worker, its attachment, and the synchronous start.
#include "engine/VlcBackend.h"

#include "common/EnvironmentSwitches.h"
#include "engine/RuntimeEnvironment.h"

#include <utility>

// Brings libVLC up either on a worker thread or directly on the calling thread. For the worker
// path, Initialize clears the old engine, settles the video output and hands the options over; its
// success means only that the start is under way. AttachPreparedInstance later collects the
// finished instance by task id and creates the player on it. CreateInstance does both steps in one
// blocking call. Each path gathers inputs, builds the arguments and records the resulting
// decisions before an instance is created, and the output must be settled first because the inputs
// read its status.
LibVlcArgumentInputs VlcBackend::ArgumentInputs() const {
    LibVlcArgumentInputs inputs;
    inputs.VsrRequested = Renderer.VsrRequested;
    inputs.HdrRequested = Renderer.HdrRequested;
    inputs.StrictVsrReconfigure = Renderer.StrictVsrReconfigure;
    inputs.NativeOutput = Renderer.NativeOutput;
    inputs.HdrColorSpaceApplied = Output.Status().HdrColorSpaceApplied;
    inputs.Sw420Disabled = Renderer.Sw420Disabled;
    inputs.AudioOutput = Settings.AudioOutputRequest.load();
    inputs.AudioClock = Settings.AudioClockRequest.load();
    inputs.Diagnostics = Diagnostics();
    return inputs;
}

// Keeps the renderer, output and observation state in step with the arguments just built, so it
// belongs after each build and before the options are used.
void VlcBackend::ApplyArgumentDecisions(const LibVlcArguments& arguments) {
    Output.SetFp16CallbackAllowed(arguments.Fp16CallbackAuthorized);
    Renderer.ConfigurationSummary = arguments.Summary;
    Observed.BeginInstance(arguments.HdrGenerate, arguments.Sw420Vsr);
}

bool VlcBackend::Initialize(HWND videoWindow, bool vsrRequested, bool hdrRequested, std::wstring& errorText,
                            bool keepNative) {
    // Checked before anything is changed, so a refused call leaves the current engine as it was.
    if (!IsAsyncReleaseDone()) {
        errorText = L"Previous VLC release has not completed";
        return false;
    }
    // Read before the assignment below overwrites it; keepNative preserves native output only if
    // it was already in use.
    const bool wasNative = Renderer.NativeOutput;
    Teardown();
    Renderer.VideoWindow = videoWindow;
    Renderer.NativeOutput = EnvFlagIsOne(L"Q9_VIDEO_NATIVE_OUTPUT") || (keepNative && wasNative);
    Observed.ClearVsrObservations();
    Renderer.VsrRequested = vsrRequested;
    Renderer.HdrRequested = hdrRequested;

    if (!Renderer.NativeOutput) {
        // Kept apart from errorText, since a failure here normally leads to the native fallback
        // and not to an error for the caller.
        std::wstring outputError;
        bool ready = false;
        try {
            ready = TimedStep(L"initialize_custom_d3d11_output",
                              [this, &outputError] { return Output.Initialize(Renderer.VideoWindow, outputError); });
        } catch (...) {
            // An output that throws counts as one that could not open.
            outputError = L"Exception while initializing the custom Direct3D 11 output";
        }
        if (!ready) {
            Output.Shutdown();
            // The user asked for a GPU that is absent: that is for the main window to decide.
            if (outputError.find(L"Requested GPU class was not found") != std::wstring::npos) {
                errorText = outputError;
                return false;
            }
            Renderer.NativeOutput = true;
            if (DiagnosticsSession* diagnostics = Diagnostics()) {
                diagnostics->LogOrBuffer(L"D3D11_CUSTOM_STARTUP_FAILED | " + outputError);
                diagnostics->LogOrBuffer(L"VLC_NATIVE_INIT_FALLBACK | reason=custom_D3D11_init_failed");
            }
            errorText.clear();
        }
    }

    // Built only now, because the fallback above may have changed NativeOutput.
    LibVlcArguments arguments = BuildLibVlcArguments(ArgumentInputs(), Renderer.NativeOutput, Environment.Probes);
    ApplyArgumentDecisions(arguments);

    const HWND parent = videoWindow != nullptr ? GetParent(videoWindow) : nullptr;
    // The options are moved out here, so the decisions had to be applied before this.
    switch (Startup.Begin(Environment.StartThread, parent, std::move(arguments.Options))) {
    case ColdStart::BeginResult::Started:
        return true;
    case ColdStart::BeginResult::BudgetExhausted:
        // The output opened above would otherwise stay open with no start to use it.
        Output.Shutdown();
        errorText = L"Too many unfinished libVLC initializations. Retry after the previous startup exits.";
        if (DiagnosticsSession* diagnostics = Diagnostics())
            diagnostics->LogOrBuffer(L"VLC_STARTUP_WORKER_BUDGET | result=rejected | limit=3");
        return false;
    case ColdStart::BeginResult::NoThread:
        break;
    }
    Output.Shutdown();
    errorText = L"The libVLC start-up thread could not be created.";
    if (DiagnosticsSession* diagnostics = Diagnostics())
        diagnostics->LogOrBuffer(L"VLC_STARTUP_WORKER | result=thread_create_failed");
    return false;
}

// False has two meanings: no finished result for this task, which leaves errorText untouched, or a
// failed attach, which shuts the output down.
bool VlcBackend::AttachPreparedInstance(std::uint64_t taskId, std::wstring& errorText) {
    std::optional<ColdStartResult> result = Startup.TakeFinished(taskId);
    if (!result) return false;
    Objects.Instance = std::move(result->Instance);
    if (DiagnosticsSession* diagnostics = Diagnostics()) {
        diagnostics->LogOrBuffer(L"VLC_INIT_WORKER | runtime_setup_ms=" + std::to_wstring(result->RuntimeSetupMs) +
                                 L" | libvlc_new_ms=" + std::to_wstring(result->LibvlcNewMs) +
                                 L" | worker_total_ms=" + std::to_wstring(result->WorkerTotalMs));
    }
    // Taken over before the instance is checked, so a failed start reports the worker's reason.
    errorText = result->ErrorText;
    if (!Objects.Instance) {
        Output.Shutdown();
        return false;
    }
    bool created = false;
    // An exception from the player's creation fails the attach like a refusal does.
    try {
        created = TimedStep(L"attach_prepared_libvlc_instance", [this, &errorText] { return CreatePlayer(errorText); });
    } catch (...) {
        errorText = L"Exception while attaching prepared libVLC player";
    }
    if (created) return true;
    // Creation may have stopped halfway, so the player is released before the output is closed.
    ReleasePlayer();
    Output.Shutdown();
    return false;
}

// The environment is prepared before the instance is created. On failure this method undoes
// nothing itself and leaves the clean-up to its caller.
bool VlcBackend::CreateInstance(std::wstring& errorText) {
    EnsureVlcRuntimeEnvironment();
    const LibVlcArguments arguments = BuildLibVlcArguments(ArgumentInputs(), Renderer.NativeOutput, Environment.Probes);
    ApplyArgumentDecisions(arguments);
    Objects.Instance = NewLibVlcInstance(arguments.Options);
    if (!Objects.Instance) {
        errorText = L"libVLC 4 could not initialize. Check the pinned DLLs/plugins and D3D11 output.";
        return false;
    }
    return CreatePlayer(errorText);
}
