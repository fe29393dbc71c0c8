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

#include <cstdint>
#include <memory>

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
