// The gallery's tile, folder glyph and navigator row drawing, and the navigator panel block:
// Direct2D on Wine's real D3D11 texture, sampled at the drawing's own coordinates against the
// test's formulas; the painter's DC passes into a memory DIB; the bad inputs of each.
#include "chrome/FolderGlyphShape.h"
#include "chrome/GlassDrawing.h"
#include "common/TopDownDib.h"
#include "gallery/GalleryGeometry.h"
#include "gallery/GalleryPainter.h"
#include "gallery/GalleryRenderFeed.h"
#include "gallery/GalleryTileDrawing.h"
#include "gallery/InterfaceColors.h"
#include "settings/ChromePainter.h"

#include "TextureTarget.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <dwrite.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

constexpr COLORREF kBackground = RGB(0x20, 0x28, 0x30);
const D2D1_COLOR_F kBackgroundF = D2D1::ColorF(0x20 / 255.0f, 0x28 / 255.0f, 0x30 / 255.0f, 1.0f);

// Channel c (0..1) of `over` at alpha a composited onto `under`, in bytes.
int Over(float over, float a, float under) { return static_cast<int>(std::lround((over * a + under * (1 - a)) * 255)); }

void ExpectPixel(const TexturePixel& pixel, int red, int green, int blue, int tolerance, const char* what) {
    EXPECT_NEAR(pixel.R, red, tolerance) << what;
    EXPECT_NEAR(pixel.G, green, tolerance) << what;
    EXPECT_NEAR(pixel.B, blue, tolerance) << what;
}

AppearanceSettings Colourful() {
    AppearanceSettings appearance;
    appearance.UiColorPosition = 500;
    appearance.UiSaturationPercent = 100;
    appearance.UiDarkModePercent = 0;
    appearance.UiOpacityPercent = 100;
    appearance.UiMatteGlassPercent = 100;
    return appearance;
}

class TilesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Surface.Ok); }
    TextureTarget Surface{240, 160};
    GalleryPainter Painter;
};

// TileCardColor's weights and clamps against its formula; Classic's three fixed colours.
TEST(TileCardColorTest, StatesWeighTheAccentAgainstTheBackground) {
    struct Case {
        bool Selected, Hot, Focused;
        float Weight;
    };
    const Case cases[] = {{true, true, true, 0.34f},
                          {false, true, true, 0.21f},
                          {false, false, true, 0.19f},
                          {false, false, false, 0.08f}};
    for (const Case& c : cases) {
        // Glass alpha 0.9 counts as 0.5 and saturation 3 as 1.
        const TileCardRgb rgb =
            TileCardColor(true, c.Selected, c.Hot, c.Focused, 30, 40, 50, 100, 200, 250, 0.9f, 3.0f, 0.5f);
        const float w = c.Weight, g = 0.5f * 1.0f * 0.5f;
        EXPECT_NEAR(rgb.Red, ((100 * 0.42f + 70) * w + (1 - w) * 30 + 18 * g) / 255, 1e-5f) << w;
        EXPECT_NEAR(rgb.Green, ((200 * 0.42f + 100) * w + (1 - w) * 40 + 12 * g) / 255, 1e-5f) << w;
        EXPECT_NEAR(rgb.Blue, ((250 * 0.42f + 136) * w + (1 - w) * 50 + 12 * g) / 255, 1e-5f) << w;
    }
    // Components are clamped to 0..1.
    const TileCardRgb bright = TileCardColor(true, true, false, false, 2000, 2000, 2000, 255, 255, 255, 0.5f, 1, 1);
    EXPECT_FLOAT_EQ(bright.Red, 1.0f);
    const TileCardRgb dark = TileCardColor(true, false, false, false, -9000, -9000, -9000, 0, 0, 0, -1, -1, -1);
    EXPECT_FLOAT_EQ(dark.Blue, 0.0f);

    const struct {
        bool Selected, Hot;
        int Red, Green, Blue;
    } classic[] = {{true, true, 67, 83, 101}, {false, true, 59, 65, 75}, {false, false, 48, 52, 60}};
    for (const auto& c : classic) {
        const TileCardRgb rgb = TileCardColor(false, c.Selected, c.Hot, true, 255, 255, 255, 255, 255, 255, 1, 1, 1);
        EXPECT_FLOAT_EQ(rgb.Red, c.Red / 255.0f);
        EXPECT_FLOAT_EQ(rgb.Green, c.Green / 255.0f);
        EXPECT_FLOAT_EQ(rgb.Blue, c.Blue / 255.0f);
    }
}

