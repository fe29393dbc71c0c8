// The stand-in's video output with a real Direct3D 11 device under Wine: the host's
// output callbacks run in libVLC's order on one output thread, frames are drawn into
// the render target the host hands out and tell their number and time by their pixels;
// and the native output paints a child window of the player's HWND.
#include "engine/RuntimeEnvironment.h"

#include <gtest/gtest.h>

#include <vlc/vlc.h>

#include "StandinMedia.h"
#include "TestFolders.h"
#include "WindowCapture.h"

#include <d3d11.h>
#include <windows.h>
#include <wrl/client.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

// What Swap finds in the middle row of one picture. A row without white keeps BarX at -1 and takes
// Colour from its last column; an all-white row gives BarX 0 and leaves Colour at 0.
struct Frame {
    uint32_t Colour;  // 0x00RRGGBB of pixel (0, height / 2) left of the bar, or of the far right
    int BarX;         // first white column, -1 if none
};

// A host output: one device, one render target of the size libVLC asks for, read
// back at every swap.
class HostOutput {
public:
    HostOutput() {
        const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
        EXPECT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, D3D11_CREATE_DEVICE_VIDEO_SUPPORT,
                                    &level, 1, D3D11_SDK_VERSION, &Device, nullptr, &Context),
                  S_OK);
        // The context is handed to libVLC without a mutex, so the runtime's multithread protection
        // has to serialise the calls made on it.
        ComPtr<ID3D10Multithread> multithread;
        if (SUCCEEDED(Context.As(&multithread))) multithread->SetMultithreadProtected(TRUE);
    }

    // Must run before play. The object itself is the opaque pointer of the callbacks, so it has to
    // outlive the player: the tests declare the host before the Session, which is then destroyed
    // first. The null entry is the OpenGL address lookup, which Direct3D 11 does not use.
    void Attach(libvlc_media_player_t* player) {
        ASSERT_TRUE(libvlc_video_set_output_callbacks(player, libvlc_video_engine_d3d11, Setup, Cleanup, Window, Update,
                                                      Swap, MakeCurrent, nullptr, Metadata, SelectPlane, this));
    }

    void Record(const std::string& call) {
        std::lock_guard<std::mutex> guard(Lock);
        const DWORD thread = GetCurrentThreadId();
        // The first callback to arrive fixes the output thread; 0 means none yet. WrongThread is
        // never reset, so a single call from elsewhere still shows at the end of the run.
        if (!OutputThread) OutputThread = thread;
        if (thread != OutputThread) WrongThread = true;
        if (Calls.empty() || Calls.back() != call || call != "frame") Calls.push_back(call);
    }

    static HostOutput* Self(void* opaque) { return static_cast<HostOutput*>(opaque); }

    static void Window(void* opaque, libvlc_video_output_resize_cb resize, libvlc_video_output_mouse_move_cb,
                       libvlc_video_output_mouse_press_cb, libvlc_video_output_mouse_release_cb, void* report) {
        Self(opaque)->Record("window");
        if (resize) resize(report, 640, 360);
    }
    // Lends the context without adding a reference; HostOutput's ComPtr keeps it alive. The opaque
    // pointer is left unchanged, so later callbacks get the same object.
    static bool Setup(void** opaque, const libvlc_video_setup_device_cfg_t*, libvlc_video_setup_device_info_t* out) {
        HostOutput* self = Self(*opaque);
        self->Record("setup");
        out->u.d3d11.device_context = self->Context.Get();
        out->u.d3d11.context_mutex = nullptr;
        return true;
    }
    static void Cleanup(void* opaque) { Self(opaque)->Record("cleanup"); }
    // Builds a target, its view and a readable copy in the size asked for. It can run again in the
    // middle of playback: taking a ComPtr's address releases what it held, so the earlier textures
    // go and the next SelectPlane hands out the new view.
    static bool Update(void* opaque, const libvlc_video_render_cfg_t* cfg, libvlc_video_output_cfg_t* output) {
        HostOutput* self = Self(opaque);
        // The tests compare this text whole. The transfer number is libVLC's enumeration value: 5
        // is BT.709 for the plain clips, 6 is PQ for the HDR10 one.
        self->Record("update " + std::to_string(cfg->width) + "x" + std::to_string(cfg->height) + " transfer " +
                     std::to_string(cfg->transfer));
        D3D11_TEXTURE2D_DESC desc{};
        desc.Width = cfg->width;
        desc.Height = cfg->height;
        desc.MipLevels = 1;
        desc.ArraySize = 1;
        desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        desc.SampleDesc.Count = 1;
        desc.Usage = D3D11_USAGE_DEFAULT;
        desc.BindFlags = D3D11_BIND_RENDER_TARGET;
        if (FAILED(self->Device->CreateTexture2D(&desc, nullptr, &self->Target)) ||
            FAILED(self->Device->CreateRenderTargetView(self->Target.Get(), nullptr, &self->TargetView)))
            return false;
        // Size and format stay those of the target, as CopyResource demands; a staging texture may
        // have no bind flags.
        desc.Usage = D3D11_USAGE_STAGING;
        desc.BindFlags = 0;
        desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        if (FAILED(self->Device->CreateTexture2D(&desc, nullptr, &self->Staging))) return false;
        // The answer does not depend on the request: an HDR clip asking for transfer 6 also gets
        // an 8-bit sRGB target.
        output->u.dxgi_format = DXGI_FORMAT_R8G8B8A8_UNORM;
        output->full_range = true;
        output->colorspace = libvlc_video_colorspace_BT709;
        output->primaries = libvlc_video_primaries_BT709;
        output->transfer = libvlc_video_transfer_func_SRGB;
        output->orientation = libvlc_video_orient_top_left;
        return true;
    }
    static bool MakeCurrent(void* opaque, bool enter) {
        Self(opaque)->Record(enter ? "enter" : "leave");
        return true;
    }
    static bool SelectPlane(void* opaque, size_t plane, void* output) {
        HostOutput* self = Self(opaque);
        self->Record("plane " + std::to_string(plane));
        // The RGBA target is a single plane, so a request for a second one is turned down.
        if (plane != 0) return false;
        *static_cast<ID3D11RenderTargetView**>(output) = self->TargetView.Get();
        return true;
    }
    static void Metadata(void* opaque, libvlc_video_metadata_type_t type, const void* metadata) {
        HostOutput* self = Self(opaque);
        self->Record("metadata " + std::to_string(type));
        if (type == libvlc_video_metadata_frame_hdr10) {
            // Record has released the lock by now; std::mutex cannot be locked twice by one
            // thread. The structure is copied so that the test can check it after the stop.
            std::lock_guard<std::mutex> guard(self->Lock);
            self->Hdr = *static_cast<const libvlc_video_frame_hdr10_metadata_t*>(metadata);
        }
    }
    // Reads the finished picture back through the staging texture. If Map fails, the swap stays in
    // Calls but no Frame is added.
    static void Swap(void* opaque) {
        HostOutput* self = Self(opaque);
        self->Record("swap");
        self->Context->CopyResource(self->Staging.Get(), self->Target.Get());
        D3D11_MAPPED_SUBRESOURCE mapped{};
        if (FAILED(self->Context->Map(self->Staging.Get(), 0, D3D11_MAP_READ, 0, &mapped))) return;
        D3D11_TEXTURE2D_DESC desc{};
        self->Staging->GetDesc(&desc);
        // Rows lie RowPitch bytes apart, which may be more than width times 4. With a height of 32
        // this is row 16.
        const auto* row = static_cast<const uint8_t*>(mapped.pData) + mapped.RowPitch * (desc.Height / 2);
        Frame frame{0, -1};
        // Up to the bar each column overwrites Colour, after it only the last column does. In a
        // row of 64 with white in columns 10 to 13, BarX becomes 10 and Colour ends as the pixel
        // of column 63.
        for (unsigned x = 0; x < desc.Width; ++x) {
            const uint8_t* p = row + x * 4;
            if (p[0] == 255 && p[1] == 255 && p[2] == 255) {
                if (frame.BarX < 0) frame.BarX = static_cast<int>(x);
            } else if (frame.BarX < 0 || x == desc.Width - 1) {
                frame.Colour = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
            }
        }
        self->Context->Unmap(self->Staging.Get(), 0);
        std::lock_guard<std::mutex> guard(self->Lock);
        self->Frames.push_back(frame);
    }

    // For polling while the output thread still appends. A test that already holds Lock reads
    // Frames directly, since locking again would deadlock.
    size_t FrameCount() {
        std::lock_guard<std::mutex> guard(Lock);
        return Frames.size();
    }

    ComPtr<ID3D11Device> Device;
    ComPtr<ID3D11DeviceContext> Context;
    ComPtr<ID3D11Texture2D> Target, Staging;
    ComPtr<ID3D11RenderTargetView> TargetView;
    // Guards Calls, Frames, Hdr and the two thread fields; the textures are used by the callbacks
    // alone.
    std::mutex Lock;
    std::vector<std::string> Calls;
    std::vector<Frame> Frames;
    libvlc_video_frame_hdr10_metadata_t Hdr{};
    DWORD OutputThread = 0;
    bool WrongThread = false;
};

