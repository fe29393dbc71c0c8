// The viewer chrome of the main window: three glass bars (command, transport, timeline) on
// layered child windows of the host, their layout from the host's size, the state they draw
// and the translation of mouse input on them into WM_COMMAND posted to the host. Made by
// the main window's environment; UI thread only. Where the environment allows it, the bars
// are composed instead (ChromeComposition): one overlay window shows their visuals. The
// timeline preview popup is a part of its own (TimelinePreviewPopup).
#pragma once

#include "chrome/ChromeBarGeometry.h"
#include "chrome/ChromeComposition.h"
#include "chrome/LayeredPush.h"
#include "chrome/TimelinePreviewPopup.h"
#include "chrome/ViewerChrome.h"

#include <windows.h>

#include <array>
#include <cstdint>
#include <string>

class ViewerChromeWindows;

struct ChromeBar {
    HWND Window = nullptr;
    RECT Rect{};  // host client pixels
    std::int32_t Index = 0;
    ViewerChromeWindows* Owner = nullptr;
    std::int32_t DragControl = 0;  // IDM_SEEK_TO or IDM_SET_VOLUME while a track is held
};

class ViewerChromeWindows final : public ViewerChrome {
public:
    // `push` and `platform` must outlive the chrome.
    explicit ViewerChromeWindows(const LayeredPush& push = SystemLayeredPush::Instance(),
                                 const CompositionPlatform& platform = SystemCompositionPlatform::Instance());
    ~ViewerChromeWindows() override;
    ViewerChromeWindows(const ViewerChromeWindows&) = delete;
    ViewerChromeWindows& operator=(const ViewerChromeWindows&) = delete;

    bool Create(HWND mainWindow) override;
    void Destroy() override;
    void Layout(std::int32_t clientWidth, std::int32_t clientHeight) override;
    void SetVisible(bool visible) override;
    void BringToTop() override;
    void InvalidateAndRepaint() override;
    void ApplyState(const ViewerChromeState& state) override;
    bool HitTestBars(std::int32_t x, std::int32_t y) const override;
    void ShowTimelinePreview(const std::shared_ptr<const TimelinePreviewPixels>& picture, float fraction,
                             const std::wstring& timeText) override;
    void HideTimelinePreview() override;
    bool SetCompositionMode(bool composited) override;
    bool IsCompositionActive() const override { return CompositionActive; }
    bool IsCompositionAllowed() const override { return CompositionAllowed; }
    bool IsLayeredForced() const override { return LayeredForced; }
    std::wstring LastCompositionFailure() const override { return Composition.Failure; }

    // The input steps of the bar and overlay window procedures; x and y in bar DIPs.
    ChromeBar* FindBarAt(POINT hostClient);
    std::int32_t HitTestDragControl(const ChromeBar& bar, float x, float y) const;
    void OnBarClick(ChromeBar& bar, float x, float y);
    void UpdateDrag(ChromeBar& bar, float x);
    void OnTimelineHover(ChromeBar& bar, float x, float y);
    void CancelTimelineHover();
    // Paints one bar from the stored state and presents it; nothing for a bar without a window.
    void PaintBar(ChromeBar& bar);
    // Draws and places the held preview picture above the seek track, or hides its popup.
    void RenderTimelinePreview();
    // Back to layered bar windows, every composition object released; repaints nothing.
    void LeaveComposition();

    const ChromeBar& Bar(std::int32_t index) const { return Bars[static_cast<std::size_t>(index)]; }
    HWND OverlayWindow() const { return Overlay; }
    HWND PreviewWindow() const { return Preview.Window(); }
    bool IsPreviewShown() const { return Preview.IsShown(); }
    float ChromeScale() const { return Scale; }
    const ViewerChromeState& State() const { return Stored; }

    static LRESULT CALLBACK BarWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK OverlayWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    float BarWidthDips(const ChromeBar& bar) const;
    float BarHeightDips(const ChromeBar& bar) const;
    float ToDips(int pixels) const;
    void Post(std::int32_t command, LPARAM lParam) const;
    void LayoutWithHostSize();
    LRESULT OnBarMessage(ChromeBar& bar, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnOverlayMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // The overlay's window region: one rounded rectangle per bar; false when it cannot be set.
    bool ClipOverlay(const RECT (&rects)[kChromeBarCount], std::int32_t clientWidth, std::int32_t clientHeight);
    void RaiseOverlay();
    void SetBarWindowsLayered(bool layered);

    const LayeredPush* Push;
    std::array<ChromeBar, kChromeBarCount> Bars{};  // CommandBar, TransportBar, TimelineBar
    HWND Host = nullptr;
    HWND Overlay = nullptr;
    ViewerChromeState Stored = InitialChromeState();
    bool Visible = true;  // the chrome's own flag; ApplyState leaves it
    bool HoverPending = false;
    ULONG_PTR GdiplusToken = 0;
    bool Created = false;
    ChromeBar* OverlayDragBar = nullptr;  // the bar the overlay's capture feeds
    bool LayeredForced = false;
    bool CompositionAllowed = false;
    ChromeComposition Composition;
    bool CompositionActive = false;
    float Scale = 1.0f;
    TimelinePreviewPopup Preview;  // its window made by Create, gone in Destroy
};
