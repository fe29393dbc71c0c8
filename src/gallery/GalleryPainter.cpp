/*
 * Paints the gallery with Direct2D into GDI device contexts and measures its text with
 * DirectWrite. A paint operation goes through RunPass, which makes the render target on demand,
 * binds it to the caller's DC and runs a drawing routine between BeginDraw and EndDraw. When
 * binding or ending fails, the operation's rule decides what is dropped, and a later pass makes
 * the target again. Text formats are held per use and remade when their size changes. The
 * factories and the target come through the System callbacks, so these calls can be replaced.
 */
#include "gallery/GalleryPainter.h"

#include "gallery/EllipsisFit.h"
#include "gallery/GalleryChromeScene.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

using Microsoft::WRL::ComPtr;

namespace {

// Also the width MeasureLayoutWidth reports on failure, so unmeasurable text counts as very wide
// rather than as fitting.
constexpr float kLayoutMaxWidth = 32768.0f;
constexpr float kLayoutMaxHeight = 1024.0f;
constexpr float kMeasureAllowance = 9.0f;
constexpr float kFormatTolerance = 0.01f;
constexpr wchar_t kFamily[] = L"Segoe UI";
constexpr wchar_t kLocale[] = L"en-us";

// Inverted rectangles count as empty too.
bool IsEmptyRect(const RECT& rect) { return rect.left >= rect.right || rect.top >= rect.bottom; }

D2D1_COLOR_F ColorOf(COLORREF color) {
    return D2D1::ColorF(GetRValue(color) / 255.0f, GetGValue(color) / 255.0f, GetBValue(color) / 255.0f, 1.0f);
}

// One line's width including trailing white space; false when the layout or its metrics
// cannot be made.
bool LayoutWidth(const TextMeasureContext& context, std::wstring_view text, float& width) {
    if (!context.Factory || !context.Format) return false;
    ComPtr<IDWriteTextLayout> layout;
    // The length is passed along because a view need not end in a null.
    if (FAILED(context.Factory->CreateTextLayout(text.data(), static_cast<UINT32>(text.size()), context.Format,
                                                 kLayoutMaxWidth, kLayoutMaxHeight, &layout)))
        return false;
    DWRITE_TEXT_METRICS metrics{};
    if (FAILED(layout->GetMetrics(&metrics))) return false;
    // The plain width member leaves out trailing spaces, which would make "a " measure like "a".
    width = metrics.widthIncludingTrailingWhitespace;
    return true;
}

}  // namespace

GalleryPainterSystem SystemGalleryPainterSystem() {
    GalleryPainterSystem system;
    system.CreateGraphicsFactory = [](ID2D1Factory** factory) {
        // A single-threaded factory does no locking of its own, so it and what it creates must
        // stay on one thread.
        return D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory), nullptr,
                                 reinterpret_cast<void**>(factory));
    };
    system.CreateDcRenderTarget = [](ID2D1Factory* factory, const D2D1_RENDER_TARGET_PROPERTIES& properties,
                                     ID2D1DCRenderTarget** target) {
        return factory->CreateDCRenderTarget(&properties, target);
    };
    system.CreateTextFactory = [](IDWriteFactory** factory) {
        return DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                   reinterpret_cast<IUnknown**>(factory));
    };
    return system;
}

float MeasureLayoutWidth(const TextMeasureContext& context, std::wstring_view text) {
    float width = 0;
    return LayoutWidth(context, text, width) ? width : kLayoutMaxWidth;
}

std::wstring FitTextWithEllipsis(std::wstring_view text, float maxWidth, const TextMeasureContext& context) {
    // The callback measures each candidate with the caller's format, so the fit holds only for
    // text drawn in that same format and size.
    return ellipsis_fit::Fit(text, maxWidth, ellipsis_fit::Cut::End,
                             [&](std::wstring_view candidate) { return MeasureLayoutWidth(context, candidate); });
}

std::wstring FitTextMiddleEllipsis(std::wstring_view text, float maxWidth, const TextMeasureContext& context) {
    return ellipsis_fit::Fit(text, maxWidth, ellipsis_fit::Cut::Middle,
                             [&](std::wstring_view candidate) { return MeasureLayoutWidth(context, candidate); });
}

