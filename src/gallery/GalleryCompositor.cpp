/*
 * Builds, resizes and tears down the device stack that shows the gallery through
 * DirectComposition: one Direct3D device feeding two equally sized swap chains, one shown beneath
 * the window's children and one above them, both drawn by one Direct2D context.
 * CreateDeviceResources builds it in dependency order and ends in BindBackBuffers, which Resize
 * shares. Failures on the required steps go through EnterFallback, which releases everything and
 * sets the time of the next attempt. Readiness, failure count and retry time are plain members
 * without a lock.
 */
#include "gallery/GalleryCompositor.h"

#include <cstdio>

using Microsoft::WRL::ComPtr;

namespace {

// The back-off after the n-th failure in a row (n 1..4).
constexpr std::uint32_t kRetryDelaysMs[4] = {1500, 5000, 15000, 30000};

// At 96 DPI one Direct2D unit is one pixel, so drawing code can use window pixels directly.
D2D1_BITMAP_PROPERTIES1 BitmapProperties(D2D1_BITMAP_OPTIONS options) {
    return D2D1::BitmapProperties1(
        options, D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED), 96.0f, 96.0f);
}

// Until the painter's gradient exists: the glass sheen's six stops.
HRESULT CreateSheenBrush(ID2D1RenderTarget* target, ID2D1LinearGradientBrush** brush) {
    // Takes colours as 0..255 channels and alpha as 0..1.
    const auto stop = [](float position, int red, int green, int blue, float alpha) {
        return D2D1::GradientStop(position, D2D1::ColorF(red / 255.0f, green / 255.0f, blue / 255.0f, alpha));
    };
    const D2D1_GRADIENT_STOP stops[] = {
        stop(0.00f, 236, 248, 255, 0.0f),  stop(0.24f, 236, 248, 255, 0.046f), stop(0.43f, 255, 245, 246, 0.46f),
        stop(0.56f, 255, 255, 255, 0.39f), stop(0.77f, 236, 248, 255, 0.046f), stop(1.00f, 236, 248, 255, 0.0f),
    };
    ComPtr<ID2D1GradientStopCollection> collection;
    HRESULT hr = target->CreateGradientStopCollection(stops, 6, D2D1_GAMMA_2_2, D2D1_EXTEND_MODE_CLAMP, &collection);
    if (FAILED(hr)) return hr;
    // The gradient runs along the diagonal of a unit square, so whoever paints with it must first
    // set its points or transform to the area. Beyond the ends the clamp continues the outer
    // stops, whose alpha is 0.
    return target->CreateLinearGradientBrush(
        D2D1::LinearGradientBrushProperties(D2D1::Point2F(0.0f, 0.0f), D2D1::Point2F(1.0f, 1.0f)), collection.Get(),
        brush);
}

}  // namespace

// Sets only the two factory hooks; the other members keep the defaults of the struct. A
// single-threaded Direct2D factory does no locking, so it and its objects must not be used from
// two threads at once.
GalleryCompositorSystem SystemGalleryCompositorSystem() {
    GalleryCompositorSystem system;
    system.CreateGraphicsFactory = [](ID2D1Factory1** factory) {
        D2D1_FACTORY_OPTIONS options{};
        return D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory1), &options,
                                 reinterpret_cast<void**>(factory));
    };
    system.CreateTextFactory = [](IDWriteFactory** factory) {
        return DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                   reinterpret_cast<IUnknown**>(factory));
    };
    return system;
}

// The order of the tests matters. A zero side wins over everything, since a composition swap chain
// cannot be made with one, so nothing is created for 0 x 0 even when not ready. A different window
// needs a new stack because the composition targets are tied to their window. With 800 x 600
// bound, 1024 x 600 gives Resize.
DeviceAction ChooseDeviceAction(bool ready, bool otherWindow, std::uint32_t boundWidth, std::uint32_t boundHeight,
                                std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0) return DeviceAction::None;
    if (!ready || otherWindow) return DeviceAction::Create;
    if (boundWidth != width || boundHeight != height) return DeviceAction::Resize;
    return DeviceAction::Keep;
}