// A player over one generated clip. The destructor releases player, media and instance in that
// order, and the folder with the clip goes after them.
struct Session {
    explicit Session(const std::string& lines) {
        EXPECT_TRUE(standin::WriteStandinMedia(Folder.File(L"clip.standin"), lines));
        Instance = libvlc_new(0, nullptr);
        Player = libvlc_media_player_new(Instance, &Cbs, this);
        Media = libvlc_media_new_path(WideToUtf8(Folder.File(L"clip.standin")).c_str());
        libvlc_media_player_set_media(Player, Media);
    }
    ~Session() {
        libvlc_media_player_release(Player);
        libvlc_media_release(Media);
        libvlc_release(Instance);
    }
    // The stop is asynchronous, so the state is polled for up to about 5 seconds, 250 times 20 ms.
    // Call it without holding the host's Lock: the output thread needs that lock to record its
    // last calls.
    void StopAndWait() {
        ASSERT_EQ(libvlc_media_player_stop_async(Player), 0);
        for (int i = 0; i < 250 && libvlc_media_player_get_state(Player) != libvlc_Stopped; ++i) Sleep(20);
        ASSERT_EQ(libvlc_media_player_get_state(Player), libvlc_Stopped);
    }

    z9test::TempFolder Folder;
    libvlc_media_player_cbs Cbs{};
    libvlc_instance_t* Instance;
    libvlc_media_player_t* Player;
    libvlc_media_t* Media;
};

