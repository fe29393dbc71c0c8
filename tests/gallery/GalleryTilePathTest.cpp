// The GDI tile path in memory DIBs, checked against the formulas worked here: the folder
// placeholder's shape and alphas, the blank picture, sizes that cannot be made, the toolbar
// glyphs by probe points, the caption fitting with and without a DC, and no GDI object left.
#include "common/TopDownDib.h"
#include "gallery/GalleryGeometry.h"
#include "gallery/GalleryTilePath.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// A memory DC over a top-down 32-bit DIB, cleared to 0.
class MemoryDib {
public:
    // The members are filled in the body because each step needs the one before: the bitmap
    // supplies the pixel address, the DC takes the bitmap, and Old keeps the bitmap the DC started
    // with for the destructor to put back.
    MemoryDib(int width, int height) : Width(width), Height(height) {
        const BITMAPINFO info = TopDownDibInfo(width, height);
        // The call writes the address of the pixel memory into Bits. The bitmap owns that memory,
        // so Bits is valid only until Bitmap is deleted and is never freed by itself.
        Bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&Bits), nullptr, 0);
        Dc = CreateCompatibleDC(nullptr);
        Old = SelectObject(Dc, Bitmap);
        std::fill_n(Bits, static_cast<std::size_t>(width) * height, 0u);
    }
    // GDI does not delete a bitmap while it is selected into a DC, so the first bitmap goes back
    // in before the DC and then the DIB are deleted.
    ~MemoryDib() {
        SelectObject(Dc, Old);
        DeleteDC(Dc);
        DeleteObject(Bitmap);
    }
    // A copy would hold the same handles and delete them a second time.
    MemoryDib(const MemoryDib&) = delete;
    MemoryDib& operator=(const MemoryDib&) = delete;

    HDC Get() const { return Dc; }
    // GDI may batch its calls, so the flush comes before the memory is read directly; without it a
    // pixel just drawn could still read as 0. The coordinates are not checked: x must be in 0 to
    // Width - 1 and y in 0 to Height - 1.
    std::uint32_t At(int x, int y) const {
        GdiFlush();
        return Bits[static_cast<std::size_t>(y) * Width + x];
    }
    // Any pixel of the 3 x 3 block around (x, y) drawn: strokes land within a pixel of the rule.
    bool DrawnNear(int x, int y) const {
        // The top byte is masked off, so only colour counts and black reads as undrawn. The point
        // must lie at least one pixel inside the DIB, because all nine neighbours may be read.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if ((At(x + dx, y + dy) & 0xFFFFFFu) != 0) return true;
        return false;
    }
    // Counts the pixels with a colour other than black that lie outside r. As usual for a RECT,
    // right and bottom are exclusive: for {8, 8, 56, 56} column 55 is inside and column 56 is
    // outside.
    int DrawnOutside(const RECT& r) const {
        int count = 0;
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
                if ((x < r.left || x >= r.right || y < r.top || y >= r.bottom) && (At(x, y) & 0xFFFFFFu) != 0) ++count;
        return count;
    }
    // No pixel has x < 0 or y < 0, so every pixel lies outside this empty rectangle and the whole
    // DIB is counted.
    int DrawnCount() const { return DrawnOutside(RECT{0, 0, 0, 0}); }

    const int Width, Height;

private:
    HBITMAP Bitmap = nullptr;
    std::uint32_t* Bits = nullptr;
    HDC Dc = nullptr;
    HGDIOBJ Old = nullptr;
};

// Copies the pixels out, so the result outlives the bitmap. GetObjectW fills a whole DIBSECTION
// only for a DIB section; for null or another kind of bitmap the size differs and the result is
// empty. Rows of 32-bit pixels need no padding, so width x height values cover the picture.
std::vector<std::uint32_t> PixelsOf(HBITMAP bitmap) {
    DIBSECTION section{};
    if (GetObjectW(bitmap, sizeof(section), &section) != sizeof(section) || !section.dsBm.bmBits) return {};
    const auto* bits = static_cast<const std::uint32_t*>(section.dsBm.bmBits);
    return {bits, bits + static_cast<std::size_t>(section.dsBm.bmWidth) * section.dsBm.bmHeight};
}