void DrawEffectOutput(ID2D1DeviceContext* context, ID2D1Effect* effect, const D2D1_POINT_2F* targetOffset,
                      const D2D1_RECT_F* imageRect, D2D1_INTERPOLATION_MODE interpolation,
                      D2D1_COMPOSITE_MODE composite) {
    if (!context || !effect) return;
    // GetOutput hands over a reference, which the ComPtr gives back on return.
    ComPtr<ID2D1Image> output;
    effect->GetOutput(&output);
    if (!output) return;
    context->DrawImage(output.Get(), targetOffset, imageRect, interpolation, composite);
}

GalleryCompositor::GalleryCompositor(GalleryCompositorSystem system) : System(std::move(system)) {}

GalleryCompositor::~GalleryCompositor() { ReleaseDeviceResources(); }

bool GalleryCompositor::CreateDeviceResources(HWND window, std::uint32_t width, std::uint32_t height) {
    // The context goes before the device it belongs to, so no old pair survives if the new device
    // cannot be made.
    DeviceContext.Reset();
    Device.Reset();
    HRESULT hr = System.Composition->CreateD3D11Device(D3D_DRIVER_TYPE_HARDWARE, &Device);
    // A call that reports success but yields no object also counts as a failure; EnterFallback
    // then records E_FAIL.
    if (FAILED(hr) || !Device) return EnterFallback(L"D3D11CreateDevice", hr);
    Device->GetImmediateContext(&DeviceContext);

    // Walks from the device to its adapter and on to the factory that made it, so the swap chains
    // come from the factory the device belongs to. The same DXGI device later feeds
    // DirectComposition and Direct2D, which lets all three share surfaces.
    ComPtr<IDXGIDevice> dxgiDevice;
    if (hr = Device.As(&dxgiDevice); FAILED(hr)) return EnterFallback(L"IDXGIDevice", hr);
    ComPtr<IDXGIAdapter> adapter;
    if (hr = dxgiDevice->GetAdapter(&adapter); FAILED(hr)) return EnterFallback(L"GetAdapter", hr);
    ComPtr<IDXGIFactory2> factory;
    if (hr = adapter->GetParent(IID_PPV_ARGS(&factory)); FAILED(hr)) return EnterFallback(L"IDXGIFactory2", hr);

    const DXGI_SWAP_CHAIN_DESC1 description = CompositionSwapChainDescription(width, height);
    hr = System.Composition->CreateSwapChainForComposition(factory.Get(), Device.Get(), description, &MainChain);
    if (FAILED(hr) || !MainChain) return EnterFallback(L"CreateSwapChainForComposition", hr);
    hr = System.Composition->CreateSwapChainForComposition(factory.Get(), Device.Get(), description, &OverlayChain);
    if (FAILED(hr) || !OverlayChain) return EnterFallback(L"CreateOverlaySwapChain", hr);

    hr = System.Composition->CreateCompositionDevice(dxgiDevice.Get(), &CompositionDevice);
    if (FAILED(hr) || !CompositionDevice) return EnterFallback(L"DCompositionCreateDevice", hr);

    // FALSE puts this visual tree behind the window's child windows; the TRUE target further down
    // lies above them, which lets the overlay cover the children.
    if (hr = CompositionDevice->CreateTargetForHwnd(window, FALSE, &MainTarget); FAILED(hr)) {
        return EnterFallback(L"CreateTargetForHwnd", hr);
    }
    if (hr = CompositionDevice->CreateVisual(&MainVisual); FAILED(hr)) return EnterFallback(L"CreateVisual", hr);
    if (hr = MainVisual->SetContent(MainChain.Get()); FAILED(hr)) return EnterFallback(L"SetContent", hr);
    if (hr = MainTarget->SetRoot(MainVisual.Get()); FAILED(hr)) return EnterFallback(L"SetRoot", hr);

    if (hr = CompositionDevice->CreateTargetForHwnd(window, TRUE, &TopmostTarget); FAILED(hr)) {
        return EnterFallback(L"CreateTopmostTarget", hr);
    }
    if (hr = CompositionDevice->CreateVisual(&OverlayVisual); FAILED(hr)) {
        return EnterFallback(L"CreateOverlayVisual", hr);
    }
    if (hr = OverlayVisual->SetContent(OverlayChain.Get()); FAILED(hr)) {
        return EnterFallback(L"SetOverlayContent", hr);
    }
    if (hr = TopmostTarget->SetRoot(OverlayVisual.Get()); FAILED(hr)) return EnterFallback(L"SetOverlayRoot", hr);

    hr = System.CreateGraphicsFactory ? System.CreateGraphicsFactory(&GraphicsFactory) : E_NOTIMPL;
    if (FAILED(hr) || !GraphicsFactory) return EnterFallback(L"D2D1CreateFactory", hr);
    if (hr = GraphicsFactory->CreateDevice(dxgiDevice.Get(), &GraphicsDevice); FAILED(hr)) {
        return EnterFallback(L"D2D1CreateDevice", hr);
    }
    if (hr = GraphicsDevice->CreateDeviceContext(D2D1_DEVICE_CONTEXT_OPTIONS_NONE, &Context); FAILED(hr)) {
        return EnterFallback(L"CreateDeviceContext", hr);
    }
    hr = System.CreateTextFactory ? System.CreateTextFactory(&TextFactory) : E_NOTIMPL;
    if (FAILED(hr) || !TextFactory) return EnterFallback(L"DWriteCreateFactory", hr);

    // BindBackBuffers has already entered the fallback when it returns false; doing so again here
    // would count one failure twice.
    if (!BindBackBuffers()) return false;
    // DirectComposition shows none of the targets, visuals and contents set above until they are
    // committed.
    if (hr = CompositionDevice->Commit(); FAILED(hr)) return EnterFallback(L"DCompositionCommit", hr);

    // Set only once everything exists, so ReadyFlag never goes with a half-built stack.
    Window = window;
    Width = width;
    Height = height;
    ReadyFlag = true;
    return true;
}

