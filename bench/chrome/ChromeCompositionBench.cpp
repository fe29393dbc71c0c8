// The composed chrome on a 1304 x 781 host through the test's composition device over a real
// Direct3D device, each against the bare calls in the same run: DrawBarD2D per bar against
// GetBuffer, CreateBitmapFromDxgiSurface, BeginDraw, Clear, the same fills, strokes and
// texts, EndDraw and Present on the same chain (goal 1.1); SetCompositionMode(true) against
// the calls it makes, written out on windows of the bench's own (goal 1.1). The real attempt
// under Wine (a device, then DCompositionCreateDevice failing) is reported without a goal:
// the main window repeats it after every move while composition stays allowed and inactive.
// Direct2D runs on llvmpipe here: the absolute times say little about Windows.
#include "chrome/BarRenderingD2D.h"
#include "chrome/ChromeComposition.h"
#include "chrome/ViewerChromeWindows.h"

#include "../../tests/chrome/FakeComposition.h"
#include "BenchClock.h"
#include "ChromeBenchHost.h"

#include <windows.h>

#include <array>
#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

// Answers every push with success and touches no window, so a chrome built on it spends no time in
// UpdateLayeredWindow and sees no push failure. Both chrome objects in main use it.
class NoPush final : public LayeredPush {
public:
    bool Push(HWND, HDC, const void*, int, int) const override { return true; }
};

// The drawing resources as InitializeDirect2D makes them, on `device`.
bool MakeDirect2D(ID3D11Device* device, ChromeDirect2D& d2d) {
    // The DXGI side of the Direct3D device is what the Direct2D factory needs to build a device
    // that shares its resources. Each step below depends on the one before, and the first failure
    // returns false with `d2d` partly filled.
    ComPtr<IDXGIDevice> dxgi;
    if (FAILED(device->QueryInterface(IID_PPV_ARGS(&dxgi)))) return false;
    D2D1_FACTORY_OPTIONS options{};
    if (FAILED(D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory1), &options,
                                 reinterpret_cast<void**>(d2d.Factory.GetAddressOf())))) {
        return false;
    }
    if (FAILED(d2d.Factory->CreateDevice(dxgi.Get(), &d2d.Device))) return false;
    if (FAILED(d2d.Device->CreateDeviceContext(D2D1_DEVICE_CONTEXT_OPTIONS_NONE, &d2d.Context))) return false;
    if (FAILED(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                   reinterpret_cast<IUnknown**>(d2d.WriteFactory.GetAddressOf())))) {
        return false;
    }
    // Weight and size of each text format. The position here is the index into d2d.Formats, so
    // reordering the pairs would change which text gets which font.
    const std::array<std::pair<int, float>, 4> specs{{{400, 14.0f}, {600, 15.5f}, {400, 12.25f}, {500, 14.7f}}};
    for (std::size_t i = 0; i < 4; ++i) {
        if (FAILED(d2d.WriteFactory->CreateTextFormat(
                L"Segoe UI", nullptr, static_cast<DWRITE_FONT_WEIGHT>(specs[i].first), DWRITE_FONT_STYLE_NORMAL,
                DWRITE_FONT_STRETCH_NORMAL, specs[i].second, L"en-US", &d2d.Formats[i]))) {
            return false;
        }
    }
    // The sign is built from the first format, so it has to follow the loop above, and all four
    // formats share it. With wrapping off, a text wider than its box is cut at a character and
    // ends in the sign instead of running on to a second line.
    if (FAILED(d2d.WriteFactory->CreateEllipsisTrimmingSign(d2d.Formats[0].Get(), &d2d.Ellipsis))) return false;
    const DWRITE_TRIMMING trimming{DWRITE_TRIMMING_GRANULARITY_CHARACTER, 0, 0};
    for (const auto& format : d2d.Formats) {
        format->SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT_CENTER);
        format->SetWordWrapping(DWRITE_WORD_WRAPPING_NO_WRAP);
        if (FAILED(format->SetTrimming(&trimming, d2d.Ellipsis.Get()))) return false;
    }
    d2d.Gear = CreateGearGeometry(d2d.Factory.Get());
    // Grayscale, because ClearType needs an opaque background and these bars are drawn on a
    // transparent premultiplied target.
    d2d.Context->SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE);
    return d2d.Gear != nullptr;
}

