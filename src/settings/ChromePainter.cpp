/*
 * Paints the settings page with Direct2D: the card, its buttons, check boxes and sliders, the
 * close button and a highlight ring. AttachContext must come first; after that each drawing method
 * calls EnsureTextFormats, which creates whatever resources are absent. Sizes derive from one
 * unit, the display scale times the layout factor. Sliders and the modern close button are built
 * from DrawControlRow, which stacks translucent layers in a fixed order. One solid brush and one
 * gradient brush are shared by all of this, so their colour, end points and opacity are set right
 * before use.
 */
#include "settings/ChromePainter.h"

#include "chrome/GlassDrawing.h"
#include "gallery/InterfaceColors.h"
#include "settings/SettingsGeometry.h"

#include <d2d1effects.h>

#include <algorithm>
#include <climits>
#include <cmath>

using Microsoft::WRL::ComPtr;

namespace {

// MinGW's d2d1effects.h lacks the blur's optimisation enumeration; speed is its value 0.
constexpr UINT32 kGaussianBlurOptimizationSpeed = 0;

// The colour the shared brush is created with. The drawing methods set their own through Colour
// before they use the brush.
constexpr float kGrey = 243.0f / 255.0f, kGreyG = 246.0f / 255.0f, kGreyB = 249.0f / 255.0f;

D2D1_COLOR_F Rgb(int red, int green, int blue, float alpha) {
    return D2D1::ColorF(red / 255.0f, green / 255.0f, blue / 255.0f, alpha);
}
D2D1_COLOR_F WithAlpha(D2D1_COLOR_F colour, float alpha) {
    colour.a = alpha;
    return colour;
}
// NaN fails both comparisons and lands on the low bound.
float Clamp(float value, float low, float high) { return value > low ? (value < high ? value : high) : low; }
float Width(const D2D1_RECT_F& r) { return r.right - r.left; }
float Height(const D2D1_RECT_F& r) { return r.bottom - r.top; }
// Inset on every side, the right and bottom kept at least at the left and top.
D2D1_RECT_F Inset(const D2D1_RECT_F& r, float by) {
    const float left = r.left + by, top = r.top + by;
    return D2D1::RectF(left, top, std::max(r.right - by, left), std::max(r.bottom - by, top));
}
// Moves the edges to the middle of a unit, so that a stroke 1 wide fills one whole unit instead of
// half of two: an edge at 10.7 goes to 10.5 and its stroke covers 10 to 11.
D2D1_RECT_F Snapped(const D2D1_RECT_F& r) {
    return D2D1::RectF(std::floor(r.left) + 0.5f, std::floor(r.top) + 0.5f, std::floor(r.right) + 0.5f,
                       std::floor(r.bottom) + 0.5f);
}
// Eases in and out between 0 and 1: 0.25 gives 0.156 and 0.5 gives 0.5. The argument must already
// lie in that range.
float Smoothstep(float x) { return x * x * (3.0f - 2.0f * x); }
float ScaleOf(const SettingsPaintContext& context) { return Clamp(context.Scale, 0.1f, 3.0f); }
// The length that paddings, radii and strokes are multiplied by. With both factors clamped it runs
// from 0.052 to 3, so it is never 0 or NaN.
float UnitOf(const SettingsPaintContext& context) {
    return ScaleOf(context) * ComputeSettingsPanelRect(context).Factor;
}
// lround that answers 0 where the result would be undefined.
long SafeRound(float value) {
    // As a float the limit is 2147483648. The next float below it is 2147483520, which still fits
    // the 32-bit long of Windows.
    if (!std::isfinite(value) || std::fabs(value) >= 2147483647.0f) return 0;
    return std::lround(value);
}
// Text sizes that follow the larger of the display scale and the layout unit.
float ScaledTextSize(float s, float u, float unitFactor) {
    // The first term keeps text readable on a shrunken layout. At scale 1 with a unitFactor of
    // 13.6, a unit of 1 gives 13.6, while a unit of 0.52 would give 7.1 and so 10.4 is used.
    return std::max(Clamp(s, 0.75f, 3.0f) * 10.4f, Clamp(u, 0.2f, 8.0f) * unitFactor);
}
bool HasArea(const D2D1_RECT_F& r) { return Width(r) > 0.0f && Height(r) > 0.0f; }

// What sets ordinary controls, slider tracks and slider thumbs apart in the modern look. The
// floats are opacities or factors on opacities; Halo and Sheen switch whole layers on.
struct ControlVariant {
    float AccentStrength, Outline, OutlineHovered, ShadowMultiplier;
    bool Halo, Sheen;
};
constexpr ControlVariant kDefaultVariant{0.158f, 0.21f, 0.27f, 1.18f * 0.3f, true, true};
constexpr ControlVariant kTrackVariant{0.108f, 0.2f, 0.24f, 0.32f * 0.3f, false, false};
constexpr ControlVariant kThumbVariant{0.108f, 0.2f, 0.24f, 0.32f * 0.3f, true, false};

// Hands the format over once it is fully set up, so a failure leaves the caller's slot empty and
// the next EnsureTextFormats tries again. The size of 13 is a mere start value, since
// DrawFittedText sets one on every layout.
HRESULT CreateFormat(IDWriteFactory* factory, bool centred, ComPtr<IDWriteTextFormat>& format) {
    ComPtr<IDWriteTextFormat> made;
    const HRESULT hr =
        factory->CreateTextFormat(L"Segoe UI", nullptr, DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STYLE_NORMAL,
                                  DWRITE_FONT_STRETCH_NORMAL, 13.0f, L"en-us", &made);
    if (FAILED(hr)) return hr;
    made->SetWordWrapping(DWRITE_WORD_WRAPPING_NO_WRAP);
    made->SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT_CENTER);
    if (centred) made->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_CENTER);
    format = made;
    return S_OK;
}

ComPtr<ID2D1Factory> FactoryOf(ID2D1DeviceContext* context) {
    ComPtr<ID2D1Factory> factory;
    if (context) context->GetFactory(&factory);
    return factory;
}

}  // namespace

