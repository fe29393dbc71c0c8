/*
 * Draws the GDI shapes and builds the bitmaps and captions that need no Direct2D. Both bitmap
 * makers share one DIB helper and one byte count; the folder picture is painted through a memory
 * DC, and its alpha is then written pixel by pixel. The toolbar routine selects one pen for the
 * call, derives a centre and a size from the button's rectangle and passes them to small helpers
 * that draw with the pen they find selected. No state is kept between calls, and a returned bitmap
 * belongs to the caller.
 */
#include "gallery/GalleryTilePath.h"

#include "common/ScopedGdiSelection.h"
#include "common/TopDownDib.h"
#include "common/UniqueGdiObject.h"
#include "gallery/GalleryBreadcrumb.h"
#include "gallery/GalleryGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using UniqueDc = UniqueResource<HDC, &DeleteDC>;

POINT At(double x, double y) { return POINT{NearestInt(x), NearestInt(y)}; }

// A top-down 32-bit DIB of w x h; bits null when the section has none.
HBITMAP MakeDib(std::int32_t width, std::int32_t height, void*& bits) {
    const BITMAPINFO info = TopDownDibInfo(width, height);
    bits = nullptr;
    // The null section handle makes the system allocate the pixels, so they live exactly as long
    // as the bitmap and are not freed separately.
    return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
}

// w x h x 4 in 64 bits: a 30000 x 30000 picture is more bytes than an int holds.
std::size_t DibBytes(std::int32_t width, std::int32_t height) {
    // A negative side counts as 0, since its conversion to unsigned would otherwise give a huge
    // size.
    return static_cast<std::size_t>(std::uint64_t(std::max(width, 0)) * std::uint64_t(std::max(height, 0)) * 4u);
}

void FolderPath(HDC dc, std::int32_t w, std::int32_t h, std::int32_t dpi) {
    const double d = std::max(std::clamp(dpi, 48, 768) / 96.0, 0.5);
    // The folder's size follows the smaller of a height and a width rule, held between 25 and 55
    // units of d. For 160 x 160 at 96 dpi the rules give 102.4 and 66.24, the clamp makes that 55
    // and s is 52.25; the folder becomes about 71 wide and 56 high.
    const double s =
        std::clamp(std::min(std::max<double>(h, 25 * d) * 0.64, (24 * d + w) * 0.36), 25 * d, 55 * d) * 0.95;
    // The caps matter for small bitmaps, where the lower bound of s is too large: at 20 x 20 and
    // 96 dpi the width would be 32 but is held to 17.
    const double f = std::min(s * 0.64 * 2.13323, 0.85 * w);
    const double g = std::min(s * 0.506 * 2.13323, 0.84 * h);
    const double x0 = w / 2.0 - f / 2, x1 = w / 2.0 + f / 2;
    // The folder sits a little above the middle. yt is the top of the tab, yb the lower top edge
    // of the body to its right, and ye the bottom.
    const double yc = 0.46 * h, yt = yc - g / 2, yb = yc - 0.34 * g, ye = yc + g / 2;
    // Control points lie 0.42 r from a corner, close to the 0.448 r of a true quarter circle.
    const double r = g / 8, c = 0.42 * r, xt = x0 + 0.43 * f;
    const auto bezier = [dc](POINT a, POINT b, POINT e) {
        const POINT points[3] = {a, b, e};
        PolyBezierTo(dc, points, 3);
    };
    const auto line = [dc](POINT p) { LineTo(dc, p.x, p.y); };
    // Between BeginPath and EndPath the calls only record. Each line or curve starts where the
    // previous one ended, so their order, clockwise from the left edge, is the shape itself.
    // StrokeAndFillPath then uses the pen and brush the caller has selected.
    BeginPath(dc);
    const POINT start = At(x0, yt + r);
    MoveToEx(dc, start.x, start.y, nullptr);
    bezier(At(x0, yt + c), At(x0 + c, yt), At(x0 + r, yt));
    line(At(xt, yt));
    bezier(At(xt + 0.025 * f, yt), At(xt + 0.018 * f, yb), At(x0 + 0.53 * f, yb));
    line(At(x1 - r, yb));
    bezier(At(x1 - c, yb), At(x1, yb + c), At(x1, yb + r));
    line(At(x1, ye - r));
    bezier(At(x1, ye - c), At(x1 - c, ye), At(x1 - r, ye));
    line(At(x0 + r, ye));
    bezier(At(x0 + c, ye), At(x0, ye - c), At(x0, ye - r));
    line(start);
    CloseFigure(dc);
    EndPath(dc);
    StrokeAndFillPath(dc);
}