// The count is for the whole process, so it means something only as a difference between two
// moments.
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
    // With these numbers x0 = 42.33, x1 = 113.67 and yc = 42.78. The tab runs from yt = 14.58 to
    // yb = 23.60, and the body from yb to ye = 70.98.
    const double x0 = w / 2.0 - f / 2, x1 = w / 2.0 + f / 2, yc = 0.46 * h;
    const double yt = yc - g / 2, yb = yc - 0.34 * g, ye = yc + g / 2;

    const HBITMAP bitmap = CreateFolderPlaceholderBitmap(w, h, 96);
    ASSERT_NE(bitmap, nullptr);
    const std::vector<std::uint32_t> pixels = PixelsOf(bitmap);
    ASSERT_EQ(pixels.size(), std::size_t{w} * h);
    // Rounds a worked position to its nearest pixel, then indexes by row: (78, 42.78) becomes
    // column 78 of row 43. Probes must stay inside the picture, as nothing checks them here.
    const auto at = [&](double x, double y) { return pixels[std::size_t(std::lround(y)) * w + std::lround(x)]; };
    EXPECT_EQ(at(w / 2.0, yc), 0xFF668FBFu) << "the body's fill";
    // This lands at column 57, row 19: a fifth of the way along the folder and halfway up the tab.
    EXPECT_EQ(at(x0 + 0.2 * f, (yt + yb) / 2), 0xFF668FBFu) << "the tab";
    // This lands at column 107, row 16, level with the tab but beyond its right end, so the
    // folder's top edge has to step down to the body before this column.
    EXPECT_EQ(at(x1 - 0.1 * f, (yt + yb) / 2 - 3), 0u) << "above the body right of the tab";
    EXPECT_EQ(at(x0, yc), 0xFFF6F9FEu) << "the left edge's outline";
    // The two opposite corners, then points three pixels beyond the left, right and bottom edges,
    // which leaves room for the outline's width and for rounding.
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {w - 1.0, h - 1.0}, {x0 - 3, yc}, {x1 + 3, yc}, {w / 2.0, ye + 3}})
        EXPECT_EQ(at(x, y), 0u) << x << "," << y;
    // A pixel is either all zero or fully opaque. A colour with alpha 0, or a half-transparent
    // edge, would fail one of the two branches.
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
    // The lower bound, 80 percent of the body's rectangle, is about 2703 pixels. The upper one is
    // the full F x G box, about 4023, plus 200 for the outline that reaches past it.
    EXPECT_LT(drawn, std::size_t(f * g) + 200);
    DeleteObject(bitmap);
}

TEST(GalleryTilePath, PicturesOfSizesAndDpisTheyCannotTakeAreNullOrClamped) {
    const struct {
        int Width, Height;
        // Whether a bitmap is expected. The smallest size that works is 1 x 1; a zero or negative
        // side has to give null from both functions.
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
        // For the sizes that give null, DeleteObject just returns failure, so neither handle needs
        // a check.
        DeleteObject(folder);
        DeleteObject(blank);
    }
    // The scale is clamp(dpi, 48, 768) / 96, at least 0.5: dpi 20 draws as 48, 10000 as 768.
    for (const auto& [dpi, same] : {std::pair{20, 48}, {0, 48}, {10000, 768}, {-5, 48}}) {
        // Both pictures have the same size, so only the dpi can make them differ, and the
        // comparison covers each pixel with its alpha.
        const HBITMAP a = CreateFolderPlaceholderBitmap(156, 93, dpi), b = CreateFolderPlaceholderBitmap(156, 93, same);
        EXPECT_EQ(PixelsOf(a), PixelsOf(b)) << dpi;
        DeleteObject(a);
        DeleteObject(b);
    }
}

TEST(GalleryTilePath, AHugePictureIsNullOrWhole) {
    // 30000 x 30000 x 4 bytes is more than an int holds; the DIB may be refused.
    for (const bool folder : {false, true}) {
        // The picture is 3,600,000,000 bytes, above the int limit of 2,147,483,647. Each one is
        // deleted before the next is made, so the two never need memory at the same time.
        const HBITMAP bitmap =
            folder ? CreateFolderPlaceholderBitmap(30000, 30000, 96) : CreateBlankBitmap32(30000, 30000);
        // Null is an accepted result, since the system may not have that much memory to give; only
        // a bitmap that was made is looked into.
        if (!bitmap) continue;
        DIBSECTION section{};
        ASSERT_EQ(GetObjectW(bitmap, sizeof(section), &section), int(sizeof(section)));
        const auto* bits = static_cast<const std::uint32_t*>(section.dsBm.bmBits);
        // Index 899,999,999, which starts at byte 3,599,999,996. The index is computed in size_t
        // because the byte offset does not fit in an int.
        const std::size_t last = std::size_t{30000} * 30000 - 1;
        EXPECT_EQ(bits[last], 0u) << "the last pixel, past 2^31 bytes, was reached and is transparent";
        if (folder) {
            // Row 13800 is 0.46 x 30000, the height of the body's centre line in the placeholder's
            // formula, and column 15000 is half the width.
            EXPECT_EQ(bits[std::size_t{13800} * 30000 + 15000], 0xFF668FBFu) << "the body's middle";
        }
        DeleteObject(bitmap);
    }
}

