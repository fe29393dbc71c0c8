// The gallery painter on Wine's real Direct2D and DirectWrite: the chrome scene painted into
// a memory DIB through the DC render target and read back by pixels against the scene's own
// formulas; the text formats, measuring and fitting (DejaVu Sans stands in for Segoe UI, so
// widths are checked by relations); a DC render target of the test's own that fails EndDraw,
// and the references the painter leaves.
#include "common/TopDownDib.h"
#include "gallery/GalleryChromeScene.h"
#include "gallery/GalleryPainter.h"
#include "gallery/PlayerGalleryWindow.h"

#include "chrome/GlassDrawing.h"

#include "../settings/TextFactoryWrapper.h"
#include "GalleryControlWindows.h"
#include "TestComObject.h"
#include "TextureTarget.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <d2d1.h>
#include <dwrite.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

// The three channels differ, so a mix-up of red and blue would show: COLORREF keeps red in its low
// byte, while the DIB pixels read back keep red at bits 16 to 23.
constexpr COLORREF kBackground = RGB(0x20, 0x30, 0x40);

// A top-down 32-bit DIB selected into a memory DC.
class Dib {
public:
    Dib(int width, int height) : Width(width), Height(height) {
        // The DC comes first because the bitmap is then selected into it, and Direct2D and BitBlt
        // draw through that DC into the memory that Bits points to.
        Dc = CreateCompatibleDC(nullptr);
        const BITMAPINFO info = TopDownDibInfo(width, height);
        void* bits = nullptr;
        Bitmap = CreateDIBSection(Dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        Bits = static_cast<std::uint32_t*>(bits);
        Old = SelectObject(Dc, Bitmap);
        // Magenta marks pixels nobody has painted. NullDcOrEmptyRectTouchesNothing looks for this
        // very value after calls that must not draw.
        Fill(0x00FF00FF);
    }
    ~Dib() {
        // The order matters: GDI does not delete a bitmap that is still selected into a DC, so the
        // DC's former bitmap goes back before the section and then the DC are deleted.
        SelectObject(Dc, Old);
        DeleteObject(Bitmap);
        DeleteDC(Dc);
    }
    // The object owns its GDI handles, and a copy would delete the same bitmap and DC a second
    // time.
    Dib(const Dib&) = delete;
    Dib& operator=(const Dib&) = delete;

    void Fill(std::uint32_t value) { std::fill(Bits, Bits + Width * Height, value); }
    // Rows run from the top without padding, since a 32-bit row is already DWORD aligned, so y *
    // Width + x is the index. The high byte is masked off because it carries no colour and may
    // hold anything after drawing. Coordinates are not checked; the caller stays inside the
    // bitmap.
    std::uint32_t At(int x, int y) const { return Bits[y * Width + x] & 0x00FFFFFF; }
    RECT Client() const { return {0, 0, Width, Height}; }

    int Width;
    int Height;
    HDC Dc = nullptr;
    HBITMAP Bitmap = nullptr;
    HGDIOBJ Old = nullptr;
    std::uint32_t* Bits = nullptr;
};

// Channels run from 0 to 1, as Direct2D colours do, so the scene's formulas can be written here
// without conversion.
struct Rgb {
    float R, G, B;
};
// Straight-alpha blending over an opaque colour. With 0.25 under 0.75 at alpha 0.2 a channel
// becomes 0.25 * 0.8 + 0.75 * 0.2 = 0.35. Calls nest in paint order, the lowest layer innermost.
Rgb Over(Rgb under, Rgb color, float alpha) {
    return {under.R * (1 - alpha) + color.R * alpha, under.G * (1 - alpha) + color.G * alpha,
            under.B * (1 - alpha) + color.B * alpha};
}
Rgb FromColorRef(COLORREF c) { return {GetRValue(c) / 255.0f, GetGValue(c) / 255.0f, GetBValue(c) / 255.0f}; }

// A DIB pixel (0x00RRGGBB) within 3 of the expected colour in each channel.
::testing::AssertionResult Near(std::uint32_t pixel, Rgb expected, int x, int y) {
    const int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    // The expectation is rounded to 8 bits before comparing, so the tolerance counts whole levels.
    // An expected 0.5 becomes 128, and 125 to 131 pass. The slack absorbs rounding that builds up
    // when several translucent layers are blended in 8 bits.
    const int er = static_cast<int>(std::lround(expected.R * 255)),
              eg = static_cast<int>(std::lround(expected.G * 255)),
              eb = static_cast<int>(std::lround(expected.B * 255));
    if (std::abs(r - er) <= 3 && std::abs(g - eg) <= 3 && std::abs(b - eb) <= 3) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "at (" << x << ", " << y << ") got " << r << "," << g << "," << b
                                         << " expected " << er << "," << eg << "," << eb;
}

// Coverage of an edge pixel between the colour under it and the colour at full coverage, in
// [low, high]: Windows antialiases fractional edges, Wine's DC target fills by pixel centres.
::testing::AssertionResult Covered(std::uint32_t pixel, Rgb under, Rgb full, float low, float high) {
    // Coverage is recovered by solving the blend backwards: 0 means the pixel still has the colour
    // under the edge, 1 means the edge colour at full strength.
    const float got[] = {((pixel >> 16) & 0xFF) / 255.0f, ((pixel >> 8) & 0xFF) / 255.0f, (pixel & 0xFF) / 255.0f};
    const float from[] = {under.R, under.G, under.B};
    const float to[] = {full.R, full.G, full.B};
    for (int c = 0; c < 3; ++c) {
        // A channel whose two colours lie close together says little: with a difference of 0.08
        // one 8-bit level already moves the coverage by about 0.05. Such channels are skipped, and
        // if all three are, the check succeeds without having measured anything, so the colours
        // should differ clearly in at least one channel.
        if (std::fabs(to[c] - from[c]) < 0.08f) continue;
        const float coverage = (got[c] - from[c]) / (to[c] - from[c]);
        // The extra 0.06 on both sides covers 8-bit rounding. A range of 0.8 to 1.0 therefore
        // accepts 0.74 to 1.06.
        if (coverage < low - 0.06f || coverage > high + 0.06f)
            return ::testing::AssertionFailure() << "channel " << c << " coverage " << coverage;
    }
    return ::testing::AssertionSuccess();
}
float CoverageOf(std::uint32_t pixel, Rgb under, Rgb full) {
    // Green alone is used, so the two colours must differ in green or the division below is by
    // zero. The result is not clamped, which lets a caller add the coverage of neighbouring rows.
    const float got = ((pixel >> 8) & 0xFF) / 255.0f;
    return (got - under.G) / (full.G - under.G);
}

// A DC render target of the test's own over the real one: every call forwards, EndDraw
// answers the scripted result once it is set; live ones are counted.
class ForwardingDcTarget : public TestComObject<ID2D1DCRenderTarget> {
public:
    explicit ForwardingDcTarget(ComPtr<ID2D1DCRenderTarget> inner) : Inner(std::move(inner)) { ++Live; }
    ~ForwardingDcTarget() override { --Live; }
    // Shared by all instances, so the absolute counts the tests compare with hold only while no
    // earlier test has left a target alive.
    static inline int Live = 0;
    HRESULT EndDrawResult = S_OK;
    int Binds = 0;
    // The last gradient asked for: Wine reports gamma 1.0 for any collection and draws the
    // stops opaque on a DC target, so the sheen is checked by what the painter asks.
    std::vector<D2D1_GRADIENT_STOP> Stops;
    // Starts with a value that is no real gamma, so a painter that never asked for a gradient
    // cannot pass the comparison by luck. ExtendMode does the same.
    D2D1_GAMMA Gamma = D2D1_GAMMA_FORCE_DWORD;
    D2D1_EXTEND_MODE ExtendMode = D2D1_EXTEND_MODE_FORCE_DWORD;

