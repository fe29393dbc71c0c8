// Real mouse messages on the bars and the overlay of a chrome over a recording host, at
// chrome scales 1 and 1.07: each script of messages and the commands it posts (identifier
// and lParam), the edge rows of the controls, drags, hover and its one cancel, the
// context menu's screen point, a dropped file reaching the host.
#include "chrome/ViewerChromeWindows.h"
#include "common/ChromeCommandIds.h"

#include "ChromeTestHost.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using chrometest::KeepingPush;
using chrometest::Posted;
using chrometest::RecordingHost;

namespace {

// One step of a mouse script. The position is relative to the bar and may lie outside it, as in a
// drag past an edge; Run turns it into pixels.
struct Message {
    UINT Id;
    WPARAM Keys;
    float X, Y;  // bar DIPs
};

// A layered chrome whose bars receive real window messages. Push and Host come before Bars because
// Bars uses both and must be destroyed first. The UI scale is applied before Layout, so the
// rectangles that Width reads already follow from it.
struct InputChrome {
    KeepingPush Push;
    RecordingHost Host;
    ViewerChromeWindows Bars{Push};
    InputChrome(int width, int height, std::int32_t uiScale) : Host(width, height) {
        EXPECT_TRUE(Bars.Create(Host.Window));
        ViewerChromeState state = chrometest::ModernState();
        state.Scale = uiScale;
        Bars.ApplyState(state);
        Bars.Layout(width, height);
    }
    float Width(int bar) const {
        const RECT& r = Bars.Bar(bar).Rect;
        return static_cast<float>(r.right - r.left) / Bars.ChromeScale();
    }
    // The pixel that truncates back to the DIP (negative DIPs stay negative).
    int Pixel(float dip) const { return static_cast<int>(std::ceil(dip * Bars.ChromeScale() - 1e-3f)); }
    // Empties the host, sends the script and returns just what it caused. SendMessageW returns
    // after the handler has run, so the steps keep their order. MAKELPARAM keeps 16 bits per
    // coordinate, enough for a negative one read back as signed. At scale 1.07, DIP 49 is sent as
    // pixel 53 and DIP 50 as 54, which divide back to 49.5 and 50.5.
    std::vector<Posted> Run(int bar, const std::vector<Message>& script) {
        Host.Take();
        for (const Message& m : script) {
            SendMessageW(Bars.Bar(bar).Window, m.Id, m.Keys, MAKELPARAM(Pixel(m.X), Pixel(m.Y)));
        }
        return Host.Take();
    }
};

constexpr UINT kMove = WM_MOUSEMOVE;
constexpr UINT kDown = WM_LBUTTONDOWN;
constexpr UINT kUp = WM_LBUTTONUP;

// The seek position in ten-thousandths of the track, limited to its ends. On a track from 100 of
// length 400, x = 300 gives 5000, x = 80 gives 0 and x = 600 gives 10000.
int SeekValue(float x, const TimelineBarSlots& s) {
    return static_cast<int>(std::lround(std::clamp((x - s.SeekStart) / s.SeekLength, 0.0f, 1.0f) * 10000.0f));
}

class ChromeInput : public testing::TestWithParam<std::int32_t> {};

TEST_P(ChromeInput, EveryBarControlPostsItsCommand) {
    InputChrome chrome(1304, 781, GetParam());
    const float top = chrome.Width(0);
    const float cell = top / 6.0f;
    // In the order of the cells from left to right; the loop presses the middle of cell i at i +
    // 0.5 cells.
    const int slots[6] = {IDM_OPEN_FILE,      IDM_TOGGLE_SETTINGS, IDM_TOGGLE_FULLSCREEN,
                          IDM_TOGGLE_GALLERY, IDM_VIEW_FIT,        IDM_VIEW_FILL};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(chrome.Run(0, {{kDown, MK_LBUTTON, cell * (i + 0.5f), 20}, {kUp, 0, cell * (i + 0.5f), 20}}),
                  (std::vector<Posted>{{slots[i], 0}}))
            << "slot " << i;
    }
    // Points beyond the ends still belong to the nearest cell: 30 DIPs left of the bar is the
    // first, and the right edge itself, which would compute as a seventh, is the last.
    EXPECT_EQ(chrome.Run(0, {{kDown, MK_LBUTTON, -30, 20}, {kUp, 0, -30, 20}}),
              (std::vector<Posted>{{IDM_OPEN_FILE, 0}}));
    EXPECT_EQ(chrome.Run(0, {{kDown, MK_LBUTTON, top, 20}, {kUp, 0, top, 20}}),
              (std::vector<Posted>{{IDM_VIEW_FILL, 0}}));