bool GalleryCompositor::BindBackBuffers() {
    if (!MainChain || !OverlayChain || !Context) return EnterFallback(L"GetBuffer", E_POINTER);
    ComPtr<IDXGISurface> surface;
    HRESULT hr = MainChain->GetBuffer(0, IID_PPV_ARGS(&surface));
    if (FAILED(hr)) return EnterFallback(L"GetBuffer", hr);
    // CANNOT_DRAW means the back buffer can be drawn to but not read as an image, which is why
    // reusing the chrome takes a separate copy texture.
    const D2D1_BITMAP_PROPERTIES1 targetProperties =
        BitmapProperties(D2D1_BITMAP_OPTIONS_TARGET | D2D1_BITMAP_OPTIONS_CANNOT_DRAW);
    hr = Context->CreateBitmapFromDxgiSurface(surface.Get(), &targetProperties, &MainTargetBitmap);
    if (FAILED(hr)) return EnterFallback(L"CreateBitmapFromDxgiSurface", hr);

    // The chrome copy is an optimisation of the overlay: without it the scene draws anyway.
    ChromeCopyValid = false;
    OverlayUsesChromeCopy = false;
    ChromeCopyBitmap.Reset();
    ChromeCopyTexture.Reset();
    BackBufferTexture.Reset();
    if (SUCCEEDED(surface.As(&BackBufferTexture))) {
        D3D11_TEXTURE2D_DESC copy{};
        // Starting from the back buffer's own description gives the copy the same size and format,
        // as a plain texture copy requires; only usage and access are changed.
        BackBufferTexture->GetDesc(&copy);
        copy.Usage = D3D11_USAGE_DEFAULT;
        copy.BindFlags = D3D11_BIND_SHADER_RESOURCE;
        copy.CPUAccessFlags = 0;
        copy.MiscFlags = 0;
        ComPtr<IDXGISurface> copySurface;
        if (SUCCEEDED(Device->CreateTexture2D(&copy, nullptr, &ChromeCopyTexture)) &&
            SUCCEEDED(ChromeCopyTexture.As(&copySurface))) {
            const D2D1_BITMAP_PROPERTIES1 drawable = BitmapProperties(D2D1_BITMAP_OPTIONS_NONE);
            Context->CreateBitmapFromDxgiSurface(copySurface.Get(), &drawable, &ChromeCopyBitmap);
        }
        // Texture and bitmap exist together or not at all, so a test of one is enough.
        if (!ChromeCopyBitmap) ChromeCopyTexture.Reset();
    }

    ComPtr<IDXGISurface> overlaySurface;
    if (hr = OverlayChain->GetBuffer(0, IID_PPV_ARGS(&overlaySurface)); FAILED(hr)) {
        return EnterFallback(L"OverlayGetBuffer", hr);
    }
    hr = Context->CreateBitmapFromDxgiSurface(overlaySurface.Get(), &targetProperties, &OverlayTargetBitmap);
    if (FAILED(hr)) return EnterFallback(L"OverlayBitmap", hr);

    // The main buffer is the target after binding; a pass that switches to the overlay has to set
    // its own.
    Context->SetTarget(MainTargetBitmap.Get());
    Context->SetDpi(96.0f, 96.0f);
    if (hr = Context->CreateSolidColorBrush(D2D1::ColorF(1.0f, 1.0f, 1.0f, 1.0f), &SolidBrush); FAILED(hr)) {
        return EnterFallback(L"CreateSolidColorBrush", hr);
    }
    // The sheen is decoration, so its failure does not cause a fallback and users of the brush
    // must allow for null.
    if (FAILED(CreateSheenBrush(Context.Get(), &SheenBrush))) SheenBrush.Reset();
    return true;
}

