// The composed mode of the viewer chrome: the Direct3D 11, DXGI and DirectComposition chain,
// one visual, effect group and flip-model swap chain per bar under a root visual targeting
// the chrome's overlay window, and the Direct2D and DirectWrite resources the bars are drawn
// with. ViewerChromeWindows owns one and calls it from the UI thread only; its windows (the
// bars' styles, the overlay's visibility) stay with the chrome.
#pragma once

#include <windows.h>
#include <d2d1_1.h>
#include <d3d11.h>
#include <dcomp.h>
#include <dwrite.h>
#include <dxgi1_2.h>
#include <wrl/client.h>

#include <array>
#include <cstdint>
#include <string>

// The calls that Wine cannot make (or that tests script): the real one goes to the system.
// DCompositionCreateDevice3 is never called: under Wine it aborts the process.
class CompositionPlatform {
public:
    virtual ~CompositionPlatform() = default;
    // Only the device: BGRA support, the runtime's default feature levels.
    virtual HRESULT CreateD3D11Device(D3D_DRIVER_TYPE driverType, ID3D11Device** device) const = 0;
    virtual HRESULT CreateCompositionDevice(IDXGIDevice* device, IDCompositionDevice** composition) const = 0;
    virtual HRESULT CreateSwapChainForComposition(IDXGIFactory2* factory, ID3D11Device* device,
                                                  const DXGI_SWAP_CHAIN_DESC1& description,
                                                  IDXGISwapChain1** chain) const = 0;
    virtual void DebugLine(const wchar_t* text) const = 0;  // OutputDebugStringW
};

class SystemCompositionPlatform final : public CompositionPlatform {
public:
    HRESULT CreateD3D11Device(D3D_DRIVER_TYPE driverType, ID3D11Device** device) const override;
    HRESULT CreateCompositionDevice(IDXGIDevice* device, IDCompositionDevice** composition) const override;
    HRESULT CreateSwapChainForComposition(IDXGIFactory2* factory, ID3D11Device* device,
                                          const DXGI_SWAP_CHAIN_DESC1& description,
                                          IDXGISwapChain1** chain) const override;
    void DebugLine(const wchar_t* text) const override;
    static const CompositionPlatform& Instance();
};

// A swap chain for a composition visual: BGRA with premultiplied alpha, two flip buffers
// stretched to the visual. The bars and the settings card use the same.
DXGI_SWAP_CHAIN_DESC1 CompositionSwapChainDescription(UINT width, UINT height);

// One bar's composition objects; null and 0 in the layered mode.
struct BarComposition {
    Microsoft::WRL::ComPtr<IDCompositionVisual> Visual;
    Microsoft::WRL::ComPtr<IDCompositionEffectGroup> Effect;
    Microsoft::WRL::ComPtr<IDXGISwapChain1> SwapChain;
    std::int32_t Width = 0;  // pixels the swap chain was made with
    std::int32_t Height = 0;
};

enum class BarTextFormat : std::int32_t { Default = 0, Title = 1, Small = 2, Clock = 3 };

// The drawing resources of the composed bars, made by InitializeDirect2D.
struct ChromeDirect2D {
    Microsoft::WRL::ComPtr<ID2D1Factory1> Factory;
    Microsoft::WRL::ComPtr<ID2D1Device> Device;
    Microsoft::WRL::ComPtr<ID2D1DeviceContext> Context;
    Microsoft::WRL::ComPtr<IDWriteFactory> WriteFactory;
    std::array<Microsoft::WRL::ComPtr<IDWriteTextFormat>, 4> Formats;  // by BarTextFormat
    Microsoft::WRL::ComPtr<IDWriteInlineObject> Ellipsis;
    Microsoft::WRL::ComPtr<ID2D1PathGeometry> Gear;
};

class ChromeComposition {
public:
    // `platform` must outlive this.
    explicit ChromeComposition(const CompositionPlatform& platform);
    ChromeComposition(const ChromeComposition&) = delete;
    ChromeComposition& operator=(const ChromeComposition&) = delete;

    // The device chain up to the root visual on `overlay`, then the Direct2D resources.
    bool InitializeComposition(HWND overlay);
    bool InitializeDirect2D();
    // Visual, effect group (opacity 1 when `visible`, else 0) and a 10 x 10 swap chain.
    bool CreateBarVisual(std::int32_t index, bool visible);
    // Kept when the size is unchanged; on a failure the old chain stays.
    bool CreateBarSwapChain(std::int32_t index, std::int32_t width, std::int32_t height);
    // Every composition and drawing object, in the order of release; safe when none exist.
    void Release();
    void ReleaseDirect2D();
    // Records "<step> | HRESULT=0x........" and writes it to the debugger; always false.
    bool ReportCompositionFailure(const wchar_t* step, HRESULT hr);

    void SetOffset(std::int32_t index, float x, float y);
    HRESULT SetOpacity(std::int32_t index, float opacity);
    HRESULT Commit();

    BarComposition& Bar(std::int32_t index) { return Bars[static_cast<std::size_t>(index)]; }
    const ChromeDirect2D& Direct2D() const { return Drawing; }
    ID3D11Device* D3DDevice() const { return Device.Get(); }

    std::wstring Failure;  // the last composition failure; empty after a clean switch

private:
    const CompositionPlatform* Platform;
    Microsoft::WRL::ComPtr<ID3D11Device> Device;
    Microsoft::WRL::ComPtr<IDXGIFactory2> DxgiFactory;
    Microsoft::WRL::ComPtr<IDCompositionDevice> CompositionDevice;
    Microsoft::WRL::ComPtr<IDCompositionTarget> Target;
    Microsoft::WRL::ComPtr<IDCompositionVisual> Root;
    ChromeDirect2D Drawing;
    std::array<BarComposition, 3> Bars{};  // CommandBar, TransportBar, TimelineBar
};