SettingsPanelLayout ComputeSettingsPanelRect(const SettingsPaintContext& context) {
    return SettingsPanelLayout{context.CardRect, Clamp(context.LayoutFactor, 0.52f, 1.0f)};
}

// Limits the text to 78% of the row height but not below 8. A request of 13.6 becomes 10.92 in a
// row 14 high, and 8 in a row 8 high.
float FittedFontSize(float requested, float height) { return std::max(std::min(requested, 0.78f * height), 8.0f); }

// Text that leaves less than 2 units spare is scaled towards the width less 4. At size 13.6 and
// width 100, a measured 120 gives the ratio 96 / 120 = 0.8 and size 10.88; a measured 400 stops at
// the ratio 0.48 and then at the floor of 8. A width of 12 or less, or a NaN measure, keeps the
// size.
float ShrunkFontSize(float size, float width, float measuredWidth) {
    if (!(measuredWidth > width - 2.0f) || !(width > 12.0f)) return size;
    const float ratio = Clamp((width - 4.0f) / std::max(measuredWidth, 1.0f), 0.48f, 1.0f);
    return std::max(size * ratio, 8.0f);
}

// Null arguments are refused before anything changes. On a change of context the release has to
// come before the new pointers are stored, because it clears those two members as well.
HRESULT ChromePainter::AttachContext(ID2D1DeviceContext* context, IDWriteFactory* textFactory) {
    if (!context || !textFactory) return E_INVALIDARG;
    if (context != ContextRef.Get()) ReleaseDeviceResources();
    // A pointer already held is kept as it is: assigning it again releases nothing.
    ContextRef = context;
    TextFactoryRef = textFactory;
    return EnsureTextFormats();
}

// Creates whatever is still null, so it is cheap to call for every control and picks up after a
// partial failure. The solid brush, the text formats and the folder glyphs are required. Blur
// effect, layer and sheen brush are optional: their failure is not reported, they are tried again
// on the next call, and the drawing code checks the sheen brush for null.
HRESULT ChromePainter::EnsureTextFormats() {
    if (!ContextRef || !TextFactoryRef) return E_POINTER;
    if (!BrushRef) {
        const HRESULT hr = ContextRef->CreateSolidColorBrush(D2D1::ColorF(kGrey, kGreyG, kGreyB, 0.92f), &BrushRef);
        if (FAILED(hr)) return hr;
    }
    // Slot 0 aligns left and slot 1 is centred; DrawFittedText picks the slot by its centred
    // argument.
    for (int index = 0; index < 2; ++index) {
        if (TextFormats[index]) continue;
        const HRESULT hr = CreateFormat(TextFactoryRef.Get(), index == 1, TextFormats[index]);
        if (FAILED(hr)) return hr;
    }
    if (!ArtworkBlurRef && SUCCEEDED(ContextRef->CreateEffect(CLSID_D2D1GaussianBlur, &ArtworkBlurRef))) {
        // A new effect knows nothing of the deviation set on an earlier one. No real deviation is
        // negative, so -1 cannot be taken for one already applied.
        ArtworkBlurDeviation = -1.0f;
        // The hard border repeats the edge pixels outwards, so the blurred picture keeps its size
        // and does not fade to transparent at its rim.
        ArtworkBlurRef->SetValue(D2D1_GAUSSIANBLUR_PROP_BORDER_MODE, D2D1_BORDER_MODE_HARD);
        ArtworkBlurRef->SetValue(D2D1_GAUSSIANBLUR_PROP_OPTIMIZATION, kGaussianBlurOptimizationSpeed);
    }
    if (!LayerRef) ContextRef->CreateLayer(nullptr, &LayerRef);
    if (!SheenBrushRef) {
        // Both ends have alpha 0 and the peak of 0.66 lies near the middle, so a highlight fades
        // out towards its ends. The clamp mode extends these clear ends, which leaves strokes
        // beyond the end points unpainted. The count passed below must match this array.
        const D2D1_GRADIENT_STOP stops[] = {
            {0.0f, Rgb(236, 248, 255, 0.0f)},   {0.24f, Rgb(236, 248, 255, 0.065f)}, {0.43f, Rgb(250, 253, 255, 0.66f)},
            {0.56f, Rgb(255, 255, 255, 0.58f)}, {0.77f, Rgb(236, 248, 255, 0.065f)}, {1.0f, Rgb(236, 248, 255, 0.0f)},
        };
        ComPtr<ID2D1GradientStopCollection> collection;
        if (SUCCEEDED(ContextRef->CreateGradientStopCollection(stops, 6, D2D1_GAMMA_2_2, D2D1_EXTEND_MODE_CLAMP,
                                                               &collection))) {
            // These end points are just initial values: CornerSheen and DrawCurvedConnector set
            // their own before they draw.
            ContextRef->CreateLinearGradientBrush(
                D2D1::LinearGradientBrushProperties(D2D1::Point2F(0.0f, 0.0f), D2D1::Point2F(1.0f, 1.0f)),
                collection.Get(), &SheenBrushRef);
        }
    }
    // Stands after the optional resources so that those are retried even when both glyphs exist.
    // If one glyph is missing, both are built again.
    if (FolderGlyphFilledRef && FolderGlyphOutlineRef) return S_OK;
    const ComPtr<ID2D1Factory> factory = FactoryOf(ContextRef.Get());
    if (!factory) return E_FAIL;
    HRESULT hr = BuildChevronGeometry(factory.Get(), false, FolderGlyphFilledRef.ReleaseAndGetAddressOf());
    if (SUCCEEDED(hr)) hr = BuildChevronGeometry(factory.Get(), true, FolderGlyphOutlineRef.ReleaseAndGetAddressOf());
    return FAILED(hr) ? hr : S_OK;
}