// The folder body and tab from the one table: the tab rises over the left part of the top edge;
// the tab line is open along the top; a hollow body fills nothing.
TEST(FolderShapeTest, BodyAndTabFollowTheOneTable) {
    ComPtr<ID2D1Factory> factory;
    ASSERT_HRESULT_SUCCEEDED(D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, factory.GetAddressOf()));
    ComPtr<ID2D1PathGeometry> filled, hollow, tab;
    ASSERT_HRESULT_SUCCEEDED(BuildFolderShape(factory.Get(), FolderShape::FilledBody, filled.GetAddressOf()));
    ASSERT_HRESULT_SUCCEEDED(BuildFolderShape(factory.Get(), FolderShape::HollowBody, hollow.GetAddressOf()));
    ASSERT_HRESULT_SUCCEEDED(BuildFolderShape(factory.Get(), FolderShape::TabLine, tab.GetAddressOf()));
    const struct {
        float X, Y;
        bool InBody;
    } points[] = {{0, 0, true},          {-0.3f, -0.35f, true}, {0.3f, -0.35f, false}, {0.45f, 0.3f, true},
                  {0.49f, 0.39f, false}, {0.0f, 0.41f, false},  {-0.51f, 0.0f, false}};
    for (const auto& point : points) {
        BOOL inside = FALSE;
        ASSERT_HRESULT_SUCCEEDED(filled->FillContainsPoint(D2D1::Point2F(point.X, point.Y), nullptr, &inside));
        EXPECT_EQ(inside != FALSE, point.InBody) << point.X << ", " << point.Y;
    }
    // The hollow body has the filled one's segments; the tab line stops 4 segments earlier.
    UINT32 body = 0, outline = 0, line = 0;
    filled->GetSegmentCount(&body);
    hollow->GetSegmentCount(&outline);
    tab->GetSegmentCount(&line);
    EXPECT_EQ(outline, body);
    EXPECT_GE(body - line, 4u);  // Wine also counts the closing segment
    // A failed build leaves the slot as it was; a null factory is refused.
    ID2D1PathGeometry* kept = filled.Get();
    EXPECT_EQ(BuildFolderShape(nullptr, FolderShape::FilledBody, filled.GetAddressOf()), E_INVALIDARG);
    EXPECT_EQ(filled.Get(), kept);
}