TEST(StandinVideoOutput, DrivesTheHostCallbacksInOrderWithFramesThatAdvance) {
    HostOutput host;
    Session session("duration=60000\nwidth=64\nheight=32\nfps=50");
    host.Attach(session.Player);
    ASSERT_EQ(libvlc_media_player_play(session.Player), 0);
    for (int i = 0; i < 250 && host.FrameCount() < 6; ++i) Sleep(20);
    session.StopAndWait();

    std::lock_guard<std::mutex> guard(host.Lock);
    ASSERT_GE(host.Frames.size(), 6u);
    EXPECT_FALSE(host.WrongThread);
    EXPECT_NE(host.OutputThread, GetCurrentThreadId());
    ASSERT_GE(host.Calls.size(), 10u);
    // Plane 1 is asked for at every frame, as the shipped libVLC does, and refused here.
    const std::vector<std::string> start(host.Calls.begin(), host.Calls.begin() + 9);
    EXPECT_EQ(start, (std::vector<std::string>{"window", "setup", "update 64x32 transfer 5", "enter", "plane 0",
                                               "plane 1", "leave", "swap", "enter"}));
    EXPECT_EQ(host.Calls.back(), "cleanup");
    // Three calls precede the first frame, so frames begin at 3, 8, 13 and so on. Six frames make
    // 3 + 30 + 1 = 34 calls with cleanup at index 33, where the loop ends. An enter with cleanup
    // right behind it is accepted too.
    for (size_t i = 3; i + 1 < host.Calls.size(); i += 5) {  // enter, plane 0, plane 1, leave, swap per frame
        EXPECT_EQ(host.Calls[i], "enter");
        if (host.Calls[i + 1] != "cleanup") {
            EXPECT_EQ(host.Calls[i + 1], "plane 0");
        }
    }

    // Each frame has its number's colour; later frames differ and their bar moves on.
    const Frame& first = host.Frames.front();
    const Frame& last = host.Frames.back();
    EXPECT_NE(first.Colour, last.Colour);
    // At 50 frames a second, 3000 numbers cover the clip's whole 60 seconds, so the last colour
    // must be found whichever frame the stop fell on.
    bool known = false;
    for (uint64_t n = 0; n < 3000 && !known; ++n) known = standin::FrameColour(n) == last.Colour;
    EXPECT_TRUE(known) << std::hex << last.Colour;
    EXPECT_GE(first.BarX, 0);
    EXPECT_GE(last.BarX, first.BarX);
}

