// The endpoint protector of the output: made, aligned and taken down on the user-interface
// thread; its priming and re-presents compose under a try-lock of RenderMutex.
#include "video/D3D11VideoOutput.h"

using Microsoft::WRL::ComPtr;

namespace {

// The surface's rectangle in its parent's client coordinates; false when it is empty.
bool SurfaceRectInParent(HWND surface, HWND parent, RECT& rect) {
    if (!GetWindowRect(surface, &rect)) return false;
    // The rectangle is passed as its two corner points, turning screen coordinates into those of
    // the parent.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    return rect.right - rect.left > 0 && rect.bottom - rect.top > 0;
}

}  // namespace

// Returns true at once when a protector exists. Otherwise the window is made hidden, given a first
// frame by PrimeEndpointProtector, and only then stored in Protector and shown by
// AlignEndpointProtector. Each failure on the way destroys the window and leaves Protector
// untouched, so a later call can start afresh.
bool D3D11VideoOutput::CreateEndpointProtector() {
    if (Protector.Window != nullptr) return true;
    const HWND surface = Current.SurfaceWindow;
    if (!IsWindow(surface) || Devices.HostDevice == nullptr || Devices.HostContext == nullptr ||
        Devices.SwapChain == nullptr || Devices.CompositionTarget == nullptr || Shared.View == nullptr ||
        OutputFaulted.load() || !Presents.SessionPresentedFrame()) {
        return false;
    }
    if (!RegisterEndpointProtectorClass()) return false;
    const HWND parent = GetParent(surface);
    RECT rect = {};
    if (!IsWindow(parent) || !SurfaceRectInParent(surface, parent, rect)) return false;
    // Without WS_VISIBLE the window stays hidden until it has a picture.
    const HWND window =
        CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TRANSPARENT | WS_EX_NOPARENTNOTIFY, kEndpointProtectorClass, L"",
                        WS_CHILD | WS_CLIPSIBLINGS, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                        parent, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr) return false;

    ComPtr<IDXGISwapChain1> swapChain;
    HRESULT presented = E_FAIL;
    {
        // A plain lock would make the user-interface thread wait for a frame being composed. A
        // busy mutex counts as a failed attempt instead.
        std::unique_lock<std::mutex> renderLock(RenderMutex, std::try_to_lock);
        if (!renderLock.owns_lock()) {
            DestroyWindow(window);
            return false;
        }
        presented = PrimeEndpointProtector(window, swapChain);
    }
    // Only negative results are failures. DXGI_STATUS_OCCLUDED is positive, so an occluded window
    // is kept and noted below.
    if (presented < 0) {
        // Lets go of the swap chain before the window it presents to is destroyed.
        swapChain.Reset();
        DestroyWindow(window);
        return false;
    }
    Protector.SwapChain = swapChain;
    Protector.Window = window;
    Protector.Occluded = presented == DXGI_STATUS_OCCLUDED;
    Protector.PresentCount = 0;
    // Must follow the assignments above, as it returns early while Protector.Window is null. For
    // an occluded protector it also makes the first re-present.
    AlignEndpointProtector();
    return true;
}

HRESULT D3D11VideoOutput::PrimeEndpointProtector(HWND window, ComPtr<IDXGISwapChain1>& swapChain) {
    const UINT width = Devices.SwapChainWidth;
    const UINT height = Devices.SwapChainHeight;
    // Checked again although the caller did so, because that check ran without RenderMutex.
    if (width == 0 || height == 0 || Devices.HostDevice == nullptr || Devices.HostContext == nullptr ||
        Devices.SwapChain == nullptr || Devices.CompositionTarget == nullptr || Shared.View == nullptr) {
        return E_FAIL;
    }
    // The factory is reached through the host device's own adapter, so the new swap chain belongs
    // to the same one.
    ComPtr<IDXGIDevice> dxgiDevice;
    ComPtr<IDXGIAdapter> adapter;
    ComPtr<IDXGIFactory2> factory;
    HRESULT hr = Devices.HostDevice.As(&dxgiDevice);
    if (SUCCEEDED(hr)) hr = dxgiDevice->GetAdapter(&adapter);
    if (SUCCEEDED(hr)) hr = adapter->GetParent(IID_PPV_ARGS(&factory));
    if (FAILED(hr)) return hr;

    // Format and size follow the output's swap chain because PresentEndpointCopy uses
    // CopyResource, which needs equal sizes and compatible formats.
    const DXGI_SWAP_CHAIN_DESC1 desc = OutputSwapChainDesc(CarrierFormat(Devices.Carrier.load()), width, height);
    hr = Platform.CreateSwapChainForHwnd(factory.Get(), Devices.HostDevice.Get(), window, desc, &swapChain);
    if (FAILED(hr)) return hr;

    // Three cases: no HDR colour space applied gives ordinary gamma 2.2 BT.709, PQ output gives
    // BT.2020 with the PQ curve, and the rest is linear scRGB.
    const DXGI_COLOR_SPACE_TYPE space = !Devices.HdrColorSpaceApplied.load() ? DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709
                                        : Devices.IsPq() ? DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020
                                                         : DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709;
    UINT support = 0;
    hr = Platform.CheckColorSpaceSupport(swapChain.Get(), space, &support);
    if (FAILED(hr)) return hr;
    // The query can succeed and still report that this colour space cannot be presented.
    if ((support & DXGI_SWAP_CHAIN_COLOR_SPACE_SUPPORT_FLAG_PRESENT) == 0) return E_FAIL;
    hr = Platform.SetColorSpace1(swapChain.Get(), space);
    if (FAILED(hr)) return hr;
    return PresentEndpointCopy(swapChain.Get());
}