float ScaledFontSize(float base, std::int32_t dpi, std::int32_t textScalePercent) {
    const float scale = static_cast<float>(std::clamp(textScalePercent, 70, 107));
    // The floor applies before the dpi factor, so it grows with the dpi. Base 14 at 70 percent
    // gives 9.8, raised to 10.4, which is 15.6 at 144 dpi.
    const float size = std::max(base * scale / 100.0f, 10.4f);
    return size * static_cast<float>(std::clamp(dpi, 96, 768)) / 96.0f;
}

HRESULT CreateGallerySheenBrush(ID2D1RenderTarget* target, ID2D1LinearGradientBrush** brush) {
    if (!target || !brush) return E_POINTER;
    const auto stop = [](float position, float r, float g, float b, float alpha) {
        return D2D1::GradientStop(position, D2D1::ColorF(r / 255.0f, g / 255.0f, b / 255.0f, alpha));
    };
    // Both end stops have alpha 0. With the clamp mode the area beyond the gradient's ends takes
    // these colours, so the sheen fades out and leaves no edge there.
    const D2D1_GRADIENT_STOP stops[] = {
        stop(0.0f, 236, 248, 255, 0.0f),   stop(0.24f, 236, 248, 255, 0.046f), stop(0.43f, 255, 245, 246, 0.46f),
        stop(0.56f, 255, 255, 255, 0.39f), stop(0.77f, 236, 248, 255, 0.046f), stop(1.0f, 236, 248, 255, 0.0f),
    };
    ComPtr<ID2D1GradientStopCollection> collection;
    HRESULT hr = target->CreateGradientStopCollection(stops, static_cast<UINT32>(std::size(stops)), D2D1_GAMMA_2_2,
                                                      D2D1_EXTEND_MODE_CLAMP, &collection);
    if (FAILED(hr)) return hr;
    return target->CreateLinearGradientBrush(
        D2D1::LinearGradientBrushProperties(D2D1::Point2F(0.0f, 0.0f), D2D1::Point2F(1.0f, 1.0f)), collection.Get(),
        brush);
}

GalleryPainter::GalleryPainter(GalleryPainterSystem system) : System(std::move(system)) {}

GalleryPainter::~GalleryPainter() { ReleaseResources(); }

bool GalleryPainter::EnsureRenderTarget() {
    // The target and its brush count as ready only together; with one of them gone, both are made
    // again below.
    if (RenderTargetRef && SolidBrushRef) return true;
    // The graphics factory outlives a dropped target, so it is made once until ReleaseResources
    // lets it go.
    if (!GraphicsFactoryRef && FAILED(System.CreateGraphicsFactory(&GraphicsFactoryRef))) {
        GraphicsFactoryRef.Reset();
        return false;
    }
    // One unit is one device pixel of the bound DC.
    const D2D1_RENDER_TARGET_PROPERTIES properties = D2D1::RenderTargetProperties(
        D2D1_RENDER_TARGET_TYPE_DEFAULT, D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_IGNORE), 96.0f,
        96.0f, D2D1_RENDER_TARGET_USAGE_GDI_COMPATIBLE, D2D1_FEATURE_LEVEL_DEFAULT);
    RenderTargetRef.Reset();
    SolidBrushRef.Reset();
    if (FAILED(System.CreateDcRenderTarget(GraphicsFactoryRef.Get(), properties, &RenderTargetRef))) {
        RenderTargetRef.Reset();
        return false;
    }
    // A target without its brush is not kept, so a true result means that drawing routines have
    // both.
    if (FAILED(RenderTargetRef->CreateSolidColorBrush(D2D1::ColorF(1.0f, 1.0f, 1.0f, 1.0f), &SolidBrushRef))) {
        SolidBrushRef.Reset();
        RenderTargetRef.Reset();
        return false;
    }
    RenderTargetRef->SetAntialiasMode(D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
    // Without the sheen brush glass buttons only lose their sheen.
    if (!SheenBrushRef && FAILED(CreateGallerySheenBrush(RenderTargetRef.Get(), &SheenBrushRef))) SheenBrushRef.Reset();
    return true;
}

