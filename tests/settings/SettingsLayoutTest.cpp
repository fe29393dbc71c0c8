// The card's layout arithmetic, the colour slider's columns and the card geometry as
// tables; the Direct2D paths are built on a real factory.
#include "chrome/ChromeMetrics.h"
#include "settings/SettingsCanvas.h"
#include "settings/SettingsGeometry.h"
#include "settings/SettingsLayout.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <d2d1.h>

namespace {

// Checks the settings card's arithmetic against worked numbers, then the points of its highlight
// curves and finally the Direct2D paths. Layout positions are in units that Scale turns into
// pixels, while TopInset and the pixel rectangles are already in whole pixels; several checks
// multiply by Scale to compare the two. The arithmetic tests call plain functions and share no
// state. The path test needs a real factory and follows COM reference counts as one builder's
// result is replaced by the next.
TEST(SettingsLayout, CardFollowsTheClientTheDpiAndTheCommandBar) {
    const struct {
        int Width, Height;
        float Dpi;
        bool Windowed;
        // X, Y, W and H are units. At scale 8/9 a client of 1280 pixels is 1440 units wide, so a
        // card of 1180.8 is centred at (1440 - 1180.8) / 2 = 129.6. In the last row the card's top
        // is 8 * 0.52 = 4.16 pixels down, below the single pixel row of the client.
        float Scale, X, Y, W, H;
    } cases[] = {
        {1920, 1080, 1.0f, false, 1.0f, 210.0f, 8.0f, 1500.0f, 720.0f},
        {1280, 720, 1.0f, false, 8.0f / 9.0f, 129.6f, 8.0f, 1180.8f, 720.0f},
        {2880, 1620, 1.5f, false, 1.5f, 210.0f, 8.0f, 1500.0f, 720.0f},      // 1920 x 1080 at 144 dpi
        {0, 0, 1.0f, false, 0.52f, 0.0f, 8.0f, 1.0f / 0.52f, 1.0f / 0.52f},  // a 1 x 1 client: the fit floor
    };
    for (const auto& c : cases) {
        const SettingsLayout layout = ComputeSettingsLayout(c.Width, c.Height, c.Dpi, c.Windowed, true, 100);
        EXPECT_NEAR(layout.Scale, c.Scale, 1e-4f) << c.Width;
        EXPECT_EQ(layout.TopInset, 0) << c.Width;
        EXPECT_NEAR(layout.CardX, c.X, 1e-2f) << c.Width;
        EXPECT_NEAR(layout.CardY, c.Y, 1e-3f) << c.Width;
        EXPECT_NEAR(layout.CardWidth, c.W, 1e-2f) << c.Width;
        EXPECT_NEAR(layout.CardHeight, c.H, 1e-2f) << c.Width;
    }
}

TEST(SettingsLayout, WindowedCardStartsEightUnitsBelowTheCommandBarInset) {
    for (const float dpi : {1.0f, 1.5f}) {
        for (const bool modern : {true, false}) {
            const ChromeMetrics bar = ComputeChromeMetrics(1280, 720, dpi, 100, modern, false);
            const SettingsLayout layout = ComputeSettingsLayout(1280, 720, dpi, true, modern, 100);
            // Bottom edge of the command bar in pixels plus 12 units at this dpi. TopInset is this
            // value rounded; the card is placed from the unrounded one.
            const float inset = static_cast<float>(bar.TopBarY + bar.TopBarHeight) + 12.0f * dpi;
            EXPECT_EQ(layout.TopInset, static_cast<int>(std::lround(inset))) << dpi << modern;
            EXPECT_NEAR(layout.CardY * layout.Scale, inset + 8.0f * layout.Scale, 1e-3f) << dpi << modern;
            // At least 8 units at this dpi stay free below the card; 0.01 allows for float error.
            EXPECT_LE(layout.CardY * layout.Scale + layout.CardHeight * layout.Scale, 720.0f - 8.0f * dpi + 0.01f);
        }
    }
    // A client too low for the bar keeps the inset at most 24 scaled pixels above the bottom.
    const SettingsLayout low = ComputeSettingsLayout(1280, 40, 1.0f, true, true, 100);
    // 40 - 24 * 1.0 = 16 pixels, and the inset does not go below zero.
    EXPECT_LE(low.TopInset, 16);
    EXPECT_GE(low.TopInset, 0);
}

TEST(SettingsLayout, TabGridBreaksAt350And600) {
    const struct {
        float CardWidth;
        int Columns;
        // Fewer columns mean more rows, and a row adds 41 units: 116 for one row, 157 for two, 198
        // for three. The widths 349.9 and 350, and 599 and 600, show that a break belongs to the
        // wider grid.
        float ContentTop;
    } cases[] = {{200, 2, 198}, {349.9f, 2, 198}, {350, 3, 157}, {599, 3, 157}, {600, 5, 116}, {1500, 5, 116}};
    for (const auto& c : cases) {
        EXPECT_EQ(SettingsTabColumns(c.CardWidth), c.Columns) << c.CardWidth;
        EXPECT_FLOAT_EQ(SettingsContentTop(c.CardWidth), c.ContentTop) << c.CardWidth;
    }
    // Margins of 22 leave 600 - 44 = 556; less four gaps of 8, that is 524 / 5 = 104.8 per tab, or
    // 112.8 from one tab to the next. The top is 20 + 55 = 75.
    const SettingsRect last = SettingsTabRect(10, 20, 600, 4, 5);
    EXPECT_NEAR(last.Left, 10 + 22 + 112.8f * 4, 1e-3f);
    EXPECT_FLOAT_EQ(last.Top, 75);
    EXPECT_NEAR(last.Right - last.Left, 104.8f, 1e-3f);
    EXPECT_FLOAT_EQ(last.Bottom - last.Top, 34);
    // Index 3 in two columns is row 1, column 1. A tab is (349 - 44 - 8) / 2 = 148.5 wide, so the
    // left edge is 22 + 148.5 + 8 = 178.5 and the top 55 + 41 = 96.
    const SettingsRect second = SettingsTabRect(0, 0, 349, 3, 2);  // second row, right column
    EXPECT_FLOAT_EQ(second.Left, 178.5f);
    EXPECT_FLOAT_EQ(second.Top, 96);
    const SettingsRect clamped = SettingsTabRect(0, 0, 10, 0, 0);  // columns 1, width at least 1
    EXPECT_FLOAT_EQ(clamped.Right - clamped.Left, 1);
}

TEST(SettingsLayout, FontSizesAndPixelRectsRound) {
    EXPECT_FLOAT_EQ(SettingsFontSize(13, 1, 1), 13);
    EXPECT_FLOAT_EQ(SettingsFontSize(8, 1, 1), 10.4f);
    // 13 * 0.1 = 1.3 is under the floor of 10.4 * 2 = 20.8. In the next line the scale 10 is
    // capped at 8: 13 * 8 = 104.
    EXPECT_FLOAT_EQ(SettingsFontSize(13, 0.1f, 2), 20.8f);
    EXPECT_FLOAT_EQ(SettingsFontSize(13, 10, 4), 104);
    // Left is 129.6 * 8/9 = 115.2, right is 1310.4 * 8/9 = 1164.8, top is 7.1 and bottom 647.1,
    // rounded to the nearest pixel.
    const RECT card = SettingsCardPixelRect(129.6f, 8, 1180.8f, 720, 8.0f / 9.0f);
    EXPECT_EQ(card.left, 115);
    EXPECT_EQ(card.top, 7);
    EXPECT_EQ(card.right, 1165);
    EXPECT_EQ(card.bottom, 647);
    const RECT half = SettingsCardPixelRect(0.5f, 1.5f, 1, 1, 1);  // halves away from zero
    // Rounding halves to even would give 0 here.
    EXPECT_EQ(half.left, 1);
    EXPECT_EQ(half.top, 2);
}

TEST(SettingsCanvas, ColourSliderColumnsRunFromTheFirstStopToTheLast) {
    EXPECT_EQ(SettingsColorSliderColumn(0), Gdiplus::Color::MakeARGB(155, 240, 247, 254));
    EXPECT_EQ(SettingsColorSliderColumn(49), Gdiplus::Color::MakeARGB(165, 209, 104, 119));
    // Column 5: p = 25/49 = 0.5102 of the way from stop 0 to stop 1, each byte rounded.
    EXPECT_EQ(SettingsColorSliderColumn(5), Gdiplus::Color::MakeARGB(160, 203, 172, 227));
    // Columns outside 0 to 49 are clamped to the nearest end.
    EXPECT_EQ(SettingsColorSliderColumn(-4), SettingsColorSliderColumn(0));
    EXPECT_EQ(SettingsColorSliderColumn(80), SettingsColorSliderColumn(49));
}

struct Point {
    float X, Y;
};
void ExpectPoint(const D2D1_POINT_2F& p, Point e, const char* what) {
    EXPECT_NEAR(p.x, e.X, 1e-3f) << what;
    EXPECT_NEAR(p.y, e.Y, 1e-3f) << what;
}

TEST(SettingsGeometry, CardHighlightPointsFollowTheInsetCornerAndTails) {
    // The curve runs 1.18 inside the rectangle, so the corner radius is 16 - 1.18 = 14.82. A
    // handle lies 0.55228 of the radius from its end point, the usual cubic approximation of a
    // quarter circle: 16 - 14.82 * 0.55228 = 7.815. The tail of 10 moves P0 from 16 to 26.
    const CardHighlightPoints card = ComputeCardHighlightPoints(D2D1::RectF(0, 0, 100, 50), 16, 10);
    ExpectPoint(card.TopLeft.P0, {26, 1.18f}, "tl p0");
    ExpectPoint(card.TopLeft.P1, {16, 1.18f}, "tl p1");
    ExpectPoint(card.TopLeft.Handle1, {7.81514f, 1.18f}, "tl h1");
    ExpectPoint(card.TopLeft.Handle2, {1.18f, 7.81514f}, "tl h2");
    ExpectPoint(card.TopLeft.P2, {1.18f, 16}, "tl p2");
    ExpectPoint(card.TopLeft.P3, {1.18f, 26}, "tl p3");
    ExpectPoint(card.BottomRight.P0, {98.82f, 24}, "br p0");
    ExpectPoint(card.BottomRight.Handle2, {92.18486f, 48.82f}, "br h2");
    ExpectPoint(card.BottomRight.P3, {74, 48.82f}, "br p3");

    // The corner is cut to half the inner width, leaving no straight edge for a tail.
    const CardHighlightPoints narrow = ComputeCardHighlightPoints(D2D1::RectF(0, 0, 30, 100), 50, 10);
    ExpectPoint(narrow.TopLeft.P0, {narrow.TopLeft.P1.x, narrow.TopLeft.P1.y}, "no tail along the top");
    ExpectPoint(narrow.TopLeft.P1, {1.18f + 13.82f, 1.18f}, "corner 13.82");

    // Smaller than twice the inset: every point collapses onto the inset corner.
    const CardHighlightPoints tiny = ComputeCardHighlightPoints(D2D1::RectF(0, 0, 2, 2), 16, 10);
    for (const D2D1_POINT_2F& p : {tiny.TopLeft.P0, tiny.TopLeft.P2, tiny.TopLeft.P3})
        ExpectPoint(p, {1.18f, 1.18f}, "tiny");
}

class Factory {
public:
    // The result is not kept: Value stays null on failure, and the test checks that instead.
    Factory() {
        D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory), nullptr,
                          reinterpret_cast<void**>(&Value));
    }
    ~Factory() {
        if (Value) Value->Release();
    }
    ID2D1Factory* Value = nullptr;
};

