// The gallery window's scene on the GPU through DirectComposition: one hardware Direct3D 11
// device, a main swap chain behind the child windows (the chrome) and a topmost overlay chain
// above them (navigator panel, highlights, toolbar buttons, empty state, sort popup), drawn by
// one Direct2D device context. Each pass is redrawn only when its inputs' hash changes. Any
// failing step releases everything, and the compositor backs off (1.5 s to 30 s) while the
// window paints itself with the painter and GDI. A value member of PlayerGalleryWindow;
// gallery window thread only.
#pragma once

#include "chrome/ChromeComposition.h"
#include "common/Clock.h"
#include "gallery/GalleryBreadcrumb.h"
#include "gallery/GalleryRenderFeed.h"
#include "persistence/AppearanceSettings.h"
#include "settings/ChromePainter.h"

#include <windows.h>
#include <d2d1_1.h>
#include <d3d11.h>
#include <dcomp.h>
#include <dwrite.h>
#include <dxgi1_2.h>
#include <wrl/client.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class GalleryPainter;

// What the compositor asks of the system; tests hand in their own to script a step.
struct GalleryCompositorSystem {
    // D3D11CreateDevice, the factory's CreateSwapChainForComposition, DCompositionCreateDevice
    // (never Device3: it aborts under Wine) and the debugger line.
    const CompositionPlatform* Composition = &SystemCompositionPlatform::Instance();
    std::function<HRESULT(ID2D1Factory1** factory)> CreateGraphicsFactory;  // single-threaded
    std::function<HRESULT(IDWriteFactory** factory)> CreateTextFactory;     // shared
    const Clock* TimeSource = &SystemClock::Instance();
};
// The system's own calls.
GalleryCompositorSystem SystemGalleryCompositorSystem();

// What the device needs before a frame is drawn.
enum class DeviceAction { None, Create, Resize, Keep };
DeviceAction ChooseDeviceAction(bool ready, bool otherWindow, std::uint32_t boundWidth, std::uint32_t boundHeight,
                                std::uint32_t width, std::uint32_t height);

// The sort popup as the overlay draws it; absent: mode 3, direction 0, rows -1.
struct SortPopupOverlay {
    bool Present = false;
    RECT Rect{};  // gallery client pixels
    std::int32_t SortMode = 3;
    bool Ascending = false;
    std::int32_t HotRow = -1;
    std::int32_t FocusedRow = -1;
};

// Everything one frame shows; the lists are the render feed's, read during the call only.
struct GallerySceneInputs {
    RECT Client{};
    RECT BreadcrumbBar{};  // empty while the path edit shows
    RECT Search{};         // the gallery passes the empty rect
    bool SearchFocused = false;
    const std::vector<BreadcrumbSegment>* Segments = nullptr;
    std::int32_t HotSegment = -1;
    std::wstring_view StatusText;
    RECT EmptyStateArea{};
    std::wstring_view EmptyTitle;
    std::wstring_view EmptyDetail;
    const std::vector<HighlightItem>* Highlights = nullptr;
    const std::vector<ChromeButtonItem>* Buttons = nullptr;
    SortPopupOverlay SortPopup;
    const NavigatorFeed* Navigator = nullptr;
    AppearanceSettings Appearance;
    bool Modern = true;
    COLORREF Background = 0;
    std::int32_t Dpi = 96;
    std::int32_t TextScalePercent = 100;
};

// One navigator row the last overlay frame drew; the tree's custom draw skips a row whose
// record equals a retained one.
struct RetainedNavigatorRow {
    HTREEITEM Item = nullptr;
    RECT Rect{};
    std::wstring Text;
    std::uint32_t StateBits = 0;
    bool operator==(const RetainedNavigatorRow& other) const;
};
inline constexpr std::uint32_t kRowStateSelected = 0x01;
inline constexpr std::uint32_t kRowStateFocused = 0x02;
inline constexpr std::uint32_t kRowStateHot = 0x04;
inline constexpr std::uint32_t kRowStateHasChildren = 0x08;
inline constexpr std::uint32_t kRowStateExpanded = 0x10;
inline constexpr std::uint32_t kRowStateFavorite = 0x20;

// FNV-1a over every input of each pass (the chrome pass; the overlay pass).
std::uint64_t ChromeSceneHash(const GallerySceneInputs& inputs);
std::uint64_t ContentSceneHash(const GallerySceneInputs& inputs);

// Draws the effect's output image with DrawImage, the arguments passed through.
void DrawEffectOutput(ID2D1DeviceContext* context, ID2D1Effect* effect, const D2D1_POINT_2F* targetOffset,
                      const D2D1_RECT_F* imageRect, D2D1_INTERPOLATION_MODE interpolation,
                      D2D1_COMPOSITE_MODE composite);

class GalleryCompositor {
public:
    explicit GalleryCompositor(GalleryCompositorSystem system = SystemGalleryCompositorSystem());
    ~GalleryCompositor();
    GalleryCompositor(const GalleryCompositor&) = delete;
    GalleryCompositor& operator=(const GalleryCompositor&) = delete;

    // True when the composition shows the frame; false when the window must paint itself.
    bool RenderFrame(HWND window, GalleryPainter& painter, const GallerySceneInputs& inputs);
    bool CreateDeviceResources(HWND window, std::uint32_t width, std::uint32_t height);
    bool BindBackBuffers();
    bool Resize(std::uint32_t width, std::uint32_t height);
    void ReleaseBufferResources();
    void ReleaseDeviceResources();
    // Records the failure, releases everything and schedules the retry; always false.
    bool EnterFallback(const wchar_t* label, HRESULT hr);
    // 0 without a pending retry; else the time to it, 1..30000 ms.
    std::uint32_t RetryDelayMs() const;
    void InvalidateScene() {}  // both passes notice changes through their hashes
    // Forget the retained scene: the next frame redraws both passes and the children repaint.
    void ClearRetainedScene();
    bool RetainNavigatorRows(const NavigatorFeed& feed, bool shown);
    // In fallback and before the retry time: a frame returns at its gate.
    bool RetryWaiting() const;

