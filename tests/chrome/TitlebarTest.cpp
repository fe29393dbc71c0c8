// The title bar on real child windows of a recording owner: strip geometry over window
// sizes and themes, the press, double-click and hover messages of both strips, and the
// pushed pictures (nothing hovered at first, the "Q9" badge without icon 101, the
// program icon with transparent corners).
#include "chrome/ChromeMetrics.h"
#include "chrome/PlayerTitlebar.h"
#include "ChromeTestWindows.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <windowsx.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using chrometest::ChildRect;
using chrometest::KeepingPush;
using chrometest::OwnerMessage;
using chrometest::RecordingOwner;

// Packs both into 16 bits each. A negative x such as -7 travels as 0xFFF9, so the receiver has to
// read it as signed.
LPARAM Point(int x, int y) { return MAKELPARAM(x, y); }

TEST(Titlebar, StripsFollowTheWindowSizeAndTheme) {
    // Buttons width 96 - 18 and every other length scaled by round(scale * 96) / 96, with
    // scale = clamp(min(1, w / 850, h / 620), 0.65, 3) at 96 dpi.
    const struct {
        // The 425 wide row, traced: 425 / 850 = 0.5 rises to 0.65, round(0.65 * 96) = 62, and the
        // factor is 62 / 96 = 0.646. The buttons are 78 * 0.646 = 50 wide, from 330 to 380, and
        // the drag strip starts at 17 * 0.646 = 11.
        int W, H;
        bool Modern;
        RECT Drag;  // right = the width cap without the command bar's term
        RECT Buttons;
    } cases[] = {
        {1304, 781, true, {17, 13, 266, 56}, {1157, 0, 1235, 23}},
        {850, 620, true, {17, 13, 266, 56}, {703, 0, 781, 23}},
        {850, 620, false, {17, 2, 266, 45}, {703, 0, 781, 23}},
        {425, 620, true, {11, 8, 172, 36}, {330, 0, 380, 15}},  // the width ratio 0.5 floors at 0.65
        {200, 100, true, {11, 8, 172, 36}, {105, 0, 155, 15}},
    };
    for (const auto& c : cases) {
        KeepingPush push;
        RecordingOwner owner(c.W, c.H);
        PlayerTitlebar titlebar(push);
        ASSERT_TRUE(titlebar.Create(owner.Window));
        titlebar.SetModernTheme(c.Modern);
        // Forgets the pushes of Create and the theme change, so the counts of 1 below belong to
        // the single Layout call.
        push.Count.clear();
        titlebar.Layout(c.W, c.H, 100);
        const ChromeMetrics metrics = ComputeChromeMetrics(c.W, c.H, 1.0f, 100, c.Modern, false);
        // Picks the margins for scale 1 or for the floor of 0.65. The rows here reach one or the
        // other; a row with a scale between them would need margins of its own.
        const bool full = c.W >= 850 && c.H >= 620;
        const int cap = c.Drag.right;
        // The room left by the buttons strip. It is 850 - 78 - 28 = 744 for the 850 wide window,
        // far above the cap of 266, but 200 - 50 - 18 = 132 for the 200 wide one, below its cap of
        // 172.
        const int besideButtons = c.W - static_cast<int>(c.Buttons.right - c.Buttons.left) - (full ? 28 : 18);
        // The room up to the command bar: its left edge less the strip's own left edge (17 or 11)
        // and a gap (12 or 8). It may come out negative when the bar starts far left, and the max
        // turns that into 1.
        const int beforeCommandBar = std::max(metrics.TopBarX - (full ? 17 + 12 : 11 + 8), 1);
        // The narrowest of the three limits decides, and a strip keeps at least one pixel.
        const int dragWidth = std::max(std::min({cap, besideButtons, beforeCommandBar}), 1);
        const RECT drag = ChildRect(titlebar.DragStripWindow());
        const RECT buttons = ChildRect(titlebar.ButtonsStripWindow());
        const std::string at = std::to_string(c.W) + "x" + std::to_string(c.H) + (c.Modern ? " modern" : " classic");
        EXPECT_EQ(drag.left, c.Drag.left) << at;
        EXPECT_EQ(drag.top, c.Drag.top) << at;
        EXPECT_EQ(drag.bottom, c.Drag.bottom) << at;
        EXPECT_EQ(drag.right - drag.left, dragWidth) << at << " command bar at " << metrics.TopBarX;
        EXPECT_EQ(buttons.left, c.Buttons.left) << at;
        EXPECT_EQ(buttons.top, c.Buttons.top) << at;
        EXPECT_EQ(buttons.right, c.Buttons.right) << at;
        EXPECT_EQ(buttons.bottom, c.Buttons.bottom) << at;
        EXPECT_EQ(push.Count[titlebar.DragStripWindow()], 1) << at;
        EXPECT_EQ(push.Count[titlebar.ButtonsStripWindow()], 1) << at;
        EXPECT_TRUE(IsWindowVisible(titlebar.ButtonsStripWindow())) << at;
    }
}

