// The gallery compositor's scene frame on the test's composition platform (a real Direct3D
// device; swap chains over real textures, no read-back):
// - an unchanged frame (the render feed refilled from a real shown gallery, then RenderFrame
//   with its two hashes) against the Win32 queries the feeds make, alone;
// - a chrome frame (the status text changes) against its bare Direct2D and Direct3D calls on
//   objects of the same size: BeginDraw, Clear, DrawGalleryChrome, EndDraw, CopyResource, Present;
// - operator new calls per unchanged frame;
// - the UI-thread cost of one retry on the system's own calls (under Wine it ends at
//   CreateSwapChainForComposition), reported apart.
#include "BenchAllocations.h"
#include "BenchClock.h"
#include "GalleryBenchHost.h"

#include "gallery/GalleryChromeScene.h"
#include "gallery/GalleryCompositor.h"
#include "gallery/GalleryPainter.h"

#include "FakeComposition.h"

#include <windows.h>

#include <commctrl.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

using z9bench::Allocations;
// A volatile store has to be carried out, so the compiler can't drop the work that leads to the
// stored value.
volatile bool Sink = false;

// The same size as the host's popup and gallery layout. The bare swap chain is made with it too,
// so both sides fill equally many pixels.
constexpr int kWidth = 1200;
constexpr int kHeight = 800;

// Inputs holds a pointer to Segments in the same object. A copied Scene would still point into the
// first one, so main keeps one in place and passes it by reference.
struct Scene {
    std::vector<BreadcrumbSegment> Segments;
    std::wstring Status = L"120 videos   \u2022   14 folders";
    GallerySceneInputs Inputs;
};

// Sends TVM_GETNEXTITEM. The caret and the first visible row are asked for with a null item; the
// result is null when there is no such item, which ends the walks below.
HTREEITEM Next(HWND tree, HTREEITEM item, UINT relation) {
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(item)));
}

bool RowRect(HWND tree, HTREEITEM item, RECT& rect) {
    // The handle fills the first bytes of the rectangle, which the tree then overwrites with the
    // answer. After a false return the rectangle doesn't hold a position, so callers must skip the
    // row.
    std::memcpy(&rect, &item, sizeof item);  // TVM_GETITEMRECT's way of naming the item
    return SendMessageW(tree, TVM_GETITEMRECT, FALSE, reinterpret_cast<LPARAM>(&rect)) != 0;
}

// GetWindowRgn copies into a region that must already exist, so an empty one is made first and
// deleted here. ERROR means that the window has no region; the box is then not asked for.
void RegionBox(HWND tree) {
    const HRGN region = CreateRectRgn(0, 0, 0, 0);
    RECT box{};
    if (GetWindowRgn(tree, region) != ERROR) GetRgnBox(region, &box);
    DeleteObject(region);
}

