// The Direct2D and DirectWrite painter of the settings card in composition mode (card
// background, buttons, check boxes, sliders, close button, focus ring), whose brush, text
// formats and text drawing the gallery's composited chrome scene shares. It owns no window and
// no device: its owner attaches a device context and a DirectWrite factory, and it makes its
// resources lazily on that context. Each instance is used by its owner's UI thread only; the
// draw operations run between the owner's BeginDraw and EndDraw.
#pragma once

#include "chrome/GlassGrain.h"

#include <windows.h>
#include <d2d1_1.h>
#include <dwrite.h>
#include <wrl/client.h>

#include <cstdint>
#include <string>

struct NavigatorFeed;

// Filled once per frame by the settings scene and passed to every painter call of that frame.
struct SettingsPaintContext {
    float Scale = 1.0f;         // window dpi / 96, 0.75..3
    float LayoutFactor = 1.0f;  // the panel's own scale / Scale, 0.52..1
    D2D1_RECT_F CardRect{};     // target pixels
    std::uint8_t Modern = 1;    // 1 glass style, 0 Classic
    std::uint8_t GlassActive = 0;
    std::int32_t ColorPosition = 0;  // 0..1000
    std::int32_t SaturationPercent = 100;
    std::int32_t DarkModePercent = 0;
    std::int32_t HaloPercent = 0;
    std::int32_t MatteGlassPercent = 0;
};

// One control to draw, filled by the callers per control and per frame.
struct SettingsControlVisual {
    D2D1_RECT_F Bounds{};
    std::wstring Label;
    std::uint8_t Pressed = 0;  // pressed on the control and still over it
    std::uint8_t Hovered = 0;
    std::uint8_t Checked = 0;
    std::uint8_t RtxBadge = 0;     // active badge when checked (RTX choices)
    std::uint8_t ChoiceBadge = 0;  // active badge when checked (GPU and audio output choices)
    std::uint8_t Emphasised = 0;   // the pill button
    std::uint8_t SliderTrack = 0;
    std::uint8_t SliderThumb = 0;
};

struct SettingsPanelLayout {
    D2D1_RECT_F Card{};
    float Factor = 1.0f;  // 0.52..1; every scaled painter length is multiplied by it
};

// Card = the context's CardRect, Factor = its LayoutFactor clamped to 0.52..1 (NaN gives 0.52).
SettingsPanelLayout ComputeSettingsPanelRect(const SettingsPaintContext& context);

// Draw operations answer 0 when they drew, 1 when the rectangle was empty (nothing drawn),
// else the failing HRESULT (of EnsureTextFormats or an inner DrawControlRow, unchanged).
class ChromePainter {
public:
    ChromePainter() = default;
    ChromePainter(const ChromePainter&) = delete;
    ChromePainter& operator=(const ChromePainter&) = delete;
    ~ChromePainter() { ReleaseDeviceResources(); }

    // Outside BeginDraw. E_INVALIDARG (nothing changes) when either is null; a different context
    // releases every resource first. Answers EnsureTextFormats.
    HRESULT AttachContext(ID2D1DeviceContext* context, IDWriteFactory* textFactory);
    // Makes whatever resource is missing; E_POINTER without a context or factory.
    HRESULT EnsureTextFormats();
    // Releases every resource, the context and the factory included (outside BeginDraw).
    void ReleaseDeviceResources();

    // One line clipped to `rect`, shrunk to fit its width; centred selects the centred format.
    void DrawFittedText(const std::wstring& text, const D2D1_RECT_F& rect, float fontSize, const D2D1_COLOR_F& colour,
                        bool centred);
    HRESULT DrawSettingsPage(const SettingsPaintContext& context);
    HRESULT DrawControlRow(const SettingsPaintContext& context, const SettingsControlVisual& visual,
                           bool checkboxStyle);
    HRESULT EnsureCornerSheenGeometries(float width, float height, float radius);

    HRESULT DrawSettingsCloseButton(const SettingsPaintContext& context, const D2D1_RECT_F& rect, bool hovered,
                                    bool pressed);
    HRESULT DrawColorSliderRow(const SettingsPaintContext& context, const D2D1_RECT_F& rect, std::int32_t colorPosition,
                               std::int32_t saturationPercent, bool hovered);
    HRESULT DrawValueSliderRow(const SettingsPaintContext& context, const D2D1_RECT_F& rect, const std::wstring& label,
                               std::int32_t value, std::int32_t minimum, std::int32_t maximum, bool hovered,
                               const std::wstring& valueText);
    // The keyboard focus ring around `rect`.
    HRESULT DrawSettingsRow(const SettingsPaintContext& context, const D2D1_RECT_F& rect);
    // The gallery's navigator panel and its rows in the composed overlay; 1 when the feed is not
    // visible or its tree or clip rect is empty.
    HRESULT DrawCaptionBlock(const NavigatorFeed& feed, const D2D1_COLOR_F& panelColour);

