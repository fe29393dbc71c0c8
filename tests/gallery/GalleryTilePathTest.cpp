// The GDI tile path in memory DIBs, checked against the formulas worked here: the folder
// placeholder's shape and alphas, the blank picture, sizes that cannot be made, the toolbar
// glyphs by probe points, the caption fitting with and without a DC, and no GDI object left.
#include "common/TopDownDib.h"
#include "gallery/GalleryGeometry.h"
#include "gallery/GalleryTilePath.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// A memory DC over a top-down 32-bit DIB, cleared to 0.
class MemoryDib {
public:
    MemoryDib(int width, int height) : Width(width), Height(height) {
        const BITMAPINFO info = TopDownDibInfo(width, height);
        Bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&Bits), nullptr, 0);
        Dc = CreateCompatibleDC(nullptr);
        Old = SelectObject(Dc, Bitmap);
        std::fill_n(Bits, static_cast<std::size_t>(width) * height, 0u);
    }
    ~MemoryDib() {
        SelectObject(Dc, Old);
        DeleteDC(Dc);
        DeleteObject(Bitmap);
    }
    MemoryDib(const MemoryDib&) = delete;
    MemoryDib& operator=(const MemoryDib&) = delete;

    HDC Get() const { return Dc; }
    std::uint32_t At(int x, int y) const {
        GdiFlush();
        return Bits[static_cast<std::size_t>(y) * Width + x];
    }
    // Any pixel of the 3 x 3 block around (x, y) drawn: strokes land within a pixel of the rule.
    bool DrawnNear(int x, int y) const {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if ((At(x + dx, y + dy) & 0xFFFFFFu) != 0) return true;
        return false;
    }
    int DrawnOutside(const RECT& r) const {
        int count = 0;
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
                if ((x < r.left || x >= r.right || y < r.top || y >= r.bottom) && (At(x, y) & 0xFFFFFFu) != 0) ++count;
        return count;
    }
    int DrawnCount() const { return DrawnOutside(RECT{0, 0, 0, 0}); }

    const int Width, Height;

private:
    HBITMAP Bitmap = nullptr;
    std::uint32_t* Bits = nullptr;
    HDC Dc = nullptr;
    HGDIOBJ Old = nullptr;
};

std::vector<std::uint32_t> PixelsOf(HBITMAP bitmap) {
    DIBSECTION section{};
    if (GetObjectW(bitmap, sizeof(section), &section) != sizeof(section) || !section.dsBm.bmBits) return {};
    const auto* bits = static_cast<const std::uint32_t*>(section.dsBm.bmBits);
    return {bits, bits + static_cast<std::size_t>(section.dsBm.bmWidth) * section.dsBm.bmHeight};
}

DWORD GdiObjects() { return GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS); }

TEST(GalleryTilePath, FolderPlaceholderIsTheFilledFolderOpaqueInsideTransparentOutside) {
    // 156 x 93 at 96 dpi: S = clamp(min(59.52, 64.8), 25, 55) x 0.95 = 52.25;
    // F = min(S x 0.64 x 2.13323, 132.6) = 71.34; G = min(S x 0.506 x 2.13323, 78.12) = 56.40.
    const int w = 156, h = 93;
    const double s = std::clamp(std::min(h * 0.64, (24.0 + w) * 0.36), 25.0, 55.0) * 0.95;
    const double f = std::min(s * 0.64 * 2.13323, 0.85 * w), g = std::min(s * 0.506 * 2.13323, 0.84 * h);
    EXPECT_NEAR(s, 52.25, 1e-9);
    EXPECT_NEAR(f, 71.34, 0.005);
    EXPECT_NEAR(g, 56.40, 0.005);
    const double x0 = w / 2.0 - f / 2, x1 = w / 2.0 + f / 2, yc = 0.46 * h;
    const double yt = yc - g / 2, yb = yc - 0.34 * g, ye = yc + g / 2;

    const HBITMAP bitmap = CreateFolderPlaceholderBitmap(w, h, 96);
    ASSERT_NE(bitmap, nullptr);
    const std::vector<std::uint32_t> pixels = PixelsOf(bitmap);
    ASSERT_EQ(pixels.size(), std::size_t{w} * h);
    const auto at = [&](double x, double y) { return pixels[std::size_t(std::lround(y)) * w + std::lround(x)]; };
    EXPECT_EQ(at(w / 2.0, yc), 0xFF668FBFu) << "the body's fill";
    EXPECT_EQ(at(x0 + 0.2 * f, (yt + yb) / 2), 0xFF668FBFu) << "the tab";
    EXPECT_EQ(at(x1 - 0.1 * f, (yt + yb) / 2 - 3), 0u) << "above the body right of the tab";
    EXPECT_EQ(at(x0, yc), 0xFFF6F9FEu) << "the left edge's outline";
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {w - 1.0, h - 1.0}, {x0 - 3, yc}, {x1 + 3, yc}, {w / 2.0, ye + 3}})
        EXPECT_EQ(at(x, y), 0u) << x << "," << y;
    std::size_t drawn = 0;
    for (const std::uint32_t p : pixels) {
        if ((p & 0xFFFFFFu) == 0) {
            EXPECT_EQ(p, 0u) << "undrawn pixels keep alpha 0";
        } else {
            EXPECT_EQ(p >> 24, 0xFFu) << "drawn pixels are opaque";
            ++drawn;
        }
    }
    // The shape is about F x G less its rounded corners and the notch beside the tab.
    EXPECT_GT(drawn, std::size_t(0.8 * f * (ye - yb)));
    EXPECT_LT(drawn, std::size_t(f * g) + 200);
    DeleteObject(bitmap);
}