// Fill, rim and marker per state at 288 dpi (s = 3): pixel (1, H/2) lies wholly under the rim
// and half under the card, (30, 48) under the marker, the centre under the card alone.
TEST_F(TilesTest, CardFillRimAndMarkerFollowTheState) {
    const AppearanceSettings appearance = Colourful();
    const InterfaceColor accent = ComputeInterfaceColor(500, 100, 0);
    const float m = 1.0f;
    struct Case {
        bool Modern, Selected, Focused, Hot;
        float RimAlpha;
        D2D1_COLOR_F Rim;
    };
    const D2D1_COLOR_F modernRim = D2D1::ColorF(0.79f, 0.89f, 0.99f);
    const Case cases[] = {
        {true, true, true, true, 0.82f, modernRim},
        {true, false, true, true, 0.68f, modernRim},
        {true, false, true, false, 0.48f, modernRim},
        {true, false, false, false, (m * 0.25f + 0.75f) * 0.12f, modernRim},
        // Classic: selected wins over focused.
        {false, true, true, false, 0.94f, D2D1::ColorF(118 / 255.0f, 181 / 255.0f, 236 / 255.0f)},
        {false, false, true, true, 0.94f, D2D1::ColorF(122 / 255.0f, 164 / 255.0f, 199 / 255.0f)},
        {false, false, true, false, 0.94f, D2D1::ColorF(111 / 255.0f, 146 / 255.0f, 181 / 255.0f)},
        {false, false, false, false, 0.94f, D2D1::ColorF(72 / 255.0f, 79 / 255.0f, 90 / 255.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        ASSERT_HRESULT_SUCCEEDED(Surface.Frame(
            [&] {
                DrawTileCard(Surface.Context.Get(), Surface.Brush.Get(), {}, 220, 140, appearance, c.Modern, c.Selected,
                             c.Focused, c.Hot, L"", L"", false, RGB(0, 0, 0), 288, false);
            },
            D2D1::ColorF(0, 0, 0, 1)));
        const TileCardRgb fill = TileCardColor(c.Modern, c.Selected, c.Hot, c.Focused, 0, 0, 0, accent.Red,
                                               accent.Green, accent.Blue, (m * 0.45f + 0.55f) * 0.06f, 1, 1);
        ExpectPixel(Surface.At(110, 70), Over(fill.Red, 1, 0), Over(fill.Green, 1, 0), Over(fill.Blue, 1, 0), 2,
                    "card centre");
        // The card covers between half and all of that pixel, as the rasteriser rounds its edge.
        const TexturePixel rim = Surface.At(1, 70);
        const auto expectRim = [&](int channel, float rimChannel, float fillChannel) {
            EXPECT_GE(channel, Over(rimChannel, c.RimAlpha, fillChannel * 0.5f) - 3);
            EXPECT_LE(channel, Over(rimChannel, c.RimAlpha, fillChannel) + 3);
        };
        expectRim(rim.R, c.Rim.r, fill.Red);
        expectRim(rim.G, c.Rim.g, fill.Green);
        expectRim(rim.B, c.Rim.b, fill.Blue);
        const bool marker = c.Modern && c.Selected;
        ExpectPixel(Surface.At(30, 48), marker ? Over(0.48f, 0.97f, fill.Red) : Over(fill.Red, 1, 0),
                    marker ? Over(0.77f, 0.97f, fill.Green) : Over(fill.Green, 1, 0),
                    marker ? Over(1.0f, 0.97f, fill.Blue) : Over(fill.Blue, 1, 0), 2, "marker");
    }
}

// Captions: the title takes the band; a progress text sits at the right; a progress text wider
// than the box leaves the title no room, so nothing is drawn; folders cut at the end.
TEST_F(TilesTest, CaptionBandHoldsTitleAndProgress) {
    const float width = 154, height = 101;
    const TileTextMetrics metrics = ComputeTileTextMetrics(width, height, 1.0f);
    ASSERT_NEAR(metrics.FontSize, 13.0f, 1e-4f);
    ASSERT_NEAR(metrics.Inset, 7.0f, 1e-4f);
    TextMeasureContext caption{nullptr, Painter.CaptionFormat(metrics.FontSize)};
    caption.Factory = Painter.TextFactory();
    ASSERT_NE(caption.Format, nullptr);
    const auto litColumns = [&](int from, int to) {
        int lit = 0;
        for (int x = from; x < to; ++x)
            for (int y = static_cast<int>(metrics.TextTop); y < static_cast<int>(metrics.Bottom); ++y)
                if (Surface.At(x, y).R > 150) {
                    ++lit;
                    break;
                }
        return lit;
    };
    const auto draw = [&](const std::wstring& title, const std::wstring& progress, bool folder) {
        return Surface.Frame(
            [&] {
                DrawTileCard(Surface.Context.Get(), Surface.Brush.Get(), caption, width, height, AppearanceSettings{},
                             true, false, false, false, title, progress, folder, RGB(0, 0, 0), 96, true);
            },
            D2D1::ColorF(0, 0, 0, 1));
    };
    ASSERT_HRESULT_SUCCEEDED(draw(L"Holiday", L"", false));
    EXPECT_GT(litColumns(40, 114), 0);  // centred title
    EXPECT_EQ(litColumns(130, 147), 0);
    ASSERT_HRESULT_SUCCEEDED(draw(L"Holiday", L"42%", false));
    EXPECT_GT(litColumns(120, 147), 0);  // trailing progress text
    EXPECT_EQ(caption.Format->GetTextAlignment(), DWRITE_TEXT_ALIGNMENT_CENTER);
    ASSERT_HRESULT_SUCCEEDED(draw(L"Holiday", std::wstring(60, L'W'), false));
    EXPECT_EQ(litColumns(0, 154), 0);
    // Nothing outside the tile, whatever the caption.
    ASSERT_HRESULT_SUCCEEDED(draw(std::wstring(32767, L'x') + L"\U0001F600", L"100%", true));
    EXPECT_TRUE(Surface.OutsideEquals(154, 101, 0xFF000000u));
}

// Degenerate tiles and extreme DPIs draw only inside the tile's rectangle.
TEST_F(TilesTest, SmallTilesAndExtremeDpiStayInsideTheirRect) {
    TextMeasureContext caption{Painter.TextFactory(), nullptr};
    for (const int size : {1, 7, 8, 10}) {
        for (const int dpi : {0, 20, 96, 10000}) {
            caption.Format = Painter.CaptionFormat(9.5f);
            caption.Factory = Painter.TextFactory();
            ASSERT_HRESULT_SUCCEEDED(Surface.Frame([&] {
                DrawTileCard(Surface.Context.Get(), Surface.Brush.Get(), caption, static_cast<float>(size),
                             static_cast<float>(size), Colourful(), true, true, true, true, L"Clip", L"5%", false,
                             kBackground, dpi, true);
                const FolderGlyphLayout layout =
                    ComputeFolderGlyphLayout(static_cast<float>(size), static_cast<float>(size), dpi);
                EXPECT_FALSE(layout.Drawable()) << size << " at " << dpi;
            }));
            EXPECT_TRUE(Surface.OutsideEquals(size, size, 0u)) << size << " at " << dpi;
        }
    }
}

// The glyph's layout: a 154 × 101 tile at 96 dpi; the body's centre takes AccentBlendColor,
// neutral in dark mode, nothing in Classic; a short tile has no picture area.
TEST_F(TilesTest, FolderGlyphFillFollowsTheAccent) {
    const FolderGlyphLayout layout = ComputeFolderGlyphLayout(154, 101, 96);
    ASSERT_TRUE(layout.Drawable());
    const float picture = 101 - 7 - 1.2f * 13;
    EXPECT_NEAR(layout.PictureHeight, picture, 1e-3f);
    const float size = std::min(picture * 0.64f, 154 * 0.36f) * 0.95f;
    EXPECT_NEAR(layout.Width, size * 0.64f * 0.86f * 2.4805f, 1e-3f);
    EXPECT_NEAR(layout.Centre.y, picture / 2 + 0.045f * picture, 1e-3f);
    // Shorter than 7 s k + 1.2 v = 16.44 px (k = 0.72, v = 9.5): no picture area.
    EXPECT_FALSE(ComputeFolderGlyphLayout(154, 16, 96).Drawable());
    EXPECT_TRUE(ComputeFolderGlyphLayout(154, 17, 96).Drawable());

    ComPtr<ID2D1PathGeometry> body, tab;
    ASSERT_HRESULT_SUCCEEDED(BuildFolderShape(Surface.Factory.Get(), FolderShape::FilledBody, body.GetAddressOf()));
    ASSERT_HRESULT_SUCCEEDED(BuildFolderShape(Surface.Factory.Get(), FolderShape::TabLine, tab.GetAddressOf()));
    struct Case {
        int Dark, Position;
        bool Modern, Hot;
    };
    for (const Case& c : {Case{0, 500, true, false}, Case{0, 500, true, true}, Case{40, 500, true, false},
                          Case{0, 0, true, true}, Case{0, 500, false, false}}) {
        AppearanceSettings appearance = Colourful();
        appearance.UiDarkModePercent = c.Dark;
        appearance.UiColorPosition = c.Position;
        ASSERT_HRESULT_SUCCEEDED(Surface.Frame(
            [&] {
                DrawFolderGlyph(Surface.Context.Get(), Surface.Brush.Get(), body.Get(), tab.Get(), layout, 154, 101,
                                appearance, c.Modern, c.Hot);
            },
            D2D1::ColorF(0, 0, 0, 1)));
        const TexturePixel centre =
            Surface.At(static_cast<int>(layout.Centre.x), static_cast<int>(layout.Centre.y) + 4);
        if (!c.Modern) {
            ExpectPixel(centre, 0, 0, 0, 0, "classic has no fill");
            continue;
        }
        const D2D1_COLOR_F fill =
            AccentBlendColor(c.Hot, AccentRecord{appearance.UiColorPosition, appearance.UiSaturationPercent,
                                                 appearance.UiDarkModePercent, appearance.UiOpacityPercent});
        ExpectPixel(centre, Over(fill.r, fill.a, 0), Over(fill.g, fill.a, 0), Over(fill.b, fill.a, 0), 2, "fill");
        if (c.Dark > 0 || c.Position == 0) {
            ExpectPixel(centre, Over(48 / 255.0f, fill.a, 0), Over(54 / 255.0f, fill.a, 0),
                        Over(65 / 255.0f, fill.a, 0), 2, "neutral");
        }
    }
    EXPECT_TRUE(Surface.OutsideEquals(154, 101, 0xFF000000u));
}

// One navigator row drawn at 384 dpi (s = A = 4) into 240 × 120 with no label: the marks,
// the chevron's direction, the outline of non-root rows, the star and the favourite box.
class RowsTest : public TilesTest {
protected:
    void Draw(const NavigatorRowVisual& row, float width = 240, float height = 120) {
        ASSERT_HRESULT_SUCCEEDED(Surface.Frame(
            [&] {
                DrawNavigatorRow(Surface.Context.Get(), Surface.Brush.Get(),
                                 Painter.RowFormat(row.Root, NavigatorFontPixels(row.Root, row.Dpi, 100)),
                                 Outline.Get(), width, height, row);
            },
            kBackgroundF));
    }
    void SetUp() override {
        TilesTest::SetUp();
        ASSERT_HRESULT_SUCCEEDED(
            BuildFolderShape(Surface.Factory.Get(), FolderShape::HollowBody, Outline.GetAddressOf()));
    }
    NavigatorRowVisual Row(bool root = false) {
        NavigatorRowVisual row;
        row.Text = &Empty;
        row.Root = root;
        row.Dpi = 384;
        return row;
    }
    bool Lit(int x, int y) const { return Surface.At(x, y).G > 0x28 + 60; }
    const std::wstring Empty;
    ComPtr<ID2D1PathGeometry> Outline;
};

TEST_F(RowsTest, MarksOverTheBackground) {
    const float g = 208 / 255.0f, br = 0x20 / 255.0f, bg = 0x28 / 255.0f, bb = 0x30 / 255.0f;
    struct Case {
        bool Modern, Hot, Caret, Focused;
    };
    for (const Case& c :
         {Case{true, true, false, false}, Case{false, true, false, false}, Case{true, false, true, false},
          Case{false, false, true, false}, Case{true, false, false, true}, Case{false, false, false, true},
          Case{true, false, false, false}}) {
        NavigatorRowVisual row = Row(true);
        row.Modern = c.Modern;
        row.Hot = c.Hot;
        row.Caret = c.Caret;
        row.Focused = c.Focused;
        Draw(row);
        const float hot = c.Hot ? (c.Modern ? 0.14f : 0.10f) : 0.0f;
        ExpectPixel(Surface.At(60, 40), Over(g, hot, br), Over(g, hot, bg), Over(g, hot, bb), 2, "hot");
        const float caret = c.Caret ? (c.Modern ? 0.65f : 0.75f) : 0.0f;
        const auto under = [&](float channel) { return channel * (1 - hot) + g * hot; };
        ExpectPixel(Surface.At(13, 60), Over(g, caret, under(br)), Over(g, caret, under(bg)), Over(g, caret, under(bb)),
                    2, "caret");
        // The focus stroke: 3.2 px wide around 3.2 px in from the edge.
        const float focus = c.Focused ? (c.Modern ? 0.45f : 0.65f) : 0.0f;
        ExpectPixel(Surface.At(120, 3), Over(g, focus, br), Over(g, focus, bg), Over(g, focus, bb), 2, "focus");
    }
}

TEST_F(RowsTest, ChevronPointsDownWhenExpandedAndRightWhenCollapsed) {
    NavigatorRowVisual row = Row(true);
    row.HasChildren = true;
    row.Expanded = true;
    Draw(row);
    EXPECT_TRUE(Lit(45, 56));   // the down chevron's right arm
    EXPECT_FALSE(Lit(32, 50));  // the right chevron's upper arm
    row.Expanded = false;
    Draw(row);
    EXPECT_FALSE(Lit(45, 56));
    EXPECT_TRUE(Lit(32, 50));
    row.HasChildren = false;
    Draw(row);
    EXPECT_FALSE(Lit(32, 50));
}

TEST_F(RowsTest, OutlineStarAndFavouriteBoxByKind) {
    // The outline's left edge at glyph x - gw / 2 = 108 - 23.8; the star's top point at
    // (192, 62.4 - 24.96); the favourite box right of the label at (230, 20).
    const float box = 0.20f;
    struct Case {
        bool Root, Hot, Favorite;
        bool Outline, Star, Box;
    };
    for (const Case& c : {Case{true, true, true, false, false, false}, Case{false, false, false, true, false, false},
                          Case{false, true, false, true, true, false}, Case{false, false, true, true, true, true},
                          Case{false, true, true, true, true, true}}) {
        NavigatorRowVisual row = Row(c.Root);
        row.Hot = c.Hot;
        row.Favorite = c.Favorite;
        Draw(row);
        EXPECT_EQ(Lit(84, 60), c.Outline) << c.Root << c.Hot << c.Favorite;
        EXPECT_EQ(Lit(192, 38), c.Star) << c.Root << c.Hot << c.Favorite;
        const float hot = c.Hot ? 0.14f : 0.0f;
        const float under = (0x28 / 255.0f) * (1 - hot) + (208 / 255.0f) * hot;
        const int expected = c.Box ? Over(0.80f, box, under) : Over(under, 1, 0);
        EXPECT_NEAR(Surface.At(230, 20).G, expected, 2) << c.Root << c.Hot << c.Favorite;
    }
}

// The label starts at 18 A (roots) or 40 A after the indent; depth clamps to 0..128; a label
// box that closes draws no text.
TEST_F(RowsTest, LabelFollowsTheIndent) {
    const std::wstring label = L"WWWWWWWW";
    const auto firstLit = [&](int from) {
        for (int x = from; x < Surface.Width; ++x)
            for (int y = 0; y < 30; ++y)
                if (Lit(x, y)) return x;
        return -1;
    };
    NavigatorRowVisual row = Row(true);
    row.Text = &label;
    row.Dpi = 96;
    Draw(row, 240, 30);
    const int root = firstLit(0);
    EXPECT_GE(root, 18);
    EXPECT_LT(root, 24);
    row.Root = false;
    Draw(row, 240, 30);
    const int child = firstLit(34);  // right of the folder outline
    EXPECT_GE(child, 40);
    EXPECT_LT(child, 46);
    row.Depth = 3;
    Draw(row, 240, 30);
    EXPECT_GE(firstLit(34 + 42), 40 + 42);

    row.Root = true;
    row.Depth = -1;
    Draw(row, 240, 30);
    const std::vector<std::uint32_t> depthZero = Surface.Pixels;
    row.Depth = 0;
    Draw(row, 240, 30);
    EXPECT_EQ(Surface.Pixels, depthZero);
    // The deepest rows on a target wide enough to show them: 200 indents as 128, not further.
    TextureTarget wide(2048, 32);
    ASSERT_TRUE(wide.Ok);
    const auto deepFrame = [&](std::int32_t depth, float width) {
        row.Root = false;
        row.Depth = depth;
        EXPECT_HRESULT_SUCCEEDED(wide.Frame(
            [&] {
                DrawNavigatorRow(wide.Context.Get(), wide.Brush.Get(), Painter.RowFormat(false, 15.6f), Outline.Get(),
                                 width, 30, row);
            },
            kBackgroundF));
        return wide.Pixels;
    };
    const std::vector<std::uint32_t> deepest = deepFrame(200, 2040);
    EXPECT_EQ(deepest, deepFrame(128, 2040));
    EXPECT_NE(deepest, deepFrame(100, 2040));
    EXPECT_NE(deepest, deepFrame(127, 2040));
    // 40 + 128 × 14 reaches past 1850 - 24: the label box closes and no text is drawn.
    const std::vector<std::uint32_t> closed = deepFrame(200, 1850);
    row.Text = &Empty;
    EXPECT_EQ(closed, deepFrame(200, 1850));
}

TEST_F(RowsTest, CaretMarkerColoursByTheme) {
    struct Case {
        bool Modern;
        float R, G, B, A;
    };
    const float g = 208 / 255.0f;
    for (const Case& c : {Case{true, g, g, g, 0.65f}, Case{false, 188 / 255.0f, 212 / 255.0f, 234 / 255.0f, 0.75f}}) {
        ASSERT_HRESULT_SUCCEEDED(Surface.Frame(
            [&] {
                DrawNavigatorRowMarks(Surface.Context.Get(), Surface.Brush.Get(), 240, 30, true, true, c.Modern, 192);
            },
            D2D1::ColorF(0, 0, 0, 1)));
        ExpectPixel(Surface.At(6, 15), Over(c.R, c.A, 0), Over(c.G, c.A, 0), Over(c.B, c.A, 0), 2, "caret");
        EXPECT_GT(Surface.At(120, 2).G, 0);
        EXPECT_EQ(Surface.At(120, 15).G, 0);
    }
}

// The navigator panel block through the settings painter on the texture.
class CaptionBlockTest : public TilesTest {
protected:
    void SetUp() override {
        TilesTest::SetUp();
        ComPtr<IDWriteFactory> text;
        ASSERT_HRESULT_SUCCEEDED(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                                     reinterpret_cast<IUnknown**>(text.GetAddressOf())));
        ASSERT_HRESULT_SUCCEEDED(Chrome.AttachContext(Surface.Context.Get(), text.Get()));
        Feed.TreeRect = RECT{10, 10, 230, 150};
        Feed.ClipRect = RECT{0, 0, 240, 160};
        Feed.Visible = 1;
        Feed.Modern = 1;
    }
    HRESULT Draw() {
        HRESULT result = E_FAIL;
        EXPECT_HRESULT_SUCCEEDED(Surface.Frame([&] { result = Chrome.DrawCaptionBlock(Feed, Panel); }));
        return result;
    }
    NavigatorRowItem& AddRow(int top, bool topLevel) {
        NavigatorRowItem row;
        row.Rect = RECT{10, top, 230, top + 30};
        row.TopLevel = topLevel ? 1 : 0;
        Feed.Rows.push_back(row);
        return Feed.Rows.back();
    }
    bool Lit(int x, int y) const { return Surface.At(x, y).G > 120; }
    // Any pixel of the 3 × 3 around (x, y) more than half covered by the text colour.
    bool LitNear(int x, int y) const {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (Surface.At(x + dx, y + dy).G > 100) return true;
        return false;
    }
    int FirstLit(int from, int top, int bottom) const {
        for (int x = from; x < Surface.Width; ++x)
            for (int y = top; y < bottom; ++y)
                if (Lit(x, y)) return x;
        return -1;
    }
    ChromePainter Chrome;
    NavigatorFeed Feed;
    const D2D1_COLOR_F Panel = D2D1::ColorF(0.1f, 0.2f, 0.3f, 1.0f);
};

TEST_F(CaptionBlockTest, NothingToDrawAnswersOne) {
    AddRow(20, true).Label = L"This PC";
    Feed.Visible = 0;
    EXPECT_EQ(Draw(), 1);
    EXPECT_TRUE(Surface.OutsideEquals(0, 0, 0u));
    Feed.Visible = 1;
    Feed.ClipRect = RECT{50, 50, 50, 90};  // rows but an empty clip
    EXPECT_EQ(Draw(), 1);
    EXPECT_TRUE(Surface.OutsideEquals(0, 0, 0u));
    Feed.ClipRect = RECT{0, 0, 240, 160};
    Feed.TreeRect = RECT{100, 10, 20, 150};  // inverted
    EXPECT_EQ(Draw(), 1);
    EXPECT_TRUE(Surface.OutsideEquals(0, 0, 0u));
}

TEST_F(CaptionBlockTest, EmptyPanelIsDrawnInsideTheClip) {
    Feed.ClipRect = RECT{0, 0, 120, 160};
    EXPECT_EQ(Draw(), S_OK);
    ExpectPixel(Surface.At(60, 80), 26, 51, 77, 1, "panel");
    EXPECT_EQ(Surface.At(180, 80).A, 0);  // beyond the clip
    EXPECT_EQ(Surface.At(5, 80).A, 0);    // beyond the panel
}

TEST_F(CaptionBlockTest, RowsDrawIconTextAndStarByKind) {
    NavigatorRowItem& top = AddRow(20, true);
    top.Label = L"WWWW";
    NavigatorRowItem& pc = AddRow(60, false);
    pc.ThisPc = 1;
    pc.Hot = 1;
    NavigatorRowItem& folder = AddRow(100, false);
    folder.Label = L"WWWW";
    folder.Favorite = 1;
    ASSERT_EQ(Draw(), S_OK);
    // Text at 18 u for the top level and 40 u for the others (u = 1, left 10).
    EXPECT_GE(FirstLit(0, 20, 50), 28);
    EXPECT_LT(FirstLit(0, 20, 50), 34);
    EXPECT_GE(FirstLit(10 + 34, 100, 130), 50);
    EXPECT_LT(FirstLit(10 + 34, 100, 130), 56);
    // This PC: the monitor's left side at xi - 6 u = 31, no star at R - 12 u even when hot.
    EXPECT_TRUE(LitNear(31, 74));
    EXPECT_FALSE(LitNear(218, 75 - 5));
    // The favourite's star top at (218, 115 + 0.0955 q - q) with q = 0.26 × 24.
    EXPECT_TRUE(LitNear(218, static_cast<int>(115 + 0.0955f * 6.24f - 6.24f)));
}

TEST_F(CaptionBlockTest, ScalesAndDepthAreClamped) {
    const auto frame = [&](float dpiScale, float textScale, int depth) {
        Feed.Rows.clear();
        Feed.DpiScale = dpiScale;
        Feed.TextScale = textScale;
        NavigatorRowItem& row = AddRow(20, false);
        row.Label = L"Folder";
        row.Depth = depth;
        row.HasChildren = 1;
        EXPECT_EQ(Draw(), S_OK);
        return Surface.Pixels;
    };
    EXPECT_EQ(frame(5.0f, 1.5f, 1), frame(3.0f, 1.07f, 1));
    // At s = 0.1 and t = 0.7 the deepest indent is 125 px: depth 200 draws as 128, not as 100.
    const std::vector<std::uint32_t> deepest = frame(0.1f, 0.7f, 200);
    EXPECT_EQ(deepest, frame(0.1f, 0.7f, 128));
    EXPECT_NE(deepest, frame(0.1f, 0.7f, 100));
}

// The painter's DC passes into a 32-bit memory DIB, and their refusals.
class DibTest : public ::testing::Test {
protected:
    void SetUp() override {
        const BITMAPINFO info = TopDownDibInfo(240, 160);
        Dc = CreateCompatibleDC(nullptr);
        Bitmap = CreateDIBSection(Dc, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&Bits), nullptr, 0);
        ASSERT_NE(Bitmap, nullptr);
        Previous = SelectObject(Dc, Bitmap);
        std::fill(Bits, Bits + 240 * 160, 0x00123456u);
    }
    void TearDown() override {
        SelectObject(Dc, Previous);
        DeleteObject(Bitmap);
        DeleteDC(Dc);
    }
    std::uint32_t At(int x, int y) const { return Bits[y * 240 + x] & 0xFFFFFFu; }
    HDC Dc = nullptr;
    HBITMAP Bitmap = nullptr;
    HGDIOBJ Previous = nullptr;
    std::uint32_t* Bits = nullptr;
    GalleryPainter Painter;
};