    // Read by the gallery's artwork and caption blocks and by tests; null until made.
    ID2D1DeviceContext* Context() const { return ContextRef.Get(); }
    IDWriteFactory* TextFactory() const { return TextFactoryRef.Get(); }
    ID2D1SolidColorBrush* Brush() const { return BrushRef.Get(); }
    IDWriteTextFormat* TextFormat(int index) const { return TextFormats[index & 1].Get(); }
    ID2D1PathGeometry* FolderGlyphFilled() const { return FolderGlyphFilledRef.Get(); }
    ID2D1PathGeometry* FolderGlyphOutline() const { return FolderGlyphOutlineRef.Get(); }
    ID2D1Effect* ArtworkBlur() const { return ArtworkBlurRef.Get(); }
    // The blur deviation last set on ArtworkBlur (-1 when none); the artwork block keeps it.
    float ArtworkBlurDeviation = -1.0f;
    ID2D1Layer* Layer() const { return LayerRef.Get(); }
    ID2D1LinearGradientBrush* SheenBrush() const { return SheenBrushRef.Get(); }
    ID2D1PathGeometry* CornerSheenTopLeft() const { return CornerSheenTopLeftRef.Get(); }
    ID2D1PathGeometry* CornerSheenBottomRight() const { return CornerSheenBottomRightRef.Get(); }
    float SheenWidth() const { return SheenWidthValue; }
    float SheenHeight() const { return SheenHeightValue; }
    float SheenRadius() const { return SheenRadiusValue; }

private:
    Microsoft::WRL::ComPtr<ID2D1DeviceContext> ContextRef;
    Microsoft::WRL::ComPtr<IDWriteFactory> TextFactoryRef;
    Microsoft::WRL::ComPtr<ID2D1SolidColorBrush> BrushRef;
    Microsoft::WRL::ComPtr<IDWriteTextFormat> TextFormats[2];  // 0 left-aligned, 1 centred
    Microsoft::WRL::ComPtr<ID2D1PathGeometry> FolderGlyphFilledRef;
    Microsoft::WRL::ComPtr<ID2D1PathGeometry> FolderGlyphOutlineRef;
    Microsoft::WRL::ComPtr<ID2D1Effect> ArtworkBlurRef;
    Microsoft::WRL::ComPtr<ID2D1Layer> LayerRef;
    Microsoft::WRL::ComPtr<ID2D1LinearGradientBrush> SheenBrushRef;
    Microsoft::WRL::ComPtr<ID2D1PathGeometry> CornerSheenTopLeftRef;
    Microsoft::WRL::ComPtr<ID2D1PathGeometry> CornerSheenBottomRightRef;
    float SheenWidthValue = 0.0f;
    float SheenHeightValue = 0.0f;
    float SheenRadiusValue = 0.0f;

    void Colour(const D2D1_COLOR_F& colour);
    void FillRounded(const D2D1_RECT_F& rect, float radius, const D2D1_COLOR_F& colour);
    void StrokeRounded(const D2D1_RECT_F& rect, float radius, float width, const D2D1_COLOR_F& colour);
    void ShadowStack(const D2D1_RECT_F& rect, float radius, float unit, float multiplier);
    void DarkVeil(const SettingsPaintContext& context, const D2D1_RECT_F& rect, float radius);
    void AccentTint(const SettingsPaintContext& context, const D2D1_RECT_F& rect, float radius, float strength);
    void Grain(const D2D1_RECT_F& area, float seedX, float seedY, float fraction, float unit);
    void HaloRings(const D2D1_RECT_F& rect, float radius, float fraction, float unit);
    void CornerSheen(const D2D1_RECT_F& bounds, float radius);
};

// Strokes p0-p1, a Bezier (c1, c2) to p2, p2-p3 twice with the painter's SheenBrush (outer
// width at opacity 0.78, then inner width at 1); draws nothing on any failure.
void DrawCurvedConnector(ChromePainter& painter, float outerWidth, float innerWidth, D2D1_POINT_2F p0, D2D1_POINT_2F p1,
                         D2D1_POINT_2F c1, D2D1_POINT_2F c2, D2D1_POINT_2F p2, D2D1_POINT_2F p3);

// The fitted text's font size: the request limited by the rectangle height, then (given the
// measured width) shrunk to the rectangle width.
float FittedFontSize(float requested, float height);
float ShrunkFontSize(float size, float width, float measuredWidth);