// As libVLC's Prepare does when a decoded picture's size differs, update_output comes again
// between enter and the drawing, at every frame the media's key names.
TEST(StandinVideoOutput, UpdateInFrameAsksInsideTheFrameBracket) {
    HostOutput host;
    Session session("duration=60000\nwidth=32\nheight=16\nupdate_in_frame=1");
    host.Attach(session.Player);
    ASSERT_EQ(libvlc_media_player_play(session.Player), 0);
    for (int i = 0; i < 250 && host.FrameCount() < 2; ++i) Sleep(20);
    session.StopAndWait();
    std::lock_guard<std::mutex> guard(host.Lock);
    ASSERT_GE(host.Calls.size(), 6u);
    const std::vector<std::string> start(host.Calls.begin(), host.Calls.begin() + 6);
    // The second update has already replaced the target when plane 0 is asked for, so the frame is
    // drawn into the new one.
    EXPECT_EQ(start, (std::vector<std::string>{"window", "setup", "update 32x16 transfer 5", "enter",
                                               "update 32x16 transfer 5", "plane 0"}));
}

TEST(StandinVideoOutput, HdrMediaSendsTheirMetadataAndARefusedOutputDrawsNothing) {
    {
        HostOutput host;
        Session session(
            "duration=60000\nwidth=32\nheight=16\nhdr10=1\n"
            "mastering=35400,14600,8500,39850,6550,2300,15635,16450,10000000,50,1000,400");
        host.Attach(session.Player);
        ASSERT_EQ(libvlc_media_player_play(session.Player), 0);
        for (int i = 0; i < 250 && host.FrameCount() < 2; ++i) Sleep(20);
        session.StopAndWait();
        std::lock_guard<std::mutex> guard(host.Lock);
        ASSERT_GE(host.Calls.size(), 5u);
        EXPECT_EQ(host.Calls[2], "update 32x16 transfer 6");
        EXPECT_EQ(host.Calls[3], "enter");
        EXPECT_EQ(host.Calls[4], "metadata 0");  // inside the frame bracket, before the frame is drawn
        // Values one, eight, nine and twelve of the mastering list. They differ from their
        // neighbours, so a list read one place off fails here.
        EXPECT_EQ(host.Hdr.RedPrimary[0], 35400);
        EXPECT_EQ(host.Hdr.WhitePoint[1], 16450);
        EXPECT_EQ(host.Hdr.MaxMasteringLuminance, 10000000u);
        EXPECT_EQ(host.Hdr.MaxFrameAverageLightLevel, 400);
    }
    {
        HostOutput host;
        Session session("duration=60000\nwidth=32\nheight=16\nrefuse_d3d11=1");
        host.Attach(session.Player);
        ASSERT_EQ(libvlc_media_player_play(session.Player), 0);
        // That nothing is drawn cannot be polled for, so the output gets 300 ms in which to show
        // otherwise.
        Sleep(300);
        EXPECT_EQ(libvlc_media_player_get_state(session.Player), libvlc_Playing);
        session.StopAndWait();
        std::lock_guard<std::mutex> guard(host.Lock);
        // The refusal comes from the media's key, as Setup itself answers true; no update follows
        // it.
        EXPECT_EQ(host.Calls, (std::vector<std::string>{"window", "setup", "cleanup"}));
        EXPECT_TRUE(host.Frames.empty());
    }
}