TEST_F(DibTest, RefusedPassesTouchNothing) {
    const RECT rects[] = {RECT{0, 0, 0, 0}, RECT{50, 50, 40, 60}, RECT{50, 50, 60, 40}};
    for (const RECT& rect : rects) {
        EXPECT_FALSE(
            Painter.DrawTile(Dc, rect, AppearanceSettings{}, true, true, true, true, L"a", L"", false, 0, 96, true));
        EXPECT_FALSE(Painter.DrawGlyphs(Dc, rect, AppearanceSettings{}, true, true, 96));
        EXPECT_FALSE(Painter.PaintRow(Dc, rect, L"a", false, true, true, true, true, true, true, 1, 96, 100, true, 0));
        EXPECT_FALSE(Painter.PaintRoundedPanel(Dc, rect, true, true, true, 96));
    }
    const RECT tile{0, 0, 154, 101};
    EXPECT_FALSE(Painter.DrawTile(nullptr, tile, AppearanceSettings{}, true, false, false, false, L"a", L"", false, 0,
                                  96, true));
    EXPECT_FALSE(
        Painter.PaintRow(nullptr, tile, L"a", true, false, false, false, false, false, false, 0, 96, 100, true, 0));
    EXPECT_EQ(Painter.RenderTarget(), nullptr);
    EXPECT_EQ(Painter.GraphicsFactory(), nullptr);
    // Neither caret nor focus: true without any resource or pixel.
    EXPECT_TRUE(Painter.PaintRoundedPanel(Dc, tile, false, false, true, 96));
    EXPECT_EQ(Painter.RenderTarget(), nullptr);
    EXPECT_EQ(At(10, 10), 0x123456u);
}

