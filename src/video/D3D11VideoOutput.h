// The player's own Direct3D 11 video output: held by value by the media engine
// (VlcBackend) and handed to libVLC as the opaque value of its output callbacks. One
// object serves many output sessions: Initialize opens one (devices, swap chain and
// programs on the video surface window, a new output epoch), Shutdown ends it.
// The user-interface thread constructs and destroys it and calls every operation below;
// libVLC's video-output thread enters it only through the callbacks AttachToPlayer binds.
// Other subsystems read it through Status, a copy; none of its parts is reachable from
// outside.
#pragma once

#include "common/Clock.h"
#include "video/BackdropCapture.h"
#include "video/CallbackStatus.h"
#include "video/CaptionPlane.h"
#include "video/DisplayProbeState.h"
#include "video/EndpointProtector.h"
#include "video/FramePrograms.h"
#include "video/GlassPasses.h"
#include "video/HostHdrProcessing.h"
#include "video/LuminanceSampler.h"
#include "video/OutputResizeState.h"
#include "video/PresentStatistics.h"
#include "video/SharedFrameTexture.h"
#include "video/VideoOutputDevices.h"
#include "video/VideoOutputPlatform.h"
#include "video/VideoOutputStatus.h"
#include "video/VideoReportFunctions.h"
#include "video/VideoViewportFit.h"

#include <vlc/vlc.h>

#include <windows.h>
#include <vlc/libvlc_media_player.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

class DiagnosticsSession;

class D3D11VideoOutput {
public:
    D3D11VideoOutput();
    // Tests hand in their own platform and clock; both must outlive the output.
    explicit D3D11VideoOutput(VideoOutputPlatform& platform, const Clock& clock = SystemClock::Instance());
    ~D3D11VideoOutput();
    D3D11VideoOutput(const D3D11VideoOutput&) = delete;
    D3D11VideoOutput& operator=(const D3D11VideoOutput&) = delete;

    // Opens a new output session on the surface window; on failure the output is
    // left shut down and error holds one English sentence or an HRESULT message.
    bool Initialize(HWND window, std::wstring& error);
    // Ends the session and releases every device resource; safe at any time.
    void Shutdown();

    // Settings, kept across sessions.
    void SetDiagnostics(DiagnosticsSession* diagnostics);  // not owned; null means no logging
    void SetGpuPreference(GpuPreference preference);       // taken by the next Initialize
    void SetViewMode(std::int32_t mode);                   // 0 fit, 1 fill, 2 native size
    void SetAspects(float storageAspect, float displayAspect);
    void SetLastFrameCapture(bool enabled, std::uint32_t intervalMs);
    // Until the session ends: libVLC may hand over FP16 frames.
    void SetFp16CallbackAllowed(bool allowed);
    // Makes the host-HDR request generation odd (requested) or even; a change starts a
    // new generation, so off then on is a fresh request.
    void SetHostHdrRequested(bool requested);

    // Keeps the swap chain the size of the surface's client area and tells libVLC the new
    // size; probes the display when the surface reached another monitor or forceProbe is
    // set, and posts WM_APP_DISPLAY_RECONFIGURE once the HDR state changed. Never waits
    // for libVLC's thread: a busy lock leaves the work owed for the next call.
    void Resize(bool forceProbe);
    // Resets the renderer status to known with nothing active and posts WM_APP_RTX_STATUS
    // when that changed it. Takes CallbackStatusMutex (never under it).
    void NotifyProcessingStatus();
    // Forgets the content format, the stream's HDR10 metadata and the type-2 report, before
    // a new media reaches libVLC.
    void ResetContentFormat();

    // The endpoint protector over the surface during a smooth fullscreen exit: true when
    // one stands (also when it already stood); false leaves nothing behind.
    bool CreateEndpointProtector();
    // Onto the surface's rectangle, on top; presents again while occluded (twice at most).
    void AlignEndpointProtector();
    void DestroyEndpointProtector();  // nothing without a protector
    bool HasEndpointProtector() const { return Protector.Window != nullptr; }

    // Turns the chrome luminance sampling on or off; off clears the readings at once. UI
    // thread, without RenderMutex.
    void SetLuminanceSampling(bool enabled);

    // libVLC's metadata callback: the stream's HDR10 record (type 0) and the shipped build's
    // renderer reports (types 1 and 2). libVLC's video-output thread; opaque is the output.
    static void OutputMetadataCallback(void* opaque, libvlc_video_metadata_type_t type, const void* metadata);