    const float transport = chrome.Width(1);
    // Two DIPs from either end and the middle, one point for each of the three buttons.
    const struct {
        float X;
        int Command;
    } transportRows[] = {{2, IDM_PREVIOUS_FILE}, {transport / 2, IDM_PLAY_PAUSE}, {transport - 2, IDM_NEXT_FILE}};
    for (const auto& row : transportRows) {
        EXPECT_EQ(chrome.Run(1, {{kDown, MK_LBUTTON, row.X, 30}, {kUp, 0, row.X, 30}}),
                  (std::vector<Posted>{{row.Command, 0}}))
            << row.X;
    }

    const float w = chrome.Width(2);
    // The slots below describe the wide layout only, so the test stops if this width leads to the
    // compact one.
    ASSERT_FALSE(IsCompactTimeline(w, true)) << w;
    const TimelineBarSlots s = ComputeTimelineBarSlots(w, true);
    // A whole DIP, because the pixel sent truncates back to one; with a fraction left, the
    // expected seek value could differ from the posted one at scale 1.07.
    const float seekMiddle = std::floor(s.SeekStart + s.SeekLength / 2);
    // The rows mark the edges between controls. Height 49 opens file information and 50 already
    // seeks. A drag posts a value for every move, repeated ones included, and goes on outside the
    // bar. A volume press 36 DIPs in gives 50, and 90 DIPs in, past the end, stays at 100. The
    // speed button still answers at 13 DIPs from the right edge and no longer at 12.
    const struct {
        const char* Name;
        std::vector<Message> Script;
        // The whole list is compared, so an extra or repeated command fails the row. An empty list
        // means that the press must post nothing.
        std::vector<Posted> Expected;
    } timelineRows[] = {
        {"title row", {{kDown, MK_LBUTTON, seekMiddle, 49}, {kUp, 0, seekMiddle, 49}}, {{IDM_FILE_INFO, 0}}},
        {"seek press and drag past both ends",
         {{kDown, MK_LBUTTON, seekMiddle, 50},
          {kMove, MK_LBUTTON, s.SeekStart + s.SeekLength + 50, 50},
          {kMove, MK_LBUTTON, s.SeekStart - 30, 70},
          {kMove, MK_LBUTTON, -40, 70},
          {kUp, 0, -40, 70}},
         {{IDM_SEEK_TO, SeekValue(seekMiddle, s)}, {IDM_SEEK_TO, 10000}, {IDM_SEEK_TO, 0}, {IDM_SEEK_TO, 0}}},
        {"hover, then a seek press cancels it first",
         {{kMove, 0, seekMiddle, 70},
          {kMove, 0, seekMiddle + 1, 70},
          {kDown, MK_LBUTTON, seekMiddle, 70},
          {kUp, 0, 0, 0}},
         {{IDM_TIMELINE_PREVIEW, SeekValue(seekMiddle, s)},
          {IDM_TIMELINE_PREVIEW, SeekValue(seekMiddle + 1, s)},
          {IDM_TIMELINE_PREVIEW_CANCEL, 0},
          {IDM_SEEK_TO, SeekValue(seekMiddle, s)}}},
        {"leaving the track cancels once",
         {{kMove, 0, seekMiddle, 70}, {kMove, 0, s.VolumeGlyph + 5, 70}, {kMove, 0, s.VolumeGlyph + 6, 70}},
         {{IDM_TIMELINE_PREVIEW, SeekValue(seekMiddle, s)}, {IDM_TIMELINE_PREVIEW_CANCEL, 0}}},
        {"the mouse leaving cancels once",
         {{kMove, 0, seekMiddle, 70}, {WM_MOUSELEAVE, 0, 0, 0}, {WM_MOUSELEAVE, 0, 0, 0}},
         {{IDM_TIMELINE_PREVIEW, SeekValue(seekMiddle, s)}, {IDM_TIMELINE_PREVIEW_CANCEL, 0}}},
        {"moves after a release elsewhere only hover",
         {{kDown, MK_LBUTTON, seekMiddle, 70}, {kUp, 0, 5000, 70}, {kMove, MK_LBUTTON, seekMiddle, 70}},
         {{IDM_SEEK_TO, SeekValue(seekMiddle, s)}, {IDM_TIMELINE_PREVIEW, SeekValue(seekMiddle, s)}}},
        {"a capture change ends the drag",
         {{kDown, MK_LBUTTON, seekMiddle, 70}, {WM_CAPTURECHANGED, 0, 0, 0}, {kMove, MK_LBUTTON, seekMiddle, 70}},
         {{IDM_SEEK_TO, SeekValue(seekMiddle, s)}, {IDM_TIMELINE_PREVIEW, SeekValue(seekMiddle, s)}}},
        {"volume press and drag",
         {{kDown, MK_LBUTTON, s.VolumeStart + 36, 70}, {kMove, MK_LBUTTON, s.VolumeStart + 90, 70}, {kUp, 0, 0, 0}},
         {{IDM_SET_VOLUME, 50}, {IDM_SET_VOLUME, 100}}},
        {"audio button and its 5 DIP margin",
         {{kDown, MK_LBUTTON, s.AudioStart + 84, 70}, {kUp, 0, 0, 0}},
         {{IDM_AUDIO_TRACK_MENU, 0}}},
        {"subtitle button", {{kDown, MK_LBUTTON, s.SubtitleStart + 1, 70}, {kUp, 0, 0, 0}}, {{IDM_SUBTITLE_MENU, 0}}},
        {"speed button", {{kDown, MK_LBUTTON, w - 13, 70}, {kUp, 0, 0, 0}}, {{IDM_SPEED_MENU, 0}}},
        {"past the speed button", {{kDown, MK_LBUTTON, std::ceil(w - 12), 70}, {kUp, 0, 0, 0}}, {}},
        {"between the tracks", {{kDown, MK_LBUTTON, s.VolumeGlyph + 5, 70}, {kUp, 0, 0, 0}}, {}},
    };
    for (const auto& row : timelineRows) {
        EXPECT_EQ(chrome.Run(2, row.Script), row.Expected) << row.Name << " at UI scale " << GetParam();
        // A hover left open would post its cancel in the middle of the next script. Any cancel
        // caused here is dropped with the result.
        chrome.Run(2, {{WM_MOUSELEAVE, 0, 0, 0}});  // no hover carried into the next row
    }

