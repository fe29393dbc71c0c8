// The per-frame hand-over of the shared texture and the caption plane between libVLC's
// device and the host device (makeCurrent), the present (swap) with its modes and
// statistics, the output's faults, and the redraw of the last frame.
#include "common/AppMessageIds.h"
#include "video/D3D11VideoOutput.h"

namespace {

constexpr UINT64 kLibVlcKey = 0;  // libVLC may draw
constexpr UINT64 kHostKey = 1;    // the host may compose
constexpr DWORD kTextureWaitMs = 1000;

// The width fills the upper 32 bits and the height the lower ones, so one atomic store publishes
// both together and a reader never pairs the width of one frame with the height of another.
std::uint64_t PackedSize(std::uint32_t width, std::uint32_t height) {
    return static_cast<std::uint64_t>(width) << 32 | height;
}

std::int64_t PerformanceCounter() {
    LARGE_INTEGER now = {};
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

// Multiplies before dividing to keep the milliseconds. At 10,000,000 counts a second, 166,667
// counts give 166,667,000 / 10,000,000, cut to 16. The frequency is fixed while the system runs,
// so it is read once; the fallback 1 avoids a division by zero.
std::int32_t ElapsedMs(std::int64_t from, std::int64_t to) {
    static const std::int64_t frequency = [] {
        LARGE_INTEGER value = {};
        QueryPerformanceFrequency(&value);
        return value.QuadPart > 0 ? value.QuadPart : 1;
    }();
    return static_cast<std::int32_t>((to - from) * 1000 / frequency);
}

}  // namespace

bool D3D11VideoOutput::OutputMakeCurrentCallback(void* opaque, bool enter) {
    if (opaque == nullptr) return false;
    D3D11VideoOutput& self = *static_cast<D3D11VideoOutput*>(opaque);
    return enter ? self.EnterFrame() : self.LeaveFrame();
}

void D3D11VideoOutput::OutputSwapCallback(void* opaque) {
    if (opaque != nullptr) static_cast<D3D11VideoOutput*>(opaque)->Swap();
}

// Locks RenderMutex and, on success, returns with it held; the matching LeaveFrame must run on the
// same thread, as a std::mutex requires. On a fault, RaiseFault has already unlocked it.
bool D3D11VideoOutput::EnterFrame() {
    Count(OutputCallback::MakeCurrent);
    RenderMutex.lock();
    if (OutputFaulted.load()) return RaiseFault(FaultStage::EnterTexture);
    // Compared with S_OK, not tested with FAILED: a timeout or an abandoned mutex comes back from
    // AcquireSync as a code that FAILED doesn't catch.
    if (Shared.KeyedSharing &&
        (Shared.VlcKeyedMutex == nullptr || Shared.VlcKeyedMutex->AcquireSync(kLibVlcKey, kTextureWaitMs) != S_OK)) {
        return RaiseFault(FaultStage::EnterTexture);
    }
    Captions.Armed = false;
    if (Captions.VlcTarget != nullptr && !Captions.Disabled) {
        // The caption plane is optional. It is asked for without waiting, and a refusal turns
        // captions off while the video frame goes on.
        if (Shared.KeyedSharing &&
            (Captions.VlcKeyedMutex == nullptr || Captions.VlcKeyedMutex->AcquireSync(kLibVlcKey, 0) != S_OK)) {
            Captions.Disabled = true;
        } else {
            static constexpr float kTransparent[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            Captions.Armed = true;
            // Cleared for each frame, so captions of the previous frame don't remain where nothing
            // new is drawn.
            Devices.VlcContext->ClearRenderTargetView(Captions.VlcTarget.Get(), kTransparent);
        }
    }
    InsideFrame.store(true);
    return true;  // RenderMutex stays held until the leave call
}

bool D3D11VideoOutput::LeaveFrame() {
    // Reached when the enter call failed. RenderMutex was released there, so this path must not
    // unlock it again.
    if (!InsideFrame.load()) return !OutputFaulted.load();
    const bool keyed = Shared.KeyedSharing;
    if (Captions.Armed && keyed) {
        // The key passes from libVLC's side to the host's side in two steps. The host doesn't
        // wait, because the release just before has made its key available.
        const bool handedOver = Captions.VlcKeyedMutex != nullptr && Captions.KeyedMutex != nullptr &&
                                Captions.VlcKeyedMutex->ReleaseSync(kHostKey) == S_OK &&
                                Captions.KeyedMutex->AcquireSync(kHostKey, 0) == S_OK;
        if (!handedOver) {
            Captions.Disabled = true;
            Captions.Armed = false;
        }
    }
    // True only around RenderFrame; it is cleared again below, so a later redraw doesn't find a
    // caption plane marked as ready.
    Captions.Ready = Captions.Armed;

    HRESULT result = S_OK;
    if (keyed) {
        if (Shared.VlcKeyedMutex == nullptr || Shared.KeyedMutex == nullptr ||
            Shared.VlcKeyedMutex->ReleaseSync(kHostKey) != S_OK) {
            result = E_FAIL;
        } else {
            // The host composes only between this acquire and the release with libVLC's key. That
            // release lets the next EnterFrame get the texture.
            result = Shared.KeyedMutex->AcquireSync(kHostKey, kTextureWaitMs);
            if (result == S_OK) {
                RenderFrame(true);
                // Records which buffer state holds this frame. Swap compares the two numbers to
                // see whether a resize or a redraw came in between.
                Current.ComposedEpoch = Current.BufferEpoch;
                result = Shared.KeyedMutex->ReleaseSync(kLibVlcKey);
            }
        }
    } else if (Devices.VlcContext == nullptr) {
        result = E_FAIL;  // the session ended while libVLC drew
    } else {
        // Without keyed mutexes nothing orders the two devices, so libVLC's commands are submitted
        // before the host reads the texture.
        Devices.VlcContext->Flush();
        RenderFrame(true);
        Current.ComposedEpoch = Current.BufferEpoch;
    }

    Captions.Ready = false;
    // Gives the caption plane back under libVLC's key. If that fails, the next enter couldn't
    // acquire it, so captions are turned off.
    if (Captions.Armed && keyed &&
        (Captions.KeyedMutex == nullptr || Captions.KeyedMutex->ReleaseSync(kLibVlcKey) != S_OK)) {
        Captions.Disabled = true;
    }
    Captions.Armed = false;
    InsideFrame.store(false);
    // Returns before the unlock below, since RaiseFault releases RenderMutex itself.
    if (result != S_OK) return RaiseFault(FaultStage::LeaveHandOver);
    RenderMutex.unlock();
    return !OutputFaulted.load();
}

// Must be called with RenderMutex held, and releases it. The target is read under the lock; the
// notification and the message follow after it. The constant false lets the callbacks return the
// call directly.
bool D3D11VideoOutput::RaiseFault(FaultStage stage) {
    OutputFaulted.store(true);
    Fault.store(stage);
    const PostTarget target = SessionTarget();
    RenderMutex.unlock();
    NotifyProcessingStatus(target);
    PostFaultOnce(target);
    return false;
}

void D3D11VideoOutput::PostFaultOnce(const PostTarget& target) {
    if (FaultPosted.exchange(true)) return;
    if (target.Host != nullptr && target.Epoch != 0) {
        PostMessageW(target.Host, WM_APP_VIDEO_OUTPUT_FAULT, static_cast<WPARAM>(target.Epoch), 0);
    }
}

// Called with RenderMutex held. Returns false, with nothing drawn, when the texture can't be had
// at once.
bool D3D11VideoOutput::ComposeLastFrame() {
    // Key 0 is the one the leave call released the texture with: while the host holds it,
    // libVLC's enter waits, and a texture libVLC holds is not read.
    IDXGIKeyedMutex* keyed = nullptr;
    if (Shared.KeyedSharing && Shared.View != nullptr) {
        keyed = Shared.KeyedMutex.Get();
        if (keyed == nullptr || keyed->AcquireSync(kLibVlcKey, 0) != S_OK) return false;
    }
    RenderFrame(false);
    // Marks the frame of the last leave call as gone from the buffer. A Swap that follows finds
    // ComposedEpoch different and composes again before it presents.
    ++Current.BufferEpoch;
    if (keyed != nullptr) keyed->ReleaseSync(kLibVlcKey);
    return true;
}

// Presents under RenderMutex and gathers what changed in local values; the reports and messages go
// out after the lock is released.
void D3D11VideoOutput::Swap() {
    Count(OutputCallback::Swap);
    bool faulted = false;
    bool presented = false;
    bool hostHdrChanged = false;
    PostTarget target;
    {
        std::lock_guard<std::mutex> renderLock(RenderMutex);
        IDXGISwapChain1* swapChain = Devices.SwapChain.Get();
        if (swapChain != nullptr && !OutputFaulted.load()) {
            if (Presents.Suspended.load()) {
                Presents.SkippedWhileHeld.fetch_add(1);
            } else if (Current.ComposedEpoch != Current.BufferEpoch && !ComposeLastFrame()) {
                // A resize or a redraw took the buffer the leave call composed, and the
                // texture cannot be read again: an uncomposed buffer is not shown.
            } else {
                // During the grace time or an open resize the present must not block, since it
                // holds RenderMutex and Resize only tries that mutex. Otherwise it waits for one
                // vertical sync.
                const bool noWait = Ticks.Now() < Presents.GraceUntil.load() || Resizing.InProgress.load();
                const std::int64_t before = PerformanceCounter();
                const HRESULT hr = noWait ? Platform.Present(swapChain, 0, DXGI_PRESENT_DO_NOT_WAIT)
                                          : Platform.Present(swapChain, 1, 0);
                const std::int64_t after = PerformanceCounter();
                const std::int32_t waitMs = ElapsedMs(before, after);
                Presents.LastWaitMs.store(waitMs);
                if (waitMs > 25) Presents.LongWaits.fetch_add(1);
                Presents.LastPresentResult.store(hr);
                if (hr == S_OK) {
                    presented = true;
                    const std::int64_t previous = Presents.LastPresentCounter.load();
                    // Zero means that no earlier present was recorded, so the first frame gives no
                    // gap.
                    if (previous != 0) {
                        const std::int32_t gapMs = ElapsedMs(previous, after);
                        Presents.LastGapMs.store(gapMs);
                        if (gapMs > 80) Presents.LongGaps.fetch_add(1);
                    }
                    Presents.LastPresentCounter.store(after);
                    const std::uint64_t size = PackedSize(Devices.SwapChainWidth, Devices.SwapChainHeight);
                    Presents.LastPresentedSize.store(size);
                    Presents.LastPresentedFrameSize.store(size);
                    Presents.PresentedFrames.fetch_add(1);
                    Presents.Presents.fetch_add(1);
                    const std::uint64_t requested = HostHdr.RequestGeneration.load();
                    // Only an odd generation is an active request. If 7 is requested and the frame
                    // carries 7, shown is 7, and a stored 5 makes it a change. If 8 is requested,
                    // shown is 0.
                    const bool hostHdrShown = (requested & 1) != 0 && requested == HostHdr.FrameGeneration;
                    const std::uint64_t shown = hostHdrShown ? requested : 0;
                    hostHdrChanged = HostHdr.PresentedGeneration.exchange(shown) != shown;
                } else if (hr == DXGI_ERROR_WAS_STILL_DRAWING) {
                    Presents.StillDrawing.fetch_add(1);
                } else if (FAILED(hr)) {
                    Presents.DeviceRemovedReason.store(
                        Devices.HostDevice != nullptr ? Devices.HostDevice->GetDeviceRemovedReason() : E_FAIL);
                    Fault.store(FaultStage::Present);
                    OutputFaulted.store(true);
                    faulted = true;
                }
            }
        }
        // Cleared after every swap, so a later frame counts as host HDR only if it is marked anew.
        HostHdr.FrameGeneration = 0;
        target = SessionTarget();
    }
    std::uint64_t generation = 0;
    const bool statusChanged = PublishRendererReports(presented, generation);
    if (statusChanged || hostHdrChanged) PostRendererStatus(target, generation);
    if (faulted) PostFaultOnce(target);
}

bool D3D11VideoOutput::RedrawLastFrame(std::uint64_t epoch) {
    auto refused = [&] {
        return epoch == 0 || epoch != Current.OutputEpoch || Presents.Suspended.load() || Resizing.InProgress.load() ||
               OutputFaulted.load() || !Presents.SessionPresentedFrame();
    };
    // A cheap refusal before the mutex is touched. The epoch is checked again under the lock,
    // because the session can change in between.
    if (refused()) return false;
    std::unique_lock<std::mutex> renderLock(RenderMutex, std::try_to_lock);
    if (!renderLock.owns_lock()) return false;
    if (epoch != Current.OutputEpoch || Devices.HostContext == nullptr || Devices.SwapChain == nullptr ||
        Devices.CompositionTarget == nullptr || Shared.View == nullptr || Frames.VideoVertexShader == nullptr ||
        Frames.VideoPixelShader == nullptr || Frames.LinearClampSampler == nullptr || Devices.BackBufferWidth == 0 ||
        Devices.BackBufferHeight == 0) {
        return false;
    }
    if (!ComposeLastFrame()) return false;  // libVLC holds the texture
    // Nothing is counted for a busy or failed present, and no fault is raised; the epoch advanced
    // by ComposeLastFrame still makes the next Swap compose anew.
    if (Platform.Present(Devices.SwapChain.Get(), 0, DXGI_PRESENT_DO_NOT_WAIT) != S_OK) return false;
    Presents.CountRedraw(Devices.BackBufferWidth, Devices.BackBufferHeight);
    return true;
}