    bool Ready() const { return ReadyFlag; }
    bool RetryPending() const { return RetryPendingFlag; }
    // Read and cleared by the window's paint.
    bool TakeRepaintChildren();
    bool NavigatorShown() const { return NavigatorShownFlag; }
    const std::vector<RetainedNavigatorRow>& RetainedRows() const { return RetainedRowsList; }
    bool HasRetainedContent() const { return ChromeValid || ContentValid; }
    // Any device, chain or composition object is held.
    bool HoldsDeviceObjects() const;
    std::uint64_t ChromePresents() const { return ChromePresentCount; }
    std::uint64_t OverlayPresents() const { return OverlayPresentCount; }
    std::uint64_t NavigatorRowsDrawn() const { return NavigatorRowsDrawnCount; }
    std::uint32_t FailureCount() const { return Failures; }
    HRESULT LastResult() const { return LastHr; }
    const wchar_t* StatusLabel() const { return Status; }

private:
    bool ChromePass(GalleryPainter& painter, const GallerySceneInputs& inputs);
    bool OverlayPass(GalleryPainter& painter, const GallerySceneInputs& inputs);

    GalleryCompositorSystem System;
    bool NavigatorShownFlag = false;
    std::vector<RetainedNavigatorRow> RetainedRowsList;
    bool RepaintChildren = false;
    std::uint64_t ChromeHash = 0;
    bool ChromeValid = false;
    std::uint64_t ContentHash = 0;
    bool ContentValid = false;
    HWND Window = nullptr;
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    bool ReadyFlag = false;
    bool RetryPendingFlag = false;
    std::uint64_t ChromePresentCount = 0;
    std::uint64_t OverlayPresentCount = 0;
    std::uint64_t NavigatorRowsDrawnCount = 0;
    std::uint32_t Failures = 0;  // 0..4
    std::uint64_t RetryTick = 0;
    HRESULT LastHr = S_OK;
    const wchar_t* Status = L"OK";
    Microsoft::WRL::ComPtr<ID3D11Device> Device;
    Microsoft::WRL::ComPtr<ID3D11DeviceContext> DeviceContext;
    Microsoft::WRL::ComPtr<IDXGISwapChain1> MainChain;
    Microsoft::WRL::ComPtr<IDXGISwapChain1> OverlayChain;
    Microsoft::WRL::ComPtr<IDCompositionDevice> CompositionDevice;
    Microsoft::WRL::ComPtr<IDCompositionTarget> MainTarget;
    Microsoft::WRL::ComPtr<IDCompositionTarget> TopmostTarget;
    Microsoft::WRL::ComPtr<IDCompositionVisual> MainVisual;
    Microsoft::WRL::ComPtr<IDCompositionVisual> OverlayVisual;
    Microsoft::WRL::ComPtr<ID2D1Factory1> GraphicsFactory;
    Microsoft::WRL::ComPtr<ID2D1Device> GraphicsDevice;
    Microsoft::WRL::ComPtr<ID2D1DeviceContext> Context;
    ChromePainter Chrome;
    Microsoft::WRL::ComPtr<ID2D1Bitmap1> MainTargetBitmap;
    Microsoft::WRL::ComPtr<ID2D1Bitmap1> OverlayTargetBitmap;
    Microsoft::WRL::ComPtr<ID3D11Texture2D> ChromeCopyTexture;
    Microsoft::WRL::ComPtr<ID3D11Texture2D> BackBufferTexture;
    Microsoft::WRL::ComPtr<ID2D1Bitmap1> ChromeCopyBitmap;
    bool ChromeCopyValid = false;
    bool OverlayUsesChromeCopy = false;
    Microsoft::WRL::ComPtr<ID2D1SolidColorBrush> SolidBrush;
    Microsoft::WRL::ComPtr<ID2D1LinearGradientBrush> SheenBrush;
    Microsoft::WRL::ComPtr<IDWriteFactory> TextFactory;
    Microsoft::WRL::ComPtr<IDWriteTextFormat> EmptyTitleFormat;
    Microsoft::WRL::ComPtr<IDWriteTextFormat> EmptyDetailFormat;
    float EmptyTitleSize = -1.0f;
    float EmptyDetailSize = -1.0f;

    // The overlay's own steps (GalleryCompositorFrame.cpp), drawn into the bound overlay target.
    void DrawHighlights(const GallerySceneInputs& inputs);
    void DrawEmptyState(const GallerySceneInputs& inputs);
    void EnsureEmptyStateFormat(Microsoft::WRL::ComPtr<IDWriteTextFormat>& format, float& heldSize, float size,
                                DWRITE_WORD_WRAPPING wrapping);
    std::wstring StatusBuffer;  // the status text as DrawGalleryChrome takes it
    // The overlay steps of the navigator panel, the toolbar buttons and the sort popup, each
    // defined with its painter; the overlay pass calls them in this order around the highlights
    // and the empty state. `attached`: the chrome painter took the context; `copyUsed` is set
    // when a piece of the chrome copy was laid down; the panel answers whether it was shown.
    bool DrawNavigatorPanel(const GallerySceneInputs& inputs, bool attached, bool& copyUsed);
    void DrawChromeButtons(GalleryPainter& painter, const GallerySceneInputs& inputs);
    void DrawSortPopupOverlay(GalleryPainter& painter, const GallerySceneInputs& inputs, bool& copyUsed);
};
