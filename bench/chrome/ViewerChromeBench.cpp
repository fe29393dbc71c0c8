// The viewer chrome's repaints on a 1304 x 781 host, each against the bare calls they make
// in the same run: PaintBar per bar and InvalidateAndRepaint (the poll's repaint every
// 300 ms) against a screen DC, a memory DC and a DIB section, one GDI+ graphics over its
// bits, the same fills, strokes and strings (the bar painters on that graphics) and
// UpdateLayeredWindow (goal 1.2). Also an unchanged ApplyState: its time per call (goal
// under 1 ms) and no push. Under Wine the GDI+ calls alone take milliseconds per bar, so
// the absolute times are reported as figures; the few-ms ceiling is Windows'.
#include "chrome/BarPainting.h"
#include "chrome/ViewerChromeWindows.h"
#include "common/TopDownDib.h"

#include "BenchClock.h"

#include <windows.h>
#include <gdiplus.h>

#include <string>

namespace {

// The system push, counted.
class CountingPush final : public LayeredPush {
public:
    mutable int Pushes = 0;
    bool Push(HWND window, HDC source, const void* pixels, int width, int height) const override {
        ++Pushes;
        return SystemLayeredPush::Instance().Push(window, source, pixels, width, height);
    }
};

// What PaintBar does for one bar, written out on the platform calls.
bool BarePaint(HWND window, const RECT& rect, float scale, const ViewerChromeState& state, int index) {
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    const BITMAPINFO info = TopDownDibInfo(width, height);
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ previous = SelectObject(memory, dib);
    ZeroMemory(bits, static_cast<SIZE_T>(width) * height * 4);
    {
        Gdiplus::Bitmap surface(width, height, width * 4, PixelFormat32bppPARGB, static_cast<BYTE*>(bits));
        Gdiplus::Graphics graphics(&surface);
        graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
        graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
        graphics.ScaleTransform(scale, scale, Gdiplus::MatrixOrderPrepend);
        PaintBarContents(graphics, state, index, width / scale, height / scale);
    }
    SIZE size{width, height};
    POINT origin{0, 0};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    const BOOL pushed = UpdateLayeredWindow(window, screen, nullptr, &size, memory, &origin, 0, &blend, ULW_ALPHA);
    SelectObject(memory, previous);
    DeleteObject(dib);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pushed != FALSE;
}

}  // namespace

int main() {
    z9bench::Summary summary;
    ULONG_PTR token = 0;
    const Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&token, &input, nullptr);
    WNDCLASSEXW record{sizeof(record)};
    record.lpfnWndProc = &DefWindowProcW;
    record.hInstance = GetModuleHandleW(nullptr);
    record.lpszClassName = L"Z9ChromeBenchHost";
    RegisterClassExW(&record);
    HWND host = CreateWindowExW(0, record.lpszClassName, L"host", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 1304,
                                781, nullptr, nullptr, record.hInstance, nullptr);
    CountingPush push;
    ViewerChromeWindows chrome(push);
    if (!host || !chrome.Create(host)) {
        summary.Invalid("viewer chrome", "the host or the chrome could not be made");
        return summary.Finish();
    }
    ViewerChromeState state = InitialChromeState();
    state.Title = L"A clip with a title of ordinary length.mkv";
    state.StreamLine = L"Video: H.264 1920x1080 23.976 fps | Audio: AAC 48 kHz stereo";
    state.TimeText = L"12:34 / 1:02:03";
    state.OutputLabel = L"NVIDIA GeForce RTX 4070";
    state.Progress = 0.37f;
    chrome.ApplyState(state);
    chrome.Layout(1304, 781);
    const float scale = chrome.ChromeScale();

    const char* names[3] = {"PaintBar command bar", "PaintBar transport bar", "PaintBar timeline bar"};
    z9bench::Paired all;
    for (int index = 0; index < 3; ++index) {
        ChromeBar& bar = const_cast<ChromeBar&>(chrome.Bar(index));
        const z9bench::Paired result = z9bench::RunPairs(
            9, 5,
            [&] {
                chrome.PaintBar(bar);
                return true;
            },
            [&] { return BarePaint(bar.Window, bar.Rect, scale, chrome.State(), index); });
        summary.Ratio(std::string(names[index]) + " (1304 x 781) vs its bare calls", result, 1.2);
        summary.Figure(std::string(names[index]) + " time", z9bench::Ms(result.ProductNs));
    }
    const z9bench::Paired repaint = z9bench::RunPairs(
        9, 3,
        [&] {
            chrome.InvalidateAndRepaint();
            return true;
        },
        [&] {
            bool pushed = true;
            for (int index = 0; index < 3; ++index) {
                const ChromeBar& bar = chrome.Bar(index);
                pushed = BarePaint(bar.Window, bar.Rect, scale, chrome.State(), index) && pushed;
            }
            return pushed;
        });
    summary.Ratio("InvalidateAndRepaint vs the bare calls of three bars", repaint, 1.2);
    summary.Figure("InvalidateAndRepaint time", z9bench::Ms(repaint.ProductNs));
    summary.Figure("InvalidateAndRepaint own share", z9bench::Ms(repaint.ProductNs - repaint.BareNs));

    const int before = push.Pushes;
    double unchangedNs = 0;
    const bool timed = z9bench::TimeCalls(
        2000,
        [&] {
            chrome.ApplyState(state);
            return true;
        },
        unchangedNs);
    summary.Goal("unchanged ApplyState per call", z9bench::Ms(unchangedNs), "< 1 ms", timed && unchangedNs < 1e6);
    summary.Goal("pushes of 2000 unchanged ApplyState calls", std::to_string(push.Pushes - before), "0",
                 push.Pushes == before);
    chrome.Destroy();
    DestroyWindow(host);
    Gdiplus::GdiplusShutdown(token);
    return summary.Finish();
}
