/*
 * Builds a chain of graphics objects in strict order: Direct3D device, DXGI factory, composition
 * device, window target, root visual, then the Direct2D and DirectWrite resources.
 * InitializeComposition must succeed before CreateBarVisual, which hangs a bar's visual under the
 * root and ends by giving it a small swap chain; CreateBarSwapChain later replaces that chain when
 * the size changes. Visual changes are batched by DirectComposition and reach the screen only at a
 * commit. Failed composition steps pass through ReportCompositionFailure, while Direct2D setup
 * only answers true or false. Release takes the tree apart before it lets the devices go.
 */
#include "chrome/ChromeComposition.h"

#include "chrome/BarRenderingD2D.h"

#include <cwchar>

using Microsoft::WRL::ComPtr;

HRESULT SystemCompositionPlatform::CreateD3D11Device(D3D_DRIVER_TYPE driverType, ID3D11Device** device) const {
    // Direct2D can share a Direct3D 11 device only if it was made with BGRA support. The immediate
    // context is not requested here.
    return D3D11CreateDevice(nullptr, driverType, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT, nullptr, 0,
                             D3D11_SDK_VERSION, device, nullptr, nullptr);
}

HRESULT SystemCompositionPlatform::CreateCompositionDevice(IDXGIDevice* device,
                                                           IDCompositionDevice** composition) const {
    return DCompositionCreateDevice(device, __uuidof(IDCompositionDevice), reinterpret_cast<void**>(composition));
}

HRESULT SystemCompositionPlatform::CreateSwapChainForComposition(IDXGIFactory2* factory, ID3D11Device* device,
                                                                 const DXGI_SWAP_CHAIN_DESC1& description,
                                                                 IDXGISwapChain1** chain) const {
    // The null argument is the output restriction, so the chain is not tied to one monitor.
    return factory->CreateSwapChainForComposition(device, &description, nullptr, chain);
}

void SystemCompositionPlatform::DebugLine(const wchar_t* text) const { OutputDebugStringW(text); }

const CompositionPlatform& SystemCompositionPlatform::Instance() {
    // Built on the first call and kept until the program exits, so its address meets the lifetime
    // rule of ChromeComposition's constructor.
    static const SystemCompositionPlatform platform;
    return platform;
}

DXGI_SWAP_CHAIN_DESC1 CompositionSwapChainDescription(UINT width, UINT height) {
    DXGI_SWAP_CHAIN_DESC1 description{};
    description.Width = width;
    description.Height = height;
    description.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    description.Stereo = FALSE;
    // Flip-model chains cannot be multisampled, so the sample count has to be 1.
    description.SampleDesc = {1, 0};
    description.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    // Two is the smallest buffer count the flip model accepts.
    description.BufferCount = 2;
    description.Scaling = DXGI_SCALING_STRETCH;
    description.SwapEffect = DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL;
    // Colours must already be multiplied by alpha when drawn: half-transparent white is stored as
    // 0.5 in all four channels.
    description.AlphaMode = DXGI_ALPHA_MODE_PREMULTIPLIED;
    description.Flags = 0;
    return description;
}

ChromeComposition::ChromeComposition(const CompositionPlatform& platform) : Platform(&platform) {}

// The constant false lets a caller log and leave in a single return statement. E_POINTER at the
// step "SetRoot", for example, gives "SetRoot | HRESULT=0x80004003".
bool ChromeComposition::ReportCompositionFailure(const wchar_t* step, HRESULT hr) {
    wchar_t text[128] = {};
    std::swprintf(text, 128, L"%ls | HRESULT=0x%08X", step, static_cast<unsigned>(hr));
    // Replaces the previous text; a later success in this class does not clear it.
    Failure = text;
    Platform->DebugLine(L"Z9ER_DCOMP_FAILURE | ");
    Platform->DebugLine(Failure.c_str());
    Platform->DebugLine(L"\n");
    return false;
}

