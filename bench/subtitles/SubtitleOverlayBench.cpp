// The subtitle overlay's UI-thread costs against the bare calls under them, in one run:
// a timer tick that finds the rendered text again (GetClientRect and the z-order
// SetWindowPos), a rendering (its GDI+ calls and UpdateLayeredWindow), and the install
// of a 10,000-cue result by move before its first rendering.
#include "subtitles/PlayerSubtitleOverlay.h"
#include "subtitles/SubtitleOverlayRules.h"

#include "BenchClock.h"

#include <windows.h>
#include <gdiplus.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Times are in microseconds: cue i starts at i * 2,000,000 and stays for 1,500,000. The counter is
// 64 bits wide because the products pass the 32-bit range from cue 1074 on.
std::vector<SubtitleCue> TenThousandCues() {
    std::vector<SubtitleCue> cues;
    for (std::int64_t i = 0; i < 10000; ++i) {
        cues.push_back({i * 2000000, i * 2000000 + 1500000, L"Line " + std::to_wstring(i) + L" of the cue\nsecond"});
    }
    return cues;
}

// The rendering's GDI+ and GDI calls, without the overlay's checks and bookkeeping.
bool BareRender(HWND window, const std::wstring& text, int width, int height) {
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    // The negative height makes the bitmap top-down, so row 0 is the top row, as in the copy loop
    // below. At 32 bits a pixel its rows have no padding.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB};
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // The old bitmap is kept so that it can be selected back at the end; GDI does not delete a
    // bitmap that is still selected into a device context.
    HGDIOBJ previous = SelectObject(memory, dib);
    bool ok = false;
    {
        // Premultiplied alpha, which the AC_SRC_ALPHA blend of UpdateLayeredWindow expects.
        Gdiplus::Bitmap bitmap(width, height, PixelFormat32bppPARGB);
        {
            // Lives in a scope of its own so that drawing has ended before the bitmap's bits are
            // locked.
            Gdiplus::Graphics graphics(&bitmap);
            graphics.Clear(Gdiplus::Color(0, 0, 0, 0));
            graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
            graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
            const Gdiplus::FontFamily family(L"Segoe UI");
            Gdiplus::StringFormat format;
            format.SetAlignment(Gdiplus::StringAlignmentCenter);
            format.SetLineAlignment(Gdiplus::StringAlignmentFar);
            Gdiplus::GraphicsPath path;
            // Leaves 14 pixels at each side, 4 above and 12 below: at height 100 the text area
            // runs from 4 to 88. With far line alignment the last line sits at its lower edge.
            const Gdiplus::RectF layout(14.0f, 4.0f, static_cast<float>(width - 28), static_cast<float>(height - 16));
            path.AddString(text.c_str(), static_cast<INT>(text.size()), &family, Gdiplus::FontStyleBold,
                           SubtitleTextSize(height, 2, 0.85f), layout, &format);
            Gdiplus::Pen pen(Gdiplus::Color{kSubtitleOutlineArgb}, 4.0f);
            pen.SetLineJoin(Gdiplus::LineJoinRound);
            const Gdiplus::SolidBrush brush{Gdiplus::Color(kSubtitleFillArgb)};
            // The outline goes first. A pen 4 wide reaches 2 to each side of the contour, and the
            // fill drawn afterwards covers the inner half.
            graphics.DrawPath(&pen, &path);
            graphics.FillPath(&brush, &path);
        }
        const Gdiplus::Rect whole(0, 0, width, height);
        Gdiplus::BitmapData data{};
        if (bitmap.LockBits(&whole, Gdiplus::ImageLockModeRead, PixelFormat32bppPARGB, &data) == Gdiplus::Ok) {
            // Copied row by row, since the locked data has its own Stride, which need not be width
            // * 4.
            for (int row = 0; row < height; ++row) {
                std::memcpy(static_cast<char*>(bits) + row * width * 4,
                            static_cast<char*>(data.Scan0) + row * data.Stride, static_cast<size_t>(width) * 4);
            }
            bitmap.UnlockBits(&data);
            SIZE size{width, height};
            POINT origin{0, 0};
            BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
            // The null position leaves the window where it is and changes only its size and
            // content. The colour key is not used with ULW_ALPHA.
            ok = UpdateLayeredWindow(window, screen, nullptr, &size, memory, &origin, 0, &blend, ULW_ALPHA) != FALSE;
        }
    }
    SelectObject(memory, previous);
    DeleteObject(dib);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return ok;
}

}  // namespace

int main() {
    z9bench::Summary summary;
    HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 1280, 720, nullptr,
                                  nullptr, nullptr, nullptr);
    PlayerSubtitleOverlay overlay;
    if (!parent || !overlay.Create(parent)) {
        summary.Invalid("subtitle overlay", "no window");
        return summary.Finish();
    }
    const std::vector<SubtitleCue> cues = TenThousandCues();

    // Install by move: only the move and the clearing before it, on the UI thread.
    std::vector<double> installNs;
    for (int round = 0; round < 15; ++round) {
        // The copy is made before the clock starts, and cues itself stays whole for the next round
        // and for the text lookup further down.
        std::vector<SubtitleCue> copy = cues;
        const LONGLONG start = z9bench::Ticks();
        const bool installed = overlay.SetCues(std::move(copy));
        installNs.push_back(z9bench::NanosOf(start, z9bench::Ticks()));
        // A failed install is entered as 1,000 seconds. The median of fifteen rounds passes the
        // limit once eight of them have failed.
        if (!installed) installNs.back() = 1e12;
    }
    const double install = z9bench::Median(installNs);
    summary.Goal("SetCues 10,000 cues by move, before the first render", z9bench::Ms(install), "< 1 ms", install < 1e6);

    // A tick at a moment whose text is already on screen.
    const std::int64_t timeUs = 5000 * 2000000LL + 500000;
    // Not timed: it puts the text on screen, so the ticks below find it already rendered.
    overlay.Update(timeUs, 1280, 720, true, -1, 12);
    HWND window = overlay.OverlayWindow();
    // A tick is so short that a round takes 200 calls.
    const z9bench::Paired tick = z9bench::RunPairs(
        15, 200,
        [&] {
            RECT client{};
            GetClientRect(parent, &client);
            overlay.Update(timeUs, client.right, client.bottom, true, -1, 12);
            return overlay.IsShown();
        },
        [&] {
            RECT client{};
            GetClientRect(parent, &client);
            return SetWindowPos(window, HWND_TOP, 0, 0, 0, 0,
                                SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER) != FALSE;
        });
    summary.Ratio("timer tick without re-render vs GetClientRect+SetWindowPos", tick, 1.5);

    const std::wstring text = FindActiveCueText(cues, timeUs);
    // Has the same sizes and last two arguments as the Update calls. Both sides of the render pair
    // then draw the same text at this size into the same window.
    const SubtitleOverlayRect rect = ComputeSubtitleOverlayRect(1280, 720, -1, 12);
    const z9bench::Paired render = z9bench::RunPairs(
        15, 5, [&] { return overlay.RenderText(text, rect.Width, rect.Height); },
        [&] { return BareRender(window, text, rect.Width, rect.Height); });
    summary.Ratio("RenderText vs its GDI+ calls and UpdateLayeredWindow", render, 1.2);

    // The overlay goes before its parent, because DestroyWindow on a parent also destroys the
    // windows that belong to it.
    overlay.Destroy();
    DestroyWindow(parent);
    return summary.Finish();
}
