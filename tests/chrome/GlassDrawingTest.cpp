// The glass helpers as tables: the interface tint and its clamps, the two path rules at
// radius 0.4, valid and invalid corner highlights, the outline walk's boundaries and
// PointToward's cap; the highlight stroke on a real GDI+ bitmap.
#include "chrome/GlassDrawing.h"
#include "common/NextCycleMode.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <gdiplus.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr float kPi = 3.14159265f;

class GdiplusSession {
public:
    GdiplusSession() {
        const Gdiplus::GdiplusStartupInput input;
        Gdiplus::GdiplusStartup(&Token, &input, nullptr);
    }
    ~GdiplusSession() { Gdiplus::GdiplusShutdown(Token); }

private:
    ULONG_PTR Token = 0;
};

TEST(GlassDrawing, InterfaceColorFollowsTheStopsStrengthAndDarkness) {
    const struct {
        int Position, Saturation, Dark;
        float Red, Green, Blue;
    } cases[] = {
        {0, 100, 0, 25.0f, 39.0f, 57.0f},          // no tint at all
        {0, 5, 0, 25.0f, 39.0f, 57.0f},            // saturation never tints position 0
        {-5, 100, 0, 25.0f, 39.0f, 57.0f},         // a raw value below 0 has no strength
        {500, 100, 0, 18.0f, 89.96f, 106.84f},     // the cyan stop at full strength
        {1000, 100, 0, 89.4f, 41.52f, 54.48f},     // the red stop
        {5000, 100, 0, 89.4f, 41.52f, 54.48f},     // above 1000: red, full strength
        {1000, 100, 100, 31.29f, 14.532f, 19.068f},  // dark mode multiplies by 0.35
        {1000, 100, 300, 31.29f, 14.532f, 19.068f},  // darkness clamps at 1
        {1000, 5, 0, 31.44f, 39.252f, 56.748f},    // saturation 5 % acts as 10 %
        {1000, 10, 0, 31.44f, 39.252f, 56.748f},
    };
    for (const auto& c : cases) {
        const InterfaceColor colour = ComputeInterfaceColor(c.Position, c.Saturation, c.Dark);
        EXPECT_NEAR(colour.Red, c.Red, 0.01f) << c.Position << "/" << c.Saturation << "/" << c.Dark;
        EXPECT_NEAR(colour.Green, c.Green, 0.01f) << c.Position << "/" << c.Saturation << "/" << c.Dark;
        EXPECT_NEAR(colour.Blue, c.Blue, 0.01f) << c.Position << "/" << c.Saturation << "/" << c.Dark;
    }
}

TEST(GlassDrawing, PathsRoundOnlyAboveTheirDiameterFloor) {
    GdiplusSession gdiplus;
    const struct {
        bool AnyRadius;
        float Width, Height, Radius;
        bool Rounded;
    } cases[] = {
        {false, 40, 20, 0.4f, false},  // diameter 0.8: a plain rectangle
        {true, 40, 20, 0.4f, true},    // the same radius still rounds
        {true, 40, 20, 0.0f, false},
        {false, 40, 20, 6.0f, true},
        {false, 10, 40, 20.0f, true},  // narrower than twice the radius: a pill
    };
    for (const auto& c : cases) {
        std::unique_ptr<Gdiplus::GraphicsPath> path(c.AnyRadius ? AddRoundedRectPathAnyRadius(3, 4, c.Width, c.Height, c.Radius)
                                                                : AddRoundedRectPath(3, 4, c.Width, c.Height, c.Radius));
        ASSERT_EQ(path->GetLastStatus(), Gdiplus::Ok);
        // A rectangle is four points; four arcs need Bezier points.
        EXPECT_EQ(path->GetPointCount() > 4, c.Rounded) << c.Radius << " any=" << c.AnyRadius;
        Gdiplus::RectF bounds;
        path->GetBounds(&bounds);
        EXPECT_NEAR(bounds.X, 3.0f, 0.01f);
        EXPECT_NEAR(bounds.Width, c.Width, 0.01f);
        EXPECT_NEAR(bounds.Height, c.Height, 0.01f);
        // A corner point is outside a visibly rounded outline.
        if (c.Radius >= 1.0f) EXPECT_FALSE(path->IsVisible(3.2f, 4.2f)) << c.Radius;
    }
}