// Members are reset before GetAddressOf because that call does not release a pointer already held.
// When a step fails, the objects made before it stay in their members until Release or another
// attempt.
bool ChromeComposition::InitializeComposition(HWND overlay) {
    Device.Reset();
    HRESULT hr = Platform->CreateD3D11Device(D3D_DRIVER_TYPE_HARDWARE, Device.ReleaseAndGetAddressOf());
    // WARP is the software rasterizer, tried when no hardware device can be made. Its result
    // overwrites hr, so a report carries the code of the second attempt.
    if (FAILED(hr)) hr = Platform->CreateD3D11Device(D3D_DRIVER_TYPE_WARP, Device.ReleaseAndGetAddressOf());
    // A success code with a null device also counts as a failure; E_POINTER stands in so that the
    // log does not show a success value.
    if (FAILED(hr) || !Device) return ReportCompositionFailure(L"D3D11CreateDevice", FAILED(hr) ? hr : E_POINTER);
    ComPtr<IDXGIDevice> dxgiDevice;
    if (hr = Device.As(&dxgiDevice); FAILED(hr)) return ReportCompositionFailure(L"Query IDXGIDevice", hr);
    ComPtr<IDXGIAdapter> adapter;
    if (hr = dxgiDevice->GetAdapter(&adapter); FAILED(hr)) return ReportCompositionFailure(L"GetAdapter", hr);
    DxgiFactory.Reset();
    // Going from device to adapter to parent reaches the factory behind this very device, which
    // the bars' swap chains are then created from.
    if (hr = adapter->GetParent(__uuidof(IDXGIFactory2), reinterpret_cast<void**>(DxgiFactory.GetAddressOf()));
        FAILED(hr)) {
        return ReportCompositionFailure(L"GetParent IDXGIFactory2", hr);
    }
    CompositionDevice.Reset();
    if (hr = Platform->CreateCompositionDevice(dxgiDevice.Get(), CompositionDevice.GetAddressOf()); FAILED(hr)) {
        // Release tests this pointer before using the tree, so nothing may linger in it after a
        // failed call.
        CompositionDevice.Reset();
        return ReportCompositionFailure(L"DCompositionCreateDevice", hr);
    }
    if (!overlay || !IsWindow(overlay)) return ReportCompositionFailure(L"Missing overlay HWND", E_HANDLE);
    Target.Reset();
    // TRUE puts the visual tree in front of the window's child windows.
    if (hr = CompositionDevice->CreateTargetForHwnd(overlay, TRUE, Target.GetAddressOf()); FAILED(hr)) {
        return ReportCompositionFailure(L"CreateTargetForHwnd", hr);
    }
    Root.Reset();
    if (hr = CompositionDevice->CreateVisual(Root.GetAddressOf()); FAILED(hr)) {
        return ReportCompositionFailure(L"CreateVisual root", hr);
    }
    if (hr = Target->SetRoot(Root.Get()); FAILED(hr)) return ReportCompositionFailure(L"SetRoot", hr);
    if (!InitializeDirect2D()) {
        // InitializeDirect2D gives no HRESULT or step name, so a fixed text is stored, without a
        // debugger line.
        Failure = L"InitializeDirect2D failed";
        return false;
    }
    return true;
}

