// Engine start-up: the cold start on a worker, its attachment, and the synchronous start.
#include "engine/VlcBackend.h"

#include "engine/RuntimeEnvironment.h"
#include "mainwindow/EnvironmentSwitches.h"

#include <exception>
#include <utility>

namespace {

std::atomic<int> g_UnfinishedColdStarts{0};
std::atomic<std::uint64_t> g_NextStartupTaskId{1};

std::uint64_t Tick() { return GetTickCount64(); }

// The budget slot is given back on every path out of the worker, an exception included.
struct ColdStartSlot {
    ~ColdStartSlot() { g_UnfinishedColdStarts.fetch_sub(1); }
};

bool ClaimColdStartSlot() {
    int count = g_UnfinishedColdStarts.load();
    while (count < VlcBackend::kColdStartLimit) {
        if (g_UnfinishedColdStarts.compare_exchange_weak(count, count + 1)) return true;
    }
    return false;
}

libvlc_instance_t* NewInstance(const std::vector<std::string>& options) {
    std::vector<const char*> argv;
    argv.reserve(options.size());
    for (const std::string& option : options) argv.push_back(option.c_str());
    return libvlc_new(static_cast<int>(argv.size()), argv.data());
}

}  // namespace

void VlcBackend::ApplyArgumentDecisions(const LibVlcArguments& arguments) {
    Output.SetFp16CallbackAllowed(arguments.Fp16CallbackAuthorized);
    ConfigurationSummary = arguments.Summary;
    HdrFailure.Clear();
    Sw420Failure.Clear();
    Sw420Active = arguments.Sw420Vsr;
    HdrGenerateActive = arguments.HdrGenerate;
}

bool VlcBackend::Initialize(HWND videoWindow, bool vsrRequested, bool hdrRequested, std::wstring& errorText,
                            bool keepNative) {
    if (!IsAsyncReleaseDone()) {
        errorText = L"Previous VLC release has not completed";
        return false;
    }
    const bool wasNative = NativeOutput;
    Teardown();
    VideoWindow = videoWindow;
    NativeOutput = EnvFlagIsOne(L"Q9_VIDEO_NATIVE_OUTPUT") || (keepNative && wasNative);
    ResetVsrObservations();
    VsrRequested = vsrRequested;
    HdrRequested = hdrRequested;

    if (!NativeOutput) {
        std::wstring outputError;
        bool ready = false;
        try {
            ready = RunBackendStep(Diagnostics, L"initialize_custom_d3d11_output",
                                   [this, &outputError] { return Output.Initialize(VideoWindow, outputError); });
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
            NativeOutput = true;
            if (DiagnosticsSession* diagnostics = Diagnostics) {
                diagnostics->LogOrBuffer(L"D3D11_CUSTOM_STARTUP_FAILED | " + outputError);
                diagnostics->LogOrBuffer(L"VLC_NATIVE_INIT_FALLBACK | reason=custom_D3D11_init_failed");
            }
            errorText.clear();
        }
    }

    const LibVlcArguments arguments = BuildLibVlcArguments(*this, NativeOutput, Probes);
    ApplyArgumentDecisions(arguments);

    if (!ClaimColdStartSlot()) {
        Output.Shutdown();
        errorText = L"Too many unfinished libVLC initializations. Retry after the previous startup exits.";
        if (DiagnosticsSession* diagnostics = Diagnostics) diagnostics->LogOrBuffer(L"VLC_STARTUP_WORKER_BUDGET | result=rejected | limit=3");
        return false;
    }

    auto task = std::make_shared<StartupTask>();
    task->Id = g_NextStartupTaskId.fetch_add(1);
    task->ParentWindow = videoWindow != nullptr ? GetParent(videoWindow) : nullptr;
    Startup = task;

    StartupArguments* block = nullptr;
    try {
        block = new StartupArguments{task, arguments.Options};
    } catch (...) {
    }
    if (block == nullptr || !StartThread(&VlcBackend::StartupThreadProc, block)) {
        // A start that never began is a failed start: nothing is left half under way.
        delete block;
        g_UnfinishedColdStarts.fetch_sub(1);
        Startup.reset();
        Output.Shutdown();
        errorText = L"The libVLC start-up thread could not be created.";
        if (DiagnosticsSession* diagnostics = Diagnostics) diagnostics->LogOrBuffer(L"VLC_STARTUP_WORKER | result=thread_create_failed");
        return false;
    }
    return true;
}