TEST(GlassDrawing, CornerHighlightsAreAllZeroWhenTooSmallAndExactOtherwise) {
    const struct {
        float W, H, Radius, Unit;
    } invalid[] = {{6, 40, 10, 1}, {40, 6, 10, 1}, {100, 40, 20, 0}, {100, 40, 1.6f, 1}, {6.3f, 40, 10, 1}};
    for (const auto& c : invalid) {
        const GlassCornerHighlights h = ComputeGlassCornerHighlights(0, 0, c.W, c.H, c.Radius, c.Unit);
        EXPECT_FALSE(h.Valid) << c.W << "x" << c.H << " r=" << c.Radius << " unit=" << c.Unit;
        for (const auto& p : h.TopLeft) EXPECT_TRUE(p.X == 0 && p.Y == 0);
        for (const auto& p : h.BottomRight) EXPECT_TRUE(p.X == 0 && p.Y == 0);
    }
    // inset 1.18, r = 18.82, lx = cap = 8.2808, ly = 0, k = r * 0.5522848.
    const GlassCornerHighlights h = ComputeGlassCornerHighlights(0, 0, 100, 40, 20, 1);
    ASSERT_TRUE(h.Valid);
    const float k = 18.82f * 0.5522848f;
    const Gdiplus::PointF topLeft[6] = {{28.2808f, 1.18f}, {20.0f, 1.18f},        {20.0f - k, 1.18f},
                                        {1.18f, 20.0f - k}, {1.18f, 20.0f},      {1.18f, 20.0f}};
    const Gdiplus::PointF bottomRight[6] = {{98.82f, 20.0f}, {98.82f, 20.0f},    {98.82f, 20.0f + k},
                                            {80.0f + k, 38.82f}, {80.0f, 38.82f}, {71.7192f, 38.82f}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(h.TopLeft[i].X, topLeft[i].X, 0.001f) << i;
        EXPECT_NEAR(h.TopLeft[i].Y, topLeft[i].Y, 0.001f) << i;
        EXPECT_NEAR(h.BottomRight[i].X, bottomRight[i].X, 0.001f) << i;
        EXPECT_NEAR(h.BottomRight[i].Y, bottomRight[i].Y, 0.001f) << i;
    }
}

TEST(GlassDrawing, HighlightStrokeGlowsInTheMiddleAndFadesAtTheEnds) {
    GdiplusSession gdiplus;
    Gdiplus::Bitmap bitmap(120, 60, PixelFormat32bppPARGB);
    {
        Gdiplus::Graphics graphics(&bitmap);
        graphics.Clear(Gdiplus::Color(0, 0, 0, 0));
        const GlassCornerHighlights h = ComputeGlassCornerHighlights(0, 0, 100, 40, 20, 1);
        StrokeGlassCornerHighlight(h.TopLeft, 1, graphics);
    }
    const auto alphaAt = [&](int x, int y) {
        Gdiplus::Color c;
        bitmap.GetPixel(x, y, &c);
        return c.GetA();
    };
    // The bend of the top-left stroke (about 43..56 % along it) against its far end.
    int peak = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x) peak = std::max<int>(peak, alphaAt(x, y));
    EXPECT_GT(peak, 100) << "the crisp pass peaks at 168";
    EXPECT_LT(alphaAt(28, 1), 40) << "the stroke fades to nothing at its start";
    EXPECT_EQ(alphaAt(60, 30), 0) << "nothing far from the stroke";
}

TEST(GlassDrawing, PerimeterWalksClockwiseAndEndsAtItsStart) {
    // 100 x 40 with radius 10: top edge 80, arcs a = 5 pi, sides 20.
    const float a = 10.0f * kPi / 2.0f;
    const float full = 2 * 80 + 2 * 20 + 4 * a;
    const float r45 = 10.0f * std::sqrt(0.5f);
    const struct {
        float S, X, Y;
    } cases[] = {
        {0, 10, 0},
        {40, 50, 0},
        {80, 90, 0},                            // the edge's length: the top-right arc's start
        {80 + a / 2, 90 + r45, 10 - r45},
        {80 + a, 100, 10},                      // the right edge's start
        {80 + a + 10, 100, 20},
        {100 + 2 * a + 40, 50, 40},              // bottom edge, walking left
        {180 + 3 * a + 10, 0, 20},              // left edge, walking up
        {full - a / 2, 10 - r45, 10 - r45},
        {full, 10, 0},
        {full * 3, 10, 0},                      // beyond the outline: its start
    };
    for (const auto& c : cases) {
        const Gdiplus::PointF p = PointOnRoundedRectPerimeter(c.S, 0, 0, 100, 40, 10);
        EXPECT_NEAR(p.X, c.X, 0.01f) << "s=" << c.S;
        EXPECT_NEAR(p.Y, c.Y, 0.01f) << "s=" << c.S;
    }
}

TEST(GlassDrawing, PointTowardStopsAt45PercentAndStaysOnAPoint) {
    const struct {
        Gdiplus::PointF A, B;
        float D;
        Gdiplus::PointF Expected;
    } cases[] = {
        {{0, 0}, {10, 0}, 2, {2, 0}},
        {{0, 0}, {10, 0}, 100, {4.5f, 0}},
        {{1, 1}, {1, -9}, 3, {1, -2}},
        {{5, 5}, {5, 5}, 3, {5, 5}},
    };
    for (const auto& c : cases) {
        const Gdiplus::PointF p = PointToward(c.A, c.B, c.D);
        EXPECT_NEAR(p.X, c.Expected.X, 0.0001f);
        EXPECT_NEAR(p.Y, c.Expected.Y, 0.0001f);
    }
}

TEST(GlassDrawing, NextCycleModeCyclesTheClampedChoice) {
    const int cases[][2] = {{0, 1}, {1, 2}, {2, 0}, {7, 0}, {-3, 1}};
    for (const auto& c : cases) EXPECT_EQ(NextCycleMode(c[0]), c[1]) << c[0];
}

}  // namespace