// Needs the Direct3D device, since the Direct2D device is built on the same one through its DXGI
// interface. The order matters inside too: the factory makes the device, the device makes the
// context, and the text formats must exist before the ellipsis.
bool ChromeComposition::InitializeDirect2D() {
    if (!Device) return false;
    ComPtr<IDXGIDevice> dxgiDevice;
    if (FAILED(Device.As(&dxgiDevice))) return false;
    D2D1_FACTORY_OPTIONS options{};
    Drawing.Factory.Reset();
    if (FAILED(D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory1), &options,
                                 reinterpret_cast<void**>(Drawing.Factory.GetAddressOf())))) {
        return false;
    }
    Drawing.Device.Reset();
    if (FAILED(Drawing.Factory->CreateDevice(dxgiDevice.Get(), Drawing.Device.GetAddressOf()))) return false;
    Drawing.Context.Reset();
    if (FAILED(Drawing.Device->CreateDeviceContext(D2D1_DEVICE_CONTEXT_OPTIONS_NONE, Drawing.Context.GetAddressOf()))) {
        return false;
    }
    Drawing.WriteFactory.Reset();
    if (FAILED(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                   reinterpret_cast<IUnknown**>(Drawing.WriteFactory.GetAddressOf())))) {
        return false;
    }
    struct FormatSpec {
        DWRITE_FONT_WEIGHT Weight;
        float Size;
    };
    // Indexed by BarTextFormat, so the order must match that enum: Title is 1 and gets weight 600
    // at 15.5. The loop below walks Formats and this table together, so both need the same length.
    static constexpr FormatSpec kFormats[4] = {{static_cast<DWRITE_FONT_WEIGHT>(400), 14.0f},
                                               {static_cast<DWRITE_FONT_WEIGHT>(600), 15.5f},
                                               {static_cast<DWRITE_FONT_WEIGHT>(400), 12.25f},
                                               {static_cast<DWRITE_FONT_WEIGHT>(500), 14.7f}};
    for (std::size_t i = 0; i < Drawing.Formats.size(); ++i) {
        Drawing.Formats[i].Reset();
        if (FAILED(Drawing.WriteFactory->CreateTextFormat(
                L"Segoe UI", nullptr, kFormats[i].Weight, DWRITE_FONT_STYLE_NORMAL, DWRITE_FONT_STRETCH_NORMAL,
                kFormats[i].Size, L"en-US", Drawing.Formats[i].GetAddressOf()))) {
            return false;
        }
    }
    Drawing.Ellipsis.Reset();
    // One sign, made from the default format, is shared by all four formats.
    if (FAILED(Drawing.WriteFactory->CreateEllipsisTrimmingSign(Drawing.Formats[0].Get(),
                                                                Drawing.Ellipsis.GetAddressOf()))) {
        return false;
    }
    const DWRITE_TRIMMING trimming{DWRITE_TRIMMING_GRANULARITY_CHARACTER, 0, 0};
    for (const ComPtr<IDWriteTextFormat>& format : Drawing.Formats) {
        // Paragraph alignment is the vertical one: text sits in the middle of its box. Without
        // wrapping it stays on one line, so overlong text is trimmed at the width.
        format->SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT_CENTER);
        format->SetWordWrapping(DWRITE_WORD_WRAPPING_NO_WRAP);
        if (FAILED(format->SetTrimming(&trimming, Drawing.Ellipsis.Get()))) return false;
    }
    Drawing.Gear = CreateGearGeometry(Drawing.Factory.Get());
    if (!Drawing.Gear) return false;
    // ClearType needs an opaque background, which these premultiplied-alpha surfaces do not
    // guarantee.
    Drawing.Context->SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE);
    return true;
}

// The index must be 0 to 2, because Bar does not check it.
bool ChromeComposition::CreateBarVisual(std::int32_t index, bool visible) {
    if (!Root) return ReportCompositionFailure(L"Missing composition root", E_FAIL);
    BarComposition& bar = Bar(index);
    HRESULT hr = S_OK;
    bar.Visual.Reset();
    if (hr = CompositionDevice->CreateVisual(bar.Visual.GetAddressOf()); FAILED(hr)) {
        return ReportCompositionFailure(L"CreateVisual bar", hr);
    }
    bar.Effect.Reset();
    if (hr = CompositionDevice->CreateEffectGroup(bar.Effect.GetAddressOf()); FAILED(hr)) {
        return ReportCompositionFailure(L"CreateEffectGroup", hr);
    }
    // Opacity sits on the effect group, so a hidden bar stays in the tree at 0 and SetOpacity can
    // show it without rebuilding anything.
    if (hr = bar.Effect->SetOpacity(visible ? 1.0f : 0.0f); FAILED(hr)) {
        return ReportCompositionFailure(L"SetOpacity", hr);
    }
    if (hr = bar.Visual->SetEffect(bar.Effect.Get()); FAILED(hr)) return ReportCompositionFailure(L"SetEffect", hr);
    if (hr = Root->AddVisual(bar.Visual.Get(), FALSE, nullptr); FAILED(hr)) {
        return ReportCompositionFailure(L"AddVisual", hr);
    }
    return CreateBarSwapChain(index, 10, 10);
}