TEST(GalleryTilePath, PicturesOfSizesAndDpisTheyCannotTakeAreNullOrClamped) {
    const struct {
        int Width, Height;
        bool Made;
    } sizes[] = {{0, 10, false}, {10, 0, false}, {-1, 5, false}, {0, 0, false}, {1, 1, true}, {156, 93, true}};
    for (const auto& c : sizes) {
        const HBITMAP folder = CreateFolderPlaceholderBitmap(c.Width, c.Height, 96);
        const HBITMAP blank = CreateBlankBitmap32(c.Width, c.Height);
        EXPECT_EQ(folder != nullptr, c.Made) << c.Width << "x" << c.Height;
        EXPECT_EQ(blank != nullptr, c.Made) << c.Width << "x" << c.Height;
        if (blank) {
            const std::vector<std::uint32_t> pixels = PixelsOf(blank);
            EXPECT_EQ(pixels.size(), std::size_t(c.Width) * c.Height);
            EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](std::uint32_t p) { return p == 0; }));
        }
        DeleteObject(folder);
        DeleteObject(blank);
    }
    // The scale is clamp(dpi, 48, 768) / 96, at least 0.5: dpi 20 draws as 48, 10000 as 768.
    for (const auto& [dpi, same] : {std::pair{20, 48}, {0, 48}, {10000, 768}, {-5, 48}}) {
        const HBITMAP a = CreateFolderPlaceholderBitmap(156, 93, dpi), b = CreateFolderPlaceholderBitmap(156, 93, same);
        EXPECT_EQ(PixelsOf(a), PixelsOf(b)) << dpi;
        DeleteObject(a);
        DeleteObject(b);
    }
}

TEST(GalleryTilePath, AHugePictureIsNullOrWhole) {
    // 30000 x 30000 x 4 bytes is more than an int holds; the DIB may be refused.
    for (const bool folder : {false, true}) {
        const HBITMAP bitmap =
            folder ? CreateFolderPlaceholderBitmap(30000, 30000, 96) : CreateBlankBitmap32(30000, 30000);
        if (!bitmap) continue;
        DIBSECTION section{};
        ASSERT_EQ(GetObjectW(bitmap, sizeof(section), &section), int(sizeof(section)));
        const auto* bits = static_cast<const std::uint32_t*>(section.dsBm.bmBits);
        const std::size_t last = std::size_t{30000} * 30000 - 1;
        EXPECT_EQ(bits[last], 0u) << "the last pixel, past 2^31 bytes, was reached and is transparent";
        if (folder) {
            EXPECT_EQ(bits[std::size_t{13800} * 30000 + 15000], 0xFF668FBFu) << "the body's middle";
        }
        DeleteObject(bitmap);
    }
}

