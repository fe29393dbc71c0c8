/*
 * Runs the settings panel as a child window with two output paths: composed, where GDI+ draws just
 * the card's content and DrawD2D presents it, and layered, where GDI+ draws the whole client area
 * and Environment.Push delivers it. Create must succeed before anything can show; Resize supplies
 * the layout that Render draws with. The setters store state and redraw only while the panel is
 * visible. A composition failure in any of these steps goes through GiveUpComposition, and the
 * panel carries on with the layered path.
 */
#include "settings/PlayerSettingsPanel.h"

#include "common/AppMessageIds.h"
#include "common/TopDownDib.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr wchar_t kPanelClass[] = L"Z9IzevaVuvidaViewerSettings";

}  // namespace

PlayerSettingsPanel::PlayerSettingsPanel(const SettingsPanelEnvironment& environment) : Environment(environment) {}

PlayerSettingsPanel::~PlayerSettingsPanel() { Destroy(); }

// Calling it again with a live window changes nothing and answers true. Failures after GDI+ has
// started are undone through Destroy, while a composition failure still counts as success.
bool PlayerSettingsPanel::Create(HWND mainWindow) {
    if (Window) return true;
    OwnerWindow = mainWindow;
    const Gdiplus::GdiplusStartupInput input;
    if (Gdiplus::GdiplusStartup(&GdiplusToken, &input, nullptr) != Gdiplus::Ok) {
        // A zero token tells Destroy that there is no GDI+ session to shut down.
        GdiplusToken = 0;
        return false;
    }
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &PlayerSettingsPanel::SettingsPanelWndProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kPanelClass;
    // The class is not unregistered in Destroy, so a second Create in the same process finds it
    // already there, which is fine.
    if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        Destroy();
        return false;
    }
    // Created hidden at a dummy size; Resize sets the real one. The last argument hands this
    // object to the window procedure through the creation messages.
    Window = CreateWindowExW(WS_EX_NOREDIRECTIONBITMAP | WS_EX_TOOLWINDOW, kPanelClass, L"", WS_CHILD | WS_CLIPSIBLINGS,
                             0, 0, 100, 100, mainWindow, nullptr, GetModuleHandleW(nullptr), this);
    if (!Window) {
        Destroy();
        return false;
    }
    if (!InitializeComposition()) GiveUpComposition(L"InitializeComposition failed");
    return true;
}

// Works on a half-created panel and can be repeated, since each step checks or clears its own
// handle. Composition goes before the window it presents to.
void PlayerSettingsPanel::Destroy() {
    DeleteLayerBitmap();
    DisableComposition(nullptr);
    if (Window) {
        const HWND window = Window;
        // Cleared first so that calls arriving while the window is being destroyed, such as
        // Render, find no window and return.
        Window = nullptr;
        // Messages after this reach DefWindowProcW, never a panel that may be gone.
        if (IsWindow(window)) {
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            DestroyWindow(window);
        }
    }
    OwnerWindow = nullptr;
    // Once only: the chrome and the overlay hold GDI+ sessions of their own.
    if (GdiplusToken != 0) {
        Gdiplus::GdiplusShutdown(GdiplusToken);
        GdiplusToken = 0;
    }
}

void PlayerSettingsPanel::DeleteLayerBitmap() {
    if (LayerBitmap.Handle) DeleteObject(LayerBitmap.Handle);
    LayerBitmap = {};
}

