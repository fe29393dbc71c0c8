// The gallery window's painting: the status line, progress bar and focus bar rules as
// tables, then a real gallery on a display of its own read back by pixels after it painted
// itself through the GDI fallbacks (path bar, status band, owner-drawn buttons, empty state,
// progress bars, navigator focus bar) and once through the Direct2D painter's chrome, the
// hand cursor placed with SetCursorPos, and WM_DRAWITEM that is not the gallery's to draw.
#include "gallery/GalleryGeometry.h"
#include "gallery/GalleryPaintRules.h"
#include "gallery/PlayerGalleryWindow.h"

#include "GalleryControlWindows.h"
#include "GdiOnlyGallery.h"
#include "WindowCapture.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// The painting rules are checked first as plain functions, then on a live gallery whose windows
// are repainted and read back as pixels. ShownGallery makes the owner, theme, layout and listing
// in that order; its Capture returns an image, and At, CountPixels, Differing and InkSpan reduce
// that image to colours and counts that a test can compare. The later tests send messages straight
// to the window and check the cursor, the device context or the returned value. Fixed offsets such
// as the 28 pixel status band hold for 96 dpi and 100 % text size. Each test builds its own
// gallery, so none depends on another.
TEST(GalleryPaintRules, StatusTexts) {
    const auto folder = [](std::uint64_t videos, std::uint64_t folders, std::uint64_t selected) {
        GalleryStatusInputs in;
        in.Videos = videos;
        in.Folders = folders;
        in.Selected = selected;
        return in;
    };
    // Width, dpi and text scale are parameters here because the library line is shortened when the
    // window is too narrow for it.
    const auto library = [](int width, int dpi, int scale) {
        GalleryStatusInputs in;
        in.LibraryMode = true;
        in.Videos = 99;  // folder counts are not library counts
        in.Selected = 5;
        in.LibraryVideos = 12;
        in.Completed = 4;
        in.InProgress = 3;
        in.ClientWidth = width;
        in.Dpi = dpi;
        in.TextScalePercent = scale;
        return in;
    };
    // Carries counts and a selection as well, so the case shows that the scan line replaces them
    // instead of being added to them.
    GalleryStatusInputs scanning = folder(3, 2, 1);
    scanning.ScanStatus = L"Scanning C:\\v";
    GalleryStatusInputs loading = library(2000, 96, 100);
    loading.LibraryLoading = true;
    // Copied after LibraryLoading was set, so the two differ only in SilentRefresh. Setting the
    // loading flag later would leave this case testing nothing.
    GalleryStatusInputs silent = loading;
    silent.SilentRefresh = true;
    // Both flags are set on purpose: the text then tells which of them is looked at first.
    GalleryStatusInputs unavailable = library(2000, 96, 100);
    unavailable.LibraryUnavailable = true;
    unavailable.LibraryPartial = true;
    GalleryStatusInputs partial = library(2000, 96, 100);
    partial.LibraryPartial = true;
    const std::wstring full = L"12 videos   \u2022   4 completed   \u2022   3 in progress";
    // The full library line needs 900 units of width, scaled by dpi and text size. At 144 dpi and
    // 107 % that is 900 * 1.5 * 1.07 = 1444.5, so 1444 pixels give the short text and 1445 the
    // full one.
    const struct {
        const char* Name;
        GalleryStatusInputs In;
        std::wstring Text;
    } cases[] = {
        {"scan line wins", scanning, L"Scanning C:\\v"},
        {"nothing selected", folder(3, 2, 0), L"3 videos   \u2022   2 folders"},
        {"selection", folder(3, 2, 4), L"3 videos   \u2022   2 folders   \u2022   4 selected"},
        {"empty folder", folder(0, 0, 0), L"0 videos   \u2022   0 folders"},
        {"library loading", loading, L"Loading video library\u2026"},
        {"silent refresh shows counts", silent, full},
        {"unavailable before partial", unavailable, L"Video library unavailable  \u2022  F5 to retry"},
        {"partial", partial, L"Library partially unavailable  \u2022  F5 to retry"},
        {"narrow at 100 %", library(899, 96, 100), L"12 videos"},
        {"900 DIP at 100 %", library(900, 96, 100), full},
        {"narrow at 144 dpi and 107 %", library(1444, 144, 107), L"12 videos"},
        {"wide at 144 dpi and 107 %", library(1445, 144, 107), full},
    };
    for (const auto& c : cases) EXPECT_EQ(ComposeGalleryStatusText(c.In), c.Text) << c.Name;
    EXPECT_EQ(GalleryStatusBarHeight(96, 100), 28);
    // 28 * 1.5 * 1.07 is 44.94, which rounds to 45.
    EXPECT_EQ(GalleryStatusBarHeight(144, 107), 45);
}

