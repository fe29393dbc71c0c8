// The timeline preview popup on a real chrome over a recording host: the pictures it takes,
// its place above the seek track at scale 1 and 1.5 (144 dpi), the pixels it pushes and
// those that reach the screen, and a picture held while the chrome hides or has no room.
#include "chrome/TimelinePreviewPopup.h"
#include "chrome/ViewerChromeWindows.h"

#include "ChildProcess.h"
#include "ChromeTestHost.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>

using chrometest::KeepingPush;
using chrometest::RecordingHost;

// Allocations of exactly this many bytes fail: the picture copy's, in the test that sets it.
static std::atomic<std::size_t> FailingAllocation{0};

// Replaces the plain operator new of this whole program, so the size in FailingAllocation can make
// a vector inside the chrome code throw. The size != 0 test keeps a zero-byte request from
// matching the idle value 0. Such a request asks malloc for one byte, since malloc(0) may return
// null and would then look like exhausted memory.
void* operator new(std::size_t size) {
    if (size != 0 && size == FailingAllocation.load()) throw std::bad_alloc();
    if (void* block = std::malloc(size ? size : 1)) return block;
    throw std::bad_alloc();
}
// The blocks come from malloc, so they have to go back through free. Both the plain and the sized
// form are replaced because the compiler may call either one for the same block.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace {

// Picture writes it low byte first, so memory holds C0 40 20 FF: blue, green, red, alpha. Full
// alpha means premultiplying changes nothing, which lets the tests compare pushed and screen
// pixels with this value exactly.
constexpr std::uint32_t kFixture = 0xFF2040C0;  // opaque: A R G B

// A picture of one colour; `bytes` cuts its byte vector short when given.
std::shared_ptr<const TimelinePreviewPixels> Picture(std::uint32_t width, std::uint32_t height, std::uint32_t stride,
                                                     std::size_t bytes = std::numeric_limits<std::size_t>::max()) {
    auto picture = std::make_shared<TimelinePreviewPixels>();
    picture->Width = width;
    picture->Height = height;
    picture->Stride = stride;
    // Widened before the multiplication: with a 64-bit size_t, 2 rows of 0x80000000 give 4 GiB
    // here, where 32-bit arithmetic would wrap to 0. The min on the next line then cuts that to
    // the 64 bytes the test asks for, so nothing of that size is allocated.
    const std::size_t full = static_cast<std::size_t>(height) * stride;
    picture->Bytes.assign(std::min(full, bytes), 0);
    for (std::size_t row = 0; row < height; ++row) {
        // The bound is on the pixel's last byte, so a picture that is too short is filled as far
        // as it goes. With 16 x 16 and stride 63 there are 1008 bytes; the last pixel would end at
        // index 15 * 63 + 15 * 4 + 3 = 1008 and is skipped.
        for (std::size_t x = 0; x < width && row * stride + x * 4 + 3 < picture->Bytes.size(); ++x) {
            for (int c = 0; c < 4; ++c) {
                picture->Bytes[row * stride + x * 4 + c] = static_cast<std::uint8_t>(kFixture >> (8 * c));
            }
        }
    }
    return picture;
}

// A host window with the chrome created, given a state and laid out, ready for a preview. The
// member order matters: Bars is built last, on a push and a host that exist, and is destroyed
// first, while the host window is still there.
struct PreviewChrome {
    KeepingPush Push;
    RecordingHost Host;
    ViewerChromeWindows Bars;
    // Without a push argument the chrome draws into the Push member and Pushes() counts its
    // pictures. With one, Push is left out of the path, so a test that passes its own push must
    // not rely on Pushes().
    explicit PreviewChrome(int width = 1304, int height = 781, const LayeredPush* push = nullptr)
        : Host(width, height), Bars(push ? *push : Push) {
        EXPECT_TRUE(Bars.Create(Host.Window));
        Bars.ApplyState(chrometest::ModernState());
        Bars.Layout(width, height);
    }
    HWND Popup() const { return Bars.PreviewWindow(); }
    int Pushes() const { return Push.PushesOf(Popup()); }
    bool Visible() const { return IsWindowVisible(Popup()) != FALSE; }
    // The popup's window rectangle in host client pixels.
    TimelinePreviewPlacement Expected(float fraction) const {
        RECT client{};
        GetClientRect(Host.Window, &client);
        // Computed from the bar and client as they are now, so call it after the resize being
        // tested. It shows that the popup agrees with the placement function; the function's own
        // numbers are checked in the placement test. The last flag is the Modern theme, matching
        // the state applied in the constructor.
        return ComputeTimelinePreviewPlacement(
            {true, Bars.ChromeScale(), Bars.Bar(kTimelineBar).Rect, client.right, true}, fraction);
    }
};