// The owner hears of real changes only: before the window appears when opening, after it is hidden
// when closing. Showing an open panel sends no message but still raises, focuses and redraws it,
// which is how ShowAbout and ShowFileInfo switch pages.
void PlayerSettingsPanel::Show(bool show) {
    // A panel whose Create failed never opens: no message, no backdrop.
    if (show && !Window) return;
    const bool wasVisible = Visible;
    Visible = show;
    if (!show) {
        HoverControl = PressedControl = 0;
        TrackingLeave = false;
    }
    const bool ownerExists = OwnerWindow && IsWindow(OwnerWindow);
    if (show && !wasVisible && ownerExists) SendMessageW(OwnerWindow, WM_APP_SETTINGS_VISIBILITY, 1, 0);
    if (!Window) {
        if (wasVisible && ownerExists) SendMessageW(OwnerWindow, WM_APP_SETTINGS_VISIBILITY, 0, 0);
        return;
    }
    if (show) {
        // Resize leaves the composition alone while the panel is hidden, so its size is brought up
        // to date here before the first draw.
        if (!wasVisible && CompositionActive &&
            !ResizeSettingsComposition(std::max(ClientWidth, 1), std::max(ClientHeight, 1))) {
            GiveUpComposition(L"ShowSettingsComposition resize failed");
        }
        ShowWindow(Window, SW_SHOW);
        SetWindowPos(Window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        SetFocus(Window);
        Render();
        return;
    }
    ShowWindow(Window, SW_HIDE);
    // A drag cut short by hiding would otherwise keep mouse input going to the hidden window.
    if (GetCapture() == Window) ReleaseCapture();
    DragControl = 0;
    if (ownerExists) SetFocus(OwnerWindow);
    if (wasVisible && ownerExists) SendMessageW(OwnerWindow, WM_APP_SETTINGS_VISIBILITY, 0, 0);
}

void PlayerSettingsPanel::ShowAbout() {
    // Page state is set before Show because Show renders at once. The focused control is dropped
    // since it belonged to the previous page.
    Page = SettingsPage::About;
    ScrollOffset = 0.0f;
    FocusControl = 0;
    FocusRingVisible = false;
    Show(true);
}

void PlayerSettingsPanel::ShowFileInfo(const std::array<std::wstring, 18>& texts) {
    FileInfo = texts;
    Page = SettingsPage::FileInfo;
    ScrollOffset = 0.0f;
    FocusControl = 0;
    FocusRingVisible = false;
    Show(true);
}

void PlayerSettingsPanel::SetAppearance(const AppearanceSettings& settings) {
    // The layout is not recomputed here; Modern and UiScalePercent reach it through Resize.
    Appearance = settings;
    if (Visible) Render();
}

void PlayerSettingsPanel::SetRendererStatus(bool nativeOutput, bool scRgbReady, bool vsrActive, bool hdrFrameObserved,
                                            bool hdrUnavailable) {
    if (nativeOutput == NativeOutput && scRgbReady == Fp16ScRgbReady && vsrActive == VsrActive &&
        hdrFrameObserved == HdrFrameObserved && hdrUnavailable == HdrUnavailable) {
        return;
    }
    // Compared before the fields are overwritten. An output change redraws any open page, the
    // other flags only the Playback page.
    const bool outputChanged = nativeOutput != NativeOutput;
    NativeOutput = nativeOutput;
    Fp16ScRgbReady = scRgbReady;
    VsrActive = vsrActive;
    HdrFrameObserved = hdrFrameObserved;
    HdrUnavailable = hdrUnavailable;
    if (Visible && (outputChanged || Page == SettingsPage::Playback)) Render();
}

void PlayerSettingsPanel::SetGlassActive(bool active) {
    // Glass counts only while composed. A request made without composition is stored as false and
    // is not remembered for later.
    const bool value = active && CompositionActive;
    if (value == GlassActive) return;
    GlassActive = value;
    if (Visible) Render();
}

void PlayerSettingsPanel::Resize(std::int32_t width, std::int32_t height, bool windowed) {
    // Stored even without a window, and unclamped. The window and the composition get at least 1
    // by 1, while the layout receives the raw size.
    ClientWidth = width;
    ClientHeight = height;
    if (!Window) return;
    const std::int32_t w = std::max(width, 1);
    const std::int32_t h = std::max(height, 1);
    RECT client{};
    GetClientRect(Window, &client);
    if (client.right != w || client.bottom != h) {
        SetWindowPos(Window, nullptr, 0, 0, w, h, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    }
    if (Visible && CompositionActive && !ResizeSettingsComposition(w, h)) {
        GiveUpComposition(L"ResizeSettingsComposition failed");
    }
    const UINT dpi = OwnerWindow ? GetDpiForWindow(OwnerWindow) : 0;
    // A DPI of 0 means no owner or a failed query and falls back to 96, a scale of 1; 144 gives
    // 1.5.
    const float dpiScale = static_cast<float>(dpi ? dpi : 96) / 96.0f;
    const SettingsLayout layout =
        ComputeSettingsLayout(width, height, dpiScale, windowed, Appearance.Modern, Appearance.UiScalePercent);
    Scale = layout.Scale;
    TopInset = layout.TopInset;
    CardX = layout.CardX;
    CardY = layout.CardY;
    CardWidth = layout.CardWidth;
    CardHeight = layout.CardHeight;
    if (Visible) Render();
}

RECT PlayerSettingsPanel::CardPixelRect() const {
    return SettingsCardPixelRect(CardX, CardY, CardWidth, CardHeight, Scale);
}

void PlayerSettingsPanel::Render() {
    if (!Window || !Visible) return;
    const std::int32_t w = std::max(ClientWidth, 1);
    const std::int32_t h = std::max(ClientHeight, 1);
    const bool composed = CompositionActive;
    RECT card = CardPixelRect();
    // Left and top are clamped first because they are the lower bounds for right and bottom. In a
    // window 800 wide, a card from 850 to 950 becomes 800 to 800, and the bitmap width is then
    // raised to 1.
    card.left = std::clamp<LONG>(card.left, 0, w);
    card.top = std::clamp<LONG>(card.top, 0, h);
    card.right = std::clamp<LONG>(card.right, card.left, w);
    card.bottom = std::clamp<LONG>(card.bottom, card.top, h);
    // Composed, the layout pass draws only the card; layered, the whole window is pushed.
    const std::int32_t bitmapWidth = composed ? std::max<std::int32_t>(card.right - card.left, 1) : w;
    const std::int32_t bitmapHeight = composed ? std::max<std::int32_t>(card.bottom - card.top, 1) : h;
    if (LayerBitmap.Handle && (LayerBitmap.Width != bitmapWidth || LayerBitmap.Height != bitmapHeight)) {
        DeleteLayerBitmap();
    }
    HDC screen = GetDC(nullptr);
    if (!screen) return;
    if (!LayerBitmap.Handle) {
        // GDI refuses bitmaps of 2 GiB and more; do not ask it for one.
        const std::int64_t bytes = static_cast<std::int64_t>(bitmapWidth) * static_cast<std::int64_t>(bitmapHeight) * 4;
        if (bytes <= std::numeric_limits<std::int32_t>::max()) {
            const BITMAPINFO info = TopDownDibInfo(bitmapWidth, bitmapHeight);
            void* bits = nullptr;
            const HBITMAP dib = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
            if (dib && bits) {
                LayerBitmap = {dib, bits, bitmapWidth, bitmapHeight};
            } else if (dib) {
                DeleteObject(dib);
            }
        }
    }
    if (!LayerBitmap.Handle) {  // this render draws nothing; the next one tries again
        ReleaseDC(nullptr, screen);
        return;
    }
    HDC memory = CreateCompatibleDC(screen);
    if (!memory) {
        ReleaseDC(nullptr, screen);
        return;
    }
    const HGDIOBJ previous = SelectObject(memory, LayerBitmap.Handle);
    // The bitmap is reused between renders, so the last frame has to be wiped to fully
    // transparent.
    std::memset(LayerBitmap.Bits, 0,
                static_cast<std::size_t>(bitmapWidth) * static_cast<std::size_t>(bitmapHeight) * 4);
    {
        Gdiplus::Graphics graphics(memory);
        graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
        graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
        SettingsCanvas canvas(graphics, !composed);  // composed, the scene draws the card
        if (composed) {
            // The card's top-left pixel lands at the bitmap's origin.
            const Gdiplus::Matrix toCard(Scale, 0.0f, 0.0f, Scale, static_cast<float>(-card.left),
                                         static_cast<float>(-card.top));
            graphics.SetTransform(&toCard);
        } else {
            // Filled before the scale is applied, because these lengths are already in pixels.
            canvas.FillRect(0.0f, static_cast<float>(TopInset), static_cast<float>(w),
                            static_cast<float>(std::max(h - TopInset, 0)), Gdiplus::Color::MakeARGB(9, 6, 11, 19));
            graphics.ScaleTransform(Scale, Scale);
        }
        DrawGdiPlus(canvas);
    }
    // GDI may batch its drawing, and the bits are read directly from memory next.
    GdiFlush();
    bool drawn = true;
    if (composed) {
        drawn = DrawD2D(LayerBitmap.Bits, w, h);
    } else {
        Environment.Push->Push(Window, memory, LayerBitmap.Bits, w, h);
    }
    // The bitmap must leave the DC before the fallback below, whose nested Render may delete it
    // for having the wrong size.
    SelectObject(memory, previous);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    if (!drawn) {
        // The same render finishes on the layered path, with the panel still open.
        GiveUpComposition(L"Settings DComp draw failed");
        // The nested call relies on GiveUpComposition having cleared CompositionActive; otherwise
        // a draw that keeps failing would recurse without end.
        Render();
    }
}