void Segments(HDC dc, int kind, float cx, float cy, float t) {
    const ToolbarGlyphSegments glyph = ComputeToolbarGlyphSegments(kind, cx, cy, t);
    // Each segment holds x1, y1, x2, y2. The second bound keeps the loop inside the array whatever
    // Count says.
    for (std::uint32_t i = 0; i < glyph.Count && i < glyph.Segments.size(); ++i) {
        const auto& s = glyph.Segments[i];
        MoveToEx(dc, NearestInt(s[0]), NearestInt(s[1]), nullptr);
        LineTo(dc, NearestInt(s[2]), NearestInt(s[3]));
    }
}

void Triangle(HDC dc, COLORREF colour, POINT tip, POINT a, POINT b) {
    const UniqueGdiObject<HBRUSH> brush(CreateSolidBrush(colour));
    // Declared after the brush, so it is destroyed first and the brush is out of the DC when it is
    // deleted. If no brush could be made, the outline is still drawn.
    const ScopedGdiSelection selected(dc, brush ? static_cast<HGDIOBJ>(brush.Get()) : GetStockObject(NULL_BRUSH));
    const POINT points[3] = {tip, a, b};
    Polygon(dc, points, 3);
}

void Star(HDC dc, COLORREF colour, bool filled, float cx, float cy, float t) {
    const double r = 0.26 * t;
    POINT points[10];
    for (int i = 0; i < 10; ++i) {
        // Ten corners 36 degrees apart, the first pointing straight up; even ones lie on the outer
        // radius, odd ones on the inner.
        const double angle = i * 0.62831855 - 1.5707964;
        const double radius = i % 2 == 0 ? r : 0.45 * r;
        // The star reaches r above its centre but only 0.809 r below it. Moving it down by half
        // the difference, 0.0955 r, centres it by height.
        points[i] = At(cx + radius * std::cos(angle), cy + 0.0955 * r + radius * std::sin(angle));
    }
    UniqueGdiObject<HBRUSH> brush(filled ? CreateSolidBrush(colour) : nullptr);
    const ScopedGdiSelection selected(dc, brush ? static_cast<HGDIOBJ>(brush.Get()) : GetStockObject(NULL_BRUSH));
    Polygon(dc, points, 10);
}

}  // namespace

HBITMAP CreateBlankBitmap32(std::int32_t width, std::int32_t height) {
    void* bits = nullptr;
    HBITMAP bitmap = MakeDib(width, height, bits);
    if (bitmap && bits) std::memset(bits, 0, DibBytes(width, height));
    return bitmap;
}

HBITMAP CreateFolderPlaceholderBitmap(std::int32_t width, std::int32_t height, std::int32_t dpi) {
    if (width < 1 || height < 1) return nullptr;
    void* bits = nullptr;
    HBITMAP bitmap = MakeDib(width, height, bits);
    if (!bitmap || !bits) return bitmap;
    const std::size_t bytes = DibBytes(width, height);
    std::memset(bits, 0, bytes);
    {
        const UniqueDc dc(CreateCompatibleDC(nullptr));
        // Without a DC the caller still gets a valid picture, fully transparent.
        if (!dc) return bitmap;
        const UniqueGdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, RGB(0xF6, 0xF9, 0xFE)));
        const UniqueGdiObject<HBRUSH> brush(CreateSolidBrush(RGB(0x66, 0x8F, 0xBF)));
        const ScopedGdiSelection picture(dc.Get(), bitmap);
        const ScopedGdiSelection outline(dc.Get(), pen.Get());
        const ScopedGdiSelection fill(dc.Get(), brush.Get());
        FolderPath(dc.Get(), width, height, dpi);
        // GDI may batch its calls, so they must be flushed before the loop below reads the pixel
        // memory directly.
        GdiFlush();
    }
    auto* pixel = static_cast<std::uint32_t*>(bits);
    for (std::size_t i = 0, count = bytes / 4; i < count; ++i) {
        // GDI drawing leaves alpha at 0 here, so a coloured pixel is made opaque: 0x00668FBF
        // becomes 0xFF668FBF, while an untouched 0 stays transparent. Pure black would count as
        // untouched, so neither the pen nor the brush may be black.
        if ((pixel[i] & 0x00FFFFFFu) != 0) pixel[i] |= 0xFF000000u;
    }
    return bitmap;
}

