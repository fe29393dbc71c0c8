// The gallery's glass button body, toolbar and text buttons and sort popup, drawn by Direct2D
// into a real D3D11 texture under Wine and read back by pixels against the drawing rules:
// glass layers by state, the grain's scatter from the shared generator, the sheen arc cache,
// every toolbar kind's glyph, the popup's bands and chevrons, and bad sizes and modes.
#include "common/TopDownDib.h"
#include "gallery/GalleryGlassButton.h"
#include "gallery/GalleryPainter.h"
#include "gallery/GalleryToolbarButtons.h"
#include "gallery/PlayerGalleryWindow.h"

#include "chrome/GlassGrain.h"

#include "GalleryControlWindows.h"
#include "GdiOnlyGallery.h"
#include "TextureTarget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

constexpr int kWidth = 320, kHeight = 240;

// Pixels whose value differs from `other`'s inside [x0, x1) x [y0, y1).
int CountDifferences(const TextureTarget& surface, const std::vector<std::uint32_t>& other, int x0, int y0, int x1,
                     int y1) {
    int count = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, surface.Height); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, surface.Width); ++x) {
            const std::size_t i =
                static_cast<std::size_t>(y) * static_cast<std::size_t>(surface.Width) + static_cast<std::size_t>(x);
            if (surface.Pixels[i] != other[i]) ++count;
        }
    return count;
}
// Pixels not clear outside [x0, x1) x [y0, y1).
int CountOutside(const TextureTarget& surface, int x0, int y0, int x1, int y1) {
    int count = 0;
    for (int y = 0; y < surface.Height; ++y)
        for (int x = 0; x < surface.Width; ++x)
            if ((x < x0 || x >= x1 || y < y0 || y >= y1) &&
                surface.Pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(surface.Width) +
                               static_cast<std::size_t>(x)])
                ++count;
    return count;
}
// The pixel under a point given in floats.
TexturePixel At(const TextureTarget& surface, float x, float y) {
    return surface.At(static_cast<int>(x), static_cast<int>(y));
}

ULONG References(IUnknown* object) {
    object->AddRef();
    return object->Release();
}

class GalleryButtonsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Surface.Ok);
        ASSERT_EQ(CreateGallerySheenBrush(Surface.Context.Get(), &Sheen), S_OK);
    }
    // One button of kind `kind` at the origin, classic unless said otherwise.
    bool Toolbar(float width, float height, std::int32_t kind, bool active = false, bool modern = false,
                 bool enabled = true) {
        bool drew = false;
        EXPECT_EQ(Surface.Frame([&] {
            drew =
                DrawToolbarButton(Painter, Surface.Context.Get(), Surface.Brush.Get(), Sheen.Get(), width, height, kind,
                                  active, false, false, enabled, false, Appearance, modern, Background, 96, 100, false);
        }),
                  S_OK);
        return drew;
    }

    TextureTarget Surface{kWidth, kHeight};
    GalleryPainter Painter;
    ComPtr<ID2D1LinearGradientBrush> Sheen;
    AppearanceSettings Appearance;
    COLORREF Background = RGB(40, 50, 60);
};

float Luminance(const TexturePixel& p) { return 0.2126f * p.R + 0.7152f * p.G + 0.0722f * p.B; }

}  // namespace

TEST(GalleryButtonRules, ButtonShapeRadiusStrokeAndInset) {
    const struct {
        float Width, Height, Scale, TextScale;
        bool Modern;
        float Radius, Stroke, Inset;
    } cases[] = {
        {40, 30, 1, 1, true, 15, 0.8f, 3},            // a pill: 1.58 x 30 >= 40
        {60, 36, 1, 1, true, 16, 0.8f, 3},            // 56.88 < 60: the Modern corner
        {60, 36, 1, 1, false, 7, 0.8f, 3},            // classic
        {60, 36, 2, 1.2f, true, 18, 1.284f, 4.815f},  // k = 1.07 x 1.5: 25.68, at most half of 36
        {1.2f, 1.2f, 1, 1, true, 0.6f, 0.8f, 0.48f}, {-5, 0, 1, 1, true, 0.5f, 0.8f, 0.4f},  // sizes under 1 count as 1
    };
    for (const auto& c : cases) {
        const ButtonShapeMetrics shape = ButtonShape(c.Width, c.Height, c.Scale, c.TextScale, c.Modern);
        EXPECT_NEAR(shape.Radius, c.Radius, 1e-4) << c.Width << "x" << c.Height;
        EXPECT_NEAR(shape.StrokeWidth, c.Stroke, 1e-4) << c.Width << "x" << c.Height;
        EXPECT_NEAR(shape.Inset, c.Inset, 1e-4) << c.Width << "x" << c.Height;
        EXPECT_GE(shape.Radius, 0.0f);
    }
}