TEST(Titlebar, UnusableSizesAndOrderOfCallsNeverLeaveAStripUnderOnePixel) {
    KeepingPush push;
    RecordingOwner owner(300, 200);
    PlayerTitlebar titlebar(push);
    // The four calls before Create run without any strip window and must return without creating
    // or touching one.
    titlebar.Layout(640, 360, 100);  // before Create: nothing to place
    titlebar.Show(true);
    titlebar.BringToTop();
    titlebar.Destroy();
    ASSERT_TRUE(titlebar.Create(owner.Window));
    ASSERT_TRUE(titlebar.Create(owner.Window)) << "a second Create keeps the strips";
    // An empty client, a very wide and flat one and a negative one, each with a negative and a
    // large UI scale. Every combination runs on the same strips, so a bad size must not spoil the
    // next layout either.
    for (const auto& size : {std::pair{0, 0}, std::pair{100000, 50}, std::pair{-5, -5}}) {
        for (int scale : {-5, 300}) {
            titlebar.Layout(size.first, size.second, scale);
            for (HWND strip : {titlebar.DragStripWindow(), titlebar.ButtonsStripWindow()}) {
                const RECT r = ChildRect(strip);
                EXPECT_GE(r.right - r.left, 1) << size.first << "x" << size.second;
                EXPECT_GE(r.bottom - r.top, 1) << size.first << "x" << size.second;
                EXPECT_GE(r.left, 0);
            }
        }
    }
    titlebar.Destroy();
    titlebar.Destroy();
    EXPECT_EQ(titlebar.DragStripWindow(), nullptr);
    // Covers everything since the owner was made: creating, placing and destroying the strips must
    // not send it a command.
    EXPECT_TRUE(owner.Take().empty()) << "no command came from layout alone";
    ASSERT_TRUE(titlebar.Create(owner.Window)) << "Create may run again after Destroy";
}