// The Win32 calls the three feeds make, in their order: the buttons' state, the tree's
// highlight walk, then its row walk with texts and parents.
bool BareQueries(const GalleryControls& controls) {
    const HWND buttons[] = {controls.Back,      controls.Forward,         controls.Up,
                            controls.Close,     controls.FavoritesFilter, controls.RecentFilter,
                            controls.Menu,      controls.Sidebar,         controls.Sort,
                            controls.SelectAll, controls.ShowFolders,     controls.ShowLibrary};
    const HWND window = controls.Window;
    const HWND tree = controls.Tree;
    bool any = false;
    POINT cursor{};
    GetCursorPos(&cursor);
    const HWND focus = GetFocus();
    const HWND capture = GetCapture();
    any |= (GetKeyState(VK_LBUTTON) & 0x8000) != 0;
    for (const HWND button : buttons) {
        // Hidden and missing buttons cost no further queries. IsWindowVisible also looks at the
        // parents, which is why main shows both the popup and the gallery before measuring.
        if (!button || !IsWindowVisible(button)) continue;
        RECT rect{};
        GetWindowRect(button, &rect);
        // The rectangle and the cursor are both in screen coordinates here. The test has to come
        // before MapWindowPoints moves the rectangle into the gallery window.
        any |= IsWindowEnabled(button) && PtInRect(&rect, cursor);
        // BM_GETSTATE stands first in the chain, so it is sent for each visible button whatever
        // capture and focus say.
        any |= (SendMessageW(button, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0 || capture == button || focus == button;
        MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(&rect), 2);
        if (button == controls.FavoritesFilter) {
            wchar_t caption[4]{};
            // The 4 includes the terminating null, so at most three characters are read.
            GetWindowTextW(button, caption, 4);
        }
        if (button == controls.SelectAll) {
            any |= SendMessageW(controls.List, LVM_GETSELECTEDCOUNT, 0, 0) ==
                   SendMessageW(controls.List, LVM_GETITEMCOUNT, 0, 0);
        }
    }
    RECT client{};
    RECT treeRect{};
    wchar_t text[1024];
    // Walk 0 reads only positions and the caret; walk 1 repeats that and adds each row's text,
    // state and parents. The tree's geometry is asked for again in both, as two separate feeds
    // would.
    for (int walk = 0; walk < 2; ++walk) {
        if (!IsWindowVisible(tree)) break;
        GetClientRect(window, &client);
        GetWindowRect(tree, &treeRect);
        MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(&treeRect), 2);
        RegionBox(tree);
        // Overwrites the gallery's client area with the tree's. The row loop compares row tops
        // with client.bottom, so this must be the last query into it.
        GetClientRect(tree, &client);
        const HTREEITEM caret = Next(tree, nullptr, TVGN_CARET);
        any |= GetFocus() == tree;
        for (HTREEITEM item = Next(tree, nullptr, TVGN_FIRSTVISIBLE); item; item = Next(tree, item, TVGN_NEXTVISIBLE)) {
            RECT rect{};
            if (!RowRect(tree, item, rect)) continue;
            // TVGN_NEXTVISIBLE goes on to expanded rows below the window's edge, so the walk has
            // to end itself. With a 300 px client and 24 px rows, the row at 288 is still queried
            // and the one at 312 stops the loop. Both values are in tree coordinates, hence the
            // test before the mapping.
            if (rect.top >= client.bottom) break;
            MapWindowPoints(tree, window, reinterpret_cast<POINT*>(&rect), 2);
            any |= item == caret;
            if (walk == 0) continue;
            TVITEMW query{};
            query.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_STATE | TVIF_CHILDREN;
            query.hItem = item;
            query.pszText = text;
            query.cchTextMax = 1024;
            query.stateMask = TVIS_EXPANDED;
            SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&query));
            // Climbs to the root without stopping at the caret. A row with two ancestors costs
            // three messages, the last of which returns null.
            for (HTREEITEM up = Next(tree, item, TVGN_PARENT); up; up = Next(tree, up, TVGN_PARENT)) any |= up == caret;
        }
    }
    GetDpiForWindow(window);
    GetWindowLongPtrW(tree, GWL_STYLE);
    Sink = any;  // every answer is read; none decides the round
    return true;
}

// Takes the addresses of the gallery's own lists, so a later Feed is seen by the compositor
// without setting the inputs again. The gallery and the scene must both outlive the use of these
// inputs.
void MakeInputs(Scene& scene, PlayerGalleryWindow& gallery) {
    scene.Segments = {BreadcrumbSegment{L"C:", L"", 260.0f, 30.0f}, BreadcrumbSegment{L"Videos", L"", 304.0f, 60.0f}};
    GallerySceneInputs& in = scene.Inputs;
    in.Client = RECT{0, 0, kWidth, kHeight};
    in.BreadcrumbBar = gallery.BreadcrumbBar();
    in.Segments = &scene.Segments;
    in.StatusText = scene.Status;
    in.Highlights = &gallery.HighlightList();
    in.Buttons = &gallery.ChromeButtonList();
    in.Navigator = &gallery.NavigatorRowFeed();
    in.Background = gallery.ListBackgroundColor();
}

// Returns true so that a measured call can chain it with RenderFrame. The order is the one
// BareQueries follows.
bool Feed(PlayerGalleryWindow& gallery) {
    gallery.FeedHighlights();
    gallery.FeedChromeButtons();
    gallery.FeedNavigatorRows();
    return true;
}

// The chrome frame's calls on objects the bench made itself.
struct BareChrome {
    ComPtr<ID3D11Device> Device;
    ComPtr<ID3D11DeviceContext> Immediate;
    ComPtr<ID2D1DeviceContext> Context;
    ComPtr<ID2D1Bitmap1> Target;
    ComPtr<ID2D1SolidColorBrush> Brush;
    ComPtr<ID3D11Texture2D> BackBuffer;
    ComPtr<ID3D11Texture2D> Copy;
    ComPtr<IDXGISwapChain1> Chain;
};