    // ID2D1Resource
    void STDMETHODCALLTYPE GetFactory(ID2D1Factory** factory) const override { Inner->GetFactory(factory); }
    // ID2D1RenderTarget
    HRESULT STDMETHODCALLTYPE CreateBitmap(D2D1_SIZE_U size, const void* data, UINT32 pitch,
                                           const D2D1_BITMAP_PROPERTIES* properties, ID2D1Bitmap** bitmap) override {
        return Inner->CreateBitmap(size, data, pitch, properties, bitmap);
    }
    HRESULT STDMETHODCALLTYPE CreateBitmapFromWicBitmap(IWICBitmapSource* source, const D2D1_BITMAP_PROPERTIES* p,
                                                        ID2D1Bitmap** bitmap) override {
        return Inner->CreateBitmapFromWicBitmap(source, p, bitmap);
    }
    HRESULT STDMETHODCALLTYPE CreateSharedBitmap(REFIID riid, void* data, const D2D1_BITMAP_PROPERTIES* p,
                                                 ID2D1Bitmap** bitmap) override {
        return Inner->CreateSharedBitmap(riid, data, p, bitmap);
    }
    HRESULT STDMETHODCALLTYPE CreateBitmapBrush(ID2D1Bitmap* bitmap, const D2D1_BITMAP_BRUSH_PROPERTIES* bp,
                                                const D2D1_BRUSH_PROPERTIES* p, ID2D1BitmapBrush** brush) override {
        return Inner->CreateBitmapBrush(bitmap, bp, p, brush);
    }
    HRESULT STDMETHODCALLTYPE CreateSolidColorBrush(const D2D1_COLOR_F* color, const D2D1_BRUSH_PROPERTIES* p,
                                                    ID2D1SolidColorBrush** brush) override {
        return Inner->CreateSolidColorBrush(color, p, brush);
    }
    HRESULT STDMETHODCALLTYPE CreateGradientStopCollection(const D2D1_GRADIENT_STOP* stops, UINT count,
                                                           D2D1_GAMMA gamma, D2D1_EXTEND_MODE mode,
                                                           ID2D1GradientStopCollection** collection) override {
        // The stops are copied because the caller's array need not outlive this call, while the
        // test reads them after the painter has finished its setup.
        Stops.assign(stops, stops + count);
        Gamma = gamma;
        ExtendMode = mode;
        return Inner->CreateGradientStopCollection(stops, count, gamma, mode, collection);
    }
    HRESULT STDMETHODCALLTYPE CreateLinearGradientBrush(const D2D1_LINEAR_GRADIENT_BRUSH_PROPERTIES* lp,
                                                        const D2D1_BRUSH_PROPERTIES* p,
                                                        ID2D1GradientStopCollection* stops,
                                                        ID2D1LinearGradientBrush** brush) override {
        return Inner->CreateLinearGradientBrush(lp, p, stops, brush);
    }
    HRESULT STDMETHODCALLTYPE CreateRadialGradientBrush(const D2D1_RADIAL_GRADIENT_BRUSH_PROPERTIES* rp,
                                                        const D2D1_BRUSH_PROPERTIES* p,
                                                        ID2D1GradientStopCollection* stops,
                                                        ID2D1RadialGradientBrush** brush) override {
        return Inner->CreateRadialGradientBrush(rp, p, stops, brush);
    }
    HRESULT STDMETHODCALLTYPE CreateCompatibleRenderTarget(const D2D1_SIZE_F* size, const D2D1_SIZE_U* pixelSize,
                                                           const D2D1_PIXEL_FORMAT* format,
                                                           D2D1_COMPATIBLE_RENDER_TARGET_OPTIONS options,
                                                           ID2D1BitmapRenderTarget** target) override {
        return Inner->CreateCompatibleRenderTarget(size, pixelSize, format, options, target);
    }
    HRESULT STDMETHODCALLTYPE CreateLayer(const D2D1_SIZE_F* size, ID2D1Layer** layer) override {
        return Inner->CreateLayer(size, layer);
    }
    HRESULT STDMETHODCALLTYPE CreateMesh(ID2D1Mesh** mesh) override { return Inner->CreateMesh(mesh); }
    void STDMETHODCALLTYPE DrawLine(D2D1_POINT_2F a, D2D1_POINT_2F b, ID2D1Brush* brush, FLOAT width,
                                    ID2D1StrokeStyle* style) override {
        Inner->DrawLine(a, b, brush, width, style);
    }
    void STDMETHODCALLTYPE DrawRectangle(const D2D1_RECT_F* rect, ID2D1Brush* brush, FLOAT width,
                                         ID2D1StrokeStyle* style) override {
        Inner->DrawRectangle(rect, brush, width, style);
    }
    void STDMETHODCALLTYPE FillRectangle(const D2D1_RECT_F* rect, ID2D1Brush* brush) override {
        Inner->FillRectangle(rect, brush);
    }
    void STDMETHODCALLTYPE DrawRoundedRectangle(const D2D1_ROUNDED_RECT* rect, ID2D1Brush* brush, FLOAT width,
                                                ID2D1StrokeStyle* style) override {
        Inner->DrawRoundedRectangle(rect, brush, width, style);
    }
    void STDMETHODCALLTYPE FillRoundedRectangle(const D2D1_ROUNDED_RECT* rect, ID2D1Brush* brush) override {
        Inner->FillRoundedRectangle(rect, brush);
    }
    void STDMETHODCALLTYPE DrawEllipse(const D2D1_ELLIPSE* e, ID2D1Brush* brush, FLOAT width,
                                       ID2D1StrokeStyle* style) override {
        Inner->DrawEllipse(e, brush, width, style);
    }
    void STDMETHODCALLTYPE FillEllipse(const D2D1_ELLIPSE* e, ID2D1Brush* brush) override {
        Inner->FillEllipse(e, brush);
    }
    void STDMETHODCALLTYPE DrawGeometry(ID2D1Geometry* g, ID2D1Brush* brush, FLOAT width,
                                        ID2D1StrokeStyle* style) override {
        Inner->DrawGeometry(g, brush, width, style);
    }
    void STDMETHODCALLTYPE FillGeometry(ID2D1Geometry* g, ID2D1Brush* brush, ID2D1Brush* opacity) override {
        Inner->FillGeometry(g, brush, opacity);
    }
    void STDMETHODCALLTYPE FillMesh(ID2D1Mesh* mesh, ID2D1Brush* brush) override { Inner->FillMesh(mesh, brush); }
    void STDMETHODCALLTYPE FillOpacityMask(ID2D1Bitmap* mask, ID2D1Brush* brush, D2D1_OPACITY_MASK_CONTENT content,
                                           const D2D1_RECT_F* to, const D2D1_RECT_F* from) override {
        Inner->FillOpacityMask(mask, brush, content, to, from);
    }
    void STDMETHODCALLTYPE DrawBitmap(ID2D1Bitmap* bitmap, const D2D1_RECT_F* to, FLOAT opacity,
                                      D2D1_BITMAP_INTERPOLATION_MODE mode, const D2D1_RECT_F* from) override {
        Inner->DrawBitmap(bitmap, to, opacity, mode, from);
    }
    void STDMETHODCALLTYPE DrawText(const WCHAR* text, UINT length, IDWriteTextFormat* format, const D2D1_RECT_F* rect,
                                    ID2D1Brush* brush, D2D1_DRAW_TEXT_OPTIONS options,
                                    DWRITE_MEASURING_MODE mode) override {
        Inner->DrawText(text, length, format, rect, brush, options, mode);
    }
    void STDMETHODCALLTYPE DrawTextLayout(D2D1_POINT_2F origin, IDWriteTextLayout* layout, ID2D1Brush* brush,
                                          D2D1_DRAW_TEXT_OPTIONS options) override {
        Inner->DrawTextLayout(origin, layout, brush, options);
    }
    void STDMETHODCALLTYPE DrawGlyphRun(D2D1_POINT_2F origin, const DWRITE_GLYPH_RUN* run, ID2D1Brush* brush,
                                        DWRITE_MEASURING_MODE mode) override {
        Inner->DrawGlyphRun(origin, run, brush, mode);
    }
    void STDMETHODCALLTYPE SetTransform(const D2D1_MATRIX_3X2_F* transform) override { Inner->SetTransform(transform); }
    void STDMETHODCALLTYPE GetTransform(D2D1_MATRIX_3X2_F* transform) const override { Inner->GetTransform(transform); }
    void STDMETHODCALLTYPE SetAntialiasMode(D2D1_ANTIALIAS_MODE mode) override { Inner->SetAntialiasMode(mode); }
    D2D1_ANTIALIAS_MODE STDMETHODCALLTYPE GetAntialiasMode() const override { return Inner->GetAntialiasMode(); }
    void STDMETHODCALLTYPE SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE mode) override {
        Inner->SetTextAntialiasMode(mode);
    }
    D2D1_TEXT_ANTIALIAS_MODE STDMETHODCALLTYPE GetTextAntialiasMode() const override {
        return Inner->GetTextAntialiasMode();
    }
    void STDMETHODCALLTYPE SetTextRenderingParams(IDWriteRenderingParams* p) override {
        Inner->SetTextRenderingParams(p);
    }
    void STDMETHODCALLTYPE GetTextRenderingParams(IDWriteRenderingParams** p) const override {
        Inner->GetTextRenderingParams(p);
    }
    void STDMETHODCALLTYPE SetTags(D2D1_TAG a, D2D1_TAG b) override { Inner->SetTags(a, b); }
    void STDMETHODCALLTYPE GetTags(D2D1_TAG* a, D2D1_TAG* b) const override { Inner->GetTags(a, b); }
    void STDMETHODCALLTYPE PushLayer(const D2D1_LAYER_PARAMETERS* p, ID2D1Layer* layer) override {
        Inner->PushLayer(p, layer);
    }
    void STDMETHODCALLTYPE PopLayer() override { Inner->PopLayer(); }
    HRESULT STDMETHODCALLTYPE Flush(D2D1_TAG* a, D2D1_TAG* b) override { return Inner->Flush(a, b); }
    void STDMETHODCALLTYPE SaveDrawingState(ID2D1DrawingStateBlock* block) const override {
        Inner->SaveDrawingState(block);
    }
    void STDMETHODCALLTYPE RestoreDrawingState(ID2D1DrawingStateBlock* block) override {
        Inner->RestoreDrawingState(block);
    }
    void STDMETHODCALLTYPE PushAxisAlignedClip(const D2D1_RECT_F* clip, D2D1_ANTIALIAS_MODE mode) override {
        Inner->PushAxisAlignedClip(clip, mode);
    }
    void STDMETHODCALLTYPE PopAxisAlignedClip() override { Inner->PopAxisAlignedClip(); }
    void STDMETHODCALLTYPE Clear(const D2D1_COLOR_F* color) override { Inner->Clear(color); }
    void STDMETHODCALLTYPE BeginDraw() override { Inner->BeginDraw(); }
    HRESULT STDMETHODCALLTYPE EndDraw(D2D1_TAG* a, D2D1_TAG* b) override {
        // The real target ends its draw even when a failure is scripted. Otherwise it would stay
        // between BeginDraw and EndDraw, and the next pass on the same target would start in a
        // broken state.
        const HRESULT hr = Inner->EndDraw(a, b);
        // A scripted success does not hide a real failure: the inner result is passed on unless
        // the script itself is a failure.
        return FAILED(EndDrawResult) ? EndDrawResult : hr;
    }
    // In these headers a method that returns a structure takes the address of the result and gives
    // the same address back. The inner call goes through the by-value form and is stored there;
    // GetSize and GetPixelSize follow the same pattern.
    D2D1_PIXEL_FORMAT* STDMETHODCALLTYPE GetPixelFormat(D2D1_PIXEL_FORMAT* out) const override {
        *out = Inner->GetPixelFormat();
        return out;
    }
    void STDMETHODCALLTYPE SetDpi(FLOAT x, FLOAT y) override { Inner->SetDpi(x, y); }
    void STDMETHODCALLTYPE GetDpi(FLOAT* x, FLOAT* y) const override { Inner->GetDpi(x, y); }
    D2D1_SIZE_F* STDMETHODCALLTYPE GetSize(D2D1_SIZE_F* out) const override {
        *out = Inner->GetSize();
        return out;
    }
    D2D1_SIZE_U* STDMETHODCALLTYPE GetPixelSize(D2D1_SIZE_U* out) const override {
        *out = Inner->GetPixelSize();
        return out;
    }
    UINT32 STDMETHODCALLTYPE GetMaximumBitmapSize() const override { return Inner->GetMaximumBitmapSize(); }
    BOOL STDMETHODCALLTYPE IsSupported(const D2D1_RENDER_TARGET_PROPERTIES* p) const override {
        return Inner->IsSupported(p);
    }
    // ID2D1DCRenderTarget
    HRESULT STDMETHODCALLTYPE BindDC(const HDC dc, const RECT* rect) override {
        // Counted before forwarding, so a bind that fails counts too.
        ++Binds;
        return Inner->BindDC(dc, rect);
    }

private:
    // Holds the real target for as long as the wrapper lives, so releasing the last reference to
    // the wrapper lets go of the real one as well.
    ComPtr<ID2D1DCRenderTarget> Inner;
};