TEST(GalleryPaintRules, ProgressBarsAndFocusBar) {
    const RECT image{10, 0, 110, 60};
    // Inset and thickness are equal: 5 at 96 dpi, 7 at 144 (7.5 cut down) and 3 at 72 (3.75 cut
    // down). In the 100 pixel wide picture the track is 90 wide at 96 dpi, so 40 % fills 36. A
    // picture 9 high passes the minimum of 8, but its track would run from -1 to 4 and start above
    // the picture, so there is no bar.
    const struct {
        const char* Name;
        RECT Image;
        int Percent, Dpi;
        bool Shown;
        RECT Track;
        LONG FillRight;
        COLORREF Colour;
    } cases[] = {
        {"100 % fills it green", image, 100, 96, true, {15, 50, 105, 55}, 105, kProgressDoneColor},
        {"over 100 is capped", image, 250, 96, true, {15, 50, 105, 55}, 105, kProgressDoneColor},
        {"40 % blue", image, 40, 96, true, {15, 50, 105, 55}, 15 + 36, kProgressPartColor},
        {"0 % track only", image, 0, 96, true, {15, 50, 105, 55}, 15, kProgressPartColor},
        {"-1 none", image, -1, 96, false, {}, 0, 0},
        {"144 dpi inset 7", image, 50, 144, true, {17, 46, 103, 53}, 17 + 43, kProgressPartColor},
        {"low dpi inset 3", image, 50, 72, true, {13, 54, 107, 57}, 13 + 47, kProgressPartColor},
        {"narrower than 16", {0, 0, 15, 60}, 50, 96, false, {}, 0, 0},
        {"lower than 8", {0, 0, 100, 7}, 50, 96, false, {}, 0, 0},
        {"no room under the insets", {0, 0, 100, 9}, 50, 96, false, {}, 0, 0},
        {"empty picture (tile too small)", {0, 0, 0, 0}, 100, 96, false, {}, 0, 0},
    };
    for (const auto& c : cases) {
        const TileProgressBar bar = ComputeTileProgressBar(c.Image, c.Percent, c.Dpi);
        EXPECT_EQ(bar.Shown, c.Shown) << c.Name;
        // The other fields mean something only for a bar that is shown. If the two flags differ,
        // the line above has already recorded the failure.
        if (!bar.Shown || !c.Shown) continue;
        EXPECT_TRUE(EqualRect(&bar.Track, &c.Track)) << c.Name << ": " << bar.Track.left << "," << bar.Track.top << ","
                                                     << bar.Track.right << "," << bar.Track.bottom;
        EXPECT_EQ(bar.Fill.left, c.Track.left) << c.Name;
        EXPECT_EQ(bar.Fill.right, c.FillRight) << c.Name;
        EXPECT_EQ(bar.FillColor, c.Colour) << c.Name;
    }
    // The row's centre is 20. At 96 dpi the bar reaches 7 to each side, 13 to 27; at 144 dpi half
    // the height is 10.5, rounded up to 11, giving 9 to 31. That is one pixel beyond the row at
    // both ends, so the bar is not clipped to the row.
    const RECT row{0, 10, 200, 30};
    const RECT at96 = ComputeNavigatorFocusBar(row, 96), at144 = ComputeNavigatorFocusBar(row, 144);
    const RECT expect96{2, 13, 5, 27}, expect144{3, 9, 8, 31};
    EXPECT_TRUE(EqualRect(&at96, &expect96));
    EXPECT_TRUE(EqualRect(&at144, &expect144));
}

// The owner has to be visible because the pixel tests read the screen, and the children of a
// hidden window are not shown. Its size matches the 1000 by 700 that the gallery is laid out in.
class OwnerWindow : public TestOwnerWindow {
public:
    OwnerWindow()
        : TestOwnerWindow(L"Z9GalleryPaintTestOwner", L"gallery paint test", WS_POPUP | WS_VISIBLE, 1000, 700) {}
};

// A percent of -1 stands for no progress, which draws no bar; 0 would still draw an empty track.
// The path lies in the same folder that ShownGallery names to ApplyListing.
GalleryEntry Clip(const std::wstring& name, std::int32_t percent) {
    GalleryEntry entry;
    entry.Name = name;
    entry.FullPath = L"C:\\paint\\deep\\folder\\" + name;
    entry.ProgressPercent = percent;
    return entry;
}

GalleryEntry Folder(const std::wstring& name) {
    GalleryEntry entry;
    entry.Name = name;
    entry.FullPath = L"C:\\paint\\deep\\folder\\" + name;
    entry.IsFolder = true;
    return entry;
}

// A painter that cannot make a factory: the window takes its GDI fallbacks.
PlayerGalleryEnvironment WithoutPainter() {
    PlayerGalleryEnvironment environment;
    // Both creators report failure and leave the out pointer untouched, so only the returned code
    // tells the caller that there is no factory.
    environment.Painter.CreateGraphicsFactory = [](ID2D1Factory**) { return E_FAIL; };
    environment.Painter.CreateTextFactory = [](IDWriteFactory**) { return E_FAIL; };
    return environment;
}