TEST(GalleryButtonRules, GrainScatterFollowsTheSharedGenerator) {
    const struct {
        D2D1_RECT_F Rect;
        std::uint32_t Total;
    } cases[] = {{D2D1::RectF(10, 10, 40, 40), 10}, {D2D1::RectF(5, 7, 205, 207), 42}};
    for (const auto& c : cases) {
        const GlassButtonGrain grain = ComputeGlassButtonGrain(c.Rect, 0.0f, 1.0f);
        ASSERT_EQ(grain.Total, c.Total);
        ASSERT_EQ(grain.Count, c.Total);  // no corner to drop specks from
        std::uint32_t seed = GrainSeed(c.Rect.left, c.Rect.top);
        const float areaWidth = c.Rect.right - c.Rect.left - 4, areaHeight = c.Rect.bottom - c.Rect.top - 4;
        for (std::uint32_t i = 0; i < grain.Total; ++i) {
            const D2D1_POINT_2F at = NextGrainSpeck(seed);
            EXPECT_FLOAT_EQ(grain.Specks[i].Rect.left, c.Rect.left + 2 + at.x * areaWidth) << i;
            EXPECT_FLOAT_EQ(grain.Specks[i].Rect.top, c.Rect.top + 2 + at.y * areaHeight) << i;
            EXPECT_NEAR(grain.Specks[i].Rect.right - grain.Specks[i].Rect.left, 0.55f, 1e-4) << i;
            EXPECT_EQ(grain.Specks[i].Index, i);
        }
    }
    // The seed follows the position: a moved button gets another scatter, not a shifted one.
    const GlassButtonGrain a = ComputeGlassButtonGrain(D2D1::RectF(10, 10, 40, 40), 0.0f, 1.0f);
    const GlassButtonGrain b = ComputeGlassButtonGrain(D2D1::RectF(11, 10, 41, 40), 0.0f, 1.0f);
    EXPECT_NE(a.Specks[0].Rect.left + 1.0f, b.Specks[0].Rect.left);
    // A rounded slab keeps only specks inside its corners; under 3 x 3 there is none.
    const GlassButtonGrain pill = ComputeGlassButtonGrain(D2D1::RectF(0, 0, 30, 30), 15.0f, 1.0f);
    for (std::uint32_t i = 0; i < pill.Count; ++i) {
        const float x = pill.Specks[i].Rect.left - 15, y = pill.Specks[i].Rect.top - 15;
        EXPECT_LE(x * x + y * y, 15.0f * 15.0f + 1e-3f);
    }
    EXPECT_EQ(ComputeGlassButtonGrain(D2D1::RectF(0, 0, 2.9f, 30), 0.0f, 1.0f).Total, 0u);
    EXPECT_EQ(ComputeGlassButtonGrain(D2D1::RectF(0, 0, NAN, 30), 0.0f, 1.0f).Total, 0u);
}

TEST(GalleryButtonRules, SortButtonLabelIsTheModesInitial) {
    const struct {
        std::int32_t Mode;
        const wchar_t* Label;
    } cases[] = {{0, L"Sort D"}, {1, L"Sort M"}, {3, L"Sort E"}, {4, L"Sort S"},
                 {5, L"Sort T"}, {2, L"Sort E"}, {-7, L"Sort E"}};
    for (const auto& c : cases) EXPECT_EQ(SortButtonLabel(c.Mode), c.Label) << c.Mode;
}