    // The player presents through this output from now on: libVLC's Direct3D 11 output
    // callbacks with this object as their opaque value. Once per media player, after a
    // successful Initialize; false with one English sentence in message.
    bool AttachToPlayer(libvlc_media_player_t* player, std::wstring& message);
    // Forgets libVLC's report functions, so that no later size reaches a released player.
    void ResetSizeCallback();
    // A new media opens: nothing of the old one is captured or handed out until libVLC
    // negotiated the new format. Waits for a frame libVLC is drawing.
    void InvalidateFrameForNewMedia();

    // Composes the last frame again and presents it without waiting; false when the epoch
    // is not this session's, presents are held, the output is faulted, no frame was shown
    // yet or libVLC is drawing.
    bool RedrawLastFrame(std::uint64_t epoch);
    // The chrome regions behind which the video is frosted, taken by the next frame.
    void SetGlassRegions(const GlassRegionSet& regions, bool enabled, std::int32_t strength);
    // While suspended no frame is presented; until graceUntil (a tick of the output's
    // clock) presents do not wait for the vertical blank.
    void SetPresentHold(bool suspended, std::uint64_t graceUntil);
    // The last captured 960 x 540 frame; false while capture is off, the frame is invalid
    // or none was captured yet.
    bool CopyLastFrameInfo(CapturedFrame& frame);

    // A copy of the output's state, taken under CallbackStatusMutex.
    VideoOutputStatus Status() const;
    // The swap chain does not follow the window yet and a resize is owed. No lock: an
    // atomic that only the user-interface thread writes.
    bool IsResizeInProgress() const { return Resizing.InProgress.load(); }
    // The present counts, without a lock (atomics that libVLC's thread also writes).
    PresentCounts ReadPresentCounts() const { return Presents.Counts(); }
    // The open session's epoch (0 while none is open), without the status copy.
    std::uint64_t SessionEpoch() const { return Current.OutputEpoch; }

private:
    // Set by Initialize and cleared when the session ends (user-interface thread, except
    // where noted).
    struct Session {
        HWND SurfaceWindow = nullptr;  // the video surface window of the swap chain
        HWND HostWindow = nullptr;     // its parent, the main window; receives posted messages
        HMONITOR CurrentMonitor = nullptr;
        std::uint64_t OutputEpoch = 0;  // never 0 while a session is open
        std::uint64_t InitializedTick = 0;
        std::uint32_t FrameWidth = 0;  // libVLC's size, written on its thread under RenderMutex
        std::uint32_t FrameHeight = 0;
        libvlc_video_output_cfg_t Negotiated = {};  // the last update_output's answer (under RenderMutex)
        // Moves whenever the back buffer is composed, presented or resized outside the frame
        // bracket; the swap composes again when it moved since the leave call (under RenderMutex).
        std::uint64_t BufferEpoch = 0;
        std::uint64_t ComposedEpoch = 0;  // the buffer epoch the last leave call composed at
        // The HDR10 metadata last sent to the swap chain (whichever thread composes, under
        // RenderMutex).
        struct AppliedMetadata {
            bool Once = false;                    // sent at least once to the current buffers
            bool Sent = false;                    // the last call sent a record
            bool Valid = false;                   // ... and SetHDRMetaData took it
            DXGI_HDR_METADATA_HDR10 Record = {};  // zero when nothing was sent
        };
        AppliedMetadata Applied;
    };
    // Written by the media engine and the main window; kept across sessions. The view
    // mode and the aspects are read by the composition on libVLC's thread (atomic).
    struct Settings {
        DiagnosticsSession* Diagnostics = nullptr;
        GpuPreference Gpu = GpuPreference::Automatic;
        std::atomic<std::int32_t> ViewMode{0};
        std::atomic<float> StorageAspect{0.0f};
        std::atomic<float> DisplayAspect{0.0f};
    };

    // libVLC's callbacks (its video-output thread); the opaque value is the output.
    static bool OutputSetupCallback(void** opaque, const libvlc_video_setup_device_cfg_t* config,
                                    libvlc_video_setup_device_info_t* device);
    static void OutputCleanupCallback(void* opaque);
    static void OutputWindowCallback(void* opaque, libvlc_video_output_resize_cb reportSize,
                                     libvlc_video_output_mouse_move_cb reportMove,
                                     libvlc_video_output_mouse_press_cb reportPress,
                                     libvlc_video_output_mouse_release_cb reportRelease, void* reportOpaque);
    static bool OutputUpdateCallback(void* opaque, const libvlc_video_render_cfg_t* config,
                                     libvlc_video_output_cfg_t* output);
    static bool OutputMakeCurrentCallback(void* opaque, bool enter);
    static void OutputSwapCallback(void* opaque);
    static bool OutputSelectPlaneCallback(void* opaque, size_t plane, void* output);

