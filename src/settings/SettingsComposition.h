// The settings card's DirectComposition surface: a hardware Direct3D 11 device, a composition
// swap chain bound to the panel window, a Direct2D context drawing into its back buffer and
// DirectWrite for the scene's texts. PlayerSettingsPanel owns one while it composes (null on
// the layered path) and uses it from the UI thread only.
#pragma once

#include "settings/ChromePainter.h"

#include <windows.h>
#include <d2d1_1.h>
#include <d3d11.h>
#include <dcomp.h>
#include <dwrite.h>
#include <dxgi1_2.h>
#include <wrl/client.h>

#include <cstddef>
#include <cstdint>
#include <memory>

// One text-format group of the scene: its formats and the size (or panel scale) they were
// built for.
template <std::size_t N>
struct SettingsSceneFormatGroup {
    Microsoft::WRL::ComPtr<IDWriteTextFormat> Formats[N];
    float BuiltFor = 0.0f;
};

// The scene's formats, grouped as they are rebuilt together.
struct SettingsSceneFormats {
    SettingsSceneFormatGroup<1> Title;        // keyed to its pixel size
    SettingsSceneFormatGroup<2> Tabs;         // normal, active; keyed to their pixel size
    SettingsSceneFormatGroup<1> ClassicHint;  // keyed to the panel scale, as the rest but Version
    SettingsSceneFormatGroup<3> Playback;     // heading, note, status
    SettingsSceneFormatGroup<1> Shortcuts;
    SettingsSceneFormatGroup<6> About;     // title, subtitle, small heading, heading, body, small body
    SettingsSceneFormatGroup<3> FileInfo;  // heading, label, value
    SettingsSceneFormatGroup<1> Version;   // keyed to its pixel size
};

// The scene's brushes, each made once.
struct SettingsSceneBrushes {
    Microsoft::WRL::ComPtr<ID2D1SolidColorBrush> Title, Tab, ActiveTab, Shortcuts, FileInfo, AboutText, AboutMuted,
        AboutSeparator;
};

// A group is rebuilt when a format is missing or `wanted` moved more than 0.01 from `builtFor`.
bool SceneFormatsStale(bool anyMissing, float builtFor, float wanted);

// Members in the order they are made; the destructor releases them in reverse.
struct SettingsComposition {
    Microsoft::WRL::ComPtr<ID3D11Device> Device;
    Microsoft::WRL::ComPtr<ID3D11DeviceContext> DeviceContext;
    Microsoft::WRL::ComPtr<IDXGIFactory2> DxgiFactory;
    Microsoft::WRL::ComPtr<IDCompositionDevice> CompositionDevice;
    Microsoft::WRL::ComPtr<IDCompositionTarget> Target;
    Microsoft::WRL::ComPtr<IDCompositionVisual> Visual;
    Microsoft::WRL::ComPtr<IDXGISwapChain1> SwapChain;
    Microsoft::WRL::ComPtr<ID2D1Factory1> D2DFactory;
    Microsoft::WRL::ComPtr<ID2D1Device> D2DDevice;
    Microsoft::WRL::ComPtr<ID2D1DeviceContext> D2DContext;
    Microsoft::WRL::ComPtr<ID2D1Bitmap1> TargetBitmap;    // released before every resize
    Microsoft::WRL::ComPtr<ID2D1Bitmap1> ControlsBitmap;  // the upload of the layout pass's pixels
    Microsoft::WRL::ComPtr<IDWriteFactory> WriteFactory;
    SettingsSceneFormats Formats;
    SettingsSceneBrushes Brushes;
    ChromePainter Painter;           // attached to D2DContext and WriteFactory at every resize
    std::uint32_t SurfaceWidth = 0;  // the swap chain's buffers; 0 until the first resize
    std::uint32_t SurfaceHeight = 0;
};

// A record with every pointer null and the surface 0 x 0; null when memory runs out.
std::unique_ptr<SettingsComposition> AllocateSettingsComposition();

// The swap chain the panel asks for: 1 x 1 BGRA, premultiplied, two flip-sequential buffers.
DXGI_SWAP_CHAIN_DESC1 SettingsSwapChainDescription();
// The back buffer as a Direct2D target: BGRA premultiplied, 96 dpi, not readable.
D2D1_BITMAP_PROPERTIES1 SettingsTargetBitmapProperties();

// The scene's text formats ("Segoe UI", en-US); each releases `format` first and returns
// CreateTextFormat's HRESULT. The scaled and field sizes follow SettingsFontSize with the
// panel's scale and the DPI scale of its window.
struct SettingsTextScale {
    float PanelScale = 1.0f;
    float DpiScale = 1.0f;
};
HRESULT CreateScaledTextFormat(IDWriteFactory* factory, const SettingsTextScale& scale, float designSize,
                               DWRITE_FONT_WEIGHT weight, bool wrap, IDWriteTextFormat** format);
HRESULT CreateScaledTextFormatAligned(IDWriteFactory* factory, const SettingsTextScale& scale, float designSize,
                                      DWRITE_FONT_WEIGHT weight, bool wrap, DWRITE_PARAGRAPH_ALIGNMENT paragraph,
                                      IDWriteTextFormat** format);
HRESULT CreateTabTextFormat(IDWriteFactory* factory, float pixelSize, DWRITE_FONT_WEIGHT weight,
                            IDWriteTextFormat** format);
HRESULT CreateFieldTextFormat(IDWriteFactory* factory, const SettingsTextScale& scale, float designSize,
                              DWRITE_FONT_WEIGHT weight, IDWriteTextFormat** format);