TEST_F(GalleryButtonsTest, GlassLayersByState) {
    struct Overlay {
        float Red, Green, Blue, Alpha;
    };
    const Overlay none{0, 0, 0, 0}, white2{1, 1, 1, 0.02f}, white45{1, 1, 1, 0.045f};
    const Overlay blue55{75 / 255.0f, 155 / 255.0f, 1, 0.055f}, blue9{75 / 255.0f, 155 / 255.0f, 1, 0.09f};
    const struct {
        const char* Name;
        bool Glass, Active, Hover, Pressed, Enabled, Focused;
        Overlay Over;
        bool Shadow;
    } cases[] = {
        {"rest", true, false, false, false, true, false, none, true},
        {"hover", true, false, true, false, true, false, white2, true},
        {"pressed", true, false, false, true, true, false, white45, false},
        {"active", true, true, false, false, true, false, blue55, true},
        {"active pressed", true, true, false, true, true, false, blue9, false},
        {"disabled", true, false, false, false, false, false, none, false},
        {"focused", true, false, false, false, true, true, none, true},
        {"disabled focused", true, false, false, false, false, true, none, false},
        {"opaque", false, false, false, false, true, false, none, true},
        {"opaque hover", false, false, true, false, true, false, white2, true},
    };
    const D2D1_RECT_F rect = D2D1::RectF(20.5f, 20.5f, 80.5f, 56.5f);
    for (const auto& c : cases) {
        ASSERT_EQ(Surface.Frame([&] {
            DrawGlassButtonBody(Painter, Surface.Context.Get(), Surface.Brush.Get(), Sheen.Get(), rect, 16.0f, c.Active,
                                c.Hover, c.Pressed, c.Enabled, c.Focused, Appearance, Background, 96, 100, c.Glass);
        }),
                  S_OK);
        // Body and overlay at the centre: the overlay over the opaque background, or over the
        // shadow that shows through a glass body without tint.
        float shadow = 0;
        if (c.Shadow)
            for (const GlassDropShadowLayer& layer : GlassDropShadowLayers)
                shadow += 0.354f * layer.Alpha * (1 - shadow);
        const float baseAlpha = c.Glass ? shadow : 1.0f;
        const auto expect = [&](float colour, int background) {
            return colour * c.Over.Alpha * 255 + (c.Glass ? 0 : background) * (1 - c.Over.Alpha);
        };
        const TexturePixel centre = At(Surface, 50, 38);
        EXPECT_NEAR(centre.R, expect(c.Over.Red, 40), 2) << c.Name;
        EXPECT_NEAR(centre.G, expect(c.Over.Green, 50), 2) << c.Name;
        EXPECT_NEAR(centre.B, expect(c.Over.Blue, 60), 2) << c.Name;
        EXPECT_NEAR(centre.A, 255 * (c.Over.Alpha + baseAlpha * (1 - c.Over.Alpha)), 2) << c.Name;
        // The drop shadow below the bottom edge: black, only for an enabled button not pressed.
        const TexturePixel below = At(Surface, 50, 59);
        if (c.Shadow) {
            EXPECT_GE(below.A, 3) << c.Name;
            EXPECT_EQ(below.R + below.G + below.B, 0) << c.Name;
        } else {
            EXPECT_EQ(below.A, 0) << c.Name;
        }
        // The focus ring 2 px inside the top edge, over the faint halo.
        const TexturePixel ring = At(Surface, 50, 22);
        if (!c.Glass) continue;  // over an opaque body the alpha tells nothing
        if (c.Focused) EXPECT_GE(ring.A, 170) << c.Name;
        else EXPECT_LE(ring.A, 60) << c.Name;
    }
}

TEST_F(GalleryButtonsTest, SheenArcCacheHitsAndEvictsTheLeastRecentlyUsed) {
    ID2D1Factory* factory = Surface.Factory.Get();
    const ULONG before = References(factory);
    const auto rectAt = [](float x) { return D2D1::RectF(x, 0, x + 60, 36); };

    const SheenArcEntry* first = Painter.SheenArcs(factory, rectAt(0), 16, 1);
    ASSERT_NE(first, nullptr);
    ID2D1PathGeometry* geometry = first->ArcA.Geometry.Get();
    const std::uint64_t stamp = first->Stamp;
    const SheenArcEntry* again = Painter.SheenArcs(factory, rectAt(0), 16, 1);
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->ArcA.Geometry.Get(), geometry);  // a hit builds nothing
    EXPECT_GT(again->Stamp, stamp);
    // The arcs: top-left from the straight top edge round to the left edge, bottom-right mirrored.
    EXPECT_FLOAT_EQ(first->ArcA.Start.y, 1.18f);
    EXPECT_FLOAT_EQ(first->ArcA.End.x, 1.18f);
    EXPECT_FLOAT_EQ(first->ArcB.Start.x, 60 - 1.18f);
    EXPECT_FLOAT_EQ(first->ArcB.End.y, 36 - 1.18f);

    // Equal sizes at other places fill the other seven slots; the first is used again, so the
    // ninth replaces the second.
    std::vector<const SheenArcEntry*> entries{first};
    for (int i = 1; i < 8; ++i) entries.push_back(Painter.SheenArcs(factory, rectAt(70.0f * i), 16, 1));
    for (int i = 1; i < 8; ++i) {
        ASSERT_NE(entries[i], nullptr);
        for (int j = 0; j < i; ++j) EXPECT_NE(entries[i], entries[j]);
    }
    Painter.SheenArcs(factory, rectAt(0), 16, 1);
    const SheenArcEntry* ninth = Painter.SheenArcs(factory, rectAt(1000), 16, 1);
    EXPECT_EQ(ninth, entries[1]);
    EXPECT_EQ(ninth->Rect.left, 1000.0f);
    EXPECT_EQ(Painter.SheenArcs(factory, rectAt(0), 16, 1)->ArcA.Geometry.Get(), geometry);

    // Straight corners for a radius of 1.18 or less; nothing for a slab under 3.36 px or none.
    const SheenArcEntry* straight = Painter.SheenArcs(factory, D2D1::RectF(0, 100, 40, 130), 1.0f, 1);
    ASSERT_NE(straight, nullptr);
    EXPECT_FLOAT_EQ(straight->ArcA.Start.x, 1.18f + 4.8f);
    EXPECT_EQ(Painter.SheenArcs(factory, D2D1::RectF(0, 0, 3.3f, 30), 16, 1), nullptr);
    EXPECT_EQ(Painter.SheenArcs(nullptr, rectAt(0), 16, 1), nullptr);
    EXPECT_EQ(Painter.SheenArcs(factory, D2D1::RectF(10, 0, 5, 30), 16, 1), nullptr);

    Painter.ReleaseResources();
    EXPECT_EQ(References(factory), before);
}

