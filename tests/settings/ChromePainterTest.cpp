// The settings control painter on Wine's real D3D11 device: Direct2D draws into a BGRA target
// texture that is read back through a staging copy, one frame per case. The pure rules (layout
// factor, fitted sizes, grain seed and specks) as tables; attach, release and the sheen cache
// on the real context.
#include "settings/ChromePainter.h"

#include "gallery/InterfaceColors.h"

#include "TextFactoryWrapper.h"
#include "TextureTarget.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <d3d11.h>
#include <dxgi.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

constexpr int kWidth = 240, kHeight = 160;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

using Pixel = TexturePixel;

// The shared texture target at the card's size, with a DirectWrite factory for the painter.
class Target : public TextureTarget {
public:
    Target() : TextureTarget(kWidth, kHeight) {
        Ok = Ok && SUCCEEDED(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                                 reinterpret_cast<IUnknown**>(TextFactory.GetAddressOf())));
    }
    Pixel At(float x, float y) const { return TextureTarget::At(static_cast<int>(x), static_cast<int>(y)); }

    ComPtr<IDWriteFactory> TextFactory;
};

class ChromePainterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Surface.Ok);
        ASSERT_EQ(Painter.AttachContext(Surface.Context.Get(), Surface.TextFactory.Get()), S_OK);
    }
    Target Surface;
    ChromePainter Painter;
};

SettingsPaintContext CardContext() {
    SettingsPaintContext context;
    context.CardRect = D2D1::RectF(20, 20, 220, 140);
    return context;
}

SettingsControlVisual Control(D2D1_RECT_F bounds) {
    SettingsControlVisual visual;
    visual.Bounds = bounds;
    return visual;
}

void ExpectColour(const Pixel& p, int r, int g, int b, int a, int tolerance, const char* what) {
    EXPECT_NEAR(p.R, r, tolerance) << what;
    EXPECT_NEAR(p.G, g, tolerance) << what;
    EXPECT_NEAR(p.B, b, tolerance) << what;
    EXPECT_NEAR(p.A, a, tolerance) << what;
}

}  // namespace

TEST(ChromePainterRules, LayoutFactorIsClampedAndTheCardPassesThrough) {
    const struct {
        float Factor, Expected;
    } cases[] = {{0.3f, 0.52f}, {1.4f, 1.0f}, {0.8f, 0.8f}, {0.52f, 0.52f}, {kNaN, 0.52f}};
    for (const auto& c : cases) {
        SettingsPaintContext context = CardContext();
        context.LayoutFactor = c.Factor;
        const SettingsPanelLayout layout = ComputeSettingsPanelRect(context);
        EXPECT_FLOAT_EQ(layout.Factor, c.Expected) << c.Factor;
        EXPECT_EQ(layout.Card.left, 20.0f);
        EXPECT_EQ(layout.Card.bottom, 140.0f);
    }
}

TEST(ChromePainterRules, FittedSizeFollowsHeightThenWidth) {
    const struct {
        float Requested, Height, Expected;
    } heights[] = {{13, 40, 13}, {30, 20, 15.6f}, {0, 20, 8}, {13, 5, 8}};
    for (const auto& c : heights) EXPECT_FLOAT_EQ(FittedFontSize(c.Requested, c.Height), c.Expected) << c.Requested;
    const struct {
        float Size, Width, Measured, Expected;
    } widths[] = {
        {20, 100, 97, 20},                 // within w - 2: kept
        {20, 100, 104, 20 * 96 / 104.0f},  // shrunk by (w - 4) / measured
        {20, 100, 1000, 20 * 0.48f},       // never below 0.48 of the size
        {10, 100, 1000, 8},                // nor below 8 pixels
        {20, 12, 50, 20},                  // a rectangle of 12 pixels or less never shrinks
        {20, 100, kNaN, 20},               // metrics that are not a number change nothing
    };
    for (const auto& c : widths)
        EXPECT_FLOAT_EQ(ShrunkFontSize(c.Size, c.Width, c.Measured), c.Expected) << c.Width << " " << c.Measured;
}

