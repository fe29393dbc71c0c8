// Construction, destruction, Initialize and Shutdown of the output session, its settings
// and its status.
#include "video/D3D11VideoOutput.h"

#include "diagnostics/DiagnosticsSession.h"
#include "video/VideoFailureText.h"
#include "video/VideoResizeStep.h"

using Microsoft::WRL::ComPtr;

namespace {

// Output epochs of the process: the first session gets 1, 0 means no session.
std::atomic<std::uint64_t> nextOutputEpoch{1};

// Keyed sharing stays on unless the value begins with 0. GetEnvironmentVariableW returns the
// length without the terminator when the value fits, else the size it needs: "0" gives 1 and turns
// sharing off, an unset or empty value gives 0 and an eight-character one gives 9, and these leave
// it on.
bool KeyedSharingFromEnvironment() {
    wchar_t value[8] = {};
    const DWORD length = GetEnvironmentVariableW(L"Q9_VIDEO_D3D11_KEYED", value, 8);
    const bool turnedOff = length >= 1 && length <= 7 && value[0] == L'0';
    return !turnedOff;
}

const wchar_t* CarrierName(OutputCarrier carrier) {
    switch (carrier) {
        case OutputCarrier::Pq:
            return L"RGB10_PQ_BT2020";
        case OutputCarrier::ScRgb:
            return L"FP16_SCRGB";
        default:
            return L"RGBA8_SDR";
    }
}

}  // namespace

D3D11VideoOutput::D3D11VideoOutput() : D3D11VideoOutput(SystemVideoOutputPlatform::Instance()) {}

D3D11VideoOutput::D3D11VideoOutput(VideoOutputPlatform& platform, const Clock& clock)
    : Platform(platform), Ticks(clock), Devices(platform) {}

D3D11VideoOutput::~D3D11VideoOutput() { Shutdown(); }

// The old session is closed first, and a failure past the window check closes again, so false
// means no session, no epoch and no half-made devices.
bool D3D11VideoOutput::Initialize(HWND window, std::wstring& error) {
    // Read before Shutdown, so the time since InitializedTick also covers closing the old session.
    const std::uint64_t startTick = Ticks.Now();
    Shutdown();
    if (!IsWindow(window)) {
        error = L"The video surface window is not valid.";
        return false;
    }
    Shared.KeyedSharing = KeyedSharingFromEnvironment();
    // Shutdown cleared Current, so these are set after it, and the monitor before Devices.Create,
    // whose callback probes the surface's monitor.
    Current.SurfaceWindow = window;
    Current.HostWindow = GetParent(window);
    Current.CurrentMonitor = Platform.MonitorFromWindow(window);

    if (!Devices.Create(
            window, Configured.Gpu, [this] { return ProbeDisplay(); }, error) ||
        !CreateShaders(error)) {
        Shutdown();
        return false;
    }

    Current.InitializedTick = startTick;
    // fetch_add returns the value before the increment: the first session gets 1 and the next 2. A
    // failed attempt has returned above and uses up no number.
    Current.OutputEpoch = nextOutputEpoch.fetch_add(1);
    // A fault of an earlier session must not hide the first fault of this one.
    OutputFaulted.store(false);
    FaultPosted.store(false);
    Resize(false);

    // Logged last because CreateShaders may have moved the carrier from PQ to scRGB.
    if (Configured.Diagnostics != nullptr) {
        Configured.Diagnostics->LogOrBuffer(std::wstring(L"HDR_OUTPUT_CARRIER | format=") +
                                            CarrierName(Devices.Carrier.load()) + L" | linear_ui_composition=" +
                                            (Devices.IsLinear() ? L"1" : L"0"));
    }
    return true;
}

// The frame programs, the sampler and, on a PQ carrier, either the encoder or the fallback must
// succeed. The HLG, backdrop, caption and glass programs have no result checked here, and the
// session opens without them.
bool D3D11VideoOutput::CreateShaders(std::wstring& error) {
    // The sources are asked for first: a platform may time the build from here.
    const VideoShaderSources& sources = Platform.ShaderSources();
    const ShaderCompiler compiler;
    const ProgramBuild build{compiler, Devices.HostDevice.Get(), sources};
    if (!Frames.Create(build, error)) return false;
    if (Devices.IsPq()) {
        ComPtr<ID3DBlob> messages;
        bool compiled = false;
        const HRESULT hr = Frames.CreatePqEncoder(build, messages, compiled);
        // Without the PQ encoder the session carries FP16 scRGB instead.
        if (FAILED(hr) && !FallBackToScRgb()) {
            // compiled separates two failures: while it is false the compiler's messages explain
            // the error, otherwise the source compiled and a later step failed, so only the
            // HRESULT is passed on.
            error = FormatShaderCompileFailure(L"HDR10 final compositor", hr, compiled ? nullptr : messages.Get());
            return false;
        }
    }
    Frames.CreateHlgProgram(build);
    Backdrop.CreatePrograms(build);
    Captions.CreatePrograms(build);
    Glass.CreatePrograms(build);
    return Frames.CreateSampler(build.Device, error);
}