// One frame of DrawBarD2D written out on the platform calls.
bool BareFrame(const ChromeDirect2D& d2d, IDXGISwapChain1* chain, const ViewerChromeState& state, int index, int width,
               int height, float scale) {
    ID2D1DeviceContext* dc = d2d.Context.Get();
    ComPtr<IDXGISurface> surface;
    // Fetched anew for each frame, as are the bitmap and the brush below: their cost belongs to
    // the frame being compared. Buffer 0 is the one a Direct3D 11 flip chain lets the caller
    // write.
    if (FAILED(chain->GetBuffer(0, IID_PPV_ARGS(&surface)))) return false;
    // Format and alpha mode have to agree with ChainDescription, and a swap chain buffer can be a
    // target but not a source, hence CANNOT_DRAW. At 96 dpi one Direct2D unit is one pixel, which
    // leaves all scaling to the transform below.
    const D2D1_BITMAP_PROPERTIES1 properties = D2D1::BitmapProperties1(
        D2D1_BITMAP_OPTIONS_TARGET | D2D1_BITMAP_OPTIONS_CANNOT_DRAW,
        D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED), 96.0f, 96.0f);
    ComPtr<ID2D1Bitmap1> target;
    if (FAILED(dc->CreateBitmapFromDxgiSurface(surface.Get(), &properties, &target))) return false;
    dc->SetTarget(target.Get());
    dc->BeginDraw();
    dc->SetTransform(D2D1::Matrix3x2F::Scale(scale, scale));
    dc->Clear(D2D1::ColorF(0, 0, 0, 0));
    ComPtr<ID2D1SolidColorBrush> brush;
    dc->CreateSolidColorBrush(D2D1::ColorF(0.957f, 0.980f, 1.0f), &brush);
    // The transform enlarges everything by `scale`, so the scene gets its size in unscaled units:
    // a bar 300 pixels wide at scale 1.5 is painted as 200 units.
    PaintBarSceneD2D(BarFrameD2D{dc, brush.Get(), &d2d, scale}, state, index, width / scale, height / scale);
    // Direct2D collects errors of the drawing calls and reports them here. The target is then
    // dropped before the result is looked at, so the context does not keep the back buffer
    // referenced after a failed frame either.
    const HRESULT drawn = dc->EndDraw();
    dc->SetTarget(nullptr);
    // DO_NOT_WAIT returns an error when the chain is still busy. The frame then counts as a failed
    // call, rather than adding a wait to the measured time.
    return SUCCEEDED(drawn) && SUCCEEDED(chain->Present(0, DXGI_PRESENT_DO_NOT_WAIT));
}

// Made once in main as children of the host and reused by every pair; BareSwitch restyles, moves,
// shows and hides them but never destroys them.
struct BareWindows {
    HWND Overlay = nullptr;
    std::array<HWND, 3> Bars{};
};

// What SetCompositionMode(true) calls, on windows of the bench's own; the objects stay in
// `kept` for an untimed release.
struct BareComposition {
    // Members are released in reverse order, so chains, effects and visuals go before the
    // composition device and the Direct3D device goes last. Main declares one of these inside each
    // pair, which puts the release after the second clock reading.
    ComPtr<ID3D11Device> Device;
    ComPtr<IDXGIFactory2> Factory;
    ComPtr<IDCompositionDevice> Composition;
    ComPtr<IDCompositionTarget> Target;
    ComPtr<IDCompositionVisual> Root;
    ChromeDirect2D Drawing;
    std::array<ComPtr<IDCompositionVisual>, 3> Visuals;
    std::array<ComPtr<IDCompositionEffectGroup>, 3> Effects;
    std::array<ComPtr<IDXGISwapChain1>, 3> Chains;
};

// Chains for composition require the flip model, stretch scaling and at least two buffers, and the
// flip model rules out multisampling. Width and height must be above zero, since there is no
// window to take a size from.
DXGI_SWAP_CHAIN_DESC1 ChainDescription(int width, int height) {
    DXGI_SWAP_CHAIN_DESC1 d{};
    d.Width = static_cast<UINT>(width);
    d.Height = static_cast<UINT>(height);
    d.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    d.SampleDesc = {1, 0};
    d.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    d.BufferCount = 2;
    d.Scaling = DXGI_SCALING_STRETCH;
    d.SwapEffect = DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL;
    d.AlphaMode = DXGI_ALPHA_MODE_PREMULTIPLIED;
    return d;
}