TEST_F(GalleryButtonsTest, EveryKindDrawsItsGlyphAndAnUnknownKindTheBodyOnly) {
    ASSERT_TRUE(Toolbar(48, 40, 42));
    const std::vector<std::uint32_t> body = Surface.Pixels;
    const struct {
        std::int32_t Kind;
        bool Glyph;
    } cases[] = {{0, true},  {1, true}, {2, true}, {3, true},   {4, true},   {5, true},   {6, true},
                 {7, false}, {8, true}, {9, true}, {10, false}, {11, false}, {-1, false}, {INT_MAX, false}};
    for (const auto& c : cases) {
        ASSERT_TRUE(Toolbar(48, 40, c.Kind));
        const int changed = CountDifferences(Surface, body, 0, 0, 48, 40);
        if (c.Glyph) EXPECT_GE(changed, 12) << c.Kind;
        else EXPECT_EQ(changed, 0) << c.Kind;
        EXPECT_EQ(CountDifferences(Surface, body, 48, 0, kWidth, kHeight), 0) << c.Kind;
    }
    // Back and forward point opposite ways: filled near the base, empty near the tip.
    ASSERT_TRUE(Toolbar(48, 40, 0));
    EXPECT_GT(Luminance(At(Surface, 27, 15)), Luminance(At(Surface, 20, 15)) + 50);
    ASSERT_TRUE(Toolbar(48, 40, 1));
    EXPECT_GT(Luminance(At(Surface, 20, 15)), Luminance(At(Surface, 27, 15)) + 50);
    // The favourites star: filled when active, only outlined otherwise.
    const float starY = 20 + 0.0955f * 0.26f * 40;
    ASSERT_TRUE(Toolbar(48, 40, 4, true));
    EXPECT_NEAR(At(Surface, 24, starY).G, 244, 3);
    ASSERT_TRUE(Toolbar(48, 40, 4, false));
    EXPECT_NEAR(At(Surface, 24, starY).G, 32, 3);
}

TEST_F(GalleryButtonsTest, TextButtonLabelAndSortLabel) {
    bool drew = false;
    const auto text = [&](float width, const wchar_t* label) {
        EXPECT_EQ(Surface.Frame([&] {
            drew = DrawTextButton(Painter, Surface.Context.Get(), Surface.Brush.Get(), Sheen.Get(), width, 30, label,
                                  false, false, false, false, Appearance, false, Background, 96, 100, false);
        }),
                  S_OK);
    };
    text(90, L"");
    ASSERT_TRUE(drew);
    const std::vector<std::uint32_t> body = Surface.Pixels;
    text(90, L"Library");
    ASSERT_TRUE(drew);
    EXPECT_GE(CountDifferences(Surface, body, 3, 0, 87, 30), 20);
    EXPECT_EQ(CountDifferences(Surface, body, 0, 0, 3, 30), 0);
    // A label too long for its button stays inside (3, 0, width - 3, height).
    text(40, L"");
    const std::vector<std::uint32_t> small = Surface.Pixels;
    text(40, L"Library of every folder");
    EXPECT_GE(CountDifferences(Surface, small, 3, 0, 37, 30), 20);
    EXPECT_EQ(CountDifferences(Surface, small, 0, 0, 3, kHeight), 0);
    EXPECT_EQ(CountDifferences(Surface, small, 37, 0, kWidth, kHeight), 0);
    text(6, L"");
    const std::vector<std::uint32_t> narrow = Surface.Pixels;
    text(6, L"Library");  // an empty label rectangle: the text is clipped away
    EXPECT_EQ(CountDifferences(Surface, narrow, 0, 0, kWidth, kHeight), 0);
    text(90, nullptr);
    EXPECT_FALSE(drew);
    EXPECT_EQ(CountOutside(Surface, 0, 0, 0, 0), 0);

    ASSERT_EQ(Surface.Frame([&] {
        drew = DrawSortLabel(Painter, Surface.Context.Get(), Surface.Brush.Get(), 80, 30, 1, true, 96, 100);
    }),
              S_OK);
    EXPECT_TRUE(drew);
    EXPECT_GE(CountOutside(Surface, 80, 0, kWidth, kHeight), 20);  // white text inside the button
    EXPECT_EQ(CountOutside(Surface, 0, 0, 80, 30), 0);
}