// The system's calls, counted, with the DC render target wrapped in the test's own.
struct CountingSystem {
    // The counters rise on entry to a call, before any scripted failure, so they count attempts
    // and not objects made.
    int GraphicsFactories = 0;
    int Targets = 0;
    int TextFactories = 0;
    HRESULT GraphicsResult = S_OK;
    HRESULT TextResult = S_OK;
    HRESULT EndDrawResult = S_OK;  // for every wrapped target made from now
    // A plain pointer without a reference. It dangles once the painter has dropped the target, so
    // it may be used only while that target is known to be alive.
    ForwardingDcTarget* Last = nullptr;
    IDWriteFactory* TextFactory = nullptr;  // handed out instead of the system's when set

    // The functions keep a pointer to this object and read its fields at the time of the call. A
    // test can therefore change a result after the painter is built, but this object must stay in
    // place and outlive the painter's calls.
    GalleryPainterSystem Make() {
        const GalleryPainterSystem real = SystemGalleryPainterSystem();
        GalleryPainterSystem system;
        system.CreateGraphicsFactory = [this, real](ID2D1Factory** factory) {
            ++GraphicsFactories;
            // On a scripted failure the real function is not called and the output pointer is left
            // as the caller set it.
            return FAILED(GraphicsResult) ? GraphicsResult : real.CreateGraphicsFactory(factory);
        };
        system.CreateDcRenderTarget = [this, real](ID2D1Factory* factory, const D2D1_RENDER_TARGET_PROPERTIES& p,
                                                   ID2D1DCRenderTarget** target) {
            ++Targets;
            ComPtr<ID2D1DCRenderTarget> inner;
            const HRESULT hr = real.CreateDcRenderTarget(factory, p, &inner);
            if (FAILED(hr)) return hr;
            // The wrapper takes its own reference to the real target; the local one goes away on
            // return. The new object's first reference is handed to the caller with no AddRef, so
            // the caller's release alone ends its life.
            Last = new ForwardingDcTarget(inner);
            // The result is copied at creation. Changing the field in CountingSystem later does
            // not reach a target that already exists; for that a test sets Last->EndDrawResult.
            Last->EndDrawResult = EndDrawResult;
            *target = Last;
            return S_OK;
        };
        system.CreateTextFactory = [this, real](IDWriteFactory** factory) {
            ++TextFactories;
            if (FAILED(TextResult)) return TextResult;
            if (!TextFactory) return real.CreateTextFactory(factory);
            // The caller receives a reference of its own, as COM requires for output pointers.
            // Without it the painter's Release would eat into the count that belongs to the test's
            // stack object.
            TextFactory->AddRef();
            *factory = TextFactory;
            return S_OK;
        };
        return system;
    }
};

