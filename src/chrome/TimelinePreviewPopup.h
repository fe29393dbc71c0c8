// The timeline preview popup of the viewer chrome: an owned layered window above the seek
// track showing the hovered time's picture with its time underneath. It never takes focus
// or the mouse. ViewerChromeWindows owns one and calls it on the UI thread; it keeps its
// own copy of a picture, so the engine's record may go right after Show.
#pragma once

#include "chrome/LayeredPush.h"
#include "engine/TimelinePreviewMailbox.h"

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Where the chrome stands when the popup is rendered.
struct TimelinePreviewAnchor {
    bool ChromeShown = false;  // created and visible
    float Scale = 1.0f;        // the chrome's scale of its last layout
    RECT TimelineBar{};        // host client pixels
    std::int32_t ClientWidth = 0;
    bool ModernTheme = true;
};

// The popup's rectangle in host client pixels; Fits is false when the bar is too near the
// top or the client too narrow for it.
struct TimelinePreviewPlacement {
    bool Fits = false;
    std::int32_t X = 0, Y = 0, Width = 0, Height = 0;
};
TimelinePreviewPlacement ComputeTimelinePreviewPlacement(const TimelinePreviewAnchor& anchor, float fraction);

// The largest picture the popup takes: height x stride and height x width x 4 each at most.
inline constexpr std::uint64_t kTimelinePreviewMaxBytes = 2u * 1024u * 1024u;

class TimelinePreviewPopup {
public:
    // `push` must outlive the popup.
    explicit TimelinePreviewPopup(const LayeredPush& push);
    ~TimelinePreviewPopup();
    TimelinePreviewPopup(const TimelinePreviewPopup&) = delete;
    TimelinePreviewPopup& operator=(const TimelinePreviewPopup&) = delete;

    // The hidden 1 x 1 popup owned by `host`; false leaves no window (no preview is shown).
    bool Create(HWND host);
    // Drops the picture and destroys the window; safe to call twice.
    void Destroy();

    // Keeps a copy of `picture` at `fraction` (clamped to 0..1; NaN is 0) with its time
    // text. A picture outside the limits, or one whose bytes are fewer than height x
    // stride, hides the popup instead; so does a copy that cannot be allocated. True when
    // a picture is held afterwards: the caller renders it when the chrome is shown.
    bool Show(const std::shared_ptr<const TimelinePreviewPixels>& picture, float fraction,
              const std::wstring& timeText);
    // Drops the held picture and hides the window.
    void Hide();
    // Draws the held picture and places the popup above the track at `anchor`; hides the
    // window (keeping the picture) when the chrome is not shown or the popup does not fit.
    void Render(const TimelinePreviewAnchor& anchor);
    // Hides the window and keeps the picture.
    void HideWindow();

    HWND Window() const { return Popup; }
    bool IsShown() const { return Shown; }

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    // Draws into the canvas's rows at world scale k; false when GDI+ cannot draw.
    bool Draw(void* pixels, std::int32_t width, std::int32_t height, float k) const;

    const LayeredPush* Push;
    HWND Popup = nullptr;
    std::vector<std::uint8_t> Bytes;  // premultiplied BGRA rows, top row first
    std::uint32_t Width = 0, Height = 0, Stride = 0;
    float Fraction = 0.0f;
    std::wstring TimeText;
    bool Shown = false;  // a picture is held and should be visible while the chrome is
};