// Empties the painter completely, including geometries and text formats that are not tied to a
// device, as the next context may come with other factories. Until AttachContext succeeds again,
// EnsureTextFormats answers E_POINTER and the drawing methods pass that on.
void ChromePainter::ReleaseDeviceResources() {
    ArtworkBlurRef.Reset();
    ArtworkBlurDeviation = -1.0f;
    LayerRef.Reset();
    SheenBrushRef.Reset();
    CornerSheenTopLeftRef.Reset();
    CornerSheenBottomRightRef.Reset();
    SheenWidthValue = SheenHeightValue = SheenRadiusValue = 0.0f;
    FolderGlyphFilledRef.Reset();
    FolderGlyphOutlineRef.Reset();
    TextFormats[0].Reset();
    TextFormats[1].Reset();
    BrushRef.Reset();
    TextFactoryRef.Reset();
    ContextRef.Reset();
}

// The colour holds until the next call, so it has to be set immediately before each use of the
// brush. There is no null check here or in the fill and stroke helpers: callers get past
// EnsureTextFormats first.
void ChromePainter::Colour(const D2D1_COLOR_F& colour) { BrushRef->SetColor(colour); }

void ChromePainter::FillRounded(const D2D1_RECT_F& rect, float radius, const D2D1_COLOR_F& colour) {
    Colour(colour);
    ContextRef->FillRoundedRectangle(D2D1::RoundedRect(rect, radius, radius), BrushRef.Get());
}

void ChromePainter::StrokeRounded(const D2D1_RECT_F& rect, float radius, float width, const D2D1_COLOR_F& colour) {
    Colour(colour);
    ContextRef->DrawRoundedRectangle(D2D1::RoundedRect(rect, radius, radius), BrushRef.Get(), width);
}

// Lays the text out in a box the size of the rectangle, limits the font by height, measures the
// width once and shrinks once if needed. Empty text or a rectangle without area draws nothing.
void ChromePainter::DrawFittedText(const std::wstring& text, const D2D1_RECT_F& rect, float fontSize,
                                   const D2D1_COLOR_F& colour, bool centred) {
    const float w = Width(rect), h = Height(rect);
    if (text.empty() || !(w > 0.0f) || !(h > 0.0f) || !ContextRef || !BrushRef || !TextFormats[centred ? 1 : 0]) return;
    const auto length = static_cast<UINT32>(std::min<std::size_t>(text.size(), UINT32_MAX));
    ComPtr<IDWriteTextLayout> layout;
    if (FAILED(
            TextFactoryRef->CreateTextLayout(text.c_str(), length, TextFormats[centred ? 1 : 0].Get(), w, h, &layout)))
        return;
    const DWRITE_TEXT_RANGE all{0, length};
    float size = FittedFontSize(fontSize, h);
    layout->SetFontSize(size, all);
    if (centred) layout->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_CENTER);
    DWRITE_TEXT_METRICS metrics{};
    // If measuring fails, the text is drawn at the height-limited size and the clip cuts what
    // sticks out.
    if (SUCCEEDED(layout->GetMetrics(&metrics))) {
        const float shrunk = ShrunkFontSize(size, w, metrics.widthIncludingTrailingWhitespace);
        if (shrunk != size) {
            size = shrunk;
            layout->SetFontSize(size, all);
        }
    }
    Colour(colour);
    // Still needed after shrinking: the size floor can leave a long label wider than its box.
    // Nothing may return between push and pop, since Direct2D requires the two to balance.
    ContextRef->PushAxisAlignedClip(rect, D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
    ContextRef->DrawTextLayout(D2D1::Point2F(rect.left, rect.top), layout.Get(), BrushRef.Get(),
                               D2D1_DRAW_TEXT_OPTIONS_CLIP);
    ContextRef->PopAxisAlignedClip();
}

// Imitates a blurred shadow with stacked translucent shapes, each grown by its spread and moved
// down by its drop. At unit 1, a spread of 4 and a drop of 2 would turn a top of 10 into 8 and a
// bottom of 50 into 56. The radius grows by the spread too, which keeps the corners concentric.
// The shapes also cover the area of the control itself, so this goes beneath its other layers.
void ChromePainter::ShadowStack(const D2D1_RECT_F& rect, float radius, float unit, float multiplier) {
    for (const GlassDropShadowLayer& layer : GlassDropShadowLayers) {
        const float spread = unit * layer.Spread, drop = unit * layer.Drop;
        FillRounded(
            D2D1::RectF(rect.left - spread, rect.top + drop - spread, rect.right + spread, rect.bottom + drop + spread),
            spread + radius, D2D1::ColorF(0.0f, 0.0f, 0.0f, multiplier * layer.Alpha));
    }
}

// The eased percentage keeps low settings faint: 25 gives an opacity of 0.10, 50 gives 0.33 and
// 100 gives 0.66.
void ChromePainter::DarkVeil(const SettingsPaintContext& context, const D2D1_RECT_F& rect, float radius) {
    const float d = Smoothstep(Clamp(context.DarkModePercent / 100.0f, 0.0f, 1.0f));
    if (d > 0.0f) FillRounded(rect, radius, D2D1::ColorF(0.0f, 0.0f, 0.0f, 0.66f * d));
}

void ChromePainter::AccentTint(const SettingsPaintContext& context, const D2D1_RECT_F& rect, float radius,
                               float strength) {
    const D2D1_COLOR_F c =
        InterfaceAccentFill(context.ColorPosition, context.SaturationPercent, context.DarkModePercent, strength);
    if (c.a > 0.0001f) FillRounded(rect, radius, c);
}