bool GalleryCompositor::Resize(std::uint32_t width, std::uint32_t height) {
    if (!MainChain) return false;
    // ResizeBuffers fails while anything still refers to the old back buffers, so all bitmaps and
    // textures made from them go first.
    ReleaseBufferResources();
    // A count of 0 and an unknown format keep what the chain already has. Both chains get the same
    // size, as one Width and Height describe them.
    HRESULT hr = MainChain->ResizeBuffers(0, width, height, DXGI_FORMAT_UNKNOWN, 0);
    if (FAILED(hr)) return EnterFallback(L"ResizeBuffers", hr);
    if (!OverlayChain) return EnterFallback(L"OverlayResizeBuffers", E_POINTER);
    hr = OverlayChain->ResizeBuffers(0, width, height, DXGI_FORMAT_UNKNOWN, 0);
    if (FAILED(hr)) return EnterFallback(L"OverlayResizeBuffers", hr);
    Width = width;
    Height = height;
    return BindBackBuffers();
}

void GalleryCompositor::ReleaseBufferResources() {
    Chrome.ReleaseDeviceResources();
    // The context holds its own reference to the current target, so resetting the bitmap members
    // alone would keep the back buffer alive.
    if (Context) Context->SetTarget(nullptr);
    MainTargetBitmap.Reset();
    OverlayTargetBitmap.Reset();
    SolidBrush.Reset();
    ChromeCopyBitmap.Reset();
    ChromeCopyTexture.Reset();
    BackBufferTexture.Reset();
    SheenBrush.Reset();
    ChromeCopyValid = false;
    OverlayUsesChromeCopy = false;
    EmptyTitleFormat.Reset();
    EmptyDetailFormat.Reset();
    // A size no text format can have, so it cannot match a requested one by chance.
    EmptyTitleSize = -1.0f;
    EmptyDetailSize = -1.0f;
    // New buffers hold none of the earlier pixels, so content and chrome must both be drawn again.
    ContentValid = false;
    ChromeValid = false;
    NavigatorRowsDrawnCount = 0;
    // The tree skipped the rows the overlay showed: it must draw them itself now.
    if (NavigatorShownFlag && !RetainedRowsList.empty()) RepaintChildren = true;
    RetainedRowsList.clear();
    NavigatorShownFlag = false;
    // Direct3D 11 may put off destroying released objects. Clearing the bindings and flushing lets
    // go of the back buffers now, as the ResizeBuffers call that can follow needs.
    if (DeviceContext) {
        DeviceContext->ClearState();
        DeviceContext->Flush();
    }
}