TEST_F(DibTest, TileGlyphAndRowPassesDrawIntoTheDc) {
    const RECT tile{10, 10, 164, 111};
    const AppearanceSettings appearance = Colourful();
    ASSERT_TRUE(
        Painter.DrawTile(Dc, tile, appearance, true, false, false, false, L"Film", L"", false, kBackground, 96, true));
    EXPECT_NE(At(80, 40), 0x123456u);  // the card
    EXPECT_EQ(At(5, 5), 0x123456u);    // outside the tile
    EXPECT_EQ(At(200, 140), 0x123456u);
    EXPECT_FALSE(Painter.DrawGlyphs(Dc, RECT{10, 10, 164, 26}, appearance, true, false, 96));  // short tile
    ASSERT_TRUE(Painter.DrawGlyphs(Dc, tile, appearance, true, false, 96));
    ASSERT_NE(Painter.FolderBody(), nullptr);
    ASSERT_NE(Painter.FolderTab(), nullptr);
    const RECT row{0, 120, 240, 150};
    ASSERT_TRUE(Painter.PaintRow(Dc, row, L"Videos", false, true, true, false, true, false, true, 1, 96, 100, true,
                                 kBackground));
    EXPECT_NE(Painter.TreeFolderOutline(), nullptr);
    EXPECT_EQ(At(120, 125) & 0xFFFFFFu, static_cast<std::uint32_t>(0x202830));  // cleared to the background (BGR)
    EXPECT_EQ(At(120, 119), 0x123456u);
    EXPECT_TRUE(Painter.PaintRoundedPanel(Dc, row, true, false, false, 96));

    // Released in order; afterwards the geometries are rebuilt on the next pass.
    Painter.ReleaseResources();
    EXPECT_EQ(Painter.FolderBody(), nullptr);
    EXPECT_EQ(Painter.FolderTab(), nullptr);
    EXPECT_EQ(Painter.TreeFolderOutline(), nullptr);
    EXPECT_TRUE(Painter.DrawGlyphs(Dc, tile, appearance, false, true, 96));
}

