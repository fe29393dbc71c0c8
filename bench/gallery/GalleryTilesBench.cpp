// A gallery window frame drawn by the painter's passes into a 1200 × 800 memory DIB: the
// chrome (PaintScene), 200 visible tiles through the GDI tile path (DrawGalleryTile: the
// painter's card and caption, a folder glyph on every fifth) and 24 navigator rows (PaintRow),
// against the bare Direct2D calls they make issued directly on one DC render target (the
// chrome's own drawing is the same routine on both sides; each caption is measured once by a
// text layout, as the fitting does for a caption that fits).
#include "BenchClock.h"
#include "BenchWindows.h"

#include "chrome/FolderGlyphShape.h"
#include "gallery/GalleryChromeScene.h"
#include "gallery/GalleryGeometry.h"
#include "gallery/GalleryPainter.h"
#include "gallery/GalleryTilePath.h"

#include <windows.h>
#include <d2d1.h>
#include <dwrite.h>
#include <wrl/client.h>

#include <cstdio>
#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

constexpr int kWidth = 1200, kHeight = 800;
constexpr int kColumns = 20, kRows = 10;  // 200 tiles of 60 × 72 below the header
constexpr int kTreeRows = 24;
constexpr COLORREF kBackground = RGB(0x1B, 0x22, 0x2C);

// Input shared by both sides: ProductFrame and Bare::Draw read the same rectangles and texts.
// Tiles pairs with Captions and TreeRows with TreeTexts by index; the drawing loops run over the
// rectangles and index the texts unchecked, so each pair must keep equal lengths.
struct Frame {
    RECT Client{0, 0, kWidth, kHeight};
    RECT PathBar{200, 8, 900, 40};
    RECT Search{920, 8, 1190, 40};
    std::vector<BreadcrumbSegment> Segments;
    std::wstring Status = L"200 videos   \u2022   40 folders";
    std::vector<RECT> Tiles;
    std::vector<std::wstring> Captions;
    std::vector<RECT> TreeRows;
    std::vector<std::wstring> TreeTexts;
    AppearanceSettings Appearance;
};

// Tiles fill row by row: number 21 is in column 1 of row 1, so x is 250 and y is 122, and the
// last, 199, ends at 1200 by 770. Tree rows are 190 wide, ten pixels short of the first tile
// column, and the last also ends at 770. Both grids stay inside the 1200 by 800 client.
Frame MakeFrame() {
    Frame frame;
    frame.Appearance.UiColorPosition = 500;
    for (int i = 0; i < kColumns * kRows; ++i) {
        const int x = 200 + (i % kColumns) * 50, y = 50 + (i / kColumns) * 72;
        frame.Tiles.push_back(RECT{x, y, x + 50, y + 72});
        frame.Captions.push_back(L"Clip " + std::to_wstring(i));
    }
    for (int i = 0; i < kTreeRows; ++i) {
        frame.TreeRows.push_back(RECT{0, 50 + i * 30, 190, 80 + i * 30});
        frame.TreeTexts.push_back(L"Folder " + std::to_wstring(i));
    }
    return frame;
}

