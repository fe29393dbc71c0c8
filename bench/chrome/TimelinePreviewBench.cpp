// The timeline preview popup on a 1304 x 781 host, against the bare calls it makes in the
// same run: a render (the DIB, the GDI+ bicubic DrawImage of a 202 x 113 thumbnail, the
// fills, the time string, UpdateLayeredWindow at the point and SetWindowPos; goal 1.2,
// our share under 1 ms) and ShowTimelinePreview's copy of a 960 x 540 picture while the
// chrome hides, against a memcpy of the same bytes (goal 1.1).
#include "chrome/GlassDrawing.h"
#include "chrome/TimelinePreviewPopup.h"
#include "chrome/ViewerChromeWindows.h"

#include "BenchClock.h"
#include "ChromeBenchHost.h"

#include <windows.h>
#include <gdiplus.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Times the product's popup against hand-written equivalents, with both sides given the same
// pictures, text and popup window. Thumbnail supplies the synthetic pictures, and BareRender
// repeats one render through GDI+ and the layered-window push. main has to show the popup once
// before the render pairs, because RenderTimelinePreview takes no arguments and BareRender draws
// into that same window. The chrome is hidden only after those pairs, so the second measurement
// sees just the picture copy.
std::shared_ptr<const TimelinePreviewPixels> Thumbnail(std::uint32_t width, std::uint32_t height) {
    auto picture = std::make_shared<TimelinePreviewPixels>();
    picture->Width = width;
    picture->Height = height;
    picture->Stride = width * 4;
    picture->Bytes.resize(static_cast<std::size_t>(picture->Stride) * height);
    for (std::size_t i = 0; i < picture->Bytes.size(); ++i) picture->Bytes[i] = static_cast<std::uint8_t>(i * 7);
    // Bytes 3, 7, 11 and so on are alpha. At 255 any colour byte is valid premultiplied data,
    // which the PARGB bitmap in BareRender requires.
    for (std::size_t i = 3; i < picture->Bytes.size(); i += 4) picture->Bytes[i] = 255;
    return picture;
}