bool ChromeComposition::CreateBarSwapChain(std::int32_t index, std::int32_t width, std::int32_t height) {
    // Stops negative sizes before the cast to UINT, where -1 would become 4294967295.
    if (width < 1 || height < 1) return ReportCompositionFailure(L"Invalid surface geometry", E_INVALIDARG);
    BarComposition& bar = Bar(index);
    if (bar.SwapChain && bar.Width == width && bar.Height == height) return true;
    if (!DxgiFactory || !CompositionDevice || !bar.Visual) {
        return ReportCompositionFailure(L"CreateSwapChainForComposition", E_POINTER);
    }
    const DXGI_SWAP_CHAIN_DESC1 description =
        CompositionSwapChainDescription(static_cast<UINT>(width), static_cast<UINT>(height));
    // The new chain stays local until SetContent and Commit have succeeded, so Width and Height
    // keep describing the chain held in the bar.
    ComPtr<IDXGISwapChain1> chain;
    HRESULT hr =
        Platform->CreateSwapChainForComposition(DxgiFactory.Get(), Device.Get(), description, chain.GetAddressOf());
    if (FAILED(hr) || !chain) {
        return ReportCompositionFailure(L"CreateSwapChainForComposition", FAILED(hr) ? hr : E_POINTER);
    }
    if (hr = bar.Visual->SetContent(chain.Get()); FAILED(hr)) return ReportCompositionFailure(L"Visual SetContent", hr);
    // Publishes every pending change on the device, including a visual just added or an opacity
    // just set.
    if (hr = CompositionDevice->Commit(); FAILED(hr)) return ReportCompositionFailure(L"DComp Commit", hr);
    bar.SwapChain = std::move(chain);
    bar.Width = width;
    bar.Height = height;
    return true;
}

// Results are ignored so that teardown runs to its end. The commit must come before the
// composition device goes, as it is what makes the detaching take effect.
void ChromeComposition::Release() {
    if (CompositionDevice) {
        for (BarComposition& bar : Bars) {
            if (bar.Visual) {
                bar.Visual->SetContent(nullptr);
                if (Root) Root->RemoveVisual(bar.Visual.Get());
            }
            bar.SwapChain.Reset();
            bar.Effect.Reset();
            bar.Visual.Reset();
            bar.Width = 0;
            bar.Height = 0;
        }
        if (Target) Target->SetRoot(nullptr);
        CompositionDevice->Commit();
    }
    Root.Reset();
    Target.Reset();
    ReleaseDirect2D();
    CompositionDevice.Reset();
    DxgiFactory.Reset();
    Device.Reset();
}

void ChromeComposition::ReleaseDirect2D() {
    Drawing.Gear.Reset();
    Drawing.Ellipsis.Reset();
    // Counts 3, 2, 1, 0: the test reads i before decrementing it, so the unsigned index is never
    // used after wrapping.
    for (std::size_t i = Drawing.Formats.size(); i-- > 0;) Drawing.Formats[i].Reset();
    Drawing.WriteFactory.Reset();
    Drawing.Context.Reset();
    Drawing.Device.Reset();
    Drawing.Factory.Reset();
}

// Takes effect at the next Commit, so several bars can be moved together. A bar without a visual
// is skipped silently.
void ChromeComposition::SetOffset(std::int32_t index, float x, float y) {
    BarComposition& bar = Bar(index);
    if (!bar.Visual) return;
    bar.Visual->SetOffsetX(x);
    bar.Visual->SetOffsetY(y);
}

HRESULT ChromeComposition::SetOpacity(std::int32_t index, float opacity) {
    BarComposition& bar = Bar(index);
    return bar.Effect ? bar.Effect->SetOpacity(opacity) : E_POINTER;
}

HRESULT ChromeComposition::Commit() { return CompositionDevice ? CompositionDevice->Commit() : E_POINTER; }