TEST(GalleryTilePath, CaptionWithoutADcCutsAtTheUnitCountAndNeverSplitsAPair) {
    const std::wstring twenty = L"abcdefghijklmnopqrst";
    const std::wstring pair = L"\U0001F3AC";  // one character, two units
    // Width 150 at 96 dpi: available 150 - 22 = 128, n = 12 units.
    const struct {
        std::wstring Text;
        int Width, Dpi;
        std::wstring Expected;
    } cases[] = {
        {L"", 150, 96, L""},
        {twenty, 150, 96, twenty.substr(0, 11) + L"\u2026"},
        {twenty.substr(0, 12), 150, 96, twenty.substr(0, 12)},
        {twenty.substr(0, 13), 150, 96, twenty.substr(0, 11) + L"\u2026"},
        // The pair at units 10 and 11: a cut after 11 units would keep its first half.
        {twenty.substr(0, 10) + pair + L"xyz", 150, 96, twenty.substr(0, 10) + L"\u2026"},
        // The pair at units 9 and 10 ends before the cut and stays.
        {twenty.substr(0, 9) + pair + L"xyz", 150, 96, twenty.substr(0, 9) + pair + L"\u2026"},
        // A lone high surrogate before the cut is no pair.
        {twenty.substr(0, 10) + L"\xD83C" + L"xyz", 150, 96, twenty.substr(0, 10) + L"\xD83C\u2026"},
        {twenty, 0, 96, L"ab\u2026"},  // available at least 4: n = 3
        {twenty, -100, 96, L"ab\u2026"},
        {twenty, 150, 0, twenty.substr(0, 11) + L"\u2026"},  // dpi clamps to 96
        {twenty, 150, 384, L"abcde\u2026"},                  // margin 88: available 62, n = 6
        {twenty, 150, 10000, L"abcde\u2026"},
    };
    for (const auto& c : cases) {
        for (const bool folder : {false, true}) {
            EXPECT_EQ(FitTileCaption(nullptr, c.Text, folder, c.Width, c.Dpi), c.Expected)
                << c.Text.size() << " units, width " << c.Width << ", dpi " << c.Dpi;
        }
    }
}

// DejaVu Sans stands in for Segoe UI: widths are the prefix's, so only relations are checked.
TEST(GalleryTilePath, CaptionOnADcFitsTheWidthKeepingTheStartOrBothEnds) {
    MemoryDib dib(8, 8);
    LOGFONTW font{};
    font.lfHeight = -15;
    wcscpy_s(font.lfFaceName, L"Segoe UI");
    const HFONT face = CreateFontIndirectW(&font);
    const HGDIOBJ old = SelectObject(dib.Get(), face);
    const auto width = [&](const std::wstring& text) {
        SIZE size{};
        GetTextExtentPoint32W(dib.Get(), text.c_str(), static_cast<int>(text.size()), &size);
        return size.cx;
    };
    const std::wstring longName = L"A holiday film from the summer by the sea, part two.mkv";
    for (const bool folder : {false, true}) {
        const std::wstring fitted = FitTileCaption(dib.Get(), longName, folder, 150, 96);
        ASSERT_FALSE(fitted.empty());
        EXPECT_LE(width(fitted), 128) << "within 150 - 22";
        EXPECT_LT(fitted.size(), longName.size());
        EXPECT_NE(fitted.find(L'\u2026'), std::wstring::npos);
        EXPECT_EQ(fitted.front(), L'A');
        if (folder) {
            EXPECT_EQ(fitted.back(), L'\u2026') << "folders are cut at the end";
        } else {
            EXPECT_EQ(fitted.substr(fitted.size() - 3), L"mkv") << "files keep their end";
        }
        EXPECT_EQ(FitTileCaption(dib.Get(), L"Short.mkv", folder, 150, 96), L"Short.mkv");
        // A wider tile keeps at least as much.
        EXPECT_GE(FitTileCaption(dib.Get(), longName, folder, 300, 96).size(), fitted.size());
    }
    SelectObject(dib.Get(), old);
    DeleteObject(face);
}

