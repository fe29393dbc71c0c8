// The video surface window under a recording parent: mouse sequences, the hit-test
// bands, the relay of the player's messages, the end of the welcome state, and a surface
// made while the test's allocator refuses every allocation.
#include "common/AppMessageIds.h"
#include "mainwindow/VideoSurfaceWindow.h"

#include "engine/PlayerEventContext.h"
#include "mainwindow/WindowClassNames.h"
#include "mainwindow/WindowProperties.h"

#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

// The test's allocator: while FailAllocations is set, every allocation fails; Thrown
// notes a failure answered with an exception, which must never cross a window procedure.
namespace allocator {
bool FailAllocations = false;
bool Thrown = false;
}  // namespace allocator

// Replaces the global allocator for the whole program, so the parent's Log and GoogleTest's
// messages draw on it too. A size of 0 asks for 1 byte, because malloc(0) may return null and
// would look like a failure.
void* operator new(std::size_t size) {
    if (!allocator::FailAllocations) {
        if (void* block = std::malloc(size ? size : 1)) return block;
    }
    allocator::Thrown = true;
    throw std::bad_alloc();
}
// Answers a failure with null and leaves Thrown alone, which is how the last test tells a nothrow
// request from a throwing one.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocator::FailAllocations ? nullptr : std::malloc(size ? size : 1);
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace {

struct Received {
    UINT Message;
    WPARAM WParam;
    LPARAM LParam;
};

// A top-level parent that records the messages the surface posts or sends to it.
class SurfaceUnderTest {
public:
    // Static because the window procedure has no object to write to. Instances therefore share it,
    // and the constructor empties it.
    static inline std::vector<Received> Log;

    static LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        // Only commands and messages from WM_APP up are kept, so ordinary window traffic does not
        // disturb the counts or the order.
        if (message == WM_COMMAND || message >= WM_APP) Log.push_back({message, wParam, lParam});
        return DefWindowProcW(window, message, wParam, lParam);
    }

    SurfaceUnderTest() {
        // A static local runs the registration once per process. Each test builds its own windows,
        // and registering the same class name again would fail.
        static const bool registered = [] {
            HINSTANCE instance = GetModuleHandleW(nullptr);
            WNDCLASSEXW parentClass{};
            parentClass.cbSize = sizeof(parentClass);
            parentClass.lpfnWndProc = ParentProc;
            parentClass.hInstance = instance;
            parentClass.lpszClassName = L"Z9SurfaceTestParent";
            return RegisterClassExW(&parentClass) && RegisterVideoSurfaceClass(instance);
        }();
        EXPECT_TRUE(registered);
        Log.clear();
        Parent = CreateWindowExW(0, L"Z9SurfaceTestParent", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 400,
                                 nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        // The surface fills the parent's client area from 0,0, so client coordinates are the same
        // in both windows. ExpectBands relies on this when it converts points through the parent.
        RECT client{};
        GetClientRect(Parent, &client);
        Surface = CreateWindowExW(0, kVideoSurfaceClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, client.right, client.bottom,
                                  Parent, nullptr, GetModuleHandleW(nullptr), nullptr);
    }
    // Destroying the parent destroys its child windows with it, the surface included.
    ~SurfaceUnderTest() { DestroyWindow(Parent); }

    // Runs for the full time even when the queue is empty, so that timers started by a window can
    // still fire.
    void Pump(DWORD ms) {
        const ULONGLONG end = GetTickCount64() + ms;
        while (GetTickCount64() < end) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
            // The wait is capped at 10 ms so that the deadline is checked again when no message
            // comes.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
    }
    // By default wParam is ignored. Pass false as the last argument to have it compared, as the
    // full-screen checks do.
    int Count(UINT message, WPARAM wParam = 0, bool anyWParam = true) const {
        int count = 0;
        for (const Received& r : Log) count += r.Message == message && (anyWParam || r.WParam == wParam);
        return count;
    }

    HWND Parent = nullptr;
    HWND Surface = nullptr;
};

LPARAM At(int x, int y) { return MAKELPARAM(x, y); }

TEST(VideoSurface, MouseSequences) {
    // One pixel more than the system's drag width: with a width of 4 the move goes from x = 50 to
    // x = 55.
    const int drag = GetSystemMetrics(SM_CXDRAG) + 1;
    const struct Step {
        UINT Message;
        LPARAM Point;
    } press{WM_LBUTTONDOWN, At(50, 50)}, release{WM_LBUTTONUP, At(50, 50)}, moved{WM_MOUSEMOVE, At(50 + drag, 50)},
        outside{WM_LBUTTONUP, At(5000, 50)}, twice{WM_LBUTTONDBLCLK, At(50, 50)};
    const struct {
        const char* Name;
        bool Welcome;
        std::vector<Step> Steps;
        int Clicks;
        int Fullscreen;
    } cases[] = {
        {"click", false, {press, release}, 1, 0},
        {"dragged beyond the drag distance", false, {press, moved, release}, 0, 0},
        {"released outside", false, {press, outside}, 0, 0},
        {"double click", false, {press, release, twice, release}, 0, 1},
        {"click while the welcome art shows", true, {press, release}, 0, 0},
        {"double click while the welcome art shows", true, {press, release, twice, release}, 0, 1},
    };
    for (const auto& c : cases) {
        // New windows for each case also empty the log, so no count carries over from the case
        // before.
        SurfaceUnderTest t;
        // The mark is set or removed explicitly, so a case does not depend on what creating the
        // surface left behind.
        if (!c.Welcome) RemovePropW(t.Surface, kPropFirstLaunchWelcome);
        else SetPropW(t.Surface, kPropFirstLaunchWelcome, reinterpret_cast<HANDLE>(1));
        for (const Step& step : c.Steps) SendMessageW(t.Surface, step.Message, 0, step.Point);
        t.Pump(GetDoubleClickTime() + 300);  // past the double-click time: a late release too
        EXPECT_EQ(t.Count(WM_APP_VIDEO_CLICK), c.Clicks) << c.Name;
        EXPECT_EQ(t.Count(WM_COMMAND, IDC_FULLSCREEN_BUTTON, false), c.Fullscreen) << c.Name;
        if (c.Clicks == 1) {
            for (const Received& r : SurfaceUnderTest::Log) {
                if (r.Message == WM_APP_VIDEO_CLICK) {
                    // The click message carries the double-click time in its LPARAM.
                    EXPECT_EQ(r.LParam, static_cast<LPARAM>(GetDoubleClickTime()));
                }
            }
        }
    }
}

// The bands at the window's DPI: the edges and the caption band go to the main window.
void ExpectBands(SurfaceUnderTest& t, int edge, int caption) {
    RECT client{};
    GetClientRect(t.Parent, &client);
    const auto hit = [&](int x, int y) {
        POINT point{x, y};
        // WM_NCHITTEST carries screen coordinates, so the client point is converted first.
        ClientToScreen(t.Parent, &point);
        return SendMessageW(t.Surface, WM_NCHITTEST, 0, MAKELPARAM(point.x, point.y));
    };
    // Halfway between the caption band and the bottom, so that only the side edges can decide the
    // result.
    const int midY = (caption + client.bottom) / 2;
    EXPECT_EQ(hit(edge - 1, midY), HTTRANSPARENT);
    EXPECT_EQ(hit(edge, midY), HTCLIENT);
    EXPECT_EQ(hit(client.right - edge, midY), HTTRANSPARENT);
    EXPECT_EQ(hit(client.right - edge - 1, midY), HTCLIENT);
    EXPECT_EQ(hit(client.right / 2, caption - 1), HTTRANSPARENT);
    EXPECT_EQ(hit(client.right / 2, caption), HTCLIENT);
    EXPECT_EQ(hit(client.right / 2, client.bottom - edge), HTTRANSPARENT);
    EXPECT_EQ(hit(client.right / 2, client.bottom - edge - 1), HTCLIENT);
}

TEST(VideoSurface, HitTestBandsAt96Dpi) {
    SurfaceUnderTest t;
    ASSERT_EQ(GetDpiForWindow(t.Parent), 96u);
    ExpectBands(t, 8, 50);
    // With this mark even the middle of the window, far from every band, must let the mouse
    // through.
    SetPropW(t.Surface, kPropIsWelcomeOverlay, reinterpret_cast<HANDLE>(1));
    POINT centre{320, 200};
    ClientToScreen(t.Parent, &centre);
    EXPECT_EQ(SendMessageW(t.Surface, WM_NCHITTEST, 0, MAKELPARAM(centre.x, centre.y)), HTTRANSPARENT);
}

// The child's part at 144 dpi: exit 0 when the bands are 12 and 75 pixels.
const bool kChildStarted = [] {
    if (z9test::ChildArguments(L"--bands-144")) {
        // Must come before the first window is made, since the process's DPI awareness has to be
        // settled by then.
        SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
        SurfaceUnderTest t;
        if (GetDpiForWindow(t.Parent) != 144) ExitProcess(2);
        // The 96 dpi bands scaled by 144 / 96 = 1.5: 8 becomes 12 and 50 becomes 75.
        ExpectBands(t, 12, 75);
        ExitProcess(testing::Test::HasFailure() ? 1 : 0);
    }
    return false;
}();

TEST(VideoSurface, HitTestBandsAt144Dpi) {
    // Not one of the child's exit codes 0, 1 and 2, so a code that was never filled in cannot pass
    // for success.
    DWORD code = 99;
    ASSERT_TRUE(z9test::RunChildAtDpi(L"--bands-144", 144, 30000, code));
    EXPECT_EQ(code, 0u) << "2: the child did not run at 144 dpi";
}

TEST(VideoSurface, RelaysThePlayerMessagesInOrder) {
    SurfaceUnderTest t;
    const UINT relayed[] = {WM_APP_VLC_STATE, WM_APP_VLC_MEDIA_CHANGED, WM_APP_VLC_ERROR, WM_APP_VLC_END_OF_STREAM,
                            WM_APP_VLC_STATE};
    // Each post has its own pair of values, 10 and 20 up to 14 and 24, so the two posts of
    // WM_APP_VLC_STATE can be told apart.
    for (UINT i = 0; i < 5; ++i) PostMessageW(t.Surface, relayed[i], 10 + i, 20 + i);
    t.Pump(200);
    // Guards the indexing below and also shows that nothing else was recorded.
    ASSERT_EQ(SurfaceUnderTest::Log.size(), 5u);
    for (UINT i = 0; i < 5; ++i) {
        EXPECT_EQ(SurfaceUnderTest::Log[i].Message, relayed[i]);
        EXPECT_EQ(SurfaceUnderTest::Log[i].WParam, 10u + i);
        EXPECT_EQ(SurfaceUnderTest::Log[i].LParam, static_cast<LPARAM>(20 + i));
    }
}

TEST(VideoSurface, FirstFrameEndsTheWelcomeOnceAndTellsTheMainWindowOnce) {
    SurfaceUnderTest t;
    HWND overlay = CreateWindowExW(WS_EX_LAYERED | WS_EX_TRANSPARENT, kVideoSurfaceClass, L"", WS_CHILD | WS_VISIBLE, 0,
                                   0, 100, 100, t.Parent, nullptr, GetModuleHandleW(nullptr), nullptr);
    SetPropW(t.Surface, kPropFirstLaunchWelcome, reinterpret_cast<HANDLE>(1));
    SetPropW(overlay, kPropFirstLaunchWelcome, reinterpret_cast<HANDLE>(1));
    // The calls below name only the surface; this property is the link to the overlay they must
    // also mark and hide.
    SetPropW(t.Surface, kPropWelcomeOverlay, overlay);
    OnFirstFramePresented(t.Surface);
    OnFirstFramePresented(t.Surface);
    t.Pump(100);
    EXPECT_EQ(t.Count(WM_APP_FIRST_FRAME_PRESENTED), 1);
    EXPECT_FALSE(GetPropW(t.Surface, kPropFirstLaunchWelcome));
    EXPECT_TRUE(GetPropW(t.Surface, kPropFirstFramePresented));
    EXPECT_TRUE(GetPropW(overlay, kPropFirstFramePresented));
    EXPECT_FALSE(IsWindowVisible(overlay));
    // Nothing to compare here: the call only has to return.
    OnFirstFramePresented(nullptr);
}

TEST(VideoSurface, WithoutMemoryForItsClickRecordTheSurfaceStillWorks) {
    SurfaceUnderTest t;
    // Set after the fixture is built and cleared right after the one creation call, so only
    // allocations made during that call fail.
    allocator::FailAllocations = true;
    HWND bare = CreateWindowExW(0, kVideoSurfaceClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, 200, 200, t.Parent, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    allocator::FailAllocations = false;
    // Checked only now, because a failing assertion allocates memory for its message.
    ASSERT_NE(bare, nullptr);
    EXPECT_FALSE(allocator::Thrown);
    for (UINT message : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}) {
        SendMessageW(bare, message, 0, At(50, 50));
    }
    t.Pump(GetDoubleClickTime() + 300);
    EXPECT_EQ(t.Count(WM_APP_VIDEO_CLICK), 0);  // no record: a click is not noticed
    // The double click asks for full screen without the record.
    EXPECT_EQ(t.Count(WM_COMMAND, IDC_FULLSCREEN_BUTTON, false), 1);
    EXPECT_TRUE(DestroyWindow(bare));
}

}  // namespace