    bool UpdateOutput(const libvlc_video_render_cfg_t& config, libvlc_video_output_cfg_t& output);
    bool EnterFrame();
    bool LeaveFrame();
    void Swap();
    bool SelectPlane(size_t plane, void* output);
    // Where the session's messages go, read under RenderMutex on libVLC's thread (the
    // user-interface thread writes the session under it) and posted with no lock held.
    struct PostTarget {
        HWND Surface = nullptr;
        HWND Host = nullptr;
        std::uint64_t Epoch = 0;
    };
    PostTarget SessionTarget() const { return {Current.SurfaceWindow, Current.HostWindow, Current.OutputEpoch}; }
    // The fault of stages 3 and 4, raised with RenderMutex held, which it releases; the
    // first fault posts WM_APP_VIDEO_OUTPUT_FAULT to the host, outside every lock.
    bool RaiseFault(FaultStage stage);
    void PostFaultOnce(const PostTarget& target);
    void NotifyProcessingStatus(const PostTarget& target);
    // The last frame composed again outside the frame bracket (redraw, resize guard,
    // protector, swap), reading the shared texture only while holding its keyed mutex, as
    // every device sharing it must: false, with nothing composed, while the texture is busy.
    // Under RenderMutex.
    bool ComposeLastFrame();
    void Count(OutputCallback callback) { CallbackCounts[static_cast<std::size_t>(callback)].fetch_add(1); }

    // The frame texture libVLC draws into, and its caption plane; false when any step failed.
    bool CreateSharedTexture(std::uint32_t width, std::uint32_t height, DXGI_FORMAT format);
    bool CreateCaptionPlane(std::uint32_t width, std::uint32_t height);
    void ReleaseCaptionPlane();
    // A texture on the host device opened on libVLC's, with both keyed mutexes under keyed sharing.
    HRESULT CreateSharedPair(const D3D11_TEXTURE2D_DESC& desc, Microsoft::WRL::ComPtr<ID3D11Texture2D>& texture,
                             SharedTextureHandle& handle, Microsoft::WRL::ComPtr<ID3D11Texture2D>& vlcTexture,
                             Microsoft::WRL::ComPtr<IDXGIKeyedMutex>& keyedMutex,
                             Microsoft::WRL::ComPtr<IDXGIKeyedMutex>& vlcKeyedMutex);

    // Composition, under RenderMutex: newFrame is false for redraws of the last frame.
    void RenderFrame(bool newFrame);
    VideoViewport PlaceVideo(std::uint32_t width, std::uint32_t height) const;
    void DrawGlassRegions(const GlassRequest& request, ID3D11PixelShader* videoShader, ID3D11ShaderResourceView* source,
                          const D3D11_VIEWPORT& videoViewport, std::uint32_t width, std::uint32_t height);
    bool EnsureGlassTargets(std::int32_t width, std::int32_t height);
    void ReleaseGlassTargets();
    void DrawCaptionPlane(const D3D11_VIEWPORT& videoViewport);
    void PresentPqScene();
    void WriteCropParameters(const float uvTransform[4], const float displayParameters[4]);
    void CaptureBackdrop(ID3D11ShaderResourceView* source, bool hostHdrFrame);
    void ReleaseBackdropCapture();

