// Video output of the stand-in libVLC engine: drives the host's Direct3D 11 output
// callbacks in libVLC's order, or paints into a child window of the player's HWND. As
// libVLC 4 does, a display that cannot open (update_output false) shows no frame, logs an
// error per attempt and is tried again for later pictures while time goes on; a size
// change calls update_output again; the frame's metadata is handed over inside the frame
// bracket (after makeCurrent enter), where libVLC's Prepare sends it, and so is an
// update_output of the media's update_in_frame key; plane 1 is asked for at every frame.
#include "StandinPlayer.h"

#include <d3d11.h>
#include <wrl/client.h>

using Microsoft::WRL::ComPtr;

namespace {

// The metadata types the player's shipped libVLC build sends beyond libVLC 4's HDR10
// record (type 0): its renderer's VSR and RTX HDR state (two bytes) and a one-byte report.
const auto kShippedRendererStatus = static_cast<libvlc_video_metadata_type_t>(1);
const auto kShippedReportByte = static_cast<libvlc_video_metadata_type_t>(2);

// Primaries is a flat list of four pairs: entries 0-1 are red, 2-3 green, 4-5 blue and 6-7 the
// white point. So i = 1 takes entries 1, 3, 5 and 7. The record is built once at the start of a
// run and again when the scripted mastering change is due.
libvlc_video_frame_hdr10_metadata_t Hdr10Record(const standin::Hdr10Mastering& mastering) {
    libvlc_video_frame_hdr10_metadata_t hdr{};
    for (int i = 0; i < 2; ++i) {
        hdr.RedPrimary[i] = mastering.Primaries[0 + i];
        hdr.GreenPrimary[i] = mastering.Primaries[2 + i];
        hdr.BluePrimary[i] = mastering.Primaries[4 + i];
        hdr.WhitePoint[i] = mastering.Primaries[6 + i];
    }
    hdr.MaxMasteringLuminance = mastering.MaxLuminance;
    hdr.MinMasteringLuminance = mastering.MinLuminance;
    hdr.MaxContentLightLevel = mastering.MaxCll;
    hdr.MaxFrameAverageLightLevel = mastering.MaxFall;
    return hdr;
}

constexpr wchar_t WindowClassName[] = L"StandinVlcVideoOutput";

// Goes to the host through its Window callback as the function to call with a new size. It ignores
// its opaque pointer and hands the size to the recorder, which counts the reports and notes those
// that overlap.
void ReportSize(void*, unsigned width, unsigned height) { standin::RecordSizeReport(width, height); }
// The mouse functions do nothing; they give the host real pointers to call.
void ReportMouseMove(void*, int, int) {}
void ReportMouseButton(void*, libvlc_video_output_mouse_button_t) {}

// The null window handle takes messages for whatever windows the calling thread owns. PeekMessageW
// does not block on an empty queue, and it also lets messages sent from other threads be
// delivered, so a sender waiting on this thread is answered.
void PumpMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// Draws frame `frame` into the render target: its colour and the time bar.
class FramePainter {
public:
    // A dark frame (`dark` = grey level, -1 none) is that grey alone.
    void Draw(ID3D11DeviceContext* context, ID3D11RenderTargetView* target, uint64_t frame, int64_t timeUs,
              int64_t lengthUs, int dark) {
        // Multiplying by 0x010101 copies the grey level into red, green and blue: level 16 (0x10)
        // becomes 0x101010. Level 0 is a valid black dark frame, which is why "none" is -1 and the
        // test is >= 0.
        const uint32_t colour = dark >= 0 ? static_cast<uint32_t>(dark) * 0x010101u : standin::FrameColour(frame);
        const float fill[4] = {((colour >> 16) & 0xFF) / 255.0f, ((colour >> 8) & 0xFF) / 255.0f,
                               (colour & 0xFF) / 255.0f, 1.0f};
        context->ClearRenderTargetView(target, fill);
        if (dark >= 0) return;

        // The bar's place depends on the size and format of the texture behind the view. If that
        // resource is not a 2D texture, the frame keeps its colour and goes without a bar.
        ComPtr<ID3D11Resource> resource;
        target->GetResource(&resource);
        ComPtr<ID3D11Texture2D> texture;
        if (FAILED(resource.As(&texture))) return;
        D3D11_TEXTURE2D_DESC desc{};
        texture->GetDesc(&desc);
        const unsigned barWidth = standin::BarWidth(desc.Width);
        // A bar wider than the target would be copied outside it, so such a narrow target is left
        // without one.
        if (barWidth > desc.Width || !MakeBar(context, barWidth, desc.Height, desc.Format)) return;
        const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        // Clearing a render target view fills all of it, so the bar is cleared in a texture of its
        // own and then copied to its place in the frame.
        context->ClearRenderTargetView(BarTarget.Get(), white);
        const D3D11_BOX box{0, 0, 0, barWidth, desc.Height, 1};
        context->CopySubresourceRegion(texture.Get(), 0, standin::BarX(timeUs, lengthUs, desc.Width), 0, 0, Bar.Get(),
                                       0, &box);
    }

private:
    // Keeps one bar texture between frames and rebuilds it when the width, height or format asked
    // for differs from BarDesc. The format has to follow the target's, because
    // CopySubresourceRegion does not convert between unrelated formats.
    bool MakeBar(ID3D11DeviceContext* context, unsigned width, unsigned height, DXGI_FORMAT format) {
        if (Bar && BarDesc.Width == width && BarDesc.Height == height && BarDesc.Format == format) return true;
        Bar.Reset();
        BarTarget.Reset();
        ComPtr<ID3D11Device> device;
        context->GetDevice(&device);
        BarDesc = {};
        BarDesc.Width = width;
        BarDesc.Height = height;
        BarDesc.MipLevels = 1;
        BarDesc.ArraySize = 1;
        BarDesc.Format = format;
        BarDesc.SampleDesc.Count = 1;
        BarDesc.Usage = D3D11_USAGE_DEFAULT;
        BarDesc.BindFlags = D3D11_BIND_RENDER_TARGET;
        if (FAILED(device->CreateTexture2D(&BarDesc, nullptr, &Bar)) ||
            FAILED(device->CreateRenderTargetView(Bar.Get(), nullptr, &BarTarget))) {
            // BarDesc already describes the texture that failed, so Bar must be null here;
            // otherwise the test at the top would take the failed bar for a usable one. With it
            // null, the next frame tries again.
            Bar.Reset();
            return false;
        }
        return true;
    }