TEST(ChromePainterRules, GrainSeedCountSizeAndGenerator) {
    const struct {
        float X, Y;
        std::uint32_t Seed;
    } seeds[] = {
        {0, 0, 0x51394D47u},
        {20, 20, (220u * 2u) ^ 140u ^ 0x51394D47u},
        {0.5f, 0, 4u ^ 0x51394D47u},  // 3.5 rounds half away from zero
        {-10, 0, static_cast<std::uint32_t>(-70) ^ 0x51394D47u},
        {kNaN, 1e30f, 0x51394D47u},  // NaN and out-of-range corners give 0
    };
    for (const auto& c : seeds) EXPECT_EQ(GrainSeed(c.X, c.Y), c.Seed) << c.X << "," << c.Y;

    const struct {
        float Width, Height;
        std::int32_t Count;
    } counts[] = {{0, 0, 10},         {100, 100, 13},  {200, 120, 31}, {1000, 1000, 42},
                  {1e30f, 1e30f, 42}, {-100, 100, 10}, {kNaN, 10, 10}};
    for (const auto& c : counts) EXPECT_EQ(GrainSpeckCount(c.Width, c.Height), c.Count) << c.Width << "x" << c.Height;

    EXPECT_FLOAT_EQ(GrainSpeckSize(1.0f), 0.55f);
    EXPECT_FLOAT_EQ(GrainSpeckSize(0.1f), 0.35f);
    EXPECT_FLOAT_EQ(GrainSpeckSize(3.0f), 0.9f);

    std::uint32_t seed = 0;
    const D2D1_POINT_2F first = NextGrainSpeck(seed);
    // 0 -> 1013904223 (0x3C6EF35F) -> 0x3C6EF35F * 1664525 + 1013904223 mod 2^32.
    const std::uint32_t second = 0x3C6EF35Fu * 1664525u + 1013904223u;
    EXPECT_FLOAT_EQ(first.x, 0x6EF3 / 65535.0f);
    EXPECT_FLOAT_EQ(first.y, ((second >> 8) & 0xFFFF) / 65535.0f);
    EXPECT_EQ(seed, second);
}

TEST_F(ChromePainterTest, AttachMakesTheResourcesAndRefusesNullsWithoutChange) {
    EXPECT_NE(Painter.Brush(), nullptr);
    EXPECT_NE(Painter.TextFormat(0), nullptr);
    EXPECT_NE(Painter.TextFormat(1), nullptr);
    EXPECT_EQ(Painter.TextFormat(1)->GetTextAlignment(), DWRITE_TEXT_ALIGNMENT_CENTER);
    EXPECT_EQ(Painter.TextFormat(0)->GetTextAlignment(), DWRITE_TEXT_ALIGNMENT_LEADING);
    EXPECT_EQ(Painter.TextFormat(0)->GetWordWrapping(), DWRITE_WORD_WRAPPING_NO_WRAP);
    EXPECT_EQ(Painter.TextFormat(0)->GetParagraphAlignment(), DWRITE_PARAGRAPH_ALIGNMENT_CENTER);
    EXPECT_FLOAT_EQ(Painter.TextFormat(0)->GetFontSize(), 13.0f);
    EXPECT_NE(Painter.Layer(), nullptr);
    EXPECT_NE(Painter.SheenBrush(), nullptr);
    EXPECT_NE(Painter.FolderGlyphFilled(), nullptr);
    EXPECT_NE(Painter.FolderGlyphOutline(), nullptr);
    EXPECT_FLOAT_EQ(Painter.ArtworkBlurDeviation, -1.0f);  // the blur is not registered under Wine, or fresh

    ID2D1SolidColorBrush* brush = Painter.Brush();
    EXPECT_EQ(Painter.AttachContext(nullptr, Surface.TextFactory.Get()), E_INVALIDARG);
    EXPECT_EQ(Painter.AttachContext(Surface.Context.Get(), nullptr), E_INVALIDARG);
    EXPECT_EQ(Painter.Brush(), brush);
    EXPECT_EQ(Painter.Context(), Surface.Context.Get());

    // The same context and factory again: nothing released, nothing made again.
    EXPECT_EQ(Painter.AttachContext(Surface.Context.Get(), Surface.TextFactory.Get()), S_OK);
    EXPECT_EQ(Painter.Brush(), brush);

    // Another context releases everything, the factory too, and takes the same factory again.
    ComPtr<ID2D1DeviceContext> other;
    ASSERT_TRUE(Surface.MakeContext(other));
    brush->AddRef();
    EXPECT_EQ(Painter.AttachContext(other.Get(), Surface.TextFactory.Get()), S_OK);
    EXPECT_EQ(brush->Release(), 0u);  // the painter's reference is gone
    EXPECT_EQ(Painter.Context(), other.Get());
    EXPECT_EQ(Painter.TextFactory(), Surface.TextFactory.Get());
    EXPECT_NE(Painter.Brush(), nullptr);

    Painter.ReleaseDeviceResources();
    EXPECT_EQ(Painter.Context(), nullptr);
    EXPECT_EQ(Painter.TextFactory(), nullptr);
    EXPECT_EQ(Painter.Brush(), nullptr);
    EXPECT_EQ(Painter.TextFormat(0), nullptr);
    EXPECT_EQ(Painter.SheenBrush(), nullptr);
    EXPECT_EQ(Painter.FolderGlyphFilled(), nullptr);
    EXPECT_EQ(Painter.EnsureTextFormats(), E_POINTER);
    EXPECT_EQ(Painter.DrawSettingsPage(CardContext()), E_POINTER);
    EXPECT_EQ(Painter.DrawControlRow(CardContext(), Control(D2D1::RectF(0, 0, 50, 20)), false), E_POINTER);
    EXPECT_EQ(Painter.DrawSettingsRow(CardContext(), D2D1::RectF(0, 0, 50, 20)), E_POINTER);
}