TEST(GalleryTilePath, CaptionWithoutADcCutsAtTheUnitCountAndNeverSplitsAPair) {
    // All the letters differ, so the expected strings show exactly where the cut fell. The
    // ellipsis counts as one of the n units: with n = 12, twelve letters stay whole, while
    // thirteen become eleven letters and the ellipsis.
    const std::wstring twenty = L"abcdefghijklmnopqrst";
    const std::wstring pair = L"\U0001F3AC";  // one character, two units
    // Width 150 at 96 dpi: available 150 - 22 = 128, n = 12 units.
    const struct {
        std::wstring Text;
        // Width is that of the whole tile, before the margin is taken off. The margin grows with
        // dpi, 22 at 96 and 88 at 384, and dpi 10000 gives the same caption as 384.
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
        // Without a DC nothing can be measured, so files and folders are both cut at the end and
        // share one expected text. Only the path with a DC keeps a file's ending.
        for (const bool folder : {false, true}) {
            EXPECT_EQ(FitTileCaption(nullptr, c.Text, folder, c.Width, c.Dpi), c.Expected)
                << c.Text.size() << " units, width " << c.Width << ", dpi " << c.Dpi;
        }
    }
}

// DejaVu Sans stands in for Segoe UI: widths are the prefix's, so only relations are checked.
TEST(GalleryTilePath, CaptionOnADcFitsTheWidthKeepingTheStartOrBothEnds) {
    // The DC is only measured with and nothing is drawn on it, so the size of the DIB does not
    // matter.
    MemoryDib dib(8, 8);
    LOGFONTW font{};
    // A negative height asks for the height of the characters, 15 pixels here, rather than that of
    // the line cell.
    font.lfHeight = -15;
    wcscpy_s(font.lfFaceName, L"Segoe UI");
    const HFONT face = CreateFontIndirectW(&font);
    const HGDIOBJ old = SelectObject(dib.Get(), face);
    // Measures on the DC handed to FitTileCaption, with the same font selected, so the limit
    // checked below is in the same units as the fit.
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
        // Both kinds keep the start of the name. They differ in where the ellipsis goes: last for
        // a folder, and somewhere before the extension for a file.
        EXPECT_EQ(fitted.front(), L'A');
        if (folder) {
            EXPECT_EQ(fitted.back(), L'\u2026') << "folders are cut at the end";
        } else {
            EXPECT_EQ(fitted.substr(fitted.size() - 3), L"mkv") << "files keep their end";
        }
        // A caption that already fits comes back unchanged, without an ellipsis, for files and
        // folders alike.
        EXPECT_EQ(FitTileCaption(dib.Get(), L"Short.mkv", folder, 150, 96), L"Short.mkv");
        // A wider tile keeps at least as much.
        EXPECT_GE(FitTileCaption(dib.Get(), longName, folder, 300, 96).size(), fitted.size());
    }
    // The font must leave the DC before it is deleted, and this must happen while dib still
    // exists.
    SelectObject(dib.Get(), old);
    DeleteObject(face);
}