    // The right release on any bar posts the context menu at its screen point (the host
    // client is the screen here).
    for (int bar = 0; bar < 3; ++bar) {
        const RECT& r = chrome.Bars.Bar(bar).Rect;
        const std::vector<Posted> posted = chrome.Run(bar, {{WM_RBUTTONUP, 0, 10, 10}});
        ASSERT_EQ(posted.size(), 1u) << bar;
        EXPECT_EQ(posted[0].Command, IDM_CONTEXT_MENU);
        // The bar point is moved into host coordinates by the bar's corner, then to the screen,
        // using the same pixel rounding as the message sent.
        POINT expected{r.left + chrome.Pixel(10), r.top + chrome.Pixel(10)};
        ClientToScreen(chrome.Host.Window, &expected);
        // The screen point is packed as two 16-bit halves. The cast to short restores the sign,
        // which matters for screens left of or above the main one.
        EXPECT_EQ(static_cast<short>(LOWORD(posted[0].Value)), expected.x) << bar;
        EXPECT_EQ(static_cast<short>(HIWORD(posted[0].Value)), expected.y) << bar;
    }
}

// UI scales in percent. At 107 a DIP is no whole number of pixels, so rounding errors that 100
// hides become visible in the edge rows.
INSTANTIATE_TEST_SUITE_P(UiScales, ChromeInput, testing::Values(100, 107));

TEST(ChromeInputCompact, TheCompactTimelineSeeksFromY50AndOpensFileInformationAbove) {
    InputChrome chrome(425, 400, 100);
    const float w = chrome.Width(2);
    // Guards the window size chosen above: if 425 stopped giving the compact layout, the track
    // computed below would not be the one on screen.
    ASSERT_TRUE(IsCompactTimeline(w, true)) << w;
    const SeekTrack track = ComputeCompactSeekTrack(w);
    const float x = std::floor(track.Start + track.Length / 2);
    // No limiting to the ends is needed here, as x is the middle of the track rounded down to a
    // whole DIP.
    const int value = static_cast<int>(std::lround((x - track.Start) / track.Length * 10000.0f));
    EXPECT_EQ(chrome.Run(2, {{kDown, MK_LBUTTON, x, 49}, {kUp, 0, x, 49}}), (std::vector<Posted>{{IDM_FILE_INFO, 0}}));
    // The drag to 30 DIPs before the track gives 0, and the release adds no third command.
    EXPECT_EQ(chrome.Run(2, {{kDown, MK_LBUTTON, x, 50}, {kMove, MK_LBUTTON, track.Start - 30, 50}, {kUp, 0, 0, 0}}),
              (std::vector<Posted>{{IDM_SEEK_TO, value}, {IDM_SEEK_TO, 0}}));
}