// In UTF-16 a character above U+FFFF is a high unit followed by a low one, for example D83D DE00
// for U+1F600. A cut must not fall between the two.
bool IsHighSurrogateUnit(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogateUnit(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

AppearanceSettings TestAppearance() {
    AppearanceSettings appearance;
    appearance.UiColorPosition = 420;
    appearance.UiSaturationPercent = 80;
    appearance.UiDarkModePercent = 30;
    // The line formulas in the tests use this value as the fraction 0.4, so a change here has to
    // be followed there.
    appearance.UiMatteGlassPercent = 40;
    return appearance;
}

// The modern header's colour worked out apart from the painter: 82 % background and 18 % accent in
// levels of 0 to 255, then divided by 255. A background of 64 with an accent of 200 gives (52.48 +
// 36) / 255, about 0.347. The matte setting plays no part in it.
Rgb Band(const AppearanceSettings& appearance) {
    const InterfaceColor accent =
        ComputeInterfaceColor(appearance.UiColorPosition, appearance.UiSaturationPercent, appearance.UiDarkModePercent);
    const auto mix = [](int back, float tint) { return std::clamp((back * 0.82f + tint * 0.18f) / 255, 0.0f, 1.0f); };
    return {mix(GetRValue(kBackground), accent.Red), mix(GetGValue(kBackground), accent.Green),
            mix(GetBValue(kBackground), accent.Blue)};
}

// What the window hands the scene; the path bar inside the header band.
struct Scene {
    // Tests that want a bare header replace this with an empty rectangle, so that their sample
    // points meet the band and nothing on top of it.
    RECT PathBar{100, 10, 400, 46};
    RECT Search{};
    bool SearchFocused = false;
    std::vector<BreadcrumbSegment> Segments;
    // An index into Segments; -1, or an index past the end, highlights none.
    std::int32_t Hover = -1;
    std::wstring Status;
    bool Modern = true;
    std::int32_t Dpi = 96;
    std::int32_t TextScale = 100;
};

// Gives every test the same background colour, the one Band and the other expectations are
// computed from. The result is the painter's own: false when the pass was refused or failed.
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
    // With a matte of 0.4 this is (0.1 + 0.75) * 0.21 = 0.1785. The lower bound of 0.1 does not
    // come into play here.
    const float lineAlpha = std::max((m * 0.25f + 0.75f) * 0.21f, 0.1f);
    const Rgb statusModern{0.075f, 0.12f, 0.18f};
    const Rgb pathFill{0.07f, 0.11f, 0.18f};
    GalleryPainter painter;
    Dib dib(640, 400);
    Scene scene;
    // The labels are empty so that no glyph lands on a sampled pixel. The boxes cover x 150 to 210
    // and 240 to 280, which fixes where the highlight and the chevrons are looked for.
    scene.Segments = {{L"", L"", 150, 60}, {L"", L"", 240, 40}};
    scene.Hover = 0;
    ASSERT_TRUE(Paint(painter, dib.Dc, dib.Client(), scene, appearance));

    EXPECT_TRUE(Near(dib.At(50, 20), band, 50, 20));                                            // band left of the bar
    EXPECT_TRUE(Covered(dib.At(50, 55), band, Over(band, lineModern, lineAlpha), 0.8f, 1.0f));  // 0.8 px at 55
    EXPECT_TRUE(Near(dib.At(50, 56), back, 50, 56));                                            // below the band
    EXPECT_TRUE(Near(dib.At(50, 200), back, 50, 200));
    // The bar is itself translucent, so the band is part of its colour, and this result in turn is
    // the ground for the hovered segment.
    const Rgb bar = Over(band, pathFill, 0.80f);
    EXPECT_TRUE(Near(dib.At(350, 28), bar, 350, 28));                                      // no segment there
    EXPECT_TRUE(Near(dib.At(180, 28), Over(bar, {0.62f, 0.76f, 0.95f}, 0.20f), 180, 28));  // hovered segment
    EXPECT_TRUE(Near(dib.At(260, 28), bar, 260, 28));                                      // second, not hovered
    // A chevron after the first segment, none after the last.
    const auto differing = [&](const RECT& box, Rgb from) {
        // Counts pixels that are not the plain ground colour. Glyph and chevron shapes depend on
        // font and rasteriser, so their presence is tested by a count instead of exact pixels.
        int count = 0;
        for (int y = box.top; y < box.bottom; ++y) {
            for (int x = box.left; x < box.right; ++x) count += Near(dib.At(x, y), from, x, y) ? 0 : 1;
        }
        return count;
    };
    // The first segment ends at 210 and this box starts 3 px after it. The box in the next check
    // starts 3 px after the end of the last segment at 280, where the bar has to stay plain.
    EXPECT_GT(differing({213, 24, 219, 33}, bar), 2);
    EXPECT_EQ(differing({283, 20, 290, 37}, bar), 0);
    // The status bar is 28 px high at 96 dpi, which puts its top line in row 372.
    const int statusTop = 400 - 28;
    EXPECT_TRUE(Near(dib.At(5, statusTop + 10), Over(back, statusModern, 0.97f), 5, statusTop + 10));
    const Rgb status = Over(back, statusModern, 0.97f);
    EXPECT_TRUE(Covered(dib.At(5, statusTop), status, Over(status, {0.5f, 0.64f, 0.8f}, 0.33f), 0.8f, 1.0f));

    // A label wider than the bar is drawn up to the bar's edge and cut there.
    scene.Segments = {{L"WWWWWWWWWWWWWWWWWWWWWWWW", L"", 300, 300}};
    scene.Hover = 5;  // matches none
    ASSERT_TRUE(Paint(painter, dib.Dc, dib.Client(), scene, appearance));
    // The label starts at 300 and is given 300 px, but the bar ends at 400. Glyph pixels are
    // wanted up to the bar's edge here, and the next check wants none beyond it, leaving out two
    // columns at the edge itself.
    EXPECT_GT(differing({300, 14, 398, 42}, bar), 20);
    EXPECT_EQ(differing({402, 10, 600, 46}, band), 0);
    // The same DIB still held the highlight of the first paint at 150 to 210, so this also shows
    // that a pass paints over what was there before.
    EXPECT_EQ(differing({150, 14, 290, 42}, bar), 0) << "no highlight";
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

TEST(GalleryPainterScene, OutOfRangeDpiScaleAndMatteAreClamped) {
    struct Case {
        std::int32_t Dpi, Scale, Matte;
        // A wrong clamp moves the header's edge, so S is checked through positions, and the matte
        // through the strength of the line.
        float S;          // the scene's scale after clamping
        float LineAlpha;  // from the clamped matte
    };
    // The alphas come from (matte * 0.25 + 0.75) * 0.21: 0.1785 at 0.4, 0.21 at 1 and 0.1575 at 0.
    const Case cases[] = {
        {96, 50, 40, 0.7f, 0.1785f},     // text scale 50 counts as 70
        {500, 100, 40, 4.0f, 0.1785f},   // dpi 500 counts as 384
        {0, 1200, 1200, 1.07f, 0.21f},   // dpi 0 as 96, scale 1200 as 107, matte 1200 as 100
        {192, 100, -50, 2.0f, 0.1575f},  // matte -50 as 0
    };
    const Rgb line{0.75f, 0.85f, 0.97f};
    // One painter serves all the cases, so each pass also has to leave behind the scale of the one
    // before.
    GalleryPainter painter;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Dpi << " dpi, " << c.Scale << " %, matte " << c.Matte);
        AppearanceSettings appearance = TestAppearance();
        appearance.UiMatteGlassPercent = c.Matte;
        const Rgb band = Band(appearance);
        Dib dib(400, 480);  // the status bar (112 px at s = 4) stays below the header
        Scene scene;
        scene.PathBar = {};
        scene.Dpi = c.Dpi;
        scene.TextScale = c.Scale;
        ASSERT_TRUE(Paint(painter, dib.Dc, dib.Client(), scene, appearance));
        // The first row that lies wholly below the line's upper edge: 38.5 gives 39 at 0.7 and
        // 58.85 gives 59 at 1.07. Two rows higher is inside the band even when the edge falls
        // within a row.
        const int lineTop = static_cast<int>(std::ceil(55 * c.S));
        EXPECT_TRUE(Near(dib.At(200, lineTop - 2), band, 200, lineTop - 2));
        // The line is 0.8 * S px thick. Under a scale of 2 it can fall short of filling the row at
        // lineTop, so its colour is compared only in the cases with 1.6 and 3.2 px.
        if (c.S >= 2) {  // a line of full rows
            EXPECT_TRUE(Near(dib.At(200, lineTop), Over(band, line, c.LineAlpha), 200, lineTop));
        }
        // One row past the rounded-up end of the header, for example 59.92 gives 60 and then 61,
        // so that no partly covered row is sampled.
        const int below = static_cast<int>(std::ceil(56 * c.S)) + 1;
        EXPECT_TRUE(Near(dib.At(200, below), FromColorRef(kBackground), 200, below));
    }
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
        // The classic status bar is opaque, so its colour is expected without blending, unlike the
        // modern one at 0.97.
        EXPECT_TRUE(Near(dib.At(5, 390), {0.14f, 0.16f, 0.19f}, 5, 390));
    }
    {
        // A client lower than the status bar: the status bar covers it all, over the header.
        Dib dib(300, 20);
        Scene scene;
        scene.PathBar = {};
        ASSERT_TRUE(Paint(painter, dib.Dc, dib.Client(), scene, appearance));
        // At a height of 20 the bar of 28 px reaches above the client's top, and what lies under
        // its translucent fill is the header band and not the plain background.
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
        // An antialiased ring puts half its strength into each of the two rows; a fill by pixel
        // centres puts all of it into one. The sum is 1 either way, so the check holds for both
        // kinds of rasteriser.
        EXPECT_NEAR(CoverageOf(dib.At(510, 11), fill, ring) + CoverageOf(dib.At(510, 12), fill, ring), 1.0f, 0.12f);
    }
}