TEST_F(GalleryButtonsTest, ButtonsOfBadSizesDrawNothingOrStayNearTheirRect) {
    const ULONG factoryRefs = References(Surface.Factory.Get()), brushRefs = References(Surface.Brush.Get()),
                sheenRefs = References(Sheen.Get());
    const struct {
        float Width, Height;
        bool Drawn;
    } cases[] = {{1, 30, false},   {30, 1, false},   {0, 0, false}, {-4, 30, false},
                 {NAN, 30, false}, {1.2f, 30, true}, {2, 30, true}, {2, 2, true}};
    for (const bool modern : {false, true}) {
        for (const auto& c : cases) {
            EXPECT_EQ(Toolbar(c.Width, c.Height, 4, true, modern), c.Drawn) << c.Width << "x" << c.Height;
            // Only the shadow reaches past the button (at most 2.65 + 2.1 px at 96 dpi).
            const int reach = c.Drawn ? 6 : 0;
            EXPECT_EQ(CountOutside(Surface, 0, 0, c.Drawn ? 2 + reach : 0, c.Drawn ? 30 + reach : 0), 0)
                << c.Width << "x" << c.Height;
        }
    }
    EXPECT_FALSE(DrawToolbarButton(Painter, nullptr, Surface.Brush.Get(), Sheen.Get(), 30, 30, 0, false, false, false,
                                   true, false, Appearance, true, Background, 96, 100, false));
    EXPECT_FALSE(DrawTextButton(Painter, Surface.Context.Get(), nullptr, Sheen.Get(), 30, 30, L"x", false, false, false,
                                false, Appearance, true, Background, 96, 100, false));
    // No COM reference is left behind: the glyphs' factory and the brushes are only borrowed,
    // and the sheen cache gives its factories back when released.
    EXPECT_EQ(References(Surface.Brush.Get()), brushRefs);
    EXPECT_EQ(References(Sheen.Get()), sheenRefs);
    Painter.ReleaseResources();
    EXPECT_EQ(References(Surface.Factory.Get()), factoryRefs);
}

namespace {

// The popup at 192 dpi (s = 2): margin 10, five rows of 30 px in a 200 x 170 panel.
constexpr float kPopupScale = 2, kPopupPad = 10, kPopupRow = 30;
constexpr RECT kPopupRect{0, 0, 200, 170};
float RowCentre(int row) { return kPopupPad + (row + 0.5f) * kPopupRow; }

}  // namespace

