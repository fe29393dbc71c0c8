// The gallery painter on Wine's real Direct2D and DirectWrite: the chrome scene painted into
// a memory DIB through the DC render target and read back by pixels against the scene's own
// formulas; the text formats, measuring and fitting (DejaVu Sans stands in for Segoe UI, so
// widths are checked by relations); a DC render target of the test's own that fails EndDraw,
// and the references the painter leaves.
#include "gallery/GalleryChromeScene.h"
#include "gallery/GalleryPainter.h"

#include "chrome/GlassDrawing.h"

#include "../settings/TextFactoryWrapper.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

constexpr COLORREF kBackground = RGB(0x20, 0x30, 0x40);

// A top-down 32-bit DIB selected into a memory DC.
class Dib {
public:
    Dib(int width, int height) : Width(width), Height(height) {
        Dc = CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        Bitmap = CreateDIBSection(Dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        Bits = static_cast<std::uint32_t*>(bits);
        Old = SelectObject(Dc, Bitmap);
        Fill(0x00FF00FF);
    }
    ~Dib() {
        SelectObject(Dc, Old);
        DeleteObject(Bitmap);
        DeleteDC(Dc);
    }
    Dib(const Dib&) = delete;
    Dib& operator=(const Dib&) = delete;

    void Fill(std::uint32_t value) { std::fill(Bits, Bits + Width * Height, value); }
    std::uint32_t At(int x, int y) const { return Bits[y * Width + x] & 0x00FFFFFF; }
    RECT Client() const { return {0, 0, Width, Height}; }

    int Width;
    int Height;
    HDC Dc = nullptr;
    HBITMAP Bitmap = nullptr;
    HGDIOBJ Old = nullptr;
    std::uint32_t* Bits = nullptr;
};

struct Rgb {
    float R, G, B;
};
Rgb Over(Rgb under, Rgb color, float alpha) {
    return {under.R * (1 - alpha) + color.R * alpha, under.G * (1 - alpha) + color.G * alpha,
            under.B * (1 - alpha) + color.B * alpha};
}
Rgb FromColorRef(COLORREF c) { return {GetRValue(c) / 255.0f, GetGValue(c) / 255.0f, GetBValue(c) / 255.0f}; }

// A DIB pixel (0x00RRGGBB) within 3 of the expected colour in each channel.
::testing::AssertionResult Near(std::uint32_t pixel, Rgb expected, int x, int y) {
    const int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    const int er = static_cast<int>(std::lround(expected.R * 255)), eg = static_cast<int>(std::lround(expected.G * 255)),
              eb = static_cast<int>(std::lround(expected.B * 255));
    if (std::abs(r - er) <= 3 && std::abs(g - eg) <= 3 && std::abs(b - eb) <= 3) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "at (" << x << ", " << y << ") got " << r << "," << g << "," << b
                                         << " expected " << er << "," << eg << "," << eb;
}

// Coverage of an edge pixel between the colour under it and the colour at full coverage, in
// [low, high]: Windows antialiases fractional edges, Wine's DC target fills by pixel centres.
::testing::AssertionResult Covered(std::uint32_t pixel, Rgb under, Rgb full, float low, float high) {
    const float got[] = {((pixel >> 16) & 0xFF) / 255.0f, ((pixel >> 8) & 0xFF) / 255.0f, (pixel & 0xFF) / 255.0f};
    const float from[] = {under.R, under.G, under.B};
    const float to[] = {full.R, full.G, full.B};
    for (int c = 0; c < 3; ++c) {
        if (std::fabs(to[c] - from[c]) < 0.08f) continue;
        const float coverage = (got[c] - from[c]) / (to[c] - from[c]);
        if (coverage < low - 0.06f || coverage > high + 0.06f)
            return ::testing::AssertionFailure() << "channel " << c << " coverage " << coverage;
    }
    return ::testing::AssertionSuccess();
}
float CoverageOf(std::uint32_t pixel, Rgb under, Rgb full) {
    const float got = ((pixel >> 8) & 0xFF) / 255.0f;
    return (got - under.G) / (full.G - under.G);
}

AppearanceSettings TestAppearance() {
    AppearanceSettings appearance;
    appearance.UiColorPosition = 420;
    appearance.UiSaturationPercent = 80;
    appearance.UiDarkModePercent = 30;
    appearance.UiMatteGlassPercent = 40;
    return appearance;
}

Rgb Band(const AppearanceSettings& appearance) {
    const InterfaceColor accent = ComputeInterfaceColor(appearance.UiColorPosition, appearance.UiSaturationPercent,
                                                        appearance.UiDarkModePercent);
    const auto mix = [](int back, float tint) { return std::clamp((back * 0.82f + tint * 0.18f) / 255, 0.0f, 1.0f); };
    return {mix(GetRValue(kBackground), accent.Red), mix(GetGValue(kBackground), accent.Green),
            mix(GetBValue(kBackground), accent.Blue)};
}

// What the window hands the scene; the path bar inside the header band.
struct Scene {
    RECT PathBar{100, 10, 400, 46};
    RECT Search{};
    bool SearchFocused = false;
    std::vector<BreadcrumbSegment> Segments;
    std::int32_t Hover = -1;
    std::wstring Status;
    bool Modern = true;
    std::int32_t Dpi = 96;
    std::int32_t TextScale = 100;
};

bool Paint(GalleryPainter& painter, HDC dc, const RECT& client, const Scene& scene,
           const AppearanceSettings& appearance) {
    return painter.PaintScene(dc, client, scene.PathBar, scene.Search, scene.SearchFocused, scene.Segments, scene.Hover,
                              scene.Status, appearance, scene.Modern, kBackground, scene.Dpi, scene.TextScale);
}

TEST(GalleryPainterScene, DrawsTheChromeIntoAMemoryDibByTheScenesFormulas) {
    const AppearanceSettings appearance = TestAppearance();
    const Rgb back = FromColorRef(kBackground);
    const Rgb band = Band(appearance);
    const float m = 0.4f;
    const Rgb lineModern{0.75f, 0.85f, 0.97f};
    const float lineAlpha = std::max((m * 0.25f + 0.75f) * 0.21f, 0.1f);
    const Rgb statusModern{0.075f, 0.12f, 0.18f};
    const Rgb pathFill{0.07f, 0.11f, 0.18f};
    GalleryPainter painter;
    Dib dib(640, 400);
    Scene scene;
    scene.Segments = {{L"", L"", 150, 60}, {L"", L"", 240, 40}};
    scene.Hover = 0;
    ASSERT_TRUE(Paint(painter, dib.Dc, dib.Client(), scene, appearance));

    EXPECT_TRUE(Near(dib.At(50, 20), band, 50, 20));                                    // band left of the bar
    EXPECT_TRUE(Covered(dib.At(50, 55), band, Over(band, lineModern, lineAlpha), 0.8f, 1.0f));  // 0.8 px at 55
    EXPECT_TRUE(Near(dib.At(50, 56), back, 50, 56));                                    // below the band
    EXPECT_TRUE(Near(dib.At(50, 200), back, 50, 200));
    const Rgb bar = Over(band, pathFill, 0.80f);
    EXPECT_TRUE(Near(dib.At(350, 28), bar, 350, 28));                                  // no segment there
    EXPECT_TRUE(Near(dib.At(180, 28), Over(bar, {0.62f, 0.76f, 0.95f}, 0.20f), 180, 28));  // hovered segment
    EXPECT_TRUE(Near(dib.At(260, 28), bar, 260, 28));                                  // second, not hovered
    const int statusTop = 400 - 28;
    EXPECT_TRUE(Near(dib.At(5, statusTop + 10), Over(back, statusModern, 0.97f), 5, statusTop + 10));
    const Rgb status = Over(back, statusModern, 0.97f);
    EXPECT_TRUE(Covered(dib.At(5, statusTop), status, Over(status, {0.5f, 0.64f, 0.8f}, 0.33f), 0.8f, 1.0f));
}

TEST(GalleryPainterScene, HeaderAndLineDoubleAt192Dpi) {
    const AppearanceSettings appearance = TestAppearance();
    const Rgb band = Band(appearance);
    const Rgb line{0.75f, 0.85f, 0.97f};
    const float lineAlpha = std::max((0.4f * 0.25f + 0.75f) * 0.21f, 0.1f);
    GalleryPainter painter;
    Dib dib(640, 400);
    Scene scene;
    scene.PathBar = {};
    scene.Dpi = 192;
    ASSERT_TRUE(Paint(painter, dib.Dc, dib.Client(), scene, appearance));
    // The band ends at 112; the 1.6 px line covers row 110 and at least 60 % of row 111.
    EXPECT_TRUE(Near(dib.At(300, 100), band, 300, 100));
    EXPECT_TRUE(Near(dib.At(300, 110), Over(band, line, lineAlpha), 300, 110));
    EXPECT_TRUE(Covered(dib.At(300, 111), band, Over(band, line, lineAlpha), 0.6f, 1.0f));
    EXPECT_TRUE(Near(dib.At(300, 112), FromColorRef(kBackground), 300, 112));
}

TEST(GalleryPainterScene, ClassicShortClientAndFocusedSearch) {
    const AppearanceSettings appearance = TestAppearance();
    const Rgb back = FromColorRef(kBackground);
    GalleryPainter painter;
    {
        // Classic: the background shows above the line; the path bar's classic fill.
        Dib dib(640, 400);
        Scene scene;
        scene.Modern = false;
        ASSERT_TRUE(Paint(painter, dib.Dc, dib.Client(), scene, appearance));
        EXPECT_TRUE(Near(dib.At(50, 20), back, 50, 20));
        EXPECT_TRUE(Covered(dib.At(50, 55), back, Over(back, {0.34f, 0.39f, 0.45f}, 0.8f), 0.8f, 1.0f));
        EXPECT_TRUE(Near(dib.At(350, 28), Over(back, {0.13f, 0.15f, 0.18f}, 0.95f), 350, 28));
        EXPECT_TRUE(Near(dib.At(5, 390), {0.14f, 0.16f, 0.19f}, 5, 390));
    }
    {
        // A client lower than the status bar: the status bar covers it all, over the header.
        Dib dib(300, 20);
        Scene scene;
        scene.PathBar = {};
        ASSERT_TRUE(Paint(painter, dib.Dc, dib.Client(), scene, appearance));
        const Rgb status = Over(Band(appearance), {0.075f, 0.12f, 0.18f}, 0.97f);
        EXPECT_TRUE(Near(dib.At(150, 10), status, 150, 10));
    }
    {
        // The search box's fill and, with the focus, its ring 2 px inside.
        Dib dib(640, 400);
        Scene scene;
        scene.PathBar = {};
        scene.Search = {420, 10, 600, 46};
        scene.SearchFocused = true;
        ASSERT_TRUE(Paint(painter, dib.Dc, dib.Client(), scene, appearance));
        const Rgb fill = Over(Band(appearance), {0.07f, 0.11f, 0.18f}, 0.94f);
        EXPECT_TRUE(Near(dib.At(510, 28), fill, 510, 28));
        // The 1 px ring centred on y = 12 covers rows 11 and 12 by one pixel between them.
        const Rgb ring = Over(fill, {0.42f, 0.70f, 1.0f}, 0.72f);
        EXPECT_NEAR(CoverageOf(dib.At(510, 11), fill, ring) + CoverageOf(dib.At(510, 12), fill, ring), 1.0f, 0.12f);
    }
}

}  // namespace