TEST(Titlebar, PressesPostTheSystemCommandsAndTheDragStripStartsTheCaptionDrag) {
    KeepingPush push;
    RecordingOwner owner(1304, 781);
    PlayerTitlebar titlebar(push);
    ASSERT_TRUE(titlebar.Create(owner.Window));
    titlebar.Layout(1304, 781, 100);
    HWND buttons = titlebar.ButtonsStripWindow();
    HWND drag = titlebar.DragStripWindow();
    // The drag strip's point (30, 20), the same one the messages below carry, in screen pixels,
    // because WM_NCLBUTTONDOWN reports screen coordinates. It is taken after Layout, which places
    // the strip.
    POINT screen{30, 20};
    ClientToScreen(drag, &screen);
    const struct {
        HWND Strip;
        UINT Message;
        // The strip's 78 pixels hold three slots of 26: 10 lies in the first, 39 in the second (26
        // to 51) and 70 in the third (52 to 77). Positions beyond either end count as the nearest
        // slot, so 500 closes.
        int X;
        bool Maximized;
        std::vector<OwnerMessage> Expected;
    } cases[] = {
        {buttons, WM_LBUTTONDOWN, 10, false, {{WM_SYSCOMMAND, SC_MINIMIZE, 0}}},
        {buttons, WM_LBUTTONDOWN, -7, false, {{WM_SYSCOMMAND, SC_MINIMIZE, 0}}},  // signed: slot 0
        {buttons, WM_LBUTTONDOWN, 39, false, {{WM_SYSCOMMAND, SC_MAXIMIZE, 0}}},
        {buttons, WM_LBUTTONDOWN, 39, true, {{WM_SYSCOMMAND, SC_RESTORE, 0}}},
        {buttons, WM_LBUTTONDOWN, 70, false, {{WM_SYSCOMMAND, SC_CLOSE, 0}}},
        {buttons, WM_LBUTTONDOWN, 500, false, {{WM_SYSCOMMAND, SC_CLOSE, 0}}},
        {buttons, WM_LBUTTONUP, 10, false, {}},  // the action is on the press
        {buttons, WM_RBUTTONUP, 10, false, {}},
        {buttons, WM_LBUTTONDBLCLK, 39, false, {}},  // neither maximizes nor repeats
        {buttons, WM_MOUSEMOVE, 39, false, {}},
        {drag, WM_LBUTTONDOWN, 30, false, {{WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(screen.x, screen.y)}}},
        {drag, WM_LBUTTONDBLCLK, 30, false, {{WM_SYSCOMMAND, SC_MAXIMIZE, 0}}},
        {drag, WM_LBUTTONDBLCLK, 30, true, {{WM_SYSCOMMAND, SC_RESTORE, 0}}},
        {drag, WM_LBUTTONUP, 30, false, {}},
        {drag, WM_MOUSEMOVE, 30, false, {}},
    };
    for (const auto& c : cases) {
        // The owner's real window state decides between SC_MAXIMIZE and SC_RESTORE, so it is set
        // for every row rather than left from the one before.
        ShowWindow(owner.Window, c.Maximized ? SW_MAXIMIZE : SW_RESTORE);
        // Throws away what the change of window state sent, so the comparison sees the strip's own
        // messages.
        owner.Take();
        SendMessageW(c.Strip, c.Message, c.Message == WM_MOUSEMOVE ? 0 : MK_LBUTTON, Point(c.X, 20));
        EXPECT_EQ(owner.Take(), c.Expected) << (c.Strip == drag ? "drag " : "buttons ") << std::hex << c.Message
                                            << std::dec << " x=" << c.X << " maximized=" << c.Maximized;
    }
}

TEST(Titlebar, NothingIsHoveredUntilTheMouseComesAndAfterItLeaves) {
    KeepingPush push;
    RecordingOwner owner(1304, 781);
    PlayerTitlebar titlebar(push);
    ASSERT_TRUE(titlebar.Create(owner.Window));
    titlebar.Layout(1304, 781, 100);
    HWND buttons = titlebar.ButtonsStripWindow();
    // Above the glyphs of a slot, inside its hover background (y 3..20 of 23).
    const auto backgroundAlpha = [&](int slot) { return push.Last[buttons].Alpha(slot * 26 + 13, 3); };
    // Read after Layout and before any mouse message. An initial hover slot of 0 instead of none
    // would show up here as a lit minimize button.
    for (int slot = 0; slot < 3; ++slot) EXPECT_EQ(backgroundAlpha(slot), 0) << "slot " << slot << " at first";

    // The base for the repaint count: entering slot 0 adds one push, and the next move, from 13 to
    // 14, stays in the slot and adds none.
    const int pushes = push.Count[buttons];
    SendMessageW(buttons, WM_MOUSEMOVE, 0, Point(13, 10));
    EXPECT_GT(backgroundAlpha(0), 0);
    EXPECT_EQ(backgroundAlpha(1), 0);
    SendMessageW(buttons, WM_MOUSEMOVE, 0, Point(14, 11));
    EXPECT_EQ(push.Count[buttons], pushes + 1) << "a move within the slot repaints nothing";
    // 65 = 2 * 26 + 13 is the middle of the close slot. Slot 1 is jumped over, and slot 0 has to
    // lose its background in the same repaint.
    SendMessageW(buttons, WM_MOUSEMOVE, 0, Point(65, 10));
    const std::uint32_t close = push.Last[buttons].At(65, 3);
    EXPECT_EQ(backgroundAlpha(0), 0);
    EXPECT_GT(close >> 24, 0u);
    EXPECT_GT((close >> 16) & 0xFF, close & 0xFF) << "the close slot's background is red";
    // Sent directly, so the test does not depend on where the real pointer is.
    SendMessageW(buttons, WM_MOUSELEAVE, 0, 0);
    for (int slot = 0; slot < 3; ++slot) EXPECT_EQ(backgroundAlpha(slot), 0) << "slot " << slot << " after leaving";
}

