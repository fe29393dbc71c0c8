// The painter's chrome pass (PaintScene) into a memory DIB against the bare DC render target
// calls that pass makes (bind, begin, clear, the band, line, path bar, three labels and two
// chevrons under a clip, the status bar and its text, end) on a target, brush and format of
// the bench's own, in alternating rounds.
#include "BenchClock.h"
#include "BenchWindows.h"

#include "gallery/GalleryPainter.h"

#include <windows.h>
#include <d2d1.h>
#include <dwrite.h>
#include <wrl/client.h>

#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

constexpr int kWidth = 1000, kHeight = 700;
constexpr COLORREF kBackground = RGB(0x20, 0x30, 0x40);

// One brush serves every shape and text, so a colour set for one call stays in force until the
// next SetColor. Make runs once and Paint reuses the same objects for each bare round, which keeps
// their creation out of the timing.
struct Bare {
    ComPtr<ID2D1Factory> Factory;
    ComPtr<ID2D1DCRenderTarget> Target;
    ComPtr<ID2D1SolidColorBrush> Brush;
    ComPtr<IDWriteFactory> Text;
    ComPtr<IDWriteTextFormat> Format;

    // Stops at the first failure, because the target comes from the factory and the brush from the
    // target. After a false result some pointers can still be empty, so Paint must not be called.
    bool Make() {
        const GalleryPainterSystem system = SystemGalleryPainterSystem();
        // A DC render target accepts this BGRA layout with ignored or premultiplied alpha. At 96
        // DPI one Direct2D unit is one pixel, so Paint uses RECT coordinates without scaling.
        const D2D1_RENDER_TARGET_PROPERTIES properties = D2D1::RenderTargetProperties(
            D2D1_RENDER_TARGET_TYPE_DEFAULT, D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_IGNORE),
            96.0f, 96.0f, D2D1_RENDER_TARGET_USAGE_GDI_COMPATIBLE);
        return SUCCEEDED(system.CreateGraphicsFactory(&Factory)) &&
               SUCCEEDED(Factory->CreateDCRenderTarget(&properties, &Target)) &&
               SUCCEEDED(Target->CreateSolidColorBrush(D2D1::ColorF(1, 1, 1, 1), &Brush)) &&
               SUCCEEDED(system.CreateTextFactory(&Text)) &&
               SUCCEEDED(Text->CreateTextFormat(L"Segoe UI", nullptr, DWRITE_FONT_WEIGHT_NORMAL,
                                                DWRITE_FONT_STYLE_NORMAL, DWRITE_FONT_STRETCH_NORMAL, 14.0f, L"en-us",
                                                &Format));
    }

    void Fill(const D2D1_RECT_F& rect, const D2D1_COLOR_F& color) {
        Brush->SetColor(color);
        Target->FillRectangle(rect, Brush.Get());
    }
    void Label(const std::wstring& text, const D2D1_RECT_F& rect) {
        Brush->SetColor(D2D1::ColorF(0.87f, 0.93f, 0.99f, 1));
        // The clip option cuts text at its box, so a label too wide for its segment does not run
        // over the chevron beside it.
        Target->DrawText(text.c_str(), static_cast<UINT32>(text.size()), Format.Get(), rect, Brush.Get(),
                         D2D1_DRAW_TEXT_OPTIONS_CLIP);
    }

    bool Paint(HDC dc, const RECT& client, const RECT& bar, const std::vector<BreadcrumbSegment>& segments,
               const std::wstring& status) {
        // The target has no surface until a DC is bound. A failed bind returns before BeginDraw,
        // so no drawing pair is left open.
        if (FAILED(Target->BindDC(dc, &client))) return false;
        const float w = kWidth, h = kHeight;
        Target->BeginDraw();
        Target->SetTransform(D2D1::Matrix3x2F::Identity());
        Target->Clear(D2D1::ColorF(0x20 / 255.0f, 0x30 / 255.0f, 0x40 / 255.0f, 1));
        Fill(D2D1::RectF(0, 0, w, 56), D2D1::ColorF(0.2f, 0.25f, 0.3f, 1));
        Fill(D2D1::RectF(0, 55, w, 55.8f), D2D1::ColorF(0.75f, 0.85f, 0.97f, 0.18f));
        // The half-unit inset puts the outline on pixel centres: the bar's left edge of 120
        // becomes 120.5, and the 0.85 stroke covers 120.075 to 120.925, inside one pixel column.
        const D2D1_ROUNDED_RECT rounded =
            D2D1::RoundedRect(D2D1::RectF(bar.left + 0.5f, bar.top + 0.5f, bar.right - 0.5f, bar.bottom - 0.5f), 9, 9);
        Brush->SetColor(D2D1::ColorF(0.07f, 0.11f, 0.18f, 0.8f));
        Target->FillRoundedRectangle(rounded, Brush.Get());
        Brush->SetColor(D2D1::ColorF(0.64f, 0.75f, 0.87f, 0.38f));
        Target->DrawRoundedRectangle(rounded, Brush.Get(), 0.85f);
        Target->PushAxisAlignedClip(D2D1::RectF(bar.left, bar.top, bar.right, bar.bottom),
                                    D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
        const float cy = (bar.top + bar.bottom) / 2.0f;
        for (std::size_t i = 0; i < segments.size(); ++i) {
            const float x = segments[i].X, sw = segments[i].Width;
            Label(segments[i].Label, D2D1::RectF(x, bar.top, x + sw, bar.bottom - 2.0f));
            if (i + 1 == segments.size()) continue;
            // The first segment starts at 131 and is 90 wide, so cx is 226.5, in the gap between
            // its end at 221 and the next label at 235. With cy at 28, the strokes run from
            // (225.2, 25.4) to (227.8, 28) and back to (225.2, 30.6).
            const float cx = x + sw + 5.5f;
            // Label has left its text colour in the shared brush, so the chevron colour is set
            // again for each segment.
            Brush->SetColor(D2D1::ColorF(0.48f, 0.61f, 0.74f, 0.95f));
            Target->DrawLine(D2D1::Point2F(cx - 1.3f, cy - 2.6f), D2D1::Point2F(cx + 1.3f, cy), Brush.Get(), 1);
            Target->DrawLine(D2D1::Point2F(cx + 1.3f, cy), D2D1::Point2F(cx - 1.3f, cy + 2.6f), Brush.Get(), 1);
        }
        // The pop has to match the push before EndDraw, which reports an error for an unbalanced
        // clip. It also lets the status bar draw outside the path bar.
        Target->PopAxisAlignedClip();
        Fill(D2D1::RectF(0, h - 28, w, h), D2D1::ColorF(0.075f, 0.12f, 0.18f, 0.97f));
        Fill(D2D1::RectF(0, h - 28, w, h - 27.2f), D2D1::ColorF(0.5f, 0.64f, 0.8f, 0.33f));
        Brush->SetColor(D2D1::ColorF(0.70f, 0.79f, 0.89f, 1));
        Target->DrawText(status.c_str(), static_cast<UINT32>(status.size()), Format.Get(),
                         D2D1::RectF(14, h - 28, w - 10, h), Brush.Get(), D2D1_DRAW_TEXT_OPTIONS_CLIP);
        // The fill, line and text calls return nothing; an error in one of them surfaces here.
        return SUCCEEDED(Target->EndDraw());
    }
};

}  // namespace