DWORD WINAPI VlcBackend::StartupThreadProc(void* argument) {
    auto* block = static_cast<StartupArguments*>(argument);
    {
        ColdStartSlot slot;
        RunColdStartup(*block);
    }
    delete block;
    return 0;
}

void VlcBackend::RunColdStartup(StartupArguments& arguments) {
    StartupTask& task = *arguments.Task;
    libvlc_instance_t* instance = nullptr;
    std::wstring errorText;
    const std::uint64_t t0 = Tick();
    std::uint64_t t1 = t0, t2 = t0, t3 = t0;
    try {
        EnsureVlcRuntimeEnvironment();
        t1 = Tick();
        t2 = Tick();
        instance = NewInstance(arguments.Options);
        t3 = Tick();
        if (instance == nullptr) errorText = L"libVLC 4 failed during cold background initialization";
    } catch (const std::exception&) {
        errorText = L"Exception during libVLC cold initialization";
    } catch (...) {
        errorText = L"Unexpected exception during libVLC cold initialization";
    }
    {
        std::unique_lock<std::mutex> lock(task.Mutex);
        if (task.Abandoned) {
            lock.unlock();
            if (instance != nullptr) libvlc_release(instance);
            return;
        }
        task.RuntimeSetupMs = t1 - t0;
        task.LibvlcNewMs = t3 - t2;
        task.WorkerTotalMs = t3 - t0;
        task.Instance = instance;
        task.ErrorText = std::move(errorText);
        task.Done = true;
    }
    if (!task.Abandoned) PostMessageW(task.ParentWindow, WM_APP_VLC_STARTUP_DONE, static_cast<WPARAM>(task.Id), 0);
}

bool VlcBackend::AttachPreparedInstance(std::uint64_t taskId, std::wstring& errorText) {
    std::shared_ptr<StartupTask> task = Startup;
    if (!task || task->Id != taskId) return false;
    std::wstring workerError;
    {
        std::lock_guard<std::mutex> lock(task->Mutex);
        if (!task->Done) return false;
        workerError = task->ErrorText;
        Instance = std::exchange(task->Instance, nullptr);
    }
    if (DiagnosticsSession* diagnostics = Diagnostics) {
        diagnostics->LogOrBuffer(L"VLC_INIT_WORKER | runtime_setup_ms=" + std::to_wstring(task->RuntimeSetupMs) +
                                 L" | libvlc_new_ms=" + std::to_wstring(task->LibvlcNewMs) +
                                 L" | worker_total_ms=" + std::to_wstring(task->WorkerTotalMs));
    }
    Startup.reset();
    errorText = workerError;
    if (Instance == nullptr) {
        Output.Shutdown();
        return false;
    }
    bool created = false;
    try {
        created = RunBackendStep(Diagnostics, L"attach_prepared_libvlc_instance",
                                 [this, &errorText] { return CreatePlayer(errorText); });
    } catch (...) {
        errorText = L"Exception while attaching prepared libVLC player";
    }
    if (created) return true;
    ReleasePlayer();
    Output.Shutdown();
    return false;
}

bool VlcBackend::CreateInstance(std::wstring& errorText) {
    EnsureVlcRuntimeEnvironment();
    const LibVlcArguments arguments = BuildLibVlcArguments(*this, NativeOutput, Probes);
    ApplyArgumentDecisions(arguments);
    Instance = NewInstance(arguments.Options);
    if (Instance == nullptr) {
        errorText = L"libVLC 4 could not initialize. Check the pinned DLLs/plugins and D3D11 output.";
        return false;
    }
    return CreatePlayer(errorText);
}