TEST(GalleryTilePath, ToolbarGlyphsDrawTheirShapesInsideTheButton) {
    // A 48 px button at (8, 8) in a 64 x 64 DIB: t = 48, centre (32, 32).
    const RECT button{8, 8, 56, 56};
    const float t = 48, cx = 32, cy = 32;
    // Takes the glyph's lines from the geometry function and returns the middle of each one, a
    // point the stroke has to cross whatever its ends look like. A segment holds x and y of one
    // end, then x and y of the other.
    const auto segmentMiddles = [&](int kind) {
        std::vector<POINT> points;
        const ToolbarGlyphSegments glyph = ComputeToolbarGlyphSegments(kind, cx, cy, t);
        for (std::uint32_t i = 0; i < glyph.Count; ++i) {
            const auto& s = glyph.Segments[i];
            points.push_back(POINT{std::lround((s[0] + s[2]) / 2), std::lround((s[1] + s[3]) / 2)});
        }
        return points;
    };
    // In pixels a = 8.16, b = 7.75, r = 12.48 and q = 11.04. The back glyph's tip is then at 32 -
    // 2.58 - 7.75 = 21.66, which is column 22.
    const double a = 0.17 * t, b = 0.95 * a;  // back and forward
    const double r = 0.26 * t;                // the star
    const double q = 0.23 * t;                // the clock
    const auto p = [](double x, double y) { return POINT{std::lround(x), std::lround(y)}; };
    const struct {
        int Id;
        bool Filled;
        // Drawn points may miss by a pixel, but Empty points are read exactly. The first Drawn
        // point is also checked for the exact colour, so it has to be one that the stroke or fill
        // surely covers. The 7205 rows use the same centre point in both lists: drawn when filled,
        // empty when not.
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
        // A new DIB for each glyph, so that pixels of an earlier one cannot satisfy or spoil a
        // probe.
        MemoryDib dib(64, 64);
        DrawToolbarGlyph(dib.Get(), c.Id, button, RGB(0xEA, 0xF2, 0xFB), c.Filled);
        EXPECT_EQ(dib.DrawnOutside(button), 0) << c.Id;
        for (const POINT& point : c.Drawn)
            EXPECT_TRUE(dib.DrawnNear(point.x, point.y)) << c.Id << " " << point.x << "," << point.y;
        for (const POINT& point : c.Empty)
            EXPECT_EQ(dib.At(point.x, point.y), 0u) << c.Id << " " << point.x << "," << point.y;
        if (!c.Drawn.empty()) {
            // The top byte is forced to 0xFF on the value read, so only the colour decides. The
            // DIB holds red in the higher byte, so RGB(0xEA, 0xF2, 0xFB) reads back as EAF2FB.
            EXPECT_EQ(dib.At(c.Drawn[0].x, c.Drawn[0].y) | 0xFF000000u, 0xFFEAF2FBu) << c.Id;
        }
    }
    // Most of these ids sit right beside the ones drawn above, so a range test that is off by one
    // would show. White with the filled flag set makes any stray drawing count.
    for (const int unknown : {0, -1, 7200, 7207, 7212, 7215, 7221}) {
        MemoryDib dib(64, 64);
        DrawToolbarGlyph(dib.Get(), unknown, button, RGB(255, 255, 255), true);
        EXPECT_EQ(dib.DrawnCount(), 0) << unknown;
    }
    DrawToolbarGlyph(nullptr, 7201, button, RGB(255, 255, 255), true);  // no DC: nothing
}

TEST(GalleryTilePath, EveryPenBrushAndDcIsDeleted) {
    // Wine 8 does not count them (measured: GR_GDIOBJECTS stays put for a brush left).
    const DWORD before = GdiObjects();
    const HBRUSH probe = CreateSolidBrush(RGB(1, 2, 3));
    // The comparison has to run while the brush still exists: one more object than before means
    // that the system counts them.
    const bool counted = GdiObjects() == before + 1;
    DeleteObject(probe);
    if (!counted) GTEST_SKIP() << "GetGuiResources does not count GDI objects here";

    // The DC and bitmap of this DIB are made before the starting count, so they are in both counts
    // and cancel out.
    MemoryDib dib(64, 64);
    const DWORD start = GdiObjects();
    // With twenty rounds, an object left behind by any of these calls adds up instead of being a
    // difference of one. The parity of the round alternates between filled and unfilled glyphs and
    // between folder and file captions.
    for (int round = 0; round < 20; ++round) {
        for (const int id : {7201, 7202, 7203, 7204, 7205, 7206, 7213, 7214, 7220, 7299})
            DrawToolbarGlyph(dib.Get(), id, RECT{8, 8, 56, 56}, RGB(255, 255, 255), round % 2 == 0);
        DeleteObject(CreateFolderPlaceholderBitmap(156, 93, 96));
        DeleteObject(CreateBlankBitmap32(156, 93));
        // At 96 dpi a width of 60 leaves 60 - 22 = 38 pixels, so the caption has to be measured
        // and shortened. The text is not needed here, only the handles used on the way.
        FitTileCaption(dib.Get(), L"A long caption for a narrow tile.mkv", round % 2 == 0, 60, 96);
    }
    EXPECT_EQ(GdiObjects(), start);
}

