// The panel's composition surface: building it, following the panel's size and giving it
// up (the composed frame is the scene's, PlayerSettingsPanelScene.cpp).
#include "settings/PlayerSettingsPanel.h"

#include <algorithm>
#include <cwchar>

using Microsoft::WRL::ComPtr;

namespace {

// Builds a Direct3D, DirectComposition and Direct2D chain over the panel window, keeps its back
// buffer at the panel's size, and takes it apart when composition is given up. Each step needs the
// objects of the ones before it, and all of them live in the Composition record. CompositionActive
// turns true only after the first commit. Failures leave their text in CompositionFailure, which
// GiveUpComposition then protects from a later, vaguer reason. The window style follows the state:
// no redirection bitmap while composed, layered otherwise.
void SetPanelExStyle(HWND window, LONG_PTR remove, LONG_PTR add) {
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_EXSTYLE);
    SetWindowLongPtrW(window, GWL_EXSTYLE, (style & ~remove) | add);
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
}

}  // namespace

// Returning false lets a caller record the step and leave in one statement. A step that succeeds
// without delivering its object is passed E_POINTER, so the text reads for example
// "D3D11CreateDevice (0x80004003)".
bool PlayerSettingsPanel::CompositionStepFailed(const wchar_t* step, HRESULT hr) {
    wchar_t text[128] = {};
    std::swprintf(text, 128, L"%ls (0x%08X)", step, static_cast<unsigned>(hr));
    CompositionFailure = text;
    return false;
}

// A failure returns at once and leaves a partly filled record behind. DisableComposition therefore
// tests the pointers it calls through and can take down a chain that stopped at any step.
bool PlayerSettingsPanel::InitializeComposition() {
    CompositionFailure.clear();
    Composition.reset();
    Composition = AllocateSettingsComposition();
    if (!Composition) {
        CompositionFailure = L"AllocateSettingsComposition";
        return false;
    }
    SettingsComposition& c = *Composition;
    const CompositionPlatform& platform = *Environment.Composition;
    // Hardware only: a card composed on WARP would cost more than the layered path.
    HRESULT hr = platform.CreateD3D11Device(D3D_DRIVER_TYPE_HARDWARE, c.Device.ReleaseAndGetAddressOf());
    if (FAILED(hr) || !c.Device) return CompositionStepFailed(L"D3D11CreateDevice", FAILED(hr) ? hr : E_POINTER);
    c.Device->GetImmediateContext(c.DeviceContext.ReleaseAndGetAddressOf());
    ComPtr<IDXGIDevice> dxgiDevice;
    if (hr = c.Device.As(&dxgiDevice); FAILED(hr)) return CompositionStepFailed(L"Query IDXGIDevice", hr);
    ComPtr<IDXGIAdapter> adapter;
    if (hr = dxgiDevice->GetAdapter(&adapter); FAILED(hr)) return CompositionStepFailed(L"GetAdapter", hr);
    if (hr = adapter->GetParent(__uuidof(IDXGIFactory2),
                                reinterpret_cast<void**>(c.DxgiFactory.ReleaseAndGetAddressOf()));
        FAILED(hr)) {
        return CompositionStepFailed(L"GetParent IDXGIFactory2", hr);
    }
    if (hr = platform.CreateCompositionDevice(dxgiDevice.Get(), c.CompositionDevice.ReleaseAndGetAddressOf());
        FAILED(hr) || !c.CompositionDevice) {
        c.CompositionDevice.Reset();
        return CompositionStepFailed(L"DCompositionCreateDevice", FAILED(hr) ? hr : E_POINTER);
    }
    if (hr = c.CompositionDevice->CreateTargetForHwnd(Window, TRUE, c.Target.ReleaseAndGetAddressOf()); FAILED(hr)) {
        return CompositionStepFailed(L"CreateSettingsTargetForHwnd", hr);
    }
    if (hr = c.CompositionDevice->CreateVisual(c.Visual.ReleaseAndGetAddressOf()); FAILED(hr)) {
        return CompositionStepFailed(L"CreateSettingsVisual", hr);
    }
    if (hr = platform.CreateSwapChainForComposition(c.DxgiFactory.Get(), c.Device.Get(), SettingsSwapChainDescription(),
                                                    c.SwapChain.ReleaseAndGetAddressOf());
        FAILED(hr) || !c.SwapChain) {
        c.SwapChain.Reset();
        return CompositionStepFailed(L"CreateSettingsSwapChain", FAILED(hr) ? hr : E_POINTER);
    }
    if (hr = c.Visual->SetContent(c.SwapChain.Get()); FAILED(hr)) {
        return CompositionStepFailed(L"SettingsVisualSetContent", hr);
    }
    if (hr = c.Target->SetRoot(c.Visual.Get()); FAILED(hr)) return CompositionStepFailed(L"SettingsTargetSetRoot", hr);
    const D2D1_FACTORY_OPTIONS options{};
    if (hr = D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory1), &options,
                               reinterpret_cast<void**>(c.D2DFactory.ReleaseAndGetAddressOf()));
        FAILED(hr)) {
        return CompositionStepFailed(L"D2D1CreateFactory", hr);
    }
    // Direct2D is built on the same DXGI device as the swap chain, which lets
    // ResizeSettingsComposition wrap the back buffer as a bitmap without copying pixels.
    if (hr = c.D2DFactory->CreateDevice(dxgiDevice.Get(), c.D2DDevice.ReleaseAndGetAddressOf()); FAILED(hr)) {
        return CompositionStepFailed(L"D2D1CreateDevice", hr);
    }
    if (hr = c.D2DDevice->CreateDeviceContext(D2D1_DEVICE_CONTEXT_OPTIONS_NONE, c.D2DContext.ReleaseAndGetAddressOf());
        FAILED(hr)) {
        return CompositionStepFailed(L"CreateSettingsD2DContext", hr);
    }
    if (hr = Environment.CreateWriteFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                            reinterpret_cast<IUnknown**>(c.WriteFactory.ReleaseAndGetAddressOf()));
        FAILED(hr) || !c.WriteFactory) {
        c.WriteFactory.Reset();
        return CompositionStepFailed(L"DWriteCreateFactory", FAILED(hr) ? hr : E_POINTER);
    }
    // One by one is the smallest size the buffers can take. It proves that the swap chain, target
    // bitmap and painter work together before the window changes style; a later resize brings the
    // real size.
    if (!ResizeSettingsComposition(1, 1)) return false;
    // SetContent and SetRoot are only queued until this commit, so without it the visual would not
    // reach the window.
    if (hr = c.CompositionDevice->Commit(); FAILED(hr)) return CompositionStepFailed(L"SettingsDCompInitialCommit", hr);
    CompositionActive = true;
    SetPanelExStyle(Window, WS_EX_LAYERED, WS_EX_NOREDIRECTIONBITMAP);
    return true;
}