// Ink of a picture inside a box: pixels with some alpha.
int InkIn(const chrometest::Picture& p, int left, int top, int right, int bottom) {
    // The right and bottom edges are cut to the picture, so a box may reach past it. Left and top
    // are used as given and must not be negative.
    int ink = 0;
    for (int y = top; y < std::min(bottom, p.Height); ++y)
        for (int x = left; x < std::min(right, p.Width); ++x) ink += p.Alpha(x, y) > 0;
    return ink;
}

TEST(Titlebar, DragStripShowsTheBadgeWithoutTheIconAndTheIconWithIt) {
    KeepingPush push;
    RecordingOwner owner(1304, 781);
    {
        PlayerTitlebar titlebar(push);  // this test program has no icon 101
        ASSERT_TRUE(titlebar.Create(owner.Window));
        titlebar.Layout(1304, 781, 100);
        const chrometest::Picture& p = push.Last[titlebar.DragStripWindow()];
        ASSERT_EQ(p.Width, 266);
        EXPECT_EQ(p.Alpha(8, 8), 255) << "the badge is opaque inside";
        EXPECT_EQ(p.Alpha(0, 0), 0) << "outside the badge";
        int text = 0;  // "Q9" in dark blue over the light gradient
        // Counts pixels with little red. A transparent pixel has red 0 and would count as text, so
        // the box has to stay inside the opaque badge.
        for (int y = 12; y < 30; ++y)
            for (int x = 10; x < 30; ++x) text += ((p.At(x, y) >> 16) & 0xFF) < 0x60;
        EXPECT_GT(text, 10);
        const std::uint32_t badge = p.At(8, 30);
        EXPECT_GT(badge & 0xFF, (badge >> 16) & 0xFF) << "a blue gradient";
        EXPECT_GT(InkIn(p, 53, 1, 266, 42), 40) << "the title";
    }
    wchar_t path[MAX_PATH]{};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring program(path);
    // Keeps the folder with its separator. If the path had none, npos + 1 would be 0 and the bare
    // file name would remain.
    program = program.substr(0, program.find_last_of(L"\\/") + 1) + L"Z9IzevaVuvida.exe";
    // Loaded for its resources alone: none of the program's code runs, and the handle still serves
    // to look up the icon.
    HMODULE product = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(product, nullptr) << "the program beside the tests";
    {
        // The inner block ends this title bar before FreeLibrary, so the module outlives its user.
        // The first one is gone by now as well, which leaves the owner with one pair of strips.
        PlayerTitlebar titlebar(push, product);
        ASSERT_TRUE(titlebar.Create(owner.Window));
        titlebar.Layout(1304, 781, 100);
        const chrometest::Picture& p = push.Last[titlebar.DragStripWindow()];
        EXPECT_EQ(p.Alpha(6, 7), 0) << "the icon's corner is transparent";
        // The box is 12 x 12 = 144 pixels, so more than 100 with ink means that the middle is
        // mostly filled, not just outlined.
        EXPECT_GT(InkIn(p, 14, 15, 26, 27), 100) << "the icon's middle";
        EXPECT_EQ(InkIn(p, 0, 0, 5, 43), 0) << "nothing left of the icon";
    }
    FreeLibrary(product);
}

}  // namespace