std::wstring FitTileCaption(HDC dc, const std::wstring& text, bool folder, std::int32_t tileWidth, std::int32_t dpi) {
    if (text.empty()) return text;
    const int margin = std::max(18, MulDiv(22, std::clamp(dpi, 96, 384), 96));
    const int available = std::max(tileWidth - margin, 4);
    if (dc) {
        // A folder name loses its end; other names lose their middle, so a file's extension stays
        // in view.
        return folder ? ElideTextEndOnDc(text, static_cast<float>(available), dc)
                      : ElideTextMiddleOnDc(text, static_cast<float>(available), dc);
    }
    // Counts 10 pixels for each unit: a 160-pixel tile at 96 dpi leaves 138, so 13 units fit and a
    // longer text keeps 12 before the ellipsis. The minimum of 3 keeps cut at 2 or more, so both
    // indexes below are valid.
    const std::size_t n = static_cast<std::size_t>(std::max(available / 10, 3));
    if (text.size() <= n) return text;
    std::size_t cut = n - 1;
    // A cut between the two units of a pair moves back before the pair.
    if (IS_HIGH_SURROGATE(text[cut - 1]) && IS_LOW_SURROGATE(text[cut])) --cut;
    return text.substr(0, cut) + kEllipsis;
}

void DrawToolbarGlyph(HDC dc, std::int32_t id, const RECT& rect, COLORREF colour, bool filled) {
    const bool known = (id >= 7201 && id <= 7206) || id == 7213 || id == 7214 || id == 7220;
    if (!dc || !known) return;
    const float width = static_cast<float>(rect.right - rect.left);
    const float height = static_cast<float>(rect.bottom - rect.top);
    const float t = std::min(width, height);
    const float cx = rect.left + width / 2, cy = rect.top + height / 2;
    // The check mark of 7214 gets a slightly heavier pen: at t = 30 it is 2 pixels wide, the
    // others 1.
    const int penWidth = std::max(1, NearestInt((id == 7214 ? 0.055 : 0.047) * t));
    const UniqueGdiObject<HPEN> pen(CreatePen(PS_SOLID, penWidth, colour));
    const ScopedGdiSelection selectedPen(dc, pen.Get());
    switch (id) {
        case 7201:
        case 7202: {
            const double a = 0.17 * t, b = 0.95 * a;
            const double dir = id == 7201 ? -1.0 : 1.0;  // the tip's side
            // A triangle's centre of mass lies a third of the way from base to tip. Shifting it by
            // b / 3 towards the tip puts that point on cx.
            const double m = cx + dir * b / 3;
            Triangle(dc, colour, At(m + dir * b, cy), At(m - dir * b, cy - a), At(m - dir * b, cy + a));
            break;
        }
        case 7203:
            Segments(dc, kGalleryGlyphUp, cx, cy, t);
            break;
        case 7204:
            Segments(dc, kGalleryGlyphClose, cx, cy, t);
            break;
        case 7205:
            Star(dc, colour, filled, cx, cy, t);
            break;
        case 7206:
            Segments(dc, kGalleryGlyphHouse, cx, cy, t);
            break;
        case 7213: {
            // Half sizes are rounded before use, so the frame stays symmetric about the rounded
            // centre. At t = 32 it is 16 x 12 with the divider 5 pixels in.
            const int a = NearestInt(0.25 * t), b = NearestInt(0.18 * t);
            const int left = NearestInt(cx) - a, top = NearestInt(cy) - b;
            const int right = NearestInt(cx) + a, bottom = NearestInt(cy) + b;
            const int k = std::max(1, NearestInt(0.055 * t));
            // RoundRect fills with the selected brush; the null brush keeps the button's
            // background visible inside the frame.
            const ScopedGdiSelection hollow(dc, GetStockObject(NULL_BRUSH));
            RoundRect(dc, left, top, right, bottom, 2 * k, 2 * k);
            const int divider = left + NearestInt(t / 6.0);
            MoveToEx(dc, divider, top, nullptr);
            LineTo(dc, divider, bottom);
            break;
        }
        case 7214: {
            const POINT points[3] = {At(cx - 0.18 * t, cy), At(cx - 0.04 * t, cy + 0.15 * t),
                                     At(cx + 0.22 * t, cy - 0.18 * t)};
            Polyline(dc, points, 3);
            break;
        }
        case 7220: {
            const double q = 0.23 * t;
            const ScopedGdiSelection hollow(dc, GetStockObject(NULL_BRUSH));
            Ellipse(dc, NearestInt(cx - q), NearestInt(cy - q), NearestInt(cx + q), NearestInt(cy + q));
            const POINT centre = At(cx, cy);
            for (const POINT hand : {At(cx, cy - 0.55 * q), At(cx + 0.48 * q, cy + 0.26 * q)}) {
                // LineTo moves the current position to the hand's end, so each hand must return to
                // the centre first.
                MoveToEx(dc, centre.x, centre.y, nullptr);
                LineTo(dc, hand.x, hand.y);
            }
            break;
        }
        default:
            break;
    }
}