// A painter with its body format at 14 and the context the fitting helpers measure with.
struct Measuring {
    // The context below is built from this painter's factory and body format, so the painter has
    // to live as long as the context is used and must not release its resources meanwhile.
    GalleryPainter Painter;
    TextMeasureContext Context;
    Measuring() {
        // EXPECT is used because ASSERT returns from the function it stands in with a value
        // expression, which a constructor does not allow. The format has to exist before the
        // context is filled on the next line.
        EXPECT_TRUE(Painter.EnsureBodyFormat(14.0f));
        Context = {Painter.TextFactory(), Painter.BodyFormat()};
    }
    float Width(std::wstring_view text) const { return MeasureLayoutWidth(Context, text); }
};

constexpr wchar_t kEllipsisText[] = L"\u2026";

TEST(GalleryPainterScene, TheChromeOnATextureEqualsPaintSceneAwayFromText) {
    const AppearanceSettings appearance = TestAppearance();
    TextureTarget texture(400, 240);
    ASSERT_TRUE(texture.Ok);
    Scene scene;
    scene.PathBar = {100, 10, 380, 46};
    scene.Search = {20, 8, 90, 48};
    scene.SearchFocused = true;
    scene.Segments = {{L"Videos", L"", 110, 60}, {L"Holidays", L"", 190, 70}};
    scene.Hover = 1;
    scene.Status = L"3 videos";
    const RECT client{0, 0, 400, 240};
    GalleryPainter painter;
    // Where the compositor's chrome pass draws the same routine.
    texture.Context->BeginDraw();
    ASSERT_TRUE(DrawGalleryChrome(painter, texture.Context.Get(), texture.Brush.Get(), client, scene.PathBar,
                                  scene.Search, scene.SearchFocused, scene.Segments, scene.Hover, scene.Status,
                                  appearance, scene.Modern, kBackground, scene.Dpi, scene.TextScale));
    ASSERT_TRUE(SUCCEEDED(texture.Context->EndDraw()));
    // The pixels are read after EndDraw, since Direct2D may hold drawing commands back until then.
    texture.ReadBack();
    const std::vector<std::uint32_t>& composed = texture.Pixels;
    ASSERT_EQ(composed.size(), 400u * 240u);
    Dib dib(400, 240);
    ASSERT_TRUE(Paint(painter, dib.Dc, client, scene, appearance));

    // The text lies in the labels' boxes and the status box; everything else matches.
    const RECT text[] = {{110, 10, 170, 44}, {190, 10, 260, 44}, {14, 212, 390, 240}};
    int compared = 0, differing = 0;
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 400; ++x) {
            const POINT point{x, y};
            if (std::any_of(std::begin(text), std::end(text), [&](const RECT& r) { return PtInRect(&r, point); }))
                continue;
            ++compared;
            const std::uint32_t a = composed[static_cast<std::size_t>(y) * 400 + x], b = dib.At(x, y);
            // Blue, green and red in turn; alpha is left out because the DIB read has it masked to
            // zero. Two levels of difference are tolerated.
            for (int shift : {0, 8, 16}) {
                if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 2) {
                    // The first five pixels are reported and the rest just counted, so a wholesale
                    // mismatch does not flood the log. Leaving the loop after the first bad
                    // channel counts a pixel once.
                    if (++differing <= 5)
                        ADD_FAILURE() << "(" << x << ", " << y << ") " << std::hex << a << " vs " << b;
                    break;
                }
            }
        }
    }
    EXPECT_EQ(differing, 0) << "of " << compared;
}

TEST(GalleryPainterPass, NullDcOrEmptyRectTouchesNothing) {
    CountingSystem system;
    GalleryPainter painter(system.Make());
    Dib dib(64, 64);
    const Scene scene;
    const AppearanceSettings appearance = TestAppearance();
    // The first rectangle is valid and goes with a null DC; the others go with a real DC and have
    // no width, no height, or a right edge left of the left one.
    for (const RECT& rect : {RECT{0, 0, 64, 64}, RECT{0, 0, 0, 64}, RECT{0, 10, 64, 10}, RECT{20, 0, 10, 64}}) {
        const HDC dc = rect.right == 64 && rect.bottom == 64 ? nullptr : dib.Dc;
        EXPECT_FALSE(Paint(painter, dc, rect, scene, appearance));
    }
    // The painter creates its factories on first use, so a refused call must come back before that
    // and leave all three counters at zero.
    EXPECT_EQ(system.GraphicsFactories + system.Targets + system.TextFactories, 0);
    EXPECT_EQ(painter.GraphicsFactory(), nullptr);
    EXPECT_EQ(dib.At(10, 10), 0x00FF00FFu);
}

TEST(GalleryPainterPass, EndDrawFailuresDropWhatTheSceneRowNames) {
    const AppearanceSettings appearance = TestAppearance();
    const Scene scene;
    struct Case {
        HRESULT Result;
        bool Dropped;  // the scene pass drops target and brush only for a lost target
    };
    // Direct2D reports D2DERR_RECREATE_TARGET when the target and what it made must be built anew.
    // E_FAIL stands for other errors, after which the same target is used again.
    for (const Case& c : {Case{static_cast<HRESULT>(D2DERR_RECREATE_TARGET), true}, Case{E_FAIL, false}}) {
        SCOPED_TRACE(c.Result);
        CountingSystem system;
        system.EndDrawResult = c.Result;
        {
            // The inner scope ends the painter before the final count of live targets, which shows
            // that its destructor lets the last one go.
            GalleryPainter painter(system.Make());
            Dib dib(200, 120);
            EXPECT_FALSE(Paint(painter, dib.Dc, dib.Client(), scene, appearance));
            ID2D1LinearGradientBrush* sheen = painter.SheenBrush();
            EXPECT_NE(sheen, nullptr);
            EXPECT_EQ(painter.RenderTarget() == nullptr, c.Dropped);
            EXPECT_EQ(painter.SolidBrush() == nullptr, c.Dropped);
            EXPECT_EQ(painter.SheenBrush(), sheen) << "the sheen brush survives";
            EXPECT_NE(painter.GraphicsFactory(), nullptr);
            // The wrapper is already gone in the lost case although the sheen brush is still held:
            // that brush was made by the real target and does not keep the wrapper alive.
            EXPECT_EQ(ForwardingDcTarget::Live, c.Dropped ? 0 : 1);

            // The next pass recreates what was dropped and draws.
            system.EndDrawResult = S_OK;
            // Two switches are needed: the line above affects targets made later, this one the
            // target the painter has kept. In the dropped case Last points to a destroyed object
            // and must not be touched.
            if (!c.Dropped) system.Last->EndDrawResult = S_OK;
            // Clears what the failed pass may already have drawn, so that the pixel check below
            // proves the second pass painted.
            dib.Fill(0);
            EXPECT_TRUE(Paint(painter, dib.Dc, dib.Client(), scene, appearance));
            EXPECT_EQ(system.Targets, c.Dropped ? 2 : 1);
            EXPECT_EQ(system.GraphicsFactories, 1);
            EXPECT_TRUE(Near(dib.At(20, 20), Band(appearance), 20, 20));
        }
        EXPECT_EQ(ForwardingDcTarget::Live, 0);
    }
}

