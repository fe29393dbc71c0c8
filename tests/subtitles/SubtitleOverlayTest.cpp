// The subtitle overlay: its rules as tables, and the real window on a real parent with a
// manual clock and an upload seam that keeps each pushed picture (the DIB is the oracle:
// Wine shows layered windows unblended).
#include "subtitles/PlayerSubtitleOverlay.h"
#include "subtitles/SubtitleOverlayRules.h"

#include "ManualClock.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Tables are written in milliseconds, cues hold microseconds: Cue(1000, 5000, text) runs from
// 1000000 to 5000000.
SubtitleCue Cue(std::int64_t startMs, std::int64_t endMs, const wchar_t* text) {
    return {startMs * 1000, endMs * 1000, text};
}

// The rows pin which cues win when several overlap: the two distinct texts that started last,
// joined in order of their start, as long as the joined text stays within 800 characters.
TEST(SubtitleOverlayRules, ActiveTextAtAMoment) {
    // At 2600 ms all four are active. From the latest start backwards, "third" comes twice and
    // counts once, "second" is the other text, and "first" would be one too many, so the answer is
    // "second" above "third".
    const std::vector<SubtitleCue> overlapping = {Cue(0, 5000, L"first"), Cue(1000, 5000, L"second"),
                                                  Cue(2000, 5000, L"third"), Cue(2500, 3000, L"third")};
    const std::vector<SubtitleCue> long90 = {Cue(0, 90000, L"long"), Cue(100000, 101000, L"later")};
    const std::wstring wide(400, L'x');
    const std::wstring other(400, L'z');
    // At 1500 ms the two long texts and their line break make 801 characters, so just the later
    // one remains. At 2500 ms "y" and the second long text make 402 and both fit.
    const std::vector<SubtitleCue> large = {Cue(0, 5000, wide.c_str()), Cue(1000, 5000, other.c_str()),
                                            Cue(2000, 5000, L"y")};
    const std::vector<SubtitleCue> spanning = {Cue(0, 1000, L"a"), Cue(500, 1500, L"b")};
    struct Case {
        // A pointer, so that rows share a list instead of each copying it.
        const std::vector<SubtitleCue>* Cues;
        std::int64_t TimeMs;
        std::wstring Expected;
    } cases[] = {
        {&overlapping, -1, L""},
        {&overlapping, 500, L"first"},
        {&overlapping, 1000, L"first\nsecond"},  // a start is inclusive
        {&overlapping, 2600, L"second\nthird"},  // a third ends the walk; a repeat counts once
        {&overlapping, 5000, L""},               // an end is exclusive
        {&long90, 89999, L"long"},               // the 90 s look-back reaches its start
        {&long90, 90000, L""},
        {&long90, 100500, L"later"},
        {&large, 1500, other},  // 400 + 1 + 400 would pass 800: the walk stops
        {&large, 2500, other + L"\ny"},
        {&spanning, 999, L"a\nb"},
        {&spanning, 1000, L"b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindActiveCueText(*c.Cues, c.TimeMs * 1000), c.Expected) << "at " << c.TimeMs << " ms";
    }
    EXPECT_EQ(FindActiveCueText({}, 0), L"");
}

TEST(SubtitleOverlayRules, TheBoxSitsAboveTheHigherOfTheBarsAndTheMargin) {
    struct Case {
        // Limit is the top of the bars in client pixels, with -1 for none. In the first row the
        // gap leaves a bottom of 720 - 12 = 708 and the margin one of 720 - 86 = 634; the higher
        // one wins, and 634 - 102 gives Y = 532. In the second row 500 - 12 = 488 is higher still,
        // so Y = 386.
        std::int32_t W, H, Limit, Gap;
        // An empty rectangle stands for no box at all.
        SubtitleOverlayRect Expected;
    } cases[] = {
        {1280, 720, -1, 12, {77, 532, 1126, 102}},      // margin 86 wins over the bottom 708
        {1280, 720, 500, 12, {77, 386, 1126, 102}},     // the bars' top minus the gap wins
        {1280, 720, 500, 500, {77, 308, 1126, 102}},    // the gap is at most H / 8 = 90
        {1280, 720, 900, -5, {77, 532, 1126, 102}},     // a limit below the client is clamped to it
        {100, 720, -1, 12, {0, 532, 100, 102}},         // never wider than the client
        {8000, 4000, -1, 12, {2080, 3360, 3840, 400}},  // width and height at their caps
        {640, 180, -1, 12, {38, 12, 563, 90}},
        {640, 720, 10, 12, {}},  // no room above the bars
        {0, 720, -1, 12, {}},
        {640, -1, -1, 12, {}},
    };
    for (const Case& c : cases) {
        const SubtitleOverlayRect r = ComputeSubtitleOverlayRect(c.W, c.H, c.Limit, c.Gap);
        // Compared as vectors so that a mismatch prints all four numbers of both rectangles at
        // once.
        EXPECT_EQ(std::vector<int>({r.X, r.Y, r.Width, r.Height}),
                  std::vector<int>({c.Expected.X, c.Expected.Y, c.Expected.Width, c.Expected.Height}))
            << c.W << " x " << c.H << ", limit " << c.Limit << ", gap " << c.Gap;
    }
    // 64-bit arithmetic: the largest client still yields a box inside it.
    const SubtitleOverlayRect huge = ComputeSubtitleOverlayRect(INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX);
    EXPECT_EQ(huge.Width, 3840);
    EXPECT_EQ(huge.Height, 400);
    EXPECT_GE(huge.Y, 0);
    // Added in 64 bits so that the check itself cannot overflow, whatever X comes back.
    EXPECT_LE(static_cast<std::int64_t>(huge.X) + huge.Width, INT32_MAX);
}

TEST(SubtitleOverlayRules, TextSizeFitsTheLinesIntoTheBox) {
    // Four lines limit the size here: 5.28 is 4 times 1.32, and 82 / 5.28 is below the 27.7 that
    // the height and scale alone would give.
    EXPECT_NEAR(SubtitleTextSize(102, 4, 0.85f), 82.0f / 5.28f, 0.01f);  // about 15.5
    EXPECT_NEAR(SubtitleTextSize(102, 1, 0.85f), 102 * 0.32f * 0.85f, 0.01f);
    // The last two rows hit the bounds: 400 * 0.32 * 1.15 = 147.2 is cut to 96, and 30 * 0.32 *
    // 0.65 = 6.24 is raised to 14.
    EXPECT_NEAR(SubtitleTextSize(400, 1, 1.15f), 96.0f, 0.01f);
    EXPECT_NEAR(SubtitleTextSize(30, 1, 0.65f), 14.0f, 0.01f);
}

// Keeps the last picture pushed to a layered window and passes it on to the system.
struct UploadRecorder {
    // Static, because the overlay takes a plain function pointer that has no room for an object.
    // The state therefore outlives a test and has to be reset before the next one.
    static inline int Count = 0;
    static inline bool Fail = false;
    // One value per pixel, row after row, so pixel (x, y) is at y * width + x.
    static inline std::vector<std::uint32_t> Pixels;
    static inline SIZE Size{};
    static inline bool Moved = false;  // a destination was given
    static inline DWORD Flags = 0;
    static inline BLENDFUNCTION Blend{};

    // Size, Moved, Flags and Blend keep the values of the last upload, so a test should read them
    // after it has seen Count go up.
    static void Reset() {
        Count = 0;
        Fail = false;
        Pixels.clear();
    }
    // The signature is that of UpdateLayeredWindow, so the overlay can call either one and the
    // arguments pass through unchanged.
    static BOOL WINAPI Upload(HWND window, HDC screen, POINT* destination, SIZE* size, HDC source, POINT* origin,
                              COLORREF key, BLENDFUNCTION* blend, DWORD flags) {
        // Counted before Fail is looked at, so a refused upload counts too; the retry test relies
        // on it.
        ++Count;
        Size = *size;
        Moved = destination != nullptr;
        Flags = flags;
        Blend = *blend;
        DIBSECTION dib{};
        // GetObjectW fills a whole DIBSECTION just for a DIB section; for another bitmap it
        // returns a smaller size, and the old pixels stay.
        if (GetObjectW(GetCurrentObject(source, OBJ_BITMAP), sizeof(dib), &dib) == sizeof(dib) && dib.dsBm.bmBits) {
            const auto* bits = static_cast<const std::uint32_t*>(dib.dsBm.bmBits);
            // The copy reads 32 bits per pixel from the first row in memory, with as many pixels
            // to a row as the given size says.
            Pixels.assign(bits, bits + static_cast<std::size_t>(size->cx) * static_cast<std::size_t>(size->cy));
        }
        // The system is not called, so the overlay sees the same result as from a real failure.
        if (Fail) return FALSE;
        return UpdateLayeredWindow(window, screen, destination, size, source, origin, key, blend, flags);
    }
};

// A class that takes the mouse (a STATIC control answers HTTRANSPARENT itself).
const wchar_t* PlainClass() {
    // A static initializer runs once per process, so later calls do not register the same class
    // name again. The returned name is a literal and stays valid.
    static const wchar_t* name = [] {
        WNDCLASSEXW plain{sizeof(plain)};
        plain.lpfnWndProc = &DefWindowProcW;
        plain.hInstance = GetModuleHandleW(nullptr);
        plain.lpszClassName = L"Z9OverlayTestPlain";
        RegisterClassExW(&plain);
        return plain.lpszClassName;
    }();
    return name;
}

// Owns a top-level window for the length of a test. Destroying it also destroys the child windows
// still in it.
class ParentWindow {
public:
    ParentWindow() {
        // Visible, because IsWindowVisible is false for a child whose parent is hidden. A popup
        // without a border has a client area as large as the window, here 800 x 600.
        Handle = CreateWindowExW(0, PlainClass(), L"parent", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 40, 40, 800, 600,
                                 nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    }
    ~ParentWindow() {
        if (Handle) DestroyWindow(Handle);
    }
    HWND Handle = nullptr;
};

// Gives each test a fresh parent and a created overlay that has no cues yet. Time moves just when
// a test advances Clock.
class SubtitleOverlayWindow : public ::testing::Test {
protected:
    void SetUp() override {
        UploadRecorder::Reset();
        ASSERT_TRUE(Parent.Handle);
        ASSERT_TRUE(Overlay.Create(Parent.Handle));
    }
    // Asks the system rather than the overlay, so that IsShown() can be checked against it.
    bool Shown() const { return IsWindowVisible(Overlay.OverlayWindow()) != FALSE; }

    // The order matters: Overlay is built last from Clock and destroyed first, while its parent
    // window and the clock still exist.
    testsupport::ManualClock Clock;
    ParentWindow Parent;
    PlayerSubtitleOverlay Overlay{Clock, &UploadRecorder::Upload};
};

TEST_F(SubtitleOverlayWindow, IsAHiddenClickThroughLayeredChild) {
    HWND window = Overlay.OverlayWindow();
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    EXPECT_STREQ(name, kSubtitleOverlayClass);
    EXPECT_EQ(GetParent(window), Parent.Handle);
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    const LONG_PTR exStyle = GetWindowLongPtrW(window, GWL_EXSTYLE);
    // WS_VISIBLE is in the mask but not in the expected value, so this also proves that the window
    // starts hidden.
    EXPECT_EQ(style & (WS_CHILD | WS_CLIPSIBLINGS | WS_VISIBLE), WS_CHILD | WS_CLIPSIBLINGS);
    const LONG_PTR wanted = WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_NOPARENTNOTIFY;
    EXPECT_EQ(exStyle & wanted, wanted);
    // HTTRANSPARENT makes the system go on to the window below in the same thread.
    EXPECT_EQ(SendMessageW(window, WM_NCHITTEST, 0, 0), HTTRANSPARENT);
    // A nonzero answer tells the system that the background needs no erasing.
    EXPECT_EQ(SendMessageW(window, WM_ERASEBKGND, 0, 0), 1);
    EXPECT_TRUE(Overlay.Create(Parent.Handle));
    EXPECT_EQ(Overlay.OverlayWindow(), window) << "a second Create keeps the window";

    // An overlay whose Create failed must refuse each later call instead of storing cues for a
    // window that does not exist.
    PlayerSubtitleOverlay orphan(Clock, &UploadRecorder::Upload);
    EXPECT_FALSE(orphan.Create(nullptr));
    EXPECT_FALSE(orphan.SetCues({Cue(0, 1000, L"a")})) << "no window, no cues";
    EXPECT_FALSE(orphan.RenderText(L"a", 300, 100));
    EXPECT_FALSE(Overlay.SetCues({})) << "an empty list changes nothing";

    Overlay.Destroy();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(Overlay.OverlayWindow(), nullptr);
    Overlay.Destroy();  // again: nothing
}

TEST_F(SubtitleOverlayWindow, AClickOnTheShownOverlayReachesTheWindowBeneath) {
    HWND beneath = CreateWindowExW(0, PlainClass(), L"", WS_CHILD | WS_VISIBLE, 0, 0, 800, 600, Parent.Handle, nullptr,
                                   GetModuleHandleW(nullptr), nullptr);
    // Raises the overlay above its new sibling, so that the hit test has to pass through it to
    // find the window beneath.
    SetWindowPos(Overlay.OverlayWindow(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ASSERT_TRUE(beneath);
    ASSERT_TRUE(Overlay.SetCues({Cue(0, 5000, L"over the video")}));
    Overlay.Update(1000000, 800, 600, true, -1, 12);
    ASSERT_TRUE(Shown());
    RECT placed{};
    GetWindowRect(Overlay.OverlayWindow(), &placed);
    // The middle of the box in screen coordinates, as WindowFromPoint expects.
    const POINT centre{(placed.left + placed.right) / 2, (placed.top + placed.bottom) / 2};
    HWND hit = WindowFromPoint(centre);
    wchar_t name[64] = {};
    GetClassNameW(hit, name, 64);
    EXPECT_EQ(hit, beneath) << "hit " << hit << " of class " << testing::PrintToString(std::wstring(name)) << " at "
                            << centre.x << "," << centre.y;
    DestroyWindow(beneath);
}

// The rows run on one overlay and one clock, so each starts from the state the row before it left;
// adding or moving a row changes those after it.
TEST_F(SubtitleOverlayWindow, UpdateShowsMovesAndBridgesShortGaps) {
    ASSERT_TRUE(Overlay.SetCues({Cue(0, 1000, L"one"), Cue(1100, 2000, L"two"), Cue(3000, 4000, L"three")}));
    struct Step {
        std::int64_t TimeMs;
        // How long a picture outlives its text goes by this clock, not by TimeMs: from 600 to 1090
        // the cue time moves 490 ms, but the clock just 125 + 94 = 219 ms, and the picture stays.
        std::uint64_t AdvanceMs;  // the clock before the update
        std::int32_t Width, Height;
        bool Shown;
        int Uploads;  // in total so far
        // The text of the last picture, which stays the same while the window is hidden.
        const wchar_t* Rendered;
    } steps[] = {
        {500, 0, 800, 600, true, 1, L"one"},
        {600, 125, 800, 600, true, 1, L"one"},   // same text, same box: no new picture
        {600, 0, 800, 700, true, 2, L"one"},     // another box size renders again
        {1050, 125, 800, 700, true, 2, L"one"},  // no text 125 ms after some: kept
        {1090, 94, 800, 700, true, 2, L"one"},   // 219 ms
        {1100, 0, 800, 700, true, 3, L"two"},    // a new text renders and shows at once
        {2100, 125, 800, 700, true, 3, L"two"},
        {2200, 220, 800, 700, false, 3, L"two"},  // 220 ms after the last text: hidden
        {3700, 125, 219, 700, false, 3, L"two"},  // too narrow
        {3500, 0, 800, 179, false, 3, L"two"},    // too low
        {3500, 0, 220, 180, true, 4, L"three"},   // the least that shows
    };
    for (const Step& s : steps) {
        Clock.Advance(s.AdvanceMs);
        Overlay.Update(s.TimeMs * 1000, s.Width, s.Height, true, -1, 12);
        EXPECT_EQ(Shown(), s.Shown) << "at " << s.TimeMs << " ms";
        EXPECT_EQ(Overlay.IsShown(), s.Shown) << "at " << s.TimeMs << " ms";
        EXPECT_EQ(UploadRecorder::Count, s.Uploads) << "at " << s.TimeMs << " ms";
        EXPECT_EQ(Overlay.RenderedTextNow(), s.Rendered) << "at " << s.TimeMs << " ms";
    }
    // Placed by the rectangle, in the parent's client pixels.
    RECT placed{};
    GetWindowRect(Overlay.OverlayWindow(), &placed);
    // A RECT is two points in a row, hence the count of 2; the null source window stands for the
    // screen.
    MapWindowPoints(nullptr, Parent.Handle, reinterpret_cast<POINT*>(&placed), 2);
    const SubtitleOverlayRect rect = ComputeSubtitleOverlayRect(220, 180, -1, 12);
    EXPECT_EQ(placed.left, rect.X);
    EXPECT_EQ(placed.top, rect.Y);
    EXPECT_EQ(placed.right - placed.left, rect.Width);
    EXPECT_EQ(placed.bottom - placed.top, rect.Height);
}

// The clock does not move in this test, so each hide has to come from the update's own arguments
// and not from a gap that has run out.
TEST_F(SubtitleOverlayWindow, HiddenWhenNotAllowedOrWithoutPlayerButTheCuesStay) {
    ASSERT_TRUE(Overlay.SetCues({Cue(0, 5000, L"kept")}));
    Overlay.Update(1000000, 800, 600, true, -1, 12);
    ASSERT_TRUE(Shown());
    Overlay.Update(1000000, 800, 600, false, -1, 12);
    EXPECT_FALSE(Shown());
    Overlay.Update(1000000, 800, 600, true, -1, 12);
    EXPECT_TRUE(Shown());
    // A negative time stands for no player.
    Overlay.Update(-1, 800, 600, true, -1, 12);
    EXPECT_FALSE(Shown());
    EXPECT_TRUE(Overlay.HasCues());
    Overlay.Update(1000000, 800, 600, true, 10, 12);  // no room above the bars
    EXPECT_FALSE(Shown());
    Overlay.Clear();
    EXPECT_FALSE(Overlay.HasCues());
    Overlay.Update(1000000, 800, 600, true, -1, 12);
    EXPECT_FALSE(Shown());
}

TEST_F(SubtitleOverlayWindow, ATextScaleIsClampedAndRendersAgainAtTheNextUpdate) {
    ASSERT_TRUE(Overlay.SetCues({Cue(0, 5000, L"scaled")}));
    Overlay.Update(1000000, 800, 600, true, -1, 12);
    ASSERT_EQ(UploadRecorder::Count, 1);
    // The rows go past both ends of the range 0.65 to 1.15 and finish on a value inside it, which
    // is stored as given.
    for (const auto& [given, stored] : {std::pair{2.0f, 1.15f}, std::pair{0.5f, 0.65f}, std::pair{1.0f, 1.0f}}) {
        Overlay.SetTextScale(given);
        EXPECT_FLOAT_EQ(Overlay.TextScaleFactor(), stored);
    }
    EXPECT_EQ(UploadRecorder::Count, 1) << "the scale alone renders nothing";
    Overlay.Update(1000000, 800, 600, true, -1, 12);
    // Text and box are the same as before, so just the changed scale can have caused this second
    // picture.
    EXPECT_EQ(UploadRecorder::Count, 2);
    EXPECT_EQ(Overlay.RenderedTextNow(), L"scaled");
}

TEST_F(SubtitleOverlayWindow, AFailedUploadHidesAndTheNextUpdateTriesAgain) {
    ASSERT_TRUE(Overlay.SetCues({Cue(0, 5000, L"retry")}));
    UploadRecorder::Fail = true;
    Overlay.Update(1000000, 800, 600, true, -1, 12);
    EXPECT_FALSE(Shown());
    // The failed text must not count as rendered, or the next update would find nothing changed
    // and upload nothing.
    EXPECT_EQ(Overlay.RenderedTextNow(), L"");
    UploadRecorder::Fail = false;
    Overlay.Update(1000000, 800, 600, true, -1, 12);
    EXPECT_TRUE(Shown());
    // The failed attempt and the one that worked.
    EXPECT_EQ(UploadRecorder::Count, 2);
}

// The picture: near-white glyphs edged dark, centred and on the bottom of the box.
TEST_F(SubtitleOverlayWindow, RenderTextDrawsOutlinedNearWhiteTextCentredAtTheBottom) {
    constexpr int width = 600, height = 102;
    ASSERT_TRUE(Overlay.RenderText(L"Hello subtitles", width, height));
    ASSERT_EQ(UploadRecorder::Count, 1);
    EXPECT_EQ(UploadRecorder::Size.cx, width);
    EXPECT_EQ(UploadRecorder::Size.cy, height);
    EXPECT_EQ(UploadRecorder::Flags, static_cast<DWORD>(ULW_ALPHA));
    EXPECT_EQ(UploadRecorder::Blend.AlphaFormat, AC_SRC_ALPHA);
    EXPECT_EQ(UploadRecorder::Blend.SourceConstantAlpha, 255);
    EXPECT_FALSE(UploadRecorder::Moved) << "the upload keeps the window where it is";
    RECT placed{};
    GetWindowRect(Overlay.OverlayWindow(), &placed);
    MapWindowPoints(nullptr, Parent.Handle, reinterpret_cast<POINT*>(&placed), 2);
    // No Update has placed the window, so it is still at the parent's origin.
    EXPECT_EQ(placed.left, 0);
    EXPECT_EQ(placed.top, 0);
    const std::vector<std::uint32_t>& px = UploadRecorder::Pixels;
    ASSERT_EQ(px.size(), static_cast<std::size_t>(width * height));

    // The bounds start outside the picture on the opposite sides, so the first fill pixel sets all
    // four. With no fill at all, right and bottom stay -1.
    int fill = 0, outline = 0, left = width, right = -1, top = height, bottom = -1;
    bool edged = true;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = px[static_cast<std::size_t>(y * width + x)];
            // Just exact colours count; smoothed pixels between fill and outline match neither.
            if (p == kSubtitleOutlineArgb) ++outline;
            if (p != kSubtitleFillArgb) continue;
            ++fill;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
            // The first fill pixel of a run has a dark pixel before it.
            if (x > 0 && px[static_cast<std::size_t>(y * width + x - 1)] != kSubtitleFillArgb) {
                const std::uint32_t before = px[static_cast<std::size_t>(y * width + x - 1)];
                // The top byte is alpha and the low byte is blue: at least half opaque and in the
                // lower half of blue counts as dark.
                const bool dark = (before >> 24) >= 0x80 && (before & 0xFF) < 0x80;
                edged = edged && dark;
            }
        }
    }
    // Low floors rather than exact counts, since the glyph shapes depend on the font that is
    // installed.
    EXPECT_GT(fill, 200);
    EXPECT_GT(outline, 100);
    EXPECT_TRUE(edged) << "every glyph edge is dark";
    EXPECT_GE(left, 14);
    EXPECT_LE(right, width - 14);
    // Compares the free columns on both sides; 6 pixels are allowed because glyphs do not fill
    // their own width evenly.
    EXPECT_LE(std::abs(left - (width - 1 - right)), 6) << "centred: " << left << " .. " << right;
    EXPECT_LE(bottom, height - 12);
    EXPECT_GT(top, height / 4) << "one line sits at the bottom of the box";
    // A zero pixel is fully transparent, so the text and its outline stay clear of the upper edge.
    for (int x = 0; x < width; ++x) EXPECT_EQ(px[static_cast<std::size_t>(x)], 0u) << "the top row is clear";

    EXPECT_FALSE(Overlay.RenderText(L"", width, height));
    // The empty text was refused before any upload.
    EXPECT_EQ(UploadRecorder::Count, 1);
}

}  // namespace