TEST_F(ChromePainterTest, CornerSheenPathsAreCachedWithinAHundredthOfAPixel) {
    ASSERT_EQ(Painter.EnsureCornerSheenGeometries(20.0f, 10.0f, 5.0f), S_OK);
    ID2D1PathGeometry* first = Painter.CornerSheenTopLeft();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(Painter.CornerSheenBottomRight(), nullptr);
    EXPECT_EQ(Painter.SheenWidth(), 20.0f);
    EXPECT_EQ(Painter.EnsureCornerSheenGeometries(20.005f, 10.005f, 5.005f), S_OK);
    EXPECT_EQ(Painter.CornerSheenTopLeft(), first);
    EXPECT_EQ(Painter.SheenWidth(), 20.0f);
    first->AddRef();  // keep the old path alive so a new one cannot reuse its address
    EXPECT_EQ(Painter.EnsureCornerSheenGeometries(20.02f, 10.0f, 5.0f), S_OK);
    EXPECT_NE(Painter.CornerSheenTopLeft(), first);
    EXPECT_FLOAT_EQ(Painter.SheenWidth(), 20.02f);
    first->Release();

    Painter.ReleaseDeviceResources();
    EXPECT_EQ(Painter.SheenWidth(), 0.0f);
}

TEST_F(ChromePainterTest, EmptyOrBrokenRectanglesDrawNothing) {
    const D2D1_RECT_F rects[] = {D2D1::RectF(20, 20, 20, 100), D2D1::RectF(50, 50, 10, 10),
                                 D2D1::RectF(kNaN, 0, 100, 100), D2D1::RectF(0, 0, 100, kNaN),
                                 D2D1::RectF(10, 10, 10.5f, 100)};
    for (const D2D1_RECT_F& r : rects) {
        SettingsPaintContext context = CardContext();
        context.CardRect = r;
        context.HaloPercent = context.MatteGlassPercent = context.DarkModePercent = 100;
        const bool thin = r.right - r.left == 0.5f;
        HRESULT page = 0, row = 0, close = 0, colour = 0, value = 0;
        ASSERT_EQ(Surface.Frame([&] {
            page = Painter.DrawSettingsPage(context);
            if (thin) return;  // wide enough for a control
            row = Painter.DrawControlRow(context, Control(r), false);
            close = Painter.DrawSettingsCloseButton(context, r, true, true);
            colour = Painter.DrawColorSliderRow(context, r, 500, 100, true);
            value = Painter.DrawValueSliderRow(context, r, L"Opacity", 5, 0, 10, true, L"");
        }),
                  S_OK);
        EXPECT_EQ(page, 1);
        if (thin) continue;
        EXPECT_EQ(row, 1);
        EXPECT_EQ(close, 1);
        EXPECT_EQ(colour, 1);
        EXPECT_EQ(value, 1);
        EXPECT_TRUE(Surface.AllClear()) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
    HRESULT ring = 0;
    Surface.Frame([&] { ring = Painter.DrawSettingsRow(CardContext(), D2D1::RectF(10, 10, 12, 60)); });
    EXPECT_EQ(ring, 1);
    EXPECT_TRUE(Surface.AllClear());
}

TEST_F(ChromePainterTest, CardStylesByPixels) {
    // Classic: the opaque fill and nothing outside it.
    SettingsPaintContext classic = CardContext();
    classic.Modern = 0;
    ASSERT_EQ(Surface.Frame([&] { EXPECT_EQ(Painter.DrawSettingsPage(classic), S_OK); }), S_OK);
    ExpectColour(Surface.At(120, 80), 17, 24, 32, 255, 1, "classic fill");
    ExpectColour(Surface.At(5, 150), 0, 0, 0, 0, 0, "outside");

    // Modern without glass is opaque in the middle; veil 100 darkens it, glass lets the clear through.
    const struct {
        std::uint8_t Glass;
        std::int32_t Dark;
    } cases[] = {{0, 0}, {0, 50}, {1, 0}};
    Pixel centre[3];
    Pixel below[3];
    for (int i = 0; i < 3; ++i) {
        SettingsPaintContext context = CardContext();
        context.GlassActive = cases[i].Glass;
        context.DarkModePercent = cases[i].Dark;
        ASSERT_EQ(Surface.Frame([&] { EXPECT_EQ(Painter.DrawSettingsPage(context), S_OK); }), S_OK);
        centre[i] = Surface.At(120, 80);
        below[i] = Surface.At(120, 141);
    }
    EXPECT_EQ(centre[0].A, 255);
    EXPECT_EQ(centre[1].A, 255);
    EXPECT_LT(centre[2].A, 250);  // translucent glass
    EXPECT_GT(below[0].A, 0);     // the shadow stack drops below the card
}

TEST_F(ChromePainterTest, HaloRingsAndGrainOnlyWhenAsked) {
    // On a transparent target the glass card's edge band is brighter with the halo at 100.
    SettingsPaintContext context = CardContext();
    Surface.Frame([&] { Painter.DrawSettingsPage(context); });
    const std::vector<std::uint32_t> plain = Surface.Pixels;
    context.HaloPercent = 100;
    Surface.Frame([&] { Painter.DrawSettingsPage(context); });
    EXPECT_GT(Surface.At(120, 22).G, Pixel{}.G + 0);
    int brighter = 0;
    for (int x = 40; x < 200; ++x) {
        const std::uint32_t before = plain[static_cast<std::size_t>(23) * kWidth + x];
        if (static_cast<int>((Surface.At(static_cast<float>(x), 23).G)) > static_cast<int>((before >> 8) & 0xFF))
            ++brighter;
    }
    EXPECT_GT(brighter, 100);
    // Halo 0 leaves the card exactly as it was, the middle too.
    context.HaloPercent = 0;
    Surface.Frame([&] { Painter.DrawSettingsPage(context); });
    EXPECT_EQ(Surface.Pixels, plain);

    // Grain: every changed pixel lies on a speck where the generator puts it.
    context.MatteGlassPercent = 100;
    context.GlassActive = 0;  // keeps the glass fill at 0.9, so only the specks differ
    Surface.Frame([&] { Painter.DrawSettingsPage(context); });
    const std::vector<std::uint32_t> grained = Surface.Pixels;
    context.MatteGlassPercent = 0;
    Surface.Frame([&] { Painter.DrawSettingsPage(context); });
    std::vector<bool> speck(static_cast<std::size_t>(kWidth) * kHeight, false);
    std::uint32_t seed = GrainSeed(20, 20);
    for (int i = 0; i < GrainSpeckCount(200, 120); ++i) {
        const D2D1_POINT_2F at = NextGrainSpeck(seed);
        const int x = static_cast<int>(20 + at.x * 200), y = static_cast<int>(20 + at.y * 120);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (x + dx >= 0 && x + dx < kWidth && y + dy >= 0 && y + dy < kHeight)
                    speck[static_cast<std::size_t>(y + dy) * kWidth + x + dx] = true;
    }
    int changed = 0;
    for (std::size_t i = 0; i < grained.size(); ++i) {
        if (grained[i] == Surface.Pixels[i]) continue;
        ++changed;
        if (!speck[i]) ADD_FAILURE() << "changed off a speck at " << i % kWidth << "," << i / kWidth;
    }
    EXPECT_GT(changed, 0);
}

TEST_F(ChromePainterTest, PillButtonColoursFollowTheState) {
    const struct {
        std::uint8_t Pressed, Hovered;
        int R, G, B;
    } cases[] = {{0, 0, 247, 201, 72}, {0, 1, 255, 224, 116}, {1, 1, 218, 170, 35}};
    for (const auto& c : cases) {
        SettingsControlVisual pill = Control(D2D1::RectF(20, 20, 200, 60));
        pill.Emphasised = 1;
        pill.Pressed = c.Pressed;
        pill.Hovered = c.Hovered;
        HRESULT result = E_FAIL;
        Surface.Frame([&] { result = Painter.DrawControlRow(CardContext(), pill, false); });
        EXPECT_EQ(result, S_OK);
        ExpectColour(Surface.At(30, 40), c.R, c.G, c.B, 255, 1, "pill");
    }
}

TEST_F(ChromePainterTest, ModernControlShadowBadgeDotAndCheckBox) {
    SettingsPaintContext context = CardContext();
    // A pressed control has no shadow below it.
    for (std::uint8_t pressed : {0, 1}) {
        SettingsControlVisual button = Control(D2D1::RectF(20, 20, 200, 60));
        button.Pressed = pressed;
        Surface.Frame([&] { EXPECT_EQ(Painter.DrawControlRow(context, button, false), S_OK); });
        if (pressed) {
            EXPECT_EQ(Surface.At(110, 61).A, 0);
        } else {
            EXPECT_GT(Surface.At(110, 61).A, 0);
        }
    }

    // The veil: nothing at dark mode 0 (position 0 has no tint), black at 0.66 under a grey tint at 100.
    for (std::int32_t dark : {0, 100}) {
        context.DarkModePercent = dark;
        Surface.Frame(
            [&] { EXPECT_EQ(Painter.DrawControlRow(context, Control(D2D1::RectF(20, 20, 200, 60)), false), S_OK); });
        const Pixel p = Surface.At(110, 40);
        if (dark) {
            EXPECT_GE(p.A, 168);
        } else {
            EXPECT_LT(p.A, 20);  // the shadow stack under the control only
        }
    }
    context.DarkModePercent = 0;

    // The badge dot sits at right - 19u only when it fits.
    const struct {
        D2D1_RECT_F Bounds;
        bool Dot;
    } badges[] = {{D2D1::RectF(20, 20, 200, 60), true},
                  {D2D1::RectF(20, 20, 30, 60), false},
                  {D2D1::RectF(20, 20, 200, 25), false}};
    for (const auto& c : badges) {
        SettingsControlVisual choice = Control(c.Bounds);
        choice.Checked = 1;
        choice.ChoiceBadge = 1;
        Surface.Frame([&] { EXPECT_EQ(Painter.DrawControlRow(context, choice, false), S_OK); });
        const Pixel p = Surface.At(c.Bounds.right - 19.0f, (c.Bounds.top + c.Bounds.bottom) / 2);
        const bool green = p.G > 200 && p.R < 120 && p.A > 200;
        EXPECT_EQ(green, c.Dot) << c.Bounds.right << " " << c.Bounds.bottom;
    }

    // A checked check box fills its box with the interface colour; unchecked leaves it clear.
    context.ColorPosition = 1000;  // red
    Pixel inside[2];
    for (std::uint8_t checked : {0, 1}) {
        SettingsControlVisual box = Control(D2D1::RectF(20, 20, 200, 44));
        box.Checked = checked;
        Surface.Frame([&] { EXPECT_EQ(Painter.DrawControlRow(context, box, true), S_OK); });
        inside[checked] = Surface.At(33, 32);  // the box: left 26.75, side 12.75, centred at y 32
    }
    EXPECT_GT(inside[1].R, inside[0].R + 60);
    EXPECT_GT(inside[1].A, inside[0].A + 60);
}

TEST_F(ChromePainterTest, SlidersPlaceThumbsFillAndHueBand) {
    SettingsPaintContext context = CardContext();
    const D2D1_RECT_F row = D2D1::RectF(20, 60, 220, 90);  // cy = 76
    // Value slider: the filled part ends just right of the thumb at the minimum, at right - 8 at the maximum.
    const struct {
        std::int32_t Value, Minimum, Maximum;
        float FilledTo;  // a point inside the filled part
        float ClearAt;   // a point of the track past it
    } values[] = {{0, 0, 100, 36, 60}, {100, 0, 100, 205, -1}, {5, 5, 5, 36, 60}, {-7, 10, 0, 36, 60}};
    for (const auto& c : values) {
        HRESULT result = E_FAIL;
        Surface.Frame([&] {
            result = Painter.DrawValueSliderRow(context, row, L"Opacity", c.Value, c.Minimum, c.Maximum, false, L"");
        });
        EXPECT_EQ(result, S_OK);
        const int filled = Surface.At(c.FilledTo, 76).G;
        EXPECT_GT(filled, 30) << c.Value;
        if (c.ClearAt > 0) {
            EXPECT_LT(Surface.At(c.ClearAt, 76).G, filled - 15) << c.Value;
        }
    }

    // Colour slider: the band runs from magenta to red, its caps in the colours of 0 (white) and
    // 1000 (red); x 29 is the left cap left of the band; positions outside 0..1000 put
    // the tinted thumb at the track's ends (rows 72..73 hold the thumb but not the band).
    Surface.Frame([&] { EXPECT_EQ(Painter.DrawColorSliderRow(context, row, 500, 100, false), S_OK); });
    const Pixel white = Surface.At(29, 76), magenta = Surface.At(40, 76), red = Surface.At(208, 76);
    EXPECT_LT(std::abs(white.R - white.G), 20);
    EXPECT_GT(red.R, red.G + 60);
    EXPECT_GT(magenta.B, magenta.G + 60);
    const struct {
        std::int32_t Position;
        float ThumbX;
        bool Red;
    } thumbs[] = {{-5, 39.5f, false}, {1200, 200.5f, true}};
    for (const auto& c : thumbs) {
        Surface.Frame([&] { EXPECT_EQ(Painter.DrawColorSliderRow(context, row, c.Position, 100, false), S_OK); });
        const Pixel thumb = Surface.At(c.ThumbX, 72.5f), track = Surface.At(110, 72.5f);
        EXPECT_GT(thumb.A, track.A + 20) << c.Position;
        EXPECT_EQ(thumb.R > thumb.G + 10, c.Red) << c.Position;
    }
}

TEST_F(ChromePainterTest, CloseButtonAndFocusRing) {
    SettingsPaintContext context = CardContext();
    context.Modern = 0;
    const D2D1_RECT_F rect = D2D1::RectF(20, 20, 60, 60);
    // Classic: the hover disc only while hovered; pressed without hover draws neither state.
    const struct {
        bool Hovered, Pressed;
        int Alpha;
    } cases[] = {{false, false, 0}, {true, false, 26}, {true, true, 46}, {false, true, 0}};
    for (const auto& c : cases) {
        Surface.Frame([&] { EXPECT_EQ(Painter.DrawSettingsCloseButton(context, rect, c.Hovered, c.Pressed), S_OK); });
        EXPECT_NEAR(Surface.At(28, 40).A, c.Alpha, 2) << c.Hovered << c.Pressed;  // off the cross, inside the disc
        EXPECT_GT(Surface.At(40, 40).A, 200);                                     // the cross's centre
    }

    Surface.Frame([&] { EXPECT_EQ(Painter.DrawSettingsRow(context, D2D1::RectF(20, 20, 120, 60)), S_OK); });
    ExpectColour(Surface.At(70, 21.5f), 156 * 235 / 255, 215 * 235 / 255, 235, 235, 4, "focus ring");
    EXPECT_EQ(Surface.At(70, 40).A, 0);
}

TEST_F(ChromePainterTest, FittedTextStaysInsideItsRectangle) {
    const D2D1_RECT_F rect = D2D1::RectF(40, 40, 120, 70);
    Surface.Frame([&] {
        Painter.DrawFittedText(L"A label far wider than its rectangle", rect, 40.0f, D2D1::ColorF(1, 1, 1, 1), false);
    });
    int inside = 0, outside = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            if (Surface.At(static_cast<float>(x), static_cast<float>(y)).A == 0) continue;
            (x >= 40 && x < 120 && y >= 40 && y < 70 ? inside : outside)++;
        }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(inside, 20);
    // Empty text and a rectangle without height draw nothing.
    Surface.Frame([&] {
        Painter.DrawFittedText(L"", rect, 13.0f, D2D1::ColorF(1, 1, 1, 1), false);
        Painter.DrawFittedText(L"Text", D2D1::RectF(40, 40, 120, 40), 13.0f, D2D1::ColorF(1, 1, 1, 1), true);
    });
    EXPECT_TRUE(Surface.AllClear());
}