TEST_F(GalleryButtonsTest, SortPopupBandsAndChevrons) {
    const struct {
        const char* Name;
        std::int32_t Mode;
        bool Ascending;
        std::int32_t Hover, Focus;
        float Band[5];  // alpha of each row's band; negative: the hover colour at 0.16
        int Up;         // the row whose chevron points up, -1 for none
    } cases[] = {
        {"explorer", 3, false, 2, 4, {0.38f, 0, -1, 0, -1}, -1},
        {"date ascending hovered", 0, true, 1, -1, {0, 0.52f, 0, 0, 0}, 1},
        {"date focused", 0, false, 7, 1, {0, 0.52f, 0, 0, 0}, -1},
        {"modified ascending", 1, true, -1, -1, {0, 0, 0.38f, 0, 0}, 2},
        {"mode 2", 2, true, 9, 5, {0, 0, 0, 0, 0}, -1},
        {"mode -7", -7, false, -1, -1, {0, 0, 0, 0, 0}, -1},
    };
    const D2D1_COLOR_F panel = D2D1::ColorF(0.055f, 0.075f, 0.1f, 1);
    for (const auto& c : cases) {
        bool drew = false;
        ASSERT_EQ(Surface.Frame([&] {
            drew = Painter.DrawSortPopup(Surface.Context.Get(), Surface.Brush.Get(), kPopupRect, c.Mode, c.Ascending,
                                         c.Hover, c.Focus, Appearance, false, Background, 192, 100, false);
        }),
                  S_OK);
        ASSERT_TRUE(drew) << c.Name;
        for (int row = 0; row < 5; ++row) {
            const float a = c.Band[row] < 0 ? 0.16f : c.Band[row];
            const D2D1_COLOR_F band =
                c.Band[row] < 0 ? D2D1::ColorF(0.65f, 0.76f, 0.89f) : D2D1::ColorF(0.24f, 0.43f, 0.64f);
            const TexturePixel p = At(Surface, 145, RowCentre(row));
            EXPECT_NEAR(p.R, 255 * (panel.r * (1 - a) + band.r * a), 2) << c.Name << " row " << row;
            EXPECT_NEAR(p.G, 255 * (panel.g * (1 - a) + band.g * a), 2) << c.Name << " row " << row;
            EXPECT_NEAR(p.B, 255 * (panel.b * (1 - a) + band.b * a), 2) << c.Name << " row " << row;
            // Chevrons on rows 1..3 only: the apex is the lit end.
            const float x = 200 - 20 * kPopupScale, below = Luminance(At(Surface, x, RowCentre(row) + 2.5f)),
                        above = Luminance(At(Surface, x, RowCentre(row) - 2.5f));
            if (row == 0 || row == 4) {
                EXPECT_NEAR(below, above, 1) << c.Name << " row " << row;
            } else if (row == c.Up) {
                EXPECT_GT(above, below + 40) << c.Name << " row " << row;
            } else {
                EXPECT_GT(below, above + 40) << c.Name << " row " << row;
            }
        }
    }
}

TEST_F(GalleryButtonsTest, SortPopupPanelAndBadRects) {
    // The Modern panel mixes the background into the dark tone; translucent over glass.
    for (const bool glass : {false, true}) {
        ASSERT_EQ(Surface.Frame([&] {
            Painter.DrawSortPopup(Surface.Context.Get(), Surface.Brush.Get(), kPopupRect, 3, false, -1, -1, Appearance,
                                  true, Background, 192, 100, glass);
        }),
                  S_OK);
        const float alpha = glass ? 0.9f : 1.0f;
        const TexturePixel margin = At(Surface, 100, 4);
        EXPECT_NEAR(margin.R, (0.22f * 40 + 0.78f * 17) * alpha, 2) << glass;
        EXPECT_NEAR(margin.B, (0.22f * 60 + 0.78f * 32) * alpha, 2) << glass;
        EXPECT_NEAR(margin.A, 255 * alpha, 2) << glass;
    }
    const std::vector<std::uint32_t> atOrigin = Surface.Pixels;

    // Drawn at the origin whatever the rectangle's place, even off any surface.
    bool drew = false;
    ASSERT_EQ(Surface.Frame([&] {
        drew = Painter.DrawSortPopup(Surface.Context.Get(), Surface.Brush.Get(), RECT{5000, -9000, 5200, -8830}, 3,
                                     false, -1, -1, Appearance, true, Background, 192, 100, true);
    }),
              S_OK);
    EXPECT_TRUE(drew);
    EXPECT_EQ(CountDifferences(Surface, atOrigin, 0, 0, kWidth, kHeight), 0);

    // A 1 x 1 popup keeps its rows and chevrons inside its one pixel.
    ASSERT_EQ(Surface.Frame([&] {
        Surface.Context->SetTransform(D2D1::Matrix3x2F::Translation(50, 50));
        drew = Painter.DrawSortPopup(Surface.Context.Get(), Surface.Brush.Get(), RECT{0, 0, 1, 1}, 0, true, 1, 1,
                                     Appearance, false, Background, 96, 100, false);
    }),
              S_OK);
    EXPECT_TRUE(drew);
    EXPECT_EQ(CountOutside(Surface, 50, 50, 51, 51), 0);

    const RECT empty[] = {{0, 0, 0, 10}, {10, 10, 5, 20}, {0, 0, 10, -1}};
    for (const RECT& r : empty) {
        ASSERT_EQ(Surface.Frame([&] {
            drew = Painter.DrawSortPopup(Surface.Context.Get(), Surface.Brush.Get(), r, 0, true, 1, 1, Appearance,
                                         false, Background, 96, 100, false);
        }),
                  S_OK);
        EXPECT_FALSE(drew);
        EXPECT_EQ(CountOutside(Surface, 0, 0, 0, 0), 0);
    }
    EXPECT_FALSE(Painter.DrawSortPopup(nullptr, Surface.Brush.Get(), kPopupRect, 0, true, 1, 1, Appearance, false,
                                       Background, 96, 100, false));
    // The whole integer range: sizes in 64 bits, still drawn and clipped by the surface.
    ASSERT_EQ(Surface.Frame([&] {
        drew =
            Painter.DrawSortPopup(Surface.Context.Get(), Surface.Brush.Get(), RECT{INT_MIN, INT_MIN, INT_MAX, INT_MAX},
                                  0, true, 1, 1, Appearance, false, Background, 96, 100, false);
    }),
              S_OK);
    EXPECT_TRUE(drew);
}