bool MakeBare(BareChrome& bare, chrometest::CompositionScript& script) {
    if (FAILED(SystemCompositionPlatform::Instance().CreateD3D11Device(D3D_DRIVER_TYPE_HARDWARE, &bare.Device))) {
        return false;
    }
    bare.Device->GetImmediateContext(&bare.Immediate);
    // Attach adds no reference of its own. The AddRef below supplies the one that the ComPtr gives
    // back when it goes.
    bare.Chain.Attach(
        new chrometest::FakeSwapChain(script, bare.Device.Get(), CompositionSwapChainDescription(kWidth, kHeight)));
    bare.Chain->AddRef();  // the fake starts without a reference
    ComPtr<IDXGISurface> surface;
    ComPtr<ID2D1Factory1> factory;
    ComPtr<IDXGIDevice> dxgi;
    ComPtr<ID2D1Device> d2d;
    // The order matters, since each step uses what an earlier one filled in: the surface gives the
    // back buffer, and the device leads through DXGI to the Direct2D device and its context. The
    // first failure skips the rest.
    if (FAILED(bare.Chain->GetBuffer(0, IID_PPV_ARGS(&surface))) || FAILED(surface.As(&bare.BackBuffer)) ||
        FAILED(D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, factory.GetAddressOf())) ||
        FAILED(bare.Device.As(&dxgi)) || FAILED(factory->CreateDevice(dxgi.Get(), &d2d)) ||
        FAILED(d2d->CreateDeviceContext(D2D1_DEVICE_CONTEXT_OPTIONS_NONE, &bare.Context))) {
        return false;
    }
    // The bitmap wraps the swap chain's own surface, so it may be drawn to but not drawn from. At
    // 96 dpi one Direct2D unit is one pixel, and the scene's pixel rectangles fit unchanged.
    const D2D1_BITMAP_PROPERTIES1 properties = D2D1::BitmapProperties1(
        D2D1_BITMAP_OPTIONS_TARGET | D2D1_BITMAP_OPTIONS_CANNOT_DRAW,
        D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED), 96.0f, 96.0f);
    D3D11_TEXTURE2D_DESC description{};
    bare.BackBuffer->GetDesc(&description);
    // CopyResource needs equal sizes and matching formats, so the back buffer's description is
    // taken over and only the binding changes: the copy is not a render target.
    description.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    return SUCCEEDED(bare.Context->CreateBitmapFromDxgiSurface(surface.Get(), &properties, &bare.Target)) &&
           SUCCEEDED(bare.Context->CreateSolidColorBrush(D2D1::ColorF(1, 1, 1, 1), &bare.Brush)) &&
           SUCCEEDED(bare.Device->CreateTexture2D(&description, nullptr, &bare.Copy));
}

}  // namespace