// The popup is owned, not a child, so its rectangle is known in screen pixels and the owner's
// client area is the frame to compare in. MapWindowPoints takes the RECT as two points, top left
// and bottom right.
RECT InOwner(HWND popup) {
    RECT r{};
    GetWindowRect(popup, &r);
    MapWindowPoints(nullptr, GetWindow(popup, GW_OWNER), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Compares place and size only. Fits is not looked at, so a caller that cares whether the popup
// has room checks its visibility as well.
void ExpectPlacedAt(const PreviewChrome& chrome, const TimelinePreviewPlacement& p) {
    const RECT r = InOwner(chrome.Popup());
    EXPECT_EQ(r.left, p.X);
    EXPECT_EQ(r.top, p.Y);
    EXPECT_EQ(r.right - r.left, p.Width);
    EXPECT_EQ(r.bottom - r.top, p.Height);
}

// The popup is centred on the fraction's point of the track and stands a gap above the bar. At
// scale 1: X = 300 + 184 - 202 / 2 = 383 and Y = 600 - 142 - 6 = 452. At scale 1.5: X = 300 + 276
// - 151 = 425 and Y = 600 - 213 - 9 = 378. The 4 pixel margin to the client's edges does not grow
// with the scale.
TEST(TimelinePreviewPlacement, SizeAnchorClampAndBothFitChecks) {
    const RECT wide{300, 600, 1300, 680};  // 1000 DIPs at scale 1: the wide Modern track from 184
    const struct {
        const char* What;
        float Scale;
        RECT Bar;
        int ClientWidth;
        bool Modern;
        float Fraction;
        // Place and size are compared even where Fits is false. In the 209 wide client the right
        // limit would be 209 - 202 - 4 = 3, but the left limit of 4 wins, so X stays 4 and only
        // Fits tells that there is no room.
        TimelinePreviewPlacement Want;
    } cases[] = {
        {"fraction 0 at bar left + 83", 1.0f, wide, 1600, true, 0.0f, {true, 383, 452, 202, 142}},
        {"Classic track from 136", 1.0f, wide, 1600, false, 0.0f, {true, 335, 452, 202, 142}},
        {"fraction 1 at the track's end", 1.0f, wide, 1600, true, 1.0f, {true, 774, 452, 202, 142}},
        {"NaN is fraction 0", 1.0f, wide, 1600, true, std::nanf(""), {true, 383, 452, 202, 142}},
        {"2 is fraction 1", 1.0f, wide, 1600, true, 2.0f, {true, 774, 452, 202, 142}},
        {"clamped to 4 on the left", 1.0f, {-100, 600, 900, 680}, 1600, true, 0.0f, {true, 4, 452, 202, 142}},
        {"clamped to client - w - 4", 1.0f, wide, 700, true, 1.0f, {true, 494, 452, 202, 142}},
        {"compact track from 112", 1.0f, {0, 600, 400, 680}, 1600, true, 0.0f, {true, 11, 452, 202, 142}},
        {"top at h + 4 + g fits", 1.0f, {300, 152, 1300, 232}, 1600, true, 0.0f, {true, 383, 4, 202, 142}},
        {"one pixel higher does not", 1.0f, {300, 151, 1300, 231}, 1600, true, 0.0f, {false, 383, 3, 202, 142}},
        {"client w + 8 fits", 1.0f, wide, 210, true, 0.0f, {true, 4, 452, 202, 142}},
        {"one pixel narrower does not", 1.0f, wide, 209, true, 0.0f, {false, 4, 452, 202, 142}},
        {"scale 1.5 (144 dpi)", 1.5f, {300, 600, 1800, 720}, 2400, true, 0.0f, {true, 425, 378, 302, 213}},
        {"scale 1.5 fit at 226", 1.5f, {300, 225, 1800, 345}, 2400, true, 0.0f, {false, 425, 3, 302, 213}},
        {"scale below 0.5 is 0.5", 0.25f, {300, 600, 800, 640}, 1600, true, 0.0f, {true, 342, 524, 101, 71}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const TimelinePreviewPlacement p =
            ComputeTimelinePreviewPlacement({true, c.Scale, c.Bar, c.ClientWidth, c.Modern}, c.Fraction);
        EXPECT_EQ(p.Fits, c.Want.Fits);
        EXPECT_EQ(p.X, c.Want.X);
        EXPECT_EQ(p.Y, c.Want.Y);
        EXPECT_EQ(p.Width, c.Want.Width);
        EXPECT_EQ(p.Height, c.Want.Height);
    }
}

TEST(TimelinePreviewPopup, TheWindowIsAHiddenOwnedClickThroughPopup) {
    PreviewChrome chrome;
    const HWND popup = chrome.Popup();
    ASSERT_TRUE(IsWindow(popup));
    wchar_t name[64] = {};
    GetClassNameW(popup, name, 64);
    EXPECT_STREQ(name, L"Z9IzevaVuvidaTimelinePreview");
    EXPECT_EQ(GetWindow(popup, GW_OWNER), chrome.Host.Window);
    // WS_CHILD and WS_VISIBLE are in the mask so that their absence is checked too: a visible
    // popup or a child window would fail the comparison.
    EXPECT_EQ(GetWindowLongW(popup, GWL_STYLE) & (WS_POPUP | WS_CHILD | WS_VISIBLE), static_cast<LONG>(WS_POPUP));
    const LONG wanted = WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT;
    EXPECT_EQ(GetWindowLongW(popup, GWL_EXSTYLE) & wanted, wanted);
    // HTTRANSPARENT hands the hit test on to the windows of the same thread below the popup, which
    // is where the host and its bars are.
    EXPECT_EQ(SendMessageW(popup, WM_NCHITTEST, 0, 0), HTTRANSPARENT);
    EXPECT_EQ(SendMessageW(popup, WM_MOUSEACTIVATE, 0, 0), MA_NOACTIVATE);

    // Destroyed while the host is still alive, so the popup's end is the work of Destroy and not
    // of the owner taking its owned windows with it. The handle was saved above for the checks
    // that follow.
    chrome.Bars.Destroy();
    EXPECT_FALSE(IsWindow(popup));
    chrome.Bars.ShowTimelinePreview(Picture(16, 16, 64), 0.5f, L"00:12");  // no popup: nothing to show
    chrome.Bars.Destroy();
    EXPECT_EQ(chrome.Push.PushesOf(popup), 0);
}

// Each picture is offered after a good one is shown: a refused one hides it.
TEST(TimelinePreviewPopup, PicturesOutsideTheLimitsOrShortOfBytesHideThePopup) {
    // The refusals cover a missing picture, empty sides, a stride under four bytes a pixel,
    // missing bytes and the 2 MiB limit: 2049 x 1024 is 2,098,176, just 1024 bytes over. In 32
    // bits 2 x 0x80000000 wraps to 0 and would slip under both the limit and the byte check. A
    // fraction out of range is no reason to refuse.
    const struct {
        const char* What;
        std::shared_ptr<const TimelinePreviewPixels> Picture;
        float Fraction;
        bool Taken;
    } cases[] = {
        {"null", nullptr, 0.5f, false},
        {"0 wide", Picture(0, 16, 64), 0.5f, false},
        {"0 high", Picture(16, 0, 64), 0.5f, false},
        {"stride below width x 4", Picture(16, 16, 63), 0.5f, false},
        {"one byte short of height x stride", Picture(16, 16, 64, 16 * 64 - 1), 0.5f, false},
        {"1024 x 576 (2,359,296 bytes)", Picture(1024, 576, 4096), 0.5f, false},
        {"height x stride above 2 MiB", Picture(16, 2049, 1024), 0.5f, false},
        {"a stride that overflows 32 bits", Picture(1, 2, 0x80000000u, 64), 0.5f, false},
        {"960 x 540 (2,073,600 bytes)", Picture(960, 540, 3840), 0.5f, true},
        {"a padded stride", Picture(10, 10, 64), 0.5f, true},
        {"fraction NaN", Picture(16, 16, 64), std::nanf(""), true},
        {"fraction -1", Picture(16, 16, 64), -1.0f, true},
        {"fraction 2", Picture(16, 16, 64), 2.0f, true},
    };
    PreviewChrome chrome;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        // Shown again for each row, so a refusal has something visible to hide and no row depends
        // on the result of the one before.
        chrome.Bars.ShowTimelinePreview(Picture(16, 16, 64), 0.5f, L"00:12");
        ASSERT_TRUE(chrome.Visible());
        // Counted after the good picture, so the difference below belongs to the offered one: one
        // push when taken, none when refused.
        const int before = chrome.Pushes();
        chrome.Bars.ShowTimelinePreview(c.Picture, c.Fraction, L"00:13");
        EXPECT_EQ(chrome.Bars.IsPreviewShown(), c.Taken);
        EXPECT_EQ(chrome.Visible(), c.Taken);
        EXPECT_EQ(chrome.Pushes(), before + (c.Taken ? 1 : 0));
        if (c.Taken) {
            // NaN needs its own test because std::clamp compares with it, finds both comparisons
            // false and returns NaN. The rows become 0 for NaN and -1, and 1 for 2.
            const float fraction = std::isnan(c.Fraction) ? 0.0f : std::clamp(c.Fraction, 0.0f, 1.0f);
            ExpectPlacedAt(chrome, chrome.Expected(fraction));
        }
    }
    chrome.Bars.HideTimelinePreview();
    EXPECT_FALSE(chrome.Visible());
    chrome.Bars.HideTimelinePreview();  // nothing held: nothing happens
}

TEST(TimelinePreviewPopup, ACopyThatCannotBeAllocatedHidesThePopup) {
    PreviewChrome chrome;
    const auto odd = Picture(3, 3, 17);                                 // 51 bytes, a size nothing else here asks for
    chrome.Bars.ShowTimelinePreview(Picture(1, 1, 4), 0.5f, L"00:12");  // 4 bytes held: the next copy allocates
    ASSERT_TRUE(chrome.Visible());
    // Armed after odd was built, so its own 51-byte vector is not the one that fails, and disarmed
    // before the expectations, so a string of that size made by the test framework cannot throw.
    FailingAllocation = 51;
    chrome.Bars.ShowTimelinePreview(odd, 0.5f, L"00:13");
    FailingAllocation = 0;
    EXPECT_FALSE(chrome.Bars.IsPreviewShown());
    EXPECT_FALSE(chrome.Visible());
    // The same picture as the failed one, so the earlier refusal must have come from the
    // allocation and must have left nothing behind that blocks a later copy.
    chrome.Bars.ShowTimelinePreview(odd, 0.5f, L"00:13");  // the next one is taken again
    EXPECT_TRUE(chrome.Visible());
}

// 16 x 16 in the 126 x 70 frame: f = 70 / 16, the picture fills design x 29..99, y 1..71.
TEST(TimelinePreviewPopup, ThePushedPictureHasTheFrameThePictureTheStripAndTheText) {
    // The factor is 70 / 16 = 4.375, so the picture is 70 wide and leaves (126 - 70) / 2 = 28 on
    // both sides. With the border of 1 that gives the start at 29 and the end at 99.
    PreviewChrome chrome;
    std::wstring longText(32767, L'9');
    chrome.Bars.ShowTimelinePreview(Picture(16, 16, 64), 0.5f, longText);  // a huge text draws, clipped
    ASSERT_EQ(chrome.Pushes(), 1);
    chrome.Bars.ShowTimelinePreview(Picture(16, 16, 64), 0.5f, L"01:02:03");
    ASSERT_EQ(chrome.Pushes(), 2);
    const KeepingPush::Picture& pushed = chrome.Push.Pictures.at(chrome.Popup());
    ASSERT_EQ(pushed.Width, 202);
    ASSERT_EQ(pushed.Height, 142);
    // Pixels are 32-bit values with alpha at shift 24, red at 16, green at 8 and blue at 0. The
    // shift 24 - 8 * c below walks them in the order of the argb arrays.
    const auto channel = [&](int x, int y, int shift) { return static_cast<int>((pushed.At(x, y) >> shift) & 0xFF); };
    const auto expectNear = [&](int x, int y, const int(&argb)[4], int tolerance) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(channel(x, y, 24 - 8 * c), argb[c], tolerance) << "at " << x << "," << y << " channel " << c;
        }
    };
    EXPECT_EQ(pushed.At(100, 56), kFixture);  // the picture's middle, exact
    EXPECT_EQ(pushed.At(50, 10), kFixture);
    // Premultiplied by alpha 0xD2 = 210: 8 * 210 / 255 is 7, 15 * 210 / 255 is 12 and 25 * 210 /
    // 255 is 21, rounded.
    expectNear(23, 55, {210, 7, 12, 21}, 1);   // the frame 0xD2080F19, premultiplied
    // Alpha is 235 + 210 * 20 / 255, about 251. Blue is 22 * 235 / 255 + 21 * 20 / 255, about 22.
    // Two blends round twice, hence the wider tolerance.
    expectNear(15, 126, {251, 7, 13, 22}, 2);  // the strip 0xEB070D16 over the frame
    EXPECT_EQ(pushed.Alpha(0, 0), 0);          // outside the rounded corner
    EXPECT_EQ(pushed.Alpha(201, 141), 0);
    // Looks at green, which is about 13 in the strip and 0x40 = 64 in the picture. A value above
    // 120 can therefore come from neither and has to be text.
    int brightest = 0;
    for (int y = 113; y < 140; ++y) {
        for (int x = 60; x < 142; ++x) brightest = std::max(brightest, channel(x, y, 8));
    }
    EXPECT_GT(brightest, 120) << "the time text in the strip";
    // In premultiplied pixels no colour exceeds its alpha; a layered window would blend such a
    // pixel too bright. ASSERT stops at the first bad pixel of the 28,684.
    for (int y = 0; y < pushed.Height; ++y) {
        for (int x = 0; x < pushed.Width; ++x) {
            const int a = pushed.Alpha(x, y);
            ASSERT_TRUE(channel(x, y, 16) <= a && channel(x, y, 8) <= a && channel(x, y, 0) <= a)
                << "not premultiplied at " << x << "," << y;
        }
    }
}