// Composes the last frame into the output's back buffer, copies that into the given swap chain and
// presents it. The caller holds RenderMutex. A busy texture is reported as WAS_STILL_DRAWING,
// which ends a creation but which AlignEndpointProtector treats as a reason to try later.
HRESULT D3D11VideoOutput::PresentEndpointCopy(IDXGISwapChain1* swapChain) {
    ComPtr<ID3D11Texture2D> source;
    ComPtr<ID3D11Texture2D> destination;
    HRESULT hr = Platform.GetBackBuffer(Devices.SwapChain.Get(), &source);
    if (SUCCEEDED(hr)) hr = Platform.GetBackBuffer(swapChain, &destination);
    if (FAILED(hr)) return hr;
    if (!ComposeLastFrame()) return DXGI_ERROR_WAS_STILL_DRAWING;  // libVLC holds the texture
    Devices.HostContext->CopyResource(destination.Get(), source.Get());
    CopyHdr10MetadataTo(swapChain);
    // A sync interval of zero, so the user-interface thread does not wait for a vertical blank.
    return Platform.Present(swapChain, 0, 0);
}

// Moves the protector over the surface, then gives an occluded one another present. One that is no
// longer occluded is only moved.
void D3D11VideoOutput::AlignEndpointProtector() {
    const HWND surface = Current.SurfaceWindow;
    if (Protector.Window == nullptr || surface == nullptr || !IsWindow(Protector.Window) || !IsWindow(surface)) return;
    const HWND parent = GetParent(surface);
    RECT rect = {};
    if (parent == nullptr || !SurfaceRectInParent(surface, parent, rect)) return;
    SetWindowPos(Protector.Window, HWND_TOP, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOOWNERZORDER | SWP_SHOWWINDOW | SWP_NOACTIVATE);
    if (!Protector.Occluded) return;
    if (Protector.PresentCount >= 2) {
        DestroyEndpointProtector();
        return;
    }
    // Stays a failure when a needed object is gone, so the protector is then destroyed below.
    HRESULT result = E_FAIL;
    {
        std::unique_lock<std::mutex> renderLock(RenderMutex, std::try_to_lock);
        if (!renderLock.owns_lock()) return;  // the next alignment tries again
        if (Protector.SwapChain != nullptr && Devices.HostContext != nullptr && Devices.SwapChain != nullptr &&
            Shared.View != nullptr) {
            result = PresentEndpointCopy(Protector.SwapChain.Get());
        }
        // Returns before the count, so a busy texture does not use up one of the two attempts.
        if (result == DXGI_ERROR_WAS_STILL_DRAWING) return;  // a busy texture, as a busy lock
        ++Protector.PresentCount;
    }
    // S_OK means visible. If creation was occluded, its own alignment makes attempt 1; when that
    // is still occluded the window stays, and attempt 2 at the next alignment either succeeds or
    // destroys it.
    if (result == S_OK) {
        Protector.Occluded = false;
    } else if (result < 0 || Protector.PresentCount >= 2) {
        DestroyEndpointProtector();
    }
}

void D3D11VideoOutput::DestroyEndpointProtector() {
    if (Protector.Window == nullptr) return;
    const HWND window = Protector.Window;
    ShowWindow(window, SW_HIDE);
    // Clears the members before DestroyWindow, which sends messages synchronously: code they reach
    // finds no protector, and the swap chain reference is dropped before its window goes.
    Protector = EndpointProtector{};
    if (IsWindow(window)) DestroyWindow(window);
}