D2D1_RECT_F Bounds(ID2D1PathGeometry* path) {
    D2D1_RECT_F bounds{};
    EXPECT_EQ(path->GetBounds(nullptr, &bounds), S_OK);
    return bounds;
}

// A curve counts as one segment, like a line. The extra segment is accepted for closed figures
// alone; an open one must match exactly.
void ExpectShape(ID2D1PathGeometry* path, UINT32 segments, const char* what, bool closed = false) {
    UINT32 figures = 0, count = 0;
    EXPECT_EQ(path->GetFigureCount(&figures), S_OK) << what;
    EXPECT_EQ(path->GetSegmentCount(&count), S_OK) << what;
    EXPECT_EQ(figures, 1u) << what;
    // Wine counts the implicit closing line of a closed figure as one more.
    EXPECT_TRUE(count == segments || (closed && count == segments + 1)) << what << ": " << count;
}

void ExpectBounds(const D2D1_RECT_F& b, float l, float t, float r, float bottom, const char* what) {
    EXPECT_NEAR(b.left, l, 1e-3f) << what;
    EXPECT_NEAR(b.top, t, 1e-3f) << what;
    EXPECT_NEAR(b.right, r, 1e-3f) << what;
    EXPECT_NEAR(b.bottom, bottom, 1e-3f) << what;
}