    ComPtr<ID3D11Texture2D> Bar;
    ComPtr<ID3D11RenderTargetView> BarTarget;
    D3D11_TEXTURE2D_DESC BarDesc{};
};

// Draws the subpicture box into plane 1: premultiplied 50 % white, as libVLC blends
// subpictures over a cleared transparent plane.
void DrawCaptionBox(ID3D11DeviceContext* context, ID3D11RenderTargetView* target, const unsigned box[4]) {
    ComPtr<ID3D11Resource> resource;
    target->GetResource(&resource);
    ComPtr<ID3D11Texture2D> plane;
    if (FAILED(resource.As(&plane))) return;
    D3D11_TEXTURE2D_DESC desc{};
    plane->GetDesc(&desc);
    // Clips the box at the plane's right and bottom edges. With a plane 640 wide, a box at x = 600
    // that is 100 wide is cut to 40.
    const unsigned width = box[0] + box[2] > desc.Width ? desc.Width - box[0] : box[2];
    const unsigned height = box[1] + box[3] > desc.Height ? desc.Height - box[1] : box[3];
    // A box that starts outside the plane makes the unsigned subtraction above wrap to a huge
    // number, so its origin is tested before width or height is used.
    if (box[0] >= desc.Width || box[1] >= desc.Height || width == 0 || height == 0) return;
    ComPtr<ID3D11Device> device;
    context->GetDevice(&device);
    // Starting from the plane's own description keeps the format and sample count equal, which the
    // copy below needs. The size and the flags are then replaced for a plain render target of the
    // box's size.
    D3D11_TEXTURE2D_DESC boxDesc = desc;
    boxDesc.Width = width;
    boxDesc.Height = height;
    boxDesc.BindFlags = D3D11_BIND_RENDER_TARGET;
    boxDesc.MiscFlags = 0;
    ComPtr<ID3D11Texture2D> texture;
    ComPtr<ID3D11RenderTargetView> view;
    if (FAILED(device->CreateTexture2D(&boxDesc, nullptr, &texture)) ||
        FAILED(device->CreateRenderTargetView(texture.Get(), nullptr, &view)))
        return;
    const float halfWhite[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    context->ClearRenderTargetView(view.Get(), halfWhite);
    const D3D11_BOX source{0, 0, 0, width, height, 1};
    context->CopySubresourceRegion(plane.Get(), 0, box[0], box[1], 0, texture.Get(), 0, &source);
}

}  // namespace

// Ends the earlier run first, because assigning to a std::thread that is still joinable terminates
// the process. Callbacks win over a parent window when both are given; with neither, no thread is
// started. The callbacks are copied into the thread, so the caller's struct need not outlive this
// call.
void StandinVideoOutput::Start(const StandinOutputCallbacks* callbacks, HWND parent) {
    Stop();
    if (callbacks) {
        Thread = std::thread([this, copy = *callbacks] { RunCallbacks(copy); });
    } else if (parent) {
        Thread = std::thread([this, parent] { RunWindow(parent); });
    }
}

void StandinVideoOutput::Stop() {
    {
        // The flag changes under StopLock so that WaitFrame cannot test it, miss the notification
        // and then sleep on.
        std::lock_guard<std::mutex> guard(StopLock);
        Stopping = true;
    }
    StopSignal.notify_all();
    // When another thread calls Stop, the join means the run has finished, its host cleanup
    // included, before Stop returns.
    if (Thread.joinable() && Thread.get_id() != std::this_thread::get_id()) Thread.join();
    std::lock_guard<std::mutex> guard(StopLock);
    // Cleared after the join, since the old thread must see it set to leave its loop, and the next
    // Start needs it false.
    Stopping = false;
}

// Blocks until the player's clock reaches a different frame number, then stores frame and time and
// returns true. It returns false on a stop or when the player has no media. StopLock and StateLock
// are taken one after the other, not nested.
bool StandinVideoOutput::WaitFrame(int64_t& lastFrame, int64_t& frame, int64_t& timeUs) {
    for (;;) {
        // A paused player still answers its window's messages, as libVLC's window thread
        // does: the host moving the video surface sends to this thread's child.
        PumpMessages();
        {
            std::unique_lock<std::mutex> lock(StopLock);
            // The first call does not wait, so the first picture comes at once. Later calls poll
            // every 5 ms, which also sets how often the messages above are answered.
            if (StopSignal.wait_for(lock, std::chrono::milliseconds(lastFrame < 0 ? 0 : 5),
                                    [this] { return Stopping; }))
                return false;
        }
        unsigned fps;
        {
            std::lock_guard<std::mutex> guard(Player.StateLock);
            if (!Player.Media) return false;
            timeUs = Player.TimeLocked();
            fps = Player.Media->Descriptor.Fps;
        }
        // The frame follows from the clock and not from a counter: at 25 fps, 2,000,000 us is
        // frame 50. A slow host therefore skips frames, and a jump back in time counts as a new
        // frame too.
        frame = timeUs * fps / 1000000;
        if (frame != lastFrame) {
            lastFrame = frame;
            return true;
        }
    }
}

// Runs on the output thread. After setup each picture goes through update_output if needed,
// makeCurrent enter, metadata, plane 0, plane 1, makeCurrent leave and swap. Update, MakeCurrent
// and Swap are called without a null test, so the host must supply them; the other callbacks may
// be null.
void StandinVideoOutput::RunCallbacks(StandinOutputCallbacks cb) {
    libvlc_media_t* media;
    {
        std::lock_guard<std::mutex> guard(Player.StateLock);
        // The pointer is read under StateLock, but the media is used without the lock from here
        // on, so it has to stay alive until this thread has ended.
        media = Player.Media;
    }
    if (!media) return;
    const standin::MediaDescriptor& d = media->Descriptor;
    libvlc_instance_t& log = *Player.Instance;
    void* opaque = cb.Opaque;

    if (cb.Window) cb.Window(opaque, ReportSize, ReportMouseMove, ReportMouseButton, ReportMouseButton, this);
    const libvlc_video_setup_device_cfg_t deviceCfg{true};
    libvlc_video_setup_device_info_t device{};
    // Setup gets the address of opaque and may replace the value; the later callbacks receive what
    // it left there. A refused setup returns without cleanup, as there is nothing to undo.
    if (cb.Setup && !cb.Setup(&opaque, &deviceCfg, &device)) {
        log.Log(LIBVLC_ERROR, "direct3d11", "Could not Create the D3D11 device.");
        return;
    }
    // libVLC keeps its own reference on the host's context until cleanup.
    ComPtr<ID3D11DeviceContext> context = static_cast<ID3D11DeviceContext*>(device.u.d3d11.device_context);
    // Drops this thread's reference to the context before the host's Cleanup runs, so the host is
    // not asked to tear down a device still held here. The captures are references, so a later
    // call sees the current context and opaque.
    auto cleanup = [&] {
        context.Reset();
        if (cb.Cleanup) cb.Cleanup(opaque);
    };
    // Setup has succeeded at this point, so a scripted refusal must still be paired with cleanup.
    if (!context || d.RefuseD3d11) {
        log.Log(LIBVLC_ERROR, "direct3d11", "Could not Create the D3D11 device.");
        log.Log(LIBVLC_ERROR, "main", "video output display creation failed");
        cleanup();
        return;
    }

    // This configuration lives across frames: the resize and the dark run below change it in place
    // and clear opened, so that the host hears of it through Update.
    libvlc_video_render_cfg_t render{};
    render.width = d.Width;
    render.height = d.Height;
    render.bitdepth = d.Hdr10 ? 10 : 8;
    render.full_range = false;
    render.colorspace = d.Hdr10 ? libvlc_video_colorspace_BT2020 : libvlc_video_colorspace_BT709;
    render.primaries = d.Hdr10 ? libvlc_video_primaries_BT2020 : libvlc_video_primaries_BT709;
    render.transfer = static_cast<libvlc_video_transfer_func_t>(standin::SourceTransfer(d));

    libvlc_video_frame_hdr10_metadata_t hdr = Hdr10Record(d.Mastering);

    FramePainter painter;
    // Descriptor times are in milliseconds and the player's clock is in microseconds: a duration
    // of 60000 becomes 60,000,000.
    const int64_t length = d.DurationMs * 1000;
    int64_t lastFrame = -1, frame = 0, time = 0;
    bool deviceReady = true;  // setup ran and cleanup has not
    bool opened = false;      // update_output accepted the current size
    bool resized = false;
    bool darkened = false;
    while (WaitFrame(lastFrame, frame, time)) {
        // A negative ResizeAtMs means no resize. The flag makes the change happen once, even if
        // the clock later passes the point again.
        if (!resized && d.ResizeAtMs >= 0 && time >= d.ResizeAtMs * 1000) {
            resized = true;
            render.width = d.ResizeWidth;
            render.height = d.ResizeHeight;
            opened = false;
        }
        // The hold is asked for again at each frame, so a test can keep the dark run from starting
        // however far the clock has gone.
        const bool dark = d.DarkFromMs >= 0 && time >= d.DarkFromMs * 1000 && !standin::IsHeld("bright");
        if (dark && !darkened) {  // the dark run decodes as PQ BT.2020: update_output again
            darkened = true;
            render.bitdepth = 10;
            render.colorspace = libvlc_video_colorspace_BT2020;
            render.primaries = libvlc_video_primaries_BT2020;
            render.transfer = libvlc_video_transfer_func_PQ;
            opened = false;
        }
        // From the stall on, no callback is made and no picture is counted as shown or lost, yet
        // the loop still answers messages and a stop.
        if (d.FrameStallAtMs >= 0 && time >= d.FrameStallAtMs * 1000) continue;
        if (!opened) {
            if (!deviceReady) {
                // The host was cleaned up after a failed Update, so the old context pointer is
                // cleared and Setup runs again before the next Update. If it refuses, this picture
                // is lost and the next one tries again.
                device = {};
                if (cb.Setup && !cb.Setup(&opaque, &deviceCfg, &device)) {
                    log.Log(LIBVLC_ERROR, "main", "video output display creation failed");
                    ++media->LostPictures;
                    continue;
                }
                context = static_cast<ID3D11DeviceContext*>(device.u.d3d11.device_context);
                deviceReady = true;
            }
            libvlc_video_output_cfg_t output{};
            if (!cb.Update(opaque, &render, &output)) {
                log.Log(LIBVLC_ERROR, "main", "video output display creation failed");
                // A failed open gives the device back at once. With deviceReady false, the next
                // picture starts from Setup, and the end of the run does not clean up a second
                // time.
                cleanup();
                deviceReady = false;
                ++media->LostPictures;
                continue;
            }
            opened = true;
            log.Log(LIBVLC_DEBUG, "direct3d11", "Direct3D11 Open Succeeded");
            if (output.transfer == libvlc_video_transfer_func_PQ)
                log.Log(LIBVLC_DEBUG, "direct3d11", "using colorspace RGB Rec.2020 gamma:2084");
        }
        // A refused enter has no matching leave. Once it succeeds, no path below skips the leave
        // call.
        if (!cb.MakeCurrent(opaque, true)) {
            ++media->LostPictures;
            continue;
        }
        // With a value of 10, frames 0, 10, 20 and so on get a second Update inside the bracket.
        // If it fails, the current frame still goes on, and clearing opened makes the next picture
        // call Update again with the device kept.
        if (d.UpdateInFrameEvery > 0 && frame % d.UpdateInFrameEvery == 0) {
            libvlc_video_output_cfg_t output{};
            if (!cb.Update(opaque, &render, &output)) {
                log.Log(LIBVLC_ERROR, "main", "video output display creation failed");
                opened = false;
            }
        }
        if (d.MasteringChangeAtMs >= 0 && time >= d.MasteringChangeAtMs * 1000) hdr = Hdr10Record(d.ChangedMastering);
        if (d.Hdr10 && cb.Metadata) cb.Metadata(opaque, libvlc_video_metadata_frame_hdr10, &hdr);
        if (d.HasRendererStatus && cb.Metadata) cb.Metadata(opaque, kShippedRendererStatus, d.RendererStatus);
        if (d.HasReportByte && cb.Metadata) cb.Metadata(opaque, kShippedReportByte, &d.ReportByte);
        ID3D11RenderTargetView* target = nullptr;
        ComPtr<ID3D11RenderTargetView> bound;
        if (cb.SelectPlane) {
            // The view from SelectPlane is borrowed and not released here. Without that callback
            // the target is whatever the host bound to the context; OMGetRenderTargets adds a
            // reference, which bound gives back.
            if (!cb.SelectPlane(opaque, 0, &target)) target = nullptr;
        } else {
            context->OMGetRenderTargets(1, &bound, nullptr);
            target = bound.Get();
        }
        if (target) {
            painter.Draw(context.Get(), target, static_cast<uint64_t>(frame), time, length,
                         dark ? static_cast<int>(d.DarkLevel) : -1);
        }
        ID3D11RenderTargetView* caption = nullptr;
        // Plane 1 is asked for even when the media has no caption box; HasCaptionBox is tested
        // last, so it decides the drawing and not the request.
        if (target && cb.SelectPlane && cb.SelectPlane(opaque, 1, &caption) && caption && d.HasCaptionBox)
            DrawCaptionBox(context.Get(), caption, d.CaptionBox);
        const bool healthy = cb.MakeCurrent(opaque, false);
        // Without a target, or when the leave call reports failure, the picture counts as lost and
        // is not swapped.
        if (!target || !healthy) {
            ++media->LostPictures;
            continue;
        }
        cb.Swap(opaque);
        ++media->DisplayedPictures;
    }
    // False when the last open failed, in which case cleanup has already run.
    if (deviceReady) cleanup();
}

// Creates the child window on this thread, so its messages arrive here and WaitFrame answers them.
// Painting uses plain GDI, with the same frame colour and time bar as the callback path.
void StandinVideoOutput::RunWindow(HWND parent) {
    libvlc_media_t* media;
    {
        std::lock_guard<std::mutex> guard(Player.StateLock);
        media = Player.Media;
    }
    if (!media) return;
    if (media->Descriptor.RefuseD3d11) {
        Player.Instance->Log(LIBVLC_ERROR, "main", "video output display creation failed");
        return;
    }
    const HINSTANCE module = GetModuleHandleW(L"libvlc.dll");
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = module;
    windowClass.lpszClassName = WindowClassName;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    RegisterClassExW(&windowClass);  // fails harmlessly once registered
    RECT client{};
    GetClientRect(parent, &client);
    // No WM_PARENTNOTIFY: a parent whose thread waits for this player (a release on
    // the UI thread) must not be needed to create or destroy the child.
    HWND child = CreateWindowExW(WS_EX_NOPARENTNOTIFY, WindowClassName, L"",
                                 WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_DISABLED, 0, 0, client.right,
                                 client.bottom, parent, nullptr, module, nullptr);
    if (!child) {
        Player.Instance->Log(LIBVLC_ERROR, "main", "video output display creation failed");
        return;
    }
    Player.Instance->Log(LIBVLC_DEBUG, "direct3d11", "Direct3D11 Open Succeeded");

    const int64_t length = media->Descriptor.DurationMs * 1000;
    int64_t lastFrame = -1, frame = 0, time = 0;
    while (true) {
        if (!WaitFrame(lastFrame, frame, time)) break;
        RECT now{};
        // The parent's size is read at each new frame instead of being reported by a message. The
        // child is moved without a repaint, as the fill below covers it anyway.
        GetClientRect(parent, &now);
        if (now.right != client.right || now.bottom != client.bottom) {
            client = now;
            MoveWindow(child, 0, 0, client.right, client.bottom, FALSE);
        }
        const uint32_t colour = standin::FrameColour(static_cast<uint64_t>(frame));
        HDC dc = GetDC(child);
        // FrameColour holds red in the high byte while a COLORREF holds it in the low one, so the
        // channels are taken apart and put together again: 0xFF0000 becomes RGB(255, 0, 0).
        HBRUSH fill = CreateSolidBrush(RGB((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF));
        FillRect(dc, &client, fill);
        DeleteObject(fill);
        // A collapsed parent has a client width of 0; 1 is used so that the bar is worked out for
        // a real width.
        const unsigned width = static_cast<unsigned>(client.right > 0 ? client.right : 1);
        const unsigned barWidth = standin::BarWidth(width);
        if (barWidth <= width) {
            const int x = static_cast<int>(standin::BarX(time, length, width));
            RECT bar{x, 0, x + static_cast<int>(barWidth), client.bottom};
            // A stock brush belongs to the system and is not deleted, unlike the fill brush above.
            FillRect(dc, &bar, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        }
        ReleaseDC(child, dc);
        ++media->DisplayedPictures;
    }
    // Not DestroyWindow: while the parent's thread is inside its own destruction (a
    // release from WM_DESTROY), Wine makes that call wait for the parent's thread. The
    // end of this thread destroys the child without a message to any other thread.
    PumpMessages();
}