TEST(GalleryPainterPass, AFailedCreationIsRetriedByTheNextPass) {
    const AppearanceSettings appearance = TestAppearance();
    const Scene scene;
    CountingSystem system;
    system.GraphicsResult = E_FAIL;
    GalleryPainter painter(system.Make());
    Dib dib(200, 120);
    EXPECT_FALSE(Paint(painter, dib.Dc, dib.Client(), scene, appearance));
    EXPECT_EQ(system.Targets, 0);
    system.GraphicsResult = S_OK;
    // The graphics side succeeds from here on while the text side fails, so the pass has to report
    // failure with half of its resources available.
    system.TextResult = E_FAIL;  // the body format cannot be made: the chrome does not draw
    EXPECT_FALSE(Paint(painter, dib.Dc, dib.Client(), scene, appearance));
    system.TextResult = S_OK;
    EXPECT_TRUE(Paint(painter, dib.Dc, dib.Client(), scene, appearance));
    // One failed attempt and one success. Later passes reuse the factory, and the pass that failed
    // for want of a text format does not cost a second target either.
    EXPECT_EQ(system.GraphicsFactories, 2);
    EXPECT_EQ(system.Targets, 1);
}

TEST(GalleryPainterPass, NoReferenceIsLeftAfterReleaseOrDestruction) {
    ComPtr<IDWriteFactory> real;
    ASSERT_TRUE(SUCCEEDED(SystemGalleryPainterSystem().CreateTextFactory(&real)));
    // A stack object with a starting count of 1 that belongs to the test. Each reference the
    // painter or its formats take shows on top of that, so a return to 1 means nothing was leaked.
    // It is declared before the painter and so outlives it.
    TextFactoryWrapper wrapper(real.Get());
    CountingSystem system;
    system.TextFactory = &wrapper;
    const AppearanceSettings appearance = TestAppearance();
    Scene scene;
    scene.Segments = {{L"Videos", L"", 120, 60}};
    scene.Status = L"3 videos";
    Dib dib(300, 200);
    {
        GalleryPainter painter(system.Make());
        // Touches each kind of resource once: target, brushes, factory, body format, the two row
        // formats, caption and button label. A kind that is not created here could leak without
        // being noticed.
        const auto use = [&] {
            EXPECT_TRUE(Paint(painter, dib.Dc, dib.Client(), scene, appearance));
            EXPECT_GT(painter.MeasureTextWidth(L"Videos", 96, 100), 9.0f);
            EXPECT_NE(painter.RowFormat(true, 12.0f), nullptr);
            EXPECT_NE(painter.RowFormat(false, 12.0f), nullptr);
            EXPECT_NE(painter.CaptionFormat(12.0f), nullptr);
            EXPECT_NE(painter.ButtonLabelFormat(12.0f), nullptr);
        };
        use();
        // Shows that the painter does hold references at this point; without it, the return to 1
        // below could be met by a painter that never used the wrapper.
        EXPECT_GT(wrapper.References, 1u);
        painter.ReleaseResources();
        EXPECT_EQ(wrapper.References, 1u);
        EXPECT_EQ(ForwardingDcTarget::Live, 0);
        EXPECT_EQ(painter.TextFactory(), nullptr);
        EXPECT_EQ(painter.BodyFormat(), nullptr);
        EXPECT_EQ(painter.SheenBrush(), nullptr);
        use();  // as newly constructed: everything is made again
        // One target for each of the two rounds, so the second round did not find anything left
        // over from the first.
        EXPECT_EQ(system.Targets, 2);
        EXPECT_EQ(system.TextFactories, 2);
    }
    EXPECT_EQ(wrapper.References, 1u);
    EXPECT_EQ(ForwardingDcTarget::Live, 0);
}

TEST(GalleryPainterPass, DrawsIntoAWindowsPaintDc) {
    const AppearanceSettings appearance = TestAppearance();
    // The window procedure is a lambda without captures, which it must be to convert to a WNDPROC,
    // so everything it needs travels in this struct through the window's user data.
    struct Painting {
        GalleryPainter Painter;
        Dib Copy{320, 200};
        bool Drew = false;
    } painting;
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = [](HWND window, UINT message, WPARAM w, LPARAM l) -> LRESULT {
        if (message != WM_PAINT) return DefWindowProcW(window, message, w, l);
        // Null until SetWindowLongPtrW has run. A WM_PAINT that arrives earlier is still answered
        // with BeginPaint and EndPaint, which validates the window; without that Windows would
        // keep sending it.
        auto* p = reinterpret_cast<Painting*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        PAINTSTRUCT paint{};
        const HDC dc = BeginPaint(window, &paint);
        if (p) {
            RECT client{};
            GetClientRect(window, &client);
            Scene scene;
            scene.PathBar = {};
            p->Drew = Paint(p->Painter, dc, client, scene, TestAppearance());
            // The picture is copied while the paint DC is still valid, as EndPaint takes it away.
            // Reading the copy also avoids depending on what is visible on the screen.
            BitBlt(p->Copy.Dc, 0, 0, p->Copy.Width, p->Copy.Height, dc, 0, 0, SRCCOPY);
        }
        EndPaint(window, &paint);
        return 0;
    };
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"Z9GalleryPainterTestWindow";
    RegisterClassW(&windowClass);
    // A popup without a border has a client area as large as the window, so 320 by 200 matches the
    // copy's size.
    const HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"", WS_POPUP, 0, 0, 320, 200, nullptr, nullptr,
                                        windowClass.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&painting));
    ShowWindow(window, SW_SHOWNOACTIVATE);
    // RDW_UPDATENOW delivers WM_PAINT before the call returns, so the results can be checked right
    // after it without a message loop.
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_TRUE(painting.Drew);
    // Row 20 is inside the 56 px header. Row 100 in the next check lies between the header and the
    // status bar, which starts at 200 - 28 = 172.
    EXPECT_TRUE(Near(painting.Copy.At(30, 20), Band(appearance), 30, 20));
    EXPECT_TRUE(Near(painting.Copy.At(30, 100), FromColorRef(kBackground), 30, 100));
    DestroyWindow(window);
}

TEST(GalleryPainterPass, SheenGradientHasSixStopsInGamma22) {
    CountingSystem system;
    GalleryPainter painter(system.Make());
    // No pass is painted: creating the target is enough for the sheen brush to exist and for the
    // wrapper to have recorded the stops.
    ASSERT_TRUE(painter.EnsureRenderTarget());
    ID2D1LinearGradientBrush* sheen = painter.SheenBrush();
    ASSERT_NE(sheen, nullptr);
    const D2D1_POINT_2F start = sheen->GetStartPoint(), end = sheen->GetEndPoint();
    // The sum and the product stand for the points (0, 0) and (1, 1), so the gradient runs along
    // the diagonal of a unit square.
    EXPECT_EQ(start.x + start.y, 0.0f);
    EXPECT_EQ(end.x * end.y, 1.0f);
    EXPECT_EQ(system.Last->Gamma, D2D1_GAMMA_2_2);
    EXPECT_EQ(system.Last->ExtendMode, D2D1_EXTEND_MODE_CLAMP);
    struct Stop {
        float Position, R, G, B, A;
    };
    // Colours are written as levels of 0 to 255 and alpha as a fraction. Position and alpha are
    // compared as floats, the colours after multiplying back by 255 with a small allowance for
    // that arithmetic.
    const Stop expected[] = {{0, 236, 248, 255, 0},          {0.24f, 236, 248, 255, 0.046f},
                             {0.43f, 255, 245, 246, 0.46f},  {0.56f, 255, 255, 255, 0.39f},
                             {0.77f, 236, 248, 255, 0.046f}, {1, 236, 248, 255, 0}};
    ASSERT_EQ(system.Last->Stops.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const D2D1_GRADIENT_STOP& got = system.Last->Stops[i];
        EXPECT_FLOAT_EQ(got.position, expected[i].Position);
        EXPECT_NEAR(got.color.r * 255, expected[i].R, 1e-3f);
        EXPECT_NEAR(got.color.g * 255, expected[i].G, 1e-3f);
        EXPECT_NEAR(got.color.b * 255, expected[i].B, 1e-3f);
        EXPECT_FLOAT_EQ(got.color.a, expected[i].A);
    }
}

