// The interface colours as one table (function, arguments, colour), and every other user of
// the seven stops read on the stop rows: the viewer chrome's ramp and tint.
#include "chrome/GlassDrawing.h"
#include "chrome/ThemeColors.h"
#include "gallery/InterfaceColors.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <d2d1.h>

#include <algorithm>

namespace {

// Names the colour function a row exercises, so that functions with different parameters can share
// one table; Evaluate turns the name into the call.
enum class Fn { Palette, FromSetting, AccentFill, BlendFactor, BlendColor };

// One row of the table: the call to make and the colour it must give. The rows are filled by
// position, so the order of the fields is part of the table: a field moved or inserted here shifts
// the values of the rows without an error wherever the types still fit.
struct ColourCase {
    Fn Function;
    // Whole numbers as a setting would hold them. Rows go outside the valid ranges on purpose, for
    // example -50 and 1200, because the functions must clamp them themselves.
    int Position, Saturation, Dark, Opacity;
    float Alpha;  // the fill's alpha or the factor's base
    bool Flag;    // hot or unscaled
    float R, G, B, A;
    const char* What;
};

// Makes the one call a row asks for and brings every result into the form of a colour, so that a
// single set of four comparisons serves all the functions. Fields the chosen function does not use
// are ignored.
D2D1_COLOR_F Evaluate(const ColourCase& c) {
    const AccentRecord accent{c.Position, c.Saturation, c.Dark, c.Opacity};
    switch (c.Function) {
        case Fn::Palette:
            return InterfaceColorPalette(c.Position);
        case Fn::FromSetting:
            // Differs from the palette near the start: settings 1 and 166 both give full magenta,
            // where the palette at 83 is still half white.
            return InterfaceColorFromSetting(c.Position, c.Saturation);
        case Fn::AccentFill:
            // The weak start of the scale shows in the alpha here, not in the colour: at position
            // 83 an alpha of 0.5 drops to 0.248125 while the colour is already full magenta.
            return InterfaceAccentFill(c.Position, c.Saturation, c.Dark, c.Alpha);
        case Fn::BlendFactor:
            // A factor is a single number, so it travels in the alpha and the three colour
            // channels stay 0, as the rows expect.
            return {0, 0, 0, AccentBlendFactor(c.Alpha, accent, c.Flag)};
        case Fn::BlendColor:
            // The flag means hot here and raises the alpha from 0.7824 to 0.8782 with the colour
            // unchanged. The record's opacity has no effect on this result: the last row has
            // opacity 0 and still expects 0.8782.
            return AccentBlendColor(c.Flag, accent);
    }
    // Reached only by a value that is not one of the enumerators. With no default label, a
    // compiler can still warn when a new enumerator lacks its case.
    return {};
}

// Expected values from the palette rules worked in double precision; a factor is the alpha.
TEST(InterfaceColors, EveryFunctionFollowsTheStopsAndClampsItsArguments) {
    // Arguments that Evaluate does not pass on are 0. At 83 the palette is 83 x 6 / 1000 = 0.498
    // of the way from white to magenta, so green is 1 - 0.498 = 0.502. Red has the grey 0.3608, so
    // saturation 10 gives 0.1 x 1 + 0.9 x 0.3608 = 0.4247. Opacity 1200 counts as 228 %, which
    // makes 0.3 into 0.684. The light red blend takes 0.72 of red and 0.28 of the neutral colour:
    // 0.72 + 0.28 x 0.1882 = 0.7727.
    const ColourCase cases[] = {
        {Fn::Palette, 1000, 0, 0, 0, 0.0f, false, 1, 0.1882353f, 0.1882353f, 1, "red at the end"},
        {Fn::Palette, 1200, 0, 0, 0, 0.0f, false, 1, 0.1882353f, 0.1882353f, 1, "above the end"},
        {Fn::Palette, 500, 0, 0, 0, 0.0f, false, 0, 0.8666667f, 0.9215686f, 1, "exactly the cyan stop"},
        {Fn::Palette, 250, 0, 0, 0, 0.0f, false, 0.5941176f, 0.1470588f, 1, 1, "halfway magenta to blue"},
        {Fn::Palette, 0, 0, 0, 0, 0.0f, false, 1, 1, 1, 1, "white"},
        {Fn::Palette, -5, 0, 0, 0, 0.0f, false, 1, 1, 1, 1, "below 0"},
        {Fn::Palette, -50, 0, 0, 0, 0.0f, false, 1, 1, 1, 1, "far below 0"},
        {Fn::Palette, 83, 0, 0, 0, 0.0f, false, 1, 0.502f, 1, 1, "half of the first sixth"},
        {Fn::FromSetting, 0, 100, 0, 0, 0.0f, false, 1, 1, 1, 1, "position 0 is white"},
        {Fn::FromSetting, 1, 100, 0, 0, 0.0f, false, 1, 0, 1, 1, "magenta from 1"},
        {Fn::FromSetting, 166, 100, 0, 0, 0.0f, false, 1, 0, 1, 1, "to 166"},
        {Fn::FromSetting, 167, 100, 0, 0, 0.0f, false, 0.9983765f, 0.0005882f, 1, 1, "the palette from 167"},
        {Fn::FromSetting, 1000, 5, 0, 0, 0.0f, false, 0.4247348f, 0.3435584f, 0.3435584f, 1, "saturation 5 acts as 10"},
        {Fn::FromSetting, 1000, 10, 0, 0, 0.0f, false, 0.4247348f, 0.3435584f, 0.3435584f, 1, "saturation 10"},
        {Fn::FromSetting, 1000, 0, 0, 0, 0.0f, false, 0.4247348f, 0.3435584f, 0.3435584f, 1, "saturation 0 acts as 10"},
        {Fn::FromSetting, 1000, -50, 0, 0, 0.0f, false, 0.4247348f, 0.3435584f, 0.3435584f, 1, "negative saturation"},
        {Fn::FromSetting, 1000, 1000, 0, 0, 0.0f, false, 1, 0.1882353f, 0.1882353f, 1, "saturation 1000 acts as 100"},
        {Fn::FromSetting, 1200, 1200, 0, 0, 0.0f, false, 1, 0.1882353f, 0.1882353f, 1, "both above range"},
        {Fn::FromSetting, -50, 100, 0, 0, 0.0f, false, 1, 1, 1, 1, "below 0 is white"},
        {Fn::FromSetting, 500, 50, 0, 0, 0.0f, false, 0.3431886f, 0.776522f, 0.8039729f, 1, "half saturation"},
        {Fn::AccentFill, 0, 100, 0, 0, 0.5f, false, 0, 0, 0, 0, "no tint at position 0"},
        {Fn::AccentFill, -3, 100, 0, 0, 1.0f, false, 0, 0, 0, 0, "nor below"},
        {Fn::AccentFill, 1000, 100, 0, 0, 0.5f, false, 1, 0.1882353f, 0.1882353f, 0.5f, "full tint"},
        {Fn::AccentFill, 83, 100, 0, 0, 0.5f, false, 1, 0, 1, 0.248125f, "fading in, magenta"},
        {Fn::AccentFill, 500, 100, 100, 0, 0.1f, false, 0.028f, 0.028f, 0.028f, 0.435f, "full dark mode"},
        {Fn::AccentFill, 0, 100, 1, 0, 0.5f, false, 0.3798951f, 0.3798951f, 0.3798951f, 0.4600596f, "dark 1 is grey"},
        {Fn::AccentFill, 0, 100, 100, 0, 1.0f, false, 0.028f, 0.028f, 0.028f, 0.66f, "the alpha ceiling"},
        {Fn::AccentFill, 1200, 100, 0, 0, 0.5f, false, 1, 0.1882353f, 0.1882353f, 0.5f, "above the end"},
        {Fn::AccentFill, 1000, 100, 1000, 0, 0.5f, false, 0.028f, 0.028f, 0.028f, 0.66f, "dark 1000 acts as 100"},
        {Fn::AccentFill, 1000, 100, -50, 0, 0.5f, false, 1, 0.1882353f, 0.1882353f, 0.5f, "negative dark is light"},
        {Fn::AccentFill, 1000, 0, 0, 0, 1.0f, false, 0.4247348f, 0.3435584f, 0.3435584f, 1, "saturation 0"},
        {Fn::AccentFill, -50, 100, 0, 0, 1.0f, false, 0, 0, 0, 0, "far below 0"},
        {Fn::BlendFactor, 0, 0, 0, 100, 0.92f, false, 0, 0, 0, 0.92f, "opacity 100"},
        {Fn::BlendFactor, 0, 0, 0, 50, 0.92f, false, 0, 0, 0, 0.46f, "half opacity"},
        {Fn::BlendFactor, 0, 0, 0, -50, 0.92f, false, 0, 0, 0, 0.046f, "opacity floor 5 %"},
        {Fn::BlendFactor, 0, 0, 0, 0, 0.92f, false, 0, 0, 0, 0.046f, "opacity 0 at the floor"},
        {Fn::BlendFactor, 0, 0, 0, 1000, 0.92f, false, 0, 0, 0, 1, "opacity 1000 capped"},
        {Fn::BlendFactor, 0, 0, 0, 1200, 0.3f, false, 0, 0, 0, 0.684f, "opacity cap 228 %"},
        {Fn::BlendFactor, 0, 0, 0, -50, 0.92f, true, 0, 0, 0, 0.92f, "unscaled ignores opacity"},
        {Fn::BlendFactor, 0, 0, 0, 100, 1.5f, true, 0, 0, 0, 1, "clamped to 1"},
        {Fn::BlendColor, 1000, 100, 0, 100, 0.0f, false, 0.7727059f, 0.1948235f, 0.206902f, 0.7824f, "light, red"},
        {Fn::BlendColor, 1000, 100, 0, 100, 0.0f, true, 0.7727059f, 0.1948235f, 0.206902f, 0.8782f, "hot, red"},
        {Fn::BlendColor, 500, 100, 50, 100, 0.0f, false, 0.1882353f, 0.2117647f, 0.254902f, 0.7824f,
         "dark mode: neutral"},
        {Fn::BlendColor, 500, 100, 1, 100, 0.0f, true, 0.1882353f, 0.2117647f, 0.254902f, 0.8782f,
         "dark mode hot: neutral"},
        {Fn::BlendColor, 0, 100, 0, 100, 0.0f, false, 0.1882353f, 0.2117647f, 0.254902f, 0.7824f,
         "position 0: neutral"},
        {Fn::BlendColor, -50, 100, 0, 100, 0.0f, false, 0.1882353f, 0.2117647f, 0.254902f, 0.7824f, "below 0: neutral"},
        {Fn::BlendColor, 83, 100, 0, 100, 0.0f, false, 0.6087984f, 0.1020526f, 0.6409261f, 0.7824f, "fading in"},
        {Fn::BlendColor, 1200, 1200, -50, 1200, 0.0f, false, 0.7727059f, 0.1948235f, 0.206902f, 0.7824f,
         "all above range, dark below"},
        {Fn::BlendColor, 1000, 0, 0, 0, 0.0f, true, 0.358515f, 0.3066561f, 0.3187346f, 0.8782f, "saturation 0"},
    };
    for (const ColourCase& c : cases) {
        const D2D1_COLOR_F colour = Evaluate(c);
        // EXPECT lets the remaining channels and rows run after a mismatch, and the row's text
        // tells which one failed. The tolerance is far below one step of an 8-bit channel, about
        // 0.0039, so a result rounded to such steps would generally not pass.
        EXPECT_NEAR(colour.r, c.R, 1e-5f) << c.What;
        EXPECT_NEAR(colour.g, c.G, 1e-5f) << c.What;
        EXPECT_NEAR(colour.b, c.B, 1e-5f) << c.What;
        EXPECT_NEAR(colour.a, c.A, 1e-5f) << c.What;
    }
}

// The stops sit at i x 1000 / 6; the positions are the nearest whole ones, so the rows
// between exact stops lean a little toward the next.
TEST(InterfaceColors, TheChromeRampAndTintReadTheSameStops) {
    // Position 167 is 167 x 6 / 1000 = 1.002 stops along, so it has gone 0.002 of the way from
    // magenta to blue: red is 255 - 0.002 x 207 = 254.586 and green 0.002 x 75 = 0.15.
    const struct {
        int Position;
        float R, G, B;  // 0..255
    } stops[] = {
        {0, 255, 255, 255},  {167, 254.586f, 0.15f, 255},      {333, 48.414f, 74.85f, 255},
        {500, 0, 221, 235},  {667, 33.444f, 217.02f, 90.966f}, {833, 254.556f, 226.98f, 74.034f},
        {1000, 255, 48, 48},
    };
    // The first test's tolerance carried over to the 0 to 255 scale, about 0.00255.
    constexpr float kTolerance = 255 * 1e-5f;
    for (const auto& s : stops) {
        const D2D1_COLOR_F palette = InterfaceColorPalette(s.Position);
        EXPECT_NEAR(palette.r * 255, s.R, kTolerance) << s.Position;
        EXPECT_NEAR(palette.g * 255, s.G, kTolerance) << s.Position;
        EXPECT_NEAR(palette.b * 255, s.B, kTolerance) << s.Position;

        // The ramp already counts in 0 to 255, so unlike the palette it is compared without
        // scaling.
        const RampColor ramp = ColorRampForLevel(s.Position);
        EXPECT_NEAR(ramp.Red, s.R, kTolerance) << s.Position;
        EXPECT_NEAR(ramp.Green, s.G, kTolerance) << s.Position;
        EXPECT_NEAR(ramp.Blue, s.B, kTolerance) << s.Position;

        // The chrome's tint moves from its base (25, 39, 57) toward the stop by 28 % at full strength.
        const float strength = std::min(s.Position / 167.0f, 1.0f) * 0.28f;
        const InterfaceColor tint = ComputeInterfaceColor(s.Position, 100, 0);
        // At position 0 the strength is 0 and the base colour itself is expected, so white never
        // mixes in. From 167 on the strength stays 0.28: at 500 red is 25 - 25 x 0.28 = 18 and
        // green 39 + 182 x 0.28 = 89.96.
        EXPECT_NEAR(tint.Red, 25 + (s.R - 25) * strength, kTolerance) << s.Position;
        EXPECT_NEAR(tint.Green, 39 + (s.G - 39) * strength, kTolerance) << s.Position;
        EXPECT_NEAR(tint.Blue, 57 + (s.B - 57) * strength, kTolerance) << s.Position;
    }
}

}  // namespace