TEST(StandinVideoOutput, AFrameStallStopsThePicturesWhileTheClockRunsOn) {
    HostOutput host;
    Session session("duration=60000\nwidth=32\nheight=16\nfps=50\nframe_stall_at=200");
    host.Attach(session.Player);
    ASSERT_EQ(libvlc_media_player_play(session.Player), 0);
    // Times are in microseconds: this waits for the clock to pass one second, long after the stall
    // at 200 ms.
    for (int i = 0; i < 250 && libvlc_media_player_get_time(session.Player) < 1000000; ++i) Sleep(20);
    const size_t atStall = host.FrameCount();
    const libvlc_time_t before = libvlc_media_player_get_time(session.Player);
    Sleep(400);
    EXPECT_EQ(host.FrameCount(), atStall) << "no picture after the stall point";
    // Of the 400 ms slept, 100 are left as tolerance.
    EXPECT_GE(libvlc_media_player_get_time(session.Player), before + 300000) << "the clock runs on";
    EXPECT_EQ(libvlc_media_player_get_state(session.Player), libvlc_Playing);
    session.StopAndWait();
    // One picture every 20 ms gives 10 up to 200 ms; the eleventh allows for one on the boundary.
    EXPECT_LE(atStall, 11u) << "10 frames at 50 fps before 200 ms";
}

TEST(StandinVideoOutput, NativeOutputPaintsAChildWindowOfThePlayerWindow) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"StandinNativeHost";
    RegisterClassW(&windowClass);
    HWND host = CreateWindowExW(0, L"StandinNativeHost", L"host", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE, 0,
                                0, 320, 200, nullptr, nullptr, windowClass.hInstance, nullptr);
    ASSERT_NE(host, nullptr);
    {
        // The inner scope releases the player before its window is destroyed.
        Session session("duration=60000\nwidth=64\nheight=32");
        libvlc_media_player_set_hwnd(session.Player, host);
        EXPECT_EQ(libvlc_media_player_get_hwnd(session.Player), host);
        ASSERT_EQ(libvlc_media_player_play(session.Player), 0);
        HWND child = nullptr;
        // Pumps instead of sleeping, because creating a child window sends messages to its parent,
        // and the parent belongs to this thread. The wait gives up after about 2 seconds.
        for (int i = 0; i < 100 && !child; ++i) {
            z9test::PumpMessagesFor(20);
            child = FindWindowExW(host, nullptr, L"StandinVlcVideoOutput", nullptr);
        }
        ASSERT_NE(child, nullptr);
        RECT hostRect{}, childRect{};
        GetClientRect(host, &hostRect);
        GetClientRect(child, &childRect);
        // Client rectangles start at 0, 0, so right and bottom are the width and height.
        EXPECT_EQ(childRect.right, hostRect.right);
        EXPECT_EQ(childRect.bottom, hostRect.bottom);
        ASSERT_EQ(libvlc_media_player_stop_async(session.Player), 0);
        for (int i = 0; i < 100 && IsWindow(child); ++i) z9test::PumpMessagesFor(20);
        EXPECT_FALSE(IsWindow(child));
    }
    DestroyWindow(host);
}

}  // namespace