TEST(GalleryPainterFormats, ReusedWithinAHundredthOfAPoint) {
    ComPtr<IDWriteFactory> real;
    ASSERT_TRUE(SUCCEEDED(SystemGalleryPainterSystem().CreateTextFactory(&real)));
    TextFactoryWrapper wrapper(real.Get());
    CountingSystem system;
    system.TextFactory = &wrapper;
    GalleryPainter painter(system.Make());
    struct Getter {
        const char* Name;
        std::function<IDWriteTextFormat*(float)> Get;
        DWRITE_FONT_WEIGHT Weight;
        DWRITE_TEXT_ALIGNMENT Alignment;
    };
    // Weight and alignment tell the formats apart. The getters are run one after another on the
    // same painter, so each kind needs a cache entry of its own to pass.
    const Getter getters[] = {
        {"body", [&](float size) { return painter.EnsureBodyFormat(size) ? painter.BodyFormat() : nullptr; },
         DWRITE_FONT_WEIGHT_NORMAL, DWRITE_TEXT_ALIGNMENT_LEADING},
        {"row", [&](float size) { return painter.RowFormat(false, size); }, DWRITE_FONT_WEIGHT_MEDIUM,
         DWRITE_TEXT_ALIGNMENT_LEADING},
        {"root row", [&](float size) { return painter.RowFormat(true, size); }, DWRITE_FONT_WEIGHT_SEMI_BOLD,
         DWRITE_TEXT_ALIGNMENT_LEADING},
        {"caption", [&](float size) { return painter.CaptionFormat(size); }, DWRITE_FONT_WEIGHT_NORMAL,
         DWRITE_TEXT_ALIGNMENT_CENTER},
        {"button label", [&](float size) { return painter.ButtonLabelFormat(size); }, DWRITE_FONT_WEIGHT_MEDIUM,
         DWRITE_TEXT_ALIGNMENT_LEADING},
    };
    for (const Getter& getter : getters) {
        SCOPED_TRACE(getter.Name);
        // The wrapper's counter runs on through all the getters, so the calls are counted from
        // here.
        const int before = wrapper.FormatCalls;
        IDWriteTextFormat* first = getter.Get(14.000f);
        ASSERT_NE(first, nullptr);
        // 14.005 is 0.005 away from the held 14.000 and gets the same object. 14.02 further down
        // is 0.02 away and gets a new one made with its exact size.
        EXPECT_EQ(getter.Get(14.005f), first);
        EXPECT_EQ(wrapper.FormatCalls, before + 1);
        EXPECT_EQ(first->GetFontWeight(), getter.Weight);
        EXPECT_EQ(first->GetTextAlignment(), getter.Alignment);
        EXPECT_EQ(first->GetParagraphAlignment(), DWRITE_PARAGRAPH_ALIGNMENT_CENTER);
        EXPECT_EQ(first->GetWordWrapping(), DWRITE_WORD_WRAPPING_NO_WRAP);
        IDWriteTextFormat* second = getter.Get(14.02f);
        ASSERT_NE(second, nullptr);
        // From here on the first pointer is compared by address and no longer dereferenced,
        // because the painter has replaced that format.
        EXPECT_NE(second, first);
        EXPECT_FLOAT_EQ(second->GetFontSize(), 14.02f);
        // A failed creation keeps the held format and its size.
        wrapper.FailFormatCall = wrapper.FormatCalls + 1;
        EXPECT_EQ(getter.Get(20.0f), nullptr);
        // If the failed attempt had stored 20 as the held size or dropped the format, this request
        // would have to create another one and could not return the same pointer.
        EXPECT_EQ(getter.Get(14.02f), second);
        // Zero matches no call and ends the scripted failures before the next getter needs to
        // create its formats.
        wrapper.FailFormatCall = 0;
    }
}

TEST(GalleryPainterMeasure, NineForAnEmptyTextMinusOneWhenItCannotMeasure) {
    {
        GalleryPainter painter;
        // The result is the text's width plus a fixed 9, so an empty text gives exactly 9 and any
        // visible text more.
        EXPECT_EQ(painter.MeasureTextWidth(L"", 96, 100), 9.0f);
        const float small = painter.MeasureTextWidth(L"Videos", 96, 100);
        const float large = painter.MeasureTextWidth(L"Videos", 192, 100);
        EXPECT_GT(small, 9.0f);
        // The 9 does not grow with the dpi, so it is taken off before comparing. A result of 50 at
        // 96 dpi means 41 for the text and about 91 at 192 dpi, give or take 4.1, since glyph
        // widths need not scale exactly.
        EXPECT_NEAR(large - 9, 2 * (small - 9), 0.1f * (small - 9));
        EXPECT_GT(painter.MeasureTextWidth(L"Videos ", 96, 100), small) << "trailing white space counts";
    }
    {
        CountingSystem system;
        system.TextResult = E_FAIL;
        GalleryPainter painter(system.Make());
        // Even an empty text gives -1 here: the format is needed first, and the plain 9 is
        // reported only when measuring would have been possible.
        EXPECT_EQ(painter.MeasureTextWidth(L"", 96, 100), -1.0f);
        EXPECT_EQ(painter.MeasureTextWidth(L"Videos", 96, 100), -1.0f);
    }
    {
        ComPtr<IDWriteFactory> real;
        ASSERT_TRUE(SUCCEEDED(SystemGalleryPainterSystem().CreateTextFactory(&real)));
        TextFactoryWrapper wrapper(real.Get());
        // The factory is available but its first format fails, which is a different path to -1
        // from the missing factory above.
        wrapper.FailFormatCall = 1;
        CountingSystem system;
        system.TextFactory = &wrapper;
        GalleryPainter painter(system.Make());
        EXPECT_EQ(painter.MeasureTextWidth(L"Videos", 96, 100), -1.0f);
        EXPECT_GT(painter.MeasureTextWidth(L"Videos", 96, 100), 9.0f) << "the next call makes the format";
    }
}