TEST(GalleryTilePath, ToolbarGlyphsDrawTheirShapesInsideTheButton) {
    // A 48 px button at (8, 8) in a 64 x 64 DIB: t = 48, centre (32, 32).
    const RECT button{8, 8, 56, 56};
    const float t = 48, cx = 32, cy = 32;
    const auto segmentMiddles = [&](int kind) {
        std::vector<POINT> points;
        const ToolbarGlyphSegments glyph = ComputeToolbarGlyphSegments(kind, cx, cy, t);
        for (std::uint32_t i = 0; i < glyph.Count; ++i) {
            const auto& s = glyph.Segments[i];
            points.push_back(POINT{std::lround((s[0] + s[2]) / 2), std::lround((s[1] + s[3]) / 2)});
        }
        return points;
    };
    const double a = 0.17 * t, b = 0.95 * a;  // back and forward
    const double r = 0.26 * t;                // the star
    const double q = 0.23 * t;                // the clock
    const auto p = [](double x, double y) { return POINT{std::lround(x), std::lround(y)}; };
    const struct {
        int Id;
        bool Filled;
        std::vector<POINT> Drawn, Empty;
    } cases[] = {
        {7201,
         false,
         {p(cx - b / 3 - b, cy), p(cx - b / 3, cy), p(cx - b / 3 + b, cy - a)},
         {p(cx - b / 3 - b - 3, cy), p(cx - b / 3 + b + 3, cy)}},
        {7202,
         false,
         {p(cx + b / 3 + b, cy), p(cx + b / 3, cy), p(cx + b / 3 - b, cy + a)},
         {p(cx + b / 3 + b + 3, cy), p(cx + b / 3 - b - 3, cy)}},
        {7203, false, segmentMiddles(kGalleryGlyphUp), {p(9, 9), p(54, 54)}},
        {7204, false, segmentMiddles(kGalleryGlyphClose), {p(9, 9), p(54, 54)}},
        {7205, true, {p(cx, cy + 0.0955 * r), p(cx, cy + 0.0955 * r - r + 1)}, {p(cx, cy - r - 3)}},
        {7205, false, {p(cx, cy + 0.0955 * r - r + 1)}, {p(cx, cy + 0.0955 * r)}},
        {7206, false, segmentMiddles(kGalleryGlyphHouse), {p(9, 9), p(54, 54)}},
        // The sidebar: a = 12, b = 9, the divider at left + 8.
        {7213, false, {p(20, 32), p(44, 32), p(28, 32), p(36, 23)}, {p(36, 32), p(24, 32)}},
        {7214, false, {p(cx - 0.11 * t, cy + 0.075 * t), p(cx + 0.22 * t, cy - 0.18 * t)}, {p(cx, cy - 6)}},
        {7220, false, {p(cx, cy - q), p(cx, cy - 0.4 * q), p(cx + 0.4 * q, cy + 0.22 * q)}, {p(cx - 5, cy + 5)}},
    };
    for (const auto& c : cases) {
        MemoryDib dib(64, 64);
        DrawToolbarGlyph(dib.Get(), c.Id, button, RGB(0xEA, 0xF2, 0xFB), c.Filled);
        EXPECT_EQ(dib.DrawnOutside(button), 0) << c.Id;
        for (const POINT& point : c.Drawn)
            EXPECT_TRUE(dib.DrawnNear(point.x, point.y)) << c.Id << " " << point.x << "," << point.y;
        for (const POINT& point : c.Empty)
            EXPECT_EQ(dib.At(point.x, point.y), 0u) << c.Id << " " << point.x << "," << point.y;
        if (!c.Drawn.empty()) {
            EXPECT_EQ(dib.At(c.Drawn[0].x, c.Drawn[0].y) | 0xFF000000u, 0xFFEAF2FBu) << c.Id;
        }
    }
    for (const int unknown : {0, -1, 7200, 7207, 7212, 7215, 7221}) {
        MemoryDib dib(64, 64);
        DrawToolbarGlyph(dib.Get(), unknown, button, RGB(255, 255, 255), true);
        EXPECT_EQ(dib.DrawnCount(), 0) << unknown;
    }
    DrawToolbarGlyph(nullptr, 7201, button, RGB(255, 255, 255), true);  // no DC: nothing
}

TEST(GalleryTilePath, EveryPenBrushAndDcIsDeleted) {
    // Wine counts GDI objects per process (measured: a brush left adds one).
    const DWORD before = GdiObjects();
    const HBRUSH probe = CreateSolidBrush(RGB(1, 2, 3));
    const bool counted = GdiObjects() == before + 1;
    DeleteObject(probe);
    if (!counted) GTEST_SKIP() << "GetGuiResources does not count GDI objects here";

    MemoryDib dib(64, 64);
    const DWORD start = GdiObjects();
    for (int round = 0; round < 20; ++round) {
        for (const int id : {7201, 7202, 7203, 7204, 7205, 7206, 7213, 7214, 7220, 7299})
            DrawToolbarGlyph(dib.Get(), id, RECT{8, 8, 56, 56}, RGB(255, 255, 255), round % 2 == 0);
        DeleteObject(CreateFolderPlaceholderBitmap(156, 93, 96));
        DeleteObject(CreateBlankBitmap32(156, 93));
        FitTileCaption(dib.Get(), L"A long caption for a narrow tile.mkv", round % 2 == 0, 60, 96);
    }
    EXPECT_EQ(GdiObjects(), start);
}

}  // namespace