// The encoder is dropped only when the carrier really left PQ, while the answer is that of
// Devices. A carrier that was not PQ before leaves the programs alone.
bool D3D11VideoOutput::FallBackToScRgb() {
    const bool wasPq = Devices.IsPq();
    const bool fellBack = Devices.FallBackToScRgb();
    if (wasPq && !Devices.IsPq()) Frames.SceneToPqShader.Reset();
    return fellBack;
}

// Tears down from the top: back buffer and programs before the swap chain, the swap chain before
// the devices. Current is cleared last because each step passes on its OutputEpoch. Initialize
// also runs this on an output that never had a session.
void D3D11VideoOutput::Shutdown() {
    SetHostHdrRequested(false);
    DestroyEndpointProtector();  // it never outlives the devices

    auto step = [this](const char* stage, auto&& body) {
        return RunVideoResizeStep(Configured.Diagnostics, Ticks, Current.OutputEpoch, stage, body);
    };
    // Deferred so that the wait for a frame libVLC is drawing falls inside a timed step.
    std::unique_lock<std::mutex> renderLock(RenderMutex, std::defer_lock);
    step("shutdown_render_mutex_acquire", [&] { renderLock.lock(); });
    step("shutdown_release_shared_texture", [&] {
        // ReleaseSharedTexture takes CallbackStatusMutex itself, and std::mutex is not recursive,
        // so the lock below must follow it. The call keeps a pending renderer report, which is
        // then dropped here because no frame of this session will present it.
        ReleaseSharedTexture();
        std::lock_guard<std::mutex> statusLock(CallbackStatusMutex);
        Callbacks.Pending = CallbackStatus::PendingRendererStatus{};
    });
    step("shutdown_release_backdrop_and_glass", [&] {
        ResetLuminanceSampler();
        ReleaseBackdropCapture();
        ReleaseGlassTargets();
    });
    step("shutdown_release_caption_and_glass_pipeline", [&] {
        Captions.ReleasePrograms();
        Glass.ReleasePrograms();
    });
    step("shutdown_release_backbuffer_and_shaders", [&] {
        Devices.ReleaseBackBuffer();
        Frames.Release();
        Backdrop.ReleasePrograms();
    });
    step("shutdown_release_swapchain", [&] { Devices.ReleaseSwapChain(); });
    step("shutdown_release_d3d_devices", [&] { Devices.ReleaseDevices(); });
    // The report lock and FactoryMutex are each taken with no other lock held, so RenderMutex is
    // let go first.
    renderLock.unlock();
    step("shutdown_reset_callbacks", [&] { Reports.Clear(); });
    std::unique_lock<std::mutex> factoryLock(Display.FactoryMutex, std::defer_lock);
    step("shutdown_dxgi_factory_mutex_acquire", [&] { factoryLock.lock(); });
    step("shutdown_release_dxgi_factory", [&] { Display.CachedFactory.Reset(); });
    factoryLock.unlock();
    // libVLC's callbacks read the session under RenderMutex.
    renderLock.lock();
    ForgetSession();
}

// Shutdown calls this with RenderMutex held. The pipeline is unbound first because a view still
// bound to the context would keep its texture alive after the pointers are reset.
void D3D11VideoOutput::ReleaseSharedTexture() {
    // libVLC leaves its render target and programs bound to its context.
    UnbindPipeline(Devices.VlcContext.Get());
    ReleaseHostHdrProcessor();
    Presents.ResetGaps();
    ReleaseCaptionPlane();
    {
        std::lock_guard<std::mutex> statusLock(CallbackStatusMutex);
        Callbacks.ContentFormat.store(0);
        // A pending renderer report stays for the frame it came with.
        Callbacks.Pending.ReportBytePending = false;
        Callbacks.ReportBytePublished = false;
        Callbacks.StreamMetadata = CallbackStatus::StreamHdr10Metadata{};
    }
    ReleaseBackdropCapture();
    Shared.Release();
}

// With OutputEpoch back at 0, requests that carry the old epoch no longer match. Configured is not
// touched, so the settings reach the next session, whereas the FP16 permission ends with this one.
void D3D11VideoOutput::ForgetSession() {
    Current = Session{};
    InsideFrame.store(false);
    Fp16CallbackAllowed.store(false);
    Presents.LastPresentedFrameSize.store(0);
    Devices.ForgetSession();
    Display.ForgetSession();
    Resizing.ForgetSession();
}

void D3D11VideoOutput::SetDiagnostics(DiagnosticsSession* diagnostics) { Configured.Diagnostics = diagnostics; }

void D3D11VideoOutput::SetGpuPreference(GpuPreference preference) { Configured.Gpu = preference; }

void D3D11VideoOutput::SetViewMode(std::int32_t mode) { Configured.ViewMode.store(mode); }

void D3D11VideoOutput::SetAspects(float storageAspect, float displayAspect) {
    Configured.StorageAspect.store(storageAspect);
    Configured.DisplayAspect.store(displayAspect);
}