// What a render does, written out on the platform calls.
bool BareRender(HWND popup, const TimelinePreviewPlacement& placed, POINT screen, float k,
                const TimelinePreviewPixels& picture, const std::wstring& text) {
    const z9bench::BareDib dib(placed.Width, placed.Height);
    {
        // The bitmap draws straight into the DIB's memory. This inner scope destroys it and the
        // graphics before Push hands those pixels to the window.
        Gdiplus::Bitmap surface(placed.Width, placed.Height, placed.Width * 4, PixelFormat32bppPARGB, dib.Bits());
        Gdiplus::Graphics graphics(&surface);
        graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
        graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
        graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
        graphics.ScaleTransform(k, k, Gdiplus::MatrixOrderPrepend);
        const std::unique_ptr<Gdiplus::GraphicsPath> background(AddRoundedRectPath(0, 0, 128, 90, 6));
        Gdiplus::SolidBrush backgroundBrush{Gdiplus::Color(0xD2080F19)};
        graphics.FillPath(&backgroundBrush, background.get());
        // GDI+ uses the caller's bytes in place, so the picture must outlive this bitmap. The cast
        // only satisfies the constructor, since the image is just read.
        Gdiplus::Bitmap image(static_cast<INT>(picture.Width), static_cast<INT>(picture.Height),
                              static_cast<INT>(picture.Stride), PixelFormat32bppPARGB,
                              const_cast<BYTE*>(picture.Bytes.data()));
        const std::unique_ptr<Gdiplus::GraphicsPath> frame(AddRoundedRectPath(1, 1, 126, 70, 5));
        // The smaller ratio fits the whole picture inside 126 x 70. For 202 x 113, 70/113 = 0.619
        // beats 126/202 = 0.624, giving about 125.1 x 70 with its left edge near 1.43 and its top
        // at 1.
        const float f = std::min(70.0f / picture.Height, 126.0f / picture.Width);
        graphics.SetClip(frame.get());
        graphics.DrawImage(&image, Gdiplus::RectF((126 - picture.Width * f) / 2 + 1, (70 - picture.Height * f) / 2 + 1,
                                                  picture.Width * f, picture.Height * f));
        // The strip starts at y = 71, where the frame ends, so with the clip still set it would
        // not be drawn.
        graphics.ResetClip();
        Gdiplus::SolidBrush strip{Gdiplus::Color(0xEB070D16)};
        graphics.FillRectangle(&strip, Gdiplus::RectF(1, 71, 126, 18));
        Gdiplus::FontFamily family(L"Segoe UI");
        // Falls back to the generic sans serif family when Segoe UI is not installed.
        Gdiplus::Font font(family.GetLastStatus() == Gdiplus::Ok ? &family : Gdiplus::FontFamily::GenericSansSerif(),
                           10.4f, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
        Gdiplus::StringFormat format;
        format.SetAlignment(Gdiplus::StringAlignmentCenter);
        format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
        Gdiplus::SolidBrush ink{Gdiplus::Color(0xF5E4EDF7)};
        graphics.DrawString(text.c_str(), static_cast<INT>(text.size()), &font, Gdiplus::RectF(4, 71, 120, 18), &format,
                            &ink);
    }
    const bool pushed = dib.Push(popup, &screen);
    SetWindowPos(popup, HWND_TOP, screen.x, screen.y, placed.Width, placed.Height, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    return pushed;
}

}  // namespace

int main() {
    const z9bench::GdiplusRun gdiplus;
    z9bench::Summary summary;
    HWND host = z9bench::CreateChromeHost(L"Z9PreviewBenchHost");
    ViewerChromeWindows chrome;
    if (!host || !chrome.Create(host) || !chrome.PreviewWindow()) {
        summary.Invalid("timeline preview", "the host, the chrome or its popup could not be made");
        return summary.Finish();
    }
    chrome.ApplyState(InitialChromeState());
    chrome.Layout(1304, 781);
    const auto thumbnail = Thumbnail(202, 113);
    const std::wstring text = L"12:34";
    chrome.ShowTimelinePreview(thumbnail, 0.37f, text);
    if (!IsWindowVisible(chrome.PreviewWindow())) {
        summary.Invalid("timeline preview", "the popup was not shown");
        return summary.Finish();
    }

    const TimelinePreviewPlacement placed =
        ComputeTimelinePreviewPlacement({true, chrome.ChromeScale(), chrome.Bar(kTimelineBar).Rect, 1304, true}, 0.37f);
    // The placement is relative to the host's client area, while a layered window is positioned in
    // screen coordinates.
    POINT screen{placed.X, placed.Y};
    ClientToScreen(host, &screen);
    // Maps the 128 x 90 design units to pixels. At chrome scale 1, k is 1.575 and the panel is
    // 201.6 x 141.75, which matches the 202 x 142 in the label below.
    const float k = std::max(chrome.ChromeScale(), 0.5f) * 1.575f;
    const z9bench::Paired render = z9bench::RunPairs(
        9, 20,
        [&] {
            chrome.RenderTimelinePreview();
            return IsWindowVisible(chrome.PreviewWindow()) != FALSE;
        },
        [&] { return BareRender(chrome.PreviewWindow(), placed, screen, k, *thumbnail, text); });
    summary.Ratio("RenderTimelinePreview (202 x 142) vs its bare calls", render, 1.2);
    summary.Figure("RenderTimelinePreview time", z9bench::Ms(render.ProductNs));
    // Both times are in nanoseconds, so 1e6 is the 1 ms limit: 5.4e6 against 5.0e6 leaves a share
    // of 0.4 ms.
    const double share = render.ProductNs - render.BareNs;
    summary.Goal("RenderTimelinePreview own share", z9bench::Ms(share), "< 1 ms", render.Valid() && share < 1e6);

    // While the chrome hides, a picture is only copied: the copy alone.
    chrome.SetVisible(false);
    const auto large = Thumbnail(960, 540);
    // Allocated once outside the timed calls, so the bare side pays only for moving 960 x 540 x 4
    // = 2,073,600 bytes.
    std::vector<std::uint8_t> target(large->Bytes.size());
    const z9bench::Paired copy = z9bench::RunPairs(
        9, 200,
        [&] {
            chrome.ShowTimelinePreview(large, 0.5f, text);
            return chrome.IsPreviewShown();
        },
        [&] {
            std::memcpy(target.data(), large->Bytes.data(), large->Bytes.size());
            // Byte 1 is 7 in the source and 0 in the fresh target, so this holds only once a copy
            // has happened. Reading it also gives the memcpy a visible use.
            return target[1] == large->Bytes[1];
        });
    summary.Ratio("ShowTimelinePreview copy (960 x 540) vs memcpy", copy, 1.1);
    summary.Figure("ShowTimelinePreview copy time", z9bench::Ms(copy.ProductNs));

    // The chrome goes before the host window it was created on.
    chrome.Destroy();
    DestroyWindow(host);
    return summary.Finish();
}