// Rows are found by the operation's numeric value, so they must stand in the order of
// PaintOperation, and a new operation needs its row at the same place and a larger array.
const GalleryPainter::PaintPassRule& GalleryPainter::RuleOf(PaintOperation operation) {
    // clear, drop when binding fails, drop only for D2DERR_RECREATE_TARGET, GDI fill,
    // drop sheen brush, drop tree folder outline. The solid brush and the render target go
    // whenever a row drops.
    static constexpr std::array<PaintPassRule, 8> kRules = {{
        /* Scene */ {false, false, true, false, false, false},
        /* TextField */ {true, true, false, false, true, false},
        /* ToolbarButton */ {false, true, false, false, false, false},
        /* SortLabel */ {false, false, false, false, false, false},
        /* SortPopup */ {false, false, false, false, false, false},
        /* Row */ {true, true, false, true, false, true},
        /* RoundedPanel */ {false, false, true, false, false, false},
        /* Tile */ {false, false, false, false, false, false},
    }};
    return kRules[static_cast<std::size_t>(operation)];
}

// Returns false before touching the DC when there is no DC, the rectangle is empty or no target
// can be made. Otherwise the result joins the routine's answer with EndDraw's. A routine that
// answers false drops no resources by itself; only failed bind and end calls do.
bool GalleryPainter::RunPass(HDC dc, const RECT& rect, PaintOperation operation, COLORREF background,
                             const std::function<bool(ID2D1RenderTarget* target)>& draw) {
    if (!dc || IsEmptyRect(rect) || !EnsureRenderTarget()) return false;
    const PaintPassRule& rule = RuleOf(operation);
    // Binding is needed in each pass, as DC and rectangle change from call to call, and it must
    // come before BeginDraw. The rectangle's top-left corner becomes (0, 0) for the routine.
    if (FAILED(RenderTargetRef->BindDC(dc, &rect))) {
        if (rule.DropTargetWhenBindFails) {
            SolidBrushRef.Reset();
            RenderTargetRef.Reset();
        }
        return false;
    }
    RenderTargetRef->BeginDraw();
    // The target keeps its transform between passes, so one set by an earlier routine would
    // otherwise shift this drawing.
    RenderTargetRef->SetTransform(D2D1::Matrix3x2F::Identity());
    if (rule.ClearToBackground) RenderTargetRef->Clear(ColorOf(background));
    const bool drew = draw(RenderTargetRef.Get());
    // Runs even when the routine answered false, because each BeginDraw needs its EndDraw. Errors
    // of the drawing calls also surface here rather than at the calls themselves.
    const HRESULT ended = RenderTargetRef->EndDraw();
    // Scene and RoundedPanel keep the target on other errors than D2DERR_RECREATE_TARGET; the
    // remaining operations drop it on any failure.
    if (FAILED(ended) && (!rule.DropOnlyForRecreateTarget || ended == static_cast<HRESULT>(D2DERR_RECREATE_TARGET))) {
        // Of the operations only Row asks for this: the rectangle is covered with the plain
        // background, so no half-drawn row stays behind.
        if (rule.FillBackgroundWithGdi) {
            const HBRUSH fill = CreateSolidBrush(background);
            if (fill) {
                FillRect(dc, &rect, fill);
                DeleteObject(fill);
            }
        }
        SolidBrushRef.Reset();
        if (rule.DropSheenBrush) SheenBrushRef.Reset();
        RenderTargetRef.Reset();
        if (rule.DropTreeFolderOutline) TreeFolderOutlineRef.Reset();
    }
    return drew && SUCCEEDED(ended);
}

bool GalleryPainter::PaintScene(HDC dc, const RECT& client, const RECT& pathBar, const RECT& search, bool searchFocused,
                                const std::vector<BreadcrumbSegment>& segments, std::int32_t hoverIndex,
                                const std::wstring& status, const AppearanceSettings& appearance, bool modern,
                                COLORREF background, std::int32_t dpi, std::int32_t textScalePercent) {
    return RunPass(dc, client, PaintOperation::Scene, background, [&](ID2D1RenderTarget* target) {
        // The brush is read inside the routine, after RunPass has ensured the target. Fetched
        // before the call, it could be null or belong to a target that has since been replaced.
        return DrawGalleryChrome(*this, target, SolidBrushRef.Get(), client, pathBar, search, searchFocused, segments,
                                 hoverIndex, status, appearance, modern, background, dpi, textScalePercent);
    });
}