void D3D11VideoOutput::SetLastFrameCapture(bool enabled, std::uint32_t intervalMs) {
    // The interval goes first: a thread that sees Enabled turn true then also finds the new
    // interval.
    Backdrop.IntervalMs.store(intervalMs);
    Backdrop.Enabled.store(enabled);
}

void D3D11VideoOutput::SetFp16CallbackAllowed(bool allowed) { Fp16CallbackAllowed.store(allowed); }

void D3D11VideoOutput::SetPresentHold(bool suspended, std::uint64_t graceUntil) {
    // The grace tick goes first: once presents are seen to resume it is already in place, so the
    // first of them can skip the wait for the vertical blank.
    Presents.GraceUntil.store(graceUntil);
    Presents.Suspended.store(suspended);
}

void D3D11VideoOutput::SetHostHdrRequested(bool requested) { HostHdr.SetRequested(requested); }

// The lock keeps the fields of Callbacks consistent with each other. Atomics of the other parts
// are loaded one by one while libVLC's thread may run, so the counters need not belong to the same
// frame.
VideoOutputStatus D3D11VideoOutput::Status() const {
    VideoOutputStatus status;
    std::lock_guard<std::mutex> statusLock(CallbackStatusMutex);
    status.OutputEpoch = Current.OutputEpoch;
    status.InitializedTick = Current.InitializedTick;
    status.SurfaceWindow = Current.SurfaceWindow;
    status.HostWindow = Current.HostWindow;
    status.Monitor = Current.CurrentMonitor;
    status.AdapterName = Devices.AdapterName;

    status.Gpu = Configured.Gpu;
    status.ViewMode = Configured.ViewMode.load();
    status.StorageAspect = Configured.StorageAspect.load();
    status.DisplayAspect = Configured.DisplayAspect.load();
    status.CaptureEnabled = Backdrop.Enabled.load();
    status.CaptureIntervalMs = Backdrop.IntervalMs.load();

    status.Carrier = Devices.Carrier.load();
    status.HdrColorSpaceApplied = Devices.HdrColorSpaceApplied.load();
    status.SwapChainWidth = Devices.SwapChainWidth;
    status.SwapChainHeight = Devices.SwapChainHeight;
    status.KeyedSharing = Shared.KeyedSharing;
    status.SharedTextureReuses = Shared.ReuseCount.load();
    status.SharedTextureWidth = Shared.Width.load();
    status.SharedTextureHeight = Shared.Height.load();
    status.SharedTextureError = Shared.Error.load();
    status.ContentFormat = Callbacks.ContentFormat.load();
    status.FrameInvalid = Backdrop.FrameInvalid.load();
    status.PresentedFrames = Presents.PresentedFrames.load();
    status.PresentsSuspended = Presents.Suspended.load();
    status.PresentGraceUntil = Presents.GraceUntil.load();
    status.LastPresentResult = Presents.LastPresentResult.load();
    status.DeviceRemovedReason = Presents.DeviceRemovedReason.load();
    status.Timing = Presents.Timing();
    status.Fault = Fault.load();
    for (std::size_t i = 0; i < kOutputCallbackKinds; ++i) status.CallbackCounts[i] = CallbackCounts[i].load();

    // This group and those below are filled by position: the order must match the members in
    // VideoOutputStatus, and two neighbours of one type that change places still compile.
    status.Display = {Display.ProbeFresh.load(), Display.AdvancedColorEnabled, Display.AdvancedColorValid,
                      Display.ColorSpace.load(), Display.BitsPerColor.load(),  Display.PeakNits.load(),
                      Display.DisplayHdr.load(), Devices.DisplayHdrAtInit,     Display.SdrWhiteScale.load()};
    status.Resize = {Resizing.InProgress.load(),          Resizing.ProbeCommitMissed,
                     Resizing.DisplayTransitionPending,   Resizing.FailureCount.load(),
                     Resizing.ConsecutiveFailures.load(), Devices.BackBufferError,
                     Resizing.GuardPresents.load()};
    status.Glass = {Glass.Request().Requested, Glass.ShadersReady, Glass.CompositeCount.load(), Glass.Error.load()};
    status.Luminance = {
        Luminance.Measured,        Luminance.Top,           Luminance.Bottom,         Luminance.SourceWidth,
        Luminance.SourceHeight,    Luminance.State,         Luminance.Samples.load(), Luminance.BusyCount.load(),
        Luminance.Failures.load(), Luminance.DecodeMode,    Luminance.SourceFormat,   Luminance.StagingFormat,
        Luminance.LastResult,      Luminance.InputTransfer, Luminance.OutputTransfer, Luminance.PqOutput};
    status.HostHdr = {HostHdr.RequestGeneration.load(), HostHdr.PresentedGeneration.load(),
                      HostHdr.FailedGeneration.load(), HostHdr.Error.load()};
    status.Renderer = {Callbacks.StatusKnown,         Callbacks.StatusVsrActive,
                       Callbacks.StatusHdrActive,     Callbacks.StatusGeneration.load(),
                       Callbacks.ReportBytePublished, Callbacks.ReportByte};
    return status;
}