// Builds the device chain, restyles the bars, gives each visual a small chain, then swaps in
// chains of the real size, paints them and shows the overlay. It creates the device, composition
// device and chains through `platform`, as the measured chrome does, so both sides run on the same
// test device. It returns false at the first checked failure and leaves what was made in `c`.
bool BareSwitch(const CompositionPlatform& platform, const BareWindows& windows, const std::array<RECT, 3>& rects,
                const ViewerChromeState& state, float scale, BareComposition& c) {
    if (FAILED(platform.CreateD3D11Device(D3D_DRIVER_TYPE_HARDWARE, &c.Device))) return false;
    ComPtr<IDXGIDevice> dxgi;
    ComPtr<IDXGIAdapter> adapter;
    // Walks from device to adapter to factory, because a swap chain has to come from the factory
    // that the device's adapter belongs to.
    if (FAILED(c.Device.As(&dxgi)) || FAILED(dxgi->GetAdapter(&adapter)) ||
        FAILED(adapter->GetParent(IID_PPV_ARGS(&c.Factory)))) {
        return false;
    }
    if (FAILED(platform.CreateCompositionDevice(dxgi.Get(), &c.Composition))) return false;
    // TRUE puts the composed content above the overlay's child windows. Nothing under the root
    // shows until a Commit.
    if (FAILED(c.Composition->CreateTargetForHwnd(windows.Overlay, TRUE, &c.Target)) ||
        FAILED(c.Composition->CreateVisual(&c.Root)) || FAILED(c.Target->SetRoot(c.Root.Get()))) {
        return false;
    }
    if (!MakeDirect2D(c.Device.Get(), c.Drawing)) return false;
    for (std::size_t i = 0; i < 3; ++i) {
        const LONG_PTR style = GetWindowLongPtrW(windows.Bars[i], GWL_EXSTYLE);
        // Clears only the layered bit and keeps the other extended styles. The SetWindowPos that
        // follows moves and resizes nothing; its SWP_FRAMECHANGED makes the system pick up the new
        // style.
        SetWindowLongPtrW(windows.Bars[i], GWL_EXSTYLE,
                          (style & ~static_cast<LONG_PTR>(WS_EX_LAYERED)) | WS_EX_NOREDIRECTIONBITMAP);
        SetWindowPos(windows.Bars[i], nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
    }
    // A first pass with 10 x 10 chains, which the sizing loop further down replaces. Adding a
    // visual with FALSE and no reference puts it above its siblings, so later bars lie over
    // earlier ones. Each bar gets its own Commit.
    for (std::size_t i = 0; i < 3; ++i) {
        if (FAILED(c.Composition->CreateVisual(&c.Visuals[i])) ||
            FAILED(c.Composition->CreateEffectGroup(&c.Effects[i])) || FAILED(c.Effects[i]->SetOpacity(1.0f)) ||
            FAILED(c.Visuals[i]->SetEffect(c.Effects[i].Get())) ||
            FAILED(c.Root->AddVisual(c.Visuals[i].Get(), FALSE, nullptr)) ||
            FAILED(platform.CreateSwapChainForComposition(c.Factory.Get(), c.Device.Get(), ChainDescription(10, 10),
                                                          &c.Chains[i])) ||
            FAILED(c.Visuals[i]->SetContent(c.Chains[i].Get())) || FAILED(c.Composition->Commit())) {
            return false;
        }
    }
    // CombineRgn needs an existing destination, so the union starts from an empty region. The
    // corner ellipse is as wide and high as the bar, which makes the ends half circles: a bar 48
    // high gets 48 x 48 corners.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    for (const RECT& r : rects) {
        HRGN part = CreateRoundRectRgn(r.left, r.top, r.right, r.bottom, r.bottom - r.top, r.bottom - r.top);
        CombineRgn(region, region, part, RGN_OR);
        DeleteObject(part);
    }
    // After a successful call the system owns the region, so it is not deleted here, unlike the
    // parts.
    SetWindowRgn(windows.Overlay, region, FALSE);
    SetWindowPos(windows.Overlay, HWND_TOP, 0, 0, 1304, 781, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    for (std::size_t i = 0; i < 3; ++i) {
        const RECT& r = rects[i];
        const int width = r.right - r.left, height = r.bottom - r.top;
        // The overlay sits at 0, 0 in the host, so the same left and top serve the bar window, a
        // child of the host, and its visual's offset within the overlay. The window stays hidden
        // while it is placed.
        SetWindowPos(windows.Bars[i], HWND_TOP, r.left, r.top, width, height, SWP_NOACTIVATE | SWP_HIDEWINDOW);
        c.Visuals[i]->SetOffsetX(static_cast<float>(r.left));
        c.Visuals[i]->SetOffsetY(static_cast<float>(r.top));
        ComPtr<IDXGISwapChain1> sized;
        if (FAILED(platform.CreateSwapChainForComposition(c.Factory.Get(), c.Device.Get(),
                                                          ChainDescription(width, height), &sized)) ||
            FAILED(c.Visuals[i]->SetContent(sized.Get())) || FAILED(c.Composition->Commit())) {
            return false;
        }
        // The small chain is let go only once the sized one is the visual's content and committed.
        // The first frame is then presented before the overlay is raised and shown below.
        c.Chains[i] = sized;
        if (!BareFrame(c.Drawing, sized.Get(), state, static_cast<int>(i), width, height, scale)) return false;
    }
    SetWindowPos(windows.Overlay, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    if (FAILED(c.Composition->Commit())) return false;
    ShowWindow(windows.Overlay, SW_SHOWNA);
    for (HWND bar : windows.Bars) ShowWindow(bar, SW_HIDE);
    // Opacity is a composition property, so this takes effect with the closing Commit, whose
    // result decides the whole switch.
    for (const auto& effect : c.Effects) effect->SetOpacity(1.0f);
    SetWindowPos(windows.Overlay, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    return SUCCEEDED(c.Composition->Commit());
}

}  // namespace

int main() {
    z9bench::Summary summary;
    // Set before any chrome object exists, so it is in place whenever the variable is read.
    SetEnvironmentVariableW(L"Q9_PLAYER_UI_DCOMP_HUD", L"1");
    const wchar_t* hostClass = L"Z9CompositionBenchHost";
    HWND host = z9bench::CreateChromeHost(hostClass);
    chrometest::CompositionScript script;
    script.ReadBackFrames = false;
    const chrometest::FakeCompositionPlatform platform(script);
    // Declared before the chrome, as the platform is, so both are destroyed after it.
    NoPush push;
    ViewerChromeWindows chrome(push, platform);
    const ViewerChromeState state = z9bench::LoadedChromeState();
    if (!host || !chrome.Create(host)) {
        summary.Invalid("composed chrome", "the host or the chrome could not be made");
        return summary.Finish();
    }
    chrome.ApplyState(state);
    chrome.Layout(1304, 781);
    if (!chrome.SetCompositionMode(true)) {
        summary.Invalid("composed chrome", "the switch through the test device failed");
        return summary.Finish();
    }
    const float scale = chrome.ChromeScale();
    ChromeDirect2D bare;
    const chrometest::FakeVisual* root = platform.Root();
    ComPtr<ID3D11Device> device;
    // The bare resources use the device of the chrome's own chain, since a surface cannot be
    // wrapped for Direct2D on another device. The count check also covers the Children[index]
    // reads in the loop below; without a root or three children `device` stays null and the run
    // ends as invalid.
    if (root && root->Children.size() == 3) root->Children[0]->Chain()->GetDevice(IID_PPV_ARGS(&device));
    if (!device || !MakeDirect2D(device.Get(), bare)) {
        summary.Invalid("DrawBarD2D", "the bare Direct2D resources could not be made");
        return summary.Finish();
    }
    const char* names[3] = {"DrawBarD2D command bar", "DrawBarD2D transport bar", "DrawBarD2D timeline bar"};
    for (int index = 0; index < 3; ++index) {
        ChromeBar& bar = const_cast<ChromeBar&>(chrome.Bar(index));
        const int width = bar.Rect.right - bar.Rect.left, height = bar.Rect.bottom - bar.Rect.top;
        // Both sides present to this one chain, so they share buffers, size and format.
        IDXGISwapChain1* chain = root->Children[static_cast<std::size_t>(index)]->Chain();
        // Nine pairs is exactly kMinPairs; one fewer would make the result invalid. Each pair
        // times five product frames and then five bare ones, 45 a side.
        const z9bench::Paired result = z9bench::RunPairs(
            9, 5,
            [&] {
                // Success is judged by composition still being active after the paint; if it is
                // not, RunPairs stops and the ratio is invalid.
                chrome.PaintBar(bar);
                return chrome.IsCompositionActive();
            },
            [&] { return BareFrame(bare, chain, state, index, width, height, scale); });
        summary.Ratio(std::string(names[index]) + " (1304 x 781) vs the bare Direct2D calls", result, 1.1);
        // On llvmpipe a frame varies by more than 10 ms between rounds: the share is a figure.
        summary.Figure(std::string(names[index]) + " own share", z9bench::Ms(result.ProductNs - result.BareNs));
        summary.Figure(std::string(names[index]) + " time", z9bench::Ms(result.ProductNs));
    }

    // The switch: product and bare rounds alternate; each side is released untimed.
    BareWindows windows;
    // Created hidden, since BareSwitch shows it. The bars below start out layered, which gives the
    // first BareSwitch a style to remove. All four are children of the host and go with it.
    windows.Overlay =
        CreateWindowExW(WS_EX_NOREDIRECTIONBITMAP | WS_EX_TOOLWINDOW, hostClass, L"", WS_CHILD | WS_CLIPSIBLINGS, 0, 0,
                        10, 10, host, nullptr, GetModuleHandleW(nullptr), nullptr);
    for (HWND& bar : windows.Bars) {
        bar = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOOLWINDOW, hostClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10,
                              host, nullptr, GetModuleHandleW(nullptr), nullptr);
    }
    const std::array<RECT, 3> rects{chrome.Bar(0).Rect, chrome.Bar(1).Rect, chrome.Bar(2).Rect};
    std::vector<double> product, bareRounds;
    std::string failure;
    for (int pair = 0; pair < 9 && failure.empty(); ++pair) {
        // Switching off is left untimed, so each timed call starts from the inactive state.
        chrome.SetCompositionMode(false);
        LONGLONG start = z9bench::Ticks();
        // A failure does not leave the pair early: the bare side still runs and both lists grow by
        // one, so their lengths stay equal. The loop condition then ends the run, and PairsFrom
        // turns the text into an invalid result.
        if (!chrome.SetCompositionMode(true)) failure = "the switch failed";
        product.push_back(z9bench::NanosOf(start, z9bench::Ticks()));
        BareComposition composed;
        start = z9bench::Ticks();
        if (!BareSwitch(platform, windows, rects, state, scale, composed)) failure = "a bare call failed";
        bareRounds.push_back(z9bench::NanosOf(start, z9bench::Ticks()));
    }
    const z9bench::Paired switched = z9bench::PairsFrom(product, bareRounds, failure);
    summary.Ratio("SetCompositionMode(true) through the seam vs its calls", switched, 1.1);
    summary.Figure("SetCompositionMode(true) time", z9bench::Ms(switched.ProductNs));
    summary.Figure("SetCompositionMode(true) own share", z9bench::Ms(switched.ProductNs - switched.BareNs));
    chrome.Destroy();

    // The real attempt: a device, then DCompositionCreateDevice failing, on the UI thread.
    ViewerChromeWindows real(push);
    std::vector<double> attempts;
    if (real.Create(host)) {
        real.Layout(1304, 781);
        for (int i = 0; i < 5; ++i) {
            const LONGLONG start = z9bench::Ticks();
            // The return value is ignored because the attempt is expected to fail here. Of the
            // five times, Median takes the third smallest.
            real.SetCompositionMode(true);
            attempts.push_back(z9bench::NanosOf(start, z9bench::Ticks()));
        }
        summary.Figure("real failing attempt under Wine (median of 5)", z9bench::Ms(z9bench::Median(attempts)));
        const std::wstring text = real.LastCompositionFailure();
        summary.Figure("real failing attempt's failure", std::string(text.begin(), text.end()));
        real.Destroy();
    }
    // Takes the bare overlay and bars with it; the BareComposition of each pair was released
    // inside the loop.
    DestroyWindow(host);
    return summary.Finish();
}