// Nothing needs to be set up again afterwards, since the Ensure methods and HeldFormatFor remake
// what they find missing. Pointers handed out earlier by the getters and format methods must not
// be used any more.
void GalleryPainter::ReleaseResources() {
    SolidBrushRef.Reset();
    SheenBrushRef.Reset();
    RenderTargetRef.Reset();
    GraphicsFactoryRef.Reset();
    TreeFolderOutlineRef.Reset();
    FolderBodyRef.Reset();
    FolderTabRef.Reset();
    Body = {};
    TextFactoryRef.Reset();
    Row = {};
    RootRow = {};
    // Each entry holds a reference to a factory, which would otherwise stay alive. The stamps and
    // the use counter go back to 0 together, so their order stays consistent.
    for (SheenArcEntry& entry : SheenCache) entry = {};
    SheenUseCounter = 0;
    Caption = {};
    ButtonLabel = {};
}

// A failure is not remembered, so the next call tries again.
bool GalleryPainter::EnsureTextFactory() {
    if (TextFactoryRef) return true;
    if (SUCCEEDED(System.CreateTextFactory(&TextFactoryRef))) return true;
    TextFactoryRef.Reset();
    return false;
}

// Only the size is compared with the held format, not weight or alignment. Each HeldFormat must
// therefore always be asked for with the same two, which is why root rows and other rows have one
// each. The returned pointer belongs to the held entry and lasts until its size changes or the
// resources are released.
IDWriteTextFormat* GalleryPainter::HeldFormatFor(HeldFormat& held, float size, DWRITE_FONT_WEIGHT weight,
                                                 DWRITE_TEXT_ALIGNMENT alignment) {
    if (!EnsureTextFactory()) return nullptr;
    // The tolerance absorbs rounding in the scaled sizes: 14.005 reuses a format of 14, while
    // 14.98 replaces it.
    if (held.Format && std::fabs(held.Size - size) < kFormatTolerance) return held.Format.Get();
    // Built aside and moved in when complete, so a failed creation leaves the earlier format and
    // its size in place.
    ComPtr<IDWriteTextFormat> format;
    if (FAILED(TextFactoryRef->CreateTextFormat(kFamily, nullptr, weight, DWRITE_FONT_STYLE_NORMAL,
                                                DWRITE_FONT_STRETCH_NORMAL, size, kLocale, &format)))
        return nullptr;
    format->SetTextAlignment(alignment);
    format->SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT_CENTER);
    format->SetWordWrapping(DWRITE_WORD_WRAPPING_NO_WRAP);
    held.Format = std::move(format);
    held.Size = size;
    return held.Format.Get();
}

// On false, BodyFormat may still return a format of an earlier size, so callers must check the
// result before using it.
bool GalleryPainter::EnsureBodyFormat(float size) {
    return HeldFormatFor(Body, size, DWRITE_FONT_WEIGHT_NORMAL, DWRITE_TEXT_ALIGNMENT_LEADING) != nullptr;
}

IDWriteTextFormat* GalleryPainter::RowFormat(bool root, float size) {
    return root ? HeldFormatFor(RootRow, size, DWRITE_FONT_WEIGHT_SEMI_BOLD, DWRITE_TEXT_ALIGNMENT_LEADING)
                : HeldFormatFor(Row, size, DWRITE_FONT_WEIGHT_MEDIUM, DWRITE_TEXT_ALIGNMENT_LEADING);
}

IDWriteTextFormat* GalleryPainter::CaptionFormat(float size) {
    return HeldFormatFor(Caption, size, DWRITE_FONT_WEIGHT_NORMAL, DWRITE_TEXT_ALIGNMENT_CENTER);
}

IDWriteTextFormat* GalleryPainter::ButtonLabelFormat(float size) {
    return HeldFormatFor(ButtonLabel, size, DWRITE_FONT_WEIGHT_MEDIUM, DWRITE_TEXT_ALIGNMENT_LEADING);
}

float GalleryPainter::MeasureTextWidth(std::wstring_view text, std::int32_t dpi, std::int32_t textScalePercent) {
    // Comes before the test for empty text, so even an empty text gives -1 when no format can be
    // made. It also fills the factory and format used below.
    if (!EnsureBodyFormat(ScaledFontSize(14.0f, dpi, textScalePercent))) return -1.0f;
    if (text.empty()) return kMeasureAllowance;
    float width = 0;
    if (!LayoutWidth({TextFactoryRef.Get(), Body.Format.Get()}, text, width)) return -1.0f;
    return width + kMeasureAllowance;
}