// A painter whose Direct2D cannot be made: every pass answers false and leaves the DC as it was,
// so the tile path and the tree draw with GDI; the outline needs the graphics factory.
TEST_F(DibTest, PassesFailWithoutDirect2D) {
    for (const bool factoryFails : {true, false}) {
        GalleryPainterSystem system = SystemGalleryPainterSystem();
        if (factoryFails) {
            system.CreateGraphicsFactory = [](ID2D1Factory**) { return E_OUTOFMEMORY; };
        } else {
            system.CreateDcRenderTarget = [](ID2D1Factory*, const D2D1_RENDER_TARGET_PROPERTIES&,
                                             ID2D1DCRenderTarget**) { return E_OUTOFMEMORY; };
        }
        GalleryPainter failing(system);
        const RECT tile{10, 10, 164, 111};
        EXPECT_FALSE(
            failing.DrawTile(Dc, tile, Colourful(), true, true, true, true, L"Film", L"5%", false, 0, 96, true));
        EXPECT_FALSE(failing.DrawGlyphs(Dc, tile, Colourful(), true, true, 96));
        EXPECT_FALSE(
            failing.PaintRow(Dc, tile, L"Videos", true, true, true, true, true, true, true, 0, 96, 100, true, 0));
        EXPECT_FALSE(failing.PaintRoundedPanel(Dc, tile, true, false, true, 96));
        EXPECT_EQ(failing.EnsureTreeFolderOutline(), !factoryFails);
        EXPECT_EQ(failing.FolderBody(), nullptr);
        for (int y = 0; y < 160; y += 7)
            for (int x = 0; x < 240; x += 7) ASSERT_EQ(At(x, y), 0x123456u) << x << ", " << y;
    }
}

// The painter holds the only reference to each geometry it built.
TEST_F(DibTest, GeometriesAreHeldOnce) {
    const RECT tile{10, 10, 164, 111};
    ASSERT_TRUE(Painter.DrawGlyphs(Dc, tile, Colourful(), true, false, 96));
    ASSERT_TRUE(Painter.EnsureTreeFolderOutline());
    for (ID2D1PathGeometry* geometry : {Painter.FolderBody(), Painter.FolderTab(), Painter.TreeFolderOutline()}) {
        ASSERT_NE(geometry, nullptr);
        geometry->AddRef();
        EXPECT_EQ(geometry->Release(), 1u);
    }
    // Built once: a second pass keeps the same objects.
    ID2D1PathGeometry* const body = Painter.FolderBody();
    ASSERT_TRUE(Painter.DrawGlyphs(Dc, tile, Colourful(), true, true, 96));
    EXPECT_EQ(Painter.FolderBody(), body);
}

}  // namespace