// The bare calls: one DC render target and brush, the formats and the folder shapes made once.
class Bare {
public:
    bool Make() {
        // A single-threaded factory does no locking, so it and the objects made from it must stay
        // on one thread, as they do here.
        if (FAILED(D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, Factory.GetAddressOf()))) return false;
        const D2D1_RENDER_TARGET_PROPERTIES properties = D2D1::RenderTargetProperties(
            D2D1_RENDER_TARGET_TYPE_DEFAULT, D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_IGNORE),
            96.0f, 96.0f, D2D1_RENDER_TARGET_USAGE_GDI_COMPATIBLE);
        if (FAILED(Factory->CreateDCRenderTarget(&properties, &Target))) return false;
        if (FAILED(Target->CreateSolidColorBrush(D2D1::ColorF(1, 1, 1, 1), &Brush))) return false;
        if (FAILED(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                       reinterpret_cast<IUnknown**>(Text.GetAddressOf()))))
            return false;
        // Reads the Text factory created just above, so it can be called only after that step has
        // succeeded.
        const auto format = [&](float size, DWRITE_FONT_WEIGHT weight, ComPtr<IDWriteTextFormat>& out) {
            return SUCCEEDED(Text->CreateTextFormat(L"Segoe UI", nullptr, weight, DWRITE_FONT_STYLE_NORMAL,
                                                    DWRITE_FONT_STRETCH_NORMAL, size, L"en-us", &out));
        };
        return format(9.5f, DWRITE_FONT_WEIGHT_NORMAL, Caption) && format(14.2f, DWRITE_FONT_WEIGHT_MEDIUM, Row) &&
               SUCCEEDED(BuildFolderShape(Factory.Get(), FolderShape::FilledBody, Body.GetAddressOf())) &&
               SUCCEEDED(BuildFolderShape(Factory.Get(), FolderShape::TabLine, Tab.GetAddressOf())) &&
               SUCCEEDED(BuildFolderShape(Factory.Get(), FolderShape::HollowBody, Outline.GetAddressOf()));
    }

    // One frame takes 265 passes: one for the chrome, 200 for the cards, 40 for the folder glyphs
    // and 24 for the tree rows. Each has its own bind, begin and end. After a failure ok stays
    // false and the remaining passes are skipped, so a failed frame ends early.
    bool Draw(HDC dc, GalleryPainter& painter, const Frame& frame) {
        bool ok = Pass(dc, frame.Client, [&] {
            return DrawGalleryChrome(painter, Target.Get(), Brush.Get(), frame.Client, frame.PathBar, frame.Search,
                                     false, frame.Segments, -1, frame.Status, frame.Appearance, true, kBackground, 96,
                                     100);
        });
        for (std::size_t i = 0; i < frame.Tiles.size(); ++i) {
            const RECT& tile = frame.Tiles[i];
            // The card is the tile less 3 pixels at the left and top and 4 at the right and
            // bottom: a 50 by 72 tile gives a 43 by 65 card. The pass is bound to the card, so w
            // and h are local sizes and the caption box below is (5, 49) to (38, 60).
            const RECT card{tile.left + 3, tile.top + 3, tile.right - 4, tile.bottom - 4};
            const float w = static_cast<float>(card.right - card.left), h = static_cast<float>(card.bottom - card.top);
            const std::wstring& caption = frame.Captions[i];
            ComPtr<IDWriteTextLayout> layout;
            DWRITE_TEXT_METRICS metrics{};
            // The box of 32768 by 1024 is far wider than a caption, so the text is measured on one
            // line without wrapping. The metrics do not steer the drawing; the measurement is
            // there for its cost.
            ok = ok &&
                 SUCCEEDED(Text->CreateTextLayout(caption.c_str(), static_cast<UINT32>(caption.size()), Caption.Get(),
                                                  32768, 1024, &layout)) &&
                 SUCCEEDED(layout->GetMetrics(&metrics));
            ok = ok && Pass(dc, card, [&] {
                     Brush->SetColor(D2D1::ColorF(0.2f, 0.3f, 0.4f, 1));
                     const D2D1_ROUNDED_RECT round =
                         D2D1::RoundedRect(D2D1::RectF(0.5f, 0.5f, w - 0.5f, h - 0.5f), 11, 11);
                     Target->PushAxisAlignedClip(D2D1::RectF(0, 0, w, h), D2D1_ANTIALIAS_MODE_ALIASED);
                     Target->FillRoundedRectangle(round, Brush.Get());
                     Brush->SetColor(D2D1::ColorF(0.79f, 0.89f, 0.99f, 0.1f));
                     Target->DrawRoundedRectangle(round, Brush.Get(), 0.9f);
                     Target->PopAxisAlignedClip();
                     // The card's clip is popped before the caption's is pushed; nested clips
                     // would intersect, and each push needs its own pop before EndDraw.
                     Target->PushAxisAlignedClip(D2D1::RectF(5, h - 16, w - 5, h - 5), D2D1_ANTIALIAS_MODE_ALIASED);
                     Target->DrawText(caption.c_str(), static_cast<UINT32>(caption.size()), Caption.Get(),
                                      D2D1::RectF(5, h - 16, w - 5, h - 5), Brush.Get(), D2D1_DRAW_TEXT_OPTIONS_CLIP,
                                      DWRITE_MEASURING_MODE_NATURAL);
                     Target->PopAxisAlignedClip();
                     return true;
                 });
            // The same test gives ProductFrame its folder flag, so both sides draw glyphs on the
            // same 40 tiles.
            if (i % 5 == 0) {
                const float tw = static_cast<float>(tile.right - tile.left),
                            th = static_cast<float>(tile.bottom - tile.top);
                ok = ok && Pass(dc, tile, [&] {
                         // The clip is pushed under the identity transform, so its bounds are in
                         // tile pixels. Pushed after the scale, they would be multiplied by 33.
                         Target->PushAxisAlignedClip(D2D1::RectF(0, 0, tw, th), D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
                         // Direct2D applies the left matrix first: the shape is scaled, then
                         // moved. A shape point (0.5, 0) becomes (16.5, 0) and lands at (41.5, 20)
                         // in a tile 50 wide. Strokes scale too, so a width of 0.02 draws as 0.66
                         // pixels.
                         Target->SetTransform(D2D1::Matrix3x2F::Scale(33, 33) *
                                              D2D1::Matrix3x2F::Translation(tw / 2, 20));
                         Brush->SetColor(D2D1::ColorF(0.3f, 0.4f, 0.5f, 0.8f));
                         Target->FillGeometry(Body.Get(), Brush.Get());
                         Target->DrawGeometry(Body.Get(), Brush.Get(), 0.02f);
                         Target->DrawGeometry(Tab.Get(), Brush.Get(), 0.02f);
                         Target->SetTransform(D2D1::Matrix3x2F::Identity());
                         Target->PopAxisAlignedClip();
                         return true;
                     });
            }
        }
        for (std::size_t i = 0; i < frame.TreeRows.size(); ++i) {
            const RECT& row = frame.TreeRows[i];
            const std::wstring& text = frame.TreeTexts[i];
            ok =
                ok && Pass(dc, row, [&] {
                    // Text antialiasing is state of the target and outlasts the pass, so the
                    // default is put back at the end; otherwise the next frame's captions would be
                    // drawn in this mode as well.
                    Target->SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE);
                    // The target is bound to this row alone, so the clear cannot reach other rows.
                    Target->Clear(D2D1::ColorF(0.1f, 0.13f, 0.17f, 1));
                    Brush->SetColor(D2D1::ColorF(0.91f, 0.95f, 1.0f, 1));
                    Target->DrawLine(D2D1::Point2F(6, 13), D2D1::Point2F(9, 16), Brush.Get(), 1);
                    Target->DrawLine(D2D1::Point2F(9, 16), D2D1::Point2F(12, 13), Brush.Get(), 1);
                    // The centre is at y = 15, the middle of a 30-pixel row, and the 0.03 stroke
                    // comes out about 0.36 pixels wide.
                    Target->SetTransform(D2D1::Matrix3x2F::Scale(11.9f, 11.9f) * D2D1::Matrix3x2F::Translation(41, 15));
                    Target->DrawGeometry(Outline.Get(), Brush.Get(), 0.03f);
                    // The transform must be reset before the clip and the text, whose coordinates
                    // are in row pixels.
                    Target->SetTransform(D2D1::Matrix3x2F::Identity());
                    Target->PushAxisAlignedClip(D2D1::RectF(54, 0, 166, 30), D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
                    Target->DrawText(text.c_str(), static_cast<UINT32>(text.size()), Row.Get(),
                                     D2D1::RectF(54, 0, 166, 30), Brush.Get(), D2D1_DRAW_TEXT_OPTIONS_CLIP,
                                     DWRITE_MEASURING_MODE_NATURAL);
                    Target->PopAxisAlignedClip();
                    Target->SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE_DEFAULT);
                    return true;
                });
        }
        return ok;
    }