// A shown gallery in the classic theme (its bar and band colours differ from the background),
// laid out in its owner over a listing, without the Direct2D painter unless asked.
class ShownGallery {
public:
    explicit ShownGallery(const std::vector<GalleryEntry>& entries,
                          PlayerGalleryEnvironment environment = WithoutPainter())
        : Gallery(std::move(environment)) {
        // A constructor cannot use the ASSERT macros, as they return from the function. A failure
        // here is recorded and the steps below still run.
        EXPECT_TRUE(Gallery.Create(Owner.Window));
        Gallery.RefreshTheme(false);
        // The window and its layout get the same size. Keep both in step with the owner's size, or
        // the captured offsets no longer fit.
        SetWindowPos(Gallery.GalleryWindow(), nullptr, 0, 0, 1000, 700, SWP_NOZORDER);
        Gallery.Layout(1000, 700);
        Gallery.Show(true);
        Gallery.ApplyListing(L"C:\\paint\\deep\\folder", entries, -1);
        // The pixels come off the screen, so another window lying over this one would be captured
        // in its place.
        SetForegroundWindow(Owner.Window);
        z9test::PumpMessagesFor(1000);  // the screen catches up with the shown controls
    }
    const GalleryControls& Controls() const { return Gallery.ControlHandles(); }
    // `child`'s client pixels, repainted now and read off the screen.
    z9test::CapturedImage Capture(HWND child) {
        // RDW_UPDATENOW paints before the call returns, and RDW_ALLCHILDREN includes the buttons,
        // which are windows of their own. The short pump after it lets the screen catch up.
        RedrawWindow(child, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        z9test::PumpMessagesFor(100);
        z9test::CapturedImage image;
        // A function that returns a value cannot use ASSERT_TRUE, so callers check that the
        // image's width is above 0 before they read pixels.
        EXPECT_TRUE(z9test::CaptureWindow(child, image));
        return image;
    }
    // `child`'s rectangle in the gallery's client coordinates.
    RECT InGallery(HWND child) const {
        RECT rect{};
        GetWindowRect(child, &rect);
        // A RECT is laid out as two POINTs, so a count of 2 maps both corners from screen to
        // client coordinates.
        MapWindowPoints(HWND_DESKTOP, Gallery.GalleryWindow(), reinterpret_cast<POINT*>(&rect), 2);
        return rect;
    }

    // Declared before Gallery, so the owner window exists when the gallery is created and is still
    // there when the gallery is destroyed.
    OwnerWindow Owner;
    PlayerGalleryWindow Gallery{GdiOnlyGalleryEnvironment()};  // the GDI fallbacks draw
};

// The capture holds red in the high colour byte and COLORREF holds it in the low one, so the bytes
// are repacked: 0xFF262A31 becomes RGB(0x26, 0x2A, 0x31). The alpha is dropped, which lets results
// be compared with RGB values directly.
COLORREF At(const z9test::CapturedImage& image, int x, int y) {
    const std::uint32_t argb = image.At(x, y);
    return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
}

// Pixels in `area` (clipped to the image) that `keep` accepts.
template <typename Keep>
int CountPixels(const z9test::CapturedImage& image, RECT area, Keep keep) {
    int count = 0;
    // The right and bottom edges are exclusive. An area that is empty or wholly outside the image
    // counts 0.
    for (LONG y = std::max(0L, area.top); y < std::min<LONG>(image.Height, area.bottom); ++y) {
        for (LONG x = std::max(0L, area.left); x < std::min<LONG>(image.Width, area.right); ++x) {
            if (keep(At(image, x, y))) ++count;
        }
    }
    return count;
}

// The comparison is exact, so the blended edge pixels of smoothed text count as well.
int Differing(const z9test::CapturedImage& image, RECT area, COLORREF fill) {
    return CountPixels(image, area, [&](COLORREF c) { return c != fill; });
}

// Leftmost and rightmost column in `area` holding a pixel other than `fill`; -1, -1 none.
std::pair<int, int> InkSpan(const z9test::CapturedImage& image, RECT area, COLORREF fill) {
    // Columns run left to right: the first one with ink sets the start and each later one moves
    // the end, so gaps between letters do not matter. The area is not clipped here as it is in
    // CountPixels and must lie inside the image.
    std::pair<int, int> span{-1, -1};
    for (LONG x = area.left; x < area.right; ++x) {
        for (LONG y = area.top; y < area.bottom; ++y) {
            if (At(image, x, y) == fill) continue;
            if (span.first < 0) span.first = x;
            span.second = x;
            break;
        }
    }
    return span;
}

// With its painter the window's chrome is Direct2D's: the status bar's top line, which the
// GDI road does not draw, and the classic path bar fill over the background.
TEST(GalleryPaint, ThePainterDrawsTheChromeWhenNothingComposedIt) {
    // A default environment takes the place of WithoutPainter, so the factories are not forced to
    // fail.
    ShownGallery shown({Clip(L"a.mp4", -1)}, PlayerGalleryEnvironment{});
    const HWND window = shown.Gallery.GalleryWindow();
    const COLORREF background = shown.Gallery.ListBackgroundColor();
    const z9test::CapturedImage image = shown.Capture(window);
    ASSERT_GT(image.Width, 0);
    // Blending and conversion to bytes may round differently, so each channel may be off by 3 of
    // 255.
    const auto matches = [](COLORREF got, float r, float g, float b) {
        return std::abs(GetRValue(got) - r * 255) <= 3 && std::abs(GetGValue(got) - g * 255) <= 3 &&
               std::abs(GetBValue(got) - b * 255) <= 3;
    };
    const float status[] = {0.14f, 0.16f, 0.19f};
    // Ordinary alpha blending of one channel. For the line's red, 0.14 * 0.67 + 0.5 * 0.33 =
    // 0.259, which is about 66 of 255.
    const auto over = [](float under, float color, float alpha) { return under * (1 - alpha) + color * alpha; };
    const int statusTop = image.Height - 28;
    // Column 4 is left of the status text, so only the line and the band's fill can be there.
    const COLORREF line = At(image, 4, statusTop);
    EXPECT_TRUE(
        matches(line, over(status[0], 0.5f, 0.33f), over(status[1], 0.64f, 0.33f), over(status[2], 0.8f, 0.33f)))
        << std::hex << line;
    EXPECT_TRUE(matches(At(image, 4, image.Height - 3), status[0], status[1], status[2]));
    const RECT bar = shown.Gallery.BreadcrumbBar();
    ASSERT_FALSE(IsRectEmpty(&bar));
    // The path bar's fill has an alpha of 0.95, so 5 % of the background shows through and has to
    // be part of the expected colour.
    const float back[] = {GetRValue(background) / 255.0f, GetGValue(background) / 255.0f,
                          GetBValue(background) / 255.0f};
    const COLORREF fill = At(image, bar.right - 8, (bar.top + bar.bottom) / 2);
    EXPECT_TRUE(matches(fill, over(back[0], 0.13f, 0.95f), over(back[1], 0.15f, 0.95f), over(back[2], 0.18f, 0.95f)))
        << std::hex << fill;
}

TEST(GalleryPaint, LastResortChromeByPixels) {
    ShownGallery shown({Clip(L"a.mp4", -1), Clip(L"b.mp4", -1), Clip(L"c.mp4", -1), Folder(L"x"), Folder(L"y")});
    EXPECT_EQ(shown.Gallery.BuildStatusText(), L"3 videos   \u2022   2 folders");
    const HWND window = shown.Gallery.GalleryWindow();
    const COLORREF background = shown.Gallery.ListBackgroundColor();
    const z9test::CapturedImage image = shown.Capture(window);
    ASSERT_GT(image.Width, 0);

    // The status band: its own fill across the bottom 28 px, the text in it from 14 px in.
    const int bandTop = image.Height - 28;
    EXPECT_EQ(At(image, 4, image.Height - 3), RGB(0x26, 0x2A, 0x31));
    // The band's first row already has the plain fill. With the painter this row would hold the
    // blended line.
    EXPECT_EQ(At(image, image.Width - 4, bandTop), RGB(0x26, 0x2A, 0x31));
    EXPECT_EQ(Differing(image, RECT{0, bandTop, 14, image.Height}, RGB(0x26, 0x2A, 0x31)), 0) << "the indent";
    // The count is a low bound that proves some text is drawn without depending on the exact font.
    EXPECT_GT(Differing(image, RECT{14, bandTop, 400, image.Height}, RGB(0x26, 0x2A, 0x31)), 30) << "the text";

    // The path bar: its fill, its outline, each segment's label and a chevron between two.
    const RECT bar = shown.Gallery.BreadcrumbBar();
    const auto& segments = shown.Gallery.BreadcrumbState().Segments;
    // Three segments guarantee at least two chevrons to look at below.
    ASSERT_GE(segments.size(), 3u);
    ASSERT_FALSE(IsRectEmpty(&bar));
    const COLORREF barFill = RGB(0x29, 0x2D, 0x36);
    const int middle = (bar.top + bar.bottom) / 2;
    EXPECT_EQ(At(image, bar.left + 1, middle), RGB(0x4F, 0x69, 0x85)) << "outline";
    EXPECT_EQ(At(image, bar.right - 2, middle), RGB(0x4F, 0x69, 0x85)) << "outline";
    EXPECT_EQ(At(image, bar.right - 6, middle), barFill);
    for (std::size_t i = 0; i < segments.size(); ++i) {
        // Positions are fractional in the layout and must be rounded to pixel columns before
        // reading.
        const int left = NearestInt(segments[i].X), right = NearestInt(segments[i].X + segments[i].Width);
        EXPECT_GT(Differing(image, RECT{left, bar.top + 2, right, bar.bottom - 2}, barFill), 10) << "segment " << i;
        // A chevron stands only between two segments, so there is none to look for after the last.
        if (i + 1 == segments.size()) continue;
        // The chevron is sought in the 14 pixels right of the label. The bar's own fill has 13
        // more blue than red and would pass the colour test, so it has to be excluded by name.
        const RECT chevron{right, bar.top + 2, right + 14, bar.bottom - 2};
        EXPECT_GT(
            CountPixels(image, chevron, [&](COLORREF c) { return c != barFill && GetBValue(c) > GetRValue(c) + 10; }),
            2)
            << "chevron after segment " << i;
    }
    // If the two colours were equal, finding the fill above would not prove that a bar was drawn.
    EXPECT_NE(background, barFill);
}

TEST(GalleryPaint, EachButtonFallbackByPixels) {
    ShownGallery shown({Clip(L"a.mp4", -1)});
    const GalleryControls& controls = shown.Controls();
    const HWND window = shown.Gallery.GalleryWindow();
    const COLORREF background = shown.Gallery.ListBackgroundColor();
    const z9test::CapturedImage image = shown.Capture(window);
    ASSERT_GT(image.Width, 0);
    const COLORREF glyphFill = RGB(0x33, 0x37, 0x3E), outline = RGB(0x4A, 0x5E, 0x73), accent = RGB(0x62, 0xB9, 0xFF);
    // The glyph covers the middle of the back triangle (disabled: no history yet) and the clock's hands.
    const COLORREF enabledGlyph = RGB(0xEA, 0xF2, 0xFB), disabledGlyph = RGB(0x7F, 0x8C, 0x9E);
    // Each button is sampled along its middle row: the centre, one pixel inside either end for the
    // outline, and three pixels in from the left for the accent stripe. Only the sidebar button
    // has the stripe, as the navigator is shown.
    const struct {
        const char* Name;
        HWND Button;
        COLORREF Middle, Edge, AccentColumn;
    } glyphs[] = {
        {"back", controls.Back, disabledGlyph, outline, glyphFill},
        {"menu", controls.Menu, glyphFill, outline, glyphFill},
        {"favourites", controls.FavoritesFilter, glyphFill, outline, glyphFill},
        {"select all", controls.SelectAll, glyphFill, outline, glyphFill},
        {"sidebar, navigator shown", controls.Sidebar, glyphFill, outline, accent},
        {"recent filter, not on", controls.RecentFilter, enabledGlyph, outline, glyphFill},
    };
    for (const auto& g : glyphs) {
        // A glyph button that is missing or hidden in this layout is passed over, while the pills
        // and the sort button below are required.
        if (!g.Button || !IsWindowVisible(g.Button)) continue;
        const RECT r = shown.InGallery(g.Button);
        const int mid = (r.top + r.bottom) / 2;
        EXPECT_EQ(At(image, (r.left + r.right) / 2, mid), g.Middle) << g.Name;
        EXPECT_EQ(At(image, r.left + 1, mid), g.Edge) << g.Name;
        EXPECT_EQ(At(image, r.right - 2, mid), g.Edge) << g.Name;
        EXPECT_EQ(At(image, r.left + 3, mid), g.AccentColumn) << g.Name;
    }

    // The pills: the gallery's is active in folder mode.
    const struct {
        const char* Name;
        HWND Pill;
        COLORREF Fill, Edge;
    } pills[] = {
        {"Gallery, active", controls.ShowFolders, RGB(0x48, 0x5B, 0x71), RGB(0x7A, 0xB1, 0xD8)},
        {"Library, inactive", controls.ShowLibrary, background, RGB(0x4C, 0x62, 0x71)},
    };
    for (const auto& p : pills) {
        ASSERT_TRUE(p.Pill && IsWindowVisible(p.Pill)) << p.Name;
        const RECT r = shown.InGallery(p.Pill);
        const int mid = (r.top + r.bottom) / 2;
        EXPECT_EQ(At(image, r.left + 1, mid), p.Edge) << p.Name;
        // Four pixels in from the top left corner is past the outline and still clear of the
        // centred caption.
        EXPECT_EQ(At(image, r.left + 4, r.top + 4), p.Fill) << p.Name;
        EXPECT_GT(Differing(image, RECT{r.left + 4, r.top + 3, r.right - 4, r.bottom - 3}, p.Fill), 10)
            << p.Name << ": caption";
    }

    // The sort button: "Sort " and the first letter of the mode's name, centred, nothing more.
    ASSERT_TRUE(controls.Sort && IsWindowVisible(controls.Sort));
    const RECT sort = shown.InGallery(controls.Sort);
    // The sort button has no frame or fill, so even its corner shows the background, and
    // everything else in it counts as caption.
    EXPECT_EQ(At(image, sort.left + 1, sort.top + 1), background);
    const auto [inkLeft, inkRight] = InkSpan(image, sort, background);
    ASSERT_GE(inkLeft, 0) << "no caption";
    const HDC dc = GetDC(window);
    // The caption is measured in the button's own font, so the limits below follow whatever font
    // is in use.
    const HFONT font = reinterpret_cast<HFONT>(SendMessageW(controls.Sort, WM_GETFONT, 0, 0));
    const HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
    SIZE shortText{}, longer{};
    GetTextExtentPoint32W(dc, L"Sort M", 6, &shortText);
    GetTextExtentPoint32W(dc, L"Sort Mo", 7, &longer);
    // The old font goes back before the context is released, because the selected one belongs to
    // the button.
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    const int inkWidth = inkRight - inkLeft + 1;
    // The lower limit is half of the six-character text, since ink is narrower than the measured
    // advance. The upper limit is the seven-character text, which a second letter of the mode's
    // name would reach.
    EXPECT_GT(inkWidth, shortText.cx / 2) << "Sort and a letter";
    EXPECT_LT(inkWidth, longer.cx) << "only one letter of the mode's name";
    EXPECT_LT(std::abs((inkLeft + inkRight) / 2 - static_cast<int>((sort.left + sort.right) / 2)), 6) << "centred";
}

TEST(GalleryPaint, EmptyStateInTheList) {
    ShownGallery shown({});
    const HWND list = shown.Controls().List;
    const COLORREF background = shown.Gallery.ListBackgroundColor();
    // The list is captured by itself, so coordinates start at its own corner and not at the
    // gallery's.
    const z9test::CapturedImage image = shown.Capture(list);
    ASSERT_GT(image.Width, 0);
    const int centre = image.Height / 2;
    EXPECT_EQ(At(image, 2, 2), background);
    EXPECT_EQ(At(image, image.Width - 3, image.Height - 3), background);
    // The title's bright pixels in its band, the detail's dimmer ones below it, nothing above.
    const auto bright = [](COLORREF c) { return GetRValue(c) > 0xB0 && GetGValue(c) > 0xB0 && GetBValue(c) > 0xB0; };
    EXPECT_GT(CountPixels(image, RECT{12, centre - 27, image.Width - 12, centre + 3}, bright), 20) << "title";
    EXPECT_GT(Differing(image, RECT{20, centre + 5, image.Width - 20, image.Height - 8}, background), 20) << "detail";
    // Together with the corner pixels this shows that the message is drawn once over a cleared
    // list, with no tiles behind it.
    EXPECT_EQ(Differing(image, RECT{0, 0, image.Width, centre - 27}, background), 0) << "above the title";
}

TEST(GalleryPaint, ProgressBarsOfTiles) {
    ShownGallery shown({Clip(L"done.mp4", 100), Clip(L"part.mp4", 40), Clip(L"none.mp4", -1)});
    const HWND list = shown.Controls().List;
    ASSERT_EQ(ListView_GetItemCount(list), 3);
    const z9test::CapturedImage image = shown.Capture(list);
    ASSERT_GT(image.Width, 0);
    // Bars are solid fills, so an exact colour match finds them without counting their
    // surroundings.
    const auto colour = [&](RECT tile, COLORREF wanted) {
        return CountPixels(image, tile, [&](COLORREF c) { return c == wanted; });
    };
    const struct {
        const wchar_t* Name;
        int Green, Blue;  // > 0 present, 0 absent
        double FilledShare;
    } expected[] = {{L"done.mp4", 1, 0, 1.0}, {L"part.mp4", 0, 1, 0.4}, {L"none.mp4", 0, 0, 0.0}};
    for (int item = 0; item < 3; ++item) {
        LVITEMW read{};
        read.mask = LVIF_PARAM;
        read.iItem = item;
        ListView_GetItem(list, &read);
        ASSERT_GE(read.lParam, 0);
        // The list view's order may differ from the listing's. The item's lParam leads back to the
        // listing, and the expected rows are in that order.
        const auto& want = expected[read.lParam];
        RECT tile{};
        ASSERT_TRUE(TileBounds(list, item, tile));
        const int green = colour(tile, kProgressDoneColor), blue = colour(tile, kProgressPartColor);
        const int track = colour(tile, kProgressTrackColor);
        SCOPED_TRACE(testing::Message() << "item " << item);
        EXPECT_EQ(green > 0, want.Green > 0);
        EXPECT_EQ(blue > 0, want.Blue > 0);
        // A tile without a bar has no pixels of any of the three colours, so working out the share
        // would divide zero by zero.
        if (want.FilledShare == 0.0) {
            EXPECT_EQ(track, 0) << "no bar";
            continue;
        }
        // Fill and track have the same height, so the ratio of pixel counts is the ratio of
        // widths: 40 % gives about 0.4. The tolerance covers rounding to whole columns.
        const double share = static_cast<double>(green + blue) / (green + blue + track);
        EXPECT_NEAR(share, want.FilledShare, 0.05);
    }
}

TEST(GalleryPaint, NavigatorFocusBarOnTheCaretOnly) {
    ShownGallery shown({Clip(L"a.mp4", -1)});
    const HWND tree = shown.Controls().Tree;
    ASSERT_TRUE(tree && IsWindowVisible(tree));
    const HTREEITEM first = TreeView_GetRoot(tree);
    ASSERT_TRUE(first);
    const HTREEITEM second = TreeView_GetNextVisible(tree, first);
    ASSERT_TRUE(second) << "two rows to compare";
    // The selection has to be made before the capture, as the bar is drawn for the row that is the
    // caret at that time.
    TreeView_SelectItem(tree, first);
    const z9test::CapturedImage image = shown.Capture(tree);
    ASSERT_GT(image.Width, 0);
    const auto barIn = [&](HTREEITEM item) {
        RECT row{};
        // FALSE asks for the whole row and not just its text; the bar is placed from the row's
        // centre.
        TreeView_GetItemRect(tree, item, &row, FALSE);
        const int centre = (row.top + row.bottom) / 2;
        // The same place ComputeNavigatorFocusBar gives at 96 dpi: columns 2 to 4 and 7 rows each
        // side of the centre. A full bar is 3 * 14 = 42 pixels.
        return CountPixels(image, RECT{2, centre - 7, 5, centre + 7},
                           [](COLORREF c) { return c == kNavigatorFocusBarColor; });
    };
    EXPECT_EQ(barIn(first), 3 * 14) << "a full bar beside the caret";
    EXPECT_EQ(barIn(second), 0);
}

TEST(GalleryPaint, HandCursorOnlyOverASegment) {
    ShownGallery shown({Clip(L"a.mp4", -1)});
    const HWND window = shown.Gallery.GalleryWindow();
    const RECT bar = shown.Gallery.BreadcrumbBar();
    const auto& segments = shown.Gallery.BreadcrumbState().Segments;
    ASSERT_GE(segments.size(), 2u);
    // The system's cursors are shared, so loading the same one again yields the same handle and
    // comparing handles is enough. It must not be destroyed.
    const HCURSOR hand = LoadCursorW(nullptr, IDC_HAND);
    const int middle = (bar.top + bar.bottom) / 2;
    // The first segment ends where the gap begins, so half the gap further on is the middle of the
    // chevron.
    const int gapX = static_cast<int>(segments[0].X + segments[0].Width + kBreadcrumbGap / 2);
    const struct {
        const char* Name;
        POINT At;  // gallery client coordinates
        bool Hand;
    } cases[] = {
        {"over the first segment", {static_cast<int>(segments[0].X + segments[0].Width / 2), middle}, true},
        {"over the last segment", {static_cast<int>(segments.back().X + segments.back().Width / 2), middle}, true},
        {"over a chevron", {gapX, middle}, false},
        {"below the bar", {static_cast<int>(segments[0].X + segments[0].Width / 2), bar.bottom + 40}, false},
    };
    for (const auto& c : cases) {
        POINT screen = c.At;
        ClientToScreen(window, &screen);
        // WM_SETCURSOR carries no coordinates, so the real pointer has to stand at the point
        // before the message is sent.
        ASSERT_TRUE(SetCursorPos(screen.x, screen.y));
        POINT now{};
        GetCursorPos(&now);
        ASSERT_TRUE(now.x == screen.x && now.y == screen.y) << "the cursor does not move under this display";
        // Clears the hand left by the case before, which would otherwise satisfy this one without
        // the window doing anything.
        SetCursor(nullptr);
        const LRESULT result =
            SendMessageW(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        EXPECT_EQ(GetCursor() == hand, c.Hand) << c.Name;
        // TRUE tells the system that the cursor is set. Over other places the result must differ,
        // so that the ordinary arrow can be chosen.
        EXPECT_EQ(result == TRUE, c.Hand) << c.Name;
    }
}

TEST(GalleryPaint, ControlColours) {
    OwnerWindow owner;
    PlayerGalleryWindow gallery;
    ASSERT_TRUE(gallery.Create(owner.Window));
    const GalleryControls& controls = gallery.ControlHandles();
    const HWND window = gallery.GalleryWindow();
    // The stock DC brush is one shared object whose colour belongs to each device context, so its
    // handle tells the kind of brush and the colour has to be read from the context.
    const HGDIOBJ dcBrush = GetStockObject(DC_BRUSH);
    const COLORREF searchBack = RGB(0x12, 0x1C, 0x2E), text = RGB(0xE9, 0xF4, 0xFB);
    // The search edit appears with three combinations of theme and message. Only the modern theme
    // together with WM_CTLCOLOREDIT gives the DC brush; the classic theme or the static message
    // gives the theme brush for the same control.
    const struct {
        const char* Name;
        bool Modern;
        UINT Message;
        HWND Control;
        bool DcBrush;      // the DC brush in #121C2E, else the theme brush
        bool Transparent;  // background mode
        bool Text;         // the text colour is set
    } cases[] = {
        {"modern search edit", true, WM_CTLCOLOREDIT, controls.SearchEdit, true, false, true},
        {"modern path edit", true, WM_CTLCOLOREDIT, controls.PathEdit, false, false, true},
        {"classic search edit", false, WM_CTLCOLOREDIT, controls.SearchEdit, false, false, true},
        {"static", true, WM_CTLCOLORSTATIC, controls.SearchEdit, false, false, true},
        {"list box", true, WM_CTLCOLORLISTBOX, nullptr, false, false, true},
        {"button", true, WM_CTLCOLORBTN, controls.Sort, false, true, false},
    };
    for (const auto& c : cases) {
        gallery.RefreshTheme(c.Modern);
        // A fresh context for each case starts opaque and without earlier colours. The odd text
        // colour set next is a marker: if it is still there afterwards, the handler set none.
        const HDC dc = CreateCompatibleDC(nullptr);
        SetTextColor(dc, RGB(1, 2, 3));
        const auto brush = reinterpret_cast<HGDIOBJ>(
            SendMessageW(window, c.Message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(c.Control)));
        EXPECT_EQ(brush == dcBrush, c.DcBrush) << c.Name;
        EXPECT_NE(brush, nullptr) << c.Name;
        EXPECT_EQ(GetBkColor(dc), c.DcBrush ? searchBack : gallery.ListBackgroundColor()) << c.Name;
        if (c.DcBrush) EXPECT_EQ(GetDCBrushColor(dc), searchBack) << c.Name;
        if (!c.DcBrush) {
            LOGBRUSH fill{};
            // The theme brush is known by its colour and not its handle, since the gallery gives
            // out only the background colour.
            GetObjectW(brush, sizeof fill, &fill);
            EXPECT_EQ(fill.lbColor, gallery.ListBackgroundColor()) << c.Name << ": the theme brush";
        }
        EXPECT_EQ(GetBkMode(dc), c.Transparent ? TRANSPARENT : OPAQUE) << c.Name;
        EXPECT_EQ(GetTextColor(dc), c.Text ? text : RGB(1, 2, 3)) << c.Name;
        DeleteDC(dc);
    }
}

TEST(GalleryPaint, DrawItemThatIsNotTheGallerysToDraw) {
    ShownGallery shown({Clip(L"a.mp4", -1)});
    const HWND window = shown.Gallery.GalleryWindow();
    const HWND sort = shown.Controls().Sort;
    // Another thread's send: the pointer must not be read (this one points nowhere).
    LRESULT threadResult = -1;
    // Set after the send has returned, so the loop below keeps serving messages until the answer
    // is in.
    std::atomic<bool> sent{false};
    std::thread sender([&] {
        // The number 1 stands in the pointer's place, so reading the structure would crash the
        // test; it passes only if the sender is checked first.
        threadResult = SendMessageW(window, WM_DRAWITEM, IDC_GALLERY_SORT, 1);
        sent = true;
    });
    // A send from another thread blocks until this thread takes the message. Joining at once would
    // leave both waiting for each other.
    while (!sent) {
        // Wakes when a sent message arrives or after 10 ms, so the flag is looked at again even if
        // nothing comes.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_SENDMESSAGE);
        MSG message;
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);  // takes the other thread's send
    }
    sender.join();
    // Read only after the join, which makes the other thread's write visible here.
    EXPECT_EQ(threadResult, FALSE);

    // A button of another window, with the sort button's id, and a non-button: not drawn.
    const HWND foreign = CreateWindowExW(0, L"BUTTON", L"", WS_CHILD | BS_OWNERDRAW, 0, 0, 40, 20, shown.Owner.Window,
                                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_GALLERY_SORT)),
                                         GetModuleHandleW(nullptr), nullptr);
    const HDC dc = GetDC(window);
    // The same structure is sent three times with one field changed each time: first the foreign
    // window, then the gallery's button with the wrong control type, then both right. The last
    // send returning TRUE shows that the changed field alone caused the earlier refusals.
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_BUTTON;
    item.CtlID = IDC_GALLERY_SORT;
    item.hwndItem = foreign;
    item.hDC = dc;
    item.rcItem = RECT{0, 0, 40, 20};
    EXPECT_EQ(SendMessageW(window, WM_DRAWITEM, IDC_GALLERY_SORT, reinterpret_cast<LPARAM>(&item)), FALSE);
    item.hwndItem = sort;
    item.CtlType = ODT_LISTBOX;
    EXPECT_EQ(SendMessageW(window, WM_DRAWITEM, IDC_GALLERY_SORT, reinterpret_cast<LPARAM>(&item)), FALSE);
    item.CtlType = ODT_BUTTON;
    EXPECT_EQ(SendMessageW(window, WM_DRAWITEM, IDC_GALLERY_SORT, reinterpret_cast<LPARAM>(&item)), TRUE)
        << "the gallery's own button is drawn";
    ReleaseDC(window, dc);
    DestroyWindow(foreign);
}

}  // namespace