TEST(ChromeInputOverlay, TheOverlayRoutesHostClientPointsToTheBarUnderThem) {
    InputChrome chrome(1304, 781, 100);
    // Composition is never switched on here. The overlay window exists after Create all the same
    // and handles messages sent straight to it.
    const HWND overlay = chrome.Bars.OverlayWindow();
    const RECT transport = chrome.Bars.Bar(1).Rect;
    const RECT timeline = chrome.Bars.Bar(2).Rect;
    const TimelineBarSlots s = ComputeTimelineBarSlots(chrome.Width(2), true);
    const auto at = [](LONG x, LONG y) { return MAKELPARAM(x, y); };
    const LONG seekX = timeline.left + chrome.Pixel(std::floor(s.SeekStart + 10));
    const LONG seekY = timeline.top + chrome.Pixel(70);
    chrome.Host.Take();
    // HTCLIENT means that the overlay takes the mouse itself and does not let it through to the
    // window below.
    EXPECT_EQ(SendMessageW(overlay, WM_NCHITTEST, 0, 0), HTCLIENT);
    SendMessageW(overlay, kDown, MK_LBUTTON, at((transport.left + transport.right) / 2, transport.top + 30));
    SendMessageW(overlay, kUp, 0, 0);
    SendMessageW(overlay, kMove, 0, at(seekX, seekY));
    // Leaving the track for a place without a bar has to end the preview, just as leaving it
    // within the bar does. The press that follows at the same place posts nothing.
    SendMessageW(overlay, kMove, 0, at(2, 300));  // over no bar
    SendMessageW(overlay, kDown, MK_LBUTTON, at(2, 300));
    SendMessageW(overlay, kDown, MK_LBUTTON, at(seekX, seekY));
    EXPECT_EQ(GetCapture(), overlay) << "a press on a track holds the capture";
    // The point now lies over the transport bar's column, left of the track. As the drag still
    // belongs to the timeline, it posts a seek to 0 and no transport command.
    SendMessageW(overlay, kMove, MK_LBUTTON, at(transport.left, seekY));  // dragged over the other bar
    SendMessageW(overlay, kUp, 0, 0);
    SendMessageW(overlay, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), at(seekX, seekY));
    const int seek = SeekValue(std::floor(s.SeekStart + 10), s);
    // One list for the whole sequence. The second press posts no further cancel, since the preview
    // had already ended, and neither the releases nor the wheel add a command.
    EXPECT_EQ(chrome.Host.Take(), (std::vector<Posted>{{IDM_PLAY_PAUSE, 0},
                                                       {IDM_TIMELINE_PREVIEW, seek},
                                                       {IDM_TIMELINE_PREVIEW_CANCEL, 0},
                                                       {IDM_SEEK_TO, seek},
                                                       {IDM_SEEK_TO, 0}}));
    EXPECT_NE(GetCapture(), overlay);
    EXPECT_EQ(RecordingHost::Wheels, 1);
}

TEST(ChromeInputDrop, AFileDroppedOnABarReachesTheHost) {
    InputChrome chrome(1304, 781, 100);
    const std::wstring path = L"C:\\clips\\dropped.mkv";
    // The header, the path and two more characters: one ends the path, the other the list of
    // files. GHND fills the memory with zeros, so neither has to be written.
    const SIZE_T bytes = sizeof(DROPFILES) + (path.size() + 2) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GHND, bytes);
    ASSERT_NE(memory, nullptr);
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    // The offset from the start of the block to the first path, which follows the header directly.
    // The wide flag has to match the two-byte characters copied there, or the path would be read
    // as single bytes.
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::memcpy(reinterpret_cast<BYTE*>(drop) + sizeof(DROPFILES), path.c_str(), path.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    // Sent to a bar, not to the host, so the path arrives only if the bar passes the message on.
    // The memory is not freed here, as releasing it is up to whoever handles the drop.
    SendMessageW(chrome.Bars.Bar(1).Window, WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
    EXPECT_EQ(RecordingHost::DroppedPaths, (std::vector<std::wstring>{path}));
    EXPECT_TRUE(chrome.Host.Take().empty()) << "a drop posts no command";
}

}  // namespace