TEST_F(ChromePainterTest, AFailedTextFormatFailsEveryDrawUntilALaterCallMakesIt) {
    Painter.ReleaseDeviceResources();
    TextFactoryWrapper factory(Surface.TextFactory.Get());
    const struct {
        int FailCall;
        HRESULT Error;
    } cases[] = {{1, E_OUTOFMEMORY}, {2, DWRITE_E_NOFONT}};
    for (const auto& c : cases) {
        factory.FormatCalls = 0;
        factory.FailFormatCall = c.FailCall;
        factory.FailWith = c.Error;
        EXPECT_EQ(Painter.AttachContext(Surface.Context.Get(), &factory), c.Error);
        EXPECT_EQ(Painter.TextFormat(1), nullptr);
        HRESULT page = S_OK, row = S_OK;
        factory.FailFormatCall = factory.FormatCalls + 1;  // the next attempt fails again
        Surface.Frame([&] {
            page = Painter.DrawSettingsPage(CardContext());
            factory.FailFormatCall = factory.FormatCalls + 1;
            row = Painter.DrawValueSliderRow(CardContext(), D2D1::RectF(20, 60, 220, 90), L"Opacity", 5, 0, 10, false,
                                             L"");
        });
        EXPECT_EQ(page, c.Error);
        EXPECT_EQ(row, c.Error);
        EXPECT_TRUE(Surface.AllClear());
        factory.FailFormatCall = 0;
        EXPECT_EQ(Painter.EnsureTextFormats(), S_OK);
        EXPECT_NE(Painter.TextFormat(1), nullptr);
        Painter.ReleaseDeviceResources();
    }
    EXPECT_EQ(factory.References, 1u);  // every reference the painter took is given back
}