TEST(TimelinePreviewPopup, APictureWaitsWhileTheChromeHidesOrHasNoRoomAndFollowsTheBar) {
    PreviewChrome chrome;
    chrome.Bars.SetVisible(false);
    // Offered while the chrome is already hidden, so it is held: IsPreviewShown tells that a
    // picture is held, not that the window can be seen. The push waits until SetVisible(true).
    chrome.Bars.ShowTimelinePreview(Picture(16, 16, 64), 0.25f, L"00:12");
    EXPECT_TRUE(chrome.Bars.IsPreviewShown());
    EXPECT_FALSE(chrome.Visible());
    EXPECT_EQ(chrome.Pushes(), 0);
    chrome.Bars.SetVisible(true);
    EXPECT_TRUE(chrome.Visible());
    EXPECT_EQ(chrome.Pushes(), 1);
    ExpectPlacedAt(chrome, chrome.Expected(0.25f));

    // No room above the bar, then a narrow client: hidden, held, shown again by the layout
    // that makes room.
    const auto resize = [&](int width, int height) {
        // The host and the layout get the same size because Expected takes the client width from
        // the host and the bar from the layout.
        RECT frame{0, 0, width, height};
        SetWindowPos(chrome.Host.Window, nullptr, 0, 0, frame.right, frame.bottom, SWP_NOMOVE | SWP_NOZORDER);
        chrome.Bars.Layout(width, height);
    };
    resize(1304, 170);
    // 152 = 4 + 142 + 6 is the lowest bar top that has room at scale 1. The check makes sure that
    // this height really brings the bar up there before the popup is expected to be gone.
    ASSERT_LT(chrome.Bars.Bar(kTimelineBar).Rect.top, 152);
    EXPECT_FALSE(chrome.Visible());
    EXPECT_TRUE(chrome.Bars.IsPreviewShown());
    resize(1304, 781);
    EXPECT_TRUE(chrome.Visible());
    // The popup is at least 101 wide, so the client needs 101 + 8 = 109 pixels and 100 is too few.
    resize(100, 781);  // below the smallest popup (scale 0.5) + 8
    EXPECT_FALSE(chrome.Visible());
    EXPECT_TRUE(chrome.Bars.IsPreviewShown());
    resize(1000, 700);  // another size: the popup follows the bar
    EXPECT_TRUE(chrome.Visible());
    ExpectPlacedAt(chrome, chrome.Expected(0.25f));

    // Hiding the chrome drops the picture: showing it again shows nothing.
    const int pushes = chrome.Pushes();
    // Unlike the picture at the start, which was offered to a chrome already hidden, this one is
    // held when the hiding happens and is given up.
    chrome.Bars.SetVisible(false);
    EXPECT_FALSE(chrome.Bars.IsPreviewShown());
    EXPECT_FALSE(chrome.Visible());
    chrome.Bars.SetVisible(true);
    EXPECT_FALSE(chrome.Visible());
    EXPECT_EQ(chrome.Pushes(), pushes);
}