private:
    // Binds the target to one rectangle of the DC, which puts the origin at that rectangle's top
    // left corner, so the callers draw in local coordinates. A failed bind returns before
    // BeginDraw.
    template <typename Draw>
    bool Pass(HDC dc, const RECT& rect, Draw draw) {
        if (FAILED(Target->BindDC(dc, &rect))) return false;
        Target->BeginDraw();
        // The target keeps its transform between passes, so each one starts from identity whatever
        // the last one left.
        Target->SetTransform(D2D1::Matrix3x2F::Identity());
        // The result is held until after EndDraw, which has to run even when the drawing reports
        // failure; otherwise the next BeginDraw would find the target still drawing.
        const bool drew = draw();
        return SUCCEEDED(Target->EndDraw()) && drew;
    }

    ComPtr<ID2D1Factory> Factory;
    ComPtr<ID2D1DCRenderTarget> Target;
    ComPtr<ID2D1SolidColorBrush> Brush;
    ComPtr<IDWriteFactory> Text;
    ComPtr<IDWriteTextFormat> Caption, Row;
    ComPtr<ID2D1PathGeometry> Body, Tab, Outline;
};

// Paints in the order Bare::Draw follows: chrome, tiles, rows. The result comes from the chrome
// and the rows; the tile calls run whatever ok holds, while a failed row stops the rows after it.
bool ProductFrame(HDC dc, GalleryPainter& painter, const Frame& frame) {
    bool ok = painter.PaintScene(dc, frame.Client, frame.PathBar, frame.Search, false, frame.Segments, -1, frame.Status,
                                 frame.Appearance, true, kBackground, 96, 100);
    for (std::size_t i = 0; i < frame.Tiles.size(); ++i) {
        // Tile 7 passes true for two flags and tile 9 for a third; the other 198 pass false for
        // all three, so nearly the whole grid takes the same path.
        DrawGalleryTile(dc, frame.Tiles[i], nullptr, -1, frame.Captions[i], L"", i % 5 == 0, i == 7, i == 7, i == 9,
                        true, 40, frame.Appearance, kBackground, painter, 96);
    }
    for (std::size_t i = 0; i < frame.TreeRows.size(); ++i) {
        ok = ok && painter.PaintRow(dc, frame.TreeRows[i], frame.TreeTexts[i], i == 0, i == 3, i == 3, i == 5, true,
                                    i < 3, i == 6, i == 0 ? 0 : 1, 96, 100, true, kBackground);
    }
    return ok;
}

}  // namespace

int main() {
    const z9bench::BareDib dib(kWidth, kHeight);
    const HDC dc = dib.Dc();

    const Frame frame = MakeFrame();
    GalleryPainter painter;
    Bare bare;
    z9bench::Summary summary;
    // One product frame is painted before any timing, so a painter that cannot draw is reported as
    // invalid and not measured.
    if (!dib.Bits() || !bare.Make() || !ProductFrame(dc, painter, frame)) {
        summary.Invalid("gallery frame of 200 tiles vs bare Direct2D calls", "the painter or Direct2D failed");
    } else {
        // Both sides share one painter, because Bare::Draw hands it to DrawGalleryChrome for the
        // chrome.
        const z9bench::Paired result = z9bench::RunPairs(
            9, 3, [&] { return ProductFrame(dc, painter, frame); }, [&] { return bare.Draw(dc, painter, frame); });
        summary.Ratio("gallery frame of 200 tiles vs bare Direct2D calls", result, 1.3);
    }
    return summary.Finish();
}