// The painter's Direct2D passes fail at their factory: the GDI card, caption and mark run.
GalleryPainterSystem FailingPainterSystem() {
    GalleryPainterSystem system = SystemGalleryPainterSystem();
    // Only this one entry is replaced; the rest stay the system's. The lambda returns failure
    // without writing to the pointer it is given.
    system.CreateGraphicsFactory = [](ID2D1Factory**) { return E_FAIL; };
    return system;
}

// A COLORREF keeps red in the low byte, while a DIB pixel keeps it in the third. RGB(0x31, 0x53,
// 0x77) is 0x775331 as a COLORREF and becomes 0x315377, which can be compared with a pixel once
// its top byte is masked.
std::uint32_t Rgb(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

// An image list of 100 x 60 pictures: blank, folder, then one solid green picture (slot 2).
class TileImages {
public:
    TileImages() {
        INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&controls);
        Images = ImageList_Create(100, 60, ILC_COLOR32, 4, 4);
        // The order of this list sets the slot numbers 0, 1 and 2 that the tiles ask for.
        // ImageList_Add copies the picture, so each bitmap can be deleted at once.
        for (HBITMAP picture : {CreateBlankBitmap32(100, 60), CreateFolderPlaceholderBitmap(100, 60, 96), Solid()}) {
            ImageList_Add(Images, picture, nullptr);
            DeleteObject(picture);
        }
    }
    ~TileImages() { ImageList_Destroy(Images); }
    TileImages(const TileImages&) = delete;
    TileImages& operator=(const TileImages&) = delete;
    HIMAGELIST Get() const { return Images; }
    // In the order of a DIB pixel, not of a COLORREF, and without alpha, so it compares directly
    // with a masked pixel.
    static constexpr std::uint32_t kGreen = 0x20C040;

private:
    static HBITMAP Solid() {
        HBITMAP picture = CreateBlankBitmap32(100, 60);
        DIBSECTION section{};
        GetObjectW(picture, sizeof(section), &section);
        // Alpha is set to 0xFF because a 32-bit image list blends by it; with alpha 0 the picture
        // would not show. The caller owns the bitmap returned.
        std::fill_n(static_cast<std::uint32_t*>(section.dsBm.bmBits), 100 * 60, 0xFF000000u | kGreen);
        return picture;
    }
    HIMAGELIST Images = nullptr;
};