// The real UpdateLayeredWindow: a top-level layered window's pixels reach the screen
// unblended, so the opaque picture reads exactly and the frame as premultiplied over black.
TEST(TimelinePreviewPopup, ThePictureReachesTheScreenAndThePointerPassesThrough) {
    PreviewChrome chrome(1304, 781, &SystemLayeredPush::Instance());
    chrome.Bars.ShowTimelinePreview(Picture(16, 16, 64), 0.5f, L"00:12");
    ASSERT_TRUE(chrome.Visible());
    RECT placed{};
    GetWindowRect(chrome.Popup(), &placed);
    const TimelinePreviewPlacement want = chrome.Expected(0.5f);
    POINT origin{want.X, want.Y};
    ClientToScreen(chrome.Host.Window, &origin);
    EXPECT_EQ(placed.left, origin.x);
    EXPECT_EQ(placed.top, origin.y);
    // The same popup pixel, (100, 56), that the pushed picture is checked at, now in screen
    // coordinates.
    const POINT middle{placed.left + 100, placed.top + 56};
    HDC screen = GetDC(nullptr);
    // Spelled with RGB because a COLORREF keeps red in its low byte and has no alpha, so kFixture
    // cannot be compared with it directly.
    const COLORREF picture = RGB(0x20, 0x40, 0xC0);
    const ULONGLONG end = GetTickCount64() + 8000;
    // The X screen takes the window's pixels a while after they were pushed.
    while (GetPixel(screen, middle.x, middle.y) != picture && GetTickCount64() < end) {
        // Messages are dispatched while waiting, so the windows keep working, and the wait below
        // ends after 50 ms or on new input, so the loop does not spin.
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    EXPECT_EQ(GetPixel(screen, middle.x, middle.y), picture);
    EXPECT_EQ(GetPixel(screen, placed.left + 50, placed.top + 10), picture);
    const COLORREF frame = GetPixel(screen, placed.left + 23, placed.top + 55);
    EXPECT_NEAR(GetRValue(frame), 7, 1);
    EXPECT_NEAR(GetGValue(frame), 12, 1);
    EXPECT_NEAR(GetBValue(frame), 21, 1);
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(WindowFromPoint(middle), chrome.Host.Window) << "the popup takes no pointer";
}

// The child's part at 144 dpi: exit 0 when the popup is 302 x 213 at its scale-1.5 place.
const bool kChildStarted = [] {
    // Runs while the program's globals are being set up, before any test. With the argument the
    // process does its checks here and leaves through ExitProcess, so no test runs in the child;
    // otherwise the lambda returns false and has no effect.
    if (z9test::ChildArguments(L"--preview-144")) {
        // Has to come before the first window, since a window takes its DPI behaviour from the
        // awareness in force when it is created.
        SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
        PreviewChrome chrome(1900, 1000);
        // A separate exit code, so a child at the wrong DPI is not mistaken for a popup in the
        // wrong place.
        if (GetDpiForWindow(chrome.Host.Window) != 144) ExitProcess(2);
        EXPECT_FLOAT_EQ(chrome.Bars.ChromeScale(), 1.5f);
        chrome.Bars.ShowTimelinePreview(Picture(16, 16, 64), 0.5f, L"00:12");
        EXPECT_TRUE(chrome.Visible());
        const TimelinePreviewPlacement want = chrome.Expected(0.5f);
        EXPECT_TRUE(want.Fits);
        EXPECT_EQ(want.Width, 302);
        EXPECT_EQ(want.Height, 213);
        // 213 is the popup's height and 9 the gap, 6 at scale 1 times 1.5.
        EXPECT_EQ(want.Y, chrome.Bars.Bar(kTimelineBar).Rect.top - 213 - 9);
        ExpectPlacedAt(chrome, want);
        // The expectations above run outside a test, so no test result reports them; the exit code
        // carries them to the parent.
        ExitProcess(testing::Test::HasFailure() ? 1 : 0);
    }
    return false;
}();

TEST(TimelinePreviewPopup, At144DpiThePopupIsScaledByOneAndAHalf) {
    // The child ends with 0, 1 or 2, so 99 left here shows that no exit code was delivered.
    DWORD code = 99;
    ASSERT_TRUE(z9test::RunChildAtDpi(L"--preview-144", 144, 60000, code));
    EXPECT_EQ(code, 0u) << "2: the child did not run at 144 dpi";
}

}  // namespace