int main() {
    z9bench::Summary summary;
    const char* name = "GalleryPainter::PaintScene into a DIB vs bare DC render target calls";
    const z9bench::BareDib dib(kWidth, kHeight);
    const HDC dc = dib.Dc();

    const RECT client{0, 0, kWidth, kHeight};
    const RECT bar{120, 10, 700, 46};
    const std::vector<BreadcrumbSegment> segments = {
        {L"My computer", L"", 131, 90}, {L"C:", L"", 235, 30}, {L"Videos", L"", 279, 60}};
    const std::wstring status = L"3 videos   \u2022   2 folders";
    AppearanceSettings appearance;
    GalleryPainter painter;
    Bare bare;
    if (!dib.Bits() || !bare.Make()) {
        summary.Invalid(name, "no DIB or no bare target");
        return summary.Finish();
    }
    summary.Ratio(name,
                  z9bench::RunPairs(
                      11, 60,
                      [&] {
                          // The empty rectangle follows the path bar's; Paint has no calls that
                          // would match a box there.
                          return painter.PaintScene(dc, client, bar, RECT{}, false, segments, -1, status, appearance,
                                                    true, kBackground, 96, 100);
                      },
                      [&] { return bare.Paint(dc, client, bar, segments, status); }),
                  1.2);
    return summary.Finish();
}