TEST(GalleryPainterMeasure, ScaledFontSizeClampsScaleAndDpi) {
    struct Case {
        float Base;
        std::int32_t Dpi, Scale;
        float Expected;
    };
    // The text scale is held to 70 to 107 %, and the size to at least 10.4 before the dpi factor:
    // 14 at 50 % is 9.8 and becomes 10.4, and at 144 dpi 10.4 * 1.5 = 15.6. A dpi of 0 counts as
    // 96 and 1000 as 768, so 14 * 8 = 112. The scene's own limit is lower, at 384 dpi.
    const Case cases[] = {
        {14, 96, 100, 14},    {14, 192, 100, 28},    {14, 96, 107, 14.98f}, {14, 96, 1000, 14.98f},
        {14, 96, 50, 10.4f},  {14, 144, -50, 15.6f}, {10, 96, 100, 10.4f},  {14, 0, 100, 14},
        {14, 1000, 100, 112}, {14, 768, 70, 83.2f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(ScaledFontSize(c.Base, c.Dpi, c.Scale), c.Expected, 1e-4f)
            << c.Base << " at " << c.Dpi << " dpi, " << c.Scale << " %";
    }
}

TEST(GalleryPainterFitting, EndEllipsisKeepsTheLongestPrefixThatFits) {
    const Measuring m;
    const std::wstring text = L"The quick brown fox jumps over the lazy dog";
    const float full = m.Width(text);
    const float ellipsis = m.Width(kEllipsisText);
    // A width that is met exactly counts as fitting, both for the whole text and, a few lines
    // down, for the ellipsis alone.
    EXPECT_EQ(FitTextWithEllipsis(text, full, m.Context), text);
    // When not even the ellipsis fits, the answer is empty, since an ellipsis that sticks out
    // would be no better than the text.
    EXPECT_EQ(FitTextWithEllipsis(text, ellipsis - 0.5f, m.Context), L"");
    EXPECT_EQ(FitTextWithEllipsis(text, 0, m.Context), L"");
    EXPECT_EQ(FitTextWithEllipsis(L"", 100, m.Context), L"");
    EXPECT_EQ(FitTextWithEllipsis(text, ellipsis, m.Context), kEllipsisText);
    // Stops short of the full width, so every result has to be shortened and end in an ellipsis.
    for (float max = ellipsis; max < full; max += 7.0f) {
        const std::wstring fitted = FitTextWithEllipsis(text, max, m.Context);
        ASSERT_FALSE(fitted.empty());
        EXPECT_LE(m.Width(fitted), max);
        ASSERT_EQ(fitted.back(), L'\u2026');
        const std::size_t kept = fitted.size() - 1;
        EXPECT_EQ(text.compare(0, kept, fitted, 0, kept), 0) << "a prefix";
        // Together with the width check above this pins the cut from both sides: the result fits,
        // and the same text with one more character does not. The sample has no surrogate pairs,
        // so one unit is one character.
        const std::wstring longer = text.substr(0, kept + 1) + kEllipsisText;
        EXPECT_GT(m.Width(longer), max) << "one more character would not fit";
    }
}

TEST(GalleryPainterFitting, MiddleEllipsisKeepsHeadAndTailOneLongerAtMost) {
    const Measuring m;
    const std::wstring text = L"C:\\Videos\\Holidays\\Summer in the mountains 2024.mp4";
    const float full = m.Width(text);
    EXPECT_EQ(FitTextMiddleEllipsis(text, full, m.Context), text);
    EXPECT_EQ(FitTextMiddleEllipsis(text, m.Width(kEllipsisText) - 0.5f, m.Context), L"");
    // Starts at the width where the ellipsis just fits, so head and tail may both be empty in the
    // first round.
    for (float max = m.Width(kEllipsisText); max < full; max += 9.0f) {
        const std::wstring fitted = FitTextMiddleEllipsis(text, max, m.Context);
        // The sample path contains no ellipsis of its own, so the first one found is the one that
        // was put in.
        const std::size_t at = fitted.find(L'\u2026');
        ASSERT_NE(at, std::wstring::npos);
        const std::size_t head = at, tail = fitted.size() - at - 1;
        // An odd number of kept characters gives the extra one to the head: 7 are split into 4 and
        // 3.
        EXPECT_TRUE(head == tail || head == tail + 1) << head << " / " << tail;
        // An ellipsis must stand for at least one dropped character.
        EXPECT_LT(head + tail, text.size());
        EXPECT_EQ(text.compare(0, head, fitted, 0, head), 0);
        EXPECT_EQ(text.compare(text.size() - tail, tail, fitted, at + 1, tail), 0);
        EXPECT_LE(m.Width(fitted), max);
    }
}

TEST(GalleryPainterFitting, NeverSplitsAPairAndCopesWithLoneHalvesAndLongTexts) {
    const Measuring m;
    // A pair at every cut: a text of pairs only, and pairs between single units.
    std::wstring pairs;
    // Twelve pairs make 24 units, and every odd position is the middle of a pair. The mixed text
    // below puts single letters in between, so the pairs start at both even and odd positions.
    for (int i = 0; i < 12; ++i) pairs += L"\xD83D\xDE00";
    std::wstring mixed;
    for (int i = 0; i < 12; ++i) mixed += (i % 2 ? L"a\xD83D\xDE00" : L"\xD83D\xDE00");
    // Written as separate literals because a hexadecimal escape takes in every hex digit that
    // follows: in one literal the c and d after D800 would become part of the number.
    const std::wstring lone =
        L"ab\xD800"
        L"cd\xDC00"
        L"ef\xDBFF";
    for (const std::wstring& text : {pairs, mixed, lone}) {
        const float full = m.Width(text);
        // The widths run from less than the ellipsis to more than the whole text, in steps small
        // enough to move the cut through the pairs.
        for (float max = 1; max < full + 4; max += 1.5f) {
            const std::wstring end = FitTextWithEllipsis(text, max, m.Context);
            const std::wstring middle = FitTextMiddleEllipsis(text, max, m.Context);
            for (const std::wstring& fitted : {end, middle}) {
                const std::size_t at = fitted.find(L'\u2026');
                // No ellipsis means that the text came back whole or empty, and then there is no
                // cut to examine.
                if (at == std::wstring::npos) continue;
                // The text with lone halves is left out of these checks, because there a half next
                // to the ellipsis can be a unit that never had a partner. For it the tests ask for
                // an orderly end and a bounded length.
                if (text != lone && at > 0) {
                    EXPECT_FALSE(IsHighSurrogateUnit(fitted[at - 1])) << "max " << max;
                }
                if (text != lone && at + 1 < fitted.size()) {
                    EXPECT_FALSE(IsLowSurrogateUnit(fitted[at + 1])) << "max " << max;
                }
                // At most the ellipsis is added, so a result longer than this would have repeated
                // or invented units.
                EXPECT_LE(fitted.size(), text.size() + 1);
            }
        }
    }
    // 32767 units: fitted within the width, never over-read.
    const std::wstring longText(32767, L'W');
    const std::wstring end = FitTextWithEllipsis(longText, 300, m.Context);
    const std::wstring middle = FitTextMiddleEllipsis(longText, 300, m.Context);
    EXPECT_LE(m.Width(end), 300.0f);
    EXPECT_LE(m.Width(middle), 300.0f);
    // More than two units means at least two letters beside the ellipsis, so the width limit was
    // not met by giving up and returning next to nothing.
    EXPECT_GT(end.size(), 2u);
    EXPECT_GT(middle.size(), 2u);
}

// The gallery's breadcrumb is measured by its painter, and by GDI when the painter cannot.
TEST(GalleryPainterWindow, TheBreadcrumbIsMeasuredByThePainterElseByGdi) {
    RegisterTestWindowClass(L"Z9GalleryPainterTestOwner", &DefWindowProcW);
    const HWND owner =
        CreateOwnedTestWindow(L"Z9GalleryPainterTestOwner", L"painter test", WS_POPUP, 1000, 700, nullptr);
    ASSERT_NE(owner, nullptr);
    PlayerGalleryEnvironment withoutPainter;
    // Without a text factory this painter answers -1 when asked to measure, which sends the window
    // to its GDI measurement. The rest of the environment stays as it is by default.
    withoutPainter.Painter.CreateTextFactory = [](IDWriteFactory**) { return E_FAIL; };
    PlayerGalleryWindow measured;
    PlayerGalleryWindow gdi(std::move(withoutPainter));
    std::vector<float> widths[2];
    int i = 0;
    // The order fixes the meaning of the two lists: widths[0] comes from the painter and widths[1]
    // from GDI.
    for (PlayerGalleryWindow* gallery : {&measured, &gdi}) {
        ASSERT_TRUE(gallery->Create(owner));
        SetWindowPos(gallery->GalleryWindow(), nullptr, 0, 0, 1000, 700, SWP_NOZORDER);
        gallery->Layout(1000, 700);
        // The listing itself is empty, since the breadcrumb is built from the path: at least three
        // segments are expected for the drive and its two folders.
        gallery->ApplyListing(L"C:\\Videos\\Holidays", {}, -1);
        for (const BreadcrumbSegment& segment : gallery->BreadcrumbState().Segments) widths[i].push_back(segment.Width);
        ++i;
    }
    // A reference into the first window's state, so it is used before that window is destroyed and
    // nothing changes its listing in between.
    const auto& segments = measured.BreadcrumbState().Segments;
    ASSERT_GE(segments.size(), 3u);
    ASSERT_EQ(widths[1].size(), segments.size());
    GalleryPainter painter;
    bool anyDiffers = false;
    for (std::size_t k = 0; k < segments.size(); ++k) {
        // Compared with a painter that is not the window's, at 96 dpi and a text scale of 100, so
        // the window has to pass these same values.
        EXPECT_FLOAT_EQ(widths[0][k], painter.MeasureTextWidth(segments[k].Label, 96, 100)) << k;
        // More than the fixed 9 shows that GDI measured real text, and that the painter's -1 did
        // not slip through as a width.
        EXPECT_GT(widths[1][k], 9.0f) << k;
        // Some labels could come out equal with both methods, so one clear difference is enough to
        // prove that the second window did not use the painter.
        anyDiffers = anyDiffers || std::fabs(widths[0][k] - widths[1][k]) > 0.01f;
    }
    EXPECT_TRUE(anyDiffers) << "GDI measured the second gallery's labels";
    // The galleries go before their owner, because destroying an owner window also destroys the
    // windows it owns, while the gallery objects still hold their handles.
    measured.Destroy();
    gdi.Destroy();
    DestroyWindow(owner);
}

}  // namespace