TEST(SettingsGeometry, PathsCoverTheirCornersAndTheFolderGlyph) {
    Factory factory;
    ASSERT_NE(factory.Value, nullptr);
    CornerSheenMetrics metrics;
    metrics.Corner = 10;
    metrics.TailX = 5;
    metrics.TailY = 5;
    metrics.InnerWidth = 50;
    metrics.InnerHeight = 30;
    // Wine gives open hollow figures no bounds (E_NOTIMPL or infinite): their shape is
    // checked by figures and segments, the filled folder by its bounds too.
    ID2D1PathGeometry* path = nullptr;
    ASSERT_EQ(BuildTabPathGeometry(factory.Value, 0, metrics, &path), S_OK);
    ExpectShape(path, 3, "top left: line, curve, line");
    ID2D1PathGeometry* first = path;
    // Keeps the old geometry alive past the next build. Otherwise the new one might get the same
    // address and the comparison below would mean nothing; the Release that returns 0 then shows
    // that the builder gave up its reference.
    first->AddRef();
    ASSERT_EQ(BuildTabPathGeometry(factory.Value, 1, metrics, &path), S_OK);
    EXPECT_NE(path, first);  // replaced, and the old one released by the builder
    EXPECT_EQ(first->Release(), 0u);
    ExpectShape(path, 3, "bottom right");

    // A copy of the address without a reference of its own, used just for the comparison.
    ID2D1PathGeometry* kept = path;
    EXPECT_EQ(BuildTabPathGeometry(nullptr, 0, metrics, &path), E_INVALIDARG);
    EXPECT_EQ(path, kept);  // a failure leaves the caller's path

    ASSERT_EQ(BuildChevronGeometry(factory.Value, false, &path), S_OK);
    // Centred on the origin: the height is 2 * 0.395312 = 0.790624 for a width of 1.
    ExpectBounds(Bounds(path), -0.5f, -0.395312f, 0.5f, 0.395312f, "filled folder: 1 x 0.790624");
    ExpectShape(path, 10, "filled folder", true);
    ASSERT_EQ(BuildChevronGeometry(factory.Value, true, &path), S_OK);
    ExpectShape(path, 6, "outline: open after the right edge");
    // Releases the last geometry; the earlier ones were handed to the builder that replaced them.
    path->Release();
}

}  // namespace
