/*
 * Shows a small picture with a time line above the seek bar, in a layered popup owned by the host
 * window. Create makes the hidden window, Show checks and copies a picture without drawing it, and
 * Render places, draws and reveals it for the current anchor. Placement and drawing share one
 * scale, so the 128 x 90 design fills the window. Hide drops the picture, while Render may hide
 * only the window and bring it back on a later call.
 */
#include "chrome/TimelinePreviewPopup.h"

#include "chrome/ChromeBarGeometry.h"
#include "chrome/GlassDrawing.h"
#include "common/WindowClassRegistration.h"

#include <gdiplus.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr wchar_t kPopupClass[] = L"Z9IzevaVuvidaTimelinePreview";

// The popup is drawn in a 128 x 90 design space scaled by k = s x 1.575.
constexpr float kDesignWidth = 128.0f;
constexpr float kDesignHeight = 90.0f;
constexpr float kPopupZoom = 1.575f;

// The floor of 0.5 also keeps the division by the scale in the placement away from zero.
float PreviewScale(float chromeScale) { return std::max(chromeScale, 0.5f); }

}  // namespace

// Results are in pixels of the host's client area. At scale 1 the popup is 202 x 142 with a gap of
// 6, so it fits when the bar's top is at 152 or lower down and the client is at least 210 wide.
TimelinePreviewPlacement ComputeTimelinePreviewPlacement(const TimelinePreviewAnchor& anchor, float fraction) {
    const float s = PreviewScale(anchor.Scale);
    const float k = s * kPopupZoom;
    TimelinePreviewPlacement placed;
    placed.Width = std::max(static_cast<std::int32_t>(std::lround(k * kDesignWidth)), 1);
    placed.Height = std::max(static_cast<std::int32_t>(std::lround(k * kDesignHeight)), 1);
    const std::int32_t gap = std::max(static_cast<std::int32_t>(std::lround(s * 6.0f)), 5);
    placed.Fits = anchor.TimelineBar.top >= placed.Height + 4 + gap && anchor.ClientWidth >= placed.Width + 8;

    // The track functions work in unscaled units, so the bar width is divided by s here and the
    // centre multiplied by s again below.
    const float barWidth = static_cast<float>(anchor.TimelineBar.right - anchor.TimelineBar.left) / s;
    SeekTrack track;
    if (IsCompactTimeline(barWidth, anchor.ModernTheme)) {
        track = ComputeCompactSeekTrack(barWidth);
    } else {
        const TimelineBarSlots slots = ComputeTimelineBarSlots(barWidth, anchor.ModernTheme);
        track = {slots.SeekStart, slots.SeekLength};
    }
    const float centre = (track.Start + track.Length * ClampFraction(fraction)) * s;
    const std::int32_t x =
        anchor.TimelineBar.left + static_cast<std::int32_t>(std::lround(centre - placed.Width * 0.5f));
    // The inner max keeps the upper bound from falling below 4 in a narrow client, since
    // std::clamp needs ordered bounds.
    placed.X = std::clamp(x, 4, std::max(anchor.ClientWidth - placed.Width - 4, 4));
    placed.Y = anchor.TimelineBar.top - placed.Height - gap;
    return placed;
}

TimelinePreviewPopup::TimelinePreviewPopup(const LayeredPush& push) : Push(&push) {}

// DestroyWindow works only on the thread that created the window, so the popup must be destroyed
// on the thread that called Create.
TimelinePreviewPopup::~TimelinePreviewPopup() { Destroy(); }

bool TimelinePreviewPopup::Create(HWND host) {
    if (Popup) return true;
    HINSTANCE instance = GetModuleHandleW(nullptr);
    // The class is shared by the process, so a second popup finds it already registered and can
    // still go on.
    if (!RegisterWindowClass(WindowClassRecord(kPopupClass, &WindowProc, instance),
                             AlreadyRegistered::CountsAsSuccess)) {
        return false;
    }
    // The host is the owner, not a parent, so the popup stays above it and is positioned in screen
    // coordinates. It starts hidden at 1 x 1; Render gives it a size and shows it.
    Popup = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT, kPopupClass, L"",
                            WS_POPUP, 0, 0, 1, 1, host, nullptr, instance, nullptr);
    return Popup != nullptr;
}