int main() {
    z9bench::Summary summary;
    const char* unchangedName = "unchanged frame (feeds + two hashes) vs the feeds' Win32 queries";
    const char* chromeName = "chrome frame through the seam vs its bare D2D/D3D11 calls";
    const char* allocName = "operator new calls per unchanged frame";
    const char* retryName = "one retry on the system's calls (UI thread), reported apart";
    z9bench::GalleryBenchHost host;
    Scene scene;
    chrometest::CompositionScript script;
    script.ReadBackFrames = false;
    chrometest::FakeCompositionPlatform platform(script);
    GalleryCompositorSystem system = SystemGalleryCompositorSystem();
    // Only the composition platform is replaced; the other entries stay the system's. The platform
    // is declared before the compositor, so it is destroyed after it.
    system.Composition = &platform;
    GalleryCompositor compositor(system);
    GalleryPainter painter;
    BareChrome bare;
    chrometest::CompositionScript bareScript;
    bareScript.ReadBackFrames = false;
    if (host.Ready()) {
        ShowWindow(host.Main, SW_SHOWNOACTIVATE);
        host.Gallery.Show(true);
        // Forty entries with every fourth a folder: 0, 4 and so on up to 36, which makes 10
        // folders and 30 videos.
        host.Gallery.ApplyListing(L"C:\\bench", z9bench::BenchListing(L"C:\\bench", 40, 4), -1);
        MakeInputs(scene, host.Gallery);
    }
    const HWND window = host.Gallery.GalleryWindow();
    if (!host.Ready() || !MakeBare(bare, bareScript)) {
        for (const char* name : {unchangedName, chromeName, allocName, retryName}) summary.Invalid(name, "no scene");
        return summary.Finish();
    }
    Feed(host.Gallery);
    // The first frame has to build the device objects and present everything, so it stays outside
    // the timing. It also sets the state against which later frames count as unchanged.
    if (!compositor.RenderFrame(window, painter, scene.Inputs)) {
        for (const char* name : {unchangedName, chromeName, allocName, retryName}) {
            summary.Invalid(name, "the first frame was not presented");
        }
        return summary.Finish();
    }

    // The present counters are read before and after the timed rounds. If either moved, some frame
    // was drawn and the ratio would compare different work, so it is reported as invalid.
    const std::uint64_t chromeBefore = compositor.ChromePresents();
    const std::uint64_t overlayBefore = compositor.OverlayPresents();
    const z9bench::Paired unchanged = z9bench::RunPairs(
        9, 200, [&] { return Feed(host.Gallery) && compositor.RenderFrame(window, painter, scene.Inputs); },
        [&] { return BareQueries(host.Gallery.ControlHandles()); });
    const bool drewNothing =
        compositor.ChromePresents() == chromeBefore && compositor.OverlayPresents() == overlayBefore;
    if (drewNothing) {
        summary.Ratio(unchangedName, unchanged, 1.2);
    } else {
        summary.Invalid(unchangedName, "an unchanged frame presented");
    }

    // Counted after the timed rounds, when buffers that grow with use have had many frames to
    // reach their size. A single allocation in the 1000 frames shows as 0.001 and already misses
    // the goal.
    const std::uint64_t before = Allocations.load();
    for (int i = 0; i < 1000; ++i) {
        Feed(host.Gallery);
        compositor.RenderFrame(window, painter, scene.Inputs);
    }
    const double perFrame = static_cast<double>(Allocations.load() - before) / 1000.0;
    summary.Goal(allocName, z9bench::Format("%.3f", perFrame), "0", perFrame == 0.0);

    const std::wstring statuses[2] = {L"120 videos   \u2022   14 folders", L"121 videos   \u2022   14 folders"};
    // Both sides share this counter. The first call takes index 1, the text that differs from the
    // scene's, and each further call takes the other one. An odd number of bare calls between two
    // product calls would hand the product the same text twice, and that frame would be an
    // unchanged one.
    int flip = 0;
    const D2D1_COLOR_F back = D2D1::ColorF(29 / 255.0f, 40 / 255.0f, 55 / 255.0f, 1.0f);
    // The chrome pass alone: without the navigator panel the overlay shows no piece of the
    // chrome copy, so a new chrome leaves the overlay as it is.
    static const NavigatorFeed noPanel;
    // Static because the inputs keep its address for the rest of main, including the retries
    // below.
    scene.Inputs.Navigator = &noPanel;
    // Taking the panel away may itself change the overlay. This frame absorbs that change before
    // the overlay's counter is read.
    compositor.RenderFrame(window, painter, scene.Inputs);
    const std::uint64_t overlayBeforeChrome = compositor.OverlayPresents();
    const z9bench::Paired chrome = z9bench::RunPairs(
        9, 20,
        [&] {
            scene.Inputs.StatusText = statuses[++flip & 1];
            return compositor.RenderFrame(window, painter, scene.Inputs);
        },
        [&] {
            const std::wstring& status = statuses[++flip & 1];
            bare.Context->SetTarget(bare.Target.Get());
            bare.Context->BeginDraw();
            bare.Context->Clear(back);
            const bool drawn =
                DrawGalleryChrome(painter, bare.Context.Get(), bare.Brush.Get(), scene.Inputs.Client,
                                  scene.Inputs.BreadcrumbBar, scene.Inputs.Search, false, scene.Segments, -1, status,
                                  scene.Inputs.Appearance, true, scene.Inputs.Background, 96, 100);
            // EndDraw reports errors of the whole batch, so its result is needed besides the
            // painter's. It runs even when the painter returned false, which leaves the context
            // ready for the next BeginDraw.
            const bool ended = SUCCEEDED(bare.Context->EndDraw());
            // Lets go of the back buffer as a Direct2D target before Direct3D copies from it. The
            // copy precedes Present, while the buffer still holds the frame just drawn.
            bare.Context->SetTarget(nullptr);
            bare.Immediate->CopyResource(bare.Copy.Get(), bare.BackBuffer.Get());
            return drawn && ended && SUCCEEDED(bare.Chain->Present(0, 0));
        });
    if (compositor.OverlayPresents() == overlayBeforeChrome) {
        summary.Ratio(chromeName, chrome, 1.3);
    } else {
        summary.Invalid(chromeName, "a chrome frame redrew the overlay");
    }

    // A retry makes the device again: under Wine the hardware device comes, the composition
    // swap chain does not.
    GalleryCompositor real;
    std::vector<double> retries;
    for (int i = 0; i < 5; ++i) {
        // Drops what the last attempt left behind, so each of the five starts from nothing. It
        // stands before the clock is read and is not part of the figure.
        real.ReleaseDeviceResources();
        const LONGLONG start = z9bench::Ticks();
        // The result is not checked: a failed attempt is a valid measurement here, and the label
        // read below tells where the last one ended.
        real.RenderFrame(window, painter, scene.Inputs);
        retries.push_back(z9bench::NanosOf(start, z9bench::Ticks()));
    }
    summary.Figure(
        retryName, z9bench::Ms(z9bench::Median(retries)) + " median of 5, ends at " + [&] {
            std::string label;
            for (const wchar_t* c = real.StatusLabel(); *c; ++c) {
                // Narrows one character at a time, which keeps the text intact only for plain
                // ASCII labels.
                label += static_cast<char>(*c);
            }
            return label;
        }());
    return summary.Finish();
}