TEST(GalleryTilePath, TileWithTheFailingPainterDrawsTheGdiCardCaptionPictureAndMark) {
    TileImages images;
    GalleryPainter painter(FailingPainterSystem());
    const AppearanceSettings appearance;
    const RECT tile{10, 10, 190, 180};
    // The card is the tile less 3 pixels at the left and top and 4 at the right and bottom.
    const RECT card{13, 13, 186, 176};
    const RECT p = ComputeTileImageRect(tile, 100, 96);
    ASSERT_GT(p.right - p.left, 10);
    // Taken from the real picture rectangle, so the caption probes follow the geometry function
    // rather than fixed rows.
    const int middle = (p.bottom + card.bottom) / 2;  // in the caption band
    const struct {
        const char* What;
        // The rows fix which state wins. Selected beats hovered in both colours, and hovered beats
        // focused in the outline. Focus alone changes only the outline: the focused modern card
        // has the same fill, 1D2837, as the plain modern ones. Modern chooses between two sets of
        // fills, while the outlines are shared.
        bool Modern, Selected, Hovered, Focused, Folder;
        int Slot;
        COLORREF Fill, Outline;
        // For a slot below 0 or past the last picture this is the card's own fill, since nothing
        // is drawn over it.
        std::uint32_t Picture;  // at the picture's middle
    } cases[] = {
        {"selected, modern", true, true, false, false, false, 2, RGB(0x31, 0x53, 0x77), RGB(0x6E, 0xB6, 0xF0),
         TileImages::kGreen},
        {"selected and hovered, classic", false, true, true, true, false, 2, RGB(0x42, 0x51, 0x63),
         RGB(0x6E, 0xB6, 0xF0), TileImages::kGreen},
        {"hovered, classic", false, false, true, false, false, 2, RGB(0x3B, 0x41, 0x4B), RGB(0x7A, 0xA4, 0xC7),
         TileImages::kGreen},
        {"hovered, modern", true, false, true, true, false, 2, RGB(0x2B, 0x44, 0x5B), RGB(0x7A, 0xA4, 0xC7),
         TileImages::kGreen},
        {"focused, modern", true, false, false, true, false, 2, RGB(0x1D, 0x28, 0x37), RGB(0x65, 0x89, 0xAD),
         TileImages::kGreen},
        {"plain, classic", false, false, false, false, false, 2, RGB(0x31, 0x34, 0x3A), RGB(0x2F, 0x40, 0x53),
         TileImages::kGreen},
        // The painter draws no glyph: the folder picture of slot 1 shows.
        {"folder", true, false, false, false, true, 1, RGB(0x1D, 0x28, 0x37), RGB(0x2F, 0x40, 0x53), 0x668FBF},
        {"slot -1: no picture", true, false, false, false, false, -1, RGB(0x1D, 0x28, 0x37), RGB(0x2F, 0x40, 0x53),
         Rgb(RGB(0x1D, 0x28, 0x37))},
        {"slot past the count", true, false, false, false, false, 99, RGB(0x1D, 0x28, 0x37), RGB(0x2F, 0x40, 0x53),
         Rgb(RGB(0x1D, 0x28, 0x37))},
    };
    for (const auto& c : cases) {
        for (const bool progress : {false, true}) {
            MemoryDib dib(200, 190);
            DrawGalleryTile(dib.Get(), tile, images.Get(), c.Slot, L"Holiday at the sea", progress ? L"45%" : L"",
                            c.Folder, c.Selected, c.Focused, c.Hovered, c.Modern, 100, appearance, RGB(0, 0, 0),
                            painter, 96);
            EXPECT_EQ(dib.DrawnOutside(card), 0) << c.What;
            // Column 16 lies between the outline at 13 and the first text column at 20, so this
            // reads the bare fill whatever the caption says.
            EXPECT_EQ(dib.At(card.left + 3, middle - 8) & 0xFFFFFF, Rgb(c.Fill)) << c.What;
            EXPECT_EQ(dib.At(card.left, (card.top + card.bottom) / 2) & 0xFFFFFF, Rgb(c.Outline)) << c.What;
            EXPECT_EQ(dib.At((p.left + p.right) / 2, (p.top + p.bottom) / 2) & 0xFFFFFF, c.Picture) << c.What;
            // The mark is the 7 x 7 square at (card + 9, card + 9), over the card's fill.
            const std::uint32_t mark = dib.At(card.left + 14, card.top + 10) & 0xFFFFFF;
            // The point (27, 23) is inside the mark, which covers 22 to 28 both ways. On a tile
            // that is not selected, the same point must show the fill.
            EXPECT_EQ(mark, c.Selected ? Rgb(RGB(0x7B, 0xC4, 0xFB)) : Rgb(c.Fill)) << c.What;
            // Caption text: drawn pixels other than the fill in the band, and the progress at its right end.
            int text = 0, right = 0;
            // The limits keep the outline and rounded corners out of the count: columns 20 to 178,
            // and rows from 5 below the picture to 5 above the card's end.
            for (int y = p.bottom + 5; y < card.bottom - 5; ++y) {
                for (int x = card.left + 7; x < card.right - 7; ++x) {
                    if ((dib.At(x, y) & 0xFFFFFF) == Rgb(c.Fill)) continue;
                    ++text;
                    // The last 20 of the scanned columns, 159 to 178, where the end of the
                    // progress text falls.
                    if (x >= card.right - 7 - 20) ++right;
                }
            }
            EXPECT_GT(text, 20) << c.What;
            if (progress) {
                EXPECT_GT(right, 5) << c.What << ": the progress text sits at the right";
            }
        }
    }
}