void TimelinePreviewPopup::Destroy() {
    Hide();
    // Windows destroys owned windows along with their owner, so the handle may already be dead
    // here.
    if (Popup && IsWindow(Popup)) DestroyWindow(Popup);
    Popup = nullptr;
}

bool TimelinePreviewPopup::Show(const std::shared_ptr<const TimelinePreviewPixels>& picture, float fraction,
                                const std::wstring& timeText) {
    const std::uint64_t width = picture ? picture->Width : 0;
    const std::uint64_t height = picture ? picture->Height : 0;
    const std::uint64_t stride = picture ? picture->Stride : 0;
    const std::uint64_t bytes = height * stride;
    // A null picture has width 0 and stops at the first test, before picture->Bytes is read. Rows
    // may be padded: a picture 320 wide needs a stride of at least 1280.
    if (width == 0 || height == 0 || stride < width * 4 || bytes > kTimelinePreviewMaxBytes ||
        height * width * 4 > kTimelinePreviewMaxBytes || picture->Bytes.size() < bytes) {
        Hide();
        return false;
    }
    // If copying the text fails after the pixels were copied, Hide still clears them, because it
    // returns early only when Bytes is empty too.
    try {
        Bytes.assign(picture->Bytes.begin(), picture->Bytes.begin() + static_cast<std::ptrdiff_t>(bytes));
        TimeText = timeText;
    } catch (const std::bad_alloc&) {
        Hide();
        return false;
    }
    Width = picture->Width;
    Height = picture->Height;
    Stride = picture->Stride;
    Fraction = ClampFraction(fraction);
    Shown = true;
    return true;
}

void TimelinePreviewPopup::Hide() {
    if (!Shown && Bytes.empty()) return;
    Shown = false;
    // Swapping with an empty vector frees the memory, which clear() would keep.
    std::vector<std::uint8_t>().swap(Bytes);
    Width = Height = Stride = 0;
    TimeText.clear();
    HideWindow();
}

// Leaves the picture and Shown as they are, so a later Render can show the popup again.
void TimelinePreviewPopup::HideWindow() {
    if (Popup) ShowWindow(Popup, SW_HIDE);
}

void TimelinePreviewPopup::Render(const TimelinePreviewAnchor& anchor) {
    if (!Popup) return;
    const TimelinePreviewPlacement placed = ComputeTimelinePreviewPlacement(anchor, Fraction);
    // Each of these cases hides the window; a failure further down returns and leaves it as it
    // was.
    if (!anchor.ChromeShown || !Shown || Bytes.empty() || !Width || !Height || !placed.Fits) {
        HideWindow();
        return;
    }
    LayeredCanvas canvas(placed.Width, placed.Height);
    if (!canvas.Ready()) return;
    if (!Draw(canvas.Pixels(), placed.Width, placed.Height, PreviewScale(anchor.Scale) * kPopupZoom)) return;
    POINT screen{placed.X, placed.Y};
    // The placement is relative to the owner's client area, while a popup window is moved in
    // screen coordinates.
    ClientToScreen(GetWindow(Popup, GW_OWNER), &screen);
    if (!canvas.PushTo(Popup, *Push, screen)) return;
    // Comes after the push so that the window is revealed with its new picture, and without taking
    // the focus.
    SetWindowPos(Popup, HWND_TOP, screen.x, screen.y, placed.Width, placed.Height, SWP_SHOWWINDOW | SWP_NOACTIVATE);
}