namespace {

// A 32-bit memory DIB selected into a memory DC, filled with one colour.
class MemoryDib {
public:
    MemoryDib(int width, int height, COLORREF fill) : Width(width), Height(height) {
        const BITMAPINFO info = TopDownDibInfo(width, height);
        Dc = CreateCompatibleDC(nullptr);
        Bitmap = CreateDIBSection(Dc, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&Bits), nullptr, 0);
        Old = SelectObject(Dc, Bitmap);
        const RECT all{0, 0, width, height};
        const HBRUSH brush = CreateSolidBrush(fill);
        FillRect(Dc, &all, brush);
        DeleteObject(brush);
        GdiFlush();
    }
    ~MemoryDib() {
        SelectObject(Dc, Old);
        DeleteObject(Bitmap);
        DeleteDC(Dc);
    }
    std::vector<std::uint32_t> Snapshot() const {
        GdiFlush();
        return std::vector<std::uint32_t>(Bits, Bits + static_cast<std::size_t>(Width) * Height);
    }
    const int Width, Height;
    HDC Dc = nullptr;

private:
    HBITMAP Bitmap = nullptr;
    HGDIOBJ Old = nullptr;
    std::uint32_t* Bits = nullptr;
};

int Differences(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    int count = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) count += a[i] != b[i];
    return count;
}

}  // namespace

TEST(GalleryButtonPasses, SortButtonDrawsNoLabelWhenItsBodyPassFails) {
    int calls = 0;
    GalleryPainterSystem system = SystemGalleryPainterSystem();
    const auto create = system.CreateDcRenderTarget;
    system.CreateDcRenderTarget = [&](ID2D1Factory* factory, const D2D1_RENDER_TARGET_PROPERTIES& properties,
                                      ID2D1DCRenderTarget** target) {
        return ++calls == 1 ? E_OUTOFMEMORY : create(factory, properties, target);
    };
    GalleryPainter painter(system);
    const AppearanceSettings appearance;
    MemoryDib dib(80, 30, RGB(40, 50, 60));
    const std::vector<std::uint32_t> blank = dib.Snapshot();
    const RECT rect{0, 0, 80, 30};
    // The body's pass fails to make its target: the label's pass must not run on a new one.
    EXPECT_FALSE(
        painter.PaintSortButton(dib.Dc, rect, 1, false, false, false, appearance, false, RGB(40, 50, 60), 96, 100));
    EXPECT_EQ(Differences(dib.Snapshot(), blank), 0);
    EXPECT_EQ(calls, 1);
    // Then both passes draw: body and label.
    EXPECT_TRUE(
        painter.PaintSortButton(dib.Dc, rect, 1, false, false, false, appearance, false, RGB(40, 50, 60), 96, 100));
    const std::vector<std::uint32_t> drawn = dib.Snapshot();
    EXPECT_GE(Differences(drawn, blank), 100);
    // The label is drawn over the body, not over a wiped surface (Wine reads no DC back).
    EXPECT_EQ(drawn[15 * 80 + 5] & 0xFFFFFF, 0x1D2024u) << "the classic body's fill";
    // A popup's and a toolbar button's passes on the same DC; null DC and empty rects refused.
    EXPECT_TRUE(painter.PaintSortPopup(dib.Dc, rect, 0, true, 1, 2, appearance, true, RGB(40, 50, 60), 96, 100));
    EXPECT_TRUE(painter.PaintToolbarButton(dib.Dc, rect, 4, true, false, false, true, true, appearance, true,
                                           RGB(40, 50, 60), 96, 100, false));
    EXPECT_TRUE(painter.PaintTextField(dib.Dc, rect, L"Gallery", true, false, false, false, appearance, true,
                                       RGB(40, 50, 60), 96, 100));
    EXPECT_FALSE(painter.PaintToolbarButton(nullptr, rect, 0, false, false, false, true, false, appearance, true,
                                            RGB(40, 50, 60), 96, 100, false));
    EXPECT_FALSE(
        painter.PaintSortPopup(dib.Dc, RECT{5, 5, 5, 9}, 0, true, 1, 2, appearance, true, RGB(40, 50, 60), 96, 100));
    EXPECT_FALSE(painter.PaintTextField(dib.Dc, rect, nullptr, true, false, false, false, appearance, true,
                                        RGB(40, 50, 60), 96, 100));
}