    bool CreateShaders(std::wstring& error);
    // The display HDR state of the surface's monitor: the new one after a successful probe,
    // else the one before. UI thread.
    bool ProbeDisplay();
    // ResizeBuffers and the new views, under RenderMutex; true when the swap chain now has
    // the size. A failure that faults sets OutputFaulted.
    bool ResizeSwapChainLocked(UINT width, UINT height);
    // The protector's swap chain in the output's format and colour space with the current
    // frame presented: the Present's result, or the first failure. Under RenderMutex.
    HRESULT PrimeEndpointProtector(HWND window, Microsoft::WRL::ComPtr<IDXGISwapChain1>& swapChain);
    // The last frame composed again, copied into swapChain's buffer 0 and presented;
    // DXGI_ERROR_WAS_STILL_DRAWING while libVLC holds the shared texture.
    HRESULT PresentEndpointCopy(IDXGISwapChain1* swapChain);
    // The host RTX HDR pass of a new frame: true when the processor's output holds this
    // frame for generation. Under RenderMutex.
    bool RunHostHdr(std::uint64_t generation);
    HRESULT CreateHostHdrProcessor();
    void ReleaseHostHdrProcessor();
    // The generation fails for good: processor released, error kept, one line.
    bool FailHostHdr(std::uint64_t generation, HRESULT hr, const wchar_t* stage);
    // One step of the chrome luminance sampler, at the end of every composition. Under
    // RenderMutex.
    void SampleFrameLuminance();
    void ResetLuminanceSampler();
    // The steps of SampleFrameLuminance, in their order, over what it found of the frame; a
    // step answering false ends the sampling step.
    struct LuminanceSource;
    bool LuminanceOutputReady();
    bool FindLuminanceSource(LuminanceSource& source);
    void MarkLuminanceUnsampleable(const LuminanceSource& source);  // back-off 2000 ms
    bool ChooseLuminanceDecodeMode(LuminanceSource& source);
    bool ReadBackLuminance(const LuminanceSource& source);
    bool LuminanceCopyDue(std::uint64_t now);
    bool EnsureLuminanceStaging(const LuminanceSource& source, std::uint64_t now);
    void CopyLuminanceSamples(const LuminanceSource& source, std::uint64_t now);
    // After a Present (presented: it returned S_OK): publishes the pending renderer reports
    // and drops them; true when the published status changed. generation is the message's.
    bool PublishRendererReports(bool presented, std::uint64_t& generation);
    // WM_APP_RTX_STATUS, never under a lock.
    static void PostRendererStatus(const PostTarget& target, std::uint64_t generation);
    // Sends the stream's HDR10 metadata (or none) to a PQ10 swap chain when it changed.
    // Under RenderMutex.
    void ApplyHdr10Metadata(bool hostHdrFrame);
    // The metadata last applied to the output's swap chain, given to another one.
    void CopyHdr10MetadataTo(IDXGISwapChain1* swapChain);
    // The HDR10 carrier becomes scRGB and loses its PQ encoder.
    bool FallBackToScRgb();
    // The frame texture and everything that lives and dies with it.
    void ReleaseSharedTexture();
    void ForgetSession();

    VideoOutputPlatform& Platform;  // system calls the output makes; not owned
    const Clock& Ticks;             // the session's start tick and the timed steps
    Settings Configured;
    Session Current;

    // Locks: RenderMutex may be held while taking CallbackStatusMutex, never the other way
    // round; DisplayProbeState::FactoryMutex is taken alone, and so is the report
    // functions' own lock. No message is posted under RenderMutex or CallbackStatusMutex.
    std::mutex RenderMutex;                  // guards the host context, the swap chain and every composition resource
    mutable std::mutex CallbackStatusMutex;  // guards Callbacks
    VideoReportFunctions Reports;            // libVLC's size and mouse reports, under their own lock
    // The reference setup handed to libVLC with the context, until cleanup (libVLC's thread).
    Microsoft::WRL::ComPtr<ID3D11DeviceContext> LibVlcContextReference;
    std::atomic<bool> Fp16CallbackAllowed{false};  // until the session ends

    // The parts, each reset in one place; their headers tell the threads in detail. "UI"
    // is the user-interface thread, "libVLC" its video-output thread.
    VideoOutputDevices Devices;  // devices, swap chain, carrier, targets: made by UI, used under RenderMutex
    FramePrograms Frames;        // frame, transfer and PQ programs: UI builds and releases them
    CaptionPlane Captions;       // caption programs (UI) and plane (libVLC, under RenderMutex)
    GlassPasses Glass;           // glass programs (UI) and blur targets (composition, under RenderMutex)
    BackdropCapture Backdrop;    // backdrop programs (UI), capture (libVLC), last frame under its FrameMutex
    LuminanceSampler Luminance;  // whichever thread composes, under RenderMutex; counters atomic
    HostHdrProcessing HostHdr;   // request generation (UI, atomic); processor (libVLC, under RenderMutex)
    SharedFrameTexture Shared;   // the frame hand-over texture: libVLC, under RenderMutex
    PresentStatistics Presents;  // libVLC, under RenderMutex
    DisplayProbeState Display;   // UI; the factory under its FactoryMutex
    CallbackStatus Callbacks;    // under CallbackStatusMutex

    // The fault of this session and the callbacks' counts (atomic: written on libVLC's thread).
    std::atomic<bool> OutputFaulted{false};
    std::atomic<bool> FaultPosted{false};  // the fault message was posted for this fault
    // libVLC's make-current holds RenderMutex: a call of libVLC's thread from inside the
    // frame bracket must not take it again. Written on libVLC's thread and at the session's
    // end; read by update_output before it locks.
    std::atomic<bool> InsideFrame{false};
    std::atomic<FaultStage> Fault{FaultStage::None};
    std::atomic<std::uint64_t> CallbackCounts[kOutputCallbackKinds] = {};
    OutputResizeState Resizing;   // UI; InProgress read by libVLC's thread
    EndpointProtector Protector;  // UI
};
