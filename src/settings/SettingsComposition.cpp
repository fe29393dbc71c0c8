/*
 * Supplies the building blocks of a settings surface drawn with Direct2D and DirectWrite: the
 * empty record, the swap chain and target descriptions, and the text formats. The public format
 * makers only choose size, wrapping and alignment; all of them end in MakeFormat, which replaces
 * the old format. SceneFormatsStale gives the test for when a group of formats has to be made
 * again.
 */
#include "settings/SettingsComposition.h"

#include "chrome/ChromeComposition.h"

#include "settings/SettingsLayout.h"

#include <cmath>
#include <new>

std::unique_ptr<SettingsComposition> AllocateSettingsComposition() {
    return std::unique_ptr<SettingsComposition>(new (std::nothrow) SettingsComposition());
}

// The 1 x 1 size is a placeholder until the first resize, since a composition swap chain cannot be
// created with a zero size.
DXGI_SWAP_CHAIN_DESC1 SettingsSwapChainDescription() { return CompositionSwapChainDescription(1, 1); }

// At 96 dpi the bitmap's size in Direct2D units equals its size in pixels.
D2D1_BITMAP_PROPERTIES1 SettingsTargetBitmapProperties() {
    return D2D1::BitmapProperties1(D2D1_BITMAP_OPTIONS_TARGET | D2D1_BITMAP_OPTIONS_CANNOT_DRAW,
                                   D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED), 96.0f,
                                   96.0f);
}

// The comparison is negated so that a NaN on either side counts as stale. Built for 1.0, a group
// is kept at 1.005 and rebuilt at 1.02.
bool SceneFormatsStale(bool anyMissing, float builtFor, float wanted) {
    return anyMissing || !(std::fabs(builtFor - wanted) <= 0.01f);
}

namespace {

// On entry `*format` must be null or a reference the caller owns, because it is released here.
HRESULT MakeFormat(IDWriteFactory* factory, float size, DWRITE_FONT_WEIGHT weight, DWRITE_WORD_WRAPPING wrapping,
                   DWRITE_TEXT_ALIGNMENT text, DWRITE_PARAGRAPH_ALIGNMENT paragraph, IDWriteTextFormat** format) {
    if (!format) return E_POINTER;
    // Released before the factory is checked, so a failed call leaves no format of the old size
    // behind to pass for a current one.
    if (*format) {
        (*format)->Release();
        *format = nullptr;
    }
    if (!factory) return E_INVALIDARG;
    const HRESULT hr = factory->CreateTextFormat(L"Segoe UI", nullptr, weight, DWRITE_FONT_STYLE_NORMAL,
                                                 DWRITE_FONT_STRETCH_NORMAL, size, L"en-US", format);
    if (FAILED(hr)) return hr;
    (*format)->SetWordWrapping(wrapping);
    (*format)->SetTextAlignment(text);
    (*format)->SetParagraphAlignment(paragraph);
    return S_OK;
}

float ScaledSize(const SettingsTextScale& scale, float designSize) {
    return SettingsFontSize(designSize, scale.PanelScale, scale.DpiScale);
}

}  // namespace

HRESULT CreateScaledTextFormatAligned(IDWriteFactory* factory, const SettingsTextScale& scale, float designSize,
                                      DWRITE_FONT_WEIGHT weight, bool wrap, DWRITE_PARAGRAPH_ALIGNMENT paragraph,
                                      IDWriteTextFormat** format) {
    return MakeFormat(factory, ScaledSize(scale, designSize), weight,
                      wrap ? DWRITE_WORD_WRAPPING_WRAP : DWRITE_WORD_WRAPPING_NO_WRAP, DWRITE_TEXT_ALIGNMENT_LEADING,
                      paragraph, format);
}

// Wrapped text starts at the top of its box, while a single line is centred vertically.
HRESULT CreateScaledTextFormat(IDWriteFactory* factory, const SettingsTextScale& scale, float designSize,
                               DWRITE_FONT_WEIGHT weight, bool wrap, IDWriteTextFormat** format) {
    return CreateScaledTextFormatAligned(factory, scale, designSize, weight, wrap,
                                         wrap ? DWRITE_PARAGRAPH_ALIGNMENT_NEAR : DWRITE_PARAGRAPH_ALIGNMENT_CENTER,
                                         format);
}

HRESULT CreateTabTextFormat(IDWriteFactory* factory, float pixelSize, DWRITE_FONT_WEIGHT weight,
                            IDWriteTextFormat** format) {
    return MakeFormat(factory, pixelSize, weight, DWRITE_WORD_WRAPPING_NO_WRAP, DWRITE_TEXT_ALIGNMENT_CENTER,
                      DWRITE_PARAGRAPH_ALIGNMENT_CENTER, format);
}

// Gives the same settings as CreateScaledTextFormat with `wrap` false, but is set separately, so a
// change to one does not reach the other.
HRESULT CreateFieldTextFormat(IDWriteFactory* factory, const SettingsTextScale& scale, float designSize,
                              DWRITE_FONT_WEIGHT weight, IDWriteTextFormat** format) {
    return MakeFormat(factory, ScaledSize(scale, designSize), weight, DWRITE_WORD_WRAPPING_NO_WRAP,
                      DWRITE_TEXT_ALIGNMENT_LEADING, DWRITE_PARAGRAPH_ALIGNMENT_CENTER, format);
}