bool PlayerSettingsPanel::ResizeSettingsComposition(std::int32_t width, std::int32_t height) {
    if (!Composition || !Composition->SwapChain || !Composition->D2DContext) return false;
    SettingsComposition& c = *Composition;
    const auto w = static_cast<std::uint32_t>(std::max(width, 1));
    const auto h = static_cast<std::uint32_t>(std::max(height, 1));
    // TargetBitmap is part of the test because a resize that fails before making a new one leaves
    // it null with the old size still recorded. Going from 800 x 600 to a failed 1000 x 700 and
    // back to 800 x 600 must rebuild rather than return early.
    if (w == c.SurfaceWidth && h == c.SurfaceHeight && c.TargetBitmap) return true;
    // The buffers cannot be resized while the context still holds one.
    c.D2DContext->SetTarget(nullptr);
    c.TargetBitmap.Reset();
    // Zero buffers and DXGI_FORMAT_UNKNOWN keep the count and format the swap chain was created
    // with, so only the size changes.
    if (const HRESULT hr = c.SwapChain->ResizeBuffers(0, w, h, DXGI_FORMAT_UNKNOWN, 0); FAILED(hr)) {
        return CompositionStepFailed(L"ResizeSettingsSwapChain", hr);
    }
    ComPtr<IDXGISurface> surface;
    if (FAILED(c.SwapChain->GetBuffer(0, __uuidof(IDXGISurface), reinterpret_cast<void**>(surface.GetAddressOf())))) {
        CompositionFailure = L"GetSettingsBackBuffer";
        return false;
    }
    const D2D1_BITMAP_PROPERTIES1 properties = SettingsTargetBitmapProperties();
    if (FAILED(c.D2DContext->CreateBitmapFromDxgiSurface(surface.Get(), &properties, c.TargetBitmap.GetAddressOf()))) {
        c.TargetBitmap.Reset();
        CompositionFailure = L"CreateSettingsTargetBitmap";
        return false;
    }
    c.D2DContext->SetTarget(c.TargetBitmap.Get());
    // At 96 DPI one Direct2D unit is one pixel, so drawing coordinates have to be scaled by the
    // panel itself.
    c.D2DContext->SetDpi(96.0f, 96.0f);
    c.SurfaceWidth = w;
    c.SurfaceHeight = h;
    if (FAILED(c.Painter.AttachContext(c.D2DContext.Get(), c.WriteFactory.Get()))) {
        CompositionFailure = L"AttachP21SettingsScene";
        return false;
    }
    return true;
}

void PlayerSettingsPanel::DisableComposition(const wchar_t* reason) {
    if (reason && *reason) CompositionFailure = reason;
    // The painter and the context let go of their resources while the device still exists.
    // Clearing the root then needs its own commit to take the last card off the window before the
    // record is destroyed. Results are ignored, since the layered path follows in either case.
    if (Composition) {
        SettingsComposition& c = *Composition;
        c.Painter.ReleaseDeviceResources();
        if (c.D2DContext) c.D2DContext->SetTarget(nullptr);
        if (c.Target) c.Target->SetRoot(nullptr);
        if (c.CompositionDevice) c.CompositionDevice->Commit();
        Composition.reset();
    }
    CompositionActive = false;
    // This runs even when no record exists, so a failed allocation also ends with a layered
    // window. The IsWindow test covers a handle whose window is already destroyed.
    if (Window && IsWindow(Window)) SetPanelExStyle(Window, WS_EX_NOREDIRECTIONBITMAP, WS_EX_LAYERED);
}

void PlayerSettingsPanel::GiveUpComposition(const wchar_t* reason) {
    // Passing null makes DisableComposition keep the recorded text, so the step that failed first
    // remains the one reported.
    DisableComposition(CompositionFailure.empty() ? reason : nullptr);
}