TEST_F(ChromePainterTest, TheSameContextWithAnotherFactoryKeepsItsResources) {
    TextFactoryWrapper factory(Surface.TextFactory.Get());
    ID2D1SolidColorBrush* brush = Painter.Brush();
    EXPECT_EQ(Painter.AttachContext(Surface.Context.Get(), &factory), S_OK);
    EXPECT_EQ(Painter.TextFactory(), &factory);
    EXPECT_EQ(Painter.Brush(), brush);
    EXPECT_EQ(factory.FormatCalls, 0);
    EXPECT_EQ(factory.References, 2u);
    Painter.ReleaseDeviceResources();
    EXPECT_EQ(factory.References, 1u);
}

TEST_F(ChromePainterTest, MissingFamilyAndVeryLongTextsDrawWithoutFailing) {
    // A missing family: DirectWrite makes the format but measures nothing; the text neither
    // shrinks nor breaks the frame.
    Painter.ReleaseDeviceResources();
    TextFactoryWrapper factory(Surface.TextFactory.Get());
    factory.MissingFamily = true;
    ASSERT_EQ(Painter.AttachContext(Surface.Context.Get(), &factory), S_OK);
    SettingsControlVisual button = Control(D2D1::RectF(20, 20, 200, 60));
    button.Label = L"Hardware decoding";
    HRESULT result = E_FAIL;
    EXPECT_EQ(Surface.Frame([&] { result = Painter.DrawControlRow(CardContext(), button, false); }), S_OK);
    EXPECT_EQ(result, S_OK);
    Painter.ReleaseDeviceResources();

    // 32767 units of text: clipped to the rectangle.
    ASSERT_EQ(Painter.AttachContext(Surface.Context.Get(), Surface.TextFactory.Get()), S_OK);
    const std::wstring longText(32767, L'W');
    EXPECT_EQ(Surface.Frame([&] {
        Painter.DrawFittedText(longText, D2D1::RectF(40, 40, 120, 70), 13.0f, D2D1::ColorF(1, 1, 1, 1), false);
    }),
              S_OK);
    for (int x = 0; x < kWidth; ++x) EXPECT_EQ(Surface.At(static_cast<float>(x), 75).A, 0);
}