// Scatters faint white squares, with points given as fractions of the area. Callers pass the
// corner of the painted rectangle as the seed. The two opacities alternate and scale with the
// matte setting: at a fraction of 0.5 they are 0.002 and 0.00325.
void ChromePainter::Grain(const D2D1_RECT_F& area, float seedX, float seedY, float fraction, float unit) {
    std::uint32_t seed = GrainSeed(seedX, seedY);
    const std::int32_t count = GrainSpeckCount(Width(area), Height(area));
    const float side = GrainSpeckSize(unit);
    // A speck is placed by its top left corner, so one near the right or bottom edge would reach
    // past the area without the clip.
    ContextRef->PushAxisAlignedClip(area, D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
    for (std::int32_t i = 0; i < count; ++i) {
        const D2D1_POINT_2F at = NextGrainSpeck(seed);
        const float x = area.left + at.x * Width(area), y = area.top + at.y * Height(area);
        Colour(D2D1::ColorF(1.0f, 1.0f, 1.0f, fraction * ((i & 1) ? 0.0065f : 0.004f)));
        ContextRef->FillRectangle(D2D1::RectF(x, y, x + side, y + side), BrushRef.Get());
    }
    ContextRef->PopAxisAlignedClip();
}

// Draws rings of different widths that share their outer edge, so their opacity adds up towards
// the rim and fades inwards. The cap follows the shorter side: a control 30 high allows rings up
// to 30 * 0.46 * 0.6 = 8.28 wide. No ring is thinner than 0.75.
void ChromePainter::HaloRings(const D2D1_RECT_F& rect, float radius, float fraction, float unit) {
    const float base = std::max(std::min(Height(rect), Width(rect)) * 0.46f * 0.6f, 0.75f);
    for (const SoftShadowLayer& ring : SoftShadowLayers) {
        const float width = std::min(base, std::max(unit * ring.Width * 0.6f, 0.75f)), half = width / 2.0f;
        // A stroke is centred on its path. Moving the path in by half the width, and reducing the
        // radius alike, keeps the outer edge on the rectangle.
        const D2D1_RECT_F r = Inset(rect, half);
        if (!HasArea(r)) continue;
        StrokeRounded(r, std::max(radius - half, 0.0f), width, Rgb(250, 253, 255, fraction * ring.Alpha));
    }
}

// Answers 1, which is S_FALSE, when the card is too small or not finite. That passes FAILED checks
// as success although nothing was drawn.
HRESULT ChromePainter::DrawSettingsPage(const SettingsPaintContext& context) {
    const HRESULT hr = EnsureTextFormats();
    if (FAILED(hr)) return hr;
    const SettingsPanelLayout layout = ComputeSettingsPanelRect(context);
    const D2D1_RECT_F& c = layout.Card;
    const float s = ScaleOf(context), f = layout.Factor, v = s * f, radius = 16.0f * v;
    // Written to refuse NaN and infinite sides too.
    if (!(Width(c) >= 1.0f) || !(Height(c) >= 1.0f) || !std::isfinite(Width(c)) || !std::isfinite(Height(c))) return 1;
    if (!context.Modern) {
        FillRounded(c, radius, Rgb(17, 24, 32, 1.0f));
        StrokeRounded(c, radius, v, D2D1::ColorF(1.0f, 1.0f, 1.0f, 0.3f));
        return S_OK;
    }
    // From here the order is the look: these layers are mostly translucent and each tints those
    // beneath it, from the shadow up to the outline and highlights.
    ShadowStack(c, radius, v, 1.18f);
    // With glass active this nearly opaque base is left out, so that what lies behind the card can
    // show through.
    if (!context.GlassActive) FillRounded(c, radius, Rgb(16, 32, 43, 0.975f));
    DarkVeil(context, c, radius);
    FillRounded(c, radius, Rgb(17, 24, 32, 0.27f));
    AccentTint(context, c, radius, 0.37125f);
    const float matte = Clamp(context.MatteGlassPercent / 100.0f, 0.0f, 1.0f);
    // More matte makes the tint over glass thinner: 0.77 at 0%, 0.66 at 50% and 0.55 at 100%.
    // Without glass it stays at 0.9.
    FillRounded(c, radius, Rgb(17, 24, 32, context.GlassActive ? 0.77f - 0.22f * matte : 0.9f));
    if (matte > 0.0f) Grain(c, c.left, c.top, matte, v);
    const float halo = Clamp(context.HaloPercent / 100.0f, 0.0f, 1.0f);
    if (halo > 0.0f) HaloRings(c, radius, halo, v);
    StrokeRounded(c, radius, 1.0f, D2D1::ColorF(1.0f, 1.0f, 1.0f, 0.21f));
    if (SheenBrushRef) {
        const CardHighlightPoints points = ComputeCardHighlightPoints(c, radius, 4.8f * v);
        for (const CardCornerHighlight* corner : {&points.TopLeft, &points.BottomRight})
            DrawCurvedConnector(*this, 2.2f, 1.3f, corner->P0, corner->P1, corner->Handle1, corner->Handle2, corner->P2,
                                corner->P3);
    }
    return S_OK;
}

// Remembers the paths for one size. Controls of equal width, height and radius reuse them wherever
// they stand; a difference of 0.01 or more in any of the three rebuilds both.
HRESULT ChromePainter::EnsureCornerSheenGeometries(float width, float height, float radius) {
    if (CornerSheenTopLeftRef && CornerSheenBottomRightRef && std::fabs(SheenWidthValue - width) < 0.01f &&
        std::fabs(SheenHeightValue - height) < 0.01f && std::fabs(SheenRadiusValue - radius) < 0.01f)
        return S_OK;
    const ComPtr<ID2D1Factory> factory = FactoryOf(ContextRef.Get());
    if (!factory) return E_FAIL;
    CornerSheenMetrics metrics;
    // The path runs 1.18 inside every edge, hence twice that off each side. For a control of 100
    // by 30 with radius 15, the inner size is 97.64 by 27.64 and the corner becomes 13.82, half
    // the inner height.
    metrics.InnerWidth = std::max(width - 2.36f, 0.0f);
    metrics.InnerHeight = std::max(height - 2.36f, 0.0f);
    metrics.Corner =
        std::min(std::max(radius - 1.18f, 0.0f), std::min(metrics.InnerWidth / 2, metrics.InnerHeight / 2));
    // The tails are the straight ends next to the corner arc, limited to 0.44 of the corner but at
    // least 4.8, and to the straight run the side has left. In the same example the cap is 6.08:
    // TailX gets all of it, TailY gets 0 because the arcs use up the height.
    const float cap = std::max(0.44f * metrics.Corner, 4.8f);
    metrics.TailX = std::min(std::max(metrics.InnerWidth - 2 * metrics.Corner, 0.0f), cap);
    metrics.TailY = std::min(std::max(metrics.InnerHeight - 2 * metrics.Corner, 0.0f), cap);
    CornerSheenTopLeftRef.Reset();
    CornerSheenBottomRightRef.Reset();
    HRESULT hr = BuildTabPathGeometry(factory.Get(), 0, metrics, &CornerSheenTopLeftRef);
    if (SUCCEEDED(hr)) hr = BuildTabPathGeometry(factory.Get(), 1, metrics, &CornerSheenBottomRightRef);
    // A failure drops both paths, so a later call can't take half a pair for a valid one.
    if (FAILED(hr)) {
        CornerSheenTopLeftRef.Reset();
        CornerSheenBottomRightRef.Reset();
        SheenWidthValue = SheenHeightValue = SheenRadiusValue = 0.0f;
        return hr;
    }
    SheenWidthValue = width;
    SheenHeightValue = height;
    SheenRadiusValue = radius;
    return S_OK;
}

// Needs the sheen brush, which the caller checks. If the paths can't be built the highlight is
// simply left out.
void ChromePainter::CornerSheen(const D2D1_RECT_F& bounds, float radius) {
    const float w = Width(bounds), h = Height(bounds);
    if (FAILED(EnsureCornerSheenGeometries(w, h, radius))) return;
    D2D1_MATRIX_3X2_F saved{};
    ContextRef->GetTransform(&saved);
    // The paths start at 0,0, so they are moved to the control here. The translation stands on the
    // left to act before the transform the context already has. The gradient points below are in
    // the same local coordinates.
    ContextRef->SetTransform(D2D1::Matrix3x2F::Translation(bounds.left, bounds.top) * saved);
    const float opacity = SheenBrushRef->GetOpacity();
    SheenBrushRef->SetStartPoint(D2D1::Point2F(0.0f, 0.0f));
    SheenBrushRef->SetEndPoint(D2D1::Point2F(w, h));
    // A wide, weaker stroke goes under a narrow, full one, giving a bright core with a softer rim.
    // The opacity multiplies that of the stops, so the wide pass peaks at 0.78 * 0.66 = 0.51.
    const struct { float Opacity, Width; } passes[] = {{0.78f, 2.2f}, {1.0f, 1.3f}};
    for (const auto& pass : passes) {
        SheenBrushRef->SetOpacity(pass.Opacity);
        ContextRef->DrawGeometry(CornerSheenTopLeftRef.Get(), SheenBrushRef.Get(), pass.Width);
        ContextRef->DrawGeometry(CornerSheenBottomRightRef.Get(), SheenBrushRef.Get(), pass.Width);
    }
    // Brush and context are shared with the other drawing code, so opacity and transform go back
    // to what they were.
    SheenBrushRef->SetOpacity(opacity);
    ContextRef->SetTransform(saved);
}

// Draws one control: an emphasised button, a check box or a plain button, and also the bodies of
// sliders and of the modern close button. The background depends on the Modern setting, while the
// check mark, badge and label parts after it serve both looks. Like the other methods it answers 1
// for bounds it can't draw.
HRESULT ChromePainter::DrawControlRow(const SettingsPaintContext& context, const SettingsControlVisual& visual,
                                      bool checkboxStyle) {
    const HRESULT hr = EnsureTextFormats();
    if (FAILED(hr)) return hr;
    const D2D1_RECT_F& b = visual.Bounds;
    const float w = Width(b), h = Height(b);
    if (!(w > 0.0f) || !(h > 0.0f) || !std::isfinite(w) || !std::isfinite(h)) return 1;
    // An emphasised button is finished here and ignores the check box style, the checked state and
    // the badges. Pressed is tested before hovered, as a pressed button is usually under the
    // pointer too.
    if (visual.Emphasised) {
        const float radius = std::min(h / 2.0f, 17.0f);
        FillRounded(b, radius,
                    visual.Pressed   ? Rgb(218, 170, 35, 1.0f)
                    : visual.Hovered ? Rgb(255, 224, 116, 1.0f)
                                     : Rgb(247, 201, 72, 1.0f));
        StrokeRounded(Inset(b, 0.75f), std::max(radius - 0.75f, 0.0f), 1.5f, Rgb(255, 243, 184, 0.94f));
        DrawFittedText(visual.Label, b, std::max(context.Scale, 0.75f) * 13.6f, Rgb(36, 32, 13, 1.0f), true);
        return S_OK;
    }
    const float s = ScaleOf(context), u = UnitOf(context);
    // The radius is capped at half the height, so low controls become pills: at scale and factor 1
    // a modern control 40 high gets 16 and one 20 high gets 10.
    const float rr = std::min(
        h / 2.0f, s * ((checkboxStyle || context.Modern) ? 16.0f : 9.0f) * ComputeSettingsPanelRect(context).Factor);
    const ControlVariant& variant =
        visual.SliderTrack ? kTrackVariant : (visual.SliderThumb ? kThumbVariant : kDefaultVariant);
    const D2D1_COLOR_F accent = InterfaceColorFromSetting(context.ColorPosition, context.SaturationPercent);
    const D2D1_COLOR_F white = D2D1::ColorF(1.0f, 1.0f, 1.0f, 1.0f);
    if (context.Modern) {
        // A pressed control loses its shadow and so appears pushed in. As on the card, the layers
        // that follow depend on their order.
        if (!visual.Pressed) ShadowStack(b, rr, u, variant.ShadowMultiplier);
        DarkVeil(context, b, rr);
        AccentTint(context, b, rr, variant.AccentStrength);
        if (context.MatteGlassPercent > 0) {
            // The margin keeps the specks off the outline. A control too small to have one gets no
            // grain.
            const D2D1_RECT_F area = Inset(b, std::max(2.0f * u, 1.5f));
            if (HasArea(area)) Grain(area, b.left, b.top, std::min(context.MatteGlassPercent, 100) / 100.0f, u);
        }
        const float halo = Clamp(context.HaloPercent / 100.0f, 0.0f, 1.0f);
        if (variant.Halo && halo > 0.0f) HaloRings(b, rr, halo, u);
        StrokeRounded(Snapped(b), rr, 1.0f,
                      WithAlpha(white, visual.Hovered ? variant.OutlineHovered : variant.Outline));
        if (SheenBrushRef && variant.Sheen) CornerSheen(b, rr);
        // Pressing and hovering lay a thin wash over the control. Being checked turns the wash
        // into the accent colour and raises it to at least 0.055, or 0.09 when pressed, so
        // hovering a checked control does not change the wash.
        float a = visual.Pressed ? 0.045f : (visual.Hovered ? 0.02f : 0.0f);
        if (visual.Checked) a = std::max(visual.Pressed ? 0.09f : 0.055f, a);
        if (a > 0.0f) FillRounded(b, rr, WithAlpha(visual.Checked ? accent : white, a));
        if (visual.Checked) StrokeRounded(Snapped(b), rr, 1.0f, WithAlpha(accent, 0.58f));
    } else if (checkboxStyle) {
        FillRounded(b, std::min(h / 2.0f, 7.0f * s), WithAlpha(white, visual.Hovered ? 0.095f : 0.05f));
    } else {
        // The first state that applies wins, in the order pressed, checked, hovered.
        const float fill = visual.Pressed ? 0.24f : visual.Checked ? 0.16f : visual.Hovered ? 0.1f : 0.06f;
        const float outline = visual.Pressed ? 0.7f : (visual.Checked || visual.Hovered) ? 0.5f : 0.2f;
        FillRounded(b, rr, WithAlpha(white, fill));
        StrokeRounded(b, rr, std::max(0.9f * u, 0.8f), WithAlpha(white, outline));
    }
    if (checkboxStyle) {
        // The box leaves 3 units above and below but stays between 9 and 12.75 units. At unit 1, a
        // row 30 high gets 12.75, one 16 high gets 10 and one 12 high gets 9.
        const float side = std::min(std::max(h - 6.0f * u, 9.0f * u), 12.75f * u);
        const float left = b.left + 6.75f * u, top = b.top + (h - side) / 2.0f;
        const D2D1_RECT_F box = D2D1::RectF(left, top, left + side, top + side);
        const float alpha = visual.Checked ? 0.66f : (visual.Hovered ? 0.42f : 0.25f);
        StrokeRounded(box, 4.0f * u, std::max(u, 1.0f), WithAlpha(visual.Checked ? accent : white, alpha));
        if (visual.Checked) FillRounded(Inset(box, 3.0f * u), 2.5f * u, WithAlpha(accent, 0.62f));
        DrawFittedText(visual.Label, D2D1::RectF(box.right + 7.5f * u, b.top, b.right - 6.0f * u, b.bottom),
                       ScaledTextSize(s, u, 9.75f), Rgb(243, 246, 249, 0.96f), false);
        return S_OK;
    }
    D2D1_RECT_F text = b;
    // Marks the active choice in green with a dot at the right. Unchecked controls show no badge,
    // and check boxes have returned before this point.
    if (visual.Checked && (visual.RtxBadge || visual.ChoiceBadge)) {
        FillRounded(b, rr, Rgb(21, 127, 76, 0.24f));
        StrokeRounded(Inset(b, 1.3f * u), std::max(rr - 1.3f * u, 0.0f), std::max(1.55f * u, 1.3f),
                      Rgb(60, 232, 146, 0.88f));
        const float cx = b.right - 19.0f * u, cy = (b.top + b.bottom) / 2.0f, d = std::min(0.18f * h, 5.0f * u);
        // On a control too low or too narrow for the dot it is left out, and the label keeps the
        // full width.
        if (d > 1.0f && cx - d > b.left) {
            Colour(Rgb(60, 232, 146, 0.18f));
            ContextRef->FillEllipse(D2D1::Ellipse(D2D1::Point2F(cx, cy), 1.9f * d, 1.9f * d), BrushRef.Get());
            Colour(Rgb(70, 240, 154, 0.98f));
            ContextRef->FillEllipse(D2D1::Ellipse(D2D1::Point2F(cx, cy), d, d), BrushRef.Get());
            // Ends the label before the dot, but leaves it at least 20 units. At unit 1 a button
            // 120 wide keeps 86 for its text, and one 40 wide keeps 20. The label is centred in
            // what remains, so it moves left.
            text.right = std::max(b.right - 34.0f * u, b.left + 20.0f * u);
        }
    }
    DrawFittedText(visual.Label, text, ScaledTextSize(s, u, 13.6f), white, true);
    return S_OK;
}

// Strokes an open path made of a line from p0 to p1, a curve to p2 and a line to p3, with the
// gradient running from p0 to p3. Draws nothing if the brush or the path can't be had. It leaves
// its end points and an opacity of 1 in the painter's sheen brush.
void DrawCurvedConnector(ChromePainter& painter, float outerWidth, float innerWidth, D2D1_POINT_2F p0, D2D1_POINT_2F p1,
                         D2D1_POINT_2F c1, D2D1_POINT_2F c2, D2D1_POINT_2F p2, D2D1_POINT_2F p3) {
    ID2D1DeviceContext* context = painter.Context();
    ID2D1LinearGradientBrush* brush = painter.SheenBrush();
    const ComPtr<ID2D1Factory> factory = FactoryOf(context);
    if (!factory || !brush) return;
    ComPtr<ID2D1PathGeometry> path;
    ComPtr<ID2D1GeometrySink> sink;
    if (FAILED(factory->CreatePathGeometry(&path)) || FAILED(path->Open(&sink))) return;
    sink->BeginFigure(p0, D2D1_FIGURE_BEGIN_HOLLOW);
    sink->AddLine(p1);
    sink->AddBezier(D2D1::BezierSegment(c1, c2, p2));
    sink->AddLine(p3);
    sink->EndFigure(D2D1_FIGURE_END_OPEN);
    // A path can't be drawn until its sink is closed, and errors from the calls that added
    // segments show up here as well.
    if (FAILED(sink->Close())) return;
    brush->SetStartPoint(p0);
    brush->SetEndPoint(p3);
    brush->SetOpacity(0.78f);
    context->DrawGeometry(path.Get(), brush, outerWidth);
    brush->SetOpacity(1.0f);
    context->DrawGeometry(path.Get(), brush, innerWidth);
}

// In the modern look the button body comes from DrawControlRow without a label; in the plain look
// there is just a disc, and only under the pointer. The cross is drawn on top in both.
HRESULT ChromePainter::DrawSettingsCloseButton(const SettingsPaintContext& context, const D2D1_RECT_F& rect,
                                               bool hovered, bool pressed) {
    const HRESULT hr = EnsureTextFormats();
    if (FAILED(hr)) return hr;
    const float w = Width(rect), h = Height(rect);
    if (!(w > 0.0f) || !(h > 0.0f) || !std::isfinite(w) || !std::isfinite(h)) return 1;
    // A button held down while the pointer has moved off it is not shown as pressed.
    const bool down = pressed && hovered;
    if (context.Modern) {
        SettingsControlVisual visual;
        visual.Bounds = rect;
        visual.Pressed = down;
        visual.Hovered = hovered;
        const HRESULT drawn = DrawControlRow(context, visual, false);
        if (FAILED(drawn)) return drawn;
    } else if (hovered) {
        Colour(D2D1::ColorF(1.0f, 1.0f, 1.0f, down ? 0.18f : 0.1f));
        ContextRef->FillEllipse(
            D2D1::Ellipse(D2D1::Point2F((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2), w / 2, h / 2),
            BrushRef.Get());
    }
    const float u = UnitOf(context);
    const float cx = (rect.left + rect.right) / 2.0f, cy = (rect.top + rect.bottom) / 2.0f;
    // The arms reach 23% of the shorter side from the centre, 6.9 for a button of 30 by 30. The
    // line width does not drop below 1.35, which keeps the cross visible at small scales.
    const float a = 0.23f * std::min(w, h), g = std::max(1.35f, 1.35f * u);
    const auto cross = [&](float offset, float width, const D2D1_COLOR_F& colour) {
        Colour(colour);
        ContextRef->DrawLine(D2D1::Point2F(cx - a, cy - a + offset), D2D1::Point2F(cx + a, cy + a + offset),
                             BrushRef.Get(), width);
        ContextRef->DrawLine(D2D1::Point2F(cx + a, cy - a + offset), D2D1::Point2F(cx - a, cy + a + offset),
                             BrushRef.Get(), width);
    };
    // The dark cross, slightly wider and lower, goes first so that it forms a shadow beneath the
    // white one.
    cross(0.55f * u, g + 0.65f * u, D2D1::ColorF(0.0f, 0.0f, 0.0f, 0.24f));
    cross(0.0f, g, D2D1::ColorF(1.0f, 1.0f, 1.0f, 0.96f));
    return S_OK;
}

// Draws from back to front: track, colour band, thumb, then the captions. The thumb position is
// clamped, whereas the number printed is colorPosition as passed.
HRESULT ChromePainter::DrawColorSliderRow(const SettingsPaintContext& context, const D2D1_RECT_F& rect,
                                          std::int32_t colorPosition, std::int32_t saturationPercent, bool hovered) {
    const HRESULT hr = EnsureTextFormats();
    if (FAILED(hr)) return hr;
    const float w = Width(rect), h = Height(rect);
    if (!(w > 0.0f) || !(h > 0.0f) || !std::isfinite(w) || !std::isfinite(h)) return 1;
    const float u = UnitOf(context), cy = (rect.top + rect.bottom) / 2.0f + u;
    SettingsControlVisual track;
    track.Bounds = D2D1::RectF(rect.left, cy - 7.0f * u, rect.right, cy + 7.0f * u);
    track.SliderTrack = 1;
    track.Hovered = hovered;
    HRESULT drawn = DrawControlRow(context, track, false);
    if (FAILED(drawn)) return drawn;
    // The thumb's centre stays 19.5 units from either end. At unit 1 in a rectangle from 0 to 200
    // it moves between 19.5 and 180.5, and position 500 puts it at 100. Its half width of 11.5
    // then ends 8 units from the edge, exactly where the round caps of the band end.
    const float x0 = rect.left + 19.5f * u, x1 = rect.right - 19.5f * u;
    const float tx = x0 + std::max(x1 - x0, 0.0f) * Clamp(colorPosition / 1000.0f, 0.0f, 1.0f);
    const float bl = rect.left + 11.0f * u, br = rect.right - 11.0f * u, bw = std::max(br - bl, 1.0f);
    // Approximates the colour range with 112 flat slices, each in the colour of its middle: the
    // first uses 4 and the last 996 of 1000. Every slice runs half a unit into the next so that no
    // gap shows between them.
    for (int i = 0; i < 112; ++i) {
        const float a = i / 112.0f, b = (i + 1) / 112.0f;
        Colour(WithAlpha(InterfaceColorFromSetting(SafeRound((a + b) / 2.0f * 1000.0f), saturationPercent), 0.82f));
        ContextRef->FillRectangle(D2D1::RectF(bl + a * bw, cy - 3.0f * u, bl + b * bw + 0.5f * u, cy + 3.0f * u),
                                  BrushRef.Get());
    }
    // Rounds off the band with discs in the exact end colours, 0 and 1000, which the slices
    // themselves don't reach.
    for (const auto& cap : {std::make_pair(bl, 0), std::make_pair(br, 1000)}) {
        Colour(WithAlpha(InterfaceColorFromSetting(cap.second, saturationPercent), 0.82f));
        ContextRef->FillEllipse(D2D1::Ellipse(D2D1::Point2F(cap.first, cy), 3.0f * u, 3.0f * u), BrushRef.Get());
    }
    SettingsControlVisual thumb;
    thumb.Bounds = D2D1::RectF(tx - 11.5f * u, cy - 4.0f * u, tx + 11.5f * u, cy + 4.0f * u);
    thumb.SliderThumb = 1;
    drawn = DrawControlRow(context, thumb, false);
    if (FAILED(drawn)) return drawn;
    // Tints the finished thumb with the selected colour, so it has to follow DrawControlRow.
    FillRounded(thumb.Bounds, 4.0f * u, WithAlpha(InterfaceColorFromSetting(colorPosition, saturationPercent), 0.3f));
    // The captions stand mostly above the rectangle, from 16 units over its top to 2 units below
    // it, so the caller has to keep that strip free.
    const float top = rect.top - 16.0f * u, bottom = rect.top + 2.0f * u;
    const D2D1_COLOR_F caption = Rgb(243, 246, 249, 0.96f);
    DrawFittedText(L"Interface color", D2D1::RectF(rect.left, top, rect.left + 0.73f * w, bottom), 13.4f * u, caption,
                   false);
    DrawFittedText(std::to_wstring(colorPosition), D2D1::RectF(rect.left + 0.75f * w, top, rect.right, bottom),
                   12.0f * u, caption, true);
    return S_OK;
}

// Shares the track, thumb and caption geometry of the colour slider, with a plain white fill in
// place of the colour band.
HRESULT ChromePainter::DrawValueSliderRow(const SettingsPaintContext& context, const D2D1_RECT_F& rect,
                                          const std::wstring& label, std::int32_t value, std::int32_t minimum,
                                          std::int32_t maximum, bool hovered, const std::wstring& valueText) {
    const HRESULT hr = EnsureTextFormats();
    if (FAILED(hr)) return hr;
    const float w = Width(rect), h = Height(rect);
    if (!(w > 0.0f) || !(h > 0.0f) || !std::isfinite(w) || !std::isfinite(h)) return 1;
    const float s = ScaleOf(context), u = UnitOf(context), cy = (rect.top + rect.bottom) / 2.0f + u;
    SettingsControlVisual track;
    track.Bounds = D2D1::RectF(rect.left, cy - 7.0f * u, rect.right, cy + 7.0f * u);
    track.SliderTrack = 1;
    track.Hovered = hovered;
    HRESULT drawn = DrawControlRow(context, track, false);
    if (FAILED(drawn)) return drawn;
    // In 64 bits: maximum - minimum of extreme settings overflows 32.
    const double span = std::max<double>(static_cast<double>(maximum) - minimum, 1.0);
    // A value of 150 between 50 and 250 gives 100 / 200 = 0.5, and values outside the range stop
    // at the ends. Equal or reversed limits use a span of 1, which avoids a division by 0.
    const float fraction = Clamp(static_cast<float>((static_cast<double>(value) - minimum) / span), 0.0f, 1.0f);
    const float x0 = rect.left + 19.5f * u, x1 = rect.right - 19.5f * u;
    const float tx = x0 + std::max(x1 - x0, 0.0f) * fraction;
    const float fl = rect.left + 8.0f * u;
    // The fill ends at the thumb's right edge but no nearer than 8 units to the end of the track.
    // On a very narrow slider both bounds fall back to the left end, fr equals fl and nothing is
    // filled.
    const float fr = std::min(std::max(tx + 11.5f * u, fl), std::max(rect.right - 8.0f * u, fl));
    if (fr > fl)
        FillRounded(D2D1::RectF(fl, cy - 3.0f * u, fr, cy + 3.0f * u), std::min((fr - fl) / 2.0f, 3.0f * u),
                    D2D1::ColorF(1.0f, 1.0f, 1.0f, hovered ? 0.24f : 0.18f));
    SettingsControlVisual thumb;
    thumb.Bounds = D2D1::RectF(tx - 11.5f * u, cy - 4.0f * u, tx + 11.5f * u, cy + 4.0f * u);
    thumb.SliderThumb = 1;
    drawn = DrawControlRow(context, thumb, false);
    if (FAILED(drawn)) return drawn;
    const float top = rect.top - 16.0f * u, bottom = rect.top + 2.0f * u;
    const D2D1_COLOR_F caption = Rgb(243, 246, 249, 0.96f);
    DrawFittedText(label, D2D1::RectF(rect.left, top, rect.left + 0.73f * w, bottom), ScaledTextSize(s, u, 13.4f),
                   caption, false);
    // An empty valueText stands for a percentage made from the value as passed, not clamped to the
    // limits.
    DrawFittedText(valueText.empty() ? std::to_wstring(value) + L"%" : valueText,
                   D2D1::RectF(rect.left + 0.75f * w, top, rect.right, bottom), ScaledTextSize(s, u, 12.0f), caption,
                   true);
    return S_OK;
}

// Draws just a light blue ring, without background or text. The path lies one unit inside, half
// the stroke width, so the ring's outer edge meets the rectangle.
HRESULT ChromePainter::DrawSettingsRow(const SettingsPaintContext& context, const D2D1_RECT_F& rect) {
    const HRESULT hr = EnsureTextFormats();
    if (FAILED(hr)) return hr;
    const float w = Width(rect), h = Height(rect);
    if (!(w > 2.0f) || !(h > 2.0f) || !std::isfinite(w) || !std::isfinite(h)) return 1;
    const float u = UnitOf(context);
    StrokeRounded(D2D1::RectF(rect.left + u, rect.top + u, rect.right - u, rect.bottom - u), 8.0f * u, 2.0f * u,
                  Rgb(156, 215, 255, 235.0f / 255.0f));
    return S_OK;
}