namespace {

class OwnerWindow : public TestOwnerWindow {
public:
    OwnerWindow() : TestOwnerWindow(L"Z9GalleryButtonsTestOwner", L"gallery buttons test", WS_POPUP, 1000, 700) {}
};

// A classic-theme gallery laid out in its owner; each owner-drawn button drawn through its
// WM_DRAWITEM into a memory DIB, answering the pixel at (5, middle): inside the body, clear of
// the glyph, the label and the rings.
class DrawnGallery {
public:
    explicit DrawnGallery(PlayerGalleryEnvironment environment) : Gallery(std::move(environment)) {
        EXPECT_TRUE(Gallery.Create(Owner.Window));
        Gallery.RefreshTheme(false);
        SetWindowPos(Gallery.GalleryWindow(), nullptr, 0, 0, 1000, 700, SWP_NOZORDER);
        Gallery.Layout(1000, 700);
    }
    COLORREF BodyPixel(HWND button) {
        RECT client{};
        GetClientRect(button, &client);
        MemoryDib dib(client.right, client.bottom, RGB(255, 0, 255));
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_BUTTON;
        item.CtlID = static_cast<UINT>(GetDlgCtrlID(button));
        item.itemAction = ODA_DRAWENTIRE;
        item.hwndItem = button;
        item.hDC = dib.Dc;
        item.rcItem = client;
        EXPECT_EQ(SendMessageW(Gallery.GalleryWindow(), WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item)),
                  TRUE);
        const std::uint32_t pixel = dib.Snapshot()[static_cast<std::size_t>(client.bottom / 2) * client.right + 5];
        return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
    }
    OwnerWindow Owner;
    PlayerGalleryWindow Gallery;
};

}  // namespace

// Every owner-drawn button goes to the painter first (the classic body's fill), and to its GDI
// fallback when the painter cannot draw.
TEST(GalleryButtonWindow, OwnerDrawnButtonsThroughThePainterThenGdi) {
    DrawnGallery painted{PlayerGalleryEnvironment{}};
    DrawnGallery fallback{GdiOnlyGalleryEnvironment()};
    const GalleryControls& a = painted.Gallery.ControlHandles();
    const GalleryControls& b = fallback.Gallery.ControlHandles();
    const struct {
        const char* Name;
        HWND Painted, Fallback;
    } cases[] = {
        {"back", a.Back, b.Back},
        {"forward", a.Forward, b.Forward},
        {"up", a.Up, b.Up},
        {"close", a.Close, b.Close},
        {"menu", a.Menu, b.Menu},
        {"favourites", a.FavoritesFilter, b.FavoritesFilter},
        {"recent", a.RecentFilter, b.RecentFilter},
        {"sidebar", a.Sidebar, b.Sidebar},
        {"select all", a.SelectAll, b.SelectAll},
        {"sort", a.Sort, b.Sort},
        {"gallery tab", a.ShowFolders, b.ShowFolders},
        {"library tab", a.ShowLibrary, b.ShowLibrary},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.Painted && c.Fallback) << c.Name;
        const int e = IsWindowEnabled(c.Painted) ? 2 : 0;
        const COLORREF body = RGB(27 + e, 30 + e, 34 + e);
        const COLORREF drawn = painted.BodyPixel(c.Painted);
        EXPECT_NEAR(GetRValue(drawn), GetRValue(body), 1) << c.Name;
        EXPECT_NEAR(GetGValue(drawn), GetGValue(body), 1) << c.Name;
        EXPECT_NEAR(GetBValue(drawn), GetBValue(body), 1) << c.Name;
        const COLORREF gdi = fallback.BodyPixel(c.Fallback);
        EXPECT_NE(gdi, drawn) << c.Name;
        EXPECT_NE(gdi, RGB(255, 0, 255)) << c.Name << ": the fallback drew nothing";
    }
}