TEST_F(ChromePainterTest, LengthsFollowTheDisplayScaleAndLayoutFactor) {
    // The focus ring is inset by u = scale x factor and is 2u wide: its top edge lies at top + u.
    const struct {
        float Scale, Factor, RingY, ClearY;
    } cases[] = {{1.0f, 1.0f, 21.5f, 24.5f}, {1.5f, 1.0f, 22.0f, 25.5f}, {1.5f, 0.3f, 20.8f, 23.5f}};
    for (const auto& c : cases) {
        SettingsPaintContext context = CardContext();
        context.Scale = c.Scale;
        context.LayoutFactor = c.Factor;
        Surface.Frame([&] { EXPECT_EQ(Painter.DrawSettingsRow(context, D2D1::RectF(20, 20, 120, 80)), S_OK); });
        EXPECT_GT(Surface.At(70, c.RingY).A, 180) << c.Scale << " " << c.Factor;
        EXPECT_LT(Surface.At(70, c.ClearY).A, 40) << c.Scale << " " << c.Factor;
    }
}

TEST_F(ChromePainterTest, CurvedConnectorIsBrightestInTheMiddleOfItsRun) {
    // A straight run from x 20 to 220: the gradient follows it, clear at the ends, brightest midway.
    const D2D1_POINT_2F p0{20, 50}, p1{60, 50}, c1{90, 50}, c2{150, 50}, p2{180, 50}, p3{220, 50};
    ASSERT_EQ(Surface.Frame([&] { DrawCurvedConnector(Painter, 2.2f, 1.3f, p0, p1, c1, c2, p2, p3); }), S_OK);
    EXPECT_GT(Surface.At(120, 50).A, 100);
    EXPECT_LT(Surface.At(21, 50).A, 10);
    EXPECT_LT(Surface.At(219, 50).A, 10);
    EXPECT_GT(Surface.At(120, 50).A, Surface.At(60, 50).A);
    EXPECT_EQ(Surface.At(120, 55).A, 0);
    EXPECT_FLOAT_EQ(Painter.SheenBrush()->GetOpacity(), 1.0f);

    // Without a painter context the connector draws nothing and does not crash.
    ChromePainter detached;
    DrawCurvedConnector(detached, 2.2f, 1.3f, p0, p1, c1, c2, p2, p3);
}

