// The display probe and the swap-chain resize of the output, on the user-interface thread.
#include "common/AppMessageIds.h"
#include "video/D3D11VideoOutput.h"

#include "diagnostics/DiagnosticsSession.h"
#include "video/DisplayProbe.h"
#include "video/VideoResizeStep.h"

#include <cmath>

using Microsoft::WRL::ComPtr;

namespace {

// Both the full-range and the studio-range PQ BT.2020 spaces count as HDR10. Other spaces, linear
// scRGB among them, count as not HDR.
bool IsHdr10ColorSpace(DXGI_COLOR_SPACE_TYPE space) {
    return space == DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020 || space == DXGI_COLOR_SPACE_RGB_STUDIO_G2084_NONE_P2020;
}

// Whole nits, rounded; NaN, zero and negative give 0 and a huge value the largest count.
std::uint32_t WholeNits(float luminance) {
    // The negated comparison is what catches NaN: every ordered comparison with NaN is false, so
    // luminance <= 0.0f would let it through to the cast.
    if (!(luminance > 0.0f)) return 0;
    const double rounded = static_cast<double>(luminance) + 0.5;
    // Tested before the cast, since converting a double outside the range of the integer type is
    // undefined. In the normal range, 1499.6 becomes 1500.1 and is cut to 1500, while 0.4 becomes
    // 0.9 and gives 0.
    if (rounded >= 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(rounded);
}

}  // namespace

// Returns the HDR state of the display under the surface window. An early exit returns the state
// stored by an earlier probe, so the caller must read ProbeFresh to tell a new answer from an old
// one.
bool D3D11VideoOutput::ProbeDisplay() {
    // Cleared before the first exit, so a probe that stops at any step leaves the old values
    // marked as not fresh.
    Display.ProbeFresh.store(false);
    Display.AdvancedColorValid = false;
    bool answer = Display.DisplayHdr.load();
    DisplayProbeTrace trace(Ticks);
    trace.Begin(Configured.Diagnostics, Current.OutputEpoch, nullptr);
    auto step = [this](const char* stage, auto&& body) {
        return RunDisplayProbeStep(Configured.Diagnostics, Ticks, Current.OutputEpoch, stage, body);
    };

    const HWND surface = Current.SurfaceWindow;
    if (surface == nullptr) {
        trace.Outcome = L"no_window";
        return answer;
    }
    const HMONITOR monitor = step("monitor_from_window", [&] { return Platform.MonitorFromWindow(surface); });
    if (monitor == nullptr) {
        trace.Outcome = L"monitor_not_found";
        return answer;
    }
    trace.SetTarget(monitor);
    // The advanced colour state belongs to one monitor. On the same monitor the last value stays
    // but is marked not valid until the configuration probe finds the display again; on another
    // monitor it is dropped.
    if (monitor != Display.ProbedMonitor) {
        Display.AdvancedColorEnabled = false;
        Display.AdvancedColorValid = false;
        Display.ProbedMonitor = monitor;
    }

    // Only tried, so the thread that probes never waits for another holder of the factory. Once
    // taken, the lock is held until return, because the enumeration below goes through
    // CachedFactory.
    std::unique_lock<std::mutex> factoryLock(Display.FactoryMutex, std::defer_lock);
    if (!step("dxgi_factory_mutex_acquire", [&] { return factoryLock.try_lock(); })) {
        trace.Outcome = L"factory_mutex_busy";
        return answer;
    }
    // A DXGI factory keeps the adapters and outputs it saw when it was created. After a display
    // change it is no longer current and has to be replaced, or the search below would run over
    // the old set.
    const bool current = Display.CachedFactory != nullptr && step("dxgi_factory_is_current", [&] {
                             return Platform.IsCurrent(Display.CachedFactory.Get()) != FALSE;
                         });
    if (!current) {
        const HRESULT hr = step("create_dxgi_factory", [&] {
            Display.CachedFactory.Reset();
            return Platform.CreateDxgiFactory(&Display.CachedFactory);
        });
        // A success code without a factory is treated as a failure too. The empty cache makes the
        // next probe try to create one again.
        if (FAILED(hr) || Display.CachedFactory == nullptr) {
            Display.CachedFactory.Reset();
            trace.Outcome = L"factory_create_failed";
            return answer;
        }
    }

    ComPtr<IDXGIAdapter1> adapter;
    ComPtr<IDXGIOutput> output;
    bool matched = false;
    // Walks the outputs of each adapter until one shows the wanted monitor. A failed enumeration
    // call, normally the index past the end, closes its loop. If adapter 0 has two outputs and the
    // monitor is the first output of adapter 1, output indexes 0, 1 and 2 are asked of adapter 0,
    // then index 0 of adapter 1 matches and ends both loops.
    for (UINT adapterIndex = 0; !matched; ++adapterIndex) {
        const HRESULT adapterResult = step("enum_dxgi_adapter", [&] {
            adapter.Reset();
            return Platform.EnumAdapters1(Display.CachedFactory.Get(), adapterIndex, &adapter);
        });
        if (FAILED(adapterResult)) break;
        for (UINT outputIndex = 0; !matched; ++outputIndex) {
            const HRESULT outputResult = step("enum_dxgi_output", [&] {
                output.Reset();
                return Platform.EnumOutputs(adapter.Get(), outputIndex, &output);
            });
            if (FAILED(outputResult)) break;
            DXGI_OUTPUT_DESC desc = {};
            // An output whose description can't be read counts as not matching, and the search
            // goes on with the next one.
            matched =
                SUCCEEDED(step("get_dxgi_output_desc", [&] { return Platform.GetOutputDesc(output.Get(), &desc); })) &&
                desc.Monitor == monitor;
            if (!matched) output.Reset();
        }
    }
    if (!matched) {
        trace.Outcome = L"no_matching_output";
        return answer;
    }

    // The colour space and the luminance come only with the description that IDXGIOutput6 gives.
    // Without that interface the probe ends and the earlier answer stands.
    ComPtr<IDXGIOutput6> output6;
    if (FAILED(step("query_dxgi_output6", [&] {
            output6.Reset();
            return Platform.QueryOutput6(output.Get(), &output6);
        }))) {
        trace.Outcome = L"output6_query_failed";
        return answer;
    }
    DXGI_OUTPUT_DESC1 desc1 = {};
    if (FAILED(step("get_dxgi_output_desc1", [&] { return Platform.GetOutputDesc1(output6.Get(), &desc1); }))) {
        trace.Outcome = L"output_desc1_failed";
        return answer;
    }

    // Nothing is published before this point, so a probe that failed above has left the previous
    // depth, colour space and peak untouched.
    Display.BitsPerColor.store(desc1.BitsPerColor);
    Display.ColorSpace.store(static_cast<std::uint32_t>(desc1.ColorSpace));
    Display.PeakNits.store(WholeNits(desc1.MaxLuminance));
    const bool hdr = IsHdr10ColorSpace(desc1.ColorSpace);
    const DisplayConfigProbe config =
        ProbeDisplayConfig(Platform, Ticks, monitor, Configured.Diagnostics, Current.OutputEpoch);
    // A display that isn't found here doesn't fail the probe: the HDR answer still comes from
    // DXGI, and only AdvancedColorValid stays false.
    if (config.Found) {
        Display.AdvancedColorEnabled = config.AdvancedColorEnabled;
        Display.AdvancedColorValid = true;
    }
    // A measured scale is used as it is. Without one, an SDR display gets 1.0, while an HDR
    // display keeps the last stored scale, since 1.0 would be an invented white level there.
    if (config.SdrWhiteScale > 0.0f) {
        Display.SdrWhiteScale.store(config.SdrWhiteScale);
    } else if (!hdr) {
        Display.SdrWhiteScale.store(1.0f);
    }
    Display.DisplayHdr.store(hdr);
    // Stored after the values above, so a thread that sees the flag set by this probe also sees
    // the state that belongs to it.
    Display.ProbeFresh.store(true);
    trace.Fresh = true;
    trace.Hdr = hdr;
    trace.Outcome = L"success";
    answer = hdr;
    return answer;
}

// Works in order: probe the display if the monitor changed or the caller forces it, commit the
// answer, resize the swap chain if the client size differs, then announce a display change and the
// new size. The mutexes taken here are only tried; what can't be done now is left in flags for a
// later call.
void D3D11VideoOutput::Resize(bool forceProbe) {
    const HWND surface = Current.SurfaceWindow;
    RECT client = {};
    if (surface == nullptr || Devices.SwapChain == nullptr || !GetClientRect(surface, &client)) return;
    // An empty client area, as in a minimized window, gives 1 x 1. ResizeBuffers reads a zero as a
    // request to take the size from the window, and the stored size would then not match the
    // buffers.
    const UINT width = client.right - client.left < 1 ? 1u : static_cast<UINT>(client.right - client.left);
    const UINT height = client.bottom - client.top < 1 ? 1u : static_cast<UINT>(client.bottom - client.top);
    const std::uint64_t epoch = Current.OutputEpoch;
    auto step = [this, epoch](const char* stage, auto&& body) {
        return RunVideoResizeStep(Configured.Diagnostics, Ticks, epoch, stage, body);
    };
    // Both try-locks are one instantiation.
    auto tryLock = [&](const char* stage, std::unique_lock<std::mutex>& lock) {
        return step(stage, [&] { return lock.try_lock(); });
    };

    const HMONITOR monitor = Platform.MonitorFromWindow(surface);
    // With no monitor found, the last known one stays, and only forceProbe can start a probe.
    const bool monitorDiffers = monitor != nullptr && monitor != Current.CurrentMonitor;
    bool hdrChanged = false;
    bool moved = false;
    if (monitorDiffers || forceProbe) {
        const bool hdr = ProbeDisplay();
        if (Display.ProbeFresh.load()) {
            std::unique_lock<std::mutex> statusLock(CallbackStatusMutex, std::defer_lock);
            if (tryLock("callback_status_mutex_try_lock", statusLock)) {
                Resizing.ProbeCommitMissed = false;
                // Compared before the next line overwrites the old state. From then on this change
                // is known only through hdrChanged, so each path below must either announce it or
                // keep it as pending.
                hdrChanged = hdr != Devices.DisplayHdrAtInit;
                Devices.DisplayHdrAtInit = hdr;
                if (monitorDiffers) {
                    Current.CurrentMonitor = monitor;
                    moved = true;
                }
            } else {
                // The answer couldn't be committed, so it is no longer offered as fresh.
                // CurrentMonitor is still the old one, and after a move the next call therefore
                // probes again.
                Display.ProbeFresh.store(false);
                Resizing.ProbeCommitMissed = true;
            }
        }
    }

    // Also picks up a change that an earlier call saw but couldn't announce.
    const bool transitionDue = hdrChanged || Resizing.DisplayTransitionPending;
    if (moved && !transitionDue && Configured.Diagnostics != nullptr) {
        Configured.Diagnostics->LogOrBuffer(
            L"DISPLAY_MONITOR_MOVED_NO_RECONFIGURE | pq_unchanged=1 | d3d11_device_retained=1 | output_epoch=" +
            std::to_wstring(epoch));
    }

    const bool sizeUnchanged = width == Devices.SwapChainWidth && height == Devices.SwapChainHeight;
    bool resized = false;
    if (sizeUnchanged) {
        if (!transitionDue) {
            // The buffers already have the wanted size, so a resize an earlier call left open is
            // settled.
            Resizing.InProgress.store(false);
            return;
        }
    } else {
        std::unique_lock<std::mutex> renderLock(RenderMutex, std::defer_lock);
        if (!tryLock("render_mutex_try_lock", renderLock)) {
            // The render thread is inside a frame. While this flag is set, Swap presents without
            // waiting, which gets the mutex free sooner, and RedrawLastFrame refuses.
            Resizing.InProgress.store(true);
            // DisplayHdrAtInit already holds the new state, so the next call would see no
            // difference. Without this flag the change would be lost.
            if (transitionDue) Resizing.DisplayTransitionPending = true;
            return;
        }
        resized = ResizeSwapChainLocked(width, height);
        // Decided under RenderMutex but posted after the unlock. The exchange shares FaultPosted
        // with PostFaultOnce, so whichever of the two comes first sends the message and the other
        // stays quiet.
        const bool postFault = OutputFaulted.load() && !FaultPosted.exchange(true);
        renderLock.unlock();
        if (postFault && Current.HostWindow != nullptr && epoch != 0) {
            PostMessageW(Current.HostWindow, WM_APP_VIDEO_OUTPUT_FAULT, static_cast<WPARAM>(epoch), 0);
        }
        // A tolerated failure leaves the resize open; the stored size is still the old one, so the
        // next call tries again.
        if (!resized && !postFault) Resizing.InProgress.store(true);
    }

    if (transitionDue) {
        // Announced only with a fresh probe and buffers of the right size. An HDR change at an
        // unchanged size is posted at once; the same change with a failed resize is kept for a
        // later call.
        if (Display.ProbeFresh.load() && (resized || sizeUnchanged)) {
            Resizing.DisplayTransitionPending = false;
            NotifyProcessingStatus();
            const HWND parent = GetParent(surface);
            if (parent != nullptr && epoch != 0) {
                PostMessageW(parent, WM_APP_DISPLAY_RECONFIGURE, static_cast<WPARAM>(epoch), 0);
            }
        } else {
            Resizing.DisplayTransitionPending = true;
            if (Configured.Diagnostics != nullptr) {
                Configured.Diagnostics->LogOrBuffer(
                    std::wstring(L"DISPLAY_TRANSITION_DEFERRED | reason=") +
                    (Display.ProbeFresh.load() ? L"resize_uncommitted" : L"probe_not_fresh") + L" | monitor_changed=" +
                    (monitorDiffers ? L"1" : L"0") + L" | output_epoch=" + std::to_wstring(epoch));
            }
        }
    }

    // libVLC's report function is called with no lock held.
    if (resized) {
        VideoReportFunctions::SizeReport report;
        step("notify_size_callback_mutex_acquire", [&] { report = Reports.CopySizeReport(); });
        if (report.Function != nullptr) {
            step("libvlc_video_output_resize_callback", [&] { report.Function(report.Opaque, width, height); });
        }
    }
}

// The caller holds RenderMutex. The result tells only whether the buffers and their views exist at
// the new size; a fault is left in OutputFaulted for the caller to post.
bool D3D11VideoOutput::ResizeSwapChainLocked(UINT width, UINT height) {
    auto step = [this](const char* stage, auto&& body) {
        return RunVideoResizeStep(Configured.Diagnostics, Ticks, Current.OutputEpoch, stage, body);
    };
    // Both view steps are one instantiation.
    auto createViews = [&](const char* stage) {
        return step(stage, [&] { return Devices.CreateBackBufferTargets(); });
    };

    Resizing.InProgress.store(false);
    // ResizeBuffers fails while anything still refers to the old buffers. ClearState drops the
    // bindings of the context, the flush lets delayed releases happen, and the views are released
    // next, all before the call.
    if (Devices.HostContext != nullptr) {
        step("immediate_context_clear_state", [&] { Devices.HostContext->ClearState(); });
        step("immediate_context_flush", [&] { Devices.HostContext->Flush(); });
    }
    step("release_backbuffer_view", [&] { Devices.ReleaseBackBufferViews(); });
    ++Current.BufferEpoch;  // the buffers may lose what the last leave call composed
    const HRESULT hr =
        step("dxgi_resize_buffers", [&] { return Platform.ResizeBuffers(Devices.SwapChain.Get(), width, height); });
    Devices.BackBufferError = hr;

    bool faulted = false;
    bool resized = false;
    if (FAILED(hr)) {
        Presents.DeviceRemovedReason.store(
            Devices.HostDevice != nullptr
                ? step("get_device_removed_reason", [&] { return Devices.HostDevice->GetDeviceRemovedReason(); })
                : E_FAIL);
        Resizing.FailureCount.fetch_add(1);
        Fault = FaultStage::SwapChainResize;
        // fetch_add returns the count before this failure, so failures in a row give 0, 1 and 2,
        // and the test below first holds at 2. If the old view can't be restored, the first
        // failure is already final.
        const std::int32_t before = Resizing.ConsecutiveFailures.fetch_add(1);
        // The old buffers stay in use; the third failure in a row gives up.
        const bool restored = createViews("restore_old_backbuffer_view");
        faulted = !restored || before >= 2;
    } else {
        Current.Applied.Once = false;  // the resized buffers get the metadata again
        Devices.SwapChainWidth = Devices.BackBufferWidth = width;
        Devices.SwapChainHeight = Devices.BackBufferHeight = height;
        if (createViews("create_resized_backbuffer_view")) {
            resized = true;
            Resizing.ConsecutiveFailures.store(0);
            FaultStage resizeStage = FaultStage::SwapChainResize;
            // Clears only a fault left by an earlier resize. A fault from another stage fails the
            // comparison and stays recorded.
            Fault.compare_exchange_strong(resizeStage, FaultStage::None);
            // The resize guard: the resized window shows the last frame without waiting for libVLC.
            // A texture libVLC holds skips it.
            if (Shared.View != nullptr && Frames.VideoVertexShader != nullptr && Frames.VideoPixelShader != nullptr &&
                Frames.LinearClampSampler != nullptr && Presents.SessionPresentedFrame() && !OutputFaulted.load() &&
                step("resize_guard_redraw_last_frame", [&] { return ComposeLastFrame(); })) {
                const HRESULT presented = step("resize_guard_present_zero_interval",
                                               [&] { return Platform.Present(Devices.SwapChain.Get(), 0, 0); });
                // Only S_OK is counted; DXGI also has success codes, such as the one for an
                // occluded window, that don't mean a shown frame.
                if (presented == S_OK) {
                    Presents.CountCachedResize(width, height);
                    Resizing.GuardPresents.fetch_add(1);
                }
            }
        } else {
            // The resize itself succeeded, so there are no old buffers to go back to, and this
            // faults at once without the three tries.
            Resizing.FailureCount.fetch_add(1);
            Resizing.ConsecutiveFailures.fetch_add(1);
            Fault = FaultStage::SwapChainResize;
            faulted = true;
        }
    }
    if (faulted) OutputFaulted.store(true);
    return resized;
}