// Also runs on a partly built or empty stack, hence the pointer tests. RepaintChildren is left
// alone, so a repaint request raised during the release is still there for TakeRepaintChildren.
void GalleryCompositor::ReleaseDeviceResources() {
    ReleaseBufferResources();
    // Detaching the roots and committing takes the old picture off the window while the
    // composition device still exists; after its release there would be nothing left to commit
    // with.
    if (MainTarget) MainTarget->SetRoot(nullptr);
    if (TopmostTarget) TopmostTarget->SetRoot(nullptr);
    if (CompositionDevice) CompositionDevice->Commit();
    OverlayVisual.Reset();
    TopmostTarget.Reset();
    MainVisual.Reset();
    MainTarget.Reset();
    CompositionDevice.Reset();
    OverlayChain.Reset();
    MainChain.Reset();
    Context.Reset();
    GraphicsDevice.Reset();
    GraphicsFactory.Reset();
    TextFactory.Reset();
    DeviceContext.Reset();
    Device.Reset();
    Window = nullptr;
    Width = 0;
    Height = 0;
    ReadyFlag = false;
    RetryPendingFlag = false;
    ChromePresentCount = 0;
    OverlayPresentCount = 0;
    LastHr = S_OK;
    Status = L"OK";
    Failures = 0;
    RetryTick = 0;
}

bool GalleryCompositor::EnterFallback(const wchar_t* label, HRESULT hr) {
    // Worked out before ReleaseDeviceResources, which sets Failures to 0. The third failure in a
    // row gives 3 and a wait of 15000 ms; from the fourth on the count stays at 4 and the wait at
    // 30000 ms, which also keeps the index inside the table.
    const std::uint32_t failures = Failures < 4 ? Failures + 1 : 4;
    ReleaseDeviceResources();
    RetryPendingFlag = true;
    // Only the pointer is kept, so label must be a literal or live as long as this object.
    Status = label ? label : L"Unknown";
    Failures = failures;
    LastHr = hr < 0 ? hr : E_FAIL;
    RetryTick = System.TimeSource->Now() + kRetryDelaysMs[failures - 1];
    wchar_t line[240];
    std::swprintf(line, 240, L"Z9ER Gallery DComp fallback at %ls, hr=0x%08lX\n", Status,
                  static_cast<unsigned long>(LastHr));
    System.Composition->DebugLine(line);
    return false;
}

// 0 means no retry is pending, so a retry that is already due returns 1 instead. Due at tick 10000
// and asked at 8800, the result is 1200.
std::uint32_t GalleryCompositor::RetryDelayMs() const {
    if (!RetryPendingFlag) return 0;
    const std::uint64_t now = System.TimeSource->Now();
    // Tested before the subtraction, which is unsigned and would wrap once the tick has passed.
    if (now >= RetryTick) return 1;
    const std::uint64_t left = RetryTick - now;
    return left > 30000 ? 30000 : static_cast<std::uint32_t>(left);
}

// Reading clears the request, so each one is acted on once.
bool GalleryCompositor::TakeRepaintChildren() {
    const bool repaint = RepaintChildren;
    RepaintChildren = false;
    return repaint;
}

// True for a partly built stack as well, unlike ReadyFlag. A new device member belongs both here
// and in the matching release method.
bool GalleryCompositor::HoldsDeviceObjects() const {
    return Device || DeviceContext || MainChain || OverlayChain || CompositionDevice || MainTarget || TopmostTarget ||
           MainVisual || OverlayVisual || GraphicsFactory || GraphicsDevice || Context || MainTargetBitmap ||
           OverlayTargetBitmap || ChromeCopyTexture || BackBufferTexture || ChromeCopyBitmap || SolidBrush ||
           SheenBrush || TextFactory;
}