TEST_F(ChromePainterTest, ClassicControlsFillByState) {
    SettingsPaintContext context = CardContext();
    context.Modern = 0;
    const struct {
        bool CheckBox;
        std::uint8_t Pressed, Checked, Hovered;
        int Alpha;
    } cases[] = {
        {false, 1, 1, 1, 61}, {false, 0, 1, 1, 41}, {false, 0, 0, 1, 26},
        {false, 0, 0, 0, 15}, {true, 0, 0, 1, 24},  {true, 0, 0, 0, 13},
    };
    for (const auto& c : cases) {
        SettingsControlVisual visual = Control(D2D1::RectF(20, 20, 200, 44));
        visual.Pressed = c.Pressed;
        visual.Checked = c.Checked;
        visual.Hovered = c.Hovered;
        Surface.Frame([&] { EXPECT_EQ(Painter.DrawControlRow(context, visual, c.CheckBox), S_OK); });
        // White fills, so alpha and colour agree in premultiplied form.
        const Pixel p = Surface.At(180, 32);
        EXPECT_NEAR(p.A, c.Alpha, 2) << c.CheckBox << int{c.Pressed} << int{c.Checked} << int{c.Hovered};
        EXPECT_NEAR(p.R, c.Alpha, 2);
    }
}

TEST_F(ChromePainterTest, HugeRectanglesAndOddSettingsStillEndTheFrame) {
    // Sides of 1e30 are positive: drawn, with the grain count clamped before it becomes an integer.
    SettingsPaintContext context = CardContext();
    context.CardRect = D2D1::RectF(-1e30f, -1e30f, 1e30f, 1e30f);
    context.MatteGlassPercent = context.HaloPercent = 100;
    context.SaturationPercent = 0;
    HRESULT page = E_FAIL, row = E_FAIL, colour = E_FAIL, value = E_FAIL;
    EXPECT_EQ(Surface.Frame([&] {
        page = Painter.DrawSettingsPage(context);
        row = Painter.DrawControlRow(context, Control(context.CardRect), true);
        colour = Painter.DrawColorSliderRow(context, D2D1::RectF(20, 60, 220, 90), 1200, 0, true);
        value = Painter.DrawValueSliderRow(context, D2D1::RectF(20, 100, 220, 130), L"Halo", INT32_MIN, INT32_MAX,
                                           INT32_MIN, true, L"");
    }),
              S_OK);
    EXPECT_EQ(page, S_OK);
    EXPECT_EQ(row, S_OK);
    EXPECT_EQ(colour, S_OK);
    EXPECT_EQ(value, S_OK);
}