TEST(GalleryTilePath, TilesTooSmallOrWithoutPicturesDrawOnlyInsideTheTile) {
    TileImages images;
    GalleryPainter painter(FailingPainterSystem());
    const AppearanceSettings appearance;
    const struct {
        const char* What;
        RECT Tile;
        HIMAGELIST Images;
        int ThumbnailWidth;
        // Whether anything at all may appear. The card loses 3 + 4 = 7 pixels each way, so a 7 x 7
        // tile leaves nothing of it, while 10 x 10 leaves a 3 x 3 card.
        bool Drawn;
    } cases[] = {
        {"0 x 0", {20, 20, 20, 20}, images.Get(), 100, false},
        {"7 x 7: the card is empty", {20, 20, 27, 27}, images.Get(), 100, false},
        // The card is 1 x 1 px, which RoundRect leaves empty (measured), and the rest lies outside.
        {"8 x 8: a card one pixel wide", {20, 20, 28, 28}, images.Get(), 100, false},
        {"10 x 10", {20, 20, 30, 30}, images.Get(), 100, true},
        {"inverted", {120, 120, 20, 20}, images.Get(), 100, false},
        {"thumbnail width 0", {10, 10, 190, 180}, images.Get(), 0, true},
        {"thumbnail width -1", {10, 10, 190, 180}, images.Get(), -1, true},
        {"thumbnail width 100000", {10, 10, 190, 180}, images.Get(), 100000, true},
        {"no image list", {10, 10, 190, 180}, nullptr, 100, true},
    };
    // Taken after the image list and painter exist. Each DIB below is destroyed at the end of its
    // round, so the count should return to this value.
    const DWORD objects = GdiObjects();
    for (const auto& c : cases) {
        MemoryDib dib(200, 190);
        // Selected, focused and with progress text, so that the card, mark, picture and both texts
        // are all asked for even where there is hardly any room.
        DrawGalleryTile(dib.Get(), c.Tile, c.Images, 2, L"Clip.mkv", L"100%", false, true, true, false, true,
                        c.ThumbnailWidth, appearance, RGB(0, 0, 0), painter, 96);
        // The mark and picture of a tile smaller than they are are cut at the tile.
        EXPECT_EQ(dib.DrawnOutside(c.Tile), 0) << c.What;
        // For the 0 x 0 and inverted tiles every pixel counts as outside, so there the check above
        // already demands an untouched DIB.
        EXPECT_EQ(dib.DrawnCount() > 0, c.Drawn) << c.What;
    }
    // With no DC the call has to return without harm, and it runs before the final count so that
    // its objects are included.
    DrawGalleryTile(nullptr, RECT{0, 0, 100, 100}, images.Get(), 2, L"x", L"", false, false, false, false, true, 100,
                    appearance, RGB(0, 0, 0), painter, 96);
    EXPECT_EQ(GdiObjects(), objects) << "every pen and brush deleted";
}

// The painter on the system's factories: its card replaces the GDI card, caption and mark,
// and the picture is still drawn from the image list.
TEST(GalleryTilePath, ATileThePainterDrawsGetsOnlyThePictureFromGdi) {
    TileImages images;
    GalleryPainter painter;
    const AppearanceSettings appearance;
    const RECT tile{10, 10, 190, 180};
    const RECT card{13, 13, 186, 176};
    const RECT p = ComputeTileImageRect(tile, 100, 96);
    MemoryDib dib(200, 190);
    DrawGalleryTile(dib.Get(), tile, images.Get(), 2, L"Holiday at the sea", L"45%", false, true, true, false, true,
                    100, appearance, RGB(0x20, 0x24, 0x30), painter, 96);
    // Asked only after the draw, because the painter's target tells which path that draw could
    // take. Without one, the checks below would be looking at the GDI card.
    if (!painter.RenderTarget()) GTEST_SKIP() << "no DC render target here: the GDI path is the one that ran";
    EXPECT_EQ(dib.At((p.left + p.right) / 2, (p.top + p.bottom) / 2) & 0xFFFFFF, TileImages::kGreen);
    // The GDI mark would cover (card + 9 .. card + 16); the painter's marker is (8 .. 12) x (8 .. 25).
    EXPECT_NE(dib.At(card.left + 14, card.top + 10) & 0xFFFFFF, Rgb(RGB(0x7B, 0xC4, 0xFB)));
    const std::uint32_t fill = dib.At(card.left + 3, (card.top + card.bottom) / 2) & 0xFFFFFF;
    EXPECT_NE(fill, 0u) << "the painter's card";
    // 315377 is the fill that the GDI path gives a selected modern tile, the same state as this
    // one, so another colour shows that the painter's card is the one on top.
    EXPECT_NE(fill, Rgb(RGB(0x31, 0x53, 0x77))) << "not the GDI card's fill";
    // Held to the tile, not to the smaller card that bounds the GDI path.
    EXPECT_EQ(dib.DrawnOutside(tile), 0);
}

}  // namespace