// Everything is drawn in design units. Without a surface or background the result is false; a
// picture that cannot be used is left out, and the strip and time are still drawn.
bool TimelinePreviewPopup::Draw(void* pixels, std::int32_t width, std::int32_t height, float k) const {
    // A GDI+ bitmap over the DIB's own rows keeps the premultiplied alpha the push needs.
    Gdiplus::Bitmap surface(width, height, width * 4, PixelFormat32bppPARGB, static_cast<BYTE*>(pixels));
    Gdiplus::Graphics graphics(&surface);
    if (graphics.GetLastStatus() != Gdiplus::Ok) return false;
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
    graphics.ScaleTransform(k, k, Gdiplus::MatrixOrderPrepend);

    const std::unique_ptr<Gdiplus::GraphicsPath> background(AddRoundedRectPath(0, 0, kDesignWidth, kDesignHeight, 6));
    if (!background) return false;
    Gdiplus::SolidBrush backgroundBrush{Gdiplus::Color(0xD2080F19)};
    graphics.FillPath(&backgroundBrush, background.get());

    // GDI+ only reads the rows while drawing.
    Gdiplus::Bitmap picture(static_cast<INT>(Width), static_cast<INT>(Height), static_cast<INT>(Stride),
                            PixelFormat32bppPARGB, const_cast<BYTE*>(Bytes.data()));
    const std::unique_ptr<Gdiplus::GraphicsPath> frame(AddRoundedRectPath(1, 1, 126, 70, 5));
    if (picture.GetLastStatus() == Gdiplus::Ok && frame) {
        // The smaller ratio fits the whole picture into 126 x 70 and keeps its shape: 320 x 180
        // gives 70 / 180, so about 124.4 x 70, centred with 0.8 free on each side.
        const float f = std::min(70.0f / static_cast<float>(Height), 126.0f / static_cast<float>(Width));
        const float w = static_cast<float>(Width) * f;
        const float h = static_cast<float>(Height) * f;
        graphics.SetClip(frame.get());
        graphics.DrawImage(&picture, Gdiplus::RectF((126.0f - w) / 2 + 1, (70.0f - h) / 2 + 1, w, h));
        // The strip begins at y = 71, where the frame ends, so it would be cut away if the clip
        // stayed.
        graphics.ResetClip();
    }

    Gdiplus::SolidBrush strip{Gdiplus::Color(0xEB070D16)};
    graphics.FillRectangle(&strip, Gdiplus::RectF(1, 71, 126, 18));

    Gdiplus::FontFamily segoe(L"Segoe UI");
    const Gdiplus::FontFamily* family =
        segoe.GetLastStatus() == Gdiplus::Ok ? &segoe : Gdiplus::FontFamily::GenericSansSerif();
    // The size is in design units and grows with the transform: at k = 1.575 it is about 16.4
    // pixels.
    Gdiplus::Font font(family, 10.4f, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
    Gdiplus::Font fallback(Gdiplus::FontFamily::GenericSansSerif(), 10.4f, Gdiplus::FontStyleRegular,
                           Gdiplus::UnitPixel);
    Gdiplus::StringFormat format;
    format.SetAlignment(Gdiplus::StringAlignmentCenter);
    format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    format.SetFormatFlags(Gdiplus::StringFormatFlagsNoWrap);
    Gdiplus::SolidBrush ink{Gdiplus::Color(0xF5E4EDF7)};
    const int length = static_cast<int>(std::min<std::size_t>(TimeText.size(), 256));  // a strip shows a short line
    if (length > 0) {
        graphics.DrawString(TimeText.c_str(), length, font.GetLastStatus() == Gdiplus::Ok ? &font : &fallback,
                            Gdiplus::RectF(4, 71, 120, 18), &format, &ink);
    }
    return true;
}

LRESULT CALLBACK TimelinePreviewPopup::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Hovering goes on through the popup: it takes neither the mouse nor the focus.
    if (message == WM_NCHITTEST) return HTTRANSPARENT;
    if (message == WM_MOUSEACTIVATE) return MA_NOACTIVATE;
    return DefWindowProcW(window, message, wParam, lParam);
}
